/*
 * Declares two kinds of item as abstract interfaces, each with its implementation. The plain item
 * holds the diffuse entry together with the inputs of the last set-up; the render item offers the
 * same interface, holds a plain item inside, forwards the diffuse and comparison calls to it, and
 * adds an array of six entries. A caller starts with setFromMaterial, passes in model, box and
 * object transforms, and then maps through the entries it fetches. The isSame questions let it
 * find out beforehand whether a new set-up is needed.
 */
#pragma once
// The texture mapping of one material prepared for drawing: a mapper item
// entry per channel that carries a map (the diffuse one here, six more in
// the render item), the object's transforms and geometry passed on to
// them, and the inputs of the last set-up kept for comparison.

#include <cstdint>

#include "graphics/gi/QeGiMapper.h"
#include "graphics/gi/material/QeGiMapperItemEntry.h"

struct QeGiMaterialTraitsData;

class QeGiMapperItem : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMapperItem)
public:
  // A = input mapper, T = material traits, M = transform, K = key.
  virtual void setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) = 0;
  virtual void setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t) = 0;
  // Without an input mapper the map's own mapper is used alone, so nothing is filled in from
  // defaults.
  virtual void setDiffuseMapper(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) = 0;
  virtual void setDiffuseMapper(const QeGiMaterialTraitsData& t) = 0;
  // Null when the last set-up found the diffuse flag unset in the traits, or when there was no
  // set-up yet.
  virtual QeGiMapperItemEntryPtr diffuseEntry() const = 0;
  // Besides setting up the entries it stores mapper, matrix and key for the isSame questions;
  // setDiffuseMapper alone leaves that record as it was.
  virtual void setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m,
                               std::uint32_t k) = 0;
  virtual void setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t, std::uint32_t k) = 0;
  virtual void setFromMaterial(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m, std::uint32_t k) = 0;
  virtual void setFromMaterial(const QeGiMaterialTraitsData& t, std::uint32_t k) = 0;
  // With update false the entry's update is not run, which saves work when several setters follow
  // each other. The last of them should pass true, as update is what carries the fit into the
  // texture or input transform.
  virtual void setModelTransform(const QeGeMatrix3d& m, bool update) = 0;
  virtual void setObjectBox(const QeGeExtents3d& box, bool update) = 0;
  virtual void setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points, bool update) = 0;
  virtual void setObjectBoxTransform(const QeGeMatrix3d& m, bool update) = 0;
  // Applies in every auto transform mode, unlike the model and box setters, which pass over an
  // entry that does not ask for them.
  virtual void setObjectTransform(const QeGeMatrix3d& m, bool update) = 0;
  // Compares with the last recorded matrix: the one of the set-up, or a later model or box
  // transform that the diffuse entry took. Identity stands for a set-up without a matrix.
  virtual bool isSameTransform(const QeGeMatrix3d& m) const = 0;
  // A null mapper matches only a set-up made without one. After setFromMaterial(t, 7),
  // isSameInputs(nullptr, 7, identity) is true, while key 8 or a non-null mapper gives false.
  virtual bool isSameInputs(const QeGiMapper* a, std::uint32_t k, const QeGeMatrix3d& m) const = 0;
  virtual bool isSameInputs(const QeGiMapper* a, std::uint32_t k) const = 0;
  // Leaves the input mapper out of the comparison, so it can answer true although the mapper has
  // changed.
  virtual bool isSameInputs(std::uint32_t k, const QeGeMatrix3d& m) const = 0;
  virtual bool isSameKey(std::uint32_t k) const = 0;
  // True for an item without entries; otherwise each entry present has to agree.
  virtual bool hasDefaults() const = 0;
  virtual bool autoTransformsByObject() const = 0;
  virtual bool autoTransformsByModel() const = 0;
  virtual bool needsObjectGeometry() const = 0;
  virtual bool takesInputTransform() const = 0;
  virtual void setInputOrigin(const QeGePoint3d& origin) = 0;
  virtual void setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) = 0;
  virtual void setInputTransform(const QeGeMatrix3d& m, bool onlyWhenTaken) = 0;
};
using QeGiMapperItemPtr = QeSmartPtr<QeGiMapperItem>;

// Channels 1 to 6: specular, reflection, opacity, bump, refraction and the
// normal map, each an operation set of its own (setChannel1Mapper ..
// channel6Entry); the numbered forms reach them by k, and a channel outside
// 1 to 6 holds nothing.
#define QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS(k)                                                            \
  virtual void setChannel##k##Mapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) = 0; \
  virtual void setChannel##k##Mapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t) = 0;                        \
  virtual void setChannel##k##Mapper(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) = 0;                      \
  virtual void setChannel##k##Mapper(const QeGiMaterialTraitsData& t) = 0;                                             \
  virtual QeGiMapperItemEntryPtr channel##k##Entry() const = 0;                                                        \
  virtual QeGiMapperItemEntryPtr channel##k##Entry() = 0;

