/*
 * Drives the push stream client against a scripted loopback server and checks its toasts, its
 * stderr lines and the registration flag it leaves behind. The fixture holds one app with a hidden
 * window, one server and one fake clock, all tied together in a PushState. Most stream tests queue
 * a Reply, call connect() and then read toasts and err. The back-off and wait tests go through the
 * clock instead: hooks advance fake time and change registration at the moment the code sleeps or
 * waits. A final test uses a real thread and a real condition variable to show that registration
 * wakes the waiter.
 */
#include "push/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "push_fixture.h"

namespace norla::push {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::LoopbackServer;
using test::Piece;
using test::Reply;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// A toast is hidden only if a window exists, can be queried, and is both visible and focused,
// while the frame carries no campaign. The rows start from that hidden case and change one
// condition at a time. An empty campaign string still counts as a campaign, since presence decides
// and not content.
TEST(ToastDecision, OnlyAFrontWindowAndNoCampaignHideTheToast) {
  struct Case {
    const char* name;
    bool window, visible, focused;
    std::optional<std::string> query_error;
    std::optional<std::string> campaign;
    bool shown;
  } cases[] = {
      {"in front, no campaign", true, true, true, {}, {}, false},
      {"in front, campaign", true, true, true, {}, "c", true},
      {"in front, empty campaign", true, true, true, {}, "", true},
      {"hidden", true, false, true, {}, {}, true},
      {"not focused", true, true, false, {}, {}, true},
      {"queries fail", true, true, true, "gone", {}, true},
      {"no window", false, true, true, {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeApp app;
    if (c.window) {
      auto w = app.add_window("main");
      // The lock guards the window's fields and ends with this block, so it is not held while
      // decide_toast examines the app.
      std::lock_guard lock(w->mutex);
      w->visible = c.visible;
      w->focused = c.focused;
      w->query_error = c.query_error;
    }
    auto toast = decide_toast(app, PushFrame{"T", "B", "/u", c.campaign});
    ASSERT_EQ(toast.has_value(), c.shown);
    if (toast) {
      EXPECT_EQ(toast->title, "T");
      EXPECT_EQ(toast->body, "B");
      EXPECT_EQ(toast->url, "/u");
      EXPECT_EQ(toast->campaign_id, c.campaign);
      EXPECT_EQ(toast->path, std::nullopt);
    }
  }
}

// The blank line at the end completes the event; without it an event-stream parser keeps
// collecting fields and dispatches nothing.
std::string event(std::string_view name, std::string_view data) {
  return "event: " + std::string(name) + "\ndata: " + std::string(data) + "\n\n";
}

class PushStream : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_shared<testing::FakeApp>();
    auto window = app->add_window("main");
    {
      std::lock_guard lock(window->mutex);
      // A window in front would suppress toasts without a campaign, so it is hidden to let pushes
      // through to show.
      window->visible = false;
    }
    clock = std::make_shared<FakeClock>();
    state = test::make_push_state(app, "/nonexistent", test::api_origin(server), clock);
    // Pushes are dropped while the device is not registered, so tests start registered and clear
    // the flag where they need to.
    state->device_status.registered = true;
  }

  // One connection; the toasts it showed and what it wrote.
  bool connect() {
    // GoogleTest allows one stderr capture at a time, so it must be closed by GetCapturedStderr
    // before the next connect().
    CaptureStderr();
    bool ready = run_push_connection(*state, client, show);
    err = GetCapturedStderr();
    return ready;
  }

  // Members are destroyed in reverse order, so the server outlives the client and state that talk
  // to it.
  LoopbackServer server;
  std::shared_ptr<testing::FakeApp> app;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<PushState> state;
  http::Client client = http::Client::build(2s).value();  // tests shorten it
  std::vector<Notification> toasts;
  // Captures this and appends to toasts, which is not emptied between two connections of one test.
  // A test may replace show to act in the middle of a stream.
  ShowToast show = [this](const Notification& n) { toasts.push_back(n); };
  std::string err;
};

TEST_F(PushStream, RequestCarriesOnlyTheDeviceHeader) {
  server.push(Reply::stream(200, {}));
  connect();
  ASSERT_EQ(server.requests().size(), 1u);
  auto r = server.requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/api/push/v1/desktop/stream");
  EXPECT_EQ(r.header("x-norla-device"), test::kDeviceToken);
  EXPECT_EQ(r.header("accept"), "*/*");
  for (const char* absent : {"authorization", "cookie", "last-event-id", "cache-control"}) {
    EXPECT_EQ(r.count(absent), 0u) << absent;
  }
  EXPECT_EQ(r.body, "");
}

TEST_F(PushStream, EventsOfOneConnection) {
  // The bad title is reported and reading goes on: in {"title":5} the 5 is the tenth character,
  // hence column 10. "Push" is ignored because event names are case-sensitive, and "message" is no
  // push. The array form fills title, body and url by position. The last data line has no blank
  // line after it, so it is dropped silently.
  server.push(Reply::stream(
      200, {{0ms, ": hello\n" + event("ready", "") + event("push", R"({"title":"A","campaign_id":"c1"})")},
            {0ms, event("push", R"({"title":5})") + event("Push", R"({"title":"ignored"})")},
            {0ms, event("message", "x") + event("push", R"(["B","b","https://norla.app/x"])") + "data: cut off\n"}}));
  EXPECT_TRUE(connect());
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0].title, "A");
  EXPECT_EQ(toasts[0].campaign_id, "c1");
  EXPECT_EQ(toasts[1].title, "B");
  EXPECT_EQ(toasts[1].url, "https://norla.app/x");
  EXPECT_EQ(err, "bad push frame: invalid type: integer `5`, expected a string at line 1 column 10\n");
  EXPECT_TRUE(is_registered(*state));
}

TEST_F(PushStream, RevokedClearsAndEnds) {
  // The push follows "revoked" in the same piece, so an empty toast list shows that events after
  // it are not handled, even if they have already arrived.
  server.push(Reply::stream(200, {{0ms, event("ready", "1") + event("revoked", "x") + event("push", R"(["A"])")}}, 2s));
  EXPECT_TRUE(connect());
  EXPECT_TRUE(toasts.empty());
  EXPECT_FALSE(is_registered(*state));
}

TEST_F(PushStream, SignOutEndsTheConnectionAndDropsLaterPushes) {
  state->device_status.registered = false;
  server.push(Reply::stream(200, {{0ms, event("push", R"(["A"])") + event("push", R"(["B"])")}}, 2s));
  connect();
  EXPECT_TRUE(toasts.empty());

  // Signed out while reading: the next event ends the connection.
  state->device_status.registered = true;
  // Clearing the flag inside the callback signs out between two events that were sent together: A
  // is shown, B is dropped.
  show = [this](const Notification& n) {
    toasts.push_back(n);
    clear_registered(*state);
  };
  server.push(Reply::stream(200, {{0ms, event("push", R"(["A"])") + event("push", R"(["B"])")}}, 2s));
  connect();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].title, "A");
}

TEST_F(PushStream, StatusesAndSendFailures) {
  struct Case {
    std::function<void()> script;
    std::string line;
    bool registered_after;
  } cases[] = {
      {[&] { server.push(Reply::text(503)); }, "push stream refused: 503 Service Unavailable\n", true},
      {[&] { server.push(Reply::text(499)); }, "push stream refused: 499 <unknown status code>\n", true},
      {[&] { server.push(Reply::text(401)); }, "", false},
      {[&] { server.push(Reply::stall(1500ms)); }, "push stream failed: ", true},
  };
  client = http::Client::build(300ms).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The 401 row clears the flag, so it is set again before the next row runs.
    state->device_status.registered = true;
    c.script();
    EXPECT_FALSE(connect());
    // Any text starts with an empty string, so the prefix check below proves nothing for the
    // silent case and needs this exact one.
    if (c.line.empty()) {
      EXPECT_EQ(err, "");
    }
    EXPECT_TRUE(err.starts_with(c.line)) << err;
    EXPECT_EQ(is_registered(*state), c.registered_after);
  }
  state->allow_plain_http = false;
  std::size_t before = server.connections();
  connect();
  EXPECT_TRUE(err.starts_with("push stream failed: ")) << err;
  EXPECT_EQ(server.connections(), before) << "plain http is refused before connecting";
}

TEST_F(PushStream, EachWaitForDataIsBoundedNotTheWholeConnection) {
  client = http::Client::build(300ms).value();
  std::vector<Piece> body{{0ms, event("ready", "")}};
  // Each gap of 150 ms stays under the 300 ms limit, though together they take three times as
  // long. A limit on the whole connection would cut it before the push arrives.
  for (int i = 0; i < 6; ++i) body.push_back({150ms, ": keep-alive\n"});  // 900 ms in all
  body.push_back({0ms, event("push", R"(["kept"])")});
  server.push(Reply::stream(200, body, 5s));  // then silence past the time-out
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(connect());
  // The bound lies below the 5 s of silence, so it holds only if the client gives up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "the stall ended the connection";
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].title, "kept");
  EXPECT_EQ(err, "");
}

