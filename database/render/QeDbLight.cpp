/*
 * Files, transforms and highlights a light entity and hands its values to the graphics traits. One
 * table, kPhotoValues, drives the photometric data in each of its forms: the memory DWG block, the
 * DXF block and the xrecord. saveRoundTripData copies that data into the object's extension
 * dictionary, and restoreRoundTripData takes it back and removes the entry. For display,
 * setTraitsImpl and fillLightTraits both end in fillLightInterface, which works out candela and
 * lamp colour and loads the web file when it needs it. The outcome of a finished load stays in
 * webLoadState, which these paths share.
 */
#include "database/render/QeDbLight.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbGeomHelpers.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/render/QeDbRenderFiling.h"
#include "graphics/gs/QeGsTraits.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

constexpr double kPi = 3.141592653589793;
const char16_t kPhotometricKey[] = u"ADSK_XREC_PHOTOMETRICLIGHTINFO";
const char16_t kSavedByMarker[] = u"AcDbSavedByObjectVersion";

QeDbLightImpl* lightOf(const QeDbObject* o) { return static_cast<QeDbLightImpl*>(o->impl()); }

// ---------------------------------------------------------------------------
// Photometric data: one description of the values in their filed order, for
// the DWG block, the DXF block and the round-trip xrecord.

enum class Kind { kFileName, kInt16, kDouble, kAngle, kFlag, kSamples };

// One filed value: its group code, how it is converted, and a function that gives the address of
// its member. The address is untyped, so the kind must match the member's real type: kInt16 stands
// for a std::int32_t filed in 16 bits, kSamples for a std::uint16_t, kFlag for a bool, and kDouble
// and kAngle for a double. The compiler does not catch a mismatch.
struct PhotoValue {
  int code;
  Kind kind;
  void* (*member)(QeDbLightImpl* l);
};

// A lambda without captures converts to the plain function pointer in PhotoValue. Because the
// member is pasted in as text, nested ones such as webRotation.x work too.
#define PHOTO(code, kind, member) \
  PhotoValue { code, Kind::kind, [](QeDbLightImpl* l) -> void* { return &l->member; } }

// In the writers' order, after the web file.
const PhotoValue kPhotoValues[] = {
    PHOTO(70, kInt16, physicalIntensityMethod),
    PHOTO(40, kDouble, physicalIntensity),
    PHOTO(41, kDouble, illuminanceDistance),
    PHOTO(71, kInt16, lampColorType),
    PHOTO(42, kDouble, lampColorTemperature),
    PHOTO(72, kInt16, lampColorPreset),
    PHOTO(43, kDouble, webRotation.x),
    PHOTO(44, kDouble, webRotation.y),
    PHOTO(45, kDouble, webRotation.z),
    PHOTO(73, kInt16, extendedLightShape),
    PHOTO(46, kDouble, extendedLightLength),
    PHOTO(47, kDouble, extendedLightWidth),
    PHOTO(48, kDouble, extendedLightRadius),
    PHOTO(74, kSamples, shadowSamples),
    PHOTO(75, kFlag, shapeVisible),
    PHOTO(76, kFlag, hasTargetGrip),
    PHOTO(49, kDouble, photometricValue49),
    PHOTO(50, kAngle, photometricAngle50),
    PHOTO(51, kAngle, photometricAngle51),
    PHOTO(53, kAngle, photometricAngle53),
    PHOTO(54, kAngle, photometricAngle54),
    PHOTO(55, kAngle, photometricAngle55),
    PHOTO(77, kInt16, glyphDisplay),
};
#undef PHOTO

// Null for a code outside the table; the DXF and xrecord readers then ignore the group.
const PhotoValue* photoValueOf(int code) {
  for (const PhotoValue& v : kPhotoValues)
    if (v.code == code) return &v;
  return nullptr;
}

// Stores a value read as an integer or a real into its member.
void storePhoto(QeDbLightImpl* l, const PhotoValue& v, std::int64_t i, double d) {
  // The caller fills only the argument that fits the kind and passes zero for the other.
  void* m = v.member(l);
  switch (v.kind) {
    case Kind::kInt16: *static_cast<std::int32_t*>(m) = static_cast<std::int32_t>(i); break;
    // Sample counts above 32767 survive the signed 16-bit filing: 40000 is written as -25536, and
    // this cast turns it back into 40000.
    case Kind::kSamples: *static_cast<std::uint16_t*>(m) = static_cast<std::uint16_t>(i); break;
    case Kind::kFlag: *static_cast<bool*>(m) = i != 0; break;
    case Kind::kDouble:
    case Kind::kAngle: *static_cast<double*>(m) = d; break;
    case Kind::kFileName: break;
  }
}

