#include "update/update_checks.h"

// Placeholder until updates land.
namespace norla {

void run_update_checks(shell::AppHandle) {}

}  // namespace norla
