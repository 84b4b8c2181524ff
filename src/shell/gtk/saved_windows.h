// The application's window-state file: read once, when the first admitted
// window is built; written at exit with every admitted window still open.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/window_state.h"
#include "shell/plugins/window_state.h"

namespace norla::shell::gtk {

class SavedWindows {
 public:
  // `identifier` names the application's configuration folder.
  SavedWindows(std::string identifier, WindowStateSettings settings);

  // Gives a new window its saved state, when the settings admit its label.
  void restore(GtkWindow* window, const std::string& label);
  // Writes the state of the admitted ones among `windows` (label, window),
  // keeping the records of others; nothing when none is admitted.
  void save(const std::vector<std::pair<std::string, GtkWindow*>>& windows);
  // Removes the temporary files that earlier runs, cut short, left behind.
  void remove_leftovers();

 private:
  bool admits(const std::string& label) const;
  std::string file_name() const;

  std::string identifier_;
  WindowStateSettings settings_;
  std::optional<WindowStateFile> loaded_;
};

}  // namespace norla::shell::gtk