// The integer side of storePhoto. Callers test isReal first, so the zero of the default case is
// not a value that gets filed.
std::int64_t photoInt(QeDbLightImpl* l, const PhotoValue& v) {
  void* m = v.member(l);
  switch (v.kind) {
    case Kind::kInt16: return *static_cast<std::int32_t*>(m);
    case Kind::kSamples: return *static_cast<std::uint16_t*>(m);
    case Kind::kFlag: return *static_cast<bool*>(m) ? 1 : 0;
    default: return 0;
  }
}

double photoReal(QeDbLightImpl* l, const PhotoValue& v) { return *static_cast<double*>(v.member(l)); }

bool isReal(const PhotoValue& v) { return v.kind == Kind::kDouble || v.kind == Kind::kAngle; }

// The DWG form of the block (memory filers only).
void dwgInPhotometric(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  QeDbLightImpl* l = lightOf(o);
  // The leading flag is the whole block for a light without photometric data. What follows has no
  // codes, so this sequence and the table order must stay in step with dwgOutPhotometric.
  if (!f->rdBool()) return;
  l->hasPhotometricData = true;
  l->webFile = f->rdBool() ? f->rdString() : QeString();
  for (const PhotoValue& v : kPhotoValues) {
    if (isReal(v))
      storePhoto(l, v, 0, f->rdDouble());
    else
      storePhoto(l, v, f->rdInt16(), 0.0);
  }
}

void dwgOutPhotometric(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  QeDbLightImpl* l = lightOf(o);
  f->wrBool(l->hasPhotometricData);
  if (!l->hasPhotometricData) return;
  // A second flag tells whether a file name follows, so an empty name takes no string.
  f->wrBool(!l->webFile.isEmpty());
  if (!l->webFile.isEmpty()) f->wrString(l->webFile);
  for (const PhotoValue& v : kPhotoValues) {
    if (isReal(v))
      f->wrDouble(photoReal(l, v));
    else
      f->wrInt16(static_cast<std::int16_t>(photoInt(l, v)));
  }
}

void dxfOutPhotometric(const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
  QeDbLightImpl* l = lightOf(o);
  if (!l->hasPhotometricData) return;
  // The group only marks where the block starts. Its value carries nothing: PhotometricGroups
  // reads it and drops it.
  f->wrBool(295, false);
  // Either the name or a 290 stands here. Inside the block a 290 means that there is no web file,
  // not that the light is off.
  if (!l->webFile.isEmpty())
    f->wrString(300, l->webFile);
  else
    f->wrBool(290, false);
  for (const PhotoValue& v : kPhotoValues) {
    // Angles go through the filer's angle call here and are read back with rdAngle, while the DWG
    // block and the xrecord file them as plain doubles.
    if (v.kind == Kind::kAngle)
      f->wrAngle(v.code, photoReal(l, v));
    else if (v.kind == Kind::kDouble)
      f->wrDouble(v.code, photoReal(l, v));
    else
      f->wrInt16(v.code, static_cast<std::int16_t>(photoInt(l, v)));
  }
}

// The DXF read slot stays null because PhotometricGroups takes the block's groups when reading.
const QeDbFieldHook kPhotometricHook{dwgInPhotometric, dwgOutPhotometric, nullptr, dxfOutPhotometric};

// DXF: the block begins at 295 and its groups are read by code, so that a
// value out of the writer's order still reaches its field. Codes the light's
// own groups use too mean the light's values before 295.
constexpr std::uint32_t kInBlockSwitch = 1u << 31;

// Covers the codes that both the light and the block use. PhotometricGroups receives these codes
// in either case, so a new light value that shares a code with the block needs a case here as well
// as its row in qedbLightFields.
void dxfInLightGroup(QeDbLightImpl* l, QeDbDxfFiler* f, int code) {
  switch (code) {
    case 290: l->isOn = f->rdBool(); break;
    case 70: l->lightType = f->rdInt16(); break;
    case 40: l->intensity = f->rdDouble(); break;
    case 41: l->attenuationStartLimit = f->rdDouble(); break;
    case 42: l->attenuationEndLimit = f->rdDouble(); break;
    case 72: l->attenuationType = f->rdInt16(); break;
    case 73: l->shadowParameters.shadowType = f->rdInt16(); break;
    case 50: l->hotspotAngle = f->rdAngle(); break;
    case 51: l->falloffAngle = f->rdAngle(); break;
    default: break;  // a group of the block outside it: skipped
  }
}

