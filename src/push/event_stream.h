// Server-sent events: the body split into lines, the lines into events.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norla::push {

struct Event {
  std::string name;  // "message" when the event named none
  std::string data;  // its data lines joined with LF
};

// What the reader's user says after each event.
enum class Next { read_on, end };

class EventReader {
 public:
  using Handler = std::function<Next(const Event&)>;

  // One line, and the data of one event, past this ends the connection.
  static constexpr std::size_t kMaxLine = 1 << 20;
  static constexpr std::size_t kMaxEventData = 1 << 20;

  explicit EventReader(std::size_t max_line = kMaxLine, std::size_t max_event_data = kMaxEventData)
      : max_line_(max_line), max_event_data_(max_event_data) {}

  // Takes the next bytes of the body and dispatches the events they end.
  // Next::end when the connection must end here: a line that is not UTF-8,
  // a line or event over its bound, or the handler asked for it.
  Next feed(std::string_view bytes, const Handler& on_event);

  // The body ended: a last line without LF is taken whole. The pending
  // event is dropped.
  void finish(const Handler& on_event);

 private:
  Next take_line(std::string_view line, const Handler& on_event);
  Next dispatch(const Handler& on_event);

  std::size_t max_line_;
  std::size_t max_event_data_;
  std::string partial_;  // a line whose LF has not come yet
  std::optional<std::string> name_;
  std::string data_;
  bool has_data_ = false;
  bool ended_ = false;
};

}  // namespace norla::push
