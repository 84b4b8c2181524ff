/*
 * Serves scripted HTTP replies over real loopback sockets. The acceptor thread polls the listener
 * and gives each connection its own worker, which reads one request, stores its raw bytes, chooses
 * a reply and sends it piece by piece before closing. mutex_ guards the reply queue, the handler,
 * the stored requests and the worker list, while stop_ is atomic so that loops can check it
 * without the lock. The destructor sets stop_ and joins the acceptor before the workers.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace norla::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// No test needs longer than this; past it the server gives up on its own.
constexpr auto max_wait = 10s;
// Polls and sleeps are cut into steps of this length, so that loops look at stop_ about every 10
// ms.
constexpr auto slice = 10ms;

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only and ignores the locale: 'A' is 65 and becomes 97, 'a'.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Leaves out the blank line that ends the head, so that text can still add Content-Length; the
// caller must finish it.
std::string head_text(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "Connection: close\r\n";
  return out;
}

// Where the head ends and how long the body is, once the head is complete.
std::optional<std::size_t> request_length(const std::string& data) {
  auto end = data.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  // The slice includes the blank line, so the parser sees a complete head. For "GET / HTTP/1.1"
  // with "Content-Length: 5", end is 33 and the result is 33 + 4 + 5 = 42. Without that header the
  // body counts as empty.
  ReceivedRequest head = parse_request(std::string_view(data).substr(0, end + 4));
  std::size_t body = 0;
  if (auto length = head.header("content-length")) body = std::strtoul(length->c_str(), nullptr, 10);
  return end + 4 + body;
}

}  // namespace

Reply Reply::text(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers) {
  std::string out = head_text(status, headers);
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return Reply{{Piece{0ms, std::move(out)}}, 0ms};
}

Reply Reply::stream(int status, std::vector<Piece> body, std::chrono::milliseconds hold,
                    std::vector<std::pair<std::string, std::string>> headers) {
  // The head is a piece of its own with no delay, so it goes out before the delay of the first
  // body piece begins.
  Reply reply{{Piece{0ms, head_text(status, headers) + "\r\n"}}, hold};
  for (auto& piece : body) reply.pieces.push_back(std::move(piece));
  return reply;
}

// With no pieces, serve goes straight to the hold and then closes the connection.
Reply Reply::stall(std::chrono::milliseconds time) { return Reply{{}, time}; }

// Adds nothing to the bytes, so a test can send a broken or cut-off response.
Reply Reply::raw(std::string bytes) { return Reply{{Piece{0ms, std::move(bytes)}}, 0ms}; }

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_ignoring_case(n, name)) return v;
  }
  return std::nullopt;
}

std::size_t ReceivedRequest::count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& h : headers) n += same_ignoring_case(h.first, name) ? 1 : 0;
  return n;
}

ReceivedRequest parse_request(std::string_view raw) {
  ReceivedRequest out;
  auto head_end = raw.find("\r\n\r\n");
  std::string_view head = raw.substr(0, head_end);
  if (head_end != std::string_view::npos) out.body = std::string(raw.substr(head_end + 4));
  auto line_end = head.find("\r\n");
  std::string_view first = head.substr(0, line_end);
  auto sp1 = first.find(' ');
  // When there is no first space, the search starts at npos and finds nothing, instead of wrapping
  // round to 0.
  auto sp2 = first.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
  out.method = std::string(first.substr(0, sp1));
  // For "GET /x HTTP/1.1" sp1 is 3 and sp2 is 6, so two characters are taken from 4: "/x". With no
  // second space the count is huge and substr cuts it to the rest of the line.
  if (sp1 != std::string_view::npos) out.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
  while (line_end != std::string_view::npos) {
    std::size_t start = line_end + 2;
    // line_end moves on before the line is examined, so the continue below cannot repeat a line;
    // npos marks the last one and ends the loop after it.
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end == std::string_view::npos ? std::string_view::npos : line_end - start);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    out.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return out;
}

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("loopback server: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reports; test processes
  // therefore do not compete for a fixed one.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener_);
    throw std::runtime_error("loopback server: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, when the listener and port are ready, because the thread uses the listener at
  // once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  // Once the acceptor has ended, no worker can be added, so the list taken below is final.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The workers are joined outside the lock, because a worker may need mutex_ to finish.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
  ::close(listener_);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::push(Reply reply) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(reply));
}

void LoopbackServer::set_handler(std::function<Reply(const ReceivedRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<std::string> LoopbackServer::raw_requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::vector<ReceivedRequest> out;
  // Parses a copy of the list, so the lock is not held during the parsing.
  for (const auto& raw : raw_requests()) out.push_back(parse_request(raw));
  return out;
}

bool LoopbackServer::wait_for_requests(std::size_t n, std::chrono::milliseconds within) const {
  std::unique_lock lock(mutex_);
  // A request counts from the moment it is stored, which is before its reply is sent.
  return arrived_.wait_for(lock, within, [&] { return requests_.size() >= n; });
}

// Sleeps in slices, so 25 ms becomes roughly 10, 10 and 5, and caps the total at max_wait. A zero
// time returns at once with the state of stop_.
bool LoopbackServer::pause(std::chrono::milliseconds time) const {
  auto until = SteadyClock::now() + std::min<SteadyClock::duration>(time, max_wait);
  while (SteadyClock::now() < until) {
    if (stop_) return false;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(slice, until - SteadyClock::now()));
  }
  return !stop_;
}

void LoopbackServer::accept_loop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(slice.count())) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counts accepted connections, including those that close without sending a complete request.
    ++connections_;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Queued replies come before the handler. The handler is copied and called unlocked, so it may use
// push or requests, but several workers can be running it at the same time.
Reply LoopbackServer::reply_for(const std::string& raw) {
  std::function<Reply(const ReceivedRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (!queued_.empty()) {
      Reply reply = std::move(queued_.front());
      queued_.pop_front();
      return reply;
    }
    handler = handler_;
  }
  if (handler) return handler(parse_request(raw));
  return Reply::text(200);
}

void LoopbackServer::serve(int fd) {
  std::string data;
  auto until = SteadyClock::now() + max_wait;
  std::optional<std::size_t> length;
  while (!stop_ && SteadyClock::now() < until) {
    // Recomputed after each read, as the head may arrive in parts; length stays empty until the
    // blank line is there.
    length = request_length(data);
    if (length && data.size() >= *length) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(slice.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  // Covers a client that closed early, the time limit and a stopping server: the connection ends
  // with no reply and the request is not stored.
  if (!length || data.size() < *length) {
    ::close(fd);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Bytes past the computed length are left out. Storing comes before reply_for, so a handler
    // already finds this request in requests().
    requests_.push_back(data.substr(0, *length));
  }
  arrived_.notify_all();

  Reply reply = reply_for(data.substr(0, *length));
  bool open = true;
  for (const auto& piece : reply.pieces) {
    if (!pause(piece.delay)) {
      open = false;
      break;
    }
    std::string_view left = piece.bytes;
    while (!left.empty()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
      // an error return, where SIGPIPE would by default end the test process.
      ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        open = false;
        break;
      }
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!open) break;
  }
  // The hold is skipped when sending failed or the server is stopping.
  if (open) pause(reply.hold);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace norla::test
