/*
 * Files, compares and publishes the render objects of a drawing, and finds or makes those kept in
 * its named-objects dictionary. Each class describes its record once, as an ordered list of steps;
 * the fog colour and the time stamps take several values for one step, so they go through hooks. A
 * few further values sit outside the lists, in xrecords of an extension dictionary, and are looked
 * up on each call by the comparison and the traits. The classes have to be registered before
 * createObject is called, which throws eQeNotInitializedYet otherwise.
 */
#include "database/render/QeDbRenderSettings.h"

#include "database/core/QeDbLoadWarning.h"

#include "database/render/QeDbRenderFiling.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldListFiling.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "graphics/gi/QeGiRenderTraits.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// The next group of a record read in order: eQeBadDxfSequence for
// another code (or none).
void expectGroup(QeDbDxfFiler* filer, int code) {
  // The end is tested first, so no code is asked for past the last group. On success the code has
  // been consumed and the caller reads the value next.
  if (filer->atEOF() || filer->nextItem() != code) throw QeError(eQeBadDxfSequence);
}

using T = QeDbFieldType;
using K = QeDwgKind;

// The step each record opens with; the comparison passes over it by this name.
constexpr const char* kClassVersion = "class version";

// The helpers from here on bind a member to its DWG kind and DXF group code. Codes repeat within a
// record, so a field is told from its neighbours by its place in the list and not by its code.
template <class M>
QEFW_CHECKED QeDbFieldStep int32Field(const char* name, int dxf, QeDbFieldMemberRef<M> ref) {
  return qefw::value(name, T::kInt32, K::kBL, dxf, ref);
}
// Enumerations: 32 bits in memory, 16 in files.
template <class M>
QEFW_CHECKED QeDbFieldStep enumField(const char* name, QeDbFieldMemberRef<M> ref) {
  // The member is wider than its filed form, so a value that needs more than 16 bits can't come
  // back from a file unchanged.
  return qefw::value(name, T::kInt32, K::kBS, 70, ref);
}
// A switch takes a single bit in DWG and a group 290 in DXF.
template <class M>
QEFW_CHECKED QeDbFieldStep boolField(const char* name, QeDbFieldMemberRef<M> ref) {
  return qefw::value(name, T::kBool, K::kB, 290, ref);
}
template <class M>
QEFW_CHECKED QeDbFieldStep doubleField(const char* name, QeDbFieldMemberRef<M> ref) {
  return qefw::value(name, T::kDouble, K::kBD, 40, ref);
}
template <class M>
QEFW_CHECKED QeDbFieldStep textField(const char* name, QeDbFieldMemberRef<M> ref) {
  return qefw::value(name, T::kString, K::kTV, 1, ref);
}
// Single precision in memory, but filed as a double under the same group 40 as doubleField.
// Changing a member between float and double therefore leaves the record's layout alone.
template <class M>
QEFW_CHECKED QeDbFieldStep floatField(const char* name, QeDbFieldMemberRef<M> ref) {
  return qefw::value(name, T::kFloat, K::kBD, 40, ref);
}

// ---------------------------------------------------------------------------
// Render environment: the fog colour's three bytes.

void dwgInFog(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // Starts from the colour already held, because the file carries three bytes and the top one has
  // to come from somewhere. With 0xC2808080 in place and the bytes 10, 20, 30 read, the result is
  // 0xC20A141E.
  std::uint32_t raw = qedbrender::implOf<QeDbRenderEnvironmentImpl>(o)->fogColor.rawColor();
  for (int shift : {16, 8, 0}) raw = (raw & ~(0xFFu << shift)) | (std::uint32_t(filer->rdUInt8()) << shift);
  qedbrender::implOf<QeDbRenderEnvironmentImpl>(o)->fogColor = QeEntityColor(raw);
}
void dwgOutFog(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // The top byte isn't written. The shifts run 16, 8, 0 as in dwgInFog, and the two orders have to
  // stay the same or the components change places.
  const std::uint32_t raw = qedbrender::implOf<QeDbRenderEnvironmentImpl>(o)->fogColor.rawColor();
  for (int shift : {16, 8, 0}) filer->wrUInt8(static_cast<std::uint8_t>(raw >> shift));
}
void dxfInFog(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  // One step stands for three consecutive groups 280. The code of the first was already read by
  // the time the hook is called, so the hook starts with a value.
  std::uint32_t raw = qedbrender::implOf<QeDbRenderEnvironmentImpl>(o)->fogColor.rawColor();
  bool first = true;
  for (int shift : {16, 8, 0}) {
    // Only the second and third components have a code still to be read; asking for one before the
    // first would swallow the wrong group.
    if (!first) expectGroup(filer, 280);
    first = false;
    // The component replaces its byte only: the method stays.
    raw = (raw & ~(0xFFu << shift)) | (std::uint32_t(filer->rdUInt8()) << shift);
    // Stored after each component, so a record that breaks off after the first group keeps that
    // one new byte. The time stamps do the opposite and change nothing until all their parts are
    // in.
    qedbrender::implOf<QeDbRenderEnvironmentImpl>(o)->fogColor = QeEntityColor(raw);
  }
}
void dxfOutFog(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  const std::uint32_t raw = qedbrender::implOf<QeDbRenderEnvironmentImpl>(o)->fogColor.rawColor();
  // The cast cuts the shifted colour down to its low byte: for 0xC20A141E the three groups hold
  // 10, 20 and 30.
  for (int shift : {16, 8, 0}) filer->wrUInt8(280, static_cast<std::uint8_t>(raw >> shift));
}
// The order is DWG in, DWG out, DXF in, DXF out.
const QeDbFieldHook kFogHook{dwgInFog, dwgOutFog, dxfInFog, dxfOutFog};

