/*
 * Builds and keeps the mapper entries that turn a material's maps into texture coordinates: one
 * for the diffuse map and, in the render item, six more. A set-up call goes through setUpChannel,
 * which reads the traits' channel flags and either drops the entry or fills and updates it;
 * setFromMaterial then also records its inputs for later comparison. Transforms and boxes that
 * arrive later go to the entries present at that time, so the set-up must come first. The render
 * item leaves the diffuse channel and the comparison state to an inner plain item and loops over
 * its own array for the rest.
 */
#include "graphics/gi/material/QeGiMapperItem.h"

#include "graphics/gi/QeGiMaterialTraits.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"

QE_GI_DEFINE_MEMBERS(QeGiMapperItem, QeRxObject, kQeGiClassMapperItem)
QE_GI_DEFINE_MEMBERS(QeGiMapperRenderItem, QeGiMapperItem, kQeGiClassMapperRenderItem)

namespace {

// Channel 0 is the diffuse one; 1 to 6 those of the render item.
const QeGiMaterialMap& channelMap(const QeGiMaterialTraitsData& t, int channel) {
  // Each number is also the bit that setUpChannel tests in channelFlags, so the two must stay in
  // step. A number outside 0 to 5 ends at extraMap.
  switch (channel) {
    case 0: return t.diffuseMap;
    case 1: return t.specularMap;
    case 2: return t.reflectionMap;
    case 3: return t.opacityMap;
    case 4: return t.bumpMap;
    case 5: return t.refractionMap;
    default: return t.extraMap;
  }
}

// The channel's entry made or kept and set up by `form` with the map's
// mapper when the traits use the channel; dropped otherwise.
template <class Form>
void setUpChannel(QeGiMapperItemEntryPtr& entry, int channel, const QeGiMaterialTraitsData& t, Form form) {
  // Channel 3, for example, is tested with 1 << 3 = 8: flags of 9 keep channels 0 and 3 and empty
  // the others. Clearing the pointer matters on a second set-up, where the entry of an earlier
  // material would otherwise stay in use.
  if (!(t.channelFlags & (1 << channel))) {
    entry = nullptr;
    return;
  }
  const QeGiMapper mapMapper = channelMap(t, channel).mapper;
  if (!entry) entry = createMapperItemEntry();
  form(*entry, mapMapper);
  // The forms store records and matrices; update derives the texture transform from them, so it
  // has to run after the form.
  entry->update();
}

// Duplicate of an entry, or null.
QeGiMapperItemEntryPtr duplicateEntry(const QeGiMapperItemEntryPtr& source) {
  if (!source) return QeGiMapperItemEntryPtr();
  QeRxObjectPtr copy = source->duplicate();
  QeGiMapperItemEntryPtr result;
  result = copy.get();
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------

void QeGiMapperItemImpl::assignFrom(const QeRxObject* other) {
  // The cast also fails for null and for a QeGiMapperRenderItemImpl, which shares the interface
  // but does not derive from this class; both end in eQeNotApplicable with this item unchanged.
  const auto* source = dynamic_cast<const QeGiMapperItemImpl*>(other);
  if (!source) throw QeError(eQeNotApplicable);
  if (source == this) return;
  // The entry is duplicated, not shared, so transforms set later on one item do not change the
  // mapping of the other.
  m_diffuseEntry = duplicateEntry(source->m_diffuseEntry);
  m_hasInputMapper = source->m_hasInputMapper;
  m_inputMapper = source->m_inputMapper;
  m_key = source->m_key;
  m_transform = source->m_transform;
}

// Hands over the input mapper first and the map's own second, so the entry takes from the map what
// the input leaves at zero. The remembered inputs are not touched: the isSame questions go on
// answering for the earlier set-up.
void QeGiMapperItemImpl::setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t,
                                          const QeGeMatrix3d& m) {
  setUpChannel(m_diffuseEntry, 0, t, [&](QeGiMapperItemEntry& e, const QeGiMapper& map) { e.setMapper(a, map, m); });
}
void QeGiMapperItemImpl::setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t) {
  setUpChannel(m_diffuseEntry, 0, t, [&](QeGiMapperItemEntry& e, const QeGiMapper& map) { e.setMapper(a, map); });
}
void QeGiMapperItemImpl::setDiffuseMapper(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) {
  setUpChannel(m_diffuseEntry, 0, t, [&](QeGiMapperItemEntry& e, const QeGiMapper& map) { e.setMapper(map, m); });
}
void QeGiMapperItemImpl::setDiffuseMapper(const QeGiMaterialTraitsData& t) {
  setUpChannel(m_diffuseEntry, 0, t, [&](QeGiMapperItemEntry& e, const QeGiMapper& map) { e.setMapper(map); });
}

