#include "support/http.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/failure.h"
#include "support/loopback_server.h"

namespace norla::http {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::Piece;
using test::Reply;
using SteadyClock = std::chrono::steady_clock;

Client client(std::chrono::milliseconds timeout = 2000ms) { return Client::build(timeout).value(); }

std::chrono::milliseconds since(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
}

TEST(HttpClient, SendsTheRequestAsBuiltAndReadsTheResponse) {
  LoopbackServer server;
  server.push(Reply::text(201, "made", {{"X-Answer", "42"}}));
  auto response = client().send(Request("POST", server.url("/api/push/v1/devices?x=1"))
                                    .bearer_auth("tok\"en")
                                    .json(R"({"token":"ab"})"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "made");
  EXPECT_EQ(find_header(response->headers, "x-answer"), "42");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/push/v1/devices?x=1");
  EXPECT_EQ(seen[0].header("accept"), "*/*");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok\"en");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].count("content-type"), 1u);
  EXPECT_FALSE(seen[0].header("expect"));
  EXPECT_EQ(seen[0].body, R"({"token":"ab"})");
}

TEST(HttpClient, MethodsCarryExactlyTheirBodyAndContentType) {
  struct Case {
    const char* method;
    std::optional<std::string> body;
    std::optional<std::string> content_type;
  };
  const Case cases[] = {
      {"GET", std::nullopt, std::nullopt},
      {"DELETE", R"({"token":"t"})", "application/json"},
      {"POST", std::nullopt, std::nullopt},  // no form content type slipped in
      {"PUT", "", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    LoopbackServer server;
    Request request(c.method, server.url("/p"));
    if (c.body) request.json(*c.body);
    ASSERT_TRUE(client().send(request));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].body, c.body.value_or(""));
    EXPECT_EQ(seen[0].header("content-type"), c.content_type);
    EXPECT_EQ(seen[0].header("accept"), "*/*");
  }
}

TEST(HttpClient, OwnAcceptAndContentTypeReplaceTheDefaults) {
  LoopbackServer server;
  ASSERT_TRUE(client().send(
      Request("POST", server.url()).header("Accept", "text/event-stream").header("Content-Type", "text/plain").json("x")));
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.count("accept"), 1u);
  EXPECT_EQ(seen.header("accept"), "text/event-stream");
  EXPECT_EQ(seen.count("content-type"), 1u);
  EXPECT_EQ(seen.header("content-type"), "text/plain");
}

TEST(HttpClient, InvalidHeaderFailsTheRequestBeforeTheWire) {
  struct Case {
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"x-norla-device", "secret\r\nInjected: 1"},
      {"x-norla-device", "secret\nx"},
      {"x-norla-device", std::string("secret\0x", 8)},
      {"x-norla-device", "secret\rx"},
      {"bad name", "v"},
      {"bad:name", "v"},
      {"", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    LoopbackServer server;
    Request request("GET", server.url());
    request.header(c.name, c.value).header("x-later", "fine");
    ASSERT_TRUE(request.error());
    auto response = client().send(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message.find("secret"), std::string::npos) << "the value may be a credential";
    EXPECT_EQ(server.connections(), 0u);
  }
  EXPECT_TRUE(is_valid_header_value("tab\tand obs-text \xC3\xA9 are fine"));
  EXPECT_FALSE(is_valid_header_value("del\x7f"));
}

TEST(HttpClient, AnyStatusIsAResponseAndRedirectsAreNotFollowed) {
  LoopbackServer server;
  server.push(Reply::text(302, "", {{"Location", server.url("/elsewhere")}}));
  auto response = client().send(Request("GET", server.url("/start")));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, FollowedRedirectsMustBeHttps) {
  LoopbackServer server;
  server.push(Reply::text(302, "", {{"Location", server.url("/elsewhere")}}));
  auto response = client().send(Request("GET", server.url("/start")).follow_redirects(3));
  ASSERT_FALSE(response);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, HttpsOnlyRefusesOtherSchemesUnsent) {
  LoopbackServer server;
  auto response = client().send(Request("GET", server.url()).https_only());
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().message.find("not allowed"), std::string::npos) << response.error().message;
  EXPECT_EQ(server.connections(), 0u);
  // Only web schemes at all.
  EXPECT_FALSE(client().send(Request("GET", "file:///etc/passwd")));
  EXPECT_FALSE(client().send(Request("GET", "not a url")));
}

