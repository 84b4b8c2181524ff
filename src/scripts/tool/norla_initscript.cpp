// Prints the composed initialization script: norla-initscript [site-root-url [version [os]]]
#include <cstdio>
#include <string>

#include "config/build_settings.h"
#include "scripts/init_script.h"
#include "scripts/platform.h"

int main(int argc, char** argv) {
  // argc counts the program's own name, so 4 means all three optional arguments were given.
  if (argc > 4) {
    std::fputs("usage: norla-initscript [site-root-url [version [os]]]\n", stderr);
    return 2;
  }
  const std::string site = argc > 1 ? argv[1] : std::string(norla::config::kSiteUrl);
  const std::string version = argc > 2 ? argv[2] : std::string(norla::config::kVersion);
  const std::string os = argc > 3 ? argv[3] : std::string(norla::kPlatformName);
  const std::string script = norla::compose_init_script(site, version, os);
  std::fwrite(script.data(), 1, script.size(), stdout);
  // Exit code 1 reports that the final flush failed; 2 is kept for too many arguments.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
