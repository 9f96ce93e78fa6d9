/*
 * Stores a data link in DWG and DXF through two separate step lists, as the formats differ in
 * layout. DWG goes by position, with hooks for the time stamp and for the lists at the end. In
 * DXF, the start hook prepares the walk's state, groups fill it or the object, and the finish hook
 * turns the eight gathered time values into the stamp. The custom-data bit in the options ties
 * both together: it decides whether the custom items are written, and in DXF the block itself sets
 * it on reading.
 */
#include "database/text/tables/QeDbDataLink.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeDataLink() {
  QeSmartPtr<QeDbDataLink> link = QeObjectWithImpl<QeDbDataLink, QeDbDataLinkImpl>::createInstance();
  return QeRxObjectPtr(link.get());
}

QeDbDataLinkImpl* implOf(const QeDbObject* o) { return static_cast<const QeDbDataLink*>(o)->linkImpl(); }

// The default time stamp: 1 January 1990, midnight.
constexpr std::int16_t kDefaultParts[8] = {1990, 1, 1, 0, 0, 0, 0, 0};

// The time stamp's eight values as a DXF record gives them (170-177).
struct TimeParts {
  // The values come one group at a time, but setTimeParts checks and stores them together, so they
  // wait here until the finish hook.
  std::int16_t parts[8];
};

// Starting from the default date lets a record leave out some of the groups: one with just 170 =
// 2020 yields 1 January 2020. Zeros would not do, as month 0 and day 0 are refused by
// setTimeParts.
void startParts(QeDbFieldWalk& walk) {
  TimeParts& t = qefw::state<TimeParts>(walk);
  for (int i = 0; i < 8; ++i) t.parts[i] = static_cast<std::int16_t>(kDefaultParts[i]);
}

const QeDbFieldHook kDwgTimeHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      std::int16_t parts[8];
      // All eight values are taken from the filer before setTimeParts judges them; a value out of
      // range ends the read with eQeOutOfRange.
      for (std::int16_t& part : parts) part = f->rdInt16();
      implOf(o)->setTimeParts(parts);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      std::int16_t parts[8];
      implOf(o)->timeParts(parts);
      for (std::int16_t part : parts) f->wrInt16(part);
    }};

const QeDbFieldHook kDwgListsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbDataLinkImpl* p = implOf(o);
      // The count is checked against the bytes left, at one byte or more per id, before the list
      // is sized from it.
      const int count = qeTableDwgCount(f, 1);
      p->referencedIds.assign(static_cast<std::size_t>(count), QeDbObjectId());
      for (QeDbObjectId& id : p->referencedIds) id = f->rdSoftPointerId();
      p->ownedId = f->rdHardOwnershipId();
      // Depends on the options having been read already, which the order of steps in dwgFieldList
      // ensures. With the bit clear, no custom items are read, just as the writer puts none out.
      if (p->options & QeDataLinkOption::kHasCustomData) qeTableDwgInItems(f, p->customDataItems);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbDataLinkImpl* p = implOf(o);
      f->wrInt32(static_cast<std::int32_t>(p->referencedIds.size()));
      for (const QeDbObjectId& id : p->referencedIds) f->wrSoftPointerId(id);
      f->wrHardOwnershipId(p->ownedId);
      if (p->options & QeDataLinkOption::kHasCustomData) qeTableDwgOutItems(f, p->customDataItems);
    }};

void readDxfGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& walk) {
  QeDbDataLinkImpl* p = implOf(o);
  if (code >= 170 && code <= 177) {
    // The group code gives the place in the array: 170 is the year at index 0, 173 the hour at
    // index 3, 177 the last value at index 7.
    qefw::state<TimeParts>(walk).parts[code - 170] = f->rdInt16();
    return;
  }
  switch (code) {
    // Replaces the whole word, so group 90 has to come before the 305 block; coming later, it
    // would wipe out the custom-data bit set there.
    case 90: p->options = f->rdInt32(); break;
    // The count is read past, since the list grows by one with each 330 group.
    case 94: f->rdInt32(); break;
    case 305:
      if (f->rdStringValue() == QeString(u"CUSTOMDATA")) {
        qeTableDxfInDataMap(f, p->customDataItems);
        // The presence of the block is what turns the bit on, because the writer masks it out of
        // group 90.
        p->options |= QeDataLinkOption::kHasCustomData;
      }
      break;
    case 330: p->referencedIds.push_back(f->rdObjectId()); break;
    default: break;
  }
}

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    startParts(walk);
                                    // Group 330 appends, so ids from an earlier state of the
                                    // object must go first.
                                    implOf(o)->referencedIds.clear();
                                  }};
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                     // Runs after the groups, when the parts are complete; a date
                                     // or time out of range raises eQeOutOfRange here, not at the
                                     // group that brought it.
                                     implOf(o)->setTimeParts(qefw::state<TimeParts>(walk).parts);
                                   }};
