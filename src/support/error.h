// Errors are values passed back to the caller.
#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace norla {

struct Error {
  std::string message;
};

template <class T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(std::string message) { return tl::unexpected<Error>(Error{std::move(message)}); }

}  // namespace norla
