#include "database/render/QeDbGeoData.h"
#include "database/core/QeDbLoadWarning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldListFiling.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectModel.h"
#include "database/render/QeDbRenderFiling.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kPairBytes = 32;     // two 2D points of raw doubles
constexpr int kTriangleBytes = 1;  // three bit-longs take at least six bits
const QeString kCivilBeginText(u"CIVIL3D_DATA_BEGIN");
const QeString kCivilEndText(u"CIVIL3D_DATA_END");
constexpr std::size_t kDefinitionPiece = 250;

// Fixed notation with four decimals, whatever the locale.
std::string fixed4(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4);
  return std::string(buffer, result.ptr);
}

QeString geoRssOf(const QeGePoint3d& geographic) {
  return QeString::fromUtf8(("<georss:point>" + fixed4(geographic.y) + " " + fixed4(geographic.x) +
                             "</georss:point>").c_str());
}

void warn(QeDbFiler* filer, const QeString& text) {
  QeDbDatabase* db = filer ? filer->database() : nullptr;
  // The mesh keeps what holds together; the object stays.
  qedbLoadWarning(db ? db->appServices() : nullptr, text, QeDbWarningLoss::kNothingLost);
}

// Room for `count` elements, no more than the data left can hold.
template <class T>
void reserveBounded(std::vector<T>& items, std::int64_t count, std::int64_t bytesLeft, int minBytes) {
  if (count <= 0) return;
  if (bytesLeft >= 0) count = std::min<std::int64_t>(count, bytesLeft / minBytes + 1);
  items.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
}

// Pairs whose partner is missing are dropped, with the triangles that name
// them; said when anything went.
void keepCompletePairs(QeDbGeoDataImpl* g, QeDbFiler* filer) {
  if (g->sourcePoints.size() == g->targetPoints.size()) return;
  const std::size_t pairs = std::min(g->sourcePoints.size(), g->targetPoints.size());
  const std::size_t sources = g->sourcePoints.size(), targets = g->targetPoints.size();
  g->sourcePoints.resize(pairs);
  g->targetPoints.resize(pairs);
  const auto invalid = [pairs](const std::array<std::int32_t, 3>& t) {
    return std::any_of(t.begin(), t.end(), [pairs](std::int32_t i) { return i < 0 || std::size_t(i) >= pairs; });
  };
  g->triangles.erase(std::remove_if(g->triangles.begin(), g->triangles.end(), invalid), g->triangles.end());
  warn(filer, QeString::fromUtf8(("GEODATA: " + std::to_string(sources) + " source points and " +
                                  std::to_string(targets) + " target points; the mesh keeps " +
                                  std::to_string(pairs) + " pairs and " + std::to_string(g->triangles.size()) +
                                  " triangles")
                                     .c_str()));
}

// ---------------------------------------------------------------------------
// DXF reading: groups in any order up to the end of the subclass data.

void readTriangleGroup(QeDbGeoDataImpl* g, QeDbDxfFiler* filer, int code) {
  const std::int32_t index = filer->rdInt32();
  if (code == 97) {
    g->triangles.push_back({index, 0, 0});
  } else if (!g->triangles.empty()) {
    g->triangles.back()[code - 97] = index;
  }
}

// ---------------------------------------------------------------------------
// The fields. Layout 1 and the newer layouts differ in order and in what
// some groups mean: DWG takes the layout from the version in its data (a
// switch), DXF writes the layout of the filer's version (a band) and reads
// the one its data names.

constexpr std::uint32_t kLayoutOneData = 1;
constexpr std::uint32_t kCivilData = 2;

bool writesLayoutOne(const QeDbFiler* f) { return QeDbGeoData::objectVersionFor(f->dwgVersion()) == 1; }
const QeDbFieldBand kLayoutOne{"layout 1", [](const QeDbFiler* f) { return writesLayoutOne(f); }};
const QeDbFieldBand kNewerLayout{"layouts 2 and 3", [](const QeDbFiler* f) { return !writesLayoutOne(f); }};

QeDbGeoDataImpl* geoOf(const QeDbObject* o) { return static_cast<const QeDbGeoData*>(o)->geoImpl(); }

void setLayoutSwitch(QeDbFieldWalk& walk, std::int32_t objectVersion) {
  if (objectVersion == 1)
    walk.switches |= kLayoutOneData;
  else
    walk.switches &= ~kLayoutOneData;
}