// The photometric block (from its 295 on) and the light's groups it shares
// codes with: inside the block a group is the block's, outside the
// light's.
struct PhotometricGroups {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "photometric block";
  // Holds 290, 300 and every code of kPhotoValues. A code added to that table belongs here too.
  static constexpr int kMoreCodes[] = {290, 300, 70, 40, 41, 42, 71, 72, 73, 43, 44, 45, 46,
                                       47,  48,  49, 50, 51, 53, 54, 55, 74, 75, 76, 77};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& walk) {
    QeDbLightImpl* l = lightOf(walk.object);
    // s.dxf is the 295 given in qedbLightFields. From here to the end of the read the shared codes
    // belong to the block: a 70 with value 3 before this point makes the light a spot, and after
    // it sets physicalIntensityMethod to 3.
    if (code == s.dxf) {
      f->rdBool();
      l->hasPhotometricData = true;
      walk.switches |= kInBlockSwitch;
      return;
    }
    if (!(walk.switches & kInBlockSwitch)) {
      dxfInLightGroup(l, f, code);
      return;
    }
    if (code == 290) {
      f->rdBool();
      l->webFile = QeString();
    } else if (code == 300) {
      f->rdString(l->webFile);
    } else if (const PhotoValue* v = photoValueOf(code)) {
      if (v->kind == Kind::kAngle)
        storePhoto(l, *v, 0, f->rdAngle());
      else if (v->kind == Kind::kDouble)
        storePhoto(l, *v, 0, f->rdDouble());
      else
        storePhoto(l, *v, f->rdInt16(), 0.0);
    }
  }
};

// A record without 41 or 42 has the limits' initial values, whatever the
// light held before.
const QeDbFieldHook kStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
  lightOf(o)->attenuationStartLimit = 1.0;
  lightOf(o)->attenuationEndLimit = 10.0;
  // The switch lives in the walk and not in the light, and clearing it makes reading begin outside
  // the block.
  walk.switches &= ~kInBlockSwitch;
}};

// ---------------------------------------------------------------------------
// Round trip

QeDbDictionaryPtr openExtensionDictionary(QeDbObject* object, QeDb::OpenMode mode) {
  // A missing or erased dictionary gives a null pointer, which callers treat as nothing stored. An
  // id that opens as another class raises an error instead.
  const QeDbObjectId id = object->extensionDictionaryId();
  if (id.isErasedOrNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr opened = id.openObjectOrThrow(mode);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(opened.get());
  if (!dictionary) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbDictionary::desc());
  return dictionary;
}

// Removes the entry and erases what it named.
void removeEntry(QeDbDictionary* dictionary, const QeString& key) {
  // The entry leaves the dictionary first, and the id that remove returns is then used to erase
  // the object. If that object does not open, the entry is still gone and no error is raised.
  const QeDbObjectId id = dictionary->remove(key);
  QeDbObjectPtr entry;
  if (!id.isErasedOrNull() && id.openObject(entry, QeDb::kForWrite) == 0) entry->setErased(true);
}

// Builds the xrecord's content: the web file, or a 290 when there is none, followed by the table's
// values under their DXF codes.
QeResBufPtr photometricChain(QeDbLightImpl* l) {
  QeResBufPtr head =
      l->webFile.isEmpty() ? QeResBuf::newBool(290, false) : QeResBuf::newString(300, l->webFile);
  QeResBuf* last = head.get();
  // rb ends with each call, so it is the link from the item before that has to keep the new item
  // alive while last points at it.
  const auto append = [&](QeResBufPtr rb) {
    last->setNext(rb.get());
    last = rb.get();
  };
  for (const PhotoValue& v : kPhotoValues) {
    // A zero glyphDisplay is left out. The reader then leaves the member alone, and in a new light
    // that is zero already.
    if (v.code == 77 && l->glyphDisplay == 0) continue;
    if (isReal(v))
      append(QeResBuf::newDouble(v.code, photoReal(l, v)));
    else
      append(QeResBuf::newInt16(v.code, static_cast<std::int16_t>(photoInt(l, v))));
  }
  return head;
}

// Groups are matched by code, so their order does not matter, unknown codes are passed over, and a
// value that is absent keeps what the light held.
void readPhotometricChain(QeDbLightImpl* l, const QeResBuf* chain) {
  l->hasPhotometricData = true;
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) {
    const int code = rb->restype();
    if (code == 290) {
      l->webFile = QeString();
    } else if (code == 300) {
      l->webFile = rb->getString();
    } else if (const PhotoValue* v = photoValueOf(code)) {
      if (isReal(*v))
        storePhoto(l, *v, 0, rb->getDouble());
      else
        storePhoto(l, *v, rb->getInt16(), 0.0);
    }
  }
}

}  // namespace

// Adds a string and a 16-bit zero to the end of the object's ACAD extended data, after whatever is
// there. A chain made new must begin with the 1001 item that names its application.
void qedbAppendSavedByMarker(QeDbObject* object) {
  QeResBufPtr chain = object->xdataFor(QeString(u"ACAD"));
  if (!chain) chain = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBuf* last = chain.get();
  while (last->nextPtr()) last = last->nextPtr();
  QeResBufPtr marker = QeResBuf::newString(1000, QeString(kSavedByMarker));
  marker->setNext(QeResBuf::newInt16(1070, 0).get());
  last->setNext(marker.get());
  object->setExtendedData(chain.get());
}

