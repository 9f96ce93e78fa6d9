#pragma once
// Area fill ("HATCH"): boundary loops in the plane of its normal, filled with
// families of dashed lines, solid, or a gradient between two colours.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/hatch/QeHatchPatternManager.h"
#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeExtents2d.h"
#include "kernel/QeEntityColor.h"
#include "geometry/QeGePolyline2d.h"
#include "geometry/QeGeVector2d.h"

class QeDbHatch;
class QeDbHatchScaleContextData;
class QeGiCommonDraw;
class QeGiGeometry;
class QeGiViewportDraw;
class QeGiWorldDraw;
class QeGeMatrix2d;
class QeResBuf;
struct QeDbFieldStepList;
struct QeDbFullSubentPath;

// Bits of a loop's type word.
namespace QeHatchLoopType {
inline constexpr std::int32_t kExternal = 0x1;
inline constexpr std::int32_t kPolyline = 0x2;
inline constexpr std::int32_t kDerived = 0x4;
inline constexpr std::int32_t kTextbox = 0x8;
inline constexpr std::int32_t kOutermost = 0x10;
inline constexpr std::int32_t kNotClosed = 0x20;
inline constexpr std::int32_t kTextIsland = 0x80;
inline constexpr std::int32_t kDuplicate = 0x100;
inline constexpr std::int32_t kKeepPolyline = 0x200;
}  // namespace QeHatchLoopType

// Edge curves of a loop; the loop owns them.
using QeHatchEdges = std::vector<std::unique_ptr<QeGeCurve2d>>;

// The file code of an edge curve: 1 line, 2 circular arc, 3 elliptical arc,
// 4 spline, -1 any other curve.
int qedbHatchEdgeCode(const QeGeCurve2d& curve);

class QeDbHatchImpl : public QeDbEntityImpl {
public:
  class Loop {
  public:
    Loop() = default;
    Loop(const Loop& other);
    Loop& operator=(const Loop& other);
    Loop(Loop&&) noexcept = default;
    Loop& operator=(Loop&&) noexcept = default;
    virtual ~Loop() = default;

    bool isPolyline() const { return (loopType & QeHatchLoopType::kPolyline) != 0; }
    // Orders the edges into a chain (reversing some) or checks the
    // polyline; raises eQeInvalidInput for an open boundary.
    void checkClosed();
    // Into the plane's new coordinates. A bulged polyline under a matrix
    // that does not keep arcs becomes edges (unless kept: then it is left
    // as it is), and circular arcs become elliptical there.
    void transformBy(const QeGeMatrix2d& matrix, bool keepPolyline);
    // Same boundary: flags, vertices, bulges, closed flag, edge kinds and
    // their definitions, and sources.
    bool isEqualTo(const Loop& other) const;

    std::vector<QeDbObjectId> sourceIds;
    std::int32_t loopType = 0;
    std::unique_ptr<QeGeSegmentChain2d> polyline;  // polyline form
    QeHatchEdges edges;                            // edge form
  };

  QeDbHatchImpl();
  ~QeDbHatchImpl() override;
  static QeDbHatchImpl* getImpl(const QeDbHatch* hatch);

  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  bool saveGraphicsData(const QeDbEntity* entity, QeBinaryData& out, int version) override;

  // Empties what the drawing derived from the geometry and the pattern.
  void resetStrokeCache();
  void clearSourceIds();
  void checkLoops();
  bool hasDerivedLoop() const;
  // The "HATCHBACKGROUNDCOLOR" extended data (none when absent) and the
  // first 1010 of the "ACAD" data (the origin of the pattern).
  QeCmColor backgroundColor(const QeDbObject* object) const;
  QeGePoint2d patternOrigin(const QeDbObject* object) const;
  // The pattern lines placed by angle, scale, origin and the view's system,
  // when there are none; a user-defined pattern makes its own, the others
  // come from the host's pattern manager (eQeNoDatabase without a database).
  void buildPatternLines(const QeDbObject* object);
  // The lines for other values (none for a pattern the host cannot find).
  std::vector<QeHatchPatternLine> placedPatternLines(const QeDbObject* object, int type, const QeString& name,
                                                     double angle, double scale, bool isDouble) const;
  // After a change of angle or scale: built anew, or the stored lines of a
  // pattern no file supplies turned and scaled to match.
  void replacePatternLines(const QeDbObject* object, double oldAngle, double oldScale);
  int lookUpPattern(int type, const QeString& name, std::vector<QeHatchPatternLine>& lines) const;

