#pragma once
// Tables ("ACAD_TABLE"): a block reference whose anonymous "*T" block shows
// the grid, the texts and the block cells. The table keeps its cells twice:
// the table content (what files of 2008 and later store inside the table's
// record) and the older per-cell array with its override words (what older
// DWG files and every DXF file store). Loading uses the "*T" block as the
// file stores it; only a change to the table regenerates it.

#include <cstdint>
#include <functional>
#include <vector>

#include "database/entities/QeDbBlockReference.h"
#include "database/text/fields/QeFieldValue.h"
#include "database/text/fields/QeFieldVariant.h"
#include "database/text/tables/QeDbTableContent.h"

struct QeDbFieldStepList;
struct QeDbFullSubentPath;
class QeGeExtents3d;
class QeDbTable;
class QeDbTableStyle;
class QeDbTableStyleImpl;

// An override value under its numeric property id: table level 1-26, grid
// colour 40-57, grid lineweight 70-87, grid visibility 100-117, cell
// 130-147.
struct QeDbTableProperty {
  std::int32_t id = 0;
  QeTableVariant value;
};

using QeDbTableProperties = std::vector<QeDbTableProperty>;

// The first entry with the id; false (out untouched) when there is none.
bool qedbTableGetProperty(const QeDbTableProperties& properties, int id, QeTableVariant& out);
// Replaces the first entry with the id, else appends one.
void qedbTableSetProperty(QeDbTableProperties& properties, int id, const QeTableVariant& value);

struct QeDbTableCellAttribute {
  QeDbObjectId attributeDefinitionId;
  std::int16_t index = 0;
  QeString text;
  bool operator==(const QeDbTableCellAttribute&) const = default;
};

// Cell edges of the legacy array; an edge's override bits (colour,
// lineweight, visibility together).
namespace QeTableEdge {
inline constexpr int kTop = 0x1;
inline constexpr int kRight = 0x2;
inline constexpr int kBottom = 0x4;
inline constexpr int kLeft = 0x8;
inline constexpr std::int32_t kTopBits = 0x4440;
inline constexpr std::int32_t kRightBits = 0x8880;
inline constexpr std::int32_t kBottomBits = 0x11100;
inline constexpr std::int32_t kLeftBits = 0x22200;
}  // namespace QeTableEdge

enum QeTableCellType : std::int32_t {
  kTableUnknownCell = 0,
  kTableTextCell = 1,
  kTableBlockCell = 2,
  kTableMultipleContentCell = 3,
};

class QeDbXrecord;

struct QeDbTableCell {
  std::int32_t cellType = kTableTextCell;
  std::int32_t edgeFlags = 0;
  std::uint8_t virtualEdgeFlags = 0;
  bool isMerged = false;
  bool isAutoFit = false;
  std::int32_t mergedWidth = 1;
  std::int32_t mergedHeight = 1;
  double rotation = 0.0;
  // A text cell's field, a block cell's block record.
  QeDbObjectId objectId;
  double blockScale = 1.0;
  std::vector<QeDbTableCellAttribute> attributeValues;
  std::int32_t overrideFlags = 0;
  std::int32_t extendedFlags = 0;
  QeValue value;
  QeDbTableProperties properties;

  bool getProperty(int id, QeTableVariant& out) const { return qedbTableGetProperty(properties, id, out); }
  void setProperty(int id, const QeTableVariant& v) { qedbTableSetProperty(properties, id, v); }
  // The override bits whose values are filed: those of edges that are the
  // cell's own (set in edgeFlags, clear in virtualEdgeFlags).
  std::int32_t filedEdgeBits() const;
  // Sets the override bit of every cell property held (ids 130-147).
  void addOverrideBits();
  // The value as text: what an older release takes the checksum of.
  QeString valueText() const;
  // What an older release kept of the cell, put back: the value (from the
  // xrecord's chain) and the extended flags when the text still gives the
  // checksum, the override flags when their 18 cell-property bits are the
  // cell's own.
  void restoreFromChecksum(double checksum, std::int32_t overrides, std::int32_t extended,
                           const QeDbXrecord* valueData, int codePage, QeDbDatabase* db);
};

struct QeDbTableBreakHeight {
  QeGePoint3d position;
  double height = 0.0;
  std::int32_t flags = 0;
};

struct QeDbTableBreakRowRange {
  QeGePoint3d position;
  std::int32_t firstRow = 0;
  std::int32_t lastRow = 0;
};

struct QeDbTableBreakData {
  std::int32_t options = 0;
  std::int32_t flowDirection = 1;
  std::vector<QeDbTableBreakHeight> heights;
  double spacing = 0.99;
  std::vector<QeDbTableBreakRowRange> rowRanges;
  std::vector<QeDbObjectId> fragmentIds;
  std::int32_t reserved1 = 0;
  std::int32_t reserved2 = 0;
};

