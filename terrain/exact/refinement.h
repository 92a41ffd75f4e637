#pragma once

#include <cstddef>
#include <vector>

// Cell columns [first, last) of the exact pass.
struct ColumnRange {
  int first;
  int last;
};

// The end of the piece of the exact pass that starts at cell column first:
// consecutive columns in drawing order holding at most budget cells of the
// view, where columnCells[i] is what column i draws; at least one column,
// even when that alone holds more. first itself when no column is left.
int pieceEnd(const std::vector<std::size_t>& columnCells, int first, std::size_t budget);

// The next piece budget, in cells, from the cells the last piece drew and
// the seconds it took: aimed at kPieceTargetSeconds, changing by at most a
// factor of two a piece, and kept within [kMinPieceCells, kMaxPieceCells].
std::size_t nextPieceBudget(std::size_t budget, std::size_t cells, double seconds);

constexpr double kPieceTargetSeconds = 0.025;
constexpr std::size_t kMinPieceCells = 4096;
constexpr std::size_t kMaxPieceCells = std::size_t(1) << 22;
// What a first piece may draw before any has been timed: about 130 k
// triangles, some 20 ms on two cores of the software rasteriser.
constexpr std::size_t kFirstPieceCells = 65536;

// When the view shows the exact picture. While input arrives the view
// draws moving frames; once none has come for kQuietSeconds the exact pass
// runs piece by piece into the back buffer and is swapped in when whole.
// Any restart (input, a resize, an expose: every draw of the view itself)
// drops a pass in progress. Times are seconds on any steady clock.
class Refinement {
 public:
  enum class State {
    kMoving,    // a moving frame is shown; the pass starts once quiet
    kRefining,  // pieces of the exact pass are being drawn
    kExact,     // the exact picture is shown; nothing to do
  };
  static constexpr double kQuietSeconds = 0.15;

  State state() const { return state_; }
  // A moving frame is (about to be) shown at now.
  void restart(double now);
  // The exact picture was drawn in one pass and is shown.
  void shownExact();
  // Seconds from now until the pass should start or go on: 0 when due,
  // negative when nothing is to be done.
  double secondsUntilDue(double now) const;
  // Starts the pass over columns drawing columnCells cells each (from the
  // renderer's planColumns); only while moving and due, otherwise nothing
  // changes. True when it started.
  bool begin(double now, std::vector<std::size_t> columnCells);
  // While refining: the next piece, cut to the budget (pieceEnd). The
  // first piece of a pass clears the frame, so even a pass with no column
  // has one piece.
  ColumnRange takePiece(std::size_t budget);
  // Cells of the view in the given columns.
  std::size_t cellsIn(const ColumnRange& piece) const;
  // The piece last taken was drawn. True when that made the pass whole: it
  // is to be swapped in, and the state is kExact.
  bool pieceDrawn();
  // Pieces drawn of the pass in progress, or of the last whole one.
  std::size_t piecesDrawn() const { return drawn_; }

 private:
  State state_ = State::kMoving;
  double restartedAt_ = 0.0;
  std::vector<std::size_t> columnCells_;
  int next_ = 0;  // first column of the next piece
  std::size_t drawn_ = 0;
};
