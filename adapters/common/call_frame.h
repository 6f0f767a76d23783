// CallFrame: how every adapter calls a seal-library export.
//
// One frame serves all generations.  What the generations vary per
// operation is data, not code: the line for a missing export and its
// level, the progress lines around the calls, what a library's second
// "done" code (1, or 0x01111111 for OESAPI libraries) means, and the
// function name handed to the error-text fetch after each call.  An
// operation describes itself with a MissingExport, a OneCall or a TwoCall
// and runs through CallFrame::Once or CallFrame::Twice.
//
// The frame writes lines through a LineSink and reports failed calls
// through a FailureSink (an adapter fetches and logs the library's message
// there).  Neither is called when empty.  A frame holds no state between
// calls; it is as thread-safe as its sinks (adapters run under the
// dispatch lock).

#ifndef KXOES_ADAPTERS_COMMON_CALL_FRAME_H_
#define KXOES_ADAPTERS_COMMON_CALL_FRAME_H_

#include <cstdint>
#include <functional>
#include <string>

#include "adapters/common/output_buffers.h"
#include "adapters/oes_plugin.h"

// Codes of the adapters' own, for what no library answer covers.
//
// DigestUpdate/DigestFinal got a handle that names no live digest (never
// issued, or already finished).  The library is not called and no library
// message is fetched for it.
constexpr int32_t kOesUnknownHandle = 0x0EEEEEF0;
// The library reported an output length that is negative or larger than
// the buffer it was given; its outputs are not read.
constexpr int32_t kOesBadOutputLength = 0x0EEEEEF1;

// The answer for an export the library lacks: "<text>" at level.
struct MissingExport {
  std::string text;  // e.g. "OES_GetSealImage is NULL"
  int level;
};

// What a library's second "done" code means to one operation.  Every other
// non-zero code is a failure.
struct DoneCode {
  enum Meaning {
    kFailure,    // like any other non-zero code
    kAnswerOne,  // the operation answers 1 at once, without an error text
    kAsIs,       // the operation answers the code itself, without an error text
    kSuccess,    // the call counts as successful; the operation answers 0
  };
  int32_t code = 1;
  Meaning meaning = kFailure;
};

// A one-call operation.
struct OneCall {
  enum Bracket {
    kNoLines,       // no progress lines
    kBeginEnd,      // "<lines> begin", "<lines> end"
    kFirstBeginEnd  // "<lines> first begin", "<lines> first end"
  };
  OneCall(const char* line_prefix, const char* error_function, Bracket lines = kBeginEnd)
      : prefix(line_prefix), error(error_function), bracket(lines) {}

  OneCall& Level(int progress_level) { level = progress_level; return *this; }
  OneCall& Done(DoneCode rule) { done = rule; return *this; }
  // On failure: "<line>" at warning level instead of the end line (or
  // after it, when end_line_too), before the error text is fetched.
  OneCall& FailedLine(const char* line, bool end_line_too = false) {
    failed_line = line;
    end_line_on_failure = end_line_too;
    return *this;
  }
  // Only negative codes are failures; the others are answered as they are.
  OneCall& NegativeFailsOnly() { negative_fails_only = true; return *this; }

  const char* prefix;
  const char* error;  // the function name handed to the error-text fetch
  Bracket bracket;
  int level = kLogInfo;
  DoneCode done;
  const char* failed_line = nullptr;
  bool end_line_on_failure = true;
  bool negative_fails_only = false;
};

// A two-call operation: "<first> first begin", "<first> first end",
// "<second> second begin", "<second> second end".
struct TwoCall {
  explicit TwoCall(const char* name) : first(name), second(name), error(name), error2(name) {}

