/*
 * Checks the parser that turns a streamed body into named events. A helper feeds the body in
 * pieces, collects what the handler receives and notes whether the reader asked to end the
 * connection. Good bodies must give the same events however they are cut; bad lines, exceeded
 * bounds or the handler itself must end the reading.
 */
#include "push/event_stream.h"

#include <gtest/gtest.h>

namespace norla::push {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

struct Read {
  Events events;
  bool ended = false;  // the reader asked to end the connection
};

// Feeds the body in pieces of `chunk` bytes (0: all at once), then ends it.
Read read_body(std::string_view body, std::size_t chunk, EventReader reader = EventReader()) {
  Read out;
  EventReader::Handler record = [&](const Event& e) {
    out.events.emplace_back(e.name, e.data);
    return Next::read_on;
  };
  // With chunk 0 the step is the whole body, so the loop runs once; for an empty body it doesn't
  // run at all.
  std::size_t step = chunk == 0 ? body.size() : chunk;
  for (std::size_t i = 0; i < body.size() && !out.ended; i += step) {
    out.ended = reader.feed(body.substr(i, step), record) == Next::end;
  }
  // Tells the reader that the body is over, but only while it still wants input. Its result is not
  // kept, so ended can become true through feed alone.
  if (!out.ended) reader.finish(record);
  return out;
}

TEST(EventReader, BodiesGiveEvents) {
  // A blank line delivers an event only if a data line came before it, and it clears the name
  // either way. Bare "data" counts as an empty line, so two of them join to "\n". The byte-order
  // mark becomes part of the first field's name, which is then unknown and ignored. An event whose
  // blank line never arrives complete is dropped.
  struct Case {
    const char* name;
    std::string body;
    Events events;
  } cases[] = {
      {"no blank after colon", "data:x\n\n", {{"message", "x"}}},
      {"one blank removed", "data: x\n\n", {{"message", "x"}}},
      {"second blank kept", "data:  x\n\n", {{"message", " x"}}},
      {"data alone", "data\n\n", {{"message", ""}}},
      {"event without data", "event: ready\n\n", {}},
      {"event with data", "event: ready\ndata: 1\n\n", {{"ready", "1"}}},
      {"event alone is an empty name", "event\ndata: x\n\n", {{"", "x"}}},
      {"names keep their case", "event: Push\ndata: x\n\n", {{"Push", "x"}}},
      {"byte-order mark spoils the first field", "\xEF\xBB\xBF" "data: x\n\ndata: y\n\n", {{"message", "y"}}},
      {"CR LF", "event: push\r\ndata: a\r\n\r\n", {{"push", "a"}}},
      {"lone CR stays", "data: a\rb\n\n", {{"message", "a\rb"}}},
      {"only one CR removed", "data: a\r\r\n\n", {{"message", "a\r"}}},
      {"two data lines", "data: a\ndata: b\n\n", {{"message", "a\nb"}}},
      {"empty data lines", "data\ndata\n\n", {{"message", "\n"}}},
      {"cut off before its blank line", "data: a\n\ndata: b\n", {{"message", "a"}}},
      {"last line without LF", "data: a\n\ndata: b", {{"message", "a"}}},
      {"last line a lone CR", "data: a\n\r", {}},
      {"comments", ": hi\n:\ndata: a\n: between\n\n", {{"message", "a"}}},
      {"other fields ignored", "id: 7\nretry: 10\nfoo\ndata: a\n\n", {{"message", "a"}}},
      {"name taken by every blank line", "event: push\n\ndata: b\n\n", {{"message", "b"}}},
      {"name does not carry over", "event: push\ndata: a\n\ndata: b\n\n", {{"push", "a"}, {"message", "b"}}},
      {"later event line wins", "event: a\nevent: b\ndata: x\n\n", {{"b", "x"}}},
      {"colon in the value", "data: a:b\n\n", {{"message", "a:b"}}},
      {"non-ASCII", "data: \xC3\xA9\xE2\x9C\x93\n\n", {{"message", "\xC3\xA9\xE2\x9C\x93"}}},
  };
  for (const auto& c : cases) {
    // Single bytes split CR LF pairs and multi-byte characters, so the reader has to carry
    // unfinished lines from one call to the next.
    for (std::size_t chunk : {0, 1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      Read r = read_body(c.body, chunk);
      EXPECT_EQ(r.events, c.events);
      EXPECT_FALSE(r.ended);
    }
  }
}

TEST(EventReader, BadLinesEndTheConnection) {
  // Events before the bad line are still delivered and those after it are not. Even a comment line
  // must be valid UTF-8.
  struct Case {
    const char* name;
    std::string body;
    Events events;
  } cases[] = {
      {"invalid UTF-8", "data: a\n\ndata: \xFF\n\ndata: c\n\n", {{"message", "a"}}},
      {"surrogate", "data: a\n\n: \xED\xA0\x80\ndata: c\n\n", {{"message", "a"}}},
      {"overlong", "data: \xC0\xAF\n\n", {}},
      {"line over its bound", "data: a\n\ndata: 0123456789abcdef0123\n\n", {{"message", "a"}}},
      {"line over its bound without LF", "data: a\n\ndata: 0123456789abcdef0123", {{"message", "a"}}},
      {"event over its bound", "data: a\n\ndata: 0123456789\ndata: 0123456789\ndata: 0123456789\n\n", {{"message", "a"}}},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      // The long line has 6 + 20 = 26 bytes, over both numbers. The lines of the last row have 16
      // bytes each, within both, so it is their 30 bytes of data together that go over.
      Read r = read_body(c.body, chunk, EventReader(16, 24));
      EXPECT_EQ(r.events, c.events);
      EXPECT_TRUE(r.ended);
    }
  }
}

TEST(EventReader, HandlerEndsTheConnection) {
  EventReader reader;
  int seen = 0;
  EventReader::Handler stop = [&](const Event&) {
    ++seen;
    return Next::end;
  };
  // The handler ends at "a", so "b" is dropped although it arrived in the same piece. The end is
  // final: the next feed returns it again without calling the handler.
  EXPECT_EQ(reader.feed("data: a\n\ndata: b\n\n", stop), Next::end);
  EXPECT_EQ(reader.feed("data: c\n\n", stop), Next::end);
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace norla::push
