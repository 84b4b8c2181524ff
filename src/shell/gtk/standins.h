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
  Status show(MessageDialogOptions, std::function<void(bool)>) override { return fail("not available"); }
};

class UnavailableOpener final : public OpenerPlugin {
 public:
  Status open_url(std::string_view) override { return fail("not available"); }
  Status reveal_item(const std::filesystem::path&) override { return fail("not available"); }
};

class UnavailableUpdater final : public UpdaterPlugin {
 public:
  Result<std::unique_ptr<PendingUpdate>> check() override { return fail("not available"); }
};

class UnavailableNotifier final : public Notifier {
 public:
  Status show(const std::string&, const std::string&, std::function<void()>) override { return fail("not available"); }
};

}  // namespace norla::shell::gtk
