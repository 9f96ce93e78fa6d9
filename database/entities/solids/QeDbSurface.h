#pragma once
// Surfaces: modeler entities whose body is a sheet. Every surface keeps the
// numbers of isolines its wireframe shows; the NURBS surface adds fields of
// newer files and comes back from older ones through a round-trip record;
// extruded, revolved, swept and lofted surfaces keep what they were made
// from (copies of the profile, path, guides and cross sections, directions,
// angles, transforms and their option sets), filed inside their own record.

#include <cstdint>
#include <vector>

#include "database/entities/solids/QeDbModelerEntities.h"

struct QeDbFieldStepList;
class QeDbFilerController;

// ---------------------------------------------------------------------------
// Option sets of the surfaces that remember how they were made.

class QeSweepSurfaceOptions {
public:
  struct Data {
    double draftAngle = 0.0;
    double startDraftDistance = 0.0;
    double endDraftDistance = 0.0;
    double twistAngle = 0.0;
    double scaleFactor = 1.0;
    double alignAngle = 0.0;
    std::int32_t align = 0;
    std::int32_t miterOption = 1;
    bool keptFlag1 = true;
    QeGePoint3d basePoint;
    bool keptFlag2 = false;
    bool keptFlag3 = true;
    QeGeVector3d twistRefVector;
    QeGeMatrix3d sweepEntityTransform;
    QeGeMatrix3d pathEntityTransform;
    bool alignStart = true;
    bool bank = false;
    bool basePointSet = false;
    bool sweepEntityTransformComputed = false;
    bool pathEntityTransformComputed = false;
    bool solid = false;
    bool operator==(const Data&) const = default;
  };
  Data data;

  double draftAngle() const { return data.draftAngle; }
  void setDraftAngle(double v) { data.draftAngle = v; }
  double startDraftDistance() const { return data.startDraftDistance; }
  void setStartDraftDistance(double v) { data.startDraftDistance = v; }
  double endDraftDistance() const { return data.endDraftDistance; }
  void setEndDraftDistance(double v) { data.endDraftDistance = v; }
  double twistAngle() const { return data.twistAngle; }
  void setTwistAngle(double v) { data.twistAngle = v; }
  double scaleFactor() const { return data.scaleFactor; }
  void setScaleFactor(double v) { data.scaleFactor = v; }
  double alignAngle() const { return data.alignAngle; }
  void setAlignAngle(double v) { data.alignAngle = v; }
  std::int32_t align() const { return data.align; }
  void setAlign(std::int32_t v) { data.align = v; }
  std::int32_t miterOption() const { return data.miterOption; }
  void setMiterOption(std::int32_t v) { data.miterOption = v; }
  const QeGePoint3d& basePoint() const { return data.basePoint; }
  void setBasePoint(const QeGePoint3d& v) { data.basePoint = v; }
  const QeGeVector3d& twistRefVector() const { return data.twistRefVector; }
  void setTwistRefVector(const QeGeVector3d& v) { data.twistRefVector = v; }
  const QeGeMatrix3d& sweepEntityTransform() const { return data.sweepEntityTransform; }
  void setSweepEntityTransform(const QeGeMatrix3d& v) { data.sweepEntityTransform = v; }
  const QeGeMatrix3d& pathEntityTransform() const { return data.pathEntityTransform; }
  void setPathEntityTransform(const QeGeMatrix3d& v) { data.pathEntityTransform = v; }
  bool alignStart() const { return data.alignStart; }
  void setAlignStart(bool v) { data.alignStart = v; }
  bool bank() const { return data.bank; }
  void setBank(bool v) { data.bank = v; }
  bool basePointSet() const { return data.basePointSet; }
  void setBasePointSet(bool v) { data.basePointSet = v; }
  bool sweepEntityTransformComputed() const { return data.sweepEntityTransformComputed; }
  void setSweepEntityTransformComputed(bool v) { data.sweepEntityTransformComputed = v; }
  bool pathEntityTransformComputed() const { return data.pathEntityTransformComputed; }
  void setPathEntityTransformComputed(bool v) { data.pathEntityTransformComputed = v; }
  bool solid() const { return data.solid; }
  void setSolid(bool v) { data.solid = v; }