// ---------------------------------------------------------------------------
// Render entry: time stamps as seven parts.

void partsOf(const QeDbRenderTime& time, std::int16_t parts[7]) {
  // A stamp kept as read goes out with the very numbers that came in, so loading and saving
  // doesn't alter it. Its `stamp` member is not consulted while `raw` is set.
  if (time.raw) {
    for (int i = 0; i < 7; ++i) parts[i] = time.parts[i];
    return;
  }
  // getDate hands over month, day, year, while the record wants the year first; the array below
  // puts them in filing order.
  short month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, ms = 0;
  time.stamp.getDate(month, day, year);
  time.stamp.getTime(hour, minute, second, ms);
  const std::int16_t out[7] = {year, month, day, hour, minute, second, ms};
  for (int i = 0; i < 7; ++i) parts[i] = out[i];
}

// A stamp from its parts. 1 January 1990 at midnight is the day-0 stamp, as
// the day-0 stamp writes it; parts out of range are kept as read, and said.
void setParts(QeDbRenderTime& time, const std::int16_t parts[7], QeDbDatabase* db) {
  static constexpr std::int16_t kDayZero[7] = {1990, 1, 1, 0, 0, 0, 0};
  // Cleared before anything else, so that a good stamp read over a kept one isn't hidden by the
  // old parts.
  time.raw = false;
  // All seven parts have to match. One millisecond past that midnight is an ordinary stamp and
  // goes through the setters.
  if (std::equal(parts, parts + 7, kDayZero)) {
    time.stamp.clear();
    return;
  }
  try {
    // Built in a local, so that a date accepted and a time then refused can't leave `time.stamp`
    // half changed.
    QeTimeStamp stamp;
    // The parts are year first and setDate wants month, day, year: {2024, 3, 15, ...} becomes
    // setDate(3, 15, 2024).
    stamp.setDate(parts[1], parts[2], parts[0]);
    stamp.setTime(parts[3], parts[4], parts[5], parts[6]);
    time.stamp = stamp;
  } catch (const QeError&) {
    // Reached when either setter throws. All seven parts are kept, also the good ones, since
    // partsOf writes them as one set; `stamp` still holds its earlier value.
    time.raw = true;
    for (int i = 0; i < 7; ++i) time.parts[i] = parts[i];
    // The load goes on after the warning. A filer without a database is allowed for: the warning
    // then gets null services.
    qedbLoadWarning(db ? db->appServices() : nullptr, QeString(u"RENDERENTRY: a time stamp out of range is kept as read"),
                    QeDbWarningLoss::kNothingLost);
  }
}

