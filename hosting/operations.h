// The table of plug-in operations that a plug-in host serves, and the one
// marshaller over it.
//
// Every operation of CRF_OESPlugin after Unload (slots 3-62) except the
// name getters, which the proxy answers from the provider information the
// host sends when it has loaded its library, is listed once in
// KX_HOSTED_OPERATIONS with its role towards sessions and digest handles.
// Marshal<op> derives everything else from the operation's own signature:
//   - a value or const reference travels to the host;
//   - a pointer to a record, list, text or integer travels both ways (what
//     it points at goes in, what the adapter left there comes back), and a
//     null pointer stays null;
//   - const unsigned char* travels as the bytes of the length that the next
//     argument gives (negative: none);
//   - an argument the interface declares as intptr_t (listed in
//     kAddressWide) travels as 64 bits;
//   - the result comes back.
// The op numbers are the table's order.  Both ends are built from the same
// sources, but not always for the same width (a 64-bit server hands 32-bit
// libraries to a 32-bit host), so every argument's encoding is fixed-width:
// nothing of size_t, long or a pointer's width reaches the wire.

#ifndef KXOES_HOSTING_OPERATIONS_H_
#define KXOES_HOSTING_OPERATIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "adapters/oes_plugin.h"
#include "hosting/wire.h"

// What an operation's first arguments mean to the proxy, which keeps
// sessions and digest handles of a host that has ended from reaching its
// successor.
enum class OpRole {
  kPlain,          // no session
  kSession,        // argument 0 is a session
  kOpensSession,   // argument 0 receives a new session
  kClosesSession,  // argument 0 is a session that ends on success
  kStartsDigest,   // argument 0 a session, argument 1 receives a digest handle
  kNamesDigest,    // argument 0 a session, argument 1 a digest handle
  kEndsDigest,     // the same, and the handle ends
};

#define KX_HOSTED_OPERATIONS(X)           \
  X(HasGetSeal, kPlain)                   \
  X(HasExport, kPlain)                    \
  X(HasFunc, kPlain)                      \
  X(Reserved6, kPlain)                    \
  X(Reserved7, kPlain)                    \
  X(Reserved8, kPlain)                    \
  X(Reserved9, kPlain)                    \
  X(OpenSession, kOpensSession)           \
  X(CloseSession, kClosesSession)         \
  X(GetSealList, kSession)                \
  X(GetUserSealList, kSession)            \
  X(GetSeal, kSession)                    \
  X(GetSealImageById, kSession)           \
  X(GetSealImage, kSession)               \
  X(GetSealInfo, kSession)                \
  X(GetSealInfoFromData, kSession)        \
  X(GetSealInfoById, kSession)            \
  X(Sign, kSession)                       \
  X(SetSignState, kSession)               \
  X(SignBM, kSession)                     \
  X(GetSignInfo, kSession)                \
  X(GetCertList, kSession)                \
  X(GetCert, kSession)                    \
  X(GetImageListById, kSession)           \
  X(RawSign, kSession)                    \
  X(Reserved34, kPlain)                   \
  X(GetRawSignInfo, kSession)             \
  X(GetTimeStamp, kSession)               \
  X(VerifyTimeStamp, kSession)            \
  X(GetTimeStampInfo, kSession)           \
  X(Verify, kSession)                     \
  X(VerifyBM, kSession)                   \
  X(VerifySignatureInFile, kSession)      \
  X(GetSignDateTime, kSession)            \
  X(GetSignMethod, kSession)              \
  X(GetDigestMethod, kSession)            \
  X(GetSignImage, kSession)               \
  X(Digest, kSession)                     \
  X(DigestInit, kStartsDigest)            \
  X(DigestUpdate, kNamesDigest)           \
  X(DigestFinal, kEndsDigest)             \
  X(SetOesEnv, kPlain)                    \
  X(Logout, kSession)                     \
  X(Login, kSession)                      \
  X(CancelSeal, kSession)                 \
  X(ProtectSign, kSession)                \
  X(GetErrMessage, kSession)              \
  X(GetParamNameList, kSession)           \
  X(SetExtendParam, kSession)             \
  X(PrintCheck, kSession)                 \
  X(RegisterDoc, kSession)                \
  X(VerifyCertChains, kSession)           \
  X(VerifyCertCRL, kSession)              \
  X(VerifyPKCS1, kSession)

enum class HostedOp : uint8_t {
#define KX_HOSTED_ENUM(name, role) k##name,
  KX_HOSTED_OPERATIONS(KX_HOSTED_ENUM)
#undef KX_HOSTED_ENUM
  kCount
};

template <HostedOp op>
struct Operation;
#define KX_HOSTED_OPERATION(name, role)                          \
  template <>                                                    \
  struct Operation<HostedOp::k##name> {                          \
    static constexpr auto kMethod = &CRF_OESPlugin::name;        \
    static constexpr OpRole kRole = OpRole::role;                \
    static constexpr const char* kName = #name;                  \
  };
KX_HOSTED_OPERATIONS(KX_HOSTED_OPERATION)
#undef KX_HOSTED_OPERATION

// Arguments declared as intptr_t: int32_t in a 32-bit build and int64_t in
// a 64-bit one, so the type alone cannot fix their encoding.
template <HostedOp op, size_t I>
inline constexpr bool kAddressWide = false;
template <>
inline constexpr bool kAddressWide<HostedOp::kPrintCheck, 2> = true;

