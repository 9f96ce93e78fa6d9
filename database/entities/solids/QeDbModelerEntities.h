#pragma once
// Regions, 3D solids and bodies: entities whose shape is a boundary
// representation kept by the solid modeler. They hold their ACIS data in an
// on-demand modeler object that keeps the bytes as the file had them, the
// wires and silhouettes they were last drawn with, and the identifiers that
// newer files store; they draw from the cached wires without a modeler and
// forward their modeling operations to the modeler when one exists.

#include <cstdint>
#include <vector>

#include "database/entities/QeDbEntity.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "database/entities/solids/QeDbModelerWires.h"
#include "database/entities/solids/QeModelerGeometry.h"

class QeCmColor;
struct QeGiMapper;

// A face (type 1), edge (2) or vertex (3) of a body by its 1-based index.
struct QeDbSubentId {
  std::int32_t type = 0;
  std::int32_t index = 0;
};

// The object a solid's modelerCall16 marks: the flag's meaning is the
// modeler's.
struct QeDbModelerMark {
  std::uint8_t flag = 0;
};

class QeDbModelerGeometryImpl : public QeDbEntityImpl {
public:
  struct FileReference {
    std::int32_t first = 0;
    std::int32_t second = 0;
    QeDbObjectId id;
    bool operator==(const FileReference& o) const { return first == o.first && second == o.second && id == o.id; }
  };

  QeModelerGeometryPtr modeler;
  bool hasCachedPoint = false;
  QeGePoint3d cachedPoint;
  wrSilhouetteCache silhouetteCache;
  QeGeMatrix3d wireTransform;
  std::int32_t wireIsolineCount = -1;
  std::vector<wrWire> cachedWires;
  bool wireColorsChecked = false;
  QeModelerGeometryPtr edgesBody;
  wrEdgeCurves edgeCurves;
  std::int32_t changeGuidExtra = 0;
  bool changeGuidFlag = false;
  QeDbModelerGuid changeGuid;
  std::vector<FileReference> fileReferences;
  std::uint8_t saveFlag = 1;
  std::int32_t changeCount = 0;
  // The SAB data ran to the end of the record without its end marker: the
  // bytes are kept whole and nothing after them was read.
  bool missingEndMarker = false;
  // Bodies the modeler found in the data; only the first is kept.
  int bodiesInData = 0;

  ~QeDbModelerGeometryImpl() override;
  // Drops every cached drawing datum.
  virtual void invalidateCache();
  // How the modeler draws the wireframe (surfaces: 16, with their isoline
  // counts) when no cached wires serve.
  virtual std::uint32_t wireframeDrawFlags() const { return 1; }
  virtual const std::uint32_t* isolinePair() const { return nullptr; }
  // A new entity colour reaches the faces and edges (they lose their own)
  // and the cached wires, which stay valid.
  void setColorIndex(std::uint16_t index, bool subentities) override;
  void setColor(QeDbEntity* entity, const QeCmColor& color, bool subentities) override;
  void setColorId(const QeDbObjectId& id, bool subentities) override;
  void recolorCaches(const QeEntityColor& color);
  // The faces lose their own materials or mappers to the entity's.
  void setMaterialId(const QeDbObjectId& id, bool subentities) override;
  void setMaterialMapper(const QeGiMapper* mapper, bool subentities) override;
  // Whether the modeler answers a sub-entity query of the kind (1 face,
  // 2 edge, 3 vertex: the kinds its bodies have).
  static bool supportsSubentQuery(int subentType) { return subentType >= 1 && subentType <= 3; }
  // The held modeler, an on-demand object made first when there is none.
  QeModelerGeometry* acquireModeler();
  QeModelerGeometry* acquireEdgesBody();
  // The edges body's curves, asked of its modeler once.
  const wrEdgeCurves& edgeCurvesForDrawing();
  void setModelerObject(const QeModelerGeometryPtr& modeler);
  // The modeler built from the data, or null when no modeler can be had
  // (loading and drawing from the caches never build one).
  QeModelerGeometryPtr realModeler();

  void readDwgModeler(QeDbObject* owner, QeDbDwgFiler* filer);
  void writeDwgModeler(QeDbDwgFiler* filer);
  int readDxfModeler(QeDbDxfFiler* filer);
  // The groups after the marker.
  int readDxfModelerGroups(QeDbDxfFiler* filer);
  void writeDxfModeler(QeDbDxfFiler* filer);
  // The change identifier through older versions: extended data of
  // "ACAD_OBJECT_CHANGE_GUID". Malformed items leave the entity as read and
  // are counted for the audit.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  bool malformedChangeGuid = false;
};

class QeDb3dSolidImpl : public QeDbModelerGeometryImpl {
public:
  QeDbObjectId historyId;
  void invalidateCache() override;
  // The history link through older versions: an "ACAD_XREC_ROUNDTRIP"
  // xrecord of the extension dictionary holding "ACAD_SOLID_HIST".
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

class QeDbModelerEntity : public QeDbEntity {
public:
  QeDbModelerGeometryImpl* modelerImpl() const { return static_cast<QeDbModelerGeometryImpl*>(impl()); }

