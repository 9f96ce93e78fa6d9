#pragma once
// The multiline ("MLINE"): a run of vertices along which the parallel
// lines of a multiline style are drawn. Each vertex keeps its direction,
// its miter and, per line, the parameters that place the line on the miter
// and cut it into pieces; the style gives offsets, colours, caps and fill.

#include <cfloat>
#include <cstdint>
#include <vector>

#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbObjectId.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbMlineStyle;
struct QeDbFieldStepList;

struct QeDbMlineElementParams {
  std::vector<double> areaFillParams;
  // [0]: distance along the miter to the line; then alternately the start
  // and end of drawn pieces along the direction.
  std::vector<double> segmentParams;
  bool operator==(const QeDbMlineElementParams&) const = default;
};

struct QeDbMlineVertex {
  QeGePoint3d position;
  QeGeVector3d direction;
  QeGeVector3d miter;
  std::vector<QeDbMlineElementParams> elements;
  bool operator==(const QeDbMlineVertex&) const = default;
};

namespace QeDbMlineFlags {
inline constexpr std::uint16_t kHasVertices = 0x1;
inline constexpr std::uint16_t kClosed = 0x2;
inline constexpr std::uint16_t kSuppressStartCaps = 0x4;
inline constexpr std::uint16_t kSuppressEndCaps = 0x8;
// Drawn for explode: no joints and no caps.
inline constexpr std::uint16_t kExplodeBare = 0x8000;
}  // namespace QeDbMlineFlags

class QeDbMlineImpl : public QeDbEntityImpl {
public:
  static constexpr double kNoOffset = DBL_MAX;

  void audit(QeAuditInfo* auditInfo) override;

  // The database's "Standard" style, else its first one.
  void resolveStyle();
  // Distance from the vertices to the bundle's reference line (cached).
  double justificationOffset();
  // Style, directions, miters and default element parameters.
  void recompute();
  bool recomputeMiters(const QeDbMlineStyle* style);
  void fillDefaultElementParams(const QeDbMlineStyle* style);
  // Whether a close or a transformation recomputes first.
  bool recomputesOnChange() const;
  void invalidateOffset() { m_justificationOffsetCache = kNoOffset; }

  double m_justificationOffsetCache = kNoOffset;
  double m_scale = 1.0;
  QeGePoint3d m_basePoint;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  std::uint16_t m_flags = 0;
  std::uint8_t m_justification = 1;
  std::uint8_t m_lineCount = 0;
  std::vector<QeDbMlineVertex> m_vertices;
  QeDbObjectId m_styleId;
  // A clone keeps its source's miters until it is edited.
  bool m_clonedMiters = false;
};

class QeDbMline : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbMline)
public:
  ~QeDbMline() override;
  static QeSmartPtr<QeDbMline> createObject();

  QeDbMlineImpl* mlineImpl() const { return static_cast<QeDbMlineImpl*>(impl()); }
  // Release 12 and older take the exploded geometry in its place.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override {
    return decomposedForRelease12(this, version, standInId, exchangeXData);
  }

  QeDbObjectId style() const;
  void setStyle(const QeDbObjectId& style);
  std::uint8_t justification() const;
  void setJustification(std::uint8_t justification);
  double scale() const;
  void setScale(double scale);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  bool closed() const;
  void setClosed(bool closed);
  std::uint16_t flags() const;
  int numVertices() const;
  // eQeInvalidIndex outside the vertices.
  const QeDbMlineVertex& vertexAt(int index) const;
  // Appends a vertex without element parameters (recomputed at close).
  void appendVertex(const QeGePoint3d& position);
  std::vector<QeDbMlineVertex>& vertices();
  std::uint8_t lineCount() const;

  void onClose() override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  // Nothing at all for release 12 and older.
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbMline(QeDbObjectImpl* impl);
};

using QeDbMlinePtr = QeSmartPtr<QeDbMline>;

// Gives a multiline read without a style the database's "Standard" style
// once the whole file is read.
class QeDbMlStyleDxfLoadResolver : public QeDbEntityDxfLoadResolver {
public:
  explicit QeDbMlStyleDxfLoadResolver(const QeDbObjectId& mlineId) : m_mlineId(mlineId) {}
  void resolve() override;

private:
  QeDbObjectId m_mlineId;
};

// The style of a multiline opened for read: null when it cannot be opened;
// eQeNotThatKindOfClass for an object of another class.
QeSmartPtr<QeDbMlineStyle> qedbOpenMlineStyle(const QeDbObjectId& styleId);
