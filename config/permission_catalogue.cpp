// The permission definitions of the shell's and its plug-ins' page commands.
// Written as one row per module: its commands (each gets an allow/deny pair
// by the naming rule) and the members of its default set; the few
// exceptions follow the table.
#include "config/permission_catalogue.h"

#include <algorithm>
#include <initializer_list>

namespace norla::config {

namespace {

// One row feeds one pass of the loop in permission_catalogue. An initializer_list does not own its
// elements; the rows stay valid because kModules is a namespace-scope array initialized with
// braces, which keeps the backing arrays alive as long as the table itself.
struct ModuleRow {
  const char* name;
  std::initializer_list<const char*> commands;  // stems use "_" here; "-" in identifiers
  // A name listed here has to stand in commands too, because the loop builds the member name from
  // it without looking up whether such a permission was defined.
  std::initializer_list<const char*> defaults;  // commands whose "allow-" joins the default set
};

// clang-format off
const ModuleRow kModules[] = {
  {"core:app",
   {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
    "fetch_profile_identifiers", "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
    "remove_profile", "set_app_theme", "set_dock_visibility", "supports_multiple_windows", kShellVersionCommand,
    "version"},
   {"version", "name", kShellVersionCommand, "identifier", "bundle_type", "register_listener", "remove_listener",
    "supports_multiple_windows"}},
  {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"}},
  {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {"new", "from_bytes", "from_path", "rgba", "size"}},
  {"core:menu",
   {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"},
   {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
  {"core:path",
   {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
    "resolve_external_bin"},
   {"resolve_directory", "resolve_external_bin", "resolve", "normalize", "join", "dirname", "extname", "basename",
    "is_absolute"}},
  {"core:resources", {"close"}, {"close"}},
  {"core:tray",
   {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
    "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
    "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible", "show_menu"},
   {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_templated", "set_native_icon", "set_show_menu_on_left_click",
    "set_show_menu_on_right_click", "show_menu", "set_icon_as_template", "set_icon_with_as_template"}},
  {"core:webview",
   {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
    "webview_hide", "webview_position", "webview_show", "webview_size"},
   {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
  {"core:window",
   {"activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
    "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize",
    "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "request_user_attention",
    "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab",
    "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
    "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
    "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen",
    "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title",
    "toggle_maximize", "unmaximize", "unminimize"},
   {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
    "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
    "monitor_from_point", "available_monitors", "cursor_position", "theme", "is_always_on_top", "activity_name",
    "scene_identifier", "internal_toggle_maximize"}},
  {"dialog", {"ask", "confirm", "message", "open", "save"}, {"message", "save", "open"}},
  {"opener", {"open_path", "open_url", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"}},
  {"updater", {"check", "download", "download_and_install", "install"}, {"check", "download", "install", "download_and_install"}},
  {"window-state", {"filename", "restore_state", "save_window_state"}, {"filename", "restore_state", "save_window_state"}},
};

// Stems of "dialog" that name the command "message" rather than their own.
const char* const kDialogMessageStems[] = {"ask", "confirm"};

// Members of the "core" set are the full names of other modules' default sets, not "allow-" names.
// A core module added to kModules joins this set only when it is listed here as well.
const char* const kCoreDefaults[] = {
  "core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
  "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default",
};

// These become the scope of "allow-default-urls", one JSON object per pattern.
const char* const kOpenerDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};
// clang-format on

std::string dashed(std::string s) {
  // Every underscore is replaced, so "set_as_app_menu" becomes "set-as-app-menu". The parameter is
  // a copy, and the command name in the table keeps its underscores.
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// The members keep the order in which they are given, and the set takes over their storage.
shell::PermissionGroup default_set(std::vector<std::string> members) {
  return shell::PermissionGroup{"default", "", std::move(members)};
}

}  // namespace

// Fills the catalogue in three steps: the "core" set, one pass for each table row, then the extra
// "opener" permission. That last step has to follow the loop, because it appends to the default
// set which the loop assigns; done earlier, its member would be lost when the loop replaced the
// set. Each call builds a new catalogue and hands it over by value.
shell::PermissionCatalogue permission_catalogue() {
  shell::PermissionCatalogue catalogue;

  std::vector<std::string> core_members(std::begin(kCoreDefaults), std::end(kCoreDefaults));
  // Indexing creates the "core" entry, which gets a default set and no permissions of its own.
  catalogue["core"].default_set = default_set(std::move(core_members));

  for (const auto& row : kModules) {
    // Indexing creates the module's entry on first use. Two rows with the same name would share
    // one entry, and the default set of the later row would replace that of the earlier one.
    auto& module = catalogue[row.name];
    // The string_view makes this a comparison of text; comparing the two character pointers
    // directly would compare addresses.
    const bool dialog = std::string_view(row.name) == "dialog";
    for (const char* command : row.commands) {
      // The identifier takes the dashed form and the command keeps its underscores:
      // "webview_close" in "core:webview" gives "allow-webview-close" and "deny-webview-close",
      // both aimed at the command "webview_close".
      std::string stem = dashed(command);
      std::string target = command;
      // For "dialog", the stems "ask" and "confirm" keep their own identifiers but act on another
      // command: "allow-ask" allows "message", and "deny-ask" denies "message". The comparison
      // uses the dashed stem, so a multi-word stem added to that list would have to be written
      // with dashes.
      if (dialog && std::find_if(std::begin(kDialogMessageStems), std::end(kDialogMessageStems),
                                 [&](const char* s) { return stem == s; }) != std::end(kDialogMessageStems)) {
        target = "message";
      }
      shell::PermissionEntry allow;
      allow.identifier = "allow-" + stem;
      allow.allowed_commands = {target};
      shell::PermissionEntry deny;
      deny.identifier = "deny-" + stem;
      deny.denied_commands = {target};
      // The identifier is both the key and a field of the stored entry. emplace does not
      // overwrite, so a command repeated within a row would keep its first pair.
      module.permissions.emplace(allow.identifier, allow);
      module.permissions.emplace(deny.identifier, deny);
    }
    std::vector<std::string> members;
    // These members carry no module prefix, unlike those in kCoreDefaults: the set of "core:event"
    // starts with "allow-listen", which refers to a permission of the same module.
    for (const char* command : row.defaults) members.push_back("allow-" + dashed(command));
    module.default_set = default_set(std::move(members));
  }

  // The loop has already made this entry, with pairs for its three commands and a default set of
  // "allow-open-url" and "allow-reveal-item-in-dir". The lines below add to it.
  auto& opener = catalogue["opener"];
  shell::PermissionEntry urls;
  urls.identifier = "allow-default-urls";
  // The scope has no list until emplace creates an empty one, and the push_back calls below need
  // that list.
  urls.allowed_scope.emplace();
  // The double braces make an object such as {"url": "mailto:*"}; a single pair of braces around
  // the two strings would make an array of them.
  for (const char* u : kOpenerDefaultUrls) urls.allowed_scope->push_back(nlohmann::json{{"url", u}});
  // This entry carries a scope and names no command, and it gets no "deny-" counterpart.
  opener.permissions.emplace(urls.identifier, urls);
  // The default set now has three members. "allow-open-path" is not among them, so opening a path
  // has to be granted separately.
  opener.default_set->members.push_back("allow-default-urls");

  return catalogue;
}

}  // namespace norla::config
