// What older files cannot hold of a dimension style: the ACAD_DSTYLE_*
// extended data (files of release 2000 to 2004) and the two chains of the
// round-trip xrecord (release 14 and older; before 2010).

#include <vector>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDimRecordSupport.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"

namespace {

using namespace QeDimVar;

// One record per application: its marker and the variable it carries.
struct XDataRecord {
  const char16_t* app;
  int marker;
  // Decides in both directions how the value is converted, so a new row may need its own case in
  // readRecord and in writeRecords.
  int index;
};
// In the order the writers and readers run (the text fill first, apart).
const XDataRecord kRecords[] = {
    {u"ACAD_DSTYLE_DIMEXT_ENABLED", 383, kDIMFXLON},
    {u"ACAD_DSTYLE_DIMEXT_LENGTH", 378, kDIMFXL},
    {u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", 384, kDIMJOGANG},
    {u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", 379, kDIMARCSYM},
    {u"ACAD_DSTYLE_DIM_LINETYPE", 380, kDIMLTYPE},
    {u"ACAD_DSTYLE_DIM_EXT1_LINETYPE", 381, kDIMLTEX1},
    {u"ACAD_DSTYLE_DIM_EXT2_LINETYPE", 382, kDIMLTEX2},
};
// Kept out of kRecords because this record can hold two marker and value pairs, 376 for DIMTFILL
// and 377 for DIMTFILLCLR.
const char16_t kTextFill[] = u"ACAD_DSTYLE_DIMTEXT_FILL";
// writeRecords compares DIMJOGANG with this exactly and leaves the record out on a match, so an
// angle that differs only in its last digit is still written.
constexpr double kQuarterPi = 0.7853981633974483;

bool isInteger(const QeResBuf* rb) { return rb->restype() == 1070 || rb->restype() == 1071; }
int integerOf(const QeResBuf* rb) { return rb->restype() == 1071 ? rb->getInt32() : rb->getInt16(); }

// A record of one marker and one value.
void readRecord(QeDbObject* object, QeDbDimStyleTableRecordImpl* impl, const XDataRecord& record) {
  const QeString app(record.app);
  // Expects 1001 name, 1070 marker, value, for example 1070 384 and then a 1040 angle, which goes
  // to DIMJOGANG. An object without this record returns just below and keeps its variable.
  QeResBufPtr head = object->xdataFor(app);
  if (!head) return;
  QeResBufPtr marker = head->next();
  QeResBufPtr value = marker ? marker->next() : QeResBufPtr();
  if (value && isInteger(marker.get()) && integerOf(marker.get()) == record.marker) {
    switch (record.index) {
      case kDIMFXLON: impl->m_DIMFXLON = integerOf(value.get()) != 0; break;
      case kDIMARCSYM: impl->m_DIMARCSYM = value->getInt16(); break;
      case kDIMLTYPE: case kDIMLTEX1: case kDIMLTEX2: impl->setIdAt(record.index, qedimIdOfItem(value.get(), object->database())); break;
      default: impl->setNumberAt(record.index, value->getDouble()); break;
    }
  }
  // Runs even when the marker or value did not fit, so the record does not stay beside the
  // variable that now holds the value.
  qedimClearRecord(object, app);
}

void readTextFill(QeDbObject* object, QeDbDimStyleTableRecordImpl* impl) {
  const QeString app(kTextFill);
  QeResBufPtr head = object->xdataFor(app);
  if (!head) return;
  // Takes items two at a time: 1070 376, 1070 1 sets DIMTFILL to 1, and a following 1070 377 with
  // its 1004 chunk sets the colour. A marker at the end with no value stops the walk.
  for (QeResBufPtr marker = head->next(); marker; marker = marker->next()) {
    QeResBufPtr value = marker->next();
    if (!value) break;
    // Zero matches neither marker, so a pair that starts with another item type is skipped whole.
    const int code = isInteger(marker.get()) ? integerOf(marker.get()) : 0;
    if (code == 376) impl->m_DIMTFILL = value->getInt16();
    if (code == 377) {
      qedimFillColorFromChunk(value->getBinaryChunk(), impl->m_DIMTFILLCLR);
    }
    marker = value;
  }
  qedimClearRecord(object, app);
}

void writeRecords(QeDbObject* object, const QeDbDimStyleTableRecordImpl* impl) {
  if (impl->m_DIMTFILL != 0 || !impl->m_DIMTFILLCLR.isByBlock()) {
    // Only fill mode 2 carries a colour. In other modes the chunk is null and qedimChainOf drops
    // both it and the 377 marker, so mode 1 gives just 1001 name, 1070 376, 1070 1.
    QeResBufPtr chunk = impl->m_DIMTFILL == 2 ? qedimFillColorChunk(impl->m_DIMTFILLCLR) : QeResBufPtr();
    qedimWriteRecord(object, QeString(kTextFill),
                qedimChainOf({QeResBuf::newString(1001, QeString(kTextFill)), QeResBuf::newInt16(1070, 376),
                         QeResBuf::newInt16(1070, impl->m_DIMTFILL),
                         chunk ? QeResBuf::newInt16(1070, 377) : QeResBufPtr(), chunk}));
  }
  for (const XDataRecord& record : kRecords) {
    QeResBufPtr value;
    switch (record.index) {
      case kDIMFXLON:
        if (impl->m_DIMFXLON) value = QeResBuf::newInt16(1070, 1);
        break;
      case kDIMFXL:
        if (impl->m_DIMFXLON) value = QeResBuf::newDouble(1040, impl->m_DIMFXL);
        break;
      case kDIMJOGANG:
        if (impl->m_DIMJOGANG != kQuarterPi) value = QeResBuf::newDouble(1040, impl->m_DIMJOGANG);
        break;
      case kDIMARCSYM:
        if (impl->m_DIMARCSYM != 0) value = QeResBuf::newInt16(1070, impl->m_DIMARCSYM);
        break;
      default: {
        const QeDbObjectId id = impl->idAt(record.index);
        // Leaves only the switch; value is still null, so the test after it moves on to the next
        // row.
        if (id.isNull()) break;
        value = QeResBuf::newWithRestype(1005);
        value->setHandle(id.handle());
      }
    }
    if (!value) continue;
    const QeString app(record.app);
    qedimWriteRecord(object, app,
                qedimChainOf({QeResBuf::newString(1001, app), QeResBuf::newInt16(1070, static_cast<std::int16_t>(record.marker)),
                         value}));
  }
}

// ---------------------------------------------------------------------------
// Round-trip chains

const char16_t kR14Chain[] = u"ACADR14ROUNDTRIP";
const char16_t kR2010Chain[] = u"ACADR2010ROUNDTRIP";

// The code is the variable's own group code, sent as the 1070 key. A pair whose value group does
// not fit its code is ignored, so 1070 277 followed by 70 4 sets DIMLUNIT to 4, but followed by a
// 40 item changes nothing.
void storeR14(QeDbDimStyleTableRecordImpl* impl, QeDbDatabase* db, int code, const QeResBuf* value) {
  const int group = value->restype();
  switch (code) {
    case 79: case 179: case 276: case 277: case 278: case 279: case 289: case 371: case 372:
      if (group == 70) impl->setNumberAt(byGroupCode(code) - table(), value->getInt16());
      break;
    case 148:
      if (group == 40) impl->m_DIMALTRND = value->getDouble();
      break;
    case 341: case 342: case 343: case 344:
      if (group == 340) impl->setIdAt(byGroupCode(code) - table(), qedimIdOfItem(value, db));
      break;
    default: break;
  }
}

void storeR2010(QeDbDimStyleTableRecordImpl* impl, QeDbDatabase*, int code, const QeResBuf* value) {
  const int group = value->restype();
  switch (code) {
    case 294:
      if (group == 70) impl->m_DIMTXTDIRECTION = value->getInt16() == 1;
      break;
    case 295: case 297:
      if (group == 40) impl->setNumberAt(byGroupCode(code) - table(), value->getDouble());
      break;
    case 296: case 298:
      if (group == 0) impl->setTextAt(byGroupCode(code) - table(), value->getString());
      break;
    default: break;
  }
}

using Store = void (*)(QeDbDimStyleTableRecordImpl*, QeDbDatabase*, int, const QeResBuf*);

// Consumes the chain whose 102 item is at `at`; false (and `at` left at the
// failing item) when its frame is missing.
bool restoreChain(const std::vector<QeResBufPtr>& items, std::size_t& at, QeDbDimStyleTableRecordImpl* impl,
                  QeDbDatabase* db, Store store) {
  // With 102 at 0, 1000 at 1, 1002 at 2, 1070 277 at 3, 70 4 at 4 and 1002 at 5, i goes 1, 2, 3,
  // 5, 6 and at ends as 6. Only the item types are tested, not the texts of the 1000 and 1002
  // items.
  std::size_t i = at + 1;
  if (i >= items.size() || items[i]->restype() != 1000) {
    // The position has moved past the 102 item, so the caller's loop advances even on failure, and
    // it looks at the failing item afresh, which may itself open another chain.
    at = i;
    return false;
  }
  if (++i >= items.size() || items[i]->restype() != 1002) {
    at = i;
    return false;
  }
  ++i;
  while (i < items.size() && items[i]->restype() == 1070) {
    // A key without its value ends the chain.
    if (i + 1 >= items.size()) {
      i = items.size();
      break;
    }
    // Unknown codes fall to the default case of the store function, so they are dropped and do not
    // stop the chain.
    store(impl, db, items[i]->getInt16(), items[i + 1].get());
    i += 2;
  }
  if (i < items.size() && items[i]->restype() == 1002) ++i;
  at = i;
  return true;
}

// True when a release 14 chain was there.
bool restoreChains(QeDbObject* object, QeDbDimStyleTableRecordImpl* impl) {
  QeResBufPtr chain = qedbReadRoundTrip(object);
  if (!chain) return false;
  std::vector<QeResBufPtr> items;
  for (QeResBufPtr p = chain; p; p = p->next()) items.push_back(p);
  std::vector<QeResBufPtr> kept;
  bool r14 = false;
  bool consumed = false;
  std::size_t i = 0;
  while (i < items.size()) {
    const QeResBufPtr& item = items[i];
    QeString key = item->restype() == 102 ? item->getString() : QeString();
    key.toUpperInPlace();
    if (key == QeString(kR14Chain)) {
      // restoreChain stands first in the expression because a true r14 would otherwise skip the
      // call, leaving i in place and the loop running forever.
      r14 = restoreChain(items, i, impl, object->database(), &storeR14) || r14;
      // Set even when the frame was missing, since the 102 item is then dropped too and the stored
      // data must be rewritten.
      consumed = true;
    } else if (key == QeString(kR2010Chain)) {
      restoreChain(items, i, impl, object->database(), &storeR2010);
      consumed = true;
    } else {
      kept.push_back(item);
      ++i;
    }
  }
  if (!consumed) return false;
  // Kept items still point at the consumed ones that stood between them, so they are linked anew
  // and the last is cut off with null.
  for (std::size_t k = 0; k < kept.size(); ++k) kept[k]->setNext(k + 1 < kept.size() ? kept[k + 1].get() : nullptr);
  qedbWriteRoundTrip(object, kept.empty() ? nullptr : kept.front().get());
  return r14;
}

// A chain "102 name, 1000 DSTYLE, 1002 {", its pairs and its "}".
class ChainBuilder {
public:
  explicit ChainBuilder(const char16_t* name)
      : m_head(qedimChainOf({QeResBuf::newString(102, QeString(name)), QeResBuf::newString(1000, QeString(u"DSTYLE")),
                        QeResBuf::newString(1002, QeString(u"{"))})),
        m_last(m_head->next()->next()) {}
  void pair(int code, const QeResBufPtr& value) {
    append(QeResBuf::newInt16(1070, static_cast<std::int16_t>(code)));
    append(value);
    ++m_pairs;
  }
  // The last argument is the value that needs no pair: DIMLUNIT 4 adds 1070 277 and 70 4, while 2
  // adds nothing, and on reading the variable then keeps what it already had.
  void integer(int code, int value, int omitted) {
    if (value != omitted) pair(code, QeResBuf::newInt16(70, static_cast<std::int16_t>(value)));
  }
  // Null when no pair was added.
  QeResBufPtr close() {
    if (m_pairs == 0) return QeResBufPtr();
    append(QeResBuf::newString(1002, QeString(u"}")));
    return m_head;
  }

private:
  void append(const QeResBufPtr& item) {
    m_last->setNext(item.get());
    m_last = item;
  }
  // Must stay declared before m_last: members are initialised in declaration order, and m_last
  // starts at the third item reached from m_head.
  QeResBufPtr m_head;
  QeResBufPtr m_last;
  int m_pairs = 0;
};

QeResBufPtr r14Chain(const QeDbDimStyleTableRecordImpl* impl) {
  ChainBuilder chain(kR14Chain);
  chain.integer(79, impl->m_DIMAZIN, 0);
  if (impl->m_DIMALTRND != 0.0) chain.pair(148, QeResBuf::newDouble(40, impl->m_DIMALTRND));
  chain.integer(179, impl->m_DIMADEC, 0);
  chain.integer(276, impl->m_DIMFRAC, 0);
  chain.integer(277, impl->m_DIMLUNIT, 2);
  chain.integer(278, impl->m_DIMDSEP, 46);
  chain.integer(279, impl->m_DIMTMOVE, 0);
  chain.integer(289, impl->m_DIMATFIT, 3);
  for (int index : {kDIMLDRBLK, kDIMBLK, kDIMBLK1, kDIMBLK2}) {
    const QeDbObjectId id = impl->idAt(index);
    if (id.isNull() || id.handle().isNull()) continue;
    QeResBufPtr value = QeResBuf::newWithRestype(340);
    value->setObjectId(id);
    chain.pair(table()[index].groupCode, value);
  }
  chain.integer(371, impl->m_DIMLWD, -2);
  chain.integer(372, impl->m_DIMLWE, -2);
  return chain.close();
}

// storeR2010 expects 294 with group 70, 295 and 297 with group 40, and 296 and 298 with group 0,
// so both sides have to change together.
QeResBufPtr r2010Chain(const QeDbDimStyleTableRecordImpl* impl) {
  ChainBuilder chain(kR2010Chain);
  if (impl->m_DIMTXTDIRECTION) chain.pair(294, QeResBuf::newInt16(70, 1));
  if (impl->m_DIMALTMZF != 100.0) chain.pair(295, QeResBuf::newDouble(40, impl->m_DIMALTMZF));
  if (!impl->m_DIMALTMZS.isEmpty()) chain.pair(296, QeResBuf::newString(0, impl->m_DIMALTMZS));
  if (impl->m_DIMMZF != 100.0) chain.pair(297, QeResBuf::newDouble(40, impl->m_DIMMZF));
  if (!impl->m_DIMMZS.isEmpty()) chain.pair(298, QeResBuf::newString(0, impl->m_DIMMZS));
  return chain.close();
}

// After what the object's round-trip data already hold.
void appendChain(QeDbObject* object, const QeResBufPtr& chain) {
  if (!chain) return;
  // Read first and written back whole, because saveRoundTripData may call this twice: for AC1014
  // the second call finds the release 14 chain and adds the 2010 chain behind it.
  QeResBufPtr existing = qedbReadRoundTrip(object);
  if (existing) QeResBuf::last(existing.get())->setNext(chain.get());
  qedbWriteRoundTrip(object, existing ? existing.get() : chain.get());
}

QeString bigFontOf(QeDbDatabase* database, const QeDbObjectId& textStyle) {
  return qedbMTextBigFontFile(textStyle, database);
}

}  // namespace

QeAnsiString qedimNarrowText(QeDbDatabase* database, const QeDbObjectId& textStyle, const QeString& text) {
  const int codePage = qedbMTextCodePage(database);
  if (text.isEmpty()) return QeAnsiString("", 0, codePage);
  return mtextToAnsiString(text, bigFontOf(database, textStyle), codePage);
}

QeString qedimWideText(QeDbDatabase* database, const QeDbObjectId& textStyle, const QeString& narrow) {
  if (narrow.isEmpty()) return narrow;
  return mtextFromAnsiString(narrow, bigFontOf(database, textStyle), qedbMTextCodePage(database));
}

void QeDbDimStyleTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSymbolTableRecordImpl::saveRoundTripData(object, saveArg, version);
  if (!qedbSaveRoundTrip(database())) return;
  // With saveArg 0, AC1014 and older get both chains and no extended data, AC1015 and AC1018 get
  // extended data and the 2010 chain, and AC1021 gets only the 2010 chain. A nonzero saveArg
  // leaves out the chains but not the extended data.
  if (version > QeDbVersion::kAC1014 && version <= QeDbVersion::kAC1018) writeRecords(object, this);
  if (saveArg != 0) return;
  if (version <= QeDbVersion::kAC1014) appendChain(object, r14Chain(this));
  if (version <= QeDbVersion::kAC1021) appendChain(object, r2010Chain(this));
}

void QeDbDimStyleTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  // The drawing file kept these texts as 8-bit bytes, read in the drawing's
  // code page; the text style's big font may have another.
  if (version < QeDbVersion::kAC1021 && loadArg == 0) {
    // The text style must already be set on this record, as its big font decides how the bytes are
    // read.
    if (!m_DIMPOST.isEmpty()) m_DIMPOST = qedimWideText(database(), m_DIMTXSTY, m_DIMPOST);
    if (!m_DIMAPOST.isEmpty()) m_DIMAPOST = qedimWideText(database(), m_DIMTXSTY, m_DIMAPOST);
  }
  // Arrowheads a release 14 file named.
  for (int i = 0; i < 3; ++i) {
    if (pendingArrow[i].isEmpty()) continue;
    // Adding i relies on DIMBLK, DIMBLK1 and DIMBLK2 having consecutive indexes.
    if (QeDbDatabase* db = database()) setIdAt(kDIMBLK + i, arrowheadBlockIdByName(db, pendingArrow[i]));
    pendingArrow[i] = QeString();
  }
  // Comes after the named arrowheads so that ids from the chain win over names.
  const bool r14 = restoreChains(object, this);
  if (!r14 && version <= QeDbVersion::kAC1014) {
    // Release 14 had one arrowhead setting for dimensions and leaders.
    m_DIMLDRBLK = m_DIMBLK.isNull() ? m_DIMBLK1 : m_DIMBLK;
    if (version <= QeDbVersion::kAC1009)
      if (QeDbDatabase* db = database()) setDimunit(db->getLUNITS());
  }
  if (version > QeDbVersion::kAC1018) return;
  readTextFill(object, this);
  for (const XDataRecord& record : kRecords) readRecord(object, this, record);
}

