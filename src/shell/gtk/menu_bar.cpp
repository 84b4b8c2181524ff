/*
 * Turns the shell's menu description into GTK widgets and routes each choice back to the shell,
 * the window or the web view. build_menu_bar first has check_menu parse every accelerator, then
 * add_items walks the tree and creates the widgets, which is why add_items can use a parse result
 * without testing it. The clickable items share one Target holding the callbacks and weak pointers
 * to the window and view. on_activate reads it when an item is chosen or its accelerator is
 * pressed.
 */
#include "shell/gtk/menu_bar.h"

#include <array>
#include <cctype>
#include <memory>
#include <vector>

#include "shell/gtk/glib_ownership.h"

namespace norla::shell::gtk {
namespace {

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 have to go
    // through unsigned char first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

struct Modifier {
  std::string_view name;
  GdkModifierType mask;
};
// Several words share a mask, so "Ctrl+Control+A" parses the same as "Ctrl+A". CmdOrCtrl means
// Control here.
constexpr std::array kModifiers{
    Modifier{"CmdOrCtrl", GDK_CONTROL_MASK}, Modifier{"CommandOrControl", GDK_CONTROL_MASK},
    Modifier{"Ctrl", GDK_CONTROL_MASK},      Modifier{"Control", GDK_CONTROL_MASK},
    Modifier{"Shift", GDK_SHIFT_MASK},       Modifier{"Alt", GDK_MOD1_MASK},
    Modifier{"Option", GDK_MOD1_MASK},       Modifier{"Super", GDK_SUPER_MASK},
};

struct NamedKey {
  std::string_view name;  // the shell's word or character
  guint keyval;
};
// key_of searches this table before its own rules. "Plus" has to be a word because
// parse_accelerator splits on '+' and a literal one never reaches the table.
constexpr std::array kNamedKeys{
    NamedKey{"Plus", GDK_KEY_plus},
    NamedKey{"Minus", GDK_KEY_minus},
    NamedKey{"Space", GDK_KEY_space},
    NamedKey{"Tab", GDK_KEY_Tab},
    NamedKey{"Enter", GDK_KEY_Return},
    NamedKey{"Return", GDK_KEY_Return},
    NamedKey{"Escape", GDK_KEY_Escape},
    NamedKey{"Esc", GDK_KEY_Escape},
    NamedKey{"Backspace", GDK_KEY_BackSpace},
    NamedKey{"Delete", GDK_KEY_Delete},
    NamedKey{"Insert", GDK_KEY_Insert},
    NamedKey{"Home", GDK_KEY_Home},
    NamedKey{"End", GDK_KEY_End},
    NamedKey{"PageUp", GDK_KEY_Page_Up},
    NamedKey{"PageDown", GDK_KEY_Page_Down},
    NamedKey{"Up", GDK_KEY_Up},
    NamedKey{"Down", GDK_KEY_Down},
    NamedKey{"Left", GDK_KEY_Left},
    NamedKey{"Right", GDK_KEY_Right},
    // gtk_accelerator_parse does not take these as literal characters.
    NamedKey{"[", GDK_KEY_bracketleft},
    NamedKey{"]", GDK_KEY_bracketright},
    NamedKey{"-", GDK_KEY_minus},
    NamedKey{"=", GDK_KEY_equal},
    NamedKey{",", GDK_KEY_comma},
    NamedKey{".", GDK_KEY_period},
    NamedKey{"/", GDK_KEY_slash},
    NamedKey{";", GDK_KEY_semicolon},
    NamedKey{"'", GDK_KEY_apostrophe},
    NamedKey{"`", GDK_KEY_grave},
    NamedKey{"\\", GDK_KEY_backslash},
};

// Tries the named keys, then a single letter or digit, then F1 to F24. Returns 0 for anything
// else, which parse_accelerator reports as an unknown key.
guint key_of(std::string_view word) {
  for (const auto& k : kNamedKeys) {
    if (same_word(k.name, word)) return k.keyval;
  }
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0]))) {
    // Lowercase, so "G" and "g" both give GDK_KEY_g; Shift has to be written out as a modifier.
    return gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(word[0]))));
  }
  // A lone "F" has already been taken as the letter above. The limit of three characters keeps n
  // at 99 or less, so it cannot overflow.
  if (word.size() >= 2 && word.size() <= 3 && (word[0] == 'F' || word[0] == 'f')) {
    int n = 0;
    for (char c : word.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
      n = n * 10 + (c - '0');
    }
    // The function keyvals are consecutive: "F12" gives n = 12 and GDK_KEY_F1 + 11. "F0" and "F25"
    // fall through to 0.
    if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<guint>(n - 1);
  }
  return 0;
}

}  // namespace

