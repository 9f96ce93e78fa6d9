#pragma once
// Base of every drawing entity: the properties all entities share (layer,
// linetype, colour, lineweight, plot style, material, transparency,
// visibility, shadows, visual styles), their filing in DWG and DXF, audit,
// drawing traits and the geometric operations every entity answers.
//
// Derived classes file their own data after the common part:
//   void QeDbFoo::readDwgFields(QeDbDwgFiler* f) { QeDbEntity::readDwgFields(f); ...own fields... }
//   int  QeDbFoo::readDxfFields(QeDbDxfFiler* f) {
//     if (int rc = QeDbEntity::readDxfFields(f)) return rc;
//     if (!f->atSubclassData(u"AcDbFoo")) return ...; ...own groups... }
//   void QeDbFoo::writeDxfFields(QeDbDxfFiler* f) const { QeDbEntity::writeDxfFields(f); ... }
//   R12: readDxfR12Fields hands each group it does not know to
//        qedbReadEntityDxfR12Group (below); writeDxfR12Fields calls the base first.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "database/core/QeBinaryData.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbLineWeightIndex.h"
#include "database/core/QeDbDrawable.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiMapper.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeString.h"

class QeDbContextDataManager;
class QeDbObjectContext;
class QeDbObjectContextData;
class QeDbEntity;
class QeEntityContainer;
class QeDbFiler;
class QeGiDrawableTraits;
class QeGiSubEntityTraits;
class QeGiWorldDraw;
class QeGiViewportDraw;
class QeGsCache;
struct QeDbFullSubentPath;
class QeGePlane;

using QeDbEntityPtr = QeSmartPtr<QeDbEntity>;

// One grip an entity hands out in grip-data form: where it sits, and what
// the entity gets back when the grip is moved.
struct QeDbGripData {
  QeGePoint3d point;
  void* appData = nullptr;
};
using QeDbGripDataArray = std::vector<QeDbGripData>;

// Grip states reported to gripStatus.
namespace QeDbGripStat {
inline constexpr int kGripsDone = 0;
inline constexpr int kGripsToBeDeleted = 1;
inline constexpr int kDimDataToBeDeleted = 2;
}  // namespace QeDbGripStat

// Bits of the entity flags byte.
namespace QeDbEntityFlags {
inline constexpr std::uint8_t kNoReceiveShadows = 0x01;
inline constexpr std::uint8_t kNoCastShadows = 0x02;
inline constexpr std::uint8_t kShadowMask = 0x03;
inline constexpr std::uint8_t kInvisible = 0x04;
inline constexpr std::uint8_t kMaterialModeMask = 0x18;
inline constexpr int kMaterialModeShift = 3;
// Set while the cached material mapper matches the extended data; never filed.
inline constexpr std::uint8_t kMapperCacheValid = 0x20;
// A block reference listed in its block's reference list: the object's own
// state, never filed nor copied.
inline constexpr std::uint8_t kListedInBlock = 0x40;
inline constexpr std::uint8_t kNotFiled = kMapperCacheValid | kListedInBlock;
}  // namespace QeDbEntityFlags

// Material modes kept in flag bits 3-4.
namespace QeDbMaterialMode {
inline constexpr int kByLayer = 0;
inline constexpr int kByBlock = 1;
inline constexpr int kGlobal = 2;
inline constexpr int kExplicit = 3;
}  // namespace QeDbMaterialMode

// Plot style kinds.
namespace QeDbPlotStyleType {
inline constexpr std::uint8_t kByLayer = 0;
inline constexpr std::uint8_t kByBlock = 1;
inline constexpr std::uint8_t kDictionaryDefault = 2;
inline constexpr std::uint8_t kById = 3;
}  // namespace QeDbPlotStyleType

// How an entity lies in the plane getPlane answers.
namespace QeDbPlanarity {
inline constexpr int kNonPlanar = 0;
inline constexpr int kPlanar = 1;
// Along a line: the plane is one of those that hold it.
inline constexpr int kLinear = 2;
}  // namespace QeDbPlanarity

// Visibility values.
namespace QeDb {
inline constexpr int kVisible = 0;
inline constexpr int kInvisible = 1;
}  // namespace QeDb

// The chain links of an entity read from a file older than R18, kept until
// its owner converts the chain into an id list.
struct QeDbEntityLinks {
  QeDbObjectId previous;
  QeDbObjectId next;
};


