#include "support/url_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace norla {
namespace {

struct Case {
  const char* pattern;
  const char* url;
  bool matches;
};

// The grants' four remote patterns for a site on norla.app, and the
// development site's host with its port.
const Case kCases[] = {
    {"https://norla.app/*", "https://norla.app/", true},
    {"https://norla.app/*", "https://norla.app/inbox/42?tab=all#top", true},
    {"https://norla.app/*", "https://NORLA.app:443/x", true},
    {"https://norla.app/*", "https://user:secret@norla.app/", true},
    {"https://norla.app/*", "http://norla.app/", false},
    {"https://norla.app/*", "https://norla.app:8443/", false},
    {"https://norla.app/*", "https://www.norla.app/", false},
    {"https://norla.app/*", "https://evilnorla.app/", false},
    {"https://norla.app/*", "https://norla.app.evil.com/", false},
    {"https://norla.app/*", "https://norla.app@evil.com/", false},
    {"https://norla.app/*", "https://evil.com/?https://norla.app/", false},
    {"https://norla.app/*", "wss://norla.app/", false},
    {"https://*.norla.app/*", "https://www.norla.app/a", true},
    {"https://*.norla.app/*", "https://a.b.c.norla.app/", true},
    {"https://*.norla.app/*", "https://norla.app/", false},
    {"https://*.norla.app/*", "https://evilnorla.app/", false},
    {"https://*.norla.app/*", "https://www.evilnorla.app/", false},
    {"https://*.norla.app/*", "http://www.norla.app/", false},
    {"https://*.norla.app/*", "https://www.norla.app:444/", false},
    {"http://localhost:*/*", "http://localhost:5173/src/main.ts", true},
    {"http://localhost:*/*", "http://localhost/", true},
    {"http://localhost:*/*", "http://LOCALHOST:80/", true},
    {"http://localhost:*/*", "https://localhost:5173/", false},
    {"http://localhost:*/*", "http://localhost.evil.com:5173/", false},
    {"http://localhost:*/*", "http://127.0.0.1:5173/", false},
    {"http://127.0.0.1:*/*", "http://127.0.0.1/", true},
    {"http://127.0.0.1:*/*", "http://127.0.0.1:3000/x", true},
    {"http://127.0.0.1:*/*", "http://2130706433:3000/", true},  // the same address, in one number
    {"http://127.0.0.1:*/*", "http://127.0.0.2/", false},
    {"http://127.0.0.1:*/*", "https://127.0.0.1/", false},
    {"https://127.0.0.1:8443/*", "https://127.0.0.1:8443/", true},
    {"https://127.0.0.1:8443/*", "https://127.0.0.1/", false},
    {"https://127.0.0.1:8443/*", "https://127.0.0.1:8444/", false},
    {"https://norla.app", "https://norla.app/deep/path?q#f", true},
    {"https://norla.app/", "https://norla.app/deep/path", true},
    {"https://norla.app:443/*", "https://norla.app/", true},
    {"http://[::1]:*/*", "http://[0:0::1]:8080/", true},
};

TEST(UrlPattern, MatchesTheGrantForms) {
  for (const auto& c : kCases) {
    const auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " against " << c.url;
  }
}

TEST(UrlPattern, RefusesOtherForms) {
  for (const char* text : {
           "norla.app/*",               // no scheme
           "*://norla.app/*",           // wildcard scheme
           "https://*/*",               // any host
           "https://www.*.app/*",       // wildcard inside the host
           "https://*norla.app/*",      // "*" without the dot
           "https://norla.app:8*/*",    // partial port wildcard
           "https://norla.app/app/*",   // a path of its own
           "https://norla.app/*?x=1",   // a query
           "https://norla.app/*#top",   // a fragment
           "https://user@norla.app/*",  // credentials
           "https:///*",                // no host
           "https://exa mple.com/*",    // not a host
           "https://norla.app:99999/*", // not a port
           "file:///*",                 // no network host
           "foo://norla.app/*",         // not a web scheme
       }) {
    const auto pattern = UrlPattern::compile(text);
    EXPECT_FALSE(pattern) << text;
    if (!pattern) {
      EXPECT_NE(pattern.error().message.find(text), std::string::npos) << pattern.error().message;
    }
  }
}

// A development site on an address has no subdomains: the pattern stands
// but nothing matches it.
TEST(UrlPattern, SubdomainsOfAnAddressMatchNothing) {
  const auto pattern = UrlPattern::compile("https://*.127.0.0.1:8443/*");
  ASSERT_TRUE(pattern);
  for (const char* text : {"https://127.0.0.1:8443/", "https://1.127.0.0.1:8443/", "https://a.127.0.0.1:8443/"}) {
    const auto url = Url::parse(text);
    if (url) {
      EXPECT_FALSE(pattern->matches(*url)) << text;
    }
  }
}

TEST(GlobPattern, MatchesLabels) {
  struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
  };
  for (const auto& c : std::initializer_list<GlobCase>{
           {"main", "main", true},
           {"main", "Main", false},
           {"main", "main2", false},
           {"main", "mai", false},
           {"main", "", false},
           {"*", "", true},
           {"*", "anything", true},
           {"ma*", "main", true},
           {"*in", "main", true},
           {"m*n", "mn", true},
           {"m*n", "main-window", false},
           {"*-*-*", "a-b-c-d", true},
           {"m?in", "main", true},
           {"m?in", "min", false},
           {"?", "é", true},  // one character, two bytes
           {"a*b*c", "aXbYbZc", true},
           {"a*b*c", "aXbYbZ", false},
       }) {
    const auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " against " << c.text;
  }
  EXPECT_FALSE(GlobPattern::compile("win[12]"));
}

}  // namespace
}  // namespace norla