  void dwgInFields(QeDbDwgFiler* filer);
  void dwgOutFields(QeDbDwgFiler* filer) const;
  // Reads up to the end of the subclass data; a matrix cut short keeps the
  // rest of its earlier values. Always 0.
  int dxfInFields(QeDbDxfFiler* filer);
  void dxfOutFields(QeDbDxfFiler* filer) const;
  bool operator==(const QeSweepSurfaceOptions&) const = default;
};

class QeLoftSurfaceOptions {
public:
  struct Data {
    std::int32_t normal = 0;
    double startDraftAngle = 1.5707963267948966;
    double endDraftAngle = 1.5707963267948966;
    double startDraftMagnitude = 0.0;
    double endDraftMagnitude = 0.0;
    bool arcLengthParam = false;
    bool noTwist = true;
    bool alignDirection = true;
    bool simplify = true;
    bool closed = false;
    bool ruled = false;
    bool virtualGuide = true;
    bool operator==(const Data&) const = default;
  };
  Data data;

  std::int32_t normal() const { return data.normal; }
  void setNormal(std::int32_t v) { data.normal = v; }
  double startDraftAngle() const { return data.startDraftAngle; }
  void setStartDraftAngle(double v) { data.startDraftAngle = v; }
  double endDraftAngle() const { return data.endDraftAngle; }
  void setEndDraftAngle(double v) { data.endDraftAngle = v; }
  double startDraftMagnitude() const { return data.startDraftMagnitude; }
  void setStartDraftMagnitude(double v) { data.startDraftMagnitude = v; }
  double endDraftMagnitude() const { return data.endDraftMagnitude; }
  void setEndDraftMagnitude(double v) { data.endDraftMagnitude = v; }
  bool arcLengthParam() const { return data.arcLengthParam; }
  void setArcLengthParam(bool v) { data.arcLengthParam = v; }
  bool noTwist() const { return data.noTwist; }
  void setNoTwist(bool v) { data.noTwist = v; }
  bool alignDirection() const { return data.alignDirection; }
  void setAlignDirection(bool v) { data.alignDirection = v; }
  bool simplify() const { return data.simplify; }
  void setSimplify(bool v) { data.simplify = v; }
  bool closed() const { return data.closed; }
  void setClosed(bool v) { data.closed = v; }
  bool ruled() const { return data.ruled; }
  void setRuled(bool v) { data.ruled = v; }
  bool virtualGuide() const { return data.virtualGuide; }
  void setVirtualGuide(bool v) { data.virtualGuide = v; }
};

class QeRevolveSurfaceOptions {
public:
  struct Data {
    double draftAngle = 0.0;
    double twistAngle = 0.0;
    bool closeToAxis = false;
    bool operator==(const Data&) const = default;
  };
  Data data;

  double draftAngle() const { return data.draftAngle; }
  void setDraftAngle(double v) { data.draftAngle = v; }
  double twistAngle() const { return data.twistAngle; }
  void setTwistAngle(double v) { data.twistAngle = v; }
  bool closeToAxis() const { return data.closeToAxis; }
  void setCloseToAxis(bool v) { data.closeToAxis = v; }
};

// ---------------------------------------------------------------------------
// Implementations.

class QeDbSurfaceImpl : public QeDbModelerGeometryImpl {
public:
  std::int16_t uIsolines = 6;
  std::int16_t vIsolines = 6;

  std::uint32_t wireframeDrawFlags() const override { return 16; }
  const std::uint32_t* isolinePair() const override;
  // A plain surface whose round-trip record says it was a NURBS surface
  // becomes one again.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

private:
  mutable std::uint32_t m_isolines[2] = {6, 6};
};

class QeDbNurbSurfaceImpl : public QeDbSurfaceImpl {
public:
  bool decomposedType = false;
  bool checksumFlag = false;
  std::vector<std::uint8_t> roundTripData;
  QeString checksum;
  bool flag290 = false;
  std::int16_t value170 = 0;
  QeGeVector3d vectors[4];

