// The viewport's DWG, DXF and release-12 forms from its field lists.

#include <cstdint>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/layouts/QeDbViewport.h"

namespace {

// Gives a writable impl even from a const object, which the read hooks rely on. The cast is not
// checked at run time, so use it only from steps of a viewport's own field lists.
QeDbViewportImpl* vpOf(const QeDbObject* o) { return static_cast<const QeDbViewport*>(o)->viewportImpl(); }

// Bands decide by the filer's version whether a step takes part. This one limits the activation
// number that stands ahead of the centre in DXF; the one after the size has its own version test.
const QeDbFieldBand kUpToAC1012{"up to AC1012", [](const QeDbFiler* f) { return f->dwgVersion() <= QeDbVersion::kAC1012; }};
const QeDbFieldBand kFromAC1007{"from AC1007", [](const QeDbFiler* f) { return f->dwgVersion() >= QeDbVersion::kAC1007; }};

// Separates drawing files from the other filers, such as the paging one. Files get cleaned-up
// lists and the off rule of applyReadStatus; the others have to give an object back as it was.
bool isFileFiler(const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kFile; }

// The viewport-entity record (DWG, a hard pointer) goes out only with a
// viewport of paper space.
struct VxRecord {
  using Member = QeDbObjectId;
  static constexpr const char* kName = "viewport entity record";
  static void dwgIn(QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    id = f->rdHardPointerId();
  }
  // Outside paper space a null pointer is written in place of the id, not nothing at all: dwgIn
  // reads one pointer without any test, so leaving it out would shift everything after it.
  static void dwgOut(const QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrHardPointerId(inPaperSpace(w.object) ? id : QeDbObjectId());
  }
  // Without a database, or when the owner cannot be asked, the answer is no. Filing then goes on
  // with a null pointer and does not fail over a record that is secondary to the viewport.
  static bool inPaperSpace(const QeDbObject* o) {
    QeDbDatabase* db = o->database();
    if (!db) return false;
    try {
      return o->ownerId() == db->paperSpaceId();
    } catch (const QeError&) {
      return false;
    }
  }
};

// Versions without a sun field still keep the sun with the viewport: DWG
// writes it, a read leaves it.
struct SunKept {
  using Member = QeDbObjectId;
  static constexpr const char* kName = "sun kept";
  // Works on the same sunId as the "sun" step of viewFields. The version bands of the two must not
  // overlap, or the viewport would write its sun twice.
  static void dwgOut(const QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrHardOwnershipId(id);
  }
};

// The graphics view and the view link survive paging; they belong to this
// process, and no other filer carries them.
struct PagedView {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "graphics view";
  // Takes exactly what dwgOut puts out, in the same order: 64 bits for the pointer, then 32 for
  // the link. With any other filer both sides return before touching the stream, so the test has
  // to stay the same in both.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    if (f->filerType() != QeDbFilerType::kPage) return;
    QeDbViewportImpl* v = vpOf(w.object);
    v->gsView = reinterpret_cast<QeGsView*>(static_cast<std::uintptr_t>(f->rdInt64()));
    v->viewLink = f->rdInt32();
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    if (f->filerType() != QeDbFilerType::kPage) return;
    const QeDbViewportImpl* v = vpOf(w.object);
    // The pointer goes through uintptr_t into a fixed 64 bits, so the paged form has one size
    // whatever the pointer width.
    f->wrInt64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v->gsView)));
    f->wrInt32(v->viewLink);
  }
};

// DXF: numbers from the layout, written and never read (the status and id
// steps keep the file's).
std::int16_t activationNumberOf(const QeDbObject* o) {
  // A layout that cannot be reached must not stop the writing of a drawing, so the error becomes
  // 0, the number of an inactive viewport.
  try {
    return static_cast<std::int16_t>(qedbViewportActivationNumber(static_cast<const QeDbViewport*>(o)));
  } catch (const QeError&) {
    return 0;
  }
}
std::int16_t numberOf(const QeDbObject* o) {
  // Fails to -1 and not 0, the same value r12Id holds when a file gave no number.
  try {
    return static_cast<std::int16_t>(static_cast<const QeDbViewport*>(o)->number());
  } catch (const QeError&) {
    return -1;
  }
}