// The member pointer is a template argument, so one body serves both the start and the end time
// and each instance still has the plain function type a hook takes.
template <QeDbRenderTime QeDbRenderEntryImpl::*Time>
void dwgInTime(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  std::int16_t parts[7];
  // All seven are read before they are judged. A bad stamp therefore leaves the filer at the next
  // field, and the rest of the record stays in step.
  for (std::int16_t& part : parts) part = filer->rdInt16();
  setParts(qedbrender::implOf<QeDbRenderEntryImpl>(o)->*Time, parts, filer->database());
}
template <QeDbRenderTime QeDbRenderEntryImpl::*Time>
void dwgOutTime(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  std::int16_t parts[7];
  // partsOf settles whether the parts come from the stamp or from the numbers kept as read; the
  // writers needn't know which.
  partsOf(qedbrender::implOf<QeDbRenderEntryImpl>(o)->*Time, parts);
  for (std::int16_t part : parts) filer->wrInt16(part);
}
template <QeDbRenderTime QeDbRenderEntryImpl::*Time>
void dxfInTime(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  // All seven parts first: a stamp broken off keeps its old value.
  std::int16_t parts[7];
  // The code 70 of the first part was read before the hook was called; the six that follow each
  // have to bring their own, or expectGroup throws.
  parts[0] = filer->rdInt16();
  for (int i = 1; i < 7; ++i) {
    expectGroup(filer, 70);
    parts[i] = filer->rdInt16();
  }
  setParts(qedbrender::implOf<QeDbRenderEntryImpl>(o)->*Time, parts, filer->database());
}
template <QeDbRenderTime QeDbRenderEntryImpl::*Time>
void dxfOutTime(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  std::int16_t parts[7];
  partsOf(qedbrender::implOf<QeDbRenderEntryImpl>(o)->*Time, parts);
  // The start and end times are neighbours in the list, which makes fourteen groups 70 in a row.
  // The reader parts them by count alone, so exactly seven must be written for each.
  for (std::int16_t part : parts) filer->wrInt16(70, part);
}
// Gathers the four instances for one member, so a hook can't mix the start time's reader with the
// end time's writer.
template <QeDbRenderTime QeDbRenderEntryImpl::*Time>
constexpr QeDbFieldHook timeHook() {
  return QeDbFieldHook{dwgInTime<Time>, dwgOutTime<Time>, dxfInTime<Time>, dxfOutTime<Time>};
}
const QeDbFieldHook kStartHook = timeHook<&QeDbRenderEntryImpl::startTime>();
const QeDbFieldHook kEndHook = timeHook<&QeDbRenderEntryImpl::endTime>();

// ---------------------------------------------------------------------------
// Named-objects dictionary entries

QeDbObjectId namedEntry(QeDbDatabase* db, const char16_t* key, bool create, QeDbObjectPtr (*make)()) {
  // Without a database there is nowhere to look or to create, and the null id tells the caller so.
  if (!db) return QeDbObjectId();
  // Opened for reading first, so a plain lookup, or a `create` call that finds its entry, doesn't
  // open the dictionary for writing.
  QeDbObjectPtr opened = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead);
  auto* root = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!root) throw QeError(eQeNotThatKindOfClass);
  QeDbObjectId id = root->getIdAt(QeString(key));
  // Only a missing key leads to creation. An entry of another class under the key is returned as
  // it is and not replaced.
  if (id.isNull() && create) {
    // The read opening is given up before the same dictionary is opened for writing. `root`
    // belongs to that first opening and must not be used from here on.
    opened.release();
    opened = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    QeDbObjectPtr made = make();
    // The static cast rests on the dynamic cast above, which has already checked the object of
    // this same id.
    id = static_cast<QeDbDictionary*>(opened.get())->putByName(QeString(key), made.get());
  }
  return id;
}

// Gives each class's createObject the one signature that namedEntry takes as `make`. It runs only
// when an object is really needed.
template <class C>
QeDbObjectPtr makeObject() {
  return QeDbObjectPtr(C::createObject().get());
}

}  // namespace

// The key is built on the first call and lives until the program ends, so the returned reference
// can be kept.
const QeString& qedbMentalRaySettingsInfoKey() {
  static const QeString key(u"ADSK_XREC_MENTALRAYSETTINGSINFO");
  return key;
}

const QeString& qedbRenderGlobalInfoKey() {
  static const QeString key(u"ADSK_XREC_RENDERGLOBALINFO");
  return key;
}

// ---------------------------------------------------------------------------
// Classes

QEDB_DEFINE_MEMBERS(QeDbRenderSettings, QeDbObject, u"AcDbRenderSettings", (qedbMakeWithImpl<QeDbRenderSettings, QeDbRenderSettingsImpl>))
QEDB_DEFINE_MEMBERS(QeDbMentalRayRenderSettings, QeDbRenderSettings, u"AcDbMentalRayRenderSettings", (qedbMakeWithImpl<QeDbMentalRayRenderSettings, QeDbMentalRayRenderSettingsImpl>))
QEDB_DEFINE_MEMBERS(QeDbRenderGlobal, QeDbObject, u"AcDbRenderGlobal", (qedbMakeWithImpl<QeDbRenderGlobal, QeDbRenderGlobalImpl>))
QEDB_DEFINE_MEMBERS(QeDbRenderEnvironment, QeDbObject, u"AcDbRenderEnvironment", (qedbMakeWithImpl<QeDbRenderEnvironment, QeDbRenderEnvironmentImpl>))
QEDB_DEFINE_MEMBERS(QeDbRenderEntry, QeDbObject, u"AcDbRenderEntry", (qedbMakeWithImpl<QeDbRenderEntry, QeDbRenderEntryImpl>))

