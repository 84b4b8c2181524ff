/*
 * Decodes a push message from JSON in one pass, without building a document tree. The parser calls
 * FrameReader for each token; the reader tracks the nesting depth, maps each value at depth 1 to a
 * field and stores it in the frame. The first error is kept with its place, and returning false
 * stops the parse. To find places, the reader shares a pointer with the input iterator, which
 * moves it on as characters are read, so a position has to be worked out during the event it
 * belongs to.
 */
#include "push/push_frame.h"

#include <array>
#include <cstddef>
#include <iterator>

#include <nlohmann/json.hpp>

#include "support/json.h"

namespace norla::push {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFrame = "struct PushFrame";
constexpr std::string_view kFrameElements = "struct PushFrame with 4 elements";

// The order is that of the array form's elements, and the first four values also index seen_, so
// `other` must stay last.
enum class Field { title, body, url, campaign_id, other };

Field field_named(std::string_view name) {
  if (name == "title") return Field::title;
  if (name == "body") return Field::body;
  if (name == "url") return Field::url;
  if (name == "campaign_id") return Field::campaign_id;
  return Field::other;
}

// Builds the frame from the parser's events; stops at the first error.
class FrameReader : public nlohmann::json_sax<Json> {
 public:
  FrameReader(std::string_view text, const char** furthest) : text_(text), furthest_(furthest) {}

  bool null() override { return scalar(std::nullopt, "null"); }
  bool boolean(bool v) override { return scalar(std::nullopt, v ? "boolean `true`" : "boolean `false`"); }
  bool number_integer(number_integer_t v) override { return number("integer `" + std::to_string(v) + "`"); }
  bool number_unsigned(number_unsigned_t v) override { return number("integer `" + std::to_string(v) + "`"); }
  bool number_float(number_float_t, const string_t& raw) override { return number("floating point `" + raw + "`"); }
  bool string(string_t& v) override { return scalar(std::move(v), "string"); }
  bool binary(binary_t&) override { return scalar(std::nullopt, "byte array"); }

  bool start_object(std::size_t) override { return open(Kind::object, "map"); }
  bool start_array(std::size_t) override { return open(Kind::array, "sequence"); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // Only keys of the outer object matter; deeper ones belong to a skipped member. A known field
  // given twice is an error, even when its first value was null, while unknown names may repeat.
  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    current_ = field_named(name);
    if (current_ == Field::other) return true;
    auto& seen = seen_[static_cast<std::size_t>(current_)];
    if (seen) return error("duplicate field `" + name + "`", back_one());
    seen = true;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // The position counts the characters read, so the last of them sits at the offset one lower; 0
    // is kept as it is because the subtraction would wrap round.
    return error(json::parser_reason(ex), position == 0 ? 0 : position - 1);
  }

  // Moves the frame out, so call it once, after the parse.
  Result<PushFrame> result() {
    if (error_) return fail(*error_);
    return std::move(frame_);
  }
  bool failed() const { return error_.has_value(); }

 private:
  enum class Kind { object, array };

  std::size_t here() const { return static_cast<std::size_t>(*furthest_ - text_.data()); }
  std::size_t at_last() const { return static_cast<std::size_t>(last_ - text_.data()); }
  std::size_t back_one() const { return here() == 0 ? 0 : here() - 1; }

  bool error(const std::string& reason, std::size_t at) {
    if (error_) return false;
    error_ = reason + " " + json::position_text(text_, at);
    return false;
  }

  bool invalid_type(const std::string& what, std::string_view expected) {
    return error("invalid type: " + what + ", expected " + std::string(expected), at_last());
  }

  // The field the value at depth 1 goes to.
  Field target() {
    // In an object the latest key decides. In an array the running index does: index 2 is url, and
    // a fifth element fails with "invalid length 5". Each call uses up an element, so call this
    // once per value.
    if (outer_ == Kind::object) return current_;
    std::size_t index = elements_++;
    if (index >= 4) {
      error("invalid length " + std::to_string(index + 1) + ", expected " + std::string(kFrameElements), at_last());
      return Field::other;
    }
    return static_cast<Field>(index);
  }

  bool assign(Field field, std::optional<std::string> text, const std::string& what) {
    switch (field) {
      case Field::title:
      case Field::body:
        if (!text) return invalid_type(what, "a string");
        (field == Field::title ? frame_.title : frame_.body) = std::move(*text);
        has_title_ = has_title_ || field == Field::title;
        return true;
      case Field::url:
      case Field::campaign_id:
        // A JSON string arrives with its text set, so this test lets only JSON null through, which
        // stores an empty optional. The string "null" is kept as text.
        if (!text && what != "null") return invalid_type(what, "a string");
        (field == Field::url ? frame_.url : frame_.campaign_id) = std::move(text);
        return true;
      case Field::other:
        return true;
    }
    return true;
  }

  // The parser has read one character past a number, unless the text ended.
  bool number(const std::string& what) {
    last_ = *furthest_ - 1;
    std::string_view number_chars = "0123456789+-.eE";
    // For `12,` the last character read is the comma, so last_ steps back to the 2; for `12` at
    // the end of the text it is already right.
    if (last_ > text_.data() && number_chars.find(*last_) == std::string_view::npos) --last_;
    return value(std::nullopt, what);
  }

  bool scalar(std::optional<std::string> text, const std::string& what) {
    last_ = *furthest_ - 1;
    return value(std::move(text), what);
  }

  bool value(std::optional<std::string> text, const std::string& what) {
    if (depth_ == 0) return invalid_type(what, kFrame);
    if (depth_ > 1) return true;  // inside a member that is skipped
    Field field = target();
    if (failed()) return false;
    return assign(field, std::move(text), what);
  }

  bool open(Kind kind, const std::string& what) {
    last_ = *furthest_ - 1;
    if (depth_ == 0) {
      outer_ = kind;
    } else if (depth_ == 1) {
      Field field = target();
      if (failed()) return false;
      // A nested object or array is accepted only under an unknown name; its contents are then
      // passed over because depth_ rises above 1.
      if (field != Field::other) return invalid_type(what, "a string");
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ != 0) return true;
    if (has_title_) return true;
    // An array has its title first, so only an empty one lacks it.
    if (outer_ == Kind::array) return error("invalid length 0, expected " + std::string(kFrameElements), back_one());
    return error("missing field `title`", back_one());
  }

  std::string_view text_;
  const char** furthest_;
  const char* last_ = nullptr;  // the last character of the value being read
  std::size_t depth_ = 0;
  Kind outer_ = Kind::object;
  Field current_ = Field::other;
  std::array<bool, 4> seen_{};
  std::size_t elements_ = 0;
  bool has_title_ = false;
  PushFrame frame_;
  std::optional<std::string> error_;
};

}  // namespace

Result<PushFrame> decode_push_frame(std::string_view data) {
  const char* furthest = data.data();
  FrameReader reader(data, &furthest);
  json::TrackingIterator first(data.data(), &furthest);
  json::TrackingIterator last(data.data() + data.size(), nullptr);
  // By default sax_parse also rejects text after the closing bracket, so a frame that is already
  // complete can still end as an error.
  bool ok = Json::sax_parse(first, last, &reader);
  if (!ok && !reader.failed()) return fail("invalid JSON");
  return reader.result();
}

}  // namespace norla::push
