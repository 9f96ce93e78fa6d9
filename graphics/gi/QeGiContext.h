#pragma once
// The context of one draw: the database being drawn (or none), whether the
// draw is for plotting, and the measuring of text.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiTextStyle.h"

class QeDbDatabase;

class QeGiContext {
public:
  virtual ~QeGiContext() = default;
  virtual QeDbDatabase* database() const = 0;
  virtual bool isPlotGeneration() const { return false; }
  virtual bool isBoundaryClipping() const { return false; }

  // Settings; a context over a database answers its header instead.
  virtual std::int32_t defaultLineWeight() const { return 0; }
  virtual double commonLineTypeScale() const { return 1.0; }
  virtual bool fillTrueTypeText() const { return true; }
  virtual std::int32_t textQuality() const { return 50; }
  virtual bool draftTextQuality() const { return false; }
  virtual bool quickTextMode() const { return false; }
  virtual std::int32_t imageQuality() const { return 1; }
  virtual std::int32_t xrefFadePercent() const { return 50; }
  virtual bool textDrawFlag80() const { return false; }
  virtual bool centerVerticalTrueType() const { return false; }

  // Text flags of textExtents: control codes not interpreted, extents
  // that include pen-up moves, the text is one shape number.
  static constexpr std::uint32_t kTextRaw = 0x4;
  static constexpr std::uint32_t kTextPenUps = 0x8;
  static constexpr std::uint32_t kTextShape = 0x10;

  // "simplex.shx" at size 1, width 1, no slant, the least tracking.
  virtual void getDefaultTextStyle(QeGiTextStyle& style) const {
    style = QeGiTextStyle();
    style.setFileNameRaw(QeString(u"simplex.shx"));
    style.textSize = 1.0;
    style.widthFactor = 1.0;
    style.obliquingAngle = 0.0;
    style.tracking = 0.75;
  }

  // The box of a text in the style's units, from the baseline start; with
  // endPosition the point the text advances to. Without fonts every
  // character counts as a cell of the text size times the width factor.
  virtual void textExtents(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags,
                           QeGePoint3d& minPoint, QeGePoint3d& maxPoint, QeGePoint3d* endPosition = nullptr) const {
    (void)flags;
    int count = 0;
    if (text) {
      for (; length < 0 ? text[count] != 0 : count < length; ++count) {
      }
    }
    const double size = style.textSize > 0.0 ? style.textSize : 1.0;
    const double width = count * size * (style.widthFactor > 0.0 ? style.widthFactor : 1.0);
    minPoint = QeGePoint3d(0.0, 0.0, 0.0);
    maxPoint = QeGePoint3d(width, size, 0.0);
    if (endPosition) *endPosition = QeGePoint3d(width, 0.0, 0.0);
  }
  // The box of one shape of the style's shape file.
  virtual void shapeExtents(const QeGiTextStyle& style, std::int32_t shapeNumber, QeGePoint3d& minPoint,
                            QeGePoint3d& maxPoint) const {
    const char16_t one[2] = {static_cast<char16_t>(shapeNumber), 0};
    textExtents(style, one, 1, kTextRaw | kTextShape, minPoint, maxPoint);
  }
};
