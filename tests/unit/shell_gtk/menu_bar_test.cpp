/*
 * Checks how accelerator text becomes a GDK key and a modifier mask, and how a menu is searched
 * for text that does not parse. check_menu goes down into submenus and reports the same error that
 * parse_accelerator gives.
 */
#include "shell/gtk/menu_bar.h"

#include <gtest/gtest.h>

namespace norla::shell::gtk {
namespace {

TEST(ParseAccelerator, TranslatesTheShellSyntax) {
  struct Case {
    const char* text;
    guint key;
    unsigned mods;
  };
  // A letter gives its lower-case key even with Shift: "CmdOrCtrl+Shift+G" is GDK_KEY_g plus the
  // Shift bit. Names are read without regard to case, as "control+shift+z" shows.
  const Case cases[] = {
      {"CmdOrCtrl+F", GDK_KEY_f, GDK_CONTROL_MASK},
      {"CmdOrCtrl+G", GDK_KEY_g, GDK_CONTROL_MASK},
      {"CmdOrCtrl+Shift+G", GDK_KEY_g, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"CmdOrCtrl+[", GDK_KEY_bracketleft, GDK_CONTROL_MASK},
      {"CmdOrCtrl+]", GDK_KEY_bracketright, GDK_CONTROL_MASK},
      {"CmdOrCtrl+R", GDK_KEY_r, GDK_CONTROL_MASK},
      {"CmdOrCtrl+Shift+H", GDK_KEY_h, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"CmdOrCtrl+Q", GDK_KEY_q, GDK_CONTROL_MASK},
      {"Ctrl+Alt+Delete", GDK_KEY_Delete, GDK_CONTROL_MASK | GDK_MOD1_MASK},
      {"control+shift+z", GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"CmdOrCtrl+Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"CmdOrCtrl+0", GDK_KEY_0, GDK_CONTROL_MASK},
      {"F1", GDK_KEY_F1, 0},
      {"Shift+F12", GDK_KEY_F12, GDK_SHIFT_MASK},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->first, c.key) << c.text;
    EXPECT_EQ(static_cast<unsigned>(parsed->second), c.mods) << c.text;
  }
}

TEST(ParseAccelerator, RejectsWhatDoesNotParse) {
  // Text without a key after its modifiers is refused, as are function keys out of range such as
  // F0 and F25. The plus sign separates parts, so the key itself must be written "Plus".
  for (const char* text : {"", "CmdOrCtrl+", "Hyper+F", "CmdOrCtrl+Shift", "CmdOrCtrl+F25", "CmdOrCtrl+F0",
                           "CmdOrCtrl+FF", "CmdOrCtrl++", "CmdOrCtrl+ä", "Ctrl+Nope"}) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().message.find("invalid accelerator"), std::string::npos) << parsed.error().message;
  }
}

TEST(CheckMenu, FindsABadAcceleratorInASubmenu) {
  Menu good{{MenuItem::submenu("Go", true, {MenuItem::item("back", "Back", true, "CmdOrCtrl+[")})}};
  EXPECT_TRUE(check_menu(good));
  // The separator comes first so that the walk has to get past an entry without an accelerator.
  Menu bad{{MenuItem::submenu("Go", true, {MenuItem::separator(), MenuItem::item("x", "X", true, "Cmd+Nope")})}};
  auto checked = check_menu(bad);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, "invalid accelerator \"Cmd+Nope\": unknown modifier \"Cmd\"");
}

}  // namespace
}  // namespace norla::shell::gtk
