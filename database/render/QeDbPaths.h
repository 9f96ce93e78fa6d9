#pragma once
// The paths of a drawing's scene: the motion path ("ACDBMOTIONPATH"), kept
// and filed only, and the named paths, whose geometry is a curve: the curve
// path ("ACDBCURVEPATH") converts the curve entity it names, the point path
// ("ACDBPOINTPATH") is a segment of zero length at its point.

#include <cstdint>
#include <memory>

#include "database/core/QeDbObject.h"
#include "geometry/QeGePoint3d.h"

class QeGeCurve3d;

class QeDbMotionPathImpl : public QeDbObjectImpl {
public:
  QeDbObjectId firstObjectId;
  QeDbObjectId secondObjectId;
  QeDbObjectId thirdObjectId;
  std::int32_t firstValue = 30;
  std::int32_t secondValue = 30;
  bool flag = false;
};

class QeDbMotionPath : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbMotionPath)
public:
  static QeSmartPtr<QeDbMotionPath> createObject();
  QeDbMotionPathImpl* pathImpl() const { return static_cast<QeDbMotionPathImpl*>(impl()); }

  // A class version other than 1 stops the read with eQeMakeMeProxy (kept as a proxy).
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  // eQeInvalidGroupCode when the data do not start with 90, eQeMakeMeProxy for
  // another class version.
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbMotionPath(QeDbObjectImpl* impl);
};

class QeDbNamedPathImpl : public QeDbObjectImpl {
public:
  virtual bool isPointPath() const = 0;
  // 0 and a new curve, or eQeNotApplicable.
  virtual int geometry(std::unique_ptr<QeGeCurve3d>& curve) const = 0;
};

class QeDbNamedPath : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbNamedPath)
public:
  QeDbNamedPathImpl* namedImpl() const { return static_cast<QeDbNamedPathImpl*>(impl()); }
  int geometry(std::unique_ptr<QeGeCurve3d>& curve) const;

protected:
  explicit QeDbNamedPath(QeDbObjectImpl* impl);
};

class QeDbCurvePathImpl : public QeDbNamedPathImpl {
public:
  bool isPointPath() const override { return false; }
  // Lines, arcs, circles, ellipses, lightweight and 3D polylines (straight
  // through their vertices) and splines.
  int geometry(std::unique_ptr<QeGeCurve3d>& curve) const override;
  QeDbObjectId entityId;
};

class QeDbCurvePath : public QeDbNamedPath {
  QE_RX_DECLARE_MEMBERS(QeDbCurvePath)
public:
  static QeSmartPtr<QeDbCurvePath> createObject();
  QeDbCurvePathImpl* curveImpl() const { return static_cast<QeDbCurvePathImpl*>(impl()); }
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbCurvePath(QeDbObjectImpl* impl);
};

class QeDbPointPathImpl : public QeDbNamedPathImpl {
public:
  bool isPointPath() const override { return true; }
  int geometry(std::unique_ptr<QeGeCurve3d>& curve) const override;
  QeGePoint3d point{0.0, 0.0, 0.0};
};

class QeDbPointPath : public QeDbNamedPath {
  QE_RX_DECLARE_MEMBERS(QeDbPointPath)
public:
  static QeSmartPtr<QeDbPointPath> createObject();
  QeDbPointPathImpl* pointImpl() const { return static_cast<QeDbPointPathImpl*>(impl()); }
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbPointPath(QeDbObjectImpl* impl);
};

void qedbPathsInitClasses();
void qedbPathsUninitClasses();
