/*
 * Stores a multileader's annotation record for one scale and files it behind the frame shared by
 * all context data. The record reads and writes itself; the hooks here place it in the step lists
 * and choose its layout from the target version and SAVEFIDELITY. Reading and writing walk the
 * same lists, so the frame comes before the record in both directions.
 */
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "kernel/QeError.h"

namespace {

QeRxObjectPtr makeMLeaderContextData() {
  return QeRxObjectPtr(
      QeObjectWithImpl<QeDbMLeaderObjectContextData, QeDbMLeaderObjectContextDataImpl>::createInstance());
}

// Files after AC1021 take the newer layout; so does every file saved with
// SAVEFIDELITY 0.
bool newerLayout(const QeDbFiler* f) {
  return f->dwgVersion() > QeDbVersion::kAC1021 || qedbannot::saveFidelity(f->database()) == 0;
}

// The cast is unchecked, so this serves only steps in this class's own lists. The record is held
// by pointer, which lets a const object give a changeable reference.
QeDbMLeaderAnnotContextImpl& recordOf(const QeDbObject* o) {
  return *static_cast<const QeDbMLeaderObjectContextData*>(o)->mleaderImpl()->m_record;
}

const QeDbFieldHook kDwgRecordHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { recordOf(o).dwgIn(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { recordOf(o).dwgOut(f, newerLayout(f)); }};

// The record's first group begins it; it reads up to the end of the data.
const QeDbFieldHook kDxfRecordHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      // The walk has already taken the group code that led here. It is put back so that the record
      // sees its own first group.
      f->pushBackItem();
      recordOf(o).dxfIn(f, true);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { recordOf(o).dxfOut(f, true, newerLayout(f)); }};

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbMLeaderObjectContextData, QeDbAnnotScaleObjectContextData, u"AcDbMLeaderObjectContextData", makeMLeaderContextData)

QeDbMLeaderObjectContextDataImpl::QeDbMLeaderObjectContextDataImpl()
    : m_record(std::make_unique<QeDbMLeaderAnnotContextImpl>()) {}
// Destroying the unique_ptr needs the record's full type, which is known at this point.
QeDbMLeaderObjectContextDataImpl::~QeDbMLeaderObjectContextDataImpl() = default;

const QeDbMLeaderAnnotContextImpl& QeDbMLeaderObjectContextData::record() const {
  checkOpenForRead();
  return *mleaderImpl()->m_record;
}

QeDbMLeaderAnnotContextImpl& QeDbMLeaderObjectContextData::recordForWrite() {
  checkOpenForWrite();
  return *mleaderImpl()->m_record;
}

void QeDbMLeaderObjectContextData::copyRecordFrom(const QeDbMLeaderObjectContextData& other) {
  // The record is copied by value, so both objects keep a record of their own; the other one must
  // be open for read.
  checkOpenForWrite();
  *mleaderImpl()->m_record = other.record();
}

const QeDbFieldStepList* QeDbMLeaderObjectContextData::ownDwgFields() const {
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDwgFields()),
      qefw::hook("context record", kDwgRecordHook),
  };
  static const QeDbFieldStepList list{"AcDbMLeaderObjectContextData", steps};
  return &list;
}

const QeDbFieldStepList* QeDbMLeaderObjectContextData::ownDxfFields() const {
  // Group 40 is what starts the record, and from there the record consumes the groups itself, so
  // no step can follow it.
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDxfFields()),
      qefw::hook("context record", kDxfRecordHook, 40),
  };
  static const QeDbFieldStepList list{"AcDbMLeaderObjectContextData", steps};
  return &list;
}

void qedbMLeaderContextDataInitClasses() { QeDbMLeaderObjectContextData::rxInit(); }
void qedbMLeaderContextDataUninitClasses() { QeDbMLeaderObjectContextData::rxUninit(); }