// The number's source is a template argument, so one kind serves both groups; the code comes from
// the step. It has no member and no dxfIn, because the value is worked out from the object at the
// time of writing.
template <std::int16_t (*Of)(const QeDbObject*)>
struct LayoutNumber {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "layout number";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrInt16(s.dxf, Of(w.object));
  }
};
using ActivationNumber = LayoutNumber<activationNumberOf>;
using ViewportNumber = LayoutNumber<numberOf>;

// The activation number after the size: from version 18; after version 20
// an inactive viewport's is left out unless the filer asks for defaults.
struct ActivationAfterSize {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "activation number";
  // Leaving out the 0 matters to the reader: a missing 68 keeps r12Status at -1, and
  // applyReadStatus turns a viewport off only for an explicit 0. Up to AC1014 the 0 is written, so
  // an inactive paper-space viewport comes back off.
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const int version = f->dwgVersion();
    if (version < QeDbVersion::kAC1010) return;
    const std::int16_t n = activationNumberOf(w.object);
    if (version > QeDbVersion::kAC1014 && n == 0 && !f->includesDefaultValues()) return;
    f->wrInt16(s.dxf, n);
  }
};

// Frozen layers. DWG: a count, then soft references from version 24 on,
// hard ones before; a drawing file drops null and erased ids, other filers
// keep the list as it is. DXF names them under 331 from version 24, under
// 341 before; a read takes either.
struct FrozenLayers {
  using Member = std::vector<QeDbObjectId>;
  static constexpr const char* kName = "frozen layers";
  static constexpr int kMoreCodes[] = {341};
  static void dwgIn(std::vector<QeDbObjectId>& list, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    // dwgOut uses the same test. The two must change together, or a file would be read with
    // another kind of reference than it was written with.
    const bool soft = f->dwgVersion() > QeDbVersion::kAC1015;
    // The count comes from the stream, so it is checked against the bytes left, at one byte or
    // more per id, before reserve uses it.
    const int n = qedbFieldCheckedCount(f->rdInt32(), f->bytesRemaining(), 1);
    list.clear();
    list.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const QeDbObjectId id = soft ? f->rdSoftPointerId() : f->rdHardPointerId();
      // The id has been read by now, so skipping it keeps the stream in step; the list just ends
      // up shorter than n.
      if (id.isNull() && isFileFiler(f)) continue;
      list.push_back(id);
    }
  }
  static void dwgOut(const std::vector<QeDbObjectId>& list, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const bool soft = f->dwgVersion() > QeDbVersion::kAC1015;
    // The count goes out ahead of the ids, so the list is filtered first. Of four ids with one
    // null and one erased, a file gets a count of 2 and two ids, while a paging filer gets all
    // four.
    std::vector<QeDbObjectId> ids;
    for (const QeDbObjectId& id : list)
      if (!isFileFiler(f) || !(id.isNull() || id.isErased())) ids.push_back(id);
    f->wrInt32(static_cast<std::int32_t>(ids.size()));
    for (const QeDbObjectId& id : ids) soft ? f->wrSoftPointerId(id) : f->wrHardPointerId(id);
  }
  // Called once per group, each adding one id. It relies on kReadStart having emptied the list;
  // otherwise reading into a used object would add to its old layers.
  static void dxfIn(std::vector<QeDbObjectId>& list, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    const QeDbObjectId id = f->rdObjectId();
    if (!id.isNull()) list.push_back(id);
  }
  // DXF has no count, just one group per layer. Null and erased ids are left out for every DXF
  // filer here, not just for files as in DWG.
  static void dxfOut(const std::vector<QeDbObjectId>& list, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk&) {
    const int code = f->dwgVersion() > QeDbVersion::kAC1015 ? 331 : 341;
    for (const QeDbObjectId& id : list)
      if (!(id.isNull() || id.isErased())) f->wrObjectId(code, id);
  }
};

