// A blocking HTTP client over libcurl. One client may serve several threads
// at once: every request gets its own transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace norla::http {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The value of the first header of that name (ASCII case-insensitive).
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// True when the text can stand as a header value: no control character but
// tab (so no CR, LF or NUL) and no DEL.
bool is_valid_header_value(std::string_view value);

// A request being built. A step that cannot be taken (an invalid header
// name or value, a URL that does not parse) marks the request failed;
// later steps leave it so, and sending it gives that error without
// anything reaching the network.
class Request {
 public:
  Request(std::string method, std::string url);

  Request& header(std::string_view name, std::string_view value);
  Request& bearer_auth(std::string_view token);
  // The body, with the content type "application/json" unless one is set.
  Request& json(std::string body);
  // Refuses any URL (and redirect target) that is not https.
  Request& https_only(bool on = true);
  // Follows at most max redirects, and only to https URLs. None by default.
  Request& follow_redirects(int max);
  Request& mark_failed(Error error);

  const std::optional<Error>& error() const { return error_; }
  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }
  const Headers& headers() const { return headers_; }
  const std::optional<std::string>& body() const { return body_; }
  bool is_https_only() const { return https_only_; }
  int max_redirects() const { return max_redirects_; }

 private:
  std::string method_;
  std::string url_;
  Headers headers_;
  std::optional<std::string> body_;
  bool https_only_ = false;
  int max_redirects_ = 0;
  std::optional<Error> error_;
};

// A 2xx status.
constexpr bool is_success(int status) { return status >= 200 && status <= 299; }

struct ResponseHead {
  int status = 0;
  Headers headers;
};

struct Response {
  int status = 0;
  Headers headers;
  std::string body;
};

enum class Flow { proceed, stop };

// How a streamed transfer ended once its head had arrived.
struct StreamEnd {
  ResponseHead head;
  bool stopped = false;        // a callback asked to stop
  std::optional<Error> error;  // the body broke off: read error or time-out
};

struct Download {
  ResponseHead head;
  std::uint64_t bytes = 0;  // written to the file; none unless the status is 2xx
};

class Client {
 public:
  // A client whose requests are bounded by timeout. Fails when the HTTP
  // library cannot be set up.
  static Result<Client> build(std::chrono::milliseconds timeout);

  std::chrono::milliseconds timeout() const { return timeout_; }

  // Sends the request and reads the whole response; the time-out bounds the
  // whole exchange. Any status is a response, not an error.
  Result<Response> send(const Request& request) const;

  // Sends the request and hands the body over as it arrives. The time-out
  // bounds the wait for the response head and each single wait for more
  // body data, not the whole transfer. on_head sees the final head first;
  // either callback may stop the transfer. An error value means no head
  // arrived; a body that broke off afterwards is told in StreamEnd::error.
  Result<StreamEnd> stream(const Request& request, const std::function<Flow(const ResponseHead&)>& on_head,
                           const std::function<Flow(std::string_view)>& on_body) const;

  // Streams a 2xx body into the open file descriptor fd (bounded like
  // stream). A body above max_bytes is an error. For another status nothing
  // is written and the head is given back for the caller to judge.
  Result<Download> download(const Request& request, int fd, std::uint64_t max_bytes) const;

 private:
  explicit Client(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  std::chrono::milliseconds timeout_;
};

}  // namespace norla::http
