// The main window's one initialization script: start values and page scripts.
#pragma once

#include <string>
#include <string_view>

namespace norla {

// A double-quoted script string literal whose text is `value`; anything
// unprintable is spelled as an escape. Bad UTF-8 bytes read as U+FFFD.
std::string quote_script_value(std::string_view value);

// The start values: the site root, and on the site's own origin the version
// and the operating system name.
std::string compose_start_script(std::string_view site_root, std::string_view version, std::string_view os_name);

// The five slots, joined with ";\n": start values, link clicks, an empty
// slot, site changes and find in page.
std::string compose_init_script(std::string_view site_root, std::string_view version, std::string_view os_name);

}  // namespace norla
