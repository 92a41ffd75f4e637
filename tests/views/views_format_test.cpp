/*
 * Checks the text form of saved views, the limits its parser sets, and the rules for view names
 * and their menu labels. Most parser tests start from one good view: sampleFields formats it and
 * splits its line, a test changes a field, and lineOf and parseLine put the line back under a
 * version line and parse it. Each result is judged by the entries kept, the problems reported and
 * whether the file may be replaced. The round trip instead sends whole entries through formatViews
 * and parseViews and compares them bit for bit. The tests share only the sample view and its path,
 * both constant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "terrain/views/view_label.h"
#include "terrain/views/views_format.h"

namespace {

// A view that passes every check, so a test that changes one field knows which field caused a
// refusal. dir is of unit length (0.36 + 0.64 = 1) and perpendicular to up. The picture is left
// unset, which keeps the line to the fields a version 1 text accepts.
SavedView sampleView() {
  SavedView v;
  v.name = "North ridge";
  v.eye = Vec3(1234.5, -678.25, 1900.0);
  v.dir = Vec3(0.6, -0.8, 0.0);
  v.up = Vec3(0.0, 0.0, 1.0);
  v.zNear = 0.1;
  v.zFar = 694944.5445501389;
  v.stepSpacings = 4.0;
  v.verticalScale = 2.0;
  v.trueScale = false;
  v.drawWireframe = true;
  v.drawTexture = true;
  v.levelOfDetail = false;
  v.keepAboveGround = true;
  return v;
}

// Absolute, since a relative path is refused, and made of characters written without escapes:
// WholeTextsAreRefusedOrKeptLineByLine searches the formatted line for it as it stands.
const char* const kFile = "/data/dem.tif";

// The fields of the sample's line, to be changed one at a time.
std::vector<std::string> sampleFields() {
  // The view is the last line of the text, so the last "view" followed by a tab is its start and
  // the lines before it fall away.
  const std::string text = formatViews({ViewEntry{kFile, sampleView()}});
  const std::string line = text.substr(text.rfind("view\t"));
  std::vector<std::string> fields;
  std::size_t begin = 0;
  // Each field ends at a tab or at the line's newline. The newline has to be there: without it the
  // search would fail on the last field and drop it. Two tabs in a row give an empty field.
  for (std::size_t end; (end = line.find_first_of("\t\n", begin)) != std::string::npos; begin = end + 1)
    fields.push_back(line.substr(begin, end - begin));
  return fields;
}

// Undoes the split of sampleFields, without the newline. An empty field in the middle still gets
// its tab, so the "name empty" case keeps its 15 fields; only an empty first field would lose its
// separator.
std::string lineOf(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
  return line;
}

ParsedViews parseLine(const std::string& line) { return parseViews("terrain views 1\n" + line + "\n"); }

// Compares the bytes because == takes -0.0 and 0.0 for equal, and the round trip has to keep the
// sign.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectSameView(const SavedView& a, const SavedView& b) {
  EXPECT_EQ(a.name, b.name);
  // Both arrays must list the members in the same order. The index printed on failure tells which
  // differs: 0 to 2 eye, 3 to 5 dir, 6 to 8 up, then near, far, step and scale.
  const double as[] = {a.eye.x, a.eye.y, a.eye.z, a.dir.x, a.dir.y, a.dir.z, a.up.x, a.up.y, a.up.z,
                       a.zNear, a.zFar, a.stepSpacings, a.verticalScale};
  const double bs[] = {b.eye.x, b.eye.y, b.eye.z, b.dir.x, b.dir.y, b.dir.z, b.up.x, b.up.y, b.up.z,
                       b.zNear, b.zFar, b.stepSpacings, b.verticalScale};
  for (std::size_t i = 0; i < std::size(as); ++i) EXPECT_TRUE(sameBits(as[i], bs[i])) << i << ": " << as[i] << " " << bs[i];
  EXPECT_EQ(a.trueScale, b.trueScale);
  EXPECT_EQ(a.drawWireframe, b.drawWireframe);
  EXPECT_EQ(a.drawTexture, b.drawTexture);
  EXPECT_EQ(a.levelOfDetail, b.levelOfDetail);
  EXPECT_EQ(a.keepAboveGround, b.keepAboveGround);
  EXPECT_EQ(a.picture.has_value(), b.picture.has_value());
  // The check above lets the test go on after a mismatch, so both must hold a value before they
  // are dereferenced.
  if (a.picture && b.picture) {
    EXPECT_TRUE(*a.picture == *b.picture);
  }
}

// Views whose numbers and names are awkward to write come back bit for bit,
// under paths holding every byte a path may hold.
TEST(ViewsFormat, RoundTripKeepsEveryBitAndByte) {
  std::vector<ViewEntry> entries;
  SavedView a = sampleView();
  // A fraction with no exact decimal form, a negative zero and the smallest positive double: each
  // is lost if too few digits or no sign is written.
  a.eye = Vec3(1.0 / 3.0, -0.0, 5e-324);
  a.dir = Vec3(std::cos(0.3), std::sin(0.3), 0.0);
  a.up = Vec3(0.0, 0.0, 1.0);
  // The sum rounds to the double just above 0.1, which needs 17 significant digits; written with
  // 16 it would come back as 0.1.
  a.zNear = 0.1 + 1e-17;
  a.zFar = 1e12;
  a.stepSpacings = 1.0 / 16.0;
  entries.push_back({"/tmp/a b\tc\nd%e\x7f\x01/\xc3\xa9t\xc3\xa9.tif", a});
  SavedView b = sampleView();
  b.name = "100% sure & <ok> @home / \\ _x \xe6\x97\xa5\xe6\x9c\xac";
  b.stepSpacings = 1024.0;
  b.verticalScale = 0.5;
  // Version 1 refuses the picture's choices, so this text only parses without problems if
  // formatViews heads it with version 2. The first entry has no picture and must still be read
  // under that version.
  b.picture = PictureChoices{Shading::kSmooth, Light::kSun, SurfaceColours::kHeight, HeightRamp::kViridis};
  entries.push_back({kFile, b});
  SavedView c = sampleView();
  c.name = "grey";
  c.picture = PictureChoices{Shading::kFlat, Light::kSun, SurfaceColours::kPlain, HeightRamp::kGrey};
  entries.push_back({kFile, c});
  const ParsedViews parsed = parseViews(formatViews(entries));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(parsed.problems.empty()) << parsed.problems.front();
  EXPECT_TRUE(parsed.replaceable);
  ASSERT_EQ(parsed.entries.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(parsed.entries[i].file, entries[i].file);
    expectSameView(parsed.entries[i].view, entries[i].view);
  }
  // Nothing but the line breaks ends a line: no tab or newline of a name or
  // path reaches the text unescaped.
  const std::string text = formatViews(entries);
  // Three views take three lines, and the version line and one more come before them. The newline
  // in the first path would make it six if it were written raw.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

struct FieldCase {
  const char* what;
  // Index into the fields of sampleFields: 0 is the word view, 1 the path, 2 the name, 3 the eye
  // and so on in the order of the line.
  std::size_t field;
  std::string text;
  bool kept;
};

// One field of a good line changed: hostile values are skipped with a
// message naming the line, sane ones kept.
TEST(ViewsFormat, EachFieldIsCheckedAgainstItsBounds) {
  // Limits are tried from both sides: an eye coordinate of 1e9 is kept and 1e10 refused, a name of
  // 100 bytes kept and 101 refused. The other fields stay the sample's, so far 0.05 fails against
  // near 0.1, and dir (1e-9, 0, 1) fails against up (0, 0, 1), being almost parallel to it. The C1
  // name is two literals because the b would otherwise be read as part of the hexadecimal escape.
  const FieldCase cases[] = {
      {"eye nan", 3, "eye nan 0 0", false},
      {"eye inf", 3, "eye 0 inf 0", false},
      {"eye too far", 3, "eye 0 0 1e10", false},
      {"eye far but sane", 3, "eye -1e9 1e9 0", true},
      {"eye hexadecimal", 3, "eye 0x10 0 0", false},
      {"eye with a plus", 3, "eye +1 0 0", false},
      {"eye missing a number", 3, "eye 1 2", false},
      {"eye with trailing text", 3, "eye 1 2 3x", false},
      {"eye with exponent", 3, "eye 1e2 -2.5E1 0", true},
      {"dir zero", 4, "dir 0 0 0", false},
      {"dir parallel to up", 4, "dir 0 0 -2", false},
      {"dir nearly parallel", 4, "dir 1e-9 0 1", false},
      {"dir not unit", 4, "dir 3 -4 0", true},
      {"up zero", 5, "up 0 0 0", false},
      {"wrong label", 5, "upp 0 0 1", false},
      {"near zero", 6, "near 0", false},
      {"near negative", 6, "near -0.1", false},
      {"far below near", 7, "far 0.05", false},
      {"far too far", 7, "far 1e13", false},
      {"step 3", 8, "step 3", false},
      {"step 1/32", 8, "step 0.03125", false},
      {"step 2048", 8, "step 2048", false},
      {"step 1/16", 8, "step 0.0625", true},
      {"scale 3", 9, "scale 3", false},
      {"scale 0.5", 9, "scale 0.5", true},
      {"flag 2", 10, "true 2", false},
      {"flag word", 11, "wireframe yes", false},
      {"name empty", 2, "", false},
      {"name control", 2, "a%01b", false},
      {"name DEL", 2, "a%7Fb", false},
      {"name C1 control", 2, "a\xc2\x85" "b", false},
      {"name not UTF-8", 2, "a\xff", false},
      {"name overlong UTF-8", 2, "\xc0\xaf", false},
      {"name surrogate", 2, "\xed\xa0\x80", false},
      {"name leading space", 2, " a", false},
      {"name 100 bytes", 2, std::string(100, 'n'), true},
      {"name 101 bytes", 2, std::string(101, 'n'), false},
      {"name bad escape", 2, "a%G1", false},
      {"name lone percent", 2, "a%", false},
      {"path relative", 1, "dem.tif", false},
      {"path with NUL", 1, "/a%00b", false},
      {"path empty", 1, "", false},
  };
  for (const FieldCase& c : cases) {
    std::vector<std::string> fields = sampleFields();
    // The field numbers of the cases hold only for this layout; a field added to the format stops
    // the test here instead of changing the wrong one.
    ASSERT_EQ(fields.size(), 15u);
    fields[c.field] = c.text;
    const ParsedViews parsed = parseLine(lineOf(fields));
    EXPECT_EQ(parsed.entries.size(), c.kept ? 1u : 0u) << c.what;
    // A bad line costs only itself: the file may still be replaced by a save.
    EXPECT_TRUE(parsed.replaceable) << c.what;
    if (c.kept) continue;
    ASSERT_EQ(parsed.problems.size(), 1u) << c.what;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(parsed.problems[0].rfind("line 2: ", 0), 0u) << c.what << ": " << parsed.problems[0];
  }
}

// dir and up a little off are made unit and perpendicular; exact ones are
// kept as they are.
TEST(ViewsFormat, DirectionsAreMadeOrthonormal) {
  std::vector<std::string> fields = sampleFields();
  // Length 5, so dir becomes (0.6, -0.8, 0). It keeps its direction, and up is the one turned to
  // be perpendicular.
  fields[4] = "dir 3 -4 0";
  fields[5] = "up 0 1 1";
  const ParsedViews parsed = parseLine(lineOf(fields));
  ASSERT_EQ(parsed.entries.size(), 1u);
  const SavedView& v = parsed.entries[0].view;
  EXPECT_DOUBLE_EQ(v.dir.x, 0.6);
  EXPECT_DOUBLE_EQ(v.dir.y, -0.8);
  EXPECT_NEAR(dot(v.dir, v.up), 0.0, 1e-15);
  EXPECT_NEAR(dot(v.up, v.up), 1.0, 1e-15);
  // (0, 1, 1) less its part along dir, (0.48, 0.36, 1), made unit.
  const double n = std::sqrt(0.48 * 0.48 + 0.36 * 0.36 + 1.0);
  // up · dir is -0.8, and taking away -0.8 times dir adds (0.48, -0.64, 0) to (0, 1, 1). The
  // squares of the result sum to 1.36, so n is about 1.166.
  EXPECT_NEAR(v.up.x, 0.48 / n, 1e-15);
  EXPECT_NEAR(v.up.y, 0.36 / n, 1e-15);
  EXPECT_NEAR(v.up.z, 1.0 / n, 1e-15);
}

// The picture's choices of a version 2 line: each word of the menu is
// read, anything else skips the line with a message naming it.
TEST(ViewsFormat, PictureChoicesAreWordsOfTheMenu) {
  SavedView v = sampleView();
  v.picture = PictureChoices();
  const std::string text = formatViews({ViewEntry{kFile, v}});
  // The last 1 taken off leaves out the newline, so that fields can be added to the end of the
  // line.
  const std::string line = text.substr(text.rfind("view\t"), text.size() - text.rfind("view\t") - 1);
  ASSERT_NE(line.find("\tshading flat\tlight headlight\tcolours plain\tramp terrain"), std::string::npos) << line;
  // Cut before the tab of the first choice, which leaves a line as version 1 writes it; each case
  // adds its own choices. The check above makes sure the cut is found.
  const std::string good = line.substr(0, line.find("\tshading "));
  struct PictureCase {
    const char* fields;
    bool kept;
  };
  // All four choices are needed, in this order, with exact lower-case words and nothing after
  // them. The checks after the loop use cases 0 and 4 by index, so new cases belong at the end.
  const PictureCase cases[] = {
      {"shading smooth\tlight sun\tcolours height\tramp greyscale", true},
      {"shading flat\tlight headlight\tcolours plain\tramp viridis", true},
      {"shading 1\tlight sun\tcolours height\tramp greyscale", false},
      {"shading Smooth\tlight sun\tcolours height\tramp greyscale", false},
      {"shading smooth\tlight moon\tcolours height\tramp greyscale", false},
      {"shading smooth\tlight sun\tcolours texture\tramp greyscale", false},
      {"shading smooth\tlight sun\tcolours height\tramp grey", false},
      {"shading smooth\tlight sun\tcolours height\tramp", false},
      {"shading smooth\tlight sun\tcolours height\tramp greyscale ", false},
      {"light sun\tshading smooth\tcolours height\tramp greyscale", false},
      {"shading smooth\tlight sun\tcolours height", false},
      {"shading smooth\tlight sun\tcolours height\tramp greyscale\tramp viridis", false},
  };
  for (const PictureCase& c : cases) {
    const ParsedViews parsed = parseViews("terrain views 2\n" + good + "\t" + c.fields + "\n");
    ASSERT_EQ(parsed.entries.size(), c.kept ? 1u : 0u) << c.fields;
    if (c.kept) {
      ASSERT_TRUE(parsed.entries[0].view.picture.has_value());
      continue;
    }
    ASSERT_EQ(parsed.problems.size(), 1u) << c.fields;
    EXPECT_EQ(parsed.problems[0].rfind("line 2: ", 0), 0u) << c.fields << ": " << parsed.problems[0];
  }
  const ParsedViews smooth = parseViews("terrain views 2\n" + good + "\t" + cases[0].fields + "\n");
  ASSERT_EQ(smooth.entries.size(), 1u);
  // The word in the file for HeightRamp::kGrey is greyscale; "ramp grey" is among the refused
  // cases.
  EXPECT_TRUE(*smooth.entries[0].view.picture ==
              (PictureChoices{Shading::kSmooth, Light::kSun, SurfaceColours::kHeight, HeightRamp::kGrey}));
  const ParsedViews bad = parseViews("terrain views 2\n" + good + "\t" + cases[4].fields + "\n");
  ASSERT_EQ(bad.problems.size(), 1u);
  EXPECT_EQ(bad.problems[0], "line 2: the shading, light, colours or height ramp is not one of the menu's; skipped");
}

// Lines that are not views of this version, and texts that break the
// bounds: what each does to the whole.
TEST(ViewsFormat, WholeTextsAreRefusedOrKeptLineByLine) {
  const std::string good = lineOf(sampleFields());
  const std::string kPicture = "shading smooth\tlight sun\tcolours height\tramp viridis";
  std::string other = good;
  // The same view under another path: a name has to be unique only within one file's views.
  other.replace(other.find(kFile), std::strlen(kFile), "/data/other.tif");
  struct TextCase {
    const char* what;
    std::string text;
    std::size_t entries;
    std::size_t problems;
    bool replaceable;
  };
  // Faults of the whole text (no version line or an unknown one, too many lines, too many bytes)
  // give no entries, one problem and a text that may not be replaced. Faults of one line cost that
  // line and one problem, and the others are kept. An empty text is no fault. The oversized cases
  // are built from the limits themselves, so they follow when a limit changes: the version line
  // plus kViewsLines newlines is one line too many.
  const TextCase cases[] = {
      {"empty", "", 0, 0, true},
      {"comments and blanks", "# x\n\nterrain views 1\n\n# y\n" + good + "\n", 1, 0, true},
      {"CR LF lines", "terrain views 1\r\n" + good + "\r\n", 1, 0, true},
      {"no final newline", "terrain views 1\n" + good, 1, 0, true},
      {"no version line", good + "\n", 0, 1, false},
      {"a later version", "terrain views 3\n" + good + "\n", 0, 1, false},
      {"version 2 keeps a first version's line", "terrain views 2\n" + good + "\n", 1, 0, true},
      {"version 1 with the picture's choices", "terrain views 1\n" + good + "\t" + kPicture + "\n", 0, 1, true},
      {"version 2 with the picture's choices", "terrain views 2\n" + good + "\t" + kPicture + "\n", 1, 0, true},
      {"some other file", "[views]\nname=x\n", 0, 1, false},
      {"too few fields", "terrain views 1\nview\t/a\tb\n" + good + "\n", 1, 1, true},
      {"too many fields", "terrain views 1\n" + good + "\tmore\n", 0, 1, true},
      {"a long line", "terrain views 1\n" + good + std::string(kViewsLineBytes, ' ') + "\n" + good + "\n", 1, 1, true},
      {"the same name twice", "terrain views 1\n" + good + "\n" + good + "\n", 1, 1, true},
      {"the same name for two files", "terrain views 1\n" + good + "\n" + other + "\n", 2, 0, true},
      {"too many lines", "terrain views 1\n" + std::string(kViewsLines, '\n'), 0, 1, false},
      {"too large", "terrain views 1\n#" + std::string(kViewsFileBytes, 'x') + "\n", 0, 1, false},
  };
  for (const TextCase& c : cases) {
    const ParsedViews parsed = parseViews(c.text);
    EXPECT_EQ(parsed.entries.size(), c.entries) << c.what;
    EXPECT_EQ(parsed.problems.size(), c.problems) << c.what;
    EXPECT_EQ(parsed.replaceable, c.replaceable) << c.what;
  }
}

// viewNameProblem gives an empty string for a good name and the reason for a bad one. Trimming
// comes first, so a name of spaces alone is reported as empty.
TEST(ViewsFormat, NamesTypedAreTrimmedAndChecked) {
  EXPECT_EQ(trimmedViewName("  North ridge "), "North ridge");
  EXPECT_EQ(trimmedViewName("   "), "");
  EXPECT_EQ(viewNameProblem(trimmedViewName("   ")), "the name is empty");
  EXPECT_EQ(viewNameProblem("Dusk \xc3\xa0 l'est"), "");
  EXPECT_NE(viewNameProblem("tab\there"), "");
  EXPECT_EQ(viewNameProblem("Fuji \xf0\x9f\x97\xbb"), "");
  EXPECT_NE(viewNameProblem("\xf4\x90\x80\x80"), "");  // beyond U+10FFFF
  EXPECT_NE(viewNameProblem("\xe6\x97"), "");            // cut short
}

// Menu labels show the name as it is: no submenu, divider, underline or
// symbol comes of its characters.
TEST(ViewsFormat, MenuLabelsEscapeTheToolkitsMarks) {
  // In an FLTK menu label a slash opens a submenu, a leading underscore draws a divider, &
  // underlines the next character and @ starts a symbol. The slash, the backslash and the leading
  // underscore get a backslash, while & and @ are doubled. Only the first underscore of "_a_b" is
  // escaped, as a later one has no special meaning.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},         {"a/b", "a\\/b"},       {"/a", "\\/a"},     {"a\\b", "a\\\\b"},
      {"_a_b", "\\_a_b"},         {"R&D", "R&&D"},        {"@->", "@@->"},    {"x@", "x@@"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(viewMenuLabel(name), label) << name;
}

}  // namespace
