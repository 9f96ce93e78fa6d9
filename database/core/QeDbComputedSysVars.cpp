// System variables by name that are no single header field: they follow
// the current space or layout, combine fields, or come from outside the
// drawing (file path, user, clock).

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDatabaseReactor.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarConverters.h"
#include "database/core/QeSysVarInfo.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbViewport.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeTimeStamp.h"

namespace {

// Opens an object and checks its class in one step. A failed open throws inside openObjectOrThrow,
// and an object of another class throws an error that carries both its own class and the wanted
// one. So the result is not null, and callers here use it without a test.
template <class T>
QeSmartPtr<T> openChecked(const QeDbObjectId& id, QeDb::OpenMode mode = QeDb::kForRead) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  auto* typed = dynamic_cast<T*>(object.get());
  if (!typed) throw QeError_NotThatKindOfClass(object->classDescriptor(), T::desc());
  return QeSmartPtr<T>(typed);
}

// The cast keeps the low 16 bits: 70000 would be stored as 4464. Range tests belong to the
// callers.
QeResBufPtr int16Buf(int v) { return QeResBuf::newInt16(QeResBufCode::kInt16, static_cast<std::int16_t>(v)); }
// Serves DWFFRAME, DGNFRAME and OLEFRAME. Their sets compare with Kind::kInt8, which reads
// getInt8, so the buffer kind here and the Kind in their QE_COMPUTED_SET lines must change
// together.
QeResBufPtr int8Buf(int v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(280);
  rb->setInt8(static_cast<std::int8_t>(v));
  return rb;
}
QeResBufPtr realBuf(double v) { return QeResBuf::newDouble(QeResBufCode::kDouble, v); }
QeResBufPtr textBuf(const QeString& v) { return QeResBuf::newString(QeResBufCode::kString, v); }
// Restype 330 is also what convertUCSNAME tests to tell a UCS id from the number of an
// orthographic view.
QeResBufPtr idBuf(const QeDbObjectId& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(330);
  rb->setObjectId(v);
  return rb;
}
QeResBufPtr point3Buf(const QeGePoint3d& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kPoint3d);
  rb->setPoint3d(v);
  return rb;
}
// The two coordinates travel in the buffer's 3D point with z at 0. Readers such as sameValue and
// vector2Of therefore call getPoint3d and drop z.
QeResBufPtr point2Buf(const QeGePoint2d& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kPoint2d);
  rb->setPoint3d(QeGePoint3d(v.x, v.y, 0.0));
  return rb;
}

// ---------------------------------------------------------------------------
// Viewport number and space

// The handles of the "*Active" viewport records in ascending order; `first`
// gets the id of the record met first in table order.
std::vector<std::uint64_t> activeViewportHandles(QeDbDatabase* db, QeDbObjectId* first) {
  // Several records can bear the name "*Active", one per tile of the screen, so the table is
  // walked in full instead of being asked for the name once.
  std::vector<std::uint64_t> handles;
  QeSmartPtr<QeDbSymbolTable> table = openChecked<QeDbSymbolTable>(db->viewportTableId());
  QeDbSymbolTableImpl* impl = qedbTableImpl(table.get());
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  for (const QeDbObjectId& id : impl->items()) {
    // Tested before the open, because openChecked throws on an id that cannot be opened.
    if (id.isErasedOrNull()) continue;
    QeSmartPtr<QeDbSymbolTableRecord> record = openChecked<QeDbSymbolTableRecord>(id);
    if (record->getName().compareIgnoringCase(QeString(u"*Active")) != 0) continue;
    // Must stay ahead of the push_back: the list is empty just for the first match. When no record
    // matches, `first` keeps what the caller put there.
    if (handles.empty() && first) *first = id;
    handles.push_back(static_cast<std::uint64_t>(id.handle()));
  }
  // Sorted after `first` was taken, so table order picks the current record and handle order
  // numbers the records. The read and the store of CVPORT both count in this order and so agree on
  // the numbers.
  std::sort(handles.begin(), handles.end());
  return handles;
}

// With TILEMODE on, the number is the place of the first "*Active" record among the sorted
// handles, plus 2. With records in table order 9A, 2B, 50 the sorted list is 2B, 50, 9A; the first
// record, 9A, sits at index 2 and answers 4.
int currentViewportNumber(QeDbDatabase* db) {
  if (db->getTILEMODE()) {
    QeDbObjectId first;
    const std::vector<std::uint64_t> handles = activeViewportHandles(db, &first);
    if (!handles.empty()) {
      const auto at = std::find(handles.begin(), handles.end(), static_cast<std::uint64_t>(first.handle()));
      // The offset keeps 1 free for a layout's own viewport, which inModelSpace relies on.
      // storeCVPORT takes the same 2 off again.
      return static_cast<int>(at - handles.begin()) + 2;
    }
  }
  // Reached with TILEMODE off, and also with it on when the table holds no "*Active" record.
  QeSmartPtr<QeDbLayout> layout = openChecked<QeDbLayout>(qedblayout::currentLayoutId(db));
  QeSmartPtr<QeDbViewport> viewport = openChecked<QeDbViewport>(layout->currentViewportId());
  return viewport->number();
}

// A null database answers an empty pointer, as in the other getters here. The const_cast is there
// because the helpers take a database that is not const; this path opens objects for read.
QeResBufPtr getCVPORT(const QeDbDatabase* db) {
  return db ? int16Buf(currentViewportNumber(const_cast<QeDbDatabase*>(db))) : QeResBufPtr();
}

// Model space when TILEMODE is on or a floating viewport of the layout is
// current; paper space when the layout's own viewport is.
bool inModelSpace(const QeDbDatabase* db) {
  // TILEMODE is asked first, which spares opening the layout and its viewport. The database is
  // dereferenced untested, so callers check it for null beforehand. A number of 1 or below counts
  // as paper space.
  return db->getTILEMODE() || currentViewportNumber(const_cast<QeDbDatabase*>(db)) > 1;
}

// The branch is chosen by the block of the current layout, not by TILEMODE. In a paper layout the
// number is matched against each viewport's own number; in model space it is a position in the
// sorted handles.
void storeCVPORT(QeDbDatabase* db, const QeResBuf* value) {
  const int n = value->getInt16();
  QeSmartPtr<QeDbLayout> layout = openChecked<QeDbLayout>(qedblayout::currentLayoutId(db));
  if (layout->blockTableRecordId() != db->modelSpaceId()) {
    // A paper layout: the viewport of that number becomes its current one.
    for (const QeDbObjectId& id : layout->viewportIds()) {
      // The null test stands first so that openChecked does not run, and throw, on an erased
      // viewport.
      if (id.isErasedOrNull() || openChecked<QeDbViewport>(id)->number() != n) continue;
      layout->upgradeToWrite();
      qedblayout::setCurrentViewport(layout.get(), id);
      return;
    }
    throw QeError(eQeInvalidIndex);
  }
  // Number 1 belongs to paper space, so model space starts at 2. The test also keeps n - 2 from
  // going below zero in the index that follows.
  if (n <= 1) throw QeError(eQeInvalidInput);
  QeSmartPtr<QeDbSymbolTable> table = openChecked<QeDbSymbolTable>(db->viewportTableId(), QeDb::kForWrite);
  const std::vector<std::uint64_t> handles = activeViewportHandles(db, nullptr);
  // With three active records the indexes are 0 to 2, so 2, 3 and 4 are accepted, while 5 gives
  // index 3 and is refused.
  if (static_cast<std::size_t>(n - 2) >= handles.size()) throw QeError(eQeInvalidIndex);
  const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(handles[n - 2]));
  qedbViewportTableMakeActiveRecord(table.get(), id);
}

// ---------------------------------------------------------------------------
// Space-dependent variables

#define QE_SPACE_GET(NAME, BUF)                                                    \
  QeResBufPtr get##NAME(const QeDbDatabase* db) {                                 \
    if (!db) return QeResBufPtr();                                                 \
    return BUF(inModelSpace(db) ? db->get##NAME() : db->getP##NAME());             \
  }