// The laid-out content of one cell (or of one content of a cell of
// several): the entity built for it, the room it asks for and its place
// relative to the cell's origin corner (top left when the table flows
// down, bottom left when it flows up; x along the table's direction).
struct QeDbTableCellLayout {
  bool hasEntity = false;
  double height = 0.0;
  double width = 0.0;
  // A block's scale; 0 marks an auto-scaled block measured alone.
  double scale = 1.0;
  QeSmartPtr<QeDbEntity> entity;
  QeGePoint3d offset;
};

// One record per cell, rows of columns; a value of one regeneration.
using QeDbTableLayoutGrid = std::vector<std::vector<QeDbTableCellLayout>>;

namespace QeTableHitItem {
inline constexpr int kNothing = 0;
inline constexpr int kCell = 1;
inline constexpr int kGridLine = 8;
}  // namespace QeTableHitItem

namespace QeTableState {
inline constexpr std::uint8_t kSubSelection = 0x01;
inline constexpr std::uint8_t kNotFromFile = 0x02;
// The block came along with a clone, or was built for the table: the
// first close keeps it rather than building one of its own.
inline constexpr std::uint8_t kBlockCloned = 0x04;
}  // namespace QeTableState

class QeDbTableImpl;

// The legacy form's values, taken and put back whole: what a conversion
// or a restore that fails leaves.
struct QeDbTableLegacyState {
  explicit QeDbTableLegacyState(const QeDbTableImpl& t);
  void putBack(QeDbTableImpl& t) const;

  QeDbObjectId tableStyleId;
  std::int32_t tableValueFlags;
  std::uint32_t numColumns, numRows;
  std::vector<double> columnWidths, rowHeights;
  std::int32_t overrideFlags, gridColor, gridWeight, gridVisibility;
  QeDbTableProperties properties;
  std::vector<std::vector<QeDbTableCell>> cells;
  const QeDbTable* owedBy;
};

class QeDbTableImpl : public QeDbBlockReferenceImpl {
public:
  QeDbTableImpl();
  ~QeDbTableImpl() override;

  // The legacy form.
  QeDbObjectId tableStyleId;
  QeGeVector3d direction{1.0, 0.0, 0.0};
  std::int32_t tableValueFlags = 0;
  std::uint32_t numColumns = 0;
  std::uint32_t numRows = 0;
  std::vector<double> columnWidths = std::vector<double>(1, 1.0);
  std::vector<double> rowHeights = std::vector<double>(1, 1.0);
  std::int32_t overrideFlags = 0;
  std::int32_t gridColorOverrideFlags = 0;
  std::int32_t gridLineWeightOverrideFlags = 0;
  std::int32_t gridVisibilityOverrideFlags = 0;
  QeDbTableProperties properties;
  std::vector<std::vector<QeDbTableCell>> cells = std::vector<std::vector<QeDbTableCell>>(1, std::vector<QeDbTableCell>(1));
  QeDbObjectId roundTripObjectId1;
  QeDbObjectId roundTripObjectId2;
  QeDbTableBreakData breakData;
  // The content of 2008 and later.
  QeDbTableContentPtr content;
  // The "*T" block of a table without an id, which it keeps itself.
  QeDbObjectPtr blockDrawable;
  // Values of the 2008 record kept as read.
  std::uint8_t reservedByte = 0;
  QeDbObjectId reservedObjectId;
  std::int32_t reservedInt = 0;
  bool reservedFlag = true;
  std::int32_t reservedInt2 = 0;
  std::uint16_t reservedShort = 38;
  std::int32_t hasBreakData = 0;
  std::int32_t subSelection[4] = {-1, -1, -1, -1};
  QeGePoint3d lastHitPoint;
  std::uint8_t stateFlags = QeTableState::kNotFromFile;
  // The content was read from the table's own record (not made new).
  bool contentFromFile = false;
  // A file gave only the legacy form: the content is made from it by the
  // restore after the load, and nothing may write the content back first.
  bool legacyAwaitsRestore = false;
  // The table's own data changed since its block was last built: its close
  // builds both again. An audit's write open alone sets no such change.
  bool cellsChanged = false;
  // A record that gave the content alone (DWG from 2008 on) leaves the
  // legacy form to be made from it at its first use, not on every load:
  // the table that owes it until then.
  const QeDbTable* legacyOwedBy = nullptr;
  // DXF reading: the override bits whose values are still to come, and the
  // data and unit type of the next format record.
  std::int32_t pending[4] = {0, 0, 0, 0};
  std::int32_t pendingDataType = 0;
  std::int32_t pendingUnitType = 0;

  QeDbTableContentImpl* contentImpl() const;

  // Every reader and writer of the legacy form settles it first. A form
  // that cannot be made stays as the record gave it (empty) and owed.
  void settleLegacy() const {
    if (legacyOwedBy) settleLegacyForm();
  }
  void settleLegacyForm() const;

  bool getProperty(int id, QeTableVariant& out) const {
    settleLegacy();
    return qedbTableGetProperty(properties, id, out);
  }
  void setProperty(int id, const QeTableVariant& v) {
    settleLegacy();
    qedbTableSetProperty(properties, id, v);
  }
  void clearProperties() {
    settleLegacy();
    properties.clear();
  }

