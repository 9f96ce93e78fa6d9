#pragma once
// How a drawing is to be rendered: presets (render settings, and the
// mental-ray settings that extend them), the drawing-wide output choices
// (render global), the fog and environment image (render environment) and
// the entries of a render history. The drawing keeps the active preset,
// the render global and the environment in the named-objects dictionary.
// Their records are read whole, in order: a group out of sequence stops the
// read with eQeBadDxfSequence.

#include <cstdint>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbDrawable.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeString.h"
#include "kernel/QeTimeStamp.h"

class QeDbDatabase;
class QeDbDescribedFields;

// The save preparation of the render presets, the render global and the
// render environment, in place of the object's own: erased for version 16
// and older; up to version 21 erased without "SAVEROUNDTRIP", else (for a
// format other than 0) handed over to a proxy; newer versions keep them.
class QeSceneOEdecomposeForSaveHandler : public QeDbObjectImpl {
public:
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbRenderSettingsImpl : public QeSceneOEdecomposeForSaveHandler {
public:
  QeString name;
  QeString description;
  std::int32_t classVersion = 2;
  std::int32_t displayIndex = 0;
  bool materialsEnabled = true;
  bool textureSamplingEnabled = true;
  bool backFacesEnabled = true;
  bool shadowsEnabled = true;
  QeString previewImageFileName;
  // Kept in memory only.
  bool extraFlag = false;
};

class QeDbMentalRayRenderSettingsImpl : public QeDbRenderSettingsImpl {
public:
  std::int32_t mentalRayVersion = 2;
  std::int32_t minSamples = -1;
  std::int32_t maxSamples = 0;
  std::int32_t samplingFilter = 0;
  double filterWidth = 1.0;
  double filterHeight = 1.0;
  float contrastRed = 0.1f;
  float contrastGreen = 0.1f;
  float contrastBlue = 0.1f;
  float contrastAlpha = 0.1f;
  std::int32_t shadowMode = 0;
  bool shadowMapsEnabled = true;
  bool rayTracingEnabled = true;
  std::int32_t reflectionDepth = 2;
  std::int32_t refractionDepth = 2;
  std::int32_t maxTraceDepth = 4;
  bool globalIlluminationEnabled = false;
  std::int32_t giSampleCount = 500;
  bool giSampleRadiusEnabled = false;
  double giSampleRadius = 1.0;
  std::int32_t photonsPerLight = 10000;
  std::int32_t photonReflectionDepth = 5;
  std::int32_t photonRefractionDepth = 5;
  std::int32_t photonMaxDepth = 5;
  bool finalGatheringEnabled = false;
  std::int32_t fgRayCount = 1000;
  bool fgRadiusMinEnabled = false;
  bool fgRadiusMaxEnabled = false;
  bool fgRadiusInPixels = false;
  double fgMinRadius = 1.0;
  double fgMaxRadius = 1.0;
  double lightLuminanceScale = 1500.0;
  std::int32_t diagnosticMode = 0;
  std::int32_t diagnosticGridMode = 0;
  float diagnosticGridSize = 10.0f;
  std::int32_t diagnosticPhotonMode = 0;
  bool diagnosticSamplesEnabled = false;
  std::int32_t diagnosticBspMode = 0;
  bool exportMIEnabled = false;
  QeString miFileName;
  std::int32_t tileSize = 32;
  std::int32_t tileOrder = 0;
  std::int32_t memoryLimit = 1048;
  float energyMultiplier = 1.0f;
};

class QeDbRenderGlobalImpl : public QeSceneOEdecomposeForSaveHandler {
public:
  std::int32_t classVersion = 2;
  std::int32_t procedure = 0;
  std::int32_t destination = 0;
  bool saveEnabled = false;
  QeString saveFileName;
  std::int32_t imageWidth = 640;
  std::int32_t imageHeight = 480;
  bool predefinedPresetsFirst = true;
  bool highInfoLevel = true;
};

class QeDbRenderEnvironmentImpl : public QeSceneOEdecomposeForSaveHandler {
public:
  std::int32_t classVersion = 1;
  bool fogEnabled = false;
  bool fogBackgroundEnabled = false;
  QeEntityColor fogColor{0xC2808080u};
  double fogDensityNear = 0.0;
  double fogDensityFar = 100.0;
  double fogDistanceNear = 0.0;
  double fogDistanceFar = 100.0;
  bool environmentImageEnabled = false;
  QeString environmentImageFileName;
};

// A time stamp as a render entry files it: seven parts. A stamp whose parts
// are out of range keeps them as read.
struct QeDbRenderTime {
  QeTimeStamp stamp;
  bool raw = false;
  std::int16_t parts[7] = {0, 0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second, millisecond
};

class QeDbRenderEntryImpl : public QeDbObjectImpl {
public:
  std::int32_t classVersion = 2;
  QeString firstText;
  std::int32_t displayIndex = 0;
  QeString secondText;
  QeString thirdText;
  std::int32_t width = 700;
  std::int32_t height = 400;
  QeDbRenderTime startTime;
  QeDbRenderTime endTime;
  float renderTime = 0.0f;
  std::int32_t counts[4] = {0, 0, 0, 0};
};

// The five classes share their filing: DWG and DXF writing from the class's
// field list, DXF reading of the same list in its order.
#define QEDB_RENDER_OBJECT_MEMBERS(Class)                         \
  QE_RX_DECLARE_MEMBERS(Class)                                    \
public:                                                           \
  static QeSmartPtr<Class> createObject();                        \
  static const QeDbDescribedFields& fields();                     \
                                                                  \
protected:                                                        \
  explicit Class(QeDbObjectImpl* impl);                           \
                                                                  \
public:

// Drawable: the active preset becomes the render-settings traits of a
// viewport.
class QeDbRenderSettings : public QeDbObject, public QeDbDrawable {
  QEDB_RENDER_OBJECT_MEMBERS(QeDbRenderSettings)
  // The four switches, the memory-only flag and the metres per drawing unit
  // (INSUNITS; 1.0 for unitless and unknown units); always 0.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  QeOpaqueId drawableId() const override { return objectId(); }
  QeDbRenderSettingsImpl* settingsImpl() const { return static_cast<QeDbRenderSettingsImpl*>(impl()); }
  // The same preset: every value but the record version.
  virtual bool isEqualTo(const QeDbRenderSettings* other) const;
};

class QeDbMentalRayRenderSettings : public QeDbRenderSettings {
  QEDB_RENDER_OBJECT_MEMBERS(QeDbMentalRayRenderSettings)
  QeDbMentalRayRenderSettingsImpl* mentalRayImpl() const {
    return static_cast<QeDbMentalRayRenderSettingsImpl*>(impl());
  }
  // Also the values of the settings-info records of both.
  bool isEqualTo(const QeDbRenderSettings* other) const override;
  // The preset's values, then the mental-ray values with those of both
  // info records (the render global's, when the drawing has one).
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  // Values 70, 71 and 72 of "ADSK_XREC_MENTALRAYSETTINGSINFO" (defaults 2,
  // 4, 0), and 71 as the multiplier it stands for (false for a value
  // outside 0 to 5).
  std::int16_t settingsInfoValue(int code) const;
  bool settingsInfoMultiplier(double& multiplier) const;
};

// The names of the two settings-info xrecords.
const QeString& qedbMentalRaySettingsInfoKey();
const QeString& qedbRenderGlobalInfoKey();

class QeDbRenderGlobal : public QeDbObject {
  QEDB_RENDER_OBJECT_MEMBERS(QeDbRenderGlobal)
  QeDbRenderGlobalImpl* globalImpl() const { return static_cast<QeDbRenderGlobalImpl*>(impl()); }
  // Value 70 of "ADSK_XREC_RENDERGLOBALINFO" (default 0).
  std::int16_t globalInfoValue() const;
};

class QeDbRenderEnvironment : public QeDbObject, public QeDbDrawable {
  QEDB_RENDER_OBJECT_MEMBERS(QeDbRenderEnvironment)
  // The fog values and, when the environment image is on, an image-file
  // texture of its file (even an empty name); always 0.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  QeOpaqueId drawableId() const override { return objectId(); }
  QeDbRenderEnvironmentImpl* environmentImpl() const { return static_cast<QeDbRenderEnvironmentImpl*>(impl()); }
};

class QeDbRenderEntry : public QeDbObject {
  QEDB_RENDER_OBJECT_MEMBERS(QeDbRenderEntry)
  QeDbRenderEntryImpl* entryImpl() const { return static_cast<QeDbRenderEntryImpl*>(impl()); }
};

#undef QEDB_RENDER_OBJECT_MEMBERS

// The entries of the named-objects dictionary: the id stored under the key,
// whatever its class; with `create`, a missing one is made (mental-ray
// settings, a render global, a render environment). Null for a null database;
// eQeNotThatKindOfClass when the named-objects dictionary is of another class.
QeDbObjectId qedbActiveRenderSettingsId(QeDbDatabase* db, bool create = false);
QeDbObjectId qedbRenderGlobalId(QeDbDatabase* db, bool create = false);
QeDbObjectId qedbRenderEnvironmentId(QeDbDatabase* db, bool create = false);
// The render global opened in the mode (erased ones excluded), or null.
QeSmartPtr<QeDbRenderGlobal> qedbOpenRenderGlobal(QeDbDatabase* db, int mode, bool create = false);

// An int16 of the xrecord `key` in the object's extension dictionary: the
// first item of the code; the default without the dictionary, the record or
// the item. 63 when the extension dictionary is of another class.
std::int16_t qedbRenderInfoValue(const QeDbObject* object, const QeString& key, int code, std::int16_t defaultValue);

void qedbRenderSettingsInitClasses();
void qedbRenderSettingsUninitClasses();