// DXF reads take the version before the walk (it picks the steps).
const QeDbFieldHook kObjectVersion{
    [](QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      const std::int32_t objectVersion = f->rdInt32();
      if (objectVersion < 1 || objectVersion > 3) throw QeError(eQeMakeMeProxy);
      setLayoutSwitch(walk, objectVersion);
    },
    [](const QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      const std::int32_t objectVersion = QeDbGeoData::objectVersionFor(f->dwgVersion());
      f->wrInt32(objectVersion);
      setLayoutSwitch(walk, objectVersion);
    },
    nullptr,
    [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrInt32(90, QeDbGeoData::objectVersionFor(f->dwgVersion()));
    }};

const QeDbFieldHook kClearMesh{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                 QeDbGeoDataImpl* g = geoOf(o);
                                 g->sourcePoints.clear();
                                 g->targetPoints.clear();
                                 g->triangles.clear();
                                 g->definitionText = QeString();
                                 g->pendingDefinition = QeString();
                               }};

const QeDbFieldHook kEndDxfRead{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                         keepCompletePairs(geoOf(o), f);
                                         geoOf(o)->pendingDefinition = QeString();
                                       }};

// Layout 1 keeps one unit for both: a read sets the second too.
template <class Element, typename Element::Value QeDbGeoDataImpl::*Second>
struct SharedUnit {
  using Member = typename Element::Value;
  static constexpr const char* kName = "shared unit";
  static void dwgIn(Member& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    v = geoOf(w.object)->*Second = Element::dwgIn(f);
  }
  static void dwgOut(const Member& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { Element::dwgOut(f, v); }
  static void dxfIn(Member& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    v = geoOf(w.object)->*Second = Element::dxfIn(f);
  }
  static void dxfOut(const Member& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    Element::dxfOut(f, s.dxf, v);
  }
};
using SharedUnitCode = SharedUnit<qefwkind::Int32Element, &QeDbGeoDataImpl::unitCode2>;
using SharedUnitScale = SharedUnit<qefwkind::DoubleElement, &QeDbGeoDataImpl::unitScale2>;

// North kept as a vector, filed by layout 1 as an angle from +Y: in DWG a
// double (radians, or degrees where `Degrees`), in DXF an angle group or,
// where not `DxfAngle`, a double. Only a `Kept` one is read back: the
// others are copies for older readers, read past.
template <bool Kept, bool Degrees, bool DxfAngle>
struct NorthAngle {
  using Member = QeGeVector2d;
  static constexpr const char* kName = "north angle";
  static void dwgIn([[maybe_unused]] QeGeVector2d& north, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const double angle = f->rdDouble();
    if constexpr (Kept) north = QeDbGeoData::northFromAngle(angle);
  }
  static void dwgOut(const QeGeVector2d& north, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const double angle = QeDbGeoData::northAngle(north);
    f->wrDouble(Degrees ? angle * 180.0 / kPi : angle);
  }
  static void dxfOut(const QeGeVector2d& north, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if constexpr (DxfAngle)
      f->wrAngle(s.dxf, QeDbGeoData::northAngle(north));
    else
      f->wrDouble(s.dxf, QeDbGeoData::northAngle(north));
  }
};
struct KeptNorthAngle : NorthAngle<true, false, true> {
  static void dxfIn(QeGeVector2d& north, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    north = QeDbGeoData::northFromAngle(f->rdAngle());
  }
};

using CivilNorthDegrees = NorthAngle<false, true, true>;
using CivilNorth = NorthAngle<false, false, false>;

// A 2d vector as the filers file one, whole in both forms.
struct WholeVector2d {
  using Member = QeGeVector2d;
  static constexpr const char* kName = "2d vector";
  static void dwgIn(QeGeVector2d& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { v = f->rdVector2d(); }
  static void dwgOut(const QeGeVector2d& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrVector2d(v); }
  static void dxfIn(QeGeVector2d& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { v = f->rdVector2d(); }
  static void dxfOut(const QeGeVector2d& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrVector2d(s.dxf, v);
  }
};

// From 2013 a long definition goes in pieces of 250 (303), the last as 301.
// Read, the pieces gather apart and a 301 sets the text to them and itself,
// so that a second 301 replaces the first.
struct DefinitionPieces {
  using Member = QeString;
  static constexpr const char* kName = "definition pieces";
  static constexpr int kMoreCodes[] = {303};
  static void dxfIn(QeString& text, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    QeString& pending = geoOf(w.object)->pendingDefinition;
    if (code == s.dxf) {
      text = pending;
      text += f->rdStringValue();
    } else {
      pending += f->rdStringValue();
    }
  }
  static void dxfOut(const QeString& text, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    const std::size_t length = static_cast<std::size_t>(text.length());
    if (QeDbGeoData::objectVersionFor(f->dwgVersion()) < 3 || length <= kDefinitionPiece) {
      f->wrString(s.dxf, text);
      return;
    }
    std::size_t at = 0;
    for (; length - at > kDefinitionPiece; at += kDefinitionPiece)
      f->wrString(303, text.mid(static_cast<int>(at), static_cast<int>(kDefinitionPiece)));
    f->wrString(s.dxf, text.mid(static_cast<int>(at)));
  }
};

// The mesh's point pairs: in DWG a count, then each source and its target;
// in DXF the count (at the step's group) only reserves, and the points come
// one group each, the sources at `SourceCode` and their targets after it
// (the codes by layout). The points read are kept.
template <int SourceCode>
struct PointPairs {
  using Member = std::vector<QeGePoint2d>;
  static constexpr const char* kName = "point pairs";
  static constexpr int kMoreCodes[] = {SourceCode, SourceCode + 1};
  static void dwgIn(Member& sources, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    Member& targets = geoOf(w.object)->targetPoints;
    const int pairs = qedbFieldCheckedCount(f->rdInt32(), f->bytesRemaining(), kPairBytes);
    sources.resize(static_cast<std::size_t>(pairs));
    targets.resize(static_cast<std::size_t>(pairs));
    for (int i = 0; i < pairs; ++i) {
      sources[i] = f->rdPoint2d();
      targets[i] = f->rdPoint2d();
    }
  }
  static void dwgOut(const Member& sources, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const Member& targets = geoOf(w.object)->targetPoints;
    f->wrInt32(static_cast<std::int32_t>(sources.size()));
    for (std::size_t i = 0; i < sources.size(); ++i) {
      f->wrPoint2d(sources[i]);
      f->wrPoint2d(targets[i]);
    }
  }
  static void dxfIn(Member& sources, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    Member& targets = geoOf(w.object)->targetPoints;
    if (code == s.dxf) {
      const std::int32_t n = f->rdInt32();
      reserveBounded(sources, n, f->bytesRemaining(), 8);
      reserveBounded(targets, n, f->bytesRemaining(), 8);
    } else {
      (code == SourceCode ? sources : targets).push_back(f->rdPoint2d());
    }
  }
  static void dxfOut(const Member& sources, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const Member& targets = geoOf(w.object)->targetPoints;
    f->wrInt32(s.dxf, static_cast<std::int32_t>(sources.size()));
    for (std::size_t i = 0; i < sources.size(); ++i) {
      f->wrPoint2d(SourceCode, sources[i]);
      f->wrPoint2d(SourceCode + 1, targets[i]);
    }
  }
};
// The mesh's triangles: a count, then three indices each (97, 98, 99 in
// DXF, where the count makes room for them).
struct Triangles {
  using Member = std::vector<std::array<std::int32_t, 3>>;
  static constexpr const char* kName = "triangles";
  static constexpr int kMoreCodes[] = {97, 98, 99};
  static void dwgIn(Member& triangles, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const int count = qedbFieldCheckedCount(f->rdInt32(), f->bytesRemaining(), kTriangleBytes);
    triangles.clear();
    triangles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::array<std::int32_t, 3> t{};
      for (std::int32_t& index : t) index = f->rdInt32();
      triangles.push_back(t);
    }
  }
  static void dwgOut(const Member& triangles, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrInt32(static_cast<std::int32_t>(triangles.size()));
    for (const auto& t : triangles)
      for (std::int32_t index : t) f->wrInt32(index);
  }
  static void dxfIn(Member& triangles, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    if (code == s.dxf)
      reserveBounded(triangles, f->rdInt32(), f->bytesRemaining(), 8);
    else
      readTriangleGroup(geoOf(w.object), f, code);
  }
  static void dxfOut(const Member& triangles, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(triangles.size()));
    for (const auto& t : triangles) {
      f->wrInt32(97, t[0]);
      f->wrInt32(98, t[1]);
      f->wrInt32(99, t[2]);
    }
  }
};

// Values layout 1 writes for older readers and reads past.
template <QeDwgKind Dwg>
using Unused = qefwkind::Placeholder<Dwg>;
// Scales layout 1 writes as ones: a point in DWG, read past; three
// groups from the step's in DXF.
struct UnitScales {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "unit scales";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->rdPoint3d(); }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrPoint3d(QeGePoint3d(1.0, 1.0, 1.0));
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    for (int code = s.dxf; code < s.dxf + 3; ++code) f->wrDouble(code, 1.0);
  }
};
// The place again: DWG has latitude first, DXF longitude; read past.
struct CivilLocation {
  using Member = QeGePoint3d;
  static constexpr const char* kName = "civil location";
  static void dwgIn(QeGePoint3d&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->rdPoint2d(); }
  static void dwgOut(const QeGePoint3d& p, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrPoint2d(QeGePoint2d(p.y, p.x));
  }
  static void dxfOut(const QeGePoint3d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrPoint2d(s.dxf, QeGePoint2d(p.x, p.y));
  }
};
// The texts around layout 1's last block, written in DXF only.
template <const QeString* Text>
struct CivilMark {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "civil mark";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrString(s.dxf, *Text);
  }
};