  // The row type (1 data, 2 title, 4 header) of a legacy row, from the
  // title and header suppression (properties 1 and 2).
  int legacyRowType(int row) const;
  bool legacySuppressed(int id) const;
  // Property 18/19/20 of the row type, else the table style's.
  QeDbObjectId legacyRowTextStyle(int rowType) const;
  // A text cell's property 134, else its row type's.
  QeDbObjectId legacyCellTextStyle(int row, int column) const;
  // The text a legacy cell shows, as files before 2007 keep it (and its
  // checksum is made of): a typed value formatted as its cell shows it.
  QeString legacyCellValueText(const QeDbTable& table, int row, int column) const;
  // The legacy cell, or null outside the array.
  const QeDbTableCell* legacyCell(int row, int column) const;

  // Back to the state of a new table (the block-reference part stays):
  // what a table whose own data could not be read keeps.
  void resetTablePart();

  // ---- The legacy form as it shows: an override where the table holds
  // one, else the table style's value (a new style's when the table's does
  // not open: reading never makes or changes a style). Row types 1 data, 2
  // title, 4 header; grid line types 1, 2, 4, 8, 16, 32; cell edges 1 top,
  // 2 right, 4 bottom, 8 left; visibility 0 visible, 1 invisible.
  const QeDbTableStyleImpl& legacyStyle() const;
  bool legacyIsTitleSuppressed() const;
  bool legacyIsHeaderSuppressed() const;
  int legacyFlowDirection() const;
  double legacyHorzCellMargin() const;
  double legacyVertCellMargin() const;
  QeCmColor legacyContentColor(int rowType) const;
  bool legacyIsBackgroundColorNone(int rowType) const;
  QeCmColor legacyBackgroundColor(int rowType) const;
  int legacyAlignment(int rowType) const;
  double legacyTextHeight(int rowType) const;
  QeCmColor legacyGridColor(int lineType, int rowType) const;
  int legacyGridLineWeight(int lineType, int rowType) const;
  int legacyGridVisibility(int lineType, int rowType) const;
  int legacyCellAlignment(int row, int column) const;
  bool legacyCellIsBackgroundColorNone(int row, int column) const;
  QeCmColor legacyCellBackgroundColor(int row, int column) const;
  QeCmColor legacyCellContentColor(int row, int column) const;
  double legacyCellTextHeight(int row, int column) const;
  QeCmColor legacyCellGridColor(int row, int column, int edge) const;
  int legacyCellGridLineWeight(int row, int column, int edge) const;
  int legacyCellGridVisibility(int row, int column, int edge) const;
  // The grid line type an edge of a cell draws with, and the row type
  // whose style gives it.
  int legacyEdgeGridLineType(int row, int column, int edge, int& rowType) const;
  // The neighbour across an edge, or null.
  const QeDbTableCell* legacyNeighbourCell(int row, int column, int edge) const;
  // Whether a merge covers the cell, and its range; eQeInvalidInput outside the array.
  bool legacyIsMergedCell(int row, int column, QeCellRange* range = nullptr) const;

  // Setters store an override only where the value differs from what the
  // table style gives (else they remove it); the flag words are left to
  // recomputeOverrideFlags. 5 for a place outside the array, a flow
  // direction other than 0 or 1, a negative margin, a text property of a
  // cell that holds no text, a block of a cell that holds none.
  void setLegacyTitleSuppressed(bool suppressed);
  void setLegacyHeaderSuppressed(bool suppressed);
  void setLegacyFlowDirection(int direction);
  void setLegacyHorzCellMargin(double margin);
  void setLegacyVertCellMargin(double margin);
  void setLegacyCellAlignment(int row, int column, int alignment);
  void setLegacyCellBackgroundColorNone(int row, int column, bool none);
  void setLegacyCellBackgroundColor(int row, int column, const QeCmColor& color);
  void setLegacyCellContentColor(int row, int column, const QeCmColor& color);
  void setLegacyCellTextStyle(int row, int column, const QeDbObjectId& id);
  void setLegacyCellTextHeight(int row, int column, double height);
  // Edges in a mask of 1 top, 2 right, 4 bottom, 8 left; an edge shared
  // with the neighbour is stored on the neighbour's facing edge.
  void setLegacyCellGridColor(int row, int column, int edges, const QeCmColor& color);
  void setLegacyCellGridLineWeight(int row, int column, int edges, int weight);
  void setLegacyCellGridVisibility(int row, int column, int edges, int visibility);
  // The three above for one edge at a time, as the conversions set them.
  void setLegacyCellGrid(int row, int column, int edges, const QeCmColor& color, int weight, int visibility);
  void setLegacyCellBlockTableRecordId(int row, int column, const QeDbObjectId& blockId, bool autoFit);
  // 5 for a range inverted or outside the table; nothing when the top-left
  // cell is already covered.
  void legacyMergeCells(int top, int bottom, int left, int right);

