// Every hosted operation round-trips through the marshaller: the adapter
// in the host receives exactly the arguments the server passed, and the
// server receives exactly the result and outputs the adapter produced.
// Samples are derived from the operation and argument position, so a value
// that lands in the wrong place shows as a mismatch.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "hosting/operations.h"
#include "hosting/wire.h"

namespace {

// The fields of each record, listed here independently of the wire tables
// so that a field the tables forget fails the round trip.
template <typename R>
using Fields = std::vector<std::string R::*>;

// The tests fill and compare only the members listed here, so a string member added to SealInfo
// must be added to this list too. One left out would be neither sampled nor checked.
Fields<SealInfo> SealInfoFields() {
  return {&SealInfo::SealID,        &SealInfo::Version,          &SealInfo::VenderID,
          &SealInfo::SealData,      &SealInfo::SealType,         &SealInfo::SealName,
          &SealInfo::SealSignCertList, &SealInfo::ValidStart,    &SealInfo::ValidEnd,
          &SealInfo::CreateDate,    &SealInfo::SealSignCert,     &SealInfo::SealSignMethod,
          &SealInfo::SealSignature, &SealInfo::AuthCert,         &SealInfo::AuthDate,
          &SealInfo::AuthSignMethod, &SealInfo::AuthValue};
}
// A template because TimeStampInfo, SignInfo and RawSignInfo all have these members, and each
// needs member pointers of its own type.
template <typename R>
Fields<R> TimeStampFields() {
  return {&R::TS_TimeInfo, &R::TS_SignCert, &R::TS_Content,
          &R::TS_DigestAlg, &R::TS_Policy, &R::TS_SignValue};
}
template <typename R>
Fields<R> SignatureFields() {
  return {&R::SignMethod, &R::SignValue, &R::SignTime, &R::DigestValue,
          &R::DigestMethod, &R::SignCert, &R::SignVersion};
}
Fields<SignInfo> SignInfoFields() {
  Fields<SignInfo> fields = SignatureFields<SignInfo>();
  // A pointer to a SealInfo member converts to a SignInfo one in push_back because SignInfo
  // derives from SealInfo. With the time-stamp members and DocProperty the list comes to 7 + 17 +
  // 6 + 1 = 31 entries.
  for (auto f : SealInfoFields()) fields.push_back(f);
  for (auto f : TimeStampFields<SignInfo>()) fields.push_back(f);
  fields.push_back(&SignInfo::DocProperty);
  return fields;
}
Fields<RawSignInfo> RawSignInfoFields() {
  Fields<RawSignInfo> fields = SignatureFields<RawSignInfo>();
  for (auto f : TimeStampFields<RawSignInfo>()) fields.push_back(f);
  return fields;
}
Fields<SignRequest> SignRequestFields() {
  return {&SignRequest::SealID,   &SignRequest::DocProperty, &SignRequest::DigestData,
          &SignRequest::SignTime, &SignRequest::SignMethod,  &SignRequest::BMData1,
          &SignRequest::BMData2,  &SignRequest::BMData3};
}
Fields<VerifyRequest> VerifyRequestFields() {
  return {&VerifyRequest::SealData,   &VerifyRequest::DocProperty, &VerifyRequest::DigestData,
          &VerifyRequest::SignMethod, &VerifyRequest::SignTime,
          &VerifyRequest::SignatureValue, &VerifyRequest::PKCS1Param, &VerifyRequest::BMData1,
          &VerifyRequest::BMData2,    &VerifyRequest::BMData3,    &VerifyRequest::VerifyOutput};
}

// Every text carries a zero and a 0xFF byte: texts are bytes, not C strings.
std::string Text(int seed) { return "t" + std::to_string(seed) + std::string("\0\xff", 2); }

template <typename R>
R FillRecord(const Fields<R>& fields, int seed) {
  R record;
  // Field i gets the text for seed * 100 + i, so two swapped fields show: with seed 3, field 0
  // holds t300 and field 4 holds t304, each followed by the zero and 0xFF bytes. Lists shorter
  // than 100 keep neighbouring seeds from sharing a text.
  for (size_t i = 0; i < fields.size(); ++i) record.*fields[i] = Text(seed * 100 + int(i));
  return record;
}

template <typename R>
bool SameRecord(const Fields<R>& fields, const R& a, const R& b) {
  for (auto f : fields) {
    if (a.*f != b.*f) return false;
  }
  return true;
}

// Sample(seed, &value) fills a value; Same compares two.
void Sample(int seed, int32_t* v) { *v = seed * 7919 - 3; }
// The only 64-bit argument is an intptr_t, which is 32 bits in a 32-bit build.
[[maybe_unused]] void Sample(int seed, int64_t* v) { *v = (int64_t{seed} << 33) + 5; }
void Sample(int seed, bool* v) { *v = seed % 2 == 1; }
void Sample(int seed, std::string* v) { *v = Text(seed); }
void Sample(int seed, SealInfo* v) { *v = FillRecord(SealInfoFields(), seed); }
void Sample(int seed, SignInfo* v) { *v = FillRecord(SignInfoFields(), seed); }
void Sample(int seed, RawSignInfo* v) { *v = FillRecord(RawSignInfoFields(), seed); }
void Sample(int seed, TimeStampInfo* v) { *v = FillRecord(TimeStampFields<TimeStampInfo>(), seed); }
void Sample(int seed, SignRequest* v) { *v = FillRecord(SignRequestFields(), seed); }
void Sample(int seed, VerifyRequest* v) {
  *v = FillRecord(VerifyRequestFields(), seed);
  // Set apart from the list, which can hold string members only; Same compares it apart as well.
  v->VerifyOnline = seed % 2 == 1;
}
void Sample(int seed, ImageEntry* v) {
  *v = {Text(seed), Text(seed + 1), seed + 2, seed + 3};
}
// The overload for an element type has to be declared above this template: for elements such as
// std::string, the lookup at instantiation adds only namespace std, where there is no Sample.
template <typename T>
void Sample(int seed, std::vector<T>* v) {
  // One to three elements, never none, so the element encoding is always exercised: seed 50 gives
  // 50 % 3 + 1 = 3 elements, sampled with seeds 500, 501 and 502.
  v->resize(seed % 3 + 1);
  for (size_t i = 0; i < v->size(); ++i) Sample(seed * 10 + int(i), &(*v)[i]);
}

// Serves numbers, bools and texts. The records have plain overloads, which win over a template,
// and vectors pick the more specialized template below.
template <typename T>
bool Same(const T& a, const T& b) { return a == b; }
bool Same(const SealInfo& a, const SealInfo& b) { return SameRecord(SealInfoFields(), a, b); }
bool Same(const SignInfo& a, const SignInfo& b) { return SameRecord(SignInfoFields(), a, b); }
bool Same(const RawSignInfo& a, const RawSignInfo& b) {
  return SameRecord(RawSignInfoFields(), a, b);
}
bool Same(const TimeStampInfo& a, const TimeStampInfo& b) {
  return SameRecord(TimeStampFields<TimeStampInfo>(), a, b);
}
bool Same(const SignRequest& a, const SignRequest& b) {
  return SameRecord(SignRequestFields(), a, b);
}
bool Same(const VerifyRequest& a, const VerifyRequest& b) {
  return SameRecord(VerifyRequestFields(), a, b) && a.VerifyOnline == b.VerifyOnline;
}
bool Same(const ImageEntry& a, const ImageEntry& b) {
  return a.ImageType == b.ImageType && a.ImageData == b.ImageData && a.width == b.width &&
         a.height == b.height;
}
template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
  // Must come first: the loop indexes b by the size of a.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!Same(a[i], b[i])) return false;
  }
  return true;
}

