#pragma once
// Per-scale data of annotative objects: one object per annotation scale an
// object is shown at, kept in the object's extension dictionary. The base
// carries a layout version, the default flag (the set that mirrors the
// object's own properties) and the scale object it belongs to.

#include <memory>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectContextManager.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

struct QeDbFieldStepList;
class QeDbDescribedFields;
class QeDbEntity;
class QeDbMText;
class QeGeMatrix3d;
class QeDbMLeaderAnnotContextImpl;

class QeDbObjectContextDataImpl : public QeDbObjectImpl {
public:
  std::int16_t m_version = 3;
  bool m_inMemory = true;  // filed by memory filers only
  bool m_isDefault = false;
};

class QeDbAnnotScaleObjectContextDataImpl : public QeDbObjectContextDataImpl {
public:
  // Release 14 and older keep no scales: the data becomes a proxy, or goes
  // when the host keeps no round-trip data.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  QeDbObjectContextPtr m_context;  // found on demand, never filed
  QeDbObjectId m_scaleId;
};

class QeDbObjectContextData : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextData)
public:
  QeDbAnnotScaleObjectContextDataImpl* dataImpl() const {
    return static_cast<QeDbAnnotScaleObjectContextDataImpl*>(impl());
  }
  // The annotation-scale context of the scale id (cached); null when the
  // scale does not open; eQeNotThatKindOfClass when the id holds no scale.
  virtual QeDbObjectContext* context() const;
  virtual bool matchesContext(const QeDbObjectContext* context) const;
  virtual void setContext(QeDbObjectContext* context);
  virtual void releaseContext();
  // The context's fields alone (no object fields), as the context data
  // manager files them in memory.
  virtual void readContextDwgFields(QeDbDwgFiler* filer);
  virtual void writeContextDwgFields(QeDbDwgFiler* filer) const;

  // Another object of the same class copies as every object does; an
  // entity of the kind the data belongs to gives its scale-dependent
  // properties (copyFromEntity); anything else changes nothing.
  void assignFrom(const QeRxObject* source) override;
  virtual void copyFromEntity(const QeDbEntity* entity) {}
  // The reverse: this scale's values become the entity's own (entity open
  // for write). `held` is the data whose values the entity holds now (null:
  // its default data); sizes kept in drawing units follow the ratio of the
  // two scales. Kinds without such values change nothing.
  virtual void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const {}

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  // The class's own steps after the common frame.
  virtual const QeDbFieldStepList* ownDwgFields() const { return nullptr; }
  virtual const QeDbFieldStepList* ownDxfFields() const { return nullptr; }
  // The description of a kind whose row cannot hang it, as a kind made from
  // it files its groups in the same DXF section: the frame's by default.
  virtual const QeDbDescribedFields& contextFields() const { return frameFields(); }

  static const QeDbFieldStepList& frameDwgFields();
  static const QeDbFieldStepList& frameDxfFields();
  // The frame as a part of a kind's own description.
  static const QeDbDescribedFields& frameFields();

protected:
  explicit QeDbObjectContextData(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

class QeDbAnnotScaleObjectContextData : public QeDbObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotScaleObjectContextData)
public:
  bool isDefault() const;
  void setIsDefault(bool isDefault);
  QeDbObjectId scaleId() const;
  std::int16_t classVersion() const;
  // The scale's factor; eQeNullObjectPointer when the scale does not open,
  // eQeNotThatKindOfClass (raised) when the id holds no scale.
  int scaleFactor(double& factor) const;

protected:
  explicit QeDbAnnotScaleObjectContextData(QeDbObjectImpl* impl) : QeDbObjectContextData(impl) {}
};

// ---------------------------------------------------------------------------

class QeDbTextObjectContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  std::int16_t m_horizontalMode = 0;
  double m_rotation = 0.0;
  QeGePoint2d m_alignmentPoint;
  QeGePoint2d m_position;
};

class QeDbTextObjectContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbTextObjectContextData)
public:
  QeDbTextObjectContextDataImpl* textImpl() const { return static_cast<QeDbTextObjectContextDataImpl*>(impl()); }
  QeGePoint2d alignmentPoint() const;
  std::int16_t horizontalMode() const;
  QeGePoint2d position() const;
  double rotation() const;
  void setAlignmentPoint(const QeGePoint2d& point);
  void setHorizontalMode(std::int16_t mode);
  void setPosition(const QeGePoint2d& point);
  void setRotation(double rotation);
  void copyFromEntity(const QeDbEntity* entity) override;
  void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const override;
  const QeDbDescribedFields& contextFields() const override { return textFields(); }
  // The text's steps after the frame, a part of the multiline attribute's.
  static const QeDbDescribedFields& textFields();

protected:
  explicit QeDbTextObjectContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

class QeDbMTextObjectContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  double m_referenceWidth = 0.0;
  double m_definedHeight = 0.0;
  QeGePoint3d m_location;
  QeGeVector3d m_direction{1.0, 0.0, 0.0};
  double m_actualHeight = 0.0;
  double m_actualWidth = 0.0;
  std::uint8_t m_attachment = 1;
  std::int32_t m_columnType = 0;
  bool m_columnAutoHeight = false;
  std::int32_t m_columnCount = 0;
  bool m_columnFlowReversed = false;
  double m_columnGutter = 0.0;
  double m_columnWidth = 0.0;
  std::vector<double> m_columnHeights;
};

