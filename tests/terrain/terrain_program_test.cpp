// The viewer's start-up with files that cannot be read: named on the
// standard error stream, and special files refused before they are opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include "imageio/image.h"
#include "imageio/image_format.h"
#include "shell/dialogs.h"
#include "temp_folder.h"
#include "terrain/app/terrain_program.h"
#include "terrain/files/terrain_files.h"
#include "command.h"
#include "test_data.h"

namespace {

// Writes a small picture of the given channels; its path.
std::string writePicture(const TempFolder& folder, const std::string& name, int channels) {
  std::unique_ptr<Image> image = Image::create(8, 6, channels);
  for (std::size_t k = 0; k < image->size(); ++k) image->pixels[k] = static_cast<unsigned char>(k * 7);
  const std::string path = folder.path(name);
  EXPECT_TRUE(writeImage(path.c_str(), *image, kFormatByExtension)) << path;
  return path;
}

// The viewer's own lines in what was written, without the libraries'.
std::string viewerLines(const std::string& text) {
  std::string lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind("Reading ", 0) == 0 || line.rfind("Could not read ", 0) == 0) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

std::string reading(const char* what, const std::string& name) {
  return std::string("Reading ") + what + " data from file: " + name + "\n";
}

std::string notRead(const char* what, const std::string& name) {
  return std::string("Could not read ") + what + " data from file: " + name + "\n";
}

// Runs openFile in a thread of its own: a file opened for reading that
// never ends (a FIFO with no writer) would otherwise hang the test. False
// when it had not returned within the time; the FIFO is then given a writer
// so that the thread can end.
bool openReturns(TerrainProgram& program, const std::string& name, const std::string& fifo) {
  std::future<void> done = std::async(std::launch::async, [&] { program.openFile(name.c_str()); });
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  // The writer's open lets the reader's open return, its close ends the
  // reader's data.
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  done.wait();
  return false;
}

}  // namespace

TEST(TerrainStartup, UnreadableFilesAreNamedAndTheNextTakesTheirRole) {
  TempFolder folder;
  const std::string height = writePicture(folder, "height.ppm", 1);
  const std::string texture = writePicture(folder, "texture.ppm", 3);
  const std::string typo = folder.path("typo.tif");
  // Not a picture, and a reader that says nothing of its own about it.
  const std::string garbage = folder.path("garbage.ppm");
  { std::unique_ptr<FILE, int (*)(FILE*)>(std::fopen(garbage.c_str(), "w"), std::fclose); }
  TerrainProgram program;
  testing::internal::CaptureStderr();
  for (const std::string& name : {typo, height, garbage, texture, typo}) program.openFile(name.c_str());
  const std::string said = viewerLines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(said, reading("terrain", typo) + notRead("terrain", typo) + reading("terrain", height) +
                      reading("texture", garbage) + notRead("texture", garbage) + reading("texture", texture))
      << "a third readable name is ignored without a word";
  ASSERT_NE(program.grid().heights().picture(), nullptr);
  ASSERT_NE(program.grid().texture(), nullptr);
  EXPECT_EQ(program.grid().heights().picture()->channels, 1);
  EXPECT_EQ(program.grid().texture()->channels, 3);
}

// A FIFO blocked the start-up in open() before any window showed; devices
// and folders are no pictures either. All are refused without being opened.
TEST(TerrainStartup, SpecialFilesAreRefusedBeforeOpening) {
  TempFolder folder;
  const std::string fifo = folder.path("z_fifo.tif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string height = writePicture(folder, "height.ppm", 1);
  const std::string link = folder.path("link.ppm");
  ASSERT_EQ(symlink(height.c_str(), link.c_str()), 0);
  const std::string dangling = folder.path("dangling.ppm");
  ASSERT_EQ(symlink(folder.path("nowhere.ppm").c_str(), dangling.c_str()), 0);
  const std::string fifoLink = folder.path("fifo-link.tif");
  ASSERT_EQ(symlink(fifo.c_str(), fifoLink.c_str()), 0);
  for (const std::string& special : {fifo, fifoLink, std::string("/dev/zero"), std::string("/dev/null")}) {
    TerrainProgram program;
    testing::internal::CaptureStderr();
    const bool returned = openReturns(program, special, fifo);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(returned) << special << " was opened and blocked";
    // Not even a reader's message: nothing was opened.
    EXPECT_EQ(said, reading("terrain", special) + notRead("terrain", special));
    EXPECT_FALSE(program.grid().hasHeights()) << special;
  }
  // A folder and a link to nothing go to the readers, which refuse them.
  for (const std::string& name : {folder.root(), dangling}) {
    TerrainProgram program;
    testing::internal::CaptureStderr();
    program.openFile(name.c_str());
    EXPECT_EQ(viewerLines(testing::internal::GetCapturedStderr()), reading("terrain", name) + notRead("terrain", name));
    EXPECT_FALSE(program.grid().hasHeights()) << name;
  }
  // A link to a regular file is that file.
  TerrainProgram program;
  testing::internal::CaptureStderr();
  program.openFile(link.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), reading("terrain", link));
  EXPECT_TRUE(program.grid().hasHeights());
}