TEST_F(PushStream, BackOffGrowsAndResetsAfterReady) {
  using S = FakeClock::duration;
  // Replies in order; the loop ends at the sleep that follows the last.
  std::vector<Reply> replies;
  // Delays double from 2 s and stop growing at 64 s. The sixth refusal reaches 64 s and the
  // seventh shows the cap.
  for (int i = 0; i < 7; ++i) replies.push_back(Reply::text(500));
  replies.push_back(Reply::stream(200, {}));                           // 2xx without "ready": a failure
  replies.push_back(Reply::stream(200, {{0ms, event("ready", "")}}));  // reset
  replies.push_back(Reply::text(500));
  replies.push_back(Reply::text(500));
  // This third failure since the reset sleeps 8 s before the wait for registration begins; the 500
  // after it continues with 16 s.
  replies.push_back(Reply::text(401));  // keeps its count into the wait
  replies.push_back(Reply::text(500));
  for (auto& r : replies) server.push(std::move(r));

  struct Stop {};
  clock->on_wait([&] {
    // Registered again 3 s into the wait: the look at 4 s sees it.
    clock->advance(3s);
    set_registered(*state, "a");
  });
  clock->on_sleep([&](S) {
    // The loop has no end of its own here, so the hook throws at the first sleep after the last
    // reply was requested. That sleep is already recorded, which is why 16 s closes the expected
    // list.
    if (server.requests().size() == replies.size()) throw Stop{};
  });
  CaptureStderr();
  EXPECT_THROW(push_stream_loop(*state, client, show), Stop);
  GetCapturedStderr();
  EXPECT_EQ(clock->sleeps(), (std::vector<S>{2s, 4s, 8s, 16s, 32s, 64s, 64s, 64s,  // 7 refusals, one 2xx
                                             1s,                                  // after "ready"
                                             2s, 4s, 8s,                          // 500, 500, 401
                                             1s,                                  // to the look at 4 s
                                             16s}));
  EXPECT_EQ(clock->waits(), 1u);
}