// The server's side of one argument: its value, or what a pointer points at.
template <typename A>
struct CallerArg {
  // Decay strips const and reference, so a const std::string& argument is stored as a string here
  // and Pass hands out a reference to it. The CallerArg must therefore outlive the arguments built
  // from it.
  std::decay_t<A> value;
  A Pass() { return value; }
};
// The value is both what goes out with the call and where GetReply later writes the output, since
// Pass gives away its address.
template <typename T>
struct CallerArg<T*> {
  T value;
  T* Pass() { return &value; }
};
template <>
struct CallerArg<std::string_view> {
  std::string value;
  std::string_view Pass() { return value; }
};
// A full specialization, so it is chosen over T* above: these bytes are input only, and their
// count travels in the argument after them.
template <>
struct CallerArg<const unsigned char*> {
  std::string value;
  const unsigned char* Pass() { return reinterpret_cast<const unsigned char*>(value.data()); }
};

constexpr int kInSeed = 1;
constexpr int kOutSeed = 50;
constexpr int kResultSeed = 99;

// True for the length argument that follows a byte pointer.
template <size_t I, typename Args>
constexpr bool FollowsBytes() {
  // Must be if constexpr: for I == 0 the other branch would ask for tuple element I - 1, which
  // wraps round and does not compile.
  if constexpr (I == 0) {
    return false;
  } else {
    return std::is_same_v<std::tuple_element_t<I - 1, Args>, const unsigned char*>;
  }
}