  // Kind and version word of the ACIS data held (0 without data).
  std::uint32_t acisFormat() const;
  // The ACIS data as the modeler writes it for the version word (0: as held).
  std::vector<std::uint8_t> acisData(std::uint32_t version = 0) const;
  int cachedWireCount() const;
  std::int32_t changeCount() const;
  bool missingEndMarker() const;

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // The drawing the release-12 explode receiver asks of solids, bodies and
  // regions (false, nothing drawn, for other kinds): the faces when the
  // host's AcisSaveAsMode is 0, else the modeler's pass 8, with isolines
  // only for a hint above 16.
  bool worldDrawForExplode(QeGiWorldDraw* worldDraw, int hint) const;
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  // The id path handed to the modeler holds this entity's own id.
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  // A new entity made from the face, edge or vertex; null when none results.
  QeDbEntityPtr subentityAtImpl(const QeDbFullSubentPath& path) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // The modeler's pieces, each with this entity's common properties:
  // eQeNotApplicable without a body object, eQeCannotExplodeEntity when
  // the modeler gives none.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Release 12 and older hold no bodies: the exploded geometry as a block
  // reference to a new anonymous block.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override;
  void audit(QeAuditInfo* info) override;

  int setModelerObject(const QeModelerGeometryPtr& modeler);
  QeModelerGeometry* modelerObject() const;
  // 0 union, 1 intersection, 2 subtraction; eQeInvalidInput for no other
  // object. Colours, materials and mappers move onto the bodies' faces, and
  // the caches are dropped, only when the modeler's Boolean succeeded.
  int booleanOper(int operation, QeDbModelerEntity* other);

  // Colours of faces and edges (a face's goes to its edges too), materials
  // and mappers of faces: eQeInvalidInput for another type. Setting a
  // colour keeps the cached wires, recolouring those drawn for that index.
  int setSubentColor(const QeDbSubentId& id, const QeCmColor& color);
  int getSubentColor(const QeDbSubentId& id, QeCmColor& color) const;
  int setSubentMaterial(const QeDbSubentId& id, const QeDbObjectId& material);
  // The material as an id of this entity's database (5 outside one).
  int getSubentMaterial(const QeDbSubentId& id, QeDbObjectId& material) const;
  int setSubentMaterialMapper(const QeDbSubentId& id, const QeGiMapper& mapper);
  int getSubentMaterialMapper(const QeDbSubentId& id, QeGiMapper& mapper) const;

  // Operations whose meaning is the modeler's, passed through after the
  // read check.
  int modelerCall27(QeModelerArgs args) const;
  int modelerCall28(QeModelerArgs args) const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  // Nothing for release 12 and older.
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbModelerEntity(QeDbObjectImpl* impl);
  // The body's silhouettes in the view drawn (solids and bodies only).
  void drawSilhouettes(QeGiViewportDraw* viewportDraw) const;
  // The isolines (through the wire cache, when asked), then the modeler's
  // own pass with the draw flags; a real modeler must be there.
  void drawWithModeler(QeGiWorldDraw* worldDraw, std::uint32_t drawFlags, bool useWireCache, bool exactCount) const;
  // The faces, at the drawing's FACETRES.
  void drawShaded(QeGiWorldDraw* worldDraw) const;
  // The modeler's own query, as it answers (the caller makes the check).
  int forwardQuery(int (QeModelerGeometry::*call)(QeModelerArgs&), QeModelerArgs& args) const;
  // The modeler's own operation with the caches and the change count kept.
  int forwardChange(int (QeModelerGeometry::*call)(QeModelerArgs&), QeModelerArgs args);
  // The modeler's Boolean with another body's modeler object (0 union, 1
  // intersection, 2 subtraction; `value` passed on): eQeInvalidInput for
  // another operation or no object. The caches go before the modeler is asked;
  // the caller makes the open check.
  int booleanOperWithModeler(int operation, const QeModelerGeometryPtr& other, int value);
};

class QeDbRegion : public QeDbModelerEntity {
  QE_RX_DECLARE_MEMBERS(QeDbRegion)
public:
  ~QeDbRegion() override;
  static QeSmartPtr<QeDbRegion> createObject();
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  // The plane's normal; (0, 0, 1) and the failure when there is no plane.
  int normal(QeGeVector3d& normal) const;
  // True when the region holds no body object.
  bool isNull() const;
  int getPerimeter(double& perimeter) const;
  int modelerCall01(QeModelerArgs args) const;
  int modelerCall02(QeModelerArgs args) const;
  // Paths at a marker only for the kinds the modeler answers; another kind
  // is eQeNotImplementedYet.
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  // Standard display: the modeler's face-by-face pass, no wire cache and
  // no viewport drawing.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

protected:
  explicit QeDbRegion(QeDbObjectImpl* impl);
};

class QeDb3dSolid : public QeDbModelerEntity {
  QE_RX_DECLARE_MEMBERS(QeDb3dSolid)
public:
  ~QeDb3dSolid() override;
  static QeSmartPtr<QeDb3dSolid> createObject();

