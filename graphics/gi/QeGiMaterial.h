#pragma once
// The values a material hands the drawing side: its colours, how a map is
// laid onto geometry, the maps of its channels with their textures (an
// image file, or a wood, marble or generic procedural texture), and the
// exposure settings of a view (tone operator parameters). Textures are
// small reference-counted holders: maps share them and copy them by
// reference.

#include <cstdint>

#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiMapper.h"
#include "graphics/gi/QeGiVariant.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

// Method 0 keeps the entity's colour, 1 overrides it with `color`.
struct QeGiMaterialColor {
  std::int32_t method = 0;
  double factor = 1.0;
  QeEntityColor color{0xC2000000u};
  bool operator==(const QeGiMaterialColor& other) const {
    return method == other.method && factor == other.factor && color == other.color;
  }
};

class QeGiMaterialTexture : public QeRxObject {
public:
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  // Same class and equal values (doubles exactly, names by code unit).
  virtual bool isEqualTo(const QeGiMaterialTexture* other) const = 0;
};
using QeGiMaterialTexturePtr = QeSmartPtr<QeGiMaterialTexture>;

class QeGiImageTexture : public QeGiMaterialTexture {
public:
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
};

class QeGiImageFileTexture : public QeGiImageTexture {
public:
  static QeRxClass* desc();
  static QeSmartPtr<QeGiImageFileTexture> createObject();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  // eQeNotApplicable from anything but an image-file texture.
  void assignFrom(const QeRxObject* pOther) override;
  bool isEqualTo(const QeGiMaterialTexture* other) const override;
  void setSourceFileName(const QeString& name) { m_sourceFileName = name; }
  QeString sourceFileName() const { return m_sourceFileName; }

private:
  QeString m_sourceFileName;
};

class QeGiProceduralTexture : public QeGiMaterialTexture {
public:
  enum Kind : std::int32_t { kWood = 0, kMarble = 1, kGeneric = 2 };
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  virtual std::int32_t proceduralKind() const = 0;
};

// Wood and marble: two colours and their parameters (three of wood, two of
// marble).
template <std::int32_t TextureKind, int Parameters>
class QeGiColorPairTexture : public QeGiProceduralTexture {
public:
  std::int32_t proceduralKind() const override { return TextureKind; }
  virtual void setColor1(const QeGiMaterialColor& c) { m_color1 = c; }
  virtual const QeGiMaterialColor& color1() const { return m_color1; }
  virtual void setColor2(const QeGiMaterialColor& c) { m_color2 = c; }
  virtual const QeGiMaterialColor& color2() const { return m_color2; }
  virtual void setParameter1(double v) { m_parameter[0] = v; }
  virtual double parameter1() const { return m_parameter[0]; }
  virtual void setParameter2(double v) { m_parameter[1] = v; }
  virtual double parameter2() const { return m_parameter[1]; }

protected:
  // The other's values through the setters, in their order.
  void assignValues(const QeGiColorPairTexture& o) {
    setColor1(o.color1());
    setColor2(o.color2());
    setParameter1(o.parameter1());
    setParameter2(o.parameter2());
  }
  bool sameValues(const QeGiColorPairTexture& o) const {
    if (!(m_color1 == o.m_color1) || !(m_color2 == o.m_color2)) return false;
    for (int i = 0; i < Parameters; ++i)
      if (m_parameter[i] != o.m_parameter[i]) return false;
    return true;
  }

  QeGiMaterialColor m_color1, m_color2;
  double m_parameter[Parameters] = {};
};

class QeGiWoodTexture : public QeGiColorPairTexture<QeGiProceduralTexture::kWood, 3> {
public:
  static QeRxClass* desc();
  static QeSmartPtr<QeGiWoodTexture> createObject();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  void assignFrom(const QeRxObject* pOther) override;
  bool isEqualTo(const QeGiMaterialTexture* other) const override;
  virtual void setParameter3(double v) { m_parameter[2] = v; }
  virtual double parameter3() const { return m_parameter[2]; }
};