#define QEDB_RENDER_FILING(Class, Base)                                     \
  Class::Class(QeDbObjectImpl* impl) : Base(impl) {}                        \
  QeSmartPtr<Class> Class::createObject() {                                 \
    if (!desc()) throw QeError(eQeNotInitializedYet);                       \
    return qedbCreateObject<Class>();                                       \
  }

QEDB_RENDER_FILING(QeDbRenderSettings, QeDbObject)
QEDB_RENDER_FILING(QeDbMentalRayRenderSettings, QeDbRenderSettings)
QEDB_RENDER_FILING(QeDbRenderGlobal, QeDbObject)
QEDB_RENDER_FILING(QeDbRenderEnvironment, QeDbObject)
QEDB_RENDER_FILING(QeDbRenderEntry, QeDbObject)
#undef QEDB_RENDER_FILING

#define RS(member) QEFW_MEMBER(QeDbRenderSettings, settingsImpl, member)
const QeDbDescribedFields& QeDbRenderSettings::fields() {
  // The order here is the order of the record, not that of the members: the description is
  // declared second but filed after the preview image. Moving a step changes the file format.
  // `extraFlag` has no step and so isn't filed.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbRenderSettings"),
      int32Field(kClassVersion, 90, RS(classVersion)),
      textField("name", RS(name)),
      boolField("materials", RS(materialsEnabled)),
      boolField("texture sampling", RS(textureSamplingEnabled)),
      boolField("back faces", RS(backFacesEnabled)),
      boolField("shadows", RS(shadowsEnabled)),
      textField("preview image", RS(previewImageFileName)),
      textField("description", RS(description)),
      int32Field("display index", 90, RS(displayIndex)),
  };
  static const QeDbDescribedFields described({"AcDbRenderSettings", "AcDbRenderSettings", steps, nullptr, nullptr, true});
  return described;
}
#undef RS

#define MR(member) QEFW_MEMBER(QeDbMentalRayRenderSettings, mentalRayImpl, member)
const QeDbDescribedFields& QeDbMentalRayRenderSettings::fields() {
  // The base preset's steps come first, with their own subclass marker. Both parts open with a
  // step of the same name, kClassVersion, which lets isEqualTo pass over the two versions with one
  // name. The filter sizes and contrasts are six groups 40 in a row, so nothing but their order
  // tells them apart.
  static const QeDbFieldEntry steps[] = {
      qefw::part(QeDbRenderSettings::fields()),
      qefw::subclass(u"AcDbMentalRayRenderSettings"),
      int32Field(kClassVersion, 90, MR(mentalRayVersion)),
      int32Field("min samples", 90, MR(minSamples)),
      int32Field("max samples", 90, MR(maxSamples)),
      enumField("sampling filter", MR(samplingFilter)),
      doubleField("filter width", MR(filterWidth)),
      doubleField("filter height", MR(filterHeight)),
      floatField("contrast red", MR(contrastRed)),
      floatField("contrast green", MR(contrastGreen)),
      floatField("contrast blue", MR(contrastBlue)),
      floatField("contrast alpha", MR(contrastAlpha)),
      enumField("shadow mode", MR(shadowMode)),
      boolField("shadow maps", MR(shadowMapsEnabled)),
      boolField("ray tracing", MR(rayTracingEnabled)),
      int32Field("reflection depth", 90, MR(reflectionDepth)),
      int32Field("refraction depth", 90, MR(refractionDepth)),
      int32Field("max trace depth", 90, MR(maxTraceDepth)),
      boolField("global illumination", MR(globalIlluminationEnabled)),
      int32Field("gi sample count", 90, MR(giSampleCount)),
      boolField("gi sample radius on", MR(giSampleRadiusEnabled)),
      doubleField("gi sample radius", MR(giSampleRadius)),
      int32Field("photons per light", 90, MR(photonsPerLight)),
      int32Field("photon reflection depth", 90, MR(photonReflectionDepth)),
      int32Field("photon refraction depth", 90, MR(photonRefractionDepth)),
      int32Field("photon max depth", 90, MR(photonMaxDepth)),
      boolField("final gathering", MR(finalGatheringEnabled)),
      int32Field("fg ray count", 90, MR(fgRayCount)),
      boolField("fg radius min on", MR(fgRadiusMinEnabled)),
      boolField("fg radius max on", MR(fgRadiusMaxEnabled)),
      boolField("fg radius in pixels", MR(fgRadiusInPixels)),
      doubleField("fg min radius", MR(fgMinRadius)),
      doubleField("fg max radius", MR(fgMaxRadius)),
      doubleField("light luminance scale", MR(lightLuminanceScale)),
      enumField("diagnostic mode", MR(diagnosticMode)),
      enumField("diagnostic grid mode", MR(diagnosticGridMode)),
      floatField("diagnostic grid size", MR(diagnosticGridSize)),
      enumField("diagnostic photon mode", MR(diagnosticPhotonMode)),
      enumField("diagnostic bsp mode", MR(diagnosticBspMode)),
      boolField("export mi", MR(exportMIEnabled)),
      textField("mi file", MR(miFileName)),
      int32Field("tile size", 90, MR(tileSize)),
      enumField("tile order", MR(tileOrder)),
      int32Field("memory limit", 90, MR(memoryLimit)),
      // Declared among the diagnostics, filed here.
      boolField("diagnostic samples", MR(diagnosticSamplesEnabled)),
      floatField("energy multiplier", MR(energyMultiplier)),
  };
  static const QeDbDescribedFields described({"AcDbMentalRayRenderSettings", "AcDbMentalRayRenderSettings", steps, nullptr, nullptr, true});
  return described;
}
#undef MR

