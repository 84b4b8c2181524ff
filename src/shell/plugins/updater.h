// Manifest check, signature check, download and passive install.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/error.h"

namespace norla::shell {

class PendingUpdate {
 public:
  virtual ~PendingUpdate() = default;
  virtual const std::string& version() const = 0;
  // Downloads, verifies the signature with the configured key, installs.
  virtual Status download_and_install(std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)> on_progress,
                                      std::function<void()> on_finished) = 0;
};

class UpdaterPlugin {
 public:
  virtual ~UpdaterPlugin() = default;
  // No update (none), an update, or an error.
  virtual Result<std::unique_ptr<PendingUpdate>> check() = 0;
};

}  // namespace norla::shell
