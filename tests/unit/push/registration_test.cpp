/*
 * Tests the pass that keeps this device registered for push according to the site's cookies, along
 * with its helpers for cookie domains, JSON bodies and the time zone. A pass reads the cookies of
 * the main window, then sends a POST when there is a new access token, a DELETE when the user has
 * signed out, or nothing. Two records steer it: the status in memory, lost on a restart, and a
 * marker file that survives one. The fixture joins a fake window, a fake clock, a temporary folder
 * and a loopback server, so tests can read the requests and move time by hand.
 */
#include "push/registration.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "push/timezone.h"
#include "push_fixture.h"

namespace norla::push {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::LoopbackServer;
using test::Reply;
using test::TempFolder;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

shell::Cookie cookie(std::string name, std::string value, std::string domain) {
  shell::Cookie c;
  c.name = std::move(name);
  c.value = std::move(value);
  c.domain = std::move(domain);
  return c;
}

TEST(CookieDomain, BelongsToTheSiteHost) {
  struct Case {
    // Leading dots are dropped, and an empty rest belongs to the site. Otherwise the domain must
    // equal the host or be a parent of it at a dot: "app" is a parent of norla.app, while
    // "rla.app" is a mere suffix. The comparison is case-sensitive, and a subdomain of the host
    // does not belong.
    std::string domain;
    bool belongs;
  } cases[] = {
      {"", true},
      {"norla.app", true},
      {".norla.app", true},
      {"...norla.app", true},
      {"app", true},  // a parent domain
      {".", true},
      {"...", true},
      {"rla.app", false},  // a suffix without a dot boundary
      {"Norla.app", false},
      {"www.norla.app", false},
      {"other.app", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cookie_belongs_to_site(c.domain, "norla.app"), c.belongs) << '"' << c.domain << '"';
  }
  // The other direction: a cookie of the parent domain does count for a subdomain host.
  EXPECT_TRUE(cookie_belongs_to_site("norla.app", "www.norla.app"));
}

TEST(RegistrationBodies, AreCompactAndSorted) {
  EXPECT_EQ(registration_body("0.6.0", "linux", std::string("Europe/Paris"), "ab12"),
            R"({"app_version":"0.6.0","os_version":"linux","platform":"desktop","timezone":"Europe/Paris","token":"ab12"})");
  // An unknown time zone is sent as null, not left out, and quotes and backslashes in the version
  // are escaped.
  EXPECT_EQ(registration_body("0.6.0-\"b\\", "linux", std::nullopt, "ab12"),
            R"({"app_version":"0.6.0-\"b\\","os_version":"linux","platform":"desktop","timezone":null,"token":"ab12"})");
  EXPECT_EQ(sign_out_body("ab12"), R"({"token":"ab12"})");
}

