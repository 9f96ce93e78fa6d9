// The table's operations on its content: each checks the table's open
// state and forwards to the content at (-1, -1) for the table, (row, -1)
// for a row or a row type, (row, column) for a cell.

#include <cmath>

#include "database/core/QeDbObjectModel.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

// Any name other than these three, a style the user made included, gives 0. The tests for a row
// type below never match 0, so such a row counts as neither title, header nor data.
int qedbTableRowTypeOfName(const QeString& name) {
  // The statics are built at the first call and only compared later, which matters because the
  // helpers below call this once for each row they look at.
  static const QeString title(u"_TITLE"), header(u"_HEADER"), data(u"_DATA");
  if (name == title)
    return QeRowType::kRowTypeTitle;
  if (name == header)
    return QeRowType::kRowTypeHeader;
  if (name == data)
    return QeRowType::kRowTypeData;
  return 0;
}

namespace {

// Absolute tolerance in radians for matching a stored angle to one of the quarter turns in
// textRotation.
constexpr double kTol = 1e-10;
constexpr double kHalfTurn = 3.14159265358979323846;
constexpr double kQuarterTurn = kHalfTurn / 2.0;
// Three quarter turns as a literal. Its rounding error is far below kTol, so an angle computed as
// three times kQuarterTurn still matches it.
constexpr double kThreeQuarterTurn = 4.71238898038469;

// Written as a negated comparison so that NaN fails too: NaN > 0.0 is false, so it throws just as
// 0 and negative sizes do. Infinity passes that test and is caught by isfinite.
void checkSize(double size) {
  if (!(size > 0.0) || !std::isfinite(size))
    throw QeError(eQeInvalidInput);
}

// A row has no stored type: the type follows from the name of the row's cell style, read at column
// -1. Changing that style therefore changes which row type getters and setters reach the row.
int typeOfRow(const QeDbTableContent* c, int row) {
  return qedbTableRowTypeOfName(c->cellStyle(row, -1));
}

// Only row 0 can be the title. A row further down that has the title style is not found here, and
// an empty table gives -1 without a style being read.
int titleRow(const QeDbTableContent* c) {
  return c->numRows() > 0 && typeOfRow(c, 0) == QeRowType::kRowTypeTitle ? 0 : -1;
}

// The header is looked for in rows 0 and 1 only. Row 1 counts whatever row 0 is, so a data row
// followed by a header row still gives 1.
int headerRow(const QeDbTableContent* c) {
  const int n = c->numRows();
  if (n > 0 && typeOfRow(c, 0) == QeRowType::kRowTypeHeader)
    return 0;
  if (n > 1 && typeOfRow(c, 1) == QeRowType::kRowTypeHeader)
    return 1;
  return -1;
}

// Unlike the title and the header, a data row may stand anywhere; the first one represents the
// whole row type in the getters.
int firstDataRow(const QeDbTableContent* c) {
  const int n = c->numRows();
  for (int i = 0; i < n; ++i)
    if (typeOfRow(c, i) == QeRowType::kRowTypeData)
      return i;
  return -1;
}

// The row a getter of a row type reads: -1 for none (or another value).
int rowOfType(const QeDbTableContent* c, int rowType) {
  switch (rowType) {
  case QeRowType::kRowTypeTitle:
    return titleRow(c);
  case QeRowType::kRowTypeHeader:
    return headerRow(c);
  case QeRowType::kRowTypeData:
    return firstDataRow(c);
  default:
    return -1;
  }
}

// Every row a mask of row types selects: the title, the header, then the
// data rows from the first to the last row of the table.
template <class Set> void eachRowOfTypes(const QeDbTableContent* c, int rowTypes, Set&& set) {
  // For rows title, header, data, data, header, a mask of title and data visits 0, 2 and 3. A mask
  // of header visits row 1 only, because headerRow never looks at row 4. Types are read while the
  // rows are visited, so `set` must not change row styles, or it would shift the selection it is
  // working through.
  if (rowTypes & QeRowType::kRowTypeTitle)
    if (const int r = titleRow(c); r >= 0)
      set(r);
  if (rowTypes & QeRowType::kRowTypeHeader)
    if (const int r = headerRow(c); r >= 0)
      set(r);
  if (rowTypes & QeRowType::kRowTypeData) {
    const int first = firstDataRow(c);
    if (first < 0)
      return;
    const int n = c->numRows();
    for (int i = first; i < n; ++i)
      if (typeOfRow(c, i) == QeRowType::kRowTypeData)
        set(i);
  }
}

// The style a grid getter falls back on when no row has the type.
QeDbTableStylePtr tableStyleOf(const QeDbTableContent* c) {
  // Getters call this only when no row has the asked type, so a missing style raises an error in
  // that case alone. An id that does not open throws, and so does an object of another class.
  const QeDbObjectId id = c->tableStyleId();
  QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForRead);
  QeDbTableStylePtr style = QeDbTableStyle::cast(opened.get());
  if (!style)
    QeThrowNotThatKindOfClass(opened->classDescriptor(), QeDbTableStyle::desc());
  return style;
}

} // namespace

