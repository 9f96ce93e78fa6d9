/*
 * Passes render settings, environment and viewport values to a receiver through one setter call
 * per value or group of values. The abstract interfaces fix which calls a receiver must answer;
 * the two holder classes at the end implement them by plain storage, so that a caller can hand a
 * holder to a drawable and read the values back afterwards. Nothing is checked, clamped or
 * converted on the way, and a value that was not set reads as its initial one. The holders take no
 * locks, so filling and reading one from several threads needs outside ordering.
 */
#pragma once
// What the render presets and the render environment tell the drawing side
// when a viewport is drawn: the receiving interfaces, and plain holders that
// keep one record of each and answer it back.

#include <cstdint>

#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeString.h"

// The settings shared by the plain and the mental-ray receivers. Each setter is pure virtual, so a
// new one added here must be implemented in every concrete receiver before that can be created.
class QeGiRenderSettingsTraits : public QeGiDrawableTraits {
public:
  virtual void setMaterialsEnabled(bool enabled) = 0;
  virtual void setTextureSamplingEnabled(bool enabled) = 0;
  virtual void setBackFacesEnabled(bool enabled) = 0;
  virtual void setShadowsEnabled(bool enabled) = 0;
  // Passed along without a meaning attached; the holder below keeps it as extraFlag.
  virtual void setExtraFlag(bool flag) = 0;
  // Metres per drawing unit.
  virtual void setScaleToMetres(double scale) = 0;
};

// The mental-ray values; the values are stored and passed on, never
// interpreted here.
class QeGiMentalRayRenderSettingsTraits : public QeGiRenderSettingsTraits {
public:
  // Both limits arrive in one call, so a receiver never sees a new minimum beside an old maximum.
  virtual void setSamples(std::int32_t min, std::int32_t max) = 0;
  // The filter number and its two extents belong together and are replaced together.
  virtual void setSamplingFilter(std::int32_t filter, double width, double height) = 0;
  virtual void setSamplingContrastColor(float red, float green, float blue, float alpha) = 0;
  virtual void setShadowMode(std::int32_t mode) = 0;
  virtual void setShadowMapsEnabled(bool enabled) = 0;
  virtual void setRayTracingEnabled(bool enabled) = 0;
  // The total is a value of its own, not a sum: 2, 3 and 4 are kept as a total of 4.
  virtual void setRayTraceDepth(std::int32_t reflection, std::int32_t refraction, std::int32_t total) = 0;
  virtual void setGlobalIlluminationEnabled(bool enabled) = 0;
  virtual void setGISampleCount(std::int32_t count) = 0;
  // The switch and the radius come in separate calls. The holder keeps a radius even while the
  // switch is off, so a reader has to look at both.
  virtual void setGISampleRadiusEnabled(bool enabled) = 0;
  virtual void setGISampleRadius(double radius) = 0;
  virtual void setPhotonsPerLight(std::int32_t count) = 0;
  // Same argument order as setRayTraceDepth, but a separate group: setting one leaves the other
  // alone.
  virtual void setPhotonTraceDepth(std::int32_t reflection, std::int32_t refraction, std::int32_t total) = 0;
  virtual void setFinalGatheringEnabled(bool enabled) = 0;
  virtual void setFGRayCount(std::int32_t count) = 0;
  // Three switches for the sample radii, whose numbers come separately through setFGSampleRadius.
  // The last one says whether those numbers are in pixels, so a radius cannot be interpreted
  // without it.
  virtual void setFGRadiusState(bool min, bool max, bool inPixels) = 0;
  virtual void setFGSampleRadius(double min, double max) = 0;
  virtual void setLightLuminanceScale(double scale) = 0;
  virtual void setDiagnosticMode(std::int32_t mode) = 0;
  // The size is a float while most other measures here are doubles; the holder keeps it as float,
  // so no precision is added or lost.
  virtual void setDiagnosticGrid(std::int32_t mode, float size) = 0;
  virtual void setDiagnosticPhotonMode(std::int32_t mode) = 0;
  virtual void setDiagnosticBspMode(std::int32_t mode) = 0;
  virtual void setExportMIEnabled(bool enabled) = 0;
  virtual void setMIFileName(const QeString& name) = 0;
  virtual void setTileSize(std::int32_t size) = 0;
  virtual void setTileOrder(std::int32_t order) = 0;
  virtual void setMemoryLimit(std::int32_t limit) = 0;
  virtual void setEnergyMultiplier(float multiplier) = 0;
  // A value no drawable of this program gives; 0 unless set.
  virtual void setReservedValue(std::int32_t) {}
  // The values of the settings-info records.
  virtual void setSettingsInfoValue70(std::int32_t value) = 0;
  // That this call was made counts as well as its value: the holder notes it, and a drawable may
  // leave the call out.
  virtual void setSettingsInfoMultiplier(double multiplier) = 0;
  virtual void setSettingsInfoValue72(std::int32_t value) = 0;
  // Distinct from setSettingsInfoValue70 in spite of the shared number; the holder stores the two
  // in different fields.
  virtual void setGlobalInfoValue70(std::int32_t value) = 0;
};