  // ---- Conversions between the two forms.
  // The override words from the properties held (the title's and header's
  // values dropped while those rows are suppressed).
  void recomputeOverrideFlags();
  // Drops the table-level values of suppressed rows (and of the data rows
  // of a two-row table showing both).
  void removeSuppressedRowOverrides();
  // Each cell's bits for the edges it shares with a neighbour holding the
  // facing edge's values; eQeInvalidIndex without cells.
  void recomputeEdgeOverrideBits();
  // Cells of the cached counts, all default; sizes kept where they exist.
  void resetLegacyCells();
  // Appends the table-level property ids held, in order. True.
  bool overrideIds(std::vector<std::int32_t>& ids) const;
  // The content from the legacy form; eQeInvalidIndex when the size arrays are
  // shorter than their counts. `codePage` is the drawing's, for the checksums.
  // With the table, an auto-fit block takes the scale that fits its cell.
  void updateContentFromLegacy(int codePage, const QeDbTable* table = nullptr);
  // The legacy form from the content, storing only what differs from the
  // table style.
  void updateLegacyFromContent(const QeDbTable& table, bool forSave);
  // After a file was read: DWG from the 2008 form on owes the legacy form
  // (made from the content at its first use), anything older and every DXF
  // file give the content from the legacy form.
  void synchronizeAfterLoad(const QeDbTable& table, int version, int format, int codePage);
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  // Before a save to an older version (format 0 DWG, 1 DXF): the legacy
  // form from the content and, where the host keeps round-trip data, what
  // the older record cannot hold in the "ACAD_XREC_ROUNDTRIP" xrecord. Too
  // old a version (or round-trip data off up to 2000) gets a plain block
  // reference in the table's place.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  // Each row range after the first becomes a table of its own beside this
  // one (label rows repeated), listed in the fragment ids. 63 when the
  // owner is no block.
  void splitBreakFragments(QeDbTable& table);
  // A table made in memory, at its first close: row 0 merged across when
  // no cell of it is merged or holds more than the first, and the rows
  // styled title, header, then data.
  void applyDefaultRowCellStyles(QeDbTable& table);
  // A geometry object of zero records for the legacy grid, made only when
  // the table has none; nothing outside a database.
  void ensureTableGeometry();
  // The label rows a break repeats at the top and bottom of fragments.
  void labelRowCounts(int& top, int& bottom) const;
  // The same of n rows by the row types `typeOf` gives.
  static void countLabelRows(int options, int n, const std::function<int(int)>& typeOf, int& top, int& bottom);
  // Every plain text cell of the legacy form read again through its text
  // style's code page; eQeInvalidIndex without cells. A cell that fails keeps
  // its text.
  void refreshFields() override;
  // The work of refreshFields on a table already open.
  void recodeLegacyTexts();

  // ---- Cell layout. A content index of -1 lays the cell's first content
  // out to be placed (margins included in the sizes, offset set); another
  // index measures that content alone in the room given.
  double horizontalMargins(const QeDbTable& table, int row, int column) const;
  double verticalMargins(const QeDbTable& table, int row, int column) const;
  void layoutTextContent(const QeDbTable& table, int row, int column, double width, double height,
                         QeDbTableCellLayout& layout, int contentIndex) const;
  void layoutBlockContent(const QeDbTable& table, int row, int column, double width, double height,
                          QeDbTableCellLayout& layout, int contentIndex) const;
  // One block reference to a new "*U" block holding every content; asks
  // for no room.
  void layoutMultipleContents(const QeDbTable& table, int row, int column, double width, double height,
                              QeDbTableCellLayout& layout) const;
  QeGePoint3d blockOffsetInCell(const QeDbTable& table, int row, int column, double width, double height,
                                const QeGeExtents3d& extents) const;
  void layoutAllCells(const QeDbTable& table, QeDbTableLayoutGrid& grid) const;
  // Grows rows, then columns, so that no record overflows its cell; true
  // when a size changed. Never shrinks.
  bool fitRowsAndColumns(QeDbTable& table, const QeDbTableLayoutGrid& grid) const;
  // Empties a layout that is not drawn, erasing the "*U" blocks of its
  // cells of several contents.
  void discardLayout(QeDbTableLayoutGrid& grid) const;

  // ---- Breaks: the fragments (rowRanges) from the row heights; with
  // `relayout` the cells are laid out and fitted first.
  void computeBreakFragments(QeDbTable& table, bool relayout);
  // The height of break height entry k, 0 past the list.
  double breakHeight(int k) const;

  // ---- Picking, in the table's frame (x along the direction, y down the
  // rows). False (outputs untouched) when the pick line misses the plane;
  // false with -1, -1 when it meets no cell.
  bool cellAtPoint(const QeDbTable& table, const QeGePoint3d& point, const QeGeVector3d& viewDirection, int& row,
                   int& column) const;
  // The content of a cell of several under the last pick point.
  int contentAtPoint(const QeDbTable& table, int row, int column, double cellWidth, double cellHeight, double cellX,
                     double cellY) const;

  // The table style held while a conversion runs (one open per
  // conversion, not per property).
  mutable QeSmartPtr<QeDbTableStyle> heldStyle;
};