// ---------------------------------------------------------------------------
// Cells

bool QeDbTable::isBackgroundColorNoneOfCell(int row, int column) const {
  return backgroundColorOfCell(row, column).colorMethod() == QeCm::kNone;
}

void QeDbTable::setAlignmentOfCell(int row, int column, int alignment) {
  checkOpenToChange();
  tableImpl()->content->setAlignment(row, column, alignment);
}

void QeDbTable::setBackgroundColorOfCell(int row, int column, const QeCmColor& color) {
  checkOpenToChange();
  tableImpl()->content->setBackgroundColor(row, column, color);
}

// Changes only the colour method where it can: the present colour is read, altered and written
// back. Turning the background on again yields an indexed colour, not the one that was there
// before it was set to none.
void QeDbTable::setBackgroundColorNoneOfCell(int row, int column, bool none) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  QeCmColor color = c->backgroundColor(row, column);
  if (none) {
    color.setColorMethod(QeCm::kNone);
  } else {
    // The index has to be read before the method is changed. A colour that was none has no index
    // worth keeping and starts at 0; one that was already indexed keeps its index, so switching on
    // twice changes nothing.
    const std::uint16_t index = color.colorMethod() == QeCm::kNone ? 0 : color.colorIndex();
    color.setColorMethod(QeCm::kByColor);
    color.setColorIndex(index);
  }
  c->setBackgroundColor(row, column, color);
}

void QeDbTable::setContentColorOfCell(int row, int column, const QeCmColor& color) {
  checkOpenToChange();
  tableImpl()->content->setContentColor(row, column, color);
}

void QeDbTable::setTextStyleOfCell(int row, int column, const QeDbObjectId& id) {
  checkOpenToChange();
  tableImpl()->content->setTextStyle(row, column, id);
}

void QeDbTable::setTextHeightOfCell(int row, int column, double height) {
  checkOpenToChange();
  tableImpl()->content->setTextHeight(row, column, height);
}

// Turns the angle stored for the cell into a code from 0 to 3 for the number of quarter turns. An
// angle that is not near one of the tested values, 0.5 for example, reads as 0, so blockRotation
// is the call that gives the exact angle.
int QeDbTable::textRotation(int row, int column) const {
  checkOpenForRead();
  const double a = tableImpl()->content->rotation(row, column);
  if (std::fabs(a) <= kTol)
    return 0;
  if (std::fabs(a - kQuarterTurn) <= kTol)
    return 1;
  // A half turn can be stored with either sign and is the same position, so both give 2.
  if (std::fabs(a - kHalfTurn) <= kTol || std::fabs(a + kHalfTurn) <= kTol)
    return 2;
  if (std::fabs(a - kThreeQuarterTurn) <= kTol)
    return 3;
  return 0;
}

// The inverse of textRotation: code 3 stores kThreeQuarterTurn, which reads back as 3. A code
// outside 1 to 3 stores 0.0 and is not refused.
void QeDbTable::setTextRotation(int row, int column, int code) {
  checkOpenToChange();
  const double angle = code == 1   ? kQuarterTurn
                       : code == 2 ? kHalfTurn
                       : code == 3 ? kThreeQuarterTurn
                                   : 0.0;
  tableImpl()->content->setRotation(row, column, angle);
}

bool QeDbTable::isAutoScale(int row, int column) const {
  checkOpenForRead();
  return tableImpl()->content->isAutoScale(row, column);
}

