// A fake application with a temporary Downloads folder and empty download
// tables.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "download/download_tables.h"
#include "support/fake_shell.h"

namespace norla::testing {

inline void reset_download_tables() {
  PENDING_DOWNLOADS.clear_poison();
  FINISHED_DOWNLOADS.clear_poison();
  lock_pending_downloads()->clear();
  lock_finished_downloads()->clear();
}

// A holder that fails while holding the lock.
template <class T>
void poison(Guarded<T>& table) {
  try {
    auto held = table.lock();
    throw std::runtime_error("failed while holding");
  } catch (const std::runtime_error&) {
  }
}

class DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_download_tables();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (auto& c : name) {
      if (c == '/') c = '_';
    }
    downloads = std::filesystem::temp_directory_path() / ("norla-dl-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(downloads);
    std::filesystem::create_directories(downloads);
    fake->downloads_dir = downloads;
    window = fake->add_window("main");
  }
  void TearDown() override {
    // Shown toasts and waiting answers hold the application: let them go.
    fake->notifier_plugin.shown.clear();
    window->eval_answers.clear();
    reset_download_tables();
    std::filesystem::remove_all(downloads.parent_path());
  }

  std::shared_ptr<FakeApp> fake = std::make_shared<FakeApp>();
  shell::AppHandle app = fake;
  std::shared_ptr<FakeWindow> window;
  std::filesystem::path downloads;
};

}  // namespace norla::testing