  // Gradient: kind 1 spherical, 2 hemispherical, 3 curved, 4 linear,
  // 5 cylinder, 0 other; an "INV" prefix inverts.
  void gradientKind(int& kind, bool& inverted) const;
  // The value in [0, 1] at q over the extents low-high (eQeInvalidInput for kind 0).
  double gradientValueAt(const QeGePoint2d& low, const QeGePoint2d& high, const QeGePoint2d& q, int kind,
                         bool inverted) const;
  // r0 g0 b0 r1 g1 b1 of the first two colours (eQeInvalidIndex with fewer).
  void gradientEndColors(std::uint8_t rgb[6]) const;

  // ---- Drawing caches
  struct FillCache {
    std::vector<QeGePoint3d> vertices;
    std::vector<std::int32_t> faces;
    std::vector<std::uint8_t> edgeVisibility;
    std::vector<QeEntityColor> vertexColors;
  };
  // Loops as one list of boundary segments for the sweep.
  struct Boundary;
  void collectBoundarySegments(Boundary& boundary) const;
  // Dashes and fill for the cached deviation; 0, or the generator's code.
  // With per-scale data the pattern is the data's and the dashes go to it
  // (to the hatch as well when the data is the default one).
  int regenerateStrokes(std::uint32_t limit, QeDbHatchScaleContextData* data = nullptr);
  // Vertex colours of the fill; true when the fill would need more than
  // limit vertices (nothing changed then).
  bool shadeGradient(std::uint32_t limit);
  // 2D sample points of one loop at a deviation.
  void loopSamplePoints(const Loop& loop, std::vector<QeGePoint2d>& points, double deviation) const;
  QeGeExtents2d planeExtents() const;
  // The fill drawn as its loops' outline (mode 1), or as a shell of them
  // followed by the cached fill (mode 2); true when the cached fill is not
  // to be drawn.
  bool drawFillBoundary(QeGiGeometry& geometry, int mode) const;
  // The enclosed area of the loops (holes subtracted).
  double loopsArea() const;
  std::uint32_t dashLimit() const;
  void drawHatch(QeGiCommonDraw* draw, QeGiGeometry& geometry, const QeDbEntity* entity, bool viewport);
  // Gradient on, but not solid and predefined: made so, and reported.
  void checkGradientFlags(QeDbObject* object, QeAuditInfo* audit);
  // Loops whose boundary repeats an earlier loop get kDuplicate.
  void markRepeatedLoops();

  // Fields, in file order of the data model.
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  double m_elevation = 0.0;
  QeString m_patternName;
  std::vector<Loop> m_loops;
  double m_patternAngle = 0.0;
  double m_patternScale = 1.0;
  bool m_associative = true;
  bool m_solidFill = false;
  bool m_gradientFill = false;
  bool m_patternDouble = false;
  double m_pixelSize = 0.0;
  std::vector<QeGePoint2d> m_seedPoints;
  std::int32_t m_hatchStyle = 0;
  std::int32_t m_patternType = 0;
  std::vector<QeGePoint2d> m_strokeStarts;
  std::vector<QeGePoint2d> m_strokeEnds;
  std::shared_ptr<FillCache> m_fillCache;
  double m_cachedDeviation = 1e10;
  bool m_strokesValid = false;
  bool m_tooDense = false;
  bool m_gradientOneColor = true;
  double m_gradientShift = 0.0;
  double m_gradientTint = 0.0;
  QeString m_gradientName;
  std::vector<QeCmColor> m_gradientColors;
  std::vector<double> m_gradientValues;
  QeGeVector2d m_polygonOffset;
  std::vector<QeHatchPatternLine> m_patternLines;