void QeDbTable::setAutoScale(int row, int column, bool on) {
  checkOpenToChange();
  tableImpl()->content->setAutoScale(row, column, on);
}

double QeDbTable::blockScale(int row, int column) const {
  checkOpenForRead();
  return tableImpl()->content->scale(row, column);
}

void QeDbTable::setBlockScale(int row, int column, double scale) {
  checkOpenToChange();
  tableImpl()->content->setScale(row, column, scale);
}

double QeDbTable::blockRotation(int row, int column) const {
  checkOpenForRead();
  return tableImpl()->content->rotation(row, column);
}

// Writes the same cell rotation that setTextRotation writes, so each of the two replaces what the
// other has set.
void QeDbTable::setBlockRotation(int row, int column, double angle) {
  checkOpenToChange();
  tableImpl()->content->setRotation(row, column, angle);
}

// The getters with `k` ask for one content of a cell that may hold several; the forms without it
// leave the index out and ask for the cell as a whole.
QeCmColor QeDbTable::contentColorOfContent(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->contentColor(row, column, k);
}

QeDbObjectId QeDbTable::textStyleOfContent(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->textStyle(row, column, k);
}

double QeDbTable::textHeightOfContent(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->textHeight(row, column, k);
}

double QeDbTable::rotationOfContent(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->rotation(row, column, k);
}

bool QeDbTable::isAutoScaleOfContent(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->isAutoScale(row, column, k);
}

double QeDbTable::scaleOfContent(int row, int column, int k) const {
  checkOpenForRead();
  return tableImpl()->content->scale(row, column, k);
}

int QeDbTable::gridLineStyleOfCell(int row, int column, int lineType) const {
  checkOpenForRead();
  return tableImpl()->content->gridLineStyle(row, column, lineType);
}

double QeDbTable::gridDoubleLineSpacingOfCell(int row, int column, int lineType) const {
  checkOpenForRead();
  return tableImpl()->content->gridDoubleLineSpacing(row, column, lineType);
}

namespace {
// The merge holding a cell: its row (column) count at its top-left cell,
// 0 at the cells it covers; 1 for a cell no merge holds.
std::uint32_t spanAt(const QeDbTable& table, int row, int column, bool rows) {
  int top = -1, bottom = -1, left = -1, right = -1;
  // With a merge of rows 2 to 4 and columns 1 to 2, cell (2, 1) gives 3 for rows and 2 for
  // columns, while (3, 1) and (2, 2) give 0. Both coordinates must match the corner, since a
  // covered cell can share its row or its column.
  if (!table.isMergedCell(row, column, &top, &bottom, &left, &right)) return 1;
  if (top != row || left != column) return 0;
  return static_cast<std::uint32_t>(rows ? bottom - top + 1 : right - left + 1);
}
}  // namespace

std::uint32_t QeDbTable::mergedRowSpan(int row, int column) const { return spanAt(*this, row, column, true); }

std::uint32_t QeDbTable::mergedColumnSpan(int row, int column) const { return spanAt(*this, row, column, false); }

// Asking for rows or for columns makes no difference here, as a covered cell gives 0 for both.
bool QeDbTable::isCoveredByMerge(int row, int column) const { return spanAt(*this, row, column, true) == 0; }

// Through the table's own count and row types, so that a derived table's
// answers count.
void QeDbTable::labelRowCounts(int& top, int& bottom) const {
  checkOpenForRead();
  QeDbTableImpl::countLabelRows(tableImpl()->breakData.options, numRows(), [this](int r) { return rowType(r); }, top,
                                bottom);
}

double QeDbTable::labelRowsHeight(int& firstBodyRow, int& bodyEnd) const {
  // With 10 rows of height 2, two label rows at the top and one at the bottom, firstBodyRow is 2,
  // bodyEnd is 9 (one past the last body row) and the result is 6. The heights come from
  // rowHeight, so they are the table's present ones.
  int top = 0, bottom = 0;
  labelRowCounts(top, bottom);
  const int n = numRows();
  firstBodyRow = top;
  bodyEnd = n - bottom;
  double height = 0.0;
  for (int i = 0; i < top; ++i)
    height += rowHeight(i);
  for (int i = n - bottom; i < n; ++i)
    height += rowHeight(i);
  return height;
}

int QeDbTable::setSubSelectionRange(const QeCellRange& range) {
  checkOpenForWrite();
  return setSubSelection(range.topRow, range.bottomRow, range.leftColumn, range.rightColumn);
}

