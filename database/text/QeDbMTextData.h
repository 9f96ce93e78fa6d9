#pragma once

// The layout block of multiline text: what a layout reads (frame, height,
// contents, attachment, flow) and what it writes back (actual size, line
// metrics, column count). The entity keeps it as a base; layouts for one
// scale or view copy it whole.

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeString.h"

#include <cstdint>

// An object whose transform turns the text to face the screen.
class QeMTextViewObject
{
public:
  virtual ~QeMTextViewObject() = default;
  virtual QeGeMatrix3d viewTransform() const = 0;
};

struct QeMTextRendererData
{
  double referenceWidth = 0.0;
  double definedHeight = 0.0;
  double textHeight = 0.0;
  double lineSpacingFactor = 1.0;
  QeGePoint3d location;
  QeGeVector3d direction = QeGeVector3d(1.0, 0.0, 0.0);
  QeGeVector3d normal = QeGeVector3d(0.0, 0.0, 1.0);
  QeString contents;
  QeAnsiString ansiContents;
  double actualHeight = 0.0;
  double actualWidth = 0.0;
  // 1 at least, 2 exactly.
  std::int16_t lineSpacingStyle = 1;
  // 1..9: rows top, middle, bottom; columns left, centre, right.
  std::uint8_t attachment = 1;
  // 1, 2 horizontal; 3, 4 vertical; 5 by style.
  std::uint8_t flowDirection = 1;
  std::uint8_t fieldText = 0;
  std::int32_t lastColumnCount = 1;
  std::uint8_t verticalLayout = 0;
  std::uint8_t tableCell = 0;
  double firstLineAscent = 0.0;
  double lastLineDescent = 0.0;
  // Not owned.
  const QeMTextViewObject* viewObject = nullptr;

  // Reactive and multiline text share the rule: 0, 3 and 4 run down, 5 and
  // above as the style says.
  bool runsDownwards(bool styleVertical) const {
    const unsigned flow = flowDirection;
    return flow == 0 || flow == 3 || flow == 4 || (flow >= 5 && styleVertical);
  }
  double contentsChecksum = 0.0;
};
