/*
 * Runs HTTP transfers through libcurl and turns how they end into values. A request collects its
 * parts and keeps its first error; prepare checks it, sets up a curl handle and ties two callbacks
 * to a Transfer on the caller's stack. The callbacks pass over interim heads and followed
 * redirects, keep the final head, then store the body or hand it on. send leaves the whole run to
 * curl, stream drives a multi handle itself so that its deadline can move, and download is stream
 * writing to a descriptor. curl's global setup and the certificate bundle are each made once per
 * process.
 */
#include "support/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#ifndef NORLA_EXTRA_CA_FILE
#define NORLA_EXTRA_CA_FILE ""
#endif

namespace norla::http {
namespace {

using Clock = std::chrono::steady_clock;

// ASCII only and independent of the locale, unlike std::tolower; bytes outside A-Z come back
// unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::strchr("!#$%&'*+-.^_`|~", c) == nullptr) return false;
  }
  return true;
}

// Folds a message into one line: each CR or LF becomes a space and spaces at the end go, so
// "bad\nname\n" gives "bad name".
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// curl's readable description of the code, with the detail it left in the
// error buffer.
std::string curl_error_text(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && detail[0] != '\0') {
    text += ": ";
    text += detail;
  }
  return one_line(std::move(text));
}

// Runs curl's setup once even when threads race for it. The result is kept, so after a failure
// every later call reports the same error instead of trying again.
Status global_init() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) return fail(curl_error_text(result, nullptr));
  return {};
}

std::string read_file(const char* path) {
  // The path may be null because trusted_bundle passes on what curl reports, and curl may know no
  // default file.
  if (path == nullptr || path[0] == '\0') return {};
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt read before any byte came; trying again keeps the text from ending
    // there.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// The system store plus the build's extra certificate, as one PEM bundle;
// empty when the build names none (or it cannot be read), and then curl's
// own store alone is used.
const std::string& trusted_bundle() {
  static std::once_flag once;
  static std::string bundle;
  std::call_once(once, [] {
    std::string extra = read_file(NORLA_EXTRA_CA_FILE);
    // An empty bundle makes prepare leave curl's certificate settings alone.
    if (extra.empty()) return;
    // Setting a bundle replaces curl's default file instead of adding to it, so that file's
    // content has to be copied in too.
    std::string system;
    if (CURL* probe = curl_easy_init()) {
      char* path = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK) system = read_file(path);
      curl_easy_cleanup(probe);
    }
    bundle = std::move(system);
    // Without the line break, a first part lacking one at its end would run its last PEM line into
    // the next certificate's first.
    bundle += "\n";
    bundle += extra;
  });
  return bundle;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// What the callbacks of one transfer share with the code that runs it.
struct Transfer {
  CURL* handle = nullptr;
  int max_redirects = 0;
  ResponseHead head;
  bool head_done = false;
  std::string body;  // whole-response mode
  // Both pointers stay null for send. For stream they point at the caller's functions, which
  // outlive the transfer because stream blocks until it is over.
  const std::function<Flow(const ResponseHead&)>* on_head = nullptr;
  const std::function<Flow(std::string_view)>* on_body = nullptr;
  bool streaming = false;
  std::chrono::milliseconds timeout{0};
  // Used by stream alone; send leaves its time limit to curl.
  Clock::time_point deadline;
  // Tells a stop that a callback asked for from a real failure, since curl reports both as an
  // error of the transfer.
  bool stopped = false;
  std::exception_ptr thrown;  // from a callback; rethrown outside curl
  char error[CURL_ERROR_SIZE] = {};
};

// Tells whether the head just completed is the one to report. With max_redirects 3, a 302 carrying
// Location is passed over and curl goes on to the next response; a 302 without Location is final,
// and with max_redirects 0 so is any 302.
bool is_final_head(const Transfer& t, long code) {
  if (code < 200) return false;  // interim 1xx
  bool followed = t.max_redirects > 0 && code >= 300 && code < 400 && find_header(t.head.headers, "location");
  return !followed;
}

// curl calls this once per header line, for every response of a redirect chain. Returning n means
// the line was taken; returning 0 makes curl abort the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  try {
    if (line.starts_with("HTTP/")) {
      // A status line opens a new response, so the headers of an interim or redirect response are
      // dropped here and never mix with the final ones.
      t.head = {};
      t.head_done = false;
      return n;
    }
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.remove_suffix(1);
    if (trimmed.empty()) {
      long code = 0;
      curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &code);
      if (!is_final_head(t, code)) return n;
      t.head.status = static_cast<int>(code);
      t.head_done = true;
      // The wait for the head is over; the first wait for body data gets a full time-out of its
      // own.
      if (t.streaming) t.deadline = Clock::now() + t.timeout;
      if (t.on_head != nullptr && *t.on_head && (*t.on_head)(t.head) == Flow::stop) {
        t.stopped = true;
        return 0;
      }
      return n;
    }
    auto colon = trimmed.find(':');
    if (colon == std::string_view::npos) return n;  // folded or malformed: ignored
    std::string_view name = trimmed.substr(0, colon);
    std::string_view value = trimmed.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t.head.headers.push_back({std::string(name), std::string(value)});
    return n;
  } catch (...) {
    // An exception must not unwind through curl's C frames. It is parked here, and send or stream
    // rethrows it once curl has returned.
    t.thrown = std::current_exception();
    return 0;
  }
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (!t.head_done) return n;  // body of a redirect being followed
  try {
    if (!t.streaming) {
      t.body.append(data, n);
      return n;
    }
    // Each piece of data renews the time-out. With 30 s, a body may take ten minutes as long as no
    // gap between pieces reaches 30 s.
    t.deadline = Clock::now() + t.timeout;
    if (t.on_body != nullptr && *t.on_body && (*t.on_body)(std::string_view(data, n)) == Flow::stop) {
      t.stopped = true;
      return 0;
    }
    return n;
  } catch (...) {
    t.thrown = std::current_exception();
    return 0;
  }
}