// ---------------------------------------------------------------------------
// Table level

// The other count is the table's own: the cached one of the per-cell form
// lags behind rows and columns inserted since the last close, which a
// resize by it would drop.
void QeDbTable::setNumRows(std::uint32_t rows) {
  checkOpenToChange();
  // A table keeps at least one row. The refusal comes before either count is touched, so a failed
  // call leaves the cached count and the content in step.
  if (rows == 0)
    throw QeError(eQeInvalidInput);
  const int columns = numColumns();
  // The cached count and the content's size are set together; code that reads the one must find
  // the other in agreement.
  tableImpl()->numRows = rows;
  tableImpl()->content->setSize(static_cast<int>(rows), columns);
}

void QeDbTable::setNumColumns(std::uint32_t columns) {
  checkOpenToChange();
  if (columns == 0)
    throw QeError(eQeInvalidInput);
  const int rows = numRows();
  tableImpl()->numColumns = columns;
  tableImpl()->content->setSize(rows, static_cast<int>(columns));
}

void QeDbTable::setColumnWidthAll(double width) {
  // The size is checked first, so a bad value throws before the table is touched and no column is
  // left resized while others are not.
  checkSize(width);
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  const int n = c->numColumns();
  for (int j = 0; j < n; ++j)
    c->setColumnWidth(j, width);
}

void QeDbTable::setRowHeightAll(double height) {
  checkSize(height);
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  const int n = c->numRows();
  for (int i = 0; i < n; ++i)
    c->setRowHeight(i, height);
}

// Through the table's own virtual sizes, so that an override counts.
double QeDbTable::minimumTableWidth() const {
  // The sum of the columns' own minimums; a table without columns gives 0.
  checkOpenForRead();
  double sum = 0.0;
  const int n = numColumns();
  for (int j = 0; j < n; ++j)
    sum += minimumColumnWidth(j);
  return sum;
}

double QeDbTable::minimumTableHeight() const {
  checkOpenForRead();
  double sum = 0.0;
  const int n = numRows();
  for (int i = 0; i < n; ++i)
    sum += minimumRowHeight(i);
  return sum;
}

// Margins are addressed by a code: 2 and 8 form the horizontal pair. The getter reads only the one
// at 2, which stands for both as long as they were set through setHorzCellMargin.
double QeDbTable::horzCellMargin() const {
  checkOpenForRead();
  return tableImpl()->content->margin(-1, -1, 2);
}

// Both margins of the pair are written, otherwise the cells would keep the old value on one side
// while the getter reports the new one.
void QeDbTable::setHorzCellMargin(double margin) {
  checkOpenToChange();
  tableImpl()->content->setMargin(-1, -1, 2, margin);
  tableImpl()->content->setMargin(-1, -1, 8, margin);
}

// The vertical pair has the codes 1 and 4, and the getter reads the one at 1.
double QeDbTable::vertCellMargin() const {
  checkOpenForRead();
  return tableImpl()->content->margin(-1, -1, 1);
}

void QeDbTable::setVertCellMargin(double margin) {
  checkOpenToChange();
  tableImpl()->content->setMargin(-1, -1, 1, margin);
  tableImpl()->content->setMargin(-1, -1, 4, margin);
}

int QeDbTable::flowDirection() const {
  checkOpenForRead();
  return tableImpl()->content->flowDirection();
}

void QeDbTable::setFlowDirection(int direction) {
  checkOpenToChange();
  tableImpl()->content->setFlowDirection(direction);
}

// True also for a table without rows, as titleRow then finds nothing.
bool QeDbTable::isTitleSuppressed() const {
  checkOpenForRead();
  return titleRow(tableImpl()->content.get()) < 0;
}

