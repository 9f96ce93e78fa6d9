#pragma once
// Dimensions: an entity that shows a measurement through an anonymous "*D"
// block. The base keeps what every type shares (style, block and its
// placement, text, plane, last measurement); each type adds its points.
// The block is built by the recompute module when one is installed; without
// it a dimension keeps and draws the block its file holds.

#include <cstdint>
#include <vector>

#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDbCurve.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbBlockTableRecord;
class QeDbDimension;
class QeDbDimensionObjectContextData;
class QeDimRecomputor;
class QeDbDescribedFields;

// The style id that dimensions, tolerance frames and leaders share.
class QeAuditInfo;
// Reports a style id that opens no dimension style (fixed to the table's
// first record), then audits the override data.
void qedimAuditDimStyle(QeDbObjectImpl* impl, QeDbObjectId& styleId, QeAuditInfo* auditInfo);

template <class T>
class DimStyleRef : public T {
public:
  // The entity's audit, then the style reference's.
  void auditDimStyle(QeAuditInfo* auditInfo) {
    T::audit(auditInfo);
    qedimAuditDimStyle(this, m_dimStyleId, auditInfo);
  }

  QeDbObjectId m_dimStyleId;
};

// The record of that name in the database's dimension-style table (null
// when there is none); raises when the table does not open.
QeDbObjectId dimStyleIdFromName(const QeString& name, QeDbDatabase* database);
// The name of the style an id designates (empty when it is none).
QeString qedimStyleName(const QeDbObjectId& id);
// Reports the object ids held by the overrides `first` to `last` to a filer
// that records references; a bad override is passed over.
void qedimReportDimVarReferences(QeDbDwgFiler* filer, const QeDbObject* object, int first, int last);

class QeDbDimensionImpl : public DimStyleRef<QeDbEntityImpl> {
public:
  QeDbDimensionImpl();
  ~QeDbDimensionImpl() override;

  // The type code of DXF group 70's low bits.
  virtual int dimensionType() const { return 0; }
  // Moves the plane and every point by the matrix; 0 on success. The flag
  // asks a type to carry its horizontal direction along.
  virtual int transformPoints(const QeGeMatrix3d& matrix, bool flag);
  // Carries every annotation scale's text point and points along a
  // transform of the dimension whose plane was oldNormal at oldElevation.
  void transformContextData(const QeGeMatrix3d& matrix, const QeGeVector3d& oldNormal, double oldElevation);
  // Puts every point into the plane at the elevation.
  virtual void setPointsElevation(double elevation, const QeGeMatrix3d& toPlane, const QeGeMatrix3d& toWorld);
  // The type's own point of a DXF group (13 to 17), null when it has none.
  virtual QeGePoint3d* ownPoint(int group) { return nullptr; }
  // Older versions: their forms of the newer data written before a save,
  // and taken back (their carriers removed) after a load.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  // The user text of a file before 2007 read in its text style's code page.
  void refreshFields() override;
  // Makes one annotation scale's values the dimension's own: block, text
  // placement, arrow flips and the scale's overrides; each type adds the
  // points the scale keeps.
  virtual void applyContextData(QeDbDimension* dimension, const QeDbDimensionObjectContextData* context);
  // Style reference, angles above 1e10 and the text style.
  void audit(QeAuditInfo* auditInfo) override;
  // A dimension whose style is gone takes the current one, with the
  // drawing's own variables as its overrides.
  void repairMissingDimStyle(QeDbDimension* dimension);

  QeDbObjectId m_blockId;
  QeGePoint3d m_definitionPoint;
  QeGePoint2d m_blockInsertionPoint;
  QeString m_userText;
  double m_horizontalDirection = 0.0;
  double m_textRotation = 0.0;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  QeGeVector3d m_blockScale{1.0, 1.0, 1.0};
  double m_blockRotation = 0.0;
  double m_measurement = -1.0;
  std::int32_t m_lineSpacingStyle = 1;
  double m_lineSpacingFactor = 1.0;
  std::int32_t m_attachmentPoint = 5;
  double m_obliqueAngle = 0.0;
  bool m_textUserPositioned = false;
  bool m_singleReferenceBlock = true;
  bool m_dwgFlag40 = false;
  bool m_ordinateTypeFlag = false;
  bool m_flipArrow1 = false;
  bool m_flipArrow2 = false;
  QeGePoint2d m_textPosition;
  double m_elevation = 0.0;
  QeSmartPtr<QeDbBlockTableRecord> m_inMemoryBlock;
  // A copy made only to be drawn: its block is built in memory, so that a
  // draw leaves the drawing as it was.
  bool m_blockInMemory = false;
  std::uint8_t m_classVersion = 0;
  // What the last rebuild of the block answered (0 when none failed).
  int m_recomputeError = 0;
  // Set while the block is rebuilt, which changes the dimension itself.
  bool m_recomputing = false;
};