// DXF reads the steps of the layout its data names: the switches of that
// layout on, the layout bands lifted. The marker is the caller's.
std::vector<QeDbFieldStep> stepsOfLayout(const QeDbFieldStepList& dxf, bool layoutOne) {
  const std::uint32_t on = kCivilData | (layoutOne ? kLayoutOneData : 0);
  std::vector<QeDbFieldStep> steps;
  for (QeDbFieldStep step : dxf.steps) {
    if (step.op == QeDbFieldOp::kSubclass || (step.onlyIf & ~on) || (step.unless & on)) continue;
    if (step.band == &kLayoutOne || step.band == &kNewerLayout) step.band = &qefwband::kAll;
    steps.push_back(step);
  }
  return steps;
}

// Each made on its first use.
const QeDbFieldStepList& layoutReadList(const QeDbFieldStepList& dxf, bool layoutOne) {
  if (layoutOne) {
    static const std::vector<QeDbFieldStep> steps = stepsOfLayout(dxf, true);
    static const QeDbFieldStepList list{"AcDbGeoData", steps};
    return list;
  }
  static const std::vector<QeDbFieldStep> steps = stepsOfLayout(dxf, false);
  static const QeDbFieldStepList list{"AcDbGeoData", steps};
  return list;
}

// A record some writers give without its marker holds the same groups.
int readGeoDataDxf(const QeDbFieldStepList& dxf, QeDbObject* object, QeDbDxfFiler* filer) {
  const bool marked = filer->atSubclassData(QeString(u"AcDbGeoData"));
  if (!marked && !qedbTakeDxfRecordWithoutMarkers(object, filer)) return eQeMakeMeProxy;
  if (filer->atSubclassDataEnd() || filer->atEOF() || filer->nextItem() != 90) return eQeInvalidGroupCode;
  const std::int32_t objectVersion = filer->rdInt32();
  if (objectVersion < 1 || objectVersion > 3) return eQeMakeMeProxy;
  const QeDbFieldStepList& list = layoutReadList(dxf, objectVersion == 1);
  if (marked)
    qedbFieldsReadDxf(list, object, filer);
  else
    qedbFieldsReadDxfWithoutMarkers({&list}, object, filer);
  return 0;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbGeoData, QeDbObject, u"AcDbGeoData", (qedbMakeWithImpl<QeDbGeoData, QeDbGeoDataImpl>))

