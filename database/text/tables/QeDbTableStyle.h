#pragma once
// Table styles ("TABLESTYLE"), kept in the "ACAD_TABLESTYLE" dictionary:
// the cell styles that tables fall back to, one per row type ("_DATA",
// "_TITLE", "_HEADER"), further named ones, and "Table" for the table as a
// whole. Row types are masks: 1 data, 2 title, 4 header.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/text/tables/QeCellStyle.h"

class QeDbDatabase;
struct QeDbFieldStepList;

namespace QeRowType {
inline constexpr int kRowTypeData = 1;
inline constexpr int kRowTypeTitle = 2;
inline constexpr int kRowTypeHeader = 4;
inline constexpr int kAll = 7;
}  // namespace QeRowType

class QeDbTableStyleImpl : public QeDbObjectImpl {
public:
  QeDbTableStyleImpl();

  QeString description;
  std::int32_t flowDirection = 0;
  std::int16_t bitFlags = 0;
  double horzCellMargin = 0.06;
  double vertCellMargin = 0.06;
  bool titleSuppressed = false;
  bool headerSuppressed = false;
  // Element 0 "_DATA", 1 "_TITLE", 2 "_HEADER", then further styles.
  std::vector<QeCellStyle> cellStyles;
  QeCellStyle tableCellStyle;
  std::uint8_t styleByte = 0;
  std::int32_t styleValue1 = 8;
  std::int32_t styleValue2 = 101;
  QeDbObjectId ownedObjectId;

  // Look-ups by cell style name (exact); "Table" and "" name the table's.
  int cellStyleIndex(const QeString& name) const;
  int cellStyleIndexById(int id) const;
  const QeCellStyle* cellStyleRecord(const QeString& name) const;
  // The element of a row type 1, 2 or 4; -1 for another value.
  int rowTypeIndex(int rowType) const;
  // Stores the flow direction in both places; eQeInvalidInput beyond 0..1.
  void storeFlowDirection(int value);

  // After a file was read: the value formats and cell styles an older file
  // keeps in the extension dictionary come back (the map's only when the
  // drawing lists the style for it), else the full model is made from the
  // older fields (convertLegacyFormat). eQeInvalidIndex for fewer than three row-type
  // styles.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  // Before a save to a version (or a DXF file) whose record holds only the
  // three row types: the margin copies from the "Table" cell style, the
  // value formats and data types of files up to 2004 in the round-trip
  // xrecord, and every cell style in a cell style map the drawing lists
  // for recomposing. A target that holds no table styles loses the style
  // from its dictionary.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void convertLegacyFormat(QeDbDatabase* db, int format, int version);
  // The map's row-type styles (ids 1 title, 2 header, 3 data) over the
  // three first elements, the others appended; with `keepLegacyValues` the
  // alignment, colour, text style and height read stay.
  void placeMapStyles(const std::vector<QeCellStyle>& mapStyles, bool keepLegacyValues);
  // A row-type style whose text style does not open as one is reported
  // and, when fixing, given the drawing's first text style.
  void audit(QeAuditInfo* auditInfo) override;
};

