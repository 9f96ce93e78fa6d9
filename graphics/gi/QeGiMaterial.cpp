/*
 * Gives material textures their value behaviour: creation by class or by name, copying, and
 * comparison. Each createObject goes through one helper that needs the class to be registered
 * first, and the creators handed to the run-time while statics are initialised lead back to the
 * same createObject. Copying and comparing go through two other helpers with different rules:
 * assignFrom throws on a wrong class, isEqualTo just answers false. Maps compare their textures
 * through isEqualTo, so two separate textures with the same values make equal maps.
 */
#include "graphics/gi/QeGiMaterial.h"

#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

bool QeGiMapper::operator==(const QeGiMapper& other) const {
  return projection == other.projection && uTiling == other.uTiling && vTiling == other.vTiling &&
         autoTransform == other.autoTransform && transform == other.transform;
}

bool QeGiMaterialMap::operator==(const QeGiMaterialMap& other) const {
  if (source != other.source || sourceFileName != other.sourceFileName || blendFactor != other.blendFactor ||
      !(mapper == other.mapper))
    return false;
  // With a texture missing on either side the maps are equal only if both lack one; this also
  // keeps the call below off a null pointer.
  if (!texture || !other.texture) return !texture && !other.texture;
  return texture->isEqualTo(other.texture.get());
}