Result<std::pair<guint, GdkModifierType>> parse_accelerator(std::string_view accelerator) {
  auto bad = [&](std::string_view why) {
    return fail("invalid accelerator \"" + std::string(accelerator) + "\": " + std::string(why));
  };
  std::vector<std::string_view> parts;
  // Splits on every '+' and keeps empty pieces. "CmdOrCtrl+Shift+G" gives three parts, "Ctrl+"
  // gives "Ctrl" and "", and an empty string gives one empty part, so parts.back() exists in every
  // case.
  for (std::size_t start = 0;;) {
    std::size_t plus = accelerator.find('+', start);
    parts.push_back(accelerator.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  unsigned mods = 0;
  // All parts but the last are modifiers. "Ctrl++" splits into "Ctrl", "" and "", so it fails here
  // on the empty modifier.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const Modifier* found = nullptr;
    for (const auto& m : kModifiers) {
      if (same_word(m.name, parts[i])) found = &m;
    }
    if (found == nullptr) return bad("unknown modifier \"" + std::string(parts[i]) + "\"");
    mods |= found->mask;
  }
  if (parts.back().empty()) return bad("no key");
  guint key = key_of(parts.back());
  if (key == 0) return bad("unknown key \"" + std::string(parts.back()) + "\"");
  auto mask = static_cast<GdkModifierType>(mods);
  // GTK has the last word, since it refuses some keys that the tables above can name.
  if (!gtk_accelerator_valid(key, mask)) return bad("not usable as an accelerator");
  return std::pair{key, mask};
}

Status check_menu(const Menu& menu) {
  // A lambda cannot name itself, so it is passed in as `self` to recurse into submenus. The first
  // bad accelerator ends the walk and its error is returned.
  auto check = [](auto& self, const std::vector<MenuItem>& items) -> Status {
    for (const auto& item : items) {
      if (!item.accelerator.empty()) {
        if (auto parsed = parse_accelerator(item.accelerator); !parsed) return tl::unexpected(parsed.error());
      }
      if (auto inner = self(self, item.items); !inner) return inner;
    }
    return {};
  };
  return check(check, menu.items);
}

namespace {

// What the items of one menu bar share; lives as long as its last item.
struct Target {
  MenuBarActions actions;
  GtkWindow* window = nullptr;    // weak
  WebKitWebView* view = nullptr;  // weak

  // GObject sets a registered pointer to null when the object goes, so handlers need only a null
  // test. It writes to the address of the member itself, which is why a Target must not be copied
  // or moved.
  Target(MenuBarActions a, GtkWindow* w, WebKitWebView* v) : actions(std::move(a)), window(w), view(v) {
    if (window != nullptr) g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    if (view != nullptr) g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
  // Unregisters what is still alive; otherwise GObject would later write null into freed memory. A
  // pointer that is already null has no registration left.
  ~Target() {
    if (window != nullptr) g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    if (view != nullptr) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
};

// Handler data of one widget. Its share of the Target keeps the callbacks alive for as long as the
// connection exists.
struct ItemAction {
  std::shared_ptr<Target> target;
  std::string id;
  StandardItem standard = StandardItem::None;
};

// Null means the item is not an editing command; on_activate then goes on to its window and
// application cases.
const char* editing_command(StandardItem item) {
  switch (item) {
    case StandardItem::Undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case StandardItem::Redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case StandardItem::Cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case StandardItem::Copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case StandardItem::Paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case StandardItem::SelectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return nullptr;
  }
}

const char* default_text(StandardItem item) {
  switch (item) {
    case StandardItem::Undo:
      return "Undo";
    case StandardItem::Redo:
      return "Redo";
    case StandardItem::Cut:
      return "Cut";
    case StandardItem::Copy:
      return "Copy";
    case StandardItem::Paste:
      return "Paste";
    case StandardItem::SelectAll:
      return "Select All";
    case StandardItem::CloseWindow:
      return "Close Window";
    case StandardItem::Quit:
      return "Quit";
    case StandardItem::Minimize:
      return "Minimize";
    case StandardItem::Maximize:
      return "Maximize";
    case StandardItem::About:
      return "About";
    case StandardItem::None:
      break;
  }
  return "";
}

void show_about(Target& t) {
  GtkWidget* about = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), t.actions.program_name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), t.actions.version.c_str());
  if (t.window != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(about), t.window);
    // Without a logo of its own the dialog shows a missing-image icon.
    if (GdkPixbuf* icon = gtk_window_get_icon(t.window)) gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), icon);
  }
  // Nothing else here holds the dialog, so any response, including closing it, destroys it.
  // gtk_widget_show does not block, and the menu handler returns at once.
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(about);
}