// ---------------------------------------------------------------------------
// Record pieces the dimensions share

QeResBufPtr qedimFillColorChunk(const QeCmColor& color) {
  // Six 32-bit words in 24 bytes, with the colour as the third, so it lands in bytes 8 to 11,
  // where qedimFillColorFromChunk reads it.
  const std::int32_t words[6] = {24, 1, static_cast<std::int32_t>(color.color()), 0, 0, 0};
  std::uint8_t bytes[24];
  // Writes the lowest byte first whatever the machine's byte order: for i = 9 it takes word 2
  // shifted by 8, the colour's second lowest byte.
  for (int i = 0; i < 24; ++i) bytes[i] = static_cast<std::uint8_t>(std::uint32_t(words[i / 4]) >> (8 * (i % 4)));
  QeResBufPtr chunk = QeResBuf::newWithRestype(1004);
  chunk->setBinaryChunk(QeBinaryData(bytes, sizeof bytes));
  return chunk;
}

bool qedimFillColorFromChunk(const QeBinaryData& chunk, QeCmColor& color) {
  if (chunk.size() < 12) return false;
  const std::uint8_t* b = chunk.data();
  color.setColor(std::uint32_t(b[8]) | std::uint32_t(b[9]) << 8 | std::uint32_t(b[10]) << 16 |
                 std::uint32_t(b[11]) << 24);
  return true;
}

