// URLs parsed and serialized the way browsers do (WHATWG URL), so that the
// navigation and origin decisions made here agree with the web view's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace norla {

// An origin: a (scheme, host, port) tuple, or opaque. The port is empty when
// it is the scheme's default, so https://h:443 and https://h are one origin.
struct Origin {
  bool opaque = true;
  std::string scheme;
  std::string host;  // serialized: "example.com", "127.0.0.1", "[::1]"
  std::optional<std::uint16_t> port;

  // "https://h", "http://h:8080", or "null" when opaque.
  std::string serialize() const;
  // Tuple origins compare by value; an opaque origin equals no other origin.
  bool same_origin(const Origin& other) const;
};

enum class HostType : std::uint8_t { none, empty, domain, ipv4, ipv6, opaque };

class Url {
 public:
  // Parses input, resolved against base when given. The error says what is
  // wrong ("invalid URL: invalid host"); it never quotes the input.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }
  std::string protocol() const { return scheme_ + ":"; }  // "https:"
  const std::string& scheme() const { return scheme_; }   // "https"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;                                // "h:8080"; "" without a host
  const std::string& hostname() const { return host_; }   // "h"; "" without a host
  std::string port() const;                                // "" when default or none
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::string pathname() const;
  std::string search() const;  // "?q" or ""
  std::string hash() const;    // "#f" or ""

  HostType host_type() const { return host_type_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;
  Origin origin() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlParser;
  void serialize();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;  // serialized host, meaningful unless host_type_ is none
  HostType host_type_ = HostType::none;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_path_text_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

// Both URLs have tuple origins and those are equal.
bool same_origin(const Url& a, const Url& b);

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80,
// "wss" 443, "ftp" 21); none for "file" and every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace norla
