#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terrain/views/view_list.h"

namespace {

SavedView named(const std::string& name, double x) {
  SavedView v;
  v.name = name;
  v.eye = Vec3(x, 0.0, 0.0);
  return v;
}

// A view saved takes the place of the file's view of its name, or comes
// last; other files' views and views of the same name for another file
// stay as they were.
TEST(ViewList, SavingReplacesByNameAndKeepsOtherFiles) {
  std::vector<ViewEntry> entries = {{"/a", named("one", 1)}, {"/b", named("one", 2)}, {"/a", named("two", 3)}};
  bool replaced = false;
  entries = withView(entries, "/a", named("one", 10), &replaced);
  EXPECT_TRUE(replaced);
  entries = withView(entries, "/a", named("three", 4), &replaced);
  EXPECT_FALSE(replaced);
  ASSERT_EQ(entries.size(), 4u);
  const std::vector<SavedView> a = viewsOf(entries, "/a");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].name, "one");
  EXPECT_EQ(a[0].eye.x, 10);
  EXPECT_EQ(a[1].name, "two");
  EXPECT_EQ(a[2].name, "three");
  EXPECT_EQ(findView(entries, "/b", "one")->eye.x, 2);
  EXPECT_FALSE(findView(entries, "/b", "two"));
  EXPECT_TRUE(viewsOf(entries, "/c").empty());
}

}  // namespace