TEST(LocalTimeZone, FromTzThenLocaltimeThenTimezoneFile) {
  // Builds a small system tree in which the sources name different zones, so the result shows
  // which source was used: the localtime link says Paris, the timezone file Tokyo.
  TempFolder root;
  auto zoneinfo = root.path() / "usr/share/zoneinfo";
  for (const char* folder : {"America", "Europe", "posix/Europe"}) std::filesystem::create_directories(zoneinfo / folder);
  for (const char* zone : {"America/New_York", "Europe/Paris", "posix/Europe/Berlin", "UTC"})
    std::ofstream(zoneinfo / zone) << "TZif";
  std::filesystem::create_symlink(zoneinfo / "Europe/Paris", root.path() / "my-zone");
  // A regular file outside the zone folder: it has content, but no zone name can be derived from
  // its path.
  std::ofstream(root.path() / "my-rules") << "TZif";
  auto etc = root.path() / "etc";
  std::filesystem::create_directories(etc);
  // No zone file exists for Asia/Tokyo in this tree, so a name from this file is accepted by its
  // form alone.
  std::ofstream(etc / "timezone") << "Asia/Tokyo\n";
  std::filesystem::create_symlink("../usr/share/zoneinfo/Europe/Paris", etc / "localtime");
  // Points outside the test tree; the name is the part after zoneinfo, with the leading "posix/"
  // removed.
  std::filesystem::create_symlink("/usr/share/zoneinfo/posix/Europe/Berlin", etc / "localtime-posix");
  // A copy instead of a link has no path to take a name from, so the lookup moves on to the
  // timezone file.
  std::ofstream(etc / "localtime-copy") << "TZif";
  std::ofstream(etc / "timezone-bad") << "../../etc/passwd\n";

  struct Case {
    const char* name;
    // nullopt means that TZ is not set and the system files decide; an empty string means it is
    // set but names no zone, which gives no result.
    std::optional<std::string> tz;
    std::string localtime, timezone_file;
    std::optional<std::string> zone;
  } cases[] = {
      {"TZ names a zone", "America/New_York", "localtime", "timezone", "America/New_York"},
      {"TZ with a colon", ":UTC", "localtime", "timezone", "UTC"},
      {"TZ as a path", ":" + (zoneinfo / "America/New_York").string(), "localtime", "timezone", "America/New_York"},
      {"TZ as a posix path", (zoneinfo / "posix/Europe/Berlin").string(), "localtime", "timezone", "Europe/Berlin"},
      {"TZ the localtime link", ":" + (etc / "localtime").string(), "localtime", "timezone", "Europe/Paris"},
      {"TZ the localtime copy", ":" + (etc / "localtime-copy").string(), "localtime-copy", "timezone", "Asia/Tokyo"},
      {"TZ a link into the zones", ":" + (root.path() / "my-zone").string(), "localtime", "timezone", "Europe/Paris"},
      // TZ overrides the system: a TZ that names no zone leaves it unknown.
      {"TZ a rule", "CET-1CEST,M3.5.0,M10.5.0/3", "localtime", "timezone", std::nullopt},
      {"TZ a rule with a colon", ":CET-1CEST", "localtime", "timezone", std::nullopt},
      {"TZ unknown zone", "Nowhere/Special", "localtime", "timezone", std::nullopt},
      {"TZ unknown zone path", ":" + (zoneinfo / "Nowhere/Special").string(), "localtime", "timezone", std::nullopt},
      {"TZ a file outside the zones", ":" + (root.path() / "my-rules").string(), "localtime", "timezone", std::nullopt},
      {"TZ climbing out", "../../etc/passwd", "localtime", "timezone", std::nullopt},
      {"TZ empty", "", "localtime", "timezone", std::nullopt},
      {"localtime link", std::nullopt, "localtime", "timezone", "Europe/Paris"},
      {"posix link", std::nullopt, "localtime-posix", "timezone", "Europe/Berlin"},
      {"localtime a copy", std::nullopt, "localtime-copy", "timezone", "Asia/Tokyo"},
      {"timezone not a zone id", std::nullopt, "missing", "timezone-bad", std::nullopt},
      {"nothing", std::nullopt, "missing", "missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All sources are passed in, so the machine's own TZ and files have no influence.
    TimeZoneSources sources{c.tz, etc / c.localtime, etc / c.timezone_file, zoneinfo};
    EXPECT_EQ(local_time_zone(sources), c.zone);
  }
}

// A signed-in or signed-out site in the main window, and a loopback API.
class Registration : public ::testing::Test {
 protected:
  // Some tests call this again by hand to start afresh within a loop. The server and folder come
  // before the state, which takes the port and the path from them.
  void SetUp() override {
    server = std::make_unique<LoopbackServer>();
    app = std::make_shared<testing::FakeApp>();
    window = app->add_window("main");
    folder = std::make_unique<TempFolder>();
    clock = std::make_shared<FakeClock>();
    state = test::make_push_state(app, folder->path(), test::api_origin(*server), clock);
  }

  void set_cookies(std::vector<shell::Cookie> cookies) {
    // The jar is shared with the fake's cookie query, so changes are made under the window's
    // mutex.
    std::lock_guard lock(window->mutex);
    window->cookie_jar = std::move(cookies);
  }
  void sign_in(const std::string& access) { set_cookies({cookie("accessToken", access, "norla.app")}); }
  // Leaves an unrelated cookie of the same site, so signed out means that the tokens are gone, not
  // that the jar is empty.
  void sign_out() { set_cookies({cookie("theme", "dark", "norla.app")}); }

  // One pass; what it wrote on standard error.
  std::string pass() {
    CaptureStderr();
    register_device_pass(*state);
    return GetCapturedStderr();
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) out.push_back(r.method);
    return out;
  }
  std::filesystem::path marker() const { return folder->path() / "push-registered"; }
  bool has_marker() const { return std::filesystem::exists(marker()); }

  std::unique_ptr<LoopbackServer> server;
  std::shared_ptr<testing::FakeApp> app;
  std::shared_ptr<testing::FakeWindow> window;
  std::unique_ptr<TempFolder> folder;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<PushState> state;
};

