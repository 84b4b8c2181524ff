/*
 * Pins down the catalogue of permissions by totals and by samples. The first test walks through
 * every module, adds up its contents and checks what holds for all of them. The second looks at
 * single entries: the usual pairing of an allow and a deny permission with one command, and the
 * places that depart from it. A change to the catalogue therefore usually means changing the
 * totals as well as a sample.
 */
#include <gtest/gtest.h>

#include "config/permission_catalogue.h"

namespace norla::config {
namespace {

using Strings = std::vector<std::string>;

TEST(PermissionCatalogue, Sizes) {
  auto c = permission_catalogue();
  Strings names;
  std::size_t permissions = 0, members = 0, sets = 0;
  for (const auto& [name, m] : c) {
    names.push_back(name);
    permissions += m.permissions.size();
    // Must stop the test on failure, since the lines below dereference the default set.
    ASSERT_TRUE(m.default_set) << name;
    members += m.default_set->members.size();
    // The default set counts as one and the other sets must be empty, so the total of 14 equals
    // the number of modules.
    sets += 1 + m.sets.size();
    EXPECT_FALSE(m.global_scope_schema) << name;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      EXPECT_FALSE(p.description);
      EXPECT_FALSE(p.denied_scope || p.platforms || p.permission_version) << id;
    }
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_TRUE(m.sets.empty());
  }
  // Compared in iteration order, so a new module's name has to go in at its place and not at the
  // end.
  EXPECT_EQ(names, (Strings{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                            "core:resources", "core:tray", "core:webview", "core:window", "dialog", "opener",
                            "updater", "window-state"}));
  EXPECT_EQ(permissions, 375u);
  EXPECT_EQ(members, 119u);
  EXPECT_EQ(sets, 14u);
}

TEST(PermissionCatalogue, NamingRuleAndExceptions) {
  auto c = permission_catalogue();
  // The usual rule: the identifier's dashes become underscores in the command, and the command
  // stands in only one of the two lists.
  const auto& w = c.at("core:window").permissions;
  EXPECT_EQ(w.at("allow-set-background-color").allowed_commands, Strings{"set_background_color"});
  EXPECT_TRUE(w.at("allow-set-background-color").denied_commands.empty());
  EXPECT_FALSE(w.at("allow-set-background-color").allowed_scope);
  EXPECT_EQ(w.at("deny-set-background-color").denied_commands, Strings{"set_background_color"});
  EXPECT_TRUE(w.at("deny-set-background-color").allowed_commands.empty());

  const auto& d = c.at("dialog").permissions;
  // Three identifiers share the one command "message"; the loop further down makes sure that no
  // dialog permission allows "ask" or "confirm" as a command.
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"})
    EXPECT_EQ(d.at(id).allowed_commands, Strings{"message"}) << id;
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"})
    EXPECT_EQ(d.at(id).denied_commands, Strings{"message"}) << id;
  for (const auto& [id, p] : d)
    for (const auto& cmd : p.allowed_commands) EXPECT_TRUE(cmd != "ask" && cmd != "confirm") << id;

  const auto& o = c.at("opener");
  const auto& urls = o.permissions.at("allow-default-urls");
  // This permission carries only a scope: it adds address patterns and neither allows nor denies a
  // command.
  EXPECT_TRUE(urls.allowed_commands.empty() && urls.denied_commands.empty());
  ASSERT_TRUE(urls.allowed_scope);
  Strings scope;
  for (const auto& v : *urls.allowed_scope) scope.push_back(v.at("url").get<std::string>());
  EXPECT_EQ(scope, (Strings{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_FALSE(o.permissions.count("deny-default-urls"));
  EXPECT_EQ(o.default_set->members, (Strings{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));

  EXPECT_TRUE(c.at("core").permissions.empty());
  EXPECT_EQ(c.at("core").default_set->members.front(), "core:path:default");
  // One member for each of the nine "core:" modules. The first is the path module, so the order is
  // not alphabetical.
  EXPECT_EQ(c.at("core").default_set->members.size(), 9u);
  EXPECT_FALSE(c.count("single-instance"));
  for (const auto& [name, m] : c) EXPECT_FALSE(m.sets.count("default")) << name;
  const auto& r = c.at("core:resources").permissions;
  // A single command, close, with its allow and its deny permission.
  EXPECT_EQ(r.size(), 2u);
  EXPECT_TRUE(r.count("allow-close") && r.count("deny-close"));
  // No default set holds a deny permission.
  for (const auto& [name, m] : c)
    for (const auto& member : m.default_set->members) EXPECT_NE(member.rfind("deny-", 0), 0u) << name;
}

}  // namespace
}  // namespace norla::config