void qedbDropSavedByMarker(QeDbObject* object) {
  QeResBufPtr chain = object->xdataFor(QeString(u"ACAD"));
  if (!chain) return;
  QeResBufPtr item, previous;
  // Unlinking needs the item before the marker, so a marker at the head of the chain is left where
  // it is.
  if (!QeResBuf::findStringItem(chain.get(), 1000, QeString(kSavedByMarker), item, previous) || !previous) return;
  QeResBuf* after = item->nextPtr();
  // The 1070 that was appended with the marker goes too, but only if it directly follows; other
  // data after the marker stays linked.
  if (after && after->restype() == 1070) after = after->nextPtr();
  previous->setNext(after);
  object->setExtendedData(chain.get());
}

namespace {

// ---------------------------------------------------------------------------
// Photometry

constexpr double kTemperatureKeys[39] = {
    1000,  1500,  2000,  2500,  3000,  3500,  4000,  4500,  5000,  5500,  6000,  6500,  7000,
    7500,  8000,  8500,  9000,  9500,  10000, 10500, 11000, 11500, 12000, 12500, 13000, 13500,
    14000, 14500, 15000, 15500, 16000, 16500, 17000, 17500, 18000, 18500, 19000, 19500, 20000};
// Row i belongs to key i, so both tables must keep the same length and order. Red stays at 1 up to
// 6000, and from 6500 (row 11) blue is 1 and red falls.
constexpr std::array<double, 3> kTemperatureColors[39] = {
    {1.0, 0.75, 0.75},           {1.0, 0.76386, 0.730263},    {1.0, 0.787474, 0.710899},
    {1.0, 0.812225, 0.709929},   {1.0, 0.836764, 0.720981},   {1.0, 0.860438, 0.742646},
    {1.0, 0.882938, 0.77311},    {1.0, 0.904141, 0.81058},    {1.0, 0.924027, 0.853459},
    {1.0, 0.942648, 0.900401},   {1.0, 0.961257, 0.95177},    {0.997889, 0.976421, 1.0},
    {0.956737, 0.950378, 1.0},   {0.926, 0.930236, 1.0},      {0.902652, 0.914468, 1.0},
    {0.884705, 0.902022, 1.0},   {0.870803, 0.892153, 1.0},   {0.859997, 0.884317, 1.0},
    {0.851603, 0.878113, 1.0},   {0.845123, 0.873234, 1.0},   {0.840177, 0.869444, 1.0},
    {0.836483, 0.86656, 1.0},    {0.833817, 0.864435, 1.0},   {0.832007, 0.862953, 1.0},
    {0.830915, 0.862019, 1.0},   {0.830431, 0.861556, 1.0},   {0.830465, 0.861499, 1.0},
    {0.830944, 0.861797, 1.0},   {0.831807, 0.862404, 1.0},   {0.833005, 0.863283, 1.0},
    {0.834496, 0.864402, 1.0},   {0.836243, 0.865733, 1.0},   {0.838217, 0.867255, 1.0},
    {0.840393, 0.868945, 1.0},   {0.842748, 0.870788, 1.0},   {0.845262, 0.872768, 1.0},
    {0.847921, 0.874872, 1.0},   {0.850708, 0.877088, 1.0},   {0.853613, 0.879406, 1.0},
};

// Indexed directly by the preset number, 0 to 13.
constexpr std::array<double, 3> kPresetColors[14] = {
    {1.0, 1.0, 1.0},           {1.0, 0.993047, 0.898936}, {1.0, 0.993043, 0.898932}, {1.0, 0.978353, 0.868331},
    {0.975703, 1.0, 0.975703}, {1.0, 0.957703, 0.841648}, {1.0, 0.989105, 1.0},      {1.0, 0.970823, 0.860656},
    {1.0, 0.970819, 0.860652}, {1.0, 0.982097, 0.882574}, {0.917281, 1.0, 0.917281}, {0.870988, 1.0, 0.870988},
    {1.0, 0.928827, 0.800875}, {1.0, 0.903386, 0.8},
};

}  // namespace

// ---------------------------------------------------------------------------