// Each line makes one getter: EXTMIN becomes getEXTMIN, which reads db->getEXTMIN() in model space
// and db->getPEXTMIN() in paper space. Both header getters must exist and yield a type the named
// buffer function takes.
QE_SPACE_GET(EXTMIN, point3Buf)
QE_SPACE_GET(EXTMAX, point3Buf)
QE_SPACE_GET(INSBASE, point3Buf)
QE_SPACE_GET(LIMMIN, point2Buf)
QE_SPACE_GET(LIMMAX, point2Buf)
QE_SPACE_GET(UCSORG, point3Buf)
#undef QE_SPACE_GET

QeResBufPtr vectorBuf(const QeGeVector3d& v) { return point3Buf(QeGePoint3d(v.x, v.y, v.z)); }
// The direction is sent as a 3D point buffer, the same form as UCSORG. The paper-space twin is
// read when inModelSpace says no.
QeResBufPtr getUCSXDIR(const QeDbDatabase* db) {
  return db ? vectorBuf(inModelSpace(db) ? db->getUCSXDIR() : db->getPUCSXDIR()) : QeResBufPtr();
}
QeResBufPtr getUCSYDIR(const QeDbDatabase* db) {
  return db ? vectorBuf(inModelSpace(db) ? db->getUCSYDIR() : db->getPUCSYDIR()) : QeResBufPtr();
}
QeResBufPtr getLIMCHECK(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  return int16Buf((inModelSpace(db) ? db->getLIMCHECK() : db->getPLIMCHECK()) ? 1 : 0);
}
// An orthographic view 1..6 by its number, else the UCS by id.
QeResBufPtr getUCSNAME(const QeDbDatabase* db) {
  // The space is worked out once and used for both reads, so the view number and the UCS id come
  // from the same space. The answer has two forms, an integer or an id, and convertUCSNAME tells
  // them apart by restype.
  if (!db) return QeResBufPtr();
  const bool model = inModelSpace(db);
  const int ortho = model ? db->getUCSORTHOVIEW() : db->getPUCSORTHOVIEW();
  if (ortho >= 1 && ortho <= 6) return int16Buf(ortho);
  return idBuf(model ? db->getUCSNAME() : db->getPUCSNAME());
}
// Turns what getUCSNAME answered into text: an id goes through the UCS table, a view number
// through the list of names below.
void convertUCSNAME(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  // The row of UCSNAME has no set function, so there is nothing to convert towards storage.
  if (direction == kQeSysVarToStored) return;
  if (rb->restype() == 330) {
    qedbConvertRecord(direction, rb, db, db ? db->ucsTableId() : QeDbObjectId(), false);
    return;
  }
  // The order must follow the view numbers 1 to 6, as the number less one is the index: 3 gives
  // "*FRONT*".
  static const char16_t* const kViews[] = {u"*TOP*", u"*BOTTOM*", u"*FRONT*", u"*BACK*", u"*LEFT*", u"*RIGHT*"};
  // Read before the restype is switched to a string, after which the buffer no longer stands for
  // an integer. A number outside 1 to 6 turns into an empty string.
  const int n = rb->getInt16();
  rb->setRestype(QeResBufCode::kString);
  rb->setString(n >= 1 && n <= 6 ? QeString(kViews[n - 1]) : QeString());
}
// The tolerance is absolute, which suits its use on the components of unit axes, where the
// compared values are 0 and 1.
bool nearly(double a, double b) { return std::fabs(a - b) <= 1e-10; }
QeResBufPtr getWORLDUCS(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  const bool model = inModelSpace(db);
  const QeGePoint3d o = model ? db->getUCSORG() : db->getPUCSORG();
  const QeGeVector3d x = model ? db->getUCSXDIR() : db->getPUCSXDIR();
  const QeGeVector3d y = model ? db->getUCSYDIR() : db->getPUCSYDIR();
  // The Z axis needs no test: it is the cross product of X and Y, so it is the world's when they
  // are.
  const bool world = o.isEqualTo(QeGePoint3d(0, 0, 0)) && nearly(x.x, 1) && nearly(x.y, 0) && nearly(x.z, 0) &&
                     nearly(y.x, 0) && nearly(y.y, 1) && nearly(y.z, 0);
  return int16Buf(world ? 1 : 0);
}

// The space in use takes the value: model space's variable or paper space's.
#define QE_SPACE_STORE(NAME, VALUE)                                 \
  void store##NAME(QeDbDatabase* db, const QeResBuf* value) {      \
    if (inModelSpace(db))                                           \
      db->set##NAME(VALUE);                                         \
    else                                                            \
      db->setP##NAME(VALUE);                                        \
  }
// Each line makes a store that calls db->setINSBASE or db->setPINSBASE and the like. VALUE is an
// expression over the parameter named `value`, evaluated in the branch taken. INSBASE passes three
// coordinates, the limits two, which matches the kPoint3d and kPoint kinds of their sets.
QE_SPACE_STORE(INSBASE, value->getPoint3d())
QE_SPACE_STORE(LIMMIN, value->getPoint2d())
QE_SPACE_STORE(LIMMAX, value->getPoint2d())
// The low byte of an integer decides; a boolean, the callback's own kind,
// is taken as it is.
QE_SPACE_STORE(LIMCHECK,
               groupCodeValueType(value->restype()) == DxfValueType::Bool ? value->getBool() : value->getInt8() != 0)
#undef QE_SPACE_STORE

// ---------------------------------------------------------------------------
// Layout and plot style

QeResBufPtr getCTAB(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  QeDbDatabase* self = const_cast<QeDbDatabase*>(db);
  // The layout is found from the block of the current space. The getter answers its id;
  // convertCTAB is what deals in names.
  QeSmartPtr<QeDbBlockTableRecord> space = openChecked<QeDbBlockTableRecord>(qedblayout::currentSpaceId(self));
  return idBuf(qedbblock::layoutId(space.get()));
}
void convertCTAB(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  // The names live in the database's layout dictionary, so without a database there is nothing to
  // convert by.
  if (!db) throw QeError(eQeNoDatabase);
  qedbConvertDictionaryEntry(direction, rb, db, db->layoutDictionaryId(true), QeString());
}
// Runs as the Settable's check, before any notification. The id must be an entry of the layout
// dictionary: nameAt answering an empty name refuses objects that exist but are no layouts of this
// drawing.
void checkCTAB(QeDbDatabase* db, const QeResBuf* value) {
  const QeDbObjectId id = value->getObjectId(db);
  QeSmartPtr<QeDbDictionary> layouts = openChecked<QeDbDictionary>(db->layoutDictionaryId(true));
  if (id.isNull() || layouts->nameAt(id).isEmpty()) throw QeError_InvalidSysvarValue(QeString(u"CTAB"));
}
void storeCTAB(QeDbDatabase* db, const QeResBuf* value) { qedbcore::setCurrentLayout(db, value->getObjectId(db)); }