#define RG(member) QEFW_MEMBER(QeDbRenderGlobal, globalImpl, member)
const QeDbDescribedFields& QeDbRenderGlobal::fields() {
  // The version, procedure and destination are three groups 90 in a row. A new integer put among
  // them would be read as its neighbour by a reader that has the old order.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbRenderGlobal"),
      int32Field(kClassVersion, 90, RG(classVersion)),
      int32Field("procedure", 90, RG(procedure)),
      int32Field("destination", 90, RG(destination)),
      boolField("save", RG(saveEnabled)),
      textField("save file", RG(saveFileName)),
      int32Field("image width", 90, RG(imageWidth)),
      int32Field("image height", 90, RG(imageHeight)),
      boolField("presets first", RG(predefinedPresetsFirst)),
      boolField("high info level", RG(highInfoLevel)),
  };
  static const QeDbDescribedFields described({"AcDbRenderGlobal", "AcDbRenderGlobal", steps, nullptr, nullptr, true});
  return described;
}
#undef RG

#define RV(member) QEFW_MEMBER(QeDbRenderEnvironment, environmentImpl, member)
const QeDbDescribedFields& QeDbRenderEnvironment::fields() {
  // The fog colour counts as one step under code 280 but covers three groups. The four groups 40
  // after it are densities first, then distances, near before far in each pair.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbRenderEnvironment"),
      int32Field(kClassVersion, 90, RV(classVersion)),
      boolField("fog", RV(fogEnabled)),
      boolField("fog background", RV(fogBackgroundEnabled)),
      qefw::hook("fog colour", kFogHook, 280),
      doubleField("fog density near", RV(fogDensityNear)),
      doubleField("fog density far", RV(fogDensityFar)),
      doubleField("fog distance near", RV(fogDistanceNear)),
      doubleField("fog distance far", RV(fogDistanceFar)),
      boolField("environment image", RV(environmentImageEnabled)),
      textField("environment image file", RV(environmentImageFileName)),
  };
  static const QeDbDescribedFields described({"AcDbRenderEnvironment", "AcDbRenderEnvironment", steps, nullptr, nullptr, true});
  return described;
}
#undef RV

#define RE(member) QEFW_MEMBER(QeDbRenderEntry, entryImpl, member)
const QeDbDescribedFields& QeDbRenderEntry::fields() {
  // Filed in another order than declared: `displayIndex` follows `firstText` in the class but
  // closes the record, after the four counts. Those five are all groups 90, so the last one is the
  // index by position only.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbRenderEntry"),
      int32Field(kClassVersion, 90, RE(classVersion)),
      textField("first text", RE(firstText)),
      textField("second text", RE(secondText)),
      textField("third text", RE(thirdText)),
      int32Field("width", 90, RE(width)),
      int32Field("height", 90, RE(height)),
      qefw::hook("start time", kStartHook, 70),
      qefw::hook("end time", kEndHook, 70),
      floatField("render time", RE(renderTime)),
      int32Field("count 1", 90, RE(counts[0])),
      int32Field("count 2", 90, RE(counts[1])),
      int32Field("count 3", 90, RE(counts[2])),
      int32Field("count 4", 90, RE(counts[3])),
      int32Field("display index", 90, RE(displayIndex)),
  };
  static const QeDbDescribedFields described({"AcDbRenderEntry", "AcDbRenderEntry", steps, nullptr, nullptr, true});
  return described;
}
#undef RE