// Fog and environment map of a view. Like the settings, the values come one by one, so a receiver
// should use them only after the drawable has finished its calls.
class QeGiRenderEnvironmentTraits : public QeGiDrawableTraits {
public:
  virtual void setFogEnabled(bool enabled) = 0;
  virtual void setFogBackgroundEnabled(bool enabled) = 0;
  virtual void setFogColor(const QeEntityColor& color) = 0;
  virtual void setNearDistance(double distance) = 0;
  // Near and far come in separate calls, and nothing here requires near to be the smaller one.
  virtual void setFarDistance(double distance) = 0;
  virtual void setNearDensity(double density) = 0;
  virtual void setFarDensity(double density) = 0;
  // The holder keeps its own reference; null for none.
  virtual void setEnvironmentMap(const QeGiMaterialTexture* texture) = 0;
};

// What a viewport or a view record tells the drawing side of its lighting,
// background, render objects and tone operator.
class QeGiViewportTraits : public QeGiDrawableTraits {
public:
  virtual void setBackground(const QeOpaqueId& id) = 0;
  // Has an empty body, unlike the other setters of this class, so a receiver with no use for a sun
  // can leave it out.
  virtual void setSun(const QeOpaqueId&) {}
  virtual void setDefaultLightingOn(bool on) = 0;
  virtual void setDefaultLightingType(std::int32_t type) = 0;
  // The colour comes as a whole entity colour, not as separate components, so the receiver has to
  // resolve whatever kind of colour it holds.
  virtual void setAmbientLightColor(const QeEntityColor& color) = 0;
  virtual void setBrightness(double brightness) = 0;
  virtual void setContrast(double contrast) = 0;
  virtual void setRenderEnvironment(const QeOpaqueId& id) = 0;
  // This and the other id setters pass only the identifier; the receiver opens the object itself
  // if it needs its contents.
  virtual void setRenderSettings(const QeOpaqueId& id) = 0;
  virtual void setToneOperatorParameters(const QeGiToneOperatorParameters& parameters) = 0;
};

// A visual style tells only itself: its id, through setVisualStyle.
class QeGiVisualStyleTraits : public QeGiDrawableTraits {};

// ---------------------------------------------------------------------------
// Holders