// With a null mapper m_inputMapper keeps its old value; m_hasInputMapper makes sameInputMapper
// ignore it.
void QeGiMapperItemImpl::remember(const QeGiMapper* a, const QeGeMatrix3d& m, std::uint32_t k) {
  m_hasInputMapper = a != nullptr;
  if (a) m_inputMapper = *a;
  m_key = k;
  m_transform = m;
}

// Records mapper, matrix and key after the entry is set up, so a later isSameInputs with equal
// values tells the caller that the work can be skipped. The record is written even when the traits
// use no diffuse map and the entry is dropped.
void QeGiMapperItemImpl::setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t,
                                         const QeGeMatrix3d& m, std::uint32_t k) {
  setDiffuseMapper(a, t, m);
  remember(&a, m, k);
}
void QeGiMapperItemImpl::setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t, std::uint32_t k) {
  setDiffuseMapper(a, t);
  remember(&a, QeGeMatrix3d::kIdentity, k);
}
void QeGiMapperItemImpl::setFromMaterial(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m, std::uint32_t k) {
  setDiffuseMapper(t, m);
  remember(nullptr, m, k);
}
void QeGiMapperItemImpl::setFromMaterial(const QeGiMaterialTraitsData& t, std::uint32_t k) {
  setDiffuseMapper(t);
  remember(nullptr, QeGeMatrix3d::kIdentity, k);
}

// An entry that does not follow the model refuses the matrix, and m_transform then stays as it was
// too, so that isSameTransform does not report a matrix that had no effect.
void QeGiMapperItemImpl::setModelTransform(const QeGeMatrix3d& m, bool update) {
  if (!m_diffuseEntry || !m_diffuseEntry->autoTransformsByModel()) return;
  m_diffuseEntry->setModelTransform(m);
  if (update) m_diffuseEntry->update();
  m_transform = m;
}

void QeGiMapperItemImpl::setObjectBox(const QeGeExtents3d& box, bool update) {
  if (!m_diffuseEntry || !m_diffuseEntry->autoTransformsByObject()) return;
  m_diffuseEntry->setObjectBox(box);
  if (update) m_diffuseEntry->update();
  // The entry works out the fit from the box, so the matrix kept for comparison is read back from
  // it.
  m_transform = *m_diffuseEntry->objectBoxTransform();
}

void QeGiMapperItemImpl::setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points, bool update) {
  if (!m_diffuseEntry || !m_diffuseEntry->autoTransformsByObject()) return;
  m_diffuseEntry->setObjectBoxPoints(count, points);
  if (update) m_diffuseEntry->update();
  m_transform = *m_diffuseEntry->objectBoxTransform();
}

void QeGiMapperItemImpl::setObjectBoxTransform(const QeGeMatrix3d& m, bool update) {
  if (!m_diffuseEntry || !m_diffuseEntry->autoTransformsByObject()) return;
  m_diffuseEntry->setObjectBoxTransform(m);
  if (update) m_diffuseEntry->update();
  m_transform = m;
}

// Goes to the entry whatever its auto transform mode and is not recorded in m_transform, so the
// isSame questions do not notice a changed object transform.
void QeGiMapperItemImpl::setObjectTransform(const QeGeMatrix3d& m, bool update) {
  if (!m_diffuseEntry) return;
  m_diffuseEntry->setObjectTransform(m);
  if (update) m_diffuseEntry->update();
}

bool QeGiMapperItemImpl::sameInputMapper(const QeGiMapper* a) const {
  if (!m_hasInputMapper) return a == nullptr;
  if (!a) return false;
  return a->projection == m_inputMapper.projection && a->uTiling == m_inputMapper.uTiling &&
         a->vTiling == m_inputMapper.vTiling && a->autoTransform == m_inputMapper.autoTransform &&
         a->transform.isEqualTo(m_inputMapper.transform);
}

void QeGiMapperItemImpl::setInputOrigin(const QeGePoint3d& origin) {
  if (m_diffuseEntry && m_diffuseEntry->takesInputTransform()) m_diffuseEntry->setInputOrigin(origin);
}

void QeGiMapperItemImpl::setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) {
  if (m_diffuseEntry && m_diffuseEntry->takesInputTransform()) m_diffuseEntry->setInputOriginFromPoints(count, points);
}

// With onlyWhenTaken false the matrix is forced on an entry that would not take it by itself. No
// update follows; the entry rebuilds its vertex transform at the next mapping.
void QeGiMapperItemImpl::setInputTransform(const QeGeMatrix3d& m, bool onlyWhenTaken) {
  if (!m_diffuseEntry) return;
  if (onlyWhenTaken && !m_diffuseEntry->takesInputTransform()) return;
  m_diffuseEntry->setInputTransform(m);
}

// ---------------------------------------------------------------------------