// ---------------------------------------------------------------------------
// Comparison and the info records

bool QeDbRenderSettings::isEqualTo(const QeDbRenderSettings* other) const {
  checkOpenForRead();
  // A null preset equals nothing; this is an answer and not an error.
  if (!other) return false;
  const QeDbRenderSettingsImpl* a = settingsImpl();
  const QeDbRenderSettingsImpl* b = other->settingsImpl();
  // `extraFlag` takes part although it isn't filed, so two presets with the same record can still
  // differ. The version is left out.
  return a->name == b->name && a->description == b->description && a->displayIndex == b->displayIndex &&
         a->materialsEnabled == b->materialsEnabled && a->textureSamplingEnabled == b->textureSamplingEnabled &&
         a->backFacesEnabled == b->backFacesEnabled && a->shadowsEnabled == b->shadowsEnabled &&
         a->previewImageFileName == b->previewImageFileName && a->extraFlag == b->extraFlag;
}

bool QeDbMentalRayRenderSettings::isEqualTo(const QeDbRenderSettings* other) const {
  // The cast gives null both for a null argument and for a preset without mental-ray values, and
  // either is unequal. The base comparison is still needed beside the field list, because it
  // covers `extraFlag` and checks that this object is open.
  const auto* o = dynamic_cast<const QeDbMentalRayRenderSettings*>(other);
  if (!o || !QeDbRenderSettings::isEqualTo(other)) return false;
  // Every filed value but the record version, then the info record's.
  if (!qedbFieldsEqual(fields().dxf(), this, o, kClassVersion)) return false;
  // These values live in an xrecord and not in the field list. They are compared as looked up, so
  // a preset without the record equals one whose record holds 2, 4 and 0.
  for (int code : {70, 71, 72})
    if (settingsInfoValue(code) != o->settingsInfoValue(code)) return false;
  return true;
}

std::int16_t QeDbMentalRayRenderSettings::settingsInfoValue(int code) const {
  // Indexed by code less 70: code 71 takes defaults[1], which is 4.
  const std::int16_t defaults[3] = {2, 4, 0};
  // Keeps the index below within the three defaults; any other code gives 0 without a lookup.
  if (code < 70 || code > 72) return 0;
  return qedbRenderInfoValue(this, qedbMentalRaySettingsInfoKey(), code, defaults[code - 70]);
}

bool QeDbMentalRayRenderSettings::settingsInfoMultiplier(double& multiplier) const {
  // The stored value is an index into this table: 3 gives 0.5. A missing record gives the default
  // 4, and so a multiplier of 1.0.
  static constexpr double kMultipliers[] = {0.0, 0.125, 0.25, 0.5, 1.0, 2.0};
  const std::int16_t value = settingsInfoValue(71);
  // `multiplier` isn't touched on this path, so the caller has to test the result before using it.
  if (value < 0 || value > 5) return false;
  multiplier = kMultipliers[value];
  return true;
}

std::int16_t QeDbRenderGlobal::globalInfoValue() const {
  checkOpenForRead();
  return qedbRenderInfoValue(this, qedbRenderGlobalInfoKey(), 70, 0);
}

// ---------------------------------------------------------------------------
// Traits

std::uint32_t QeDbRenderSettings::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  auto* receiver = dynamic_cast<QeGiRenderSettingsTraits*>(traits);
  // Traits of another kind are passed over without an error, and nothing is set on them.
  if (!receiver) return 0;
  const QeDbRenderSettingsImpl* r = settingsImpl();
  receiver->setMaterialsEnabled(r->materialsEnabled);
  receiver->setTextureSamplingEnabled(r->textureSamplingEnabled);
  receiver->setBackFacesEnabled(r->backFacesEnabled);
  receiver->setShadowsEnabled(r->shadowsEnabled);
  receiver->setExtraFlag(r->extraFlag);
  QeDbDatabase* db = database();
  // Without a database the unit code is 0, unitless, which gives a scale of 1.0.
  receiver->setScaleToMetres(qedbMetresPerUnit(db ? db->getINSUNITS() : 0));
  return 0;
}

