// The shared call frame: progress lines, what a "done" code means, which
// function name the error text is fetched under, and the length guard.

#include "adapters/common/call_frame.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// A frame whose lines and failure reports are kept for inspection.
class FrameTest : public testing::Test {
 protected:
  FrameTest()
      : frame_([this](int level, const std::string& line) { lines_.emplace_back(level, line); },
               [this](const CallFailure& f) {
                 // Flattens a report to "function/call/code/session", so that a whole list of them
                 // compares in one EXPECT_EQ. Twice reports call 1 or 2, Once reports 0.
                 failures_.push_back(std::string(f.function) + "/" + std::to_string(f.call) +
                                     "/" + std::to_string(f.code) + "/" +
                                     std::to_string(f.session));
               }) {}

  // Drops the levels, for tests that check only the wording and order of the lines.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : lines_) texts.push_back(line.second);
    return texts;
  }

  Lines lines_;
  std::vector<std::string> failures_;
  // Declared after the two vectors its callbacks append to, so it is built after them and
  // destroyed before them.
  CallFrame frame_;
};

// A library export with one output: answers codes[call] and, with a
// buffer, writes value.
struct FakeExport {
  std::vector<int32_t> codes;  // per call; missing entries answer 0
  std::string value = "abc";
  int calls = 0;

  // A null buffer is the length query; otherwise the bytes are written without a terminating zero.
  // The bytes are written even when the code is a failure, so an output left "untouched" shows
  // that the frame held them back.
  int32_t operator()(OutputBuffers* out) {
    const int32_t code = calls < static_cast<int>(codes.size()) ? codes[calls] : 0;
    ++calls;
    if (out->buf(0) == nullptr) {
      *out->len(0) = static_cast<int32_t>(value.size());
    } else {
      value.copy(reinterpret_cast<char*>(out->buf(0)), value.size());
      *out->len(0) = static_cast<int32_t>(value.size());
    }
    return code;
  }
};

struct TwiceCase {
  const char* name;
  // Left as {} in a row, it names no done code, and 1 is then a failure like other nonzero codes.
  DoneCode done;
  std::vector<int32_t> codes;
  int32_t answer;
  // False means the caller's string must keep the "untouched" it started with.
  bool output_written;
  std::vector<std::string> failures;  // "<function>/<call>/<code>/<session>"
};

// Each row runs on a new fixture object, so lines and failures start out empty.
class TwiceDoneCodeTest : public FrameTest, public testing::WithParamInterface<TwiceCase> {};

TEST_P(TwiceDoneCodeTest, MeaningOfTheDoneCode) {
  const TwiceCase& c = GetParam();
  FakeExport lib{c.codes};
  std::string output = "untouched";
  OutputBuffers out({&output});
  // Session 7 is the last part of each expected failure record. The error names differ for the two
  // calls, so a record shows which call failed.
  const int32_t answer = frame_.Twice(TwoCall("Fn").Errors("First", "Second").Done(c.done), 7,
                                      &out, [&] { return lib(&out); });
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(output, c.output_written ? "abc" : "untouched");
  // For the done-code rows this list is empty, which checks that no error text is asked for when a
  // code only means "done".
  EXPECT_EQ(failures_, c.failures);
}

// A done value other than 1, so the rows show that the frame compares with the code it was given
// and not with a fixed one.
constexpr int32_t kOesapiDone = 0x01111111;

// With done code 1, kSuccess lets a first answer of 1 go on to the second call, so "abc" arrives
// and the answer is 0. Under kAnswerOne the same 1 is the final answer and the output stays as it
// was. kAsIs hands the library's own code back. A code that differs from the done code, such as 2,
// is still reported as a failure.
INSTANTIATE_TEST_SUITE_P(
    Codes, TwiceDoneCodeTest,
    testing::Values(
        TwiceCase{"Success", {}, {0, 0}, 0, true, {}},
        TwiceCase{"FirstFails", {}, {5}, 5, false, {"First/1/5/7"}},
        TwiceCase{"SecondFails", {}, {0, 6}, 6, false, {"Second/2/6/7"}},
        TwiceCase{"OneIsAFailureByDefault", {}, {1}, 1, false, {"First/1/1/7"}},
        TwiceCase{"AnswerOneAfterFirst", {1, DoneCode::kAnswerOne}, {1}, 1, false, {}},
        TwiceCase{"AnswerOneForTheOesapiCode",
                  {kOesapiDone, DoneCode::kAnswerOne}, {0, kOesapiDone}, 1, false, {}},
        TwiceCase{"AsIs", {kOesapiDone, DoneCode::kAsIs}, {kOesapiDone}, kOesapiDone, false, {}},
        TwiceCase{"SuccessAfterFirst", {1, DoneCode::kSuccess}, {1, 0}, 0, true, {}},
        TwiceCase{"SuccessAfterSecond", {1, DoneCode::kSuccess}, {0, 1}, 0, true, {}},
        TwiceCase{"OtherCodesStillFail", {1, DoneCode::kSuccess}, {2}, 2, false,
                  {"First/1/2/7"}}),
    [](const testing::TestParamInfo<TwiceCase>& info) { return info.param.name; });