void on_activate(GtkMenuItem*, gpointer data) {
  auto& a = *static_cast<ItemAction*>(data);
  Target& t = *a.target;
  if (a.standard == StandardItem::None) {
    if (t.actions.on_item) t.actions.on_item(a.id);
    return;
  }
  // Editing items act on the web view and nothing else. With the view gone, the choice does
  // nothing.
  if (const char* command = editing_command(a.standard)) {
    if (t.view != nullptr) webkit_web_view_execute_editing_command(t.view, command);
    return;
  }
  switch (a.standard) {
    case StandardItem::CloseWindow:
      // A close request like the title bar's, so close-to-hide applies.
      if (t.window != nullptr) gtk_window_close(t.window);
      break;
    case StandardItem::Quit:
      if (t.actions.on_quit) t.actions.on_quit();
      break;
    case StandardItem::Minimize:
      if (t.window != nullptr) gtk_window_iconify(t.window);
      break;
    case StandardItem::Maximize:
      if (t.window == nullptr) break;
      // One item serves both directions: it restores a window that is already maximized.
      if (gtk_window_is_maximized(t.window)) {
        gtk_window_unmaximize(t.window);
      } else {
        gtk_window_maximize(t.window);
      }
      break;
    case StandardItem::About:
      show_about(t);
      break;
    default:
      break;
  }
}

void connect_action(GtkWidget* widget, const std::shared_ptr<Target>& target, const MenuItem& item) {
  // connect_owning deletes the ItemAction when the connection goes, which also happens when the
  // widget is destroyed.
  connect_owning(widget, "activate", G_CALLBACK(on_activate), new ItemAction{target, item.id, item.standard});
}

// Appends one widget per item in order and recurses for submenus. The same accelerator group goes
// to every level, so adding it to the window once covers nested items too.
void add_items(GtkMenuShell* shell, const std::vector<MenuItem>& items, const std::shared_ptr<Target>& target,
               GtkAccelGroup* accel_group) {
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    switch (item.kind) {
      case MenuItem::Kind::Separator:
        widget = gtk_separator_menu_item_new();
        break;
      case MenuItem::Kind::Submenu: {
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        GtkWidget* submenu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(submenu), accel_group);
        add_items(GTK_MENU_SHELL(submenu), item.items, target, accel_group);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        break;
      }
      case MenuItem::Kind::Item:
      case MenuItem::Kind::Standard: {
        // An empty text falls back to the standard label, so a menu can name a standard item
        // without wording it. A given text wins.
        const char* text = item.text.empty() ? default_text(item.standard) : item.text.c_str();
        widget = gtk_menu_item_new_with_label(text);
        connect_action(widget, target, item);
        break;
      }
    }
    if (!item.accelerator.empty() && item.kind != MenuItem::Kind::Separator) {
      auto [key, mods] = *parse_accelerator(item.accelerator);  // check_menu passed
      gtk_widget_add_accelerator(widget, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
    }
    // Applied to submenus too, where a disabled entry cannot be opened.
    gtk_widget_set_sensitive(widget, item.enabled);
    gtk_widget_show(widget);
    gtk_menu_shell_append(shell, widget);
  }
}

}  // namespace

Result<GtkWidget*> build_menu_bar(const Menu& menu, GtkWindow* window, WebKitWebView* view, MenuBarActions actions) {
  // Checked before any widget exists, so a bad accelerator returns an error with nothing to clean
  // up.
  if (auto checked = check_menu(menu); !checked) return tl::unexpected(checked.error());
  auto target = std::make_shared<Target>(std::move(actions), window, view);
  // This reference is dropped on return; the window takes its own when the group is added to it.
  g_autoptr(GtkAccelGroup) accel_group = gtk_accel_group_new();
  GtkWidget* bar = gtk_menu_bar_new();
  add_items(GTK_MENU_SHELL(bar), menu.items, target, accel_group);
  if (window != nullptr) gtk_window_add_accel_group(window, accel_group);
  return bar;
}

}  // namespace norla::shell::gtk
