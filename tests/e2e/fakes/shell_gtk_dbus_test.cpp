// The GTK shell's D-Bus and desktop components against the fake peers on a
// private session bus (run under dbus-run-session, and under Xvfb for the
// parts that need a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "shell/gtk/dialog.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/notifier_fdo.h"
#include "shell/gtk/opener.h"
#include "shell/gtk/tray_sni.h"

namespace norla::shell::gtk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The connection is opened on the first call and then shared by the tests and the components they
// build. A failed attempt leaves null, which main checks before it runs any test.
GDBusConnection* bus() {
  static GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return session;
}

// Created once, on the first call, and removed by main at the end. mkdtemp writes the chosen name
// into its argument, so the pattern has to be a writable array.
fs::path scratch() {
  static fs::path dir = [] {
    char pattern[] = "/tmp/norla-shell-gtk-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// Runs the main context until `done` holds or the time is up.
template <class Pred>
bool spin_until(Pred done, int timeout_ms = 5000) {
  // GLib's monotonic clock counts microseconds, so the default 5000 ms becomes 5,000,000.
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // The iteration does not block, and an idle loop sleeps for 1 ms. Polling this way also
    // notices changes that another thread makes without waking the main context.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// A call whose peer may call back into us: the main context keeps running.
GVariant* call(const char* dest, const char* path, const char* iface, const char* method, GVariant* args,
               std::string* error_text = nullptr) {
  // Lives on this stack frame while the callback holds a pointer to it, so the function must not
  // return before the callback has run. That is why the wait below (7000 ms) is longer than the
  // D-Bus timeout (5000 ms): a silent peer ends as a timeout error in the callback.
  struct Pending {
    bool done = false;
    GVariant* reply = nullptr;
    std::string error;
  } pending;
  // The no-auto-start flag keeps the bus from launching a real service when the fake one is
  // absent. The call takes over a floating args value, so callers can pass a fresh g_variant_new
  // result without releasing it.
  g_dbus_connection_call(
      bus(), dest, path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& p = *static_cast<Pending*>(data);
        GError* error = nullptr;
        p.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error != nullptr) {
          p.error = error->message;
          g_error_free(error);
        }
        p.done = true;
      },
      &pending);
  EXPECT_TRUE(spin_until([&] { return pending.done; }, 7000));
  if (error_text != nullptr) *error_text = pending.error;
  // A missing reply fails the test unless the caller asked for the error text. The caller owns the
  // returned reply and must unref it.
  EXPECT_TRUE(pending.reply != nullptr || error_text != nullptr) << method << ": " << pending.error;
  return pending.reply;
}

// Asks the bus daemon itself, so this works whether or not the named peer is running. A failed
// call counts as not owned.
bool has_owner(const char* name) {
  GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         g_variant_new("(s)", name));
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// A fake desktop service running as a child process. The constructor waits until the child owns
// its bus name, so a test can call it straight away. The name and path are kept as raw pointers,
// so they must outlive the object; string literals do.
class FakePeer {
 public:
  FakePeer(const char* kind, const char* name, const char* path, std::vector<std::string> extra = {})
      : name_(name), path_(path) {
    std::string script = std::string(NORLA_FAKES_DIR) + "/fake_peers.py";
    // The array borrows its strings from script and extra, which both live until the process has
    // been spawned. GLib expects a null pointer at the end.
    std::vector<const char*> argv{script.c_str(), kind, "--lifetime", "60"};
    for (const auto& e : extra) argv.push_back(e.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error);
    // With no process, process_ stays null and stop() has nothing to do.
    if (process_ == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    EXPECT_TRUE(spin_until([&] { return has_owner(name_); })) << name_ << " did not start";
  }
  ~FakePeer() { stop(); }
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  // Waits for the exit and then for the bus to release the name, so that a following peer can
  // claim the same one. Clearing process_ makes a second call, such as the destructor's after an
  // explicit stop, do nothing.
  void stop() {
    if (process_ == nullptr) return;
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    g_clear_object(&process_);
    EXPECT_TRUE(spin_until([&] { return !has_owner(name_); }));
  }

  // The reply belongs to the caller, even when its content is of no interest.
  GVariant* control(const char* method, GVariant* args = nullptr) {
    return call(name_, path_, "app.norla.test.Fake", method, args);
  }

  // Fetches the fake's log of received calls and keeps those of one method, in the log's order. No
  // reply gives an empty array.
  json calls(const std::string& method) {
    json out = json::array();
    if (GVariant* reply = control("Calls")) {
      const char* text = nullptr;
      // "&s" borrows the text from the reply, so the reply is released after parsing.
      g_variant_get(reply, "(&s)", &text);
      for (auto& c : json::parse(text)) {
        if (c["method"] == method) out.push_back(c);
      }
      g_variant_unref(reply);
    }
    return out;
  }

 private:
  const char* name_;
  const char* path_;
  GSubprocess* process_ = nullptr;
};

// Stands in for the desktop's tray host. An item counts as registered once its bus name appears in
// the log of registration calls.
struct Watcher : FakePeer {
  Watcher() : FakePeer("watcher", "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher") {}
  bool registered(const std::string& bus_name) {
    for (auto& c : calls("RegisterStatusNotifierItem")) {
      if (c["service"] == bus_name) return true;
    }
    return false;
  }
};

// Stands in for the notification service. The caps string chooses the capabilities the fake is
// started with, which lets a test cover servers with and without body markup.
struct NotificationServer : FakePeer {
  explicit NotificationServer(const char* caps = "actions,body")
      : FakePeer("notifications", "org.freedesktop.Notifications", "/org/freedesktop/Notifications", {"--caps", caps}) {
  }
  // Makes the fake report a click on a notification's action. The reply is dropped; the click
  // itself reaches the notifier separately, as a signal.
  void invoke(guint32 id, const char* key = "default") {
    if (GVariant* r = control("InvokeAction", g_variant_new("(us)", id, key))) g_variant_unref(r);
  }
};

// ---------------------------------------------------------------- tray

struct TrayRecorder {
  // Collects what the tray reports. The callbacks capture this object's address, so it must be
  // declared before the tray and stay in place while the tray lives.
  std::vector<TrayIconEvent> events;
  std::vector<std::string> items;
  SniTrayCallbacks callbacks() {
    return {[this](const std::string& id) { items.push_back(id); },
            [this](const TrayIconEvent& e) { events.push_back(e); }};
  }
};

SniTrayOptions tray_options(std::optional<RgbaImage> icon) {
  SniTrayOptions o;
  o.id = "main";
  o.item_id = "app.norla.desktop";
  o.title = "Norla";
  o.tooltip = "Norla";
  o.icon = std::move(icon);
  o.menu.items = {MenuItem::item("tray-open", "Open Norla", true, ""),
                  MenuItem::item("tray-quit", "Quit Norla", true, "")};
  return o;
}

// Returns the tray item's properties as the watcher reads them over the bus, each printed as
// GVariant text. Strings therefore keep their quotes: the title compares equal to 'Norla' with the
// single quotes included.
json item_properties(Watcher& watcher) {
  json out;
  GVariant* reply = watcher.control("ItemProperties");
  if (reply == nullptr) return out;
  GVariantIter* iter = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(a{sv})", &iter);
  // The key is borrowed from the container, but each value is a new reference and is released in
  // every round.
  while (g_variant_iter_next(iter, "{&sv}", &key, &value)) {
    gchar* text = g_variant_print(value, FALSE);
    out[key] = text;
    g_free(text);
    g_variant_unref(value);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return out;
}

// GTK puts an open menu inside a popup window of its own, so the search goes through the toplevel
// windows and looks at their child. The list holds no references; just its cells are freed.
GtkMenu* shown_popup_menu() {
  GtkMenu* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = static_cast<GtkWindow*>(l->data);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    if (gtk_window_get_window_type(w) == GTK_WINDOW_POPUP && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        GTK_IS_MENU(child)) {
      found = GTK_MENU(child);
    }
  }
  g_list_free(all);
  return found;
}

void call_item(Watcher& watcher, const char* method, int x, int y) {
  if (GVariant* r = watcher.control("CallItem", g_variant_new("(sii)", method, x, y))) g_variant_unref(r);
}

// Drives the item from the host's side: properties, clicks, its own popup, menu clicks over the
// bus, and a watcher restart. The steps share one recorder, which is cleared between them so that
// the counts start from zero.
TEST(SniTray, RegistersAndMapsTheHostsCalls) {
  Watcher watcher;
  TrayRecorder rec;
  // Two pixels in RGBA order. The bus format puts alpha first, so 11 22 33 44 is expected below as
  // 44 11 22 33.
  RgbaImage icon{2, 1, {0x11, 0x22, 0x33, 0x44, 0xA0, 0xB0, 0xC0, 0xFF}};
  auto tray = SniTray::create(bus(), tray_options(icon), rec.callbacks());
  ASSERT_TRUE(tray) << tray.error().message;
  const std::string bus_name = (*tray)->bus_name();
  // rfind with position 0 tests for a prefix: the name must start with this process's id, followed
  // by a dash.
  EXPECT_EQ(bus_name.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u);
  ASSERT_TRUE(spin_until([&] { return watcher.registered(bus_name); }));

  json p = item_properties(watcher);
  EXPECT_EQ(p["Category"], "'ApplicationStatus'");
  EXPECT_EQ(p["Id"], "'app.norla.desktop'");
  EXPECT_EQ(p["Title"], "'Norla'");
  EXPECT_EQ(p["Status"], "'Active'");
  EXPECT_EQ(p["IconName"], "''");
  EXPECT_EQ(p["IconPixmap"], "[(2, 1, [0x44, 0x11, 0x22, 0x33, 0xff, 0xa0, 0xb0, 0xc0])]");
  EXPECT_EQ(p["ToolTip"], "('', [], 'Norla', '')");
  EXPECT_EQ(p["ItemIsMenu"], "false");
  EXPECT_EQ(p["Menu"], "'/MenuBar'");

  struct Case {
    const char* method;
    MouseButton button;
  };
  // One host call stands for a complete click, so each is expected to give two events, a press and
  // then a release, at the given coordinates.
  for (const Case c : {Case{"Activate", MouseButton::Left}, Case{"SecondaryActivate", MouseButton::Middle},
                       Case{"ContextMenu", MouseButton::Right}}) {
    rec.events.clear();
    call_item(watcher, c.method, 10, 20);
    ASSERT_TRUE(spin_until([&] { return rec.events.size() == 2; })) << c.method;
    for (std::size_t i = 0; i < 2; ++i) {
      const TrayIconEvent& e = rec.events[i];
      EXPECT_EQ(e.kind, TrayIconEvent::Kind::Click) << c.method;
      EXPECT_EQ(e.id, "main");
      EXPECT_EQ(e.button, c.button) << c.method;
      EXPECT_EQ(e.state, i == 0 ? ButtonState::Pressed : ButtonState::Released) << c.method;
      EXPECT_EQ(e.position.x, 10);
      EXPECT_EQ(e.position.y, 20);
    }
  }
  rec.events.clear();
  call_item(watcher, "Scroll", 1, 0);
  EXPECT_TRUE(rec.events.empty());

  // ContextMenu made the item show its own menu: the same two items.
  if (gdk_display_get_default() != nullptr) {
    GtkMenu* popup = nullptr;
    // The predicate also stores the menu it found, so popup is set once the wait succeeds.
    ASSERT_TRUE(spin_until([&] { return (popup = shown_popup_menu()) != nullptr; }));
    GList* items = gtk_container_get_children(GTK_CONTAINER(popup));
    ASSERT_EQ(g_list_length(items), 2u);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)), "Open Norla");
    gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
    g_list_free(items);
    gtk_menu_popdown(popup);
    EXPECT_EQ(rec.items, std::vector<std::string>{"tray-open"});
    // Cleared so that the check below counts the clicks made over the bus alone.
    rec.items.clear();
  }

  // Clicked in the reverse of menu order, so the recorded ids show that each label leads to its
  // own item.
  for (const char* label : {"Quit Norla", "Open Norla"}) {
    if (GVariant* r = watcher.control("ClickMenuItem", g_variant_new("(s)", label))) g_variant_unref(r);
  }
  ASSERT_TRUE(spin_until([&] { return rec.items.size() == 2; }));
  EXPECT_EQ(rec.items, (std::vector<std::string>{"tray-quit", "tray-open"}));

  // A host that restarts gets the item again.
  watcher.stop();
  // The tray object was left untouched during the restart, so it has to notice the new owner of
  // the name and register by itself.
  Watcher again;
  EXPECT_TRUE(spin_until([&] { return again.registered(bus_name); }));
}