QeDbObjectId qedimIdOfItem(const QeResBuf* item, QeDbDatabase* database) {
  // Serves both forms of reference: 340 items of the release 14 chain hold an id, 1005 items of
  // the extended data hold a handle.
  if (QeResBuf::storageOf(item->restype()) == QeResBuf::Storage::ObjectId) return item->getObjectId(database);
  const QeDbHandle handle = item->getHandle();
  if (!database || handle.isNull()) return QeDbObjectId();
  return database->objectIdOfHandle(handle, true);
}

QeResBufPtr qedimChainOf(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head, last;
  for (const QeResBufPtr& item : items) {
    // Null items are skipped so that callers can list optional items inline: {a, null, b} gives a
    // linked to b, and a list of nulls gives null.
    if (!item) continue;
    if (last) last->setNext(item.get());
    else head = item;
    last = item;
  }
  return head;
}

void qedimWriteRecord(QeDbObject* object, const QeString& app, const QeResBufPtr& chain) {
  // The name is registered first because extended data may only refer to an application listed in
  // the drawing's table of registered applications.
  if (QeDbDatabase* db = object->database()) db->addRegAppName(app);
  object->setExtendedData(chain.get());
}

void qedimClearRecord(QeDbObject* object, const QeString& app) {
  // A chain holding nothing but the 1001 name removes that application's data and leaves other
  // applications alone.
  object->setExtendedData(QeResBuf::newString(1001, app).get());
}