std::uint32_t QeDbMentalRayRenderSettings::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  // The base values are set first and through a cast of their own, so traits that take only the
  // base settings still get them before the return below.
  const std::uint32_t result = QeDbRenderSettings::setTraitsImpl(traits);
  auto* receiver = dynamic_cast<QeGiMentalRayRenderSettingsTraits*>(traits);
  if (!receiver) return result;
  const QeDbMentalRayRenderSettingsImpl* r = mentalRayImpl();
  receiver->setSamples(r->minSamples, r->maxSamples);
  receiver->setSamplingFilter(r->samplingFilter, r->filterWidth, r->filterHeight);
  receiver->setSamplingContrastColor(r->contrastRed, r->contrastGreen, r->contrastBlue, r->contrastAlpha);
  receiver->setShadowMode(r->shadowMode);
  receiver->setShadowMapsEnabled(r->shadowMapsEnabled);
  receiver->setRayTracingEnabled(r->rayTracingEnabled);
  receiver->setRayTraceDepth(r->reflectionDepth, r->refractionDepth, r->maxTraceDepth);
  receiver->setGlobalIlluminationEnabled(r->globalIlluminationEnabled);
  receiver->setGISampleCount(r->giSampleCount);
  receiver->setGISampleRadiusEnabled(r->giSampleRadiusEnabled);
  receiver->setGISampleRadius(r->giSampleRadius);
  receiver->setPhotonsPerLight(r->photonsPerLight);
  receiver->setPhotonTraceDepth(r->photonReflectionDepth, r->photonRefractionDepth, r->photonMaxDepth);
  receiver->setFinalGatheringEnabled(r->finalGatheringEnabled);
  receiver->setFGRayCount(r->fgRayCount);
  receiver->setFGRadiusState(r->fgRadiusMinEnabled, r->fgRadiusMaxEnabled, r->fgRadiusInPixels);
  receiver->setFGSampleRadius(r->fgMinRadius, r->fgMaxRadius);
  receiver->setLightLuminanceScale(r->lightLuminanceScale);
  receiver->setDiagnosticMode(r->diagnosticMode);
  receiver->setDiagnosticGrid(r->diagnosticGridMode, r->diagnosticGridSize);
  receiver->setDiagnosticPhotonMode(r->diagnosticPhotonMode);
  receiver->setDiagnosticBspMode(r->diagnosticBspMode);
  receiver->setExportMIEnabled(r->exportMIEnabled);
  receiver->setMIFileName(r->miFileName);
  receiver->setTileSize(r->tileSize);
  receiver->setTileOrder(r->tileOrder);
  receiver->setMemoryLimit(r->memoryLimit);
  receiver->setEnergyMultiplier(r->energyMultiplier);
  // The info values are fetched from the extension dictionary here and not from the implementation
  // object, so a change to the xrecord shows at the next call.
  receiver->setSettingsInfoValue70(settingsInfoValue(70));
  double multiplier = 0.0;
  // With a stored value outside 0 to 5 the setter isn't called, and the receiver keeps the
  // multiplier it had.
  if (settingsInfoMultiplier(multiplier)) receiver->setSettingsInfoMultiplier(multiplier);
  receiver->setSettingsInfoValue72(settingsInfoValue(72));
  // Opened without `create`, so publishing traits doesn't add an object to the drawing. The result
  // is null without a database or a render global, and the 0 sent then is also the default of
  // globalInfoValue.
  const QeSmartPtr<QeDbRenderGlobal> global = qedbOpenRenderGlobal(database(), QeDb::kForRead);
  receiver->setGlobalInfoValue70(global ? global->globalInfoValue() : 0);
  return result;
}

std::uint32_t QeDbRenderEnvironment::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  auto* receiver = dynamic_cast<QeGiRenderEnvironmentTraits*>(traits);
  if (!receiver) return 0;
  const QeDbRenderEnvironmentImpl* r = environmentImpl();
  receiver->setFogEnabled(r->fogEnabled);
  receiver->setFogBackgroundEnabled(r->fogBackgroundEnabled);
  receiver->setFogColor(r->fogColor);
  receiver->setNearDensity(r->fogDensityNear);
  receiver->setFarDensity(r->fogDensityFar);
  receiver->setNearDistance(r->fogDistanceNear);
  receiver->setFarDistance(r->fogDistanceFar);
  // The file name counts only while the switch is on. When it is off a null map is set explicitly,
  // so one left from an earlier call doesn't stay.
  if (r->environmentImageEnabled) {
    QeSmartPtr<QeGiImageFileTexture> image = QeGiImageFileTexture::createObject();
    image->setSourceFileName(r->environmentImageFileName);
    receiver->setEnvironmentMap(image.get());
  } else {
    receiver->setEnvironmentMap(nullptr);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Saving for older versions

void QeSceneOEdecomposeForSaveHandler::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // The tests narrow the version step by step, so their order matters: formats newer than kAC1014
  // leave here with the object untouched.
  if (version > QeDbVersion::kAC1014) return;
  // At kAC1009 or below the round-trip setting isn't asked for, as the object is erased either
  // way. Between there and kAC1014 the setting decides.
  if (version <= QeDbVersion::kAC1009 || !qedbSaveRoundTrip(object->database())) {
    object->setErased(true);
    return;
  }
  // Reached only above kAC1009, up to kAC1014, with round-trip saving on. With a `saveArg` of 0
  // the object is neither erased nor replaced.
  if (saveArg != 0) qedbReplaceWithProxyForSave(object, saveArg, version);
}