// Entity data few entities have, in the object's side block.
struct QeDbEntitySideData : QeDbObjectSideData {
  QeDbEntitySideData();
  ~QeDbEntitySideData() override;
  bool isEmpty() const override;

  QeBinaryData graphicsData;
  std::int32_t announcedGraphicsSize = 0;
  std::array<QeDbObjectId, 3> visualStyles{};
  // Ids most entities leave null: the colour object of a named colour, a
  // plot style by id, a material set by id.
  QeDbObjectId colorId;
  QeDbObjectId plotStyleId;
  QeDbObjectId materialId;
  std::optional<QeDbEntityLinks> links;
  // Per-scale data: made when an annotative kind first needs it (see
  // qedbContextDataManagerOf).
  std::unique_ptr<QeDbContextDataManager> contextData;
  std::shared_ptr<QeGiMapper> mapper;
};

// ---------------------------------------------------------------------------
// Implementation

class QeDbEntityImpl : public QeDbObjectImpl {
public:
  QeDbEntityImpl();
  ~QeDbEntityImpl() override;

  static QeDbEntityImpl* getImpl(const QeDbEntity* entity);

  // ---- QeDbObjectImpl overrides.
  void setModified(bool modified) override;
  bool canDropOnErase() const override { return !hasLinks(); }
  QeDbObjectSideData* newSideData() const override;
  void audit(QeAuditInfo* auditInfo) override;
  // The object model's one-group reader: the entity groups without a
  // graphics buffer (310 chunks go to a scratch buffer that is dropped).
  int readDxfCommonGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  QeDbContextDataManager* contextDataManager() const override { return contextData(); }
  // After an older file: an entity on a scale layer goes back to the layer
  // that scale layer was made from.
  void restoreFromScaleLayer(QeDbObject* object);
  // Takes back the "ACAD" round-trip runs.
  void restoreAcadRuns(QeDbObject* object);
  // Fills the context data manager from the extension dictionary.
  void loadContextData(QeDbObject* object);

  // ---- Entity operations (virtual, overridden by entity classes).
  // Unset layer: the database's layer "0" (kept when of this database).
  virtual QeDbObjectId layerId();
  virtual void setLayerId(const QeDbObjectId& id, bool subentities);
  // Unset linetype: the database's "ByLayer" linetype (kept likewise).
  virtual QeDbObjectId linetypeId();
  virtual void setLinetypeId(const QeDbObjectId& id, bool subentities);
  // The material id, or by the mode bits the ByLayer/ByBlock/Global material.
  virtual QeDbObjectId materialId();
  virtual void setMaterialId(const QeDbObjectId& id, bool subentities);
  virtual void setColorIndex(std::uint16_t index, bool subentities);
  virtual void setColor(QeDbEntity* entity, const QeCmColor& color, bool subentities);
  virtual void setColorId(const QeDbObjectId& id, bool subentities);
  virtual void setTransparency(std::uint32_t value, bool subentities);
  virtual void setPlotStyleName(std::uint8_t type, const QeDbObjectId& id, bool subentities);
  virtual void setLinetypeScale(double scale, bool subentities);
  virtual void setVisibility(int visibility, bool subentities);
  virtual void setLineWeight(std::int16_t lineWeight, bool subentities);
  virtual void setVisualStyleId(const QeDbObjectId& id, int kind, bool subentities);
  virtual void setMaterialMapper(const QeGiMapper* mapper, bool subentities);
  virtual double thickness() const { return 0.0; }
  virtual void setThickness(double) {}
  virtual void copyPropertiesFrom(QeDbEntityImpl* other);
  virtual void refreshFields() {}
  // Graphics data (the stored proxy-format graphics).
  std::uint8_t* resizeGraphicsData(std::size_t count);
  const std::uint8_t* graphicsBytes(std::size_t* count) const;
  // The entity's graphics for a file version into `out`: those stored with
  // it, else the entity drawn into a graphics saver; false when none.
  virtual bool saveGraphicsData(const QeDbEntity* entity, QeBinaryData& out, int version);

  // The plot style id; null gives the default entry of the plot style
  // name dictionary (kept when of this database).
  QeDbObjectId plotStyleNameId();
  // One group of the common entity data; unknown codes are ignored (0).
  virtual int readDxfEntityGroup(QeDbEntity* entity, QeDbDxfFiler* filer, int code, QeBinaryData* graphics);

