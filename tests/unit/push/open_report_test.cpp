/*
 * Checks the report sent when a push is opened: its JSON body, the request as a loopback server
 * receives it, and the error line when no server answers. The HTTP status makes no difference to
 * the caller; a failure to send is the case that gets written out.
 */
#include "push/open_report.h"

#include <gtest/gtest.h>

#include "push_fixture.h"

namespace norla::push {
namespace {

using test::LoopbackServer;
using test::Reply;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(OpenReport, BodyEscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string campaign, body;
  } cases[] = {
      {"c1", R"({"campaign_id":"c1"})"},
      {"", R"({"campaign_id":""})"},
      {"a\"b\\c", R"({"campaign_id":"a\"b\\c"})"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x9C\x93 /<>&'", "{\"campaign_id\":\"\xC3\xA9t\xC3\xA9 \xE2\x9C\x93 /<>&'\"}"},
      {"tab\tline\n\x01", R"({"campaign_id":"tab\tline\n\u0001"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_report_body(c.campaign), c.body);
}

TEST(OpenReport, PostsTheCampaignAndIgnoresTheAnswer) {
  for (int status : {200, 404, 500}) {
    SCOPED_TRACE(status);
    LoopbackServer server;
    server.push(Reply::text(status, "a body nobody reads"));
    auto app = std::make_shared<testing::FakeApp>();
    // The clock is null, so sending a report must not depend on the time.
    auto state = test::make_push_state(app, "/nonexistent", test::api_origin(server), nullptr);
    CaptureStderr();
    report_push_opened(state, "spring \"sale\"");
    EXPECT_EQ(GetCapturedStderr(), "");
    // One request even after a 500: reports are not retried.
    ASSERT_EQ(server.requests().size(), 1u);
    auto r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/push/v1/desktop/opened");
    EXPECT_EQ(r.header("x-norla-device"), test::kDeviceToken);
    EXPECT_EQ(r.header("content-type"), "application/json");
    // The sum is 0 only if both headers are absent; the device header alone identifies the sender.
    EXPECT_EQ(r.count("authorization") + r.count("cookie"), 0u);
    EXPECT_EQ(r.body, R"({"campaign_id":"spring \"sale\""})");
  }
}

TEST(OpenReport, UnreachableApiWritesOneLine) {
  auto app = std::make_shared<testing::FakeApp>();
  // Port 1 on the loopback address is not expected to have a listener, so the connection fails at
  // once.
  auto state = test::make_push_state(app, "/nonexistent", "http://127.0.0.1:1", nullptr);
  CaptureStderr();
  report_push_opened(state, "c1");
  std::string err = GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("could not report a push open: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  // The device token must not reach the error output.
  EXPECT_EQ(err.find(test::kDeviceToken), std::string::npos);
}

}  // namespace
}  // namespace norla::push
