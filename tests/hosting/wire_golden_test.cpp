// The bytes of every kind of message between the server and a plug-in
// host, pinned.  A 64-bit server talks to 32-bit hosts, so these must come
// out the same in a 32-bit and a 64-bit build: this test runs in both (the
// Windows i686 and x86_64 builds, and the Linux build's 32-bit sub-build),
// and a size_t, long or pointer-sized value reaching the wire changes them.
// Hex is grouped by field.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hosting/host_protocol.h"
#include "hosting/operations.h"
#include "hosting/wire.h"

namespace {

// The loop variable is unsigned on purpose: a plain char may be negative, and the shift would then
// index before kDigits. 0xFE gives 15 and 14, so "fe".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// Lets the expected strings be grouped by field; the result of Hex has no spaces.
std::string WithoutSpaces(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

// The kind is the first byte of each message built here, such as 02 for a call and 05 for a reply.
WireWriter Begin(HostMessage kind) {
  WireWriter out;
  out.U8(static_cast<uint8_t>(kind));
  return out;
}

template <HostedOp op>
std::string CallOf(const typename Marshal<op>::Args& args) {
  // A call is the kind byte, the operation's number in one byte, then the arguments in order.
  WireWriter out = Begin(HostMessage::kCall);
  out.U8(static_cast<uint8_t>(op));
  Marshal<op>::PutCall(out, args);
  return out.data();
}

// The host's reply to call (its kind byte already read), with invoke
// standing for the adapter.
template <HostedOp op, typename Invoke>
std::string ReplyTo(const std::string& call, Invoke invoke) {
  // Skips the kind and the operation number, since Serve reads the arguments only. For the call 02
  // 09 07000000 01 00000000, reading starts at 07000000.
  WireReader in(call.data() + 2, call.size() - 2);
  WireWriter out = Begin(HostMessage::kReply);
  EXPECT_TRUE(Marshal<op>::Serve(in, out, invoke));
  return out.data();
}

struct Golden {
  const char* what;
  std::string bytes;
  const char* hex;
};

TEST(WireGoldenTest, EveryMessageKindHasTheSameBytesOnEveryWidth) {
  WireWriter load = Begin(HostMessage::kLoad);
  load.I32(4);
  load.Text("/p/a.so");
  WireWriter stop = Begin(HostMessage::kStop);
  stop.Text("Prov");
  WireWriter probe = Begin(HostMessage::kProbe);
  probe.Text("/p/a.so");
  WireWriter log = Begin(HostMessage::kLog);
  log.I32(-2);
  log.Text("line");
  WireWriter load_reply = Begin(HostMessage::kReply);
  Put(load_reply, true);
  for (const char* text : {"N", "V", "C", ""}) load_reply.Text(text);
  load_reply.I32(4);

  SignRequest request;
  request.SealID = "s";
  request.BMData3 = "b";
  std::string signature = "old";
  // The record's eight texts come in turn, an empty one as a bare zero length, so the six unset
  // fields are six groups of 00000000. Its signature pointer follows as 01 for not null, then the
  // old text.
  const std::string sign = CallOf<HostedOp::kSign>({7, request, &signature});
  std::string data = "d";
  // The value goes out as eight bytes whatever the width of intptr_t, and sign extension makes -2
  // the same feffffffffffffff in both builds.
  const std::string print = CallOf<HostedOp::kPrintCheck>({7, data, static_cast<intptr_t>(-2)});
  const unsigned char cancelled[] = {0xAB, 0xCD};
  // The count appears twice: once as the length in front of the bytes, and once as the third
  // argument itself.
  const std::string cancel = CallOf<HostedOp::kCancelSeal>({-1, cancelled, 2});
  const std::string update = CallOf<HostedOp::kDigestUpdate>({7, 9, std::string_view("xy")});
  // An empty list behind a pointer that is not null is sent as 01 and a count of zero; a null
  // pointer would be a single 00.
  SealList seals;
  const std::string list = CallOf<HostedOp::kGetSealList>({7, &seals});
  const std::string list_reply =
      ReplyTo<HostedOp::kGetSealList>(list, [](int32_t, SealList* out) {
        *out = {"a", "bc"};
        return 0;
      });
  int32_t width = 0;
  std::string image, type;
  const std::string image_call = CallOf<HostedOp::kGetSealImage>(
      {7, std::string("sd"), 1, &image, nullptr, &width, nullptr});
  const std::string image_reply = ReplyTo<HostedOp::kGetSealImage>(
      image_call, [](int32_t, const std::string&, int32_t, std::string* data, std::string*,
                     int32_t* w, int32_t*) {
        *data = "i";
        *w = 0x01020304;
        // A negative result does not hold back the outputs: the expected reply still carries the
        // image and the width after ffffffff.
        return -1;
      });
  const std::string message_reply = ReplyTo<HostedOp::kGetErrMessage>(
      CallOf<HostedOp::kGetErrMessage>({7, 12, std::string("f")}),
      [](int32_t, int32_t, std::string) { return std::string("msg"); });
  const std::string has_reply = ReplyTo<HostedOp::kHasExport>(
      CallOf<HostedOp::kHasExport>({std::string("OES_Sign")}),
      [](const std::string&) { return true; });

  // In each row numbers are four bytes, lowest first, and a text is its length and then its bytes:
  // in the load message 07000000 comes before the seven bytes of /p/a.so. A change in any row
  // means that the two ends no longer understand each other unless both are built from the same
  // code.
  const Golden cases[] = {
      {"load", load.data(), "01 04000000 07000000 2f702f612e736f"},
      {"stop", stop.data(), "03 04000000 50726f76"},
      {"probe", probe.data(), "06 07000000 2f702f612e736f"},
      {"log", log.data(), "04 feffffff 04000000 6c696e65"},
      {"load reply", load_reply.data(),
       "05 01 01000000 4e 01000000 56 01000000 43 00000000 04000000"},
      {"sign: record in, text in-out", sign,
       "02 11 07000000 01000000 73 00000000 00000000 00000000 00000000 00000000 00000000"
       " 01000000 62 01 03000000 6f6c64"},
      {"print check: the address-wide value as 64 bits", print,
       "02 31 07000000 01000000 64 feffffffffffffff"},
      {"cancel seal: bytes with their length", cancel,
       "02 2c ffffffff 01 02000000 abcd 02000000"},
      {"digest update: a view", update, "02 27 07000000 09000000 02000000 7879"},
      {"seal list call", list, "02 09 07000000 01 00000000"},
      {"seal list reply", list_reply, "05 00000000 02000000 01000000 61 02000000 6263"},
      {"image call: some outputs null", image_call,
       "02 0d 07000000 02000000 7364 01000000 01 00000000 00 01 00000000 00"},
      {"image reply: only the outputs asked for", image_reply,
       "05 ffffffff 01000000 69 04030201"},
      {"text result", message_reply, "05 03000000 6d7367"},
      {"bool result", has_reply, "05 01"},
  };
  for (const Golden& c : cases) {
    // EXPECT and not ASSERT, so one run reports each message whose bytes changed.
    EXPECT_EQ(Hex(c.bytes), WithoutSpaces(c.hex)) << c.what;
  }
}

// The op numbers are the table's order, which both ends must share.
TEST(WireGoldenTest, OperationNumbersAreFixed) {
  // A row put into or taken out of the table shifts the numbers of those after it, and the checks
  // spread along the table catch that. The numbers also stand in the bytes above: kSign is 17, or
  // 11 in hex, and kCancelSeal is 44, or 2c.
  EXPECT_EQ(static_cast<int>(HostedOp::kHasGetSeal), 0);
  EXPECT_EQ(static_cast<int>(HostedOp::kOpenSession), 7);
  EXPECT_EQ(static_cast<int>(HostedOp::kSign), 17);
  EXPECT_EQ(static_cast<int>(HostedOp::kCancelSeal), 44);
  EXPECT_EQ(static_cast<int>(HostedOp::kPrintCheck), 49);
  // kCount comes after the last operation, so a row appended at the end shows up here alone.
  EXPECT_EQ(static_cast<int>(HostedOp::kCount), 54);
}

}  // namespace
