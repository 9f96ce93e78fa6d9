#pragma once
// The 3D face ("3DFACE"): a triangle or quadrilateral of four world corners,
// each of its edges visible or invisible. No normal, no thickness.

#include <cstdint>

#include "database/entities/QeDbEntity.h"

struct QeDbFieldStepList;

class QeDbFaceImpl : public QeDbEntityImpl {
public:
  QeGePoint3d m_corners[4];
  // Bit i set: edge i (corner i to corner i + 1, the last back to 0) invisible.
  std::uint8_t m_invisibleEdges = 0;
};

class QeDbFace : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbFace)
public:
  ~QeDbFace() override;
  static QeSmartPtr<QeDbFace> createObject();

  QeDbFaceImpl* faceImpl() const { return static_cast<QeDbFaceImpl*>(impl()); }

  // The index operations raise eQeInvalidIndex above 3, before anything changes.
  QeGePoint3d getVertexAt(std::uint16_t index) const;
  void setVertexAt(std::uint16_t index, const QeGePoint3d& point);
  bool isEdgeVisibleAt(std::uint16_t index) const;
  void makeEdgeVisibleAt(std::uint16_t index);
  void makeEdgeInvisibleAt(std::uint16_t index);

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // Edges (type 2) and vertices (type 3) 1 to 4; eQeInvalidInput otherwise.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;

protected:
  explicit QeDbFace(QeDbObjectImpl* impl);
};

using QeDbFacePtr = QeSmartPtr<QeDbFace>;
