/*
 * Links each thread's live read controls into a stack through outer_, and answers the readers from
 * the innermost one alone.
 */
#include "imageio/read_control.h"

#include <utility>

namespace {

thread_local ReadControl* current = nullptr;

}  // namespace

ReadControl::ReadControl(const std::atomic<bool>* cancel, std::function<void(double)> progress)
    : cancel_(cancel), progress_(std::move(progress)), outer_(current) {
  current = this;
}

// Controls must end innermost first, on the thread that made them, or current is left dangling.
ReadControl::~ReadControl() { current = outer_; }

bool readControlled() { return current != nullptr; }

// An inner control with a null flag hides the outer one's flag.
bool readCancelled() { return current && current->cancel_ && current->cancel_->load(); }

const std::atomic<bool>* readCancelFlag() { return current ? current->cancel_ : nullptr; }

void reportReadShare(double share) {
  if (current && current->progress_) current->progress_(share);
}

void reportReadShare(std::size_t done, std::size_t total) {
  if (total > 0) reportReadShare(static_cast<double>(done) / static_cast<double>(total));
}
