#pragma once

#include <filesystem>
#include <string_view>

#include "support/error.h"

namespace norla::shell {

class OpenerPlugin {
 public:
  virtual ~OpenerPlugin() = default;
  // The system's default handler for the URL; never a shell command line.
  virtual Status open_url(std::string_view url) = 0;
  // Makes the path absolute, requires it to exist, shows it selected in its folder.
  virtual Status reveal_item(const std::filesystem::path& path) = 0;
};

}  // namespace norla::shell
