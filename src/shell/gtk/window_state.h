// The window-state file: geometry and state of the windows the filter admits,
// written at exit and restored when such a window is built.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/error.h"

typedef struct _GtkWindow GtkWindow;

namespace norla::shell::gtk {

struct SavedWindowState {
  int width = 0, height = 0;  // the window's own size (web view plus menu bar)
  int x = 0, y = 0;
  bool has_size = false, has_position = false;
  bool maximized = false, visible = true, decorated = true, fullscreen = false;
};
using WindowStateFile = std::map<std::string, SavedWindowState>;

// A text that is not a JSON object of such records gives an empty file;
// a record with a missing or odd field keeps the default for that field.
WindowStateFile parse_window_state(std::string_view text);
std::string serialize_window_state(const WindowStateFile& file);

// A missing or unreadable file reads as empty, and so does anything but a
// regular file of at most 1 MiB.
WindowStateFile load_window_state(const std::filesystem::path& path);
// Through a temporary file (the name, ".tmp-" and the process id) and a
// rename; makes the folder (0700) when missing.
Status save_window_state(const std::filesystem::path& path, const WindowStateFile& file);
// Whether a folder entry is one of save_window_state's temporary files.
bool is_state_temporary(std::string_view name, std::string_view state_file_name);

// Starts following the window's normal (not maximized, not fullscreen)
// geometry, so the state saved for such a window still has its size to
// return to; F11 then leaves and enters fullscreen.
void track_window_geometry(GtkWindow* window);
SavedWindowState capture_window_state(GtkWindow* window);
// Applies the flagged parts (shell/plugins/window_state.h flags); a position
// on no current monitor moves the window onto the primary one.
void restore_window_state(GtkWindow* window, const SavedWindowState& state, unsigned flags);

// Places a window of the given size in the middle of the primary monitor.
void center_on_primary(GtkWindow* window, int width, int height);

}  // namespace norla::shell::gtk
