// The JSON image list of OESV4 libraries.
//
// The text is an array of objects, each with the image as Base64 under
// "ImageData" (or "imageData"), its type under "ImageType" (or
// "imageType"), and "width" and "height" as integers or decimal texts.

#ifndef KXOES_ADAPTERS_V4_IMAGE_LIST_JSON_H_
#define KXOES_ADAPTERS_V4_IMAGE_LIST_JSON_H_

#include <string>

#include "adapters/records.h"

enum class ImageListStatus { kOk, kParseError, kNotArray };

// Appends one entry per array element, in order, on kOk only.  Members of
// an unexpected kind (an array as "ImageData", a width outside 32 bits, an
// element that is not an object) count as absent.
ImageListStatus ParseImageList(const std::string& text, ImageList* images);

#endif  // KXOES_ADAPTERS_V4_IMAGE_LIST_JSON_H_
