/*
 * Converts between a list of saved views and the text of the views file: a version line, then one
 * view a line with its fields separated by tabs. Writing goes through viewLine and uses the newer
 * version line. Reading checks the whole text first, then hands each line to readEntry, whose
 * result passes through checkedView; a bad line is reported and skipped while the others are kept.
 * viewLine and readEntry share no table of fields, so their order and labels must be changed
 * together.
 */
#include "terrain/views/views_format.h"

#include <charconv>
#include <cmath>
#include <set>
#include <utility>


namespace {

const char* const kVersionLine = "terrain views 2";
// The version before the picture's choices were kept: its views leave them
// as they are.
const char* const kFirstVersionLine = "terrain views 1";
// The word view, the file, the name, three vectors, four numbers and five flags make 15 fields; a
// line with the picture's choices has 19.
constexpr std::size_t kFirstVersionFields = 15, kPictureFields = 4;

// The words of the picture's choices, each in its enum's order.
const char* const kShadingWords[] = {"flat", "smooth"};
const char* const kLightWords[] = {"headlight", "sun"};
const char* const kColourWords[] = {"plain", "height"};
const char* const kRampWords[] = {"terrain", "greyscale", "viridis"};
const char* const kHexDigits = "0123456789ABCDEF";

// Tabs and line breaks would split a field or a line, and % starts an escape. Bytes from 0x80 up
// pass as they are, so UTF-8 text stays readable in the file.
bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '%'; }

std::string escaped(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (!needsEscape(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text with its %XX read back; none for a lone "%" or a bad digit.
std::optional<std::string> unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie within the text: for %25 at the start, i + 2 is 2 and the size must be
    // at least 3. A bad first digit leaves low at -1 without reading the second, so one test
    // covers both.
    const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    // %25 gives 2 * 16 + 5 = 37, the percent sign itself. The two digits are skipped here and the
    // % by the loop's own step.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string number(double value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale, so repeated saves do not wear the numbers down. 64 bytes hold the longest
  // such text.
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string vector(const char* label, const Vec3& v) {
  return std::string(label) + " " + number(v.x) + " " + number(v.y) + " " + number(v.z);
}

std::string field(const char* label, double value) { return std::string(label) + " " + number(value); }

std::string flag(const char* label, bool value) { return std::string(label) + (value ? " 1" : " 0"); }

template <typename Choice, std::size_t N>
std::string choice(const char* label, const char* const (&words)[N], Choice value) {
  // The value is used as an index and is not checked against N, so a new value of an enum needs
  // its word in the table before it can be written.
  return std::string(label) + " " + words[static_cast<std::size_t>(value)];
}

// The choice a field "LABEL WORD" names; false for another label or word.
template <typename Choice, std::size_t N>
bool readChoice(const std::string& text, const char* label, const char* const (&words)[N], Choice& value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text != std::string(label) + " " + words[i]) continue;
    value = static_cast<Choice>(i);
    return true;
  }
  return false;
}

// The picture's choices in fields f[first...]; false when one is not a
// choice of the menu.
bool readPicture(const std::vector<std::string>& f, std::size_t first, PictureChoices& p) {
  return readChoice(f[first], "shading", kShadingWords, p.shading) &&
         readChoice(f[first + 1], "light", kLightWords, p.light) &&
         readChoice(f[first + 2], "colours", kColourWords, p.colours) &&
         readChoice(f[first + 3], "ramp", kRampWords, p.ramp);
}

std::string viewLine(const ViewEntry& entry) {
  const SavedView& v = entry.view;
  const std::string fields[] = {"view", escaped(entry.file), escaped(v.name), vector("eye", v.eye),
                                vector("dir", v.dir), vector("up", v.up), field("near", v.zNear),
                                field("far", v.zFar), field("step", v.stepSpacings),
                                field("scale", v.verticalScale), flag("true", v.trueScale),
                                flag("wireframe", v.drawWireframe), flag("texture", v.drawTexture),
                                flag("detail", v.levelOfDetail), flag("above", v.keepAboveGround)};
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
  // Without picture the line ends after 15 fields, even under the newer version line, and reads
  // back as a view without one.
  if (const std::optional<PictureChoices>& p = v.picture)
    line += "\t" + choice("shading", kShadingWords, p->shading) + "\t" + choice("light", kLightWords, p->light) +
            "\t" + choice("colours", kColourWords, p->colours) + "\t" + choice("ramp", kRampWords, p->ramp);
  return line + "\n";
}

// n separators give n + 1 parts, empty ones included, and empty text gives one empty part. Two
// spaces in a row between numbers thus add an empty word, and readNumbers refuses the field by its
// count.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

// The numbers of a field "LABEL N...", exactly count of them, each finite.
bool readNumbers(const std::string& text, const char* label, double* values, std::size_t count) {
  const std::vector<std::string> words = split(text, ' ');
  if (words.size() != count + 1 || words[0] != label) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& word = words[i + 1];
    const char* end = word.data() + word.size();
    const std::from_chars_result read = std::from_chars(word.data(), end, values[i]);
    // from_chars stops at the first character it cannot use, so 1.5x is caught by the end not
    // being reached. It also accepts inf and nan, which isfinite turns away.
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(values[i])) return false;
  }
  return true;
}

bool readVector(const std::string& text, const char* label, Vec3& v) {
  double values[3];
  if (!readNumbers(text, label, values, 3)) return false;
  v = Vec3(values[0], values[1], values[2]);
  return true;
}

