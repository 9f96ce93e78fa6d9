/*
 * Keeps the formatting of a table style as one table-wide cell style plus a list of cell styles
 * whose first three slots hold data, title and header, in that order. Row-type getters and setters
 * find their record by its reserved name, while the defaults, the audit, the older DWG layout and
 * the DXF rows go by slot, so both name and slot have to stay as the constructor sets them.
 * Setters collect the selected records first and then write to them; getters fall back to a fixed
 * value when no record matches. Filing runs through two step lists, one for DWG with a newer and
 * an older layout and one for DXF, with hooks where a plain member is not enough. The end of the
 * code checks style names, looks up text styles and registers the table classes in a fixed order.
 */
#include "database/text/tables/QeDbTableStyle.h"

#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeNameScanner.h"
#include "database/tables/QeDbRecordNames.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/tables/QeDbCellStyleMap.h"
#include "database/text/tables/QeDbDataLink.h"
#include "database/text/tables/QeDbDataTable.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableContent.h"
#include "database/text/tables/QeDbTableGeometry.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeTableStyle() {
  QeSmartPtr<QeDbTableStyle> style = QeObjectWithImpl<QeDbTableStyle, QeDbTableStyleImpl>::createInstance();
  return QeRxObjectPtr(style.get());
}

// The cast is unchecked, so the field hooks that call this must only ever be run on a table style.
// A const object still yields a writable implementation, which lets the read and write hooks share
// this helper.
QeDbTableStyleImpl* implOf(const QeDbObject* o) { return static_cast<const QeDbTableStyle*>(o)->styleImpl(); }

// Builds the common starting point of the built-in records; the constructor then changes the few
// values that differ. Every grid is marked as having data.
QeCellStyle rowTypeStyle(const char16_t* name, int id, int cellClass) {
  QeCellStyle style;
  style.name = QeString(name);
  style.id = id;
  style.cellClass = cellClass;
  style.content.hasFormat = 1;
  style.content.dataType = 4;
  style.formatKind = 5;
  for (QeGridFormat& grid : style.grids) grid.hasData = true;
  return style;
}

// The highest row-type mask that selected() accepts.
constexpr int kMaxMask = QeRowType::kAll;

// Masks and alignments compare unsigned: a negative one lies above any
// limit. A mask without a known bit selects nothing.
void checkMask(int mask, int limit) {
  // With a limit of 63, the values 0 and 63 pass, while 64 throws and so does -1, which converts
  // to the largest unsigned value. Zero is accepted and means an empty selection.
  if (static_cast<unsigned>(mask) > static_cast<unsigned>(limit)) throw QeError(eQeInvalidInput);
}

// A text style's fixed height, 0 when it has none or does not open.
double fixedTextHeight(const QeDbObjectId& id) {
  if (id.isNull()) return 0.0;
  QeDbObjectPtr opened;
  if (id.openObject(opened, QeDb::kForRead) != 0) return 0.0;
  auto* record = dynamic_cast<QeDbTextStyleRecord*>(opened.get());
  return record ? record->textSize() : 0.0;
}

// The height a cell really gets: a fixed height in the text style wins over the cell style's own.
// With a fixed height of 2.5 and a content height of 0.18 the result is 2.5; with a fixed height
// of 0 it is 0.18. Anything within 1e-10 of zero counts as not fixed.
double styleTextHeight(const QeCellStyle& style) {
  const double fixed = fixedTextHeight(style.content.textStyleId);
  return fixed > 1e-10 || fixed < -1e-10 ? fixed : style.content.textHeight;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbTableStyle, QeDbObject, u"AcDbTableStyle", makeTableStyle)

// ---------------------------------------------------------------------------
// Implementation

QeDbTableStyleImpl::QeDbTableStyleImpl() {
  // The order of these three calls sets the slots: data 0, title 1, header 2. The ids follow
  // another order (3, 1, 2), and the DWG reader uses them to find the slot again, so neither can
  // change alone.
  cellStyles.push_back(rowTypeStyle(u"_DATA", 3, 2));
  cellStyles.back().content.alignment = 2;
  cellStyles.push_back(rowTypeStyle(u"_TITLE", 1, 1));
  cellStyles.back().content.textHeight = 0.25;
  cellStyles.push_back(rowTypeStyle(u"_HEADER", 2, 1));
  // This record lives outside cellStyles, so searches over that list do not meet it;
  // cellStyleRecord is the lookup that maps a name to it.
  tableCellStyle = rowTypeStyle(u"Table", 4, 2);
}

// Checks that the text style of the three row types opens as a text style record, and when fixing
// points the bad ones to the database's first text style. Cell styles beyond the third slot are
// not examined.
void QeDbTableStyleImpl::audit(QeAuditInfo* auditInfo) {
  QeDbObjectImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  QeDbObjectPtr self = objectId().openObjectOrThrow(QeDb::kForRead, true);
  const QeDbObjectId replacement = db->firstTextStyleId();
  const bool fixing = auditInfo->isFixing();
  int found = 0;
  for (std::size_t i = 0; i < 3 && i < cellStyles.size(); ++i) {
    // Held by reference, so the repair below writes straight into the cell style.
    QeDbObjectId& id = cellStyles[i].content.textStyleId;
    QeDbObjectPtr opened;
    if (id.openObject(opened, QeDb::kForRead) == 0 && dynamic_cast<QeDbTextStyleTableRecord*>(opened.get())) continue;
    ++found;
    // The message is printed before the id is replaced, because its text is built from the bad id.
    auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 664, auditIdText(id).c_str()),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 514));
    if (fixing) id = replacement;
  }
  if (!found) return;
  // Counts are added once for the whole style. When fixing, each bad id found has been replaced,
  // so the fixed count equals the found count.
  auditInfo->addErrorsFound(found);
  if (fixing) auditInfo->addErrorsFixed(found);
}

// Linear search by exact name; the first match wins and -1 means none. Only the list is searched,
// not the table-wide record.
int QeDbTableStyleImpl::cellStyleIndex(const QeString& name) const {
  for (std::size_t i = 0; i < cellStyles.size(); ++i)
    if (cellStyles[i].name == name) return static_cast<int>(i);
  return -1;
}

