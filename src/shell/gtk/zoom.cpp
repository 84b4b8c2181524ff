/*
 * Scans a fixed ascending table, so a level between two steps moves to its neighbour: from 1.05,
 * in gives 1.1 and out gives 1.0.
 */
#include "shell/gtk/zoom.h"

#include <array>

namespace norla::shell::gtk {
namespace {
constexpr std::array kSteps{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
// Keeps 1.0999999 from yielding 1.1 again.
constexpr double kEpsilon = 0.001;
}  // namespace

double next_zoom_level(double current, int direction) {
  if (direction == 0) return 1.0;
  if (direction > 0) {
    for (double step : kSteps)
      if (step > current + kEpsilon) return step;
    return kMaxZoom;
  }
  for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
    if (*it < current - kEpsilon) return *it;
  return kMinZoom;
}

}  // namespace norla::shell::gtk
