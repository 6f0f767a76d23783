// The OESV4 exports of libsoftseal: argument checking and the two-call
// output protocol around Provider.
//
// Two-call protocol: a call whose output buffer is null only reports the
// output's length; a call with a buffer needs room for that many bytes
// (the length variable holds the room) and receives the bytes and their
// exact length.  All outputs of one call are written, or none.

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "oes/oesv4.h"
#include "softseal/errors.h"
#include "softseal/os.h"
#include "softseal/provider.h"

#if defined(_WIN32)
// Exported by softseal.def.
#define SOFTSEAL_EXPORT
#else
// Keeps the exports visible to the dynamic linker even when the library is built with hidden
// visibility as the default.
#define SOFTSEAL_EXPORT __attribute__((visibility("default")))
#endif

using softseal::Provider;

namespace {

// One Provider serves the whole process and all its sessions. It is built on first use, and since
// it is reached only from bodies run by Guarded, OpenSSL has been started by then, and a
// constructor that throws becomes kErrInternal and is tried again on the next call.
Provider& TheProvider() {
  static Provider provider;
  return provider;
}

// Starts OpenSSL, once, with this platform's options (os.h), before its
// error queue calls below could start it with the default ones.
void StartOpenssl() {
  // The language runs a local static's initializer once and makes other threads wait for it, so no
  // flag or lock is needed here.
  static const int started = OPENSSL_init_crypto(softseal::os::OpensslInitOptions(), nullptr);
  // Only keeps the compiler from warning about an unused variable.
  static_cast<void>(started);
}

// Runs one export: no exception crosses the C boundary, and OpenSSL's
// per-thread error queue is left empty for the caller's other users.
template <typename Body>
int32_t Guarded(Body body) {
  StartOpenssl();
  int32_t rc;
  try {
    // Every return in a body has to have the type int32_t, or the lambda's return type cannot be
    // deduced.
    rc = body();
  } catch (...) {
    // This also covers std::bad_alloc from the strings built in the bodies. Such values are
    // complete before Deliver starts writing, so a throw while they are made leaves the caller's
    // buffers and lengths as they were.
    rc = softseal::kErrInternal;
  }
  // Reached after a normal return and after an exception alike. It empties the whole queue of this
  // thread, including entries that were there before the call.
  ERR_clear_error();
  return rc;
}

// An input byte string; false for a negative length or null bytes with a
// non-zero length.
bool Input(const unsigned char* data, int32_t len, std::string_view* out) {
  // The sign is tested before the length is cast to size_t, where -1 would become a huge size.
  // Null with length 0 passes as an empty input, while null with length 3 is refused. The
  // resulting view points into the caller's memory and must not be kept beyond the call.
  if (len < 0 || (data == nullptr && len > 0)) return false;
  *out = len == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  return true;
}

// Pairs the caller's bytes with the string that takes the copy; out is written without a check, so
// it must not be null.
struct InputCopy {
  const unsigned char* data;
  int32_t len;
  std::string* out;
};

// Copies every input; false as soon as one is invalid.
bool Inputs(std::initializer_list<InputCopy> inputs) {
  for (const InputCopy& in : inputs) {
    std::string_view view;
    // Inputs before the invalid one have already been copied by now. The callers answer
    // kErrInvalidArgument at once and drop those strings.
    if (!Input(in.data, in.len, &view)) return false;
    in.out->assign(view.data(), view.size());
  }
  return true;
}

// The length works in both directions: on entry it holds the room in buffer, on return the size of
// value. The value is only borrowed, so it must outlive the call to Deliver, which a temporary
// written inside the braced list does.
struct Output {
  unsigned char* buffer;
  int32_t* length;
  const std::string& value;
};

// Works in two passes, the first only checking and the second writing, so that one short buffer
// holds back all the bytes. With values of 8 and 5 bytes and room for 8 and 4, nothing is copied,
// the lengths become 8 and 5, and the answer is kErrBufferTooSmall.
int32_t Deliver(std::initializer_list<Output> outputs) {
  bool fits = true;
  for (const Output& o : outputs) {
    // Refused before anything is written, lengths included. A length pointer is required even for
    // an output the caller does not want, and a value above INT32_MAX bytes could not be reported
    // in an int32_t.
    if (o.length == nullptr || o.value.size() > static_cast<size_t>(INT32_MAX)) {
      return softseal::kErrInvalidArgument;
    }
    // With a null buffer the length is not read, so a caller may leave it uninitialised when
    // asking for sizes. A negative room counts as too small and is caught before the cast could
    // turn it into a large one.
    if (o.buffer != nullptr && (*o.length < 0 || static_cast<size_t>(*o.length) < o.value.size())) {
      fits = false;
    }
  }
  // Lengths are set for every output whether or not the bytes fit, so one failed call tells the
  // caller all the sizes for the next. No terminating zero is added or counted.
  for (const Output& o : outputs) {
    if (fits && o.buffer != nullptr && !o.value.empty()) {
      std::memcpy(o.buffer, o.value.data(), o.value.size());
    }
    *o.length = static_cast<int32_t>(o.value.size());
  }
  // A call that only asks for sizes ends in kOk, since null buffers never clear fits.
  return fits ? softseal::kOk : softseal::kErrBufferTooSmall;
}

// For plain integer results that the caller may decline by passing null, unlike the lengths in
// Deliver.
void SetIfGiven(int32_t* target, int32_t value) {
  if (target != nullptr) *target = value;
}

// Shared by the seal picture and the signature picture. Width and height stand outside the
// two-call protocol: they are set before Deliver runs, so they are filled on a size query and also
// when a buffer proves too small.
int32_t DeliverPicture(const softseal::Picture& picture, unsigned char* image, int32_t* image_len,
                       unsigned char* image_type, int32_t* image_type_len, int32_t* width,
                       int32_t* height) {
  // A std::string because Output refers to one; static so that it is built once. Its reported
  // length is 3.
  static const std::string kType = "PNG";
  SetIfGiven(width, picture.width);
  SetIfGiven(height, picture.height);
  return Deliver({{image, image_len, picture.png}, {image_type, image_type_len, kType}});
}

}  // namespace