// Same search by id, again with the first match winning and -1 for none.
int QeDbTableStyleImpl::cellStyleIndexById(int id) const {
  for (std::size_t i = 0; i < cellStyles.size(); ++i)
    if (cellStyles[i].id == id) return static_cast<int>(i);
  return -1;
}

// Resolves an empty name or "Table" to the table-wide record before searching the list. The
// pointer refers into this object, so it must not be kept across a change to the size of
// cellStyles. An unknown name gives null.
const QeCellStyle* QeDbTableStyleImpl::cellStyleRecord(const QeString& name) const {
  if (name.isEmpty() || name == QeString(u"Table")) return &tableCellStyle;
  const int index = cellStyleIndex(name);
  return index < 0 ? nullptr : &cellStyles[static_cast<std::size_t>(index)];
}

// Goes from row type to reserved name to index, so it depends on the names in the records and not
// on the slots. It takes exactly one row type: a combination of several bits, or zero, falls to
// the default and gives -1.
int QeDbTableStyleImpl::rowTypeIndex(int rowType) const {
  switch (rowType) {
    case QeRowType::kRowTypeData: {
      static const QeString name(u"_DATA");
      return cellStyleIndex(name);
    }
    case QeRowType::kRowTypeTitle: {
      static const QeString name(u"_TITLE");
      return cellStyleIndex(name);
    }
    case QeRowType::kRowTypeHeader: {
      static const QeString name(u"_HEADER");
      return cellStyleIndex(name);
    }
    default: return -1;
  }
}

// Stores the direction twice: as the plain field that the older DWG layout and DXF write, and as a
// flag of the table-wide record, which the public getter and the newer DWG layout use. Going
// through here keeps the two equal.
void QeDbTableStyleImpl::storeFlowDirection(int value) {
  if (value != 0 && value != 1) throw QeError(eQeInvalidInput);
  flowDirection = value;
  if (flowDirection)
    tableCellStyle.tableFlags |= QeCellOverride::kFlowDirection;
  else
    tableCellStyle.tableFlags &= ~QeCellOverride::kFlowDirection;
}

// ---------------------------------------------------------------------------
// Object

