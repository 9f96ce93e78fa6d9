/*
 * Files the VL object's text and values through static field lists, one for DWG and one for DXF,
 * whose hooks do the reading and writing. Every field method checks the open state, lets the base
 * class handle its part and then walks the list. The DWG form is one block read by a single hook,
 * while DXF spreads the same data over group codes that arrive one at a time. The link-table
 * record adds no fields and is only registered here.
 */
#include "database/entities/objects/QeDbAppObjects.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeError.h"

namespace {

// The value of a group whose code is read already.
void skipValue(QeDbDxfFiler* f) {
  // With the code put back, readRb takes code and value together as one item, whatever type the
  // value has.
  f->pushBackItem();
  f->readRb();
}

// Written ahead of the data in both formats. The DWG reader steps over it without comparing it,
// and the DXF list skips its group.
constexpr std::int32_t kVLMarker = -64512;
constexpr std::uint8_t kIdValue = 1;
constexpr std::uint8_t kRealValue = 2;

// The cast is unchecked, so the hooks may run on a QeVLObject only. The data comes back writable
// even from a const object, so the write hooks hold it through a const pointer.
QeVLObjectImpl* vlOf(const QeDbObject* o) { return static_cast<const QeVLObject*>(o)->vlImpl(); }

}  // namespace

// The record without fields gets the plain QeDbObjectImpl. The VL object must be made with
// QeVLObjectImpl, because vlImpl casts to it unchecked.
QEDB_DEFINE_MEMBERS(CAseDLPNTableRecord, QeDbObject, u"CAseDLPNTableRecord", (qedbMakeWithImpl<CAseDLPNTableRecord, QeDbObjectImpl>))
QEDB_DEFINE_MEMBERS(QeVLObject, QeDbObject, u"vlo_VL", (qedbMakeWithImpl<QeVLObject, QeVLObjectImpl>))

CAseDLPNTableRecord::CAseDLPNTableRecord(QeDbObjectImpl* impl) : QeDbObject(impl) {}
CAseDLPNTableRecord::~CAseDLPNTableRecord() = default;
QeSmartPtr<CAseDLPNTableRecord> CAseDLPNTableRecord::createObject() { return qedbCreateObject<CAseDLPNTableRecord>(); }

QeVLObject::QeVLObject(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeVLObject::~QeVLObject() = default;
QeSmartPtr<QeVLObject> QeVLObject::createObject() { return qedbCreateObject<QeVLObject>(); }

// The reference leads into the object's own string, so a later read of the fields changes what it
// shows.
const std::string& QeVLObject::text() const {
  checkOpenForRead();
  return vlImpl()->m_text;
}

const std::vector<QeVLValue>& QeVLObject::values() const {
  checkOpenForRead();
  return vlImpl()->m_values;
}

namespace {

// Nothing follows a zero text length, whatever values the object holds.
const QeDbFieldHook kDwgBodyHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeVLObjectImpl* vl = vlOf(o);
      vl->m_text.clear();
      vl->m_values.clear();
      f->rdInt32();  // the marker
      const std::int32_t rawLength = f->rdInt32();
      if (rawLength == 0) return;
      // The length comes before the values, but the text itself after them. Its bytes are set
      // aside here, so that the values are measured only against what the text leaves over.
      const int length = qedbFieldCheckedCount(rawLength, f->bytesRemaining(), 1);
      // A value takes its type byte and at least one more.
      const int count = qedbFieldCheckedCount(f->rdInt32(), f->bytesRemaining() - length, 2);
      // Memory is asked for only after the count was checked, so a damaged count cannot demand a
      // huge block.
      vl->m_values.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        QeVLValue value;
        switch (f->rdUInt8()) {
          case kIdValue:
            value.isId = true;
            value.id = f->rdHardPointerId();
            break;
          case kRealValue: value.real = f->rdDouble(); break;
          // The size of an unknown kind of value cannot be told, so neither the values behind it
          // nor the text could be found.
          default: throw QeError(eQeMakeMeProxy);
        }
        vl->m_values.push_back(value);
      }
      // The string gets its full size first, because rdBytes fills it in place.
      vl->m_text.resize(static_cast<std::size_t>(length));
      f->rdBytes(vl->m_text.data(), static_cast<std::uint32_t>(length));
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeVLObjectImpl* vl = vlOf(o);
      // The order must match the reader's. The text "abc" with the single real 2.5 gives the
      // marker, 3, 1, the type byte 2, the real and then the three text bytes.
      f->wrInt32(kVLMarker);
      f->wrInt32(static_cast<std::int32_t>(vl->m_text.size()));
      if (vl->m_text.empty()) return;
      f->wrInt32(static_cast<std::int32_t>(vl->m_values.size()));
      for (const QeVLValue& value : vl->m_values) {
        if (value.isId) {
          f->wrUInt8(kIdValue);
          f->wrHardPointerId(value.id);
        } else {
          f->wrUInt8(kRealValue);
          f->wrDouble(value.real);
        }
      }
      f->wrBytes(vl->m_text.data(), static_cast<std::uint32_t>(vl->m_text.size()));
    }};