// The multiline-text data ("AcDbMTextObjectContextData"). The text's own
// accessors read and write it through the entity's current data; widths and
// heights are held as the text measures at this scale.
class QeDbMTextObjectContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbMTextObjectContextData)
public:
  QeDbMTextObjectContextDataImpl* mtextImpl() const { return static_cast<QeDbMTextObjectContextDataImpl*>(impl()); }
  QeGeVector3d direction() const;
  void setDirection(const QeGeVector3d& direction);
  QeGePoint3d location() const;
  void setLocation(const QeGePoint3d& location);
  int attachment() const;
  void setAttachment(int attachment);
  int columnType() const;
  void setColumnType(int type);
  int columnCount() const;
  void setColumnCount(int count);
  bool columnAutoHeight() const;
  void setColumnAutoHeight(bool on);
  bool columnFlowReversed() const;
  void setColumnFlowReversed(bool on);
  double columnWidth() const;
  void setColumnWidth(double width);
  double columnGutter() const;
  void setColumnGutter(double gutter);
  // An index outside the heights raises eQeInvalidIndex.
  double columnHeight(int index) const;
  void setColumnHeight(int index, double height);
  void setColumnHeights(const std::vector<double>& heights);
  // The reference width and defined height as stored (the text's sizes at
  // this scale).
  double width() const;
  void setWidth(double width);
  double definedHeight() const;
  void setDefinedHeight(double height);
  void setDefinedHeightRaw(double height) { setDefinedHeight(height); }
  // The stored sizes times the scale's factor (0 without a scale); the
  // setters divide and store nothing without a scale or for a factor of 0.
  double scaledDefinedHeight() const;
  double scaledReferenceWidth() const;
  void setScaledDefinedHeight(double height);
  void setScaledReferenceWidth(double width);
  // The factor of the scale (scaleFactor), 0 on success.
  int getScale(double& factor) const { return scaleFactor(factor); }
  void copyFromEntity(const QeDbEntity* entity) override;
  void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const override;
  // The values onto a text (no open check): the character height times
  // `heightRatio`.
  void applyFields(QeDbMText* text, double heightRatio) const;

protected:
  explicit QeDbMTextObjectContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

// An attribute's or definition's data: the text data and, for a multiline
// one, the data of its multiline text (not database-resident).
class QeDbMTextAttributeObjectContextDataImpl : public QeDbTextObjectContextDataImpl {
public:
  QeSmartPtr<QeDbMTextObjectContextData> m_mtext;
};

class QeDbMTextAttributeObjectContextData : public QeDbTextObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbMTextAttributeObjectContextData)
public:
  QeDbMTextAttributeObjectContextDataImpl* attributeImpl() const {
    return static_cast<QeDbMTextAttributeObjectContextDataImpl*>(impl());
  }
  // The embedded data, or null for a single-line attribute.
  QeSmartPtr<QeDbMTextObjectContextData> mtextData() const { return attributeImpl()->m_mtext; }
  void setMtextData(QeDbMTextObjectContextData* data);
  void copyFromEntity(const QeDbEntity* entity) override;
  void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const override;

protected:
  explicit QeDbMTextAttributeObjectContextData(QeDbObjectImpl* impl) : QeDbTextObjectContextData(impl) {}
};

class QeDbBlkRefObjectContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  QeGePoint3d m_position;
  double m_rotation = 0.0;
  double m_scaleX = 1.0;
  double m_scaleY = 1.0;
  double m_scaleZ = 1.0;
};

class QeDbBlkRefObjectContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbBlkRefObjectContextData)
public:
  QeDbBlkRefObjectContextDataImpl* blkRefImpl() const {
    return static_cast<QeDbBlkRefObjectContextDataImpl*>(impl());
  }
  QeGePoint3d position() const;
  double rotation() const;
  void scaleFactors(double& x, double& y, double& z) const;
  void setPosition(const QeGePoint3d& position);
  void setRotation(double rotation);
  void setScaleFactors(double x, double y, double z);
  void copyFromEntity(const QeDbEntity* entity) override;
  void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const override;

protected:
  explicit QeDbBlkRefObjectContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

class QeDbFcfObjectContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  QeGePoint3d m_location;
  QeGeVector3d m_direction{0.0, 0.0, 0.0};
};

class QeDbFcfObjectContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbFcfObjectContextData)
public:
  QeDbFcfObjectContextDataImpl* fcfImpl() const { return static_cast<QeDbFcfObjectContextDataImpl*>(impl()); }
  QeGeVector3d direction() const;
  QeGePoint3d location() const;
  void setDirection(const QeGeVector3d& direction);
  void setLocation(const QeGePoint3d& location);
  void transformBy(const QeGeMatrix3d& matrix);
  void copyFromEntity(const QeDbEntity* entity) override;
  void applyToEntity(QeDbEntity* entity, const QeDbObjectContextData* held = nullptr) const override;

protected:
  explicit QeDbFcfObjectContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

// A multileader at one annotation scale: its context record, filed as the
// multileader files its own one (without the record's brackets in DXF).
class QeDbMLeaderObjectContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  QeDbMLeaderObjectContextDataImpl();
  ~QeDbMLeaderObjectContextDataImpl() override;
  std::unique_ptr<QeDbMLeaderAnnotContextImpl> m_record;
};

class QeDbMLeaderObjectContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbMLeaderObjectContextData)
public:
  QeDbMLeaderObjectContextDataImpl* mleaderImpl() const {
    return static_cast<QeDbMLeaderObjectContextDataImpl*>(impl());
  }
  const QeDbMLeaderAnnotContextImpl& record() const;
  QeDbMLeaderAnnotContextImpl& recordForWrite();
  // Copies the other object's record.
  void copyRecordFrom(const QeDbMLeaderObjectContextData& other);
  const QeDbFieldStepList* ownDwgFields() const override;
  const QeDbFieldStepList* ownDxfFields() const override;

protected:
  explicit QeDbMLeaderObjectContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

void qedbMLeaderContextDataInitClasses();
void qedbMLeaderContextDataUninitClasses();

void qedbContextDataInitClasses();
void qedbContextDataUninitClasses();
