#pragma once
// The stored graphics of entities (proxy graphics): a blob of records
//   int32 total size (header included), int32 record count, records;
// each record int32 size (its 8 header bytes included), int32 type, fields.
// QeGrDataSaver is a world draw that writes records as drawing calls arrive
// (traits first, when they changed); QeGrDataTransformer transforms every
// primitive by a matrix first; the R14 form folds model transforms into
// that matrix instead of writing transform records. qeGrDataExtents reads a
// blob back for its extents, qeGrDataDraw replays it into a draw.

#include <cstdint>
#include <vector>

#include "database/core/QeBinaryData.h"
#include "database/core/QeDbObjectId.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeString.h"

struct QeGiMapper;

namespace QeGrRecord {
enum Type : std::int32_t {
  kExtents = 1,
  kCircle = 2,
  kCircle3P = 3,
  kCircularArc = 4,
  kCircularArc3P = 5,
  kPolyline = 6,
  kPolygon = 7,
  kMesh = 8,
  kShell = 9,
  kText = 10,
  kTextStyled = 11,
  kXline = 12,
  kRay = 13,
  kColor = 14,
  kLayer = 16,
  kLinetype = 18,
  kSelectionMarker = 19,
  kFillType = 20,
  kTrueColor = 22,
  kLineWeight = 23,
  kLinetypeScale = 24,
  kThickness = 25,
  kPlotStyleName = 26,
  kPushClip = 27,
  kPopClip = 28,
  kPushModelTransform = 29,
  kPushModelTransformByNormal = 30,
  kPopModelTransform = 31,
  kPolylineWithNormal = 32,
  kLwPolyline = 33,
  kMaterial = 34,
  kMapper = 35,
  kUnicodeText = 36,
  kUnicodeTextStyled = 38,
};
}  // namespace QeGrRecord

// The traits as the saver last wrote them.
struct QeGrTraits {
  QeEntityColor color{0xC0000000u};
  std::int32_t layerIndex = -1;
  std::int32_t linetypeIndex = -1;
  std::int32_t fillType = 0;
  std::int32_t lineWeight = -1;
  double linetypeScale = 1.0;
  double thickness = 0.0;
  std::int32_t plotStyleType = 0;
  std::int32_t plotStyleIndex = 0;
  std::uint64_t materialHandle = 0;
  bool hasMapper = false;
  std::int32_t mapperProjection = 1;
  std::int32_t mapperUTiling = 1;
  std::int32_t mapperAutoTransform = 1;
  QeGeMatrix3d mapperTransform;
};

class QeDbDatabase;
class QeDbEntity;
class QeDbPolyline;

// A world draw whose primitives become records. Traits set through the
// draw (or on traits() directly) are written before the next primitive
// when they changed.
class QeGrDataSaver : public QeGiWorldDrawImpl {
public:
  // version: the file version enum the graphics are for (strings are
  // UTF-16 from 26 on, 8-bit before).
  explicit QeGrDataSaver(int version = 31);
  ~QeGrDataSaver() override = default;

  // Binds the drawing context and the trait indexes to a database.
  void attach(QeDbDatabase* database, int version);
  int version() const { return m_version; }
  // The current traits; changes are written before the next primitive.
  QeGrTraits& traits() { return m_current; }
  // Written at once.
  void selectionMarker(std::int32_t marker);
  void selectionMarkerChanged(std::int32_t marker) override { selectionMarker(marker); }

  using QeGiGeometry::polygon;
  using QeGiGeometry::polyline;
  using QeGiGeometry::pushModelTransform;

  virtual void extents(const QeGePoint3d& minPoint, const QeGePoint3d& maxPoint);
  void setExtents(const QeGePoint3d* corners) override;
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType = 0) override;
  void circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     std::int32_t arcType = 0) override;
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                std::int32_t baseSubEntMarker = -1) override;
  void polygon(std::int32_t count, const QeGePoint3d* points) override;
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edgeData,
            const QeGiFaceData* faceData, const QeGiVertexData* vertexData) override;
  void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
             const QeGiVertexData* vertexData) override;
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
            double height, double widthFactor, double oblique, const QeString& string) override;
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& string, std::int32_t length, bool raw, const QeGiTextStyle& style) override;
  void xline(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void ray(const QeGePoint3d& a, const QeGePoint3d& b) override;
  // No record holds these curves: they are sampled by a geometry
  // simplifier and written as the polylines (or polygons) it gives.
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                std::int32_t arcType = kQeGiArcSimple) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void pushModelTransformNormal(const QeGeVector3d& normal) override;
  void popModelTransform() override;
  void pushClipBoundary(QeGiClipBoundary* boundary) override;
  void popClipBoundary() override;

  // A lightweight polyline (from version 24) goes whole into one record of
  // its own DWG fields; false, writing nothing, for any other entity and
  // for older versions, which get its pieces.
  bool lwPolyline(const QeDbEntity* entity);

  // The blob: header and records.
  QeBinaryData blob() const;
  std::int32_t recordCount() const { return m_count; }