// Release 12 gives the centre one coordinate at a time (a bag filer the
// whole point at 10), and writes it as a 2d point before version 9.
struct R12Centre {
  using Member = QeGePoint3d;
  static constexpr const char* kName = "release 12 centre";
  // The point takes up three group codes, one per coordinate: 10, 20 and 30 for a step at 10.
  static constexpr int kGroups = 3;
  static void dxfIn(QeGePoint3d& c, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
    qefwkind::detail::readPointGroup<true>(c, s, f, code);
  }
  static void dxfOut(const QeGePoint3d& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    // The 2d form drops z, so an elevation of the centre does not survive in these versions.
    if (f->dwgVersion() < QeDbVersion::kAC1005)
      f->wrPoint2d(s.dxf, QeGePoint2d(c.x, c.y), -1);
    else
      f->wrPoint3d(s.dxf, c, -1);
  }
};

// Set-up of a read: no frozen layers yet; DXF also forgets the numbers a
// file gave before.
const QeDbFieldHook kReadStart{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { vpOf(o)->frozenLayers.clear(); },
                               nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                 // The value -1 stands for "not given". Without this reset, a 0
                                 // left from an earlier read would turn the viewport off although
                                 // the new file says nothing.
                                 QeDbViewportImpl* v = vpOf(o);
                                 v->frozenLayers.clear();
                                 v->r12Status = -1;
                                 v->r12Id = -1;
                               }};

// A viewport read from a file as inactive (68 = 0) in paper space is off.
void applyReadStatus(QeDbObject* o, QeDbDxfFiler* f) {
  QeDbViewportImpl* v = vpOf(o);
  // Any nonzero byte counts as set: a file's 3 becomes 1, so later code and writers see just 0 or
  // 1.
  v->ucsPerViewport = v->ucsPerViewport ? 1 : 0;
  v->ucsAtOrigin = v->ucsAtOrigin ? 1 : 0;
  v->setRenderMode(v->renderMode);
  // Both -1 (no group given) and a positive number leave the viewport as its status flags say.
  // Filers other than files are left out, since their flags already hold the object's own state.
  if (!isFileFiler(f) || v->r12Status != 0) return;
  QeDbDatabase* db = o->database();
  if (!db) return;
  try {
    // Sets the bit and clears nothing, so a viewport the status group already turned off stays
    // off. If the owner cannot be asked, the flags stay as read.
    if (o->ownerId() == db->paperSpaceId()) v->statusFlags |= QeVpStatus::kOff;
  } catch (const QeError&) {
  }
}

// After a read: a render mode the viewport knows; DXF also the status.
const QeDbFieldHook kReadFinish{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
                                  // The DWG side has no activation number to apply, so it only
                                  // passes the raw byte that the field step stored through the
                                  // setter. DXF does the same inside applyReadStatus.
                                  QeDbViewportImpl* v = vpOf(o);
                                  v->setRenderMode(v->renderMode);
                                },
                                nullptr,
                                [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { applyReadStatus(o, f); }};

const QeDbFieldHook kR12Start{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                QeDbViewportImpl* v = vpOf(o);
                                v->r12Status = -1;
                                v->r12Id = -1;
                                // The group for this flag belongs to the view fields of later
                                // versions, so an older file would otherwise leave the object's
                                // previous value standing.
                                if (isFileFiler(f)) v->ucsPerViewport = 0;
                              }};

}  // namespace

// Shortens the entries below, which reach their members through viewportImpl. It is undefined
// again once the field lists are done.
#define QEVP_MEMBER(member) QEFW_MEMBER(QeDbViewport, viewportImpl, member)