// The row type of a row's cell style name: 2 "_TITLE", 4 "_HEADER", 1
// "_DATA", 0 for any other name.
int qedbTableRowTypeOfName(const QeString& name);

// The weighted sum of the 8-bit text's bytes (signed), byte i counting i
// times: what older releases store to tell a changed cell text.
double qedbTableTextChecksum(const QeString& text, int codePage);

class QeDbTable : public QeDbBlockReference {
  QE_RX_DECLARE_MEMBERS(QeDbTable)
public:
  ~QeDbTable() override;
  static QeSmartPtr<QeDbTable> createObject();

  QeDbTableImpl* tableImpl() const { return static_cast<QeDbTableImpl*>(impl()); }

  // ---- Table level (the content's).
  virtual QeDbObjectId tableStyle() const;
  virtual void setTableStyle(const QeDbObjectId& id);
  virtual QeGeVector3d direction() const;
  // 5 for a zero vector.
  virtual void setDirection(const QeGeVector3d& direction);
  virtual int numRows() const;
  virtual int numColumns() const;
  // 5 for a row or column that does not exist or a size of 0 or less.
  virtual double rowHeight(int row) const;
  virtual void setRowHeight(int row, double height);
  virtual double columnWidth(int column) const;
  virtual void setColumnWidth(int column, double width);
  // Proportional: every column keeps its share; eQeInvalidInput for 0 or less.
  virtual double width() const;
  virtual void setWidth(double width);
  virtual double height() const;
  virtual void setHeight(double height);

  // ---- Rows and columns (merged ranges follow). A size of 0 or less
  // raises eQeInvalidInput before the write check, as does an inserted size of (near)
  // zero; a negative size is taken as given. An insertion before the
  // start or past the end appends; inserting fewer than one raises eQeInvalidInput.
  // Deleting none changes nothing, deleting a negative count raises eQeInvalidInput.
  void setSize(int rows, int columns);
  virtual void insertRows(int row, double height, int count = 1);
  virtual void deleteRows(int row, int count = 1);
  virtual void insertColumns(int column, double width, int count = 1);
  virtual void deleteColumns(int column, int count = 1);

  // ---- Cells.
  // The text of content 0 when it is a value (empty for a field, a block
  // or no content).
  virtual QeString textString(int row, int column) const;
  virtual void setTextString(int row, int column, const QeString& text);
  // QeTableCellType by the cell's contents: 1 for none or one value or field, 2
  // for one block, 3 for several, 0 for one of no kind; eQeInvalidInput outside
  // the table.
  virtual int cellType(int row, int column) const;
  // A cell without contents gets content 0: an empty value for 1, a block
  // content without a block for 2. A cell with contents keeps them.
  virtual void setCellType(int row, int column, int type);
  // eQeIsWriteProtected while the cell's content is locked.
  virtual void removeAllCellContents(int row, int column);
  // Content 0 a field content of that field.
  virtual QeDbObjectId fieldId(int row, int column) const;
  virtual void setFieldId(int row, int column, const QeDbObjectId& fieldId);
  // A block cell of the record (a cell without contents gets one); its
  // attribute items are rebuilt from the record's non-constant
  // definitions, keeping texts by definition id.
  virtual void setBlockTableRecordId(int row, int column, const QeDbObjectId& blockId, bool autoFit = false);
  QeDbObjectId blockTableRecordIdOfCell(int row, int column) const;
  // The cell's item for the definition, else the definition's default.
  virtual void blockAttributeValue(int row, int column, const QeDbObjectId& definitionId, QeString& value) const;
  virtual void setBlockAttributeValue(int row, int column, const QeDbObjectId& definitionId, const QeString& text);
  // Content k of a cell: the text of a value, the id of a field, the
  // block of a block content; empty or null for another kind.
  QeString contentText(int row, int column, int k) const;
  QeDbObjectId contentFieldId(int row, int column, int k) const;
  QeDbObjectId contentBlockTableRecordId(int row, int column, int k) const;
  QeString contentAttributeValue(int row, int column, int k, const QeDbObjectId& definitionId) const;
  // The content's link of one cell: eQeInvalidInput for a null id,
  // eQeNotThatKindOfClass for an object that is no data link; the cell's span
  // counts stay as they are.
  void setDataLink(int row, int column, const QeDbObjectId& linkId);
  QeDbObjectId dataLink(int row, int column) const;

