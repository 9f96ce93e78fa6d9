#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "kernel/QeError.h"

namespace {

QeRxObjectPtr makeMLeaderContextData() {
  return QeRxObjectPtr(
      QeObjectWithImpl<QeDbMLeaderObjectContextData, QeDbMLeaderObjectContextDataImpl>::createInstance());
}

QeDbMLeaderAnnotContextImpl& recordOf(const QeDbObject* o) {
  return *static_cast<const QeDbMLeaderObjectContextData*>(o)->mleaderImpl()->m_record;
}

const QeDbFieldHook kDwgRecordHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { recordOf(o).dwgIn(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { recordOf(o).dwgOut(f); }};

// The record's first group begins it; it reads up to the end of the data.
const QeDbFieldHook kDxfRecordHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      f->pushBackItem();
      recordOf(o).dxfIn(f, true);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { recordOf(o).dxfOut(f, true); }};

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbMLeaderObjectContextData, QeDbAnnotScaleObjectContextData,
                        u"AcDbMLeaderObjectContextData", makeMLeaderContextData, 27, 0, 0x481,
                        u"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", u"ObjectDBX Classes", 0x80)

QeDbMLeaderObjectContextDataImpl::QeDbMLeaderObjectContextDataImpl()
    : m_record(std::make_unique<QeDbMLeaderAnnotContextImpl>()) {}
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
  checkOpenForWrite();
  *mleaderImpl()->m_record = other.record();
}

const QeDbFieldList* QeDbMLeaderObjectContextData::ownDwgFields() const {
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDwgFields()),
      qefw::hook("context record", kDwgRecordHook),
  };
  static const QeDbFieldList list{"AcDbMLeaderObjectContextData", steps};
  return &list;
}

const QeDbFieldList* QeDbMLeaderObjectContextData::ownDxfFields() const {
  static const QeDbFieldStep steps[] = {
      qefw::part(frameDxfFields()),
      qefw::hook("context record", kDxfRecordHook, 40),
  };
  static const QeDbFieldList list{"AcDbMLeaderObjectContextData", steps};
  return &list;
}

void qedbMLeaderContextDataInitClasses() { QeDbMLeaderObjectContextData::rxInit(); }
void qedbMLeaderContextDataUninitClasses() { QeDbMLeaderObjectContextData::rxUninit(); }