// Here the tray exists before any watcher does, the reverse of the previous test.
TEST(SniTray, WaitsForAWatcherAndNeedsNoIconOrBus) {
  TrayRecorder rec;
  auto tray = SniTray::create(bus(), tray_options(std::nullopt), rec.callbacks());
  ASSERT_TRUE(tray) << tray.error().message;
  Watcher watcher;
  ASSERT_TRUE(spin_until([&] { return watcher.registered((*tray)->bus_name()); }));
  json p = item_properties(watcher);
  EXPECT_EQ(p["IconPixmap"], "[]");
  EXPECT_EQ(p["ToolTip"], "('', [], 'Norla', '')");
  call_item(watcher, "Activate", 0, 0);
  EXPECT_TRUE(spin_until([&] { return rec.events.size() == 2; }));

  // Without a bus the tray is still created and keeps its id, so callers need no special case for
  // a session without D-Bus.
  auto no_bus = SniTray::create(nullptr, tray_options(std::nullopt), rec.callbacks());
  ASSERT_TRUE(no_bus);
  EXPECT_EQ((*no_bus)->id(), "main");

  // A 2 by 2 image needs 2 * 2 * 4 = 16 bytes, so three bytes are refused at creation.
  EXPECT_FALSE(SniTray::create(bus(), tray_options(RgbaImage{2, 2, {1, 2, 3}}), rec.callbacks()));
  auto with_standard = tray_options(std::nullopt);
  // Standard items are not accepted in a tray menu, and the whole tray is refused because of one.
  with_standard.menu.items.push_back(MenuItem::standard_item(StandardItem::Quit, "Quit"));
  EXPECT_FALSE(SniTray::create(bus(), with_standard, rec.callbacks()));
}