struct QeGiMentalRayRecord {
  // Everything in the record starts at zero, false or empty. These are neutral starting values,
  // not usable render defaults: a sample count of 0 can simply mean that no drawable has set it.
  bool materials = false, textureSampling = false, backFaces = false, shadows = false, extraFlag = false;
  double scaleToMetres = 0.0;
  std::int32_t minSamples = 0, maxSamples = 0, samplingFilter = 0;
  double filterWidth = 0.0, filterHeight = 0.0;
  // Red, green, blue, alpha, in the order of the setter's arguments.
  float contrast[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::int32_t shadowMode = 0;
  bool shadowMaps = false, rayTracing = false;
  // Reflection, refraction, total. Setter and getter both rely on this order, so a change has to
  // be made in both.
  std::int32_t traceDepth[3] = {0, 0, 0};
  bool globalIllumination = false;
  std::int32_t giSampleCount = 0;
  bool giSampleRadiusEnabled = false;
  double giSampleRadius = 0.0;
  std::int32_t photonsPerLight = 0;
  // Ordered like traceDepth.
  std::int32_t photonDepth[3] = {0, 0, 0};
  bool finalGathering = false;
  std::int32_t fgRayCount = 0;
  // Minimum, maximum, then the pixel switch.
  bool fgRadiusState[3] = {false, false, false};
  // Minimum, then maximum, matching the first two switches of fgRadiusState.
  double fgRadius[2] = {0.0, 0.0};
  double lightLuminanceScale = 0.0;
  std::int32_t diagnosticMode = 0, diagnosticGridMode = 0;
  float diagnosticGridSize = 0.0f;
  std::int32_t diagnosticPhotonMode = 0, diagnosticBspMode = 0;
  bool exportMI = false;
  QeString miFileName;
  std::int32_t tileSize = 0, tileOrder = 0, memoryLimit = 0;
  float energyMultiplier = 0.0f;
  // Stays 0 unless a drawable calls setReservedValue, which the interface does not force a
  // receiver to keep.
  std::int32_t reservedValue = 0;
  std::int32_t infoValue70 = 0, infoValue72 = 0, globalInfoValue70 = 0;
  // The value 0.0 alone cannot tell a multiplier of zero from one that was never given; the flag
  // below can.
  double infoMultiplier = 0.0;
  // Whether the multiplier was handed over (a record value outside the
  // known ones is not).
  bool infoMultiplierSet = false;
};

// The record of a render settings holder and the first six values read
// back from it, which both kinds of holder answer.
class QeGiRenderSettingsValues {
public:
  // Public, so a caller can copy or inspect the whole record at once, including infoMultiplierSet,
  // which has no getter.
  QeGiMentalRayRecord record;
  bool materialsEnabled() const { return record.materials; }
  bool textureSamplingEnabled() const { return record.textureSampling; }
  bool backFacesEnabled() const { return record.backFaces; }
  bool shadowsEnabled() const { return record.shadows; }
  bool extraFlag() const { return record.extraFlag; }
  double scaleToMetres() const { return record.scaleToMetres; }
};

// Joins the receiving interface with the stored record: the setters come from the first base and
// write into the record of the second. Each setter replaces only its own fields and there is no
// reset, so a holder used for a second drawable still shows values of the first wherever the
// second stays silent. A fresh holder for each drawable avoids that mixture.
class QeGiMentalRayRenderSettingsTraitsTaker : public QeGiMentalRayRenderSettingsTraits,
                                               public QeGiRenderSettingsValues {
public:

  void setMaterialsEnabled(bool v) override { record.materials = v; }
  void setTextureSamplingEnabled(bool v) override { record.textureSampling = v; }
  void setBackFacesEnabled(bool v) override { record.backFaces = v; }
  void setShadowsEnabled(bool v) override { record.shadows = v; }
  void setExtraFlag(bool v) override { record.extraFlag = v; }
  void setScaleToMetres(double v) override { record.scaleToMetres = v; }
  // Stored as given, without sorting: setSamples(16, 4) reads back as minimum 16 and maximum 4.
  void setSamples(std::int32_t min, std::int32_t max) override {
    record.minSamples = min;
    record.maxSamples = max;
  }
  void setSamplingFilter(std::int32_t filter, double width, double height) override {
    record.samplingFilter = filter;
    record.filterWidth = width;
    record.filterHeight = height;
  }
  // The components are not limited to the range 0 to 1.
  void setSamplingContrastColor(float r, float g, float b, float a) override {
    record.contrast[0] = r;
    record.contrast[1] = g;
    record.contrast[2] = b;
    record.contrast[3] = a;
  }
  void setShadowMode(std::int32_t v) override { record.shadowMode = v; }
  void setShadowMapsEnabled(bool v) override { record.shadowMaps = v; }
  void setRayTracingEnabled(bool v) override { record.rayTracing = v; }
  // The arguments are reflection, refraction and total, in this order.
  void setRayTraceDepth(std::int32_t a, std::int32_t b, std::int32_t c) override {
    record.traceDepth[0] = a;
    record.traceDepth[1] = b;
    record.traceDepth[2] = c;
  }
  void setGlobalIlluminationEnabled(bool v) override { record.globalIllumination = v; }
  void setGISampleCount(std::int32_t v) override { record.giSampleCount = v; }
  void setGISampleRadiusEnabled(bool v) override { record.giSampleRadiusEnabled = v; }
  void setGISampleRadius(double v) override { record.giSampleRadius = v; }
  void setPhotonsPerLight(std::int32_t v) override { record.photonsPerLight = v; }
  // Again reflection, refraction and total, kept apart from the ray depths.
  void setPhotonTraceDepth(std::int32_t a, std::int32_t b, std::int32_t c) override {
    record.photonDepth[0] = a;
    record.photonDepth[1] = b;
    record.photonDepth[2] = c;
  }
  void setFinalGatheringEnabled(bool v) override { record.finalGathering = v; }
  void setFGRayCount(std::int32_t v) override { record.fgRayCount = v; }
  void setFGRadiusState(bool min, bool max, bool inPixels) override {
    record.fgRadiusState[0] = min;
    record.fgRadiusState[1] = max;
    record.fgRadiusState[2] = inPixels;
  }
  void setFGSampleRadius(double min, double max) override {
    record.fgRadius[0] = min;
    record.fgRadius[1] = max;
  }
  void setLightLuminanceScale(double v) override { record.lightLuminanceScale = v; }
  void setDiagnosticMode(std::int32_t v) override { record.diagnosticMode = v; }
  void setDiagnosticGrid(std::int32_t mode, float size) override {
    record.diagnosticGridMode = mode;
    record.diagnosticGridSize = size;
  }
  void setDiagnosticPhotonMode(std::int32_t v) override { record.diagnosticPhotonMode = v; }
  void setDiagnosticBspMode(std::int32_t v) override { record.diagnosticBspMode = v; }
  void setExportMIEnabled(bool v) override { record.exportMI = v; }
  // The record holds a string object of its own rather than a pointer to the caller's.
  void setMIFileName(const QeString& v) override { record.miFileName = v; }
  void setTileSize(std::int32_t v) override { record.tileSize = v; }
  void setTileOrder(std::int32_t v) override { record.tileOrder = v; }
  void setMemoryLimit(std::int32_t v) override { record.memoryLimit = v; }
  void setEnergyMultiplier(float v) override { record.energyMultiplier = v; }
  // Overrides the empty body of the interface; without this line the value would be dropped
  // silently.
  void setReservedValue(std::int32_t v) override { record.reservedValue = v; }
  void setSettingsInfoValue70(std::int32_t v) override { record.infoValue70 = v; }
  void setSettingsInfoMultiplier(double v) override {
    record.infoMultiplier = v;
    // Set by the call itself, even for 0.0, and not cleared again by this class.
    record.infoMultiplierSet = true;
  }
  void setSettingsInfoValue72(std::int32_t v) override { record.infoValue72 = v; }
  void setGlobalInfoValue70(std::int32_t v) override { record.globalInfoValue70 = v; }

  // ---- each further value as set
  void samples(std::int32_t& min, std::int32_t& max) const {
    min = record.minSamples;
    max = record.maxSamples;
  }
  void samplingFilter(std::int32_t& filter, double& width, double& height) const {
    filter = record.samplingFilter;
    width = record.filterWidth;
    height = record.filterHeight;
  }
  void samplingContrastColor(float& r, float& g, float& b, float& a) const {
    r = record.contrast[0];
    g = record.contrast[1];
    b = record.contrast[2];
    a = record.contrast[3];
  }
  std::int32_t shadowMode() const { return record.shadowMode; }
  bool shadowMapsEnabled() const { return record.shadowMaps; }
  bool rayTracingEnabled() const { return record.rayTracing; }
  // Answers in the order of setRayTraceDepth, so 2, 3, 4 come back as 2, 3, 4.
  void rayTraceDepth(std::int32_t& reflection, std::int32_t& refraction, std::int32_t& total) const {
    reflection = record.traceDepth[0];
    refraction = record.traceDepth[1];
    total = record.traceDepth[2];
  }
  bool globalIlluminationEnabled() const { return record.globalIllumination; }
  std::int32_t giSampleCount() const { return record.giSampleCount; }
  bool giSampleRadiusEnabled() const { return record.giSampleRadiusEnabled; }
  double giSampleRadius() const { return record.giSampleRadius; }
  std::int32_t photonsPerLight() const { return record.photonsPerLight; }
  void photonTraceDepth(std::int32_t& reflection, std::int32_t& refraction, std::int32_t& total) const {
    reflection = record.photonDepth[0];
    refraction = record.photonDepth[1];
    total = record.photonDepth[2];
  }
  bool finalGatheringEnabled() const { return record.finalGathering; }
  std::int32_t fgRayCount() const { return record.fgRayCount; }
  // The units switch comes last, as in the setter; read it along with fgSampleRadius.
  void fgRadiusState(bool& min, bool& max, bool& inPixels) const {
    min = record.fgRadiusState[0];
    max = record.fgRadiusState[1];
    inPixels = record.fgRadiusState[2];
  }
  void fgSampleRadius(double& min, double& max) const {
    min = record.fgRadius[0];
    max = record.fgRadius[1];
  }
  double lightLuminanceScale() const { return record.lightLuminanceScale; }
  std::int32_t diagnosticMode() const { return record.diagnosticMode; }
  void diagnosticGrid(std::int32_t& mode, float& size) const {
    mode = record.diagnosticGridMode;
    size = record.diagnosticGridSize;
  }
  std::int32_t diagnosticPhotonMode() const { return record.diagnosticPhotonMode; }
  std::int32_t diagnosticBspMode() const { return record.diagnosticBspMode; }
  bool exportMIEnabled() const { return record.exportMI; }
  // Returned by value, so the name remains usable after the holder is gone.
  QeString miFileName() const { return record.miFileName; }
  std::int32_t tileSize() const { return record.tileSize; }
  std::int32_t tileOrder() const { return record.tileOrder; }
  std::int32_t memoryLimit() const { return record.memoryLimit; }
  float energyMultiplier() const { return record.energyMultiplier; }
  std::int32_t reservedValue() const { return record.reservedValue; }
  std::int32_t settingsInfoValue70() const { return record.infoValue70; }
  // Gives 0.0 when nothing was handed over; test record.infoMultiplierSet first where that
  // matters.
  double settingsInfoMultiplier() const { return record.infoMultiplier; }
  std::int32_t settingsInfoValue72() const { return record.infoValue72; }
  std::int32_t globalInfoValue70() const { return record.globalInfoValue70; }
};

// The one holder of a render environment: the values as a new environment
// has them until a drawable fills it. The texture is kept as a duplicate,
// so changing the one given later changes nothing here; anything but a
// material texture leaves none.
class QeGiRenderEnvironmentTraitsTaker : public QeGiRenderEnvironmentTraits {
public:
  bool fogEnabled = false, fogBackground = false;
  QeEntityColor fogColor{0xC2808080u};
  // Near starts at 0 and far at 100, for distance and density alike, so these, unlike the zeroed
  // settings record, form a usable range before any call.
  double nearDistance = 0.0, farDistance = 100.0, nearDensity = 0.0, farDensity = 100.0;

