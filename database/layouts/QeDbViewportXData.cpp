// The viewport's older-version forms: the "MVIEW" group of "ACAD" extended
// data that release 14 and older files keep its view in, the clip and view
// lock groups, and the round trip of newer data.

#include <cmath>

#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {

const QeString kAcad(u"ACAD");
const QeString kMview(u"MVIEW");

QeResBufPtr item(int code) { return QeResBuf::newWithRestype(code); }
QeResBufPtr point(int code, const QeGePoint3d& p) { return QeResBuf::newWithPoint3d(code, p); }


// Builds new items one by one, so that cutting the group out of the copy leaves the caller's chain
// as it was.
QeResBufPtr copyChain(const QeResBuf* chain) {
  QeResBufChainBuilder out;
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) {
    QeResBufPtr copy = item(rb->restype());
    copy->assignFrom(rb);
    out.add(copy);
  }
  return out.head;
}

// The items 2..29 of the group (from "MVIEW" to the hidden-lines flag).
void addMviewBody(QeResBufChainBuilder& out, const QeDbViewportImpl* v) {
  // Counting the 1001 "ACAD" item as 1, "MVIEW" is item 2, the brace 3, the 1070 after it 4, the
  // target 5 and the direction 6. Seven reals then end at 13, eight integers at 21, seven reals at
  // 28, and the hidden-lines flag is 29. readMview expects this order and applyDirect uses these
  // counts, so an item added or moved here must be matched in both.
  const std::uint32_t s = v->statusFlags;
  out.add(QeResBuf::newString(1000, kMview));
  out.add(QeResBuf::newString(1002, QeString(u"{")));
  // readMview insists on a 1070 item in this place but ignores its value.
  out.add(QeResBuf::newInt16(1070, 16));
  out.add(point(1010, v->viewTarget));
  out.add(point(1010, QeGePoint3d(v->viewDirection.x, v->viewDirection.y, v->viewDirection.z)));
  for (double d : {v->twistAngle, v->viewHeight, v->viewCenter.x, v->viewCenter.y, v->lensLength,
                   v->frontClipDistance, v->backClipDistance})
    out.add(QeResBuf::newDouble(1040, d));
  // The low five status bits leave as one number; applyDirect puts them back bit by bit.
  out.add(QeResBuf::newInt16(1070, static_cast<std::int16_t>(s & 0x1F)));
  out.add(QeResBuf::newInt16(1070, v->circleSides));
  out.add(QeResBuf::newInt16(1070, (s & QeVpStatus::kFastZoom) ? 1 : 0));
  // Bit 1 is the icon's visibility and bit 2 its place at the origin, so an icon shown at the
  // origin gives 3.
  out.add(QeResBuf::newInt16(1070, static_cast<std::int16_t>(((s & QeVpStatus::kUcsIconVisible) ? 1 : 0) |
                                                              ((s & QeVpStatus::kUcsIconAtOrigin) ? 2 : 0))));
  out.add(QeResBuf::newInt16(1070, (s & QeVpStatus::kSnap) ? 1 : 0));
  out.add(QeResBuf::newInt16(1070, (s & QeVpStatus::kGrid) ? 1 : 0));
  out.add(QeResBuf::newInt16(1070, (s & QeVpStatus::kIsoSnap) ? 1 : 0));
  out.add(QeResBuf::newInt16(1070, v->snapIsoPair));
  for (double d : {v->snapAngle, v->snapBasePoint.x, v->snapBasePoint.y, v->snapIncrement.x, v->snapIncrement.y,
                   v->gridIncrement.x, v->gridIncrement.y})
    out.add(QeResBuf::newDouble(1040, d));
  out.add(QeResBuf::newInt16(1070, (s & QeVpStatus::kHideLines) ? 1 : 0));
}

// Layer items: names, or handles when asked.
void addFrozenItems(QeResBufChainBuilder& out, const std::vector<QeDbObjectId>& ids, bool layerHandles) {
  out.add(QeResBuf::newString(1002, QeString(u"{")));
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr opened = qedbTablesOpen(id, QeDb::kForRead, false);
    auto* layer = dynamic_cast<QeDbLayerTableRecord*>(opened.get());
    // An id that no longer opens as a layer is left out, so the list can be shorter than `ids`.
    if (!layer) continue;
    QeResBufPtr rb = item(1003);
    if (layerHandles)
      rb->setHandle(id.handle());
    else
      rb->setString(layer->getName());
    out.add(rb);
  }
  // The first brace closes the layer list and the second the one addMviewBody opened, so this must
  // directly follow that call. Without layers the tail is "{", "}", "}".
  out.add(QeResBuf::newString(1002, QeString(u"}")));
  out.add(QeResBuf::newString(1002, QeString(u"}")));
}

// A reader of the group's items in their fixed order; a missing item or
// another code is malformed data.
class MviewReader {
public:
  // The cursor is a bare pointer that owns nothing: the chain has to outlive the reader and must
  // not be cut while it is still reading.
  explicit MviewReader(QeResBuf* after) : m_cursor(after) {}
  QeResBuf* next(int code) {
    if (!m_cursor || m_cursor->restype() != code) throw QeError_InvalidResBuf();
    QeResBuf* rb = m_cursor;
    m_cursor = m_cursor->nextPtr();
    return rb;
  }
  double real() { return next(1040)->getDouble(); }
  std::int16_t integer() { return next(1070)->getInt16(); }
  QeResBuf* peek() const { return m_cursor; }
  // Does not test for the end of the chain, so a caller must first see a non-null peek().
  void skip() { m_cursor = m_cursor->nextPtr(); }

private:
  QeResBuf* m_cursor;
};

