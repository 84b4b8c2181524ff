#include "push/push_state.h"

// Placeholder until push lands.
namespace norla {

void start_push(const shell::AppHandle&) {}

}  // namespace norla
