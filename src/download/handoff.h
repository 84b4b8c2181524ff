// Telling the page of the main window that a download ended.
#pragma once

#include <string>
#include <string_view>

namespace norla {

inline constexpr std::string_view kDownloadScheme = "norla-download";

// The script that hands the download to the site's __norlaDownloadDone. Its
// value is true only when the site took the download and shows its own
// notice; otherwise the application shows the toast. (An answer by value
// cannot be lost the way one page navigation replaces the one before it when
// several downloads end together.)
std::string handoff_script(std::string_view id, std::string_view name, bool ok);

}  // namespace norla
