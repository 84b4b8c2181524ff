/*
 * Checks the copy of a libsoup cookie list into plain Cookie values, field by field and in list
 * order.
 */
#include "shell/gtk/cookies.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

namespace norla::shell::gtk {
namespace {

// Each field as the store holds it; a cookie without an expiry is a session
// cookie and has none.
TEST(CookiesFrom, CopiesEveryFieldOfEachCookieInOrder) {
  // A maximum age of -1 makes a session cookie, one without an expiry.
  SoupCookie* session = soup_cookie_new("sid", "a=b; c", ".norla.app", "/", -1);
  soup_cookie_set_secure(session, TRUE);
  soup_cookie_set_http_only(session, TRUE);
  SoupCookie* lasting = soup_cookie_new("theme", "", "norla.app", "/app", -1);
  GDateTime* expires = g_date_time_new_from_unix_utc(1893456000);
  soup_cookie_set_expires(lasting, expires);
  // The cookie keeps its own hold on the time, so the local reference can go.
  g_date_time_unref(expires);
  GList* list = g_list_append(g_list_append(nullptr, session), lasting);

  std::vector<Cookie> cookies = cookies_from(list);
  // Freed before the checks, so the copies must own their strings and not point into the list.
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));

  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0].name, "sid");
  EXPECT_EQ(cookies[0].value, "a=b; c");
  EXPECT_EQ(cookies[0].domain, ".norla.app");
  EXPECT_EQ(cookies[0].path, "/");
  EXPECT_TRUE(cookies[0].secure);
  EXPECT_TRUE(cookies[0].http_only);
  EXPECT_FALSE(cookies[0].expires);
  EXPECT_EQ(cookies[1].name, "theme");
  EXPECT_EQ(cookies[1].value, "");
  EXPECT_EQ(cookies[1].domain, "norla.app");
  EXPECT_EQ(cookies[1].path, "/app");
  EXPECT_FALSE(cookies[1].secure);
  EXPECT_FALSE(cookies[1].http_only);
  EXPECT_EQ(cookies[1].expires, 1893456000);
}

// GLib represents an empty list by a null pointer, so null is ordinary input here.
TEST(CookiesFrom, NoCookiesGiveAnEmptyList) { EXPECT_TRUE(cookies_from(nullptr).empty()); }

}  // namespace
}  // namespace norla::shell::gtk