// 40 and 340 append values in their order, 300 is the text; the counts in
// 91 and 92 are not trusted.
const QeDbFieldHook kDxfValueHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
      QeVLObjectImpl* vl = vlOf(o);
      QeVLValue value;
      switch (code) {
        case 40: value.real = f->rdDouble(); break;
        case 340:
          value.isId = true;
          value.id = f->rdObjectId();
          break;
        // Text and unknown groups return from inside the switch, since the append after it is for
        // values alone.
        case 300: vl->m_text = f->rdStringValue().toUtf8(); return;
        default: skipValue(f); return;
      }
      vl->m_values.push_back(value);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeVLObjectImpl* vl = vlOf(o);
      f->wrInt32(90, kVLMarker);
      // The length counts bytes of the UTF-8 text, so a character that takes two bytes counts as
      // 2.
      f->wrInt32(91, static_cast<std::int32_t>(vl->m_text.size()));
      // An empty text ends the output after 90 and 91; the values are left out, as in DWG.
      if (vl->m_text.empty()) return;
      f->wrInt32(92, static_cast<std::int32_t>(vl->m_values.size()));
      for (const QeVLValue& value : vl->m_values) {
        if (value.isId)
          f->wrObjectId(340, value.id);
        else
          f->wrDouble(40, value.real);
      }
      f->wrString(300, QeString::fromUtf8(vl->m_text.c_str()));
    }};

// Groups 40 and 340 append, so without this step reading into a filled object would add to its old
// values.
const QeDbFieldHook kDxfClearHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  vlOf(o)->m_text.clear();
  vlOf(o)->m_values.clear();
}};

void skipGroup(QeDbObject*, QeDbDxfFiler* f, int) { skipValue(f); }

}  // namespace

// One hook covers everything, because the text length read at the start is needed again at the
// end, behind the values.
const QeDbFieldStepList& QeVLObject::dwgFieldList() {
  static const QeDbFieldStep steps[] = {qefw::hook("text and values", kDwgBodyHook)};
  static const QeDbFieldStepList list{"vlo_VL", steps};
  return list;
}

// One hook serves 40, 340 and 300 and tells them apart by the code it is handed.
const QeDbFieldStepList& QeVLObject::dxfFieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"vlo_VL"),
      qefw::start("cleared", kDxfClearHook),
      qefw::hook("values", kDxfValueHook, 40),
      qefw::hook("ids", kDxfValueHook, 340),
      qefw::hook("text", kDxfValueHook, 300),
      qefw::skip(90),
      qefw::skip(91),
      qefw::skip(92),
  };
  static const QeDbFieldStepList list{"VLO-VL", steps, skipGroup};
  return list;
}

// The base class's data precedes the object's own in the stream, so reader and writer must both
// call the base first.
void QeVLObject::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeVLObject::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeVLObject::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A base-class error goes back unchanged, before the text and values are touched.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  return qedbFieldsReadDxf(dxfFieldList(), this, filer) ? 0 : eQeBadDxfSequence;
}

void QeVLObject::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// The descriptor of QeVLObject stands for both classes, so they must be registered and dropped
// together. A second call does nothing.
void qedbAppObjectsInitClasses() {
  if (QeVLObject::desc()) return;
  CAseDLPNTableRecord::rxInit();
  QeVLObject::rxInit();
}

void qedbAppObjectsUninitClasses() {
  if (!QeVLObject::desc()) return;
  QeVLObject::rxUninit();
  CAseDLPNTableRecord::rxUninit();
}
