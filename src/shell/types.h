// Plain value types the shell and the system exchange.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norla {
class Url;
}

namespace norla::shell {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // as the store keeps it, e.g. ".norla.app" or "norla.app"
  std::string path;
  bool secure = false;
  bool http_only = false;
  std::optional<std::int64_t> expires;  // seconds since the epoch; none for a session cookie
};

struct Position {
  double x = 0, y = 0;
};
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Events of a window. A handler may prevent a requested close.
struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Resized, Moved, Focused, Unfocused, ScaleFactorChanged, ThemeChanged };
  Kind kind = Kind::Resized;
  bool close_prevented = false;
  void prevent_close() { close_prevented = true; }
};

struct MenuEvent {
  std::string id;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  std::string id;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Released;
  Position position;
  Rect rect;
};

// Shell-provided standard items of the default menu.
enum class StandardItem {
  None,
  Undo, Redo, Cut, Copy, Paste, SelectAll,
  CloseWindow, Quit,
  Minimize, Maximize,
  About,
};

struct MenuItem {
  enum class Kind { Item, Separator, Submenu, Standard };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;  // "CmdOrCtrl+Shift+G"; empty for none
  StandardItem standard = StandardItem::None;
  std::vector<MenuItem> items;  // of a submenu

  static MenuItem item(std::string id, std::string text, bool enabled, std::string accelerator) {
    MenuItem m;
    m.id = std::move(id);
    m.text = std::move(text);
    m.enabled = enabled;
    m.accelerator = std::move(accelerator);
    return m;
  }
  static MenuItem separator() {
    MenuItem m;
    m.kind = Kind::Separator;
    return m;
  }
  static MenuItem submenu(std::string text, bool enabled, std::vector<MenuItem> children) {
    MenuItem m;
    m.kind = Kind::Submenu;
    m.text = std::move(text);
    m.enabled = enabled;
    m.items = std::move(children);
    return m;
  }
  static MenuItem standard_item(StandardItem which, std::string text, std::string accelerator = {}) {
    MenuItem m;
    m.kind = Kind::Standard;
    m.standard = which;
    m.text = std::move(text);
    m.accelerator = std::move(accelerator);
    return m;
  }
};

struct Menu {
  std::vector<MenuItem> items;  // top level
};

// A web view's download: first the request (the destination may be replaced),
// then the finish.
struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind = Kind::Requested;
  std::string url;                          // full text, as the web view reports it
  std::filesystem::path destination;        // Requested: proposed, may be replaced
  std::optional<std::filesystem::path> path;  // Finished: the file, when reported
  bool success = false;                     // Finished
};

enum class Decision { Allow, Deny };

// What the web view knows of a navigation besides its URL.
struct NavigationRequest {
  // Whether the main frame navigates; none where the web view cannot tell
  // its frames apart (the default, so that a request nobody filled in is
  // trusted no more than an unknown frame).
  std::optional<bool> is_main_frame;
  // A person's click or key press started it.
  bool is_user_gesture = false;
};

struct NewWindowFeatures {
  std::optional<double> width, height, x, y;
};

}  // namespace norla::shell
