// A window with its one web view. Every operation may be called from any
// thread: off the main thread the shell posts it to the main loop (queries
// wait for the answer there).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.h"
#include "support/error.h"

namespace norla::shell {

class WebviewWindow {
 public:
  virtual ~WebviewWindow() = default;

  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_focused() = 0;

  // Requests to the web view; they return once handed over.
  virtual Status navigate(std::string_view url) = 0;
  virtual Status eval(std::string_view script) = 0;
  // As eval; `done` then gets the script's value as JSON text ("" when it has
  // none) or the error that kept it from running, once, on the main thread.
  // When handing over fails, `done` is never called.
  virtual Status eval_with_result(std::string_view script, std::function<void(Result<std::string>)> done) = 0;
  virtual Status print() = 0;

  virtual Result<std::vector<Cookie>> cookies() = 0;
  virtual Status set_background_color(Color color) = 0;
};

using NavigationHandler = std::function<Decision(const Url&, const NavigationRequest&)>;
using NewWindowHandler = std::function<Decision(const Url&, const NewWindowFeatures&)>;
using DownloadHandler = std::function<Decision(WebviewWindow&, DownloadEvent&)>;

struct InitializationScript {
  std::string source;
  bool main_frame_only = true;
};

struct WebviewWindowOptions {
  std::string label;
  std::string url;  // absolute; local pages through local_url()
  std::string title;
  double inner_width = 800, inner_height = 600;
  std::optional<double> min_width, min_height;
  bool center = false;
  std::optional<Color> background_color;  // window and web view alike
  bool drag_drop_handler = true;
  bool zoom_hotkeys = false;
  std::vector<InitializationScript> initialization_scripts;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  DownloadHandler on_download;
};

}  // namespace norla::shell
