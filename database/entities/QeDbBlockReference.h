#pragma once
// Block references ("INSERT"): a block definition placed at a position with
// scale factors, a rotation and a normal, owning the attributes of this
// placement (ended by a sequence end). A point B of the block lands at
// P + R * W * S * (B - O): position, rotation about the normal, the plane of
// the normal, the scale and the block's origin.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectIterator.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbRarePart.h"
#include "database/entities/QeEntityContainer.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeScale3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbObjectContextData;
class QeDbAttribute;
struct QeDbFieldStepList;
class QeDbBlockReference;
class QeDbBlockTableRecord;
class QeDbSequenceEnd;
class QeDbXDataStore;
class QeGiCommonDraw;
class QeGiGeometry;
class QeGiViewportDraw;
class QeGiWorldDraw;

// The normal of a reference out of the world's plane.
struct QeDbBlockReferenceRareData {
  QeGeVector3d normal{0.0, 0.0, 1.0};
  bool isDefault() const { return qedbRareSame(normal, QeGeVector3d(0.0, 0.0, 1.0)); }
};

class QeDbBlockReferenceImpl : public QeEntitySeqEndContainer, public QeDbEntityImpl {
public:
  QeDbBlockReferenceImpl();
  ~QeDbBlockReferenceImpl() override;
  QeDbObjectSideData* newSideData() const override;

  static QeDbBlockReferenceImpl* getImpl(const QeDbBlockReference* reference);

  // ---- Container side.
  QeDbObjectImpl* ownerImpl() const override { return const_cast<QeDbBlockReferenceImpl*>(this); }
  bool isAllowed(const QeRxClass* cls) const override;
  QeEntityContainer* entityContainer() override { return this; }
  // Only a reference with attributes ends its list with a SEQEND.
  bool needsSequenceEnd() const override { return count() > 0; }

  // ---- Entity side.
  bool ignoresChildChanges() const override { return true; }
  using QeEntitySeqEndContainer::saveRoundTripData;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // Where the copies of the block go, in the block's own axes: one, at the
  // origin, for a plain reference; a grid for a multiple insert.
  virtual std::vector<QeGeVector3d> cellOffsets(const QeDbBlockReference* /*self*/) const {
    return {QeGeVector3d(0.0, 0.0, 0.0)};
  }
  // Array settings of a multiple insert (nothing for a plain reference).
  virtual void setRowCount(std::int16_t) {}
  virtual void setColumnCount(std::int16_t) {}
  virtual void setRowSpacing(double) {}
  virtual void setColumnSpacing(double) {}

  // The block id opened for read (eQeNotThatKindOfClass for an object of another class); null
  // without a block.
  QeSmartPtr<QeDbBlockTableRecord> openBlockTableRecord() const;
  // Whether the block says it is annotative (the block record's own
  // answer); no block, or one that cannot be read, answers no.
  bool isAnnotative() const;
  // The block transform of the fields (see the file comment), or of one
  // scale's placement when its data is given.
  QeGeMatrix3d blockTransform(const QeDbObjectContextData* scaleData = nullptr) const;
  QeGePoint3d positionInEcs() const;
  // A point of the reference's own plane in world coordinates.
  QeGePoint3d toWorld(const QeGePoint3d& inPlane) const;
  // Every scale's placement follows a transform of the reference; run
  // while the fields still hold the old normal.
  void transformContextData(const QeGeMatrix3d& matrix);
  // The first attribute id (null for an empty list).
  QeDbObjectId firstAttributeId() const { return firstEntityId(); }
  // Joins the block's reference list when the reference is in a drawing and
  // not yet listed; a block that cannot be opened leaves it unlisted.
  void registerInBlock();

  // ---- Drawing (QeDbBlockReferenceDraw.cpp).
  // The block under the block transform, the clip, then the attributes.
  // `viewportEntity` is the reference itself in a viewport draw. A block
  // that holds a reference to itself (at any depth) is not entered again.
  void draw(const QeDbBlockReference* self, QeGiCommonDraw* drawContext, QeGiGeometry& geometry,
            bool viewportDraw, const QeDbObjectContextData* scaleData = nullptr) const;
  // Pushes the clip of an enabled spatial filter; true when one was pushed
  // (the caller pops it).
  bool pushClipBoundary(const QeDbBlockReference* self, QeGiCommonDraw* drawContext, QeGiGeometry& geometry) const;

  // ---- Data.
  QeGePoint3d m_position;
  QeGeScale3d m_scale{1.0, 1.0, 1.0};
  double m_rotation = 0.0;
  QeDbObjectId m_blockId;
  // The normal, kept apart: most references lie in the world's plane.
  QeDbRarePart<QeDbBlockReferenceRareData> m_offAxis;