namespace hosting_detail {

template <typename Method>
struct Shape;
template <typename R, typename... A>
struct Shape<R (CRF_OESPlugin::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};

template <typename A>
constexpr bool kIsBytes = std::is_same_v<A, const unsigned char*>;
template <typename A>
constexpr bool kIsInOut = std::is_pointer_v<A> && !kIsBytes<A>;

// The host's copy of one argument; Pass() hands it to the adapter.
template <typename A>
struct Slot {
  std::decay_t<A> value{};
  A Pass() { return value; }
  bool Read(WireReader& in) { return Get(in, &value); }
};
template <typename T>
struct Slot<T*> {
  bool present = false;
  T value{};
  T* Pass() { return present ? &value : nullptr; }
  bool Read(WireReader& in) { return Get(in, &present) && (!present || Get(in, &value)); }
};
// The host's copy of an address-wide argument.
struct WideSlot {
  intptr_t value = 0;
  intptr_t Pass() { return value; }
  bool Read(WireReader& in) {
    int64_t wide = 0;
    if (!in.I64(&wide)) return false;
    value = static_cast<intptr_t>(wide);
    return true;
  }
};
template <>
struct Slot<const unsigned char*> {
  bool present = false;
  std::string bytes;
  const unsigned char* Pass() {
    return present ? reinterpret_cast<const unsigned char*>(bytes.data()) : nullptr;
  }
  bool Read(WireReader& in) { return Get(in, &present) && (!present || in.Text(&bytes)); }
};

// In a 64-bit build intptr_t is int64_t, which no other argument is: an
// intptr_t argument not listed in kAddressWide fails to compile there.
template <HostedOp op, typename Args, size_t... I>
constexpr bool WidthsFixed(std::index_sequence<I...>) {
  return ((sizeof(intptr_t) == 4 || !std::is_same_v<std::tuple_element_t<I, Args>, intptr_t> ||
           kAddressWide<op, I>) &&
          ...);
}

template <HostedOp op, size_t I, typename A>
using SlotFor = std::conditional_t<kAddressWide<op, I>, WideSlot, Slot<A>>;

template <HostedOp op, size_t I, typename Args>
void PutArgument(WireWriter& out, const Args& args) {
  using A = std::tuple_element_t<I, Args>;
  const A& arg = std::get<I>(args);
  if constexpr (kAddressWide<op, I>) {
    static_assert(std::is_same_v<A, intptr_t>, "only intptr_t arguments are address-wide");
    out.I64(static_cast<int64_t>(arg));
  } else if constexpr (kIsBytes<A>) {
    static_assert(std::is_same_v<std::tuple_element_t<I + 1, Args>, int32_t>,
                  "a byte pointer is followed by its length");
    const int32_t length = std::get<I + 1>(args);
    Put(out, arg != nullptr);
    if (arg != nullptr) out.Bytes(arg, length > 0 ? static_cast<size_t>(length) : 0);
  } else if constexpr (kIsInOut<A>) {
    Put(out, arg != nullptr);
    if (arg != nullptr) Put(out, *arg);
  } else {
    Put(out, arg);
  }
}

}  // namespace hosting_detail

template <HostedOp op>
struct Marshal {
  using Shape = hosting_detail::Shape<std::remove_const_t<decltype(Operation<op>::kMethod)>>;
  using Result = typename Shape::Result;
  using Args = typename Shape::Args;
  static constexpr size_t kArity = std::tuple_size_v<Args>;
  static_assert(hosting_detail::WidthsFixed<op, Args>(std::make_index_sequence<kArity>()),
                "an intptr_t argument must be listed in kAddressWide");

  // Server side: the call's arguments.
  static void PutCall(WireWriter& out, const Args& args) {
    PutCallAt(out, args, std::make_index_sequence<kArity>());
  }

  // Server side: reads the result and writes what the host sent back
  // through the pointer arguments.  False on a malformed reply.
  static bool GetReply(WireReader& in, Result* result, const Args& args) {
    return Get(in, result) && GetOutsAt(in, args, std::make_index_sequence<kArity>()) &&
           in.AtEnd();
  }

  // Host side: reads the arguments, calls invoke with them (as the
  // operation takes them), writes the result and the pointer arguments.
  // False, with nothing written, on a malformed call.
  template <typename Invoke>
  static bool Serve(WireReader& in, WireWriter& out, Invoke&& invoke) {
    return ServeAt(in, out, invoke, std::make_index_sequence<kArity>());
  }

 private:
  template <size_t... I>
  static void PutCallAt(WireWriter& out, const Args& args, std::index_sequence<I...>) {
    (hosting_detail::PutArgument<op, I>(out, args), ...);
  }

  template <size_t... I>
  static bool GetOutsAt(WireReader& in, const Args& args, std::index_sequence<I...>) {
    return (GetOut<I>(in, args) && ...);
  }

  template <size_t I>
  static bool GetOut(WireReader& in, const Args& args) {
    using A = std::tuple_element_t<I, Args>;
    if constexpr (hosting_detail::kIsInOut<A>) {
      if (std::get<I>(args) != nullptr) return Get(in, std::get<I>(args));
    }
    return true;
  }

  template <typename Invoke, size_t... I>
  static bool ServeAt(WireReader& in, WireWriter& out, Invoke& invoke,
                      std::index_sequence<I...>) {
    std::tuple<hosting_detail::SlotFor<op, I, std::tuple_element_t<I, Args>>...> slots;
    if (!(std::get<I>(slots).Read(in) && ...) || !in.AtEnd()) return false;
    const Result result = invoke(std::get<I>(slots).Pass()...);
    Put(out, result);
    (PutOut<I>(out, std::get<I>(slots)), ...);
    return true;
  }

  template <size_t I, typename SlotType>
  static void PutOut(WireWriter& out, SlotType& slot) {
    using A = std::tuple_element_t<I, Args>;
    if constexpr (hosting_detail::kIsInOut<A>) {
      if (slot.present) Put(out, slot.value);
    }
  }
};

#endif  // KXOES_HOSTING_OPERATIONS_H_
