/*
 * Copies a libsoup cookie list into the shell's records, in list order, without freeing or
 * changing it; a null list gives an empty vector.
 */
#include "shell/gtk/cookies.h"

#include <libsoup/soup.h>

namespace norla::shell::gtk {

std::vector<Cookie> cookies_from(const GList* soup_cookies) {
  std::vector<Cookie> cookies;
  for (const GList* item = soup_cookies; item != nullptr; item = item->next) {
    auto* soup = static_cast<SoupCookie*>(item->data);
    Cookie c;
    c.name = soup_cookie_get_name(soup);
    c.value = soup_cookie_get_value(soup);
    c.domain = soup_cookie_get_domain(soup);
    c.path = soup_cookie_get_path(soup);
    c.secure = soup_cookie_get_secure(soup) != FALSE;
    c.http_only = soup_cookie_get_http_only(soup) != FALSE;
    // A session cookie has no expiry date, so `expires` stays as constructed; otherwise it holds
    // Unix seconds.
    if (GDateTime* expires = soup_cookie_get_expires(soup)) c.expires = g_date_time_to_unix(expires);
    cookies.push_back(std::move(c));
  }
  return cookies;
}

}  // namespace norla::shell::gtk