std::array<double, 3> qedbKeyedBSplineLookup(const double* keys, const std::array<double, 3>* values, int count,
                                            double x) {
  if (count <= 0) return {0.0, 0.0, 0.0};
  // Indices that run off either end repeat the end row, which gives the curve its missing
  // neighbours there.
  const auto c = [count](int i) { return std::clamp(i, 0, count - 1); };
  int i0 = -1, i1 = -1, i2 = -1, i3 = -1;
  // Slides a window of four rows along until x lies between the keys of i1 and i2; the keys must
  // ascend. For 3600 in the temperature table it stops with i1 = 5 (3500) and i2 = 6 (4000), so t
  // is 0.2 and rows 4 to 7 are blended.
  while (x >= keys[c(i2)]) {
    i0 = i1;
    i1 = i2;
    i2 = i3;
    i3 = i3 + 1;
    // Past the last key the clamped comparison stays true, so this is what ends the loop. By then
    // all four indices clamp to the last row.
    if (i0 >= count - 1) break;
  }
  const double span = keys[c(i2)] - keys[c(i1)];
  // The span is zero when both indices clamp to the same row, below the first key or at and beyond
  // the last. With t = 0 and four equal rows the result is exactly that end row.
  const double t = span != 0.0 ? (x - keys[c(i1)]) / span : 0.0;
  std::array<double, 3> out{};
  for (std::size_t k = 0; k < 3; ++k) {
    const double p0 = values[c(i0)][k], p1 = values[c(i1)][k], p2 = values[c(i2)][k], p3 = values[c(i3)][k];
    // Polynomial form of the uniform cubic B-spline, with the division by 6 left to the end. At a
    // key the result is (previous + 4 * own + next) / 6, so the curve smooths the rows rather than
    // meeting them: green at 1000 is (5 * 0.75 + 0.76386) / 6, about 0.7523. At t = 1 it equals
    // the start of the next span, so there are no jumps.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 3 * p0 - 6 * p1 + 3 * p2;
    const double cc = -3 * p0 + 3 * p2;
    const double d = p0 + 4 * p1 + p2;
    out[k] = (((a * t + b) * t + cc) * t + d) / 6.0;
  }
  return out;
}

std::array<double, 3> qedbLampColorOfTemperature(double kelvin) {
  return qedbKeyedBSplineLookup(kTemperatureKeys, kTemperatureColors, 39, std::clamp(kelvin, 1000.0, 20000.0));
}

std::array<double, 3> qedbLampColorOfPreset(std::int32_t preset, const std::array<double, 3>& custom) {
  if (preset >= 0 && preset < 14) return kPresetColors[preset];
  if (preset == 14) return custom;
  return {0.0, 0.0, 0.0};
}

QEDB_DEFINE_MEMBERS(QeDbLight, QeDbEntity, u"AcDbLight", (qedbMakeWithImpl<QeDbLight, QeDbLightImpl>))

QeDbLightImpl::QeDbLightImpl() {
  lightColor.setRgb(255, 255, 255);
  shadowParameters.shadowType = 0;
}

// Type 0 uses the temperature and type 1 the preset. Other types give the custom colour, which
// preset 14 reaches as well.
std::array<double, 3> QeDbLightImpl::lampColor() const {
  if (lampColorType == 0) return qedbLampColorOfTemperature(lampColorTemperature);
  if (lampColorType == 1) return qedbLampColorOfPreset(lampColorPreset, lampColorRgb);
  return lampColorRgb;
}

bool QeDbLightImpl::ensureWebLoaded(const QeDbObject* light) {
  QeDbDatabase* db = light->database();
  // Without a database the state stays at -1, so a light added to one later can still load its
  // web.
  if (webLoadState != -1 || !db) return webLoadState == 1;
  // A file found but not opened raises eQeCantOpenFile and leaves the state
  // untried: the next use tries again.
  const bool loaded = !webFile.isEmpty() && webData.load(webFile, db->appServices(), db);
  // An empty file name counts as a failed load, and so does a load that answers false; neither is
  // tried again while the state stands.
  webLoadState = loaded ? 1 : 0;
  return loaded;
}

bool qedbWebLoadedForDrawing(QeDbLightImpl* light, const QeDbObject* object) {
  try {
    return light->ensureWebLoaded(object);
  } catch (const QeError& error) {
    // Only the file that cannot be opened is absorbed; other errors go on to the caller.
    if (error.resultCode() != eQeCantOpenFile) throw;
    return false;
  }
}

double QeDbLightImpl::physicalIntensityCandela(const QeDbObject* light) {
  // Intensity times distance squared, scaled down by a million: a distance of 2000 and an
  // intensity of 1500 give 6000.
  if (physicalIntensityMethod == 2) return illuminanceDistance * illuminanceDistance * physicalIntensity / 1000000.0;
  if (physicalIntensityMethod != 1) return physicalIntensity;
  // Flux over the cone the light fills; a web light, loaded or not, counts
  // as filling the whole sphere (its distribution gives no cone angle).
  double angle = 2 * kPi;
  // The angle is the full opening of the cone: pi gives a hemisphere for a distant light, and a
  // spot takes the mean of hotspot and falloff.
  if (lightType == kDistant)
    angle = kPi;
  else if (lightType == kSpot)
    angle = (hotspotAngle + falloffAngle) / 2;
  else if (lightType == kWeb)
    ensureWebLoaded(light);
  // Divides the flux by the cone's solid angle, 2 * pi * (1 - cos(angle / 2)). A flux of 1500
  // gives about 119.4 for a point light (4 * pi), 238.7 for a distant one (2 * pi) and about 2819
  // for a spot with the initial angles.
  return physicalIntensity / ((1.0 - std::cos(angle / 2)) * 2 * kPi);
}