protected:
  void takeCurrentTraitsAsWritten();
  void writeTraits();
  void syncTraits();
  void begin(std::int32_t type);
  void end();
  void putInt16(std::int16_t v);
  void putInt32(std::int32_t v);
  void putDouble(double v);
  void putPoint(const QeGePoint3d& p);
  void putVector(const QeGeVector3d& v);
  void putString(const QeString& s);
  void putPrimitiveData(std::int32_t edges, std::int32_t faces, std::int32_t vertices, const QeGiEdgeData* edgeData,
                        const QeGiFaceData* faceData, const QeGiVertexData* vertexData);
  std::int32_t tableIndex(const QeDbObjectId& tableId, const QeDbObjectId& id) const;
  // The polyline as it is to be recorded (the transformer moves a copy).
  virtual QeSmartPtr<QeDbPolyline> mappedPolyline(const QeDbPolyline* polyline) const;
  virtual QeGePoint3d mapPoint(const QeGePoint3d& p) const { return p; }
  virtual QeGeVector3d mapVector(const QeGeVector3d& v) const { return v; }
  virtual double mapLength(double d) const { return d; }

  int m_version;
  QeGiContextForDbDatabase m_dbContext;
  std::vector<std::uint8_t> m_data;
  std::size_t m_recordStart = 0;
  std::int32_t m_count = 0;
  QeGrTraits m_current;
  QeGrTraits m_written;
  std::uint32_t m_syncedGeneration = 0;
};

class QeGrDataTransformer : public QeGrDataSaver {
public:
  explicit QeGrDataTransformer(int version = 31) : QeGrDataSaver(version) {}
  void setMatrix(const QeGeMatrix3d& m) { m_matrix = m; }
  const QeGeMatrix3d& matrix() const { return m_matrix; }
  void extents(const QeGePoint3d& minPoint, const QeGePoint3d& maxPoint) override;
  // Under a mirror the arc turns the other way about its mapped normal;
  // under a matrix that is no uniform scale and turn it is an elliptical
  // arc, written as the polylines it samples to.
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType = 0) override;

protected:
  QeSmartPtr<QeDbPolyline> mappedPolyline(const QeDbPolyline* polyline) const override;
  QeGePoint3d mapPoint(const QeGePoint3d& p) const override { return m_matrix * p; }
  QeGeVector3d mapVector(const QeGeVector3d& v) const override { return m_matrix * v; }
  double mapLength(double d) const override { return d * m_matrix.scale(); }

  QeGeMatrix3d m_matrix;
};

// For files of AC1014 and older: no transform records.
class QeGrDataSaverR14 : public QeGrDataTransformer {
public:
  explicit QeGrDataSaverR14(int version = 21) : QeGrDataTransformer(version) {}
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void pushModelTransformNormal(const QeGeVector3d& normal) override;
  void popModelTransform() override;
  QeGeMatrix3d getModelToWorldTransform() const override { return m_matrix; }
  QeGeMatrix3d getWorldToModelTransform() const override { return m_matrix.inverse(); }

private:
  std::vector<QeGeMatrix3d> m_stack;
};

// Replays a blob into a world draw's geometry and traits (records it does
// not know are skipped); false for a damaged blob (what was drawn stays).
bool qeGrDataDraw(const std::uint8_t* data, std::size_t size, QeGiWorldDraw* worldDraw, int version);

// The extents of the points of a blob's geometry records (an extents record
// wins); false for an empty or damaged blob.
bool qeGrDataExtents(const std::uint8_t* data, std::size_t size, QeGeExtents3d& extents);
