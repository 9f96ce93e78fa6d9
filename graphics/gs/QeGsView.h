#pragma once
// What the database asks of a graphics device and its views: a device
// holds views in drawing order; a view shows drawables of a model through a
// camera, in a rectangle of the device given in normalised coordinates.

#include <cstdint>

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeRxObject.h"

class QeGiDrawable;
class QeGsModel;

class QeGsView {
public:
  enum Projection { kParallel = 0, kPerspective = 1 };
  virtual ~QeGsView() = default;

  virtual void setView(const QeGePoint3d& position, const QeGePoint3d& target, const QeGeVector3d& upVector,
                       double fieldWidth, double fieldHeight, Projection projection = kParallel) = 0;
  virtual QeGePoint3d position() const = 0;
  virtual QeGePoint3d target() const = 0;
  virtual QeGeVector3d upVector() const = 0;
  virtual double fieldWidth() const = 0;
  virtual double fieldHeight() const = 0;
  virtual bool isPerspective() const = 0;
  // The rectangle of the device the view fills, 0..1 on both axes.
  virtual void setViewport(const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) = 0;
  virtual void getViewport(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const = 0;
  virtual bool add(QeGiDrawable* drawable, QeGsModel* model) = 0;
  virtual void eraseAll() = 0;
  virtual bool isVisible() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
};

class QeGsDevice {
public:
  virtual ~QeGsDevice() = default;
  // A new view the device does not hold yet; the caller adds it.
  virtual QeGsView* createView() = 0;
  virtual void add(QeGsView* view) = 0;
  virtual bool erase(QeGsView* view) = 0;
  virtual int numViews() const = 0;
  virtual QeGsView* viewAt(int index) const = 0;
  virtual void update() = 0;
  // Whether the device draws the given model; a plain device draws any.
  virtual bool isModelCompatible(const QeGsModel* model) const {
    (void)model;
    return true;
  }
  // The view at the index off the device; false for an index it has not.
  virtual bool eraseView(int index) {
    QeGsView* view = index >= 0 && index < numViews() ? viewAt(index) : nullptr;
    return view && erase(view);
  }
  virtual void eraseAllViews() {
    for (int i = numViews(); i-- > 0;) eraseView(i);
  }
  // The device's window now has this rectangle (left, bottom, right, top).
  virtual void onSize(const std::int32_t rect[4]) { (void)rect; }
  // The same from a rectangle of doubles: each side rounded half away from
  // zero and held to the 32-bit range.
  void onSize(const double rect[4]) {
    std::int32_t sides[4];
    QeRectToInt(rect, sides);
    onSize(sides);
  }
};
