/*
 * Settings for window state: a bit mask of the parts concerned, a file name and a filter.
 */
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace norla::shell {

enum StateFlags : unsigned {
  kStateSize = 1u << 0,
  kStatePosition = 1u << 1,
  kStateMaximized = 1u << 2,
  kStateVisible = 1u << 3,
  kStateDecorations = 1u << 4,
  kStateFullscreen = 1u << 5,
  // The six bits above together; a further flag needs a wider mask.
  kStateAll = 0x3Fu,
};

struct WindowStateSettings {
  unsigned state_flags = kStateAll;
  std::string filename = ".window-state.json";
  std::function<bool(std::string_view label)> filter;  // which windows are saved and restored
};

}  // namespace norla::shell
