// The application variables a database keeps in memory only (USERS1..5,
// BINDTYPE) and the read-only ones computed from it (TDCREATE, TDUPDATE,
// UNDOMARKS), by name.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarInfo.h"
#include "kernel/QeError.h"
#include "kernel/QeTimeStamp.h"

// The setters below call this twice, with false before the value is stored and with true after, so
// a listener can read the old value on the first call and the new one on the second. Without an
// event service nothing is fired and the assignment still goes through.
void qedbFireSysVarEvent(QeDbDatabase* db, const QeString& name, bool changed) {
  QeRxObjectPtr holder;
  if (QeRxEventImpl* events = qedbEventServiceImpl(holder)) {
    if (changed)
      events->fireSysVarChanged(db, name);
    else
      events->fireSysVarWillChange(db, name);
  }
}

namespace {

// A local time stamp of the database as a fractional Julian date.
QeResBufPtr julianDate(const QeTimeStamp& stamp) { return QeResBuf::newDouble(QeResBufCode::kDouble, stamp.toDouble()); }

QeResBufPtr getTDCREATE(const QeDbDatabase* db) { return db ? julianDate(db->getTDCREATE()) : QeResBufPtr(); }
QeResBufPtr getTDUPDATE(const QeDbDatabase* db) { return db ? julianDate(db->getTDUPDATE()) : QeResBufPtr(); }
// The count stays 0 while the database is loading and when the undo filer is null or of another
// class, since dynamic_cast gives null for both.
QeResBufPtr getUNDOMARKS(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  std::int32_t marks = 0;
  if (!db->isBeingLoaded()) {
    const QeDbUndoFiler* filer = db->undoFiler();
    if (const auto* undo = dynamic_cast<const QeDbUndoFilerImpl*>(filer))
      marks = undo->undoMarkCount(db->undoGroupFlag());
  }
  return QeResBuf::newInt32(QeResBufCode::kInt32, marks);
}

template <int Which>
QeResBufPtr getUSERS(const QeDbDatabase* db) {
  return db ? QeResBuf::newString(QeResBufCode::kString, db->getUSERS(Which)) : QeResBufPtr();
}
// The write check and the undo record come before the announcement. The
// text is read before anything else, so a buffer of another kind leaves no
// undo record and no will-change without its changed.
template <int Which>
void setUSERS(QeDbDatabase* db, const QeResBuf* value) {
  if (!db) return;
  if (!value) throw QeError_InvalidResBuf();
  // A null database is ignored, but a null value throws.
  const QeString text = value->getString();
  // For USERS3 the character is u'0' + 3 = u'3', so the name is "*USERS3". Each instantiation has
  // its own static, built on first use.
  static const QeString event = QeString(u"*USERS") + QeString(static_cast<char16_t>(u'0' + Which), 1);
  // USERS1 to USERS5 record 268 to 272, and BINDTYPE follows with 273. A sixth string would
  // collide with it.
  qedbRecordAppVarChange(db, static_cast<std::int16_t>(267 + Which));
  qedbFireSysVarEvent(db, event, false);
  // Which counts from 1 and the array from 0, so USERS1 is in slot 0.
  QeDbDatabaseImpl::getImpl(db)->m_header.m_USERS[Which - 1] = text;
  qedbFireSysVarEvent(db, event, true);
}

QeResBufPtr getBINDTYPE(const QeDbDatabase* db) {
  return db ? QeResBuf::newInt16(QeResBufCode::kInt16, db->getBINDTYPE()) : QeResBufPtr();
}
void setBINDTYPE(QeDbDatabase* db, const QeResBuf* value) {
  if (!db) return;
  if (!value) throw QeError_InvalidResBuf();
  const QeString name(u"BINDTYPE");
  // Reading and checking the value come first, so if either throws, nothing has been recorded,
  // announced or stored.
  const std::int16_t v = qedbCheckInt16Range(name, value->getInt16(), 0, 1);
  qedbRecordAppVarChange(db, 273);
  qedbFireSysVarEvent(db, name, false);
  QeDbDatabaseImpl::getImpl(db)->m_header.m_BINDTYPE = v;
  qedbFireSysVarEvent(db, name, true);
}

// The template argument must agree with the digit in the name, because it selects the header slot,
// the undo number and the event name. The three computed variables have no setter.
constexpr QeSysVarRow kRows[] = {
    {u"TDCREATE", &getTDCREATE, nullptr, nullptr},      {u"TDUPDATE", &getTDUPDATE, nullptr, nullptr},
    {u"UNDOMARKS", &getUNDOMARKS, nullptr, nullptr},    {u"USERS1", &getUSERS<1>, &setUSERS<1>, nullptr},
    {u"USERS2", &getUSERS<2>, &setUSERS<2>, nullptr},   {u"USERS3", &getUSERS<3>, &setUSERS<3>, nullptr},
    {u"USERS4", &getUSERS<4>, &setUSERS<4>, nullptr},   {u"USERS5", &getUSERS<5>, &setUSERS<5>, nullptr},
    {u"BINDTYPE", &getBINDTYPE, &setBINDTYPE, nullptr},
};

}  // namespace

void qedbRegisterDatabaseAppSysVars() {
  // Static storage keeps the entries alive after the call, and the size follows kRows, so a new
  // row needs no change here.
  static QeStaticRxObject<QeSysVarInfo> entries[std::size(kRows)];
  qedbRegisterSysVarRows(kRows, entries, std::size(kRows));
}

namespace {
QeTimeStamp localStamp(QeTimeStamp stamp) {
  try {
    stamp.universalToLocal();
  } catch (const QeError& error) {
    // A stamp that cannot be shifted to local time is still returned, so reading the variable does
    // not fail on it; other errors pass through.
    if (error.code() != eQeOutOfRange) throw;
  }
  return stamp;
}
}  // namespace

QeTimeStamp QeDbDatabase::getTDCREATE() const { return localStamp(getTDUCREATE()); }
QeTimeStamp QeDbDatabase::getTDUPDATE() const { return localStamp(getTDUUPDATE()); }