TEST_F(FrameTest, TwiceWritesItsProgressLines) {
  FakeExport lib;
  std::string output;
  OutputBuffers out({&output});
  // SecondLines renames only the second pair of lines, and the AfterFirstBegin text falls between
  // the first begin and the first end.
  frame_.Twice(TwoCall("Fn").SecondLines("Other").AfterFirstBegin("sealID Is S"), 0, &out,
               [&] { return lib(&out); });
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Fn first begin", "sealID Is S", "Fn first end",
                                               "Other second begin", "Other second end"}));
}

TEST_F(FrameTest, TwiceLineOptions) {
  // The first call succeeds and the second answers 9. The first end line is missing because of
  // NoFirstEndLine, the second because EndLinesOnlyOnSuccess drops it after a failure.
  FakeExport lib{{0, 9}};
  std::string output;
  OutputBuffers out({&output});
  frame_.Twice(TwoCall("Fn").NoFirstEndLine().EndLinesOnlyOnSuccess().Level(kLogDebug), 0, &out,
               [&] { return lib(&out); });
  EXPECT_EQ(lines_, (Lines{{kLogDebug, "Fn first begin"}, {kLogDebug, "Fn second begin"}}));
}

TEST_F(FrameTest, FailedFirstCallStillWritesItsEndLineByDefault) {
  FakeExport lib{{3}};
  std::string output;
  OutputBuffers out({&output});
  frame_.Twice(TwoCall("Fn"), 0, &out, [&] { return lib(&out); });
  // No "second begin" may appear: a failed length query ends the sequence.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Fn first begin", "Fn first end"}));
}

TEST_F(FrameTest, OutOfRangeLengthsAreNeverRead) {
  // The first call announces 3 bytes. The second then claims -1 or 4, and both must be refused
  // although the code is 0, since trusting 4 would read past the buffer.
  for (int32_t second_length : {-1, 4}) {
    int calls = 0;
    std::string output = "untouched";
    OutputBuffers out({&output});
    const int32_t answer = frame_.Twice(TwoCall("Fn"), 0, &out, [&] {
      *out.len(0) = ++calls == 1 ? 3 : second_length;  // 4 is more than was allocated
      return 0;
    });
    EXPECT_EQ(answer, kOesBadOutputLength) << second_length;
    EXPECT_EQ(output, "untouched");
  }
  int calls = 0;
  std::string output;
  OutputBuffers out({&output});
  EXPECT_EQ(frame_.Twice(TwoCall("Fn"), 0, &out,
                         [&] {
                           ++calls;
                           *out.len(0) = -5;
                           return 0;
                         }),
            kOesBadOutputLength);
  EXPECT_EQ(calls, 1);  // no second call with a negative length
  // Covers all the runs above, as records pile up in one fixture. A refused length is the frame's
  // own answer, so no library error text is fetched for it.
  EXPECT_TRUE(failures_.empty());
}

struct OnceCase {
  const char* name;
  OneCall spec;
  // What the library call returns; the next field is what Once must make of it.
  int32_t code;
  int32_t answer;
  std::vector<std::string> lines;
  // Whether the failure callback ran; what it was told is not compared here.
  bool error_fetched;
};

class OnceTest : public FrameTest, public testing::WithParamInterface<OnceCase> {};

TEST_P(OnceTest, LinesAndAnswer) {
  const OnceCase& c = GetParam();
  EXPECT_EQ(frame_.Once(c.spec, 3, [&] { return c.code; }), c.answer);
  EXPECT_EQ(Texts(), c.lines);
  EXPECT_EQ(!failures_.empty(), c.error_fetched);
}

// FailedLine takes the place of the end line unless its second argument is true, which keeps both.
// A done code counts as no failure, so it writes the end line and not the failed line "x". Under
// NegativeFailsOnly, 8 comes back unreported while -8 is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnceTest,
    testing::Values(
        OnceCase{"Success", OneCall("Fn", "E"), 0, 0, {"Fn begin", "Fn end"}, false},
        OnceCase{"Failure", OneCall("Fn", "E"), 4, 4, {"Fn begin", "Fn end"}, true},
        OnceCase{"NoLines", OneCall("Fn", "E", OneCall::kNoLines), 4, 4, {}, true},
        OnceCase{"FirstBracket", OneCall("Fn", "E", OneCall::kFirstBeginEnd), 0, 0,
                 {"Fn first begin", "Fn first end"}, false},
        OnceCase{"FailedLineReplacesEnd", OneCall("Fn", "E").FailedLine("Fn failed"), 4, 4,
                 {"Fn begin", "Fn failed"}, true},
        OnceCase{"FailedLineAfterEnd", OneCall("Fn", "E").FailedLine("Fn failed", true), 4, 4,
                 {"Fn begin", "Fn end", "Fn failed"}, true},
        OnceCase{"FailedLineNotOnSuccess", OneCall("Fn", "E").FailedLine("Fn failed"), 0, 0,
                 {"Fn begin", "Fn end"}, false},
        OnceCase{"DoneAsSuccess", OneCall("Fn", "E").Done({kOesapiDone, DoneCode::kSuccess}),
                 kOesapiDone, 0, {"Fn begin", "Fn end"}, false},
        OnceCase{"DoneAsIs", OneCall("Fn", "E").Done({1, DoneCode::kAsIs}), 1, 1,
                 {"Fn begin", "Fn end"}, false},
        OnceCase{"DoneAsOneSkipsTheFailedLine",
                 OneCall("Fn", "E").Done({kOesapiDone, DoneCode::kAnswerOne}).FailedLine("x"),
                 kOesapiDone, 1, {"Fn begin", "Fn end"}, false},
        OnceCase{"PositiveIsNotAFailure", OneCall("Fn", "E").NegativeFailsOnly(), 8, 8,
                 {"Fn begin", "Fn end"}, false},
        OnceCase{"NegativeIsAFailure", OneCall("Fn", "E").NegativeFailsOnly(), -8, -8,
                 {"Fn begin", "Fn end"}, true}),
    [](const testing::TestParamInfo<OnceCase>& info) { return info.param.name; });

