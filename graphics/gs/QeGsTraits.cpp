/*
 * Makes the holders that collect light, background and other settings from a drawable, and
 * supplies the starting values and the comparison for render settings. A holder can be made
 * directly from a kind, or by class name through the registered class. The usual path by name
 * turns a type number into a class name, has the registered class create the object, checks its
 * type, and then lets the drawable write into it. The creator table pairs class names with
 * functions that build the same holders without consulting the class registry.
 */
#include "graphics/gs/QeGsTraits.h"

#include <numbers>
#include <string_view>

#include "graphics/gi/QeGiDrawable.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

// Starts from a fresh record and copies only the basic values, so anything else stored through
// setShadowParametersEx comes back here as the fresh record's default.
QeGiLightShadowRecord QeGiLightTraitsImpl::shadowParameters() const {
  QeGiLightShadowRecord basic;
  basic.assignBasic(m_shadows);
  return basic;
}

bool QeGiLightTraitsImpl::setHotspotAndFalloff(double hotspot, double falloff) {
  const double degrees = 180.0 / std::numbers::pi;
  // The negated comparison also rejects NaN, since any comparison with NaN is false. The limit is
  // tested in degrees: a falloff of 2.8 radians is about 160.4 degrees and is refused, while 2.7
  // is about 154.7 and passes. Both fields are written only after every test has passed, so a
  // refused call leaves the old pair intact.
  if (!(hotspot <= falloff) || hotspot < 0.0 || falloff < 0.0 || hotspot * degrees > 160.0 ||
      falloff * degrees > 160.0)
    return false;
  m_hotspot = hotspot;
  m_falloff = falloff;
  return true;
}

// Both render settings holders load this record in their constructors. Fields not assigned here
// keep what the record's own construction gives them.
QeGiMentalRayRecord qegsRenderSettingsCreationValues() {
  QeGiMentalRayRecord r;
  r.materials = r.textureSampling = r.backFaces = r.shadows = true;
  r.scaleToMetres = 1.0;
  r.minSamples = -1;
  r.filterWidth = r.filterHeight = 1.0;
  for (float& c : r.contrast) c = 0.1f;
  r.shadowMaps = r.rayTracing = true;
  r.traceDepth[0] = 2;
  r.traceDepth[1] = 2;
  r.traceDepth[2] = 4;
  r.giSampleCount = 500;
  r.giSampleRadius = 1.0;
  r.photonsPerLight = 10000;
  r.photonDepth[0] = r.photonDepth[1] = r.photonDepth[2] = 5;
  r.fgRayCount = 1000;
  r.fgRadius[0] = r.fgRadius[1] = 1.0;
  r.lightLuminanceScale = 1.0;
  r.diagnosticGridSize = 10.0f;
  r.tileSize = 32;
  r.memoryLimit = 1048;
  r.energyMultiplier = 1.0f;
  r.infoValue70 = 2;
  r.infoMultiplier = 1.0;
  return r;
}

// Values are compared exactly, without tolerance, so the smallest change in a floating-point value
// counts, and a NaN differs even from itself. A field added to the record has to be added here
// too, or changes to it go unnoticed.
bool qegsRenderSettingsDiffer(const QeGiMentalRayRecord& a, const QeGiMentalRayRecord& b) {
  const auto same3 = [](const auto& x, const auto& y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2]; };
  return a.materials != b.materials || a.textureSampling != b.textureSampling || a.backFaces != b.backFaces ||
         a.shadows != b.shadows || a.extraFlag != b.extraFlag || a.scaleToMetres != b.scaleToMetres ||
         a.minSamples != b.minSamples || a.maxSamples != b.maxSamples || a.samplingFilter != b.samplingFilter ||
         a.filterWidth != b.filterWidth || a.filterHeight != b.filterHeight || a.contrast[0] != b.contrast[0] ||
         a.contrast[1] != b.contrast[1] || a.contrast[2] != b.contrast[2] || a.contrast[3] != b.contrast[3] ||
         a.shadowMode != b.shadowMode || a.shadowMaps != b.shadowMaps || a.rayTracing != b.rayTracing ||
         !same3(a.traceDepth, b.traceDepth) || a.globalIllumination != b.globalIllumination ||
         a.giSampleCount != b.giSampleCount || a.giSampleRadiusEnabled != b.giSampleRadiusEnabled ||
         a.giSampleRadius != b.giSampleRadius || a.photonsPerLight != b.photonsPerLight ||
         !same3(a.photonDepth, b.photonDepth) || a.finalGathering != b.finalGathering ||
         a.fgRayCount != b.fgRayCount || !same3(a.fgRadiusState, b.fgRadiusState) ||
         a.fgRadius[0] != b.fgRadius[0] || a.fgRadius[1] != b.fgRadius[1] ||
         a.lightLuminanceScale != b.lightLuminanceScale || a.diagnosticMode != b.diagnosticMode ||
         a.diagnosticGridMode != b.diagnosticGridMode || a.diagnosticGridSize != b.diagnosticGridSize ||
         a.diagnosticPhotonMode != b.diagnosticPhotonMode || a.diagnosticBspMode != b.diagnosticBspMode ||
         a.exportMI != b.exportMI || a.miFileName != b.miFileName || a.tileSize != b.tileSize ||
         a.tileOrder != b.tileOrder || a.memoryLimit != b.memoryLimit || a.energyMultiplier != b.energyMultiplier;
}