QeResBufPtr getCPLOTSTYLE(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  QeDbDatabase* self = const_cast<QeDbDatabase*>(db);
  // With PSTYLEMODE on, the answer does not depend on CEPSNTYPE. It is a chain of two buffers, the
  // text and a kNone after it; the other answers are a single buffer. sameValue looks at the head
  // alone.
  if (db->getPSTYLEMODE()) {
    QeResBufPtr head = textBuf(QeString(u"ByColor"));
    head->setNext(QeResBuf::newWithRestype(QeResBufCode::kNone).get());
    return head;
  }
  // CEPSNTYPE chooses the source of the name: 0 and 1 are fixed words, 2 is the default entry of
  // the plot style dictionary, 3 the entry that CEPSNID points at. Another number throws.
  switch (db->getCEPSNTYPE()) {
    case 0: return textBuf(QeString(u"ByLayer"));
    case 1: return textBuf(QeString(u"ByBlock"));
    case 2:
    case 3: {
      QeSmartPtr<QeDbDictionaryWithDefault> styles =
          openChecked<QeDbDictionaryWithDefault>(self->plotStyleNameDictionaryId(true));
      return textBuf(styles->nameAt(db->getCEPSNTYPE() == 2 ? styles->defaultId() : db->getCEPSNID()));
    }
    default: throw QeError(eQeNotApplicable);
  }
}
void storeCPLOTSTYLE(QeDbDatabase* db, const QeResBuf* value) {
  // The name is folded to upper case so the comparisons below ignore case. This folded text is
  // also the key used for the look-up and for a new entry.
  QeString name = value->getString();
  name.toUpperInPlace();
  // With PSTYLEMODE on, the one accepted word changes nothing in the drawing. "ByColor" as the
  // getter spells it stops in setComputed as unchanged; "BYCOLOR" differs in case, gets here and
  // returns, with the notifications still sent.
  if (db->getPSTYLEMODE()) {
    if (name != u"BYCOLOR") throw QeError(eQeNotApplicable);
    return;
  }
  if (name == u"BYCOLOR") throw QeError(eQeNotApplicable);
  if (name == u"BYLAYER" || name == u"BYBLOCK") {
    // Type and id are set as a pair. The id is cleared for types 0, 1 and 2, which name their
    // style without it, so no old style stays referenced.
    db->setCEPSNTYPE(name == u"BYLAYER" ? 0 : 1);
    db->setCEPSNID(QeDbObjectId());
    return;
  }
  // Opened for write at once, since a name not found is added below.
  QeSmartPtr<QeDbDictionaryWithDefault> styles =
      openChecked<QeDbDictionaryWithDefault>(db->plotStyleNameDictionaryId(true), QeDb::kForWrite);
  QeDbObjectId id = styles->getIdAt(name);
  // The default only counts when there is one: without it a new name gets
  // an entry of its own.
  if (!id.isNull() && id == styles->defaultId()) {
    db->setCEPSNTYPE(2);
    db->setCEPSNID(QeDbObjectId());
    return;
  }
  if (id.isNull()) {
    // The entry's object is a mere placeholder: what counts is the key in the dictionary and the
    // id that comes with it.
    QeSmartPtr<QeDbPlaceHolder> entry = QeDbPlaceHolder::createObject();
    id = styles->putByName(name, entry.get());
  }
  db->setCEPSNTYPE(3);
  db->setCEPSNID(id);
}

// ---------------------------------------------------------------------------
// Process, clock and file

QeResBufPtr getLOGINNAME(const QeDbDatabase* db) {
  // The database is tested but supplies nothing; the name comes from the user id of the process.
  if (!db) return QeResBufPtr();
  QeString name;
  // sysconf answers -1 when the system states no limit, hence the fixed size as a fallback.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null `found` when the user has no entry, so both are tested; in
  // that case, or on an error, the answer is an empty text. pw_name points into `buffer`, which
  // must live until the text is converted.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    name = QeString::fromUtf8(found->pw_name);
  return textBuf(name);
}
QeResBufPtr getSYSCODEPAGE(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  // Without system services the answer is 0.
  QeRxSystemServices* services = GetSystemServices();
  return int16Buf(services ? services->ansiCodePageId() : 0);
}
QeResBufPtr getDATE(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  QeTimeStamp now;
  now.setToLocalNow();
  return realBuf(now.toDouble());
}
QeResBufPtr getCDATE(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  QeTimeStamp now;
  now.setToLocalNow();
  // The date fills the digits before the point: month 3 and day 15 add 315 to the year times
  // 10000.
  double v = now.year() * 10000.0 + now.month() * 100.0 + now.dayOfMonth();
  // Hour, minute and second take two decimal places each, so 14:30:45 adds 0.143045.
  v += now.hour() * 0.01;
  v += now.minute() * 0.0001;
  v += now.second() * 1e-6;
  v += now.millisecond() * 1e-8;
  return realBuf(v);
}
// The last "/" decides; only a path without one is split at its last "\".
int lastSeparator(const QeString& path) {
  // Answers an index, or -1 when the path has neither separator. For "a/b\c.dwg" it is 1, so the
  // name part is "b\c.dwg".
  const int slash = path.findLast(u'/');
  return slash >= 0 ? slash : path.findLast(u'\\');
}
QeResBufPtr getDWGNAME(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  const QeString path = db->fileName();
  const int at = lastSeparator(path);
  // Starts one past the separator; a path without one is a name as a whole.
  return textBuf(at >= 0 ? path.mid(at + 1) : path);
}
QeResBufPtr getDWGPREFIX(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  const QeString path = db->fileName();
  const int at = lastSeparator(path);
  // at + 1 keeps the separator in the prefix, so for a path that has one, DWGPREFIX followed by
  // DWGNAME gives the full path again.
  return textBuf(at >= 0 ? path.left(at + 1) : path);
}
QeResBufPtr getDWGTITLED(const QeDbDatabase* db) {
  // A drawing counts as titled once it has a file name.
  return db ? int16Buf(db->fileName().isEmpty() ? 0 : 1) : QeResBufPtr();
}

// ---------------------------------------------------------------------------
// Header variables in a form of their own

QeResBufPtr getDIMUNIT(const QeDbDatabase* db) { return db ? int16Buf(db->getDIMUNIT()) : QeResBufPtr(); }
// Through the two setters that replaced it: write check, undo and their own
// notifications; the range is tested before anything is announced.
void checkDIMUNIT(QeDbDatabase*, const QeResBuf* value) {
  // The unsigned cast folds both ends of the range into one comparison: -1 becomes 65535 and fails
  // like 9 does.
  if (static_cast<std::uint16_t>(value->getInt16()) > 8) throw QeError_InvalidSysvarValue(QeString(u"DIMUNIT"), 0, 8);
}
// The two variables that replaced DIMUNIT take the value straight: no write
// check, no undo record, and the set's DIMUNIT notifications are the only
// ones.
void storeDIMUNIT(QeDbDatabase* db, const QeResBuf* value) {
  // The set of DIMUNIT has no check of its own, so the range is tested here, after the will-change
  // side and before the value is written.
  checkDIMUNIT(db, value);
  QeDbDatabaseImpl::getImpl(db)->setDimunit(value->getInt16());
}

QeResBufPtr getTEXTSTYLE(const QeDbDatabase* db) { return db ? idBuf(db->getTEXTSTYLE()) : QeResBufPtr(); }
void checkTEXTSTYLE(QeDbDatabase* db, const QeResBuf* value) {
  // The id may bring its own database, which serves when `db` is null. The owner and the null id
  // are tested before qedbCheckHeaderId is asked, and any status but 0 from it refuses the value.
  const QeDbObjectId id = value->getObjectId(db);
  QeDbDatabase* owner = db ? db : id.database();
  if (!owner || id.isNull() || qedbCheckHeaderId(owner, QeDbHeaderRule::kTextStyle, id) != 0)
    throw QeError_InvalidSysvarValue(QeString(u"TEXTSTYLE"));
}
void storeTEXTSTYLE(QeDbDatabase* db, const QeResBuf* value) { db->setTEXTSTYLE(value->getObjectId(db)); }
QeResBufPtr getTEXTSIZE(const QeDbDatabase* db) { return db ? realBuf(db->getTEXTSIZE()) : QeResBufPtr(); }
void storeTEXTSIZE(QeDbDatabase* db, const QeResBuf* value) { db->setTEXTSIZE(value->getDouble()); }

// ---------------------------------------------------------------------------
// Frame variables