const QeDbFieldHook kDxfOptionsHook{nullptr, nullptr, &readDxfGroup,
                                    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                      // The bit is left out of the written number and conveyed by
                                      // the 305 block instead. The object's own options stay as
                                      // they are.
                                      f->wrInt32(90, implOf(o)->options & ~QeDataLinkOption::kHasCustomData);
                                    }};
// The time stamp's eight parts (170 to 177).
struct TimeStamp {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "time stamp";
  // The step is entered under 170; these further codes bring the other seven parts to the same
  // dxfIn, which passes the actual code on to readDxfGroup.
  static constexpr int kMoreCodes[] = {171, 172, 173, 174, 175, 176, 177};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    readDxfGroup(qefwkind::readObject(w), f, code, w);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    std::int16_t parts[8];
    implOf(w.object)->timeParts(parts);
    for (int i = 0; i < 8; ++i) f->wrInt16(170 + i, parts[i]);
  }
};

// The objects referred to: their count (94), then each (330).
struct Objects {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "objects referred to";
  // Lets the ids reach this step as well as the count, so that one step covers both kinds of
  // group.
  static constexpr int kMoreCodes[] = {330};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    readDxfGroup(qefwkind::readObject(w), f, code, w);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbDataLinkImpl* p = implOf(w.object);
    f->wrInt32(94, static_cast<std::int32_t>(p->referencedIds.size()));
    for (const QeDbObjectId& id : p->referencedIds) f->wrObjectId(330, id);
  }
};
const QeDbFieldHook kDxfCustomHook{nullptr, nullptr, &readDxfGroup,
                                   [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                     const QeDbDataLinkImpl* p = implOf(o);
                                     // The bit decides, not the list: items held while it is clear
                                     // are not written, in line with the DWG writer.
                                     if (!(p->options & QeDataLinkOption::kHasCustomData)) return;
                                     f->wrString(305, QeString(u"CUSTOMDATA"));
                                     qeTableDxfOutDataMap(f, p->customDataItems);
                                   }};

#define QEDL_MEMBER(member) QEFW_MEMBER(QeDbDataLink, linkImpl, member)

}  // namespace

// Gives a new link a valid stamp, 1 January 1990 at midnight, so it can be written without one
// being set.
QeDbDataLinkImpl::QeDbDataLinkImpl() { setTimeParts(kDefaultParts); }

// Erases the object when the target version cannot keep it. Up to kAC1009 that is unconditional;
// above that and up to kAC1014 it survives only if saveArg is 0 and the database has round-trip
// saving on; later versions leave it alone.
void QeDbDataLinkImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if (version <= QeDbVersion::kAC1009 || (version <= QeDbVersion::kAC1014 && (saveArg != 0 || !qedbSaveRoundTrip(object->database()))))
    object->erase(true);
}

// Fills the order both formats store: year, month, day, hour, minute, second, millisecond, then a
// constant 0. The caller's array must have room for eight values.
void QeDbDataLinkImpl::timeParts(std::int16_t parts[8]) const {
  short month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  timeStamp.getDate(month, day, year);
  timeStamp.getTime(hour, minute, second, millisecond);
  const std::int16_t out[8] = {year, month, day, hour, minute, second, millisecond, 0};
  std::copy(std::begin(out), std::end(out), parts);
}