bool QeDbLightImpl::hasExtraGlyph(int units) const {
  switch (lightType) {
    case kDistant: return false;
    case kSpot: return true;
    case kPoint:
    case kWeb:
      if (hasTargetGrip) return true;
      break;
    default: break;
  }
  // Which property counts depends on the units: the attenuation limits at 0, and intensity method
  // 2 at other values. Point and web lights without a target grip end here, as do unknown types.
  return (useAttenuationLimits && units == 0) || (physicalIntensityMethod == 2 && units != 0);
}

void QeDbLightImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // Storing needs a version that knows the extension dictionary and an object that already has an
  // id.
  if (version >= QeDbVersion::kAC1010 && !object->objectId().isNull()) {
    if (QeDbDictionaryPtr dictionary = openExtensionDictionary(object, QeDb::kForWrite)) {
      // The old entry goes even if the light no longer has photometric data; otherwise a later
      // restore would bring stale values back.
      if (dictionary->has(QeString(kPhotometricKey))) removeEntry(dictionary.get(), QeString(kPhotometricKey));
      // The pointer must let go of the dictionary before the object is asked to drop it when
      // empty.
      dictionary.release();
      object->releaseEmptyExtensionDictionary();
    }
    if (hasPhotometricData) {
      QeSmartPtr<QeDbXrecord> xrecord = object->openExtensionXrecord(QeString(kPhotometricKey));
      xrecord->setFromRbChain(photometricChain(this).get());
    }
  }
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // Three outcomes by version: up to kAC1009, or up to kAC1014 with a saveArg of 1, the light is
  // erased; otherwise up to kAC1018 it stays and gets the marker; later versions need neither.
  if (version <= QeDbVersion::kAC1009 || (version <= QeDbVersion::kAC1014 && saveArg == 1)) {
    object->setErased(true);
  } else if (version <= QeDbVersion::kAC1018) {
    qedbAppendSavedByMarker(object);
  }
}

void QeDbLightImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  if (version <= QeDbVersion::kAC1018) qedbDropSavedByMarker(object);
  QeDbDictionaryPtr dictionary = openExtensionDictionary(object, QeDb::kForWrite);
  if (!dictionary) return;
  const QeDbObjectId id = dictionary->getIdAt(QeString(kPhotometricKey));
  QeDbObjectPtr entry;
  if (!id.isErasedOrNull() && id.openObject(entry, QeDb::kForRead) == 0) {
    // An entry under this key that is not an xrecord is neither read nor removed.
    if (QeDbXrecord* xrecord = dynamic_cast<QeDbXrecord*>(entry.get())) {
      readPhotometricChain(this, xrecord->rbChain().get());
      // The entry is open for reading here and removeEntry opens it again for writing, so it is
      // released first.
      entry.release();
      removeEntry(dictionary.get(), QeString(kPhotometricKey));
    }
  }
  dictionary.release();
  object->releaseEmptyExtensionDictionary();
}

// ---------------------------------------------------------------------------

QeDbLight::QeDbLight(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbLight::~QeDbLight() = default;

QeSmartPtr<QeDbLight> QeDbLight::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbLight>();
}

#define LIGHT(member) QEFW_MEMBER(QeDbLight, lightImpl, member)

