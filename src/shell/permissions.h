// Which page may call which page-to-native command.
#pragma once

namespace norla::shell {

// Filled in by the command-access work; kept as plain data the shell reads.
struct PermissionCatalogue {};
struct ResolvedGrants {};

struct PermissionAuthority {
  PermissionCatalogue catalogue;
  ResolvedGrants grants;
};

}  // namespace norla::shell