// ---------------------------------------------------------------- notifier

std::string toast(const std::string& title, const std::string& body) {
  // Puts the texts into the XML as they are, so callers must pass markup characters already
  // escaped.
  return "<toast><visual><binding template=\"ToastGeneric\"><text id=\"1\">" + title + "</text><text id=\"2\">" + body +
         "</text></binding></visual></toast>";
}

// Shows a toast and runs the main context until the service has it (or the
// show failed): show() itself never waits.
Status show(FdoNotifier& notifier, NotificationServer* server, const std::string& document,
            std::function<void()> on_activated = [] {}) {
  // Success is recognised by growth of the service's log, so calls from earlier toasts do not
  // count.
  const std::size_t before = server != nullptr ? server->calls("Notify").size() : 0;
  // Shared with the callback because an answer may arrive after this function has timed out and
  // returned.
  auto failure = std::make_shared<std::optional<std::string>>();
  notifier.show("app.norla.desktop", document, std::move(on_activated),
                [failure](const Error& e) { *failure = e.message; });
  // Without a server, a reported failure is the one thing that can end the wait early.
  bool settled = spin_until(
      [&] { return failure->has_value() || (server != nullptr && server->calls("Notify").size() > before); }, 7000);
  if (failure->has_value()) return fail(**failure);
  if (!settled) return fail("no answer");
  return {};
}

