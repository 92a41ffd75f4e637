/*
 * Tests the animation clock through the Animate menu item, the speed dialog and direct calls to
 * setAnimating. Two rates are followed throughout: framesPerSecond is what the dialog stores, and
 * animationRate is what the clock runs at, 0 while stopped. Each tick is an FLTK timeout that arms
 * the next one, so the tests ask both whether a timeout is pending and how many animate calls
 * came. Those that count against time allow for late ticks but not for extra ones.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "shell/animation_clock.h"
#include "shell/clock_rate.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell_fixture.h"

namespace {

constexpr const char* kAnimate = "&View/&Animate";
constexpr const char* kSpeed = "&View/Animation speed ...";

class ClockTest : public ShellTest {
 protected:
  void SetUp() override {
    program.init(0, nullptr, nullptr, 320, 240);
    showAndWaitForFrame(program);
    // Replaces the text prompt, so that no real dialog opens: the label and default text are
    // recorded, and answer is returned as if typed.
    setTextInput([this](const char* label, const char* defaultText) -> const char* {
      labels.push_back(label);
      shown.push_back(defaultText);
      return answer;
    });
  }
  const Fl_Menu_Item* animateItem() { return program.menuBar->find_item(kAnimate); }
  // Goes through the menu bar as a click would, so the toggle item flips and its callback runs.
  // Picking Animate twice therefore starts and then stops the clock.
  void pick(const char* path) { program.menuBar->picked(program.menuBar->find_item(path)); }
  // The answer stays in place for later prompts until the next call changes it.
  void enterSpeed(const char* text) {
    answer = text;
    pick(kSpeed);
  }
  // FLTK finds a timeout by callback and argument together, so this sees the tick only because it
  // is armed with a null argument.
  bool pending() const { return Fl::has_timeout(animationTick, nullptr) != 0; }

  const char* answer = nullptr;  // null answers Cancel
  std::vector<std::string> labels;
  std::vector<std::string> shown;
};

}  // namespace

TEST_F(ClockTest, StartsStoppedWithTheDialogShowing24) {
  EXPECT_EQ(animateItem()->value(), 0);
  EXPECT_EQ(program.animationRate, 0.0f);
  EXPECT_EQ(program.framesPerSecond, 24.0f);
  EXPECT_FALSE(pending());
  // Cancelling is the way to read the dialog's default text without changing the rate.
  enterSpeed(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "24.0");
  EXPECT_EQ(labels[0], "Number of frames per second to draw");
  EXPECT_EQ(program.framesPerSecond, 24.0f);
}

TEST_F(ClockTest, TickingAnimateStartsTheClockAndTicksAnimateAndRedraw) {
  pick(kAnimate);
  EXPECT_NE(animateItem()->value(), 0);
  EXPECT_EQ(program.animationRate, 24.0f);
  EXPECT_TRUE(pending());
  EXPECT_EQ(program.animateCount, 0) << "the first tick comes one interval later";
  const int drawsBefore = program.drawCount;
  ASSERT_TRUE(pumpUntil([&] { return program.animateCount >= 3; }));
  ASSERT_TRUE(pumpUntil([&] { return program.drawCount > drawsBefore; }));
  EXPECT_TRUE(pending());
}

TEST_F(ClockTest, UntickingStopsAtOnceAndWithdrawsTheTick) {
  pick(kAnimate);
  ASSERT_TRUE(pumpUntil([&] { return program.animateCount >= 1; }));
  pick(kAnimate);
  EXPECT_EQ(animateItem()->value(), 0);
  EXPECT_EQ(program.animationRate, 0.0f);
  EXPECT_FALSE(pending());
  const int count = program.animateCount;
  // At 24 per second, 0.2 s spans more than four intervals, so a tick left behind would show in
  // the count.
  pumpFor(0.2);
  EXPECT_EQ(program.animateCount, count);
}

TEST_F(ClockTest, QuickStopAndStartRunsOneChain) {
  // Stops and restarts faster than an interval, then starts twice in a row: each is a chance to
  // leave a second chain. Over 0.5 s one chain gives about 12 ticks, and the limit is 13.
  for (int i = 0; i < 5; ++i) {
    program.setAnimating(true);
    program.setAnimating(false);
  }
  program.setAnimating(true);
  program.setAnimating(true);
  const auto start = std::chrono::steady_clock::now();
  pumpFor(0.5);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Two chains would give about twice as many.
  EXPECT_LE(program.animateCount, static_cast<int>(elapsed * 24.0) + 1);
}

TEST_F(ClockTest, ZeroWhileRunningEndsTheChainAtTheNextTickAndClearsTheItem) {
  pick(kAnimate);
  ASSERT_TRUE(pumpUntil([&] { return program.animateCount >= 1; }));
  enterSpeed("0");
  EXPECT_EQ(program.framesPerSecond, 0.0f);
  EXPECT_EQ(program.animationRate, 0.0f);
  EXPECT_TRUE(pending()) << "the tick already armed is still to come";
  // Draws whatever earlier ticks asked for before the counts are taken; otherwise that frame would
  // look like the work of the last tick.
  Fl::flush();
  const int count = program.animateCount;
  const int draws = program.drawCount;
  ASSERT_TRUE(pumpUntil([&] { return !pending(); }));
  // The last tick did nothing: no animate, no redraw, nothing armed; the
  // item no longer shows a running clock.
  EXPECT_EQ(program.animateCount, count);
  EXPECT_EQ(program.drawCount, draws);
  EXPECT_EQ(animateItem()->value(), 0);
  // Another rate now changes only the rate to use at the next start.
  enterSpeed("12");
  EXPECT_EQ(program.framesPerSecond, 12.0f);
  EXPECT_EQ(program.animationRate, 0.0f);
  EXPECT_FALSE(pending());
  pick(kAnimate);
  EXPECT_NE(animateItem()->value(), 0);
  EXPECT_EQ(program.animationRate, 12.0f);
  EXPECT_TRUE(pending());
}

// The tick of the item says whether the clock runs, whatever text stopped it.
TEST_F(ClockTest, EveryInvalidRateThatStopsTheClockClearsTheItem) {
  for (const char* typed : {"", "abc", "0", "nan", "inf", "0x10", "-5", "1e999", "-0"}) {
    // The clock is stopped here, so this only sets the rate for the pick that follows. Each round
    // relies on the one before having cleared the item, as a pick on a ticked item would stop
    // instead of start.
    enterSpeed("24");
    pick(kAnimate);
    ASSERT_NE(animateItem()->value(), 0) << '"' << typed << '"';
    ASSERT_TRUE(pending());
    enterSpeed(typed);
    ASSERT_TRUE(pumpUntil([&] { return !pending(); })) << '"' << typed << '"';
    EXPECT_EQ(animateItem()->value(), 0) << '"' << typed << '"';
    EXPECT_EQ(program.animationRate, 0.0f) << '"' << typed << '"';
    const int count = program.animateCount;
    // Over two intervals at 24 per second, enough for a surviving chain to be noticed.
    pumpFor(0.1);
    EXPECT_EQ(program.animateCount, count) << '"' << typed << '"';
  }
}

TEST_F(ClockTest, StartAtARateThatCannotTickLeavesTheItemClear) {
  for (const char* typed : {"0", "abc", "inf", "nan", "0x18", "-24"}) {
    enterSpeed(typed);
    // The pick itself ticks the item, so the program has to clear it again when the rate cannot
    // run. Were it left ticked, the next round's pick would untick it and test nothing.
    pick(kAnimate);
    EXPECT_EQ(animateItem()->value(), 0) << '"' << typed << '"';
    EXPECT_EQ(program.animationRate, 0.0f) << '"' << typed << '"';
    EXPECT_FALSE(pending()) << '"' << typed << '"';
  }
  // A valid rate then starts it with the next pick.
  enterSpeed("24");
  EXPECT_FALSE(pending());
  pick(kAnimate);
  EXPECT_NE(animateItem()->value(), 0);
  EXPECT_TRUE(pending());
}

TEST_F(ClockTest, StartAndStopInCodeShowOnTheItem) {
  program.setAnimating(true);
  EXPECT_NE(animateItem()->value(), 0);
  program.setAnimating(false);
  EXPECT_EQ(animateItem()->value(), 0);
}

TEST_F(ClockTest, SpeedWhileRunningChangesBothRates) {
  pick(kAnimate);
  enterSpeed("30");
  EXPECT_EQ(program.framesPerSecond, 30.0f);
  EXPECT_EQ(program.animationRate, 30.0f);
  EXPECT_TRUE(pending());
  const int count = program.animateCount;
  // Two ticks are awaited because the first may still come from the interval armed at the old
  // rate.
  ASSERT_TRUE(pumpUntil([&] { return program.animateCount >= count + 2; }));
}

TEST_F(ClockTest, SpeedWhileStoppedChangesOnlyTheNextStart) {
  enterSpeed("10");
  EXPECT_EQ(program.framesPerSecond, 10.0f);
  EXPECT_EQ(program.animationRate, 0.0f);
  EXPECT_FALSE(pending());
  pick(kAnimate);
  EXPECT_EQ(program.animationRate, 10.0f);
}

TEST_F(ClockTest, CancelChangesNothing) {
  pick(kAnimate);
  enterSpeed(nullptr);
  EXPECT_EQ(program.framesPerSecond, 24.0f);
  EXPECT_EQ(program.animationRate, 24.0f);
  EXPECT_TRUE(pending());
}

// Each row is typed once and the dialog then reopened, to show that the stored rate keeps its
// precision while the text has one decimal: 12.34 is stored, 12.3 is shown.
TEST_F(ClockTest, DialogConversions) {
  const struct {
    const char* typed;
    float stored;
    const char* shownNext;
  } cases[] = {
      {"24.0", 24.0f, "24.0"}, {"12.34", 12.34f, "12.3"}, {"15 fps", 15.0f, "15.0"},
      {"fast", 0.0f, "0.0"},   {"", 0.0f, "0.0"},         {"0x10", 0.0f, "0.0"},
      {"inf", 0.0f, "0.0"},    {"nan", 0.0f, "0.0"},      {"1e999", INFINITY, "inf"},
  };
  for (const auto& c : cases) {
    enterSpeed(c.typed);
    EXPECT_EQ(program.framesPerSecond, c.stored) << '"' << c.typed << '"';
    // Drops the default recorded while typing, so that the single entry left is the text of the
    // reopened dialog.
    shown.clear();
    enterSpeed(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], c.shownNext) << '"' << c.typed << '"';
  }
}

TEST_F(ClockTest, RatesThatCannotTickArmNothingAndAreStoredAsTyped) {
  for (const char* typed : {"0", "-5", "1e999", "-1e999", "nan", "inf", "infinity", "-inf", "0x10", "0x1p4", "  0X18"}) {
    enterSpeed(typed);
    program.setAnimating(true);
    EXPECT_FALSE(pending()) << typed;
    // Slightly longer than one interval at 24 per second, so a tick wrongly armed at the default
    // rate would have time to arrive.
    pumpFor(0.05);
    EXPECT_EQ(program.animateCount, 0) << typed;
    program.setAnimating(false);
  }
  enterSpeed("-5");
  // A negative rate is kept as typed and not turned into 0; it is refused only when the clock
  // starts.
  EXPECT_EQ(program.framesPerSecond, -5.0f);
  enterSpeed("1e999");
  EXPECT_TRUE(std::isinf(program.framesPerSecond));
  // Read as the decimal number they start with.
  enterSpeed("0x10");
  EXPECT_EQ(program.framesPerSecond, 0.0f);
  enterSpeed("nan");
  EXPECT_EQ(program.framesPerSecond, 0.0f);
}

TEST_F(ClockTest, HugeRateStillLetsTheLoopServeInputAndDrawing) {
  enterSpeed("1e30");
  EXPECT_EQ(program.framesPerSecond, 1e30f);
  program.setAnimating(true);
  EXPECT_TRUE(pending());
  bool otherTimeoutRan = false;
  // An unrelated timeout stands for other work in the event loop: it has to get its turn, and
  // frames have to be drawn, while ticks come at the shortest interval.
  Fl::add_timeout(0.05, [](void* flag) { *static_cast<bool*>(flag) = true; }, &otherTimeoutRan);
  const int drawsBefore = program.drawCount;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(pumpUntil([&] { return otherTimeoutRan && program.drawCount > drawsBefore + 2; }, 5.0));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(program.animateCount, 0);
  // Never more than one tick a millisecond.
  EXPECT_LE(program.animateCount, static_cast<int>(elapsed / kShortestTickInterval) + 2);
  program.setAnimating(false);
}

TEST_F(ClockTest, TickWithoutProgramOrStoppedDoesNothing) {
  // Clears damage left from showing the window, so that the zero expected below means the tick
  // asked for no redraw.
  Fl::flush();
  animationTick(nullptr);
  EXPECT_EQ(program.animateCount, 0);
  EXPECT_EQ(program.view->damage(), 0);
  EXPECT_FALSE(pending());
  GraphicsProgram* saved = theProgram;
  // The tick finds its program through this global and must accept null, as a timeout can outlive
  // the program it was armed for.
  theProgram = nullptr;
  animationTick(nullptr);
  theProgram = saved;
  EXPECT_EQ(program.animateCount, 0);
}

TEST_F(ClockTest, AboutOneSecondAt24GivesAbout24Animates) {
  pick(kAnimate);
  const auto start = std::chrono::steady_clock::now();
  pumpFor(1.0);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pick(kAnimate);
  // Ticks are due at k/24 s; a loaded machine serves them late, never early.
  EXPECT_LE(program.animateCount, static_cast<int>(elapsed * 24.0) + 1);
  // The lower limit is far below 24 so that a slow machine passes, yet a clock that stalls after a
  // few ticks fails.
  EXPECT_GE(program.animateCount, 10);
}

namespace {

// A program whose animate hook does what a test asks on each tick.
class HookedProgram : public RecordingProgram {
 public:
  // Count and time are recorded before the hook runs, so a hook sees its own tick already counted:
  // animateCount is 1 during the first.
  void animate() override {
    ++animateCount;
    ticks.push_back(std::chrono::steady_clock::now());
    if (onAnimate) onAnimate(*this);
  }
  std::function<void(HookedProgram&)> onAnimate;
  std::vector<std::chrono::steady_clock::time_point> ticks;
};

// Holds a HookedProgram, so that tests can act from inside a tick, and does its own cleanup.
class ClockFromAnimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program.init(0, nullptr, nullptr, 160, 120);
    showAndWaitForFrame(program);
  }
  void TearDown() override {
    // Timeouts belong to the whole process, so the tick is withdrawn before the window goes; one
    // left armed could fire during a later test.
    Fl::remove_timeout(animationTick, nullptr);
    program.setAnimating(false);
    delete program.window;
  }
  HookedProgram program;
};

}  // namespace

// A start from inside animate must not add a chain beside the running one.
TEST_F(ClockFromAnimateTest, StartInsideAnimateKeepsOneChain) {
  // Once, as a program restarting its animation would.
  program.onAnimate = [](HookedProgram& p) {
    if (p.animateCount == 1) p.setAnimating(true);
  };
  program.setAnimating(true);
  const auto start = std::chrono::steady_clock::now();
  pumpFor(1.0);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(program.animateCount, static_cast<int>(elapsed * 24.0) + 1) << "two chains tick about twice as often";
  EXPECT_GE(program.animateCount, 10);
  EXPECT_TRUE(Fl::has_timeout(animationTick, nullptr));
}

// A rate set inside animate takes effect from the very next interval.
TEST_F(ClockFromAnimateTest, RateChangedInsideAnimateArmsTheNextTick) {
  program.onAnimate = [](HookedProgram& p) {
    // Both rates are set directly, without the dialog or a restart, so the only thing that can
    // pick them up is the running tick when it arms the next.
    p.framesPerSecond = 4.0f;
    p.animationRate = 4.0f;
  };
  program.setAnimating(true);
  ASSERT_TRUE(pumpUntil([&] { return program.animateCount >= 2; }, 5.0));
  const double gap = std::chrono::duration<double>(program.ticks[1] - program.ticks[0]).count();
  // The interval is 0.25 s at 4 per second and about 0.042 s at 24, so 0.2 tells them apart. The
  // time stamps are taken on entry to animate.
  EXPECT_GE(gap, 0.2) << "the second tick was armed at 24 per second, not 4";
}

TEST_F(ClockFromAnimateTest, StopInsideAnimateEndsTheChainAfterItsRedraw) {
  int drawsAtAnimate = -1;
  program.onAnimate = [&](HookedProgram& p) {
    // Taken inside the hook, so any higher count later is a frame drawn after animate had done its
    // work.
    drawsAtAnimate = p.drawCount;
    p.setAnimating(false);
  };
  program.setAnimating(true);
  ASSERT_TRUE(pumpUntil([&] { return program.animateCount >= 1; }));
  // The tick still asks for the frame of what animate did.
  EXPECT_TRUE(pumpUntil([&] { return program.drawCount > drawsAtAnimate; }));
  EXPECT_FALSE(Fl::has_timeout(animationTick, nullptr));
  pumpFor(0.2);
  EXPECT_EQ(program.animateCount, 1);
  EXPECT_EQ(program.animationRate, 0.0f);
}
