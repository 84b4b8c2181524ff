/*
 * Lets the window's own callbacks decide which pages a web view may load and which new windows it
 * may open. Two signal handlers share one ViewPolicy: decide-policy asks the callbacks and notes
 * an allowed new window, and create uses up that note before it makes the popup. Without a
 * callback the request is allowed; with one, an address that does not parse is refused.
 */
#include "shell/gtk/view_policy.h"

#include <string>

#include <webkit2/webkit2.h>

#include "shell/gtk/glib_ownership.h"
#include "shell/gtk/popups.h"
#include "shell/gtk/webview_window.h"
#include "support/url.h"

namespace norla::shell::gtk {
namespace {

// The weak pointer lets the signal handlers outlast the window without keeping it alive.
struct ViewPolicy {
  std::weak_ptr<GtkWebviewWindow> window;
  std::string approved_new_window;  // a NEW_WINDOW_ACTION already allowed; "create" follows for it
};
using SharedPolicy = std::shared_ptr<ViewPolicy>;

ViewPolicy& policy_of(gpointer data) { return **static_cast<SharedPolicy*>(data); }

// Never returns an empty string, so an empty approved_new_window can only mean that no approval is
// waiting.
std::string uri_of(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr && *uri != '\0' ? uri : "about:blank";
}

Decision navigation(const GtkWebviewWindow& w, WebKitNavigationAction* action) {
  if (!w.options().on_navigation) return Decision::Allow;
  auto url = Url::parse(uri_of(action));
  if (!url) return Decision::Deny;
  // WebKitGTK does not say which frame navigates.
  NavigationRequest request;
  request.is_main_frame = std::nullopt;
  request.is_user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  return w.options().on_navigation(*url, request);
}

Decision new_window(const GtkWebviewWindow& w, const std::string& uri) {
  if (!w.options().on_new_window) return Decision::Allow;
  auto url = Url::parse(uri);
  if (!url) return Decision::Deny;
  return w.options().on_new_window(*url, NewWindowFeatures{});
}

// TRUE tells WebKit the decision was made here, so use or ignore must have been called first;
// FALSE leaves it to WebKit, also when the window is gone.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  ViewPolicy& policy = policy_of(data);
  auto w = policy.window.lock();
  if (!w) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    if (navigation(*w, webkit_navigation_policy_decision_get_navigation_action(nav)) == Decision::Allow)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    std::string uri = uri_of(webkit_navigation_policy_decision_get_navigation_action(nav));
    if (new_window(*w, uri) == Decision::Allow) {
      // WebKit follows an allowed request with "create"; it is not asked twice.
      policy.approved_new_window = uri;
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  return FALSE;  // responses: WebKit's own choice between showing and downloading
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  ViewPolicy& policy = policy_of(data);
  auto w = policy.window.lock();
  if (!w) return nullptr;
  std::string uri = uri_of(action);
  // An approval counts for one create with exactly the same address, and is cleared even on a
  // mismatch: after an approval for A, a create for B asks about B, and a later create for A asks
  // again.
  bool approved = !policy.approved_new_window.empty() && policy.approved_new_window == uri;
  policy.approved_new_window.clear();
  if (!approved && new_window(*w, uri) == Decision::Deny) return nullptr;
  return make_popup(view, w);
}

}  // namespace

// Each handler gets its own heap-allocated shared pointer to the same state, so either can be
// released first.
void connect_view_policy(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& owner) {
  auto policy = std::make_shared<ViewPolicy>(ViewPolicy{owner, {}});
  connect_owning(view, "decide-policy", G_CALLBACK(on_decide_policy), new SharedPolicy(policy));
  connect_owning(view, "create", G_CALLBACK(on_create), new SharedPolicy(policy));
}

}  // namespace norla::shell::gtk
