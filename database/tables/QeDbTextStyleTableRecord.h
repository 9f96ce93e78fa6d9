#pragma once
// Text styles: the font file, big font, typeface, fixed height, width
// factor, obliquing angle and generation flags that text refers to; styles
// of shape files (which may have an empty name); the DWG and DXF forms.

#include <cstdint>

#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeFileDependency.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "graphics/gi/QeGiTextStyle.h"

class QeDbDxfFiler;
class QeDbDwgFiler;

class QeDbTextStyleTableRecordImpl : public QeDbSymbolTableRecordImpl, public QeGiTextStyle {
public:
  void audit(QeAuditInfo* auditInfo) override;
  void setXrefBlockIdFromName(QeDbSymbolTable* blockTable) override;
  std::uint8_t recordFlags() const override;
  void setRecordFlags(std::uint8_t flags) override;
  void bindXrefName(QeDbObject* record, QeDbIdPair& source, QeDbIdMapping& idMap, QeDbIdMapping& resultMap) override;
  bool mangleName(int context, int mode, const QeString& baseName, int counter, const QeString& prefix) override;
  void validateName(const QeDbObject* record, const QeString& name) const override;
  void auditName(QeDbObject* record, QeAuditInfo* auditInfo) override;
  QeString nameForFiling() const override;

  // The file-dependency names in use (empty: released or unset).
  QeString fontDependency;
  QeString bigFontDependency;
  bool fontDependencySet = false;
  bool bigFontDependencySet = false;
  // A typeface's file is looked up when the name is first read: the system's
  // font configuration is slow to start and most loads never ask.
  bool fontDependencyPending = false;
  // The two names as the database's file dependencies know them.
  QeFileDependencyRef fontRef{QeFileDependencyFeature::kText};
  QeFileDependencyRef bigFontRef{QeFileDependencyFeature::kText};
  double priorSize = 0.2;
  std::int32_t changeCounter = 0;
};

// The name a font file is known by: an empty name stays empty, a name whose
// fourth unit from the end is "." stays, any other gets ".shx".
QeString qedbFontDependencyName(const QeString& fileName);

// The concrete public text style over the core's text style interface.
class QeDbTextStyleRecord : public QeDbSymbolTableRecordT<QeDbTextStyleTableRecord> {
public:
  explicit QeDbTextStyleRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbTextStyleTableRecord>(impl) {}

  bool isShapeFile() const;
  void setIsShapeFile(bool shape);
  bool isVertical() const;
  void setVertical(bool vertical);
  bool isBackward() const;
  void setBackward(bool backward);
  bool isUpsideDown() const;
  void setUpsideDown(bool upsideDown);
  QeString fileName() const;
  void setFileName(const QeString& name);
  QeString bigFontFileName() const;
  void setBigFontFileName(const QeString& name);
  void font(QeString& typeface, bool& bold, bool& italic, int& charset, int& pitchAndFamily) const;
  void setFont(const QeString& typeface, bool bold, bool italic, int charset, int pitchAndFamily);
  double textSize() const;
  void setTextSize(double size);
  double xScale() const;
  void setXScale(double factor);
  double obliquingAngle() const;
  void setObliquingAngle(double angle);
  double priorSize() const;
  void setPriorSize(double size);
  std::int32_t changeCounter() const;
  // The dependency names the record holds for its fonts.
  QeString fontDependency() const;
  QeString bigFontDependency() const;
  // Takes the typeface and the packed description from the "ACAD"
  // extended data (after the data of a file were read).
  void applyFontFromXData();

  void onClose() override;
  int onErase(bool erasing) override;
  void onHandOver(QeDbObject* replacement) override;
  void restoreAfterLoad(int loadArg = 0, int version = 0) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  QeDbTextStyleTableRecordImpl* textStyleImpl() const;
};

QeDbTextStyleRecord* qedbTextStyle(const QeRxObject* object);

// Defaults of a style made by the database or a loader (no open check).
void qedbSetDefaultTextStyleValues(QeDbTextStyleTableRecord* record, bool metric);
// The style of an id (erased allowed) copied out for drawing; false when
// the id is no text style.
bool qedbTextStyleFromId(const QeDbObjectId& id, QeGiTextStyle& style);
void qedbFillGiTextStyle(const QeDbTextStyleTableRecord* record, QeGiTextStyle& style);
// Shapes by name and number in the shape file of a style, found through the
// font services: 0 and "" when the style is no shape file, its file is not
// found or it holds no such shape.
std::uint16_t qedbShapeNumberFromName(const QeDbObjectId& styleId, const QeString& shapeName);
QeString qedbShapeNameFromNumber(const QeDbObjectId& styleId, std::uint16_t number);