QeDbGeoDataImpl::QeDbGeoDataImpl() : geoRssText(geoRssOf(geographicPoint)) {}

QeDbGeoData::QeDbGeoData(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbGeoData> QeDbGeoData::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbGeoData>();
}

std::int32_t QeDbGeoData::objectVersionFor(int dwgVersion) {
  if (dwgVersion <= QeDbVersion::kAC1021) return 1;
  return dwgVersion > QeDbVersion::kAC1024 ? 3 : 2;
}

double QeDbGeoData::northAngle(const QeGeVector2d& north) {
  const double length = north.length();
  if (length == 0.0) return 0.0;
  return std::acos(std::clamp(north.y / length, -1.0, 1.0));
}

QeGeVector2d QeDbGeoData::northFromAngle(double radians) {
  // (0, 1) turned clockwise by the angle.
  return QeGeVector2d(std::sin(radians), std::cos(radians));
}

#define QEGEO_MEMBER(member) QEFW_MEMBER(QeDbGeoData, geoImpl, member)
// Steps of one layout: DWG by the data's version, DXF by the filer's.
#define QEGEO_ONE(step) qefw::dwgIn(qefwband::kAll, qefw::in(kLayoutOne, qefw::onlyIf(kLayoutOneData, step)))
#define QEGEO_NEWER(step) qefw::dwgIn(qefwband::kAll, qefw::in(kNewerLayout, qefw::unless(kLayoutOneData, step)))
#define QEGEO_CIVIL(step) QEGEO_ONE(qefw::onlyIf(kCivilData, step))
// The newer layouts keep these among the others, layout 1 in its last block.
#define QEGEO_CIVIL_VALUES(layout)                                                                 \
  layout(qefw::value("civil code", T::kInt32, K::kBL, 95, QEGEO_MEMBER(civilCode))),               \
      layout(qefw::value("civil factor", T::kDouble, K::kBD, 141, QEGEO_MEMBER(civilFactor))),     \
      layout(qefw::value("civil flag", T::kBool, K::kB, 294, QEGEO_MEMBER(civilFlag))),            \
      layout(qefw::value("civil value 1", T::kDouble, K::kBD, 142, QEGEO_MEMBER(civilValue1))),    \
      layout(qefw::value("civil value 2", T::kDouble, K::kBD, 143, QEGEO_MEMBER(civilValue2)))