bool readFlag(const std::string& text, const char* label, bool& value) {
  // Only the two exact texts that flag writes are taken; a 2 or a trailing space fails the field
  // instead of counting as set.
  const std::string zero = std::string(label) + " 0", one = std::string(label) + " 1";
  if (text != zero && text != one) return false;
  value = text == one;
  return true;
}

// The view of one line's fields, or none with *problem saying why; a line
// of the first version holds no picture's choices.
std::optional<ViewEntry> readEntry(const std::vector<std::string>& f, bool firstVersion, std::string* problem) {
  // Under the first version 19 fields are refused; under the newer one both 15 and 19 are taken.
  const bool fieldsKnown =
      f.size() == kFirstVersionFields || (!firstVersion && f.size() == kFirstVersionFields + kPictureFields);
  if (!fieldsKnown || f[0] != "view") {
    *problem = "not a view";
    return std::nullopt;
  }
  // Escapes are undone only after the split at tabs, so an escaped tab in a path comes back as
  // part of it. The path's length is measured on the unescaped text.
  const std::optional<std::string> file = unescaped(f[1]), name = unescaped(f[2]);
  if (!file || file->empty() || file->front() != '/' || file->size() > kViewPathBytes ||
      file->find('\0') != std::string::npos) {
    *problem = "not a height file's full path";
    return std::nullopt;
  }
  ViewEntry entry{*file, SavedView()};
  SavedView& v = entry.view;
  // A name with a broken escape becomes empty, and checkedView refuses it as such.
  v.name = name ? *name : std::string();
  const bool read = readVector(f[3], "eye", v.eye) && readVector(f[4], "dir", v.dir) &&
                    readVector(f[5], "up", v.up) && readNumbers(f[6], "near", &v.zNear, 1) &&
                    readNumbers(f[7], "far", &v.zFar, 1) && readNumbers(f[8], "step", &v.stepSpacings, 1) &&
                    readNumbers(f[9], "scale", &v.verticalScale, 1) && readFlag(f[10], "true", v.trueScale) &&
                    readFlag(f[11], "wireframe", v.drawWireframe) && readFlag(f[12], "texture", v.drawTexture) &&
                    readFlag(f[13], "detail", v.levelOfDetail) && readFlag(f[14], "above", v.keepAboveGround);
  if (!read) {
    *problem = "a field is missing or not a finite number";
    return std::nullopt;
  }
  if (f.size() > kFirstVersionFields) {
    v.picture.emplace();
    if (!readPicture(f, kFirstVersionFields, *v.picture)) {
      *problem = "the shading, light, colours or height ramp is not one of the menu's";
      return std::nullopt;
    }
  }
  const std::optional<SavedView> checked = checkedView(v, problem);
  if (!checked) return std::nullopt;
  // The checked copy may differ from v: dir and up can have been made unit length and
  // perpendicular.
  entry.view = *checked;
  return entry;
}

bool ignored(const std::string& line) { return line.empty() || line[0] == '#'; }

// The text's lines, a CR before each newline dropped.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines = split(text, '\n');
  // A closing newline leaves an empty last part, which is no line; empty text ends up with no
  // lines at all.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

// Why the whole text is refused, or ""; *firstVersion tells a file of the
// first version.
std::string textProblem(const std::string& text, const std::vector<std::string>& lines, bool* firstVersion) {
  if (text.size() > kViewsFileBytes) return "larger than " + std::to_string(kViewsFileBytes) + " bytes";
  if (lines.size() > kViewsLines) return "more than " + std::to_string(kViewsLines) + " lines";
  // Only the first line that is neither empty nor a comment is judged. Text without such a line is
  // accepted and holds no views.
  for (const std::string& line : lines) {
    if (ignored(line)) continue;
    *firstVersion = line == kFirstVersionLine;
    if (line != kVersionLine && !*firstVersion)
      return std::string("not a views file of a version known (its first line is not \"") + kVersionLine +
             "\" or \"" + kFirstVersionLine + "\")";
    break;
  }
  return "";
}

}  // namespace

std::string formatViews(const std::vector<ViewEntry>& entries) {
  std::string text = std::string(kVersionLine) + "\n# Saved views of the terrain viewer, one a line.\n";
  for (const ViewEntry& entry : entries) text += viewLine(entry);
  return text;
}

ParsedViews parseViews(const std::string& text) {
  ParsedViews parsed;
  const std::vector<std::string> lines = linesOf(text);
  bool firstVersion = false;
  const std::string refused = textProblem(text, lines, &firstVersion);
  if (!refused.empty()) {
    parsed.problems.push_back(refused);
    // This makes saveView leave a file of an unknown version or beyond the bounds as it is.
    parsed.replaceable = false;
    return parsed;
  }
  // Pairs of file and name already taken: the first view of a pair stays and later ones are
  // reported.
  std::set<std::pair<std::string, std::string>> seen;
  bool versionSeen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (ignored(line)) continue;
    if (!versionSeen) {
      versionSeen = true;
      continue;
    }
    std::string problem;
    std::optional<ViewEntry> entry;
    if (line.size() > kViewsLineBytes)
      problem = "longer than " + std::to_string(kViewsLineBytes) + " bytes";
    else
      entry = readEntry(split(line, '\t'), firstVersion, &problem);
    // The pair is copied into seen here, before the entry is moved out below.
    if (entry && !seen.insert({entry->file, entry->view.name}).second) {
      problem = "a second view named \"" + entry->view.name + "\" for the same file";
      entry.reset();
    }
    if (entry)
      parsed.entries.push_back(std::move(*entry));
    else
      parsed.problems.push_back("line " + std::to_string(i + 1) + ": " + problem + "; skipped");
  }
  return parsed;
}
