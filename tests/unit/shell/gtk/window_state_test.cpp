/*
 * Tests the file that keeps each window's place and flags between runs, as a map from window label
 * to state. Reading is lenient: broken text, a missing file or one that is not a bounded regular
 * file gives no state instead of an error, and a bad field costs only that field. Saving makes the
 * folders it needs and leaves just the finished file behind.
 */
#include "shell/gtk/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace norla::shell::gtk {
namespace {

TEST(WindowStateFile, BrokenTextReadsAsNoState) {
  // The last text is a proper object, but its "main" is not one, so that entry is dropped.
  for (const char* text : {"", "{not json", "[1,2]", "\"main\"", "null", "{\"main\": 3}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_window_state(text).count("main"), 0u);
  }
}

TEST(WindowStateFile, OddFieldsKeepTheirDefaults) {
  auto file = parse_window_state(
      R"({"main": {"width": "wide", "height": 700, "x": null, "y": 5, "maximized": 1, "visible": false,
                   "decorated": false, "fullscreen": true}})");
  // The entry itself must survive its bad fields, or at() would throw. Width and height count as a
  // pair, as do x and y, so the good 700 and 5 do not help.
  const auto& s = file.at("main");
  EXPECT_FALSE(s.has_size);      // width is not a number
  EXPECT_FALSE(s.has_position);  // x is null
  EXPECT_FALSE(s.maximized);     // 1 is not a flag
  EXPECT_FALSE(s.visible);
  EXPECT_FALSE(s.decorated);
  EXPECT_TRUE(s.fullscreen);
  // Sizes that no screen has are not restored.
  EXPECT_FALSE(parse_window_state(R"({"main": {"width": 0, "height": 700}})").at("main").has_size);
  EXPECT_FALSE(parse_window_state(R"({"main": {"width": 99999999, "height": 700}})").at("main").has_size);
}

TEST(WindowStateFile, RoundTripsThroughTheFolderItMakes) {
  auto root = std::filesystem::temp_directory_path() / ("norla-ws-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  auto path = root / "config" / "app.norla.desktop" / ".window-state.json";
  WindowStateFile file;
  SavedWindowState s;
  // A negative x is valid: the window may stick out past the left edge of the screen.
  s.width = 1000, s.height = 700, s.x = -20, s.y = 80, s.has_size = s.has_position = true, s.maximized = true;
  file["main"] = s;
  ASSERT_TRUE(save_window_state(path, file));
  struct stat st {};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  // The mask drops the file type bits, so only the permissions are compared.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto back = load_window_state(path).at("main");
  // visible was never set above, so this also shows that a default survives the trip.
  EXPECT_EQ(std::tie(back.width, back.height, back.x, back.y, back.maximized, back.visible),
            std::tie(s.width, s.height, s.x, s.y, s.maximized, s.visible));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);  // no temporary left
  EXPECT_TRUE(load_window_state(root / "missing.json").empty());
  std::filesystem::remove_all(root);
}

TEST(WindowStateFile, OnlyABoundedRegularFileIsRead) {
  auto root = std::filesystem::temp_directory_path() / ("norla-ws-odd-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::string state = R"({"main": {"width": 900, "height": 600}})";
  std::ofstream(root / "plain.json") << state;
  EXPECT_TRUE(load_window_state(root / "plain.json").count("main"));
  // Valid JSON, but past the bound: not read to its end.
  std::ofstream(root / "huge.json") << state << std::string(2 << 20, ' ');
  EXPECT_TRUE(load_window_state(root / "huge.json").empty());
  std::filesystem::create_directory(root / "folder.json");
  EXPECT_TRUE(load_window_state(root / "folder.json").empty());
  EXPECT_TRUE(load_window_state("/dev/null").empty());

  // A FIFO must not hold up the start. Were it opened blocking, the writer
  // below would let the read go on and return the state.
  auto fifo = root / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // Gives up after a second, so that join() returns even if no reader ever opens the FIFO.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
      // Without a reader a non-blocking open for writing fails at once, hence the retry every 20
      // ms.
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        (void)!::write(fd, state.data(), state.size());
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // Lets the writer begin its attempts before the read starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable, which
  // ends the process.
  EXPECT_TRUE(load_window_state(fifo).empty());
  writer.join();
  std::filesystem::remove_all(root);
}

TEST(WindowStateFile, OnlyItsOwnTemporaryNamesAreLeftovers) {
  struct Case {
    const char* name;
    bool ours;
  };
  // The name must start with the state file's own name, and "tmp-" must be followed by digits
  // alone, at least one.
  for (auto [name, ours] : {Case{".window-state.json.tmp-4242", true}, Case{".window-state.json.tmp-", false},
                            Case{".window-state.json.tmp-42a", false}, Case{".window-state.json", false},
                            Case{"x.window-state.json.tmp-1", false}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_state_temporary(name, ".window-state.json"), ours);
  }
}

}  // namespace
}  // namespace norla::shell::gtk