// Extends the plain interface, so code that knows only QeGiMapperItem can still drive all seven
// channels: setFromMaterial and the transform setters reach them all, while setDiffuseMapper stays
// with channel 0.
class QeGiMapperRenderItem : public QeGiMapperItem {
  QE_RX_DECLARE_MEMBERS(QeGiMapperRenderItem)
public:
  // Leaves out the diffuse channel. It sizes m_channels and bounds the set-up loops, but the
  // numbered methods and the switch behind setChannelMapper are written out for six and do not
  // follow a change made here.
  static constexpr int kChannels = 6;
  // Each expansion pastes the number into the names: k = 1 gives setChannel1Mapper in four forms
  // and channel1Entry as const and non-const.
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS(1)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS(2)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS(3)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS(4)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS(5)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS(6)

  void setChannelMapper(int k, const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m);
  void setChannelMapper(int k, const QeGiMapper& a, const QeGiMaterialTraitsData& t);
  void setChannelMapper(int k, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m);
  void setChannelMapper(int k, const QeGiMaterialTraitsData& t);
  // Null for an empty channel or k outside 1..6.
  QeGiMapperItemEntryPtr channelEntry(int k) const;
};
#undef QE_GI_MAPPER_RENDER_ITEM_CHANNEL_OPS
using QeGiMapperRenderItemPtr = QeSmartPtr<QeGiMapperRenderItem>;

// The entry may be null, which stands for a material without a diffuse map: the transform setters
// then do nothing and the questions put to the entry answer false, apart from hasDefaults, which
// answers true.
class QeGiMapperItemImpl : public QeGiMapperItem {
public:
  void assignFrom(const QeRxObject* other) override;
  void setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) override;
  void setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t) override;
  void setDiffuseMapper(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) override;
  void setDiffuseMapper(const QeGiMaterialTraitsData& t) override;
  // Returns the item's own entry, shared through the smart pointer, so changes made by the caller
  // take effect here, and a later set-up that keeps the entry shows at the caller too.
  QeGiMapperItemEntryPtr diffuseEntry() const override { return m_diffuseEntry; }
  void setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m,
                       std::uint32_t k) override;
  void setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t, std::uint32_t k) override;
  void setFromMaterial(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m, std::uint32_t k) override;
  void setFromMaterial(const QeGiMaterialTraitsData& t, std::uint32_t k) override;
  void setModelTransform(const QeGeMatrix3d& m, bool update) override;
  void setObjectBox(const QeGeExtents3d& box, bool update) override;
  void setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points, bool update) override;
  void setObjectBoxTransform(const QeGeMatrix3d& m, bool update) override;
  void setObjectTransform(const QeGeMatrix3d& m, bool update) override;
  bool isSameTransform(const QeGeMatrix3d& m) const override { return m_transform.isEqualTo(m); }
  bool isSameInputs(const QeGiMapper* a, std::uint32_t k, const QeGeMatrix3d& m) const override {
    return sameInputMapper(a) && m_key == k && m_transform.isEqualTo(m);
  }
  bool isSameInputs(const QeGiMapper* a, std::uint32_t k) const override { return sameInputMapper(a) && m_key == k; }
  bool isSameInputs(std::uint32_t k, const QeGeMatrix3d& m) const override {
    return m_key == k && m_transform.isEqualTo(m);
  }
  bool isSameKey(std::uint32_t k) const override { return m_key == k; }
  bool hasDefaults() const override { return !m_diffuseEntry || m_diffuseEntry->hasDefaults(); }
  bool autoTransformsByObject() const override { return m_diffuseEntry && m_diffuseEntry->autoTransformsByObject(); }
  bool autoTransformsByModel() const override { return m_diffuseEntry && m_diffuseEntry->autoTransformsByModel(); }
  bool needsObjectGeometry() const override { return m_diffuseEntry && m_diffuseEntry->needsObjectGeometry(); }
  bool takesInputTransform() const override { return m_diffuseEntry && m_diffuseEntry->takesInputTransform(); }
  void setInputOrigin(const QeGePoint3d& origin) override;
  void setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) override;
  void setInputTransform(const QeGeMatrix3d& m, bool onlyWhenTaken) override;

private:
  bool sameInputMapper(const QeGiMapper* a) const;
  void remember(const QeGiMapper* a, const QeGeMatrix3d& m, std::uint32_t k);

  QeGiMapperItemEntryPtr m_diffuseEntry;
  bool m_hasInputMapper = false;
  QeGiMapper m_inputMapper;
  // Chosen by the caller and compared only for equality. Zero is also the value before the first
  // set-up, so isSameKey(0) is true on a new item.
  std::uint32_t m_key = 0;
  // Not always the matrix of the last set-up: a model or box setter that the entry accepts
  // overwrites it, and a comparison with the set-up's matrix can then fail.
  QeGeMatrix3d m_transform;
};