TEST(HttpClient, UnreachableServerGivesCurlsReadableTextOnOneLine) {
  std::string url;
  {
    LoopbackServer gone;
    url = gone.url();
  }
  auto response = client().send(Request("GET", url));
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().message.find("Couldn't connect to server"), std::string::npos)
      << response.error().message;
  EXPECT_EQ(response.error().message.find('\n'), std::string::npos);
}

TEST(HttpClient, WholeRequestTimeOutBoundsTheWholeExchange) {
  for (bool trickle : {false, true}) {
    SCOPED_TRACE(trickle ? "body trickles" : "server stalls");
    LoopbackServer server;
    if (trickle) {
      std::vector<Piece> pieces;
      for (int i = 0; i < 10; ++i) pieces.push_back({100ms, "x"});
      server.push(Reply::stream(200, pieces));
    } else {
      server.push(Reply::stall(3s));
    }
    auto start = SteadyClock::now();
    auto response = client(300ms).send(Request("GET", server.url()));
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().message.find("Timeout was reached"), std::string::npos) << response.error().message;
    EXPECT_LT(since(start), 2000ms);
  }
}

TEST(HttpClientStream, TimeOutBoundsEachWaitNotTheTransfer) {
  LoopbackServer server;
  std::vector<Piece> pieces;
  for (int i = 0; i < 8; ++i) pieces.push_back({100ms, "d" + std::to_string(i) + "\n"});
  server.push(Reply::stream(200, pieces, 0ms, {{"Content-Type", "text/event-stream"}}));
  std::string body;
  int heads = 0;
  auto end = client(300ms).stream(
      Request("GET", server.url("/stream")),
      [&](const ResponseHead& head) {
        ++heads;
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(find_header(head.headers, "content-type"), "text/event-stream");
        return Flow::proceed;
      },
      [&](std::string_view chunk) {
        body += chunk;
        return Flow::proceed;
      });
  ASSERT_TRUE(end) << end.error().message;
  EXPECT_FALSE(end->error) << end->error->message;
  EXPECT_FALSE(end->stopped);
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(body, "d0\nd1\nd2\nd3\nd4\nd5\nd6\nd7\n");
}

TEST(HttpClientStream, SilentBodyEndsTheTransferWithATimeOut) {
  LoopbackServer server;
  server.push(Reply::stream(200, {{0ms, "first\n"}}, 3s));
  std::string body;
  auto start = SteadyClock::now();
  auto end = client(300ms).stream(Request("GET", server.url()), {}, [&](std::string_view chunk) {
    body += chunk;
    return Flow::proceed;
  });
  ASSERT_TRUE(end) << "a head arrived, so this is no send failure";
  ASSERT_TRUE(end->error);
  EXPECT_NE(end->error->message.find("Timeout was reached"), std::string::npos);
  EXPECT_EQ(body, "first\n");
  EXPECT_LT(since(start), 2000ms);
}

