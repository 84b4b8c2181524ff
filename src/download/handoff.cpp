/*
 * Builds the script that passes a finished download to the page as one JSON object.
 */
#include "download/handoff.h"

#include "support/json.h"

namespace norla {

std::string handoff_script(std::string_view id, std::string_view name, bool ok) {
  json::OrderedJson done = json::OrderedJson::object();
  done["id"] = std::string(id);
  done["name"] = std::string(name);
  done["ok"] = ok;
  std::string script = "(window.__norlaDownloadDone || (() => false))(";
  script += json::write(done);
  // The strict comparison makes a Promise or another truthy answer count as false.
  script += ") === true";
  return script;
}

}  // namespace norla