// p moved into the plane of toPlane at the elevation, then back.
QeGePoint3d qedimPointAtElevation(const QeGePoint3d& point, double elevation, const QeGeMatrix3d& toPlane,
                                  const QeGeMatrix3d& toWorld);

// The recompute protocol: what rebuilds a dimension's block and measured
// value. The module "RecomputeDimBlock" attaches one to each dimension
// class; without it a dimension keeps the block its file holds.
class QeDbDimensionRecomputePE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbDimensionRecomputePE)
public:
  // Measures again and stores the measured value; the block stays.
  virtual void updateMeasurement(QeDbDimension* dimension) = 0;
  // Rebuilds the block and the measured value at one annotation scale (or
  // without one). 0 when rebuilt; else the code of the error that stopped
  // the build, and block and measurement are as they were.
  virtual int recomputeDimBlock(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) = 0;
  // A value as the dimension's measurement text; "<>" in the format stands
  // for it. Nothing is stored.
  virtual QeString formatMeasurement(const QeDbDimension* dimension, double value, const QeString& format) = 0;
  virtual QeSmartPtr<QeDimRecomputor> createRecomputor() = 0;
};

class QeDbDimension : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbDimension)
public:
  ~QeDbDimension() override;

  QeDbDimensionImpl* dimensionImpl() const { return static_cast<QeDbDimensionImpl*>(impl()); }

  // ---- Plain data (61/62 unless open as needed).
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  double elevation() const;
  void setElevation(double elevation);
  QeString dimensionText() const;
  void setDimensionText(const QeString& text);
  double textRotation() const;
  void setTextRotation(double rotation);
  double horizontalRotation() const;
  void setHorizontalRotation(double rotation);
  std::int32_t textAttachment() const;
  void setTextAttachment(std::int32_t attachment);
  std::int32_t textLineSpacingStyle() const;
  double textLineSpacingFactor() const;
  bool isArrowFlipped1() const;
  bool isArrowFlipped2() const;
  void setArrowFlipped1(bool flipped);
  void setArrowFlipped2(bool flipped);
  double measurement() const;
  void setMeasurement(double value);
  QeGePoint3d definitionPoint() const;
  void setDefinitionPoint(const QeGePoint3d& point);
  // The text point in world coordinates.
  QeGePoint3d textPosition() const;
  void setTextPosition(const QeGePoint3d& point);
  bool isUsingDefaultTextPosition() const;
  void useSetTextPosition();
  void useDefaultTextPosition();
  void resetBlockPlacement();
  void setBlockInsertionPointFromWorld(const QeGePoint3d& point);
  QeGePoint2d blockInsertionPoint() const;

  QeDbObjectId dimensionStyle() const;
  // Moves the dimension from its old style's reactors to the new one's.
  void setDimensionStyle(const QeDbObjectId& id);
  QeString dimStyleName() const;
  // eQeNoDatabase without a database.
  void setDimStyleByName(const QeString& name);
  // Fills a record outside any database with the style's variables and
  // the dimension's overrides.
  void getEffectiveDimVars(QeDbDimStyleTableRecord* record) const;
  bool isOnConstraintsLayer() const;
  // DIMTFILL, with DIMTFILLCLR as the colour.
  QeDimVarType::DIMTFILL textFillSettings(QeCmColor& color) const;
  QeDimVarType::DIMFXLON dimfxlOn() const;
  QeDimVarType::DIMFXL dimfxlValue() const;
  // The variable, else (when it gives no linetype) the style record's own
  // stored id; null when the style is no dimension style record.
  QeDbObjectId effectiveDimltype() const;
  QeDbObjectId effectiveDimltex1() const;
  QeDbObjectId effectiveDimltex2() const;
  // Whether a persistent reactor is an associative dependency (a proxy by
  // the class it stands for); reactors that do not open are passed over.
  bool hasAssocDependencyReactor() const;
  // Adds the dimension to the style's persistent reactors, or removes it;
  // a missing style is passed over.
  void followStyle(const QeDbObjectId& styleId, bool add) const;
  // Carries the dimension's "TEXT" field, with its children, over to an
  // object (the text of the block): the object's own "TEXT" field is
  // replaced by a copy. eQeInvalidInput when the dimension has none.
  void copyTextFieldTo(QeDbObject* object);

  // Data of newer features kept only in "ACAD_DSTYLE_*" records; the defaults
  // when a record is absent, eQeInvalidResBuf when a value has another type.
  bool jagPositionFlags() const;
  QeGePoint3d jagPosition() const;
  // Stores the jog point and marks the record as set (its first flag kept).
  void setJagPosition(const QeGePoint3d& point);
  // The entity's own jog size (0 when it has none).
  double dimjag() const;
  bool angularExtensionOn() const;
  bool radialExtensionOn() const;
  double radialExtensionReal388() const;
  double radialExtensionReal390() const;
  bool inspectionOn() const;
  std::int16_t inspectionValue394() const;
  QeString inspectionText395() const;
  QeString inspectionText396() const;
  // The record's value, else the style's.
  bool dimtaln() const;

  QeDbObjectId dimBlockId() const;
  void setDimBlockId(const QeDbObjectId& id, bool singleReference = true);
  bool isSingleReferenceBlock() const;
  // Where the block is drawn: plane × move × scale × rotation.
  QeGeMatrix3d blockTransform() const;
  // The block to draw: the one held (by id, else in memory), or a scale's
  // when a context is given; without one the recompute module is asked
  // when one is installed. Null when none.
  QeSmartPtr<QeDbBlockTableRecord> blockForDrawing(bool recompute,
                                                   const QeDbDimensionObjectContextData* context = nullptr) const;
  // The error of the last failed rebuild of this dimension's block, else 0.
  int lastRecomputeError() const;
  // Rebuilds the block through the recompute protocol of the class, when
  // one is attached: an annotative dimension one block per scale, each
  // with its scale made current for its rebuild. The outcome is kept as
  // lastRecomputeError (the first failure).
  void recomputeBlock();

  // The 78 variables: the dimension's override, else its style's value.