// A virtual raster is a text naming other files, which GDAL opens as it
// opens or reads the raster: one naming a FIFO blocked the start-up for
// good, one naming a device or a kernel file read it as heights. Such
// rasters are refused before any of their sources is opened, whatever
// kind of band names them, however deep, and written in the name itself;
// one naming a regular raster still reads.
TEST(TerrainStartup, VirtualRastersNamingSpecialFilesAreRefusedUnopened) {
  TempFolder folder;
  const std::string fifo = folder.path("heights.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto simple = [](const std::string& source) {
    return "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Int16\" band=\"1\">"
           "<SimpleSource><SourceFilename relativeToVRT=\"0\">" + source +
           "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>";
  };
  auto raw = [](const std::string& source, bool relative) {
    return std::string("<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Int16\" "
                       "band=\"1\" subClass=\"VRTRawRasterBand\"><SourceFilename relativetoVRT=\"") +
           (relative ? "1" : "0") + "\">" + source +
           "</SourceFilename><ImageOffset>0</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>8</LineOffset>"
           "</VRTRasterBand></VRTDataset>";
  };
  auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = folder.path(name);
    std::ofstream(path) << text;
    return path;
  };
  const std::string nested = write("fifo.vrt", simple(fifo));
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"a simple source on a FIFO", write("simple.vrt", simple(fifo))},
      {"a raw band on a FIFO, relative", write("raw.vrt", raw("heights.fifo", true))},
      {"a raw band on a character device", write("urandom.vrt", raw("/dev/urandom", false))},
      {"a simple source on a character device", write("zero.vrt", simple("/dev/zero"))},
      {"a raw band on a kernel file", write("proc.vrt", raw("/proc/self/stat", false))},
      {"a virtual raster on one on a FIFO", write("outer.vrt", simple(nested))},
      {"a FIFO named in the name itself", simple(fifo)},
  };
  for (const auto& c : cases) {
    TerrainProgram program;
    testing::internal::CaptureStderr();
    const bool returned = openReturns(program, c.name, fifo);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(returned) << c.what << ": a source was opened and blocked";
    EXPECT_NE(said.find(notRead("terrain", c.name)), std::string::npos) << c.what << ": " << said;
    EXPECT_FALSE(program.grid().hasHeights()) << c.what;
  }
  // A kernel file named straight is refused as well.
  EXPECT_TRUE(readHeights("/proc/self/stat").empty());
  // A virtual raster on a real elevation model reads.
  TerrainProgram program;
  testing::internal::CaptureStderr();
  program.openFile(write("good.vrt", simple(testData("terrain/dem/rainier_64_int16.tif"))).c_str());
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(program.grid().hasHeights());
}

