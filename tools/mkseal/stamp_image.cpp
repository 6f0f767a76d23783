/*
 * Draws the stamp by testing sample points against its shapes, with no drawing library. Each pixel
 * gets a fixed red, and the share of its samples inside a shape becomes its opacity. Shapes are
 * given as fractions of the radius, so the picture scales with the requested size.
 */
#include "tools/mkseal/stamp_image.h"

#include <cmath>
#include <vector>

#include "softseal/png_image.h"

namespace mkseal {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSamplesPerAxis = 4;  // 16 samples per pixel smooth the edges

struct Point {
  double x, y;
};

// Shapes in units of the stamp's radius, centred on the origin.
bool InRing(double r, double outer, double width) { return r <= outer && r >= outer - width; }

// Even-odd rule: counts the edges crossed by a ray going right from p; an odd count means inside.
// The first condition skips horizontal edges, so the division never has a zero divisor.
bool InStar(const Point& p, const std::vector<Point>& star) {
  bool inside = false;
  for (size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
    if ((star[i].y > p.y) != (star[j].y > p.y) &&
        p.x < (star[j].x - star[i].x) * (p.y - star[i].y) / (star[j].y - star[i].y) + star[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

// Ten corners, alternating between outer and inner radius, 36 degrees apart. The y axis points
// down in the picture, so -kPi / 2 is up.
std::vector<Point> StarOutline(double outer, double inner) {
  std::vector<Point> points;
  for (int k = 0; k < 10; ++k) {
    const double radius = k % 2 == 0 ? outer : inner;
    const double angle = -kPi / 2 + k * kPi / 5;  // first point straight up
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return points;
}

bool InStamp(const Point& p, const std::vector<Point>& star) {
  const double r = std::hypot(p.x, p.y);
  // The rings cover radii 0.91 to 0.98 and 0.845 to 0.86.
  return InRing(r, 0.98, 0.07) || InRing(r, 0.86, 0.015) || InStar(p, star);
}

}  // namespace

std::string DrawStampPng(uint32_t size) {
  const std::vector<Point> star = StarOutline(0.42, 0.42 * 0.382);
  // The cast makes the product size_t, so it does not wrap at 32 bits.
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  const double half = size / 2.0;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
          // Maps sample centres to -1..1: at size 240 the first is (0.125 - 120) / 120, about
          // -0.999.
          const Point p{(x + (sx + 0.5) / kSamplesPerAxis - half) / half,
                        (y + (sy + 0.5) / kSamplesPerAxis - half) / half};
          if (InStamp(p, star)) ++hits;
        }
      }
      uint8_t* px = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      px[0] = 0xd4;
      px[1] = 0x10;
      px[2] = 0x10;
      // For example, 8 hits of 16 give 255 * 8 / 16 = 127, about half opaque.
      px[3] = static_cast<uint8_t>(255 * hits / (kSamplesPerAxis * kSamplesPerAxis));
    }
  }
  return softseal::EncodeRgbaPng(size, size, rgba);
}

}  // namespace mkseal
