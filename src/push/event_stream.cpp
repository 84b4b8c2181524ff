/*
 * Parses a stream of server-sent events that arrives in pieces of any size. feed cuts the bytes
 * into lines and keeps an unfinished one in partial_, take_line gathers the fields in name_ and
 * data_, and an empty line makes dispatch call the handler. Once a step inside feed answers
 * Next::end, ended_ is set and later calls take nothing more.
 */
#include "push/event_stream.h"

#include "support/utf8.h"

namespace norla::push {
namespace {

// The line without its LF, and without the one CR before it.
std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

Next EventReader::feed(std::string_view bytes, const Handler& on_event) {
  if (ended_) return Next::end;
  while (!bytes.empty()) {
    auto lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      // Checked before the append, so partial_ never grows past max_line_.
      if (partial_.size() + bytes.size() > max_line_) {
        ended_ = true;
        return Next::end;
      }
      partial_.append(bytes);
      return Next::read_on;
    }
    std::string_view piece = bytes.substr(0, lf);
    bytes.remove_prefix(lf + 1);
    Next next;
    if (partial_.empty()) {
      if (piece.size() > max_line_) {
        ended_ = true;
        return Next::end;
      }
      next = take_line(without_cr(piece), on_event);
    } else {
      if (partial_.size() + piece.size() > max_line_) {
        ended_ = true;
        return Next::end;
      }
      std::string line = std::move(partial_);
      // A moved-from string has no guaranteed content, and the next line relies on partial_ being
      // empty.
      partial_.clear();
      line.append(piece);
      next = take_line(without_cr(line), on_event);
    }
    if (next == Next::end) {
      ended_ = true;
      return Next::end;
    }
  }
  return Next::read_on;
}

void EventReader::finish(const Handler& on_event) {
  // Taken whole, a CR at its end included, so it never ends an event.
  if (!ended_ && !partial_.empty()) take_line(partial_, on_event);
  ended_ = true;
  partial_.clear();
  name_.reset();
  data_.clear();
  has_data_ = false;
}

Next EventReader::take_line(std::string_view line, const Handler& on_event) {
  // Comes before the comment test, so a comment that is not UTF-8 also ends the stream.
  if (!is_valid_utf8(line)) return Next::end;
  if (line.empty()) return dispatch(on_event);
  if (line.front() == ':') return Next::read_on;

  std::string_view field = line;
  std::string_view value;
  if (auto colon = line.find(':'); colon != std::string_view::npos) {
    field = line.substr(0, colon);
    value = line.substr(colon + 1);
    // Just one space goes: a value of two spaces and "a" keeps one space.
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  if (field == "data") {
    // Counts the LF that joins the lines: 3 bytes held and 4 new ones make 3 + 1 + 4 = 8.
    // has_data_ is used because an empty data line counts too.
    std::size_t grown = data_.size() + (has_data_ ? 1 : 0) + value.size();
    if (grown > max_event_data_) return Next::end;
    if (has_data_) data_.push_back('\n');
    data_.append(value);
    has_data_ = true;
  } else if (field == "event") {
    name_.emplace(value);
  }
  return Next::read_on;
}

Next EventReader::dispatch(const Handler& on_event) {
  std::string name = name_ ? std::move(*name_) : std::string("message");
  // Reset even when there is no data, so the name does not pass to the next event.
  name_.reset();
  if (!has_data_) return Next::read_on;
  Event event{std::move(name), std::move(data_)};
  data_.clear();
  has_data_ = false;
  return on_event(event);
}

}  // namespace norla::push
