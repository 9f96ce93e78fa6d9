#pragma once
// Helices ("HELIX"): a spline whose curve a spiral's parameters can make
// again. A file's spline data is kept as it is; a transform rebuilds it.

#include <cstdint>

#include "database/entities/curves/QeDbSpline.h"

class QeDbHelixImpl : public QeDbSplineImpl {
public:
  // The spline through eight fit points a turn; nothing changes for a
  // helix of no turns or parameters not read.
  void createSpline();
  // R13 and R14 DXF files get a spline of the same curve in its place.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  std::int32_t m_majorRelease = 27;
  std::int32_t m_maintenanceRelease = 1;
  QeGePoint3d m_axisBase;
  QeGePoint3d m_startPoint;
  QeGeVector3d m_axisVector{0.0, 0.0, 1.0};
  double m_radius = 1.0;
  double m_turns = 1.0;
  double m_turnHeight = 1.0;
  std::uint8_t m_constrainType = 0;
  // Bit 0 counter-clockwise, bit 1 the parameters are valid.
  std::uint32_t m_helixFlags = 1;
};

class QeDbHelix : public QeDbSpline {
  QE_RX_DECLARE_MEMBERS(QeDbHelix)
public:
  ~QeDbHelix() override;
  static QeSmartPtr<QeDbHelix> createObject();

  QeDbHelixImpl* helixImpl() const { return static_cast<QeDbHelixImpl*>(impl()); }

  // eQeCannotScaleNonUniformly for a matrix that is not uniformly scaled and orthogonal.
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // One spline of the same curve.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& helixDwgFieldList();
  static const QeDbFieldStepList& helixDxfFieldList();

protected:
  explicit QeDbHelix(QeDbObjectImpl* impl);
};

using QeDbHelixPtr = QeSmartPtr<QeDbHelix>;