  int materialMode() const {
    return (entityFlags & QeDbEntityFlags::kMaterialModeMask) >> QeDbEntityFlags::kMaterialModeShift;
  }
  void setMaterialMode(int mode) {
    entityFlags = static_cast<std::uint8_t>((entityFlags & ~QeDbEntityFlags::kMaterialModeMask) |
                                            ((mode & 3) << QeDbEntityFlags::kMaterialModeShift));
  }
  bool isInvisible() const { return (entityFlags & QeDbEntityFlags::kInvisible) != 0; }
  // The colour as filed: the named colour object's colour when there is one.
  QeEntityColor effectiveColor() const;
  // Takes the database of an id when the entity has none yet.
  void adoptDatabaseOf(const QeDbObjectId& id);
  // The entity's container (through the object's implementation hook).
  QeEntityContainer* container() { return entityContainer(); }

  // ---- Rare data: unset fields read as their defaults; a write of a
  // default into an entity without side block makes none.
  QeDbEntitySideData* side() const { return static_cast<QeDbEntitySideData*>(sideData()); }
  QeDbEntitySideData& sideForWrite() { return static_cast<QeDbEntitySideData&>(sideDataForWrite()); }
  QeDbContextDataManager* contextData() const { return side() ? side()->contextData.get() : nullptr; }
  void resetContextData();
  QeDbObjectId entityVisualStyle(int kind) const {
    return side() ? side()->visualStyles[static_cast<std::size_t>(kind)] : QeDbObjectId();
  }
  void setEntityVisualStyle(int kind, const QeDbObjectId& id) {
    writeSide<QeDbEntitySideData>(id.isNull(), [&](QeDbEntitySideData& s) { s.visualStyles[static_cast<std::size_t>(kind)] = id; });
  }
  std::int32_t announcedGraphicsSize() const { return side() ? side()->announcedGraphicsSize : 0; }
  void setAnnouncedGraphicsSize(std::int32_t size) {
    writeSide<QeDbEntitySideData>(size == 0, [&](QeDbEntitySideData& s) { s.announcedGraphicsSize = size; });
  }
  QeGiMapper* mapper() const { return side() ? side()->mapper.get() : nullptr; }
  bool hasLinks() const { return side() && side()->links; }
  QeDbEntityLinks links() const { return hasLinks() ? *side()->links : QeDbEntityLinks(); }
  QeGsCache* gsCache() const { return objectGsNode(); }
  // A null id set where none is (most entities read) touches nothing.
  QeDbObjectId colorId() const { return side() ? side()->colorId : QeDbObjectId(); }
  void setColorIdField(const QeDbObjectId& id) {
    if (id.isNull() && colorId().isNull()) return;
    writeSide<QeDbEntitySideData>(id.isNull(), [&](QeDbEntitySideData& s) { s.colorId = id; });
  }
  QeDbObjectId plotStyleId() const { return side() ? side()->plotStyleId : QeDbObjectId(); }
  void setPlotStyleIdField(const QeDbObjectId& id) {
    if (id.isNull() && plotStyleId().isNull()) return;
    writeSide<QeDbEntitySideData>(id.isNull(), [&](QeDbEntitySideData& s) { s.plotStyleId = id; });
  }
  QeDbObjectId materialIdField() const { return side() ? side()->materialId : QeDbObjectId(); }
  void setMaterialIdField(const QeDbObjectId& id) {
    if (id.isNull() && materialIdField().isNull()) return;
    writeSide<QeDbEntitySideData>(id.isNull(), [&](QeDbEntitySideData& s) { s.materialId = id; });
  }

  // ---- Data. The colour comes first: it fills the four bytes the object
  // part leaves free at its end.
  QeEntityColor color{0xC0000000u};
  QeDbObjectId linetypeIdField;
  QeDbObjectId layerIdField;
  std::uint32_t transparency = 0;
  std::int16_t lineWeight = -1;
  std::uint8_t plotStyleType = QeDbPlotStyleType::kByLayer;
  std::uint8_t entityFlags = 0;
  double linetypeScale = 1.0;
};

// ---------------------------------------------------------------------------
// Public class

class QeDbEntity : public QeDbObject, public QeDbDrawable {
  QE_RX_DECLARE_MEMBERS(QeDbEntity)
public:
  ~QeDbEntity() override;