TEST_F(Registration, SignedInRegistersOncePerAccessToken) {
  sign_in("A");
  EXPECT_EQ(pass(), "");
  ASSERT_EQ(server->requests().size(), 1u);
  auto post = server->requests()[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.target, "/api/push/v1/devices");
  EXPECT_EQ(post.header("authorization"), "Bearer A");
  EXPECT_EQ(post.header("content-type"), "application/json");
  EXPECT_EQ(post.header("accept"), "*/*");
  // The device token travels in the body here, so the device header must be absent, and the site's
  // cookies must not be forwarded.
  EXPECT_EQ(post.count("x-norla-device"), 0u);
  EXPECT_EQ(post.count("cookie"), 0u);
  // Calls the real lookup for the time zone, so the expected body follows the machine the test
  // runs on.
  EXPECT_EQ(post.body, registration_body("0.6.0", "linux", local_time_zone(), test::kDeviceToken));
  EXPECT_TRUE(is_registered(*state));
  std::ifstream in(marker(), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "1");

  EXPECT_EQ(pass(), "");
  EXPECT_EQ(server->requests().size(), 1u) << "same access token: nothing sent";

  // A changed access token is sent at once, although the clock has not moved.
  sign_in("B");
  pass();
  EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "POST"}));
  EXPECT_EQ(server->requests()[1].header("authorization"), "Bearer B");
}

