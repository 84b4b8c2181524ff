/*
 * Drives the updater from the manifest check to the replaced executable, with a loopback server in
 * place of the update host and a temporary folder in place of the install location. The fixture
 * signs one package, publishes a manifest for it, and lets tests alter the manifest, the package
 * bytes or the options before they call check() and then download_and_install(). Failing cases
 * verify that the old program is untouched, and several use the server's request list to prove
 * that no download took place. The served texts are shared with the request handler, so they are
 * guarded by a mutex.
 */
#include "shell/updater/updater_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/updater/version.h"
#include "shell/updater/manifest.h"
#include "support/loopback_server.h"
#include "unit/shell_updater/signing.h"
#include "support/preconditions.h"

namespace norla::shell::updater {
namespace {

using test::LoopbackServer;
using test::Reply;

// The manifest and the package on a loopback server (plain http: the
// options allow it for tests only), and an installed "executable".
class UpdaterPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NORLA_REQUIRE(test::have_minisign(), "minisign is not installed (scripts/bootstrap installs it)");
    key_ = std::make_unique<test::SigningKey>(dir_.path() / "key");
    ASSERT_TRUE(key_->ok());
    install_dir_ = dir_.path() / "bin";
    std::filesystem::create_directories(install_dir_);
    target_ = install_dir_ / "norla";
    test::write_text(target_, "old program");

    // The same bytes are written to disk for signing and kept in package_ for serving; the
    // signature matches the download only while the two agree.
    package_ = "#!/bin/sh\necho norla 0.7.0\n";
    test::write_text(dir_.path() / "package", package_);
    signature_ = test::base64(key_->sign(dir_.path() / "package"));
    ASSERT_FALSE(signature_.empty());
    // Must come after the signing, because publish() copies the current signature into the
    // manifest text.
    publish("0.7.0");
    // The handler reads the manifest and package at the time of each request, so a test can change
    // them between the check and the download.
    server_.set_handler([this](const test::ReceivedRequest& r) {
      std::lock_guard lock(mutex_);
      if (r.target == "/norla-assets/desktop/latest.json") return Reply::text(200, manifest_);
      if (r.target == "/packages/norla-0.7.0") return Reply::text(200, package_);
      return Reply::text(404, "not found");
    });
  }

  // Changes only the announced version and platform; the package address and signature stay the
  // same. A test that replaces signature_ has to publish again for the change to be served.
  void publish(const std::string& version, const std::string& platform = std::string(kPlatformKey)) {
    std::lock_guard lock(mutex_);
    manifest_ = R"({"version":")" + version + R"(","notes":"n","pub_date":"2025-01-01T00:00:00Z","platforms":{")" +
                platform + R"(":{"url":")" + server_.url("/packages/norla-0.7.0") + R"(","signature":")" +
                signature_ + R"("}}})";
  }

  // Defaults describe an update that works: 0.6.0 is running and 0.7.0 is published. Plain http
  // has to be allowed because the loopback server does not use TLS.
  UpdaterOptions options(const std::string& running = "0.6.0") {
    UpdaterOptions o;
    o.endpoints = {server_.url("/norla-assets/desktop/latest.json")};
    o.pubkey = key_->setting();
    o.running_version = parse_version(running).value();
    o.target = target_;
    o.program = "norla";
    o.https_only = false;
    o.timeout = std::chrono::seconds(5);
    return o;
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (auto& r : server_.requests()) out.push_back(r.target);
    return out;
  }
  std::size_t installed_entries() const {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(install_dir_)) ++n;
    return n;
  }

  // Declared first and so destroyed last: the folder outlives the other members.
  test::TempDir dir_;
  std::unique_ptr<test::SigningKey> key_;
  std::filesystem::path install_dir_, target_;
  std::string package_, signature_;
  std::mutex mutex_;
  std::string manifest_;
  // Declared last and so destroyed first, before the mutex and the strings that its handler uses.
  LoopbackServer server_;
};

TEST_F(UpdaterPluginTest, InstallsANewerSignedPackage) {
  auto updater = make_updater(options());
  auto update = updater->check();
  ASSERT_TRUE(update) << update.error().message;
  ASSERT_TRUE(*update);
  EXPECT_EQ((*update)->version(), "0.7.0");
  EXPECT_EQ(test::read_text(target_), "old program") << "a check alone installs nothing";

  // Both callbacks are left empty, which an install has to accept.
  auto ok = (*update)->download_and_install({}, {});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(test::read_text(target_), package_);
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // One entry means that the new program took the old one's place and no temporary file remains.
  EXPECT_EQ(installed_entries(), 1u);
  // The exact list also shows that the manifest is fetched once and not again for the install.
  EXPECT_EQ(targets(), (std::vector<std::string>{"/norla-assets/desktop/latest.json", "/packages/norla-0.7.0"}));
}

TEST_F(UpdaterPluginTest, AVersionThatIsNotHigherIsNoUpdate) {
  for (const char* running : {"0.7.0", "0.8.0", "1.0.0"}) {
    auto update = make_updater(options(running))->check();
    ASSERT_TRUE(update) << running << ": " << update.error().message;
    // There are two levels: the outer result says the check succeeded, and the empty inner value
    // says there is nothing to install.
    EXPECT_FALSE(*update) << running;
  }
  publish("0.7.0-beta.1");  // below 0.7.0
  auto update = make_updater(options("0.7.0"))->check();
  ASSERT_TRUE(update);
  EXPECT_FALSE(*update);
  for (auto& t : targets()) EXPECT_EQ(t, "/norla-assets/desktop/latest.json") << "nothing is downloaded";
}