// The classes are the run-time's interfaces, registered at its start.
#define QEGI_TEXTURE_CLASS(Class, Parent)                                                 \
  QeRxClass* Class::desc() { return FindRxClass(u## #Class); }                            \
  QeRxObject* Class::queryProtocol(const QeRxClass* pClass) const {                       \
    if (QeRxObject* answer = QeRxQueryOwnProtocol(this, desc(), pClass)) return answer;   \
    return Parent::queryProtocol(pClass);                                                 \
  }

// The second argument decides where an unanswered protocol query goes next: wood asks procedural,
// then material texture, then QeRxObject.
QEGI_TEXTURE_CLASS(QeGiMaterialTexture, QeRxObject)
QEGI_TEXTURE_CLASS(QeGiImageTexture, QeGiMaterialTexture)
QEGI_TEXTURE_CLASS(QeGiImageFileTexture, QeGiImageTexture)
QEGI_TEXTURE_CLASS(QeGiProceduralTexture, QeGiMaterialTexture)
QEGI_TEXTURE_CLASS(QeGiWoodTexture, QeGiProceduralTexture)
QEGI_TEXTURE_CLASS(QeGiMarbleTexture, QeGiProceduralTexture)
QEGI_TEXTURE_CLASS(QeGiGenericTexture, QeGiProceduralTexture)
QEGI_TEXTURE_CLASS(QeGiToneOperatorParameters, QeRxObject)
#undef QEGI_TEXTURE_CLASS

namespace {

// A texture of class T made through its registered class's form.
template <class T>
QeSmartPtr<T> made() {
  // desc() finds the class by name and gives null until it is registered, so creating a texture
  // too early throws instead of making an object without a class.
  if (!T::desc()) throw QeError(eQeNotInitializedYet);
  return QeRxObjectImpl<T>::createObject();
}

// The other object as the same class, or eQeNotApplicable.
template <class T>
const T& sameClass(const QeRxObject* other) {
  // The cast gives null for a null pointer as well, so assigning from null also throws
  // eQeNotApplicable. An object of a derived class is accepted.
  const T* typed = dynamic_cast<const T*>(other);
  if (!typed) throw QeError(eQeNotApplicable);
  return *typed;
}

// Stricter than sameClass: the descriptors must be the same, so an object whose class has its own
// descriptor is unequal even when it derives from T. Null answers null, which the callers turn
// into false.
template <class T>
const T* equalClass(const T* self, const QeGiMaterialTexture* other) {
  if (!other || other->classDescriptor() != self->classDescriptor()) return nullptr;
  return dynamic_cast<const T*>(other);
}

}  // namespace

QeSmartPtr<QeGiImageFileTexture> QeGiImageFileTexture::createObject() { return made<QeGiImageFileTexture>(); }
QeSmartPtr<QeGiWoodTexture> QeGiWoodTexture::createObject() { return made<QeGiWoodTexture>(); }
QeSmartPtr<QeGiMarbleTexture> QeGiMarbleTexture::createObject() { return made<QeGiMarbleTexture>(); }
QeSmartPtr<QeGiGenericTexture> QeGiGenericTexture::createObject() { return made<QeGiGenericTexture>(); }
QeSmartPtr<QeGiToneOperatorParameters> QeGiToneOperatorParameters::createObject() {
  return made<QeGiToneOperatorParameters>();
}

namespace {
template <class T>
QeRxObjectPtr createByClass() {
  // The temporary smart pointer lives until the end of this statement, so the object stays
  // referenced while the returned pointer takes its own reference.
  return QeRxObjectPtr(T::createObject().get());
}

// The run-time registers the five classes at its start with these, so they
// make objects by name whether or not the graphics module runs.
const bool s_textureCreators = [] {
  // The names must stay the same as those desc() looks up, which the macro above forms from the
  // class names.
  QeSetRuntimeClassCreator(u"QeGiImageFileTexture", &createByClass<QeGiImageFileTexture>);
  QeSetRuntimeClassCreator(u"QeGiWoodTexture", &createByClass<QeGiWoodTexture>);
  QeSetRuntimeClassCreator(u"QeGiMarbleTexture", &createByClass<QeGiMarbleTexture>);
  QeSetRuntimeClassCreator(u"QeGiGenericTexture", &createByClass<QeGiGenericTexture>);
  QeSetRuntimeClassCreator(u"QeGiToneOperatorParameters", &createByClass<QeGiToneOperatorParameters>);
  return true;
}();
}  // namespace

void QeGiImageFileTexture::assignFrom(const QeRxObject* pOther) {
  setSourceFileName(sameClass<QeGiImageFileTexture>(pOther).sourceFileName());
}

bool QeGiImageFileTexture::isEqualTo(const QeGiMaterialTexture* other) const {
  const auto* o = equalClass(this, other);
  return o && m_sourceFileName == o->m_sourceFileName;
}

void QeGiWoodTexture::assignFrom(const QeRxObject* pOther) {
  const auto& o = sameClass<QeGiWoodTexture>(pOther);
  assignValues(o);
  // assignValues covers only what wood and marble share, so wood's third parameter is copied here.
  setParameter3(o.parameter3());
}

bool QeGiWoodTexture::isEqualTo(const QeGiMaterialTexture* other) const {
  const auto* o = equalClass(this, other);
  return o && sameValues(*o);
}

void QeGiMarbleTexture::assignFrom(const QeRxObject* pOther) { assignValues(sameClass<QeGiMarbleTexture>(pOther)); }

bool QeGiMarbleTexture::isEqualTo(const QeGiMaterialTexture* other) const {
  const auto* o = equalClass(this, other);
  return o && sameValues(*o);
}

void QeGiGenericTexture::assignFrom(const QeRxObject* pOther) {
  const auto& o = sameClass<QeGiGenericTexture>(pOther);
  // Without this test the held variant would be assigned from itself.
  if (&o == this) return;
  const QeGiVariantPtr definition = o.definitionObject();
  if (definition) setDefinition(*definition);
  else clearDefinition();
}

bool QeGiGenericTexture::isEqualTo(const QeGiMaterialTexture* other) const {
  const auto* o = equalClass(this, other);
  if (!o) return false;
  // Two textures without a definition are equal; one with and one without are not.
  if (!m_definition || !o->m_definition) return !m_definition && !o->m_definition;
  return m_definition->isEqual(*o->m_definition);
}

void QeGiGenericTexture::setDefinition(const QeGiVariant& value) {
  // The held variant is changed in place, so whoever got it from definitionObject() sees the new
  // value, while copies from definition() stay as they were.
  if (m_definition) m_definition->assign(value);
  else m_definition = QeGiVariant::createObject(value);
}

QeGiVariantPtr QeGiGenericTexture::definition() const {
  return m_definition ? QeGiVariant::createObject(*m_definition) : QeGiVariant::createObject();
}

// Copies the settings only and does not call the base class's assignment. A new member has to be
// added here too, since the copy constructor also relies on this operator.
QeGiToneOperatorParameters& QeGiToneOperatorParameters::operator=(const QeGiToneOperatorParameters& other) {
  m_flag1 = other.m_flag1;
  m_flag2 = other.m_flag2;
  m_flag3 = other.m_flag3;
  m_color = other.m_color;
  m_flag4 = other.m_flag4;
  m_level1 = other.m_level1;
  m_level2 = other.m_level2;
  m_level3 = other.m_level3;
  m_mode = other.m_mode;
  return *this;
}

namespace {
bool storeInRange(double& member, double value, double low, double high) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. The
  // bounds themselves are accepted: for level 1, 200.0 is stored and 200.5 leaves the member as it
  // was.
  if (!(value >= low && value <= high)) return false;
  member = value;
  return true;
}
}  // namespace

bool QeGiToneOperatorParameters::setLevel1(double v) { return storeInRange(m_level1, v, 0.0, 200.0); }
bool QeGiToneOperatorParameters::setLevel2(double v) { return storeInRange(m_level2, v, 0.0, 100.0); }
bool QeGiToneOperatorParameters::setLevel3(double v) { return storeInRange(m_level3, v, 0.01, 20.0); }
bool QeGiToneOperatorParameters::setMode(std::uint32_t v) {
  // The type is unsigned, so a caller's -1 arrives as 4294967295 and is refused by this one test.
  if (v > 2) return false;
  m_mode = v;
  return true;
}