  QeDbEntityImpl* entityImpl() const { return static_cast<QeDbEntityImpl*>(impl()); }

  // The block table record that owns the entity.
  QeDbObjectId blockId() const;

  // A clone whose settled owner is a block record joins its entity list.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;

  // ---- Getters (eQeNotOpenForRead unless open).
  QeDbObjectId layerId() const;
  QeString layer() const;
  QeDbObjectId linetypeId() const;
  QeString linetype() const;
  QeDbObjectId materialId() const;
  QeString material() const;
  QeCmColor color() const;
  std::uint16_t colorIndex() const;
  QeDbObjectId colorId() const;
  std::uint32_t transparency() const;
  double linetypeScale() const;
  std::int16_t lineWeight() const;
  std::uint8_t plotStyleNameType() const;
  QeDbObjectId plotStyleNameId() const;
  QeString plotStyleName() const;
  QeDbObjectId visualStyleId(int kind = 0) const;
  virtual int visibility() const;
  virtual bool castShadows() const;
  virtual bool receiveShadows() const;

  // ---- Setters (eQeNotOpenForWrite unless open for write); they
  // answer a result code (0 on success) unless they raise.
  virtual int setColor(const QeCmColor& color, bool subentities = true);
  virtual QeEntityColor entityColor() const;
  virtual int setColorIndex(std::uint16_t index, bool subentities = true);
  virtual int setColorId(const QeDbObjectId& id, bool subentities = true);
  virtual int setTransparency(std::uint32_t value, bool subentities = true);
  virtual int setPlotStyleName(std::uint8_t type, const QeDbObjectId& id = QeDbObjectId(), bool subentities = true);
  virtual int setPlotStyleNameByName(const QeString& name, bool subentities = true);
  virtual int setLayer(const QeDbObjectId& id, bool subentities = true, bool allowHidden = false);
  virtual int setLayerByName(const QeString& name, bool subentities = true, bool allowHidden = false);
  virtual int setLinetype(const QeDbObjectId& id, bool subentities = true);
  virtual int setLinetypeByName(const QeString& name, bool subentities = true);
  virtual int setMaterial(const QeDbObjectId& id, bool subentities = true);
  virtual int setMaterialByName(const QeString& name, bool subentities = true);
  virtual int setVisualStyle(const QeDbObjectId& id, int kind = 0, bool subentities = true);
  virtual const QeGiMapper* materialMapper() const;
  virtual int setMaterialMapper(const QeGiMapper* mapper, bool subentities = true);
  virtual int setLinetypeScale(double scale, bool subentities = true);
  int setVisibility(int visibility, bool subentities = true);
  virtual int setLineWeight(std::int16_t lineWeight, bool subentities = true);
  virtual void setCastShadows(bool cast);
  virtual void setReceiveShadows(bool receive);

  // Graphics-modified flag, only while open for write.
  void setGraphicsModified(bool modified);

