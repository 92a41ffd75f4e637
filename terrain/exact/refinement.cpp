/*
 * Decides when the exact pass may run and how it is cut into pieces. restart begins the quiet
 * wait, begin takes the cell counts of the columns once it is over, and takePiece and pieceDrawn
 * then alternate until no column is left. nextPieceBudget turns the timing of one piece into the
 * size of the next.
 */
#include "terrain/exact/refinement.h"

#include <algorithm>
#include <cmath>

int pieceEnd(const std::vector<std::size_t>& columnCells, int first, std::size_t budget) {
  const int columns = static_cast<int>(columnCells.size());
  if (first < 0) first = 0;
  if (first >= columns) return first;
  std::size_t cells = columnCells[static_cast<std::size_t>(first)];
  // The first column is taken whatever it holds, so a pass cannot stall. With counts 30, 50, 40
  // and budget 80, the piece from 0 ends at 2 and the next at 3.
  int end = first + 1;
  while (end < columns && cells + columnCells[static_cast<std::size_t>(end)] <= budget)
    cells += columnCells[static_cast<std::size_t>(end++)];
  return end;
}

std::size_t nextPieceBudget(std::size_t budget, std::size_t cells, double seconds) {
  double next = static_cast<double>(budget);
  // A piece that drew little or took no measurable time says nothing.
  if (cells >= kMinPieceCells / 4 && seconds > 1e-4 && std::isfinite(seconds)) {
    const double rate = static_cast<double>(cells) / seconds;
    // 65536 cells in 0.01 s would ask for 163840, but doubling is the limit, so 131072 comes out.
    next = std::clamp(rate * kPieceTargetSeconds, next * 0.5, next * 2.0);
  }
  return static_cast<std::size_t>(
      std::clamp(next, static_cast<double>(kMinPieceCells), static_cast<double>(kMaxPieceCells)));
}

void Refinement::restart(double now) {
  state_ = State::kMoving;
  restartedAt_ = now;
  columnCells_.clear();
  next_ = 0;
  drawn_ = 0;
}

void Refinement::shownExact() {
  state_ = State::kExact;
  columnCells_.clear();
  next_ = 0;
  drawn_ = 0;
}

double Refinement::secondsUntilDue(double now) const {
  switch (state_) {
    case State::kMoving:
      return std::max(0.0, restartedAt_ + kQuietSeconds - now);
    case State::kRefining:
      return 0.0;
    case State::kExact:
      break;
  }
  return -1.0;
}

bool Refinement::begin(double now, std::vector<std::size_t> columnCells) {
  if (state_ != State::kMoving || secondsUntilDue(now) > 0.0) return false;
  columnCells_ = std::move(columnCells);
  next_ = 0;
  drawn_ = 0;
  state_ = State::kRefining;
  return true;
}

ColumnRange Refinement::takePiece(std::size_t budget) {
  if (state_ != State::kRefining) return ColumnRange{next_, next_};
  const int first = next_;
  next_ = pieceEnd(columnCells_, first, budget);
  return ColumnRange{first, next_};
}

std::size_t Refinement::cellsIn(const ColumnRange& piece) const {
  std::size_t cells = 0;
  const int columns = static_cast<int>(columnCells_.size());
  for (int i = std::max(0, piece.first); i < std::min(piece.last, columns); ++i)
    cells += columnCells_[static_cast<std::size_t>(i)];
  return cells;
}

bool Refinement::pieceDrawn() {
  if (state_ != State::kRefining) return false;
  ++drawn_;
  // takePiece has already moved next_ past this piece. With no columns, the one empty piece
  // completes the pass.
  if (next_ < static_cast<int>(columnCells_.size())) return false;
  state_ = State::kExact;
  // From here cellsIn gives 0, so the last piece's cells must be counted before this call.
  columnCells_.clear();
  return true;
}
