/*
 * Writes JSON values as compact text and reads text back into a value, with errors that carry a
 * line and a column. Writing goes through nlohmann's dump, followed by a byte replacement for
 * script output. Reading feeds the library's SAX parser through iterators that record how far it
 * got, while Builder assembles the value from the events, asks the caller's rule about repeated
 * names and places errors in the text.
 */
#include "support/json.h"

#include <iterator>
#include <utility>
#include <vector>

namespace norla::json {
namespace {

template <class J>
std::string dump(const J& value) {
  // The replace handler matters: by default dump throws on bytes that are not UTF-8.
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

std::string escape_line_separators(std::string text) {
  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9; in JSON text they can only
  // stand inside strings, so replacing the bytes is exact.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes all three bytes.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Builds the value from the parser's events and applies the duplicate rule.
class Builder : public nlohmann::json_sax<Json> {
 public:
  Builder(std::string_view text, const char** furthest, const DuplicateRule& duplicates)
      : text_(text), furthest_(furthest), duplicates_(duplicates) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // The stack holds the containers still open, innermost last. Only the innermost one grows, and
    // its children are closed by then, so no pointer on the stack is left dangling when an array
    // reallocates.
    Json& object = *stack_.back();
    if (object.contains(name) && duplicates_) {
      // Arrays count towards the depth too: in [{"a":1}] the object is at depth 2.
      if (auto refusal = duplicates_(stack_.size(), name)) {
        // The parser has just read the name's closing quotation mark.
        std::size_t at = static_cast<std::size_t>(*furthest_ - text_.data());
        // The recorded place is one past the quotation mark, hence the minus one. In {"a":1,"a":2}
        // ten bytes have been read at the second name, giving index 9 and column 10.
        error_ = *refusal + " " + position_text(text_, at == 0 ? 0 : at - 1);
        return false;
      }
    }
    // Creates the member, or finds the earlier one, whose value the next event then overwrites:
    // {"a":1,"a":2} gives 2.
    slot_ = &object[name];
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // The parser counts the characters it has read, so position 5 means index 4, which
    // position_text shows as column 5.
    error_ = parser_reason(ex) + " " + position_text(text_, position == 0 ? 0 : position - 1);
    return false;
  }

  Json take() { return std::move(root_); }
  const std::optional<std::string>& error() const { return error_; }

 private:
  template <class V>
  Json* place(V&& v) {
    // With nothing open this is the outermost value. Otherwise it goes to the end of the innermost
    // array, or into the slot that key has just chosen.
    if (stack_.empty()) {
      root_ = Json(std::forward<V>(v));
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(Json(std::forward<V>(v)));
      return &top.back();
    }
    *slot_ = Json(std::forward<V>(v));
    return slot_;
  }
  template <class V>
  bool put(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  bool open(Json container) {
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::string_view text_;
  const char** furthest_;
  const DuplicateRule& duplicates_;
  Json root_;
  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
  std::optional<std::string> error_;
};

}  // namespace

// Cuts the text after the library's ", column N: ". A message without a column, such as one for a
// number out of range, is returned whole.
std::string parser_reason(const nlohmann::detail::exception& ex) {
  std::string what = ex.what();
  if (auto column = what.find(", column "); column != std::string::npos) {
    if (auto colon = what.find(": ", column); colon != std::string::npos) return what.substr(colon + 2);
  }
  return what;
}

std::string position_text(std::string_view text, std::size_t i) {
  if (i > text.size()) i = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < i; ++k) {
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return "at line " + std::to_string(line) + " column " + std::to_string(i - line_start + 1);
}

std::string write(const Json& value) { return dump(value); }
std::string write(const OrderedJson& value) { return dump(value); }
std::string write_for_script(const Json& value) { return escape_line_separators(dump(value)); }
std::string write_for_script(const OrderedJson& value) { return escape_line_separators(dump(value)); }

Result<Json> read(std::string_view text, const DuplicateRule& duplicates) {
  const char* furthest = text.data();
  Builder builder(text, &furthest, duplicates);
  // The parser works on its own copies of the iterator, so progress is reported through the shared
  // pointer. The end iterator never moves and needs none.
  TrackingIterator first(text.data(), &furthest);
  TrackingIterator last(text.data() + text.size(), nullptr);
  bool ok = Json::sax_parse(first, last, &builder);
  if (!ok || builder.error()) return fail(builder.error().value_or("invalid JSON"));
  return builder.take();
}

}  // namespace norla::json