  void setFogEnabled(bool v) override { fogEnabled = v; }
  void setFogBackgroundEnabled(bool v) override { fogBackground = v; }
  void setFogColor(const QeEntityColor& c) override { fogColor = c; }
  void setNearDistance(double v) override { nearDistance = v; }
  void setFarDistance(double v) override { farDistance = v; }
  void setNearDensity(double v) override { nearDensity = v; }
  void setFarDensity(double v) override { farDensity = v; }
  bool isFogEnabled() const { return fogEnabled; }
  bool isFogBackgroundEnabled() const { return fogBackground; }
  QeEntityColor fogColorValue() const { return fogColor; }
  double nearDistanceValue() const { return nearDistance; }
  double farDistanceValue() const { return farDistance; }
  double nearDensityValue() const { return nearDensity; }
  double farDensityValue() const { return farDensity; }
  void setEnvironmentMap(const QeGiMaterialTexture* texture) override {
    // Dropped before anything else, so null or an unsuitable object leaves no map instead of the
    // previous one.
    m_environmentMap = nullptr;
    if (!texture) return;
    // The duplicate comes back as a general object, hence the cast below; copy keeps it alive
    // until the member holds it.
    QeRxObjectPtr copy = texture->duplicate();
    if (auto* kept = dynamic_cast<QeGiMaterialTexture*>(copy.get())) m_environmentMap = kept;
  }
  // A borrowed pointer, null without a map. It must not be used after the next setEnvironmentMap
  // or the end of the holder unless the caller takes a reference.
  const QeGiMaterialTexture* environmentMap() const { return m_environmentMap.get(); }

private:
  QeGiMaterialTexturePtr m_environmentMap;
};