template <size_t I, typename Args, typename Caller>
void SampleArgument(int base, Caller& caller) {
  using A = std::tuple_element_t<I, Args>;
  if constexpr (std::is_same_v<A, const unsigned char*>) {
    Sample(base + kInSeed + int(I), &std::get<I>(caller).value);
    // The length must match the bytes, so it is set here and not sampled. For kCancelSeal, number
    // 44, argument 1 has seed 4402; its text is t4402 plus two bytes, so argument 2 becomes 7. The
    // turn of I + 1 then falls through both branches and leaves it alone.
    std::get<I + 1>(caller).value = static_cast<int32_t>(std::get<I>(caller).value.size());
  } else if constexpr (!FollowsBytes<I, Args>()) {
    Sample(base + kInSeed + int(I), &std::get<I>(caller).value);
  }
}

// In the host: the argument must be what the server passed; a pointer's
// target then receives an output.
template <size_t I, typename Args, typename Mine, typename Received>
void CheckAndAnswer(int base, const Mine& mine, Received received) {
  using A = std::tuple_element_t<I, Args>;
  SCOPED_TRACE(I);
  if constexpr (std::is_same_v<A, const unsigned char*>) {
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(received), mine.value.size()),
              mine.value);
  } else if constexpr (std::is_pointer_v<A>) {
    ASSERT_NE(received, nullptr);
    // Compared before the target is overwritten: pointer arguments are in-out, so the adapter has
    // to see the value the caller had there.
    EXPECT_TRUE(Same(*received, mine.value));
    Sample(base + kOutSeed + int(I), received);
  } else if constexpr (std::is_same_v<A, std::string_view>) {
    EXPECT_EQ(std::string(received), mine.value);
  } else {
    EXPECT_TRUE(Same(std::decay_t<A>(received), mine.value));
  }
}

template <size_t I, typename Args, typename Mine>
void CheckOutput(int base, const Mine& mine) {
  using A = std::tuple_element_t<I, Args>;
  // Byte pointers are left out because nothing comes back through them. The expected output is
  // sampled afresh from the seed that CheckAndAnswer used, so both sides need the same base and I.
  if constexpr (std::is_pointer_v<A> && !std::is_same_v<A, const unsigned char*>) {
    std::remove_pointer_t<A> expected;
    Sample(base + kOutSeed + int(I), &expected);
    EXPECT_TRUE(Same(mine.value, expected)) << "output " << I;
  }
}

template <HostedOp op, size_t... I>
void RoundTripAt(std::index_sequence<I...>) {
  using M = Marshal<op>;
  using Args = typename M::Args;
  using Result = typename M::Result;
  SCOPED_TRACE(Operation<op>::kName);
  // Each operation has a hundred seeds to itself: number 17 uses 1700 to 1799.
  [[maybe_unused]] const int base = static_cast<int>(op) * 100;

  std::tuple<CallerArg<std::tuple_element_t<I, Args>>...> caller;
  (SampleArgument<I, Args>(base, caller), ...);
  // The arguments refer into caller, so caller must stay alive and in place until GetReply has
  // written the outputs through them.
  Args args(std::get<I>(caller).Pass()...);
  WireWriter call;
  M::PutCall(call, args);

  Result answer;
  Sample(base + kResultSeed, &answer);
  WireReader in(call.data());
  WireWriter reply;
  int calls = 0;
  // The lambda stands for the adapter. It checks each argument against caller, which still holds
  // the inputs because GetReply has not run yet, then returns the sampled answer.
  ASSERT_TRUE(M::Serve(in, reply, [&](auto... received) {
    ++calls;
    [[maybe_unused]] auto got = std::make_tuple(received...);
    (CheckAndAnswer<I, Args>(base, std::get<I>(caller), std::get<I>(got)), ...);
    return answer;
  }));
  EXPECT_EQ(calls, 1);

  WireReader back(reply.data());
  Result result{};
  ASSERT_TRUE(M::GetReply(back, &result, args));
  EXPECT_TRUE(Same(result, answer));
  (CheckOutput<I, Args>(base, std::get<I>(caller)), ...);

  // Every shorter call is refused without calling the adapter.
  for (size_t cut = 0; cut < call.data().size(); ++cut) {
    WireReader partial(call.data().data(), cut);
    WireWriter ignored;
    EXPECT_FALSE(M::Serve(partial, ignored, [&](auto...) {
      ++calls;
      return answer;
    }));
  }
  // Still the one call from the full message; a truncated call that reached the adapter would have
  // raised it.
  EXPECT_EQ(calls, 1);
}

