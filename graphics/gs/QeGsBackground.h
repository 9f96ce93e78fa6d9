#pragma once
// The background of a view: solid, gradient, image, ground plane or sky,
// drawn over the view's whole visible rectangle behind everything else,
// into an output object that takes polygons in device coordinates.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "graphics/gs/QeGsTraits.h"
#include "kernel/QeRxObject.h"

class QeGsViewImpl;
class QeGiBaseVectorizerImpl;

// What a device offers to draw a background straight into.
class QeGsBackgroundOutput {
public:
  enum Flags : std::uint32_t { kOneColorPolygons = 0x20, kVertexColorPolygons = 0x40, kImages = 0x80 };
  virtual ~QeGsBackgroundOutput() = default;
  virtual std::uint32_t backgroundFlags() const = 0;
  virtual void polygon(int count, const QeGePoint3d* points, const QeEntityColor& color) = 0;
  virtual void polygon(int count, const QeGePoint3d* points, const QeEntityColor* colors) = 0;
};

class QeGsBackground : public QeRxObject {
public:
  enum KindIndex { kSolid = 0, kGradient = 1, kImage = 2, kGroundPlane = 3, kSky = 4 };
  virtual int backgroundKindIndex() const = 0;
  // Draws the data's background over the view's rectangle; the vectorizer,
  // when given, records that the drawing depends on the render mode.
  virtual void display(const QeGsViewImpl& view, const QeGiBackgroundTraitsImpl& data, QeGsBackgroundOutput* output,
                       QeGiBaseVectorizerImpl* vectorizer = nullptr) const = 0;
};
using QeGsBackgroundPtr = QeSmartPtr<QeGsBackground>;

// The view's visible rectangle in device coordinates, the first corner
// repeated at the end.
void qegsViewDeviceRectangle(const QeGsViewImpl& view, QeGePoint3d points[5]);

// The background of a kind index (0 to 4); none for any other.
QeGsBackgroundPtr qegsCreateBackground(int kindIndex);
// The kind index of a background drawable's kind (5, 6, 7, 8, 11); -1 else.
int qegsBackgroundKindIndex(int drawableKind);
