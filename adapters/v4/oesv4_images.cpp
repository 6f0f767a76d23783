// Seal and signature images and the image list.

#include <json/json.h>

#include "adapters/v4/image_list_json.h"
#include "adapters/v4/oesv4_plugin.h"
#include "support/text.h"

namespace {

// The extension text of the image calls: {"RenderFlag": flag}.
std::string RenderFlagJson(int32_t render_flag) {
  Json::Value root(Json::objectValue);
  root["RenderFlag"] = render_flag;
  // The default writer settings indent the object over several lines, so the text is not the
  // compact one-line form.
  return Json::writeString(Json::StreamWriterBuilder(), root);
}

}  // namespace

// Fills locals first and assigns to image only after success, so a failed call leaves the caller's
// entry as it was.
int32_t CRF_OESV4Plugin::GetSealImageById(int32_t session, std::string seal_id,
                                          int32_t /*render_flag: the export has none*/,
                                          ImageEntry* image) {
  if (m_pOESV4_GetSealImageById == nullptr) return NotSupported("OESV4_GetSealImageById");
  std::string data;
  int32_t width = 0;
  int32_t height = 0;
  // The type has no destination because it is read with Text(1) below. If the library counts a
  // closing zero byte, as in a length of 4 for "png", Text gives 3 characters where Bytes would
  // give 4.
  OutputBuffers out({&data, nullptr});
  TwoCall names = TwoCall("OESV4_GetSealImageById");
  names.AfterFirstBegin("sealID is " + seal_id);
  const int32_t result = m_calls.Twice(names, session, &out, [&] {
    return m_pOESV4_GetSealImageById(session, InBytes(seal_id), InLen(seal_id), out.buf(0),
                                     out.len(0), out.buf(1), out.len(1), &width, &height);
  });
  if (result != 0) return result;
  image->ImageData = data;
  image->ImageType = out.Text(1);
  image->width = width;
  image->height = height;
  return 0;
}

// width and height go straight to the export on both calls, so they may change even when this
// method returns an error. *image_type is set only on success.
int32_t CRF_OESV4Plugin::GetSealImage(int32_t session, const std::string& seal_data,
                                      int32_t render_flag, std::string* image_data,
                                      std::string* image_type, int32_t* width,
                                      int32_t* height) {
  if (m_pOESV4_GetSealImage == nullptr) return NotSupported("OESV4_GetSealImage");
  // The flag travels only when it is 0; otherwise there is no extension.
  const std::string extension = render_flag == 0 ? RenderFlagJson(0) : std::string();
  OutputBuffers out({image_data, nullptr});
  const int32_t result = m_calls.Twice(TwoCall("OESV4_GetSealImage"), session, &out, [&] {
    // For a nonzero render_flag the extension is empty, so the export gets null and 0. Only a flag
    // of 0 produces JSON here.
    return m_pOESV4_GetSealImage(session, InBytes(seal_data), InLen(seal_data),
                                 InBytesOrNull(extension), InLen(extension), out.buf(0),
                                 out.len(0), out.buf(1), out.len(1), width, height);
  });
  if (result != 0) return result;
  *image_type = out.Text(1);
  return 0;
}

// Unlike GetSealImage, sends the extension for every flag value, 0 or not, and sets the data and
// type only once both are known.
int32_t CRF_OESV4Plugin::GetSignImage(int32_t session, const std::string& signature,
                                      int32_t render_flag, std::string* image_data,
                                      std::string* image_type, int32_t* width,
                                      int32_t* height) {
  if (m_pOESV4_GetSignImage == nullptr) return NotSupported("OESV4_GetSignImage");
  const std::string extension = RenderFlagJson(render_flag);
  // Kept in a local because the bytes may be needed below to work out the type.
  std::string data;
  OutputBuffers out({&data, nullptr});
  const int32_t result = m_calls.Twice(TwoCall("OESV4_GetSignImage"), session, &out, [&] {
    return m_pOESV4_GetSignImage(session, InBytes(signature), InLen(signature),
                                 InBytes(extension), InLen(extension), out.buf(0), out.len(0),
                                 out.buf(1), out.len(1), width, height);
  });
  if (result != 0) return result;

  std::string type = out.Text(1);
  // The library may succeed without naming a type; the type is then derived from the image bytes.
  if (type.empty()) {
    Log(kLogWarn, "OESV4_GetSignImage SignImageType Is Empty");
    type = GetImageType(data.data(), data.size());
    Log(kLogInfo, "OESV4_GetSignImage SignImageType Is: " + type);
  }
  *image_data = data;
  *image_type = type;
  return 0;
}

// Fetches JSON text and lets ParseImageList append its entries to images. Nothing is appended on
// failure, so existing entries survive in each case.
int32_t CRF_OESV4Plugin::GetImageListById(int32_t session, std::string id, ImageList* images) {
  if (m_pOESV4_GetImageListById == nullptr) return NotSupported("OESV4_GetImageListByID");
  std::string text;
  OutputBuffers out({&text});
  const int32_t result =
      m_calls.Twice(TwoCall("OESV4_GetImageListByID"), session, &out, [&] {
        return CallWithOutputPairs<1>(m_pOESV4_GetImageListById, &out, session, InBytes(id),
                                      InLen(id));
      });
  if (result != 0) return result;

  // An empty reply is a parse error and gives -1, while "[]" gives 0 with nothing added. The -1
  // comes from this method, not from the library, so there is only the log line to explain it.
  switch (ParseImageList(text, images)) {
    case ImageListStatus::kOk:
      return 0;
    case ImageListStatus::kParseError:
      Log(kLogError, "OESV4_GetImageListByID Json Parse Error");
      return -1;
    case ImageListStatus::kNotArray:
      Log(kLogError, "OESV4_GetImageListByID Json Format Array Error");
      return -1;
  }
  // Reached only if the status is none of the listed enumerators, as each case returns.
  return -1;
}