  void clearNewerFields();
  // Below version 30 the surface goes as a plain SURFACE with the record.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbExtrudedSurfaceImpl : public QeDbSurfaceImpl {
public:
  QeDbEntityPtr profile;
  QeGeVector3d sweepVector;
  QeGeMatrix3d profileTransform;
  QeSweepSurfaceOptions options;

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

class QeDbRevolvedSurfaceImpl : public QeDbSurfaceImpl {
public:
  QeRevolveSurfaceOptions options;
  QeGePoint3d axisPoint;
  QeGeVector3d axisDirection;
  QeDbEntityPtr profile;
  double revolveAngle = 0.0;
  double startAngle = 0.0;
  QeGeMatrix3d profileTransform;
  double startDraftDistance = 0.0;
  double endDraftDistance = 0.0;
  bool solid = false;
};

class QeDbSweptSurfaceImpl : public QeDbSurfaceImpl {
public:
  QeDbEntityPtr profile;
  QeDbEntityPtr path;
  QeSweepSurfaceOptions options;
  QeGeMatrix3d profileTransform;
  QeGeMatrix3d pathTransform;

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

class QeDbLoftedSurfaceImpl : public QeDbSurfaceImpl {
public:
  QeGeMatrix3d transform;
  bool solid = false;
  std::vector<QeDbEntityPtr> crossSections;
  std::vector<QeDbEntityPtr> guides;
  QeDbEntityPtr path;
  QeLoftSurfaceOptions options;
};

// ---------------------------------------------------------------------------
// Public classes.

class QeDbSurface : public QeDbModelerEntity {
  QE_RX_DECLARE_MEMBERS(QeDbSurface)
public:
  ~QeDbSurface() override;
  static QeSmartPtr<QeDbSurface> createObject();
  QeDbSurfaceImpl* surfaceImpl() const { return static_cast<QeDbSurfaceImpl*>(impl()); }

  // No open check and no undo record: the counts are display settings.
  std::uint16_t uIsolineDensity() const;
  void setUIsolineDensity(std::uint16_t count);
  std::uint16_t vIsolineDensity() const;
  void setVIsolineDensity(std::uint16_t count);

  // Reads a body into this entity's modeler object; 0 without a modeler.
  int loadModelerFromStream(QeStreamBuf* stream, bool flag);

  // Booleans with another entity's body, answered by the modeler;
  // eQeInvalidInput when the operand holds no body. `results` is not used: no
  // entity comes of them.
  int booleanIntersectEntity(int value, const QeDbEntity* entity);
  int booleanUnionSurface(const QeDbSurface* surface, std::vector<QeDbEntityPtr>& results);
  int booleanSubtractSolid(const QeDb3dSolid* solid, std::vector<QeDbEntityPtr>& results);
  int booleanSubtractSurface(const QeDbSurface* surface, std::vector<QeDbEntityPtr>& results);
  int booleanIntersectSolid(const QeDb3dSolid* solid, std::vector<QeDbEntityPtr>& results);
  int booleanIntersectSurface(const QeDbSurface* surface, std::vector<QeDbEntityPtr>& results);

  // Operations whose meaning is the modeler's: the arguments go through
  // unchanged and the modeler's answer comes back. Those that change the
  // body (03, 29, 30, 33, 34, 37) drop the caches and count a change only
  // when the modeler answered 0; 33 and 34 add whether this is a plain or
  // planar surface as their last argument.
  int modelerCall18(QeModelerArgs args) const;
  int modelerCall19(QeModelerArgs args) const;
  int modelerCall01(QeModelerArgs args) const;
  int modelerCall27(QeModelerArgs args) const;
  int modelerCall28(QeModelerArgs args) const;
  // 5 for no object; the object is let go after the call.
  int modelerCall03(QeRxObjectPtr object);
  int modelerCall32(int value, QeRxObjectPtr object, QeModelerArgs args) const;
  int modelerCall33(QeModelerArgs args);
  int modelerCall34(QeRxObjectPtr object, QeModelerArgs args);
  int modelerCall29(QeModelerArgs args);
  int modelerCall30(QeModelerArgs args);
  int modelerCall37(QeModelerArgs args);

  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  // The surface's own part: the isoline counts under "AcDbSurface".
  static const QeDbFieldStepList& fieldList();
  // What the class files after the modeler data: its list, which starts
  // with the surface's own part. A modeler part cut short ends the record;
  // a failure inside the list fails a DXF record with eQeBadDxfSequence.
  virtual const QeDbFieldStepList& ownFieldList() const { return fieldList(); }

protected:
  explicit QeDbSurface(QeDbObjectImpl* impl);

private:
  bool isPlainSurface() const;
};

class QeDbPlaneSurface : public QeDbSurface {
  QE_RX_DECLARE_MEMBERS(QeDbPlaneSurface)
public:
  ~QeDbPlaneSurface() override;
  static QeSmartPtr<QeDbPlaneSurface> createObject();
  // Takes a copy of the region's body.
  int createFromRegion(const QeDbRegion* region);
  // One region holding this surface's body.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;

protected:
  explicit QeDbPlaneSurface(QeDbObjectImpl* impl);
};

class QeDbNurbSurface : public QeDbSurface {
  QE_RX_DECLARE_MEMBERS(QeDbNurbSurface)
public:
  ~QeDbNurbSurface() override;
  static QeSmartPtr<QeDbNurbSurface> createObject();
  QeDbNurbSurfaceImpl* nurbImpl() const { return static_cast<QeDbNurbSurfaceImpl*>(impl()); }

