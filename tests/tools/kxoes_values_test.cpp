// The command-line value grammar of "kxoes call" and the printing of
// replies and provider lists.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/providers.h"
#include "tools/kxoes/reply_format.h"
#include "tools/kxoes/text_display.h"
#include "tools/kxoes/value_spec.h"

namespace kxoes {
namespace {

// The first "=" ends the key part, and a known word after that part's last ":" picks the kind, so
// "Doc=a=b" keeps "a=b" as its value and "a:b:text=v" has the key "a:b". Without a kind the value
// is text. An empty key part gives an unkeyed value, while an empty value after a key is still a
// valid empty text.
TEST(ValueSpecTest, ParsesEveryKind) {
  struct Case {
    const char* arg;
    bool keyed;
    const char* key;
    IRPCValue value;
  };
  // Base64 "AAH/" is the sextets 0, 0, 7, 63, which regroup into the bytes 00 01 ff. The expected
  // string is built with an explicit length because a plain literal would end at its leading NUL.
  const Case cases[] = {
      {"OESName=SoftSeal", true, "OESName", IRPCValue::Text("SoftSeal")},
      {"Doc=a=b", true, "Doc", IRPCValue::Text("a=b")},
      {"Empty=", true, "Empty", IRPCValue::Text("")},
      {"SealID:bytes=demo", true, "SealID", IRPCValue::Bytes("demo")},
      {"RegFlag:int=5", true, "RegFlag", IRPCValue::Int(5)},
      {"N:int=-2147483648", true, "N", IRPCValue::Int(INT32_MIN)},
      {"N:int=+2147483647", true, "N", IRPCValue::Int(INT32_MAX)},
      {"On:bool=true", true, "On", IRPCValue::Bool(true)},
      {"On:bool=0", true, "On", IRPCValue::Bool(false)},
      {"D:b64=AAH/", true, "D", IRPCValue::Bytes(std::string("\x00\x01\xff", 3))},
      {"=OESV4_Sign", false, "", IRPCValue::Text("OESV4_Sign")},
      {":int=7", false, "", IRPCValue::Int(7)},
      {"a:b:text=v", true, "a:b", IRPCValue::Text("v")},
  };
  for (const Case& c : cases) {
    // Names the argument in any failure below, which would otherwise show only the shared line of
    // the loop.
    SCOPED_TRACE(c.arg);
    const ValueSpec spec = ParseValueSpec(c.arg);
    EXPECT_EQ(spec.keyed, c.keyed);
    EXPECT_EQ(spec.key, c.key);
    EXPECT_EQ(spec.value, c.value);
  }
}

// The integer limits are tried one step outside the 32-bit range, next to the accepted INT32_MIN
// and INT32_MAX of the test above. Each refusal must be a CliError with the usage exit code; an
// exception of another type is not caught here and fails the test.
TEST(ValueSpecTest, RefusesBadValuesAsUsageErrors) {
  const char* bad[] = {
      "OESName",        // no "="
      "N:int=",         // empty integer
      "N:int=5x",       // trailing garbage
      "N:int= 5",       // white space
      "N:int=2147483648",
      "N:int=-2147483649",
      "B:bool=yes",
      "D:b64=@@@@",
      "D:b64=AAA",      // not a whole group
      "K:blob=x",       // unknown kind
      "K:=x",           // empty kind
      "F:file=/no/such/file/anywhere",
  };
  for (const char* arg : bad) {
    SCOPED_TRACE(arg);
    try {
      ParseValueSpec(arg);
      // Reached only when ParseValueSpec returned without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const CliError& error) {
      EXPECT_EQ(error.code(), kExitUsage);
      // The message has to quote the whole argument, so that a user who typed several values can
      // tell which one was refused.
      EXPECT_NE(std::string(error.what()).find(arg), std::string::npos) << error.what();
    }
  }
}

TEST(ValueSpecTest, FileKindReadsExactBytes) {
  // The length is given because of the NUL inside: 4 letters, NUL, 3 letters, ff and the newline
  // make 10 bytes.
  const std::string bytes("zero\0and\xff\n", 10);
  const std::string path = testing::TempDir() + "kxoes_value_spec_file.bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next line reads it. Binary mode keeps the newline a single byte on Windows.
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  EXPECT_EQ(ParseValueSpec("SignatureValue:file=" + path).value, IRPCValue::Bytes(bytes));
  std::remove(path.c_str());
}

// Keyed and unkeyed values share one numbering: "OESName=X" takes position 1, so the integer after
// it is found at 2 and not at 1.
TEST(ValueSpecTest, AppendKeepsOrderAndPositions) {
  IRPCParams request;
  AppendValueSpecs({"=OES_Sign", "OESName=X", ":int=3"}, &request);
  ASSERT_EQ(request.Count(), 3u);
  EXPECT_EQ(*request.GetValue(0), IRPCValue::Text("OES_Sign"));
  EXPECT_FALSE(request.entries()[0].keyed);
  EXPECT_EQ(*request.GetMap("OESName"), IRPCValue::Text("X"));
  EXPECT_EQ(*request.GetValue(2), IRPCValue::Int(3));
}

TEST(TextDisplayTest, QuoteTextKeepsOneLineAndUtf8) {
  struct Case {
    std::string in;
    const char* out;
  };
  // In "\xc4\xe3" the first byte announces a two-byte UTF-8 sequence, but e3 is no continuation
  // byte (80 to bf), so both bytes are escaped. A control byte is escaped alone and leaves valid
  // characters next to it readable.
  const Case cases[] = {
      {"", "\"\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
      {std::string("z\0z", 3), "\"z\\x00z\""},
      {"\xe5\x8d\xb0", "\"\xe5\x8d\xb0\""},            // UTF-8 stays
      {"\xe5\x8d\xb0\x01", "\"\xe5\x8d\xb0\\x01\""},    // even beside a control byte
      {"\xc4\xe3", "\"\\xc4\\xe3\""},                   // GBK is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteText(c.in), c.out);
}

TEST(TextDisplayTest, ShowBytesFallsBackToBase64) {
  EXPECT_EQ(ShowBytes("Demo Seal"), "Demo Seal");
  EXPECT_EQ(ShowBytes(std::string("\x30\x82\x00", 3)), "base64:MIIA");
  // A newline is valid UTF-8 but would break the one-line display, so it too sends the whole value
  // to base64.
  EXPECT_EQ(ShowBytes("two\nlines"), "base64:dHdvCmxpbmVz");
  EXPECT_EQ(Hex(std::string("\x00\xab\xff", 3)), "00abff");
}

// Names and kinds are padded to the widest entry plus two spaces, here "StatusCode" and
// "bytes(2)". Unkeyed values are named by their position among all values, so the list after three
// keyed ones is "#3" and its first item "#3[0]".
TEST(ReplyFormatTest, OneLinePerValueWithKinds) {
  IRPCParams reply;
  reply.AddKeyValueInt("StatusCode", 0);
  reply.AddKeyValueString("StatusMsg", "");
  reply.AddKeyValueStream("SealData", std::string("\x00\x01", 2));
  auto list = IRPCParams::CreateListParams();
  list->AddString("seal-1");
  reply.AddList(std::move(list));
  reply.AddBool(true);
  // Without a saver the bytes are printed as base64: 00 01 becomes "AAE=".
  EXPECT_EQ(FormatReply(reply, nullptr),
            "StatusCode  int       0\n"
            "StatusMsg   text      \"\"\n"
            "SealData    bytes(2)  AAE=\n"
            "#3          list(1)\n"
            "#3[0]       text      \"seal-1\"\n"
            "#4          bool      true\n");
}

// A repeated key gets "-2" instead of overwriting the first file. The key ".." gets "value" in
// front, so that with ".bin" it becomes "value...bin", a plain name inside the folder. An unkeyed
// value is named by its position, here 3.
TEST(ReplyFormatTest, SaverWritesByteExactFilesWithUniqueSafeNames) {
  const std::string folder = testing::TempDir() + "kxoes_saver_test";
  // NUL, ff and CR LF would show a write that stops at a NUL or translates line ends.
  const std::string bytes("\x00\xff\r\n", 4);
  IRPCParams reply;
  reply.AddKeyValueStream("SealData", bytes);
  reply.AddKeyValueStream("SealData", "second");
  reply.AddKeyValueStream("..", "dots");
  reply.AddStream("unkeyed", 7);
  BytesSaver saver(folder);
  const std::string text = FormatReply(reply, &saver);
  // Reads in binary for the same reason; a file that is absent reads as an empty string and so
  // fails the comparison.
  const auto read = [&](const std::string& name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read("SealData.bin"), bytes);
  EXPECT_EQ(read("SealData-2.bin"), "second");
  EXPECT_EQ(read("value...bin"), "dots");
  EXPECT_EQ(read("3.bin"), "unkeyed");
  // The path as the system writes it ("\\" on Windows).
  const std::string shown = (std::filesystem::path(folder) / "SealData.bin").string();
  EXPECT_NE(text.find("-> " + shown), std::string::npos) << text;
}

// Byte values that are printable text appear as they are, others as base64. The name column fits
// "SealSignCert", the longest name that is printed.
TEST(ReplyFormatTest, RecordLeavesOutTheStatus) {
  IRPCParams reply;
  reply.AddKeyValueStream("SealName", "Demo");
  reply.AddKeyValueStream("SealSignCert", std::string("\x30\x00", 2));
  reply.AddKeyValueInt("StatusCode", 0);
  reply.AddKeyValueString("StatusMsg", "");
  EXPECT_EQ(FormatRecord(reply),
            "SealName      Demo\n"
            "SealSignCert  base64:MAA=\n");
}

// Text that is not UTF-8 would make invalid JSON; it goes as base64 instead.
TEST(ReplyFormatTest, JsonKeepsNumbersAndUtf8AndEncodesTheRest) {
  IRPCParams reply;
  reply.AddKeyValueInt("StatusCode", 0);
  reply.AddKeyValueString("SealName", "\xe5\x85\xac\xe7\xab\xa0 \"1\"");
  reply.AddKeyValueString("Raw", "\xff\xfe");
  reply.AddKeyValueInt("Version", 4);
  // The keys come out in text order, so "Raw" precedes "SealName" although it was added later, and
  // the status is left out here too. The bytes ff fe encode to "//4=", so the slashes after
  // "base64:" are data.
  EXPECT_EQ(FormatRecordJson(reply),
            "{\n"
            "  \"Raw\" : \"base64://4=\",\n"
            "  \"SealName\" : \"\xe5\x85\xac\xe7\xab\xa0 \\\"1\\\"\",\n"
            "  \"Version\" : 4\n"
            "}\n");
  // A lone NUL byte is encoded as well, to "AA==".
  EXPECT_EQ(FormatIdListJson({"demo", std::string("\x00", 1)}),
            "[\n  \"demo\",\n  \"base64:AA==\"\n]\n");
  EXPECT_EQ(FormatIdListJson({}), "[]\n");
}

// Twelve names are the point: in text order "10" and "11" come before "2", so names[2] would be
// "P10" and names[10] would be "P8".
TEST(ProvidersTest, PluginNamesFollowNumericPositions) {
  // Text order of the keys is not the server's order.
  std::string json = "{";
  for (int i = 0; i <= 11; ++i) {
    json += (i ? "," : "") + std::string("\"") + std::to_string(i) + "\":\"P" +
            std::to_string(i) + "\"";
  }
  json += "}";
  const std::vector<std::string> names = ParsePluginNames(json);
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[2], "P2");
  EXPECT_EQ(names[10], "P10");
  // Valid JSON that is not an object is refused just like text that does not parse.
  EXPECT_THROW(ParsePluginNames("[1]"), CliError);
  EXPECT_THROW(ParsePluginNames("not json"), CliError);
}

// The version arrives as the string "4" and is stored as a number. A ProviderInfo with only a name
// shows "-" in its other columns.
TEST(ProvidersTest, InfoAndOutputs) {
  const ProviderInfo info = ParseProviderInfo(
      "{\"Company\":\"KxOES\",\"OESName\":\"SoftSeal\",\"OESPath\":\"/p/lib.so\","
      "\"OESVersion\":\"4\"}");
  EXPECT_EQ(info.name, "SoftSeal");
  EXPECT_EQ(info.version, 4);
  ProviderInfo fallback;
  fallback.name = "Default";
  EXPECT_EQ(FormatProviderTable({fallback, info}),
            "NAME      VERSION  COMPANY  PATH\n"
            "Default   -        -        -\n"
            "SoftSeal  4        KxOES    /p/lib.so\n");
  EXPECT_NE(FormatProviderJson({info}).find("\"version\" : 4"), std::string::npos);
}

// With no name requested, "Default" does not count as a candidate: one other provider is chosen,
// two are a usage error, and none at all means no provider. "Default" can still be asked for by
// name.
TEST(ProvidersTest, ChooseProvider) {
  const std::vector<std::string> one = {"Default", "SoftSeal"};
  const std::vector<std::string> two = {"Default", "A", "B"};
  EXPECT_EQ(ChooseProvider(one, ""), "SoftSeal");
  EXPECT_EQ(ChooseProvider(two, "B"), "B");
  EXPECT_EQ(ChooseProvider(one, "Default"), "Default");
  const struct {
    std::vector<std::string> names;
    const char* requested;
    ExitCode code;
  } failures[] = {
      {one, "softseal", kExitNoProvider},  // names are case-sensitive
      {two, "", kExitUsage},               // which one?
      {{"Default"}, "", kExitNoProvider},
  };
  for (const auto& f : failures) {
    try {
      ChooseProvider(f.names, f.requested);
      ADD_FAILURE() << f.requested;
    } catch (const CliError& error) {
      EXPECT_EQ(error.code(), f.code) << error.what();
    }
  }
}

}  // namespace
}  // namespace kxoes