  // A hatch rebuilt from a release 12 block reference: that block, and the
  // key of the data the hatch would write then (empty for any other hatch).
  // Not filed: only a save of the same drawing reuses them.
  QeDbObjectId m_r12Block;
  std::string m_r12Key;
};

class QeDbHatch : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbHatch)
public:
  ~QeDbHatch() override;
  // eQeNotInitializedYet when the class is not registered.
  static QeSmartPtr<QeDbHatch> createObject();

  QeDbHatchImpl* hatchImpl() const { return static_cast<QeDbHatchImpl*>(impl()); }

  bool isGradient() const;
  bool isHatch() const;
  double elevation() const;
  void setElevation(double elevation);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  int hatchStyle() const;
  void setHatchStyle(int style);
  int patternType() const;
  QeString patternName() const;
  bool isSolidFill() const;
  bool associative() const;
  void setAssociative(bool associative);
  double patternAngle() const;
  double patternScale() const;
  bool patternDouble() const;
  void setPatternAngle(double angle);
  void setPatternScale(double scale);
  void setPatternSpace(double space);
  void setPatternDouble(bool isDouble);
  // A ",_I" or ",_O" suffix sets the island style; "SOLID" (any case) only
  // with type 1. Validates before anything is stored: an open loop on the
  // way to solid raises eQeInvalidInput and leaves the hatch as it was; a pattern that
  // yields no lines raises eQeBadHatchPatternName.
  void setPattern(int patternType, const QeString& name);

  int numLoops() const;
  std::int32_t loopTypeAt(int index) const;
  // The curves stay the hatch's: valid while the hatch is open and unchanged.
  std::vector<const QeGeCurve2d*> getEdgeLoopAt(int index) const;
  void getPolylineLoopAt(int index, QeGePoint2dArray& vertices, QeGeDoubleArray& bulges) const;
  // Takes the caller's curves over (also when it raises, after the type
  // check); a solid hatch checks the chain first.
  void appendLoop(std::int32_t loopType, QeHatchEdges edges);
  void appendPolylineLoop(std::int32_t loopType, const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges);
  void insertPolylineLoopAt(int index, std::int32_t loopType, const QeGePoint2dArray& vertices,
                            const QeGeDoubleArray& bulges);
  void removeLoopAt(int index);
  std::vector<QeDbObjectId> sourceIdsAt(int index) const;
  void setSourceIdsAt(int index, const std::vector<QeDbObjectId>& ids);

  int numSeedPoints() const;
  QeGePoint2d seedPointAt(int index) const;
  void appendSeedPoint(const QeGePoint2d& point);
  int numPatternDefinitions() const;
  const QeHatchPatternLine& patternDefinitionAt(int index) const;

  QeString gradientName() const;
  double gradientShift() const;
  double gradientTint() const;
  bool gradientOneColor() const;
  std::vector<QeCmColor> gradientColors() const;
  std::vector<double> gradientValues() const;
  // Two colours, each with its value: the gradient is on and solid.
  void setGradient(const QeString& name, const std::vector<QeCmColor>& colors, const std::vector<double>& values);
  QeCmColor backgroundColor() const;
  QeGePoint2d patternOrigin() const;

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  QeGeMatrix3d getEcs() const override;
  // Uniformly scaled orthogonal matrices only (eQeCannotScaleNonUniformly otherwise); on an error
  // the hatch stays as it was.
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // Any matrix that keeps the plane's in-plane geometry 2D: arcs turn into
  // elliptical arcs where they must; eQeCannotScaleNonUniformly and no copy otherwise.
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  void onClose() override;
  // A boundary object changed: the hatch's evaluation watcher is told,
  // except while the drawing is loaded or converted or the change is undone.
  void modified(const QeDbObject* object) override;
  // Older versions: a block reference holding the hatch's geometry and
  // definition up to version 20; the gradient record for 21 to 24.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override;
  // An associative clone stays so only when every boundary object of the
  // source was cloned with it; else it drops its source ids.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;

  // The attached area extension's answer, else the loops' area.
  int enclosedArea(double& area) const;
  // Dashes of the pattern (0 for a solid fill), built when needed; those
  // of the current annotation scale when the hatch has data for it.
  int numPatternStrokes() const;
  // Dash n is the edge (type 2) of index n and graphics marker n, from 1:
  // eQeInvalidInput on a solid hatch, eQeWrongSubentityType for another
  // type, eQeInvalidIndex outside the dashes.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  // The line of the dash a path names, in world coordinates; null for any
  // other path.
  QeDbEntityPtr subentityAtImpl(const QeDbFullSubentPath& path) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // Lines for dashes, 2D solids for the fill.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