extern "C" {

// Needs no session. The four length pointers are required, while each buffer may be null on its
// own, so a caller can fetch the name and only ask for the size of the rest.
SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetProviderInfo(unsigned char* name, int32_t* name_len, unsigned char* company, int32_t* company_len, unsigned char* version, int32_t* version_len, unsigned char* extend, int32_t* extend_len) {
  return Guarded([&] {
    // Built on the first call and kept, as Output needs std::string objects to refer to. The
    // lengths reported for the first three are 8, 5 and 5.
    static const std::string kName = "SoftSeal", kCompany = "KxOES", kVersion = "1.0.0",
                             kExtend = "Software seals: SM2-with-SM3 and ecdsa-with-SHA256, CMS SignedData";
    return Deliver({{name, name_len, kName}, {company, company_len, kCompany},
                    {version, version_len, kVersion}, {extend, extend_len, kExtend}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetProtocolVersion(unsigned char* version, int32_t* version_len) {
  return Guarded([&] {
    // The version is sent as text, one character long, and not as a number.
    static const std::string kProtocol = "4";
    return Deliver({{version, version_len, kProtocol}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_OpenSession(int32_t* session) {
  return Guarded([&] {
    // Checked here because this pointer does not pass through Deliver, which would otherwise catch
    // a null.
    if (session == nullptr) return softseal::kErrInvalidArgument;
    return TheProvider().OpenSession(session);
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_CloseSession(int32_t session) {
  // The session number goes on unchecked; whether it is open is for Provider to decide, here and
  // in the other exports that pass it on.
  return Guarded([&] { return TheProvider().CloseSession(session); });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetErrMessage(int32_t session, int32_t error_code, unsigned char* message, int32_t* message_len) {
  return Guarded([&] {
    // The text is fetched anew on the size query and on the call that fills the buffer. Should it
    // be longer the second time, Deliver answers kErrBufferTooSmall with the new length and the
    // caller can try again.
    return Deliver({{message, message_len, TheProvider().ErrorMessage(session, error_code)}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Login(int32_t session, const unsigned char* password, int32_t password_len) {
  return Guarded([&] {
    // A view and not a copy, so this layer leaves no second copy of the PIN in memory. An empty
    // PIN passes the check and is left to Provider to judge.
    std::string_view pin;
    if (!Input(password, password_len, &pin)) return softseal::kErrInvalidArgument;
    return TheProvider().Login(session, pin);
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Logout(int32_t session) {
  return Guarded([&] { return TheProvider().Logout(session); });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetParamNameList(int32_t /*session*/, unsigned char* names, int32_t* names_len) {
  // ParamNames is called on the class, so the answer depends on no session, and the number given
  // is not looked at.
  return Guarded([&] { return Deliver({{names, names_len, Provider::ParamNames()}}); });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_SetExtendParam(int32_t session, const unsigned char* name, int32_t name_len, const unsigned char* value, int32_t value_len) {
  return Guarded([&] {
    std::string_view name_view, value_view;
    // Both inputs are checked before Provider sees either, so an invalid value cannot leave a
    // parameter half set.
    if (!Input(name, name_len, &name_view) || !Input(value, value_len, &value_view)) {
      return softseal::kErrInvalidArgument;
    }
    return TheProvider().SetExtendParam(session, name_view, value_view);
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetSealList(int32_t /*session*/, unsigned char* seal_ids, int32_t* seal_ids_len) {
  return Guarded([&] {
    std::string ids;
    // The session is ignored, so no login is asked for here. The list is requested on both calls
    // of the protocol; if it grew in between, the second call fails with kErrBufferTooSmall and
    // reports the new size.
    const int32_t rc = TheProvider().SealList(&ids);
    return rc != softseal::kOk ? rc : Deliver({{seal_ids, seal_ids_len, ids}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetCertList(int32_t /*session*/, unsigned char* cert_ids, int32_t* cert_ids_len) {
  // Each seal has one certificate, named by the seal's identifier.
  return Guarded([&] {
    std::string ids;
    // The same call as in OESV4_GetSealList, so identifiers from either list can be given to
    // OESV4_GetCertById.
    const int32_t rc = TheProvider().SealList(&ids);
    return rc != softseal::kOk ? rc : Deliver({{cert_ids, cert_ids_len, ids}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetCertById(int32_t /*session*/, const unsigned char* cert_id, int32_t cert_id_len, unsigned char* cert, int32_t* cert_len) {
  return Guarded([&] {
    std::string id, der;
    // An empty identifier is a valid input at this point and travels on to Provider, as in the
    // other exports that take one.
    if (!Inputs({{cert_id, cert_id_len, &id}})) return softseal::kErrInvalidArgument;
    const int32_t rc = TheProvider().Certificate(id, &der);
    return rc != softseal::kOk ? rc : Deliver({{cert, cert_len, der}});
  });
}

// Delivers eleven values together, so one short buffer holds back all of them. The order of the
// dates differs from OESV4_GetSignInfoPro: here create_date comes before valid_start, there after
// valid_end. Both are the same kind of pointer pair, so a mix-up would compile without complaint.
SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetSealInfoById(int32_t /*session*/, const unsigned char* seal_id, int32_t seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* seal_signature, int32_t* seal_signature_len) {
  return Guarded([&] {
    std::string id;
    if (!Inputs({{seal_id, seal_id_len, &id}})) return softseal::kErrInvalidArgument;
    softseal::SealDescription info;
    const int32_t rc = TheProvider().SealInfo(id, &info);
    // Leaves before Deliver, so on a Provider error the caller's lengths keep their old contents
    // and must not be read as sizes.
    if (rc != softseal::kOk) return rc;
    return Deliver({{version, version_len, info.version},
                    {vender_id, vender_id_len, info.vender_id},
                    {seal_type, seal_type_len, info.seal_type},
                    {seal_name, seal_name_len, info.seal_name},
                    {seal_sign_cert_list, seal_sign_cert_list_len, info.cert_list},
                    {create_date, create_date_len, info.create_date},
                    {valid_start, valid_start_len, info.valid_start},
                    {valid_end, valid_end_len, info.valid_end},
                    {seal_sign_cert, seal_sign_cert_len, info.sign_cert},
                    {seal_sign_method, seal_sign_method_len, info.sign_method},
                    {seal_signature, seal_signature_len, info.signature}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetSealImageById(int32_t /*session*/, const unsigned char* seal_id, int32_t seal_id_len, unsigned char* image, int32_t* image_len, unsigned char* image_type, int32_t* image_type_len, int32_t* width, int32_t* height) {
  return Guarded([&] {
    std::string id;
    if (!Inputs({{seal_id, seal_id_len, &id}})) return softseal::kErrInvalidArgument;
    softseal::Picture picture;
    const int32_t rc = TheProvider().SealImage(id, &picture);
    // On an error DeliverPicture is not reached, so width and height stay untouched as well.
    return rc != softseal::kOk ? rc : DeliverPicture(picture, image, image_len, image_type, image_type_len, width, height);
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetImageListById(int32_t /*session*/, const unsigned char* id, int32_t id_len, unsigned char* image_list, int32_t* image_list_len) {
  return Guarded([&] {
    std::string seal_id, json;
    if (!Inputs({{id, id_len, &seal_id}})) return softseal::kErrInvalidArgument;
    // The identifier is passed on as it came; this layer does not check what kind of object it
    // names.
    const int32_t rc = TheProvider().ImageList(seal_id, &json);
    return rc != softseal::kOk ? rc : Deliver({{image_list, image_list_len, json}});
  });
}

}  // extern "C"

namespace {

// Common body of OESV4_Sign and OESV4_RawSign, which differ only in names_seal. The request owns
// copies of its three inputs, so it does not depend on the caller's buffers while Provider works
// on it.
int32_t SignExport(int32_t session, bool names_seal, const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len) {
  return Guarded([&] {
    softseal::SignRequest request;
    request.names_seal = names_seal;
    // Deliver would refuse a null length too, but only after Sign had run. Testing it first means
    // no signature is made that could not be handed over.
    if (signature_len == nullptr ||
        !Inputs({{seal_id, seal_id_len, &request.seal_id},
                 {doc_property, doc_property_len, &request.doc_property},
                 {digest, digest_len, &request.digest}})) {
      return softseal::kErrInvalidArgument;
    }
    std::string value;
    // Runs on the size query as well as on the filling call. The DER form of ECDSA and SM2
    // signatures can vary by a few bytes from one signing to the next, so a reported size is only
    // sure to fit if Provider answers the second call with the same value.
    int32_t rc = TheProvider().Sign(session, request, &value);
    if (rc == softseal::kOk) rc = Deliver({{signature, signature_len, value}});
    // Told to Provider only once the bytes are in the caller's buffer. A size query has a null
    // buffer and a short buffer has a failing rc, so neither counts as delivered, and the caller
    // can still come back for the value.
    if (rc == softseal::kOk && signature != nullptr) TheProvider().SignatureDelivered(session);
    return rc;
  });
}

}  // namespace

extern "C" {

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Sign(int32_t session, const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len) {
  // With true, the seal's identifier is meant to go into the signature, where OESV4_GetSignInfo
  // can report it.
  return SignExport(session, true, seal_id, seal_id_len, doc_property, doc_property_len, digest, digest_len, signature, signature_len);
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_RawSign(int32_t session, const unsigned char* seal_id, int32_t seal_id_len, const unsigned char* doc_property, int32_t doc_property_len, const unsigned char* digest, int32_t digest_len, unsigned char* signature, int32_t* signature_len) {
  // With false, the value is to name no seal. The identifier is still passed on in the request.
  return SignExport(session, false, seal_id, seal_id_len, doc_property, doc_property_len, digest, digest_len, signature, signature_len);
}

// The outcome is the return code alone. The last parameter has no name and no effect, so asking
// for an online check gives the same answer as not asking.
SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Verify(int32_t session, const unsigned char* digest, int32_t digest_len, const unsigned char* signature, int32_t signature_len, int32_t /*verify_online*/) {
  return Guarded([&] {
    std::string digest_bytes, signature_bytes;
    if (!Inputs({{digest, digest_len, &digest_bytes}, {signature, signature_len, &signature_bytes}})) {
      return softseal::kErrInvalidArgument;
    }
    return TheProvider().Verify(session, digest_bytes, signature_bytes);
  });
}

// Delivers twenty-six values at once. The fields under info.seal are the same eleven that
// OESV4_GetSealInfoById reports; the others come from info itself.
SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetSignInfoPro(int32_t /*session*/, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* seal_signature, int32_t* seal_signature_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* digest_method, int32_t* digest_method_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len, unsigned char* ts_policy, int32_t* ts_policy_len, unsigned char* ts_sign_cert, int32_t* ts_sign_cert_len, unsigned char* ts_digest_alg, int32_t* ts_digest_alg_len, unsigned char* ts_time_info, int32_t* ts_time_info_len, unsigned char* ts_content, int32_t* ts_content_len, unsigned char* ts_sign_value, int32_t* ts_sign_value_len) {
  // Signatures carry no timestamp: its six values are empty.
  return Guarded([&] {
    std::string value;
    if (!Inputs({{signature, signature_len, &value}})) return softseal::kErrInvalidArgument;
    softseal::SignatureDescription info;
    const int32_t rc = TheProvider().SignatureInfo(value, &info);
    if (rc != softseal::kOk) return rc;
    // One empty string serves all six timestamp outputs. Each reports length 0 and leaves its
    // buffer alone, but its length pointer is still required.
    const std::string none;
    return Deliver({{sign_version, sign_version_len, info.sign_version},
                    {seal_id, seal_id_len, info.seal_id},
                    {version, version_len, info.seal.version},
                    {vender_id, vender_id_len, info.seal.vender_id},
                    {seal_type, seal_type_len, info.seal.seal_type},
                    {seal_name, seal_name_len, info.seal.seal_name},
                    {seal_sign_cert_list, seal_sign_cert_list_len, info.seal.cert_list},
                    {valid_start, valid_start_len, info.seal.valid_start},
                    {valid_end, valid_end_len, info.seal.valid_end},
                    {create_date, create_date_len, info.seal.create_date},
                    {seal_sign_cert, seal_sign_cert_len, info.seal.sign_cert},
                    {seal_sign_method, seal_sign_method_len, info.seal.sign_method},
                    {seal_signature, seal_signature_len, info.seal.signature},
                    {sign_time, sign_time_len, info.sign_time},
                    {digest_value, digest_value_len, info.digest},
                    {doc_property, doc_property_len, info.doc_property},
                    {sign_cert, sign_cert_len, info.sign_cert},
                    {digest_method, digest_method_len, info.digest_method},
                    {sign_method, sign_method_len, info.sign_method},
                    {sign_value, sign_value_len, info.sign_value},
                    {ts_policy, ts_policy_len, none},
                    {ts_sign_cert, ts_sign_cert_len, none},
                    {ts_digest_alg, ts_digest_alg_len, none},
                    {ts_time_info, ts_time_info_len, none},
                    {ts_content, ts_content_len, none},
                    {ts_sign_value, ts_sign_value_len, none}});
  });
}

// The plain form: the values above without the digest method and the
// timestamp, whose lengths are reported into a place nobody reads.
SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetSignInfo(int32_t session, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* seal_id, int32_t* seal_id_len, unsigned char* version, int32_t* version_len, unsigned char* vender_id, int32_t* vender_id_len, unsigned char* seal_type, int32_t* seal_type_len, unsigned char* seal_name, int32_t* seal_name_len, unsigned char* seal_sign_cert_list, int32_t* seal_sign_cert_list_len, unsigned char* valid_start, int32_t* valid_start_len, unsigned char* valid_end, int32_t* valid_end_len, unsigned char* create_date, int32_t* create_date_len, unsigned char* seal_sign_cert, int32_t* seal_sign_cert_len, unsigned char* seal_sign_method, int32_t* seal_sign_method_len, unsigned char* seal_signature, int32_t* seal_signature_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len) {
  // One place for the digest method and six for the timestamp. They are needed because Deliver
  // refuses a null length, whereas the null buffers beside them are allowed.
  int32_t unread[7] = {0};
  // Arguments are matched by position: the first unread pair stands between sign_cert and
  // sign_method, where the longer form has its digest method, and the other six close the list.
  // Guarding and input checks happen in the called export, and its result is returned as it is.
  return OESV4_GetSignInfoPro(session, signature, signature_len, sign_version, sign_version_len, seal_id, seal_id_len, version, version_len, vender_id, vender_id_len, seal_type, seal_type_len, seal_name, seal_name_len, seal_sign_cert_list, seal_sign_cert_list_len, valid_start, valid_start_len, valid_end, valid_end_len, create_date, create_date_len, seal_sign_cert, seal_sign_cert_len, seal_sign_method, seal_sign_method_len, seal_signature, seal_signature_len, sign_time, sign_time_len, digest_value, digest_value_len, doc_property, doc_property_len, sign_cert, sign_cert_len, nullptr, &unread[0], sign_method, sign_method_len, sign_value, sign_value_len, nullptr, &unread[1], nullptr, &unread[2], nullptr, &unread[3], nullptr, &unread[4], nullptr, &unread[5], nullptr, &unread[6]);
}

// The same reading as OESV4_GetSignInfoPro, but with fourteen outputs: neither the seal's
// identifier nor any field of info.seal is handed out. An added value must be placed at the same
// position in the parameters, in the Deliver list and in the shorter form below.
SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetRawSignInfoPro(int32_t /*session*/, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* digest_method, int32_t* digest_method_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len, unsigned char* ts_policy, int32_t* ts_policy_len, unsigned char* ts_sign_cert, int32_t* ts_sign_cert_len, unsigned char* ts_digest_alg, int32_t* ts_digest_alg_len, unsigned char* ts_time_info, int32_t* ts_time_info_len, unsigned char* ts_content, int32_t* ts_content_len, unsigned char* ts_sign_value, int32_t* ts_sign_value_len) {
  return Guarded([&] {
    std::string value;
    if (!Inputs({{signature, signature_len, &value}})) return softseal::kErrInvalidArgument;
    softseal::SignatureDescription info;
    const int32_t rc = TheProvider().SignatureInfo(value, &info);
    if (rc != softseal::kOk) return rc;
    const std::string none;
    return Deliver({{sign_version, sign_version_len, info.sign_version},
                    {sign_time, sign_time_len, info.sign_time},
                    {digest_value, digest_value_len, info.digest},
                    {doc_property, doc_property_len, info.doc_property},
                    {sign_cert, sign_cert_len, info.sign_cert},
                    {digest_method, digest_method_len, info.digest_method},
                    {sign_method, sign_method_len, info.sign_method},
                    {sign_value, sign_value_len, info.sign_value},
                    {ts_policy, ts_policy_len, none},
                    {ts_sign_cert, ts_sign_cert_len, none},
                    {ts_digest_alg, ts_digest_alg_len, none},
                    {ts_time_info, ts_time_info_len, none},
                    {ts_content, ts_content_len, none},
                    {ts_sign_value, ts_sign_value_len, none}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetRawSignInfo(int32_t session, const unsigned char* signature, int32_t signature_len, unsigned char* sign_version, int32_t* sign_version_len, unsigned char* sign_time, int32_t* sign_time_len, unsigned char* digest_value, int32_t* digest_value_len, unsigned char* doc_property, int32_t* doc_property_len, unsigned char* sign_cert, int32_t* sign_cert_len, unsigned char* sign_method, int32_t* sign_method_len, unsigned char* sign_value, int32_t* sign_value_len) {
  int32_t unread[7] = {0};
  // As in OESV4_GetSignInfo, the null buffers drop the digest method and the six timestamp values,
  // while their lengths land in unread.
  return OESV4_GetRawSignInfoPro(session, signature, signature_len, sign_version, sign_version_len, sign_time, sign_time_len, digest_value, digest_value_len, doc_property, doc_property_len, sign_cert, sign_cert_len, nullptr, &unread[0], sign_method, sign_method_len, sign_value, sign_value_len, nullptr, &unread[1], nullptr, &unread[2], nullptr, &unread[3], nullptr, &unread[4], nullptr, &unread[5], nullptr, &unread[6]);
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetSignImage(int32_t /*session*/, const unsigned char* signature, int32_t signature_len, const unsigned char* extension, int32_t extension_len, unsigned char* image, int32_t* image_len, unsigned char* image_type, int32_t* image_type_len, int32_t* width, int32_t* height) {
  // The extension (render flags) changes nothing: the picture is a PNG file.
  return Guarded([&] {
    std::string value, ignored;
    // The extension must still be a well-formed input: a negative length fails the call even
    // though its bytes are never used.
    if (!Inputs({{signature, signature_len, &value}, {extension, extension_len, &ignored}})) {
      return softseal::kErrInvalidArgument;
    }
    softseal::Picture picture;
    const int32_t rc = TheProvider().SignatureImage(value, &picture);
    return rc != softseal::kOk ? rc : DeliverPicture(picture, image, image_len, image_type, image_type_len, width, height);
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Digest(int32_t session, const unsigned char* data, int32_t data_len, const unsigned char* digest_method, int32_t digest_method_len, unsigned char* digest, int32_t* digest_len) {
  return Guarded([&] {
    std::string_view data_view, method;
    // Views spare a copy of the document, which may be large.
    if (!Input(data, data_len, &data_view) || !Input(digest_method, digest_method_len, &method)) {
      return softseal::kErrInvalidArgument;
    }
    std::string value;
    // Provider is not told whether this is a size query, so the data is handed over on both calls.
    // For long documents the Init, Update and Final exports avoid giving it twice.
    const int32_t rc = TheProvider().Digest(session, method, data_view, &value);
    return rc != softseal::kOk ? rc : Deliver({{digest, digest_len, value}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Digest_Init(int32_t session, const unsigned char* digest_method, int32_t digest_method_len, int32_t* digest_handle) {
  return Guarded([&] {
    std::string_view method;
    // The handle pointer is tested before DigestInit, since a digest started without it could not
    // be named by the caller afterwards.
    if (digest_handle == nullptr || !Input(digest_method, digest_method_len, &method)) {
      return softseal::kErrInvalidArgument;
    }
    return TheProvider().DigestInit(session, method, digest_handle);
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Digest_Update(int32_t /*session*/, int32_t digest_handle, const unsigned char* data, int32_t data_len) {
  return Guarded([&] {
    std::string_view data_view;
    if (!Input(data, data_len, &data_view)) return softseal::kErrInvalidArgument;
    // The handle alone selects the running digest; the session number is not compared with the one
    // given to OESV4_Digest_Init. An empty piece of data is a valid input.
    return TheProvider().DigestUpdate(digest_handle, data_view);
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_Digest_Final(int32_t /*session*/, int32_t digest_handle, unsigned char* digest, int32_t* digest_len) {
  return Guarded([&] {
    // Tested before DigestFinal and not left to Deliver, because by then the digest might already
    // be finished and its value lost.
    if (digest_len == nullptr) return softseal::kErrInvalidArgument;
    std::string value;
    // The second argument is true when only the size is asked for, which lets Provider tell that
    // call from the one that is to end the digest.
    const int32_t rc = TheProvider().DigestFinal(digest_handle, digest == nullptr, &value);
    return rc != softseal::kOk ? rc : Deliver({{digest, digest_len, value}});
  });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetDateTime(int32_t /*session*/, unsigned char* date_time, int32_t* date_time_len) {
  // The text is a temporary that lives until Deliver has returned, so Output may refer to it.
  return Guarded([&] { return Deliver({{date_time, date_time_len, Provider::DateTime()}}); });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetSignMethod(int32_t session, unsigned char* sign_method, int32_t* sign_method_len) {
  // Provider returns the text itself and no result code, so an error here can come only from
  // Deliver or from an exception. The same holds for OESV4_GetDigestMethod.
  return Guarded([&] { return Deliver({{sign_method, sign_method_len, TheProvider().SignMethod(session)}}); });
}

SOFTSEAL_EXPORT int32_t OES_CALL OESV4_GetDigestMethod(int32_t session, unsigned char* digest_method, int32_t* digest_method_len) {
  return Guarded([&] { return Deliver({{digest_method, digest_method_len, TheProvider().DigestMethod(session)}}); });
}

}  // extern "C"

// Each export has exactly the type the server calls it through.
#define SOFTSEAL_CHECK_TYPE(name) \
  static_assert(std::is_same<decltype(&name), PFN_##name>::value, #name " has the wrong signature");
// Checked while compiling, so an added, missing or retyped parameter stops the build instead of
// misreading arguments at run time. Two swapped pairs of the same types go unnoticed. A new export
// needs its own line in this list.
SOFTSEAL_CHECK_TYPE(OESV4_GetProviderInfo)
SOFTSEAL_CHECK_TYPE(OESV4_GetProtocolVersion)
SOFTSEAL_CHECK_TYPE(OESV4_OpenSession)
SOFTSEAL_CHECK_TYPE(OESV4_CloseSession)
SOFTSEAL_CHECK_TYPE(OESV4_GetErrMessage)
SOFTSEAL_CHECK_TYPE(OESV4_Login)
SOFTSEAL_CHECK_TYPE(OESV4_Logout)
SOFTSEAL_CHECK_TYPE(OESV4_GetParamNameList)
SOFTSEAL_CHECK_TYPE(OESV4_SetExtendParam)
SOFTSEAL_CHECK_TYPE(OESV4_GetSealList)
SOFTSEAL_CHECK_TYPE(OESV4_GetCertList)
SOFTSEAL_CHECK_TYPE(OESV4_GetCertById)
SOFTSEAL_CHECK_TYPE(OESV4_GetSealInfoById)
SOFTSEAL_CHECK_TYPE(OESV4_GetSealImageById)
SOFTSEAL_CHECK_TYPE(OESV4_GetImageListById)
SOFTSEAL_CHECK_TYPE(OESV4_Sign)
SOFTSEAL_CHECK_TYPE(OESV4_RawSign)
SOFTSEAL_CHECK_TYPE(OESV4_Verify)
SOFTSEAL_CHECK_TYPE(OESV4_GetSignInfo)
SOFTSEAL_CHECK_TYPE(OESV4_GetRawSignInfo)
SOFTSEAL_CHECK_TYPE(OESV4_GetSignInfoPro)
SOFTSEAL_CHECK_TYPE(OESV4_GetRawSignInfoPro)
SOFTSEAL_CHECK_TYPE(OESV4_GetSignImage)
SOFTSEAL_CHECK_TYPE(OESV4_Digest)
SOFTSEAL_CHECK_TYPE(OESV4_Digest_Init)
SOFTSEAL_CHECK_TYPE(OESV4_Digest_Update)
SOFTSEAL_CHECK_TYPE(OESV4_Digest_Final)
SOFTSEAL_CHECK_TYPE(OESV4_GetDateTime)
SOFTSEAL_CHECK_TYPE(OESV4_GetSignMethod)
SOFTSEAL_CHECK_TYPE(OESV4_GetDigestMethod)
