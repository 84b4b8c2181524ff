#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "support/error.h"

namespace norla::shell {

class OpenerPlugin {
 public:
  virtual ~OpenerPlugin() = default;
  // The system's default handler for the URL; never a shell command line.
  virtual Status open_url(std::string_view url) = 0;
  // Makes the path absolute, requires it to exist, shows it selected in its
  // folder. Returns without waiting for the file manager; `on_failed` runs at
  // most once, at once or later on the main thread.
  virtual void reveal_item(const std::filesystem::path& path, std::function<void(const Error&)> on_failed) = 0;
};

}  // namespace norla::shell
