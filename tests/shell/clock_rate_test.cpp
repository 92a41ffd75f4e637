#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "shell/clock_rate.h"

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
    double seconds = 42.0;
    EXPECT_FALSE(tickInterval(rate, seconds)) << rate;
    EXPECT_EQ(seconds, 42.0) << rate;
  }
}

TEST(ClockRate, DialogShowsOneDecimal) {
  EXPECT_EQ(formatFramesPerSecond(24.0f), "24.0");
  EXPECT_EQ(formatFramesPerSecond(12.34f), "12.3");
  EXPECT_EQ(formatFramesPerSecond(0.0f), "0.0");
  EXPECT_EQ(formatFramesPerSecond(0.05f), "0.1");
  EXPECT_EQ(formatFramesPerSecond(-3.0f), "-3.0");
}

TEST(ClockRate, TypedTextConvertsAsAtofDoes) {
  const struct {
    const char* text;
    float rate;
  } cases[] = {
      {"24.0", 24.0f}, {"12.34", 12.34f}, {"15 fps", 15.0f}, {"fps", 0.0f}, {"", 0.0f},
      {"  7.5", 7.5f}, {"-3", -3.0f},     {"1e2", 100.0f},  {"+.5x", 0.5f}, {"30", 30.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFramesPerSecond(c.text), c.rate) << '"' << c.text << '"';
  EXPECT_TRUE(std::isinf(parseFramesPerSecond("1e999")));
  EXPECT_TRUE(std::isnan(parseFramesPerSecond("nan")));
}
