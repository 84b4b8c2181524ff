// Opens URLs with the system's default handler and shows files in their folder.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string_view>

#include "shell/gtk/glib_ownership.h"
#include "shell/plugins/opener.h"
#include "support/error.h"

namespace norla::shell::gtk {

class GioOpener final : public OpenerPlugin {
 public:
  // `session` may be null (no session bus): reveal_item then opens the folder.
  explicit GioOpener(GDBusConnection* session);
  ~GioOpener() override;
  GioOpener(const GioOpener&) = delete;
  GioOpener& operator=(const GioOpener&) = delete;

  Status open_url(std::string_view url) override;
  // The file manager's ShowItems; without one, the containing folder is opened.
  // The file itself is never opened.
  void reveal_item(const std::filesystem::path& path, std::function<void(const Error&)> on_failed) override;

 private:
  ObjectRef<GDBusConnection> session_;
};

}  // namespace norla::shell::gtk
