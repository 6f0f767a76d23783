/*
 * Uses libpng's simplified API to read a picture's size without decoding its pixels, and to encode
 * raw pixels in memory.
 */
#include "softseal/png_image.h"

#include <png.h>

#include <climits>

namespace softseal {

bool PngSize(const std::string& png, int32_t* width, int32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  const bool ok = image.width <= INT32_MAX && image.height <= INT32_MAX;
  if (ok) {
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
  }
  // The read is never finished, so libpng's state must be freed here.
  png_image_free(&image);
  return ok;
}

std::string EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  // A 2 by 3 picture needs exactly 24 bytes.
  if (rgba.size() != static_cast<size_t>(width) * height * 4) return std::string();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, this call only sets size to the bytes needed; the second call writes them.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    return std::string();
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, &out[0], &size, 0, rgba.data(), 0, nullptr)) {
    return std::string();
  }
  out.resize(size);
  return out;
}

}  // namespace softseal
