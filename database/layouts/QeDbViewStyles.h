#pragma once
// The detail and section view styles of model documentation: how the
// identifier, arrows, boundary or cutting plane, label and hatching of such
// views look. Kept by name in "ACAD_DETAILVIEWSTYLE" and
// "ACAD_SECTIONVIEWSTYLE"; read and written, never drawn here.

#include <cstdint>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
struct QeDbFieldStepList;

class QeDbModelDocViewStyleImpl : public QeDbObjectImpl {
public:
  // The base's defaults (the name by the units, the modified flag off),
  // then the style's for the database's units.
  virtual void setDatabaseDefaults(QeDbObject* object, QeDbDatabase* db);
  // Files older than 2007 keep the style as a proxy (DXF) or lose it.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  QeString description{u"Imperial24"};
  bool isModified = false;
};

class QeDbModelDocViewStyle : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbModelDocViewStyle)
public:
  QeDbModelDocViewStyleImpl* styleImpl() const { return static_cast<QeDbModelDocViewStyleImpl*>(impl()); }

  // The key of the style in its owner dictionary: eQeOwnerNotSet
  // without an owner, eQeInvalidOwnerObject when it is no dictionary.
  QeString getName() const;
  // Renames the style's entry: eQeInvalidInput for a name longer than
  // 254 characters, not a valid symbol name, or taken by another entry;
  // owner errors as getName's.
  void setName(const QeString& name);
  QeString description() const;
  // eQeInvalidInput for 256 characters or more.
  void setDescription(const QeString& text);
  // The database given, else the style's own (eQeNoDatabase). An
  // owned style is renamed "Metric50" or "Imperial24" by MEASUREMENT.
  void setDatabaseDefaults(QeDbDatabase* db = nullptr);
  // Stores the style under the name in its dictionary, created when missing; a
  // resident style answers its own id. eQeInvalidInput for an empty name.
  virtual QeDbObjectId addToDatabase(QeDbDatabase* db, const QeString& name) = 0;

  // DWG: a class version other than 0 raises eQeMakeMeProxy; DXF: any
  // group out of its place answers eQeMakeMeProxy.
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbModelDocViewStyle(QeDbObjectImpl* impl);
  QeDbObjectId addToDictionary(QeDbDatabase* db, const QeString& name,
                               QeDbObjectId (QeDbDatabase::*dictionary)(bool));
  virtual const QeDbFieldStepList& dwgList() const = 0;
  virtual const QeDbFieldStepList& dxfList() const = 0;
};

class QeDbDetailViewStyleImpl : public QeDbModelDocViewStyleImpl {
public:
  void setDatabaseDefaults(QeDbObject* object, QeDbDatabase* db) override;

  std::int32_t styleFlags = 3;
  QeDbObjectId idTextStyle;
  QeCmColor idColor;
  double idTextHeight = 0.24;
  QeDbObjectId arrowBlock;
  QeCmColor arrowColor;
  double arrowSize = 0.24;
  QeString idExcludedLetters;
  double idOffset = 0.36;
  std::uint8_t idPlacement = 3;
  QeDbObjectId boundaryLinetype;
  std::int32_t boundaryLineweight = 25;
  QeCmColor boundaryColor;
  QeDbObjectId labelTextStyle;
  QeCmColor labelColor;
  double labelTextHeight = 0.24;
  std::int32_t labelAttachment = 1;
  double labelOffset = 0.75;
  std::int32_t labelAlignment = 1;
  QeString labelTemplate;
  QeDbObjectId connectionLinetype;
  std::int32_t connectionLineweight = 25;
  QeCmColor connectionColor;
  QeDbObjectId borderLinetype;
  std::int32_t borderLineweight = 25;
  QeCmColor borderColor;
  std::uint8_t modelEdgeType = 0;
};

class QeDbSectionViewStyleImpl : public QeDbModelDocViewStyleImpl {
public:
  QeDbSectionViewStyleImpl();
  void setDatabaseDefaults(QeDbObject* object, QeDbDatabase* db) override;

  std::int32_t styleFlags = 76;
  QeDbObjectId idTextStyle;
  QeCmColor idColor;
  double idTextHeight = 0.24;
  QeString idExcludedLetters{u"I, O, Q, S, X, Z"};
  QeDbObjectId arrowStartBlock;
  QeDbObjectId arrowEndBlock;
  QeCmColor arrowColor;
  double arrowSize = 0.24;
  double arrowExtension = 0.48;
  std::int32_t planeLineweight = 25;
  QeCmColor planeColor;
  QeDbObjectId planeLinetype;
  QeCmColor bendColor;
  std::int32_t bendLineweight = 50;
  QeDbObjectId bendLinetype;
  double bendLength = 0.24;
  double endLength = 0.24;
  QeDbObjectId labelTextStyle;
  QeCmColor labelColor;
  double labelTextHeight = 0.24;
  double labelOffset = 0.75;
  std::int32_t labelAttachment = 1;
  std::int32_t labelAlignment = 1;
  QeString labelTemplate;
  QeString hatchPattern{u"ANSI31"};
  QeCmColor hatchColor;
  QeCmColor hatchBackground;
  double hatchScale = 1.0;
  std::vector<double> hatchAngles;
  std::int32_t hatchTransparency = 0;
  bool hatchFlag1 = false;
  bool hatchFlag2 = false;
  std::int32_t idPosition = 3;
  double idOffset = 0.18;
  std::int32_t arrowPlacement = 1;
  double endOvershoot = 0.0;
};

class QeDbDetailViewStyle : public QeDbModelDocViewStyle {
  QE_RX_DECLARE_MEMBERS(QeDbDetailViewStyle)
public:
  static QeSmartPtr<QeDbDetailViewStyle> createObject();
  explicit QeDbDetailViewStyle(QeDbObjectImpl* impl);
  QeDbDetailViewStyleImpl* detailImpl() const { return static_cast<QeDbDetailViewStyleImpl*>(impl()); }
  QeDbObjectId addToDatabase(QeDbDatabase* db, const QeString& name) override;
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  const QeDbFieldStepList& dwgList() const override { return dwgFieldList(); }
  const QeDbFieldStepList& dxfList() const override { return dxfFieldList(); }
};

class QeDbSectionViewStyle : public QeDbModelDocViewStyle {
  QE_RX_DECLARE_MEMBERS(QeDbSectionViewStyle)
public:
  static QeSmartPtr<QeDbSectionViewStyle> createObject();
  explicit QeDbSectionViewStyle(QeDbObjectImpl* impl);
  QeDbSectionViewStyleImpl* sectionImpl() const { return static_cast<QeDbSectionViewStyleImpl*>(impl()); }
  QeDbObjectId addToDatabase(QeDbDatabase* db, const QeString& name) override;
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  const QeDbFieldStepList& dwgList() const override { return dwgFieldList(); }
  const QeDbFieldStepList& dxfList() const override { return dxfFieldList(); }
};

using QeDbDetailViewStylePtr = QeSmartPtr<QeDbDetailViewStyle>;
using QeDbSectionViewStylePtr = QeSmartPtr<QeDbSectionViewStyle>;

void qedbViewStylesInitClasses();
void qedbViewStylesUninitClasses();
