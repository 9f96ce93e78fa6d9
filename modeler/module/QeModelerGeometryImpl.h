#pragma once
// The modeler proper: the object behind a solid, region or body that owns
// one model file and answers the entity's requests on it. The no-drawing
// form serves every query; the drawing form adds a boundary renderer bound
// to the body on the first draw.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/entities/solids/QeModelerGeometry.h"
#include "geometry/QeGeArrays.h"
#include "kernel/QeRxModule.h"
#include "geometry/QeGePlane.h"
#include "modeler/acis/AcisBrepAccess.h"

namespace ACIS {
class File;
class Face;
}  // namespace ACIS

// Result codes of the modeler that the engine's list does not name yet.
namespace qemod {
inline constexpr int kDeletedEntry = 33;           // "Deleted entry"
inline constexpr int kGeneralModelingFailure = 144;  // "General modeling failure"
inline constexpr int kInvalidObjectId = 397;       // "Invalid object Id"
}  // namespace qemod
class QeBrepRendererImpl;
struct QeDbFullSubentPath;
class QeGeCurve3d;

// Every slot with the answer of an operation the modeler does not offer
// (3 "Not implemented yet", or the fixed value the dummy gives); the
// modeler overrides those it offers.
class QeModelerGeometryReserved : public QeModelerGeometry {
public:
#define QE_MODELER_RESERVED(slot, name, also, Ret, Params, Args, Answer) \
  Ret name Params override { Answer }
#define QE_MODELER_RESERVED_SKIP(slot, name, also, Ret, Params, Args, Answer)
  QE_MODELER_SLOTS_WITH(QE_MODELER_RESERVED, QE_MODELER_RESERVED_SKIP)
#undef QE_MODELER_RESERVED
#undef QE_MODELER_RESERVED_SKIP
};

class QeModelerGeometryNRImpl : public QeModelerGeometryReserved {
  QE_RX_DECLARE_MEMBERS(QeModelerGeometryNRImpl)
public:
  QeModelerGeometryNRImpl();
  ~QeModelerGeometryNRImpl() override;

