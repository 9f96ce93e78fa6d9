/*
 * Carries a material's properties from the material to whoever draws it, as one plain record
 * behind a virtual interface. The taker's setters overwrite the matching fields of that record and
 * its getters copy them out again, with no conversion on the way. The cache inherits this and adds
 * whole-record replacement: setCurrent swaps in the record of another material and remembers its
 * id, so that repeated requests for the same material can be skipped. beginView and endView frame
 * its use, and the setters and setCurrent work on the same record.
 */
#pragma once
// What a material tells the drawing side about itself, and the plain
// holder of it: a material calls the setters in its setTraits, the holder
// keeps one record and answers it back. The traits cache is the holder a
// draw keeps for the material being drawn, with room for records per
// material id.

#include <cstdint>
#include <map>

#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeOpaqueId.h"

// A default record describes a material that has set nothing: colours with method 0 and factor
// 1.0, and maps of source 1 with an empty file name and no texture. Copying a record copies the
// colours and numbers but shares the textures, since a map holds its texture by smart pointer.
struct QeGiMaterialTraitsData {
  QeGiMaterialColor ambient;
  QeGiMaterialColor diffuse;
  QeGiMaterialMap diffuseMap;
  QeGiMaterialColor specular;
  QeGiMaterialMap specularMap;
  double gloss = 0.0;
  QeGiMaterialMap reflectionMap;
  // Starts at 0.0, as gloss, refraction index, translucence and reflectivity do, so a reader of a
  // record that was never filled gets zeros here.
  double opacity = 0.0;
  QeGiMaterialMap opacityMap;
  QeGiMaterialMap bumpMap;
  double refractionIndex = 0.0;
  QeGiMaterialMap refractionMap;
  double translucence = 0.0;
  double selfIllumination = 0.0;
  double reflectivity = 0.0;
  std::int32_t illuminationModel = 0;
  std::int32_t channelFlags = 1;
  std::int32_t mode = 0;
  double colorBleedScale = 100.0;
  double indirectBumpScale = 100.0;
  double reflectanceScale = 100.0;
  double transmittanceScale = 100.0;
  bool twoSided = true;
  std::int32_t luminanceMode = 0;
  double luminance = 0.0;
  // This map, its method and its strength are set and read together through setExtraMap and
  // extraMap.
  QeGiMaterialMap extraMap;
  std::int32_t extraMapMethod = 0;
  double extraMapStrength = 1.0;
  std::int32_t globalIllumination = 3;
  std::int32_t finalGather = 3;
};

// The getters with reference parameters hand back several values of one channel in one call, and
// their setters take the same values in the same order. A new property needs a setter and getter
// pair here, a field in the record and both overrides in the taker.
class QeGiMaterialTraits : public QeGiDrawableTraits {
public:
  virtual void ambient(QeGiMaterialColor& color) const = 0;
  // A channel with a map passes its colour or number and the map together, so an implementer gets
  // both in one call.
  virtual void diffuse(QeGiMaterialColor& color, QeGiMaterialMap& map) const = 0;
  virtual void specular(QeGiMaterialColor& color, QeGiMaterialMap& map, double& gloss) const = 0;
  virtual void reflection(QeGiMaterialMap& map) const = 0;
  virtual void opacity(double& percentage, QeGiMaterialMap& map) const = 0;
  virtual void bump(QeGiMaterialMap& map) const = 0;
  virtual void refraction(double& index, QeGiMaterialMap& map) const = 0;
  virtual void setAmbient(const QeGiMaterialColor& color) = 0;
  virtual void setDiffuse(const QeGiMaterialColor& color, const QeGiMaterialMap& map) = 0;
  virtual void setSpecular(const QeGiMaterialColor& color, const QeGiMaterialMap& map, double gloss) = 0;
  virtual void setReflection(const QeGiMaterialMap& map) = 0;
  virtual void setOpacity(double percentage, const QeGiMaterialMap& map) = 0;
  virtual void setBump(const QeGiMaterialMap& map) = 0;
  virtual void setRefraction(double index, const QeGiMaterialMap& map) = 0;
  // The further scalar properties, stored and answered unchanged; what they
  // mean is the material's.
  virtual double translucence() const = 0;
  virtual double selfIllumination() const = 0;
  virtual double reflectivity() const = 0;
  virtual std::int32_t illuminationModel() const = 0;
  virtual std::int32_t channelFlags() const = 0;
  virtual std::int32_t mode() const = 0;
  virtual void setTranslucence(double value) = 0;
  virtual void setSelfIllumination(double value) = 0;
  virtual void setReflectivity(double value) = 0;
  virtual void setIlluminationModel(std::int32_t value) = 0;
  virtual void setChannelFlags(std::int32_t value) = 0;
  virtual void setMode(std::int32_t value) = 0;
  virtual void setColorBleedScale(double value) = 0;
  virtual double colorBleedScale() const = 0;
  virtual void setIndirectBumpScale(double value) = 0;
  virtual double indirectBumpScale() const = 0;
  virtual void setReflectanceScale(double value) = 0;
  virtual double reflectanceScale() const = 0;
  virtual void setTransmittanceScale(double value) = 0;
  virtual double transmittanceScale() const = 0;
  virtual void setTwoSided(bool value) = 0;
  virtual bool twoSided() const = 0;
  virtual void setLuminanceMode(std::int32_t value) = 0;
  virtual std::int32_t luminanceMode() const = 0;
  virtual void setLuminance(double value) = 0;
  virtual double luminance() const = 0;
  virtual void setExtraMap(const QeGiMaterialMap& map, std::int32_t method, double strength) = 0;
  virtual void extraMap(QeGiMaterialMap& map, std::int32_t& method, double& strength) const = 0;
  virtual void setGlobalIllumination(std::int32_t value) = 0;
  virtual std::int32_t globalIllumination() const = 0;
  virtual void setFinalGather(std::int32_t value) = 0;
  virtual std::int32_t finalGather() const = 0;
};

