// Plug-ins and a tray used until their GTK/GIO implementations are wired in:
// each reports that it is not available.
#pragma once

#include <string>

#include "shell/plugins/dialog.h"
#include "shell/plugins/notifier.h"
#include "shell/plugins/opener.h"
#include "shell/plugins/updater.h"
#include "shell/tray.h"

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

// A tray that shows nothing; its menu handler still joins the listeners.
class InvisibleTray final : public TrayIcon {
 public:
  explicit InvisibleTray(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }

 private:
  std::string id_;
};

}  // namespace norla::shell::gtk