// The title is switched by renaming row styles; no row is inserted or deleted. The label styles
// move by one row: title, header, data becomes header, data, data, and the call with false turns
// that back into title, header, data. A call that asks for the present state changes nothing.
void QeDbTable::suppressTitleRow(bool suppress) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  static const QeString title(u"_TITLE"), header(u"_HEADER"), data(u"_DATA");
  const int n = c->numRows();
  const bool hasTitle = titleRow(c) == 0;
  if (suppress && hasTitle) {
    // The header moves up into the row the title gives up, so the table keeps a header row.
    // Without a header in row 1, the old title row simply becomes data.
    if (n > 1 && typeOfRow(c, 1) == QeRowType::kRowTypeHeader) {
      c->setCellStyle(0, -1, header);
      c->setCellStyle(1, -1, data);
    } else {
      c->setCellStyle(0, -1, data);
    }
  } else if (!suppress && !hasTitle && n > 0) {
    // Row 0 is about to become the title, so the header it holds is passed down to row 1 first. In
    // a table of one row there is nowhere to pass it, and the title replaces it.
    if (typeOfRow(c, 0) == QeRowType::kRowTypeHeader && n > 1)
      c->setCellStyle(1, -1, header);
    c->setCellStyle(0, -1, title);
  }
}

namespace {
// Row 1 below a title, else row 0; -1 when the table has no such row.
int headerCandidate(const QeDbTableContent* c) {
  // For title, data, data the candidate is row 1; for data, data it is row 0. A table that
  // consists of a title alone has no candidate.
  const int candidate = titleRow(c) == 0 ? 1 : 0;
  return candidate < c->numRows() ? candidate : -1;
}
} // namespace

bool QeDbTable::isHeaderSuppressed() const {
  checkOpenForRead();
  const QeDbTableContent* c = tableImpl()->content.get();
  const int candidate = headerCandidate(c);
  // A table without a candidate row reports false: there is no row in which a header could be
  // missing.
  return candidate >= 0 && typeOfRow(c, candidate) != QeRowType::kRowTypeHeader;
}

void QeDbTable::suppressHeaderRow(bool suppress) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  const int candidate = headerCandidate(c);
  if (candidate < 0)
    return;
  const bool isHeader = typeOfRow(c, candidate) == QeRowType::kRowTypeHeader;
  // Suppressing turns the header row into a data row where it stands. From then on the row takes
  // part in what is set for data rows, and it may become the first data row that the row type
  // getters read.
  if (suppress && isHeader)
    c->setCellStyle(candidate, -1, QeString(u"_DATA"));
  if (!suppress && !isHeader)
    c->setCellStyle(candidate, -1, QeString(u"_HEADER"));
}

int QeDbTable::rowType(int row) const {
  checkOpenForRead();
  return typeOfRow(tableImpl()->content.get(), row);
}

// ---------------------------------------------------------------------------
// Row types

namespace {
// A row type's value at its row, else the fallback.
template <class T, class Get>
T ofRowType(const QeDbTable* table, int rowType, T fallback, Get get) {
  // One shape for the row type getters: check the state, find the row that stands for the type,
  // read it at column -1. With no such row the fallback is returned and the table style is not
  // asked, unlike the grid getters below.
  table->checkOpenForRead();
  const QeDbTableContent* c = table->tableImpl()->content.get();
  const int row = rowOfType(c, rowType);
  return row >= 0 ? get(c, row) : fallback;
}
} // namespace

int QeDbTable::alignmentOfRowType(int rowType) const {
  return ofRowType(this, rowType, 1,
                   [](const QeDbTableContent* c, int r) { return c->alignment(r, -1); });
}

bool QeDbTable::isBackgroundColorNoneOfRowType(int rowType) const {
  // The fallback is true, so a type without a row reads as having no background.
  return ofRowType(this, rowType, true, [](const QeDbTableContent* c, int r) {
    return c->backgroundColor(r, -1).colorMethod() == QeCm::kNone;
  });
}

QeCmColor QeDbTable::backgroundColorOfRowType(int rowType) const {
  return ofRowType(this, rowType, QeCmColor(),
                   [](const QeDbTableContent* c, int r) { return c->backgroundColor(r, -1); });
}

QeCmColor QeDbTable::contentColorOfRowType(int rowType) const {
  return ofRowType(this, rowType, QeCmColor(),
                   [](const QeDbTableContent* c, int r) { return c->contentColor(r, -1); });
}

QeDbObjectId QeDbTable::textStyleOfRowType(int rowType) const {
  return ofRowType(this, rowType, QeDbObjectId(),
                   [](const QeDbTableContent* c, int r) { return c->textStyle(r, -1); });
}

double QeDbTable::textHeightOfRowType(int rowType) const {
  return ofRowType(this, rowType, 0.0,
                   [](const QeDbTableContent* c, int r) { return c->textHeight(r, -1); });
}