  TwoCall& SecondLines(const char* prefix) { second = prefix; return *this; }
  // Function names for the error text after the first and the second call.
  TwoCall& Errors(const char* after_first, const char* after_second) {
    error = after_first;
    error2 = after_second;
    return *this;
  }
  TwoCall& Errors(const char* both) { return Errors(both, both); }
  TwoCall& Level(int progress_level) { level = progress_level; return *this; }
  TwoCall& Done(DoneCode rule) { done = rule; return *this; }
  TwoCall& NoFirstEndLine() { first_end_line = false; return *this; }
  // End lines only after a call that answered 0.
  TwoCall& EndLinesOnlyOnSuccess() { end_lines_on_failure = false; return *this; }
  // An information line right after "first begin".
  TwoCall& AfterFirstBegin(std::string line) { after_first_begin = std::move(line); return *this; }

  const char* first;
  const char* second;
  const char* error;
  const char* error2;
  int level = kLogInfo;
  DoneCode done;
  bool first_end_line = true;
  bool end_lines_on_failure = true;
  std::string after_first_begin;
};

// A failed library call, as reported to the FailureSink.
struct CallFailure {
  int32_t session;
  int32_t code;
  const char* function;  // the error-text function name of the operation
  int call;              // 1 or 2 for the calls of a two-call operation, 0 for a one-call
};

class CallFrame {
 public:
  using LineSink = std::function<void(int level, const std::string& line)>;
  using FailureSink = std::function<void(const CallFailure& failure)>;

  CallFrame(LineSink lines, FailureSink failures)
      : lines_(std::move(lines)), failures_(std::move(failures)) {}

  // Writes the missing-export line; answers kOesNotSupported.
  int32_t Missing(const MissingExport& missing) const;

  // One call.  session is read after the call (an export may write it) and
  // goes to the FailureSink only.
  int32_t Once(const OneCall& spec, const int32_t& session,
               const std::function<int32_t()>& call) const;

  // The two-call protocol: call runs first with null buffers, then with
  // buffers sized from the reported lengths.  On success every output is
  // copied to its destination and the answer is 0.  A length the library
  // should never report (negative, or larger after the second call than
  // after the first) ends the operation with kOesBadOutputLength and
  // nothing of it is read.
  int32_t Twice(const TwoCall& spec, int32_t session, OutputBuffers* outputs,
                const std::function<int32_t()>& call) const;

  // Logs "<text> Is Not Valid UTF-8 String" at error level for text that
  // is not well-formed UTF-8; the text itself is kept by the caller.
  void CheckUTF8(const std::string& text) const;

  void Line(int level, const std::string& line) const {
    if (lines_) lines_(level, line);
  }

 private:
  void Fail(int32_t session, int32_t code, const char* function, int call) const;
  // What a non-zero code does to the operation: it fails, it ends with
  // *answer and no error text, or the call counts as successful.
  enum class Outcome { kFail, kAnswer, kContinue };
  static Outcome Classify(const DoneCode& done, int32_t code, int32_t* answer);

  LineSink lines_;
  FailureSink failures_;
};

// The library's message for a code, fetched with the two-call protocol by
// every adapter's GetErrMessage.
struct ErrorTextSpec {
  const char* export_name;   // "<export_name> first begin", ...
  const char* missing_line;  // logged at error level when the export is absent
  const char* missing_text;  // the answer then ("... FunPtr Is NULL")
  const char* empty_text;    // the answer when the library has no text
};

// fetch(buffer, &length) calls the export (its codes are not examined).
// Absent export (fetch empty): the missing line, and missing_text is the
// answer.  Otherwise the text (UTF-8 checked) is logged in the line
// "Call OES plugin (<provider>) fun (<function>) error, ErrorCode(<code>),
// ErrorMsg: <text>" at error level, and returned.
std::string FetchErrorText(const CallFrame& frame, const ErrorTextSpec& spec,
                           const std::function<int32_t(unsigned char*, int32_t*)>& fetch,
                           const std::string& provider, int32_t code,
                           const std::string& function);

#endif  // KXOES_ADAPTERS_COMMON_CALL_FRAME_H_
