// A one-line progress bar redrawn in place on a terminal.

#ifndef KXOES_TOOLS_KXOES_PROGRESS_BAR_H_
#define KXOES_TOOLS_KXOES_PROGRESS_BAR_H_

#include <cstdint>
#include <ostream>

namespace kxoes {

class ProgressBar {
 public:
  // out null: the bar draws nothing.
  ProgressBar(std::ostream* out, uint64_t total);
  // Redraws when the shown percentage changes.
  void Update(uint64_t done);
  // Ends the line the bar was drawn on.
  void Finish();

 private:
  std::ostream* out_;
  uint64_t total_;
  int shown_percent_ = -1;
};

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_PROGRESS_BAR_H_
