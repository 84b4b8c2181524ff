// Code points that quoted script values spell as escapes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norla {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Sorted, disjoint, inclusive ranges.
extern const CodePointRange kEscapedCodePoints[];
extern const std::size_t kEscapedCodePointsSize;

}  // namespace norla
