#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terrain/files/terrain_files.h"
#include "terrain/work/preparation.h"

// The viewer's grid from its files to its pictures: which files are left
// to read behind the window, the worker that reads them and then makes the
// grid's data, what the GUI thread takes of each step, and whether the
// first and the exact picture can be drawn. Pure: the program's toolkit
// side runs the choosers, the polls, the uploads into GL and the progress
// bar, tells the loader what happened, and asks it what is due.
//
//   kIdle --startReading--> kReading --readingDone--> kChoosing
//   kChoosing --startReading--> kReading         (a large file was picked)
//   any --startPreparing--> kPreparing, or kReady with nothing to make
//   kPreparing --uploadStarted--> kUploading     (the moving frames' data)
//   kPreparing --takeFinished: the worker done--> kReady
//   kUploading --uploadDone--> kPreparing while steps remain, else kReady
//   any --cancel--> kIdle
class GridLoader {
 public:
  enum class Phase {
    kIdle,       // nothing being loaded: no grid yet, or one cancelled
    kReading,    // files read on the worker behind the window
    kChoosing,   // the choosers ask for what the files did not give
    kPreparing,  // the grid is in; the worker makes its data
    kUploading,  // the moving frames' data goes into GL between events
    kReady,      // everything made and taken
  };
  Phase phase() const { return phase_; }

  // Before the window: a command-line name left to be read behind it, and
  // the choosers' picks too large to read before it shows.
  void readLater(std::string name) { later_.push_back(std::move(name)); }
  bool readsLater() const { return !later_.empty(); }
  void chooseHeightsLater(std::string name) { chosenHeights_ = std::move(name); }
  void chooseTextureLater(std::string name) { chosenTexture_ = std::move(name); }
  bool hasFilesToRead() const { return !later_.empty() || !chosenHeights_.empty() || !chosenTexture_.empty(); }
  // True the first time only: the texture is asked for once, even when the
  // heights are asked for again.
  bool asksForTexture();

  // Reads the files left, after what was read before the window (already),
  // on the worker; the name of its first step, for the progress bar. With
  // no thread to be had it reads here and is done at once.
  std::string startReading(StartupFiles already);
  // While reading: true once the worker is done; then what it read, with
  // the phase kChoosing. Otherwise null.
  std::shared_ptr<StartupFiles> readingDone();

  // Makes the grid's data: steps on the worker, and what the GUI thread
  // does with each step's result once the step has finished, in order.
  // False, with nothing made and the phase kReady, when no step was given
  // or no thread could be had.
  bool startPreparing(std::vector<Preparation::Step> steps, std::vector<std::function<void()>> takes);
  // While preparing, with the worker's status as the caller last read it:
  // takes the results of the steps finished by then; once the worker was
  // done, the rest is dropped and, unless uploading, the phase is kReady.
  void takeFinished(const PreparationStatus& status);
  // The moving frames' data was taken and goes into GL between events;
  // uploadDone once it is all there.
  void uploadStarted();
  void uploadDone();
  bool uploading() const { return phase_ == Phase::kUploading; }

  // Stops the worker and drops what it had not handed over.
  void cancel();

  // True until the first picture can be drawn: while reading or choosing,
  // and while preparing; while uploading, until the moving frames can be
  // drawn when the view draws them (movingReady), otherwise until the
  // exact picture's data is all taken.
  bool preparing(bool drawsMovingFrames, bool movingReady) const;
  // True until every step's result is taken: the exact pass waits for it.
  bool exactPending() const;

  PreparationStatus status() const { return worker_.status(); }
  bool workerRunning() const { return worker_.running(); }

 private:
  Phase phase_ = Phase::kIdle;
  Preparation worker_;
  std::vector<std::function<void()>> takes_;
  std::size_t taken_ = 0;
  std::vector<std::string> later_;
  std::string chosenHeights_;
  std::string chosenTexture_;
  bool textureAsked_ = false;
  std::shared_ptr<StartupFiles> read_;
};