// Refuses a bad URL before any connection is made. The scheme is checked here as well as through
// curl's protocol options, so the error can name it.
Status check_url(const Request& request) {
  CURLU* url = curl_url();
  if (url == nullptr) return fail("out of memory");
  std::unique_ptr<CURLU, void (*)(CURLU*)> guard(url, curl_url_cleanup);
  if (CURLUcode rc = curl_url_set(url, CURLUPART_URL, request.url().c_str(), 0); rc != CURLUE_OK) {
    return fail(std::string("invalid URL: ") + curl_url_strerror(rc));
  }
  char* scheme = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return fail("invalid URL: no scheme");
  // Copied so that curl's own allocation can be freed at once, whichever check below returns.
  std::string s = scheme;
  curl_free(scheme);
  if (s != "http" && s != "https") return fail("URL scheme is not allowed: " + s);
  if (request.is_https_only() && s != "https") return fail("URL scheme is not allowed: " + s);
  return {};
}

bool has_header(const Headers& headers, std::string_view name) { return find_header(headers, name).has_value(); }

// Builds curl's header lines from the request, adding defaults where the request has none. After
// one failed append the remaining ones are skipped through ok.
Result<List> header_list(const Request& request) {
  List list;
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    // For a list that is not empty, grown is the same head pointer that list already holds.
    // Letting go of it first keeps reset from freeing the nodes just extended. When the append
    // fails, list still owns the old nodes.
    list.release();
    list.reset(grown);
    return true;
  };
  bool ok = true;
  if (!has_header(request.headers(), "accept")) ok = ok && add("Accept: */*");
  for (const auto& h : request.headers()) {
    // "Name;" is curl's way to send a header with an empty value.
    ok = ok && add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  ok = ok && add("Expect:");  // no 100-continue round trip for larger bodies
  // curl would label any posted data as a form otherwise.
  bool posts = request.body() || request.method() == "POST";
  // A name with a colon and nothing after it tells curl to leave out the header it would add
  // itself.
  if (posts && !has_header(request.headers(), "content-type")) ok = ok && add("Content-Type:");
  if (!ok) return fail("out of memory");
  return list;
}