#define QEDIM_X_MEMBER(NAME, getter, setter) \
  virtual QeDimVarType::NAME getter() const; \
  virtual void setter(const QeDimVarType::NAME& value);
  QEDIM_ACCESSOR_NAMES(QEDIM_X_MEMBER)
#undef QEDIM_X_MEMBER

  // A change made through this opening rebuilds the block (not while the
  // drawing loads, nor while a change is undone).
  void onClose() override;
  // A change of the dimension's own style that concerns dimensions goes to
  // the watcher extension (not while loading, while recomputation is held
  // off, or while the style's change is undone). 12 unless open for notify.
  void modified(const QeDbObject* object) override;

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  QeGeMatrix3d getEcs() const override;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  // Annotative dimensions draw per viewport below extents regeneration;
  // constraint displays only per viewport.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // The display of a dimensional constraint: a copy restyled grey with its
  // text 12 pixels high on the screen; the dimension's own block when the
  // view gives no pixel size or the text no height.
  void drawConstraintDisplay(QeGiViewportDraw* viewportDraw) const;
  // The data of the scale an annotative dimension is drawn at (null when
  // not annotative or without data for the current scale).
  const QeDbDimensionObjectContextData* drawnScale() const;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // The dimension block's placement.
  int compoundObjectTransformImpl(QeGeMatrix3d& transform) const override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override { return explode(entities); }
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;
  // A deep clone owns its block only when the source's block came along.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;
  QeDbObjectPtr wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const override;

  // A later file's record without markers: read as release 12 has it, the
  // groups release 12 lacks as that version's.
  int readDxfR12Fields(QeDbDxfFiler* filer) override;


protected:
  explicit QeDbDimension(QeDbObjectImpl* impl);
};

using QeDbDimensionPtr = QeSmartPtr<QeDbDimension>;

// The recompute extension attached to the dimension's class or a parent of
// it (null when none is attached).
QeSmartPtr<QeDbDimensionRecomputePE> qedimRecomputePE(const QeDbDimension* dimension);

// Dimension types, tolerance frames and leaders (class start-up).
// The base's fields as each type's release-12 record walks them, first
// (qedbDimensionFields on the base's row files DWG and DXF).
const QeDbDescribedFields& qedbDimensionR12Fields();

void qedbDimensionEntitiesInitClasses();
void qedbDimensionEntitiesUninitClasses();

// The jog size of a linear dimension: its own when not zero, else its
// style's; 1.5 where neither gives one.
double qedimEffectiveDimjag(const QeDbDimension* dimension);
