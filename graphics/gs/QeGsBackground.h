#pragma once
// The background of a view: solid, gradient, image, ground plane or sky,
// drawn over the view's whole visible rectangle behind everything else,
// into an output object that takes polygons in device coordinates.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gs/QeGsTraits.h"
#include "kernel/QeRxObject.h"

class QeGsViewImpl;
class QeGiBaseVectorizerImpl;
class QeGiContext;

// What a device offers to draw a background straight into.
class QeGsBackgroundOutput {
public:
  enum Flags : std::uint32_t { kOneColorPolygons = 0x20, kVertexColorPolygons = 0x40, kImages = 0x80 };
  virtual ~QeGsBackgroundOutput() = default;
  virtual std::uint32_t backgroundFlags() const = 0;
  virtual void polygon(int count, const QeGePoint3d* points, const QeEntityColor& color) = 0;
  virtual void polygon(int count, const QeGePoint3d* points, const QeEntityColor* colors) = 0;
  // The image stretched over the four corners, repeated in columns and
  // rows across them.
  virtual void image(const QeGePoint3d corners[4], const QeGiRasterImage& image, int columns, int rows) {
    (void)corners;
    (void)image;
    (void)columns;
    (void)rows;
  }
  // The same for an image not fitted to the view: where it is drawn as
  // geometry, each piece starts on a whole device pixel.
  virtual void imageOnPixels(const QeGePoint3d corners[4], const QeGiRasterImage& image, int columns, int rows) {
    this->image(corners, image, columns, rows);
  }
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

// A picture behind the view: fitted to it (widened to keep its aspect when
// asked), or at its own size about the view's centre, offset in device
// pixels and scaled, alone or tiled over the view. Loaded on the first
// display; a load that fails draws nothing and is tried again.
class QeGsImageBackground : public QeGsBackground {
public:
  int backgroundKindIndex() const override { return kImage; }
  void display(const QeGsViewImpl& view, const QeGiBackgroundTraitsImpl& data, QeGsBackgroundOutput* output,
               QeGiBaseVectorizerImpl* vectorizer = nullptr) const override;

protected:
  // Through the loader, on behalf of the drawing context (null for none).
  virtual QeGiRasterImagePtr loadImage(const QeString& fileName, const QeGiContext* context) const;

private:
  mutable QeGiRasterImagePtr m_image;
};

// The view's visible rectangle in device coordinates, the first corner
// repeated at the end.
void qegsViewDeviceRectangle(const QeGsViewImpl& view, QeGePoint3d points[5]);

// The background of a kind index (0 to 4), made through its registered
// class; none for any other index. A class that makes something else
// raises eQeNotThatKindOfClass; one not registered, eQeNotInitializedYet.
QeGsBackgroundPtr qegsCreateBackground(int kindIndex);
// The creation function of a background class by name; null for a name
// that is no background's.
QeRxObjectPtr (*qegsBackgroundCreator(const char16_t* className))();
// The kind index of a background drawable's kind (5, 6, 7, 8, 11); -1 else.
int qegsBackgroundKindIndex(int drawableKind);