  // Copies the source's DWG data at the version (maintenance 8) into this
  // object and, when asked, takes over the source's identity:
  // eQeAlreadyInDatabase when this object has an id then; 0 when the source has
  // no database (nothing done).
  int takeOverByDwgCopy(QeDbObject* source, int version, bool handOver);

  void readDwgFields(QeDbDwgFiler* filer) override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  const QeDbFieldStepList& ownFieldList() const override { return fieldList(); }
  static const QeDbFieldStepList& fieldList();

protected:
  explicit QeDbNurbSurface(QeDbObjectImpl* impl);
};

class QeDbExtrudedSurface : public QeDbSurface {
  QE_RX_DECLARE_MEMBERS(QeDbExtrudedSurface)
public:
  ~QeDbExtrudedSurface() override;
  static QeSmartPtr<QeDbExtrudedSurface> createObject();
  QeDbExtrudedSurfaceImpl* extrudedImpl() const { return static_cast<QeDbExtrudedSurfaceImpl*>(impl()); }

  int createExtrudedSurface(const QeDbEntity* profile, const QeGeVector3d& sweepVector,
                            const QeSweepSurfaceOptions& options, QeStreamBuf* stream = nullptr);
  bool surfaceSubclassQuery() const { return false; }

  const QeDbEntity* profile() const;
  QeGeVector3d sweepVector() const;
  QeGeMatrix3d profileTransform() const;
  QeSweepSurfaceOptions sweepOptions() const;

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  const QeDbFieldStepList& ownFieldList() const override { return fieldList(); }
  static const QeDbFieldStepList& fieldList();

protected:
  explicit QeDbExtrudedSurface(QeDbObjectImpl* impl);
};

class QeDbRevolvedSurface : public QeDbSurface {
  QE_RX_DECLARE_MEMBERS(QeDbRevolvedSurface)
public:
  ~QeDbRevolvedSurface() override;
  static QeSmartPtr<QeDbRevolvedSurface> createObject();
  QeDbRevolvedSurfaceImpl* revolvedImpl() const { return static_cast<QeDbRevolvedSurfaceImpl*>(impl()); }

  // Raises eQeInvalidInput for no profile or a zero axis direction.
  int createRevolvedSurface(const QeDbEntity* profile, const QeGePoint3d& axisPoint,
                            const QeGeVector3d& axisDirection, double revolveAngle, double startAngle,
                            const QeRevolveSurfaceOptions& options, QeStreamBuf* stream = nullptr);
  bool surfaceSubclassQuery() const { return false; }
  QeRevolveSurfaceOptions revolveOptions() const;

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  const QeDbFieldStepList& ownFieldList() const override { return fieldList(); }
  static const QeDbFieldStepList& fieldList();

protected:
  explicit QeDbRevolvedSurface(QeDbObjectImpl* impl);
};

class QeDbSweptSurface : public QeDbSurface {
  QE_RX_DECLARE_MEMBERS(QeDbSweptSurface)
public:
  ~QeDbSweptSurface() override;
  static QeSmartPtr<QeDbSweptSurface> createObject();
  QeDbSweptSurfaceImpl* sweptImpl() const { return static_cast<QeDbSweptSurfaceImpl*>(impl()); }

