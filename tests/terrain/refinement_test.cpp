#include "terrain/exact/refinement.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(PieceEnd, TakesColumnsUpToTheBudget) {
  const std::vector<std::size_t> cells = {10, 10, 10, 0, 0, 25, 5, 40, 0};
  const struct {
    int first;
    std::size_t budget;
    int end;
  } cases[] = {
      {0, 20, 2},   // two columns fill it exactly
      {0, 29, 2},   // a third would go over
      {2, 10, 5},   // empty columns cost nothing
      {2, 9, 3},    // one column over the budget is a piece by itself
      {5, 30, 7},   // 25 + 5
      {7, 1, 8},    // 40 alone
      {8, 100, 9},  // the last column
      {0, 1000, 9}, // everything in one piece
      {9, 10, 9},   // nothing left
      {-3, 20, 2},  // a start before the first column counts from it
  };
  for (const auto& c : cases)
    EXPECT_EQ(pieceEnd(cells, c.first, c.budget), c.end) << "from " << c.first << ", budget " << c.budget;
}

TEST(PieceBudget, FollowsTheMeasuredRateWithinLimits) {
  // 100 k cells in 50 ms is 2 M a second: 50 k cells make 25 ms.
  EXPECT_EQ(nextPieceBudget(100000, 100000, 0.050), 50000u);
  // Never more than halved or doubled a piece.
  EXPECT_EQ(nextPieceBudget(100000, 100000, 1.0), 50000u);
  EXPECT_EQ(nextPieceBudget(100000, 100000, 0.001), 200000u);
  // Within the limits.
  EXPECT_EQ(nextPieceBudget(kMinPieceCells, kMinPieceCells, 10.0), kMinPieceCells);
  EXPECT_EQ(nextPieceBudget(kMaxPieceCells, kMaxPieceCells, 1e-3), kMaxPieceCells);
  // A piece too small or too quick to time says nothing.
  EXPECT_EQ(nextPieceBudget(70000, 10, 0.5), 70000u);
  EXPECT_EQ(nextPieceBudget(70000, 70000, 0.0), 70000u);
  EXPECT_EQ(nextPieceBudget(70000, 70000, std::numeric_limits<double>::infinity()), 70000u);
}

TEST(Refinement, WaitsForQuietThenDrawsPiecesUntilWhole) {
  Refinement r;
  r.restart(10.0);
  EXPECT_EQ(r.state(), Refinement::State::kMoving);
  EXPECT_NEAR(r.secondsUntilDue(10.05), Refinement::kQuietSeconds - 0.05, 1e-12);
  EXPECT_FALSE(r.begin(10.1, {5, 5, 5}));  // not quiet yet
  EXPECT_EQ(r.state(), Refinement::State::kMoving);
  EXPECT_EQ(r.secondsUntilDue(10.2), 0.0);
  ASSERT_TRUE(r.begin(10.2, {5, 5, 5, 5, 5}));
  EXPECT_EQ(r.state(), Refinement::State::kRefining);
  EXPECT_EQ(r.secondsUntilDue(99.0), 0.0);

  const ColumnRange a = r.takePiece(10);
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(a.last, 2);
  EXPECT_EQ(r.cellsIn(a), 10u);
  EXPECT_FALSE(r.pieceDrawn());
  const ColumnRange b = r.takePiece(10);
  EXPECT_EQ(b.first, 2);
  EXPECT_EQ(b.last, 4);
  EXPECT_FALSE(r.pieceDrawn());
  const ColumnRange c = r.takePiece(10);
  EXPECT_EQ(c.first, 4);
  EXPECT_EQ(c.last, 5);
  EXPECT_TRUE(r.pieceDrawn());
  EXPECT_EQ(r.state(), Refinement::State::kExact);
  EXPECT_EQ(r.piecesDrawn(), 3u);
  EXPECT_LT(r.secondsUntilDue(99.0), 0.0);
}

TEST(Refinement, ARestartDropsThePassInProgress) {
  Refinement r;
  r.restart(0.0);
  ASSERT_TRUE(r.begin(1.0, {5, 5, 5, 5}));
  r.takePiece(5);
  EXPECT_FALSE(r.pieceDrawn());
  r.restart(2.0);
  EXPECT_EQ(r.state(), Refinement::State::kMoving);
  EXPECT_EQ(r.piecesDrawn(), 0u);
  EXPECT_GT(r.secondsUntilDue(2.0), 0.0);
  // A piece drawn after the restart counts for nothing.
  EXPECT_FALSE(r.pieceDrawn());
  // The next pass starts from the first column again.
  ASSERT_TRUE(r.begin(3.0, {5, 5, 5, 5}));
  EXPECT_EQ(r.takePiece(5).first, 0);
}

TEST(Refinement, APassWithNoColumnIsOnePiece) {
  Refinement r;
  r.restart(0.0);
  ASSERT_TRUE(r.begin(1.0, {}));
  const ColumnRange only = r.takePiece(100);
  EXPECT_EQ(only.first, 0);
  EXPECT_EQ(only.last, 0);
  EXPECT_TRUE(r.pieceDrawn());
  EXPECT_EQ(r.state(), Refinement::State::kExact);
}

TEST(Refinement, AnExactFrameLeavesNothingToDo) {
  Refinement r;
  r.restart(0.0);
  r.shownExact();
  EXPECT_EQ(r.state(), Refinement::State::kExact);
  EXPECT_LT(r.secondsUntilDue(5.0), 0.0);
  EXPECT_FALSE(r.begin(5.0, {1, 2}));
  EXPECT_EQ(r.state(), Refinement::State::kExact);
}

}  // namespace