  // --- the interface's operations ---
  // Reads one body (a stream of two is 5 and keeps the model); a null
  // stream reports the held version into `version`.
  int in(QeStreamBuf* stream, std::uint32_t* version, bool compactRecords) override;
  // Nothing written without a model, and still 0.
  int out(QeStreamBuf* stream, std::uint32_t version, bool compactRecords) override;
  int clear() override;
  // args: the QeBrBrep to bind.
  bool brep(QeModelerArgs& args) override;
  bool explode(std::vector<QeDbEntityPtr>& pieces) override;
  bool getBrepTransform(QeGeMatrix3d& transform) override { return getBodyTransform(transform); }
  void transformBy(const QeGeMatrix3d& matrix) override;
  int createBox(double x, double y, double z) override;
  int createFrustum(double height, double rx, double ry, double topRx) override;
  int createSphere(double radius) override;
  int createTorus(double major, double minor) override;
  int createWedge(double x, double y, double z) override;
  void clearSubentColors() override { removeColorAttributes(); }
  void clearSubentMaterials() override { removeMaterialAttributes(); }
  void clearSubentMaterialMappers() override { removeMaterialMapperAttributes(); }
  bool hasSubentTrueColors() override { return hasTrueColors(); }
  // The plane of a planar body as its origin and normal: 0, eQeDegenerateGeometry or
  // eQeGeneralModelingFailure.
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) override;
  // The unit scale (millimetres per unit).
  bool setRealSetting(double value) override { return setUnitScale(value); }
  bool realSetting(double& value) override { return getUnitScale(value); }
  int bodyKind() override;
  int getPerimeter(double& perimeter) override { return totalEdgeLength(perimeter); }
  int getGsMarkersAtSubentPath(int type, int index, std::vector<std::int32_t>& markers) override {
    return markersOfSubent(type, index, markers);
  }
  int setSubentColor(int type, int index, const QeEntityColor& color) override;
  int setBodyColor(const QeEntityColor& color) override { return setColor(color); }
  int setBodyMaterial(const QeDbObjectId& material) override { return setMaterial(material); }

  // The operations below reached through the interface's argument packs
  // (layouts beside QeModelerArgs); a pack short of a value is 5.
  int brepSlot(QeModelerArgs& args) override;
  int subentityAt(QeModelerArgs& args) override;
  int getSubentPathsAtGsMarker(QeModelerArgs& args) override;
  // 0, or eQeGeneralModelingFailure when the body cannot be walked.
  int collectEdgeCurves(QeModelerArgs& args) override;
  int getSubentColor(QeModelerArgs& args) override;
  int setSubentMaterial(QeModelerArgs& args) override;
  int getSubentMaterial(QeModelerArgs& args) override;
  int setSubentMaterialMapper(QeModelerArgs& args) override;
  int getSubentMaterialMapper(QeModelerArgs& args) override;
  int setBodyMaterialMapper(QeModelerArgs& args) override;
  int modelerCall27(QeModelerArgs& args) override;
  int modelerCall28(QeModelerArgs& args) override;
  int modelerCall38(QeModelerArgs& args) override;
  int modelerCall40(QeModelerArgs& args) override;
  int modelerCall41(QeModelerArgs& args) override;
  int modelerCall42(QeModelerArgs& args) override;
  int modelerCall43(QeModelerArgs& args) override;
  int modelerCall44(QeModelerArgs& args) override;
  int modelerCall45(QeModelerArgs& args) override;
  int modelerCall46(QeModelerArgs& args) override;
  int modelerCall47(QeModelerArgs& args) override;
  int modelerCall48(QeModelerArgs& args) override;
  int modelerCall49(QeModelerArgs& args) override;
  int modelerCall50(QeModelerArgs& args) override;
  int modelerCall51(QeModelerArgs& args) override;
  int modelerCall52(QeModelerArgs& args) override;
  int modelerCall53(QeModelerArgs& args) override;
  int modelerCall58(QeModelerArgs& args) override;
  int modelerCall74(QeModelerArgs& args) override;
  int modelerCall76(QeModelerArgs& args) override;

  // --- the modeler's own names of operations the database side names
  // otherwise (the slots above forward to them) ---
  bool getBodyTransform(QeGeMatrix3d& transform);
  void removeColorAttributes();
  void removeMaterialAttributes();
  void removeMaterialMapperAttributes();
  // Some face, else some edge, coloured by true colour.
  bool hasTrueColors();
  int markersOfSubent(int type, int index, std::vector<std::int32_t>& markers);
  // Faces and edges that carry a colour of their own keep it.
  int setColor(const QeEntityColor& color);
  // Faces that carry a material of their own keep it.
  int setMaterial(const QeDbObjectId& material);

  // --- operations without a slot of their own ---
  bool setUnitScale(double millimetresPerUnit);
  bool getUnitScale(double& millimetresPerUnit) const;
  int totalEdgeLength(double& length);
  // The plane with its axes, its origin at the first loop's first vertex.
  int getPlane(QeGePlane& plane);
  int copySubentity(int type, int index, QeDbEntityPtr& entity);
  // Paths of the subentities that a selection marker stands for; `ids` is
  // the entity's id path.
  int subentPathsAtMarker(int type, std::int32_t marker, std::vector<QeBrSubentPath>& paths,
                          const std::vector<std::uint64_t>& ids);
  // Binds a body, face, edge or vertex value to the subentity the drawing path
  // names: 0, or eQeNotApplicable (another kind of value), eQeNullObjectId (no
  // ids), eQeInvalidInput (the entity cannot be opened, or the body has no such
  // subentity), eQeWrongSubentityType (a path of another type), eQeInvalidIndex
  // (index 0); a last id that is no entity raises.
  int setSubentPath(QeBrEntity& entity, const QeDbFullSubentPath& path);
  int getSubentColor(int type, int index, QeEntityColor& color);
  int setSubentMaterial(int type, int index, std::uint64_t materialHandle);
  int getSubentMaterial(int type, int index, std::uint64_t& materialHandle);
  int setSubentMaterialMapper(int type, int index, int flag1, int flag2, int flag3,
                              const std::array<double, 16>& matrix);
  int getSubentMaterialMapper(int type, int index, double matrix[16], std::int32_t flags[3]);
  // Every face without a mapper of its own takes this one.
  int setMaterialMapper(int flag1, int flag2, int flag3, const std::array<double, 16>& matrix);
  int setFacesDoubleSided(bool doubleSided);
  // One curve per edge (null for an edge without one) appended.
  bool edgeCurves(std::vector<std::shared_ptr<QeGeCurve3d>>& curves);

  // Queries on the spline surface of a one-face body: 0, or eQeInvalidInput.
  int getSplineDefinition(int& degreeU, int& degreeV, bool& rational, int& countU, int& countV,
                          QeGePoint3dArray& points, QeGeDoubleArray& weights, std::vector<double>& knotsU,
                          std::vector<double>& knotsV);
  int splineNumControlPointsU(int& count) { return splineNumControlPointsIn(true, count); }
  int splineNumControlPointsV(int& count) { return splineNumControlPointsIn(false, count); }
  int splineNumKnotsU(int& count) { return splineNumKnotsIn(true, count); }
  int splineNumKnotsV(int& count) { return splineNumKnotsIn(false, count); }
  int splineKnotsU(std::vector<double>& knots) { return splineKnotsIn(true, knots); }
  int splineKnotsV(std::vector<double>& knots) { return splineKnotsIn(false, knots); }
  int splineDegreeU(int& degree) { return splineDegreeIn(true, degree); }
  int splineDegreeV(int& degree) { return splineDegreeIn(false, degree); }
  int splineIsClosedU(bool& closed) { return splineIsClosedIn(true, closed); }
  int splineIsClosedV(bool& closed) { return splineIsClosedIn(false, closed); }
  int splineIsPeriodicU(bool& periodic) { return splineIsPeriodicIn(true, periodic); }
  int splineIsPeriodicV(bool& periodic) { return splineIsPeriodicIn(false, periodic); }
  int splinePeriodU(double& period) { return splinePeriodIn(true, period); }
  int splinePeriodV(double& period) { return splinePeriodIn(false, period); }
  int controlPointFlag(bool& flag);
  int getSplineControlPoints(int& countU, int& countV, QeGePoint3dArray& points);
  // Point (i, j) of the net, u-major; an index past the net raises eQeInvalidIndex.
  int getSplineControlPointAt(int i, int j, QeGePoint3d& point, double& weight, bool& flag);

  // --- the object's own ---
  virtual void invalidateCache();
  bool isEmpty() const { return !m_file; }
  // Takes the file (null empties the object).
  void attachFile(std::unique_ptr<ACIS::File> file);
  ACIS::File* file() const { return m_file.get(); }
  virtual void enableRenderCache() {}
  virtual void disableRenderCache(bool deleteCache) { (void)deleteCache; }
  virtual bool isRenderCacheEnabled() const { return false; }

