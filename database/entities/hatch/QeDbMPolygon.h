#pragma once
// Polygon entity ("MPOLYGON"): closed polyline loops filled through a hatch
// it owns and never adds to the database; it draws the loops' outline in its
// own colour over the fill.

#include <cstdint>
#include <vector>

#include "database/entities/hatch/QeDbHatch.h"

class QeDb2dPolyline;
class QeDbCircle;
class QeDbPolyline;

class QeDbMPolygonImpl : public QeDbEntityImpl {
public:
  QeDbMPolygonImpl();
  ~QeDbMPolygonImpl() override;
  // No stored graphics: readers draw the polygon from its loops and fill.
  bool saveGraphicsData(const QeDbEntity*, QeBinaryData&, int) override { return false; }

  std::int32_t m_formatVersion = 1;
  QeDbHatchPtr m_hatch;
  std::int32_t m_degenerateLoopCount = 0;
};

class QeDbMPolygon : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbMPolygon)
public:
  ~QeDbMPolygon() override;
  static QeSmartPtr<QeDbMPolygon> createObject();

  QeDbMPolygonImpl* polygonImpl() const { return static_cast<QeDbMPolygonImpl*>(impl()); }
  QeDbHatchImpl* fill() const { return polygonImpl()->m_hatch->hatchImpl(); }

  QeDbHatchPtr internalHatch();
  double elevation() const;
  void setElevation(double elevation);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  // The strokes for the dash limit (none when useLimit is false).
  int regeneratePattern(bool useLimit);
  int patternType() const;
  QeString patternName() const;
  void setPattern(int type, const QeString& name);
  double patternAngle() const;
  void setPatternAngle(double angle);
  double patternScale() const;
  void setPatternScale(double scale);
  double patternSpace() const;
  void setPatternSpace(double space);
  bool patternDouble() const;
  void setPatternDouble(bool isDouble);
  int patternLineCount() const;
  const QeHatchPatternLine& patternLineAt(int index) const;
  QeCmColor patternColor() const;
  int setPatternColor(const QeCmColor& color);
  int area(double& value) const;
  QeGeVector2d offsetVector() const;
  std::int32_t formatVersion() const;
  std::int32_t degenerateLoopCount() const;

  int loopCount() const;
  // eQeInvalidInput past the end; a negative index raises eQeInvalidIndex. Bulges are given only when
  // the loop has some.
  int loopAt(int index, QeGePoint2dArray& vertices, QeGeDoubleArray& bulges) const;
  // eQeAmbiguousInput when excludeCrossing and the loop crosses another.
  int appendLoop(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges, bool excludeCrossing = true,
                 double tolerance = 1e-6);
  int insertLoopAt(int index, const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges,
                   bool excludeCrossing = true, double tolerance = 1e-6);
  int removeLoopAt(int index);
  // A circle as two half circles (its own normal is not used).
  int appendCircleLoop(const QeGePoint3d& center, double radius, bool excludeCrossing = true,
                       double tolerance = 1e-6);
  // A polyline of another plane, its points mapped into this one.
  int appendPolylineLoop(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges,
                         const QeGeVector3d& sourceNormal, double sourceElevation, bool excludeCrossing = true,
                         double tolerance = 1e-6);
  // A loop from an entity: a 2D or lightweight polyline's vertices and
  // bulges mapped from its plane, a circle's two half circles.
  int appendLoopFromEntity(const QeDb2dPolyline* polyline, bool excludeCrossing = true, double tolerance = 1e-6);
  int appendLoopFromEntity(const QeDbPolyline* polyline, bool excludeCrossing = true, double tolerance = 1e-6);
  int appendLoopFromEntity(const QeDbCircle* circle, bool excludeCrossing = true, double tolerance = 1e-6);
  // Whether the loop crosses one of the existing loops.
  bool crossesLoops(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges, double tolerance) const;

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // One closed lightweight polyline per loop, in the polygon's plane.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbMPolygon(QeDbObjectImpl* impl);
};

using QeDbMPolygonPtr = QeSmartPtr<QeDbMPolygon>;

void qedbMPolygonInitClasses();
void qedbMPolygonUninitClasses();