TEST(FdoNotifier, SendsTheToastTextsWithTheApplicationsHints) {
  FdoNotifier notifier(bus(), "Norla");
  {
    NotificationServer server;
    ASSERT_TRUE(show(notifier, &server, toast("Download complete", "a &lt;b&gt; &amp; c.txt")));
    // Push toasts come from a thread of their own; the answer comes on the main context.
    std::thread([&] { notifier.show("app.norla.desktop", toast("T", "B"), [] {}, [](const Error&) {}); }).join();
    EXPECT_TRUE(spin_until([&] { return server.calls("Notify").size() == 2; }));
    // The capabilities are asked once per owner of the name.
    EXPECT_EQ(server.calls("GetCapabilities").size(), 1u);

    json calls = server.calls("Notify");
    ASSERT_EQ(calls.size(), 2u);
    // This server does not offer body-markup, so the body is expected as plain text, with the
    // toast's entities decoded.
    json expected = {{"app_name", "Norla"},
                     {"replaces_id", 0},
                     {"app_icon", "app.norla.desktop"},
                     {"summary", "Download complete"},
                     {"body", "a <b> & c.txt"},
                     {"actions", {"default", "Open"}},
                     {"hints", {{"desktop-entry", "app.norla.desktop"}}},
                     {"expire_timeout", -1}};
    // Compares the listed keys alone, since a logged call has further ones such as its method and
    // id.
    for (auto& [key, value] : expected.items()) EXPECT_EQ(calls[0][key], value) << key;
    EXPECT_EQ(calls[1]["summary"], "T");
  }
  // A new owner of the name is asked again.
  NotificationServer markup("actions,body,body-markup");
  // The predicate is never true, so this simply runs the main context for 300 ms; the false result
  // is expected.
  spin_until([] { return false; }, 300);  // the name's new owner is seen
  ASSERT_TRUE(show(notifier, &markup, toast("&lt;i&gt;", "a &lt;b&gt; &amp; c")));
  EXPECT_EQ(markup.calls("GetCapabilities").size(), 1u);
  json calls = markup.calls("Notify");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["summary"], "<i>");
  // With body-markup the body is parsed as markup by the server and must stay escaped, while the
  // summary above is plain text in both cases.
  EXPECT_EQ(calls[0]["body"], "a &lt;b&gt; &amp; c");
}

