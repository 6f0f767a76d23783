/*
 * Redraws one line by returning to its start with "\r", and only when the whole percentage has
 * changed, so Update can be called for every chunk. The percentage last shown starts at -1, which
 * lets 0% be drawn and tells Finish whether there is a line to end.
 */
#include "tools/kxoes/progress_bar.h"

#include <string>

namespace kxoes {

namespace {

constexpr int kBarWidth = 40;

// Integer arithmetic, cut rather than rounded: 1572864 bytes are 15 tenths, shown as "1.5".
std::string Mebibytes(uint64_t bytes) {
  const uint64_t tenths = bytes * 10 / (1024 * 1024);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

ProgressBar::ProgressBar(std::ostream* out, uint64_t total) : out_(out), total_(total) {}

void ProgressBar::Update(uint64_t done) {
  if (out_ == nullptr) return;
  // A total of zero counts as complete, which also avoids dividing by it.
  const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  // At 33 percent, 33 * 40 / 100 fills 13 of the 40 cells.
  const int filled = percent * kBarWidth / 100;
  *out_ << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '.') << "] "
        << percent << "%  " << Mebibytes(done) << "/" << Mebibytes(total_) << " MiB"
        << std::flush;
}

void ProgressBar::Finish() {
  if (out_ == nullptr || shown_percent_ < 0) return;
  *out_ << std::endl;
}

}  // namespace kxoes