QeResBufPtr getFRAME(const QeDbDatabase* db) { return db ? int16Buf(db->getFRAME()) : QeResBufPtr(); }
QeResBufPtr getPDFFRAME(const QeDbDatabase* db) { return db ? int16Buf(db->getPDFFRAME()) : QeResBufPtr(); }
QeResBufPtr getXCLIPFRAME(const QeDbDatabase* db) { return db ? int16Buf(db->getXCLIPFRAME()) : QeResBufPtr(); }
QeResBufPtr getPOINTCLOUDCLIPFRAME(const QeDbDatabase* db) {
  return db ? int16Buf(db->getPOINTCLOUDCLIPFRAME()) : QeResBufPtr();
}
QeResBufPtr getWIPEOUTFRAME(const QeDbDatabase* db) { return db ? int16Buf(db->getWIPEOUTFRAME()) : QeResBufPtr(); }
// Answered in 8 bits, like DGNFRAME, where the frame variables above use 16; their stores and
// comparisons read the same width.
QeResBufPtr getDWFFRAME(const QeDbDatabase* db) { return db ? int8Buf(db->getDWFFRAME()) : QeResBufPtr(); }
QeResBufPtr getDGNFRAME(const QeDbDatabase* db) { return db ? int8Buf(db->getDGNFRAME()) : QeResBufPtr(); }

// The range 0..2, tested by the stores: after the will-change notifications.
template <const char16_t* Name, bool Byte>
void checkFrame(QeDbDatabase*, const QeResBuf* value) {
  // Byte picks the accessor that fits the variable's buffer. The unsigned cast makes a negative
  // value large, 255 for an 8-bit -1, so one comparison covers both ends. A 3 is refused too:
  // FRAME gets it from the stores of the single variables, not from a caller.
  const unsigned v = Byte ? static_cast<std::uint8_t>(value->getInt8()) : static_cast<std::uint16_t>(value->getInt16());
  if (v > 2) throw QeError_InvalidSysvarValue(QeString(Name), 0, 2);
}
// Named arrays, because a string literal cannot be a template argument. checkFrame takes the array
// itself and quotes it in its error.
constexpr char16_t kFRAME[] = u"FRAME";
constexpr char16_t kPDFFRAME[] = u"PDFFRAME";
constexpr char16_t kXCLIPFRAME[] = u"XCLIPFRAME";
constexpr char16_t kDWFFRAME[] = u"DWFFRAME";
constexpr char16_t kDGNFRAME[] = u"DGNFRAME";
constexpr char16_t kWIPEOUTFRAME[] = u"WIPEOUTFRAME";
constexpr char16_t kPOINTCLOUDCLIPFRAME[] = u"POINTCLOUDCLIPFRAME";
constexpr char16_t kIMAGEFRAME[] = u"IMAGEFRAME";

// IMAGEFRAME and OLEFRAME live in objects of the named-objects dictionary;
// reading them creates nothing.
QeDbObjectPtr namedEntry(QeDbDatabase* db, const char16_t* key) {
  // A missing key answers an empty pointer, and so does an entry that cannot be opened, as the
  // status of openObject is not looked at. A missing root dictionary throws.
  QeSmartPtr<QeDbDictionary> root = openChecked<QeDbDictionary>(db->namedObjectsDictionaryId());
  const QeDbObjectId id = root->getIdAt(QeString(key));
  QeDbObjectPtr object;
  if (!id.isNull()) id.openObject(object, QeDb::kForRead);
  return object;
}

// The raster frame setting: -1 and 0 hide, 1 and 2 show, 3 shows without
// plotting.
QeResBufPtr getIMAGEFRAME(const QeDbDatabase* constDb) {
  if (!constDb) return QeResBufPtr();
  QeDbObjectPtr object = namedEntry(const_cast<QeDbDatabase*>(constDb), u"ACAD_IMAGE_VARS");
  // The answer while the drawing has no raster variables object.
  int v = 1;
  if (object) {
    auto* vars = dynamic_cast<QeDbRasterVariables*>(object.get());
    if (!vars) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbRasterVariables::desc());
    const int setting = vars->imageFrame();
    // Folds the stored setting to the variable's 0 to 2: -1 and 0 give 0, 3 gives 2, the rest give
    // 1. storeIMAGEFRAME goes the other way with 0 to 0, 1 to 1 or a kept 2, and 2 to 3.
    v = setting == -1 || setting == 0 ? 0 : setting == 3 ? 2 : 1;
  }
  return int16Buf(v);
}

constexpr char16_t kOLEFRAME[] = u"OLEFRAME";

QeResBufPtr getOLEFRAME(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  // 2 stands unless a stored value replaces it. The entry must exist, hold text and parse as an
  // integer; failing one of these, the default is the answer.
  int v = 2;
  QeSmartPtr<QeDbDictionaryVar> var = getDictionaryVar(const_cast<QeDbDatabase*>(db), QeString(kOLEFRAME), QeDb::kForRead);
  int stored = 0;
  if (var && !var->value().isEmpty() && var->valueAsInt(stored)) v = stored;
  return int8Buf(v);
}

// 2 is the absence of the variable.
void storeOLEFRAME(QeDbDatabase* db, const QeResBuf* value) {
  checkFrame<kOLEFRAME, true>(db, value);
  const int v = static_cast<std::uint8_t>(value->getInt8());
  // Removing the entry is how 2 is stored: getOLEFRAME then finds nothing and answers its default.
  // Without the dictionary of variables there is nothing to remove.
  if (v == 2) {
    QeSmartPtr<QeDbDictionary> root = openChecked<QeDbDictionary>(db->namedObjectsDictionaryId());
    const QeDbObjectId varsId = root->getIdAt(QeString(u"AcDbVariableDictionary"));
    if (varsId.isNull()) return;
    openChecked<QeDbDictionary>(varsId, QeDb::kForWrite)->remove(QeString(kOLEFRAME));
    return;
  }
  // Only 0 and 1 arrive here, since checkFrame refused anything above 2 and 2 itself has returned.
  QeSmartPtr<QeDbDictionaryVar> var = getDictionaryVar(db, QeString(kOLEFRAME), QeDb::kForWrite);
  if (!var) throw QeError(eQeNotThatKindOfClass);
  var->setValue(v);
}

// A frame variable set on its own leaves FRAME at 3 (mixed).
template <const char16_t* Name, bool Byte, auto Setter>
void storeFrameVariable(QeDbDatabase* db, const QeResBuf* v) {
  // Tested before the setter, so a refused value leaves both the variable and FRAME as they were.
  checkFrame<Name, Byte>(db, v);
  // Chosen at compile time, so that a setter gets the accessor of its own width; Byte must match
  // the Kind in the variable's QE_COMPUTED_SET line.
  if constexpr (Byte)
    (db->*Setter)(v->getInt8());
  else
    (db->*Setter)(v->getInt16());
  db->setFRAME(3);
}
// These are function pointers already, which is why the QE_COMPUTED_SET lines name them without an
// ampersand. A new plain frame variable needs its name array, one such line and its set.
constexpr auto storePDFFRAME = &storeFrameVariable<kPDFFRAME, false, &QeDbDatabase::setPDFFRAME>;
constexpr auto storeXCLIPFRAME = &storeFrameVariable<kXCLIPFRAME, false, &QeDbDatabase::setXCLIPFRAME>;
constexpr auto storePOINTCLOUDCLIPFRAME =
    &storeFrameVariable<kPOINTCLOUDCLIPFRAME, false, &QeDbDatabase::setPOINTCLOUDCLIPFRAME>;
