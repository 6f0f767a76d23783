#include "irpc/xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "irpc/base64.h"

namespace irpc {

namespace {

// Deeper documents are refused; a reply of ours nests a few levels only.
constexpr size_t kMaxDepth = 100;
// Expat takes its input length as an int.  The body is otherwise handed
// over in as few pieces as possible, never cut inside a value: fed in
// small pieces, expat reads a large value several times slower.
constexpr size_t kMaxChunk = size_t{1} << 30;
// The start tag after which a long value usually stands.
constexpr std::string_view kBase64Tag = "<base64>";
// Longest excerpt of a bad value quoted in an error line.
constexpr size_t kMaxQuote = 40;

enum class Tag {
  kNone,  // above the root element
  kMethodCall, kMethodResponse, kMethodName, kParams, kParam, kFault,
  kValue, kString, kInt, kI4, kI8, kBoolean, kDouble, kDateTime, kBase64, kNil,
  kStruct, kMember, kName, kArray, kData,
  kUnknown,
};

struct TagName {
  const char* name;
  Tag tag;
};

constexpr TagName kTagNames[] = {
    {"methodCall", Tag::kMethodCall}, {"methodResponse", Tag::kMethodResponse},
    {"methodName", Tag::kMethodName}, {"params", Tag::kParams},
    {"param", Tag::kParam},           {"fault", Tag::kFault},
    {"value", Tag::kValue},           {"string", Tag::kString},
    {"int", Tag::kInt},               {"i4", Tag::kI4},
    {"i8", Tag::kI8},                 {"boolean", Tag::kBoolean},
    {"double", Tag::kDouble},         {"dateTime.iso8601", Tag::kDateTime},
    {"base64", Tag::kBase64},         {"nil", Tag::kNil},
    {"struct", Tag::kStruct},         {"member", Tag::kMember},
    {"name", Tag::kName},             {"array", Tag::kArray},
    {"data", Tag::kData},
};

// Expat draws a fresh hash salt from the system for every document unless
// given one; one random salt per process keeps hash flooding out at a
// fraction of the cost.
unsigned long HashSalt() {
  static const unsigned long salt = [] {
    std::random_device random;
    // 64 bits where unsigned long has them (not on Windows).
    const uint64_t wide = (static_cast<uint64_t>(random()) << 32) ^ random();
    return static_cast<unsigned long>(wide);
  }();
  return salt;
}

// A document of at most this many bytes leaves its parser to the next
// document; see PooledParser.
constexpr size_t kReusedParserLimit = 64 * 1024;
// Parsers kept between documents at most: one for each thread that parses
// at the same time, on any machine this serves from.
constexpr size_t kKeptParsersLimit = 64;

// Parsers no document uses now, for any thread's next document.  Not one
// per thread: that needs a thread_local with a destructor, which MinGW runs
// after freeing the variable's storage.
class IdleParsers {
 public:
  XML_Parser Take() {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.empty()) return nullptr;
    XML_Parser parser = idle_.back();
    idle_.pop_back();
    return parser;
  }
  // False when enough are kept already; the caller frees it then.
  bool Keep(XML_Parser parser) {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.size() >= kKeptParsersLimit) return false;
    idle_.push_back(parser);
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<XML_Parser> idle_;
};

// Never destroyed: threads may still parse while the process exits, and the
// system takes the memory back.
IdleParsers& Idle() {
  static IdleParsers* const idle = new IdleParsers;
  return *idle;
}

// An expat parser for one document: one a former document left, reset,
// else a new one.  Making a parser allocates its tables and buffers afresh,
// a sizable share of a small call's cost.  A parser that read a large
// document is freed instead of kept, so that nothing holds on to the
// buffers such a document grew.
class PooledParser {
 public:
  explicit PooledParser(size_t document_size) : keep_(document_size <= kReusedParserLimit) {
    XML_Parser idle = Idle().Take();
    if (idle != nullptr && XML_ParserReset(idle, nullptr) == XML_TRUE) {
      parser_ = idle;
    } else {
      if (idle != nullptr) XML_ParserFree(idle);
      parser_ = XML_ParserCreate(nullptr);
    }
  }
  ~PooledParser() {
    if (parser_ == nullptr) return;
    if (!keep_ || !Idle().Keep(parser_)) XML_ParserFree(parser_);
  }
  PooledParser(const PooledParser&) = delete;
  PooledParser& operator=(const PooledParser&) = delete;