class QeGiMarbleTexture : public QeGiColorPairTexture<QeGiProceduralTexture::kMarble, 2> {
public:
  static QeRxClass* desc();
  static QeSmartPtr<QeGiMarbleTexture> createObject();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  void assignFrom(const QeRxObject* pOther) override;
  bool isEqualTo(const QeGiMaterialTexture* other) const override;
};

// A texture described by a tree of variants.
class QeGiGenericTexture : public QeGiProceduralTexture {
public:
  static QeRxClass* desc();
  static QeSmartPtr<QeGiGenericTexture> createObject();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  // From a texture without a definition the definition is cleared.
  void assignFrom(const QeRxObject* pOther) override;
  bool isEqualTo(const QeGiMaterialTexture* other) const override;
  std::int32_t proceduralKind() const override { return kGeneric; }
  // The held variant takes the value (deep copy); a first one is made.
  void setDefinition(const QeGiVariant& value);
  void clearDefinition() { m_definition = QeGiVariantPtr(); }
  // A copy the caller owns (undefined when none is held).
  QeGiVariantPtr definition() const;
  // The held variant itself, shared; null when none.
  QeGiVariantPtr definitionObject() const { return m_definition; }

private:
  QeGiVariantPtr m_definition;
};

// The texture as class T (reference added), null for null or another class.
template <class T>
QeSmartPtr<T> qegiTextureAs(const QeRxObject* texture) {
  return QeSmartPtr<T>(const_cast<T*>(dynamic_cast<const T*>(texture)));
}

// A channel map: source 0 the scene, 1 an image file, 2 a procedural
// texture; an empty file name means no map.
struct QeGiMaterialMap {
  std::int32_t source = 1;
  QeString sourceFileName;
  double blendFactor = 1.0;
  QeGiMapper mapper;
  QeGiMaterialTexturePtr texture;

  QeGiMaterialMap() = default;
  explicit QeGiMaterialMap(std::int32_t src) : source(src) {}
  // Textures compare by value.
  bool operator==(const QeGiMaterialMap& other) const;
};

// Exposure settings of a view. The ranged setters refuse a value outside
// their bounds (false, member kept).
class QeGiToneOperatorParameters : public QeRxObject {
public:
  static QeRxClass* desc();
  static QeSmartPtr<QeGiToneOperatorParameters> createObject();
  QeRxClass* classDescriptor() const override { return desc(); }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeGiToneOperatorParameters() = default;
  QeGiToneOperatorParameters(const QeGiToneOperatorParameters& other) : QeRxObject() { *this = other; }
  QeGiToneOperatorParameters& operator=(const QeGiToneOperatorParameters& other);

  void setFlag1(bool v) { m_flag1 = v; }
  bool flag1() const { return m_flag1; }
  void setFlag2(bool v) { m_flag2 = v; }
  bool flag2() const { return m_flag2; }
  void setFlag3(bool v) { m_flag3 = v; }
  bool flag3() const { return m_flag3; }
  void setColor(const QeEntityColor& c) { m_color = c; }
  const QeEntityColor& color() const { return m_color; }
  void setFlag4(bool v) { m_flag4 = v; }
  bool flag4() const { return m_flag4; }
  bool setLevel1(double v);  // 0 to 200
  double level1() const { return m_level1; }
  bool setLevel2(double v);  // 0 to 100
  double level2() const { return m_level2; }
  bool setLevel3(double v);  // 0.01 to 20
  double level3() const { return m_level3; }
  bool setMode(std::uint32_t v);  // 0, 1 or 2
  std::uint32_t mode() const { return m_mode; }

private:
  bool m_flag1 = true;
  bool m_flag2 = false;
  bool m_flag3 = false;
  QeEntityColor m_color{0xC2FFFFFFu};
  bool m_flag4 = false;
  double m_level1 = 65.0;
  double m_level2 = 50.0;
  double m_level3 = 1.0;
  std::uint32_t m_mode = 2;
};
using QeGiToneOperatorParametersStatic = QeStaticRxObject<QeGiToneOperatorParameters>;