protected:
  int splineNumControlPointsIn(bool inU, int& count);
  int splineNumKnotsIn(bool inU, int& count);
  int splineKnotsIn(bool inU, std::vector<double>& knots);
  int splineDegreeIn(bool inU, int& degree);
  int splineIsClosedIn(bool inU, bool& closed);
  int splineIsPeriodicIn(bool inU, bool& periodic);
  int splinePeriodIn(bool inU, double& period);
  // The first face of a file that holds one, else null; with `single` a
  // second face is 5 too.
  int singleFace(bool single, ACIS::Face*& face);
  // The body becomes the primitive only once it is built whole: 0,
  // eQeInvalidInput for a refused size, eQeOutOfMemory, or
  // eQeGeneralModelingFailure.
  int replaceByPrimitive(int (*build)(ACIS::File&, double, double, double, double), double a, double b, double c,
                         double d);

  std::unique_ptr<ACIS::File> m_file;
};

class QeModelerGeometryImpl : public QeModelerGeometryNRImpl {
  QE_RX_DECLARE_MEMBERS(QeModelerGeometryImpl)
public:
  QeModelerGeometryImpl();
  ~QeModelerGeometryImpl() override;

  // Tessellation finer or coarser for every drawing object at once; only
  // while the program's settings permit it, and for 0.01 to 10.
  bool setDeviation(double deviation) override;
  void transformBy(const QeGeMatrix3d& matrix) override;
  void invalidateCache() override;
  void enableRenderCache() override;
  void disableRenderCache(bool deleteCache) override;
  bool isRenderCacheEnabled() const override;
  // Through the renderer, bound to the body first; `isolines` holds the
  // caller's two counts (v first), or is null. False when a draw raised.
  bool drawWorld(QeGiCommonDraw* draw, std::uint32_t flags, const std::uint32_t* isolines);
  bool worldDraw(QeGiCommonDraw* draw, std::uint32_t flags, const std::uint32_t* isolines) override {
    return drawWorld(draw, flags, isolines);
  }
  bool drawViewport(QeGiCommonDraw* draw);
  bool drawSilhouettes(QeGiCommonDraw* draw) override { return drawViewport(draw); }
  QeBrepRendererImpl* renderer() const { return m_renderer.get(); }

private:
  // The renderer pointed at the body, read again after every change.
  void bindBody();
  std::unique_ptr<QeBrepRendererImpl> m_renderer;
  QeBrBrep m_boundBrep;
  QeRxModule* m_module = nullptr;
};

using QeModelerGeometryNRImplPtr = QeSmartPtr<QeModelerGeometryNRImpl>;
