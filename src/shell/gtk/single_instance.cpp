#include "shell/gtk/single_instance.h"

#include "shell/gtk/paths.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace norla::shell::gtk {
namespace {

constexpr std::string_view kMagic = "NRLA";         // arguments and working directory
constexpr std::string_view kMagicToken = "NRL2";    // the same, then the activation token
constexpr std::size_t kMaxMessage = 1u << 20;
constexpr std::uint32_t kMaxTexts = 4096;
constexpr int kTimeoutMs = 2000;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(in[static_cast<std::size_t>(i)])} << (8 * i);
  in.remove_prefix(4);
  return true;
}

// A folder we may keep a socket in: a real folder (no link), ours, and
// writable by nobody else.
Status check_private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return fail(errno_text(dir.string()));
  if (!S_ISDIR(st.st_mode)) return fail(dir.string() + " is not a folder");
  if (st.st_uid != getuid()) return fail(dir.string() + " belongs to another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(dir.string() + " is writable by others");
  return {};
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return fail("the socket path is too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

bool wait_fd(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int n;
  do n = poll(&p, 1, timeout_ms);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

// Sends the whole buffer or fails within the deadline.
bool send_all(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline) {
  while (!data.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_fd(fd, POLLOUT, static_cast<int>(left.count()))) return false;
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Hands the message to the running instance and waits for its one-byte answer.
Status forward(const std::filesystem::path& socket_path, const std::string& frame) {
  auto addr = socket_address(socket_path);
  if (!addr) return tl::unexpected(addr.error());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  std::string last_error = "no answer";
  // The running instance may hold the lock an instant before it listens.
  while (std::chrono::steady_clock::now() < deadline) {
    struct stat st {};
    if (lstat(socket_path.c_str(), &st) == 0 && (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()))
      return fail(socket_path.string() + " is not our socket");
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(errno_text("socket"));
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
    if (rc != 0 && errno == EINPROGRESS) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      int err = 0;
      socklen_t len = sizeof err;
      rc = left.count() > 0 && wait_fd(fd, POLLOUT, static_cast<int>(left.count())) &&
                   getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0
               ? 0
               : -1;
    }
    if (rc != 0) {
      last_error = errno_text("connect");
      close(fd);
      usleep(50 * 1000);
      continue;
    }
    if (!peer_is_us(fd)) {
      close(fd);
      return fail("the socket's peer is another user");
    }
    bool ok = send_all(fd, frame, deadline);
    char ack = 0;
    if (ok) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ok = left.count() > 0 && wait_fd(fd, POLLIN, static_cast<int>(left.count())) && read(fd, &ack, 1) == 1 &&
           ack == 1;
    }
    close(fd);
    if (ok) return {};
    return fail("no answer within " + std::to_string(kTimeoutMs / 1000) + " seconds");
  }
  return fail(last_error);
}

// Reads one frame from a connection, within the time-out.
Result<std::string> read_frame(int fd) {
  std::string data;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  std::uint32_t total = 0;
  while (true) {
    if (data.size() >= 8) {
      std::string_view head(data);
      head.remove_prefix(4);
      get_u32(head, total);
      if (total > kMaxMessage) return fail("the message is too long");
      if (data.size() >= total) return data;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_fd(fd, POLLIN, static_cast<int>(left.count()))) return fail("time-out");
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("the connection ended early");
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > kMaxMessage) return fail("the message is too long");
  }
}

}  // namespace

std::string encode_instance_message(const InstanceMessage& message) {
  std::string body;
  bool with_token = !message.activation_token.empty();
  put_u32(body, static_cast<std::uint32_t>(message.args.size() + (with_token ? 2 : 1)));
  auto put_text = [&](const std::string& s) {
    put_u32(body, static_cast<std::uint32_t>(s.size()));
    body += s;
  };
  for (const auto& a : message.args) put_text(a);
  put_text(message.cwd);
  if (with_token) put_text(message.activation_token);
  std::string frame(with_token ? kMagicToken : kMagic);
  put_u32(frame, static_cast<std::uint32_t>(8 + body.size()));
  return frame + body;
}

