#pragma once
// How finely the renderer tessellates: one record for the whole program,
// copied by value into every shaded pass and into the render cache, whose
// validity test compares it field by field. The modeler object knows three
// of its fields by other names: normalTolerance is its surface-deviation
// level, linesPerKnotSpan its second count and reservedFlag the byte that
// permits setDeviation.

#include <cstdint>

struct QeBrepRenderSettings {
  // Carried, copied and compared by the cache test; nothing reads it.
  std::int32_t reservedCount = 10000;
  // Model units; 0 sets no limit.
  double maxEdgeLength = 0.0;
  // Degrees.
  double normalTolerance = 15.0;
  // Carried, copied and compared like reservedCount.
  double reservedLength1 = 0.0;
  double reservedLength2 = 0.0;
  // Grid lines per knot span of NURBS faces (below 0 counts as 0).
  std::int16_t linesPerKnotSpan = 2;
  // 0: a curve samples itself; n: at least 6 uniform samples.
  std::int32_t edgeSampleCount = 0;
  // Carried and copied; not compared. The renderer never reads it; the
  // modeler object's setDeviation works only while it is set.
  std::uint8_t reservedFlag = 0;
  // Set: NURBS faces find parameters by the surface's general lookup;
  // clear: by the closest point.
  std::uint8_t nurbsGeneralParamLookup = 0;

  // What the render cache compares: everything but reservedFlag and the
  // lookup flag.
  bool sameTessellation(const QeBrepRenderSettings& other) const;
};

// The program's record, which every renderer the modeler makes points at.
QeBrepRenderSettings* qeBrepProgramSettings();
// Copies of the program's record out and in; a null source is ignored.
void qeBrepGetRenderSettings(QeBrepRenderSettings& out);
void qeBrepSetRenderSettings(const QeBrepRenderSettings* settings);