// Holds exactly one record, and a later call for a property replaces the earlier one. Properties
// that a material does not set keep what the record held before, so a taker used for several
// materials needs a fresh record in between.
class QeGiMaterialTraitsTaker : public QeGiMaterialTraits {
public:
  void ambient(QeGiMaterialColor& color) const override { color = m_data.ambient; }
  // Both arguments are overwritten whole, and whatever texture the caller's map held is released
  // in favour of the record's.
  void diffuse(QeGiMaterialColor& color, QeGiMaterialMap& map) const override {
    color = m_data.diffuse;
    map = m_data.diffuseMap;
  }
  void specular(QeGiMaterialColor& color, QeGiMaterialMap& map, double& gloss) const override {
    color = m_data.specular;
    map = m_data.specularMap;
    gloss = m_data.gloss;
  }
  void reflection(QeGiMaterialMap& map) const override { map = m_data.reflectionMap; }
  void opacity(double& percentage, QeGiMaterialMap& map) const override {
    percentage = m_data.opacity;
    map = m_data.opacityMap;
  }
  void bump(QeGiMaterialMap& map) const override { map = m_data.bumpMap; }
  void refraction(double& index, QeGiMaterialMap& map) const override {
    index = m_data.refractionIndex;
    map = m_data.refractionMap;
  }
  void setAmbient(const QeGiMaterialColor& color) override { m_data.ambient = color; }
  // The map is copied, but its texture is shared: a later change to that texture object shows in
  // the record as well, while a change to the caller's map does not.
  void setDiffuse(const QeGiMaterialColor& color, const QeGiMaterialMap& map) override {
    m_data.diffuse = color;
    m_data.diffuseMap = map;
  }
  void setSpecular(const QeGiMaterialColor& color, const QeGiMaterialMap& map, double gloss) override {
    m_data.specular = color;
    m_data.specularMap = map;
    m_data.gloss = gloss;
  }
  void setReflection(const QeGiMaterialMap& map) override { m_data.reflectionMap = map; }
  // The number is stored as it comes, without scaling or clamping, so 0.25 is read back as 0.25.
  void setOpacity(double percentage, const QeGiMaterialMap& map) override {
    m_data.opacity = percentage;
    m_data.opacityMap = map;
  }
  void setBump(const QeGiMaterialMap& map) override { m_data.bumpMap = map; }
  void setRefraction(double index, const QeGiMaterialMap& map) override {
    m_data.refractionIndex = index;
    m_data.refractionMap = map;
  }
  double translucence() const override { return m_data.translucence; }
  double selfIllumination() const override { return m_data.selfIllumination; }
  double reflectivity() const override { return m_data.reflectivity; }
  std::int32_t illuminationModel() const override { return m_data.illuminationModel; }
  std::int32_t channelFlags() const override { return m_data.channelFlags; }
  std::int32_t mode() const override { return m_data.mode; }
  // The scalar setters from here on only store, and none of them touches another field; setting
  // the luminance, for example, leaves the luminance mode alone.
  void setTranslucence(double value) override { m_data.translucence = value; }
  void setSelfIllumination(double value) override { m_data.selfIllumination = value; }
  void setReflectivity(double value) override { m_data.reflectivity = value; }
  void setIlluminationModel(std::int32_t value) override { m_data.illuminationModel = value; }
  void setChannelFlags(std::int32_t value) override { m_data.channelFlags = value; }
  void setMode(std::int32_t value) override { m_data.mode = value; }
  void setColorBleedScale(double value) override { m_data.colorBleedScale = value; }
  double colorBleedScale() const override { return m_data.colorBleedScale; }
  void setIndirectBumpScale(double value) override { m_data.indirectBumpScale = value; }
  double indirectBumpScale() const override { return m_data.indirectBumpScale; }
  void setReflectanceScale(double value) override { m_data.reflectanceScale = value; }
  double reflectanceScale() const override { return m_data.reflectanceScale; }
  void setTransmittanceScale(double value) override { m_data.transmittanceScale = value; }
  double transmittanceScale() const override { return m_data.transmittanceScale; }
  void setTwoSided(bool value) override { m_data.twoSided = value; }
  bool twoSided() const override { return m_data.twoSided; }
  void setLuminanceMode(std::int32_t value) override { m_data.luminanceMode = value; }
  std::int32_t luminanceMode() const override { return m_data.luminanceMode; }
  void setLuminance(double value) override { m_data.luminance = value; }
  double luminance() const override { return m_data.luminance; }
  // Replaces the three values together, so a caller that wants to change only the strength has to
  // read the map and method first and pass them back.
  void setExtraMap(const QeGiMaterialMap& map, std::int32_t method, double strength) override {
    m_data.extraMap = map;
    m_data.extraMapMethod = method;
    m_data.extraMapStrength = strength;
  }
  void extraMap(QeGiMaterialMap& map, std::int32_t& method, double& strength) const override {
    map = m_data.extraMap;
    method = m_data.extraMapMethod;
    strength = m_data.extraMapStrength;
  }
  void setGlobalIllumination(std::int32_t value) override { m_data.globalIllumination = value; }
  std::int32_t globalIllumination() const override { return m_data.globalIllumination; }
  void setFinalGather(std::int32_t value) override { m_data.finalGather = value; }
  std::int32_t finalGather() const override { return m_data.finalGather; }
  // The whole record.
  QeGiMaterialTraitsData& data() { return m_data; }
  // Both forms return the live record, not a copy. A caller that must keep the values across a
  // later setter or setCurrent has to copy them.
  const QeGiMaterialTraitsData& data() const { return m_data; }

protected:
  // Protected so that the cache can replace the record as a whole instead of going through the
  // setters.
  QeGiMaterialTraitsData m_data;
};

