#include "shell/gtk/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace norla::shell::gtk {
namespace {

TEST(InstanceMessage, RoundTripsArgumentsAndWorkingDirectory) {
  InstanceMessage m{{"--flag", "", std::string("a\0b", 3), "ünï"}, "/home/u/dir"};
  auto back = decode_instance_message(encode_instance_message(m));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->args, m.args);
  EXPECT_EQ(back->cwd, m.cwd);
}

TEST(InstanceMessage, MalformedFramesAreRefused) {
  std::string good = encode_instance_message({{"x"}, "/"});
  std::string huge_count = good;
  huge_count[8] = '\xff', huge_count[9] = '\xff';
  for (const std::string& bad : {std::string(), std::string("NRLB") + good.substr(4), good.substr(0, good.size() - 1),
                                 good + "!", huge_count}) {
    EXPECT_FALSE(decode_instance_message(bad));
  }
}

struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("norla-si-" + std::to_string(::getpid()));
  TempDir() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), 0700);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(SingleInstance, ASecondStartHandsOverAndTheFirstHearsIt) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path, "app.test", {});
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->outcome, SingleInstance::Outcome::First);
  std::mutex m;
  std::condition_variable cv;
  std::optional<InstanceMessage> heard;
  ASSERT_TRUE(first->instance->listen([&](InstanceMessage msg) {
    std::lock_guard lock(m);
    heard = std::move(msg);
    cv.notify_all();
  }));

  auto second = SingleInstance::claim(dir.path, "app.test", {{"--x"}, "/tmp"});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->outcome, SingleInstance::Outcome::Forwarded);
  EXPECT_EQ(second->instance, nullptr);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return heard.has_value(); }));
    EXPECT_EQ(heard->args, std::vector<std::string>{"--x"});
    EXPECT_EQ(heard->cwd, "/tmp");
  }

  // Released (as before a restart), the next start is the first again.
  first->instance->release();
  auto third = SingleInstance::claim(dir.path, "app.test", {});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->outcome, SingleInstance::Outcome::First);
}

TEST(SingleInstance, AnInstanceThatDoesNotAnswerDoesNotHoldUpTheNextStart) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path, "app.test", {});  // holds the lock, never listens
  ASSERT_TRUE(first);
  auto started = std::chrono::steady_clock::now();
  auto second = SingleInstance::claim(dir.path, "app.test", {});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->outcome, SingleInstance::Outcome::NoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(SingleInstance, ARuntimeFolderOthersMayWriteIsNotUsed) {
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  auto chosen = instance_dir("app.norla.test");
  if (old != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_TRUE(chosen) << chosen.error().message;
  EXPECT_NE(*chosen, dir.path);
  struct stat st {};
  ASSERT_EQ(::lstat(chosen->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  std::filesystem::remove(*chosen);
}

}  // namespace
}  // namespace norla::shell::gtk
