#include "main/run.h"

#include <cstdlib>

#include "config/context.h"
#include "support/failure.h"
#include "support/thread.h"
#include "ui/embedded_assets.h"

namespace norla {

void run() {
  auto builder = shell::make_app_builder();
  configure_builder(*builder);

  // The context is built on a thread of its own with a large stack.
  auto context = run_with_stack(8u * 1024 * 1024, [] { return config::generate_context(ui::embedded_assets()); });
  if (!context) {
    write_line("the application context failed during its creation: " + context.error().message);
    std::exit(101);
  }

  auto app = builder->build(std::move(*context));
  if (!app) {
    write_line("could not start Norla: " + app.error().message);
    std::exit(101);
  }
  builder->run(*app, [](shell::Application&, const shell::RunEvent&) {});
}

}  // namespace norla