private:
  // The loops, seeds, pattern and per-scale data moved into the plane the
  // matrix makes; eQeCannotScaleNonUniformly when the matrix tilts or collapses the plane.
  int transformLoops(const QeGeMatrix3d& matrix);

protected:
  explicit QeDbHatch(QeDbObjectImpl* impl);
};

using QeDbHatchPtr = QeSmartPtr<QeDbHatch>;

// An area computation a host may attach to the hatch class; none is
// attached here.
class QeDbHatchPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbHatchPE)
public:
  virtual int enclosedArea(const QeDbHatch* hatch, double& area) const = 0;
};

// ---------------------------------------------------------------------------
// Loop and edge records, shared by the hatch's filing and the round trip of
// older files (the extended-data filer walks the same DWG records).

void qedbWriteHatchLoopDwg(QeDbDwgFiler* filer, const QeDbHatchImpl::Loop& loop);
void qedbReadHatchLoopDwg(QeDbDwgFiler* filer, QeDbHatchImpl::Loop& loop);
void qedbWriteHatchLoopDxf(QeDbDxfFiler* filer, const QeDbHatchImpl::Loop& loop);
// The filer stands on group 92. Group codes are checked and counts bounded:
// a bad record raises eQeInvalidGroupCode.
void qedbReadHatchLoopDxf(QeDbDxfFiler* filer, QeDbHatchImpl::Loop& loop);
// The geometry of a loop alone (its flags set; no source ids): the
// per-scale data of a hatch files its loops so.
void qedbWriteHatchLoopGeometryDxf(QeDbDxfFiler* filer, const QeDbHatchImpl::Loop& loop);
void qedbReadHatchLoopGeometryDxf(QeDbDxfFiler* filer, QeDbHatchImpl::Loop& loop);
void qedbWriteHatchPolylineDwg(QeDbDwgFiler* filer, const QeGeSegmentChain2d& polyline);
std::unique_ptr<QeGeSegmentChain2d> qedbReadHatchPolylineDwg(QeDbDwgFiler* filer);
void qedbWriteHatchEdgeDwg(QeDbDwgFiler* filer, const QeGeCurve2d& edge);
// Null for a code outside 1 to 4 (nothing read).
std::unique_ptr<QeGeCurve2d> qedbReadHatchEdgeDwg(QeDbDwgFiler* filer, int code);

// Builds a polyline from what a file held: the closing vertex (equal to the
// first) is dropped when there are two vertices or more.
std::unique_ptr<QeGeSegmentChain2d> qedbHatchPolyline(std::vector<QeGePoint2d> vertices, std::vector<double> bulges,
                                                      bool closed);

// The filer of hatch loop geometry into extended data: every double a 1040,
// every 16-bit value or boolean a 1070, every 32-bit value a 1071.
bool qedbIsHatchXDataFiler(const QeDbDwgFiler* filer);

