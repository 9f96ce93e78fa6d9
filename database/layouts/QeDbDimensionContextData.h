#pragma once
// Per-scale data of annotative dimensions (block, text placement, arrow
// flips, fit variables and the definition points that move with the
// scale) and of leaders (vertices and offsets).

#include <vector>

#include "database/layouts/QeDbObjectContextData.h"

class QeDbDimensionObjectContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  QeDbObjectId m_blockId;
  bool m_flagA = false;
  bool m_defaultTextPosition = false;
  bool m_dimsoxd = false;
  bool m_dimtofl = false;
  bool m_dimtix = false;
  bool m_flagB = false;
  bool m_secondArrowFlipped = false;
  bool m_firstArrowFlipped = false;
  QeGePoint2d m_textLocation;
  double m_textRotation = 0.0;
  std::int16_t m_dimatfit = 0;
  std::int16_t m_dimtmove = 0;
  std::uint8_t m_overrides = 0;
  // The points of the kinds of dimension (unused ones stay at the origin).
  QeGePoint3d m_point1;
  QeGePoint3d m_point2;
  QeGePoint3d m_point3;
  // The block of a dimension outside any drawing at this scale: made by
  // the first rebuild, reused by the next ones, never filed.
  QeDbObjectPtr m_inMemoryBlock;
};

// Override bits: which dimension variables a data set overrides.
namespace QeDbDimContextOverride {
inline constexpr std::uint8_t kDimtofl = 1;
inline constexpr std::uint8_t kDimsoxd = 2;
inline constexpr std::uint8_t kDimatfit = 4;
inline constexpr std::uint8_t kDimtix = 8;
inline constexpr std::uint8_t kDimtmove = 16;
}  // namespace QeDbDimContextOverride

class QeDbDimensionObjectContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbDimensionObjectContextData)
public:
  QeDbDimensionObjectContextDataImpl* dimImpl() const {
    return static_cast<QeDbDimensionObjectContextDataImpl*>(impl());
  }
  QeDbObjectId blockId() const;
  void setBlockId(const QeDbObjectId& id);
  QeDbObjectPtr inMemoryBlock() const;
  void setInMemoryBlock(QeDbObject* block);
  QeDbObjectPtr blockObject() const { return inMemoryBlock(); }
  void setBlockObject(QeDbObject* block) { setInMemoryBlock(block); }
  bool hasOverride(std::uint8_t mask) const;
  void setOverride(std::uint8_t mask, bool on);
  std::int16_t dimatfit() const;
  void setDimatfit(std::int16_t value);
  std::int16_t dimtmove() const;
  void setDimtmove(std::int16_t value);
  bool dimtofl() const;
  // Also sets or clears the DIMTOFL override bit.
  void setDimtofl(bool value);
  bool dimtix() const;
  void setDimtix(bool value);
  bool dimsoxd() const;
  void setDimsoxd(bool value);
  bool defaultTextPosition() const;
  void setDefaultTextPosition(bool value);
  QeGePoint2d textLocation() const;
  void setTextLocation(const QeGePoint2d& location);
  double textRotation() const;
  void setTextRotation(double rotation);
  bool firstArrowFlipped() const;
  void setFirstArrowFlipped(bool value);
  bool secondArrowFlipped() const;
  void setSecondArrowFlipped(bool value);
  // The text location as the point (x, y, 0) and the points of the kind;
  // the diametric kind keeps its text location.
  void transformBy(const QeGeMatrix3d& matrix);
  QeGePoint3d firstPoint() const;
  void setFirstPoint(const QeGePoint3d& point);
  QeGePoint3d auxPoint() const;
  void setAuxPoint(const QeGePoint3d& point);
  QeGePoint3d thirdPoint() const;

  const QeDbFieldStepList* ownDwgFields() const override;
  const QeDbFieldStepList* ownDxfFields() const override;
  // How many points the kind files (0 to 3), and the marker of each point
  // past the first for the large radial kind.
  virtual int pointCount() const { return 0; }
  // The block, text placement, arrow flips and the five variables the
  // dimension overrides (any dimension), then the kind's points (its own
  // kinds of dimension only).
  void copyFromEntity(const QeDbEntity* entity) override;
  void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const override;