TEST_F(UpdaterPluginTest, ABadSignatureInstallsNothing) {
  signature_ = test::base64(key_->sign(dir_.path() / "package", true));  // legacy form
  publish("0.7.0");
  auto update = make_updater(options())->check();
  // The check still offers the update, since the signature is examined only during the install.
  ASSERT_TRUE(update && *update);
  {
    // The package is altered as well, yet the error expected below is the one about the legacy
    // form, so that is reported ahead of a content mismatch.
    std::lock_guard lock(mutex_);
    package_ += "tampered\n";
  }
  auto ok = (*update)->download_and_install({}, {});
  ASSERT_FALSE(ok);
  EXPECT_NE(ok.error().message.find("legacy"), std::string::npos) << ok.error().message;
  EXPECT_EQ(test::read_text(target_), "old program");
  EXPECT_EQ(installed_entries(), 1u);
}

// A genuinely signed 0.7.0 served as 0.8.0: the signature's trusted comment
// names another version, so nothing is installed.
TEST_F(UpdaterPluginTest, ASignatureForAnotherVersionInstallsNothing) {
  // Both versions rank above the running 0.6.0, so the check offers them. 0.7.0+build.2 has the
  // same precedence as 0.7.0, but the comment must name the full version text, build part
  // included.
  for (const char* version : {"0.8.0", "0.7.0+build.2"}) {
    publish(version);
    auto update = make_updater(options())->check();
    ASSERT_TRUE(update && *update) << version;
    auto ok = (*update)->download_and_install({}, {});
    ASSERT_FALSE(ok) << version;
    EXPECT_EQ(ok.error().message, "the update signature's trusted comment is not \"norla " + std::string(version) + "\"");
    EXPECT_EQ(test::read_text(target_), "old program");
    EXPECT_EQ(installed_entries(), 1u);
  }
}

TEST(UpdaterOptions, TheSignedProgramIsTheProductNameInLowerCase) {
  AppContext context;
  context.configuration.product_name = "Norla";
  EXPECT_EQ(updater_options(context).program, "norla");
}

TEST_F(UpdaterPluginTest, ChecksThatFail) {
  struct Case {
    const char* name;
    std::function<void(UpdaterOptions&)> change;
    const char* error;
  };
  // Each change spoils one setting of otherwise working options, so the error can be traced to it.
  // An error from the set-up is stored in the options and surfaces from check().
  const Case cases[] = {
      {"no endpoint", [](UpdaterOptions& o) { o.endpoints.clear(); }, "no update endpoint"},
      {"malformed key", [](UpdaterOptions& o) { o.pubkey = "not a key"; }, "public key"},
      {"manifest missing", [this](UpdaterOptions& o) { o.endpoints = {server_.url("/gone.json")}; },
       "refused: 404 Not Found"},
      {"plain http refused", [](UpdaterOptions& o) { o.https_only = true; }, "cannot fetch the update manifest"},
      {"no package for this platform", [](UpdaterOptions& o) { o.platform = "linux-riscv64"; }, "no package for linux-riscv64"},
      {"executable unknown", [](UpdaterOptions& o) { o.setup_error = Error{"cannot find the running executable"}; },
       "cannot find the running executable"},
  };
  for (const auto& c : cases) {
    // Fresh options for each case keep one change from leaking into the next.
    auto o = options();
    c.change(o);
    auto update = make_updater(o)->check();
    ASSERT_FALSE(update) << c.name;
    EXPECT_NE(update.error().message.find(c.error), std::string::npos) << c.name << ": " << update.error().message;
  }
  EXPECT_EQ(test::read_text(target_), "old program");
}

TEST_F(UpdaterPluginTest, AFolderThatCannotTakeTheUpdateFailsBeforeTheDownload) {
  auto o = options();
  if (::geteuid() == 0) {
    o.target = "/proc/norla";  // root may write anywhere but here
  } else {
    ::chmod(install_dir_.c_str(), 0555);
  }
  auto update = make_updater(o)->check();
  ASSERT_TRUE(update && *update);
  auto ok = (*update)->download_and_install({}, {});
  ::chmod(install_dir_.c_str(), 0755);
  // Asserted only after the folder is writable again, so that a failure here cannot leave behind a
  // folder that the clean-up is unable to empty.
  ASSERT_FALSE(ok);
  EXPECT_NE(ok.error().message.find("cannot install the update in"), std::string::npos) << ok.error().message;
  // Only the manifest was requested, which proves that the folder is tested before any package
  // bytes are fetched.
  EXPECT_EQ(targets(), std::vector<std::string>{"/norla-assets/desktop/latest.json"});
  EXPECT_EQ(test::read_text(target_), "old program");
}

TEST_F(UpdaterPluginTest, APackageThatIsMissingOrTooLargeIsNotInstalled) {
  auto o = options();
  // The package has 27 bytes, well over this limit of 8.
  o.max_package_bytes = 8;
  auto update = make_updater(o)->check();
  ASSERT_TRUE(update && *update);
  EXPECT_FALSE((*update)->download_and_install({}, {}));

  {
    std::lock_guard lock(mutex_);
    // The manifest and signature stay valid while the server now sends an empty body. The error
    // must name that and not a signature mismatch.
    package_.clear();
  }
  // Uses the default size limit again, so the limit cannot be the cause of the second failure.
  update = make_updater(options())->check();
  ASSERT_TRUE(update && *update);
  auto ok = (*update)->download_and_install({}, {});
  ASSERT_FALSE(ok);
  EXPECT_NE(ok.error().message.find("empty"), std::string::npos) << ok.error().message;
  EXPECT_EQ(test::read_text(target_), "old program");
  EXPECT_EQ(installed_entries(), 1u);
}

}  // namespace
}  // namespace norla::shell::updater