class QeDbTableStyle : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbTableStyle)
public:
  ~QeDbTableStyle() override;
  static QeSmartPtr<QeDbTableStyle> createObject();

  QeDbTableStyleImpl* styleImpl() const { return static_cast<QeDbTableStyleImpl*>(impl()); }

  // The name its owner dictionary holds it under: eQeOwnerNotSet without an owner,
  // eQeInvalidOwnerObject for an owner that is no dictionary. The setter renames the entry
  // (eQeInvalidInput for an empty or invalid name, or one the dictionary already holds).
  virtual QeString name() const;
  virtual void setName(const QeString& name);
  virtual QeString description() const;
  virtual void setDescription(const QeString& text);
  virtual std::int16_t bitFlags() const;
  virtual void setBitFlags(int value);
  virtual int flowDirection() const;
  virtual void setFlowDirection(int value);
  virtual double horzCellMargin() const;
  virtual void setHorzCellMargin(double value);
  virtual double vertCellMargin() const;
  virtual void setVertCellMargin(double value);
  virtual bool isTitleSuppressed() const;
  virtual void suppressTitleRow(bool flag);
  virtual bool isHeaderSuppressed() const;
  virtual void suppressHeaderRow(bool flag);

  // Row types 1 data, 2 title, 4 header. A mask above 7 (a grid line mask
  // above 63) raises eQeInvalidInput; a mask without such a bit selects nothing.
  virtual QeDbObjectId textStyle(int rowType) const;
  virtual void setTextStyle(const QeDbObjectId& id, int rowTypes);
  virtual double textHeight(int rowType) const;
  virtual void setTextHeight(double height, int rowTypes);
  virtual int alignment(int rowType) const;
  virtual void setAlignment(int alignment, int rowTypes);
  virtual QeCmColor color(int rowType) const;
  virtual void setColor(const QeCmColor& color, int rowTypes);
  virtual QeCmColor backgroundColor(int rowType) const;
  virtual void setBackgroundColor(const QeCmColor& color, int rowTypes);
  virtual bool isBackgroundColorNone(int rowType) const;
  virtual void setBackgroundColorNone(bool none, int rowTypes);
  virtual int gridLineWeight(int gridLineType, int rowType) const;
  virtual void setGridLineWeight(int weight, int gridLineTypes, int rowTypes);
  virtual QeCmColor gridColor(int gridLineType, int rowType) const;
  virtual void setGridColor(const QeCmColor& color, int gridLineTypes, int rowTypes);
  virtual int gridVisibility(int gridLineType, int rowType) const;
  virtual void setGridVisibility(int visibility, int gridLineTypes, int rowTypes);
  virtual void dataType(int& dataType, int& unitType, int rowType) const;
  virtual void setDataType(int dataType, int unitType, int rowTypes);
  virtual QeString format(int rowType) const;
  virtual void setFormat(const QeString& text, int rowTypes);
  // Adds the style to the database's table style dictionary under the name.
  virtual QeDbObjectId addToDatabase(QeDbDatabase* db, const QeString& name);

  // By cell style name (exact). The id, name and text style look in the
  // named styles only; the others take "Table" or an empty name as the
  // table's. A missing style (or grid line or margin type) gives the
  // fallback: 0, empty, null, 0.0, 1, None colours, rotation 0.0, margin
  // 0.0, grid lineweight -3, a default colour, visibility 0, spacing 0.0,
  // line style 1, a null linetype.
  int cellStyleId(const QeString& name) const;
  QeString cellStyleName(int id) const;
  QeDbObjectId cellStyleTextStyle(const QeString& name) const;
  double cellStyleTextHeight(const QeString& name) const;
  int cellStyleAlignment(const QeString& name) const;
  QeCmColor cellStyleColor(const QeString& name) const;
  QeCmColor cellStyleBackgroundColor(const QeString& name) const;
  double cellStyleRotation(const QeString& name) const;
  double cellStyleMargin(int marginType, const QeString& name) const;
  int cellStyleGridLineWeight(int gridLineType, const QeString& name) const;
  QeCmColor cellStyleGridColor(int gridLineType, const QeString& name) const;
  int cellStyleGridVisibility(int gridLineType, const QeString& name) const;
  double cellStyleGridDoubleLineSpacing(int gridLineType, const QeString& name) const;
  int cellStyleGridLineStyle(int gridLineType, const QeString& name) const;
  QeDbObjectId cellStyleGridLinetype(int gridLineType, const QeString& name) const;

  // Sizes by the database's measurement (imperial 0.06/0.25/0.18, metric
  // 1.5/6.0/4.5), its first text style and ByLayer linetype.
  void setDatabaseDefaults(QeDbDatabase* db = nullptr);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbTableStyle(QeDbObjectImpl* impl);

private:
  // The cell styles of the row types in a mask; eQeInvalidInput for a mask beyond 1..7,
  // eQeInvalidIndex when a row type's style is missing.
  std::vector<QeCellStyle*> selected(int rowTypes);
  const QeCellStyle* rowStyle(int rowType) const;
};

using QeDbTableStylePtr = QeSmartPtr<QeDbTableStyle>;

// At most 254 characters, none of < > / \ " : ; * + ? | ,
// (eQeInvalidInput beyond 65534, as every symbol name).
bool isValidTableStyleName(const QeString& name, QeDbDatabase* db);
// The text style record of that name; null for none or a shape file.
QeDbObjectId lookupTextStyleId(const QeString& name, QeDbDatabase* db);
// Whether the drawing lists the object among those saved with 2008
// round-trip data (false when it has no list).
bool qedbTableListedForRecompose(QeDbDatabase* db, const QeDbObjectId& id);

void qedbTableDataInitClasses();
void qedbTableDataUninitClasses();
