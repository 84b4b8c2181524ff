/*
 * Checks next_zoom_level against a fixed ladder of levels: 2.3 lies between two rungs and goes up
 * to 2.5 or down to 2.0, while direction 0 resets to 1.0.
 */
#include "shell/gtk/zoom.h"

#include <gtest/gtest.h>

namespace norla::shell::gtk {
namespace {

TEST(Zoom, StepsLikeABrowserAndStaysInBounds) {
  struct Case {
    double from;
    int direction;
    double to;
  } cases[] = {
      {1.0, +1, 1.1}, {1.0, -1, 0.9}, {1.1, -1, 1.0}, {2.3, +1, 2.5},  {2.3, -1, 2.0}, {3.7, 0, 1.0},
      {5.0, +1, 5.0}, {0.25, -1, 0.25}, {4.0, +1, 5.0}, {0.33, -1, 0.25}, {7.0, -1, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.direction);
    EXPECT_DOUBLE_EQ(next_zoom_level(c.from, c.direction), c.to);
  }
}

}  // namespace
}  // namespace norla::shell::gtk