// A thread's blocking waits so far.
long voluntary_switches(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

// A quiet stream leaves its thread asleep on the socket for the whole
// per-read time-out: no timer of its own wakes it in between.
TEST(HttpClientStream, AQuietStreamDoesNotWakeTheThread) {
  LoopbackServer server;
  server.push(Reply::stream(200, {{0ms, "first\n"}, {4000ms, "second\n"}}));
  std::atomic<pid_t> reader{0};
  std::thread transfer([&] {
    auto end = client(5000ms).stream(Request("GET", server.url()), {}, [&](std::string_view) {
      reader = gettid();
      return Flow::proceed;
    });
    EXPECT_TRUE(end && !end->error);
  });
  for (int i = 0; i < 200 && reader == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_NE(reader.load(), 0) << "no body arrived";
  std::this_thread::sleep_for(200ms);  // back in its wait
  const long before = voluntary_switches(reader);
  std::this_thread::sleep_for(2100ms);  // "second" comes later still
  const long after = voluntary_switches(reader);
  transfer.join();
  ASSERT_GE(before, 0) << "no /proc/self/task/<tid>/status";
  EXPECT_LE(after - before, 1) << "woken " << after - before << " times while nothing came";
}

TEST(HttpClientStream, MissingHeadIsASendFailure) {
  LoopbackServer server;
  server.push(Reply::stall(3s));
  auto start = SteadyClock::now();
  auto end = client(300ms).stream(Request("GET", server.url()), {}, {});
  ASSERT_FALSE(end);
  EXPECT_NE(end.error().message.find("Timeout was reached"), std::string::npos);
  EXPECT_LT(since(start), 2000ms);
}

TEST(HttpClientStream, CallbacksCanStopTheTransfer) {
  {
    LoopbackServer server;
    server.push(Reply::stream(200, {{0ms, "one"}, {50ms, "two"}}, 3s));
    auto start = SteadyClock::now();
    int chunks = 0;
    auto end = client(2000ms).stream(Request("GET", server.url()), {}, [&](std::string_view) {
      ++chunks;
      return Flow::stop;
    });
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->stopped);
    EXPECT_FALSE(end->error);
    EXPECT_EQ(chunks, 1);
    EXPECT_LT(since(start), 1500ms);
  }
  {
    LoopbackServer server;
    server.push(Reply::stream(503, {{0ms, "busy"}}, 3s));
    bool body_seen = false;
    auto end = client(2000ms).stream(
        Request("GET", server.url()), [](const ResponseHead& head) { return head.status == 200 ? Flow::proceed : Flow::stop; },
        [&](std::string_view) {
          body_seen = true;
          return Flow::proceed;
        });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->head.status, 503);
    EXPECT_TRUE(end->stopped);
    EXPECT_FALSE(body_seen);
  }
}

TEST(HttpClientStream, ExceptionFromACallbackComesBackToTheCaller) {
  LoopbackServer server;
  server.push(Reply::stream(200, {{0ms, "x"}}, 3s));
  EXPECT_THROW(client().stream(Request("GET", server.url()), {},
                               [](std::string_view) -> Flow { throw FatalError("broken"); }),
               FatalError);
}

TEST(HttpClient, OneClientServesSeveralThreadsAtOnce) {
  LoopbackServer server;
  server.set_handler([](const test::ReceivedRequest& r) {
    return Reply::stream(200, {{100ms, r.target}});  // overlapping transfers
  });
  Client shared = client();
  std::vector<std::string> bodies(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    threads.emplace_back([&, i] {
      auto response = shared.send(Request("GET", server.url("/" + std::to_string(i))));
      if (response) bodies[i] = response->body;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], "/" + std::to_string(i));
}

std::string file_text(int fd) {
  std::string out;
  char buffer[256];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

TEST(HttpClientDownload, WritesA2xxBodyWithinItsCap) {
  struct Case {
    int status;
    std::uint64_t cap;
    bool ok;
    std::string file;
  };
  const Case cases[] = {
      {200, 100, true, "package-bytes"},
      {200, 13, true, "package-bytes"},  // exactly at the cap
      {200, 12, false, ""},
      {404, 100, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " cap " + std::to_string(c.cap));
    LoopbackServer server;
    server.push(Reply::stream(c.status, {{0ms, "package-"}, {20ms, "bytes"}}));
    int fd = ::memfd_create("download", 0);
    ASSERT_GE(fd, 0);
    auto result = client().download(Request("GET", server.url()), fd, c.cap);
    EXPECT_EQ(result.has_value(), c.ok) << (result ? "" : result.error().message);
    if (result) {
      EXPECT_EQ(result->head.status, c.status);
      EXPECT_EQ(result->bytes, c.file.size());
      EXPECT_EQ(file_text(fd), c.file);
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace norla::http