// The rows are built on the first call and then shared by all lights. The photometric hook has to
// stay last: DXF readers give the shared codes after 295 to the block, so a light value written
// after it would land in the wrong field.
const QeDbDescribedFields& qedbLightFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbLight"),
      qefw::start("limits", kStartHook),
      // The groups the photometric block shares with the light, and its own.
      qefw::dxfOnly(qefw::ofObject<PhotometricGroups>("photometric block", 295)),
      // The light's values, in file order.
      qefw::value("class version", T::kInt32, K::kBL, 90, LIGHT(classVersion)),
      qefw::value("name", T::kString, K::kTV, 1, LIGHT(name)),
      qefw::value("type", T::kInt32, K::kBL, 70, LIGHT(lightType)),
      qefw::value("on", T::kBool, K::kB, 290, LIGHT(isOn)),
      qefw::value<qefwkind::Color>("colour", 63, LIGHT(lightColor)),
      qefw::value("plot glyph", T::kBool, K::kB, 291, LIGHT(plotGlyph)),
      qefw::value("intensity", T::kDouble, K::kBD, 40, LIGHT(intensity)),
      qefw::value("position", T::kPoint3d, K::k3BD, 10, LIGHT(position)),
      qefw::value("target", T::kPoint3d, K::k3BD, 11, LIGHT(targetLocation)),
      qefw::value("attenuation type", T::kInt32, K::kBL, 72, LIGHT(attenuationType)),
      qefw::value("use limits", T::kBool, K::kB, 292, LIGHT(useAttenuationLimits)),
      qefw::value("start limit", T::kDouble, K::kBD, 41, LIGHT(attenuationStartLimit)),
      qefw::value("end limit", T::kDouble, K::kBD, 42, LIGHT(attenuationEndLimit)),
      qefw::value("hotspot", T::kAngle, K::kBD, 50, LIGHT(hotspotAngle)),
      qefw::value("falloff", T::kAngle, K::kBD, 51, LIGHT(falloffAngle)),
      qefw::value("shadows", T::kBool, K::kB, 293, LIGHT(shadowParameters.shadowsOn)),
      qefw::value("shadow type", T::kInt32, K::kBL, 73, LIGHT(shadowParameters.shadowType)),
      qefw::value<qefwkind::ShadowMapSize<true>>("shadow map size", 91, LIGHT(shadowParameters.shadowMapSize)),
      qefw::value("shadow softness", T::kUInt8, K::kRC, 280, LIGHT(shadowParameters.shadowSoftness)),
      qefw::hook("photometric data", kPhotometricHook, -1, qefwband::kNotFile),
  };
  static const QeDbDescribedFields fields({"AcDbLight", "AcDbLight", entries});
  return fields;
}

#undef LIGHT

// Traits that are not light traits get only the entity's part, and the answer is then the entity's
// flags alone.
std::uint32_t QeDbLight::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  const std::uint32_t flags = QeDbEntity::setTraitsImpl(traits);
  auto* light = dynamic_cast<QeGiLightTraits*>(traits);
  return light ? flags | fillLightInterface(*light) : flags;
}

int QeDbLight::onErase(bool erasing) {
  // An erased light loses its highlight, and bringing it back does not restore it.
  if (erasing) lightImpl()->highlightGlyph = false;
  return 0;
}

int QeDbLight::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbLightImpl* l = lightImpl();
  l->targetLocation.transformBy(matrix);
  l->position.transformBy(matrix);
  // Taken after both points have moved, so the pair below follows the new direction.
  const QeGeVector3d d = l->targetLocation - l->position;
  const double planar = std::hypot(d.x, d.y);
  if (planar > 1e-10) {
    // The pair is a unit vector in the XY plane at right angles to the light's direction: a
    // direction of (3, 4) gives 0.8 and -0.6. A light along Z has no such direction and gets 1 and
    // 0, the values a new light starts with.
    l->photometricAngle53 = d.y / planar;
    l->photometricAngle54 = -d.x / planar;
  } else {
    l->photometricAngle53 = 1.0;
    l->photometricAngle54 = 0.0;
  }
  // Lengths follow the matrix's scale, so limits of 1 and 10 become 2 and 20 at scale 2. A distant
  // light keeps its own.
  if (l->lightType != QeDbLightImpl::kDistant) {
    const double s = matrix.scale();
    l->attenuationStartLimit *= s;
    l->attenuationEndLimit *= s;
    l->extendedLightLength *= s;
    l->extendedLightRadius *= s;
    l->extendedLightWidth *= s;
  }
  return 0;
}

int QeDbLight::highlightImpl(bool on, const QeDbFullSubentPath* path) const {
  QeDbLightImpl* l = lightImpl();
  // An unchanged state, or a light without an extra glyph, does not touch the object; only the
  // entity's own highlighting runs.
  if (on != l->highlightGlyph) {
    const QeDbDatabase* db = database();
    // A light outside a database is treated as having units 2, so intensity method 2 counts and
    // the attenuation limits do not.
    const int units = db ? db->getLIGHTINGUNITS() : 2;
    if (l->hasExtraGlyph(units)) {
      l->highlightGlyph = on;
      // Highlighting is a const call, yet the changed glyph must be marked as modified graphics,
      // which takes write access.
      const_cast<QeDbLight*>(this)->upgradeToWrite();
      l->setFlags(QeDbObjectFlags::kGraphicsModified);
    }
  }
  return QeDbEntity::highlightImpl(on, path);
}

std::int32_t QeDbLight::lightType() const {
  checkOpenForRead();
  return lightImpl()->lightType;
}

void QeDbLight::setLightType(std::int32_t type) {
  checkOpenForWrite();
  lightImpl()->lightType = type;
}

// A null holder gets nothing and answers no bits.
std::uint32_t QeDbLight::fillLightTraits(QeGiLightTraitsImpl* traits) const {
  checkOpenForRead();
  return traits ? fillLightInterface(traits->traits()) : 0;
}

