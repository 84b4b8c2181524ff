// The URL parser's state machine, serializer and origins.
#include "support/url.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "support/url_host.h"

namespace norla {

using url_detail::append_encoded;
using url_detail::EncodeSet;
using url_detail::is_ascii_alpha;
using url_detail::is_ascii_digit;
using url_detail::to_lower;

namespace {

struct SpecialScheme {
  std::string_view name;
  // Empty for "file", which is special but has no default port, so default_port alone cannot tell
  // it from an unknown scheme.
  std::optional<std::uint16_t> port;
};
constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

bool special_scheme(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return true;
  }
  return false;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The third character decides whether the two before it are a whole segment: "C|/x" and a bare
// "C:" match, while "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Lowers a and leaves b as it is, so b must already be lower case, as the "%2e" literals below
// are.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != b[i]) return false;
  }
  return true;
}
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, then every tab and newline.
std::string clean_input(std::string_view in) {
  while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
  while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  // Runs after tabs and newlines are gone, so a multi-byte sequence that was split by one of them
  // counts as whole.
  if (!url_detail::is_valid_utf8(out)) out = url_detail::to_valid_utf8(out);
  return out;
}

enum class State {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative, relative_slash,
  special_authority_slashes, special_authority_ignore_slashes, authority, host, port, file, file_slash, file_host,
  path_start, path, opaque_path, query, fragment,
};

// The parts of its base that a relative URL takes over.
enum BasePart : unsigned {
  kCredentials = 1u << 0,
  kHost = 1u << 1,
  kPort = 1u << 2,
  kPath = 1u << 3,  // an opaque one too
  kQuery = 1u << 4,
};
constexpr unsigned kAuthority = kCredentials | kHost | kPort;

}  // namespace

// Walks the input one byte at a time, with state_ naming the handler for the byte at p_. Handlers
// write straight into url and may leave it half filled when they fail, so it is usable only after
// run returns true. One object parses one input, since run resets p_ but neither the buffer nor
// the flags.
class UrlParser {
 public:
  UrlParser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  bool run();
  Url url;
  const char* error = "";

 private:
  // Bytes are read as 0 to 255, so -1 cannot clash with one; a 0xff byte stays 255 and is not
  // taken for the end.
  static constexpr int kEof = -1;
  static constexpr std::size_t kRestart = static_cast<std::size_t>(-1);
  bool failed(const char* why);
  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof; }
  // Starts one past p_, so remaining()[0] is the character after the one a handler was given. It
  // may be empty, which callers check before indexing.
  std::string_view remaining() const { return p_ + 1 < in_.size() ? std::string_view(in_).substr(p_ + 1) : ""; }
  bool special() const { return special_scheme(url.scheme_); }
  // A backslash counts as a slash only once url.scheme_ holds a special scheme, so the scheme must
  // be set before an authority or path is read.
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }
  bool ends_authority(int c) const { return c == kEof || is_slash(c) || c == '?' || c == '#'; }
  // The character at p_ is read again by the next state; p_ == 0 wraps to kRestart.
  void back() { --p_; }
  // Steps back so that the increment in run lands on the same character. At the end of the input
  // this delivers kEof again, which lets the next state finish its part too.
  void reconsume(State next) {
    state_ = next;
    back();
  }
  void copy_from_base(unsigned parts);
  bool set_host(std::string_view text, bool special_host);
  void start_query();
  void start_fragment();
  void shorten_path();

  bool step(int c);
  bool scheme_start_state(int c);
  bool scheme_state(int c);
  bool no_scheme_state(int c);
  bool special_relative_or_authority_state(int c);
  bool path_or_authority_state(int c);
  bool relative_state(int c);
  bool relative_slash_state(int c);
  bool special_authority_slashes_state(int c);
  bool special_authority_ignore_slashes_state(int c);
  bool authority_state(int c);
  bool host_state(int c);
  bool port_state(int c);
  bool file_state(int c);
  bool file_slash_state(int c);
  bool file_host_state(int c);
  bool path_start_state(int c);
  bool path_state(int c);
  bool opaque_path_state(int c);
  bool query_state(int c);
  bool fragment_state(int c);

  std::string in_;
  // Borrowed from the caller of Url::parse and read during the run; null when there is no base.
  const Url* base_;
  State state_ = State::scheme_start;
  std::size_t p_ = 0;
  // Text of the part being read. A state leaves it empty for the next one, except when
  // file_host_state hands a drive letter on to path_state.
  std::string buffer_;
  bool at_sign_seen_ = false;
  // While set, a ':' belongs to the bracketed literal and does not start the port.
  bool inside_brackets_ = false;
  // Set at the first ':' of the credentials; later colons belong to the password, even after
  // another '@'.
  bool password_token_seen_ = false;
};