QeDbTableStyle::QeDbTableStyle(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbTableStyle::~QeDbTableStyle() = default;

QeSmartPtr<QeDbTableStyle> QeDbTableStyle::createObject() { return qedbCreateObject<QeDbTableStyle>(); }

namespace {
// Opens the dictionary that holds the style in the mode asked for. It throws when there is no
// owner or the owner is not a dictionary, and the callers rely on that check when they static_cast
// the result.
QeDbObjectPtr ownerDictionary(const QeDbTableStyle* style, int mode) {
  const QeDbObjectId owner = style->ownerId();
  if (owner.isNull()) throw QeError(eQeOwnerNotSet);
  QeDbObjectPtr opened = owner.openObjectOrThrow(mode);
  if (!dynamic_cast<QeDbDictionary*>(opened.get())) throw QeError(eQeInvalidOwnerObject);
  return opened;
}
}  // namespace

// The name is not stored in the style; it is the key under which the owner dictionary holds this
// object's id.
QeString QeDbTableStyle::name() const {
  checkOpenForRead();
  QeDbObjectPtr owner = ownerDictionary(this, QeDb::kForRead);
  return static_cast<QeDbDictionary*>(owner.get())->nameAt(objectId());
}

// Renaming changes the key in the owner dictionary, so the dictionary is opened for write while
// the style itself needs only read access.
void QeDbTableStyle::setName(const QeString& name) {
  // isValidTableStyleName sets no minimum length, so an empty name has to be refused separately.
  if (name.isEmpty() || !isValidTableStyleName(name, database())) throw QeError(eQeInvalidInput);
  checkOpenForRead();
  QeDbObjectPtr owner = ownerDictionary(this, QeDb::kForWrite);
  auto* dictionary = static_cast<QeDbDictionary*>(owner.get());
  // The new name must be free. Passing the style's present name throws too, since the dictionary
  // already has it.
  if (dictionary->has(name)) throw QeError(eQeInvalidInput);
  if (!qedbDictionarySetName(dictionary, dictionary->nameAt(objectId()), name)) throw QeError(eQeInvalidInput);
}

QeString QeDbTableStyle::description() const {
  checkOpenForRead();
  return styleImpl()->description;
}
void QeDbTableStyle::setDescription(const QeString& text) {
  // The length is tested before the object is opened for write, so a refused text leaves the style
  // untouched. 255 characters still pass.
  if (text.length() > 255) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  styleImpl()->description = text;
}
std::int16_t QeDbTableStyle::bitFlags() const {
  checkOpenForRead();
  return styleImpl()->bitFlags;
}
void QeDbTableStyle::setBitFlags(int value) {
  // Accepts 0 to 15, the low four bits. The unsigned comparison refuses negative values in the
  // same test.
  if (static_cast<unsigned>(value) > 15u) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  styleImpl()->bitFlags = static_cast<std::int16_t>(value);
}
int QeDbTableStyle::flowDirection() const {
  checkOpenForRead();
  // Reads the flag of the table-wide record, not the separate field, and reduces it to 0 or 1.
  return (styleImpl()->tableCellStyle.tableFlags & QeCellOverride::kFlowDirection) ? 1 : 0;
}
void QeDbTableStyle::setFlowDirection(int value) {
  if (value != 0 && value != 1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  styleImpl()->storeFlowDirection(value);
}
double QeDbTableStyle::horzCellMargin() const {
  checkOpenForRead();
  // Margin slot 1 is the horizontal margin and slot 0 the vertical one.
  return styleImpl()->tableCellStyle.margins[1];
}
// A margin given is one the "Table" cell style has: its record files its
// margins only when it says so.
void QeDbTableStyle::setHorzCellMargin(double value) {
  checkOpenForWrite();
  styleImpl()->tableCellStyle.margins[1] = value;
  styleImpl()->tableCellStyle.hasMargins = 1;
  // The second copy is the one that DXF and the older DWG layout file; the newer DWG layout files
  // the record's margin instead. Both must be set together or the value would depend on the format
  // saved to.
  styleImpl()->horzCellMargin = value;
}
double QeDbTableStyle::vertCellMargin() const {
  checkOpenForRead();
  return styleImpl()->tableCellStyle.margins[0];
}
void QeDbTableStyle::setVertCellMargin(double value) {
  checkOpenForWrite();
  styleImpl()->tableCellStyle.margins[0] = value;
  styleImpl()->tableCellStyle.hasMargins = 1;
  styleImpl()->vertCellMargin = value;
}
bool QeDbTableStyle::isTitleSuppressed() const {
  checkOpenForRead();
  return styleImpl()->titleSuppressed;
}
void QeDbTableStyle::suppressTitleRow(bool flag) {
  checkOpenForWrite();
  styleImpl()->titleSuppressed = flag;
}
bool QeDbTableStyle::isHeaderSuppressed() const {
  checkOpenForRead();
  return styleImpl()->headerSuppressed;
}
void QeDbTableStyle::suppressHeaderRow(bool flag) {
  checkOpenForWrite();
  styleImpl()->headerSuppressed = flag;
}

// Shared lookup of the row-type getters. It returns null for anything that is not a single known
// row type with a record, and each getter then picks its own fallback or throws. The pointer
// refers into cellStyles and ends with the next change to that list's size.
const QeCellStyle* QeDbTableStyle::rowStyle(int rowType) const {
  checkOpenForRead();
  const int index = styleImpl()->rowTypeIndex(rowType);
  return index < 0 ? nullptr : &styleImpl()->cellStyles[static_cast<std::size_t>(index)];
}

// Turns a mask of row types into the records to change, in the order data, title, header, and
// opens the style for write on the way. A mask of 0 passes and gives an empty list, so the setter
// then changes nothing. The pointers are for immediate use, as resizing cellStyles would leave
// them dangling.
std::vector<QeCellStyle*> QeDbTableStyle::selected(int rowTypes) {
  // Checked before the style is opened for write, so a bad mask throws without touching it.
  checkMask(rowTypes, kMaxMask);
  checkOpenForWrite();
  std::vector<QeCellStyle*> out;
  for (int rowType : {QeRowType::kRowTypeData, QeRowType::kRowTypeTitle, QeRowType::kRowTypeHeader}) {
    if (!(rowTypes & rowType)) continue;
    const int index = styleImpl()->rowTypeIndex(rowType);
    // A selected row type without a record throws while the list is still being built. The setters
    // write only after the list is complete, so none of the selected rows is changed in that case.
    if (index < 0) throw QeError(eQeInvalidIndex);
    out.push_back(&styleImpl()->cellStyles[static_cast<std::size_t>(index)]);
  }
  return out;
}

QeDbObjectId QeDbTableStyle::textStyle(int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  return s ? s->content.textStyleId : QeDbObjectId();
}
void QeDbTableStyle::setTextStyle(const QeDbObjectId& id, int rowTypes) {
  if (id.isNull() || !id.isValid()) throw QeError(eQeInvalidInput);
  for (QeCellStyle* s : selected(rowTypes)) s->content.textStyleId = id;
}
// Returns the effective height, so after setTextHeight it can still give another value when the
// row's text style has a fixed height.
double QeDbTableStyle::textHeight(int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  return s ? styleTextHeight(*s) : 0.0;
}
void QeDbTableStyle::setTextHeight(double height, int rowTypes) {
  // Written as a negated comparison so that NaN is refused along with zero and negative heights.
  if (!(height > 0.0)) throw QeError(eQeInvalidInput);
  for (QeCellStyle* s : selected(rowTypes)) s->content.textHeight = height;
}
int QeDbTableStyle::alignment(int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  return s ? s->content.alignment : 1;
}
void QeDbTableStyle::setAlignment(int alignment, int rowTypes) {
  // Used here as a plain range check, not for bits: alignments 0 to 9 pass, 10 and negative values
  // throw.
  checkMask(alignment, 9);
  for (QeCellStyle* s : selected(rowTypes)) s->content.alignment = alignment;
}
QeCmColor QeDbTableStyle::color(int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  return s ? s->content.contentColor : QeCmColor();
}
void QeDbTableStyle::setColor(const QeCmColor& color, int rowTypes) {
  for (QeCellStyle* s : selected(rowTypes)) s->content.contentColor = color;
}
QeCmColor QeDbTableStyle::backgroundColor(int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  return s ? s->backgroundColor : QeCmColor();
}
void QeDbTableStyle::setBackgroundColor(const QeCmColor& color, int rowTypes) {
  for (QeCellStyle* s : selected(rowTypes)) {
    s->backgroundColor = color;
    // The fill flag follows the colour, so setting a colour of method None also turns the fill
    // off, and any other colour turns it on.
    s->backgroundFill = color.colorMethod() != QeCm::kNone;
  }
}
bool QeDbTableStyle::isBackgroundColorNone(int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  // The answer comes from the fill flag and not from the colour. A row type without a record
  // reports false.
  return s ? !s->backgroundFill : false;
}
void QeDbTableStyle::setBackgroundColorNone(bool none, int rowTypes) {
  for (QeCellStyle* s : selected(rowTypes)) {
    s->backgroundFill = !none;
    if (none) {
      s->backgroundColor.setColorMethod(QeCm::kNone);
    } else {
      // Turning the background on sets colour index 7 and drops whatever colour was there. A
      // caller who wants another colour has to call setBackgroundColor after this, not before.
      s->backgroundColor.setColorIndex(7);
    }
  }
}

namespace {
// Passes a missing record on as a missing grid, so the grid getters need only one null test.
const QeGridFormat* gridOf(const QeCellStyle* s, int gridLineType) { return s ? s->gridFormat(gridLineType) : nullptr; }

// Calls fn for every selected grid line of every given record. Bit k of the mask stands for grid
// type 1 << k: a mask of 5 has bits 0 and 2 set and so visits grid types 1 and 4. A type for which
// the record gives no grid is skipped.
template <class Fn>
void eachGrid(const std::vector<QeCellStyle*>& styles, int gridLineTypes, Fn&& fn) {
  checkMask(gridLineTypes, 63);
  for (QeCellStyle* s : styles)
    for (int k = 0; k < kQeGridSlots; ++k)
      if (gridLineTypes & (1 << k))
        if (QeGridFormat* grid = s->gridFormat(1 << k)) fn(*grid);
}
}  // namespace

int QeDbTableStyle::gridLineWeight(int gridLineType, int rowType) const {
  const QeGridFormat* g = gridOf(rowStyle(rowType), gridLineType);
  return g ? g->lineWeight : -3;
}
void QeDbTableStyle::setGridLineWeight(int weight, int gridLineTypes, int rowTypes) {
  // eachGrid makes the same check, but its argument selected() runs first and opens the style for
  // write. Checking here makes a bad grid mask fail before that; the other two grid setters do the
  // same.
  checkMask(gridLineTypes, 63);
  eachGrid(selected(rowTypes), gridLineTypes, [&](QeGridFormat& g) { g.lineWeight = weight; });
}
QeCmColor QeDbTableStyle::gridColor(int gridLineType, int rowType) const {
  const QeGridFormat* g = gridOf(rowStyle(rowType), gridLineType);
  return g ? g->color : QeCmColor();
}
void QeDbTableStyle::setGridColor(const QeCmColor& color, int gridLineTypes, int rowTypes) {
  checkMask(gridLineTypes, 63);
  eachGrid(selected(rowTypes), gridLineTypes, [&](QeGridFormat& g) { g.color = color; });
}
int QeDbTableStyle::gridVisibility(int gridLineType, int rowType) const {
  const QeGridFormat* g = gridOf(rowStyle(rowType), gridLineType);
  return g ? g->visibility : 0;
}
void QeDbTableStyle::setGridVisibility(int visibility, int gridLineTypes, int rowTypes) {
  checkMask(gridLineTypes, 63);
  eachGrid(selected(rowTypes), gridLineTypes, [&](QeGridFormat& g) { g.visibility = visibility; });
}
void QeDbTableStyle::dataType(int& dataType, int& unitType, int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  // There is no neutral pair of values to return, so an unknown row type throws, and both output
  // arguments keep what they held. format() throws in the same case.
  if (!s) throw QeError(eQeInvalidInput);
  dataType = s->content.dataType;
  unitType = s->content.unitType;
}
void QeDbTableStyle::setDataType(int dataType, int unitType, int rowTypes) {
  for (QeCellStyle* s : selected(rowTypes)) {
    s->content.dataType = dataType;
    s->content.unitType = unitType;
  }
}
QeString QeDbTableStyle::format(int rowType) const {
  const QeCellStyle* s = rowStyle(rowType);
  if (!s) throw QeError(eQeInvalidInput);
  return s->content.valueFormat;
}
void QeDbTableStyle::setFormat(const QeString& text, int rowTypes) {
  for (QeCellStyle* s : selected(rowTypes)) s->content.valueFormat = text;
}

// Files the style under the given name in the database's table style dictionary and returns its
// id.
QeDbObjectId QeDbTableStyle::addToDatabase(QeDbDatabase* db, const QeString& name) {
  if (name.isEmpty() || !db) throw QeError(eQeInvalidInput);
  // A style that already has an id is not added again: its id is returned and the name and
  // database given are ignored.
  if (!objectId().isNull()) return objectId();
  QeDbObjectPtr opened = db->tableStyleDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary->putByName(name, this);
}

// Returns 0 when no cell style in the list has this name. The built-in records use ids 1 to 4, so
// 0 does not clash with them.
int QeDbTableStyle::cellStyleId(const QeString& name) const {
  checkOpenForRead();
  const int index = styleImpl()->cellStyleIndex(name);
  return index < 0 ? 0 : styleImpl()->cellStyles[static_cast<std::size_t>(index)].id;
}
QeString QeDbTableStyle::cellStyleName(int id) const {
  checkOpenForRead();
  const int index = styleImpl()->cellStyleIndexById(id);
  // An unknown id gives an empty name instead of an error.
  return index < 0 ? QeString() : styleImpl()->cellStyles[static_cast<std::size_t>(index)].name;
}
QeDbObjectId QeDbTableStyle::cellStyleTextStyle(const QeString& name) const {
  checkOpenForRead();
  const int index = styleImpl()->cellStyleIndex(name);
  return index < 0 ? QeDbObjectId() : styleImpl()->cellStyles[static_cast<std::size_t>(index)].content.textStyleId;
}

namespace {
// A value of the named record (the table's for "Table" or an empty name),
// else the fallback.
template <class T, class Get>
T ofRecord(const QeDbTableStyle* style, const QeString& name, T fallback, Get get) {
  // Does not check that the style is open; each public getter calls checkOpenForRead before coming
  // here.
  const QeCellStyle* s = style->styleImpl()->cellStyleRecord(name);
  return s ? get(*s) : fallback;
}
// As ofRecord, one level deeper: the fallback is used both when no record has the name and when
// the record has no grid of that type.
template <class T, class Get>
T ofGrid(const QeDbTableStyle* style, int gridLineType, const QeString& name, T fallback, Get get) {
  const QeGridFormat* g = gridOf(style->styleImpl()->cellStyleRecord(name), gridLineType);
  return g ? get(*g) : fallback;
}
}  // namespace

double QeDbTableStyle::cellStyleTextHeight(const QeString& name) const {
  checkOpenForRead();
  return ofRecord(this, name, 0.0, [](const QeCellStyle& s) { return styleTextHeight(s); });
}
int QeDbTableStyle::cellStyleAlignment(const QeString& name) const {
  checkOpenForRead();
  return ofRecord(this, name, 1, [](const QeCellStyle& s) { return s.content.alignment; });
}
QeCmColor QeDbTableStyle::cellStyleColor(const QeString& name) const {
  checkOpenForRead();
  return ofRecord(this, name, QeCmColor(QeCm::kNone), [](const QeCellStyle& s) { return s.content.contentColor; });
}
QeCmColor QeDbTableStyle::cellStyleBackgroundColor(const QeString& name) const {
  checkOpenForRead();
  return ofRecord(this, name, QeCmColor(QeCm::kNone), [](const QeCellStyle& s) { return s.backgroundColor; });
}
double QeDbTableStyle::cellStyleRotation(const QeString& name) const {
  checkOpenForRead();
  return ofRecord(this, name, 0.0, [](const QeCellStyle& s) { return s.content.rotation; });
}
double QeDbTableStyle::cellStyleMargin(int marginType, const QeString& name) const {
  checkOpenForRead();
  const int slot = QeCellStyle::marginSlot(marginType);
  // An unknown margin type gives 0.0 before any lookup; a negative slot must not reach the array
  // index below.
  if (slot < 0) return 0.0;
  return ofRecord(this, name, 0.0, [slot](const QeCellStyle& s) { return s.margins[slot]; });
}
int QeDbTableStyle::cellStyleGridLineWeight(int gridLineType, const QeString& name) const {
  checkOpenForRead();
  return ofGrid(this, gridLineType, name, -3, [](const QeGridFormat& g) { return g.lineWeight; });
}
QeCmColor QeDbTableStyle::cellStyleGridColor(int gridLineType, const QeString& name) const {
  checkOpenForRead();
  return ofGrid(this, gridLineType, name, QeCmColor(), [](const QeGridFormat& g) { return g.color; });
}
int QeDbTableStyle::cellStyleGridVisibility(int gridLineType, const QeString& name) const {
  checkOpenForRead();
  return ofGrid(this, gridLineType, name, 0, [](const QeGridFormat& g) { return g.visibility; });
}
double QeDbTableStyle::cellStyleGridDoubleLineSpacing(int gridLineType, const QeString& name) const {
  checkOpenForRead();
  return ofGrid(this, gridLineType, name, 0.0, [](const QeGridFormat& g) { return g.doubleLineSpacing; });
}
int QeDbTableStyle::cellStyleGridLineStyle(int gridLineType, const QeString& name) const {
  checkOpenForRead();
  return ofGrid(this, gridLineType, name, 1, [](const QeGridFormat& g) { return g.lineStyle; });
}
QeDbObjectId QeDbTableStyle::cellStyleGridLinetype(int gridLineType, const QeString& name) const {
  checkOpenForRead();
  return ofGrid(this, gridLineType, name, QeDbObjectId(), [](const QeGridFormat& g) { return g.linetypeId; });
}

// Resets the style to the starting values for a database, choosing sizes by its measurement
// setting. Without an argument it uses the style's own database, and it throws when there is
// neither.
void QeDbTableStyle::setDatabaseDefaults(QeDbDatabase* db) {
  if (!db) db = database();
  if (!db) throw QeError(eQeNoDatabase);
  checkOpenForWrite();
  QeDbTableStyleImpl* p = styleImpl();
  const QeDbObjectId textStyle = db->firstTextStyleId();
  // MEASUREMENT is 0 for imperial drawings. Those get a margin of 0.06, a title height of 0.25 and
  // a height of 0.18 for the other rows; metric ones get 1.5, 6.0 and 4.5.
  const bool metric = db->getMEASUREMENT() != 0;
  const double margin = metric ? 1.5 : 0.06;
  const double titleHeight = metric ? 6.0 : 0.25;
  const double height = metric ? 4.5 : 0.18;
  p->bitFlags = 0;
  p->vertCellMargin = p->horzCellMargin = margin;
  p->flowDirection = 0;
  p->titleSuppressed = p->headerSuppressed = false;
  // The loop below indexes slots 0 to 2 directly, so a shorter list has to stop here.
  if (p->cellStyles.size() < 3) throw QeError(eQeInvalidIndex);
  QeDbObjectId byLayer;
  try {
    byLayer = db->byLayerLinetypeId();
  } catch (const QeError&) {
    // A database without its linetypes leaves the grid linetypes unset.
  }
  // Slots are addressed by position: 1 is the title with the larger text, 0 is data with alignment
  // 2, and title and header both get alignment 5. Further cell styles keep their values.
  for (std::size_t i = 0; i < 3; ++i) {
    QeCellStyle& s = p->cellStyles[i];
    s.content.textStyleId = textStyle;
    s.content.textHeight = i == 1 ? titleHeight : height;
    s.content.alignment = i == 0 ? 2 : 5;
    s.content.contentColor = QeCmColor(QeCm::kByBlock);
    s.backgroundColor = QeCmColor(QeCm::kNone);
    s.backgroundFill = false;
    for (int k = 0; k < kQeGridSlots; ++k) {
      QeGridFormat& g = s.grids[k];
      g.lineWeight = -2;
      g.visibility = 0;
      g.color = QeCmColor(QeCm::kByBlock);
      g.linetypeId = byLayer;
      // Each grid records its own type bit, the same 1 << k that the grid masks use: slot 3 gets
      // 8.
      g.lineType = 1 << k;
    }
    s.hasMargins = 1;
    // All margin slots of the row get the same value, and hasMargins above marks them as present.
    std::fill(std::begin(s.margins), std::end(s.margins), margin);
  }
}

// ---------------------------------------------------------------------------
// Filing

namespace {


// Names a member of the implementation for a step list, so that the same member can be used for
// reading and writing.
#define QETS_MEMBER(member) QEFW_MEMBER(QeDbTableStyle, styleImpl, member)

// The position p of the DWG list holds element 1, 2, 0, then p itself.
int modelElementAt(int position) { return position < 3 ? (position + 1) % 3 : position; }

// Cell styles in the newer DWG layout: the table-wide record, a count, then each element as its
// index followed by the record. The reader places elements by id, the writer orders them by slot.
const QeDbFieldHook kModelStylesHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbTableStyleImpl* p = implOf(o);
      // Starts from a fresh record so that nothing from an earlier state survives a read.
      p->tableCellStyle = QeCellStyle();
      p->tableCellStyle.dwgInWithIdentity(f);
      // This layout stores the direction only as a flag, so the separate field is derived from it
      // here.
      p->flowDirection = (p->tableCellStyle.tableFlags & QeCellOverride::kFlowDirection) ? 1 : 0;
      // An element takes at least its index, format kind and flag.
      const int count = qeTableDwgCount(f, 3);
      // Drops extra cell styles from before the read and makes sure that the three fixed slots
      // exist, since elements with ids 1 to 3 are assigned by index below.
      p->cellStyles.resize(3);
      for (int i = 0; i < count; ++i) {
        // The element's index is read only to move past it; the id inside the record decides where
        // it goes.
        f->rdInt32();
        QeCellStyle style;
        style.dwgInWithIdentity(f);
        // Undoes the numbering of the constructor: id 1 goes to slot 1, id 2 to slot 2 and id 3 to
        // slot 0. Any other id is appended in reading order. If one of the three ids occurs twice,
        // the later element replaces the earlier.
        switch (style.id) {
          case 1: p->cellStyles[1] = std::move(style); break;
          case 2: p->cellStyles[2] = std::move(style); break;
          case 3: p->cellStyles[0] = std::move(style); break;
          default: p->cellStyles.push_back(std::move(style)); break;
        }
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbTableStyleImpl* p = implOf(o);
      p->tableCellStyle.dwgOutWithIdentity(f);
      const int size = static_cast<int>(p->cellStyles.size());
      std::vector<int> order;
      // Four styles are written as elements 1, 2, 0, 3. The bound is at least 3 because of the
      // rotation: with two styles, positions 0, 1, 2 give elements 1, 2, 0, of which 2 is skipped
      // and 1, 0 are written. Stopping at position 1 would lose element 0.
      for (int position = 0; position < std::max(size, 3); ++position)
        if (modelElementAt(position) < size) order.push_back(modelElementAt(position));
      // The count is taken from the finished order, so it matches the number of elements that
      // follow. The index written before each element starts at 1.
      f->wrInt32(static_cast<std::int32_t>(order.size()));
      for (std::size_t i = 0; i < order.size(); ++i) {
        f->wrInt32(static_cast<std::int32_t>(i + 1));
        p->cellStyles[static_cast<std::size_t>(order[i])].dwgOutWithIdentity(f);
      }
    }};

// The legacy layout keeps a colour (7) beside an unfilled background; the
// cell style says None there, as the newer layout stores it.
void unfilledIsNone(QeCellStyle& style) {
  if (!style.backgroundFill) style.backgroundColor = QeCmColor(QeCm::kNone);
}

// Reads through storeFlowDirection, so the flag of the table-wide record is set as well as the
// field. A stored value other than 0 or 1 therefore throws and ends the read.
const QeDbFieldHook kLegacyFlowHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { implOf(o)->storeFlowDirection(f->rdInt16()); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      f->wrInt16(static_cast<std::int16_t>(implOf(o)->flowDirection));
    }};

// Row types in the older DWG layout: exactly three records in slot order, without count, id or
// name. The data carries no tags, so both lambdas have to handle the same values in the same
// order, and a change in one needs the same change in the other.
const QeDbFieldHook kLegacyRowsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbTableStyleImpl* p = implOf(o);
      if (p->cellStyles.size() < 3) p->cellStyles.resize(3);
      for (std::size_t i = 0; i < 3; ++i) {
        QeCellStyle& s = p->cellStyles[i];
        s.content.textStyleId = f->rdHardPointerId();
        s.content.textHeight = f->rdDouble();
        s.content.alignment = f->rdInt16();
        s.content.contentColor.dwgInFullColor(f);
        s.backgroundColor.dwgInFullColor(f);
        s.backgroundFill = f->rdBool();
        // Has to come after the fill flag has been read, since it decides by that flag whether the
        // colour just read is kept.
        unfilledIsNone(s);
        for (QeGridFormat& g : s.grids) {
          g.lineWeight = f->rdInt16();
          // The file stores true for a visible line, while the member holds 0 for it, so the value
          // is inverted here and again when writing.
          g.visibility = f->rdBool() ? 0 : 1;
          g.color.dwgInFullColor(f);
        }
        // The data type, unit type and format string exist only in versions after AC1018. The
        // writer makes the same test; if the two differed, the following row would be read from
        // the wrong position.
        if (f->dwgVersion() > QeDbVersion::kAC1018) {
          s.content.dataType = f->rdInt32();
          s.content.unitType = f->rdInt32();
          s.content.valueFormat = f->rdString();
        }
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbTableStyleImpl* p = implOf(o);
      // The record has room for exactly three: a short one would misread.
      if (p->cellStyles.size() < 3) throw QeError(eQeInvalidIndex);
      for (std::size_t i = 0; i < 3; ++i) {
        const QeCellStyle& s = p->cellStyles[i];
        f->wrHardPointerId(s.content.textStyleId);
        f->wrDouble(s.content.textHeight);
        f->wrInt16(static_cast<std::int16_t>(s.content.alignment));
        s.content.contentColor.dwgOutFullColor(f);
        s.backgroundColor.dwgOutFullColor(f);
        f->wrBool(s.backgroundFill);
        for (const QeGridFormat& g : s.grids) {
          f->wrInt16(static_cast<std::int16_t>(g.lineWeight));
          f->wrBool(g.visibility == 0);
          g.color.dwgOutFullColor(f);
        }
        if (f->dwgVersion() > QeDbVersion::kAC1018) {
          f->wrInt32(s.content.dataType);
          f->wrInt32(s.content.unitType);
          f->wrString(s.content.valueFormat);
        }
      }
    }};