// The light tells its values through the interface of its kind: point,
// spot or distant (web lights are point lights), and the photometric values
// and the whole shadow record through the second versions.
std::uint32_t QeDbLight::fillLightInterface(QeGiLightTraits& traits) const {
  checkOpenForRead();
  constexpr std::uint32_t kLightBits = 0x0800 | 0x1000;
  QeDbLightImpl* l = lightImpl();
  // Traits of another kind than the light's are the wrong interface.
  const auto need = [](auto* kind) {
    if (!kind) throw QeError(eQeNotThatKindOfClass);
    return kind;
  };
  const auto shadows = [&]() {
    QeGiLightShadowRecord r;
    r.castsShadows = l->shadowParameters.shadowsOn;
    r.shadowType = l->shadowParameters.shadowType;
    r.mapSize = l->shadowParameters.shadowMapSize;
    r.mapSoftness = l->shadowParameters.shadowSoftness;
    r.samples = l->shadowSamples;
    r.shapeVisible = l->shapeVisible;
    r.shape = l->extendedLightShape;
    r.length = l->extendedLightLength;
    r.width = l->extendedLightWidth;
    // The record carries the light's radius in its height field.
    r.height = l->extendedLightRadius;
    return r;
  };
  // Answers whether the photometric values were set. It is false for a null pointer too, so
  // callers may pass a failed cast and must use second only after a true answer.
  const auto photometric = [&](auto* second) {
    if (!second || !l->hasPhotometricData) return false;
    second->setPhysicalIntensity(l->physicalIntensityCandela(this));
    const std::array<double, 3> lamp = l->lampColor();
    QeGiLampColor color;
    std::copy(lamp.begin(), lamp.end(), color.rgb);
    second->setLampColor(color);
    second->setShadowParametersEx(shadows());
    return true;
  };
  const auto attenuation = [&]() {
    QeGiLightAttenuationRecord a;
    a.attenuationType = l->attenuationType;
    a.useLimits = l->useAttenuationLimits;
    a.startLimit = l->attenuationStartLimit;
    a.endLimit = l->attenuationEndLimit;
    return a;
  };
  traits.setOn(l->isOn);
  traits.setLightColor(l->lightColor.entityColor());
  traits.setIntensity(l->intensity);
  traits.setShadowParameters(shadows());
  switch (l->lightType) {
    case QeDbLightImpl::kDistant: {
      auto* distant = need(dynamic_cast<QeGiDistantLightTraits*>(&traits));
      distant->setLightDirection(l->targetLocation - l->position);
      distant->setIsSunlight(false);
      photometric(dynamic_cast<QeGiDistantLightTraits2*>(distant));
      break;
    }
    case QeDbLightImpl::kPoint:
    case QeDbLightImpl::kWeb: {
      // Web traits are point traits as well; the photometric values go to
      // traits of the light's own kind only.
      auto* point = need(dynamic_cast<QeGiPointLightTraits*>(&traits));
      point->setPosition(l->position);
      point->setAttenuation(attenuation());
      auto* web = dynamic_cast<QeGiWebLightTraits*>(point);
      // True only if light and traits are both web or both plain point. A point light given web
      // traits still sets position and attenuation but no photometric values.
      auto* second = (l->lightType == QeDbLightImpl::kWeb) == (web != nullptr)
                         ? dynamic_cast<QeGiPointLightTraits2*>(point)
                         : nullptr;
      if (photometric(second)) {
        second->setHasTarget(l->hasTargetGrip);
        if (l->hasTargetGrip) second->setTargetLocation(l->targetLocation);
        if (web) {
          web->setWebFile(l->webFile);
          web->setWebRotation(l->webRotation);
          // The file name and rotation are set even if the web is not loaded; only the values
          // taken from the file depend on it.
          if (qedbWebLoadedForDrawing(l, this)) {
            web->setWebFileType(l->webData.photometricType);
            web->setWebFlux(l->webData.peakCandela);
            web->setWebSymmetry(l->webData.symmetry);
            web->setWebHorizontalAngles(l->webData.bilateral90To270);
          }
        }
      }
      break;
    }
    case QeDbLightImpl::kSpot: {
      auto* spot = need(dynamic_cast<QeGiSpotLightTraits*>(&traits));
      spot->setPosition(l->position);
      spot->setTargetLocation(l->targetLocation);
      spot->setAttenuation(attenuation());
      spot->setHotspotAndFalloff(l->hotspotAngle, l->falloffAngle);
      photometric(dynamic_cast<QeGiSpotLightTraits2*>(spot));
      break;
    }
    // An unknown type keeps the standard values set above, and the same bits are returned.
    default: break;
  }
  return kLightBits;
}

void qedbLightInitClasses() {
  // The check makes a repeated call do nothing; the uninit function below does the same for a
  // class that is not registered.
  if (!QeDbLight::desc()) QeDbLight::rxInit();
}

void qedbLightUninitClasses() {
  if (QeDbLight::desc()) QeDbLight::rxUninit();
}