  // ---- What a cell shows, resolved: the content, the cell, its row, the
  // table format, the table style's cell style, then the defaults. 5 for a
  // place that does not exist. Margin types 1 top, 2 left, 4 bottom, 8
  // right; grid line types 1 top, 4 bottom, 8 left, 32 right (2 and 16
  // inside).
  virtual int alignmentOfCell(int row, int column) const;
  virtual double textHeightOfCell(int row, int column) const;
  virtual QeCmColor contentColorOfCell(int row, int column) const;
  virtual QeDbObjectId textStyleOfCell(int row, int column) const;
  virtual QeCmColor backgroundColorOfCell(int row, int column) const;
  virtual bool isBackgroundColorNoneOfCell(int row, int column) const;
  double cellMargin(int row, int column, int marginType) const;
  QeCmColor gridColorOfCellEdge(int row, int column, int lineType) const;
  int gridLineWeight(int row, int column, int lineType) const;
  // 0 visible, 1 invisible.
  int gridVisibility(int row, int column, int lineType) const;
  int gridLineStyleOfCell(int row, int column, int lineType) const;
  double gridDoubleLineSpacingOfCell(int row, int column, int lineType) const;
  // The short names the layout, the block and the conversions read with.
  int alignment(int row, int column) const { return alignmentOfCell(row, column); }
  double textHeight(int row, int column) const { return textHeightOfCell(row, column); }
  QeCmColor contentColor(int row, int column) const { return contentColorOfCell(row, column); }
  QeDbObjectId textStyle(int row, int column) const { return textStyleOfCell(row, column); }
  QeCmColor backgroundColor(int row, int column) const { return backgroundColorOfCell(row, column); }
  double margin(int row, int column, int marginType) const { return cellMargin(row, column, marginType); }
  QeCmColor gridColor(int row, int column, int lineType) const { return gridColorOfCellEdge(row, column, lineType); }

  // ---- Cell setters: the write check, then the content's setter (5 for a
  // place that does not exist, eQeIsWriteProtected for a locked format).
  virtual void setAlignmentOfCell(int row, int column, int alignment);
  virtual void setBackgroundColorOfCell(int row, int column, const QeCmColor& color);
  // True: colour method None; false: a None colour becomes ByBlock, any
  // other is rebuilt from its own colour index.
  virtual void setBackgroundColorNoneOfCell(int row, int column, bool none);
  virtual void setContentColorOfCell(int row, int column, const QeCmColor& color);
  virtual void setTextStyleOfCell(int row, int column, const QeDbObjectId& id);
  virtual void setTextHeightOfCell(int row, int column, double height);
  // Quarter turns 0..3 (a rotation that is none of them answers 0).
  virtual int textRotation(int row, int column) const;
  virtual void setTextRotation(int row, int column, int code);
  virtual bool isAutoScale(int row, int column) const;
  virtual void setAutoScale(int row, int column, bool on);
  using QeDbBlockReference::blockTableRecordId;
  virtual QeDbObjectId blockTableRecordId(int row, int column) const { return blockTableRecordIdOfCell(row, column); }
  virtual double blockScale(int row, int column) const;
  virtual void setBlockScale(int row, int column, double scale);
  virtual double blockRotation(int row, int column) const;
  virtual void setBlockRotation(int row, int column, double angle);
  // Content k of a cell.
  QeCmColor contentColorOfContent(int row, int column, int k) const;
  QeDbObjectId textStyleOfContent(int row, int column, int k) const;
  double textHeightOfContent(int row, int column, int k) const;
  double rotationOfContent(int row, int column, int k) const;
  bool isAutoScaleOfContent(int row, int column, int k) const;
  double scaleOfContent(int row, int column, int k) const;

  // ---- Table level and row types. Row types 1 data, 2 title, 4 header, from
  // the cell style names of whole rows: the title row is row 0 named "_TITLE";
  // the header row is row 0, else row 1, named "_HEADER"; data rows are those
  // named "_DATA". Getters of a type without a row answer the defaults
  // (alignment 1, None true, ByLayer colours, a null style, height 0.0) or, for
  // grid lines, the table style's (eQeNullObjectId for no style, eQeWasErased
  // for an erased one, eQeNotThatKindOfClass for another class). Setters take a
  // mask of types.
  virtual void setNumRows(std::uint32_t rows);
  virtual void setNumColumns(std::uint32_t columns);
  // 5 for a size of 0 or less before the write check.
  virtual void setColumnWidthAll(double width);
  virtual void setRowHeightAll(double height);
  virtual double minimumTableWidth() const;
  virtual double minimumTableHeight() const;
  // The table's margins: horizontal left and right, vertical top and bottom.
  virtual double horzCellMargin() const;
  virtual void setHorzCellMargin(double margin);
  virtual double vertCellMargin() const;
  virtual void setVertCellMargin(double margin);
  virtual int flowDirection() const;
  virtual void setFlowDirection(int direction);
  // Title and header rows by the names of rows 0 and 1; rows are never
  // added or removed.
  virtual bool isTitleSuppressed() const;
  virtual void suppressTitleRow(bool suppress);
  virtual bool isHeaderSuppressed() const;
  virtual void suppressHeaderRow(bool suppress);
  // 2, 4 or 1 by the row's cell style name; 0 for another name.
  virtual int rowType(int row) const;
  virtual int alignmentOfRowType(int rowType) const;
  virtual void setAlignmentOfRowTypes(int alignment, int rowTypes);
  virtual bool isBackgroundColorNoneOfRowType(int rowType) const;
  // False leaves each row's colour as it is.
  virtual void setBackgroundColorNoneOfRowTypes(bool none, int rowTypes);
  virtual QeCmColor backgroundColorOfRowType(int rowType) const;
  virtual void setBackgroundColorOfRowTypes(const QeCmColor& color, int rowTypes);
  virtual QeCmColor contentColorOfRowType(int rowType) const;
  virtual void setContentColorOfRowTypes(const QeCmColor& color, int rowTypes);
  virtual QeDbObjectId textStyleOfRowType(int rowType) const;
  virtual void setTextStyleOfRowTypes(const QeDbObjectId& id, int rowTypes);
  virtual double textHeightOfRowType(int rowType) const;
  virtual void setTextHeightOfRowTypes(double height, int rowTypes);
  // Grid line types as the content's (1, 2, 4, 8, 16, 32), passed on.
  virtual int gridLineWeightOfRowType(int gridLineType, int rowType) const;
  virtual void setGridLineWeightOfRowTypes(int weight, int gridLineTypes, int rowTypes);
  virtual QeCmColor gridColorOfRowType(int gridLineType, int rowType) const;
  virtual void setGridColorOfRowTypes(const QeCmColor& color, int gridLineTypes, int rowTypes);
  virtual int gridVisibilityOfRowType(int gridLineType, int rowType) const;
  virtual void setGridVisibilityOfRowTypes(int visibility, int gridLineTypes, int rowTypes);
  // Data types and formats per row type keep nothing: the getters leave
  // their outs (answer an empty format), the setters only check access.
  virtual void dataTypeOfRowType(int& dataType, int& unitType, int rowType) const;
  virtual void setDataTypeOfRowTypes(int dataType, int unitType, int rowTypes);
  virtual void setDataTypeAll(int dataType, int unitType);
  virtual QeString formatOfRowType(int rowType) const;
  virtual void setFormatOfRowTypes(const QeString& format, int rowTypes);
  virtual void setFormatAll(const QeString& format);
  // The property ids (1-117) of the legacy form's table-level overrides,
  // made from the content; empty for a table without a style. True.
  virtual bool tableStyleOverrides(std::vector<std::int32_t>& ids) const;