// A failed cookie query changes nothing, since it doesn't prove a sign-out. A refresh token
// without a usable access token counts as still signed in: nothing is sent and the status stays.
// With neither token, a DELETE goes out if this run registered or if an earlier run left its
// marker.
TEST_F(Registration, WhatThePassFinds) {
  struct Case {
    const char* name;
    std::vector<shell::Cookie> cookies;
    std::optional<std::string> query_error;
    bool registered_before, marker_before;
    bool registered_after;
    std::vector<std::string> requests;
  } cases[] = {
      {"cookie request fails", {cookie("accessToken", "A", "")}, "no answer", true, false, true, {}},
      {"refresh token only", {cookie("refreshToken", "R", "")}, {}, false, true, false, {}},
      {"refresh token only, registered", {cookie("refreshToken", "R", "")}, {}, true, false, true, {}},
      {"empty access token, refresh token", {cookie("accessToken", "", ""), cookie("refreshToken", "R", "")}, {}, true, false, true, {}},
      {"access token of another site", {cookie("accessToken", "A", "other.app")}, {}, false, false, false, {}},
      {"later access token wins", {cookie("accessToken", "A", ""), cookie("accessToken", "B", ".norla.app")}, {}, false, false, true, {"POST"}},
      {"no token, nothing registered, no marker", {}, {}, false, false, false, {}},
      {"no token, marker from an earlier run", {}, {}, false, true, false, {"DELETE"}},
      {"no token, registered in this run", {}, {}, true, false, false, {"DELETE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs SetUp once per test, so each row calls it again for an empty server,
    // folder and status.
    SetUp();
    set_cookies(c.cookies);
    {
      std::lock_guard lock(window->mutex);
      window->query_error = c.query_error;
    }
    // Sets the status in memory without writing a marker, so the rows show that either record
    // alone is enough to cause a DELETE.
    if (c.registered_before) state->device_status = DeviceStatus{"Z", std::nullopt, true};
    if (c.marker_before) std::ofstream(marker()) << "1";
    pass();
    EXPECT_EQ(is_registered(*state), c.registered_after);
    EXPECT_EQ(methods(), c.requests);
    if (c.requests == std::vector<std::string>{"POST"}) {
      // The row that sends a POST has two access tokens in its jar; "B", the later one, must win.
      EXPECT_EQ(server->requests()[0].header("authorization"), "Bearer B");
    }
    if (c.requests == std::vector<std::string>{"DELETE"}) {
      auto del = server->requests()[0];
      EXPECT_EQ(del.target, "/api/push/v1/devices");
      EXPECT_EQ(del.body, sign_out_body(test::kDeviceToken));
      EXPECT_EQ(del.header("content-type"), "application/json");
      EXPECT_EQ(del.count("authorization") + del.count("x-norla-device") + del.count("cookie"), 0u);
      EXPECT_FALSE(has_marker()) << "a 2xx sign-out removes the marker";
    }
  }
}

TEST_F(Registration, NoMainWindowDoesNothing) {
  app = std::make_shared<testing::FakeApp>();
  // The state holds the app it was made with, so it is rebuilt to see the one without a window.
  state = test::make_push_state(app, folder->path(), test::api_origin(*server), clock);
  EXPECT_EQ(pass(), "");
  EXPECT_TRUE(server->requests().empty());
}

// The whole range from 200 to 299 is success. A 300 is already a refusal, and a code without a
// standard reason phrase such as 499 gets a placeholder text.
TEST_F(Registration, StatusesAndTheirLines) {
  struct Case {
    int status;
    std::string text;  // empty: success
  } cases[] = {
      {200, ""},
      {204, ""},
      {299, ""},
      {300, "300 Multiple Choices"},
      {401, "401 Unauthorized"},
      {499, "499 <unknown status code>"},
      {500, "500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    bool ok = c.text.empty();
    SetUp();
    server->push(Reply::text(c.status, "ignored"));
    sign_in("secret-access");
    EXPECT_EQ(pass(), ok ? "" : "push registration refused: " + c.text + "\n");
    EXPECT_EQ(is_registered(*state), ok);
    EXPECT_EQ(has_marker(), ok);

    SetUp();
    // The new state has nothing registered in memory, so without this marker the signed-out pass
    // would send no request.
    std::ofstream(marker()) << "1";
    server->push(Reply::text(c.status, "ignored"));
    sign_out();
    EXPECT_EQ(pass(), ok ? "" : "push sign-out refused: " + c.text + "\n");
    EXPECT_EQ(methods(), (std::vector<std::string>{"DELETE"}));
    // A refused sign-out leaves the marker in place, which makes a later pass try again.
    EXPECT_EQ(has_marker(), !ok);
  }
}

// 1xx answers are interim in HTTP/1.1, never final: the exchange fails.
TEST_F(Registration, InterimStatusAloneIsASendFailure) {
  // This head is all the server sends, and a final status never follows it.
  server->push(Reply::raw("HTTP/1.1 199 Interim\r\n\r\n"));
  sign_in("A");
  std::string out = pass();
  EXPECT_TRUE(out.starts_with("push registration failed: ")) << out;
  EXPECT_FALSE(is_registered(*state));
}

TEST_F(Registration, FailedSignOutIsRetriedWhileTheMarkerExists) {
  sign_in("A");
  pass();
  sign_out();
  server->push(Reply::text(503));
  EXPECT_EQ(pass(), "push sign-out refused: 503 Service Unavailable\n");
  EXPECT_TRUE(has_marker());
  // With no reply queued the server answers with success. The clock has not moved either, so a
  // failed DELETE is repeated on the next pass without the 600 s wait.
  pass();
  EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "DELETE", "DELETE"}));
  EXPECT_FALSE(has_marker());
  pass();
  EXPECT_EQ(methods().size(), 3u);
}

TEST_F(Registration, ResponseThatNeverComesFailsWithoutTheToken) {
  // A timeout of 200 ms against a stall of 2 s makes the exchange fail quickly, not after the
  // fixture's default of 20 s.
  auto client_state = test::make_push_state(app, folder->path(), test::api_origin(*server), clock, 200ms);
  state = client_state;
  server->push(Reply::stall(2s));
  sign_in("secret-access");
  std::string out = pass();
  EXPECT_TRUE(out.starts_with("push registration failed: ")) << out;
  EXPECT_EQ(out.find("secret-access"), std::string::npos);
  EXPECT_FALSE(is_registered(*state));
}

TEST_F(Registration, AccessTokenGoesOverHttpsOnly) {
  // Takes back what the fixture allows; the API address is still plain http.
  state->allow_plain_http = false;
  sign_in("secret-access");
  std::string out = pass();
  EXPECT_TRUE(out.starts_with("push registration failed: ")) << out;
  EXPECT_EQ(out.find("secret-access"), std::string::npos);
  // Checked on the server's side: the refusal comes before a connection is opened, so the token
  // never leaves the process.
  EXPECT_EQ(server->connections(), 0u);
}

