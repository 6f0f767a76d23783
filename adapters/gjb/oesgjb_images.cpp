// Seal and signature images.  The libraries report no image type: it is
// read from the image bytes.

#include "adapters/gjb/oesgjb_plugin.h"
#include "support/text.h"

// The image is collected in a local string, so image_data and image_type keep their old values
// when the call fails. width and height go straight to the library, which can write them in either
// pass. No Done rule is set, so a library answer of 1 is a failure here.
int32_t CRF_OESGJBPlugin::GetSealImage(int32_t session, const std::string& seal_data,
                                       int32_t render_flag, std::string* image_data,
                                       std::string* image_type, int32_t* width, int32_t* height) {
  if (m_pOES_GetSealImage == nullptr) return NotSupported("OES_GetSealImage");
  std::string data;
  OutputBuffers out({&data});
  const int32_t result =
      m_calls.Twice(TwoCall("Core OES_GetSealImage").Errors("GetSealImage"), session, &out, [&] {
        // buf(0) and len(0) are read inside the lambda, because the first pass runs before the
        // buffer is allocated and the second needs the new address.
        return m_pOES_GetSealImage(InBytes(seal_data), InLen(seal_data), render_flag, out.buf(0),
                                   out.len(0), width, height);
      });
  // After this check the type has to be read before the move, since data no longer reliably holds
  // the image afterwards.
  if (result != 0) return result;
  *image_type = GetImageType(data.data(), data.size());
  *image_data = std::move(data);
  return 0;
}

// Works as GetSealImage does, but from signature bytes, and logs the type found once the outputs
// are set.
int32_t CRF_OESGJBPlugin::GetSignImage(int32_t session, const std::string& signature,
                                       int32_t render_flag, std::string* image_data,
                                       std::string* image_type, int32_t* width, int32_t* height) {
  if (m_pOES_GetSignImage == nullptr) return NotSupported("OES_GetSignImage");
  std::string data;
  OutputBuffers out({&data});
  const int32_t result =
      m_calls.Twice(TwoCall("OES_GetSignImage").Errors("GetSignImage"), session, &out, [&] {
        return m_pOES_GetSignImage(InBytes(signature), InLen(signature), render_flag, out.buf(0),
                                   out.len(0), width, height);
      });
  if (result != 0) return result;
  *image_type = GetImageType(data.data(), data.size());
  *image_data = std::move(data);
  // The colon is a full-width one (U+FF1A).
  Log(kLogInfo, "OES_GetSignImage GetImageInfo\xEF\xBC\x9A " + *image_type);
  return 0;
}