// The material traits of a draw: the current material's record, a switch,
// and records per material id. Loading the material already loaded costs
// one comparison.
class QeGiTraitsCache : public QeGiMaterialTraitsTaker {
public:
  // The material flags of by-block and by-layer materials.
  static constexpr std::uint32_t kMask = 0x18000;

  explicit QeGiTraitsCache(std::int32_t enabled = 1) : m_enabled(enabled) {}

  // The switch is only stored and answered here; setCurrent does not test it, so callers have to
  // ask for it themselves.
  std::int32_t enabled() const { return m_enabled; }
  // Hands out the map itself for the caller to fill. The keys are stub addresses, so two ids find
  // the same record only if they have the same stub.
  std::map<const QeDbStub*, QeGiMaterialTraitsData>& entries() { return m_entries; }

  // A view starts: the switch on and the default record current.
  void beginView() {
    m_enabled = 1;
    // The record and the loaded id are reset together. If the id stayed, setCurrent for that
    // material would answer false and leave the default record in use.
    m_data = QeGiMaterialTraitsData();
    m_loaded = QeOpaqueId();
  }
  // A view ends: the switch off and no records kept.
  void endView() {
    m_enabled = 0;
    // The current record and its id stay as they are here; the next beginView resets them.
    m_entries.clear();
  }
  // Records by material id, filled by the drawing side.
  // Makes the record of material `id` current unless it is already (or
  // `force`); answers whether it was copied.
  bool setCurrent(const QeOpaqueId& id, const QeGiMaterialTraitsData& record, bool force) {
    // Only the ids are compared, not the records. With material A loaded, a second call for A
    // answers false and ignores its record even if the values differ, so a caller whose material
    // has changed must pass force.
    if (!force && m_loaded.stub() == id.stub()) return false;
    m_loaded = id;
    // Replaces every field, including any set through the inherited setters since the last load.
    m_data = record;
    return true;
  }
  // A reference to the member, so it shows the new id after the next setCurrent or beginView.
  const QeOpaqueId& loaded() const { return m_loaded; }

private:
  std::int32_t m_enabled;
  // Not consulted by setCurrent: the caller looks up or builds a record and passes it in.
  std::map<const QeDbStub*, QeGiMaterialTraitsData> m_entries;
  QeOpaqueId m_loaded;
};
