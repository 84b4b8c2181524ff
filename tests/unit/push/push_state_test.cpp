/*
 * Covers how the push state is prepared at startup and the small helpers around it: API addresses,
 * the device header, the registration status and the slot that holds the state. Preparation either
 * returns a complete state in silence, or returns null and writes one line with the reason. The
 * helper tests use the fixture's state and need no server.
 */
#include "push/push_state.h"

#include <fstream>

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "push_fixture.h"

namespace norla {
namespace {

using test::TempFolder;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(PreparePush, WritesOneLineAndStaysOffWhenAStepFails) {
  TempFolder folder;
  // A folder where the token file belongs makes the token step fail even for a user who may read
  // every file.
  std::filesystem::create_directories(folder.path() / "app" / "push-token");
  struct Case {
    const char* name;
    // Without a value the fake app has no data folder to offer, which stops the preparation at its
    // first step.
    std::optional<std::filesystem::path> data_dir;
    std::string line_start;
  } cases[] = {
      {"no app data folder", std::nullopt, "push is off: no app data folder ("},
      {"token path is a folder", folder.path() / "app", "push is off: no device token ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = std::make_shared<testing::FakeApp>();
    app->data_dir = c.data_dir;
    CaptureStderr();
    auto state = prepare_push(app);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(state, nullptr);
    EXPECT_TRUE(err.starts_with(c.line_start)) << err;
    // The cause stands in brackets at the end of the line, so its text may vary by system while
    // the start and end stay fixed.
    EXPECT_TRUE(err.ends_with(")\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  }
}

TEST(PreparePush, BuildsTheStateFromTheBuiltInUrlsAndTheTokenFile) {
  TempFolder folder;
  auto app = std::make_shared<testing::FakeApp>();
  app->data_dir = folder.path() / "app.norla.desktop";
  // A marker of an earlier run does not count as registered in this one.
  std::filesystem::create_directories(*app->data_dir);
  std::ofstream(*app->data_dir / "push-registered") << "1";
  CaptureStderr();
  auto state = prepare_push(app);
  EXPECT_EQ(GetCapturedStderr(), "");
  ASSERT_NE(state, nullptr);
  auto start = test::parse_url(config::kSiteUrl);
  // The site root is "/" resolved against the start address, so a path or query in that address is
  // not carried over.
  EXPECT_EQ(state->site_root.href(), Url::parse("/", &start)->href());
  EXPECT_EQ(state->api_base.href(), test::parse_url(config::kApiUrl).href());
  EXPECT_EQ(state->data_folder, folder.path() / "app.norla.desktop");
  // The folder held nothing but the marker, so this token was made during the call.
  EXPECT_EQ(state->device_token.size(), 64u);
  EXPECT_EQ(state->http_client.timeout(), std::chrono::seconds(20));
  EXPECT_FALSE(is_registered(*state)) << "registered only after this run's first registration";
  // Plain http stays off in a state prepared this way; the test fixture turns it on for its
  // loopback server.
  EXPECT_FALSE(state->allow_plain_http);
}

TEST(PushApiUrl, ReplacesTheBasePath) {
  auto app = std::make_shared<testing::FakeApp>();
  auto state = test::make_push_state(app, "/nonexistent", "https://api.norla.app", nullptr);
  EXPECT_EQ(push_api_url(*state, "/api/push/v1/devices").href(), "https://api.norla.app/api/push/v1/devices");
  auto port = test::make_push_state(app, "/nonexistent", "https://127.0.0.1:8444", nullptr);
  // The port of the base address survives; only the path is replaced.
  EXPECT_EQ(push_api_url(*port, "/api/push/v1/desktop/stream").href(),
            "https://127.0.0.1:8444/api/push/v1/desktop/stream");
}

TEST(SetDeviceHeader, AddsTheTokenOrMarksTheRequestFailed) {
  http::Request good("GET", "https://api.norla.app/");
  set_device_header(good, test::kDeviceToken);
  ASSERT_FALSE(good.error());
  ASSERT_EQ(good.headers().size(), 1u);
  EXPECT_EQ(good.headers()[0].name, "x-norla-device");
  EXPECT_EQ(good.headers()[0].value, test::kDeviceToken);

  http::Request bad("GET", "https://api.norla.app/");
  // CR LF inside a value would start a header of its own. The request is marked as failed and gets
  // no header, and the message leaves the value out.
  set_device_header(bad, "abc\r\nInjected: 1");
  ASSERT_TRUE(bad.error());
  EXPECT_EQ(bad.error()->message.find("abc"), std::string::npos) << "the value is a credential";
  EXPECT_TRUE(bad.headers().empty());

  http::Request failed("GET", "https://api.norla.app/");
  // The first error is kept: a request that has already failed gets neither a new message nor the
  // header.
  failed.mark_failed(Error{"earlier"});
  set_device_header(failed, test::kDeviceToken);
  EXPECT_EQ(failed.error()->message, "earlier");
  EXPECT_TRUE(failed.headers().empty());
}

TEST(DeviceStatus, ClearRegisteredKeepsTheLatestAttempt) {
  auto app = std::make_shared<testing::FakeApp>();
  auto state = test::make_push_state(app, "/nonexistent", "https://api.norla.app", nullptr);
  // A fixed time rather than now, so the comparison below is exact.
  auto when = std::chrono::steady_clock::time_point(std::chrono::seconds(5));
  state->device_status = DeviceStatus{"A", std::pair{std::string("A"), when}, true};
  EXPECT_TRUE(is_registered(*state));
  clear_registered(*state);
  EXPECT_FALSE(is_registered(*state));
  EXPECT_EQ(state->device_status.registered_token, std::nullopt);
  // The attempt must outlive the clearing, because the 600 s wait before the same access token is
  // sent again counts from it.
  ASSERT_TRUE(state->device_status.last_attempt);
  EXPECT_EQ(state->device_status.last_attempt->first, "A");
  EXPECT_EQ(state->device_status.last_attempt->second, when);
}

TEST(PushStateSlot, KeepsItsFirstValue) {
  PushStateSlot slot;
  EXPECT_EQ(slot.get(), nullptr);
  auto app = std::make_shared<testing::FakeApp>();
  auto first = test::make_push_state(app, "/nonexistent", "https://api.norla.app", nullptr);
  auto second = test::make_push_state(app, "/nonexistent", "https://api.norla.app", nullptr);
  EXPECT_TRUE(slot.set(first));
  // A second set is refused and reported as false. Both states are built alike, so comparing
  // pointers is what tells them apart.
  EXPECT_FALSE(slot.set(second));
  EXPECT_EQ(slot.get(), first);
}

}  // namespace
}  // namespace norla