bool UrlParser::run() {
  p_ = 0;
  while (true) {
    // The end mark is stepped on as well, because parts such as the path and the query are stored
    // only when their terminator is seen.
    if (!step(at(p_))) return false;
    // Stepping back from the first character wraps p_; it starts again at 0.
    if (p_ == kRestart) {
      p_ = 0;
      continue;
    }
    // The wrapped value has to be handled above, because here it would count as past the end and
    // finish the parse early.
    if (p_ >= in_.size()) return true;
    ++p_;
  }
}

bool UrlParser::failed(const char* why) {
  error = why;
  return false;
}

// Needs a base; the states that call this either check for one or are entered only when there is
// one. Parts that are not named keep what url already has.
void UrlParser::copy_from_base(unsigned parts) {
  if ((parts & kCredentials) != 0) {
    url.username_ = base_->username_;
    url.password_ = base_->password_;
  }
  if ((parts & kHost) != 0) {
    url.host_ = base_->host_;
    // The type travels with the text, because serialize decides by it whether to write "//" and a
    // host at all.
    url.host_type_ = base_->host_type_;
  }
  if ((parts & kPort) != 0) url.port_ = base_->port_;
  if ((parts & kPath) != 0) {
    url.path_ = base_->path_;
    url.opaque_path_ = base_->opaque_path_;
    url.opaque_path_text_ = base_->opaque_path_text_;
  }
  if ((parts & kQuery) != 0) url.query_ = base_->query_;
}

bool UrlParser::set_host(std::string_view text, bool special_host) {
  auto host = url_detail::parse_host(text, special_host);
  if (!host) return failed("invalid host");
  url.host_ = std::move(host->text);
  url.host_type_ = host->type;
  return true;
}

void UrlParser::start_query() {
  // Empty text is not the same as no value: a bare '?' stays in href, and query_state writes
  // through the optional.
  url.query_ = "";
  state_ = State::query;
}

void UrlParser::start_fragment() {
  url.fragment_ = "";
  state_ = State::fragment;
}

void UrlParser::shorten_path() {
  // A lone drive letter stays, so ".." cannot climb above "C:" in a file path. In other cases the
  // last segment goes, and an empty path is left alone.
  if (url.scheme_ == "file" && url.path_.size() == 1 && is_normalized_windows_drive_letter(url.path_[0])) return;
  if (!url.path_.empty()) url.path_.pop_back();
}

// One step of the state machine at p_, which may move p_ back.
bool UrlParser::step(int c) {
  switch (state_) {
    case State::scheme_start: return scheme_start_state(c);
    case State::scheme: return scheme_state(c);
    case State::no_scheme: return no_scheme_state(c);
    case State::special_relative_or_authority: return special_relative_or_authority_state(c);
    case State::path_or_authority: return path_or_authority_state(c);
    case State::relative: return relative_state(c);
    case State::relative_slash: return relative_slash_state(c);
    case State::special_authority_slashes: return special_authority_slashes_state(c);
    case State::special_authority_ignore_slashes: return special_authority_ignore_slashes_state(c);
    case State::authority: return authority_state(c);
    case State::host: return host_state(c);
    case State::port: return port_state(c);
    case State::file: return file_state(c);
    case State::file_slash: return file_slash_state(c);
    case State::file_host: return file_host_state(c);
    case State::path_start: return path_start_state(c);
    case State::path: return path_state(c);
    case State::opaque_path: return opaque_path_state(c);
    case State::query: return query_state(c);
    case State::fragment: return fragment_state(c);
  }
  return true;
}

bool UrlParser::scheme_start_state(int c) {
  if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
    buffer_ += to_lower(static_cast<char>(c));
    state_ = State::scheme;
  } else {
    reconsume(State::no_scheme);
  }
  return true;
}