TEST(FdoNotifier, TakesClicksOnlyFromTheServiceForItsOwnNotifications) {
  // Held by pointer so that the test can later end this server and start another under the same
  // name.
  auto server = std::make_unique<NotificationServer>();
  FdoNotifier notifier(bus(), "Norla");
  std::map<std::string, int> clicks;
  auto show = [&](const std::string& name) {
    // The qualified name is needed because the lambda being defined hides the function of the same
    // name.
    auto shown = gtk::show(notifier, server.get(), toast(name, ""), [&clicks, name] { ++clicks[name]; });
    EXPECT_TRUE(shown) << shown.error().message;
    // The id comes from the last logged Notify call, which is the toast just shown.
    return static_cast<guint32>(server->calls("Notify").back()["id"].get<int>());
  };
  // Signals from one sender keep their order: once a later toast's click has
  // arrived, everything sent before it has been handled.
  int sentinels = 0;
  // Each round uses a new name, so its click count goes from 0 to 1 whatever happened before.
  // Tests that nothing happened rely on this: a zero means something only after a later click has
  // come through.
  auto settle = [&] {
    std::string name = "sentinel" + std::to_string(++sentinels);
    server->invoke(show(name));
    EXPECT_TRUE(spin_until([&] { return clicks[name] == 1; }));
  };

  guint32 a = show("a");
  guint32 b = show("b");
  guint32 c = show("c");
  settle();  // the notifier knows the service's owner by now

  // Another connection on the bus fakes the service's signal.
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // A private connection is opened by address, since g_bus_get_sync would return the shared one,
  // and the forged signal needs a different sender name.
  GDBusConnection* rogue =
      g_dbus_connection_new_for_address_sync(address,
                                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, &error);
  g_free(address);
  ASSERT_NE(rogue, nullptr) << error->message;
  // Path, interface, signal name and id all match a genuine click on "a"; the sender is the one
  // difference.
  g_dbus_connection_emit_signal(rogue, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                "ActionInvoked", g_variant_new("(us)", a, "default"), nullptr);
  // Sends the forged signal out before the next sentinel is shown.
  g_dbus_connection_flush_sync(rogue, nullptr, nullptr);
  settle();
  EXPECT_EQ(clicks["a"], 0);
  g_object_unref(rogue);

  server->invoke(9999);        // not ours
  server->invoke(a, "other");  // not the default action
  server->invoke(b);
  server->invoke(b);  // one click, one call
  if (GVariant* r = server->control("Close", g_variant_new("(uu)", c, 2u))) g_variant_unref(r);
  server->invoke(c);  // closed: forgotten
  settle();
  EXPECT_EQ(clicks["a"], 0);
  EXPECT_EQ(clicks["b"], 1);
  EXPECT_EQ(clicks["c"], 0);
  // A genuine click on "a" still works, which shows that the forged signal and the other action
  // did not use up its callback.
  server->invoke(a);
  settle();
  EXPECT_EQ(clicks["a"], 1);

  // A new server numbers from 1 again; the old ids mean nothing to it.
  guint32 stale = show("stale");
  server.reset();
  server = std::make_unique<NotificationServer>();
  // The first round makes the notifier deal with the new server before the old id is clicked; the
  // second proves that this click has been handled.
  settle();
  server->invoke(stale);
  settle();
  EXPECT_EQ(clicks["stale"], 0);
}

TEST(FdoNotifier, FailsWithoutAServiceOrADocument) {
  FdoNotifier notifier(bus(), "Norla");
  // No fake server is running, so the error has to come through the failure callback. The checks
  // below want it to name the service and to fit on one line.
  auto shown = show(notifier, nullptr, toast("t", "b"));
  ASSERT_FALSE(shown);
  EXPECT_NE(shown.error().message.find("org.freedesktop.Notifications"), std::string::npos) << shown.error().message;
  EXPECT_EQ(shown.error().message.find('\n'), std::string::npos);

  NotificationServer server;
  // A toast without texts is refused before anything is sent, as the empty log confirms.
  EXPECT_FALSE(show(notifier, &server, "<toast/>"));
  EXPECT_TRUE(server.calls("Notify").empty());

  FdoNotifier no_bus(nullptr, "Norla");
  EXPECT_FALSE(show(no_bus, nullptr, toast("t", "b")));
}

TEST(FdoNotifier, RemembersOnlyTheNewestToastsForTheirClicks) {
  NotificationServer server;
  FdoNotifier notifier(bus(), "Norla");
  std::map<int, int> clicks;
  // Ten more than the bound, so toasts 0 to 9 are pushed out and number 10 is the oldest one kept.
  const int total = static_cast<int>(FdoNotifier::kMaxShown) + 10;
  for (int i = 0; i < total; ++i) {
    notifier.show("app.norla.desktop", toast("t", std::to_string(i)), [&clicks, i] { ++clicks[i]; },
                  [](const Error& e) { ADD_FAILURE() << e.message; });
  }
  ASSERT_TRUE(spin_until([&] { return server.calls("Notify").size() == static_cast<std::size_t>(total); }, 20000));
  json calls = server.calls("Notify");
  // Assumes that the service logs the toasts in the order they were shown, so that position i in
  // the log is toast i.
  auto id_of = [&](int i) { return static_cast<guint32>(calls[static_cast<std::size_t>(i)]["id"].get<int>()); };
  server.invoke(id_of(0));          // forgotten: beyond the bound
  server.invoke(id_of(total - 1));  // the newest
  // The click on toast 0 was sent first, so by the time this one arrives the other would have been
  // counted too.
  ASSERT_TRUE(spin_until([&] { return clicks[total - 1] == 1; }));
  server.invoke(id_of(10));  // the oldest one kept
  ASSERT_TRUE(spin_until([&] { return clicks[10] == 1; }));
  EXPECT_EQ(clicks[0], 0);
}