constexpr auto storeDWFFRAME = &storeFrameVariable<kDWFFRAME, true, &QeDbDatabase::setDWFFRAME>;
constexpr auto storeDGNFRAME = &storeFrameVariable<kDGNFRAME, true, &QeDbDatabase::setDGNFRAME>;
// The raster variables object is made before the value is tested: a
// refused value leaves a new one behind.
void storeIMAGEFRAME(QeDbDatabase* db, const QeResBuf* value) {
  const int v = value->getInt16();
  QeSmartPtr<QeDbRasterVariables> vars = QeDbRasterVariables::openRasterVariables(db, QeDb::kForWrite);
  if (!vars) throw QeError(eQeNotThatKindOfClass);
  checkFrame<kIMAGEFRAME, false>(db, value);
  if (!vars->isWriteEnabled()) vars->upgradeToWrite();
  const int current = vars->imageFrame();
  // Settings 1 and 2 both read back as 1, so storing 1 keeps a 2 that is there already: from 2 it
  // stays 2, from 0 or 3 it becomes 1. Storing 2 writes 3, shown without plotting.
  vars->setImageFrame(v == 0 ? 0 : v == 1 ? (current == 2 ? 2 : 1) : 3);
  db->setFRAME(3);
}
// The wipeout variables object follows the header's value.
void storeWIPEOUTFRAME(QeDbDatabase* db, const QeResBuf* value) {
  checkFrame<kWIPEOUTFRAME, false>(db, value);
  const std::int16_t v = value->getInt16();
  db->setWIPEOUTFRAME(v);
  db->setFRAME(3);
  // The object takes a yes or no: 1 and 2 both turn the frame on. When none can be opened, the
  // header value stands alone.
  if (QeSmartPtr<QeDbWipeoutVariables> vars = QeDbWipeoutVariables::openWipeoutVariables(db, QeDb::kForWrite))
    vars->setDisplayFrame(v >= 1);
}
// Every frame but OLEFRAME; FRAME last, after the stores that leave it at 3.
void storeFRAME(QeDbDatabase* db, const QeResBuf* value) {
  // Must come first: storeIMAGEFRAME makes its object before testing, so without this a refused
  // FRAME would leave one behind.
  checkFrame<kFRAME, false>(db, value);
  const std::int16_t v = value->getInt16();
  // IMAGEFRAME and WIPEOUTFRAME go through their stores because they also keep an object in step;
  // the others are written straight to the header. Both stores set FRAME to 3, which the last line
  // replaces.
  storeIMAGEFRAME(db, value);
  db->setDWFFRAME(static_cast<std::int8_t>(v));
  db->setDGNFRAME(static_cast<std::int8_t>(v));
  db->setPDFFRAME(v);
  db->setXCLIPFRAME(v);
  storeWIPEOUTFRAME(db, value);
  db->setPOINTCLOUDCLIPFRAME(v);
  db->setFRAME(v);
}

// ---------------------------------------------------------------------------
// Settings of the viewport the user works in: the first "*Active" record in
// model space, the layout's current viewport in paper space. What the user
// sees (size, twist, lens, projection, clipping, direction) is read from the
// graphics view showing it when one is attached: it may have moved since the
// viewport was last told.

QeDbObjectPtr activeViewport(const QeDbDatabase* constDb) {
  // Answers one of two classes, a viewport table record or a viewport entity. Most callers
  // therefore work through QeDbAbstractViewportData, which covers both; getTARGET casts to each. A
  // viewport that cannot be opened throws.
  QeDbDatabase* db = const_cast<QeDbDatabase*>(constDb);
  if (db->getTILEMODE()) {
    QeSmartPtr<QeDbSymbolTable> table = openChecked<QeDbSymbolTable>(db->viewportTableId());
    return qedbViewportTableFindActiveRecordId(table.get()).openObjectOrThrow();
  }
  QeSmartPtr<QeDbBlockTableRecord> space = openChecked<QeDbBlockTableRecord>(db->paperSpaceId());
  QeSmartPtr<QeDbLayout> layout = openChecked<QeDbLayout>(qedbblock::layoutId(space.get()));
  return layout->currentViewportId().openObjectOrThrow();
}

template <class F>
QeResBufPtr readViewport(const QeDbDatabase* db, F read) {
  // The null database is handled here for every getter built on this function. `viewport` holds
  // the object open until `read` has returned its buffer.
  if (!db) return QeResBufPtr();
  QeDbObjectPtr viewport = activeViewport(db);
  return read(QeDbAbstractViewportData::of(viewport.get()), viewport.get());
}

// Writes through the viewport's own protocol, opening it for write for the
// store alone (the downgrade records undo and the change).
template <class F>
void writeViewport(QeDbDatabase* db, F write) {
  QeDbObjectPtr viewport = activeViewport(db);
  QeDbAbstractViewportData* data = QeDbAbstractViewportData::of(viewport.get());
  // A viewport that was open for write already is left so; the downgrade undoes just an upgrade
  // made here.
  const bool wasWrite = viewport->isWriteEnabled();
  if (!wasWrite) viewport->upgradeToWrite();
  // A destructor does the downgrade, so it also happens when `write` throws. It is declared after
  // `viewport` and thus destroyed before it, while the object is still held.
  struct Downgrade {
    QeDbObject* object;
    bool on;
    ~Downgrade() {
      if (on) object->downgradeFromWrite();
    }
  } downgrade{viewport.get(), !wasWrite};
  write(data, viewport.get());
}

QeResBufPtr flagBuf(bool on) { return int16Buf(on ? 1 : 0); }
QeResBufPtr vector2Buf(const QeGeVector2d& v) { return point2Buf(QeGePoint2d(v.x, v.y)); }
// Reads the 3D point, the form in which point2Buf packs a pair, and drops z.
QeGeVector2d vector2Of(const QeResBuf* value) {
  const QeGePoint3d p = value->getPoint3d();
  return QeGeVector2d(p.x, p.y);
}

#define QE_VIEWPORT_GET(NAME, EXPR)                                                                \
  QeResBufPtr get##NAME(const QeDbDatabase* db) {                                                  \
    return readViewport(db, [](QeDbAbstractViewportData* d, QeDbObject* vp) -> QeResBufPtr { return EXPR; }); \
  }
// Each line makes a getter whose expression runs in a lambda, so it must name the parameters as
// `d`, the protocol, and `vp`, the viewport. Flags are answered as 0 or 1 in 16 bits. GRIDDISPLAY
// stores bits 1 and 4 inverted: a grid not bound to the limits, adaptive, with restricted
// subdivision and no follow gives 1 + 2 = 3.
QE_VIEWPORT_GET(BACKZ, realBuf(d->backClipDistance(vp)))
QE_VIEWPORT_GET(FRONTZ, realBuf(d->frontClipDistance(vp)))
QE_VIEWPORT_GET(ELEVATION, realBuf(d->elevation(vp)))
QE_VIEWPORT_GET(GRIDMODE, flagBuf(d->isGridOn(vp)))
QE_VIEWPORT_GET(GRIDUNIT, vector2Buf(d->gridIncrement(vp)))
QE_VIEWPORT_GET(GRIDDISPLAY, int16Buf((d->isGridBoundToLimits(vp) ? 0 : 1) | (d->isGridAdaptive(vp) ? 2 : 0) |
                                      (d->isGridSubdivisionRestricted(vp) ? 0 : 4) | (d->isGridFollow(vp) ? 8 : 0)))
QE_VIEWPORT_GET(GRIDMAJOR, int16Buf(d->gridMajor(vp)))
QE_VIEWPORT_GET(SNAPANG, QeResBuf::newDouble(QeResBufCode::kAngle, d->snapAngle(vp)))
QE_VIEWPORT_GET(SNAPBASE, point2Buf(d->snapBase(vp)))
QE_VIEWPORT_GET(SNAPISOPAIR, int16Buf(d->snapPair(vp)))
QE_VIEWPORT_GET(SNAPMODE, flagBuf(d->isSnapOn(vp)))
QE_VIEWPORT_GET(SNAPSTYL, flagBuf(d->isSnapIsometric(vp)))
QE_VIEWPORT_GET(SNAPUNIT, vector2Buf(d->snapIncrement(vp)))
QE_VIEWPORT_GET(UCSFOLLOW, flagBuf(d->isUcsFollowModeOn(vp)))
QE_VIEWPORT_GET(UCSVP, flagBuf(d->isUcsSavedWithViewport(vp)))
QE_VIEWPORT_GET(UCSICON, int16Buf((d->iconEnabled(vp) ? 1 : 0) | (d->iconAtOrigin(vp) ? 2 : 0)))
QE_VIEWPORT_GET(PERSPECTIVE, flagBuf(d->isPerspective(vp)))
#undef QE_VIEWPORT_GET

