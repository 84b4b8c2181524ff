// The fixed page scripts, embedded from the .js files beside this header.
#pragma once

#include <string_view>

namespace norla {

extern const std::string_view kLinkClickScript;
extern const std::string_view kSiteChangesScript;
extern const std::string_view kFindInPageScript;

}  // namespace norla
