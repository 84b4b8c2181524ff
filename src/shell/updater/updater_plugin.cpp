/*
 * Finds a newer package through the manifest and puts it in place of the target executable, in two
 * stages the caller drives. check() tests the settings, fetches the manifest from the first
 * endpoint and compares versions; it yields an error, an empty pointer when nothing newer is
 * offered, or a pending update. The pending update keeps its own copies of the options, key and
 * package entry, so it does not depend on the updater staying alive. Its download_and_install()
 * stores the package in a private folder, verifies the signature and only then replaces the
 * target; a failing step ends the run there.
 */
#include "shell/updater/updater_plugin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "shell/updater/install.h"
#include "shell/updater/manifest.h"
#include "shell/updater/minisign.h"
#include "shell/updater/semver_order.h"
#include "support/http.h"
#include "support/status_phrases.h"

namespace norla::shell::updater {
namespace {

// Redirects of the update host (a CDN, say), and no more.
constexpr int kMaxRedirects = 3;

// Owns a descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice; a negative value from a failed open is held but never closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

http::Request get_request(const std::string& url, const UpdaterOptions& options) {
  http::Request request("GET", url);
  request.https_only(options.https_only).follow_redirects(kMaxRedirects);
  return request;
}

// Changes A to Z only, whatever the locale: 'C' becomes 67 - 65 + 97 = 99, 'c'. Bytes of non-ASCII
// letters stay as they are, so the name in a signature's trusted comment must keep them too.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool is_success(int status) { return status >= 200 && status < 300; }

class LinuxPendingUpdate final : public PendingUpdate {
 public:
  LinuxPendingUpdate(const UpdaterOptions& options, PublicKey key, std::string version, PackageEntry package)
      : options_(options), key_(key), version_(std::move(version)), package_(std::move(package)) {}

  const std::string& version() const override { return version_; }

  Status download_and_install(std::function<void(std::uint64_t, std::optional<std::uint64_t>)> on_progress,
                              std::function<void()> on_finished) override {
    // Asked before the download, so a target that cannot be replaced costs no traffic.
    if (auto ok = check_installable(options_.target); !ok) return ok;

    auto dir = PrivateTempDir::create();
    if (!dir) return tl::unexpected(dir.error());
    // A fixed name inside the private folder: nothing of the URL reaches the file system.
    auto file = dir->path() / "package";
    // O_EXCL makes the open fail if the name already exists, and 0600 keeps the file to its owner.
    // It is open for reading as well because the package is read back through this same
    // descriptor.
    Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail("cannot store the update: " + std::generic_category().message(errno));

    auto client = http::Client::build(options_.timeout);
    if (!client) return tl::unexpected(client.error());
    auto download = client->download(get_request(package_.url, options_), fd.get(), options_.max_package_bytes);
    if (!download) return fail("cannot download the update: " + download.error().message);
    if (!is_success(download->head.status))
      return fail("the update download was refused: " + status_text(download->head.status));
    // Both callbacks run once, after the whole download and before the signature check.
    // on_finished therefore means downloaded, not installed.
    if (on_progress) on_progress(download->bytes, download->bytes);
    if (on_finished) on_finished();

    // Verified and installed from the same bytes in memory, so what runs
    // next is exactly what was signed.
    auto package = read_file(fd.get(), options_.max_package_bytes);
    if (!package) return fail("cannot read the downloaded update: " + package.error().message);
    if (package->empty()) return fail("the downloaded update is empty");
    // The expected comment ties the signature to the version the manifest announced: program
    // "demo" and version text "1.4.0" require exactly "demo 1.4.0". A validly signed package of
    // another version is refused.
    if (auto ok = verify_package(key_, package_.signature, *package, options_.program + " " + version_); !ok)
      return ok;
    return replace_executable(options_.target, *package);
  }

 private:
  UpdaterOptions options_;
  PublicKey key_;
  std::string version_;
  PackageEntry package_;
};

class LinuxUpdater final : public UpdaterPlugin {
 public:
  explicit LinuxUpdater(UpdaterOptions options) : options_(std::move(options)) {}

  Result<std::unique_ptr<PendingUpdate>> check() override {
    // Settings are checked before any request goes out. The test for endpoints is also what allows
    // fetch_manifest() to call front().
    if (options_.setup_error) return tl::unexpected(*options_.setup_error);
    if (options_.endpoints.empty()) return fail("no update endpoint is configured");
    auto key = parse_public_key_setting(options_.pubkey);
    if (!key) return tl::unexpected(key.error());

    auto text = fetch_manifest();
    if (!text) return tl::unexpected(text.error());
    auto manifest = parse_manifest(*text, options_.platform);
    if (!manifest) return tl::unexpected(manifest.error());
    // An empty pointer is the successful answer "nothing to install", given for an equal version
    // too. Testing this before the package entry means a manifest without a package for this
    // platform is an error only when its version is newer.
    if (!is_newer(manifest->version, options_.running_version)) return std::unique_ptr<PendingUpdate>();
    if (!manifest->package) return fail("the update manifest lists no package for " + options_.platform);
    return std::unique_ptr<PendingUpdate>(
        std::make_unique<LinuxPendingUpdate>(options_, *key, manifest->version_text, std::move(*manifest->package)));
  }

 private:
  Result<std::string> fetch_manifest() const {
    auto client = http::Client::build(options_.timeout);
    if (!client) return tl::unexpected(client.error());
    std::string body;
    bool too_large = false;
    auto end = client->stream(
        get_request(options_.endpoints.front(), options_), [](const http::ResponseHead&) { return http::Flow::proceed; },
        [&](std::string_view chunk) {
          // Tested before appending, so the body never grows past the limit; a body of exactly the
          // limit passes. With 1,048,000 bytes held and a limit of 1,048,576, a chunk of 1,000
          // stops the transfer.
          if (body.size() + chunk.size() > options_.max_manifest_bytes) {
            too_large = true;
            return http::Flow::stop;
          }
          body.append(chunk);
          return http::Flow::proceed;
        });
    if (!end) return fail("cannot fetch the update manifest: " + end.error().message);
    // The status comes first, so an oversized error page is reported as a refusal and not as a
    // manifest that is too large.
    if (end->head.status != 200)
      return fail("the update manifest request was refused: " + status_text(end->head.status));
    if (too_large) return fail("the update manifest is too large");
    if (end->error) return fail("cannot fetch the update manifest: " + end->error->message);
    return body;
  }

  UpdaterOptions options_;
};

}  // namespace

UpdaterOptions updater_options(const AppContext& context) {
  UpdaterOptions options;
  options.endpoints = context.configuration.updater.endpoints;
  options.pubkey = context.configuration.updater.pubkey;
  options.running_version = context.package.version;
  options.platform = std::string(kPlatformKey);
  options.program = ascii_lower(context.configuration.product_name);
  if (auto exe = running_executable()) {
    options.target = std::move(*exe);
  } else {
    // Kept as a value because this function has no error result; check() returns it before doing
    // anything else.
    options.setup_error = exe.error();
  }
  return options;
}

std::unique_ptr<UpdaterPlugin> make_updater(UpdaterOptions options) {
  if (options.platform.empty()) options.platform = std::string(kPlatformKey);
  return std::make_unique<LinuxUpdater>(std::move(options));
}

std::unique_ptr<UpdaterPlugin> make_updater(const AppContext& context) { return make_updater(updater_options(context)); }

}  // namespace norla::shell::updater