int QeDbTable::gridLineWeightOfRowType(int gridLineType, int rowType) const {
  checkOpenForRead();
  const QeDbTableContent* c = tableImpl()->content.get();
  const int row = rowOfType(c, rowType);
  // The content takes the row first and the line type last, the style takes the line type and then
  // the row type. The conditional opens the style only when no row has the type, so a table with
  // such a row never needs a style that opens.
  return row >= 0 ? c->gridLineWeight(row, -1, gridLineType)
                  : tableStyleOf(c)->gridLineWeight(gridLineType, rowType);
}

QeCmColor QeDbTable::gridColorOfRowType(int gridLineType, int rowType) const {
  checkOpenForRead();
  const QeDbTableContent* c = tableImpl()->content.get();
  const int row = rowOfType(c, rowType);
  return row >= 0 ? c->gridColor(row, -1, gridLineType)
                  : tableStyleOf(c)->gridColor(gridLineType, rowType);
}

int QeDbTable::gridVisibilityOfRowType(int gridLineType, int rowType) const {
  checkOpenForRead();
  const QeDbTableContent* c = tableImpl()->content.get();
  const int row = rowOfType(c, rowType);
  return row >= 0 ? c->gridVisibility(row, -1, gridLineType)
                  : tableStyleOf(c)->gridVisibility(gridLineType, rowType);
}

void QeDbTable::setAlignmentOfRowTypes(int alignment, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  // The setters for row types write to each selected row at column -1 and leave the table style
  // alone. A mask that selects no row does nothing and raises no error, so the value is not kept
  // for rows that get the type later.
  eachRowOfTypes(c, rowTypes, [&](int r) { c->setAlignment(r, -1, alignment); });
}

void QeDbTable::setBackgroundColorNoneOfRowTypes(bool none, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes, [&](int r) {
    QeCmColor color = c->backgroundColor(r, -1);
    if (none)
      color.setColorMethod(QeCm::kNone);
    c->setBackgroundColor(r, -1, color);
  });
}

void QeDbTable::setBackgroundColorOfRowTypes(const QeCmColor& color, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes, [&](int r) { c->setBackgroundColor(r, -1, color); });
}

void QeDbTable::setContentColorOfRowTypes(const QeCmColor& color, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes, [&](int r) { c->setContentColor(r, -1, color); });
}

void QeDbTable::setTextStyleOfRowTypes(const QeDbObjectId& id, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes, [&](int r) { c->setTextStyle(r, -1, id); });
}

void QeDbTable::setTextHeightOfRowTypes(double height, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes, [&](int r) { c->setTextHeight(r, -1, height); });
}

void QeDbTable::setGridLineWeightOfRowTypes(int weight, int gridLineTypes, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes, [&](int r) { c->setGridLineWeight(r, -1, gridLineTypes, weight); });
}

void QeDbTable::setGridColorOfRowTypes(const QeCmColor& color, int gridLineTypes, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes, [&](int r) { c->setGridColor(r, -1, gridLineTypes, color); });
}

void QeDbTable::setGridVisibilityOfRowTypes(int visibility, int gridLineTypes, int rowTypes) {
  checkOpenToChange();
  QeDbTableContent* c = tableImpl()->content.get();
  eachRowOfTypes(c, rowTypes,
                 [&](int r) { c->setGridVisibility(r, -1, gridLineTypes, visibility); });
}