  const QeGeVector3d& normalField() const { return m_offAxis.get().normal; }
  void setNormalField(const QeGeVector3d& normal) { m_offAxis.set(&QeDbBlockReferenceRareData::normal, normal); }
  // For the field walks (see QeDbRarePart).
  QeGeVector3d& normalForWrite() { return m_offAxis.forWrite().normal; }

  // Listed in its block's reference list (a bit of the entity's flags).
  bool isRegistered() const { return (entityFlags & QeDbEntityFlags::kListedInBlock) != 0; }
  void setRegistered(bool on) {
    entityFlags = static_cast<std::uint8_t>(on ? (entityFlags | QeDbEntityFlags::kListedInBlock)
                                               : (entityFlags & ~QeDbEntityFlags::kListedInBlock));
  }
};

// Extended data read ahead of the attributes in DXF (see readDxfFields),
// until the reference settles it; in the side block, as a reference holds
// it only while it is read.
struct QeDbBlockReferenceSideData : QeDbEntitySideData {
  ~QeDbBlockReferenceSideData() override;
  bool isEmpty() const override { return !pendingXData && QeDbEntitySideData::isEmpty(); }
  QeDbXDataStore* pendingXData = nullptr;
};

class QeDbBlockReference : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbBlockReference)
public:
  ~QeDbBlockReference() override;

  static QeSmartPtr<QeDbBlockReference> createObject();

  QeDbBlockReferenceImpl* referenceImpl() const { return static_cast<QeDbBlockReferenceImpl*>(impl()); }

  QeDbObjectId blockTableRecord() const;
  QeDbObjectId blockTableRecordId() const { return blockTableRecord(); }
  virtual void setBlockTableRecord(const QeDbObjectId& id);
  virtual QeGePoint3d position() const;
  virtual void setPosition(const QeGePoint3d& position);
  QeGeScale3d scaleFactors() const;
  // Each |s| must lie in (1e-15, 1e99) (else eQeInvalidInput);
  // eQeCannotScaleNonUniformly when the block allows uniform scaling only
  // and the magnitudes differ.
  virtual void setScaleFactors(const QeGeScale3d& scale);
  double rotation() const;
  virtual void setRotation(double angle);
  QeGeVector3d normal() const;
  // Keeps the position's coordinates in the reference's own plane; a zero
  // vector raises eQeInvalidInput.
  virtual void setNormal(const QeGeVector3d& normal);
  QeGeMatrix3d blockTransform() const;
  QeGeMatrix3d blockTransformForScale() const;
  // 0, eQeInvalidInput for axes that are not perpendicular or of unusable
  // length, eQeCannotScaleNonUniformly for a non-uniform matrix on a
  // uniform-only block; nothing changes on failure.
  virtual int setBlockTransform(const QeGeMatrix3d& matrix);
  // Whether this reference is registered with its block record.
  bool isRegistered() const;

  // ---- Attributes.
  QeDbObjectIteratorPtr attributeIterator() const;
  QeDbObjectId appendAttribute(QeDbAttribute* attribute);
  QeDbObjectId sequenceEndId() const;
  // eQeNotThatKindOfClass when the id names another class; null when there is none.
  QeSmartPtr<QeDbSequenceEnd> openSequenceEnd(int mode = QeDb::kForRead) const;

  // ---- Entity operations.
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  // Whether its block record is annotative: a reference follows its block.
  bool isAnnotative() const override;
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Into the owning block: eQeObjectNotInDatabase without id,
  // eQeNotApplicable for non-uniform scale, eQeInvalidOwnerObject when the
  // owner is not a block record.
  virtual int explodeToOwnerSpace();
  // The block's entities cloned, transformed and appended to the target;
  // their ids go to `ids` when given. eQeCannotExplodeEntity for an unexplodable block or when
  // nothing could be placed.
  virtual int explodeIntoOwnerBlock(QeDbBlockTableRecord* target, std::vector<QeDbObjectId>* ids = nullptr);
  // The attributes as texts, visible as ATTMODE says.
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;

  // ---- Drawing. An annotative reference declines the world draw below
  // the extents regeneration, so that it is drawn per viewport.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // Extents of the exploded pieces (nested references by their own
  // explosion); eQeInvalidExtents when nothing gave extents.
  int extentsByExplode(QeGeExtents3d& extents) const;
  // A path ending at this reference with no sub-entity type and a non-zero
  // index gives that index; a path ending at another entity is its own
  // answer. eQeInvalidInput for an empty path, eQeNullObjectId for a null
  // last id, eQeIllegalEntityType otherwise.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  // The entity at the head of the insert stack answers (eQeInvalidInput
  // without a stack or when it is a block reference itself; eQeInvalidIndex
  // raised for an empty one; eQeNullObjectId for a null head).
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;

  // Opened for write after its load, the reference first makes a sequence
  // end still waiting for its open: it keeps the properties it was read with.
  int onOpen(int mode) override;
  void onClose() override;
  void onHandOver(QeDbObject* replacement) override;
  void assignFrom(const QeRxObject* source) override;
  void audit(QeAuditInfo* auditInfo) override;

  // ---- Filing.
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;
  // The entities that follow an INSERT in DXF (attributes up to SEQEND); run
  // by the DXF readers above. An entity that is no attribute is left to the
  // caller.
  void readDxfFollowers(QeDbDxfFiler* filer);
  // For a file filer: the attributes and the sequence end after the INSERT.
  void writeDxfFollowers(QeDbDxfFiler* filer) const;

  // The lists the filers walk: the DWG data after the entity part, the
  // "AcDbBlockReference" subclass of DXF and the release-12 INSERT.
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

  // The DWG fields of the reference proper (after the entity part).
  void readReferenceDwg(QeDbDwgFiler* filer);
  void writeReferenceDwg(QeDbDwgFiler* filer) const;

  // Moves extended data read ahead of the DXF followers back into place.
  void settlePendingXData();
  QeResBufPtr xdataFor(const QeString& appName = QeString()) const override;
  void setExtendedData(const QeResBuf* chain) override;