// DXF: the groups of the three row-type styles. A 7 group opens the next
// element (eQeInvalidIndex past the style's elements); the groups go to the
// element opened last, none before the first 7 group.
struct RowElement {
  // Raised by one with every 7 group, so its value before the increase is the index of the element
  // being opened. It is kept for one walk over the fields.
  int opened;
  int current;
};

// The element that receives the current group, or null when the index is outside the list. The
// caller has to handle null, as groups may come before the first 7.
QeCellStyle* dxfElement(QeDbObject* o, QeDbFieldWalk& walk) {
  QeDbTableStyleImpl* p = implOf(o);
  const int index = qefw::state<RowElement>(walk).current;
  if (index < 0 || index >= static_cast<int>(p->cellStyles.size())) return nullptr;
  return &p->cellStyles[static_cast<std::size_t>(index)];
}

// Stores one DXF group in the cell style it belongs to. Which element that is depends on the 7
// groups already read, so groups must arrive in file order.
void readDxfRowGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& walk) {
      if (code == 7) {
        const QeString name = f->rdStringValue();
        RowElement& row = qefw::state<RowElement>(walk);
        // The count goes up before the range test. In a style of three elements the indexes 0, 1
        // and 2 are accepted, and an index of 3 throws.
        const int next = row.opened++;
        if (next >= static_cast<int>(implOf(o)->cellStyles.size())) throw QeError(eQeInvalidIndex);
        row.current = next;
        // The text style is found by name; a name that is unknown or belongs to a shape file
        // leaves a null id.
        dxfElement(o, walk)->content.textStyleId = lookupTextStyleId(name, f->database());
        return;
      }
      QeCellStyle* s = dxfElement(o, walk);
      // Takes the groups that have no element yet. Their values still have to be read from the
      // filer, and writing them to a local record discards them without touching the style.
      QeCellStyle scratch;
      if (!s) s = &scratch;
      // Code 62 is the content colour, 63 the background and 64 to 69 the six grids, so 66 sets
      // the colour of grid slot 2.
      if (code >= 62 && code <= 69) {
        const QeCmColor color = qeTableDxfColor(f, code - 62);
        if (code == 62)
          s->content.contentColor = color;
        else if (code == 63)
          s->backgroundColor = color;
        else
          s->grids[code - 64].color = color;
        return;
      }
      // Line weights by grid slot: 274 is slot 0, 279 is slot 5.
      if (code >= 274 && code <= 279) {
        s->grids[code - 274].lineWeight = f->rdInt16();
        return;
      }
      if (code >= 284 && code <= 289) {
        // Non-zero in the file means visible, which the member holds as 0.
        s->grids[code - 284].visibility = f->rdInt16() != 0 ? 0 : 1;
        return;
      }
      switch (code) {
        case 1: s->content.valueFormat = f->rdStringValue(); break;
        case 90: s->content.dataType = f->rdInt32(); break;
        case 91: s->content.unitType = f->rdInt32(); break;
        case 140: s->content.textHeight = f->rdDouble(); break;
        case 170: s->content.alignment = f->rdInt16(); break;
        // Only the flag is stored. The background colour of an unfilled row is cleared by
        // kDxfFinishHook after all groups are in, so the order of 63 and 283 does not matter.
        case 283: s->backgroundFill = f->rdInt16() != 0; break;
        default: break;
      }
}