  // ---- Merging. Indexes are compared unsigned: a negative one is out of
  // range.
  // The first merge holding the cell; each bound given a place receives it.
  virtual bool isMergedCell(int row, int column, int* minRow = nullptr, int* maxRow = nullptr, int* minColumn = nullptr,
                    int* maxColumn = nullptr) const;
  // 5 for an inverted range or one outside the table; one cell does
  // nothing. A merge at a corner must lie within the new range (or start
  // or end it): it is replaced by the new one; 5 otherwise.
  virtual void mergeCells(int minRow, int maxRow, int minColumn, int maxColumn);
  // Every merge that holds a cell of the rows and columns (either order)
  // goes; eQeInvalidInput for an index outside the table.
  virtual void unmergeCells(int minRow, int maxRow, int minColumn, int maxColumn);
  // 1 for a cell not merged; the range's row (column) count at its
  // top-left cell, 0 at the cells it covers.
  std::uint32_t mergedRowSpan(int row, int column) const;
  std::uint32_t mergedColumnSpan(int row, int column) const;
  // Merged and not the top-left cell of its range.
  bool isCoveredByMerge(int row, int column) const;
  // Label rows repeated by breaks at the top and bottom; their height, and
  // the first body row and the end of the body rows.
  void labelRowCounts(int& top, int& bottom) const;
  double labelRowsHeight(int& firstBodyRow, int& bodyEnd) const;
  // The last row that vertical merges tie to the row.
  std::uint32_t lastRowOfMergeGroup(int row) const;

  // ---- Sub-selection: a range of cells an editor keeps, widened to the merges
  // at its corners. Statuses, not errors: eQeInvalidInput for a place outside
  // the table, eQeSubSelectionSetEmpty when there is none (out untouched).
  virtual int setSubSelection(int row1, int row2, int column1, int column2);
  virtual int setSubSelectionRange(const QeCellRange& range);
  virtual int getSubSelection(int& minRow, int& maxRow, int& minColumn, int& maxColumn) const;
  virtual void clearSubSelection();
  virtual bool hasSubSelection() const;

  // ---- Cell edges (mask 0x1 top, 0x2 right, 0x4 bottom, 0x8 left; the
  // getters take one edge): the content's grid lines of the cell.
  virtual int gridLineWeightOfCell(int row, int column, int edge) const;
  virtual void setGridLineWeightOfCell(int row, int column, int edges, int weight);
  virtual QeCmColor gridColorOfCell(int row, int column, int edge) const;
  virtual void setGridColorOfCell(int row, int column, int edges, const QeCmColor& color);
  virtual int gridVisibilityOfCell(int row, int column, int edge) const;
  virtual void setGridVisibilityOfCell(int row, int column, int edges, int visibility);