bool UrlParser::scheme_state(int c) {
  if (c != kEof && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '+' ||
                    c == '-' || c == '.')) {
    buffer_ += to_lower(static_cast<char>(c));
  } else if (c == ':') {
    url.scheme_ = std::move(buffer_);
    buffer_.clear();
    if (url.scheme_ == "file") {
      state_ = State::file;
    } else if (special() && base_ != nullptr && base_->scheme_ == url.scheme_) {
      state_ = State::special_relative_or_authority;
    } else if (special()) {
      state_ = State::special_authority_slashes;
    } else if (!remaining().empty() && remaining()[0] == '/') {
      state_ = State::path_or_authority;
      // Consumes the slash, so the next state sees the character after it: a second slash starts
      // an authority, and anything else belongs to the path.
      ++p_;
    } else {
      url.opaque_path_ = true;
      state_ = State::opaque_path;
    }
  } else {
    buffer_.clear();
    state_ = State::no_scheme;
    // No colon ended the scheme, so what looked like one is ordinary text. For "a/b" the '/' lands
    // here and the input is read again from index 0.
    p_ = kRestart;
  }
  return true;
}

bool UrlParser::no_scheme_state(int c) {
  // An opaque path has no segments to resolve against, so such a base accepts nothing but a new
  // fragment. Empty input fails on it too, as c is then kEof.
  if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return failed("relative URL without a base");
  if (base_->opaque_path_ && c == '#') {
    url.scheme_ = base_->scheme_;
    copy_from_base(kPath | kQuery);
    start_fragment();
  } else if (base_->scheme_ != "file") {
    reconsume(State::relative);
  } else {
    reconsume(State::file);
  }
  return true;
}

bool UrlParser::special_relative_or_authority_state(int c) {
  if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
    state_ = State::special_authority_ignore_slashes;
    ++p_;
  } else {
    reconsume(State::relative);
  }
  return true;
}

bool UrlParser::path_or_authority_state(int c) {
  if (c == '/') {
    state_ = State::authority;
  } else {
    reconsume(State::path);
  }
  return true;
}

bool UrlParser::relative_state(int c) {
  url.scheme_ = base_->scheme_;
  if (is_slash(c)) {
    state_ = State::relative_slash;
    return true;
  }
  // The base's path and query are taken whole, then cut back as the input asks. Against /a/b?q,
  // empty input keeps both, "?x" replaces the query, and "c" drops q and b to give /a/c.
  copy_from_base(kAuthority | kPath | kQuery);
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    url.query_.reset();
    shorten_path();
    reconsume(State::path);
  }
  return true;
}

bool UrlParser::relative_slash_state(int c) {
  if (special() && (c == '/' || c == '\\')) {
    state_ = State::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = State::authority;
  } else {
    // A single leading slash keeps the base's authority but not its path or query, so "/x" against
    // /a/b gives /x.
    copy_from_base(kAuthority);
    reconsume(State::path);
  }
  return true;
}

// Both branches lead to the same state, so the number of slashes does not matter: h is read as the
// host after none, one, two or more.
bool UrlParser::special_authority_slashes_state(int c) {
  if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
    ++p_;
  } else {
    back();
  }
  state_ = State::special_authority_ignore_slashes;
  return true;
}

bool UrlParser::special_authority_ignore_slashes_state(int c) {
  if (c != '/' && c != '\\') {
    reconsume(State::authority);
  }
  return true;
}

// Text is held back in the buffer, because only a later '@' tells whether it was credentials or
// the host.
bool UrlParser::authority_state(int c) {
  if (c == '@') {
    // The earlier '@' turned out to be part of the credentials, so it goes back in encoded form.
    // For "a@b@h" the username is first "a", then "a%40b", and h is left as the host.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char b : buffer_) {
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url.password_ : url.username_, static_cast<unsigned char>(b),
                     EncodeSet::userinfo);
    }
    buffer_.clear();
  } else if (ends_authority(c)) {
    if (at_sign_seen_ && buffer_.empty()) return failed("credentials without a host");
    // Returns to where the buffered text began, so that host_state reads it again. Text at indexes
    // 3 to 5 that ended at 6 gives 6 - (3 + 1) = 2, and the increment in run makes that 3.
    p_ -= buffer_.size() + 1;
    buffer_.clear();
    state_ = State::host;
  } else {
    buffer_ += static_cast<char>(c);
  }
  return true;
}