// A transfer handle set up for the request; list must outlive it.
Result<Easy> prepare(const Request& request, Transfer& t, List& list) {
  // An error from building the request comes out here, before curl is touched.
  if (request.error()) return tl::unexpected(*request.error());
  if (auto status = global_init(); !status) return tl::unexpected(status.error());
  if (auto status = check_url(request); !status) return tl::unexpected(status.error());
  auto headers = header_list(request);
  if (!headers) return tl::unexpected(headers.error());
  list = std::move(*headers);

  Easy easy(curl_easy_init());
  if (!easy) return fail("could not start an HTTP transfer");
  CURL* h = easy.get();
  t.handle = h;
  t.max_redirects = request.max_redirects();
  // curl writes into t.error and calls back with &t, so t must stay in place until the handle is
  // gone. Callers declare t and list before the handle, which is therefore destroyed first.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error);
  // Keeps curl from using signals for its time-outs, which would not work with several threads
  // sending at once.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url().c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.is_https_only() ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const std::string& bundle = trusted_bundle(); !bundle.empty()) {
    // curl does not copy the certificates; the bundle is a static that stays unchanged once made,
    // so the pointer holds for the whole transfer.
    curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (request.max_redirects() > 0) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects()));
    // Applies to redirect targets only: a request that starts on http may still be redirected, but
    // just to https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  } else {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  }

  const std::string& method = request.method();
  if (const auto& body = request.body()) {
    // curl keeps a pointer to the body and does not copy it, so the request must outlive the
    // transfer. The explicit size lets the body contain NUL bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    // The post fields alone would make this a POST; this changes just the method word, so a PUT
    // sends its body the same way.
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    // Merely renaming the method to HEAD would leave curl waiting for a body that never comes.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    // The explicit zero size gives a POST without content; with no fields set, curl would try to
    // read the body from its input callback.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  return easy;
}

std::string millis(std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; }

}  // namespace

// The view points into headers and is good only while that list is neither changed nor destroyed.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (equals_ignoring_case(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

bool is_valid_header_value(std::string_view value) {
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // as unsigned they pass, so UTF-8 text is accepted.
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7f) return false;
  }
  return true;
}

