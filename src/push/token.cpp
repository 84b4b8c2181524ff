/*
 * Keeps one 64-digit hex token in a file and makes a new one when the file holds none that passes.
 * Loading clears leftover temporary files, then reads and checks the file; only when that yields
 * nothing does it make the folder and write a fresh token. Trouble with reading counts as no
 * token, while a failure to make the folder or to write goes back to the caller.
 */
#include "push/token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "support/atomic_file.h"
#include "support/hex.h"
#include "support/leftovers.h"
#include "support/white_space.h"

namespace norla::push {
namespace {

// A token file is 64 bytes; anything this large is not one.
constexpr std::size_t kMaxTokenFileBytes = 64 * 1024;

std::string os_error(const std::string& what, const std::filesystem::path& path, int code) {
  return what + " " + path.string() + ": " + std::strerror(code);
}

// write_private_file's temporary files: "." + the file's name + "." + six characters.
std::string temporary_prefix(const std::filesystem::path& file) { return "." + file.filename().string() + "."; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The whole file, or nothing when it is missing, unreadable or too large.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY keeps
  // a terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    // Checked after each append, so memory use exceeds the limit by at most one buffer; exactly
    // 65536 bytes still passes.
    if (content.size() > kMaxTokenFileBytes) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return content;
}

}  // namespace

std::optional<std::string> accept_device_token(std::string_view content) {
  if (!is_valid_utf8(content)) return std::nullopt;
  std::string_view token = trim_white_space(content);
  // The size counts bytes: 64 digits and a newline are 65 before trimming and 64 after.
  if (token.size() != 64) return std::nullopt;
  for (char c : token) {
    if (!is_hex_digit(c)) return std::nullopt;
  }
  return std::string(token);
}

Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return fail("could not create " + folder.parent_path().string() + ": " + ec.message());
  }
  // An existing folder is success and keeps its mode; 0700 applies only to one made here.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error("could not create", folder, errno));
  return {};
}

Status write_private_file(const std::filesystem::path& file, std::string_view bytes) {
  auto written = write_file_atomically(file, bytes, {temporary_prefix(file) + "XXXXXX", std::nullopt});  // mode 0600
  if (!written) return fail(os_error("could not write", file, written.error().code));
  return {};
}

Result<std::string> load_device_token(const std::filesystem::path& folder) {
  std::filesystem::path file = folder / kTokenFileName;
  // A write cut short by a crash leaves its temporary file; ours are named
  // as write_private_file names them.
  remove_leftovers(folder, [prefix = temporary_prefix(file)](std::string_view name) {
    return is_mkstemp_name(name, prefix);
  });
  if (auto content = read_small_file(file)) {
    // Content that fails the check is not an error: the write below replaces it.
    if (auto token = accept_device_token(*content)) return *token;
  }
  if (auto made = make_private_folder(folder); !made) return tl::unexpected(made.error());
  // The next load must accept this value, so it has to be 64 digits, two for each of 32 bytes.
  std::string token = random_hex(32);
  if (auto written = write_private_file(file, token); !written) return tl::unexpected(written.error());
  return token;
}

}  // namespace norla::push
