/*
 * Converts a packed colour between its method forms and looks colours up in a fixed 256-entry
 * table. The table is built once, on first use, and both lookup functions read it. setRawColor
 * checks the method byte, lets setColorMethod write the top byte, then fills in the low bits.
 * paletteIndex goes the other way and reduces a stored value to one index, searching the table
 * when the value is RGB. Rejected input throws QeError with eQeInvalidInput.
 */
#include "kernel/QeEntityColor.h"

#include "kernel/QeError.h"

#include <array>

namespace
{
struct Palette
{
  std::array<uint32_t, 256> rgb{};
  Palette()
  {
    static const uint8_t kFirst[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},
                                          {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    static const uint8_t kHues[24][3] = {
      {255, 0, 0},   {255, 63, 0},  {255, 127, 0}, {255, 191, 0}, {255, 255, 0}, {191, 255, 0}, {127, 255, 0}, {63, 255, 0},
      {0, 255, 0},   {0, 255, 63},  {0, 255, 127}, {0, 255, 191}, {0, 255, 255}, {0, 191, 255}, {0, 127, 255}, {0, 63, 255},
      {0, 0, 255},   {63, 0, 255},  {127, 0, 255}, {191, 0, 255}, {255, 0, 255}, {255, 0, 191}, {255, 0, 127}, {255, 0, 63}};
    // Shade of a base component (0, 63, 127, 191, 255) for s = 0..9.
    static const uint8_t kShades[5][10] = {{0, 127, 0, 102, 0, 76, 0, 63, 0, 38},
                                           {63, 159, 51, 127, 38, 95, 31, 79, 19, 47},
                                           {127, 191, 102, 153, 76, 114, 63, 95, 38, 57},
                                           {191, 223, 153, 178, 114, 133, 95, 111, 57, 66},
                                           {255, 255, 204, 204, 153, 153, 127, 127, 76, 76}};
    static const uint8_t kGreys[6] = {51, 91, 132, 173, 214, 255};
    auto pack = [](int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); };
    auto row = [](uint8_t c) { return c == 0 ? 0 : c == 63 ? 1 : c == 127 ? 2 : c == 191 ? 3 : 4; };
    for (int i = 0; i < 10; ++i)
      rgb[static_cast<size_t>(i)] = pack(kFirst[i][0], kFirst[i][1], kFirst[i][2]);
    // Ten shades per hue fill entries 10 to 249. Index 34 means h = 2 and s = 4: hue (255, 127, 0)
    // picks shade rows 4, 2 and 0, so the entry is (153, 76, 0).
    for (int h = 0; h < 24; ++h)
      for (int s = 0; s < 10; ++s)
        rgb[static_cast<size_t>(10 + 10 * h + s)] =
          pack(kShades[row(kHues[h][0])][s], kShades[row(kHues[h][1])][s], kShades[row(kHues[h][2])][s]);
    for (int i = 0; i < 6; ++i)
      rgb[static_cast<size_t>(250 + i)] = pack(kGreys[i], kGreys[i], kGreys[i]);
  }
};

const Palette& palette()
{
  // A function-local static is built on the first call, and C++ guarantees that concurrent first
  // calls build it once.
  static const Palette s_palette;
  return s_palette;
}

[[noreturn]] void invalidInput() { throw QeError(eQeInvalidInput); }
} // namespace

uint32_t PaletteRGB(int index)
{
  if (index < 0 || index > 255)
    return 0;
  return palette().rgb[static_cast<size_t>(index)];
}

int NearestColorIndex(uint8_t red, uint8_t green, uint8_t blue)
{
  const Palette& p = palette();
  int best = 1;
  long bestDistance = -1;
  // Index 0 is skipped because setPaletteIndex reads it as by block. Black therefore gives 18,
  // which is (76, 0, 0), the first entry at the smallest distance, 5776.
  for (int i = 1; i < 256; ++i)
  {
    uint32_t c = p.rgb[static_cast<size_t>(i)];
    long dr = long(c >> 16 & 0xFF) - red;
    long dg = long(c >> 8 & 0xFF) - green;
    long db = long(c & 0xFF) - blue;
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance)
    {
      bestDistance = d;
      best = i;
      if (d == 0)
        break;
    }
  }
  return best;
}

void QeEntityColor::setColorMethod(uint8_t method)
{
  switch (method)
  {
  case kByLayer:
  case kByBlock:
  case kByColor:
  case kNone:
    m_value = uint32_t(method) << 24;
    break;
  case kByACI:
  case kByPen:
  case kLayerFrozen:
    // Keeps the low 16 bits, so an index survives a change among these three methods.
    m_value = (uint32_t(method) << 24) | (m_value & 0xFFFFu);
    break;
  case kForeground:
    // Stored as kByACI with index 7, so colorMethod() reports kByACI after this call, not
    // kForeground.
    m_value = 0xC3000007u;
    break;
  default:
    invalidInput();
  }
}

int QeEntityColor::paletteIndex() const
{
  switch (colorMethod())
  {
  case kByLayer: return 256;
  case kByBlock: return 0;
  case kByColor: return NearestColorIndex(red(), green(), blue());
  case kByACI:
  case kLayerFrozen: return static_cast<int>(m_value & 0xFFFFu);
  case kByPen:
  case kForeground: return 7;
  case kNone: return 257;
  default: return 0;
  }
}

void QeEntityColor::setPaletteIndex(int index)
{
  if (index < 0 || index > 257)
    invalidInput();
  // 0, 256 and 257 select a method instead of a palette entry, mirroring what paletteIndex returns
  // for by block, by layer and none.
  if (index == 0)
    m_value = 0xC1000000u;
  else if (index == 256)
    m_value = 0xC0000000u;
  else if (index == 257)
    m_value = 0xC8000000u;
  else
    m_value = 0xC3000000u | static_cast<uint32_t>(index);
}

void QeEntityColor::setRawColor(uint32_t raw)
{
  uint8_t method = static_cast<uint8_t>(raw >> 24);
  if (method < kByLayer || method > kNone || method == kLayerOff)
    invalidInput();
  // Must run first, because the cases below keep the top byte it writes. For the methods that
  // reach the default case this is the whole result, and the low bits of raw are dropped.
  setColorMethod(method);
  switch (method)
  {
  case kByColor:
    m_value = (m_value & 0xFF000000u) | (raw & 0x00FFFFFFu);
    break;
  case kByACI:
  case kLayerFrozen:
    // Rewrites the whole value: raw 0xC3000100 carries index 256 and ends as 0xC0000000, by layer.
    // A low half above 257 throws.
    setPaletteIndex(static_cast<int>(raw & 0xFFFFu));
    break;
  case kByPen:
    m_value = (m_value & 0xFF000000u) | (raw & 0xFFFFu);
    break;
  default:
    break;
  }
}