namespace {
template <class T, class Base>
QeSmartPtr<Base> made() {
  return QeSmartPtr<Base>(new QeRxObjectImpl<T>(), kQeAdoptRef);
}
}  // namespace

// The point, spot and distant kinds get the second-version classes, which also carry the
// photometric values. The class choice has to stay in step with qegsLightTraitsClassName, which
// repeats it by name.
QeSmartPtr<QeGiLightTraitsImpl> qegsNewLightTraits(QeGiLightTraitsImpl::Kind kind) {
  switch (kind) {
    case QeGiLightTraitsImpl::kDistant: return made<QeGiDistantLightTraits2Impl, QeGiLightTraitsImpl>();
    case QeGiLightTraitsImpl::kPoint: return made<QeGiPointLightTraits2Impl, QeGiLightTraitsImpl>();
    case QeGiLightTraitsImpl::kSpot: return made<QeGiSpotLightTraits2Impl, QeGiLightTraitsImpl>();
    case QeGiLightTraitsImpl::kWeb: return made<QeGiWebLightTraitsImpl, QeGiLightTraitsImpl>();
  }
  // Reached when the value is none of the enumerators, which a cast from a plain integer can
  // produce, such as 4.
  throw QeError(eQeInvalidInput);
}

QeSmartPtr<QeGiBackgroundTraitsImpl> qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::Kind kind) {
  switch (kind) {
    case QeGiBackgroundTraitsImpl::kSolid: return made<QeGiSolidBackgroundTraitsImpl, QeGiBackgroundTraitsImpl>();
    case QeGiBackgroundTraitsImpl::kGradient:
      return made<QeGiGradientBackgroundTraitsImpl, QeGiBackgroundTraitsImpl>();
    case QeGiBackgroundTraitsImpl::kImage: return made<QeGiImageBackgroundTraitsImpl, QeGiBackgroundTraitsImpl>();
    case QeGiBackgroundTraitsImpl::kGroundPlane:
      return made<QeGiGroundPlaneBackgroundTraitsImpl, QeGiBackgroundTraitsImpl>();
    case QeGiBackgroundTraitsImpl::kSky: return made<QeGiSkyBackgroundTraitsImpl, QeGiBackgroundTraitsImpl>();
  }
  throw QeError(eQeInvalidInput);
}

namespace {

// Having one signature for every T lets the instances sit in one table as plain function pointers.
// The cast picks the QeRxObject base of holders that also inherit an interface.
template <class T>
QeRxObjectPtr newHolder() {
  return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<T>()), kQeAdoptRef);
}