const QeDbDescribedFields& QeDbGeoData::fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbGeoData"),
      qefw::only(kQeDbFieldDxf, qefw::start("clear the mesh", kClearMesh)),
      qefw::hook("object version", kObjectVersion, 90),
      QEGEO_ONE(qefw::value("type code", T::kInt16, K::kNone, 70, QEGEO_MEMBER(typeCode))),
      qefw::value("linked object", T::kId, K::kSoftPointer, 330, QEGEO_MEMBER(linkedObjectId)),
      qefw::dwgIn(qefwband::kAll,
                  qefw::in(kNewerLayout, qefw::value("type code", T::kInt16, K::kBS, 70, QEGEO_MEMBER(typeCode)))),
      // Layout 1: latitude and longitude apart in DXF.
      QEGEO_ONE(qefw::value("geographic point", T::kPoint3d, K::k3BD, -1, QEGEO_MEMBER(geographicPoint))),
      QEGEO_ONE(qefw::value("latitude", T::kDouble, K::kNone, 40, QEGEO_MEMBER(geographicPoint.y))),
      QEGEO_ONE(qefw::value("longitude", T::kDouble, K::kNone, 41, QEGEO_MEMBER(geographicPoint.x))),
      qefw::in(kLayoutOne, qefw::value("height", T::kDouble, K::kNone, 42, QEGEO_MEMBER(geographicPoint.z))),
      QEGEO_ONE(qefw::value<SharedUnitCode>("unit code", 91, QEGEO_MEMBER(unitCode1))),
      QEGEO_ONE(qefw::value("drawing point", T::kPoint3d, K::k3BD, 10, QEGEO_MEMBER(drawingPoint))),
      QEGEO_ONE(qefw::constant<Unused<K::k3BD>>("unused point", 11)),
      QEGEO_ONE(qefw::value("normal", T::kVector3d, K::k3BD, 210, QEGEO_MEMBER(normal))),
      QEGEO_ONE(qefw::value<KeptNorthAngle>("north angle", 52, QEGEO_MEMBER(northVector))),
      QEGEO_ONE(qefw::constant<UnitScales>("unit scales", 43)),
      // The newer layouts.
      QEGEO_NEWER(qefw::value("drawing point", T::kPoint3d, K::k3BD, 10, QEGEO_MEMBER(drawingPoint))),
      QEGEO_NEWER(qefw::value("geographic point", T::kPoint3d, K::k3BD, 11, QEGEO_MEMBER(geographicPoint))),
      QEGEO_NEWER(qefw::value("unit scale", T::kDouble, K::kBD, 40, QEGEO_MEMBER(unitScale1))),
      QEGEO_NEWER(qefw::value("unit code", T::kInt32, K::kBL, 91, QEGEO_MEMBER(unitCode1))),
      QEGEO_NEWER(qefw::value("second unit scale", T::kDouble, K::kBD, 41, QEGEO_MEMBER(unitScale2))),
      QEGEO_NEWER(qefw::value("second unit code", T::kInt32, K::kBL, 92, QEGEO_MEMBER(unitCode2))),
      QEGEO_NEWER(qefw::value("normal", T::kVector3d, K::k3BD, 210, QEGEO_MEMBER(normal))),
      QEGEO_NEWER(qefw::value<WholeVector2d>("north", 12, QEGEO_MEMBER(northVector))),
      QEGEO_CIVIL_VALUES(QEGEO_NEWER),
      // Both.
      qefw::value("definition", T::kString, K::kTV, -1, QEGEO_MEMBER(definitionText)),
      QEGEO_ONE(qefw::value("definition", T::kString, K::kNone, 301, QEGEO_MEMBER(definitionText))),
      QEGEO_NEWER(qefw::value<DefinitionPieces>("definition", 301, QEGEO_MEMBER(definitionText))),
      qefw::value("GeoRSS", T::kString, K::kTV, 302, QEGEO_MEMBER(geoRssText)),
      QEGEO_ONE(qefw::value<SharedUnitScale>("unit scale", 46, QEGEO_MEMBER(unitScale1))),
      QEGEO_ONE(qefw::constant<Unused<K::kTV>>("unused text", 303)),
      QEGEO_ONE(qefw::constant<Unused<K::kTV>>("unused text", 304)),
      qefw::value("extra text 1", T::kString, K::kTV, 305, QEGEO_MEMBER(extraText1)),
      qefw::value("extra text 2", T::kString, K::kTV, 306, QEGEO_MEMBER(extraText2)),
      qefw::value("extra text 3", T::kString, K::kTV, 307, QEGEO_MEMBER(extraText3)),
      QEGEO_ONE(qefw::value<PointPairs<12>>("point pairs", 93, QEGEO_MEMBER(sourcePoints))),
      QEGEO_NEWER(qefw::value<PointPairs<13>>("point pairs", 93, QEGEO_MEMBER(sourcePoints))),
      qefw::value<Triangles>("triangles", 96, QEGEO_MEMBER(triangles)),
      // Layout 1 ends with a block of the values it has no place for, which
      // DWG data may leave out.
      QEGEO_ONE(qefw::switchOn("civil data", K::kB, kCivilData, T::kBool, nullptr, [](const QeDbObject*) { return 1; })),
      QEGEO_ONE(qefw::dxfOnly(qefw::constant<CivilMark<&kCivilBeginText>>("civil data begins", 3))),
      QEGEO_CIVIL(qefw::constant<Unused<K::kB>>("unused flag", 292)),
      QEGEO_CIVIL(qefw::value<CivilLocation>("location", 14, QEGEO_MEMBER(geographicPoint))),
      QEGEO_CIVIL(qefw::value<CivilLocation>("location", 15, QEGEO_MEMBER(geographicPoint))),
      QEGEO_CIVIL(qefw::constant<Unused<K::kBL>>("unused count", 93)),
      QEGEO_CIVIL(qefw::constant<Unused<K::kBL>>("unused count", 94)),
      QEGEO_CIVIL(qefw::constant<Unused<K::k2RD>>("civil point", 16)),
      QEGEO_CIVIL(qefw::constant<Unused<K::k2RD>>("civil point", 17)),
      qefw::dxfBefore("civil point", QEGEO_CIVIL(qefw::constant<Unused<K::kB>>("unused flag", 293))),
      QEGEO_CIVIL(qefw::value<CivilNorthDegrees>("north in degrees", 54, QEGEO_MEMBER(northVector))),
      QEGEO_CIVIL(qefw::value<CivilNorth>("north", 140, QEGEO_MEMBER(northVector))),
      QEGEO_CIVIL_VALUES(QEGEO_CIVIL),
      QEGEO_ONE(qefw::dxfOnly(qefw::constant<CivilMark<&kCivilEndText>>("civil data ends", 4))),
      qefw::only(kQeDbFieldDxf, qefw::finish("complete pairs, pieces let go", kEndDxfRead)),
  };
  static const QeDbDescribedFields fields({"AcDbGeoData", "AcDbGeoData", entries});
  return fields;
}

#undef QEGEO_CIVIL_VALUES
#undef QEGEO_CIVIL
#undef QEGEO_NEWER
#undef QEGEO_ONE
#undef QEGEO_MEMBER

QEDB_DEFINE_DESCRIBED_FILING(QeDbGeoData, readGeoDataDxf)

void qedbGeoDataInitClasses() {
  if (!QeDbGeoData::desc()) QeDbGeoData::rxInit();
}

void qedbGeoDataUninitClasses() {
  if (QeDbGeoData::desc()) QeDbGeoData::rxUninit();
}