// The three row types' cell styles: the text style (7) starts a row's
// groups, each following group is the row's read last.
struct Rows {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "row types";
  // The codes besides 7 that readDxfRowGroup handles. The two have to agree, so a new group needs
  // an entry here and a branch there.
  static constexpr int kMoreCodes[] = {1,   62,  63,  64,  65,  66,  67,  68,  69,  90,  91,  140, 170,
                                       274, 275, 276, 277, 278, 279, 283, 284, 285, 286, 287, 288, 289};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    readDxfRowGroup(qefwkind::readObject(w), f, code, w);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbTableStyleImpl* p = implOf(w.object);
    if (p->cellStyles.size() < 3) throw QeError(eQeInvalidIndex);
    for (std::size_t i = 0; i < 3; ++i) {
      const QeCellStyle& s = p->cellStyles[i];
      // The text style name must be written first in each row, because the reader takes code 7 as
      // the start of the next element.
      f->wrString(7, qedbSymbolTableRecordName(s.content.textStyleId));
      f->wrDouble(140, s.content.textHeight);
      f->wrInt16(170, static_cast<std::int16_t>(s.content.alignment));
      // The numbers 0, 1 and, for the grids, 2 + k match the reader's code - 62: grid slot 0 is 2
      // here and code 64 there.
      s.content.contentColor.writeDxfFields(f, 0);
      s.backgroundColor.writeDxfFields(f, 1);
      f->wrInt8(283, s.backgroundFill ? 1 : 0);
      if (f->dwgVersion() > QeDbVersion::kAC1018) {
        f->wrInt32(90, s.content.dataType);
        f->wrInt32(91, s.content.unitType);
        f->wrString(1, s.content.valueFormat);
      }
      for (int k = 0; k < kQeGridSlots; ++k) {
        f->wrInt16(274 + k, static_cast<std::int16_t>(s.grids[k].lineWeight));
        f->wrInt8(284 + k, s.grids[k].visibility == 0 ? 1 : 0);
        s.grids[k].color.writeDxfFields(f, 2 + k);
      }
    }
  }
};