protected:
  explicit QeDbBlockReference(QeDbObjectImpl* impl);
  // The reference's own DXF groups after the subclass marker (shared with
  // the multiple insert); answers the R12-style array groups through the
  // implementation's setters.
  void readReferenceDxfGroup(QeDbDxfFiler* filer, int code, bool& takenArray);
  void finishDxfRead(QeDbDxfFiler* filer);
  void readFollowersAfterData(QeDbDxfFiler* filer);
};

using QeDbBlockReferencePtr = QeSmartPtr<QeDbBlockReference>;

// ---------------------------------------------------------------------------
// Helpers

// A copy placed by matrix x the reference's block transform, its attributes
// copied and transformed by the matrix; only the block transform's own
// checks apply (eQeInvalidInput or eQeCannotScaleNonUniformly from them).
int qedbBlockReferenceCopy(const QeDbBlockReference* source, const QeGeMatrix3d& matrix, QeDbEntityPtr& copy);
// The fields a block transform stands for (its block origin put back first).
struct QeDbBlockPlacement {
  QeGeScale3d scale;
  QeGePoint3d position;
  QeGeVector3d normal;
  double rotation = 0.0;
};
// Scales are the axis lengths, x negated when the axes turn the other way;
// the rotation in [0, 2pi) about the normal. False for an unusable axis.
bool qedbDecomposeBlockTransform(const QeGeMatrix3d& m, QeDbBlockPlacement& out);
// 1e-15 < |s| < 1e99 and finite.
bool qedbIsValidScale(double s);
// Invalid components become 1.0, reported to the audit (or the host).
void qedbCheckScaleOnLoad(QeDbBlockReference* reference, QeAuditInfo* audit);
// The DWG scale code of a reference (two bits, then values).
QeGeScale3d qedbReadScaleDwg(QeDbDwgFiler* filer);
void qedbWriteScaleDwg(QeDbDwgFiler* filer, const QeGeScale3d& scale);
// A block by name (case ignored); null when absent.
QeDbObjectId qedbBlockIdFromName(const QeString& name, QeDbDatabase* db);

// Loads the entity of the class `cls` that follows an INSERT in DXF: makes
// it, adds it to the database (with the handle of its group 5) and lets it
// read itself.
QeDbObjectPtr qedbLoadDxfFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls);
// The handle of the follower's group 5, left unread; null without one.
QeDbHandle qedbPeekDxfFollowerHandle(QeDbDxfFiler* filer);
// The same, for a caller that read the handle ahead (qedbPeekDxfFollowerHandle)
// and found its id in `db` (null when none).
QeDbObjectPtr qedbLoadDxfFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls, QeDbHandle handle,
                                  const QeDbObjectId& idOfHandle);
// An R12 INSERT naming a block the file has not defined (yet): resolved once
// the file is read (an empty block is made when it is still missing).
void qedbQueueBlockNameResolver(QeDbDxfFiler* filer, const QeDbObjectId& referenceId, const QeString& name);

// Classes of block references, multiple inserts, attributes, attribute
// definitions, texts and sequence ends.
void qedbBlockReferenceInitClasses();
void qedbBlockReferenceUninitClasses();
