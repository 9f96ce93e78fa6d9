#pragma once
// Regions, 3D solids and bodies: their geometry belongs to a solid
// modeller this engine does not carry. They keep the modeller's data as the
// file held it, unread, give it back unchanged, and answer the geometric
// operations with the modeller's absence.

#include <vector>

#include "database/core/QeDbPlaceholderData.h"
#include "database/entities/QeDbEntity.h"

class QeDbModelerGeometryImpl : public QeDbEntityImpl {
public:
  // The modeller's own data (DWG bits and references, DXF groups).
  QeDbPlaceholderData m_modelerData;
};

class QeDbModelerEntity : public QeDbEntity {
public:
  QeDbModelerGeometryImpl* modelerImpl() const { return static_cast<QeDbModelerGeometryImpl*>(impl()); }
  const QeDbPlaceholderData& modelerData() const;

  // Drawn by the modeller; without one nothing is drawn.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  // Combines another object's geometry into this one (the modeller's work):
  // 5 "Invalid input" for no other object.
  int booleanOper(int operation, QeDbModelerEntity* other);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  // Nothing for release 12 and older.
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbModelerEntity(QeDbObjectImpl* impl);
};

class QeDbRegion : public QeDbModelerEntity {
  QE_RX_DECLARE_MEMBERS(QeDbRegion)
public:
  ~QeDbRegion() override;
  static QeSmartPtr<QeDbRegion> createObject();
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  // The plane's normal; (0, 0, 1) and the failure when there is no plane.
  int normal(QeGeVector3d& normal) const;

protected:
  explicit QeDbRegion(QeDbObjectImpl* impl);
};

class QeDb3dSolid : public QeDbModelerEntity {
  QE_RX_DECLARE_MEMBERS(QeDb3dSolid)
public:
  ~QeDb3dSolid() override;
  static QeSmartPtr<QeDb3dSolid> createObject();

protected:
  explicit QeDb3dSolid(QeDbObjectImpl* impl);
};

class QeDbBody : public QeDbModelerEntity {
  QE_RX_DECLARE_MEMBERS(QeDbBody)
public:
  ~QeDbBody() override;
  static QeSmartPtr<QeDbBody> createObject();

protected:
  explicit QeDbBody(QeDbObjectImpl* impl);
};

using QeDbRegionPtr = QeSmartPtr<QeDbRegion>;
using QeDb3dSolidPtr = QeSmartPtr<QeDb3dSolid>;
using QeDbBodyPtr = QeSmartPtr<QeDbBody>;
