// A push state over the fake shell, a fake clock and a loopback API.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "push/push_state.h"
#include "support/fake_clock.h"
#include "support/fake_shell.h"
#include "support/loopback_server.h"

namespace norla::test {

inline const std::string kDeviceToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A fresh folder under the test's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "norla-push-XXXXXX").string();
    // mkdtemp replaces the X's in place and so needs a writable buffer. ASSERT macros can't be
    // used in a constructor, so a failure is recorded and the test goes on.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code doesn't throw; an exception leaving a destructor would end
    // the whole test program.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Returns a value, so it can't use ASSERT; bad text fails the test and gives an empty Url.
inline Url parse_url(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url ? *url : Url{};
}

// Callers choose the folder, API address, clock and timeout; the site root and device token are
// fixed, so tests can compare against them.
inline std::shared_ptr<PushState> make_push_state(std::shared_ptr<testing::FakeApp> app,
                                                  const std::filesystem::path& folder, const std::string& api_base,
                                                  std::shared_ptr<Clock> clock,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto client = http::Client::build(timeout);
  EXPECT_TRUE(client.has_value());
  auto state = std::make_shared<PushState>(app, folder, parse_url("https://norla.app/"), parse_url(api_base),
                                           kDeviceToken, std::move(*client), std::move(clock));
  // The loopback server speaks plain http, and without this flag a registration fails before it
  // connects.
  state->allow_plain_http = true;
  return state;
}

// The loopback server's origin, without a path.
inline std::string api_origin(const LoopbackServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

}  // namespace norla::test
