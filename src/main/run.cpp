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
  auto context = run_with_stack<shell::AppContext>(
      8u * 1024 * 1024, [] { return config::generate_context(ui::embedded_assets()); });
  if (!context) {
    const auto& failure = context.error();
    if (failure.kind == ThreadFailure::Kind::not_created) {
      exit_fatal("unable to create thread with 8MiB stack: " + failure.message);
    }
    exit_fatal("the application context failed during its creation: " + failure.message);
  }

  auto app = builder->build(std::move(*context));
  if (!app) exit_fatal("could not start Norla: " + app.error().message);
  builder->run(*app, [](shell::Application&, const shell::RunEvent&) {});
  std::abort();  // the loop never returns
}

}  // namespace norla