// Signed out, the stream sleeps until registration signals, then until the
// look (every 2 s from the start of the wait) that would have seen it.
TEST_F(PushStream, TheWaitForRegistrationEndsAtTheNextLook) {
  using S = FakeClock::duration;
  // Looks fall on a fixed 2 s grid. A signal at 4001 ms sleeps 1999 ms to the look at 6 s, while
  // one exactly at 4 s needs no sleep. In the last row the first signal comes at 1 s and is
  // cleared during the sleep to 2 s; the second comes at 4.5 s and sleeps 1.5 s to 6 s, so the
  // grid is not restarted.
  struct Case {
    const char* name;
    std::vector<S> registered_after;  // fake time passing before each signal
    bool cleared_before_the_look;     // the first registration is gone again
    std::vector<S> sleeps;
  } cases[] = {
      {"at once", {0s}, false, {2s}},
      {"within the first 2 s", {1500ms}, false, {500ms}},
      {"right on a look", {4s}, false, {}},
      {"just after a look", {4001ms}, false, {1999ms}},
      {"after many looks", {61s}, false, {1s}},
      {"cleared before the look", {1s, 2500ms}, true, {1s, 1500ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock = std::make_shared<FakeClock>();
    state = test::make_push_state(app, "/nonexistent", test::api_origin(server), clock);
    std::size_t signals = 0;
    clock->on_wait([&] {
      // Checked before the index below is used, so an extra wait fails the test instead of reading
      // past the vector.
      ASSERT_LT(signals, c.registered_after.size()) << "waited once more";
      clock->advance(c.registered_after[signals++]);
      set_registered(*state, "a");
    });
    clock->on_sleep([&](S) {
      // Runs during the sleep between signal and look, so the look finds the device signed out and
      // the wait must go on.
      if (c.cleared_before_the_look && signals == 1) clear_registered(*state);
    });
    wait_for_registration(*state);
    EXPECT_TRUE(is_registered(*state));
    EXPECT_EQ(clock->sleeps(), c.sleeps);
    EXPECT_EQ(signals, c.registered_after.size());
  }

  // Already registered: no wait and no sleep.
  clock = std::make_shared<FakeClock>();
  state = test::make_push_state(app, "/nonexistent", test::api_origin(server), clock);
  state->device_status.registered = true;
  wait_for_registration(*state);
  EXPECT_EQ(clock->waits(), 0u);
  EXPECT_TRUE(clock->sleeps().empty());
}

// The real wait: registration on another thread wakes it, with no timer.
TEST(PushStreamWait, RegistrationWakesTheWaitingThread) {
  // Real waits, instant sleeps.
  class WaitOnly final : public Clock {
   public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    // Returning at once skips the sleep to the next look, so the test measures only the wake-up.
    void sleep_for(duration) override {}
    void wait(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
              const std::function<bool()>& ready) override {
      // Waits without a time-out and rechecks the predicate on each wake-up, so a spurious one
      // does not end the wait.
      signal.wait(lock, ready);
    }
  };
  LoopbackServer server;
  auto app = std::make_shared<testing::FakeApp>();
  auto state = test::make_push_state(app, "/nonexistent", test::api_origin(server), std::make_shared<WaitOnly>());
  std::atomic<bool> done = false;
  std::thread waiter([&] {
    wait_for_registration(*state);
    done = true;
  });
  // Gives a wait that wrongly returns at once time to set done.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(done);
  set_registered(*state, "a");
  // Polls for up to 5 s (500 times 10 ms), so a missed wake-up fails the test instead of hanging
  // it.
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(done) << "registration did not wake the wait";
  state->registered_signal.notify_all();  // frees a waiter that missed it
  waiter.join();
}

}  // namespace
}  // namespace norla::push