bool UrlParser::host_state(int c) {
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return failed("empty host");
    if (!set_host(buffer_, special())) return false;
    buffer_.clear();
    state_ = State::port;
  } else if (ends_authority(c)) {
    back();
    if (special() && buffer_.empty()) return failed("empty host");
    // Only a non-special scheme gets this far with an empty host. It is recorded as empty and not
    // as none, so href keeps its "//".
    if (buffer_.empty()) {
      url.host_.clear();
      url.host_type_ = HostType::empty;
    } else if (!set_host(buffer_, special())) {
      return false;
    }
    buffer_.clear();
    state_ = State::path_start;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c);
  }
  return true;
}

bool UrlParser::port_state(int c) {
  if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
    buffer_ += static_cast<char>(c);
  } else if (ends_authority(c)) {
    if (!buffer_.empty()) {
      unsigned long value = 0;
      for (char d : buffer_) {
        value = value * 10 + static_cast<unsigned long>(d - '0');
        // Checked after each digit, so a long run of digits cannot overflow value. Leading zeros
        // are accepted: "0080" gives 80.
        if (value > 65535) return failed("invalid port");
      }
      const auto port = static_cast<std::uint16_t>(value);
      // Dropping the default port here makes h:80 and h equal under http, since both href_ and the
      // origin are built from port_.
      if (default_port(url.scheme_) == port) {
        url.port_.reset();
      } else {
        url.port_ = port;
      }
      buffer_.clear();
    }
    reconsume(State::path_start);
  } else {
    return failed("invalid port");
  }
  return true;
}

bool UrlParser::file_state(int c) {
  url.scheme_ = "file";
  url.host_.clear();
  url.host_type_ = HostType::empty;
  if (c == '/' || c == '\\') {
    state_ = State::file_slash;
  } else if (base_ != nullptr && base_->scheme_ == "file") {
    copy_from_base(kHost | kPath | kQuery);
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != kEof) {
      url.query_.reset();
      // An input with its own drive letter replaces the base's path. Against /C:/a, "D|/x" gives
      // /D:/x, while "b" only replaces the last segment and gives /C:/b.
      if (!starts_with_windows_drive_letter(std::string_view(in_).substr(p_))) {
        shorten_path();
      } else {
        url.path_.clear();
      }
      reconsume(State::path);
    }
  } else {
    reconsume(State::path);
  }
  return true;
}

bool UrlParser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::file_host;
    return true;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    copy_from_base(kHost);
    // A path with one leading slash stays on the base's drive: "/x" against /C:/a gives /C:/x. An
    // input that names a drive itself does not get the base's.
    if (!starts_with_windows_drive_letter(std::string_view(in_).substr(std::min(p_, in_.size()))) &&
        !base_->path_.empty() && is_normalized_windows_drive_letter(base_->path_[0])) {
      url.path_.push_back(base_->path_[0]);
    }
  }
  reconsume(State::path);
  return true;
}

bool UrlParser::file_host_state(int c) {
  if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_ += static_cast<char>(c);
    return true;
  }
  back();
  if (is_windows_drive_letter(buffer_)) {
    // The buffer is kept: it becomes the first path segment.
    state_ = State::path;
    return true;
  }
  if (buffer_.empty()) {
    url.host_.clear();
    url.host_type_ = HostType::empty;
  } else {
    if (!set_host(buffer_, true)) return false;
    // A file URL that names localhost ends up with the same href as one with no host.
    if (url.host_ == "localhost") {
      url.host_.clear();
      url.host_type_ = HostType::empty;
    }
    buffer_.clear();
  }
  state_ = State::path_start;
  return true;
}

bool UrlParser::path_start_state(int c) {
  if (special()) {
    state_ = State::path;
    // At the end of the input this makes path_state see kEof and add an empty segment, which is
    // why a special URL with just a host has the path "/".
    if (c != '/' && c != '\\') back();
  } else if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    // Not reached at kEof, so a non-special URL with just a host keeps an empty path.
    state_ = State::path;
    if (c != '/') back();
  }
  return true;
}

