/*
 * Turns grant patterns for URLs and glob patterns for labels into small compiled objects and tests
 * candidates against them. Both compile functions reject unsupported forms with an error, so the
 * matchers work on checked fields and report no errors. A URL pattern is split by hand into
 * scheme, authority and path; its wildcards are taken off, and the remainder goes through
 * Url::parse. Matching then compares values that the same parser produced on both sides.
 */
#include "support/url_pattern.h"

#include <string>
#include <string_view>

namespace norla {
namespace {

tl::unexpected<Error> refuse(std::string_view pattern, std::string_view why) {
  return fail("unsupported URL pattern \"" + std::string(pattern) + "\": " + std::string(why));
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view pattern) {
  const auto separator = pattern.find("://");
  if (separator == std::string_view::npos || separator == 0) return refuse(pattern, "no scheme");
  const std::string_view scheme = pattern.substr(0, separator);
  std::string_view rest = pattern.substr(separator + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) return refuse(pattern, "query or fragment");

  // Without a slash, substr(0, npos) takes the whole rest as the authority and the path counts as
  // empty.
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  if (path != "" && path != "/" && path != "/*") return refuse(pattern, "only any path is supported");
  if (authority.find('@') != std::string_view::npos) return refuse(pattern, "credentials");

  // Both supported wildcards are cut off the authority here, so the later search for '*' can treat
  // one that remains as an error.
  UrlPattern compiled;
  if (authority.substr(0, 2) == "*.") {
    compiled.subdomains_ = true;
    authority.remove_prefix(2);
  }
  // The port follows the last colon, outside an IPv6 literal's brackets.
  const auto bracket = authority.rfind(']');
  // In "[::1]:8080" the last colon (5) lies after the bracket (4) and starts a port; in "[::1]" it
  // is at 2, inside the literal. For "localhost:*" the authority shrinks to "localhost", since the
  // URL parser is not given a "*" port.
  const auto colon = authority.rfind(':');
  std::string_view host = authority;
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    if (authority.substr(colon + 1) == "*") {
      compiled.any_port_ = true;
      authority = host;
    }
  }
  if (host.empty()) return refuse(pattern, "no host");
  if (authority.find('*') != std::string_view::npos) return refuse(pattern, "wildcard inside the host or port");

  const auto url = Url::parse(std::string(scheme) + "://" + std::string(authority) + "/");
  if (!url) return refuse(pattern, url.error().message);
  if (!url->is_special() || url->scheme() == "file") return refuse(pattern, "scheme without a network host");
  const HostType type = url->host_type();
  // "*." before an address stands but matches nothing: no host has labels
  // in front of an address.
  compiled.never_ = compiled.subdomains_ && type != HostType::domain;
  compiled.scheme_ = url->scheme();
  compiled.host_ = url->hostname();
  compiled.port_ = url->port_number();
  return compiled;
}

bool UrlPattern::matches(const Url& url) const {
  if (never_) return false;
  if (url.scheme() != scheme_) return false;
  if (!any_port_ && url.port_number() != port_) return false;
  const std::string& host = url.hostname();
  // With host_ "a.test" (6), "x.a.test" (8) passes: 8 > 7 and the character at 8 - 6 - 1 = 1 is a
  // dot. "bxa.test" has 'x' there and fails.
  if (!subdomains_) return host == host_;
  // One or more labels, then a dot, then the host.
  return host.size() > host_.size() + 1 && ends_with(host, host_) && host[host.size() - host_.size() - 1] == '.';
}

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  // Classes, alternatives and escapes are not used by any grant.
  if (pattern.find_first_of("[]{}\\") != std::string_view::npos) {
    return fail("unsupported glob pattern \"" + std::string(pattern) + "\"");
  }
  GlobPattern compiled;
  compiled.pattern_ = pattern;
  return compiled;
}

namespace {
// The index after the UTF-8 code point that starts at i.
std::size_t next_code_point(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0U) == 0x80) ++i;
  return i;
}
}  // namespace

// Greedy matching that backtracks to the latest star. For "a*c" on "abcc", the star first takes
// nothing, then "b", then "bc", after which the last "c" ends both strings.
bool GlobPattern::matches(std::string_view text) const {
  const std::string_view p = pattern_;
  std::size_t pi = 0, ti = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (ti < text.size()) {
    if (pi < p.size() && p[pi] == '?') {
      ++pi;
      ti = next_code_point(text, ti);
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ti;
    } else if (pi < p.size() && p[pi] == text[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      // Let the last star take one more character and try again.
      pi = star + 1;
      resume = next_code_point(text, resume);
      ti = resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Trailing stars match nothing; other pattern characters left over mean the text was too short.
  return pi == p.size();
}

}  // namespace norla