namespace {

// The view and the rest, from version 22 on: DWG order, DXF places the
// view centre, snap and grid first and the UCS references before the
// orthographic type.
const QeDbDescribedFields& viewFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace b = qefwband;
  // Entries refer to each other by name: dxfBefore looks for the step with that text. Renaming a
  // step means changing every dxfBefore that names it; the two constants cover the names used most
  // for this.
  constexpr const char* kViewDirection = "view direction";
  constexpr const char* kOrthographic = "orthographic type";
  // The order of this array is the order of the DWG stream, so moving or inserting an entry
  // changes the binary layout. dxfBefore moves a step in DXF alone. The view target, first in DWG,
  // goes before the lens length there, and with the other moves the DXF view starts 12, 13, 14,
  // 15, 16, 17, 42, 43, 44, 45, 50, 51, 72.
  static const QeDbFieldEntry entries[] = {
      qefw::dxfBefore("lens length", qefw::value("view target", T::kPoint3d, K::k3BD, 17, QEVP_MEMBER(viewTarget))),
      qefw::value(kViewDirection, T::kVector3d, K::k3BD, 16, QEVP_MEMBER(viewDirection)),
      qefw::dxfBefore("circle zoom", qefw::value("twist", T::kAngle, K::kBD, 51, QEVP_MEMBER(twistAngle))),
      qefw::dxfBefore("snap angle", qefw::value("view height", T::kDouble, K::kBD, 45, QEVP_MEMBER(viewHeight))),
      qefw::value("lens length", T::kDouble, K::kBD, 42, QEVP_MEMBER(lensLength)),
      qefw::value("front clip", T::kDouble, K::kBD, 43, QEVP_MEMBER(frontClipDistance)),
      qefw::value("back clip", T::kDouble, K::kBD, 44, QEVP_MEMBER(backClipDistance)),
      qefw::dwgIn(qefwband::kNotAC701a, qefw::value("snap angle", T::kAngle, K::kBD, 50, QEVP_MEMBER(snapAngle))),
      qefw::dxfBefore(kViewDirection, qefw::value("view center", T::kPoint2d, K::k2RD, 12, QEVP_MEMBER(viewCenter))),
      qefw::dwgIn(qefwband::kNotAC701a, qefw::dxfBefore(kViewDirection, qefw::value("snap base", T::kPoint2d, K::k2RD, 13,
                                                                      QEVP_MEMBER(snapBasePoint)))),
      qefw::dxfBefore(kViewDirection,
                      qefw::value("snap spacing", T::kPoint2d, K::k2RD, 14, QEVP_MEMBER(snapIncrement))),
      qefw::dxfBefore(kViewDirection,
                      qefw::value("grid spacing", T::kPoint2d, K::k2RD, 15, QEVP_MEMBER(gridIncrement))),
      qefw::value("circle zoom", T::kInt16, K::kBS, 72, QEVP_MEMBER(circleSides)),
      qefw::dxfBefore("background",
                      qefw::in(b::kAfterAC1018, qefw::value("grid major", T::kInt16, K::kBS, 61, QEVP_MEMBER(gridMajor)))),
      qefw::value<FrozenLayers>("frozen layers", 331, QEVP_MEMBER(frozenLayers)),
      qefw::dxfBefore("plot style sheet", qefw::value("clip entity", T::kId, K::kHardPointer, 340,
                                                      QEVP_MEMBER(nonRectClipEntityId), W::kNotDefault)),
      qefw::in(b::kUpToAC1015, qefw::value<VxRecord>("viewport entity record", -1, QEVP_MEMBER(vxTableRecordId))),
      qefw::dxfBefore(kOrthographic, qefw::value("named UCS", T::kId, K::kHardPointer, 345, QEVP_MEMBER(namedUcsId),
                                                 W::kNotDefault)),
      qefw::dxfBefore(kOrthographic, qefw::value("base UCS", T::kId, K::kHardPointer, 346, QEVP_MEMBER(baseUcsId),
                                                 W::kNotDefault)),
      qefw::value("status", T::kUInt32, K::kBL, 90, QEVP_MEMBER(statusFlags)),
      qefw::value("plot style sheet", T::kString, K::kTV, 1, QEVP_MEMBER(plotStyleSheet)),
      qefw::value("render mode", T::kUInt8, K::kRC, 281, QEVP_MEMBER(renderMode)),
      qefw::dxfBefore("UCS origin", qefw::value("UCS at origin", T::kUInt8, K::kB, 74, QEVP_MEMBER(ucsAtOrigin))),
      qefw::value("UCS per viewport", T::kUInt8, K::kB, 71, QEVP_MEMBER(ucsPerViewport)),
      qefw::withPrecision(16, qefw::value("UCS origin", T::kPoint3d, K::k3BD, 110, QEVP_MEMBER(ucsOrigin))),
      qefw::withPrecision(16, qefw::value("UCS x axis", T::kVector3d, K::k3BD, 111, QEVP_MEMBER(ucsXAxis))),
      qefw::withPrecision(16, qefw::value("UCS y axis", T::kVector3d, K::k3BD, 112, QEVP_MEMBER(ucsYAxis))),
      qefw::dxfBefore("shade plot", qefw::withPrecision(16, qefw::value("elevation", T::kDouble, K::kBD, 146,
                                                                        QEVP_MEMBER(elevation)))),
      qefw::value(kOrthographic, T::kInt32, K::kBS, 79, QEVP_MEMBER(orthographicView)),
      qefw::in(b::kAfterAC1015, qefw::value("shade plot", T::kInt16, K::kBS, 170, QEVP_MEMBER(shadePlot))),
      qefw::in(b::kAfterAC1018,
               qefw::value("background", T::kId, K::kSoftPointer, 332, QEVP_MEMBER(backgroundId), W::kNotDefault)),
      qefw::dxfBefore("default lighting", qefw::in(b::kAfterAC1018, qefw::value("visual style", T::kId, K::kHardPointer,
                                                                          348, QEVP_MEMBER(visualStyle),
                                                                          W::kNotDefault))),
      qefw::in(b::kAfterAC1018, qefw::value("shade plot object", T::kId, K::kSoftPointer, 333, QEVP_MEMBER(shadePlotId),
                                        W::kNotDefault)),
      qefw::in(b::kAfterAC1018, qefw::value("default lighting", T::kBool, K::kB, 292, QEVP_MEMBER(defaultLightingOn))),
      qefw::in(b::kAfterAC1018,
               qefw::value("default lighting type", T::kUInt8, K::kRC, 282, QEVP_MEMBER(defaultLightingType))),
      qefw::in(b::kAfterAC1018, qefw::value("brightness", T::kDouble, K::kBD, 141, QEVP_MEMBER(brightness))),
      qefw::in(b::kAfterAC1018, qefw::value("contrast", T::kDouble, K::kBD, 142, QEVP_MEMBER(contrast))),
      qefw::in(b::kAfterAC1018, qefw::value<qefwkind::Color>("ambient colour", 63, QEVP_MEMBER(ambientLightColor))),
      qefw::in(b::kAfterAC1018, qefw::value("sun", T::kId, K::kHardOwner, 361, QEVP_MEMBER(sunId), W::kNotDefault)),
  };
  // Built on the first call and kept for the life of the process, so viewportFields can take it in
  // as a part.
  static const QeDbDescribedFields fields({"AcDbViewport view", "AcDbViewport view", entries});
  return fields;
}

