// The XML-RPC mapping of irpc values, both directions.

#include "irpc/codec.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "irpc/base64.h"
#include "tests/irpc/irpc_test_util.h"

namespace {

using irpc_test::Keyed;
using irpc_test::MakeParams;
using irpc_test::SameParams;
using irpc_test::Unkeyed;

// Checks the codec between irpc values and XML-RPC documents in both directions. Tables set
// documents or values beside the outcome expected, and parameterized tests run each row: replies
// are encoded and read back, while requests and faulty documents are handwritten and go to the
// decoder alone. Further tests read many documents in turn to show that no state passes from one
// to the next, and compare error positions with those of expat itself. The rest covers the
// client's encoding, base64 text cut at any point, and the value accessors.
IRPCValue Text(const std::string& s) { return IRPCValue::Text(s); }
IRPCValue Bytes(const std::string& s) { return IRPCValue::Bytes(s); }
IRPCValue Int(int32_t v) { return IRPCValue::Int(v); }
IRPCValue Bool(bool v) { return IRPCValue::Bool(v); }
IRPCValue List(std::vector<IRPCValue> items) { return IRPCValue::List(std::move(items)); }
IRPCValue Other() { return IRPCValue::Other(); }

// The fixed seed gives the same bytes in every run, so a failure can be repeated. A shorter result
// is the beginning of a longer one.
std::string RandomBytes(size_t size) {
  std::mt19937 rng(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// is_fault starts as true, so the decoder has to clear it and cannot pass by leaving it alone. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
IRPCParams ThroughResponse(const IRPCParams& reply) {
  const std::string xml = EncodeMethodResponse(reply);
  IRPCParams decoded;
  IRPCDecodeError error;
  bool is_fault = true;
  EXPECT_TRUE(DecodeMethodResponse(xml.data(), xml.size(), &decoded, &error, &is_fault))
      << error.message;
  EXPECT_FALSE(is_fault);
  return decoded;
}

// ---- Replies: what a handler adds is what the client reads --------------

struct ReplyCase {
  const char* name;
  IRPCParams reply;
  IRPCParams expected;  // texts that are not XML text come back as bytes
};

// Googletest finds this by overload and prints the name alone, instead of dumping strings that can
// be megabytes of binary data.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Most rows expect what they put in. The rest show when a text changes kind: bytes that are not
// valid UTF-8, or that stand for characters XML forbids, come back as bytes with their content
// intact.
std::vector<ReplyCase> ReplyCases() {
  const std::string chinese = "\xE7\xAD\xBE\xE7\xAB\xA0";  // two CJK characters
  // This is 3145729 bytes, one more than a multiple of three, so the encoded form ends in two
  // padding signs.
  const std::string big = RandomBytes(3 * 1024 * 1024 + 1);
  // Order and repeated keys must survive, so "k" given twice in a row comes back as two values. In
  // the control character row the literal is split after \x01, because the following b would
  // otherwise be read as another hexadecimal digit.
  return {
      {"ordered_struct",
       MakeParams({Keyed("StatusCode", Int(0)), Keyed("StatusMsg", Text("")),
                   Keyed("SealData", Bytes("x"))}),
       MakeParams({Keyed("StatusCode", Int(0)), Keyed("StatusMsg", Text("")),
                   Keyed("SealData", Bytes("x"))})},
      {"unkeyed_between_keyed_runs",
       MakeParams({Keyed("a", Int(1)), Keyed("b", Int(2)), Unkeyed(Bool(false)),
                   Unkeyed(Bytes("")), Keyed("c", Text("3"))}),
       MakeParams({Keyed("a", Int(1)), Keyed("b", Int(2)), Unkeyed(Bool(false)),
                   Unkeyed(Bytes("")), Keyed("c", Text("3"))})},
      {"same_key_twice_in_a_run",
       MakeParams({Keyed("k", Int(1)), Keyed("k", Int(2))}),
       MakeParams({Keyed("k", Int(1)), Keyed("k", Int(2))})},
      {"empty_reply", IRPCParams(), IRPCParams()},
      {"int_limits", MakeParams({Unkeyed(Int(INT32_MIN)), Unkeyed(Int(INT32_MAX))}),
       MakeParams({Unkeyed(Int(INT32_MIN)), Unkeyed(Int(INT32_MAX))})},
      {"markup_characters", MakeParams({Keyed("t", Text("<a>&amp;]]>\"'"))}),
       MakeParams({Keyed("t", Text("<a>&amp;]]>\"'"))})},
      {"cr_lf_tab_stay_text", MakeParams({Keyed("t", Text("a\r\nb\rc\n\td\r"))}),
       MakeParams({Keyed("t", Text("a\r\nb\rc\n\td\r"))})},
      {"leading_trailing_space", MakeParams({Keyed("t", Text("  x  "))}),
       MakeParams({Keyed("t", Text("  x  "))})},
      {"utf8_chinese_stays_text", MakeParams({Keyed("t", Text(chinese))}),
       MakeParams({Keyed("t", Text(chinese))})},
      {"zero_byte_becomes_bytes", MakeParams({Keyed("t", Text(std::string("a\0b", 3)))}),
       MakeParams({Keyed("t", Bytes(std::string("a\0b", 3)))})},
      {"ff_byte_becomes_bytes", MakeParams({Keyed("t", Text("a\xFF"))}),
       MakeParams({Keyed("t", Bytes("a\xFF"))})},
      {"gbk_becomes_bytes", MakeParams({Keyed("t", Text("\xC7\xA9\xD5\xC2"))}),
       MakeParams({Keyed("t", Bytes("\xC7\xA9\xD5\xC2"))})},
      {"control_char_becomes_bytes", MakeParams({Keyed("t", Text("a\x01" "b\x1F"))}),
       MakeParams({Keyed("t", Bytes("a\x01" "b\x1F"))})},
      {"u_fffe_becomes_bytes", MakeParams({Keyed("t", Text("\xEF\xBF\xBE"))}),
       MakeParams({Keyed("t", Bytes("\xEF\xBF\xBE"))})},
      {"surrogate_becomes_bytes", MakeParams({Keyed("t", Text("\xED\xA0\x80"))}),
       MakeParams({Keyed("t", Bytes("\xED\xA0\x80"))})},
      {"overlong_becomes_bytes", MakeParams({Keyed("t", Text("\xC0\xAF"))}),
       MakeParams({Keyed("t", Bytes("\xC0\xAF"))})},
      {"truncated_sequence_becomes_bytes", MakeParams({Keyed("t", Text("ok\xE7\xAD"))}),
       MakeParams({Keyed("t", Bytes("ok\xE7\xAD"))})},
      {"empty_list", MakeParams({Unkeyed(List({}))}), MakeParams({Unkeyed(List({}))})},
      {"list_items_follow_the_text_rule",
       MakeParams({Keyed("s", Int(0)), Unkeyed(List({Text("seal-1"), Text(std::string("\0", 1)),
                                                      Text(chinese)}))}),
       MakeParams({Keyed("s", Int(0)), Unkeyed(List({Text("seal-1"), Bytes(std::string("\0", 1)),
                                                      Text(chinese)}))})},
      {"large_bytes", MakeParams({Keyed("SealData", Bytes(big))}),
       MakeParams({Keyed("SealData", Bytes(big))})},
  };
}

class ReplyRoundTrip : public testing::TestWithParam<ReplyCase> {};

// SameParams is used as a predicate so that a mismatch prints both sides.
TEST_P(ReplyRoundTrip, ComesBackExact) {
  EXPECT_PRED2(SameParams, ThroughResponse(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Codec, ReplyRoundTrip, testing::ValuesIn(ReplyCases()),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                           // Becomes part of the test's name, where googletest allows only
                           // letters, digits and underscores, so the names in the table are
                           // written that way and must be unique.
                           return std::string(info.param.name);
                         });

TEST(EncodeMethodResponse, EmptyReplyIsAnEmptyArray) {
  // The array is written even with nothing in it, because the decoder refuses a response whose
  // params element is empty, as RefusesMalformedReplies shows.
  EXPECT_NE(EncodeMethodResponse(IRPCParams()).find("<array><data></data></array>"),
            std::string::npos);
}

TEST(EncodeMethodResponse, CarriageReturnIsACharacterReference) {
  const std::string xml = EncodeMethodResponse(MakeParams({Unkeyed(Text("a\rb"))}));
  // An XML parser turns a literal carriage return into a line feed, so writing it raw would bring
  // back "a\nb". The reference survives that step.
  EXPECT_NE(xml.find("<string>a&#13;b</string>"), std::string::npos) << xml;
}

TEST(EncodeMethodResponse, RunsOfKeyedValuesBecomeOneStructEach) {
  const std::string xml = EncodeMethodResponse(
      MakeParams({Keyed("a", Int(1)), Keyed("b", Int(2)), Unkeyed(Bool(true)), Keyed("c", Int(3))}));
  // The keyed values a and b share one struct. The unkeyed boolean ends that run, so c starts a
  // second struct, which keeps the order of all four values.
  EXPECT_NE(xml.find("<data><value><struct><member><name>a</name><value><int>1</int></value>"
                     "</member><member><name>b</name><value><int>2</int></value></member>"
                     "</struct></value><value><boolean>1</boolean></value><value><struct>"
                     "<member><name>c</name>"),
            std::string::npos)
      << xml;
}

// ---- Requests: a methodCall read into IRPCParams ------------------------

// 3001 bytes: their base64 ends in padding.
const std::string& LongBytes() {
  // 3001 is 1000 groups of three and one byte over, which makes 4004 characters of base64 ending
  // in two padding signs. It is built once and shared by the document and the expected value.
  static const std::string bytes = RandomBytes(3001);
  return bytes;
}

// The method is fixed as M, which the decoding tests then expect to read back.
std::string Call(const std::string& params) {
  return "<?xml version=\"1.0\"?><methodCall><methodName>M</methodName><params>" + params +
         "</params></methodCall>";
}

// Takes what stands inside the value element, so plain text without a type can be passed as well.
std::string Param(const std::string& value) { return "<param><value>" + value + "</value></param>"; }

struct RequestCase {
  const char* name;
  std::string xml;
  IRPCParams expected;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// Shows how params are flattened: members of a struct become keyed values, and anything else
// becomes one unkeyed value. A kind with no counterpart is kept as Other and is not refused, so
// the values after it hold their positions.
std::vector<RequestCase> RequestCases() {
  // The i8 rows sit on both sides of the limit: -2147483648 still fits and becomes an integer,
  // while 2147483648 is one too many and becomes Other. The same number in an i4 is a fault in the
  // table further down. The two rows with a base64 tag inside a comment or CDATA hold a tag that
  // opens no element, so searching the raw text for it would give a wrong result.
  return {
      {"struct_members_in_document_order",
       Call(Param("<struct><member><name>z</name><value><int>1</int></value></member>"
                  "<member><name>a</name><value><string>2</string></value></member></struct>")),
       MakeParams({Keyed("z", Int(1)), Keyed("a", Text("2"))})},
      {"unkeyed_params_between_structs",
       Call(Param("<struct><member><name>a</name><value>1</value></member></struct>") +
            Param("<i4>5</i4>") +
            Param("<struct><member><name>b</name><value>2</value></member></struct>")),
       MakeParams({Keyed("a", Text("1")), Unkeyed(Int(5)), Keyed("b", Text("2"))})},
      {"bare_text_is_a_string_exactly", Call(Param(" two  words ")),
       MakeParams({Unkeyed(Text(" two  words "))})},
      {"empty_value_is_empty_text", Call("<param><value></value></param>"),
       MakeParams({Unkeyed(Text(""))})},
      {"white_space_around_type_element",
       Call("<param>\n <value>\n  <int> -7 </int>\n </value>\n</param>"),
       MakeParams({Unkeyed(Int(-7))})},
      {"i8_in_range_is_an_integer", Call(Param("<i8>-2147483648</i8>")),
       MakeParams({Unkeyed(Int(INT32_MIN))})},
      {"i8_out_of_range_is_other", Call(Param("<i8>2147483648</i8>")),
       MakeParams({Unkeyed(Other())})},
      {"boolean", Call(Param("<boolean>1</boolean>") + Param("<boolean>0</boolean>")),
       MakeParams({Unkeyed(Bool(true)), Unkeyed(Bool(false))})},
      {"base64_with_line_breaks", Call(Param("<base64>aGVs\nbG8g\r\n d29y bGQ=\n</base64>")),
       MakeParams({Unkeyed(Bytes("hello world"))})},
      {"character_references_kept", Call(Param("<string>a&#13;b&#x0A;&lt;&amp;</string>")),
       MakeParams({Unkeyed(Text("a\rb\n<&"))})},
      {"other_kinds",
       Call(Param("<double>1.5</double>") + Param("<dateTime.iso8601>20240101T00:00:00</dateTime.iso8601>") +
            Param("<nil/>")),
       MakeParams({Unkeyed(Other()), Unkeyed(Other()), Unkeyed(Other())})},
      {"nested_struct_is_other",
       Call(Param("<struct><member><name>n</name><value><struct><member><name>x</name>"
                  "<value>1</value></member></struct></value></member></struct>")),
       MakeParams({Keyed("n", Other())})},
      {"array_items", Call(Param("<array><data><value>a</value><value><int>1</int></value>"
                                 "<value><struct></struct></value></data></array>")),
       MakeParams({Unkeyed(List({Text("a"), Int(1), Other()}))})},
      // Long values are decoded without expat where it has just opened
      // <base64>; everything else around them still goes through expat.
      {"long_base64_then_padding_and_space",
       Call(Param("<base64>" + irpc::EncodeBase64(LongBytes().data(), LongBytes().size()) +
                  " \n</base64>")),
       MakeParams({Unkeyed(Bytes(LongBytes()))})},
      {"base64_tag_in_a_comment_inside_base64",
       Call(Param("<base64>Zm9v<!-- <base64>" + std::string(4000, 'A') + " -->YmFy</base64>")),
       MakeParams({Unkeyed(Bytes("foobar"))})},
      {"base64_tag_in_cdata_is_text",
       Call(Param("<string><![CDATA[<base64>" + std::string(4000, 'A') + "]]></string>")),
       MakeParams({Unkeyed(Text("<base64>" + std::string(4000, 'A')))})},
      {"no_params", "<methodCall><methodName>M</methodName></methodCall>", IRPCParams()},
      {"empty_struct_adds_nothing", Call(Param("<struct></struct>")), IRPCParams()},
  };
}

class RequestDecoding : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestDecoding, Flattens) {
  const std::string& xml = GetParam().xml;
  std::string method;
  IRPCParams params;
  IRPCDecodeError error;
  // Asserted first, since the values mean nothing when decoding failed.
  ASSERT_TRUE(DecodeMethodCall(xml.data(), xml.size(), &method, &params, &error)) << error.message;
  EXPECT_EQ(method, "M");
  EXPECT_PRED2(SameParams, params, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Codec, RequestDecoding, testing::ValuesIn(RequestCases()),
                         [](const testing::TestParamInfo<RequestCase>& info) {
                           return std::string(info.param.name);
                         });

// One document that must be refused, with the code it must be refused with.
struct FaultCase {
  const char* name;
  std::string xml;
  int code;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Each level opens three elements, so a depth of 200 is 600 elements and a depth of 20 is 60. The
// first must be refused and the second accepted, which puts the decoder's limit somewhere between
// them.
std::string Nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<value><array><data>";
    close = "</data></array></value>" + close;
  }
  return Call("<param>" + open + close + "</param>");
}

// The codes fall into three groups: text that is not XML, XML that is not a proper call, and a
// proper call with a value that cannot be read. The first wins over the last: a bad integer
// followed by a stray "<" is reported as not well-formed.
std::vector<FaultCase> FaultCases() {
  // Each entity repeats the one before: a is 10 characters, b is 100 and c is 800. The text is
  // well-formed XML, so the code expected is that of an invalid request and not of a syntax error.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<methodCall><methodName>&c;</methodName></methodCall>";
  // The zero byte row passes a length of 18, being 8 for the opening tag, 1 for the zero and 9 for
  // the closing tag. Without it the string would stop at the zero and test something else.
  return {
      {"empty_body", "", kFaultNotWellFormed},
      {"not_xml", "hello", kFaultNotWellFormed},
      {"unclosed_element", "<methodCall><methodName>M</methodName>", kFaultNotWellFormed},
      {"bad_utf8", Call(Param("<string>\xFF</string>")), kFaultNotWellFormed},
      {"zero_byte", Call(Param(std::string("<string>\0</string>", 18))), kFaultNotWellFormed},
      {"not_well_formed_wins_over_bad_int", Call(Param("<int>x</int>")) + "<", kFaultNotWellFormed},
      {"wrong_root", "<methodResponse><params/></methodResponse>", kFaultInvalidRequest},
      {"no_method_name", "<methodCall><params/></methodCall>", kFaultInvalidRequest},
      {"unknown_element", Call(Param("<float>1</float>")), kFaultInvalidRequest},
      {"text_between_elements", Call("junk" + Param("1")), kFaultInvalidRequest},
      {"two_types_in_one_value", Call(Param("<int>1</int><int>2</int>")), kFaultInvalidRequest},
      {"member_without_name", Call(Param("<struct><member><value>1</value></member></struct>")),
       kFaultInvalidRequest},
      {"doctype_entities", laughs, kFaultInvalidRequest},
      {"nesting_too_deep", Nested(200), kFaultInvalidRequest},
      {"bad_base64_character", Call(Param("<base64>aGVs*G8=</base64>")), kFaultInvalidParams},
      {"bad_base64_length", Call(Param("<base64>aGVsb</base64>")), kFaultInvalidParams},
      {"bad_base64_padding", Call(Param("<base64>aGVsbG8=aGVs</base64>")), kFaultInvalidParams},
      {"bad_base64_after_long_run",
       Call(Param("<base64>" + std::string(4000, 'A') + "*AAA</base64>")), kFaultInvalidParams},
      {"int_not_a_number", Call(Param("<int>12a</int>")), kFaultInvalidParams},
      {"int_empty", Call(Param("<int></int>")), kFaultInvalidParams},
      {"int_out_of_range", Call(Param("<i4>2147483648</i4>")), kFaultInvalidParams},
      {"i8_beyond_64_bits", Call(Param("<i8>9223372036854775808</i8>")), kFaultInvalidParams},
      {"bad_boolean", Call(Param("<boolean>true</boolean>")), kFaultInvalidParams},
  };
}

class RequestFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(RequestFaults, AnswerTheirCodeOnOneLine) {
  const std::string& xml = GetParam().xml;
  std::string method;
  IRPCParams params;
  IRPCDecodeError error;
  ASSERT_FALSE(DecodeMethodCall(xml.data(), xml.size(), &method, &params, &error));
  // The code is what a client can act on, so it is compared exactly. The wording is free apart
  // from being present and on one line.
  EXPECT_EQ(error.code, GetParam().code) << error.message;
  EXPECT_FALSE(error.message.empty());
  EXPECT_EQ(error.message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Codec, RequestFaults, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// A thread reads document after document with one parser, reset between
// them: whatever a document left behind (an error, a stop at a DOCTYPE, a
// large text) must not change how the next one reads.
TEST(DecodeMethodCall, EachDocumentReadsAsIfItCameFirst) {
  // The probe that is read after each case. It must come out the same whatever was read before it.
  const std::string good = Call(Param("<string>sealed</string>"));
  // At 204800 characters of text, this is a document that succeeds but can leave grown buffers
  // behind.
  const std::string large = Call(Param("<string>" + std::string(200 * 1024, 'x') + "</string>"));
  std::vector<FaultCase> cases = FaultCases();
  // The code in these rows is not looked at here. The test compares the two readings of the same
  // document with each other.
  cases.push_back({"large", large, 0});
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    IRPCDecodeError first, again;
    std::string method;
    IRPCParams params;
    // The result is not checked because the table mixes documents that fail with one that
    // succeeds.
    DecodeMethodCall(c.xml.data(), c.xml.size(), &method, &params, &first);
    ASSERT_TRUE(DecodeMethodCall(good.data(), good.size(), &method, &params, &again))
        << again.message;
    EXPECT_EQ(method, "M");
    ASSERT_EQ(params.Count(), 1u);
    EXPECT_STREQ(params.GetValue(0)->GetString(), "sealed");
    // Cleared so that it starts the second reading in the same state as first did, and nothing
    // left from the probe can enter the comparison.
    again = IRPCDecodeError();
    // The first reading came after the previous case and this one comes after a good document, so
    // equal errors show that neither left a mark.
    DecodeMethodCall(c.xml.data(), c.xml.size(), &method, &params, &again);
    EXPECT_EQ(again.code, first.code);
    EXPECT_EQ(again.message, first.message);
  }
}

// What expat says of the text read whole, in our message's words.
std::string ExpatVerdict(const std::string& xml) {
  // A new parser for each text, so the verdict cannot depend on an earlier document.
  XML_Parser parser = XML_ParserCreate(nullptr);
  std::string verdict = "well-formed";
  // The last argument marks this as the final piece, without which expat would wait for more and
  // not report an element left open.
  if (XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) {
    verdict = std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
              " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
              std::to_string(XML_GetCurrentColumnNumber(parser));
  }
  XML_ParserFree(parser);
  return verdict;
}

TEST(DecodeMethodCall, PlacesXmlErrorsAfterLongValuesWhereExpatWould) {
  // 4000 is a multiple of four, so the value is good base64 and the only error in each document is
  // the one in its XML. With its tags a run takes 4017 characters, and in the first case two of
  // them come before the error on the same line, so a decoder that lost count of the bytes kept
  // from expat would name a wrong column.
  const std::string run = "<base64>" + std::string(4000, 'A') + "</base64>";
  const std::string cases[] = {
      Call(Param(run) + Param(run)) + "<",                       // same line, two values
      Call(Param(run) + "\n " + Param(run) + "\n</bad>"),        // a later line
      Call(Param(run) + "\n" + Param(run) + Param("1</string>")),  // the line of the second
      Call(Param("<base64>" + std::string(4000, 'A') + "</base65>")),
  };
  for (const std::string& xml : cases) {
    std::string method;
    IRPCParams params;
    IRPCDecodeError error;
    ASSERT_FALSE(DecodeMethodCall(xml.data(), xml.size(), &method, &params, &error));
    // Comparing the whole message checks the kind of error, the line and the column together.
    EXPECT_EQ(error.message, ExpatVerdict(xml));
  }
}

TEST(DecodeMethodCall, ShallowNestingIsAccepted) {
  const std::string xml = Nested(20);
  std::string method;
  IRPCParams params;
  IRPCDecodeError error;
  EXPECT_TRUE(DecodeMethodCall(xml.data(), xml.size(), &method, &params, &error)) << error.message;
}

// ---- The client side ----------------------------------------------------

TEST(EncodeMethodCall, RoundTripsThroughTheServerSide) {
  // Mixes runs of keyed values with unkeyed ones, so the request needs more than one struct and
  // must still come back in this order.
  const IRPCParams request =
      MakeParams({Keyed("OESName", Text("Default")), Keyed("Session", Text("1")),
                  Unkeyed(Text("OES_Sign")), Keyed("Data", Bytes(RandomBytes(1000))),
                  Unkeyed(List({Text("a"), Int(2)})), Unkeyed(Bool(true))});
  const std::string xml = EncodeMethodCall("HasFunc", request);
  std::string method;
  IRPCParams decoded;
  IRPCDecodeError error;
  ASSERT_TRUE(DecodeMethodCall(xml.data(), xml.size(), &method, &decoded, &error)) << error.message;
  EXPECT_EQ(method, "HasFunc");
  EXPECT_PRED2(SameParams, decoded, request);
}

TEST(EncodeFault, DecodesAsAFaultWithAOneLineString) {
  // Covers a line feed, a carriage return, a control character and a byte that is not UTF-8.
  const std::string xml = EncodeFault(-32603, "first line\nsecond\r\x01 \xFF end");
  IRPCParams reply;
  IRPCDecodeError error;
  bool is_fault = false;
  // A fault that was read correctly still returns false, so is_fault is what tells it apart from a
  // reply that could not be read. Here it starts as false and must be set.
  EXPECT_FALSE(DecodeMethodResponse(xml.data(), xml.size(), &reply, &error, &is_fault));
  EXPECT_TRUE(is_fault);
  EXPECT_EQ(error.code, -32603);
  // The line feed turns into one space. The carriage return and \x01 become spaces too and stand
  // before a space already there, which makes three. The byte \xFF becomes a question mark.
  EXPECT_EQ(error.message, "first line second   ? end");
}

TEST(DecodeMethodResponse, ReadsForeignShapes) {
  // A reply of a server that does not wrap its values in an array.
  const std::string xml =
      "<methodResponse><params><param><value><struct><member><name>k</name>"
      "<value><i4>3</i4></value></member></struct></value></param></params></methodResponse>";
  IRPCParams reply;
  IRPCDecodeError error;
  bool is_fault = true;
  ASSERT_TRUE(DecodeMethodResponse(xml.data(), xml.size(), &reply, &error, &is_fault));
  // A struct standing directly in the param is flattened just as one inside the array would be.
  EXPECT_PRED2(SameParams, reply, MakeParams({Keyed("k", Int(3))}));
}

TEST(DecodeMethodResponse, RefusesMalformedReplies) {
  // The third reply has a fault element whose struct is empty. With no code or text in it, it is
  // treated as a malformed reply and not as a fault of the server.
  const std::string cases[] = {
      "<methodResponse></methodResponse>",
      "<methodResponse><params></params></methodResponse>",
      "<methodResponse><fault><value><struct></struct></value></fault></methodResponse>",
      "<methodCall><methodName>x</methodName></methodCall>",
  };
  for (const std::string& xml : cases) {
    IRPCParams reply;
    IRPCDecodeError error;
    // Starts as true so that the decoder has to clear it on the refusing path as well.
    bool is_fault = true;
    EXPECT_FALSE(DecodeMethodResponse(xml.data(), xml.size(), &reply, &error, &is_fault)) << xml;
    EXPECT_FALSE(is_fault) << xml;
    EXPECT_EQ(error.code, kFaultInvalidRequest) << xml;
  }
}

// ---- Base64 ------------------------------------------------------------

TEST(Base64, DecodesOnlyWellFormedTextHoweverItIsCut) {
  // Spaces and line breaks are skipped wherever they stand, but padding must complete the last
  // group of four exactly: "Zg==" is one byte, while "Zg", "Zg=" and "Zg===" are refused. Nothing
  // may follow the padding either, not even another complete group.
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  } cases[] = {
      {"", true, ""},           {"Zg==", true, "f"},         {"Zm8=", true, "fo"},
      {"Zm9v", true, "foo"},    {" Z m 9 v\n", true, "foo"}, {"Zm9vYmFy", true, "foobar"},
      {"Zm9vYg==\r\n", true, "foob"},
      {"Zg", false, ""},        {"Zg=", false, ""},          {"Zg===", false, ""},
      {"Z===", false, ""},      {"====", false, ""},         {"Zg==Zg==", false, ""},
      {"Zm9v=", false, ""},     {"Zg=a", false, ""},         {"Zm-v", false, ""},
      {"Zm9v\x01", false, ""},
  };
  // Expat hands text over in pieces; every cut must give the same answer.
  for (const Case& c : cases) {
    const std::string text = c.text;
    // Both ends are included, so each text is also fed whole with an empty piece before or after
    // it. For "Zg==", a cut at 3 separates the two padding signs.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      irpc::Base64Decoder decoder;
      std::string bytes;
      // The decoder carries an unfinished group from one piece to the next, and only Finish() can
      // tell that the text stopped inside one. The chain ends at the first refusal, so a decoder
      // that has refused is fed no more.
      const bool ok = decoder.Feed(text.data(), cut, &bytes) &&
                      decoder.Feed(text.data() + cut, text.size() - cut, &bytes) &&
                      decoder.Finish();
      EXPECT_EQ(ok, c.ok) << '"' << c.text << "\" cut at " << cut;
      // The output is compared only for good texts, since a refused one may have produced some
      // bytes before the error was met.
      if (c.ok) {
        EXPECT_EQ(bytes, c.bytes) << c.text << " cut at " << cut;
      }
    }
  }
}

TEST(Base64, RoundTripsEveryLength) {
  const std::string data = RandomBytes(300);
  // Running from 0 to 300 meets each remainder of a division by three many times, which gives
  // endings with no, one and two padding signs, and the empty input as well.
  for (size_t len = 0; len <= data.size(); ++len) {
    const std::string encoded = irpc::EncodeBase64(data.data(), len);
    std::string decoded;
    ASSERT_TRUE(irpc::DecodeBase64(encoded.data(), encoded.size(), &decoded));
    ASSERT_EQ(decoded, data.substr(0, len));
  }
}

// ---- Value accessors as the handlers read them ---------------------------

TEST(IRPCValue, AccessorsAnswerByKind) {
  // One value of each kind, with zero and non-zero integers. The bytes begin with a zero and are
  // built with a length of 2, so a length found by looking for a terminator would come out as 0.
  const IRPCValue values[] = {Text("t"), Int(5), Int(0), Bool(true), Bytes(std::string("\0x", 2)),
                              List({}), Other()};
  for (const IRPCValue& v : values) {
    SCOPED_TRACE(testing::PrintToString(v));
    EXPECT_EQ(v.GetString() != nullptr, v.IsString());
    // A value that is not an integer must answer 0. The number held by a real integer is checked
    // after the loop.
    EXPECT_EQ(v.GetInt(), v.IsInt() ? v.GetInt() : 0);
    // Starts at -1 so that a call that leaves it untouched is noticed: values that are not bytes
    // must set it to 0.
    int len = -1;
    const unsigned char* bytes = v.GetStream(&len);
    EXPECT_EQ(bytes != nullptr, v.IsStream());
    EXPECT_EQ(len, v.IsStream() ? 2 : 0);
  }
  // An integer reads as a boolean by being non-zero, but a text is not interpreted, so "1" answers
  // false.
  EXPECT_TRUE(Int(5).GetBool());
  EXPECT_FALSE(Int(0).GetBool());
  EXPECT_FALSE(Text("1").GetBool());
  EXPECT_EQ(Int(5).GetInt(), 5);
  EXPECT_STREQ(Text("t").GetString(), "t");
}

TEST(IRPCParams, GetMapFindsTheFirstKeyedValue) {
  // The unkeyed text has the content "k", which shows that GetMap compares keys and not contents.
  // Of the two values under the key, the earlier must be found.
  const IRPCParams params =
      MakeParams({Unkeyed(Text("k")), Keyed("k", Int(1)), Keyed("k", Int(2))});
  ASSERT_NE(params.GetMap("k"), nullptr);
  EXPECT_EQ(params.GetMap("k")->GetInt(), 1);
  // Keys are compared with case, and a key that is absent gives null.
  EXPECT_EQ(params.GetMap("K"), nullptr);
  EXPECT_EQ(params.GetValue(0)->bytes(), "k");
  // Index 3 is one past the last of the three values, and gives null as well.
  EXPECT_EQ(params.GetValue(3), nullptr);
}

}  // namespace
