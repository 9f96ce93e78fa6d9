#pragma once
// An annotation scale of the drawing's scale list ("SCALE"): a name and a
// ratio of paper units to drawing units.

#include "database/core/QeDbObject.h"
#include "kernel/QeString.h"

class QeDbAnnotationScale;
class QeDbScale;
class QeDbDictionary;
struct QeDbFieldStepList;

// The data block a scale object shares with the annotation-scale contexts
// that stand for it.
struct QeDbAnnotationScaleData {
  QeString name;
  double paperUnits = 1.0;
  double drawingUnits = 1.0;
  bool isUnitScale = false;
  bool isTemporary = false;
};

// paper / drawing; 0 when the drawing units lie within 1e-10 of zero.
double qedbScaleFactorOf(double paperUnits, double drawingUnits);

class QeDbScaleImpl : public QeDbObjectImpl {
public:
  QeDbAnnotationScaleData m_data;
};

class QeDbScale : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbScale)
public:
  ~QeDbScale() override;
  // eQeNotInitializedYet when the class is not registered.
  static QeSmartPtr<QeDbScale> createObject();

  QeDbScaleImpl* scaleImpl() const { return static_cast<QeDbScaleImpl*>(impl()); }

  QeString name() const;
  void setName(const QeString& name);
  double paperUnits() const;
  void setPaperUnits(double units);
  double drawingUnits() const;
  void setDrawingUnits(double units);
  bool isUnitScale() const;
  void setIsUnitScale(bool unit);
  bool isTemporary() const;
  double scale() const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // A clone put into a scale list: a scale of its name and units there
  // takes its place; a name that is taken otherwise gets the next free
  // "name(n)". While an external reference is bound a taken name tries
  // "name_XREF" first. A list entry that is no scale raises eQeNotThatKindOfClass.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbScale(QeDbObjectImpl* impl);
};

using QeDbScalePtr = QeSmartPtr<QeDbScale>;

// The first free name of `baseName`, `baseName(2)`, `baseName(3)`... in the
// scale list; `equalId` the first colliding scale whose units equal those
// of `scale` (1e-10). True when the base name collided. An entry that is
// no scale raises eQeNotThatKindOfClass.
bool qedbUniqueScaleName(const QeString& baseName, const QeDbDictionary* scaleList, const QeDbScale* scale,
                         QeString& outName, QeDbObjectId& outEqualId);
