// An HTTP/1.1 server on 127.0.0.1 for unit tests: scripted replies, the raw
// bytes of every request, stalls and slow streams. Every wait is bounded and
// the destructor stops it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace norla::test {

// Wait, then send the bytes.
struct Piece {
  std::chrono::milliseconds delay{0};
  std::string bytes;
};

struct Reply {
  std::vector<Piece> pieces;
  // Keep the connection open this long after the last piece, sending nothing.
  std::chrono::milliseconds hold{0};

  // A whole response with Content-Length.
  static Reply text(int status, std::string body = {},
                    std::vector<std::pair<std::string, std::string>> headers = {});
  // A head without length, then the body pieces; the body ends when the
  // connection closes (after hold).
  static Reply stream(int status, std::vector<Piece> body, std::chrono::milliseconds hold = {},
                      std::vector<std::pair<std::string, std::string>> headers = {});
  // Nothing at all for the given time, then the connection closes.
  static Reply stall(std::chrono::milliseconds time);
  static Reply raw(std::string bytes);
};

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  // The first header of that name (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  std::size_t count(std::string_view name) const;
};

// Splits the raw bytes of one request (head and Content-Length body).
ReceivedRequest parse_request(std::string_view raw);

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}{path}"
  std::string url(std::string_view path = "/") const;

  // Replies for the next requests, in order; with none queued and no
  // handler, a request gets 200 with an empty body.
  void push(Reply reply);
  void set_handler(std::function<Reply(const ReceivedRequest&)> handler);

  std::vector<std::string> raw_requests() const;
  std::vector<ReceivedRequest> requests() const;
  std::size_t connections() const { return connections_.load(); }
  // True once n requests have come in; waits at most within.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds within) const;

 private:
  void accept_loop();
  void serve(int fd);
  Reply reply_for(const std::string& raw);
  bool pause(std::chrono::milliseconds time) const;  // false when stopping

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> connections_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::deque<Reply> queued_;
  std::function<Reply(const ReceivedRequest&)> handler_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;  // guarded by mutex_
  std::thread acceptor_;
};

}  // namespace norla::test
