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
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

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
  if (!url_detail::is_valid_utf8(out)) out = url_detail::to_valid_utf8(out);
  return out;
}

enum class State {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative, relative_slash,
  special_authority_slashes, special_authority_ignore_slashes, authority, host, port, file, file_slash, file_host,
  path_start, path, opaque_path, query, fragment,
};

}  // namespace

class UrlParser {
 public:
  UrlParser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  bool run();
  Url url;
  const char* error = "";

 private:
  static constexpr int kEof = -1;
  static constexpr std::size_t kRestart = static_cast<std::size_t>(-1);
  bool failed(const char* why);
  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof; }
  std::string_view remaining() const { return p_ + 1 < in_.size() ? std::string_view(in_).substr(p_ + 1) : ""; }
  bool special() const { return special_scheme(url.scheme_); }
  void shorten_path();
  bool step(int c);

  std::string in_;
  const Url* base_;
  State state_ = State::scheme_start;
  std::size_t p_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

void UrlParser::shorten_path() {
  if (url.scheme_ == "file" && url.path_.size() == 1 && is_normalized_windows_drive_letter(url.path_[0])) return;
  if (!url.path_.empty()) url.path_.pop_back();
}

bool UrlParser::run() {
  p_ = 0;
  while (true) {
    if (!step(at(p_))) return false;
    // Stepping back from the first character wraps p_; it starts again at 0.
    if (p_ == kRestart) {
      p_ = 0;
      continue;
    }
    if (p_ >= in_.size()) return true;
    ++p_;
  }
}

bool UrlParser::failed(const char* why) {
  error = why;
  return false;
}

