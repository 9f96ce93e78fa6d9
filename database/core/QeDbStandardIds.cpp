/*
 * Checks object names character by character against two range tables, and finds the ids of the
 * standard multiline, text and dimension styles. Validation runs one scan with both tables and
 * turns the index it yields into an error code. The text and dimension styles share a lookup whose
 * results are kept in the database's service slots until qedbResetStandardStyleIds clears them;
 * the multiline style is looked up afresh on each call.
 */
#include "database/core/QeDbStandardIds.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbStandardIdsSlots.h"
#include "database/core/QeDbSymbolTable.h"

// The ranges are tested against single 16-bit units. The gap between 0xD7FF and 0xE000 leaves out
// the surrogates, so a character written as a surrogate pair is refused at its first half. The
// space (0x20) and the bar (0x7C) are also left out here, because they are admitted by position.
const std::uint32_t kNameCharRanges[][2] = {
    {0x0021, 0x0021}, {0x0023, 0x0029}, {0x002B, 0x002B}, {0x002D, 0x002E}, {0x0030, 0x0039}, {0x0040, 0x005B},
    {0x005D, 0x005F}, {0x0061, 0x007B}, {0x007D, 0x007E}, {0x00A0, 0x05FF}, {0x0604, 0x06DC}, {0x06DE, 0x070E},
    {0x0710, 0x17B3}, {0x17B6, 0x200A}, {0x2010, 0x2029}, {0x202F, 0x205F}, {0x2065, 0x2069}, {0x2070, 0x2070},
    {0x2072, 0x207E}, {0x2080, 0x208F}, {0x2095, 0x2101}, {0x2103, 0x2106}, {0x2108, 0x2109}, {0x2114, 0x2114},
    {0x2116, 0x2118}, {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E},
    {0x213A, 0x213B}, {0x2140, 0x2144}, {0x214A, 0x214D}, {0x214F, 0x217F}, {0x2189, 0x2BFF}, {0x2C2F, 0x2C2F},
    {0x2C5F, 0x2C5F}, {0x2C70, 0x2C70}, {0x2C7E, 0x2C7F}, {0x2CE5, 0x2CFF}, {0x2D26, 0x2D2F}, {0x2D66, 0x2D6E},
    {0x2D70, 0x2D7F}, {0x2D97, 0x2D9F}, {0x2DA7, 0x2DA7}, {0x2DAF, 0x2DAF}, {0x2DB7, 0x2DB7}, {0x2DBF, 0x2DBF},
    {0x2DC7, 0x2DC7}, {0x2DCF, 0x2DCF}, {0x2DD7, 0x2DD7}, {0x2DDF, 0xD7FF}, {0xE000, 0xFEFE}, {0xFF00, 0xFFF8},
    {0xFFFC, 0xFFFF}, {0, 0}};

// The space and the bar pass only at a position whose class shares a bit with the row's mask.
const std::uint32_t kNamePositionRanges[][3] = {{0x2, 0x0020, 0x0020}, {0x10, 0x007C, 0x007C}, {0, 0, 0}};

namespace {
constexpr int kMaxChecked = 4096;

bool inRanges(std::uint32_t ch, const std::uint32_t (*ranges)[2]) {
  if (!ranges) return false;
  for (int row = 0; ranges[row][0] != 0; ++row) {
    // The bound counts table values, not rows, so a table without an end row is given up after
    // 2048 rows.
    if (row * 2 >= kMaxChecked) return false;
    if (ranges[row][0] <= ch && ch <= ranges[row][1]) return true;
  }
  return false;
}

bool inPositionRanges(std::uint32_t ch, std::uint32_t positionClass, const std::uint32_t (*ranges)[3]) {
  if (!ranges) return false;
  for (int row = 0; ranges[row][0] != 0; ++row) {
    if (row * 3 >= kMaxChecked) return false;
    if ((ranges[row][0] & positionClass) && ranges[row][1] <= ch && ch <= ranges[row][2]) return true;
  }
  return false;
}
}  // namespace

