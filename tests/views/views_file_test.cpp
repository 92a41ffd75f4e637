#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "terrain/views/views_file.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

SavedView named(const std::string& name) {
  SavedView v;
  v.name = name;
  v.eye = Vec3(10.0, 20.0, 30.0);
  v.dir = Vec3(1.0, 0.0, 0.0);
  v.up = Vec3(0.0, 0.0, 1.0);
  return v;
}

TEST(ViewsFile, ThePathFollowsTheConfigFolder) {
  struct Case {
    const char* configHome;
    const char* home;
    const char* path;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/terrain/views"},
      {nullptr, "/home/u", "/home/u/.config/terrain/views"},
      {"", "/home/u", "/home/u/.config/terrain/views"},
      {"relative/cfg", "/home/u", "/home/u/.config/terrain/views"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(viewsFilePath(c.configHome, c.home), c.path) << (c.configHome ? c.configHome : "(unset)");
}

// The key is the canonical path: a relative name and a link to the file
// give the same one; a missing file gives none.
TEST(ViewsFile, TheKeyIsTheCanonicalPath) {
  TempFolder folder;
  write(folder.path("z.tif"), "x");
  ASSERT_EQ(symlink(folder.path("z.tif").c_str(), folder.path("link.tif").c_str()), 0);
  const std::string key = viewsKey(folder.path("z.tif"));
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(key.front(), '/');
  EXPECT_EQ(viewsKey(folder.path("link.tif")), key);
  EXPECT_EQ(viewsKey(folder.root() + "/./z.tif"), key);
  EXPECT_EQ(viewsKey(folder.path("missing.tif")), "");
}

// Saving makes the owner-only folders, keeps the other files' views,
// replaces a view of the same name and leaves no temporary file behind.
TEST(ViewsFile, SavingMergesIntoTheFileAtomically) {
  TempFolder folder;
  const std::string path = viewsFilePath(folder.path("cfg").c_str(), nullptr);
  SavedViewOutcome first = saveView(path, "/a.tif", named("one"));
  ASSERT_TRUE(first.saved) << first.failure;
  EXPECT_FALSE(first.replaced);
  struct stat status;
  ASSERT_EQ(stat(folder.path("cfg/terrain").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_TRUE(saveView(path, "/b.tif", named("one")).saved);
  SavedView moved = named("one");
  moved.eye.x = 99.0;
  const SavedViewOutcome again = saveView(path, "/a.tif", moved);
  ASSERT_TRUE(again.saved);
  EXPECT_TRUE(again.replaced);
  const ParsedViews read = readViewsFile(path);
  EXPECT_TRUE(read.problems.empty());
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].file, "/a.tif");
  EXPECT_EQ(read.entries[0].view.eye.x, 99.0);
  EXPECT_EQ(read.entries[1].file, "/b.tif");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path("cfg/terrain")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"views"});
}

// A views file that is not ours to trust is read as no views and left as
// it is by a save: a link, a FIFO (opened without blocking), one too large,
// one of a later version.
TEST(ViewsFile, FilesNotToTrustAreNeitherReadNorWrittenOver) {
  TempFolder folder;
  const std::string path = viewsFilePath(folder.path("cfg").c_str(), nullptr);
  std::filesystem::create_directories(folder.path("cfg/terrain"));
  const std::string good = "terrain views 1\n";
  write(folder.path("elsewhere"), good);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a link", [&] { ASSERT_EQ(symlink(folder.path("elsewhere").c_str(), path.c_str()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
      {"too large", [&] { write(path, good + "#" + std::string(kViewsFileBytes, 'x') + "\n"); }},
      {"a later version", [&] { write(path, "terrain views 3\nview\tsomething new\n"); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(path);
    c.make();
    const std::filesystem::file_status before = std::filesystem::symlink_status(path);
    const std::string text = std::filesystem::is_regular_file(before) ? contents(path) : "";
    const ParsedViews read = readViewsFile(path);
    EXPECT_TRUE(read.entries.empty()) << c.what;
    EXPECT_FALSE(read.replaceable) << c.what;
    EXPECT_EQ(read.problems.size(), 1u) << c.what;
    const SavedViewOutcome outcome = saveView(path, "/a.tif", named("one"));
    EXPECT_FALSE(outcome.saved) << c.what;
    EXPECT_FALSE(outcome.failure.empty()) << c.what;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before.type()) << c.what;
    if (std::filesystem::is_regular_file(before)) {
      EXPECT_EQ(contents(path), text) << c.what;
    }
  }
  EXPECT_EQ(contents(folder.path("elsewhere")), good);
}

// A missing file holds no views; a bad line is skipped with a message and
// dropped by the next save, the good views kept.
TEST(ViewsFile, BadLinesAreSkippedAndGoodViewsKept) {
  TempFolder folder;
  const std::string path = viewsFilePath(folder.path("cfg").c_str(), nullptr);
  const ParsedViews none = readViewsFile(path);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_TRUE(none.problems.empty());
  EXPECT_TRUE(none.replaceable);
  ASSERT_TRUE(saveView(path, "/a.tif", named("one")).saved);
  write(path, contents(path) + "view\tbroken\n");
  const SavedViewOutcome outcome = saveView(path, "/a.tif", named("two"));
  ASSERT_TRUE(outcome.saved) << outcome.failure;
  ASSERT_EQ(outcome.problems.size(), 1u);
  EXPECT_NE(outcome.problems[0].find(path + ": line 4: "), std::string::npos) << outcome.problems[0];
  const ParsedViews read = readViewsFile(path);
  EXPECT_TRUE(read.problems.empty());
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[1].view.name, "two");
}

// Without a config folder, or with one that cannot be made, nothing is
// saved and the reason is given.
TEST(ViewsFile, NoPlaceToSaveIsSaid) {
  TempFolder folder;
  EXPECT_FALSE(saveView("", "/a.tif", named("one")).saved);
  write(folder.path("file"), "x");
  const SavedViewOutcome outcome = saveView(folder.path("file/terrain/views"), "/a.tif", named("one"));
  EXPECT_FALSE(outcome.saved);
  EXPECT_NE(outcome.failure.find("could not make the folder"), std::string::npos) << outcome.failure;
}

}  // namespace