// The data type, unit type and value format of a row type live in the own
// format of its rows, as the row type's other settings do; a row without
// one shows the table style's.
namespace {
// The pointer refers into the content and is not the caller's to free. Null means that no row has
// the type, or that its row holds no format record.
const QeCellStyle* ownRowFormat(const QeDbTable* table, int rowType) {
  const QeDbTableImpl* t = table->tableImpl();
  const int row = rowOfType(t->content.get(), rowType);
  return row < 0 ? nullptr : t->contentImpl()->formatAt(row, -1, -1);
}

// The table style's record of a row type; `keep` holds the style open.
const QeCellStyle* styleRowFormat(const QeDbTable* table, int rowType, QeDbObjectPtr& keep) {
  const QeDbObjectId id = table->tableImpl()->content->tableStyleId();
  // Unlike tableStyleOf, this reports a missing or wrong style as null instead of throwing,
  // because its callers have a value to fall back on.
  if (id.isNull() || id.openObject(keep, QeDb::kForRead) != 0)
    return nullptr;
  const QeDbTableStylePtr style = QeDbTableStyle::cast(keep.get());
  if (!style)
    return nullptr;
  const QeDbTableStyleImpl* impl = style->styleImpl();
  const int index = impl->rowTypeIndex(rowType);
  // The record lies inside the style object, so the pointer is good only while `keep` is alive.
  // Callers declare `keep` beside the pointer for that reason.
  return index < 0 ? nullptr : &impl->cellStyles[static_cast<std::size_t>(index)];
}

template <class Set> void eachOwnRowFormat(QeDbTable* table, int rowTypes, Set&& set) {
  QeDbTableImpl* t = table->tableImpl();
  // The records are written directly and not through the content's setters, so the content's open
  // state has to be checked here.
  t->content->checkOpenForWrite();
  eachRowOfTypes(t->content.get(), rowTypes, [&](int r) {
    // A row without a format record is passed over; none is made for it.
    if (QeCellStyle* format = t->contentImpl()->formatAt(r, -1, -1)) {
      set(format->content);
      // Marks the record as the row's own, so that dataTypeOfRowType stops asking the style. The
      // mark covers the whole record: after a call that sets only the value format, the row's own
      // data type and unit type are read as well.
      format->content.hasFormat = 1;
    }
  });
}
} // namespace

// When no row has the type, both arguments keep the values the caller gave them, so the caller
// should set them beforehand.
void QeDbTable::dataTypeOfRowType(int& dataType, int& unitType, int rowType) const {
  checkOpenForRead();
  const QeCellStyle* own = ownRowFormat(this, rowType);
  if (!own)
    return;
  QeDbObjectPtr keep;
  // The row's record wins once it is marked as set; otherwise the style's is read. If the style
  // has none to offer, the row's unmarked record still supplies the values, so both arguments are
  // written whenever the row has a record.
  const QeCellStyle* from = own->content.hasFormat ? own : styleRowFormat(this, rowType, keep);
  if (!from)
    from = own;
  dataType = from->content.dataType;
  unitType = from->content.unitType;
}

void QeDbTable::setDataTypeOfRowTypes(int dataType, int unitType, int rowTypes) {
  checkOpenForWrite();
  eachOwnRowFormat(this, rowTypes, [&](QeContentFormat& format) {
    format.dataType = dataType;
    format.unitType = unitType;
  });
}

void QeDbTable::setDataTypeAll(int dataType, int unitType) {
  checkOpenForWrite();
  setDataTypeOfRowTypes(dataType, unitType, QeRowType::kAll);
}

QeString QeDbTable::formatOfRowType(int rowType) const {
  checkOpenForRead();
  const QeCellStyle* own = ownRowFormat(this, rowType);
  if (!own)
    return QeString();
  // Decided by the text itself and not by hasFormat: a row whose value format is empty shows the
  // style's, even when its data type has been set.
  if (!own->content.valueFormat.isEmpty())
    return own->content.valueFormat;
  QeDbObjectPtr keep;
  const QeCellStyle* style = styleRowFormat(this, rowType, keep);
  return style ? style->content.valueFormat : QeString();
}

void QeDbTable::setFormatOfRowTypes(const QeString& format, int rowTypes) {
  checkOpenForWrite();
  eachOwnRowFormat(this, rowTypes, [&](QeContentFormat& content) { content.valueFormat = format; });
}

void QeDbTable::setFormatAll(const QeString& format) {
  checkOpenForWrite();
  setFormatOfRowTypes(format, QeRowType::kAll);
}

// ---------------------------------------------------------------------------
// Overrides of the legacy form

bool QeDbTable::tableStyleOverrides(std::vector<std::int32_t>& ids) const {
  checkOpenForRead();
  // Cleared first, so the caller never sees ids left from an earlier call. A table without a style
  // has nothing to override and succeeds with an empty list.
  ids.clear();
  QeDbTableImpl* t = tableImpl();
  if (t->content->tableStyleId().isNull())
    return true;
  // The ids are taken from the legacy form, which can be behind the content, so it is brought up
  // to date before it is read.
  t->updateLegacyFromContent(*this, false);
  return t->overrideIds(ids);
}
