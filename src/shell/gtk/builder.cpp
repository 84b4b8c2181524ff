#include "shell/builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

#include "shell/gtk/application.h"
#include "shell/gtk/dialog.h"
#include "shell/gtk/notifier_fdo.h"
#include "shell/gtk/opener.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/process.h"
#include "shell/gtk/single_instance.h"
#include "shell/updater/updater_plugin.h"
#include "support/failure.h"

namespace norla::shell {
namespace {

using gtk::GtkApp;

[[noreturn]] void end_second_start() {
  std::fflush(nullptr);
  std::_Exit(0);
}

// What the launcher handed this start so its window may take the focus; a
// running instance uses it in this start's place. Kept to what a token is:
// printable ASCII, bounded.
std::string own_activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view token(value);
    if (token.size() > 1024) continue;
    bool printable = true;
    for (char c : token) printable = printable && c > ' ' && c < 0x7f;
    if (printable) return std::string(token);
  }
  return {};
}

std::string current_dir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

class GtkAppBuilder final : public AppBuilder {
 public:
  void plugin(PluginSpec spec) override { plugins_.push_back(std::move(spec)); }
  void menu(MenuBuilder builder) override { menu_builder_ = std::move(builder); }
  void add_menu_event_listener(MenuEventHandler handler) override { menu_listeners_.push_back(std::move(handler)); }
  void add_window_event_listener(WindowEventHandler handler) override {
    window_listeners_.push_back(std::move(handler));
  }
  void setup(SetupCallback callback) override { setup_ = std::move(callback); }

  Result<AppHandle> build(AppContext context) override {
    gtk::mark_main_thread();
    std::string identifier = context.configuration.identifier;
    // The program name is the Wayland app id and the X11 instance name: as the
    // desktop entry's id, so the window and its notifications are matched to
    // the entry. The class stays the product name (the entry's StartupWMClass).
    g_set_prgname(identifier.c_str());
    g_set_application_name(context.configuration.product_name.c_str());
    // No session bus is not fatal: the opener then opens folders itself and
    // notifications report that they cannot be shown.
    g_autoptr(GDBusConnection) session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    gtk::Plugins plugins;
    plugins.dialog = std::make_unique<gtk::GtkMessageDialog>(gtk::post_to_main);
    plugins.opener = std::make_unique<gtk::GioOpener>(session);
    plugins.notifier = std::make_unique<gtk::FdoNotifier>(session, context.configuration.product_name);
    plugins.updater = updater::make_updater(context);
    auto app = std::make_shared<GtkApp>(std::move(context), std::move(plugins), std::move(menu_listeners_),
                                        std::move(window_listeners_));
    for (auto& spec : plugins_) {
      Status ok = std::visit([&](auto& s) { return init_plugin(*app, identifier, s); }, spec);
      if (!ok) return tl::unexpected(ok.error());
    }
    app->remove_leftovers();
    auto menu = menu_builder_ ? menu_builder_(*app) : app->default_menu();
    if (!menu) return tl::unexpected(menu.error());
    // Every window renders this menu: an accelerator that does not parse
    // fails here, before anything is shown.
    if (auto checked = gtk::check_menu(*menu); !checked) return tl::unexpected(checked.error());
    app->set_menu(std::move(*menu));
    // After the single-instance check, so a second start needs no display.
    // The class as an argument: GTK sets it from the program name while it
    // opens the display, before any call of ours could.
    std::string program = identifier;
    std::string class_option = "--class";
    std::string program_class = app->context().configuration.product_name;
    std::vector<char*> args{program.data()};
    if (!program_class.empty()) args.insert(args.end(), {class_option.data(), program_class.data()});
    args.push_back(nullptr);
    int argc = static_cast<int>(args.size()) - 1;
    char** argv = args.data();
    if (!gtk_init_check(&argc, &argv)) return fail("cannot open the display");
    return AppHandle(app);
  }

  [[noreturn]] void run(AppHandle app, RunCallback callback) override {
    auto& gtk_app = static_cast<GtkApp&>(*app);
    gtk_app.set_run_callback(std::move(callback));
    gtk_app.run(std::move(setup_));
  }

 private:
  Status init_plugin(GtkApp& app, const std::string& identifier, SingleInstancePluginSpec& spec) {
    auto dir = gtk::instance_dir(identifier);
    if (!dir) return tl::unexpected(dir.error());
    gtk::InstanceMessage message;
    message.args = gtk::own_command_line();
    if (!message.args.empty()) message.args.erase(message.args.begin());
    message.cwd = current_dir();
    message.activation_token = own_activation_token();
    auto claim = gtk::SingleInstance::claim(*dir, identifier, message);
    if (!claim) return tl::unexpected(claim.error());
    if (claim->outcome == gtk::SingleInstance::Outcome::Forwarded) end_second_start();
    if (claim->outcome == gtk::SingleInstance::Outcome::NoAnswer) {
      // The lock is held by an instance that does not answer: it is still
      // running (a killed one would have dropped the lock), so a second
      // window would only compete with it.
      report_failure("the running instance did not answer", claim->detail);
      end_second_start();
    }
    auto on_second = spec.on_second_instance;
    std::weak_ptr<GtkApp> weak = std::static_pointer_cast<GtkApp>(app.shared_from_this());
    auto listening = claim->instance->listen([weak, on_second](gtk::InstanceMessage m) {
      (void)gtk::post_to_main([weak, on_second, m = std::move(m)] {
        auto a = weak.lock();
        if (!a || !on_second) return;
        a->begin_activation(m.activation_token);
        on_second(*a, m.args, m.cwd);
      });
    });
    if (!listening) return listening;
    app.set_single_instance(std::move(claim->instance));
    return {};
  }
  Status init_plugin(GtkApp&, const std::string&, DialogPluginSpec&) { return {}; }
  Status init_plugin(GtkApp&, const std::string&, UpdaterPluginSpec&) { return {}; }
  Status init_plugin(GtkApp&, const std::string&, OpenerPluginSpec&) { return {}; }
  Status init_plugin(GtkApp& app, const std::string&, WindowStatePluginSpec& spec) {
    app.set_window_state(spec.settings);
    return {};
  }

  std::vector<PluginSpec> plugins_;
  MenuBuilder menu_builder_;
  std::vector<MenuEventHandler> menu_listeners_;
  std::vector<WindowEventHandler> window_listeners_;
  SetupCallback setup_;
};

}  // namespace

std::unique_ptr<AppBuilder> make_app_builder() { return std::make_unique<GtkAppBuilder>(); }

}  // namespace norla::shell