  // ---- Overrides of the legacy form: scope 0 or 1 the table's, 2 every
  // cell's; another scope does nothing.
  virtual void clearStyleOverrides(int scope);
  // Appends the legacy property ids (130-147) the cell's content format
  // overrides; whether `ids` holds any afterwards.
  virtual bool getCellOverrides(int row, int column, std::vector<int>& ids) const;
  // The drawing's CTABLESTYLE, else the first table style, else a new
  // "Standard" one (made current): nothing without a database.
  static void setDefaultTableStyle(QeDbTableImpl* table, QeDbDatabase* db);
  // From the cell (row, column) in a direction: 3 back (left, then the end of
  // the row above), 4 down, 5 up, any other forward (right, then the start of
  // the row below). 0 and the new cell, or eQeInvalidInput at the table's edge
  // or for a negative index (row and column unchanged). Unless the index is
  // negative, a given path list gets the table's own path (type 0, index 0),
  // whether the step succeeds or not.
  virtual int navigateCell(int code, int& row, int& column,
                           std::vector<QeDbFullSubentPath>* paths = nullptr) const;

  // ---- Reserved operations: eQeNotImplementedYet.
  void getCellDataType(int row, int column, int& dataType, int& unitType) const;
  void setCellDataType(int row, int column, int dataType, int unitType);

  // ---- Layout. The room a column (row) needs: its cells laid out with no
  // room of their own, at least the text height and twice the margin.
  virtual double minimumColumnWidth(int column) const;
  virtual double minimumRowHeight(int row) const;
  // Rebuilds the "*T" block from the content: one solid per cell with a
  // background, one text or block reference per content, one line per
  // grid edge (two for a double line); earlier entities hand over their
  // handles in order. Nothing unless forced or the graphics changed; 5
  // without a valid table style or a database.
  virtual int recomputeTableBlock(bool force);

  // ---- Picking and cell geometry. Apertures are in the table's units.
  virtual bool hitTest(const QeGePoint3d& point, const QeGeVector3d& viewDirection, double xAperture, double yAperture,
               int& row, int& column) const;
  // hitItem: QeTableHitItem; a pick near a cell edge (with an aperture)
  // reports the grid line with row and column -1.
  virtual bool hitTestItem(const QeGePoint3d& point, const QeGeVector3d& viewDirection, double xAperture, double yAperture,
                   int& row, int& column, int& contentIndex, int& hitItem) const;
  // 0, or eQeSubSelectionSetEmpty for a miss without outside clicks
  // (row and column 0 with them).
  virtual int select(const QeGePoint3d& point, const QeGeVector3d& viewDirection, const QeGeVector3d& otherDirection,
             double xAperture, double yAperture, bool allowOutsideClick, bool inPickFirst, int& row, int& column,
             std::vector<QeDbFullSubentPath>* paths) const;
  // The range two picks span, widened to merges at its corners; the
  // table's own sub-selection is left alone. eQeOutOfRange when the
  // first pick is on no cell or the second pick line misses the plane.
  virtual int selectSubRegion(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGeVector3d& viewDirection,
                      const QeGeVector3d& otherDirection, double xAperture, double yAperture, int& rowMin,
                      int& rowMax, int& columnMin, int& columnMax, std::vector<QeDbFullSubentPath>* paths) const;
  virtual bool reselectSubRegion(std::vector<QeDbFullSubentPath>& paths) const;
  // The corners top left, top right, bottom left, bottom right in world
  // coordinates (inside the margins unless `outerCell`); eQeInvalidInput for a
  // place outside the table.
  virtual void getCellExtents(int row, int column, bool outerCell, std::vector<QeGePoint3d>& points) const;
  virtual QeGePoint3d attachmentPoint(int row, int column) const;

  // ---- Entity operations.
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // The whole table moved: content, style and direction go with the copy.
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  void audit(QeAuditInfo* auditInfo) override;
  // Remembers whether the table's block came along with it.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;
  // A table whose own data changed shows its content again: the legacy
  // form and the block are rebuilt (never while its drawing loads, while it
  // is undone or when it is erased). A table new to the drawing gets a
  // style, a block of its own and, made in memory, its row styles; the
  // table style follows its tables through a persistent reactor.
  void onClose() override;
  // A table without an id draws the block it keeps, built at its first draw
  // and after each change of its data.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

  // ---- Filing.
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  // The table's own DWG data after the block reference (legacy or 2008
  // form by version) and the "AcDbTable" subclass.
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

  // The write check of the operations that change what the table shows.
  void checkOpenToChange();

protected:
  explicit QeDbTable(QeDbObjectImpl* impl);
};

using QeDbTablePtr = QeSmartPtr<QeDbTable>;

// One override of the legacy form: its property id, the bit in its word
// (0 table, 1 grid colour, 2 grid lineweight, 3 grid visibility, 4 cell),
// how DWG files it, the DXF group (with the colour base) and its place in
// the DXF writer's order.
enum class QeTableValueKind : std::uint8_t { kBool, kNothing, kInt16, kDouble, kColor, kId, kFormat, kVisibility };
struct QeTableOverride {
  std::int32_t id;
  std::int32_t bit;
  int word;
  QeTableValueKind kind;
  int dxfGroup;
  int dxfOrder;
};
// Every legacy override, table, grid and cell, in DWG order.
const std::vector<QeTableOverride>& qedbTableOverrides();

void qedbTableInitClasses();
void qedbTableUninitClasses();
