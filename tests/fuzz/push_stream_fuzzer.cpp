// Body bytes of the push stream through the line reader, the event parser
// and the frame decoder. The first byte picks the piece size, so the same
// body is also read in pieces; both readings must give the same events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "push/event_stream.h"
#include "push/push_frame.h"
#include "support/utf8.h"

namespace {

using norla::push::Event;
using norla::push::EventReader;
using norla::push::Next;

struct Reading {
  std::vector<std::pair<std::string, std::string>> events;
  bool ended = false;
};

Reading read(std::string_view body, std::size_t piece) {
  // Small bounds, so that they are met too.
  EventReader reader(256, 512);
  Reading out;
  EventReader::Handler on_event = [&](const Event& e) {
    if (!norla::is_valid_utf8(e.name) || !norla::is_valid_utf8(e.data)) std::abort();
    if (e.data.size() > 512) std::abort();
    if (e.name == "push" || e.name == "message") (void)norla::push::decode_push_frame(e.data);
    out.events.emplace_back(e.name, e.data);
    return e.name == "revoked" ? Next::end : Next::read_on;
  };
  for (std::size_t i = 0; i < body.size() && !out.ended; i += piece) {
    out.ended = reader.feed(body.substr(i, piece), on_event) == Next::end;
  }
  if (!out.ended) reader.finish(on_event);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 17;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  (void)norla::push::decode_push_frame(body);
  Reading whole = read(body, body.size() == 0 ? 1 : body.size());
  Reading pieces = read(body, piece);
  if (whole.events != pieces.events || whole.ended != pieces.ended) std::abort();
  return 0;
}