// Reads the live view (v, its view protocol pv) beside the active viewport (vp,
// its data d); a live view without the protocol raises eQeNotThatKindOfClass.
template <class F>
QeResBufPtr readLiveView(const QeDbDatabase* db, F read) {
  return readViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) {
    // Declared outside the call so that whatever qedbLiveView places in it lives until `read` is
    // done with `v`.
    std::optional<QeGsViewObject> holder;
    QeRxObject* v = qedbLiveView(vp, holder);
    return read(QeAbstractViewPE::of(v), v, d, vp);
  });
}

#define QE_LIVE_VIEW_GET(NAME, EXPR)                                                                          \
  QeResBufPtr get##NAME(const QeDbDatabase* db) {                                                             \
    return readLiveView(db, [](QeAbstractViewPE* pv, QeRxObject* v, QeDbAbstractViewportData*, QeDbObject*) \
                                -> QeResBufPtr { return EXPR; });                                             \
  }
// The expressions here see `pv` and `v` alone; a getter that needs the stored viewport as well is
// written out, as the ones below.
QE_LIVE_VIEW_GET(VIEWSIZE, realBuf(pv->fieldHeight(v)))
QE_LIVE_VIEW_GET(VIEWTWIST, QeResBuf::newDouble(QeResBufCode::kOrientation, pv->viewTwist(v)))
QE_LIVE_VIEW_GET(LENSLENGTH, realBuf(pv->lensLength(v)))
#undef QE_LIVE_VIEW_GET

QeResBufPtr getVIEWMODE(const QeDbDatabase* db) {
  return readLiveView(db, [](QeAbstractViewPE* pv, QeRxObject* v, QeDbAbstractViewportData* d, QeDbObject* vp) {
    // Bits 1, 2 and 4 come from the live view, 8 and 16 from the stored viewport. Bit 16 is
    // inverted: it is set when the front clip is not at the eye. A perspective view with front
    // clipping away from the eye gives 1 + 2 + 16 = 19.
    const std::int32_t mode = (pv->isPerspective(v) ? 1 : 0) | (pv->isFrontClipped(v) ? 2 : 0) |
                              (pv->isBackClipped(v) ? 4 : 0) | (d->isUcsFollowModeOn(vp) ? 8 : 0) |
                              (d->isFrontClipAtEye(vp) ? 0 : 16);
    return QeResBuf::newInt32(QeResBufCode::kInt32, mode);
  });
}

// The live view's direction in the viewport's UCS.
QeResBufPtr getVIEWDIR(const QeDbDatabase* db) {
  return readLiveView(db, [](QeAbstractViewPE* pv, QeRxObject* v, QeDbAbstractViewportData* d, QeDbObject* vp) {
    QeGePoint3d origin;
    QeGeVector3d x, y;
    d->getUcs(vp, origin, x, y);
    QeGeMatrix3d ucs;
    // Builds the matrix that leads from UCS to world coordinates; its inverse below takes the
    // world direction into the UCS.
    ucs.setCoordSystem(origin, x, y, x.crossProduct(y));
    return vectorBuf(pv->direction(v).transformBy(ucs.inverse()));
  });
}

// Where the line of sight meets the UCS's XY plane (its ZX plane when the
// line runs along XY; the world origin when it runs along both), in UCS
// coordinates.
QeResBufPtr getVIEWCTR(const QeDbDatabase* db) {
  return readLiveView(db, [](QeAbstractViewPE* pv, QeRxObject* v, QeDbAbstractViewportData* d, QeDbObject* vp) {
    QeGePoint3d origin;
    QeGeVector3d x, y;
    d->getUcs(vp, origin, x, y);
    const QeGeVector3d z = x.crossProduct(y);
    QeGeMatrix3d ucs;
    ucs.setCoordSystem(origin, x, y, z);
    const QeGePoint3d target = pv->target(v);
    const QeGeVector3d along = pv->direction(v);
    // Keeps the world origin when both planes below are passed over.
    QeGePoint3d point(0.0, 0.0, 0.0);
    // The first normal is that of the XY plane. The second, z cross x, points along y and is the
    // normal of the ZX plane. The order matters: the loop stops at the first plane the line meets.
    for (const QeGeVector3d& normal : {z, z.crossProduct(x)}) {
      const double denominator = along.dotProduct(normal);
      const double size = along.length() * normal.length();
      // Dividing by the lengths' product makes the limit one on the angle, whatever the length of
      // the direction. The negated comparison also passes over a zero direction, and one that is
      // not a number, before the division below.
      if (!(size > 0.0) || std::fabs(denominator) <= 1e-10 * size) continue;
      // The line is cut with the plane through the UCS origin. In a world UCS, a target of (3, 4,
      // 10) and a direction of (0, 0, 2) give -10 / 2 = -5, and the point is (3, 4, 0).
      point = target + along * ((origin - target).dotProduct(normal) / denominator);
      break;
    }
    return point3Buf(point.transformBy(ucs.inverse()));
  });
}

// The stored target, not the one the view protocol works out.
QeResBufPtr getTARGET(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  QeDbObjectPtr viewport = activeViewport(db);
  // The stored field is reached through the concrete classes, so each kind activeViewport can
  // answer needs its own line; another class ends in the throw.
  if (auto* record = dynamic_cast<QeDbViewportRecord*>(viewport.get())) return point3Buf(record->viewInfo().viewTarget);
  if (auto* entity = dynamic_cast<QeDbViewport*>(viewport.get())) return point3Buf(entity->viewTarget());
  QeThrowNotThatKindOfClass(viewport->classDescriptor(), QeDbViewport::desc());
}

// A viewport without a UCS of its own answers the drawing's elevation: the
// value goes there too, or the variable would not take it.
void storeELEVATION(QeDbDatabase* db, const QeResBuf* value) {
  const double v = value->getDouble();
  bool answered = true;
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) {
    d->setElevation(vp, v);
    // Reads the value back to learn whether the viewport answers for itself. The comparison is
    // exact, as the same double should come back.
    answered = d->elevation(vp) == v;
  });
  // The header is written after writeViewport has returned, when the viewport's downgrade is done.
  if (answered) return;
  if (inModelSpace(db))
    db->setELEVATION(v);
  else
    db->setPELEVATION(v);
}
// The value is read before the viewport is upgraded for write. SETTER is a method of
// QeDbAbstractViewportData that takes the viewport and a bool.
#define QE_VIEWPORT_FLAG(NAME, SETTER)                                                         \
  void store##NAME(QeDbDatabase* db, const QeResBuf* value) {                                 \
    const bool on = value->getBool();                                                         \
    writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) { d->SETTER(vp, on); }); \
  }