  int createSweptSurface(const QeDbEntity* profile, const QeDbEntity* path, const QeSweepSurfaceOptions& options,
                         QeStreamBuf* stream = nullptr);
  bool surfaceSubclassQuery() const { return false; }
  QeSweepSurfaceOptions sweepOptions() const;

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  const QeDbFieldStepList& ownFieldList() const override { return fieldList(); }
  static const QeDbFieldStepList& fieldList();

protected:
  explicit QeDbSweptSurface(QeDbObjectImpl* impl);
};

class QeDbLoftedSurface : public QeDbSurface {
  QE_RX_DECLARE_MEMBERS(QeDbLoftedSurface)
public:
  ~QeDbLoftedSurface() override;
  static QeSmartPtr<QeDbLoftedSurface> createObject();
  QeDbLoftedSurfaceImpl* loftedImpl() const { return static_cast<QeDbLoftedSurfaceImpl*>(impl()); }

  int createLoftedSurface(const std::vector<const QeDbEntity*>& crossSections,
                          const std::vector<const QeDbEntity*>& guides, const QeDbEntity* path,
                          const QeLoftSurfaceOptions& options, QeStreamBuf* stream = nullptr);
  bool surfaceSubclassQuery() const { return false; }
  QeLoftSurfaceOptions loftOptions() const;
  // Copies the options in; the body is not made again.
  void setLoftOptions(const QeLoftSurfaceOptions& options);

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  const QeDbFieldStepList& ownFieldList() const override { return fieldList(); }
  static const QeDbFieldStepList& fieldList();

protected:
  explicit QeDbLoftedSurface(QeDbObjectImpl* impl);
};

using QeDbSurfacePtr = QeSmartPtr<QeDbSurface>;
using QeDbPlaneSurfacePtr = QeSmartPtr<QeDbPlaneSurface>;
using QeDbNurbSurfacePtr = QeSmartPtr<QeDbNurbSurface>;
using QeDbExtrudedSurfacePtr = QeSmartPtr<QeDbExtrudedSurface>;
using QeDbRevolvedSurfacePtr = QeSmartPtr<QeDbRevolvedSurface>;
using QeDbSweptSurfacePtr = QeSmartPtr<QeDbSweptSurface>;
using QeDbLoftedSurfacePtr = QeSmartPtr<QeDbLoftedSurface>;

// ---------------------------------------------------------------------------
// Entities kept inside creation data.

// The DWG object type of the entity's class (1-82), 498 for a proxy entity,
// 499 for a proxy object, 501 for a helix, 0 for none or another class.
int qedbEmbeddedEntityTypeCode(const QeDbEntity* entity);
void qedbWriteEmbeddedEntityDwg(QeDbDwgFiler* filer, const QeDbEntity* entity);
void qedbReadEmbeddedEntityDwg(QeDbDwgFiler* filer, QeDbEntityPtr& holder);
void qedbWriteEmbeddedEntityDxf(QeDbDxfFiler* filer, int typeCode, const QeDbEntity* entity, int sizeCode);
// Called with the type group just read; eQeBadDxfSequence for a curve
// without its size group.
int qedbReadEmbeddedEntityDxf(QeDbDxfFiler* filer, QeDbEntityPtr& holder, int sizeCode);
// A curve's fields as a bit stream of the version, padded with 0xCC to an
// even number of bytes.
std::vector<std::uint8_t> qedbEncodeCurveBlob(const QeDbEntity* entity, int type, int version);
void qedbDecodeCurveBlob(QeDbEntity* entity, int type, const std::vector<std::uint8_t>& blob, int version);
// The entity made for a type code: raises eQeInvalidInput for 0,
// eQeDwgFileNeedsRecovery for a number without a class here, and
// eQeNotThatKindOfClass for a class that is not an entity.
QeDbEntityPtr qedbCreateEmbeddedEntity(QeDbFilerController* controller, int type);
// The copy a creation operation keeps: a 2D polyline becomes a lightweight
// polyline (or, spline-fit, a spline through its frame); others are cloned.
QeDbEntityPtr qedbCopyForStorage(const QeDbEntity* entity);
void qedbCopyAllForStorage(const std::vector<const QeDbEntity*>& entities, std::vector<QeDbEntityPtr>& out);

void qedbSurfaceInitClasses();
void qedbSurfaceUninitClasses();