// What a reading of the group sets, so that the load pass and the setter
// route the values differently.
struct MviewValues {
  QeGePoint3d target;
  QeGeVector3d direction;
  double twist = 0.0, viewHeight = 0.0, centerX = 0.0, centerY = 0.0, lens = 0.0, front = 0.0, back = 0.0;
  std::int16_t viewMode = 0, circleSides = 0, fastZoom = 0, icon = 0, snap = 0, grid = 0, iso = 0, isoPair = 0;
  double snapAngle = 0.0, snapBaseX = 0.0, snapBaseY = 0.0, snapX = 0.0, snapY = 0.0, gridX = 0.0, gridY = 0.0;
  std::int16_t hidden = 0;
  std::vector<QeString> layers;
  // The item after the group's closing "}".
  QeResBuf* end = nullptr;
};

// Applies the values read so far as they come (values before a fault stay).
using MviewSink = void (*)(QeDbViewportImpl* v, const MviewValues& values, int upTo);

void applyDirect(QeDbViewportImpl* v, const MviewValues& m, int upTo) {
  // `upTo` is the number of the last item read, counted as in addMviewBody. The tests are
  // cumulative: the call with 13 writes the target and direction again with the same values, and
  // then the view block.
  if (upTo >= 6) {
    v->viewTarget = m.target;
    v->viewDirection = m.direction;
  }
  if (upTo >= 13) {
    v->twistAngle = m.twist;
    v->viewHeight = m.viewHeight;
    v->viewCenter = QeGePoint2d(m.centerX, m.centerY);
    v->lensLength = m.lens;
    v->frontClipDistance = m.front;
    v->backClipDistance = m.back;
  }
  if (upTo >= 21) {
    // Bits 0 to 4 are set or cleared one at a time, so the other status bits keep their state. A
    // view mode of 5 sets bits 0 and 2 and clears 1, 3 and 4.
    for (int i = 0; i < 5; ++i) v->setStatusBit(1u << i, (m.viewMode >> i) & 1);
    v->circleSides = m.circleSides;
    v->setStatusBit(QeVpStatus::kFastZoom, m.fastZoom != 0);
    v->setStatusBit(QeVpStatus::kUcsIconVisible, m.icon & 1);
    v->setStatusBit(QeVpStatus::kUcsIconAtOrigin, m.icon & 2);
    v->setStatusBit(QeVpStatus::kSnap, m.snap != 0);
    v->setStatusBit(QeVpStatus::kGrid, m.grid != 0);
    v->setStatusBit(QeVpStatus::kIsoSnap, m.iso != 0);
    v->snapIsoPair = m.isoPair;
  }
  if (upTo >= 29) {
    v->snapAngle = m.snapAngle;
    v->snapBasePoint = QeGePoint2d(m.snapBaseX, m.snapBaseY);
    // Both steps must differ from zero, or the old pair stays whole: a stored 0 and 10 changes
    // neither.
    if (std::fabs(m.snapX) > 1e-10 && std::fabs(m.snapY) > 1e-10) v->snapIncrement = QeGePoint2d(m.snapX, m.snapY);
    v->gridIncrement = QeGePoint2d(m.gridX, m.gridY);
    v->setStatusBit(QeVpStatus::kHideLines, m.hidden != 0);
  }
}

// Reads the group after its "MVIEW" item into `m`, applying each block of
// values as soon as it is complete. Raises QeError_InvalidResBuf.
void readMview(QeResBuf* mview, QeDbViewportImpl* v, MviewValues& m, bool keepViewHeight) {
  // The layer names are only collected in `m`; the caller resolves them. If the reading throws,
  // the blocks already applied stay in the viewport, while `m.end` is still null and must not be
  // used for cutting.
  MviewReader r(mview->nextPtr());
  r.next(1002);
  r.next(1070);
  m.target = r.next(1010)->getPoint3d();
  m.direction = r.next(1010)->getVector3d();
  applyDirect(v, m, 6);
  m.twist = r.real();
  m.viewHeight = r.real();
  m.centerX = r.real();
  m.centerY = r.real();
  m.lens = r.real();
  m.front = r.real();
  m.back = r.real();
  // Written as a negated "greater than" so that NaN is refused as well as zero and negative
  // heights. A stored height of 0 on load leaves the viewport's current height in place.
  if (keepViewHeight && !(m.viewHeight > 1e-10)) m.viewHeight = v->viewHeight;
  applyDirect(v, m, 13);
  m.viewMode = r.integer();
  m.circleSides = r.integer();
  m.fastZoom = r.integer();
  m.icon = r.integer();
  m.snap = r.integer();
  m.grid = r.integer();
  m.iso = r.integer();
  m.isoPair = r.integer();
  applyDirect(v, m, 21);
  m.snapAngle = r.real();
  m.snapBaseX = r.real();
  m.snapBaseY = r.real();
  m.snapX = r.real();
  m.snapY = r.real();
  m.gridX = r.real();
  m.gridY = r.real();
  m.hidden = r.integer();
  applyDirect(v, m, 29);
  // This is the brace that opens the layer list; its text is not looked at, only its code.
  r.next(1002);
  while (r.peek() && r.peek()->restype() == 1003) {
    m.layers.push_back(r.peek()->getString());
    r.skip();
  }
  if (!r.peek()) throw QeError_InvalidResBuf();
  // Two closing braces are due, the list's and the group's. Items of other codes before either one
  // are stepped over, but a 1002 item with any text other than "}" makes the group malformed, so a
  // nested "{" is not accepted.
  for (int closing = 0; closing < 2; ++closing) {
    while (r.peek() && r.peek()->restype() != 1002) r.skip();
    if (!r.peek() || r.peek()->getString() != QeString(u"}")) throw QeError_InvalidResBuf();
    r.skip();
  }
  // Null when the group ended the chain, and cutOut then simply ends the chain before the group.
  m.end = r.peek();
}

