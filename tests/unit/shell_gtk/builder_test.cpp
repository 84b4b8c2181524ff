#include "shell/builder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace norla::shell {
namespace {

// The menu is checked while the application is built, before any display or
// window is needed, so a bad accelerator ends start-up instead of a window.
TEST(AppBuilder, AnAcceleratorThatDoesNotParseFailsTheBuild) {
  // Building connects to the session bus: a private one, never the session
  // of whoever runs the tests.
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  ASSERT_NE(g_test_dbus_get_bus_address(bus), nullptr) << "no private session bus (dbus-daemon)";
  struct Down {
    GTestDBus* bus;
    ~Down() {
      g_test_dbus_stop(bus);
      g_object_unref(bus);
    }
  } down{bus};

  auto builder = make_app_builder();
  builder->menu([](Application&) -> Result<Menu> {
    Menu menu;
    menu.items = {MenuItem::submenu(
        "Go", true, {MenuItem::item("home", "Home", true, "CmdOrCtrl+Shift+H"),
                     MenuItem::submenu("More", true, {MenuItem::item("x", "X", true, "CmdOrCtrl+Hyper+X")})})};
    return menu;
  });
  AppContext context;
  context.configuration.product_name = "Norla";
  context.configuration.identifier = "app.norla.unit-test";
  auto app = builder->build(std::move(context));
  ASSERT_FALSE(app);
  EXPECT_NE(app.error().message.find("CmdOrCtrl+Hyper+X"), std::string::npos) << app.error().message;
}

}  // namespace
}  // namespace norla::shell