TEST_F(Registration, BadAccessTokenValueIsASendFailure) {
  // A line break would end the Authorization header and begin another, so the request must fail
  // before it is sent.
  sign_in("A\r\nX-Injected: 1");
  std::string out = pass();
  EXPECT_TRUE(out.starts_with("push registration failed: ")) << out;
  // The error line must not repeat the value, since it contains the access token.
  EXPECT_EQ(out.find("Injected"), std::string::npos);
  EXPECT_EQ(server->connections(), 0u);
}

TEST_F(Registration, FailedAttemptIsRepeatedAfter600Seconds) {
  server->push(Reply::text(500));
  sign_in("A");
  pass();
  // The limit is inclusive: after 599 s the same token still waits, after 600 s it is sent again.
  clock->advance(599s);
  pass();
  EXPECT_EQ(server->requests().size(), 1u) << "599 s: still waiting";
  clock->advance(1s);
  pass();
  EXPECT_EQ(server->requests().size(), 2u) << "600 s: tried again";
  EXPECT_TRUE(is_registered(*state));

  // Cleared by the stream: the same token waits for 600 s from its attempt.
  clear_registered(*state);
  // The second attempt was made at 600 s. It succeeded, yet the wait counts from it all the same:
  // at 1199 s nothing is sent, at 1200 s the third request goes out.
  clock->advance(599s);
  pass();
  EXPECT_EQ(server->requests().size(), 2u);
  clock->advance(1s);
  pass();
  EXPECT_EQ(server->requests().size(), 3u);
}

TEST_F(Registration, MarkerAcrossARestart) {
  // The marker cannot be written: registered in memory all the same, and a
  // sign-out in this run still unregisters.
  std::filesystem::create_directory(marker());
  sign_in("A");
  std::string out = pass();
  // The server has accepted the device, so a failed write of the marker is reported without
  // undoing the registration in memory.
  EXPECT_TRUE(out.starts_with("could not save push state: ")) << out;
  EXPECT_TRUE(is_registered(*state));
  sign_out();
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "DELETE"}));
  // Clears the blocking folder if it is still there; for a path that doesn't exist, remove returns
  // false and does not fail.
  std::filesystem::remove(marker());

  // Registered again, but the marker is lost before a restart: the restart
  // forgets the registration and sends nothing.
  sign_in("A");
  // Token "A" is sent again with the clock unchanged, so a sign-out also has to end the 600 s wait
  // for that token.
  pass();
  std::filesystem::remove(marker());
  // A new state on the same folder and server stands for a restart: the status in memory is gone,
  // and only files remain.
  state = test::make_push_state(app, folder->path(), test::api_origin(*server), clock);
  sign_out();
  pass();
  EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "DELETE", "POST"}));

  // With its marker, the first signed-out pass after a restart unregisters.
  sign_in("A");
  pass();
  EXPECT_TRUE(has_marker());
  state = test::make_push_state(app, folder->path(), test::api_origin(*server), clock);
  // The marker doesn't make the new state count as registered; it only gives the next signed-out
  // pass a reason to send the DELETE.
  EXPECT_FALSE(is_registered(*state));
  sign_out();
  pass();
  EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "DELETE", "POST", "POST", "DELETE"}));
  EXPECT_FALSE(has_marker());
}

TEST_F(Registration, LoopSleeps30SecondsBeforeEveryPass) {
  sign_in("A");
  // The loop doesn't return by itself, so the sleep hook throws this local type to get out; as no
  // other code can throw it, the test can't mistake another error for the planned stop.
  struct Stop {};
  clock->on_sleep([&](FakeClock::duration) {
    if (clock->sleeps().size() == 1) {
      // The hook sees the current sleep already counted, so size 1 means the first sleep, before a
      // pass has run.
      EXPECT_TRUE(server->requests().empty()) << "nothing before the first sleep";
    }
    if (clock->sleeps().size() == 3) throw Stop{};
  });
  EXPECT_THROW(register_device_loop(*state), Stop);
  EXPECT_EQ(clock->sleeps(), (std::vector<FakeClock::duration>{30s, 30s, 30s}));
  // Two passes ran between the three sleeps, but the second found the same access token and sent
  // nothing.
  EXPECT_EQ(methods(), (std::vector<std::string>{"POST"}));
}

}  // namespace
}  // namespace norla::push