  // Takes CLAYER, CELTYPE, CMATERIAL, CECOLOR, CELTSCALE, CELWEIGHT,
  // CEPSNTYPE/CEPSNID and CSHADOW of the database (the entity's own, else the
  // argument; eQeNoDatabase without either, eQeWrongDatabase when they differ).
  void setDatabaseDefaults(QeDbDatabase* db = nullptr, bool subentities = false);
  virtual void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) {}
  // Copies the common properties of another entity.
  void setPropertiesFrom(const QeDbEntity* other, bool subentities = true);

  // ---- Geometry. Public forms go through the overrule chains.
  int transformBy(const QeGeMatrix3d& matrix);
  int getTransformedCopy(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const;
  int explode(std::vector<QeDbEntityPtr>& entities) const;
  // Explode into simple entities by drawing: needs the drawing side's
  // explode receiver; without one eQeNotImplementedYet.
  virtual int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const;
  // The pieces of explodeGeometry appended to a block record (their ids
  // collected when asked).
  int explodeGeometryToBlock(QeDbObject* blockRecord, std::vector<QeDbObjectId>* ids = nullptr) const;
  // The pieces of explode, each given the entity's extended data, appended
  // to a block record.
  int explodeIntoOwnerBlock(QeDbObject* blockRecord, std::vector<QeDbObjectId>* ids = nullptr) const;
  // Extents of the entity's geometry; eQeNotApplicable / eQeNullExtents when none.
  int getGeomExtents(QeGeExtents3d& extents) const;
  // A property of the entity's class: true unless a class says otherwise.
  virtual bool hasClassProperty() const { return true; }
  // Whether the entity lies in one plane: not unless its class says so.
  virtual bool isPlanar() const { return false; }
  virtual int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const { return eQeNotApplicable; }
  // The same plane with how the entity lies in it (QeDbPlanarity); a class
  // whose plane has axes of its own answers them here.
  virtual int getPlane(QeGePlane& plane, int& planarity) const;
  // The planarity an answer of getPlane stands for: planar on success, not
  // planar for non-coplanar geometry, linear for degenerate geometry, not
  // planar for any other failure.
  virtual int planarityOf(int planeResult) const;
  virtual QeGeMatrix3d getEcs() const { return QeGeMatrix3d(); }
  int highlight(bool on = true) const;

  // Grips, snaps and intersections: each goes through its overrule chain
  // (grip, osnap, geometry, sub-entity), else its body below; the bodies ask
  // the entity's grip or intersection extension and answer
  // eQeNotImplementedYet without one.
  int getGripData(QeDbGripDataArray& grips, double viewUnitSize, int gripSize, const QeGeVector3d& viewDirection,
                  int flags) const;
  int gripPoints(std::vector<QeGePoint3d>& points) const;
  int moveGripData(const std::vector<void*>& grips, const QeGeVector3d& offset, int flags);
  int moveGripPointsAt(const std::vector<int>& indices, const QeGeVector3d& offset);
  int getStretchPoints(std::vector<QeGePoint3d>& points) const;
  int moveStretchPointsAt(const std::vector<int>& indices, const QeGeVector3d& offset);
  void gripStatus(int status);
  int getOsnapPointsWithTransform(int mode, std::int32_t marker, const QeGePoint3d& pick, const QeGePoint3d& last,
                                  const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points,
                                  const QeGeMatrix3d& insertion) const;
  int snapPoints(int mode, std::int32_t marker, const QeGePoint3d& pick, const QeGePoint3d& last,
                 const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points) const;
  bool isContentSnappable() const;
  int intersectWith(const QeDbEntity* other, int type, std::vector<QeGePoint3d>& points) const;
  int intersectWithProjection(const QeDbEntity* other, int type, const QeGePlane& plane,
                              std::vector<QeGePoint3d>& points) const;
  int getGripPointsAtSubentPath(const QeDbFullSubentPath& path, QeDbGripDataArray& grips, double viewUnitSize,
                                int gripSize, const QeGeVector3d& viewDirection, int flags) const;
  int moveGripPointsAtSubentPaths(const std::vector<QeDbFullSubentPath>& paths, const std::vector<void*>& grips,
                                  const QeGeVector3d& offset, int flags);
  int getCompoundObjectTransform(QeGeMatrix3d& transform) const;
  // The properties operation: through the properties chain, else the body
  // (which does nothing unless a class gives it something to do).
  void listProperties() const;
  virtual void listPropertiesImpl() const {}
  // Does nothing; no class gives it an effect.
  virtual void reservedOperation() {}
  // Whether a drag shows a copy of the entity, and hides the entity itself;
  // through the transform chain.
  bool cloneForDragging();
  bool hideForDragging();
  // Highlights the geometry of a sub-entity path.
  int highlight(const QeDbFullSubentPath& path, bool on = true) const;
  // The graphics markers of a sub-entity path (none by default).
  int getGsMarkersAtSubentPath(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const;
  // The sub-entity paths a graphics marker stands for; a block reference
  // hands the question to the entity at the head of the insert stack.
  int getSubentPathsAtGsMarker(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                               std::vector<QeDbFullSubentPath>& paths,
                               const std::vector<QeDbObjectId>* insertStack = nullptr) const;
  // A new entity, in no database, for the piece a sub-entity path names;
  // null when the entity hands out none.
  QeDbEntityPtr subentityAt(const QeDbFullSubentPath& path) const;
  // Removes the pieces the paths name; eQeNotApplicable by default.
  int deleteSubentPaths(const std::vector<QeDbFullSubentPath>& paths);
  // Editing and querying pieces by path, for hosts whose overrules or
  // classes know the pieces: eQeNotApplicable by default (the grip status
  // of a piece is ignored).
  int addSubentPaths(const std::vector<QeDbFullSubentPath>& paths);
  int transformSubentPathsBy(const std::vector<QeDbFullSubentPath>& paths, const QeGeMatrix3d& matrix);
  int getSubentPathGeomExtents(const QeDbFullSubentPath& path, QeGeExtents3d& extents) const;
  int getSubentClassId(const QeDbFullSubentPath& path, const QeRxClass*& cls) const;
  void subentGripStatus(int status, const QeDbFullSubentPath& path);
  // The visibility as the visibility chain answers it.
  int getVisibility() const;
  virtual bool isAnnotative() const;
  // The per-scale data of the database's current annotation scale; null
  // when the entity has none for it.
  QeSmartPtr<QeDbObjectContextData> currentContextData() const;
  // The data marked default among the annotation scales, else the first.
  QeSmartPtr<QeDbObjectContextData> defaultContextData() const;
  // The data to draw with for the annotation scale of a drawing context
  // (null: the entity's own properties).
  QeSmartPtr<QeDbObjectContextData> contextDataForDraw(const QeDbObjectContext* scale) const;

  // ---- Protected bodies (public so overrules and helpers reach them).
  virtual int transformByImpl(const QeGeMatrix3d& matrix);
  virtual int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const;
  virtual int explodeImpl(std::vector<QeDbEntityPtr>& entities) const { return eQeNotApplicable; }
  virtual int geomExtentsImpl(QeGeExtents3d& extents) const;
  // Asks the graphics model of the entity's graphics node to highlight the
  // entity (or the sub-entity path); without a node nothing happens.
  virtual int highlightImpl(bool on, const QeDbFullSubentPath* path = nullptr) const;
  virtual int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const;
  virtual int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick,
                                        const QeGeMatrix3d& view, std::vector<QeDbFullSubentPath>& paths,
                                        const std::vector<QeDbObjectId>* insertStack) const;
  virtual QeDbEntityPtr subentityAtImpl(const QeDbFullSubentPath& path) const;
  virtual int deleteSubentPathsImpl(const std::vector<QeDbFullSubentPath>& paths);
  virtual int addSubentPathsImpl(const std::vector<QeDbFullSubentPath>& paths);
  virtual int transformSubentPathsByImpl(const std::vector<QeDbFullSubentPath>& paths, const QeGeMatrix3d& matrix);
  virtual int subentPathGeomExtentsImpl(const QeDbFullSubentPath& path, QeGeExtents3d& extents) const;
  virtual int subentClassIdImpl(const QeDbFullSubentPath& path, const QeRxClass*& cls) const;
  virtual void subentGripStatusImpl(int status, const QeDbFullSubentPath& path) {}
  virtual void setVisibilityImpl(int visibility, bool subentities);
  virtual int getGripDataImpl(QeDbGripDataArray& grips, double viewUnitSize, int gripSize,
                              const QeGeVector3d& viewDirection, int flags) const;
  virtual int gripPointsImpl(std::vector<QeGePoint3d>& points) const;
  virtual int moveGripDataImpl(const std::vector<void*>& grips, const QeGeVector3d& offset, int flags);
  // Without an extension an empty list is eQeInvalidInput and any other
  // moves the whole entity.
  virtual int moveGripPointsAtImpl(const std::vector<int>& indices, const QeGeVector3d& offset);
  virtual int getStretchPointsImpl(std::vector<QeGePoint3d>& points) const;
  virtual int moveStretchPointsAtImpl(const std::vector<int>& indices, const QeGeVector3d& offset);
  virtual void gripStatusImpl(int status) {}
  virtual int getOsnapPointsWithTransformImpl(int mode, std::int32_t marker, const QeGePoint3d& pick,
                                              const QeGePoint3d& last, const QeGeMatrix3d& view,
                                              std::vector<QeGePoint3d>& points, const QeGeMatrix3d& insertion) const;
  virtual int snapPointsImpl(int mode, std::int32_t marker, const QeGePoint3d& pick, const QeGePoint3d& last,
                             const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points) const;
  virtual bool isContentSnappableImpl() const { return true; }
  virtual int intersectWithImpl(const QeDbEntity* other, int type, std::vector<QeGePoint3d>& points) const;
  virtual int intersectWithProjectionImpl(const QeDbEntity* other, int type, const QeGePlane& plane,
                                          std::vector<QeGePoint3d>& points) const;
  virtual int getGripPointsAtSubentPathImpl(const QeDbFullSubentPath& path, QeDbGripDataArray& grips,
                                            double viewUnitSize, int gripSize, const QeGeVector3d& viewDirection,
                                            int flags) const;
  virtual int moveGripPointsAtSubentPathsImpl(const std::vector<QeDbFullSubentPath>& paths,
                                              const std::vector<void*>& grips, const QeGeVector3d& offset, int flags);
  // Read check, the identity: eQeNotApplicable.
  virtual int compoundObjectTransformImpl(QeGeMatrix3d& transform) const;
  virtual bool cloneForDraggingImpl() { return true; }
  virtual bool hideForDraggingImpl() { return false; }

  // Fills drawing traits from the common properties (shadow bits swapped;
  // flags OR 1, OR 0x10 when invisible). Answers the traits flags.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;

  // ---- Drawing. The public forms go through the drawable overrules.
  // Draws the stored graphics through the graphics-data extension when one
  // is attached; true otherwise (nothing left for the viewports).
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  QeOpaqueId drawableId() const override { return objectId(); }
  int getExtents(QeGeExtents3d& extents) const override { return getGeomExtents(extents); }
  QeGsCache* gsNode() const override;
  void setGsNode(QeGsCache* node) override;
  // Draws the entity for a file version (proxy graphics, the R12 explode).
  virtual void drawForExplode(QeGiWorldDraw* worldDraw, int version) const;
  // Replaces the entity by its exploded pieces (in place) or answers the
  // replacement when the database is left unchanged (saving for an older
  // version). Null when the entity was replaced or erased.
  static QeDbObjectPtr decomposeToAnonymousBlock(QeDbEntity* entity, int version, bool inPlace);
  // For release 12 and older, which have no record of the entity's class:
  // its exploded geometry, as one piece or a reference to an anonymous
  // block; null for later versions. The extended data goes along.
  static QeDbObjectPtr decomposedForRelease12(const QeDbEntity* entity, int version, QeDbObjectId& standInId,
                                               bool& exchangeXData);

  // ---- Filing (the common part; derived classes call these first).
  // Release 12 and older DXF hold only the classes of the built-in numbers
  // 1 to 37; any other entity is left out.
  void writeDxf(QeDbDxfFiler* filer) const override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  // The entity's part alone, without its class's own: what goes across to
  // an entity of another class.
  void readCommonDwgFields(QeDbDwgFiler* filer);
  void writeCommonDwgFields(QeDbDwgFiler* filer) const;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  void audit(QeAuditInfo* auditInfo) override;
  void applyUndoRecord(QeDbDwgFiler* undoFiler, QeRxClass* cls) override;
  void onHandOver(QeDbObject* replacement) override;
  void onSwapIdentity(const QeDbObjectId& otherId, bool swapXData, bool swapExtensionDictionary) override;
  void assignFrom(const QeRxObject* source) override;
  // The clone carries the source's graphics-modified flag.
  QeDbObjectPtr deepCloneImpl(QeDbIdMapping& idMap, bool flag) const override;
  QeDbObjectPtr wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const override;
  QeDbObject* asEntity() override { return this; }

protected:
  explicit QeDbEntity(QeDbObjectImpl* impl);

private:
  int readCommonDxfFields(QeDbDxfFiler* filer);
  void writeCommonDxfFields(QeDbDxfFiler* filer) const;
};

// One group of an R12 entity (layer 8, linetype 6, colour 62, 67, 39, 60,
// 48, ...) for a derived readDxfR12Fields; answers true when taken.
bool qedbReadEntityDxfR12Group(QeDbEntity* entity, QeDbDxfFiler* filer, int code);

// Whether the owner (walking up through owners) reaches the paper-space block
// before the model-space block.
bool qedbIsInPaperSpace(const QeDbEntity* entity);

// The chain links of an entity (null ids without a record); setting two null
// ids drops the record.
QeDbObjectId qedbEntityNextLink(const QeDbObject* entity);
QeDbObjectId qedbEntityPreviousLink(const QeDbObject* entity);
void qedbSetEntityLinks(QeDbObject* entity, const QeDbObjectId& previous, const QeDbObjectId& next);
std::optional<QeDbEntityLinks> qedbTakeEntityLinks(QeDbObject* entity);

// Class set-up of the entity base (QeDbEntity) and the hooks the block table
// records and iterators need of entities.
void qedbEntityInitClasses();
void qedbEntityUninitClasses();