// The viewer's own words need no display: --help and --version print and
// end with 0, an option neither it nor the toolkit knows ends with 2, the
// message and the usage, before any window.
TEST(CommandLine, HelpVersionAndUnknownOptions) {
  const struct {
    const char* words;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"--help", 0, "usage: terrain [options] [--] [HEIGHT_FILE [TEXTURE_FILE]]\n", ""},
      {"-iconic --version", 0, "terrain " TERRAIN_VERSION "\n", ""},
      {"-x height.tif", 2, "", "terrain: unknown option or missing value: -x (a file named so is reached as ./-x or after --)\nusage:"},
      {"--bogus", 2, "", "terrain: unknown option or missing value: --bogus"},
      {"-geometry", 2, "", "terrain: unknown option or missing value: -geometry"},
      // A bad value of the viewer's own: what it wants, then the usage.
      {"--size 10x10 height.tif", 2, "", "terrain: --size wants WIDTHxHEIGHT, from 160x120 to 16384x16384, not \"10x10\"\nusage:"},
      {"--camera 0,0,1,0,0,1 height.tif", 2, "", "terrain: --camera wants EX,EY,EZ,DX,DY,DZ"},
      {"--vertical-scale 3 height.tif", 2, "", "terrain: --vertical-scale wants one of 0.5, 1, 2 and 4"},
      {"--texture maybe", 2, "", "terrain: --texture wants on or off"},
      {"--snapshot", 2, "", "terrain: --snapshot wants a value\nusage:"},
      {"--snapshot view.bmp height.tif", 2, "", "terrain: --snapshot wants a file name ending in"},
      {"--view", 2, "", "terrain: --view wants a value\nusage:"},
      {"--view --help --help", 0, "usage: terrain [options] [--] [HEIGHT_FILE [TEXTURE_FILE]]\n", ""},
      {"--export-mesh out.glb --help", 0, "usage: terrain [options]", ""},
      {"--export-mesh", 2, "", "terrain: --export-mesh wants a value\nusage:"},
      {"--export-mesh out.glb --export-error", 2, "", "terrain: --export-error wants a value\nusage:"},
      {"--export-mesh out.ply h.tif", 2, "", "terrain: --export-mesh wants a file name ending in .glb, .obj or .stl"},
      {"--export-mesh out.glb --export-error -1 h.tif", 2, "",
       "terrain: --export-error wants a height error of 0 or more, not \"-1\"\nusage:"},
      {"--export-error 5 h.tif", 2, "", "terrain: --export-error is only taken with --export-mesh FILE\n"},
      {"--export-mesh out.glb -x h.tif", 2, "", "terrain: unknown option or missing value: -x"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const std::string err = folder.path("err");
    const testsupport::CommandResult result = testsupport::run("env -u DISPLAY " + testsupport::quote(TERRAIN_BINARY) +
                                                               " " + c.words + " 2>" + testsupport::quote(err));
    const std::string out(result.output.begin(), result.output.end());
    std::ifstream errStream(err);
    const std::string said((std::istreambuf_iterator<char>(errStream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(result.status, c.status) << c.words;
    EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.words << ": " << out;
    EXPECT_EQ(said.rfind(c.err, 0), 0u) << c.words << ": " << said;
    if (c.status == 0) {
      EXPECT_EQ(said, "") << c.words;
    }
  }
}

// --export-mesh writes the mesh and ends, with no display, no window and
// no dialog; a failure is told and ends with 1, leaving no file.
TEST(CommandLine, ExportMeshWritesWithoutADisplay) {
  const std::string dem = testData("terrain/dem/rainier_64_int16.tif");
  const struct {
    std::string words;
    const char* file;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"--export-mesh F " + dem, "whole.stl", 0, "Wrote F: 4096 vertices, 7938 triangles\n", ""},
      {"-iconic --export-mesh F -- " + dem + " " + testData("pngsuite/png/basn2c08.png"), "textured.glb", 0,
       "Wrote F: 4096 vertices, 7938 triangles\n", ""},
      {"--export-mesh F --export-error 30 " + dem, "simple.obj", 0, "Wrote F: ", ""},
      {"--export-mesh F " + dem, "missing/m.glb", 1, "",
       "terrain: Could not export the mesh to \"F\": No such file or directory.\n"},
      {"--export-mesh F missing.tif", "m.glb", 1, "", "terrain: no height data to export a mesh from\n"},
      {"--export-mesh F", "m.glb", 1, "", "terrain: no height data to export a mesh from\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder folder;
    const std::string mesh = folder.path(c.file);
    std::string words = c.words;
    words.replace(words.find(" F"), 2, " " + testsupport::quote(mesh));
    const std::string err = folder.path("err");
    const testsupport::CommandResult result = testsupport::run("env -u DISPLAY " + testsupport::quote(TERRAIN_BINARY) +
                                                               " " + words + " 2>" + testsupport::quote(err));
    const std::string out(result.output.begin(), result.output.end());
    std::ifstream errStream(err);
    std::string said, line;
    while (std::getline(errStream, line))
      if (line.rfind("terrain: ", 0) == 0) said += line + "\n";
    auto named = [&mesh](std::string text) {
      const std::size_t at = text.find("F");
      if (at != std::string::npos) text.replace(at, 1, mesh);
      return text;
    };
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(out.rfind(named(c.out), 0), 0u) << out;
    EXPECT_EQ(said, named(c.err));
    struct stat status {};
    EXPECT_EQ(stat(mesh.c_str(), &status) == 0 && status.st_size > 0, c.status == 0);
    if (c.status != 0) {
      EXPECT_EQ(folder.entries(), std::vector<std::string>{"err"});
    }
  }
}

// The file dialogs at start-up refuse the same files and name them too.
TEST(TerrainStartup, ChosenFilesThatCannotBeReadAreNamed) {
  TempFolder folder;
  const std::string fifo = folder.path("z_fifo.tif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string height = writePicture(folder, "height.ppm", 1);
  const std::vector<std::string> answers = {fifo, height, fifo};
  std::vector<std::string> asked;
  setFileChooser([&](const char* message, const char*, const char*) -> const char* {
    asked.push_back(message);
    return asked.size() <= answers.size() ? answers[asked.size() - 1].c_str() : nullptr;
  });
  static TerrainProgram program;
  // The window closes as soon as it shows: run returns.
  Fl::add_timeout(0.2, [](void*) {
    if (program.window) program.window->hide();
  });
  char name[] = "terrain";
  char* argv[] = {name, nullptr};
  testing::internal::CaptureStderr();
  // Should a FIFO be opened after all, it blocks the toolkit's thread: the
  // alarm then ends the test process.
  alarm(60);
  const int result = program.start(1, argv);
  alarm(0);
  const std::string said = viewerLines(testing::internal::GetCapturedStderr());
  setFileChooser(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(asked, (std::vector<std::string>{"Select height data:", "Select height data:", "Select texture data:"}));
  EXPECT_EQ(said, notRead("terrain", fifo) + notRead("texture", fifo));
  EXPECT_NE(program.grid().heights().picture(), nullptr);
  EXPECT_EQ(program.grid().texture(), nullptr);
}

// A large command-line file waits for the window and is read behind it; a
// new grid meanwhile stops the read, joins its worker and keeps the new
// grid, and the stopped read is not called unreadable.
TEST(TerrainStartup, ANewGridStopsTheReadingBehindTheWindow) {
  TempFolder folder;
  const std::string large = folder.path("large.ppm");
  {
    // 64 MiB of text samples, scaled from 16 bits: seconds to read.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(large.c_str(), "wb"), std::fclose);
    ASSERT_TRUE(file);
    std::fputs("P2\n8192 4096\n65535\n", file.get());
    std::string row;
    for (int i = 0; i < 8192; ++i) row += "7 ";
    row.back() = '\n';
    for (int j = 0; j < 4096; ++j) ASSERT_EQ(std::fwrite(row.data(), 1, row.size(), file.get()), row.size());
  }
  TerrainProgram program;
  testing::internal::CaptureStderr();
  program.openFile(large.c_str());
  EXPECT_FALSE(program.grid().hasHeights());
  program.startReading();
  EXPECT_TRUE(program.reading());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (program.loader().status().step != "Reading heights" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(program.loader().workerRunning()) << "the read was over before the test could look";
  EXPECT_TRUE(program.preparing());

  std::unique_ptr<Image> small = Image::create(8, 6, 1);
  program.replaceGrid(GridHeights(std::move(small)), nullptr);
  EXPECT_FALSE(program.reading());
  EXPECT_FALSE(program.loader().workerRunning());
  for (int k = 0; k < 4; ++k) Fl::wait(0.1);
  ASSERT_TRUE(program.grid().heights().picture());
  EXPECT_EQ(program.grid().width(), 8);
  EXPECT_EQ(viewerLines(testing::internal::GetCapturedStderr()), reading("terrain", large));
}