// One step of the state machine at p_, which may move p_ back.
bool UrlParser::step(int c) {
  auto back = [this] { --p_; };  // p_ == 0 wraps to kRestart
  const bool slash_like = c == '/' || (special() && c == '\\');
  const bool authority_end = c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  switch (state_) {
    case State::scheme_start:
      if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
        buffer_ += to_lower(static_cast<char>(c));
        state_ = State::scheme;
      } else {
        state_ = State::no_scheme;
        back();
      }
      return true;

    case State::scheme:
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
          ++p_;
        } else {
          url.opaque_path_ = true;
          state_ = State::opaque_path;
        }
      } else {
        buffer_.clear();
        state_ = State::no_scheme;
        p_ = kRestart;
      }
      return true;

    case State::no_scheme:
      if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return failed("relative URL without a base");
      if (base_->opaque_path_ && c == '#') {
        url.scheme_ = base_->scheme_;
        url.opaque_path_ = true;
        url.opaque_path_text_ = base_->opaque_path_text_;
        url.query_ = base_->query_;
        url.fragment_ = "";
        state_ = State::fragment;
      } else if (base_->scheme_ != "file") {
        state_ = State::relative;
        back();
      } else {
        state_ = State::file;
        back();
      }
      return true;

    case State::special_relative_or_authority:
      if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
        state_ = State::special_authority_ignore_slashes;
        ++p_;
      } else {
        state_ = State::relative;
        back();
      }
      return true;

    case State::path_or_authority:
      if (c == '/') {
        state_ = State::authority;
      } else {
        state_ = State::path;
        back();
      }
      return true;

    case State::relative:
      url.scheme_ = base_->scheme_;
      if (c == '/' || (special() && c == '\\')) {
        state_ = State::relative_slash;
      } else {
        url.username_ = base_->username_;
        url.password_ = base_->password_;
        url.host_ = base_->host_;
        url.host_type_ = base_->host_type_;
        url.port_ = base_->port_;
        url.path_ = base_->path_;
        url.query_ = base_->query_;
        if (c == '?') {
          url.query_ = "";
          state_ = State::query;
        } else if (c == '#') {
          url.fragment_ = "";
          state_ = State::fragment;
        } else if (c != kEof) {
          url.query_.reset();
          shorten_path();
          state_ = State::path;
          back();
        }
      }
      return true;

    case State::relative_slash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        state_ = State::authority;
      } else {
        url.username_ = base_->username_;
        url.password_ = base_->password_;
        url.host_ = base_->host_;
        url.host_type_ = base_->host_type_;
        url.port_ = base_->port_;
        state_ = State::path;
        back();
      }
      return true;

    case State::special_authority_slashes:
      if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
        ++p_;
      } else {
        back();
      }
      state_ = State::special_authority_ignore_slashes;
      return true;

    case State::special_authority_ignore_slashes:
      if (c != '/' && c != '\\') {
        state_ = State::authority;
        back();
      }
      return true;

    case State::authority:
      if (c == '@') {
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
      } else if (authority_end) {
        if (at_sign_seen_ && buffer_.empty()) return failed("credentials without a host");
        p_ -= buffer_.size() + 1;
        buffer_.clear();
        state_ = State::host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::host:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return failed("empty host");
        auto host = url_detail::parse_host(buffer_, special());
        if (!host) return failed("invalid host");
        url.host_ = std::move(host->text);
        url.host_type_ = host->type;
        buffer_.clear();
        state_ = State::port;
      } else if (authority_end) {
        back();
        if (special() && buffer_.empty()) return failed("empty host");
        if (buffer_.empty()) {
          url.host_.clear();
          url.host_type_ = HostType::empty;
        } else {
          auto host = url_detail::parse_host(buffer_, special());
          if (!host) return failed("invalid host");
          url.host_ = std::move(host->text);
          url.host_type_ = host->type;
        }
        buffer_.clear();
        state_ = State::path_start;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::port:
      if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
        buffer_ += static_cast<char>(c);
      } else if (authority_end) {
        if (!buffer_.empty()) {
          unsigned long value = 0;
          for (char d : buffer_) {
            value = value * 10 + static_cast<unsigned long>(d - '0');
            if (value > 65535) return failed("invalid port");
          }
          const auto port = static_cast<std::uint16_t>(value);
          if (default_port(url.scheme_) == port) {
            url.port_.reset();
          } else {
            url.port_ = port;
          }
          buffer_.clear();
        }
        state_ = State::path_start;
        back();
      } else {
        return failed("invalid port");
      }
      return true;

    case State::file:
      url.scheme_ = "file";
      url.host_.clear();
      url.host_type_ = HostType::empty;
      if (c == '/' || c == '\\') {
        state_ = State::file_slash;
      } else if (base_ != nullptr && base_->scheme_ == "file") {
        url.host_ = base_->host_;
        url.host_type_ = base_->host_type_;
        url.path_ = base_->path_;
        url.query_ = base_->query_;
        if (c == '?') {
          url.query_ = "";
          state_ = State::query;
        } else if (c == '#') {
          url.fragment_ = "";
          state_ = State::fragment;
        } else if (c != kEof) {
          url.query_.reset();
          if (!starts_with_windows_drive_letter(std::string_view(in_).substr(p_))) {
            shorten_path();
          } else {
            url.path_.clear();
          }
          state_ = State::path;
          back();
        }
      } else {
        state_ = State::path;
        back();
      }
      return true;

    case State::file_slash:
      if (c == '/' || c == '\\') {
        state_ = State::file_host;
      } else {
        if (base_ != nullptr && base_->scheme_ == "file") {
          url.host_ = base_->host_;
          url.host_type_ = base_->host_type_;
          if (!starts_with_windows_drive_letter(std::string_view(in_).substr(std::min(p_, in_.size()))) &&
              !base_->path_.empty() && is_normalized_windows_drive_letter(base_->path_[0])) {
            url.path_.push_back(base_->path_[0]);
          }
        }
        state_ = State::path;
        back();
      }
      return true;

    case State::file_host:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        back();
        if (is_windows_drive_letter(buffer_)) {
          // The buffer is kept: it becomes the first path segment.
          state_ = State::path;
        } else if (buffer_.empty()) {
          url.host_.clear();
          url.host_type_ = HostType::empty;
          state_ = State::path_start;
        } else {
          auto host = url_detail::parse_host(buffer_, true);
          if (!host) return failed("invalid host");
          if (host->text == "localhost") {
            url.host_.clear();
            url.host_type_ = HostType::empty;
          } else {
            url.host_ = std::move(host->text);
            url.host_type_ = host->type;
          }
          buffer_.clear();
          state_ = State::path_start;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::path_start:
      if (special()) {
        state_ = State::path;
        if (c != '/' && c != '\\') back();
      } else if (c == '?') {
        url.query_ = "";
        state_ = State::query;
      } else if (c == '#') {
        url.fragment_ = "";
        state_ = State::fragment;
      } else if (c != kEof) {
        state_ = State::path;
        if (c != '/') back();
      }
      return true;

    case State::path:
      if (c == kEof || slash_like || c == '?' || c == '#') {
        if (is_double_dot(buffer_)) {
          shorten_path();
          if (!slash_like) url.path_.emplace_back();
        } else if (is_single_dot(buffer_) && !slash_like) {
          url.path_.emplace_back();
        } else if (!is_single_dot(buffer_)) {
          if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
          url.path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
          url.query_ = "";
          state_ = State::query;
        } else if (c == '#') {
          url.fragment_ = "";
          state_ = State::fragment;
        }
      } else {
        append_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::path);
      }
      return true;

    case State::opaque_path:
      if (c == '?' || c == '#') {
        // Spaces before a query or fragment would not survive a round trip.
        while (!url.opaque_path_text_.empty() && url.opaque_path_text_.back() == ' ') url.opaque_path_text_.pop_back();
        if (c == '?') {
          url.query_ = "";
          state_ = State::query;
        } else {
          url.fragment_ = "";
          state_ = State::fragment;
        }
      } else if (c != kEof) {
        append_encoded(url.opaque_path_text_, static_cast<unsigned char>(c), EncodeSet::c0_control);
      }
      return true;

    case State::query:
      if (c == '#' || c == kEof) {
        append_encoded(*url.query_, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
        buffer_.clear();
        if (c == '#') {
          url.fragment_ = "";
          state_ = State::fragment;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::fragment:
      if (c != kEof) append_encoded(*url.fragment_, static_cast<unsigned char>(c), EncodeSet::fragment);
      return true;
  }
  return true;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  UrlParser parser(clean_input(input), base);
  if (!parser.run()) return fail(std::string("invalid URL: ") + parser.error);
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
  for (const auto& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

bool Url::is_special() const { return special_scheme(scheme_); }

Origin Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL carries its creator's origin in its path.
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return Origin{};
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    return Origin{false, scheme_, host_, port_};
  }
  return Origin{};
}

std::string Origin::serialize() const {
  if (opaque) return "null";
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

bool Origin::same_origin(const Origin& other) const {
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