// The layer of a 1003 item: its name in the layer table, else its handle.
QeDbObjectId layerOf(QeDbDatabase* db, QeDbSymbolTable* layers, const QeString& text, bool layerHandles) {
  QeDbObjectId id;
  // The flag alone decides how the text is read; there is no second try the other way. A text that
  // gives a null handle leaves the id null.
  if (layerHandles) {
    const QeDbHandle handle = QeDbHandle::fromString(text);
    if (!handle.isNull()) id = db->objectIdOfHandle(handle, false);
  } else {
    id = layers->getIdAt(text);
  }
  if (id.isNull()) return id;
  // A handle can lead to an object of another kind, so the id counts only if it opens as a layer
  // record.
  QeDbObjectPtr opened = qedbTablesOpen(id, QeDb::kForRead, false);
  return dynamic_cast<QeDbLayerTableRecord*>(opened.get()) ? id : QeDbObjectId();
}

std::vector<QeDbObjectId> resolveLayers(QeDbDatabase* db, const std::vector<QeString>& names, bool layerHandles) {
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr table = qedbTablesOpen(db->layerTableId(), QeDb::kForRead, false);
  auto* layers = dynamic_cast<QeDbSymbolTable*>(table.get());
  // This is a plain QeError, so the callers' handlers for a malformed group do not catch it and it
  // ends the whole operation.
  if (!layers) throw QeError(eQeNotThatKindOfClass);
  for (const QeString& name : names) {
    // Names that lead to no layer are dropped without an error, so the result can be shorter than
    // `names`.
    const QeDbObjectId id = layerOf(db, layers, name, layerHandles);
    if (!id.isNull()) ids.push_back(id);
  }
  return ids;
}

// The first 1000 "MVIEW" item (exact text) and the item before it.
QeResBuf* findMview(QeResBuf* chain, QeResBuf*& previous) {
  // After a hit, a null `previous` means that the group's item leads the chain. After a miss it is
  // the chain's last item and says nothing about a group.
  previous = nullptr;
  for (QeResBuf* rb = chain; rb; previous = rb, rb = rb->nextPtr())
    if (rb->restype() == 1000 && rb->getString() == kMview) return rb;
  return nullptr;
}

// Links the item before `from` to `to` (the chain's head moves when the
// group led it).
void cutOut(QeResBufPtr& head, QeResBuf* previous, QeResBuf* to) {
  // With a chain A, B, C, D, `previous` A and `to` D, the result is A, D. With a null `to`
  // everything after `previous` goes, and with both null the head itself becomes null.
  if (previous)
    previous->setNext(to);
  else
    head = QeResBufPtr(to);
}

}  // namespace

// ---------------------------------------------------------------------------
// Building and merging

QeResBufPtr QeDbViewportImpl::buildMviewXData(bool layerHandles) const {
  QeResBufChainBuilder out;
  out.add(QeResBuf::newString(1001, kAcad));
  addMviewBody(out, this);
  addFrozenItems(out, frozenLayers, layerHandles);
  return out.head;
}

QeResBufPtr QeDbViewportImpl::xdataWithMview(const QeDbObject* object, bool include, const QeString& appName,
                                             bool layerHandles) const {
  // The group is built from the viewport's present members, not from stored items. The base class
  // then supplies what is stored, filtered by `appName`.
  QeResBufPtr group = include ? buildMviewXData(layerHandles) : QeResBufPtr();
  QeResBufPtr base = QeDbEntityImpl::xdataFor(object, appName);
  if (!group) return base;
  if (!base) return group;
  for (QeResBuf* rb = base.get(); rb; rb = rb->nextPtr()) {
    // The group's items go directly behind the existing "ACAD" name, ahead of that application's
    // own items: "ACAD", X becomes "ACAD", the group, X. The group's own 1001 item is left off so
    // that the name is not doubled.
    if (rb->restype() != 1001 || rb->getString() != kAcad) continue;
    QeResBufPtr body = group->next();
    QeResBufPtr last = QeResBuf::last(body.get());
    // The tail is attached to the group first. If `rb` were relinked before this, its next item
    // would already be the group's body and the chain would close into a loop.
    last->setNext(rb->nextPtr());
    rb->setNext(body.get());
    return base;
  }
  // No stored "ACAD" section exists, so the complete group, with its name item, goes in front of
  // the others.
  QeResBuf::last(group.get())->setNext(base.get());
  return group;
}