  QeDbObjectId historyId() const;
  // The primitives, centred on the origin: 0, or the modeler's reason
  // (eQeInvalidInput for a refused size, eQeNotImplementedYet without a
  // modeler), the solid then as it was.
  int createBox(double x, double y, double z);
  int createFrustum(double height, double xRadius, double yRadius, double topXRadius);
  int createSphere(double radius);
  int createTorus(double majorRadius, double minorRadius);
  int createWedge(double x, double y, double z);
  int extrude(const QeDbRegion* region, double height, double taper);
  int extrudeAlongPath(const QeDbRegion* region, const QeDbEntity* path, double taper);
  int revolve(const QeDbRegion* region, const QeGePoint3d& axisPoint, const QeGeVector3d& axisDirection,
              double angle);
  // Operations whose meaning is the modeler's: passed through after the
  // check the entity makes; those that change the body keep the caches and
  // the change count as every change does. An argument pack holds the
  // caller's values as the modeler takes them.
  int modelerCall01(QeModelerArgs args) const;
  // eQeInvalidInput for no object.
  int modelerCall03(QeRxObjectPtr object);
  int modelerCall04(QeModelerArgs args) const;
  int modelerCall05(QeModelerArgs args) const;
  int modelerCall06(QeModelerArgs args) const;
  int modelerCall07(QeModelerArgs args);
  int modelerCall08(QeModelerArgs args);
  int modelerCall09();
  int modelerCall10(double value);
  int modelerCall11(QeModelerArgs args);
  int modelerCall12(const QeDbEntity* entity, const QeGeVector3d& vector, bool flag);
  // The Face forms take a face of a solid (5 for another class, another
  // subentity type or a face it cannot give) in place of the entity; the
  // distance runs along the normal of the face's plane.
  int modelerCall12Face(const QeDbEntity* solid, const QeDbSubentId& face, const QeGeVector3d& vector, bool flag);
  int modelerCall12FaceByDistance(const QeDbEntity* solid, const QeDbSubentId& face, double distance, bool flag);
  int modelerCall13(QeModelerArgs args);
  int modelerCall14(QeModelerArgs args);
  int modelerCall15(const QeDbEntity* entity, QeModelerArgs args);
  int modelerCall15Face(const QeDbEntity* solid, const QeDbSubentId& face, QeModelerArgs args);
  // The object's flag is set before the modeler is asked.
  int modelerCall16(const QeDbEntity* entity, QeModelerArgs args, QeDbModelerMark& object);
  int modelerCall16Face(const QeDbEntity* solid, const QeDbSubentId& face, QeModelerArgs args,
                        QeDbModelerMark& object);
  int modelerCall17(QeModelerArgs args);
  int modelerCall22(QeModelerArgs args);
  int modelerCall23(QeModelerArgs args);
  int modelerCall24(QeModelerArgs args);
  int modelerCall25(QeModelerArgs args);
  int modelerCall26(QeModelerArgs args);
  int modelerCall29(QeModelerArgs args);
  int modelerCall30(QeModelerArgs args);
  // 5 for |first| of 1e-10 or less, before the open check.
  int modelerCall35(QeModelerArgs args, double first, double second);
  int modelerCall36(QeModelerArgs args);
  int readCheckOnly(QeModelerArgs args) const;
  bool solidQueryA() const { return false; }
  bool solidQueryB() const { return false; }
  int solidReservedA(QeModelerArgs) const { return eQeNotImplementedYet; }
  int solidReservedB(QeModelerArgs) const { return eQeNotImplementedYet; }
  int solidReservedC(QeModelerArgs) const { return eQeNotImplementedYet; }
  std::int32_t changeCount() const;
  // A new entity from one edge (type 2) or face (type 1): eQeInvalidInput for another type.
  int edgeSubentity(const QeDbSubentId& id, QeDbEntityPtr& entity) const;
  int faceSubentity(const QeDbSubentId& id, QeDbEntityPtr& entity) const;

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDb3dSolid(QeDbObjectImpl* impl);
  QeDb3dSolidImpl* solidImpl() const { return static_cast<QeDb3dSolidImpl*>(impl()); }
  int buildPrimitive(QeModelerPrimitive build, const double* sizes);
};

class QeDbBody : public QeDbModelerEntity {
  QE_RX_DECLARE_MEMBERS(QeDbBody)
public:
  ~QeDbBody() override;
  static QeSmartPtr<QeDbBody> createObject();
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // A body whose only piece is a body is not exploded: eQeNotApplicable.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;

protected:
  explicit QeDbBody(QeDbObjectImpl* impl);
};

using QeDbRegionPtr = QeSmartPtr<QeDbRegion>;
using QeDb3dSolidPtr = QeSmartPtr<QeDb3dSolid>;
using QeDbBodyPtr = QeSmartPtr<QeDbBody>;

// What a modeler entity or a mesh leaves in a release 12 or older file: a
// reference to a new anonymous block of its exploded geometry (an empty
// block when it explodes into nothing); null for later releases.
QeDbObjectPtr qedbAnonymousBlockForRelease12(const QeDbEntity* entity, int version, QeDbObjectId& standInId,
                                             bool& exchangeXData);

void qedbSolidsInitClasses();
void qedbSolidsUninitClasses();