// Does not derive from QeGiMapperItemImpl but asks an inner item about channel 0 and the
// remembered inputs. Copying from a plain item through assignFrom is therefore refused with
// eQeNotApplicable.
class QeGiMapperRenderItemImpl : public QeGiMapperRenderItem {
public:
  QeGiMapperRenderItemImpl();
  void assignFrom(const QeRxObject* other) override;
  void setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) override {
    m_inner->setDiffuseMapper(a, t, m);
  }
  void setDiffuseMapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t) override {
    m_inner->setDiffuseMapper(a, t);
  }
  void setDiffuseMapper(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) override {
    m_inner->setDiffuseMapper(t, m);
  }
  void setDiffuseMapper(const QeGiMaterialTraitsData& t) override { m_inner->setDiffuseMapper(t); }
  QeGiMapperItemEntryPtr diffuseEntry() const override { return m_inner->diffuseEntry(); }
  void setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m,
                       std::uint32_t k) override;
  void setFromMaterial(const QeGiMapper& a, const QeGiMaterialTraitsData& t, std::uint32_t k) override;
  void setFromMaterial(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m, std::uint32_t k) override;
  void setFromMaterial(const QeGiMaterialTraitsData& t, std::uint32_t k) override;
  void setModelTransform(const QeGeMatrix3d& m, bool update) override;
  void setObjectBox(const QeGeExtents3d& box, bool update) override;
  void setObjectBoxPoints(std::int32_t count, const QeGePoint3d* points, bool update) override;
  void setObjectBoxTransform(const QeGeMatrix3d& m, bool update) override;
  void setObjectTransform(const QeGeMatrix3d& m, bool update) override;
  bool isSameTransform(const QeGeMatrix3d& m) const override { return m_inner->isSameTransform(m); }
  bool isSameInputs(const QeGiMapper* a, std::uint32_t k, const QeGeMatrix3d& m) const override {
    return m_inner->isSameInputs(a, k, m);
  }
  bool isSameInputs(const QeGiMapper* a, std::uint32_t k) const override { return m_inner->isSameInputs(a, k); }
  bool isSameInputs(std::uint32_t k, const QeGeMatrix3d& m) const override { return m_inner->isSameInputs(k, m); }
  bool isSameKey(std::uint32_t k) const override { return m_inner->isSameKey(k); }
  bool hasDefaults() const override;
  bool autoTransformsByObject() const override;
  bool autoTransformsByModel() const override;
  bool needsObjectGeometry() const override;
  bool takesInputTransform() const override;
  void setInputOrigin(const QeGePoint3d& origin) override;
  void setInputOriginFromPoints(std::int32_t count, const QeGePoint3d* points) override;
  void setInputTransform(const QeGeMatrix3d& m, bool onlyWhenTaken) override;
#define QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL(k)                                                            \
  void setChannel##k##Mapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) override { \
    setUpChannelAt(k, &a, t, &m);                                                                             \
  }                                                                                                            \
  void setChannel##k##Mapper(const QeGiMapper& a, const QeGiMaterialTraitsData& t) override {                 \
    setUpChannelAt(k, &a, t, nullptr);                                                                        \
  }                                                                                                            \
  void setChannel##k##Mapper(const QeGiMaterialTraitsData& t, const QeGeMatrix3d& m) override {               \
    setUpChannelAt(k, nullptr, t, &m);                                                                        \
  }                                                                                                            \
  void setChannel##k##Mapper(const QeGiMaterialTraitsData& t) override { setUpChannelAt(k, nullptr, t, nullptr); } \
  QeGiMapperItemEntryPtr channel##k##Entry() const override { return m_channels[k - 1]; }                     \
  QeGiMapperItemEntryPtr channel##k##Entry() override { return m_channels[k - 1]; }
  // In the bodies k is a literal, so the index k - 1 stays within the array: channel 1 is
  // m_channels[0] and channel 6 is m_channels[5].
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL(1)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL(2)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL(3)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL(4)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL(5)
  QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL(6)
#undef QE_GI_MAPPER_RENDER_ITEM_CHANNEL_IMPL

private:
  // Channel k set up through the entry's form with the input mapper and the
  // matrix that are given.
  void setUpChannelAt(int k, const QeGiMapper* a, const QeGiMaterialTraitsData& t, const QeGeMatrix3d* m);

  // `apply` to each present channel entry that answers `guard` (every one
  // without a guard), each brought up to date when asked.
  template <class Apply>
  void eachChannel(bool (QeGiMapperItemEntry::*guard)() const, bool update, Apply apply);

  // Must stay non-null for the item's whole life, as the methods use it without a check.
  QeGiMapperItemPtr m_inner;
  // Channel k sits at k - 1; null means that the traits did not use the channel at its last
  // set-up, or that none has been made.
  QeGiMapperItemEntryPtr m_channels[kChannels];
};

QeGiMapperItemPtr createMapperItem();
QeGiMapperRenderItemPtr createMapperRenderItem();
