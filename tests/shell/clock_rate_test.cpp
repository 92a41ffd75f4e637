/*
 * Pins down how a frame rate becomes a timer interval, how it is shown in the dialog and how typed
 * text is read back as a rate. The tables cover ordinary values and the edges: rates too fast for
 * the timer, values that are not finite, and text that is only partly a number. The last test
 * joins parsing and interval, as typed text has to pass both before it can tick.
 */
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "shell/clock_rate.h"

// The interval is 1 / rate down to a floor of 0.001 s. A rate of 500 gives 0.002, 1000 lands on
// the floor, and 5000 is held there instead of giving 0.0002.
TEST(ClockRate, IntervalIsTheReciprocalAboveOneMillisecond) {
  const struct {
    float rate;
    double seconds;
  } cases[] = {
      {24.0f, 1.0 / 24.0}, {1.0f, 1.0},   {30.0f, 1.0 / 30.0}, {0.5f, 2.0},
      {12.34f, 1.0 / static_cast<double>(12.34f)}, {1000.0f, 0.001}, {500.0f, 0.002},
      {5000.0f, 0.001},    {1e9f, 0.001}, {FLT_MAX, 0.001},
  };
  for (const auto& c : cases) {
    double seconds = -1;
    ASSERT_TRUE(tickInterval(c.rate, seconds)) << c.rate;
    EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.rate;
    EXPECT_GE(seconds, kShortestTickInterval) << c.rate;
  }
}

TEST(ClockRate, RatesThatAreNotFinitePositiveArmNoTick) {
  const float cases[] = {0.0f, -0.0f, -1.0f, -24.0f, -FLT_MAX,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  for (float rate : cases) {
    // The 42 is a marker: a refused rate must leave the caller's value as it was.
    double seconds = 42.0;
    EXPECT_FALSE(tickInterval(rate, seconds)) << rate;
    EXPECT_EQ(seconds, 42.0) << rate;
  }
}

TEST(ClockRate, DialogShowsOneDecimal) {
  EXPECT_EQ(formatFramesPerSecond(24.0f), "24.0");
  EXPECT_EQ(formatFramesPerSecond(12.34f), "12.3");
  EXPECT_EQ(formatFramesPerSecond(0.0f), "0.0");
  // As a float 0.05 is slightly above 0.05, so it rounds up to 0.1.
  EXPECT_EQ(formatFramesPerSecond(0.05f), "0.1");
  EXPECT_EQ(formatFramesPerSecond(-3.0f), "-3.0");
}

// Only the leading decimal number counts: the C library's hexadecimal,
// infinity and not-a-number forms give 0 or stop at their first letter.
TEST(ClockRate, TypedTextConvertsAsAtofDoesADecimalNumber) {
  const struct {
    const char* text;
    float rate;
  } cases[] = {
      {"24.0", 24.0f},     {"12.34", 12.34f},  {"15 fps", 15.0f}, {"fps", 0.0f},      {"", 0.0f},
      {"  7.5", 7.5f},     {"-3", -3.0f},      {"1e2", 100.0f},   {"+.5x", 0.5f},     {"30", 30.0f},
      {"\t\n 8", 8.0f},    {".5", 0.5f},       {"5.", 5.0f},      {".", 0.0f},        {"-.", 0.0f},
      {"+", 0.0f},         {"1e", 1.0f},       {"1e+", 1.0f},     {"2E-1", 0.2f},     {"3e+1x", 30.0f},
      {"0x10", 0.0f},      {"0X1A", 0.0f},     {"0x1p4", 0.0f},   {"-0x10", -0.0f},   {"0x", 0.0f},
      {"inf", 0.0f},       {"-inf", 0.0f},     {"infinity", 0.0f}, {"INF", 0.0f},     {"nan", 0.0f},
      {"NAN(123)", 0.0f},  {"-nan", 0.0f},     {"1e-999", 0.0f},  {"24,5", 24.0f},    {"1 000", 1.0f},
  };
  for (const auto& c : cases) {
    const float rate = parseFramesPerSecond(c.text);
    EXPECT_FALSE(std::isnan(rate)) << '"' << c.text << '"';
    // Zero and minus zero compare equal here, so the rows giving -0.0f do not fix the sign.
    EXPECT_EQ(rate, c.rate) << '"' << c.text << '"';
  }
  // A decimal number too large for a float is infinite, as atof gives it.
  EXPECT_TRUE(std::isinf(parseFramesPerSecond("1e999")));
  // This one fits a double but is above the largest float, about 3.4e38, whereas 1e999 is too
  // large for both.
  EXPECT_TRUE(std::isinf(parseFramesPerSecond("1e39")));
}

// Whatever is typed, no text gives a rate that arms a tick unless it is a
// decimal number above 0.
TEST(ClockRate, OnlyPositiveDecimalNumbersCanTick) {
  // 1e30 ticks because its interval is held at the floor, while 1e999 becomes infinite and is
  // refused.
  const struct {
    const char* text;
    bool ticks;
  } cases[] = {
      {"24", true},   {"0.5", true},  {"1e30", true},    {"0x10", false}, {"0x1p4", false}, {"inf", false},
      {"nan", false}, {"-24", false}, {"1e999", false},  {"0", false},    {"", false},      {"abc", false},
      {"infinity", false}, {"-0", false}, {"+0.0e5", false},
  };
  for (const auto& c : cases) {
    double seconds = 0;
    EXPECT_EQ(tickInterval(parseFramesPerSecond(c.text), seconds), c.ticks) << '"' << c.text << '"';
  }
}
