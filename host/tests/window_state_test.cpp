/*
 * Tests WindowStateStore, which reads a JSON file of window states keyed by window name. restore
 * answers with validated values and falls back to defaults field by field; remember collects new
 * states, and save writes them out. The fixture gives each test its own temporary folder and puts
 * the file two levels deep, so save has to create folders. restored() rereads the file through a
 * fresh store.
 */
#include "core/window_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvo {
namespace {

namespace fs = std::filesystem;

class WindowStateFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests apart. Removing the
    // folder first clears anything an earlier run left behind.
    folder_ =
        fs::temp_directory_path() / ("korvo-window-state-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    file_ = folder_ / "app.korvonote.desktop" / ".window-state.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(const std::string& text) const {
    fs::create_directories(file_.parent_path());
    // Binary mode writes the bytes unchanged, so the invalid-text case reaches the reader exactly
    // as given.
    std::ofstream(file_, std::ios::binary) << text;
  }
  [[nodiscard]] WindowState restored() const {
    return WindowStateStore(file_, kMainWindow).restore("main");
  }

  fs::path folder_;
  fs::path file_;
};

// What restore returns with no usable entry: this size, no position, and the remaining fields at
// their defaults.
const WindowState kFirstRun{.size = {.width = 1440, .height = 900}};

TEST_F(WindowStateFile, RoundTripsEveryKeptPart) {
  // Negative coordinates and every flag must survive the save and reread.
  const WindowState saved{.size = {.width = 1280, .height = 777},
                          .position = Position{.x = -40, .y = 25},
                          .maximized = true,
                          .visible = true,
                          .fullscreen = false};
  {
    WindowStateStore store(file_, kMainWindow);
    EXPECT_EQ(store.restore("main"), kFirstRun);
    store.remember("main", saved);
    ASSERT_TRUE(store.save());  // creates the missing folders
  }
  EXPECT_EQ(restored(), saved);
}

TEST_F(WindowStateFile, KeepsOtherWindowsWhenSaving) {
  // The other window's entry is read when the store opens and kept when main is saved.
  write(R"({"auth": {"width": 1100, "height": 700}})");
  WindowStateStore store(file_, kMainWindow);
  store.remember("main", kFirstRun);
  ASSERT_TRUE(store.save());
  const WindowStateStore reread(file_, kMainWindow);
  EXPECT_EQ(reread.restore("auth").size, (Size{.width = 1100, .height = 700}));
  EXPECT_EQ(reread.restore("main"), kFirstRun);
}

TEST_F(WindowStateFile, MissingOrUnreadableFilesGiveTheFirstRunState) {
  EXPECT_EQ(restored(), kFirstRun);
  // Empty, truncated, non-JSON, array, null, a non-object entry, an array entry and bytes that are
  // not valid text all give kFirstRun rather than an error.
  for (const std::string& text :
       std::vector<std::string>{"", "{", "not json", "[]", "null", R"({"main": 5})",
                                R"({"main": [1440, 900]})", std::string("\xff\xfe\0{", 4)}) {
    write(text);
    EXPECT_EQ(restored(), kFirstRun) << text;
  }
}

TEST_F(WindowStateFile, MalformedFieldsFallBackOneByOne) {
  struct Case {
    std::string text;
    WindowState expected;
  };
  // Each field falls back on its own. A bad width resets the size while maximized survives. A
  // small size is raised to the 1024x680 minimum, and a negative width gives the defaults. A
  // position needs both x and y within range, and non-boolean flags read as false.
  const std::vector<Case> cases = {
      {R"({"main": {"width": "wide", "height": 800, "maximized": true}})",
       {.size = {.width = 1440, .height = 900}, .maximized = true}},
      {R"({"main": {"width": 200, "height": 100}})",  // below the minimum size
       {.size = {.width = 1024, .height = 680}}},
      {R"({"main": {"width": -5, "height": 800}})", kFirstRun},
      {R"({"main": {"width": 1300, "height": 800, "x": 10}})",  // half a position is none
       {.size = {.width = 1300, .height = 800}}},
      {R"({"main": {"width": 1300, "height": 800, "x": 1e99, "y": 3}})",
       {.size = {.width = 1300, .height = 800}}},
      {R"({"main": {"width": 1300, "height": 800, "maximized": "yes", "fullscreen": 1}})",
       {.size = {.width = 1300, .height = 800}}},
  };
  for (const auto& c : cases) {
    write(c.text);
    EXPECT_EQ(restored(), c.expected) << c.text;
  }
}

TEST_F(WindowStateFile, ADecoratedClaimChangesNothing) {
  const std::string plain = R"("width": 1300, "height": 800, "x": 5, "y": 6, "maximized": false)";
  write("{\"main\": {" + plain + "}}");
  const WindowState expected = restored();
  // A decorated key, whether true or false, changes nothing that restore returns.
  for (const std::string claim : {"true", "false"}) {
    write(std::string(R"({"main": {)")
              .append(plain)
              .append(R"(, "decorated": )")
              .append(claim)
              .append("}}"));
    EXPECT_EQ(restored(), expected) << claim;
  }
  // and it is not written back
  WindowStateStore store(file_, kMainWindow);
  // This store loaded the decorated entry, yet its save writes no decorated key.
  ASSERT_TRUE(store.save());
  std::ifstream in(file_);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text.find("decorated"), std::string::npos) << text;
}

TEST_F(WindowStateFile, ReportsAFailedWrite) {
  write("{}");
  // The target sits under an existing regular file, so creating its folder fails and save reports
  // false.
  WindowStateStore store(file_ / "below-a-file.json", kMainWindow);
  EXPECT_FALSE(store.save());
}

}  // namespace
}  // namespace korvo