QeResBufPtr QeDbViewportImpl::xdataFor(const QeDbObject* object, const QeString& appName) const {
  // An empty name asks for all applications, so the group belongs in that answer too; a request
  // for another application gets only what is stored.
  const bool include = appName.isEmpty() || appName.compareIgnoringCase(kAcad.c_str()) == 0;
  return xdataWithMview(object, include, appName, false);
}

void QeDbViewportImpl::writeXDataDxf(const QeDbObject* object, QeDbDxfFiler* filer) const {
  if (filer->filerType() != QeDbFilerType::kBag) {
    QeDbEntityImpl::writeXDataDxf(object, filer);
    return;
  }
  // A bag filer receives all applications with the group merged in, item by item, and the group is
  // included whether or not anything is stored.
  QeResBufPtr chain = xdataWithMview(object, true, QeString(), false);
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr()) filer->writeRb(rb);
}

void QeDbViewportImpl::setExtendedData(QeDbObject* object, const QeResBuf* chain, int sizeLimit, bool idsAllowed) {
  // A null chain is no request to delete: the stored data stays.
  if (!chain) return;
  // Work goes on in a copy because the group is cut out below and the caller's chain is const.
  QeResBufPtr copy = copyChain(chain);
  QeResBuf* previous = nullptr;
  QeResBuf* mview = findMview(copy.get(), previous);
  QeDbDatabase* db = database();
  // Without a database the layers cannot be found: the group stays as it is
  // until the viewport has one.
  if (!mview || !db) {
    QeDbEntityImpl::setExtendedData(object, copy.get(), sizeLimit, idsAllowed);
    return;
  }
  MviewValues values;
  try {
    // Once there is a database, the group is not stored as extended data: its values go into the
    // members, and xdataFor builds it anew on request.
    readMview(mview, this, values, false);
    // The layers are resolved before the old list is cleared, so a group that fails to read leaves
    // the frozen layers untouched, even though view values read before the fault have been
    // applied.
    const std::vector<QeDbObjectId> ids = resolveLayers(db, values.layers, false);
    frozenLayers.clear();
    addFrozenLayers(ids);
    cutOut(copy, previous, values.end);
  } catch (const QeError_InvalidResBuf&) {
    // The malformed group goes with the rest of its application only.
    QeResBuf* next = mview->nextPtr();
    while (next && next->restype() != 1001) next = next->nextPtr();
    // `next` is the following application's name item or null. In "ACAD", X, "MVIEW", bad items,
    // "OTHER", the chain becomes "ACAD", X, "OTHER".
    cutOut(copy, previous, next);
  }
  // When the group was the whole chain nothing is left to pass on, and the base class is not
  // called.
  if (copy) QeDbEntityImpl::setExtendedData(object, copy.get(), sizeLimit, idsAllowed);
}

// ---------------------------------------------------------------------------
// Clip and view lock groups

void QeDbViewport::readNonRectClipXData(QeResBufPtr& chain, QeDbViewport* viewport) {
  QeResBufPtr found, previous;
  if (!chain || !QeResBuf::findStringItem(chain.get(), 102, QeString(u"NONRECTVIEWCLIP"), found, previous)) return;
  QeResBuf* value = found->nextPtr();
  // Thrown before the chain is cut, so the key is still in it and the caller has to remove it, as
  // restoreRoundTripRecord does.
  if (!value || value->restype() != 330) throw QeError_InvalidResBuf();
  const QeDbObjectId id = value->getObjectId(viewport->database());
  // The owning pointer holds the rest of the chain while the key and its value are being unlinked.
  QeResBufPtr after = value->next();
  cutOut(chain, previous.get(), after.get());
  viewport->setNonRectClipEntityId(id);
  viewport->viewportImpl()->statusFlags |= QeVpStatus::kNonRectClip;
}

void QeDbViewport::readNewViewControlXData(QeResBufPtr& chain, QeDbViewport* viewport) {
  QeResBufPtr found, previous;
  if (!chain || !QeResBuf::findStringItem(chain.get(), 102, QeString(u"NEWVIEWCONTROL"), found, previous)) return;
  QeResBuf* rb = found->nextPtr();
  // The entry runs up to the next 102 key or the end of the chain, and items in it with a code
  // other than 280 are ignored.
  for (; rb && rb->restype() != 102; rb = rb->nextPtr()) {
    if (rb->restype() != 280) continue;
    const std::int16_t flags = rb->getInt16();
    // The first two bits only switch a state on: a clear bit does not turn the viewport on or
    // unlock it. The third works the other way, since its absence clears the flag. A value of 6
    // therefore locks the viewport and leaves default-on alone, while 1 turns it off and clears
    // default-on.
    if (flags & 1) viewport->setOff();
    if (flags & 2) viewport->setLocked(true);
    if (!(flags & 4)) {
      viewport->checkOpenForWrite();
      viewport->viewportImpl()->statusFlags &= ~QeVpStatus::kDefaultOn;
    }
  }
  QeResBufPtr keep(rb);
  cutOut(chain, previous.get(), keep.get());
}

