// JSON text on top of nlohmann/json: compact writing with only the escapes
// JSON requires, and reading with errors that name a line and a column.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/error.h"

namespace norla::json {

using Json = nlohmann::json;                // members sorted by name
using OrderedJson = nlohmann::ordered_json;  // members in the order given

// Compact text, no white space between tokens. Strings escape only the
// quotation mark, the backslash and control characters below 0x20 (\b \f \n
// \r \t, else \u00XX); every other character is written unchanged in UTF-8.
// Bytes that are not UTF-8 are written as U+FFFD.
std::string write(const Json& value);
std::string write(const OrderedJson& value);

// As write, and U+2028 and U+2029 as \u2028 and \u2029, for text that lands
// inside a script.
std::string write_for_script(const Json& value);
std::string write_for_script(const OrderedJson& value);

// Says what to do with a member name met a second time in one object, at
// the given depth (1 for the outermost object): an error text ends the
// reading with it, nothing lets the later value win.
using DuplicateRule = std::function<std::optional<std::string>(std::size_t depth, std::string_view name)>;

// One JSON value, white space allowed around it and nothing else. Errors
// read like "syntax error while parsing value - ... at line 1 column 5".
Result<Json> read(std::string_view text, const DuplicateRule& duplicates = {});

// "at line L column C" for the byte at index i (1-based line and column).
std::string position_text(std::string_view text, std::size_t i);

// The reason of a parser error without the parser's own place, so that the
// place can be given with position_text.
std::string parser_reason(const nlohmann::detail::exception& ex);

// Walks the text like a pointer while remembering how far the parser read,
// so that an error can be placed in the text. For the SAX readers of
// nlohmann::json.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* p, const char** furthest) : p_(p), furthest_(furthest) {}
  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    ++p_;
    if (furthest_ != nullptr && p_ > *furthest_) *furthest_ = p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const TrackingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_ = nullptr;
  const char** furthest_ = nullptr;
};

}  // namespace norla::json