bool UrlParser::path_state(int c) {
  const bool slash = is_slash(c);
  if (c != kEof && !slash && c != '?' && c != '#') {
    append_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::path);
    return true;
  }
  if (is_double_dot(buffer_)) {
    shorten_path();
    // A dot segment at the end leaves a trailing slash: for /a/b/.. the path shrinks to "a" and
    // gains an empty segment, giving /a/. When a slash follows, the next segment takes that place.
    if (!slash) url.path_.emplace_back();
  } else if (is_single_dot(buffer_) && !slash) {
    url.path_.emplace_back();
  } else if (!is_single_dot(buffer_)) {
    // Only the first segment of a file path can be a drive. "C|" is stored as "C:", the form that
    // shorten_path and file_slash_state test for.
    if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
    url.path_.push_back(std::move(buffer_));
  }
  buffer_.clear();
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  }
  return true;
}

bool UrlParser::opaque_path_state(int c) {
  if (c == '?' || c == '#') {
    // Spaces before a query or fragment would not survive a round trip.
    while (!url.opaque_path_text_.empty() && url.opaque_path_text_.back() == ' ') url.opaque_path_text_.pop_back();
    if (c == '?') {
      start_query();
    } else {
      start_fragment();
    }
  } else if (c != kEof) {
    append_encoded(url.opaque_path_text_, static_cast<unsigned char>(c), EncodeSet::c0_control);
  }
  return true;
}

bool UrlParser::query_state(int c) {
  if (c == '#' || c == kEof) {
    // The raw query is encoded in one go, with a set that depends on the scheme. The optional
    // holds a value here, because start_query is the only way into this state.
    append_encoded(*url.query_, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
    buffer_.clear();
    if (c == '#') start_fragment();
  } else {
    buffer_ += static_cast<char>(c);
  }
  return true;
}

bool UrlParser::fragment_state(int c) {
  if (c != kEof) append_encoded(*url.fragment_, static_cast<unsigned char>(c), EncodeSet::fragment);
  return true;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  UrlParser parser(clean_input(input), base);
  if (!parser.run()) return fail(std::string("invalid URL: ") + parser.error);
  // href_ has to be built before the Url is handed out, as href() and operator== read nothing
  // else.
  parser.url.serialize();
  return std::move(parser.url);
}

void Url::serialize() {
  href_ = scheme_;
  href_ += ':';
  if (host_type_ != HostType::none) {
    href_ += "//";
    if (!username_.empty() || !password_.empty()) {
      href_ += username_;
      if (!password_.empty()) href_ += ":" + password_;
      href_ += '@';
    }
    href_ += host_;
    if (port_) href_ += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Without the "/." a path whose first segment is empty would start with "//" and be read back
    // as an authority. Segments "" and "x" are written as "/.//x".
    href_ += "/.";
  }
  href_ += pathname();
  if (query_) href_ += "?" + *query_;
  if (fragment_) href_ += "#" + *fragment_;
}

std::string Url::host() const {
  if (host_type_ == HostType::none) return "";
  return port_ ? host_ + ":" + std::to_string(*port_) : host_;
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
  if (opaque_path_) return opaque_path_text_;
  std::string out;
  // Each segment brings its own leading slash, so an empty last segment shows as a trailing slash,
  // and no segments give "".
  for (const auto& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

// A bare '?' gives "" here, although href keeps it.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

bool Url::is_special() const { return special_scheme(scheme_); }

Origin Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL carries its creator's origin in its path.
    auto inner = Url::parse(pathname());
    // Only http and https are accepted inside, so the recursion stops after one level. A path that
    // does not parse, or has another scheme, gives an opaque origin.
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return Origin{};
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    return Origin{false, scheme_, host_, port_};
  }
  // "file" and the non-special schemes other than blob end here with an opaque origin.
  return Origin{};
}

std::string Origin::serialize() const {
  if (opaque) return "null";
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

bool Origin::same_origin(const Origin& other) const {
  // Opaque origins fail even against themselves, so two equal file URLs are not same-origin.
  return !opaque && !other.opaque && scheme == other.scheme && host == other.host && port == other.port;
}

bool same_origin(const Url& a, const Url& b) { return a.origin().same_origin(b.origin()); }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return s.port;
  }
  return std::nullopt;
}

}  // namespace norla