// ---------------------------------------------------------------- opener

void no_failure(const Error& e) { ADD_FAILURE() << e.message; }

// The default handler for folders and https links records what it is given.
fs::path open_log() { return scratch() / "opened.log"; }

// A log that does not exist yet reads as an empty string, so tests can poll for the handler's
// first write.
std::string read_log() {
  std::ifstream in(open_log());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds a private set of desktop settings: a script that appends its first argument to the log, a
// desktop entry that runs it, and a defaults file that makes it the handler for folders and https
// links. No real browser or file manager is needed for these two types.
void install_recording_handler() {
  fs::path data = scratch() / "data", config = scratch() / "config";
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  fs::path script = scratch() / "record-open";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << open_log().string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(data / "applications" / "norla-test-open.desktop")
      << "[Desktop Entry]\nType=Application\nName=Record\nExec=" << script.string()
      << " %u\nMimeType=inode/directory;x-scheme-handler/https;\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\ninode/directory=norla-test-open.desktop\n"
                                             "x-scheme-handler/https=norla-test-open.desktop\n";
  // Set in this process's environment, which child processes started later inherit as well.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

// Runs each test inside a folder and with a file whose names both contain a space, so relative
// paths and URI escaping are exercised. The log is removed first so that a test sees its own
// entries; the old working directory is restored afterwards.
struct InScratch : ::testing::Test {
  fs::path old = fs::current_path();
  fs::path dir = scratch() / "downloads dir";
  void SetUp() override {
    fs::create_directories(dir);
    std::ofstream(dir / "my file.txt") << "x";
    fs::current_path(dir);
    fs::remove(open_log());
  }
  void TearDown() override { fs::current_path(old); }
  std::string uri(const fs::path& p) {
    gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string out = u;
    g_free(u);
    return out;
  }
};

TEST_F(InScratch, RevealShowsTheItemThroughTheFileManager) {
  FakePeer file_manager("filemanager", "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1");
  GioOpener opener(bus());
  opener.reveal_item("my file.txt", no_failure);
  // A roundabout spelling of the same file: both calls are expected to reach the file manager as
  // one identical, normalized URI.
  opener.reveal_item("../downloads dir/./my file.txt", no_failure);
  ASSERT_TRUE(spin_until([&] { return file_manager.calls("ShowItems").size() == 2; }));
  json calls = file_manager.calls("ShowItems");
  for (auto& c : calls) {
    EXPECT_EQ(c["uris"], json::array({uri(dir / "my file.txt")}));
    EXPECT_EQ(c["startup_id"], "");
  }
  // Checks the helper itself: the comparison above would prove little if uri() left the space
  // unescaped.
  EXPECT_NE(uri(dir / "my file.txt").find("my%20file.txt"), std::string::npos);

  std::string missing;
  opener.reveal_item("gone.txt", [&](const Error& e) { missing = e.message; });
  // Read without running the main context, so the failure callback must have been called before
  // reveal_item returned. The relative name is reported as a full path.
  EXPECT_EQ(missing, (dir / "gone.txt").string() + " does not exist");
  // Still two calls and an empty open log: a missing item is neither shown nor opened in another
  // way.
  EXPECT_EQ(file_manager.calls("ShowItems").size(), 2u);
  EXPECT_FALSE(read_log().size());
}

TEST_F(InScratch, WithoutAFileManagerRevealOpensTheFolderNeverTheFile) {
  GioOpener opener(bus());
  // No fake file manager runs in this test, so the request falls back to the folder's default
  // handler, the recording script. The log must name the folder and not the file.
  opener.reveal_item(dir / "my file.txt", no_failure);
  ASSERT_TRUE(spin_until([] { return !read_log().empty(); }));
  EXPECT_EQ(read_log(), dir.string() + "\n");  // GIO hands local folders over as paths

  GioOpener no_bus(nullptr);
  // Cleared so that the next wait cannot be satisfied by the first opener's entry.
  fs::remove(open_log());
  no_bus.reveal_item("my file.txt", no_failure);
  ASSERT_TRUE(spin_until([] { return !read_log().empty(); }));
  EXPECT_EQ(read_log(), dir.string() + "\n");  // GIO hands local folders over as paths
}

TEST_F(InScratch, OpenUrlHandsTheWholeUrlToTheDefaultHandler) {
  GioOpener opener(bus());
  // The space, ampersand and $(id) would change if a shell took the URL apart; the log must show
  // them unaltered.
  const std::string url = "https://example.test/a b?x=1&y=$(id)#frag";
  ASSERT_TRUE(opener.open_url(url));
  ASSERT_TRUE(spin_until([] { return !read_log().empty(); }));
  EXPECT_EQ(read_log(), url + "\n");
  // The explicit length of 17 (15 characters, the NUL and "x") keeps the NUL in the string; a
  // plain literal would end before it. Such a URL must be refused.
  EXPECT_FALSE(opener.open_url(std::string("https://a.test/\0x", 17)));
  EXPECT_FALSE(opener.open_url("unknown-scheme-for-tests:x"));
}

// ---------------------------------------------------------------- dialog and menu bar (display)

GtkWindow* find_dialog(const char* title) {
  // Picks a visible message dialog by title. Visibility matters because an answered dialog might
  // still be listed as a toplevel.
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = static_cast<GtkWindow*>(l->data);
    if (GTK_IS_MESSAGE_DIALOG(w) && g_strcmp0(gtk_window_get_title(w), title) == 0 &&
        gtk_widget_get_visible(GTK_WIDGET(w))) {
      found = w;
    }
  }
  g_list_free(all);
  return found;
}

// An empty string means that the dialog has no button for this response, which is how the notice
// is checked for the lack of a Cancel button.
std::string button_label(GtkWindow* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  return button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

TEST(GtkMessageDialog, ShowsFromTheMainLoopAndAnswersOnAThreadOfItsOwn) {
  if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
  GtkMessageDialog dialogs([](std::function<void()> task) -> Status {
    // The task is moved to the heap because it runs later from the main loop. The source runs it
    // once and is then removed, and the destroy function passed with it frees the copy.
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer t) {
          (*static_cast<std::function<void()>*>(t))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer t) { delete static_cast<std::function<void()>*>(t); });
    return {};
  });
  // Guards answers, which is written on the threads that deliver the answers and read by this one.
  std::mutex m;
  std::vector<std::pair<bool, std::thread::id>> answers;
  auto record = [&](bool ok) {
    std::lock_guard lock(m);
    answers.emplace_back(ok, std::this_thread::get_id());
  };
  auto count = [&] {
    std::lock_guard lock(m);
    return answers.size();
  };

  MessageDialogOptions question{"Update ready", "Norla 0.7.0 is installed. Restart Norla to use it.", MessageKind::Info,
                                "Restart now", "Later"};
  ASSERT_TRUE(dialogs.show(question, record));
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog("Update ready")) != nullptr; }));
  EXPECT_EQ(gtk_window_get_transient_for(dialog), nullptr);
  EXPECT_FALSE(gtk_window_get_modal(dialog));
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), "Restart now");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "Later");
  // Emits the same response as a click on the button would.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(spin_until([&] { return count() == 1; }));

  // No button labels are set here, so the dialog shows a single button with the default label
  // "OK".
  MessageDialogOptions notice;
  notice.title = "Norla login";
  notice.message = "Google and Apple login are not ready on this system. Please use your email.";
  ASSERT_TRUE(dialogs.show(notice, record));
  ASSERT_TRUE(spin_until([&] { return (dialog = find_dialog("Norla login")) != nullptr; }));
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), "OK");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "");
  gtk_window_close(dialog);  // as the title bar's close button
  ASSERT_TRUE(spin_until([&] { return count() == 2; }));

  std::lock_guard lock(m);
  EXPECT_TRUE(answers[0].first);
  // Closing the window without pressing a button counts as a refusal.
  EXPECT_FALSE(answers[1].first);
  for (auto& a : answers) EXPECT_NE(a.second, std::this_thread::get_id());

  // When the task cannot be handed to the main loop, show() must pass the failure on to its
  // caller.
  GtkMessageDialog stopped([](std::function<void()>) -> Status { return fail("the event loop has ended"); });
  EXPECT_FALSE(stopped.show(notice, record));
}

