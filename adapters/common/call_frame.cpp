/*
 * Runs library calls passed in as closures and reduces their codes to one answer for the adapter.
 * Once and Twice write the progress lines, let Classify decide what a non-zero code means, and
 * report failures through Fail; Twice also has the OutputBuffers sized between its calls and
 * checked after them. FetchErrorText runs the two-call exchange by hand and never enters Fail, so
 * a failing message fetch cannot set off another one.
 */
#include "adapters/common/call_frame.h"

#include "support/text.h"

int32_t CallFrame::Missing(const MissingExport& missing) const {
  Line(missing.level, missing.text);
  return kOesNotSupported;
}

void CallFrame::CheckUTF8(const std::string& text) const {
  // Formatted as C text: the line ends at a zero byte in the value.
  if (!IsValidUTF8(text)) Line(kLogError, FormatString("%s Is Not Valid UTF-8 String", text.c_str()));
}

void CallFrame::Fail(int32_t session, int32_t code, const char* function, int call) const {
  if (failures_) failures_(CallFailure{session, code, function, call});
}

// Expects a non-zero code. The default rule is code 1 with kFailure, so an operation without a
// Done rule treats 1 like any other error. With 0x01111111 and kAnswerOne that code becomes the
// answer 1; with kAsIs it is passed on unchanged. *answer is written only when the outcome is
// kAnswer.
CallFrame::Outcome CallFrame::Classify(const DoneCode& done, int32_t code, int32_t* answer) {
  if (code != done.code) return Outcome::kFail;
  switch (done.meaning) {
    case DoneCode::kAnswerOne:
      *answer = 1;
      return Outcome::kAnswer;
    case DoneCode::kAsIs:
      *answer = code;
      return Outcome::kAnswer;
    case DoneCode::kSuccess:
      return Outcome::kContinue;
    case DoneCode::kFailure:
      break;
  }
  return Outcome::kFail;
}

int32_t CallFrame::Once(const OneCall& spec, const int32_t& session,
                        const std::function<int32_t()>& call) const {
  // Both tables are indexed by Bracket, so their entries must stay in the order kNoLines,
  // kBeginEnd, kFirstBeginEnd.
  static const char* const kBegin[] = {"", " begin", " first begin"};
  static const char* const kEnd[] = {"", " end", " first end"};
  const bool lines = spec.bracket != OneCall::kNoLines;
  if (lines) Line(spec.level, std::string(spec.prefix) + kBegin[spec.bracket]);
  const int32_t result = call();

  Outcome outcome = Outcome::kAnswer;
  int32_t answer = result;
  // With negative_fails_only a result of 5 skips Classify and is answered as 5, while -1 still
  // goes through it and normally fails.
  const bool nonzero = spec.negative_fails_only ? result < 0 : result != 0;
  if (nonzero) outcome = Classify(spec.done, result, &answer);
  if (lines && (outcome != Outcome::kFail || spec.end_line_on_failure)) {
    Line(spec.level, std::string(spec.prefix) + kEnd[spec.bracket]);
  }
  switch (outcome) {
    case Outcome::kContinue:
      return 0;
    case Outcome::kAnswer:
      return answer;  // success, or a "done" code: no failure line, no error text
    case Outcome::kFail:
      break;
  }
  if (spec.failed_line != nullptr) Line(kLogWarn, spec.failed_line);
  Fail(session, result, spec.error, 0);
  return result;
}

int32_t CallFrame::Twice(const TwoCall& spec, int32_t session, OutputBuffers* outputs,
                         const std::function<int32_t()>& call) const {
  Line(spec.level, FormatString("%s first begin", spec.first));
  if (!spec.after_first_begin.empty()) Line(kLogInfo, spec.after_first_begin);
  int32_t result = call();
  if (spec.first_end_line && (result == 0 || spec.end_lines_on_failure)) {
    Line(spec.level, FormatString("%s first end", spec.first));
  }
  if (result != 0) {
    int32_t answer = result;
    switch (Classify(spec.done, result, &answer)) {
      // A done code that counts as success does not end the operation here: the lengths are in,
      // and the second call still has to fetch the bytes.
      case Outcome::kContinue:
        break;
      case Outcome::kAnswer:
        return answer;
      case Outcome::kFail:
        Fail(session, result, spec.error, 1);
        return result;
    }
  }

  int32_t bad = 0;
  // A negative length ends the operation without Fail, because the library gave no error code that
  // a message could be fetched for.
  if (!outputs->Allocate(&bad)) {
    Line(kLogError, FormatString("%s reported an output length out of range: %d", spec.error, bad));
    return kOesBadOutputLength;
  }

  Line(spec.level, FormatString("%s second begin", spec.second));
  result = call();
  if (result == 0 || spec.end_lines_on_failure) {
    Line(spec.level, FormatString("%s second end", spec.second));
  }
  if (result != 0) {
    int32_t answer = result;
    switch (Classify(spec.done, result, &answer)) {
      case Outcome::kContinue:
        break;
      case Outcome::kAnswer:
        return answer;
      case Outcome::kFail:
        Fail(session, result, spec.error2, 2);
        return result;
    }
  }
  // The second call wrote the length variables again, so they are compared with the buffer sizes
  // before the copy: sized for 10 and now reported as 12 is refused. Up to this point no
  // destination has been changed, so a failed operation leaves the caller's strings as they were.
  if (!outputs->LengthsFit(&bad)) {
    Line(kLogError, FormatString("%s reported an output length out of range: %d", spec.error2, bad));
    return kOesBadOutputLength;
  }
  outputs->CopyToDestinations();
  return 0;
}

std::string FetchErrorText(const CallFrame& frame, const ErrorTextSpec& spec,
                           const std::function<int32_t(unsigned char*, int32_t*)>& fetch,
                           const std::string& provider, int32_t code,
                           const std::string& function) {
  if (!fetch) {
    frame.Line(kLogError, spec.missing_line);
    return spec.missing_text;
  }

  OutputBuffers text({nullptr});
  frame.Line(kLogInfo, FormatString("%s first begin", spec.export_name));
  fetch(nullptr, text.len(0));
  frame.Line(kLogInfo, FormatString("%s first end", spec.export_name));

  std::string message;
  int32_t bad = 0;
  // A zero length skips the second call, and so does a negative one, which Allocate refuses; both
  // give empty_text.
  if (*text.len(0) == 0 || !text.Allocate(&bad)) {
    message = spec.empty_text;
  } else {
    frame.Line(kLogInfo, FormatString("%s second begin", spec.export_name));
    fetch(text.buf(0), text.len(0));
    frame.Line(kLogInfo, FormatString("%s second end", spec.export_name));
    // Bytes stops at the length the buffer was sized for, even if the second fetch reports more.
    message = text.Bytes(0);
  }

  frame.CheckUTF8(message);
  frame.Line(kLogError, FormatString("Call OES plugin (%s) fun (%s) error, ErrorCode(%d),ErrorMsg: %s",
                                     provider.c_str(), function.c_str(), code,
                                     message.c_str()));
  return message;
}
