#include "shell/gtk/saved_windows.h"

#include "shell/gtk/paths.h"
#include "support/failure.h"
#include "support/leftovers.h"

namespace norla::shell::gtk {

SavedWindows::SavedWindows(std::string identifier, WindowStateSettings settings)
    : identifier_(std::move(identifier)), settings_(std::move(settings)) {}

bool SavedWindows::admits(const std::string& label) const { return !settings_.filter || settings_.filter(label); }

std::string SavedWindows::file_name() const {
  return !settings_.filename.empty() ? settings_.filename : ".window-state.json";
}

void SavedWindows::restore(GtkWindow* window, const std::string& label) {
  if (!admits(label)) return;
  if (!loaded_) {
    auto dir = config_dir(identifier_);
    loaded_ = dir ? load_window_state(*dir / file_name()) : WindowStateFile{};
  }
  if (auto it = loaded_->find(label); it != loaded_->end()) restore_window_state(window, it->second, settings_.state_flags);
}

void SavedWindows::save(const std::vector<std::pair<std::string, GtkWindow*>>& windows) {
  auto dir = config_dir(identifier_);
  if (!dir) return;
  std::filesystem::path path = *dir / file_name();
  WindowStateFile file = load_window_state(path);
  bool any = false;
  for (const auto& [label, window] : windows) {
    if (!admits(label)) continue;
    file[label] = capture_window_state(window);
    any = true;
  }
  if (!any) return;
  if (auto ok = save_window_state(path, file); !ok) report_failure("could not save the window state", ok.error().message);
}

void SavedWindows::remove_leftovers() {
  auto dir = config_dir(identifier_);
  if (!dir) return;
  norla::remove_leftovers(*dir, [name = file_name()](std::string_view entry) { return is_state_temporary(entry, name); });
}

}  // namespace norla::shell::gtk