// Checks method_, as the parameter has been moved from. The URL is not looked at until prepare
// parses it.
Request::Request(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {
  if (!is_token(method_)) error_ = Error{"invalid HTTP method"};
}

// Adds a line and never replaces one: two calls with the same name send two headers.
Request& Request::header(std::string_view name, std::string_view value) {
  if (error_) return *this;
  if (!is_token(name)) {
    error_ = Error{"invalid HTTP header name"};
  } else if (!is_valid_header_value(value)) {
    // The value itself is left out: it may be a credential.
    error_ = Error{"invalid HTTP header value for " + std::string(name)};
  } else {
    headers_.push_back({std::string(name), std::string(value)});
  }
  return *this;
}

Request& Request::bearer_auth(std::string_view token) { return header("Authorization", "Bearer " + std::string(token)); }

// The content type is added only if none is there yet, so set a different one before this call;
// afterwards it would become a second header.
Request& Request::json(std::string body) {
  if (error_) return *this;
  body_ = std::move(body);
  if (!has_header(headers_, "content-type")) header("Content-Type", "application/json");
  return *this;
}

Request& Request::https_only(bool on) {
  https_only_ = on;
  return *this;
}

Request& Request::follow_redirects(int max) {
  // Zero means no following. A negative count becomes zero too, whereas curl reads -1 as no limit.
  max_redirects_ = max < 0 ? 0 : max;
  return *this;
}

Request& Request::mark_failed(Error error) {
  // The first error wins, as it is the one that explains the rest.
  if (!error_) error_ = std::move(error);
  return *this;
}

Result<Client> Client::build(std::chrono::milliseconds timeout) {
  if (auto status = global_init(); !status) return tl::unexpected(status.error());
  return Client(timeout);
}

Result<Response> Client::send(const Request& request) const {
  Transfer t;
  List list;
  auto easy = prepare(request, t, list);
  if (!easy) return tl::unexpected(easy.error());
  curl_easy_setopt(easy->get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  CURLcode rc = curl_easy_perform(easy->get());
  // Comes before the look at rc: after a parked exception curl only reports that a callback
  // refused data.
  if (t.thrown) std::rethrow_exception(t.thrown);
  // A body that breaks off is an error here even when the head had arrived, and the part already
  // read is dropped; stream gives the head back in that case.
  if (rc != CURLE_OK) return fail(curl_error_text(rc, t.error));
  if (!t.head_done) return fail("no response head");
  return Response{t.head.status, std::move(t.head.headers), std::move(t.body)};
}

Result<StreamEnd> Client::stream(const Request& request, const std::function<Flow(const ResponseHead&)>& on_head,
                                 const std::function<Flow(std::string_view)>& on_body) const {
  Transfer t;
  t.streaming = true;
  t.timeout = timeout_;
  t.on_head = &on_head;
  t.on_body = &on_body;
  List list;
  auto easy = prepare(request, t, list);
  if (!easy) return tl::unexpected(easy.error());
  // curl gives up connecting after 300 s by default, which would cut a longer timeout_ short.
  curl_easy_setopt(easy->get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));

  Multi multi(curl_multi_init());
  if (!multi) return fail("could not start an HTTP transfer");
  if (curl_multi_add_handle(multi.get(), easy->get()) != CURLM_OK) return fail("could not start an HTTP transfer");
  // Takes the handle out of the multi handle on every way out, exceptions included. Declared last,
  // it runs before either handle is cleaned up.
  struct Detach {
    CURLM* m;
    CURL* e;
    ~Detach() { curl_multi_remove_handle(m, e); }
  } detach{multi.get(), easy->get()};

  // Until the head arrives the deadline stays put; each piece of body data
  // moves it on (in the callbacks).
  t.deadline = Clock::now() + timeout_;
  bool timed_out = false;
  for (;;) {
    int running = 0;
    // The callbacks run inside this call, on this thread, so data that has arrived moves the
    // deadline before it is compared with the clock below.
    CURLMcode mc = curl_multi_perform(multi.get(), &running);
    if (t.thrown) std::rethrow_exception(t.thrown);
    if (mc != CURLM_OK) return fail(one_line(curl_multi_strerror(mc)));
    if (running == 0) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - Clock::now());
    // The cast cuts off fractions, so 0.4 ms left counts as 0 and ends the wait instead of polling
    // with a zero time-out.
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // The whole time left: curl wakes us for its sockets and its own timers.
    int wait_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    mc = curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) return fail(one_line(curl_multi_strerror(mc)));
  }

  // Comes first because curl records a stop as a failed write, which must not reach the caller as
  // an error.
  if (t.stopped) return StreamEnd{std::move(t.head), true, std::nullopt};
  if (timed_out) {
    std::string text = "Timeout was reached: ";
    if (!t.head_done) return fail(text + "no response within " + millis(timeout_));
    return StreamEnd{std::move(t.head), false, Error{text + "no data for " + millis(timeout_)}};
  }
  CURLcode rc = CURLE_OK;
  int queued = 0;
  // The multi handle holds one transfer, so at most one message tells how it ended. Without one,
  // rc stays CURLE_OK.
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
    if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
  }
  if (!t.head_done) {
    if (rc == CURLE_OK) return fail("no response head");
    return fail(curl_error_text(rc, t.error));
  }
  if (rc != CURLE_OK) return StreamEnd{std::move(t.head), false, Error{curl_error_text(rc, t.error)}};
  return StreamEnd{std::move(t.head), false, std::nullopt};
}

Result<Download> Client::download(const Request& request, int fd, std::uint64_t max_bytes) const {
  std::uint64_t written = 0;
  std::optional<Error> problem;
  auto on_head = [](const ResponseHead& head) {
    return head.status >= 200 && head.status <= 299 ? Flow::proceed : Flow::stop;
  };
  auto on_body = [&](std::string_view chunk) {
    // written never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 100 and 90
    // written, a chunk of 10 fits, while one of 11 is refused before any of it is written.
    if (chunk.size() > max_bytes - written) {
      problem = Error{"download is larger than " + std::to_string(max_bytes) + " bytes"};
      return Flow::stop;
    }
    // write may take only part of the chunk; the loop goes on with the rest and counts what was
    // really written.
    while (!chunk.empty()) {
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        problem = Error{std::string("could not write the download: ") + std::strerror(errno)};
        return Flow::stop;
      }
      chunk.remove_prefix(static_cast<std::size_t>(n));
      written += static_cast<std::uint64_t>(n);
    }
    return Flow::proceed;
  };
  auto end = stream(request, on_head, on_body);
  if (!end) return tl::unexpected(end.error());
  // A failure in on_body reaches stream as an ordinary stop with no error of its own, so it is
  // picked up here. Bytes already written stay in the file.
  if (problem) return tl::unexpected(*problem);
  if (end->error) return tl::unexpected(*end->error);
  return Download{std::move(end->head), written};
}

}  // namespace norla::http