TEST_F(FrameTest, OnceReadsTheSessionAfterTheCall) {
  int32_t session = 0;
  // Once has to take the session by reference: a copy made on entry would report 0 here, not the
  // 42 written during the call.
  frame_.Once(OneCall("Open", "Open"), session, [&] {
    session = 42;  // an export that writes the session, then fails
    return 9;
  });
  EXPECT_EQ(failures_, (std::vector<std::string>{"Open/0/9/42"}));
}

TEST_F(FrameTest, MissingExportLineAndAnswer) {
  // The given line is written at the given level, and no export is involved.
  EXPECT_EQ(frame_.Missing({"OES_Sign is NULL", kLogWarn}), kOesNotSupported);
  EXPECT_EQ(lines_, (Lines{{kLogWarn, "OES_Sign is NULL"}}));
}

TEST_F(FrameTest, Utf8CheckLogsTheTextUpToAZeroByte) {
  frame_.CheckUTF8("fine");
  // 0xFF cannot occur in UTF-8. The explicit length 5 keeps the zero and the "d" in the string, so
  // the expected line shows that logging stops at the zero. The valid text before it must log
  // nothing.
  frame_.CheckUTF8(std::string("ba\xff\0d", 5));
  EXPECT_EQ(lines_, (Lines{{kLogError, "ba\xff Is Not Valid UTF-8 String"}}));
}

// In order: the name used in the progress lines, the line logged when there is no function to
// call, the text returned in that case, and the text that stands in for an empty message.
const ErrorTextSpec kErrorSpec = {"X_GetErrMessage", "X_GetErrMessage is NULL",
                                  "X_GetErrMessage FunPtr Is NULL",
                                  "X_GetErrMessage Return Message Is Empty."};

TEST_F(FrameTest, ErrorTextIsTheReportedBytesAndIsLogged) {
  const std::string text("bad\0x", 5);
  auto fetch = [&](unsigned char* buffer, int32_t* length) {
    if (buffer != nullptr) text.copy(reinterpret_cast<char*>(buffer), text.size());
    *length = static_cast<int32_t>(text.size());
    return 77;  // codes of the fetch are not examined
  };
  // The caller gets all five bytes, including the zero and the "x", while the logged line ends at
  // "bad".
  EXPECT_EQ(FetchErrorText(frame_, kErrorSpec, fetch, "Prov", 12, "Fn"), text);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "X_GetErrMessage first begin", "X_GetErrMessage first end",
                         "X_GetErrMessage second begin", "X_GetErrMessage second end",
                         "Call OES plugin (Prov) fun (Fn) error, ErrorCode(12),ErrorMsg: bad"}));
}

TEST_F(FrameTest, ErrorTextFixedAnswers) {
  // With no function to call, the text returned differs from the line logged, and no progress
  // lines are written.
  EXPECT_EQ(FetchErrorText(frame_, kErrorSpec, nullptr, "Prov", 12, "Fn"),
            "X_GetErrMessage FunPtr Is NULL");
  EXPECT_EQ(lines_, (Lines{{kLogError, "X_GetErrMessage is NULL"}}));

  // Removes the first half's line, so that back() can only find one written by the second fetch.
  lines_.clear();
  auto empty = [](unsigned char*, int32_t* length) {
    *length = 0;
    return 0;
  };
  EXPECT_EQ(FetchErrorText(frame_, kErrorSpec, empty, "Prov", 12, "Fn"),
            "X_GetErrMessage Return Message Is Empty.");
  EXPECT_EQ(lines_.back(),
            std::make_pair(static_cast<int>(kLogError),
                           std::string("Call OES plugin (Prov) fun (Fn) error, ErrorCode(12),"
                                       "ErrorMsg: X_GetErrMessage Return Message Is Empty.")));
}

}  // namespace