// Release 12 names the numbers and the centre in groups of its own; DXF
// numbers the viewport from the layout.
const QeDbDescribedFields& viewportFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Masks for qefw::only: the DXF form with subclass markers, the release 12 form, and both. An
  // entry without a mask, such as the width, is open to DWG and both DXF forms.
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  constexpr std::uint8_t kAnyDxf = kQeDbFieldDxf | kQeDbFieldR12;
  // The reset has to come first, because the frozen layers append to their list, and the finish
  // last, because it needs the number and render mode already read. Codes 68 and 69 appear in
  // pairs: a write step that asks the layout, and a read-only step that keeps the file's number in
  // r12Status or r12Id. The viewport entity record is here for versions up to AC1014 and inside
  // the view for AC1015, so each version meets it once.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbViewport"),
      qefw::only(kQeDbFieldDwg | kDxf, qefw::start("reset", kReadStart)),
      qefw::only(kR12, qefw::start("reset", kR12Start)),
      qefw::only(kDxf, qefw::in(kUpToAC1012, qefw::ofObject<ActivationNumber>("activation number", 68))),
      qefw::only(kQeDbFieldDwg | kDxf, qefw::value("center", T::kPoint3d, K::k3BD, 10, QEVP_MEMBER(centerPoint))),
      qefw::only(kR12, qefw::value<R12Centre>("center", 10, QEVP_MEMBER(centerPoint))),
      qefw::value("width", T::kDouble, K::kBD, 40, QEVP_MEMBER(width)),
      qefw::value("height", T::kDouble, K::kBD, 41, QEVP_MEMBER(height)),
      qefw::only(kDxf, qefw::ofObject<ActivationAfterSize>("activation number", 68)),
      qefw::only(kAnyDxf, qefw::readOnly(qefw::value("status", T::kInt16, K::kNone, 68, QEVP_MEMBER(r12Status)))),
      qefw::only(kDxf, qefw::ofObject<ViewportNumber>("number", 69)),
      qefw::only(kAnyDxf, qefw::readOnly(qefw::value("id", T::kInt16, K::kNone, 69, QEVP_MEMBER(r12Id)))),
      qefw::only(kR12, qefw::in(kFromAC1007, qefw::ofObject<ActivationNumber>("activation number", 68))),
      qefw::only(kR12, qefw::in(kFromAC1007, qefw::ofObject<ViewportNumber>("number", 69))),
      qefw::in(qefwband::kUpToAC1014,
               qefw::value<VxRecord>("viewport entity record", -1, QEVP_MEMBER(vxTableRecordId))),
      qefw::part(viewFields(), qefwband::kAfterAC1014),
      qefw::in(qefwband::kFromAC1010UpToAC1018, qefw::value<SunKept>("sun kept", -1, QEVP_MEMBER(sunId))),
      qefw::ofObject<PagedView>("graphics view"),
      qefw::finish("read status", kReadFinish),
  };
  static const QeDbDescribedFields fields(
      {"AcDbViewport", "VIEWPORT", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

// All three lists come from the one description, so a field added there reaches every form its
// mask and band allow.
const QeDbFieldStepList& QeDbViewport::dwgFieldList() { return viewportFields().dwg(); }
const QeDbFieldStepList& QeDbViewport::dxfFieldList() { return viewportFields().dxf(); }
const QeDbFieldStepList& QeDbViewport::dxfR12FieldList() { return viewportFields().r12(); }

#undef QEVP_MEMBER

void QeDbViewport::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The entity's data stands ahead of the viewport's in the stream. writeDwgFields keeps the same
  // order, and swapping it on one side would misread both.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbViewport::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbViewport::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // An error code from the entity part ends the read before the viewport's steps run, so neither
  // the reset nor the finish hook touches the object.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbViewport::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // Tested before the entity's groups go out, so an older version gets nothing from this form and
  // not half a record.
  if (filer->dwgVersion() < QeDbVersion::kAC1007) return;
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

int QeDbViewport::readDxfR12Fields(QeDbDxfFiler* filer) {
  // The entity's own read is not called first, as readDxfFields does: without markers nothing
  // shows where its groups end, so a single walk takes them all, and the list's otherGroup gets
  // passed on for the later versions.
  checkOpenForWrite();
  // A later file reads this form only for a record without markers: its
  // groups are those of its version (a later file keeps no view in xdata).
  if (filer->dwgVersion() > QeDbVersion::kAC1009)
    qedbFieldsReadDxfWithoutMarkers({&dxfFieldList()}, this, filer, dxfR12FieldList().otherGroup);
  else
    qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
  return 0;
}

void QeDbViewport::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // Writing can still go in two parts, entity first. The numbers 68 and 69 follow the size, and
  // just from AC1007 on.
  QeDbEntity::writeDxfR12Fields(filer);
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}