QE_VIEWPORT_FLAG(GRIDMODE, setGridOn)
QE_VIEWPORT_FLAG(SNAPMODE, setSnapOn)
QE_VIEWPORT_FLAG(SNAPSTYL, setSnapIsometric)
QE_VIEWPORT_FLAG(UCSFOLLOW, setUcsFollowModeOn)
QE_VIEWPORT_FLAG(UCSVP, setUcsPerViewport)
#undef QE_VIEWPORT_FLAG
void storeGRIDUNIT(QeDbDatabase* db, const QeResBuf* value) {
  const QeGeVector2d v = vector2Of(value);
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) { d->setGridIncrement(vp, v); });
}
void storeSNAPUNIT(QeDbDatabase* db, const QeResBuf* value) {
  const QeGeVector2d v = vector2Of(value);
  // Both spacings must be above the limit, so zero and negative ones are refused. Written as a
  // negation, the test refuses a value that is not a number as well.
  if (!(v.x > 1e-13 && v.y > 1e-13)) throw QeError_InvalidSysvarValue(QeString(u"SNAPUNIT"));
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) { d->setSnapIncrement(vp, v); });
}
void storeSNAPBASE(QeDbDatabase* db, const QeResBuf* value) {
  const QeGePoint3d p = value->getPoint3d();
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) { d->setSnapBase(vp, QeGePoint2d(p.x, p.y)); });
}
void storeSNAPANG(QeDbDatabase* db, const QeResBuf* value) {
  const double v = value->getDouble();
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) { d->setSnapAngle(vp, v); });
}
void storeSNAPISOPAIR(QeDbDatabase* db, const QeResBuf* value) {
  const std::uint16_t v = static_cast<std::uint16_t>(value->getInt16());
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) { d->setSnapPair(vp, v); });
}
void storeGRIDDISPLAY(QeDbDatabase* db, const QeResBuf* value) {
  const int v = value->getInt16();
  // Four bits, hence 0 to 15. The test comes before the viewport is opened for write.
  if (v < 0 || v > 15) throw QeError_InvalidSysvarValue(QeString(u"GRIDDISPLAY"), 0, 15);
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) {
    // The reverse of the getter, with bits 1 and 4 inverted: 3 sets not bound to limits, adaptive,
    // restricted subdivision and no follow.
    d->setGridBoundToLimits(vp, !(v & 1));
    d->setGridAdaptive(vp, (v & 2) != 0);
    d->setGridSubdivisionRestricted(vp, !(v & 4));
    d->setGridFollow(vp, (v & 8) != 0);
  });
}
void storeGRIDMAJOR(QeDbDatabase* db, const QeResBuf* value) {
  const int checked = value->getInt16();
  if (checked < 1 || checked > 100) throw QeError_InvalidSysvarValue(QeString(u"GRIDMAJOR"), 1, 100);
  const std::uint16_t v = static_cast<std::uint16_t>(value->getInt16());
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) { d->setGridMajor(vp, v); });
}
// The viewport is asked for first, so a drawing without one refuses any value.
void storeUCSICON(QeDbDatabase* db, const QeResBuf* value) {
  {
    // The block's own scope lets go of this viewport before writeViewport opens it again.
    QeDbObjectPtr viewport = activeViewport(db);
    QeDbAbstractViewportData::of(viewport.get());
  }
  const int v = value->getInt16();
  if (v < 0 || v > 3) throw QeError_InvalidSysvarValue(QeString(u"UCSICON"), 0, 3);
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) {
    // Two independent bits: 1 shows the icon, 2 puts it at the origin, so 3 does both.
    d->setIconEnabled(vp, (v & 1) != 0);
    d->setIconAtOrigin(vp, (v & 2) != 0);
  });
}
// The overall viewport of a layout takes no perspective; a perspective
// view needs a shaded mode and a visual style that is not of type 4.
void storePERSPECTIVE(QeDbDatabase* db, const QeResBuf* value) {
  QeDbObjectPtr viewport = activeViewport(db);
  if (!db->getTILEMODE()) {
    QeSmartPtr<QeDbLayout> layout = openChecked<QeDbLayout>(qedblayout::currentLayoutId(db));
    // Returns without an error, so setComputed still sends the changed side although nothing was
    // stored.
    if (viewport->objectId() == layout->overallViewportId()) return;
  }
  const bool on = value->getBool();
  writeViewport(db, [&](QeDbAbstractViewportData* d, QeDbObject* vp) {
    // setView takes the view as a whole: the current parts are handed back as they are, and the
    // perspective flag alone changes.
    d->setView(vp, d->target(vp), d->direction(vp), d->upVector(vp), d->fieldWidth(vp), d->fieldHeight(vp), on,
               d->viewOffset(vp));
    // Turning perspective off leaves the render mode and the visual style as they are.
    if (!on) return;
    if (d->renderMode(vp) == 0) d->setRenderMode(vp, 1);
    QeDbObjectPtr style;
    // A style that opens and is not of type 4 is kept. A null id, a failed open, another class or
    // type 4 all go on to the replacement by "Wireframe".
    if (d->visualStyle(vp).openObject(style, QeDb::kForRead) == 0) {
      const auto* visual = dynamic_cast<const QeDbVisualStyle*>(style.get());
      if (visual && visual->type() != 4) return;
    }
    QeSmartPtr<QeDbDictionary> styles = openChecked<QeDbDictionary>(db->visualStyleDictionaryId(true));
    const QeDbObjectId wireframe = styles->getIdAt(QeString(u"Wireframe"));
    if (wireframe.isNull()) throw QeError(eQeNullObjectId);
    d->setVisualStyle(vp, wireframe);
  });
}

// ---------------------------------------------------------------------------
// The set procedure: unchanged values do nothing; a rule runs before any
// notification, a range the store tests after the will-change side.

// Points compare by x and y, INSBASE's by all three coordinates.
enum class Kind : std::uint8_t { kBool, kInt16, kInt8, kReal, kPoint, kPoint3d, kId, kText };

// Compares the new value with the getter's answer. The kind picks the accessor for both buffers,
// so it has to suit the buffer the getter makes. Reals are compared exactly, texts with their
// case, points through isEqualTo.
bool sameValue(Kind kind, QeDbDatabase* db, const QeResBuf* a, const QeResBuf* b) {
  switch (kind) {
    case Kind::kBool: return a->getBool() == b->getBool();
    case Kind::kInt16: return a->getInt16() == b->getInt16();
    case Kind::kInt8: return a->getInt8() == b->getInt8();
    case Kind::kReal: return a->getDouble() == b->getDouble();
    case Kind::kPoint: {
      // z is left out because the stores of these variables keep x and y; a z from the caller must
      // not count as a change.
      const QeGePoint3d p = a->getPoint3d(), q = b->getPoint3d();
      return p.convert2d().isEqualTo(q.convert2d());
    }
    case Kind::kPoint3d: return a->getPoint3d().isEqualTo(b->getPoint3d());
    case Kind::kId: return a->getObjectId(db) == b->getObjectId(db);
    case Kind::kText: return a->getString() == b->getString();
  }
  return false;
}

using CheckFn = void (*)(QeDbDatabase*, const QeResBuf*);
using StoreFn = void (*)(QeDbDatabase*, const QeResBuf*);

// What setComputed needs to know of one variable. The check refuses a value before anybody is
// told; the store writes it and may still refuse, by then after the will-change side.
struct Settable {
  Kind kind;
  CheckFn check;  // may be null
  StoreFn store;
};

void setComputed(QeDbDatabase* db, const QeResBuf* value, const char16_t* name, QeSysVarInfo::GetFn get,
                 const Settable& s) {
  // A null database is ignored in silence, while a null value is an error. The order means that a
  // null value without a database raises nothing.
  if (!db) return;
  if (!value) throw QeError_InvalidResBuf();
  // The getters answer an empty pointer just for a null database, which has returned above, so
  // `current` can be dereferenced.
  QeResBufPtr current = get(db);
  // Comes before the check, so a value equal to the current one passes even when the store would
  // refuse it: FRAME set to 3 while it is 3 returns here.
  if (sameValue(s.kind, db, value, current.get())) return;
  const QeString key(name);
  if (s.check) s.check(db, value);
  // Announced around the store even where the store's own header setter
  // announces the variable again: a refusal inside the store comes after
  // the will-change side, with no changed side.
  qedbFireHeaderSysVarWillChange(db, key);
  // The last argument tells the two sides apart: false before the store, true after it.
  qedbFireSysVarEvent(db, key, false);
  s.store(db, value);
  qedbFireHeaderSysVarChanged(db, key);
  qedbFireSysVarEvent(db, key, true);
}

// Makes setNAME from the getter of the same name. The empty u"" joined to the stringized name
// gives a UTF-16 literal. The getter, KIND and STORE must agree on the buffer's type, or the
// comparison and the store read different values.
#define QE_COMPUTED_SET(NAME, KIND, CHECK, STORE)                                               \
  void set##NAME(QeDbDatabase* db, const QeResBuf* value) {                                   \
    static constexpr Settable kSettable{Kind::KIND, CHECK, STORE};                              \
    setComputed(db, value, u"" #NAME, &get##NAME, kSettable);                                   \
  }