protected:
  explicit QeDbDimensionObjectContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

#define QEDB_DIM_CONTEXT_CLASS(Name, Base, Points)                              \
  class Name : public Base {                                                    \
    QE_RX_DECLARE_MEMBERS(Name)                                                 \
  public:                                                                       \
    int pointCount() const override { return Points; }                         \
    void copyFromEntity(const QeDbEntity* entity) override;                     \
    const QeDbFieldStepList* ownDwgFields() const override;                         \
    const QeDbFieldStepList* ownDxfFields() const override;                         \
                                                                                \
  protected:                                                                    \
    explicit Name(QeDbObjectImpl* impl) : Base(impl) {}                         \
  };

QEDB_DIM_CONTEXT_CLASS(QeDbAlignedDimensionObjectContextData, QeDbDimensionObjectContextData, 1)
QEDB_DIM_CONTEXT_CLASS(QeDbAngularDimensionObjectContextData, QeDbDimensionObjectContextData, 1)
QEDB_DIM_CONTEXT_CLASS(QeDbRadialDimensionObjectContextData, QeDbDimensionObjectContextData, 1)
QEDB_DIM_CONTEXT_CLASS(QeDbDiametricDimensionObjectContextData, QeDbDimensionObjectContextData, 2)
QEDB_DIM_CONTEXT_CLASS(QeDbOrdinateDimensionObjectContextData, QeDbDimensionObjectContextData, 2)
QEDB_DIM_CONTEXT_CLASS(QeDbRadialDimensionLargeObjectContextData, QeDbRadialDimensionObjectContextData, 3)
#undef QEDB_DIM_CONTEXT_CLASS

class QeDbLeaderObjectContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  std::vector<QeGePoint3d> m_vertices;
  QeGeVector3d m_annotationOffset{0.0, 0.0, 0.0};
  QeGeVector3d m_blockOffset{0.0, 0.0, 0.0};
  QeGeVector3d m_horizontalDirection{0.0, 0.0, 0.0};
  bool m_hookLineOnXDir = false;
  // Kept in memory only: no filer carries it, a copy from a leader keeps it.
  double m_scale = 1.0;
};

class QeDbLeaderObjectContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbLeaderObjectContextData)
public:
  QeDbLeaderObjectContextDataImpl* leaderImpl() const {
    return static_cast<QeDbLeaderObjectContextDataImpl*>(impl());
  }
  bool appendVertex(const QeGePoint3d& point);
  int vertexCount() const;
  // 5 for an index outside the vertices.
  QeGePoint3d vertexAt(int index) const;
  // eQeInvalidIndex without a vertex.
  void removeLastVertex();
  QeGeVector3d horizontalDirection() const;
  bool hookLineOnXDir() const;
  void clearVertices();
  // 5, the point untouched, without a vertex.
  int lastVertex(QeGePoint3d& point) const;
  const std::vector<QeGePoint3d>& vertices() const;
  int setVertices(const std::vector<QeGePoint3d>& vertices);
  // 5 for an index outside the vertices; answers the vertex stored.
  QeGePoint3d setVertexAt(int index, const QeGePoint3d& point);
  QeGeVector3d annotationOffset() const;
  int setAnnotationOffset(const QeGeVector3d& offset);
  QeGeVector3d blockOffset() const;
  int setBlockOffset(const QeGeVector3d& offset);
  int setHorizontalDirection(const QeGeVector3d& direction);
  int setHookLineOnXDir(bool onX);
  // The leader's path and placement, either way.
  void copyFromEntity(const QeDbEntity* entity) override;
  void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const override;

  const QeDbFieldStepList* ownDwgFields() const override;
  const QeDbFieldStepList* ownDxfFields() const override;

protected:
  explicit QeDbLeaderObjectContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

void qedbDimensionContextDataInitClasses();
void qedbDimensionContextDataUninitClasses();