// Applies the unfilled rule once the whole record has been read, when both colour and fill flag of
// each row are known. Only the three row types are covered, as DXF holds no others.
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                     QeDbTableStyleImpl* p = implOf(o);
                                     for (std::size_t i = 0; i < 3 && i < p->cellStyles.size(); ++i)
                                       unfilledIsNone(p->cellStyles[i]);
                                   }};

// Code 70 goes through storeFlowDirection for the same reason as in the older DWG layout: field
// and flag are set together, and a value other than 0 or 1 throws.
const QeDbFieldHook kDxfFlowHook{nullptr, nullptr,
                                 [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                   implOf(o)->storeFlowDirection(f->rdInt16());
                                 },
                                 [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                   f->wrInt16(70, static_cast<std::int16_t>(implOf(o)->flowDirection));
                                 }};

}  // namespace

// The fields in the order in which they stand in the DWG data; moving a step changes the layout.
// Steps are split by version: those after AC1021 file complete cell styles, those up to AC1021
// file separate settings and the three rows. Only the description belongs to both.
const QeDbFieldStepList& QeDbTableStyle::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::in(qefwband::kAfterAC1021, qefw::value("style byte", T::kUInt8, K::kRC, -1, QETS_MEMBER(styleByte))),
      qefw::value("description", T::kString, K::kTV, -1, QETS_MEMBER(description)),
      qefw::in(qefwband::kAfterAC1021, qefw::value("style value 1", T::kInt32, K::kBL, -1, QETS_MEMBER(styleValue1))),
      qefw::in(qefwband::kAfterAC1021, qefw::value("style value 2", T::kInt32, K::kBL, -1, QETS_MEMBER(styleValue2))),
      qefw::in(qefwband::kAfterAC1021, qefw::value("owned object", T::kId, K::kHardOwner, -1, QETS_MEMBER(ownedObjectId))),
      qefw::hook("cell styles", kModelStylesHook, -1, qefwband::kAfterAC1021),
      qefw::hook("flow direction", kLegacyFlowHook, -1, qefwband::kUpToAC1021),
      qefw::in(qefwband::kUpToAC1021, qefw::value("bit flags", T::kInt16, K::kBS, -1, QETS_MEMBER(bitFlags))),
      qefw::in(qefwband::kUpToAC1021, qefw::value("horizontal margin", T::kDouble, K::kBD, -1, QETS_MEMBER(horzCellMargin))),
      qefw::in(qefwband::kUpToAC1021, qefw::value("vertical margin", T::kDouble, K::kBD, -1, QETS_MEMBER(vertCellMargin))),
      qefw::in(qefwband::kUpToAC1021, qefw::value("title suppressed", T::kBool, K::kB, -1, QETS_MEMBER(titleSuppressed))),
      qefw::in(qefwband::kUpToAC1021, qefw::value("header suppressed", T::kBool, K::kB, -1, QETS_MEMBER(headerSuppressed))),
      qefw::hook("row types", kLegacyRowsHook, -1, qefwband::kUpToAC1021),
  };
  static const QeDbFieldStepList list{"AcDbTableStyle", steps};
  return list;
}