void QeDbDataLinkImpl::setTimeParts(const std::int16_t parts[8]) {
  const auto within = [](std::int16_t value, int low, int high) { return value >= low && value <= high; };
  // Everything is checked before either setter runs, so a refused set leaves the old stamp whole.
  // The eighth value is neither checked nor kept; timeParts gives 0 in its place.
  if (!within(parts[1], 1, 12) || !within(parts[2], 1, 31) || parts[0] < 1 || !within(parts[3], 0, 23) ||
      !within(parts[4], 0, 59) || !within(parts[5], 0, 59) || !within(parts[6], 0, 999))
    throw QeError(eQeOutOfRange);
  // The stored order starts with the year, while setDate takes month, day, year, hence the indexes
  // 1, 2, 0.
  timeStamp.setDate(parts[1], parts[2], parts[0]);
  timeStamp.setTime(parts[3], parts[4], parts[5], parts[6]);
}

QEDB_DEFINE_MEMBERS(QeDbDataLink, QeDbObject, u"AcDbDataLink", makeDataLink)

QeDbDataLink::QeDbDataLink(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbDataLink::~QeDbDataLink() = default;

QeSmartPtr<QeDbDataLink> QeDbDataLink::createObject() { return qedbCreateObject<QeDbDataLink>(); }

const QeDbFieldStepList& QeDbDataLink::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // DWG values carry no group codes, so the order of these steps is the file layout and moving one
  // breaks reading of existing data. The options must also stay ahead of the last hook, which
  // tests them.
  static const QeDbFieldStep steps[] = {
      qefw::value("adapter", T::kString, K::kTV, -1, QEDL_MEMBER(adapterId)),
      qefw::value("description", T::kString, K::kTV, -1, QEDL_MEMBER(description)),
      qefw::value("tool tip", T::kString, K::kTV, -1, QEDL_MEMBER(toolTip)),
      qefw::value("connection", T::kString, K::kTV, -1, QEDL_MEMBER(connectionString)),
      qefw::value("options", T::kInt32, K::kBL, -1, QEDL_MEMBER(options)),
      qefw::value("stored value 1", T::kInt32, K::kBL, -1, QEDL_MEMBER(storedValue1)),
      qefw::value("stored value 2", T::kInt32, K::kBL, -1, QEDL_MEMBER(storedValue2)),
      qefw::hook("time stamp", kDwgTimeHook),
      qefw::value("stored value 3", T::kInt32, K::kBL, -1, QEDL_MEMBER(storedValue3)),
      qefw::value("stored text", T::kString, K::kTV, -1, QEDL_MEMBER(storedText)),
      qefw::hook("objects and custom data", kDwgListsHook),
  };
  static const QeDbFieldStepList list{"AcDbDataLink", steps};
  return list;
}

const QeDbFieldStepList& QeDbDataLink::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The start and finish hooks must enclose the other steps: the first sets the default time parts
  // and clears the ids, the last stores the stamp. The options step likewise stands before the
  // custom data step.
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbDataLink"),
      qefw::start("time stamp", kDxfStartHook),
      qefw::value("adapter", T::kString, K::kNone, 1, QEDL_MEMBER(adapterId)),
      qefw::value("description", T::kString, K::kNone, 300, QEDL_MEMBER(description)),
      qefw::value("tool tip", T::kString, K::kNone, 301, QEDL_MEMBER(toolTip)),
      qefw::value("connection", T::kString, K::kNone, 302, QEDL_MEMBER(connectionString)),
      qefw::hook("options", kDxfOptionsHook, 90),
      qefw::value("stored value 1", T::kInt32, K::kNone, 91, QEDL_MEMBER(storedValue1)),
      qefw::value("stored value 2", T::kInt32, K::kNone, 92, QEDL_MEMBER(storedValue2)),
      qefw::ofObject<TimeStamp>("time stamp", 170),
      qefw::value("stored value 3", T::kInt32, K::kNone, 93, QEDL_MEMBER(storedValue3)),
      qefw::value("stored text", T::kString, K::kNone, 304, QEDL_MEMBER(storedText)),
      qefw::ofObject<Objects>("objects", 94),
      qefw::value("owned object", T::kId, K::kNone, 360, QEDL_MEMBER(ownedId)),
      qefw::hook("custom data", kDxfCustomHook, 305),
      qefw::finish("time stamp", kDxfFinishHook),
  };
  static const QeDbFieldStepList list{"DATALINK", steps};
  return list;
}

void QeDbDataLink::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The base class data lies first in the record, as writeDwgFields puts it there, so it has to be
  // read before the link's own steps.
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbDataLink::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbDataLink::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A non-zero result from the base class is handed back at once, before any step of the link has
  // run, so the link's own members keep their values.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbDataLink::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}
