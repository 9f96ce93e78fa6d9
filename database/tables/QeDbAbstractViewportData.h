#pragma once
// The viewport settings that viewport entities, viewport table records and
// view table records share, in one shape: the view protocol extended by the
// drafting aids and the attached graphics view, attached to each of those
// classes. Also the guarded division of viewport scales.

#include <cstdint>

#include "database/layouts/QeDbAbstractView.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeVector2d.h"
#include "kernel/QeRxObject.h"

class QeGsView;

class QeDbAbstractViewportData : public QeAbstractViewPE {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractViewportData)
public:
  virtual bool isUcsSavedWithViewport(const QeRxObject* vp) const = 0;
  virtual void setUcsPerViewport(QeRxObject* vp, bool on) const = 0;
  virtual bool isUcsFollowModeOn(const QeRxObject* vp) const = 0;
  virtual void setUcsFollowModeOn(QeRxObject* vp, bool on) const = 0;
  virtual bool iconEnabled(const QeRxObject* vp) const = 0;
  virtual void setIconEnabled(QeRxObject* vp, bool on) const = 0;
  virtual bool iconAtOrigin(const QeRxObject* vp) const = 0;
  virtual void setIconAtOrigin(QeRxObject* vp, bool on) const = 0;
  virtual std::uint16_t circleSides(const QeRxObject* vp) const = 0;
  virtual void setCircleSides(QeRxObject* vp, std::uint16_t sides) const = 0;
  virtual bool isSnapOn(const QeRxObject* vp) const = 0;
  virtual void setSnapOn(QeRxObject* vp, bool on) const = 0;
  virtual bool isSnapIsometric(const QeRxObject* vp) const = 0;
  virtual void setSnapIsometric(QeRxObject* vp, bool on) const = 0;
  virtual double snapAngle(const QeRxObject* vp) const = 0;
  virtual void setSnapAngle(QeRxObject* vp, double angle) const = 0;
  virtual QeGePoint2d snapBase(const QeRxObject* vp) const = 0;
  virtual void setSnapBase(QeRxObject* vp, const QeGePoint2d& base) const = 0;
  virtual QeGeVector2d snapIncrement(const QeRxObject* vp) const = 0;
  virtual void setSnapIncrement(QeRxObject* vp, const QeGeVector2d& increment) const = 0;
  virtual std::uint16_t snapPair(const QeRxObject* vp) const = 0;
  virtual void setSnapPair(QeRxObject* vp, std::uint16_t plane) const = 0;
  virtual bool isGridOn(const QeRxObject* vp) const = 0;
  virtual void setGridOn(QeRxObject* vp, bool on) const = 0;
  virtual QeGeVector2d gridIncrement(const QeRxObject* vp) const = 0;
  virtual void setGridIncrement(QeRxObject* vp, const QeGeVector2d& increment) const = 0;
  virtual bool isGridBoundToLimits(const QeRxObject* vp) const = 0;
  virtual void setGridBoundToLimits(QeRxObject* vp, bool on) const = 0;
  virtual bool isGridAdaptive(const QeRxObject* vp) const = 0;
  virtual void setGridAdaptive(QeRxObject* vp, bool on) const = 0;
  virtual bool isGridSubdivisionRestricted(const QeRxObject* vp) const = 0;
  virtual void setGridSubdivisionRestricted(QeRxObject* vp, bool on) const = 0;
  virtual bool isGridFollow(const QeRxObject* vp) const = 0;
  virtual void setGridFollow(QeRxObject* vp, bool on) const = 0;
  virtual std::uint16_t gridMajor(const QeRxObject* vp) const = 0;
  virtual void setGridMajor(QeRxObject* vp, std::uint16_t frequency) const = 0;
  // The graphics view that shows the object, kept in memory only; the
  // setter needs read access alone.
  virtual QeGsView* gsView(const QeRxObject* vp) const { return nullptr; }
  virtual void setGsView(QeRxObject* vp, QeGsView* view) const {}

  // Copies the eighteen settings of the source (through its own extension)
  // to the target (through this one). A source without the extension raises
  // QeError_NotThatKindOfClass and leaves the target as it was; a null
  // source raises eQeInvalidInput.
  void copyViewportSettings(QeRxObject* target, const QeRxObject* source) const;

  // The protocol of an object; QeError_NotThatKindOfClass naming both
  // classes when it has none.
  static QeDbAbstractViewportData* of(const QeRxObject* object);
};

// a / b, or +-1e300 when the quotient would not fit (b = 0 counts as
// positive); 0 when a is 0.
double safeDivide(double a, double b);

// Registers the protocol (and the view protocol under it) for code that
// runs without the database module; counted, the last uninit removes what
// the first init registered.
void qedbAbstractViewportDataInitClasses();
void qedbAbstractViewportDataUninitClasses();
