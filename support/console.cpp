#include "support/console.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "support/platform.h"

namespace {

// Sits between std::cout and its own buffer and ends an open line before
// the next output.  Unbuffered: every write goes straight through, so
// lines keep their order with C stdio and between threads as before.
class LineCloser : public std::streambuf {
 public:
  explicit LineCloser(std::streambuf* out) : out_(out) {}
  void Open() { open_ = true; }
  // Whether a line was open; it is closed by the caller's output.
  bool TakeOpen() { return open_.exchange(false); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    CloseLine();
    return out_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (size > 0) CloseLine();
    return out_->sputn(data, size);
  }
  int sync() override { return out_->pubsync(); }

 private:
  void CloseLine() {
    if (open_.exchange(false)) out_->sputc('\n');
  }

  std::streambuf* out_;
  std::atomic<bool> open_{false};
};

LineCloser& Closer() {
  // Lives as long as the process: std::cout is used until exit.
  static LineCloser* closer = [] {
    auto* installed = new LineCloser(std::cout.rdbuf());
    std::cout.rdbuf(installed);
    return installed;
  }();
  return *closer;
}

}  // namespace

void PrepareConsole() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

void WriteConsoleLine(const std::string& text) {
  std::string line;
  line.reserve(text.size() + 2);
  if (Closer().TakeOpen()) line += '\n';
  line += text;
  line += '\n';
  platform::WriteFully(fileno(stdout), line.data(), line.size());
}

void WriteOpenLine(const std::string& text) {
  LineCloser& closer = Closer();
  std::cout << text << std::flush;
  closer.Open();
}
