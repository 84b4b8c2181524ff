#include "download/downloads.h"

// Placeholder until downloads land: the web view's own destination.
namespace norla {

shell::Decision on_download(shell::WebviewWindow&, shell::DownloadEvent&) { return shell::Decision::Allow; }

}  // namespace norla