Result<InstanceMessage> decode_instance_message(std::string_view bytes) {
  if (bytes.size() > kMaxMessage) return fail("the message is too long");
  bool with_token = bytes.substr(0, 4) == kMagicToken;
  if (!with_token && bytes.substr(0, 4) != kMagic) return fail("not an instance message");
  bytes.remove_prefix(4);
  std::uint32_t total = 0, count = 0;
  if (!get_u32(bytes, total) || total != bytes.size() + 8) return fail("the message length is wrong");
  if (!get_u32(bytes, count) || count < (with_token ? 2u : 1u) || count > kMaxTexts)
    return fail("the message holds no working directory");
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    if (!get_u32(bytes, len) || len > bytes.size()) return fail("the message is cut short");
    texts.emplace_back(bytes.substr(0, len));
    bytes.remove_prefix(len);
  }
  if (!bytes.empty()) return fail("the message has trailing bytes");
  InstanceMessage message;
  if (with_token) {
    message.activation_token = std::move(texts.back());
    texts.pop_back();
  }
  message.cwd = std::move(texts.back());
  texts.pop_back();
  message.args = std::move(texts);
  return message;
}

Result<std::filesystem::path> instance_dir(const std::string& identifier) {
  auto cache = cache_dir(identifier);
  return instance_dir_in(std::getenv("XDG_RUNTIME_DIR"), cache ? *cache : std::filesystem::path(), identifier);
}

Result<std::filesystem::path> instance_dir_in(const char* runtime, const std::filesystem::path& cache,
                                              const std::string& identifier) {
  if (runtime != nullptr && *runtime == '/') {
    if (check_private_dir(runtime)) return std::filesystem::path(runtime);
  }
  // Inside our own home nobody else can take the name first, as they could
  // in /tmp.
  if (!cache.empty()) {
    std::filesystem::path dir = cache / "instance";
    bool fits = (dir / (identifier + ".sock")).native().size() < sizeof(sockaddr_un::sun_path);
    if (fits && make_private_dir(dir) && check_private_dir(dir)) return dir;
  }
  std::filesystem::path dir = "/tmp/" + identifier + "-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(dir.string()));
  if (auto ok = check_private_dir(dir); !ok) return tl::unexpected(ok.error());
  return dir;
}

Result<SingleInstance::Claim> SingleInstance::claim(const std::filesystem::path& dir, const std::string& identifier,
                                                    const InstanceMessage& message) {
  std::filesystem::path lock_path = dir / (identifier + ".lock");
  std::filesystem::path socket_path = dir / (identifier + ".sock");
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return fail(errno_text(lock_path.string()));
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(lock_fd);
    if (err != EWOULDBLOCK) return fail("flock: " + std::string(std::strerror(err)));
    Claim claim;
    auto sent = forward(socket_path, encode_instance_message(message));
    claim.outcome = sent ? Outcome::Forwarded : Outcome::NoAnswer;
    if (!sent) claim.detail = sent.error().message;
    return claim;
  }

  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->lock_fd_ = lock_fd;
  self->socket_path_ = socket_path;
  // Whatever is left at the socket's path (the socket of an instance that was
  // killed, or anything else of ours) is stale: we hold the lock.
  struct stat st {};
  if (lstat(socket_path.c_str(), &st) == 0) {
    if (st.st_uid != getuid()) return fail(socket_path.string() + " belongs to another user");
    std::error_code ec;
    if (S_ISDIR(st.st_mode))
      std::filesystem::remove_all(socket_path, ec);  // never follows links
    else
      std::filesystem::remove(socket_path, ec);
    if (ec) return fail("could not remove " + socket_path.string() + ": " + ec.message());
  }
  auto addr = socket_address(socket_path);
  if (!addr) return tl::unexpected(addr.error());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errno_text("socket"));
  mode_t old_mask = umask(0077);
  int rc = bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  umask(old_mask);
  if (rc != 0 || ::listen(fd, 8) != 0) {
    auto error = errno_text("listen on " + socket_path.string());
    close(fd);
    return fail(error);
  }
  self->listen_fd_ = fd;
  Claim claim;
  claim.instance = std::move(self);
  return claim;
}

Status SingleInstance::listen(std::function<void(InstanceMessage)> on_message) {
  on_message_ = std::move(on_message);
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return {};
}

void SingleInstance::serve() {
  while (!stopping_.load()) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the socket was shut down
    }
    if (peer_is_us(fd)) {
      auto frame = read_frame(fd);
      auto message = frame ? decode_instance_message(*frame) : Result<InstanceMessage>(tl::unexpected(frame.error()));
      if (message) {
        char ack = 1;
        (void)!write(fd, &ack, 1);
        if (on_message_) on_message_(std::move(*message));
      }
    }
    close(fd);
  }
}

void SingleInstance::release() {
  stopping_.store(true);
  if (listen_fd_ >= 0) {
    shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
    if (thread_.joinable()) thread_.join();
    close(listen_fd_);
    listen_fd_ = -1;
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) {
    close(lock_fd_);  // drops the flock
    lock_fd_ = -1;
  }
}

SingleInstance::~SingleInstance() { release(); }

}  // namespace norla::shell::gtk