// The DXF counterpart, found by group code. It files the separate settings and the three rows as
// the older DWG layout does, so further cell styles and the table-wide record are not written as
// such.
const QeDbFieldStepList& QeDbTableStyle::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbTableStyle"),
      qefw::value("description", T::kString, K::kNone, 3, QETS_MEMBER(description)),
      qefw::hook("flow direction", kDxfFlowHook, 70),
      qefw::value("bit flags", T::kInt16, K::kNone, 71, QETS_MEMBER(bitFlags)),
      qefw::value("horizontal margin", T::kDouble, K::kNone, 40, QETS_MEMBER(horzCellMargin)),
      qefw::value("vertical margin", T::kDouble, K::kNone, 41, QETS_MEMBER(vertCellMargin)),
      qefw::value("title suppressed", T::kBool, K::kNone, 280, QETS_MEMBER(titleSuppressed)),
      qefw::value("header suppressed", T::kBool, K::kNone, 281, QETS_MEMBER(headerSuppressed)),
      qefw::dxfOnly(qefw::ofObject<Rows>("row types", 7)),
      qefw::finish("unfilled backgrounds", kDxfFinishHook),
  };
  static const QeDbFieldStepList list{"TABLESTYLE", steps};
  return list;
}

void QeDbTableStyle::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The base class fields come first in the data, so they have to be read before the list runs;
  // writeDwgFields keeps the same order.
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbTableStyle::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbTableStyle::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A non-zero result from the base class is passed on before any field of the table style is
  // read.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbTableStyle::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// ---------------------------------------------------------------------------