// A position's class is 0x1 for the first character, 0x2 for a middle one and 0x4 for the last,
// with 0x8, 0x10 or 0x20 added when option is set. In "A|B" the bar has class 0x12 with the
// option, meets mask 0x10, and the result is -1; without the option its class is 0x2 and the
// result is 1. The trailing space of "A " has class 0x4 and is refused at index 1.
int qedbFindInvalidNameChar(const char16_t* name, bool option, const std::uint32_t (*ranges)[2],
                            const std::uint32_t (*positionRanges)[3]) {
  if (!name || name[0] == 0) return 0;
  std::uint32_t positionClass = option ? 0x9 : 0x1;
  for (int index = 0; index < kMaxChecked; ++index) {
    const std::uint32_t ch = name[index];
    // The first position is exempt, so a one-character name keeps the first-character class.
    if (!(positionClass & 0x9) && name[index + 1] == 0) positionClass = option ? 0x24 : 0x4;
    if (!inRanges(ch, ranges) && !inPositionRanges(ch, positionClass, positionRanges)) return index;
    positionClass = option ? 0x12 : 0x2;
    if (name[index + 1] == 0) return -1;
  }
  return -1;
}

int qedbValidateName(const QeString& name, bool option) {
  return qedbFindInvalidNameChar(name.c_str(), option, kNameCharRanges, kNamePositionRanges) < 0 ? 0
                                                                                                 : eQeInvalidInput;
}

void qedbStandardMlineStyleId(QeDbObjectId& id, QeDbDatabase* database) {
  // Cleared before anything can throw, so a caller that catches the error holds the null id and
  // not an earlier value.
  id = QeDbObjectId();
  if (!database) throw QeError(eQeNullObjectPointer);
  const QeDbObjectId dictionaryId = database->mlineStyleDictionaryId(true);
  QeDbObjectPtr object = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  QeDbDictionaryPtr dictionary;
  dictionary = object;  // eQeNotThatKindOfClass when it is no dictionary
  if (dictionary->entryCount() == 0) throw QeError(eQeInvalidDrawing);
  id = dictionary->getIdAt(QeString(u"Standard"));
}

namespace {
template <class Table>
const QeDbObjectId& cachedStyleId(QeDbDatabase* database, QeDbObjectId QeDbServiceSlots::*slot,
                                  const QeDbObjectId& tableId, const char16_t* name) {
  if (!database) throw QeError(eQeNullObjectPointer);
  QeDbServiceSlots* slots = QeDbServiceSlots::of(database, true);
  // A reference into the slots, not a copy: what a caller received changes when the slot is reset
  // or filled later.
  QeDbObjectId& cached = slots->*slot;
  if (!cached.isNull()) return cached;
  QeDbObjectPtr object;
  // A table that cannot be opened gives the null id, not cached.
  if (tableId.openObject(object, QeDb::kForRead) != 0 || !object) return cached;
  QeSmartPtr<Table> table;
  table = object;  // eQeNotThatKindOfClass for a table of another class
  cached = table->getIdAt(QeString(name));
  return cached;
}
}  // namespace

const QeDbObjectId& qedbStandardTextStyleId(QeDbDatabase* database) {
  // The table id is evaluated before cachedStyleId can test the database, so null is guarded here
  // and the error is raised there.
  return cachedStyleId<QeDbTextStyleTable>(database, &QeDbServiceSlots::standardTextStyleId,
                                           database ? database->textStyleTableId() : QeDbObjectId(), u"Standard");
}

const QeDbObjectId& qedbStandardDimStyleId(QeDbDatabase* database) {
  const bool metric = database && database->getMEASUREMENT() != 0;
  // The chosen name counts only while the slot is null; a filled slot is returned without looking
  // at it.
  return cachedStyleId<QeDbDimStyleTable>(database, &QeDbServiceSlots::standardDimStyleId,
                                          database ? database->dimStyleTableId() : QeDbObjectId(),
                                          metric ? u"ISO-25" : u"Standard");
}

void qedbResetStandardStyleIds(QeDbDatabase* database) {
  // Passing false avoids creating slots merely to clear them; a null database also ends here
  // without an error.
  if (QeDbServiceSlots* slots = QeDbServiceSlots::of(database, false)) {
    slots->standardTextStyleId = QeDbObjectId();
    slots->standardDimStyleId = QeDbObjectId();
  }
}

bool qedbIsLayerZeroName(const QeString& name) { return name == u"0"; }