  XML_Parser get() const { return parser_; }  // null when out of memory

 private:
  const bool keep_;
  XML_Parser parser_ = nullptr;
};

Tag LookupTag(const char* name) {
  for (const TagName& entry : kTagNames) {
    // The first letter rules out most names cheaply.
    if (entry.name[0] == name[0] && std::strcmp(entry.name, name) == 0) return entry.tag;
  }
  return Tag::kUnknown;
}

bool IsTypeTag(Tag tag) {
  switch (tag) {
    case Tag::kString: case Tag::kInt: case Tag::kI4: case Tag::kI8:
    case Tag::kBoolean: case Tag::kDouble: case Tag::kDateTime: case Tag::kBase64:
    case Tag::kNil: case Tag::kStruct: case Tag::kArray:
      return true;
    default:
      return false;
  }
}

// Which element may stand directly inside which.
bool IsAllowedChild(Tag parent, Tag child, WireRoot root) {
  switch (parent) {
    case Tag::kNone:
      return child == (root == WireRoot::kMethodCall ? Tag::kMethodCall : Tag::kMethodResponse);
    case Tag::kMethodCall: return child == Tag::kMethodName || child == Tag::kParams;
    case Tag::kMethodResponse: return child == Tag::kParams || child == Tag::kFault;
    case Tag::kParams: return child == Tag::kParam;
    case Tag::kParam: case Tag::kFault: case Tag::kData: return child == Tag::kValue;
    case Tag::kValue: return IsTypeTag(child);
    case Tag::kStruct: return child == Tag::kMember;
    case Tag::kMember: return child == Tag::kName || child == Tag::kValue;
    case Tag::kArray: return child == Tag::kData;
    default: return false;
  }
}

// Elements whose character data is content; elsewhere only white space
// may stand between elements.
bool HoldsText(Tag tag) {
  switch (tag) {
    case Tag::kMethodName: case Tag::kName: case Tag::kValue: case Tag::kString:
    case Tag::kInt: case Tag::kI4: case Tag::kI8: case Tag::kBoolean:
    case Tag::kDouble: case Tag::kDateTime: case Tag::kBase64:
      return true;
    default:
      return false;
  }
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsAllSpace(const char* s, size_t len) { return std::all_of(s, s + len, IsXmlSpace); }

std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsXmlSpace(text[begin])) ++begin;
  while (end > begin && IsXmlSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// [+-]digits, surrounding white space allowed; false when it does not
// parse or does not fit 64 bits.
bool ParseInt64(const std::string& text, int64_t* out) {
  const std::string digits = Trimmed(text);
  size_t i = 0;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) ++i;
  if (i == digits.size()) return false;
  uint64_t magnitude = 0;
  for (; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    const unsigned digit = static_cast<unsigned>(digits[i] - '0');
    if (magnitude > (UINT64_MAX - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  const uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
  if (magnitude > limit) return false;
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

std::string Quote(const std::string& text) {
  return "\"" + text.substr(0, kMaxQuote) + (text.size() > kMaxQuote ? "...\"" : "\"");
}

struct Frame {
  // Provided, so that emplace_back() does not zero the whole frame before
  // the members' own initializers run (a good part of a start tag's cost).
  Frame() {}

  Tag tag = Tag::kNone;
  // Character data of elements that hold text; for <base64> the bytes
  // decoded so far, so that a large value is never held as text.
  std::string text;
  Base64Decoder base64;
  WireValue value;         // value: the value read; struct/array/data: being built
  bool has_value = false;  // value: typed child seen; param/fault/member: value seen
  bool has_name = false;   // member
  std::string name;        // member
};

class Reader {
 public:
  Reader(WireRoot root, WireDocument* doc) : root_(root), doc_(doc) {}

  bool Parse(const char* data, size_t size, IRPCDecodeError* error) {
    PooledParser parser(size);
    if (parser.get() == nullptr) return Report(kFaultInternal, "out of memory", error);
    parser_ = parser.get();
    stack_.reserve(16);
    XML_SetHashSalt(parser_, HashSalt());
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Reader::OnStart, &Reader::OnEnd);
    XML_SetCharacterDataHandler(parser_, &Reader::OnText);
    XML_SetStartDoctypeDeclHandler(parser_, &Reader::OnDoctype);

    // Expat gets the text around each <base64> value; the value's long run
    // of alphabet characters is decoded here straight from the body, since
    // expat would copy it into its buffer and read it byte by byte only to
    // hand it over whole.  Such a run holds nothing expat would refuse.
    // Once a cut finds expat anywhere but just inside a <base64> value (in a
    // comment, in CDATA, after an error), the rest goes in one piece: an
    // expat that reads a token cut short again from its start at each new
    // piece would otherwise read one large comment once per "<base64>" in it.
    XML_Status status = XML_STATUS_OK;
    const std::string_view text(data, size);
    size_t fed = 0;
    for (size_t tag = text.find(kBase64Tag); tag != std::string_view::npos;
         tag = text.find(kBase64Tag, fed)) {
      const size_t run = tag + kBase64Tag.size();
      status = Feed(data + fed, run - fed, false);
      fed = run;
      if (status != XML_STATUS_OK || !OpenedBase64At(run)) break;
      fed += TakeBase64Run(data + run, size - run);
    }
    if (status == XML_STATUS_OK) status = Feed(data + fed, size - fed, true);

    if (status != XML_STATUS_OK && XML_GetErrorCode(parser_) != XML_ERROR_ABORTED) {
      return Report(kFaultNotWellFormed,
                    std::string("not well-formed XML: ") +
                        XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
                        std::to_string(ErrorColumn()),
                    error);
    }
    if (failed_) {
      *error = error_;
      return false;
    }
    return true;
  }

 private:
  static bool Report(int code, std::string message, IRPCDecodeError* error) {
    error->code = code;
    error->message = std::move(message);
    return false;
  }

  // Hands expat the next piece of the text, in parts of at most kMaxChunk.
  XML_Status Feed(const char* piece, size_t size, bool last) {
    XML_Status status = XML_STATUS_OK;
    size_t offset = 0;
    do {
      const size_t chunk = std::min(size - offset, kMaxChunk);
      offset += chunk;
      status = XML_Parse(parser_, piece + offset - chunk, static_cast<int>(chunk),
                         last && offset == size ? XML_TRUE : XML_FALSE);
    } while (status == XML_STATUS_OK && offset < size);
    return status;
  }

  // Whether the start tag expat read last is a <base64> ending at offset
  // in the text, opened as a value being read.
  bool OpenedBase64At(size_t offset) const {
    return !failed_ && offset == base64_opened_at_ && !stack_.empty() &&
           stack_.back().tag == Tag::kBase64;
  }

  // run: the text right after the <base64> that OpenedBase64At confirmed.
  // Decodes the whole groups it starts with and returns how many
  // characters they took; expat never sees them.
  size_t TakeBase64Run(const char* run, size_t size) {
    Frame& top = stack_.back();
    const size_t taken = top.base64.FeedLeadingGroups(run, size, &top.text);
    // Alphabet characters only: the line stays the same, and the columns
    // expat counts after them on it fall short by this much.
    if (base64_opened_line_ != skipped_line_) skipped_columns_ = 0;
    skipped_line_ = base64_opened_line_;
    skipped_columns_ += taken;
    skipped_bytes_ += taken;
    return taken;
  }

  // The column of the error as it stands in the whole text.
  XML_Size ErrorColumn() const {
    const XML_Size column = XML_GetCurrentColumnNumber(parser_);
    return XML_GetCurrentLineNumber(parser_) == skipped_line_ ? column + skipped_columns_ : column;
  }

  // Records the first error; from then on the rest of the text is only
  // checked for well-formedness.
  void Fail(int code, std::string message) {
    if (failed_) return;
    failed_ = true;
    stack_.clear();
    Report(code, std::move(message), &error_);
  }

  void Invalid(std::string message) { Fail(kFaultInvalidRequest, std::move(message)); }
  void BadValue(std::string message) { Fail(kFaultInvalidParams, std::move(message)); }

  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** /*attrs*/) {
    static_cast<Reader*>(self)->Start(name);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char* /*name*/) {
    static_cast<Reader*>(self)->End();
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int len) {
    static_cast<Reader*>(self)->Text(text, static_cast<size_t>(len));
  }
  // Entity declarations live in the DTD; refusing it shuts out entity
  // expansion attacks altogether.
  static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    auto* reader = static_cast<Reader*>(self);
    reader->Invalid("a DOCTYPE is not allowed");
    XML_StopParser(reader->parser_, XML_FALSE);
  }

  void Start(const char* name) {
    if (std::strcmp(name, "base64") == 0) {
      // Where the start tag ends, in the whole text, and on which line.
      base64_opened_at_ = static_cast<size_t>(XML_GetCurrentByteIndex(parser_)) +
                          static_cast<size_t>(XML_GetCurrentByteCount(parser_)) + skipped_bytes_;
      base64_opened_line_ = XML_GetCurrentLineNumber(parser_);
    }
    if (failed_) return;
    const Tag parent = stack_.empty() ? Tag::kNone : stack_.back().tag;
    const Tag tag = LookupTag(name);
    if (!IsAllowedChild(parent, tag, root_)) {
      return Invalid(stack_.empty() ? "unexpected root element " + Quote(name)
                                    : "unexpected element " + Quote(name) + " in " +
                                          Quote(NameOf(parent)));
    }
    if (stack_.size() >= kMaxDepth) {
      return Invalid("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    stack_.emplace_back();
    stack_.back().tag = tag;
    if (tag == Tag::kArray || tag == Tag::kData) stack_.back().value.shape = WireValue::Shape::kArray;
    if (tag == Tag::kStruct) stack_.back().value.shape = WireValue::Shape::kStruct;
  }

  void Text(const char* text, size_t len) {
    if (failed_ || stack_.empty()) return;
    Frame& top = stack_.back();
    if (top.tag == Tag::kBase64) {
      if (!top.base64.Feed(text, len, &top.text)) BadValue("bad base64 data");
    } else if (HoldsText(top.tag)) {
      top.text.append(text, len);
    } else if (!IsAllSpace(text, len)) {
      Invalid("text inside " + Quote(NameOf(top.tag)));
    }
  }

  void End() {
    if (failed_) return;
    Close();
    // Fail() has emptied the stack already.
    if (!failed_) stack_.pop_back();
  }

  // Hands what the closing element read to its parent, the frame below it.
  void Close() {
    Frame& frame = stack_.back();
    Frame* const parent = stack_.size() > 1 ? &stack_[stack_.size() - 2] : nullptr;
    switch (frame.tag) {
      case Tag::kMethodCall:
        if (doc_->method_name.empty()) Invalid("methodCall without a methodName");
        break;
      case Tag::kMethodResponse:
        if (doc_->is_fault == has_params_ || (has_params_ && doc_->params.size() != 1)) {
          Invalid("methodResponse must hold one param or one fault");
        }
        break;
      case Tag::kMethodName:
        if (!doc_->method_name.empty() || frame.text.empty()) return Invalid("bad methodName");
        doc_->method_name = std::move(frame.text);
        break;
      case Tag::kParams:
        if (has_params_) return Invalid("more than one params element");
        has_params_ = true;
        break;
      case Tag::kParam:
        if (!frame.has_value) return Invalid("param without a value");
        doc_->params.push_back(std::move(frame.value));
        break;
      case Tag::kFault:
        if (!frame.has_value || doc_->is_fault) return Invalid("bad fault element");
        doc_->is_fault = true;
        doc_->fault = std::move(frame.value);
        break;
      case Tag::kValue:
        EndValue(&frame, parent);
        break;
      case Tag::kMember:
        if (!frame.has_name || !frame.has_value) return Invalid("member without a name or value");
        parent->value.members.emplace_back(std::move(frame.name), std::move(frame.value));
        break;
      case Tag::kName:
        if (parent->has_name) return Invalid("member with two names");
        parent->has_name = true;
        parent->name = std::move(frame.text);
        break;
      case Tag::kData:
        if (parent->has_value) return Invalid("array with two data elements");
        parent->has_value = true;
        parent->value = std::move(frame.value);
        break;
      case Tag::kArray:
      case Tag::kStruct:
        SetTyped(std::move(frame.value), parent);
        break;
      default:
        EndScalar(&frame, parent);
        break;
    }
  }

  // A <value> without a type element holds its bare text as a string.
  void EndValue(Frame* frame, Frame* parent) {
    if (!frame->has_value) {
      frame->value.scalar = IRPCValue::Text(std::move(frame->text));
    } else if (!IsAllSpace(frame->text.data(), frame->text.size())) {
      return Invalid("text beside the type element of a value");
    }
    if (parent->tag == Tag::kData) {
      parent->value.items.push_back(std::move(frame->value));
      return;
    }
    if (parent->has_value) return Invalid(Quote(NameOf(parent->tag)) + " with two values");
    parent->has_value = true;
    parent->value = std::move(frame->value);
  }

  void EndScalar(Frame* frame, Frame* parent) {
    std::string* const text = &frame->text;
    int64_t number = 0;
    switch (frame->tag) {
      case Tag::kString:
        return SetScalar(parent, IRPCValue::Text(std::move(*text)));
      case Tag::kInt:
      case Tag::kI4:
        if (!ParseInt64(*text, &number) || number < INT32_MIN || number > INT32_MAX) {
          return BadValue("not a 32-bit integer: " + Quote(*text));
        }
        return SetScalar(parent, IRPCValue::Int(static_cast<int32_t>(number)));
      case Tag::kI8:
        if (!ParseInt64(*text, &number)) return BadValue("not a 64-bit integer: " + Quote(*text));
        return SetScalar(parent, number < INT32_MIN || number > INT32_MAX
                             ? IRPCValue::Other()
                             : IRPCValue::Int(static_cast<int32_t>(number)));
      case Tag::kBoolean: {
        const std::string flag = Trimmed(*text);
        if (flag != "0" && flag != "1") return BadValue("not a boolean: " + Quote(*text));
        return SetScalar(parent, IRPCValue::Bool(flag == "1"));
      }
      case Tag::kBase64:
        if (!frame->base64.Finish()) return BadValue("bad base64 data");
        return SetScalar(parent, IRPCValue::Bytes(std::move(*text)));
      default:  // double, dateTime.iso8601, nil: kinds the server does not read
        return SetScalar(parent, IRPCValue::Other());
    }
  }

  void SetScalar(Frame* parent, IRPCValue scalar) {
    WireValue value;
    value.scalar = std::move(scalar);
    SetTyped(std::move(value), parent);
  }

  // Hands a type element's value to the enclosing <value>.
  void SetTyped(WireValue value, Frame* parent) {
    if (parent->has_value) return Invalid("value with two type elements");
    parent->has_value = true;
    parent->value = std::move(value);
  }

  static const char* NameOf(Tag tag) {
    for (const TagName& entry : kTagNames) {
      if (entry.tag == tag) return entry.name;
    }
    return "?";
  }

  const WireRoot root_;
  WireDocument* const doc_;
  XML_Parser parser_ = nullptr;
  std::vector<Frame> stack_;
  bool has_params_ = false;
  bool failed_ = false;
  IRPCDecodeError error_;
  // The last <base64> start tag expat read: the offset just after it in the
  // whole text, and its line.
  size_t base64_opened_at_ = SIZE_MAX;
  XML_Size base64_opened_line_ = 0;
  // Characters decoded without expat: in all, and on the last line where
  // any were.
  size_t skipped_bytes_ = 0;
  XML_Size skipped_line_ = 0;
  XML_Size skipped_columns_ = 0;
};

}  // namespace

bool ReadXmlRpc(const char* data, size_t size, WireRoot root, WireDocument* doc,
                IRPCDecodeError* error) {
  *doc = WireDocument();
  Reader reader(root, doc);
  return reader.Parse(data, size, error);
}

}  // namespace irpc