QeGiMapperRenderItemImpl::QeGiMapperRenderItemImpl() : m_inner(createMapperItem()) {}

void QeGiMapperRenderItemImpl::assignFrom(const QeRxObject* other) {
  const auto* source = dynamic_cast<const QeGiMapperRenderItemImpl*>(other);
  if (!source) throw QeError(eQeNotApplicable);
  if (source == this) return;
  // The inner item is duplicated as a whole, remembered inputs included, so the copy answers
  // isSameInputs as the source does.
  QeRxObjectPtr inner = source->m_inner->duplicate();
  m_inner = inner.get();
  for (int k = 0; k < kChannels; ++k) m_channels[k] = duplicateEntry(source->m_channels[k]);
}

// The inner item handles channel 0 and records the inputs; channels 1 to 6 follow with the same
// mapper and matrix. For c = 3 the call runs through setChannel3Mapper to setUpChannelAt, which
// tests flag bit 3 and fills m_channels[2] from opacityMap.
void QeGiMapperRenderItemImpl::setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t,
                                               const QeGeMatrix3d& m, std::uint32_t k) {
  m_inner->setFromMaterial(a, t, m, k);
  for (int c = 1; c <= kChannels; ++c) setChannelMapper(c, a, t, m);
}
void QeGiMapperRenderItemImpl::setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t,
                                               std::uint32_t k) {
  m_inner->setFromMaterial(a, t, k);
  for (int c = 1; c <= kChannels; ++c) setChannelMapper(c, a, t);
}
void QeGiMapperRenderItemImpl::setFromMaterial(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m,
                                               std::uint32_t k) {
  m_inner->setFromMaterial(t, m, k);
  for (int c = 1; c <= kChannels; ++c) setChannelMapper(c, t, m);
}
void QeGiMapperRenderItemImpl::setFromMaterial(const QeGiMaterialTraitsData& t, std::uint32_t k) {
  m_inner->setFromMaterial(t, k);
  for (int c = 1; c <= kChannels; ++c) setChannelMapper(c, t);
}

// A null guard means that no question is asked. The guard is put to each entry by itself, so one
// call can move some channels and leave others alone when their auto transform modes differ.
template <class Apply>
void QeGiMapperRenderItemImpl::eachChannel(bool (QeGiMapperItemEntry::*guard)() const, bool update, Apply apply) {
  for (auto& e : m_channels) {
    if (!e || (guard && !((*e).*guard)())) continue;
    apply(*e);
    if (update) e->update();
  }
}

void QeGiMapperRenderItemImpl::setModelTransform(const QeGeMatrix3d& m, bool update) {
  if (m_inner->autoTransformsByModel()) m_inner->setModelTransform(m, update);
  eachChannel(&QeGiMapperItemEntry::autoTransformsByModel, update,
              [&](QeGiMapperItemEntry& e) { e.setModelTransform(m); });
}

void QeGiMapperRenderItemImpl::setObjectBox(const QeGeExtents3d& box, bool update) {
  if (m_inner->autoTransformsByObject()) m_inner->setObjectBox(box, update);
  eachChannel(&QeGiMapperItemEntry::autoTransformsByObject, update,
              [&](QeGiMapperItemEntry& e) { e.setObjectBox(box); });
}

void QeGiMapperRenderItemImpl::setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points, bool update) {
  if (m_inner->autoTransformsByObject()) m_inner->setObjectBoxPoints(count, points, update);
  eachChannel(&QeGiMapperItemEntry::autoTransformsByObject, update,
              [&](QeGiMapperItemEntry& e) { e.setObjectBoxPoints(count, points); });
}

void QeGiMapperRenderItemImpl::setObjectBoxTransform(const QeGeMatrix3d& m, bool update) {
  if (m_inner->autoTransformsByObject()) m_inner->setObjectBoxTransform(m, update);
  eachChannel(&QeGiMapperItemEntry::autoTransformsByObject, update,
              [&](QeGiMapperItemEntry& e) { e.setObjectBoxTransform(m); });
}

void QeGiMapperRenderItemImpl::setObjectTransform(const QeGeMatrix3d& m, bool update) {
  m_inner->setObjectTransform(m, update);
  eachChannel(nullptr, update, [&](QeGiMapperItemEntry& e) { e.setObjectTransform(m); });
}

bool QeGiMapperRenderItemImpl::hasDefaults() const {
  bool all = m_inner->hasDefaults();
  for (const auto& e : m_channels)
    if (e) all = all && e->hasDefaults();
  return all;
}

// One entry that says yes is enough, unlike hasDefaults, where all have to agree. A true answer
// therefore does not mean that each channel wants the call, and the setters ask again per entry.
#define QE_ANY_ENTRY(Question)                                              \
  bool QeGiMapperRenderItemImpl::Question() const {                         \
    if (m_inner->Question()) return true;                                   \
    for (const auto& e : m_channels)                                        \
      if (e && e->Question()) return true;                                  \
    return false;                                                           \
  }
