#include "update/update_checks.h"

#include <string>

#include "support/failure.h"

namespace norla {

void run_update_checks(shell::AppHandle app) { run_update_checks(std::move(app), *steady_clock()); }

void run_update_checks(shell::AppHandle app, Clock& clock) {
  while (true) {
    auto installed = check_for_update(app);
    // Whatever the answer to the question, this process checks no more.
    if (installed && *installed) return;
    if (!installed) report_failure("update check failed", installed.error().message);
    clock.sleep_for(kUpdateCheckInterval);
  }
}

Result<bool> check_for_update(const shell::AppHandle& app) {
  auto update = app->updater().check();
  if (!update) return tl::unexpected(update.error());
  if (!*update) return false;
  if (auto installed = (*update)->download_and_install([](std::uint64_t, std::optional<std::uint64_t>) {}, [] {});
      !installed)
    return tl::unexpected(installed.error());

  shell::MessageDialogOptions question;
  question.title = "Update ready";
  question.message = "Norla " + (*update)->version() + " is installed. Restart Norla to use it.";
  question.kind = shell::MessageKind::Info;
  question.ok_label = "Restart now";
  question.cancel_label = "Later";
  // A question that cannot reach the main thread is dropped: the update is
  // installed all the same and takes effect at the next start.
  static_cast<void>(app->dialog().show(std::move(question), [app](bool ok) { on_update_restart_answer(app, ok); }));
  return true;
}

void on_update_restart_answer(const shell::AppHandle& app, bool restart_now) {
  if (restart_now) app->restart();
}

}  // namespace norla