template <HostedOp op>
void RoundTrip() {
  RoundTripAt<op>(std::make_index_sequence<Marshal<op>::kArity>());
}

TEST(MarshalTest, EveryOperationRoundTripsArgumentsOutputsAndResult) {
  // Counts the rows the table expands to, so a row added or dropped fails the test until the
  // number below is changed. Slots 3 to 62 are 60, and less six that makes 54.
  int operations = 0;
#define KX_ROUND_TRIP(name, role) \
  RoundTrip<HostedOp::k##name>(); \
  ++operations;
  KX_HOSTED_OPERATIONS(KX_ROUND_TRIP)
#undef KX_ROUND_TRIP
  // Slots 3-62 less the six name getters.
  EXPECT_EQ(operations, 54);
}

TEST(MarshalTest, NullPointersStayNullAndNegativeLengthsSendNoBytes) {
  using Cancel = Marshal<HostedOp::kCancelSeal>;
  WireWriter call;
  // The length is negative and the pointer null, so no byte may be read through it; the host must
  // still receive -3 as it was passed.
  Cancel::PutCall(call, {7, nullptr, -3});
  WireReader in(call.data());
  WireWriter reply;
  ASSERT_TRUE(Cancel::Serve(in, reply, [](int32_t session, const unsigned char* bytes,
                                          int32_t length) {
    EXPECT_EQ(session, 7);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, -3);
    return 0;
  }));

  using Image = Marshal<HostedOp::kGetSealImage>;
  std::string data;
  int32_t width = 5;
  // A named string: the arguments hold a reference to it.
  const std::string seal = "seal";
  WireWriter image_call;
  // Two of the four outputs are null. The host must see null for those same two and 5, the
  // caller's starting value, behind the width pointer.
  Image::PutCall(image_call, {1, seal, 0, &data, nullptr, &width, nullptr});
  WireReader image_in(image_call.data());
  WireWriter image_reply;
  ASSERT_TRUE(Image::Serve(image_in, image_reply,
                           [](int32_t, const std::string&, int32_t, std::string* image_data,
                              std::string* image_type, int32_t* w, int32_t* h) {
                             EXPECT_NE(image_data, nullptr);
                             EXPECT_EQ(image_type, nullptr);
                             EXPECT_EQ(*w, 5);
                             EXPECT_EQ(h, nullptr);
                             *image_data = "png";
                             *w = 9;
                             return 0;
                           }));
  WireReader back(image_reply.data());
  // Starts at a value the adapter does not return, so the 0 checked below must have come from the
  // reply.
  int32_t result = -1;
  // The pointers must be null in the same places as in the call, because the reply holds only the
  // outputs that were asked for and nothing marks the others.
  ASSERT_TRUE(Image::GetReply(back, &result, {1, "seal", 0, &data, nullptr, &width, nullptr}));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(data, "png");
  EXPECT_EQ(width, 9);
}

TEST(MarshalTest, ATextLongerThanItsMessageIsRefused) {
  WireWriter out;
  out.I32(1000);
  // Bytes puts a length before the bytes, the same form Text reads, so this first message is
  // sound: 1000 is read as a plain number and the text is abc.
  out.Bytes("abc", 3);
  WireReader in(out.data());
  std::string text;
  int32_t length = 0;
  EXPECT_TRUE(in.I32(&length));
  EXPECT_TRUE(in.Text(&text));
  WireWriter lying;
  // Here the same 1000 is read as a text's length with nothing after it. Text must fail, and the
  // reader must remember the failure in ok().
  lying.I32(1000);
  WireReader short_in(lying.data());
  EXPECT_FALSE(short_in.Text(&text));
  EXPECT_FALSE(short_in.ok());
}

}  // namespace