// ---------------------------------------------------------------------------
// Round trip

namespace {

// The load pass of the group: through the checked setters, the view height
// only when usable, frozen layers added to those there are.
void restoreMview(QeDbViewport* viewport) {
  QeDbViewportImpl* v = viewport->viewportImpl();
  // The base class is named on purpose: the override would build a fresh group from the present
  // members and merge it in, and that one would be found instead of the stored one.
  QeResBufPtr chain = v->QeDbEntityImpl::xdataFor(viewport, kAcad);
  QeResBuf* previous = nullptr;
  QeResBuf* mview = chain ? findMview(chain.get(), previous) : nullptr;
  if (!mview) return;
  viewport->checkOpenForWrite();
  MviewValues values;
  try {
    readMview(mview, v, values, true);
    // Without a database the names cannot be resolved and are dropped, but the view values still
    // apply and the group is still cut out.
    if (QeDbDatabase* db = viewport->database()) v->addFrozenLayers(resolveLayers(db, values.layers, false));
    cutOut(chain, previous, values.end);
  } catch (const QeError_InvalidResBuf&) {
    // Unlike setExtendedData, this drops everything from "MVIEW" to the end of the fetched chain,
    // which was asked for "ACAD" alone.
    cutOut(chain, previous, nullptr);
  }
  // An "ACAD" left with nothing drops the application.
  v->QeDbEntityImpl::setExtendedData(viewport, chain ? chain.get() : QeResBuf::newString(1001, kAcad).get(), 16384,
                                     false);
}

QeDbObjectId idOf(const QeResBuf* rb, QeDbDatabase* db) {
  // Turns an id that cannot be had into a null one, so that a bad id costs a single field and not
  // the rest of the entry being read.
  try {
    return rb->getObjectId(db);
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

// The "UCS" entry, read strictly: on a fault everything from it on goes.
void restoreUcs(QeDbViewport* viewport, QeResBufPtr& chain) {
  QeResBuf* previous = nullptr;
  QeResBuf* key = nullptr;
  for (QeResBuf* rb = chain.get(); rb; previous = rb, rb = rb->nextPtr())
    if (rb->restype() == 102 && rb->getString() == QeString(u"UCS")) {
      key = rb;
      break;
    }
  if (!key) return;
  QeDbViewportImpl* v = viewport->viewportImpl();
  QeDbDatabase* db = viewport->database();
  try {
    // Members are set as the items are read, so those before a fault keep their new values.
    MviewReader r(key->nextPtr());
    v->ucsAtOrigin = r.next(74)->getInt16() != 0;
    v->ucsPerViewport = r.next(71)->getInt16() != 0;
    v->ucsOrigin = r.next(10)->getPoint3d();
    v->ucsXAxis = r.next(10)->getVector3d();
    v->ucsYAxis = r.next(10)->getVector3d();
    v->elevation = r.next(146)->getDouble();
    // The two ids are optional because saveRoundTripData leaves out an erased or null one. The
    // view type under code 79 is required either way.
    if (r.peek() && r.peek()->restype() == 340) v->namedUcsId = idOf(r.next(340), db);
    if (r.peek() && r.peek()->restype() == 341) v->baseUcsId = idOf(r.next(341), db);
    v->orthographicView = r.next(79)->getInt16();
    // The "VIEW" key is taken as the second half of this entry, and saveRoundTripData writes it
    // directly after the "UCS" items.
    if (r.next(102)->getString() != QeString(u"VIEW")) throw QeError_InvalidResBuf();
    v->setRenderMode(r.next(281)->getInt16());
    cutOut(chain, previous, r.peek());
  } catch (const QeError_InvalidResBuf&) {
    // Clip, view control and keyed entries behind the fault go too, so the later steps of the
    // restore do not find them. If "UCS" led the chain, the chain is now null and the record gets
    // erased.
    cutOut(chain, previous, nullptr);
  }
}

// A keyed entry: 102 key, one value item of any code. A malformed value
// drops that entry and the rest goes on.
template <class Store>
void takeKey(QeResBufPtr& chain, const char16_t* name, Store&& store) {
  QeResBufPtr found, previous;
  if (!chain || !QeResBuf::findStringItem(chain.get(), 102, QeString(name), found, previous)) return;
  // A hit with any other text stays in the chain, so "SHADEPLOTID" is not consumed as "SHADEPLOT".
  if (found->getString() != QeString(name)) return;
  QeResBuf* value = found->nextPtr();
  // A key at the end of the chain has no value: `after` is then null, nothing is stored and the
  // key alone is cut off.
  QeResBufPtr after = value ? value->next() : QeResBufPtr();
  try {
    if (value) store(value);
  } catch (const QeError_InvalidResBuf&) {
  }
  // Reached whether or not the value could be stored, so key and value leave together:
  // "SHADEPLOT", 2, "SUNID" becomes "SUNID". Entries that nobody takes remain for the record.
  cutOut(chain, previous.get(), after.get());
}

void restoreKeyed(QeDbViewport* viewport, QeResBufPtr& chain) {
  QeDbViewportImpl* v = viewport->viewportImpl();
  QeDbDatabase* db = viewport->database();
  takeKey(chain, u"SHADEPLOT", [&](const QeResBuf* rb) { v->shadePlot = rb->getInt16(); });
  takeKey(chain, u"BACKGROUND", [&](const QeResBuf* rb) { v->backgroundId = idOf(rb, db); });
  takeKey(chain, u"VISUALSTYLE", [&](const QeResBuf* rb) { v->visualStyle = idOf(rb, db); });
  takeKey(chain, u"GRIDDISPLAY", [&](const QeResBuf* rb) {
    // The same four bits that saveRoundTripData packs; all four flags are overwritten. A value of
    // 5 sets beyond-limits and subdivision and clears adaptive and follow.
    const std::int16_t bits = rb->getInt16();
    v->setStatusBit(QeVpStatus::kGridBeyondLimits, bits & 1);
    v->setStatusBit(QeVpStatus::kAdaptiveGrid, bits & 2);
    v->setStatusBit(QeVpStatus::kGridSubdivision, bits & 4);
    v->setStatusBit(QeVpStatus::kGridFollow, bits & 8);
  });
  takeKey(chain, u"GRIDMAJOR", [&](const QeResBuf* rb) { v->gridMajor = rb->getInt16(); });
  takeKey(chain, u"DEFAULTLIGHTING", [&](const QeResBuf* rb) { v->defaultLightingOn = rb->getInt8() != 0; });
  takeKey(chain, u"DEFAULTLIGHTINGTYPE",
          [&](const QeResBuf* rb) { v->defaultLightingType = static_cast<std::uint8_t>(rb->getInt16() & 0xFF); });
  takeKey(chain, u"BRIGHTNESS", [&](const QeResBuf* rb) { v->brightness = rb->getDouble(); });
  takeKey(chain, u"CONTRAST", [&](const QeResBuf* rb) { v->contrast = rb->getDouble(); });
  takeKey(chain, u"SUNID", [&](const QeResBuf* rb) {
    v->sunId = idOf(rb, db);
    // On saving, the sun is handed to the record, so its ownership has to come back to the
    // viewport here, before that record may be erased.
    if (QeDbObjectPtr sun = qedbTablesOpen(v->sunId, QeDb::kForWrite, false)) sun->setOwnerId(viewport->objectId());
  });
  takeKey(chain, u"SHADEPLOTID", [&](const QeResBuf* rb) { v->shadePlotId = idOf(rb, db); });
}

}  // namespace

void QeDbViewportImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  auto* viewport = static_cast<QeDbViewport*>(object);
  // The order counts. The record can set the sun id and the visual style, so the sun is opened and
  // the default style considered only after the record has been read.
  restoreMview(viewport);
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  restoreRoundTripRecord(viewport);
  if (QeDbObjectPtr sun = qedbTablesOpen(sunId, QeDb::kForWrite, false)) sun->restoreAfterLoad(loadArg, version);
  qedbSetDefaultVisualStyle(*this, object, version);
}

void QeDbViewportImpl::restoreRoundTripRecord(QeDbViewport* viewport) {
  QeDbObject* object = viewport;
  const QeDbObjectId extension = object->extensionDictionaryId();
  if (extension.isNull()) return;
  QeDbObjectPtr dictionaryObject = qedbTablesOpen(extension, QeDb::kForWrite, false);
  if (!dictionaryObject) return;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId xrecordId = dictionary->getIdAt(QeString(u"ACAD_XREC_ROUNDTRIP"));
  QeDbObjectPtr xrecordObject = qedbTablesOpen(xrecordId, QeDb::kForWrite, false);
  auto* xrecord = dynamic_cast<QeDbXrecord*>(xrecordObject.get());
  // A missing entry, or one of another kind, gives a null pointer here, and the viewport keeps its
  // values.
  if (!xrecord) return;
  QeResBufPtr chain = xrecord->rbChain();
  restoreUcs(viewport, chain);
  try {
    QeDbViewport::readNonRectClipXData(chain, viewport);
  } catch (const QeError_InvalidResBuf&) {
    // A clip entry without its entity is dropped with the key.
    QeResBufPtr found, previous;
    // Only the key is cut out; the item behind it, which was not a usable entity id, stays in the
    // chain.
    if (QeResBuf::findStringItem(chain.get(), 102, QeString(u"NONRECTVIEWCLIP"), found, previous))
      cutOut(chain, previous.get(), found->nextPtr());
  }
  QeDbViewport::readNewViewControlXData(chain, viewport);
  restoreKeyed(viewport, chain);
  // A chain used up completely means that the record has done its work, so both it and its
  // dictionary entry go. Items that no step took are written back instead of being lost.
  if (!chain) {
    xrecord->erase(true);
    dictionary->remove(QeString(u"ACAD_XREC_ROUNDTRIP"));
  } else {
    xrecord->setFromRbChain(chain.get());
  }
  // Both objects are let go first, so that neither is still held open for writing when the object
  // looks at whether its extension dictionary can be dropped.
  xrecordObject = QeDbObjectPtr();
  dictionaryObject = QeDbObjectPtr();
  object->releaseEmptyExtensionDictionary();
  // Frozen entries that are not layers go.
  auto& list = frozenLayers;
  // Runs from the back, because erasing an element shifts only those behind it, and these have
  // already been looked at.
  for (std::size_t i = list.size(); i-- > 0;) {
    QeDbObjectPtr layer = qedbTablesOpen(list[i], QeDb::kForRead, false);
    if (!dynamic_cast<QeDbLayerTableRecord*>(layer.get())) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

namespace {

constexpr int kFormatDwg = 0;

QeResBufPtr keyItem(const char16_t* key) { return QeResBuf::newString(102, QeString(key)); }
bool qeIsErasedOrNull(const QeDbObjectId& id) { return id.isErasedOrNull(); }
QeResBufPtr idItem(int code, const QeDbObjectId& id) { return QeResBuf::newWithObjectId(code, id); }
QeResBufPtr int8Item(int code, int value) {
  QeResBufPtr rb = item(code);
  rb->setInt8(static_cast<std::int8_t>(value));
  return rb;
}

// Release 10 files have viewports only in layouts: one elsewhere goes.
bool eraseOutsideLayouts(QeDbObject* object) {
  QeDbDatabase* db = object->database();
  const QeDbObjectId owner = object->ownerId();
  if (!db || owner.isNull()) return false;
  // Model space counts as outside and is recognised by its id alone; only another owner has to be
  // opened and tested for a layout. A viewport without a database or owner is left alone.
  bool outside = owner == db->modelSpaceId();
  if (!outside) {
    QeDbObjectPtr opened = owner.openObjectOrThrow(QeDb::kForRead, true);
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(opened.get());
    if (!block) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbBlockTableRecord::desc());
    outside = !qedbblock::isLayout(block);
  }
  if (outside) object->erase(true);
  return outside;
}

// The scale a layer's scale record names (its first 340), or null.
QeDbObjectId layerScaleId(QeDbObject* layer) {
  const QeDbObjectId dictionaryId = layer->extensionDictionaryId();
  if (!dictionaryId.isValid()) return QeDbObjectId();
  QeDbObjectPtr opened = qedbTablesOpen(dictionaryId, QeDb::kForRead, false);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) return QeDbObjectId();
  QeDbObjectPtr record = qedbTablesOpen(dictionary->getIdAt(QeString(u"ASDK_XREC_ANNO_SCALE_INFO")));
  auto* xrecord = dynamic_cast<QeDbXrecord*>(record.get());
  if (!xrecord) return QeDbObjectId();
  // Only the first 340 item counts: with 70, 340 A, 340 B the answer is A, even if A comes back
  // null.
  for (QeResBufPtr rb = xrecord->rbChain(); rb; rb = rb->next())
    if (rb->restype() == 340) return idOf(rb.get(), layer->database());
  return QeDbObjectId();
}

// Each viewport hides the layers made for a scale other than its own.
void freezeOtherScaleLayers(QeDbViewport* viewport, QeDbViewportImpl* v) {
  QeDbDatabase* db = viewport->database();
  if (!db) return;
  QeDbObjectPtr opened = db->layerTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(opened.get());
  if (!table) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbSymbolTable::desc());
  QeSmartPtr<QeDbAnnotationScale> scale = viewport->annotationScale();
  if (!scale) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step(true, true)) {
    const QeDbObjectId layerId = it->getRecordId();
    QeDbObjectPtr layer = qedbTablesOpen(layerId, QeDb::kForRead, false);
    if (!layer) continue;
    const QeDbObjectId scaleId = layerScaleId(layer.get());
    // A layer without a scale record gives a null id and is left as it is. This only adds to the
    // frozen layers and does not thaw the ones of the matching scale.
    if (!scaleId.isNull() && scaleId != scale->scaleId()) v->addFrozenLayers({layerId});
  }
}

}  // namespace

void QeDbViewportImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  auto* viewport = static_cast<QeDbViewport*>(object);
  QeDbDatabase* db = object->database();
  // An erased viewport has nothing left to save, so neither the base class nor the sun is called.
  if (version <= QeDbVersion::kAC1006 && eraseOutsideLayouts(object)) return;
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // The opened sun is a temporary that is released at the end of this statement; only the answer
  // is kept, so the sun is not held open when it is written to further down.
  const bool sunOpens = static_cast<bool>(qedbTablesOpen(sunId, QeDb::kForRead, false));
  const bool roundTrip = qedbSaveRoundTrip(db);
  // The data travels; the sun prepares itself whatever comes of it.
  [&] {
    // Scale layers are made only when annotative entities are decomposed.
    if ((version > QeDbVersion::kAC1014 || (version > QeDbVersion::kAC1009 && saveArg == kFormatDwg)) &&
        qedbannot::saveFidelity(db) != 0 && !viewport->isOverallPaperViewport())
      freezeOtherScaleLayers(viewport, this);
    QeResBufChainBuilder out;
    // What is written depends on the target. Up to kAC1014 the group goes into extended data,
    // followed by the record's view entries. kAC1015 and older get a non-zero "SHADEPLOT", and
    // kAC1018 and older the entries from "BACKGROUND" on. For anything newer `out` stays empty and
    // no record is written.
    if (version <= QeDbVersion::kAC1014) {
      // The group goes after the existing "ACAD" items, stored as they are.
      QeResBufChainBuilder acad;
      if (QeResBufPtr existing = QeDbEntityImpl::xdataFor(object, kAcad))
        acad.add(existing);
      else
        acad.add(QeResBuf::newString(1001, kAcad));
      addMviewBody(acad, this);
      std::vector<QeDbObjectId> frozen;
      // Read after freezeOtherScaleLayers, so layers frozen for their scale are in the group as
      // well.
      viewport->getFrozenLayerList(frozen);
      addFrozenItems(acad, frozen, false);
      object->checkOpenForWrite();
      // Calling the base class stores the group as plain items; the override would read it back
      // into the members and cut it out again.
      QeDbEntityImpl::setExtendedData(object, acad.head.get(), 0x8000, false);
      // The extended data is written for either file format and without the round-trip setting.
      // The record's entries need both a DWG target and that setting.
      if (saveArg != kFormatDwg || !roundTrip) return;
      if (version > QeDbVersion::kAC1012) {
        out.add(keyItem(u"UCS"));
        out.add(QeResBuf::newInt16(74, ucsAtOrigin ? 1 : 0));
        out.add(QeResBuf::newInt16(71, ucsPerViewport));
        out.add(point(10, ucsOrigin));
        out.add(point(10, QeGePoint3d(ucsXAxis.x, ucsXAxis.y, ucsXAxis.z)));
        out.add(point(10, QeGePoint3d(ucsYAxis.x, ucsYAxis.y, ucsYAxis.z)));
        out.add(QeResBuf::newDouble(146, elevation));
        if (!qeIsErasedOrNull(namedUcsId)) out.add(idItem(340, namedUcsId));
        if (!qeIsErasedOrNull(baseUcsId)) out.add(idItem(341, baseUcsId));
        int type = 0;
        viewport->isUcsOrthographic(type);
        out.add(QeResBuf::newInt16(79, static_cast<std::int16_t>(type)));
      }
      out.add(keyItem(u"VIEW"));
      out.add(int8Item(281, renderMode));
      // Key and id are written as a pair or not at all, since readNonRectClipXData refuses a key
      // that has no 330 item behind it.
      if (!nonRectClipEntityId.isNull()) {
        out.add(keyItem(u"NONRECTVIEWCLIP"));
        out.add(idItem(330, nonRectClipEntityId));
      }
      out.add(keyItem(u"NEWVIEWCONTROL"));
      // Packed to match readNewViewControlXData: a viewport that is on, locked and on by default
      // gives 2 + 4 = 6.
      out.add(int8Item(280, ((statusFlags & QeVpStatus::kOff) ? 1 : 0) | ((statusFlags & QeVpStatus::kLocked) ? 2 : 0) |
                                ((statusFlags & QeVpStatus::kDefaultOn) ? 4 : 0)));
    }
    if (!roundTrip) return;
    if (version <= QeDbVersion::kAC1015 && shadePlot != 0) {
      out.add(keyItem(u"SHADEPLOT"));
      out.add(QeResBuf::newInt16(70, shadePlot));
    }
    if (version <= QeDbVersion::kAC1018) {
      if (!qeIsErasedOrNull(backgroundId)) {
        out.add(keyItem(u"BACKGROUND"));
        out.add(idItem(330, backgroundId));
      }
      if (!qeIsErasedOrNull(visualStyle)) {
        out.add(keyItem(u"VISUALSTYLE"));
        out.add(idItem(340, visualStyle));
      }
      const std::uint32_t s = statusFlags;
      out.add(keyItem(u"GRIDDISPLAY"));
      out.add(QeResBuf::newInt16(70, static_cast<std::int16_t>(((s & QeVpStatus::kGridBeyondLimits) ? 1 : 0) |
                                                               ((s & QeVpStatus::kAdaptiveGrid) ? 2 : 0) |
                                                               ((s & QeVpStatus::kGridSubdivision) ? 4 : 0) |
                                                               ((s & QeVpStatus::kGridFollow) ? 8 : 0))));
      out.add(keyItem(u"GRIDMAJOR"));
      out.add(QeResBuf::newInt16(70, gridMajor));
      out.add(keyItem(u"DEFAULTLIGHTING"));
      out.add(int8Item(280, defaultLightingOn ? 1 : 0));
      out.add(keyItem(u"DEFAULTLIGHTINGTYPE"));
      out.add(QeResBuf::newInt16(70, defaultLightingType));
      out.add(keyItem(u"BRIGHTNESS"));
      out.add(QeResBuf::newDouble(141, brightness));
      out.add(keyItem(u"CONTRAST"));
      out.add(QeResBuf::newDouble(142, contrast));
      // Uses the answer from before the lambda: an id that could not be opened as an object is not
      // written.
      if (sunOpens) {
        out.add(keyItem(u"SUNID"));
        out.add(idItem(360, sunId));
      }
      if (!qeIsErasedOrNull(shadePlotId)) {
        out.add(keyItem(u"SHADEPLOTID"));
        out.add(idItem(330, shadePlotId));
      }
    }
    // The sun is handed to the xrecord while its id is kept there.
    if (out.head) qedbWriteRoundTripEntries(object, out.head.get());
  }();
  // Stands outside the lambda, so its early returns do not skip the sun.
  if (QeDbObjectPtr sun = qedbTablesOpen(sunId, QeDb::kForWrite, false))
    sun->impl()->saveRoundTripData(sun.get(), saveArg, version);
}
