#pragma once

#include <cstdint>

// What the plot generator reads of a plot style; the defaults take every
// property from the object. Linetype: an index into the plot-style
// linetypes, 0 and 31 none; fill style 65 to 72 a fill pattern; end and
// join styles the cap and join codes of the plot generator.
struct QeGiPlotStyleData {
  std::uint16_t colorMethod = 0xC2;
  std::uint8_t red = 255, green = 255, blue = 255;
  bool dithering = false;
  bool grayscale = false;
  bool adaptiveLinetype = false;
  std::int32_t screening = 100;
  std::int16_t physicalPen = -1;
  std::int16_t virtualPen = -1;
  std::int32_t linetype = 31;
  std::int32_t fillStyle = 73;
  std::int32_t lineEndStyle = 4;
  std::int32_t lineJoinStyle = 5;
  double linetypePatternSize = 0.0;
  double lineweight = -1.0;
};