QE_ANY_ENTRY(autoTransformsByObject)
QE_ANY_ENTRY(autoTransformsByModel)
QE_ANY_ENTRY(needsObjectGeometry)
QE_ANY_ENTRY(takesInputTransform)
#undef QE_ANY_ENTRY

void QeGiMapperRenderItemImpl::setInputOrigin(const QeGePoint3d& origin) {
  if (m_inner->takesInputTransform()) m_inner->setInputOrigin(origin);
  // No update here: in modes 2 and 4 it would replace the input transform just set by one derived
  // from the fit. The entry marks its vertex transform stale instead.
  eachChannel(&QeGiMapperItemEntry::takesInputTransform, false,
              [&](QeGiMapperItemEntry& e) { e.setInputOrigin(origin); });
}

void QeGiMapperRenderItemImpl::setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) {
  if (m_inner->takesInputTransform()) m_inner->setInputOriginFromPoints(count, points);
  eachChannel(&QeGiMapperItemEntry::takesInputTransform, false,
              [&](QeGiMapperItemEntry& e) { e.setInputOriginFromPoints(count, points); });
}

void QeGiMapperRenderItemImpl::setInputTransform(const QeGeMatrix3d& m, bool onlyWhenTaken) {
  m_inner->setInputTransform(m, onlyWhenTaken);
  eachChannel(onlyWhenTaken ? &QeGiMapperItemEntry::takesInputTransform : nullptr, false,
              [&](QeGiMapperItemEntry& e) { e.setInputTransform(m); });
}

// Channel k lives at index k - 1 but keeps k as its flag bit; the numbered methods pass constants
// from 1 to 6. With an input mapper the map's mapper supplies the defaults, without one it is used
// alone.
void QeGiMapperRenderItemImpl::setUpChannelAt(int k, const QeGiMapper* a, const QeGiMaterialTraitsData& t,
                                              const QeGeMatrix3d* m) {
  setUpChannel(m_channels[k - 1], k, t, [&](QeGiMapperItemEntry& e, const QeGiMapper& map) {
    if (a && m)
      e.setMapper(*a, map, *m);
    else if (a)
      e.setMapper(*a, map);
    else if (m)
      e.setMapper(map, *m);
    else
      e.setMapper(map);
  });
}

// The numbered forms: channel k's own operation, nothing outside 1 to 6.
#define QE_GI_MAPPER_CHANNEL_CALL(k, head, tail, ...) \
  switch (k) {                                       \
    case 1: return head##1##tail(__VA_ARGS__);       \
    case 2: return head##2##tail(__VA_ARGS__);       \
    case 3: return head##3##tail(__VA_ARGS__);       \
    case 4: return head##4##tail(__VA_ARGS__);       \
    case 5: return head##5##tail(__VA_ARGS__);       \
    case 6: return head##6##tail(__VA_ARGS__);       \
    default: break;                                  \
  }

// A k outside 1 to 6 falls out of the switch and nothing happens. The switch calls the virtual
// numbered methods, so an override of one of them is also reached by number.
void QeGiMapperRenderItem::setChannelMapper(int k, const QeGiMapper& a, const QeGiMaterialTraitsData& t,
                                            const QeGeMatrix3d& m) {
  QE_GI_MAPPER_CHANNEL_CALL(k, setChannel, Mapper, a, t, m)
}
void QeGiMapperRenderItem::setChannelMapper(int k, const QeGiMapper& a, const QeGiMaterialTraitsData& t) {
  QE_GI_MAPPER_CHANNEL_CALL(k, setChannel, Mapper, a, t)
}
void QeGiMapperRenderItem::setChannelMapper(int k, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) {
  QE_GI_MAPPER_CHANNEL_CALL(k, setChannel, Mapper, t, m)
}
void QeGiMapperRenderItem::setChannelMapper(int k, const QeGiMaterialTraitsData& t) {
  QE_GI_MAPPER_CHANNEL_CALL(k, setChannel, Mapper, t)
}
QeGiMapperItemEntryPtr QeGiMapperRenderItem::channelEntry(int k) const {
  QE_GI_MAPPER_CHANNEL_CALL(k, channel, Entry)
  return QeGiMapperItemEntryPtr();
}
#undef QE_GI_MAPPER_CHANNEL_CALL

QeGiMapperItemPtr createMapperItem() { return qegiCreateThroughClass<QeGiMapperItem>(kQeGiClassMapperItem); }
QeGiMapperRenderItemPtr createMapperRenderItem() {
  return qegiCreateThroughClass<QeGiMapperRenderItem>(kQeGiClassMapperRenderItem);
}