// Rebuilds a hatch from a block reference's "ACAD" extended data (older
// files keep hatches as anonymous blocks): false when the data holds no
// hatch or cannot be read.
bool qedbHatchFromR12Block(QeDbHatch* hatch, const QeResBuf* acadData, QeDbEntity* reference);
// The restore of a block reference after load: a reference that carries
// hatch data (and no attributes) is replaced by the hatch. acadData is the
// reference's "ACAD" list as it stands (null when it has none).
void qedbRestoreHatchFromReference(QeDbEntity* reference, const QeResBuf* acadData);
// The reference to a new anonymous block of the hatch's pieces that stands
// for it in release 12 files, its "ACAD" data the hatch's definition (when
// the host keeps round-trip data); boundaries of an associative pattern
// hatch get a back reference.
class QeDbBlockReference;
QeSmartPtr<QeDbBlockReference> qedbHatchToR12Block(QeDbHatch* hatch);
// The key of an "ACAD" list, and of the one the hatch would write for
// release 12: equal keys, equal lists.
std::string qedbHatchR12Key(const QeResBuf* chain);
std::string qedbHatchR12Key(const QeDbHatch* hatch);
// The gradient record that files before version 25 keep beside a gradient
// hatch (when the host keeps round-trip data): eQeInvalidIndex for a gradient without two
// colours and two values.
void qedbWriteHatchGradientRecord(QeDbHatch* hatch, int version);

// Pattern lines, seeds and gradient stops in DXF and DWG, with counts
// bounded by the data left (eQeInvalidGroupCode or end of file when they cannot be).
void qedbReadHatchPatternLinesDxf(QeDbDxfFiler* filer, std::vector<QeHatchPatternLine>& lines);
void qedbWriteHatchPatternLinesDxf(QeDbDxfFiler* filer, const std::vector<QeHatchPatternLine>& lines);
void qedbReadHatchPatternLinesDwg(QeDbDwgFiler* filer, std::vector<QeHatchPatternLine>& lines);
void qedbWriteHatchPatternLinesDwg(QeDbDwgFiler* filer, const std::vector<QeHatchPatternLine>& lines);
void qedbReadHatchSeedsDxf(QeDbDxfFiler* filer, std::vector<QeGePoint2d>& seeds);
void qedbReadGradientStopDxf(QeDbDxfFiler* filer, std::vector<double>& values, std::vector<QeCmColor>& colors);
void qedbWriteGradientStopsDxf(QeDbDxfFiler* filer, const std::vector<double>& values,
                               const std::vector<QeCmColor>& colors);
// The gradient groups (450 to 470) of a hatch or a multi-polygon; the reader
// answers false for a group that is not one of them (nothing read).
bool qedbReadGradientDxf(QeDbDxfFiler* filer, int code, QeDbHatchImpl* fill);
void qedbWriteGradientDxf(QeDbDxfFiler* filer, const QeDbHatchImpl* fill);
// Polygon loops: a closed polyline of vertices and bulges (the DXF reader
// stands after the group 92 value).
void qedbReadMPolygonLoopDxf(QeDbDxfFiler* filer, QeDbHatchImpl::Loop& loop);
void qedbWriteMPolygonLoopDxf(QeDbDxfFiler* filer, const QeDbHatchImpl::Loop& loop);
std::unique_ptr<QeGeSegmentChain2d> qedbReadMPolygonLoopDwg(QeDbDwgFiler* filer);
void qedbWriteMPolygonLoopDwg(QeDbDwgFiler* filer, const QeGeSegmentChain2d* polyline);

// Places pattern-file lines: turned by b and scaled by s about the origin.
void qedbTransformPatternLines(std::vector<QeHatchPatternLine>& lines, const QeGePoint2d& origin, double s, double b);
void qedbTransformPatternLines2d(std::vector<QeHatchPatternLine>& lines, const QeGeMatrix2d& m);
// The colour at t between the two colours (halves round up).
QeEntityColor qedbGradientColorBetween(double t, const std::uint8_t rgb[6]);

void qedbHatchInitClasses();
void qedbHatchUninitClasses();