struct Creator {
  const char16_t* name;
  QeRxObjectPtr (*make)();
};
// Each name has to match its template argument by hand, as nothing checks the pair. The
// first-version light classes can be made from here, although qegsLightTraitsClassName never
// answers with them.
constexpr Creator kCreators[] = {
    {u"QeGiPointLightTraitsImpl", &newHolder<QeGiPointLightTraitsImpl>},
    {u"QeGiSpotLightTraitsImpl", &newHolder<QeGiSpotLightTraitsImpl>},
    {u"QeGiDistantLightTraitsImpl", &newHolder<QeGiDistantLightTraitsImpl>},
    {u"QeGiPointLightTraits2Impl", &newHolder<QeGiPointLightTraits2Impl>},
    {u"QeGiSpotLightTraits2Impl", &newHolder<QeGiSpotLightTraits2Impl>},
    {u"QeGiDistantLightTraits2Impl", &newHolder<QeGiDistantLightTraits2Impl>},
    {u"QeGiWebLightTraitsImpl", &newHolder<QeGiWebLightTraitsImpl>},
    {u"QeGiSolidBackgroundTraitsImpl", &newHolder<QeGiSolidBackgroundTraitsImpl>},
    {u"QeGiGradientBackgroundTraitsImpl", &newHolder<QeGiGradientBackgroundTraitsImpl>},
    {u"QeGiImageBackgroundTraitsImpl", &newHolder<QeGiImageBackgroundTraitsImpl>},
    {u"QeGiGroundPlaneBackgroundTraitsImpl", &newHolder<QeGiGroundPlaneBackgroundTraitsImpl>},
    {u"QeGiSkyBackgroundTraitsImpl", &newHolder<QeGiSkyBackgroundTraitsImpl>},
    {u"QeGiViewportTraitsImpl", &newHolder<QeGiViewportTraitsImpl>},
    {u"QeGiVisualStyleTraitsImpl", &newHolder<QeGiVisualStyleTraitsImpl>},
    {u"QeGiRenderEnvironmentTraitsImpl", &newHolder<QeGiRenderEnvironmentTraitsImpl>},
    {u"QeGiRenderSettingsTraitsImpl", &newHolder<QeGiRenderSettingsTraitsImpl>},
    {u"QeGiMentalRayRenderSettingsTraitsImpl", &newHolder<QeGiMentalRayRenderSettingsTraitsImpl>},
};

template <class Holder>
QeSmartPtr<Holder> holderOf(const QeGiDrawable& drawable, const char16_t* className) {
  QeSmartPtr<Holder> holder = qegsNewTraits<Holder>(className);
  // The drawable gets the holder's own interface, so its setter calls write straight into the
  // holder returned below. A failure to create the holder throws before the drawable is called.
  drawable.setTraits(&holder->traits());
  return holder;
}

}  // namespace

// A null name is treated like an unregistered class and throws. The kind of object made is not
// checked here; qegsNewTraits does that with a dynamic_cast.
QeRxObjectPtr qegsNewTraitsObject(const char16_t* className) {
  QeRxClass* cls = className ? FindRxClass(className) : nullptr;
  if (!cls) throw QeError(eQeNotInitializedYet);
  return cls->newInstance();
}

// Answers a function to call, not an object, and reports an unknown name with null where
// qegsNewTraitsObject throws. The null test has to come first, because a string view cannot be
// built from a null pointer. Names are compared by content, not by address.
QeRxObjectPtr (*qegsTraitsCreator(const char16_t* className))() {
  if (!className) return nullptr;
  for (const Creator& creator : kCreators)
    if (std::u16string_view(creator.name) == className) return creator.make;
  return nullptr;
}

// Takes a raw number, so unknown types are expected: 2 gives the point light class, 4 gives null.
// Passing that null on to qegsLightTraitsOf ends in eQeNotInitializedYet.
const char16_t* qegsLightTraitsClassName(std::int32_t lightType) {
  switch (lightType) {
    case QeGiLightTraitsImpl::kDistant: return u"QeGiDistantLightTraits2Impl";
    case QeGiLightTraitsImpl::kPoint: return u"QeGiPointLightTraits2Impl";
    case QeGiLightTraitsImpl::kSpot: return u"QeGiSpotLightTraits2Impl";
    case QeGiLightTraitsImpl::kWeb: return u"QeGiWebLightTraitsImpl";
    default: return nullptr;
  }
}

// The kinds are not contiguous: 8 gives the ground plane class and 11 the sky, while 9 and 10 give
// null.
const char16_t* qegsBackgroundTraitsClassName(std::int32_t backgroundKind) {
  switch (backgroundKind) {
    case QeGiBackgroundTraitsImpl::kSolid: return u"QeGiSolidBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kGradient: return u"QeGiGradientBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kImage: return u"QeGiImageBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kGroundPlane: return u"QeGiGroundPlaneBackgroundTraitsImpl";
    case QeGiBackgroundTraitsImpl::kSky: return u"QeGiSkyBackgroundTraitsImpl";
    default: return nullptr;
  }
}

// Naming a registered background class here throws eQeNotThatKindOfClass, since its object is not
// a light holder.
QeSmartPtr<QeGiLightTraitsImpl> qegsLightTraitsOf(const QeGiDrawable& drawable, const char16_t* className) {
  return holderOf<QeGiLightTraitsImpl>(drawable, className);
}

QeSmartPtr<QeGiBackgroundTraitsImpl> qegsBackgroundTraitsOf(const QeGiDrawable& drawable,
                                                            const char16_t* className) {
  return holderOf<QeGiBackgroundTraitsImpl>(drawable, className);
}
