/*
 * Writes the bytes to a temporary file beside the target, syncs it and renames it over the target.
 * The variable code holds the first errno and makes later steps skip, while the descriptor is
 * closed either way.
 */
#include "support/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace norla {
namespace {

constexpr std::string_view kUnique = "XXXXXX";

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

tl::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                                           const AtomicWrite& how) {
  const std::filesystem::path folder = file.parent_path();
  std::string temp = (folder / how.temporary_name).string();
  const bool unique = how.temporary_name.ends_with(kUnique);
  // mkostemp() fills in the X's inside temp itself, so the rename and unlink below use the real
  // name.
  int fd = unique ? ::mkostemp(temp.data(), O_CLOEXEC)
                  : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return tl::unexpected(AtomicWriteError{errno, false});

  int code = 0;
  if (!write_all(fd, bytes)) code = errno;
  // fchmod() ignores the umask, and running before the rename it keeps the file from appearing
  // under its final name with another mode.
  if (code == 0 && how.mode && ::fchmod(fd, *how.mode) != 0) code = errno;
  // On disk before it takes the old file's place.
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  bool renaming = false;
  if (code == 0 && ::rename(temp.c_str(), file.c_str()) != 0) {
    code = errno;
    renaming = true;
  }
  if (code != 0) {
    ::unlink(temp.c_str());
    return tl::unexpected(AtomicWriteError{code, renaming});
  }

  // The rename is only durable once the folder itself is on disk.
  int folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures here are ignored: the new file is already in place, and an error would tell the
  // caller the old one remains.
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return {};
}

}  // namespace norla
