// Which page may call which page-to-native command: the permission catalogue
// of the shell and its plug-ins, and the resolved grants with the decision
// the shell makes for every call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/url.h"
#include "support/url_pattern.h"

namespace norla::shell {

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> permission_version;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct ModuleEntry {
  std::optional<PermissionGroup> default_set;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionGroup> sets;
  std::optional<nlohmann::json> global_scope_schema;
};

using PermissionCatalogue = std::map<std::string, ModuleEntry>;

// Where a call comes from: the shell's own local pages, or a remote page.
struct GrantOrigin {
  bool local = false;
  std::optional<UrlPattern> pattern;  // remote only
};

struct CommandGrant {
  std::optional<std::string> scope;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  GrantOrigin origin;
};

struct ResolvedGrants {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::string, std::vector<nlohmann::json>> command_scopes;
  std::map<std::string, std::vector<nlohmann::json>> global_scopes;
  bool app_permissions = false;
};

struct PermissionAuthority {
  PermissionCatalogue catalogue;
  ResolvedGrants grants;
};

struct CommandCall {
  std::string_view command;  // "plugin:window|set_background_color"
  std::string_view window_label;
  std::string_view webview_label;
  const Url* page = nullptr;  // the calling page's URL, as the engine reports it
};

// The grants that allow the call; empty means refused. `local_origin` is a
// URL of the origin the shell serves its own pages from.
std::vector<const CommandGrant*> allowed_grants(const ResolvedGrants& grants, const CommandCall& call,
                                                const Url& local_origin);

// The refusal text that a refused call's promise is rejected with.
std::string refusal_message(std::string_view command);

}  // namespace norla::shell