// A layout is given by name or by id; any other value is no input, refused
// before it is compared with the current one.
void setCTAB(QeDbDatabase* db, const QeResBuf* value) {
  // A null value is left to setComputed, which has the error for it.
  if (value) {
    const DxfValueType type = groupCodeValueType(value->restype());
    const bool named = type == DxfValueType::Name || type == DxfValueType::String;
    // A range over the enumerators, so it depends on the id kinds standing together in
    // DxfValueType, from Handle to HardOwnershipId.
    const bool byId = type >= DxfValueType::Handle && type <= DxfValueType::HardOwnershipId;
    if (!named && !byId) throw QeError(eQeInvalidInput);
  }
  static constexpr Settable kSettable{Kind::kId, &checkCTAB, &storeCTAB};
  setComputed(db, value, u"CTAB", &getCTAB, kSettable);
}
// Lines with a null check have any range test inside their store. Where the store has none, as for
// SNAPISOPAIR, the value goes to the viewport as given.
QE_COMPUTED_SET(CPLOTSTYLE, kText, nullptr, &storeCPLOTSTYLE)
QE_COMPUTED_SET(CVPORT, kInt16, nullptr, &storeCVPORT)
QE_COMPUTED_SET(INSBASE, kPoint3d, nullptr, &storeINSBASE)
QE_COMPUTED_SET(LIMCHECK, kBool, nullptr, &storeLIMCHECK)
QE_COMPUTED_SET(LIMMIN, kPoint, nullptr, &storeLIMMIN)
QE_COMPUTED_SET(LIMMAX, kPoint, nullptr, &storeLIMMAX)
QE_COMPUTED_SET(DIMUNIT, kInt16, nullptr, &storeDIMUNIT)
QE_COMPUTED_SET(TEXTSTYLE, kId, &checkTEXTSTYLE, &storeTEXTSTYLE)
QE_COMPUTED_SET(TEXTSIZE, kReal, nullptr, &storeTEXTSIZE)
QE_COMPUTED_SET(FRAME, kInt16, nullptr, &storeFRAME)
QE_COMPUTED_SET(PDFFRAME, kInt16, nullptr, storePDFFRAME)
QE_COMPUTED_SET(XCLIPFRAME, kInt16, nullptr, storeXCLIPFRAME)
QE_COMPUTED_SET(DWFFRAME, kInt8, nullptr, storeDWFFRAME)
QE_COMPUTED_SET(DGNFRAME, kInt8, nullptr, storeDGNFRAME)
QE_COMPUTED_SET(IMAGEFRAME, kInt16, nullptr, &storeIMAGEFRAME)
QE_COMPUTED_SET(OLEFRAME, kInt8, nullptr, &storeOLEFRAME)
QE_COMPUTED_SET(WIPEOUTFRAME, kInt16, nullptr, &storeWIPEOUTFRAME)
QE_COMPUTED_SET(POINTCLOUDCLIPFRAME, kInt16, nullptr, storePOINTCLOUDCLIPFRAME)
QE_COMPUTED_SET(ELEVATION, kReal, nullptr, &storeELEVATION)
QE_COMPUTED_SET(GRIDMODE, kBool, nullptr, &storeGRIDMODE)
QE_COMPUTED_SET(GRIDUNIT, kPoint, nullptr, &storeGRIDUNIT)
QE_COMPUTED_SET(GRIDDISPLAY, kInt16, nullptr, &storeGRIDDISPLAY)
QE_COMPUTED_SET(GRIDMAJOR, kInt16, nullptr, &storeGRIDMAJOR)
QE_COMPUTED_SET(SNAPANG, kReal, nullptr, &storeSNAPANG)
QE_COMPUTED_SET(SNAPBASE, kPoint, nullptr, &storeSNAPBASE)
QE_COMPUTED_SET(SNAPISOPAIR, kInt16, nullptr, &storeSNAPISOPAIR)
QE_COMPUTED_SET(SNAPMODE, kBool, nullptr, &storeSNAPMODE)
QE_COMPUTED_SET(SNAPSTYL, kBool, nullptr, &storeSNAPSTYL)
QE_COMPUTED_SET(SNAPUNIT, kPoint, nullptr, &storeSNAPUNIT)
QE_COMPUTED_SET(UCSFOLLOW, kBool, nullptr, &storeUCSFOLLOW)
QE_COMPUTED_SET(UCSICON, kInt16, nullptr, &storeUCSICON)
QE_COMPUTED_SET(UCSVP, kBool, nullptr, &storeUCSVP)
QE_COMPUTED_SET(PERSPECTIVE, kBool, nullptr, &storePERSPECTIVE)
#undef QE_COMPUTED_SET

#define QE_RO(NAME) {u"" #NAME, &get##NAME, nullptr, nullptr}
#define QE_RW(NAME) {u"" #NAME, &get##NAME, &set##NAME, nullptr}
const QeSysVarRow kRows[] = {
    {u"CTAB", &getCTAB, &setCTAB, &convertCTAB},
    QE_RW(CPLOTSTYLE),
    QE_RW(CVPORT),
    QE_RO(DWGNAME),
    QE_RO(DWGPREFIX),
    QE_RO(DWGTITLED),
    QE_RO(EXTMAX),
    QE_RO(EXTMIN),
    QE_RW(INSBASE),
    QE_RW(LIMCHECK),
    QE_RW(LIMMAX),
    QE_RW(LIMMIN),
    {u"SYSCODEPAGE", &getSYSCODEPAGE, nullptr, &qedbConvertCodePage},
    {u"UCSNAME", &getUCSNAME, nullptr, &convertUCSNAME},
    QE_RO(UCSORG),
    QE_RO(UCSXDIR),
    QE_RO(UCSYDIR),
    QE_RO(WORLDUCS),
    QE_RO(LOGINNAME),
    QE_RO(DATE),
    QE_RO(CDATE),
    QE_RW(DIMUNIT),
    QE_RW(FRAME),
    QE_RW(PDFFRAME),
    QE_RW(XCLIPFRAME),
    QE_RW(DWFFRAME),
    QE_RW(DGNFRAME),
    QE_RW(IMAGEFRAME),
    QE_RW(OLEFRAME),
    QE_RW(WIPEOUTFRAME),
    QE_RW(POINTCLOUDCLIPFRAME),
    {u"TEXTSTYLE", &getTEXTSTYLE, &setTEXTSTYLE, &qedbConvertTextStyleName},
    QE_RW(TEXTSIZE),
    QE_RO(BACKZ),
    QE_RW(ELEVATION),
    QE_RO(FRONTZ),
    QE_RW(GRIDDISPLAY),
    QE_RW(GRIDMAJOR),
    QE_RW(GRIDMODE),
    QE_RW(GRIDUNIT),
    QE_RO(LENSLENGTH),
    QE_RW(PERSPECTIVE),
    QE_RW(SNAPANG),
    QE_RW(SNAPBASE),
    QE_RW(SNAPISOPAIR),
    QE_RW(SNAPMODE),
    QE_RW(SNAPSTYL),
    QE_RW(SNAPUNIT),
    QE_RO(TARGET),
    QE_RW(UCSFOLLOW),
    QE_RW(UCSICON),
    QE_RW(UCSVP),
    QE_RO(VIEWCTR),
    QE_RO(VIEWDIR),
    QE_RO(VIEWMODE),
    QE_RO(VIEWSIZE),
    QE_RO(VIEWTWIST),
};
#undef QE_RO
#undef QE_RW

}  // namespace

// Counts the rows of the table, so it follows when a variable is added there.
int qedbComputedSysVarCount() { return static_cast<int>(std::size(kRows)); }

void qedbRegisterComputedSysVars() {
  // One entry object per row, sized from the same table. They are static, so they outlive this
  // call and are the same objects on each call.
  static QeStaticRxObject<QeSysVarInfo> entries[std::size(kRows)];
  qedbRegisterSysVarRows(kRows, entries, std::size(kRows));
}
