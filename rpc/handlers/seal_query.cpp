// Seal queries: seal lists, seal data, pictures and information, the
// pictures of a certificate, and seal cancellation.

#include <json/json.h>

#include <string>

#include "rpc/handlers/frame.h"
#include "rpc/handlers/record_outputs.h"
#include "rpc/service.h"
#include "support/text.h"

using namespace oes_rpc;

namespace {

// One picture of GetImageListByID as a JSON object text ending with a line
// break, the image bytes in Base64.
std::string ImageJson(const ImageEntry& image) {
  Json::Value object(Json::objectValue);
  object["ImageData"] = Base64Encode(image.ImageData);
  object["ImageType"] = image.ImageType;
  object["width"] = image.width;
  object["height"] = image.height;
  // JsonCpp writes members in key order, so the text has ImageData, ImageType, height, width
  // whatever the order of the assignments above. The default writer also indents, so one picture
  // spans several lines.
  return Json::writeString(Json::StreamWriterBuilder(), object) + "\n";
}

}  // namespace

void HandleGetSealList(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetSealList").QuietMissingProvider());
  ServeTextList(
      frame,
      [](CRF_OESPlugin& adapter, int32_t session, SealList* seals) {
        return adapter.GetSealList(session, seals);
      },
      reply);
}

void HandleGetUserSealList(OesService& service, const IRPCParams& request,
                           IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetUserSealList").QuietMissingProvider());
  // A request without text under UserID gives an empty string, which the operation below passes on
  // unchecked. The lambda captures it by reference, so it has to stay a local of this handler.
  const std::string user_id = frame.in().Text("UserID");
  ServeTextList(
      frame,
      [&](CRF_OESPlugin& adapter, int32_t session, SealList* seals) {
        return adapter.GetUserSealList(session, user_id, seals);
      },
      reply);
}

void HandleGetSeal(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetSeal"));
  // SealID is read as bytes here and in HandleGetSealImage, but as text in HandleGetSealInfo. Sent
  // as the other kind it counts as absent, and the adapter is asked for an empty identifier.
  const std::string seal_id = frame.in().Bytes("SealID");
  std::string seal_data;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    return adapter.GetSeal(session, seal_id, &seal_data);
  });
  // The output holds the address of seal_data, which is why the variable is declared outside the
  // lambda and lives until the handler returns. With kStatusFirst the key is sent after a failure
  // too, empty if the adapter stored nothing.
  frame.Reply(reply, ReplyOrder::kStatusFirst, {OutputValue::Bytes("SealData", &seal_data)});
}

// A seal identifier wins over seal data; with neither, the identifier
// (empty) is asked for.
void HandleGetSealImage(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetSealImage").WithSession(SessionInput::kSilent));
  const int32_t render_flag = frame.in().Int("RegFlag");
  const std::string seal_id = frame.in().Bytes("SealID");
  const std::string seal_data = frame.in().Bytes("SealData");
  // Both branches below fill this one record, the first field by field and the second as a whole,
  // so the reply is built the same way whichever was taken.
  ImageEntry picture;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    if (seal_id.empty() && !seal_data.empty()) {
      return adapter.GetSealImage(session, seal_data, render_flag, &picture.ImageData,
                                  &picture.ImageType, &picture.width, &picture.height);
    }
    return adapter.GetSealImageById(session, seal_id, render_flag, &picture);
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst, PictureOutputs(picture));
}

// The first non-empty of "SealID", "SealData" and "SignatureValue" chooses
// the operation; the signature value is asked for even when empty.
void HandleGetSealInfo(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetSealInfo"));
  const std::string seal_id = frame.in().Text("SealID");
  const std::string seal_data = frame.in().Bytes("SealData");
  const std::string signature = frame.in().Bytes("SignatureValue");
  SealInfo info;
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    // The order of these tests is the precedence: with an empty SealID and both other values
    // present, SealData is used and the signature is ignored.
    if (!seal_id.empty()) return adapter.GetSealInfoById(session, seal_id, &info);
    if (!seal_data.empty()) return adapter.GetSealInfoFromData(session, seal_data, &info);
    return adapter.GetSealInfo(session, signature, &info);
  });
  // Unlike the other seal queries above, this one withholds its values on failure: code 1 sends
  // all sixteen ahead of the status, code 2 sends the status alone.
  frame.Reply(reply, ReplyOrder::kOutputsFirst, SealInfoOutputs(info));
}

void HandleGetImageListByID(OesService& service, const IRPCParams& request,
                            IRPCParams* reply) {
  Frame frame(service, request, FrameRules("GetImageListByID").WithTrace(Trace::kNone));
  const std::string cert_id = frame.in().Text("CertID");
  // The work is split in two: the first lambda has the adapter fill the list, the second adds one
  // JSON text per picture in the adapter's order. An empty list adds no strings.
  ServeList<ImageList>(
      frame,
      [&](CRF_OESPlugin& adapter, int32_t session, ImageList* images) {
        return adapter.GetImageListById(session, cert_id, images);
      },
      [](const ImageList& images, ListParams* list) {
        for (const ImageEntry& image : images) list->AddString(ImageJson(image));
      },
      reply);
}

void HandleCancelSeal(OesService& service, const IRPCParams& request, IRPCParams* reply) {
  Frame frame(service, request, FrameRules("CancelSeal"));
  const std::string signature = frame.in().Bytes("SignatureValue");
  frame.Run([&](CRF_OESPlugin& adapter, int32_t session) {
    // The signature is binary and may contain zero bytes, so its length goes along with the
    // pointer. The local copy keeps that pointer valid during the call; an absent signature
    // arrives as a non-null pointer with length 0.
    return adapter.CancelSeal(session, reinterpret_cast<const unsigned char*>(signature.data()),
                              static_cast<int32_t>(signature.size()));
  });
  frame.Reply(reply, ReplyOrder::kStatusFirst);
}
