// Zoom steps of the web view's zoom keys, as browsers step them.
#pragma once

namespace norla::shell::gtk {

inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 5.0;

// The next level from `current` in `direction` (+1 in, -1 out); 0 resets to 1.0.
double next_zoom_level(double current, int direction);

}  // namespace norla::shell::gtk
