/*
 * Copies viewport settings between objects of possibly different classes, divides with a bounded
 * result, and registers the protocol classes. The copy reads through the source's own extension
 * and writes through the one it is called on, so neither side needs to know the other's class.
 * Registration is counted and remembers which classes it added itself.
 */
#include "database/tables/QeDbAbstractViewportData.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QeDbAbstractViewportData* QeDbAbstractViewportData::of(const QeRxObject* object) {
  auto* data = dynamic_cast<QeDbAbstractViewportData*>(QeAbstractViewPE::of(object));
  if (!data) QeThrowNotThatKindOfClass(object->classDescriptor(), desc());
  return data;
}

QEDB_DEFINE_MEMBERS(QeDbAbstractViewportData, QeAbstractViewPE, u"QeDbAbstractViewportData", QE_RX_NO_CONS)

void QeDbAbstractViewportData::copyViewportSettings(QeRxObject* target, const QeRxObject* source) const {
  if (!target || !source) throw QeError(eQeInvalidInput);
  QeRxObject* found = source->queryProtocol(desc());
  if (!found) QeThrowNotThatKindOfClass(source->classDescriptor(), desc());
  // The pointer from queryProtocol is adopted, not referenced again, so it is released on every
  // way out, the throw below included.
  QeSmartPtr<QeRxObject> hold(found, kQeAdoptRef);
  auto* from = dynamic_cast<QeDbAbstractViewportData*>(found);
  if (!from) QeThrowNotThatKindOfClass(source->classDescriptor(), desc());
  setUcsPerViewport(target, from->isUcsSavedWithViewport(source));
  setUcsFollowModeOn(target, from->isUcsFollowModeOn(source));
  setIconEnabled(target, from->iconEnabled(source));
  setIconAtOrigin(target, from->iconAtOrigin(source));
  setCircleSides(target, from->circleSides(source));
  setSnapOn(target, from->isSnapOn(source));
  setSnapIsometric(target, from->isSnapIsometric(source));
  setSnapAngle(target, from->snapAngle(source));
  setSnapBase(target, from->snapBase(source));
  setSnapIncrement(target, from->snapIncrement(source));
  setSnapPair(target, from->snapPair(source));
  setGridOn(target, from->isGridOn(source));
  setGridIncrement(target, from->gridIncrement(source));
  setGridBoundToLimits(target, from->isGridBoundToLimits(source));
  setGridAdaptive(target, from->isGridAdaptive(source));
  setGridSubdivisionRestricted(target, from->isGridSubdivisionRestricted(source));
  setGridFollow(target, from->isGridFollow(source));
  setGridMajor(target, from->gridMajor(source));
}

double safeDivide(double a, double b) {
  if (a == 0.0) return 0.0;
  if (b != 0.0) {
    int ea = 0;
    int eb = 0;
    std::frexp(a, &ea);
    std::frexp(b, &eb);
    // The exponent gap keeps the quotient below 2^997, about 1.3e300, without first risking an
    // overflow. For 1 / 1e-300 the exponents are 1 and -996, a gap of 997, so 1e300 is returned
    // and nothing is divided.
    if (ea - eb < 997) return a / b;
  }
  const bool aNegative = a < 0.0;
  const bool bNegative = b < 0.0;
  return aNegative == bNegative ? 1e300 : -1e300;
}

namespace {
int g_registrations = 0;
bool g_ownView = false;
bool g_ownData = false;
}  // namespace

void qedbAbstractViewportDataInitClasses() {
  if (g_registrations++ != 0) return;
  // The base class comes first. A class found registered already is not marked as owned here.
  if (!QeAbstractViewPE::desc()) {
    QeAbstractViewPE::rxInit();
    g_ownView = true;
  }
  if (!QeDbAbstractViewportData::desc()) {
    QeDbAbstractViewportData::rxInit();
    g_ownData = true;
  }
}

void qedbAbstractViewportDataUninitClasses() {
  // A surplus uninit does nothing. The derived class goes before its base.
  if (g_registrations == 0 || --g_registrations > 0) return;
  if (g_ownData) QeDbAbstractViewportData::rxUninit();
  if (g_ownView) QeAbstractViewPE::rxUninit();
  g_ownData = g_ownView = false;
}
