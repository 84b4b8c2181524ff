/*
 * Decides whether a page may call a native command. The caller is classed once as local or not, a
 * matching denial ends the decision, and only then are the allowed grants filtered by origin and
 * label. The pointers returned lead into the ResolvedGrants passed in, which must outlive them
 * unchanged.
 */
#include "shell/permissions.h"

namespace norla::shell {

namespace {

bool origin_matches(const GrantOrigin& grant, bool call_is_local, const Url* page) {
  if (grant.local) return call_is_local;
  // A local page never matches a remote pattern, even one that would fit its URL.
  if (call_is_local || !page || !grant.pattern) return false;
  return grant.pattern->matches(*page);
}

// One match on either label is enough; a grant with both lists empty admits no window.
bool label_matches(const CommandGrant& g, std::string_view window, std::string_view webview) {
  for (const auto& p : g.window_patterns)
    if (p.matches(window)) return true;
  for (const auto& p : g.webview_patterns)
    if (p.matches(webview)) return true;
  return false;
}

}  // namespace

std::vector<const CommandGrant*> allowed_grants(const ResolvedGrants& grants, const CommandCall& call,
                                                const Url& local_origin) {
  // Compared part by part: the local scheme is not a special one, so its
  // origin in the URL standard's sense is opaque.
  const bool local = call.page && call.page->scheme() == local_origin.scheme() &&
                     call.page->host() == local_origin.host() && call.page->port() == local_origin.port();

  if (auto it = grants.denied.find(std::string(call.command)); it != grants.denied.end()) {
    // A denial is matched by origin alone, whatever labels the call carries.
    for (const auto& g : it->second)
      if (origin_matches(g.origin, local, call.page)) return {};
  }

  std::vector<const CommandGrant*> out;
  auto it = grants.allowed.find(std::string(call.command));
  if (it == grants.allowed.end()) return out;
  for (const auto& g : it->second) {
    if (origin_matches(g.origin, local, call.page) && label_matches(g, call.window_label, call.webview_label)) {
      out.push_back(&g);
    }
  }
  return out;
}

std::string refusal_message(std::string_view command) {
  return std::string(command) + " not allowed: no grant admits this page, window and command";
}

}  // namespace norla::shell
