#pragma once
// What a viewport shows behind the model: one colour, a gradient, an image,
// a ground plane with sky and underground colours, or the sky of a sun.
// Views and viewports name a background by id. Records are read in order:
// a group out of sequence stops the read with eQeBadDxfSequence. A sky
// background without a sun is an error of the audit, which removes it.

#include "database/core/QeDbObject.h"
#include "database/core/QeDbDrawable.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeString.h"

class QeDbDescribedFields;

class QeDbBackground : public QeDbObject, public QeDbDrawable {
  QE_RX_DECLARE_MEMBERS(QeDbBackground)
public:
  // The kind the graphics system chooses the traits class by (5 solid, 6
  // gradient, 7 image, 8 ground plane, 11 sky).
  int drawableKind() const override = 0;
  QeOpaqueId drawableId() const override { return objectId(); }

protected:
  explicit QeDbBackground(QeDbObjectImpl* impl);
};

class QeDbSolidBackgroundImpl : public QeDbObjectImpl {
public:
  QeEntityColor color{0xC2000000u};
};

class QeDbGradientBackgroundImpl : public QeDbObjectImpl {
public:
  QeEntityColor colorTop{0xC2000000u}, colorMiddle{0xC2000000u}, colorBottom{0xC2000000u};
  double horizon = 0.0, height = 0.0, rotation = 0.0;
};

class QeDbImageBackgroundImpl : public QeDbObjectImpl {
public:
  QeString imageFileName;
  bool fitToScreen = false, maintainAspectRatio = false, useTiling = false;
  double xOffset = 0.0, yOffset = 0.0, xScale = 1.0, yScale = 1.0;
};

class QeDbGroundPlaneBackgroundImpl : public QeDbObjectImpl {
public:
  QeEntityColor colorSkyZenith{0xC2000000u}, colorSkyHorizon{0xC2000000u}, colorUndergroundHorizon{0xC2000000u},
      colorUndergroundAzimuth{0xC2000000u}, colorGroundPlaneNear{0xC2000000u}, colorGroundPlaneFar{0xC2000000u};
};

class QeDbSkyBackgroundImpl : public QeDbObjectImpl {
public:
  QeDbObjectId sunId;
};

#define QEDB_BACKGROUND_MEMBERS(Class, Impl, getter)                        \
  QE_RX_DECLARE_MEMBERS(Class)                                             \
public:                                                                    \
  static QeSmartPtr<Class> createObject();                                 \
  static const QeDbDescribedFields& fields();                              \
  Impl* getter() const { return static_cast<Impl*>(impl()); }              \
  int drawableKind() const override;                                       \
  /* Fills background traits of its own kind; always answers 0. */         \
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override; \
                                                                           \
protected:                                                                 \
  explicit Class(QeDbObjectImpl* impl);                                    \
                                                                           \
public:

class QeDbSolidBackground : public QeDbBackground {
  QEDB_BACKGROUND_MEMBERS(QeDbSolidBackground, QeDbSolidBackgroundImpl, solidImpl)
};

class QeDbGradientBackground : public QeDbBackground {
  QEDB_BACKGROUND_MEMBERS(QeDbGradientBackground, QeDbGradientBackgroundImpl, gradientImpl)
};

class QeDbImageBackground : public QeDbBackground {
  QEDB_BACKGROUND_MEMBERS(QeDbImageBackground, QeDbImageBackgroundImpl, imageImpl)
};

class QeDbGroundPlaneBackground : public QeDbBackground {
  QEDB_BACKGROUND_MEMBERS(QeDbGroundPlaneBackground, QeDbGroundPlaneBackgroundImpl, groundPlaneImpl)
};

class QeDbSkyBackground : public QeDbBackground {
  QEDB_BACKGROUND_MEMBERS(QeDbSkyBackground, QeDbSkyBackgroundImpl, skyImpl)
  // A sky without a sun is reported ("Object Id", "Invalid", "Removed") and
  // erased when the audit fixes errors.
  void audit(QeAuditInfo* auditInfo) override;
};

#undef QEDB_BACKGROUND_MEMBERS

void qedbBackgroundsInitClasses();
void qedbBackgroundsUninitClasses();