std::int16_t qedbRenderInfoValue(const QeDbObject* object, const QeString& key, int code, std::int16_t defaultValue) {
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  // An erased extension dictionary counts as none, so it isn't opened.
  if (dictionaryId.isErasedOrNull()) return defaultValue;
  // A dictionary that can't be opened throws, while a record that can't be opened, below, merely
  // gives the default.
  QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId recordId = dictionary->getIdAt(key);
  QeDbObjectPtr entry;
  // The null test comes first, so a missing key isn't opened. A nonzero status from openObject, an
  // error, ends in the default too.
  if (recordId.isNull() || recordId.openObject(entry, QeDb::kForRead) != 0) return defaultValue;
  auto* xrecord = dynamic_cast<QeDbXrecord*>(entry.get());
  if (!xrecord) return defaultValue;
  // Held in a smart pointer for the whole loop, because `rb` is a plain pointer into the chain and
  // owns nothing.
  const QeResBufPtr chain = xrecord->rbChain();
  // The first item of the code wins; later ones with the same code are not looked at.
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == code) return rb->getInt16();
  return defaultValue;
}

// A missing entry is created as mental-ray settings, not as the base preset, so a new drawing's
// active preset has both sets of values.
QeDbObjectId qedbActiveRenderSettingsId(QeDbDatabase* db, bool create) {
  return namedEntry(db, u"ACAD_RENDER_ACTIVE_SETTINGS", create, makeObject<QeDbMentalRayRenderSettings>);
}

QeDbObjectId qedbRenderGlobalId(QeDbDatabase* db, bool create) {
  return namedEntry(db, u"ACAD_RENDER_GLOBAL", create, makeObject<QeDbRenderGlobal>);
}

QeDbObjectId qedbRenderEnvironmentId(QeDbDatabase* db, bool create) {
  return namedEntry(db, u"ACAD_RENDER_ENVIRONMENT", create, makeObject<QeDbRenderEnvironment>);
}

QeSmartPtr<QeDbRenderGlobal> qedbOpenRenderGlobal(QeDbDatabase* db, int mode, bool create) {
  const QeDbObjectId id = qedbRenderGlobalId(db, create);
  QeDbObjectPtr object;
  // A null database ends here as well, since the lookup then gives a null id; callers may pass
  // database() without testing it.
  if (id.isNull() || id.openObject(object, mode) != 0) return QeSmartPtr<QeDbRenderGlobal>();
  // The lookup doesn't check the class, so the cast does: an object of another kind under the key
  // comes back as null.
  return QeSmartPtr<QeDbRenderGlobal>(dynamic_cast<QeDbRenderGlobal*>(object.get()));
}

void qedbRenderSettingsInitClasses() {
  // The first class stands for all five, which makes a second call harmless. It holds as long as
  // the five are registered and removed together.
  if (QeDbRenderSettings::desc()) return;
  // The base preset has to be registered before the mental-ray class that derives from it.
  QeDbRenderSettings::rxInit();
  QeDbMentalRayRenderSettings::rxInit();
  QeDbRenderEnvironment::rxInit();
  QeDbRenderGlobal::rxInit();
  QeDbRenderEntry::rxInit();
}

void qedbRenderSettingsUninitClasses() {
  if (!QeDbRenderSettings::desc()) return;
  // The reverse of the registration order, so the mental-ray class is gone before its base. The
  // base goes last, which also keeps the test above true until the end.
  QeDbRenderEntry::rxUninit();
  QeDbRenderGlobal::rxUninit();
  QeDbRenderEnvironment::rxUninit();
  QeDbMentalRayRenderSettings::rxUninit();
  QeDbRenderSettings::rxUninit();
}

// The descriptions the rows hang on the classes.
const QeDbDescribedFields& qedbRenderSettingsFields() { return QeDbRenderSettings::fields(); }
const QeDbDescribedFields& qedbMentalRayRenderSettingsFields() { return QeDbMentalRayRenderSettings::fields(); }
const QeDbDescribedFields& qedbRenderGlobalFields() { return QeDbRenderGlobal::fields(); }
const QeDbDescribedFields& qedbRenderEnvironmentFields() { return QeDbRenderEnvironment::fields(); }
const QeDbDescribedFields& qedbRenderEntryFields() { return QeDbRenderEntry::fields(); }
