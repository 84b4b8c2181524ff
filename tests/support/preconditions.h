// A missing precondition (a tool, root) fails the test; only
// NORLA_TESTS_ALLOW_SKIP=1 in the environment makes it a skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace norla::testing {

inline bool skips_allowed() {
  const char* allow = std::getenv("NORLA_TESTS_ALLOW_SKIP");
  return allow != nullptr && std::strcmp(allow, "1") == 0;
}

}  // namespace norla::testing

// In a test body or SetUp: fails, or skips when skips are allowed.
#define NORLA_REQUIRE(condition, why)                                                   \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      if (::norla::testing::skips_allowed()) GTEST_SKIP() << (why);                     \
      FAIL() << (why) << " (NORLA_TESTS_ALLOW_SKIP=1 makes this a skip)";              \
    }                                                                                   \
  } while (false)