TEST(MenuBar, RendersTheMenuAndItsAcceleratorsActOnTheWindow) {
  if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  int close_requests = 0;
  // The plus turns the lambda into a plain function pointer, as G_CALLBACK needs. Returning TRUE
  // stops GTK from destroying the window, which is used again below.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer n) -> gboolean {
                     ++*static_cast<int*>(n);
                     return TRUE;  // hidden, not closed
                   }),
                   &close_requests);
  std::vector<std::string> chosen;
  int quits = 0;
  Menu menu{{MenuItem::submenu("File", true,
                               {MenuItem::standard_item(StandardItem::CloseWindow, "Close Window", "CmdOrCtrl+W"),
                                MenuItem::standard_item(StandardItem::Quit, "", "CmdOrCtrl+Q"),
                                MenuItem::standard_item(StandardItem::About, "About Norla")}),
             MenuItem::submenu("Go", true,
                               {MenuItem::item("back", "Back", true, "CmdOrCtrl+["), MenuItem::separator(),
                                MenuItem::item("off", "Off", false, "CmdOrCtrl+Shift+H")})}};
  auto bar = build_menu_bar(menu, GTK_WINDOW(window), nullptr,
                            {[&](const std::string& id) { chosen.push_back(id); }, [&] { ++quits; }, "Norla", "0.6.0"});
  ASSERT_TRUE(bar) << bar.error().message;
  gtk_container_add(GTK_CONTAINER(window), *bar);
  gtk_widget_show_all(window);
  // GTK lets accelerators act on widgets that are on screen, so the key checks below have to wait
  // for the window to be mapped and viewable.
  ASSERT_TRUE(spin_until(
      [&] { return gtk_widget_get_mapped(window) && gdk_window_is_viewable(gtk_widget_get_window(window)); }));

  GList* top = gtk_container_get_children(GTK_CONTAINER(*bar));
  ASSERT_EQ(g_list_length(top), 2u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(top, 1))), "Go");
  GtkWidget* go = gtk_menu_item_get_submenu(GTK_MENU_ITEM(g_list_nth_data(top, 1)));
  GList* file_items = gtk_container_get_children(GTK_CONTAINER(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->data))));
  // The Quit item was given an empty label, so the default text is expected.
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(file_items, 1))), "Quit");
  // Index 2 is the About item; the loop below waits for its dialog and keeps the pointer for the
  // checks on name and version.
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(file_items, 2)));
  GtkAboutDialog* about = nullptr;
  ASSERT_TRUE(spin_until([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next) {
      if (GTK_IS_ABOUT_DIALOG(l->data)) about = GTK_ABOUT_DIALOG(l->data);
    }
    g_list_free(all);
    return about != nullptr;
  }));
  EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Norla");
  EXPECT_STREQ(gtk_about_dialog_get_version(about), "0.6.0");
  gtk_widget_destroy(GTK_WIDGET(about));
  GList* go_items = gtk_container_get_children(GTK_CONTAINER(go));
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(g_list_nth_data(go_items, 1)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(go_items, 2))));
  // Frees the list cells; the menu widgets belong to their containers.
  g_list_free(go_items);
  g_list_free(file_items);
  g_list_free(top);

  // Goes straight to the window's accelerator groups, without faking key events. The result is
  // false when no accelerator took the key.
  auto press = [&](guint key, unsigned mods) {
    return gtk_accel_groups_activate(G_OBJECT(window), key, static_cast<GdkModifierType>(mods));
  };
  EXPECT_TRUE(press(GDK_KEY_bracketleft, GDK_CONTROL_MASK));
  EXPECT_FALSE(press(GDK_KEY_h, GDK_CONTROL_MASK | GDK_SHIFT_MASK));  // a disabled item's key does nothing
  EXPECT_TRUE(press(GDK_KEY_q, GDK_CONTROL_MASK));
  EXPECT_TRUE(press(GDK_KEY_w, GDK_CONTROL_MASK));
  // The result is ignored because the exact count is checked below, where a failure shows the
  // actual number.
  spin_until([&] { return close_requests == 1; }, 2000);
  // Just the custom item reports an id: Quit has its own callback, Close Window goes through
  // delete-event, and the disabled item stays silent.
  EXPECT_EQ(chosen, std::vector<std::string>{"back"});
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(close_requests, 1);
  EXPECT_TRUE(gtk_widget_get_visible(window));

  Menu bad{{MenuItem::item("x", "X", true, "CmdOrCtrl+Nope")}};
  // An accelerator with an unknown key name makes the whole menu bar fail, so the mistake does not
  // pass as an item without a shortcut.
  EXPECT_FALSE(build_menu_bar(bad, GTK_WINDOW(window), nullptr, {}));
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace norla::shell::gtk

int main(int argc, char** argv) {
  norla::shell::gtk::install_recording_handler();  // before GIO reads its settings
  // Unlike gtk_init, this returns when there is no display, so the D-Bus tests can still run and
  // the display tests skip themselves.
  gtk_init_check(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (norla::shell::gtk::bus() == nullptr) {
    std::fprintf(stderr, "no session bus: run under dbus-run-session\n");
    return 1;
  }
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  // The error_code overload does not throw on a file system error, so a failed cleanup leaves the
  // test result as it is.
  std::filesystem::remove_all(norla::shell::gtk::scratch(), ec);
  return rc;
}
