#pragma once
// A material of a drawing, kept in "ACAD_MATERIAL" under its name: ambient,
// diffuse and specular colours, six channels of maps and the scalar
// rendering properties. Each channel keeps two maps: the current one, which
// the operations and the drawing side use, and the filing copy, which the
// DWG and DXF filing and the round-trip records use. Every setter stores
// the current map and copies it to the filing copy; memory filers copy one
// way or the other around their filing; a file load sets the current maps
// from the filing copies when its round-trip records are taken back.

#include <cstdint>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbDrawable.h"
#include "graphics/gi/QeGiMaterial.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDictionary;
class QeDbDescribedFields;

class QeDbMaterialImpl : public QeDbObjectImpl {
public:
  enum Channel { kDiffuse, kSpecular, kReflection, kOpacity, kBump, kRefraction, kChannelCount };

  QeDbMaterialImpl();
  // Older versions keep what their layout cannot hold in records of the
  // extension dictionary: written here before a save, taken back after a
  // load (which also sets the current maps from the filing copies).
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  void currentFromFiling();
  void filingFromCurrent();

  QeString name;
  QeString description;
  QeGiMaterialColor ambient;
  QeGiMaterialColor diffuse;
  QeGiMaterialColor specular;
  QeGiMaterialMap filing[kChannelCount];
  double glossFactor = 0.5;
  double opacity = 1.0;
  double refractionIndex = 1.0;
  double translucence = 0.0;
  double selfIllumination = 0.0;
  double reflectivity = 0.0;
  std::int32_t mode = 0;
  std::int32_t channelFlags = 127;
  std::int32_t illuminationModel = 0;
  double colorBleedScale = 100.0;
  double indirectBumpScale = 100.0;
  double reflectanceScale = 100.0;
  double transmittanceScale = 100.0;
  bool twoSided = true;
  std::int32_t luminanceMode = 0;
  double luminance = 0.0;
  QeGiMaterialMap normalMap;
  std::int32_t normalMapMethod = 0;
  double normalMapStrength = 1.0;
  bool anonymous = false;
  std::int32_t globalIllumination = 3;
  std::int32_t finalGather = 3;
  // Set once an advanced property has been set or read.
  bool advancedDataSet = false;
  QeGiMaterialMap current[kChannelCount];
};

// Drawable so that the drawing side can ask a material for its traits.
class QeDbMaterial : public QeDbObject, public QeDbDrawable {
  QE_RX_DECLARE_MEMBERS(QeDbMaterial)
public:
  static QeSmartPtr<QeDbMaterial> createObject();
  QeDbMaterialImpl* materialImpl() const { return static_cast<QeDbMaterialImpl*>(impl()); }

  // Stores the name and renames the owning dictionary's entry; eQeInvalidKey
  // when the dictionary refuses, with the old name kept.
  int setName(const QeString& name);
  // The owning dictionary's key when owned by one, else the stored name.
  QeString name() const;
  void setDescription(const QeString& text);
  QeString description() const;
  void setAmbient(const QeGiMaterialColor& color);
  void ambient(QeGiMaterialColor& color) const;
  void setDiffuse(const QeGiMaterialColor& color, const QeGiMaterialMap& map);
  void diffuse(QeGiMaterialColor& color, QeGiMaterialMap& map) const;
  void setSpecular(const QeGiMaterialColor& color, const QeGiMaterialMap& map, double gloss);
  void specular(QeGiMaterialColor& color, QeGiMaterialMap& map, double& gloss) const;
  void setReflection(const QeGiMaterialMap& map);
  void reflection(QeGiMaterialMap& map) const;
  void setOpacity(double opacity, const QeGiMaterialMap& map);
  void opacity(double& opacity, QeGiMaterialMap& map) const;
  void setBump(const QeGiMaterialMap& map);
  void bump(QeGiMaterialMap& map) const;
  void setRefraction(double index, const QeGiMaterialMap& map);
  void refraction(double& index, QeGiMaterialMap& map) const;
  double translucence() const;
  void setTranslucence(double value);
  double selfIllumination() const;
  void setSelfIllumination(double value);
  double reflectivity() const;
  void setReflectivity(double value);
  std::int32_t mode() const;
  void setMode(std::int32_t value);
  std::int32_t channelFlags() const;
  void setChannelFlags(std::int32_t value);
  std::int32_t illuminationModel() const;
  void setIlluminationModel(std::int32_t value);
  // The advanced properties: each setter marks the advanced data as set.
  double colorBleedScale() const;
  void setColorBleedScale(double value);
  double indirectBumpScale() const;
  void setIndirectBumpScale(double value);
  double reflectanceScale() const;
  void setReflectanceScale(double value);
  double transmittanceScale() const;
  void setTransmittanceScale(double value);
  bool twoSided() const;
  void setTwoSided(bool value);
  std::int32_t luminanceMode() const;
  void setLuminanceMode(std::int32_t value);
  double luminance() const;
  void setLuminance(double value);
  double glossFactor() const;
  void setGlossFactor(double value);
  void normalMap(QeGiMaterialMap& map, std::int32_t& method, double& strength) const;
  void setNormalMap(const QeGiMaterialMap& map, std::int32_t method, double strength);
  bool isAnonymous() const;
  void setAnonymous(bool value);
  std::int32_t globalIllumination() const;
  void setGlobalIllumination(std::int32_t value);
  std::int32_t finalGather() const;
  void setFinalGather(std::int32_t value);
  // Whether an advanced property has been set or read.
  bool hasAdvancedData() const;

  // Hands the material to the traits' material interface, when they have
  // one; answers 0x8000 for the database's "ByBlock" material and 0x10000
  // for its "ByLayer" material.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  QeOpaqueId drawableId() const override { return objectId(); }

  // The current material of the database cannot be erased (eQeCantBeErased).
  int onErase(bool erasing) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbMaterial(QeDbObjectImpl* impl);

private:
  static const QeDbDescribedFields& fields();
};

// The default colour of the three default materials in a new database:
// grey 128, 128, 128 with method 0, for ambient, diffuse and specular.
void qedbSetDefaultMaterialColors(QeDbMaterial* material);

// Whether the restore of a material just read (from a file of `version`)
// can neither fail nor warn: every record it walks reads whole, and it
// keeps no texture record, whose reading is not foreseen here. Opens the
// records the restore opens, in its order, so that what reading them says
// comes where the restore says it.
bool qedbMaterialRestoreIsQuiet(QeDbObject* object, int version);

void qedbMaterialInitClasses();
void qedbMaterialUninitClasses();