bool isValidTableStyleName(const QeString& name, QeDbDatabase* db) {
  // The scanner gets the database's code page along with the name, so length and forbidden
  // characters are judged under that encoding.
  const QeNameScanner scanner(name, qedbDatabaseCodePage(db));
  // Up to 254 is accepted, and none of the listed characters may occur.
  return scanner.length() <= 254 && scanner.findAnyOf(u"<>/\\\":;*+?|,") < 0;
}

// Gives the id of a text style that can be used for cell text. The result is null for a missing
// database or empty name, an unknown name, a record that does not open or is of another class, and
// a text style that stands for a shape file.
QeDbObjectId lookupTextStyleId(const QeString& name, QeDbDatabase* db) {
  if (!db || name.isEmpty()) return QeDbObjectId();
  const QeDbObjectId id = db->textStyleIdByName(name);
  if (id.isNull()) return id;
  QeDbObjectPtr opened;
  if (id.openObject(opened, QeDb::kForRead) != 0) return QeDbObjectId();
  auto* record = dynamic_cast<QeDbTextStyleRecord*>(opened.get());
  return record && !record->isShapeFile() ? id : QeDbObjectId();
}

namespace {
// Makes repeated calls of the two functions below harmless: a second init or an uninit without
// init returns at once. It is a plain bool, so the calls must not run at the same time on several
// threads.
bool g_registered = false;
}

void qedbTableDataInitClasses() {
  if (g_registered) return;
  QeDbTableStyle::rxInit();
  QeDbCellStyleMap::rxInit();
  QeDbTableGeometry::rxInit();
  qedbDataTableInitClasses();
  qedbTableContentInitClasses();
  QeDbDataLink::rxInit();
  qedbTableInitClasses();
  // Set last, so that an exception in one of the calls above leaves the classes marked as not
  // registered.
  g_registered = true;
}

// Takes the classes down in exactly the reverse order of qedbTableDataInitClasses. A class added
// to one function has to be added to the other at the mirrored place.
void qedbTableDataUninitClasses() {
  if (!g_registered) return;
  qedbTableUninitClasses();
  QeDbDataLink::rxUninit();
  qedbTableContentUninitClasses();
  qedbDataTableUninitClasses();
  QeDbTableGeometry::rxUninit();
  QeDbCellStyleMap::rxUninit();
  QeDbTableStyle::rxUninit();
  g_registered = false;
}

