/*
 * Finds the running program's file, makes a temporary folder for the download and replaces the
 * target by writing a sibling file and renaming it over. The trial file, the real one and the
 * later clean-up share one name prefix, and the download folder shares another with the clean-up.
 * A change to a prefix or to the XXXXXX suffix must therefore keep the clean-up matching.
 */
#include "shell/updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "support/leftovers.h"

namespace norla::shell::updater {
namespace {

constexpr std::string_view kDownloadPrefix = "norla-update-";

std::string os_error(int err) { return std::generic_category().message(err); }

std::filesystem::path temp_base() {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : base;
}

// The new program's file beside the old one until the rename.
std::string install_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".update-"; }

// A bare file name has an empty parent path, which stands for the current folder.
std::filesystem::path folder_of(const std::filesystem::path& target) {
  auto dir = target.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    // A write may take only part of the bytes; the rest stays in the span for the next round.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running executable: " + ec.message());
  return path;
}

Result<PrivateTempDir> PrivateTempDir::create() {
  std::string tmpl = (temp_base() / (std::string(kDownloadPrefix) + "XXXXXX")).string();
  // mkdtemp replaces the X's in tmpl with the name it chose, so tmpl is the real path afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) return fail("cannot make a folder for the download: " + os_error(errno));
  return PrivateTempDir(tmpl);
}

// A moved-from path may keep its text; clearing it leaves one object to remove the folder.
PrivateTempDir::PrivateTempDir(PrivateTempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

PrivateTempDir::~PrivateTempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form keeps a file system error from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

Status check_installable(const std::filesystem::path& target) {
  // A trial file, not access(2): that would say yes to root everywhere.
  auto dir = folder_of(target);
  std::string probe = (dir / (install_prefix(target) + "XXXXXX")).string();
  int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot install the update in " + dir.string() + ": " + os_error(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

Status replace_executable(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  auto dir = folder_of(target);
  auto failed = [&](const std::string& why) { return fail("cannot install the update in " + dir.string() + ": " + why); };

  // In the target's own folder, because a rename cannot cross file systems.
  std::string tmp = (dir / (install_prefix(target) + "XXXXXX")).string();
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return failed(os_error(errno));

  Status written = write_all(fd, bytes);
  // mkostemp creates the file with mode 0600, so the execute bits must be set here.
  if (written && ::fchmod(fd, 0755) != 0) written = fail(os_error(errno));
  // Comes before the rename, or a crash could leave the target's name on a file whose data never
  // reached the disk.
  if (written && ::fsync(fd) != 0) written = fail(os_error(errno));
  // The file is closed even after a failure, but a close error counts only when no earlier step
  // failed, so the first cause is reported.
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (written && ::rename(tmp.c_str(), target.c_str()) != 0) written = fail(os_error(errno));
  if (!written) {
    ::unlink(tmp.c_str());
    return failed(written.error().message);
  }

  // The rename is only durable once the folder itself is on disk.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open the folder is not reported: the new program is already in place.
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

void remove_install_leftovers(const std::filesystem::path& target, const std::filesystem::path& temp_folder) {
  remove_leftovers(folder_of(target),
                   [prefix = install_prefix(target)](std::string_view name) { return is_mkstemp_name(name, prefix); });
  remove_leftovers(
      temp_folder.empty() ? temp_base() : temp_folder,
      [](std::string_view name) { return is_mkstemp_name(name, kDownloadPrefix); }, true);
}

Result<std::vector<std::uint8_t>> read_file(int fd, std::uint64_t max_bytes) {
  // The descriptor may stand anywhere in the file, so reading starts over from the beginning.
  if (::lseek(fd, 0, SEEK_SET) != 0) return fail(os_error(errno));
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) return data;
    // Checked before the append, so data never grows past the limit; exactly max_bytes still
    // passes.
    if (data.size() + static_cast<std::size_t>(n) > max_bytes) return fail("the package is too large");
    data.insert(data.end(), buf, buf + n);
  }
}

}  // namespace norla::shell::updater
