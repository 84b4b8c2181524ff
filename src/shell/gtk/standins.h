// Plug-ins used until their GTK/GIO implementations are wired in:
// each reports that it is not available.
#pragma once

#include "shell/plugins/dialog.h"
#include "shell/plugins/notifier.h"
#include "shell/plugins/opener.h"
#include "shell/plugins/updater.h"

namespace norla::shell::gtk {

class UnavailableDialog final : public MessageDialogPlugin {
 public:
  // Fails at once and drops the callback uncalled, so the caller must read the returned Status and
  // not wait for an answer.
  Status show(MessageDialogOptions, std::function<void(bool)>) override { return fail("not available"); }
};

class UnavailableOpener final : public OpenerPlugin {
 public:
  Status open_url(std::string_view) override { return fail("not available"); }
  // With no return value to carry it, the failure goes through on_failed before the call returns;
  // on_failed must hold a function, since calling an empty std::function throws.
  void reveal_item(const std::filesystem::path&, std::function<void(const Error&)> on_failed) override {
    on_failed(Error{"not available"});
  }
};

class UnavailableUpdater final : public UpdaterPlugin {
 public:
  Result<std::unique_ptr<PendingUpdate>> check() override { return fail("not available"); }
};

class UnavailableNotifier final : public Notifier {
 public:
  // Reports the way reveal_item does; the other callback is dropped uncalled.
  void show(const std::string&, const std::string&, std::function<void()>,
            std::function<void(const Error&)> on_failed) override {
    on_failed(Error{"not available"});
  }
};

}  // namespace norla::shell::gtk
