/*
 * Keeps what a model has recorded of its drawables and decides which recordings still serve which
 * view. Each recording carries an awareness word, the bits of view state it was made to depend on.
 * Refreshing a view's record yields a mask of the bits that changed, and that mask drops the
 * recordings whose awareness meets it. Entity nodes hold the recordings, container nodes walk
 * their entities and sum up extents per view, and layer and block nodes cache traits and shared
 * definitions. The model owns the nodes by object id and raises a generation number on changes,
 * which outdates the containers' spatial indexes.
 */
#include "graphics/gs/QeGsNode.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiPathNode.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsDisplayContext.h"
#include "graphics/gs/QeGsMaterialCache.h"
#include "graphics/gs/QeGsUpdateState.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

// Nodes come from the first system allocator, so operator delete must give them back to that same
// one. A null block becomes std::bad_alloc, because a new expression expects a throwing operator
// new to report failure that way.
void* QeGsNode::operator new(std::size_t size) {
  void* block = qegiSystemAllocators()->at(0)->alloc(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void QeGsNode::operator delete(void* block) noexcept { qegiSystemAllocators()->at(0)->release(block); }

QeGsModel* QeGsNode::model() const { return &m_model; }

// ---------------------------------------------------------------------------
// What a model knows of its views.

namespace {

using Impl = QeGiBaseVectorizerImpl;

// The one order for layer lists: the sort in of(), the binary search in isLayerFrozen() and the
// subset test in accepts() must all use it, or lookups miss layers that are present.
bool lessByStub(const QeOpaqueId& a, const QeOpaqueId& b) { return a.stub() < b.stub(); }

// Perspective points and deviations other than the first are asked alone
// here, with no eye matrix beside them: what asked them serves no other view.
constexpr std::uint32_t kNeverShared = Impl::kPerspectivePoint | (0xFu << 7);

}  // namespace

// Takes a snapshot of the view state a recording can depend on, so that two moments of one view,
// or two views, can be compared later without asking the views again.
QeGsModelViewRecord QeGsModelViewRecord::of(const QeGsViewImpl& view) {
  QeGsModelViewRecord r;
  QeGsViewInfo info;
  view.getViewInfo(info);
  r.viewportObjectId = info.viewportObjectId;
  r.regenType = view.regenType();
  r.renderMode = view.mode();
  r.worldToEye = view.viewingMatrix();
  r.cameraLocation = view.position();
  r.cameraTarget = view.target();
  r.upVector = view.upVector();
  r.viewDirection = view.target() - view.position();
  view.screenRectangle(r.corners[0], r.corners[1]);
  // The deviations are measured at the view's target, one for each of the five types, so records
  // compare like with like.
  for (int type = 0; type < 5; ++type) r.deviations[type] = view.deviation(type, view.target(), false);
  r.frontClipped = view.isFrontClipped();
  r.backClipped = view.isBackClipped();
  r.frontClip = view.frontClip();
  r.backClip = view.backClip();
  r.frozenLayers = view.frozenLayers();
  // isLayerFrozen() and accepts() search this list as a sorted range, and sameLayers() compares it
  // element by element, so two views freezing the same layers in another order still count as
  // equal.
  std::sort(r.frozenLayers.begin(), r.frozenLayers.end(), lessByStub);
  r.linetypeScale = view.lineTypeScaleMultiplier();
  r.perspective = view.isPerspective();
  // A parallel view stores 0, so a change of a focal length it does not use never shows up as a
  // difference.
  r.focalLength = r.perspective ? view.focalLength() : 0.0;
  return r;
}

bool QeGsModelViewRecord::isLayerFrozen(const QeOpaqueId& layer) const {
  return std::binary_search(frozenLayers.begin(), frozenLayers.end(), layer, lessByStub);
}

namespace {

bool sameClips(const QeGsModelViewRecord& a, const QeGsModelViewRecord& b) {
  return a.frontClipped == b.frontClipped && a.backClipped == b.backClipped && a.frontClip == b.frontClip &&
         a.backClip == b.backClip;
}

bool sameLayers(const std::vector<QeOpaqueId>& a, const std::vector<QeOpaqueId>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const QeOpaqueId& x, const QeOpaqueId& y) { return x.stub() == y.stub(); });
}

}  // namespace

// Turns each differing field into the awareness bit a recording would carry if it had asked for
// that field. The result is meant to be ANDed with an awareness word: 0 from that AND means the
// recording did not depend on anything that changed.
std::uint32_t QeGsModelViewRecord::differences(const QeGsModelViewRecord& o) const {
  std::uint32_t bits = 0;
  if (viewportObjectId.stub() != o.viewportObjectId.stub()) bits |= Impl::kViewportObjectId;
  if (regenType != o.regenType) bits |= Impl::kRegenType;
  if (renderMode != o.renderMode) bits |= Impl::kRenderMode;
  // The eye matrix also decides where a perspective point falls, so a change of it raises both
  // bits.
  if (worldToEye != o.worldToEye) bits |= Impl::kEyeTransforms | Impl::kPerspectivePoint;
  if (perspective != o.perspective || focalLength != o.focalLength) bits |= Impl::kPerspectivePoint;
  // Each deviation type has its own bit: a difference in type 2 alone sets kDeviation << 2 and
  // leaves recordings that asked only for type 0 alone.
  for (int type = 0; type < 5; ++type)
    if (deviations[type] != o.deviations[type]) bits |= Impl::kDeviation << type;
  if (cameraLocation != o.cameraLocation) bits |= Impl::kCameraLocation;
  if (cameraTarget != o.cameraTarget) bits |= Impl::kCameraTarget;
  if (upVector != o.upVector) bits |= Impl::kCameraUpVector;
  if (viewDirection != o.viewDirection) bits |= Impl::kViewDirection;
  if (corners[0] != o.corners[0] || corners[1] != o.corners[1]) bits |= Impl::kViewportCorners;
  if (!sameClips(*this, o)) bits |= Impl::kClipValues;
  if (!sameLayers(frozenLayers, o.frozenLayers)) bits |= Impl::kLayerInvisible;
  if (std::fabs(linetypeScale - o.linetypeScale) > 1e-10) bits |= Impl::kLinetypeApplied;
  if (further != o.further) bits |= 0x1000000u;
  return bits;
}

// Here this record is the view that wants a recording and made is the view it was recorded for.
// The test is one-sided: a recording may serve from the first to the second and not the other way
// round. Awareness 0 asked nothing of its view and so serves any.
bool QeGsModelViewRecord::accepts(const QeGsModelViewRecord& made, std::uint32_t awareness) const {
  if (awareness == 0) return true;
  if (awareness & kNeverShared) return false;
  // A metafile made with a finer or equal deviation serves.
  if ((awareness & Impl::kDeviation) && deviations[0] - made.deviations[0] < -1e-10) return false;
  // What a view that freezes fewer layers left out is left out here too;
  // the replay leaves out the rest of this view's frozen layers.
  if (awareness & Impl::kLayerInvisible) {
    // If the recording's view froze only A and this one freezes A and B, the recording holds all
    // that is needed. The other way round, B's contents would be absent from it, so it is refused.
    if (!std::includes(frozenLayers.begin(), frozenLayers.end(), made.frozenLayers.begin(), made.frozenLayers.end(),
                       lessByStub))
      return false;
  }
  // The first deviation and the frozen layers are left out of this mask because they were judged
  // above by order and by subset; an equality test here would refuse what those tests allow.
  const std::uint32_t compared = Impl::kViewportObjectId | Impl::kRegenType | Impl::kRenderMode |
                                 Impl::kEyeTransforms | Impl::kCameraLocation | Impl::kCameraTarget |
                                 Impl::kCameraUpVector | Impl::kViewDirection | Impl::kViewportCorners |
                                 Impl::kClipValues | Impl::kLinetypeApplied | 0x1000000u;
  return (differences(made) & awareness & compared) == 0;
}

// ---------------------------------------------------------------------------
// Entity nodes.

void QeGsEntityNode::invalidate(std::int32_t viewIndex) {
  // A negative index drops every recording. A view's index drops only that view's own one;
  // recordings shared by regeneration type or by all views carry a negative index and stay.
  setNodeFlags(kStale, true);
  if (viewIndex < 0) {
    m_cached.clear();
    return;
  }
  m_cached.removeIf([viewIndex](const Cached& c) { return c.viewIndex == viewIndex; });
}

// Drops a recording only when its awareness meets the mask, and marks the node stale only when
// something went. The model relies on the answer to decide whether its generation and its
// containers must change too.
bool QeGsEntityNode::invalidateForView(std::int32_t viewIndex, std::uint32_t mask) {
  const std::size_t before = m_cached.size();
  m_cached.removeIf([&](const Cached& c) { return c.viewIndex == viewIndex && (c.awareness & mask); });
  if (m_cached.size() == before) return false;
  setNodeFlags(kStale, true);
  return true;
}

// Prefers the view's own recording, then one for its regeneration type, then one for every view.
// The own one ends the search at once, while the others are only remembered, since a better match
// may stand later in the list.
const QeGsEntityNode::Cached* QeGsEntityNode::metafileFor(std::int32_t viewIndex, std::int32_t regenType) const {
  const Cached* shared = nullptr;
  const Cached* ofType = nullptr;
  for (const Cached& c : m_cached) {
    if (c.viewIndex == viewIndex && viewIndex >= 0) return &c;
    if (c.viewIndex >= 0) continue;
    if (c.regenType == 0)
      shared = &c;
    else if (c.regenType == regenType)
      ofType = &c;
  }
  return ofType ? ofType : shared;
}

// Borrows a recording made for another view of the model, trying the views attached last first.
// Both views need a current record, since a stale one would compare state that no longer holds. A
// match is stored under this view's index, so the next metafileFor() finds it directly.
const QeGsEntityNode::Cached* QeGsEntityNode::findCompatibleMetafile(const QeGsViewImpl& view) {
  const std::int32_t current = view.viewIndex();
  QeGsBaseModel& model = baseModel();
  if (current < 0 || model.isViewRecordStale(current)) return nullptr;
  const QeGsModelViewRecord& wanted = model.viewRecord(current);
  const auto& views = model.views();
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    const std::int32_t other = it->first ? it->first->viewIndex() : -1;
    if (other < 0 || other == current || model.isViewRecordStale(other)) continue;
    const auto found = std::find_if(m_cached.begin(), m_cached.end(), [&](const Cached& c) { return c.viewIndex == other; });
    if (found == m_cached.end() || !wanted.accepts(model.viewRecord(other), found->awareness)) continue;
    // The refresh works on a copy, so when it refuses, the other view's recording is untouched and
    // the search goes on.
    Cached refreshed = *found;
    if (!refreshForView(refreshed, model.viewRecord(other), wanted)) continue;
    noteSelects(refreshed);
    return setMetafileAt(current, &refreshed);
  }
  return nullptr;
}

// select() reads this flag to decide whether a pick may be answered from the recording. It needs
// at least one record and no infinite lines, so it must be set again whenever a recording is
// stored or borrowed.
void QeGsEntityNode::noteSelects(const Cached& cached) {
  // Infinite lines stand beside the metafile: a pick draws them afresh.
  setNodeFlags(kRecordingSelects, cached.infinite.empty() && cached.metafile && cached.metafile->firstRecord());
}

// Combines the bits kept in m_holder with what the present recordings imply. A per-view recording,
// two typed ones, or a typed one beside a shared one make it an array. A single recording of type
// 3 instead gives kHolderOfType2 << 1.
std::uint8_t QeGsEntityNode::holderFlags() const {
  std::uint8_t flags = m_holder;
  std::size_t ofType = 0, shared = 0;
  std::int32_t type = 0;
  for (const Cached& c : m_cached) {
    if (c.viewIndex >= 0) {
      flags |= kHolderArray | kHolderPerView;
    } else if (c.regenType != 0) {
      ++ofType;
      type = c.regenType;
    } else {
      ++shared;
    }
  }
  if (flags & kHolderArray) return flags;
  if (ofType > 1 || (ofType == 1 && shared != 0)) return flags | kHolderArray;
  if (ofType == 1 && type >= 2 && type <= 4) return flags | std::uint8_t(kHolderOfType2 << (type - 2));
  return flags;
}

void QeGsEntityNode::makeArray() {
  if (holderFlags() & kHolderArray) return;
  // A recording of one regeneration type keeps its place; one for every
  // view has none in an array.
  m_cached.removeIf([](const Cached& c) { return c.viewIndex < 0 && c.regenType == 0; });
  // The bit is kept in m_holder so that the node stays an array even after its last per-view
  // recording is removed.
  m_holder |= kHolderArray;
}

// Replaces the recording of one view; null only removes it and returns null. In both cases the
// node becomes an array first, which drops a recording meant for every view if it was not an array
// yet. The pointer returned points into m_cached and lasts no longer than that entry.
const QeGsEntityNode::Cached* QeGsEntityNode::setMetafileAt(std::int32_t viewIndex, const Cached* metafile) {
  if (viewIndex < 0) throw QeError(eQeInvalidIndex);
  // The recording given may be one of this node's.
  std::optional<Cached> copy;
  // Copied before makeArray() and removeIf(), either of which may destroy the entry the pointer
  // refers to.
  if (metafile) copy = *metafile;
  makeArray();
  m_cached.removeIf([viewIndex](const Cached& c) { return c.viewIndex == viewIndex; });
  if (!copy) return nullptr;
  copy->viewIndex = viewIndex;
  copy->regenType = 0;
  m_cached.push_back(std::move(*copy));
  return &m_cached.back();
}

// Replaces recordings kept by regeneration type with one copy per view of that type. With a type 2
// recording, views 0 and 2 of type 2 and view 1 of type 3, entries for 0 and 2 result and view 1
// gets none. Views without a word or with a stale record are passed over, and whatever was not
// spread is dropped.
void QeGsEntityNode::spreadMetafilesPerView(QeGsUpdateContext& context) {
  const std::uint8_t flags = holderFlags();
  if (flags & kHolderPerView) return;
  const QeGsUpdateManager& manager = context.manager();
  const std::vector<std::uint32_t>& words = manager.viewWords();
  const std::size_t n = static_cast<std::size_t>(manager.largestViewIndex() + 1);
  const QeGsBaseModel& model = baseModel();
  QeGsMetafilePoolArray<Cached> spread;
  for (std::size_t i = 0; i < n && i < words.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (words[i] == 0 || model.isViewRecordStale(index)) continue;
    const std::int32_t type = model.viewRecord(index).regenType;
    // Only what was kept for a regeneration type spreads: the views of
    // that type take it.
    const auto kept = std::find_if(m_cached.begin(), m_cached.end(), [type](const Cached& c) {
      return c.viewIndex < 0 && c.regenType != 0 && c.regenType == type;
    });
    if (kept == m_cached.end()) continue;
    Cached mine = *kept;
    mine.viewIndex = index;
    mine.regenType = 0;
    spread.push_back(std::move(mine));
  }
  m_cached = std::move(spread);
  // The mask 0xC3 clears bits 2 to 5 of the old flags. kHolderPerView is added after it, so it
  // stays set whatever the mask takes away, and a second call returns at its first test.
  m_holder = std::uint8_t(((flags | kHolderArray) & 0xC3) | kHolderPerView);
}

// The awareness decides how widely a recording is shared. Awareness 0 files it for every view;
// kRegenType alone files it for the type, so one made in view 0 with type 2 also answers
// metafileFor(5, 2). Anything more keeps the view index the caller gave. Type 0 cannot be filed by
// type, because 0 marks the recording for every view.
const QeGsEntityNode::Cached& QeGsEntityNode::store(Cached cached, std::int32_t regenType) {
  noteSelects(cached);
  if (cached.awareness == 0) {
    cached.viewIndex = -1;
    cached.regenType = 0;
  } else if (cached.awareness == QeGiBaseVectorizerImpl::kRegenType && regenType != 0) {
    cached.viewIndex = -1;
    cached.regenType = regenType;
  }
  // One entry per slot: a view's entry is matched by index alone, a shared one by its type as
  // well, and the new recording takes the old one's place.
  for (Cached& c : m_cached) {
    if (c.viewIndex == cached.viewIndex && (c.viewIndex >= 0 || c.regenType == cached.regenType)) {
      c = std::move(cached);
      return c;
    }
  }
  m_cached.push_back(std::move(cached));
  return m_cached.back();
}

// Answers a pick from the recording when it can and otherwise draws the drawable afresh.
// kNothingHit records the outcome where it is known here; if the drawable does not open, the flag
// keeps its former value. The held object must live to the end of the method, since the drawable
// is used through a reference.
void QeGsEntityNode::select(QeGsNodeSelector& vectorizer) {
  if (nodeFlags() & kNotSelectable) {
    setNodeFlags(kNothingHit, true);
    return;
  }
  QeGsDrawableSource* source = baseModel().source();
  const std::unique_ptr<QeGsDrawableSource::Held> held = source ? source->open(id()) : nullptr;
  if (!held || !held->drawable()) return;
  const QeGiDrawable& drawable = *held->drawable();
  const QeGsViewImpl& view = vectorizer.selectingView();
  const Cached* recording = metafileFor(view.viewIndex(), view.regenType());
  if (!recording) recording = findCompatibleMetafile(view);
  bool usable = recording != nullptr;
  if (recording && !(nodeFlags() & kRecordingSelects)) {
    // What recorded nothing is never hit.
    if (!(recording->awareness & QeGiBaseVectorizerImpl::kInfiniteLines)) {
      setNodeFlags(kNothingHit, true);
      return;
    }
    // Infinite lines are not in the metafile, so an empty recording does not prove a miss here:
    // the drawable has to be drawn.
    usable = false;
  }
  const bool byGeometry = vectorizer.selectsGeometry();
  if (byGeometry && usable) {
    QeGiLocalDrawableDesc desc;
    desc.persistentId = id();
    const std::uint32_t attributes = vectorizer.beginSelected(desc, drawable);
    // endSelected() runs on every way out of this block, by return or by exception. For a
    // dimension the block is left without a return, so the selection is closed before drawAfresh()
    // is reached.
    struct EndSelected {
      QeGsNodeSelector& selector;
      ~EndSelected() { selector.endSelected(); }
    } end{vectorizer};
    // A dimension is a compound its reference selection answers for: here
    // it is drawn afresh like any drawable the recording cannot answer for.
    constexpr std::uint32_t kDimension = QeGiDrawable::kDrawableIsAnEntity | QeGiDrawable::kDrawableIsCompoundObject |
                                         QeGiDrawable::kDrawableIsDimension;
    // All three bits must be present to count as a dimension; a compound that is not one is still
    // answered from its recording.
    if ((attributes & kDimension) != kDimension) {
      bool hit = false;
      if ((view.viewFlags() & QeGsViewImpl::kUnderlaysPickedWhole) &&
          view.isKindOfIndirect(&drawable, QeGiIndirectEntityAccessor::kUnderlayReference)) {
        // The report-once bit is set for this single report and cleared straight after, so it does
        // not carry over to anything else that reads the descriptor.
        desc.selectionState |= QeGiDrawableDesc::kReportOnce;
        vectorizer.reportSelected();
        desc.selectionState &= ~std::uint32_t(QeGiDrawableDesc::kReportOnce);
        hit = true;
      } else {
        hit = vectorizer.playSelected(*recording);
      }
      setNodeFlags(kNothingHit, !hit);
      return;
    }
  }
  // A recording gets this far when it has infinite lines or belongs to a dimension. If none of its
  // entries can play in this view, drawing afresh is spared and the pick counts as a miss.
  if (byGeometry && recording && !hasPlayableEntry(*recording, view)) {
    setNodeFlags(kNothingHit, true);
    return;
  }
  setNodeFlags(kNothingHit, false);
  vectorizer.drawAfresh(*this, drawable);
}

// Only plays what is already recorded. It neither records nor borrows from another view, so an
// entity whose update has not run shows nothing.
void QeGsEntityNode::display(QeGsDisplayContext& context) {
  if (const Cached* recording = metafileFor(context.viewIndex(), context.regenType())) context.play(id(), isHighlighted(), *recording);
}

namespace {
// Sums recordings up for a container: the union of the boxes, the widest line weight and every
// awareness bit. Invalid extents are left out so that an empty recording does not disturb the box.
void gather(QeGsAccumulation& into, const QeGsEntityNode::Cached& recording) {
  if (recording.extents.isValidExtents()) into.extents.addExt(recording.extents);
  into.maximum = std::max(into.maximum, recording.lineWeight);
  into.bits |= recording.awareness;
}
}  // namespace

void QeGsEntityNode::updateWithState(QeGsUpdateContext& context, QeGsNodeUpdater& updater) {
  if (const Cached* recording = updater.recordingFor(*this)) gather(context.accumulation(), *recording);
}

// Covers the recordings of all views, so it is only meaningful before they are dropped. With none
// left the box stays invalid, which invalidateCovered() takes as a reason to redraw whole views.
QeGeExtents3d QeGsEntityNode::extents() const {
  QeGeExtents3d box;
  for (const Cached& c : m_cached)
    if (c.extents.isValidExtents()) box.addExt(c.extents);
  return box;
}

std::int32_t QeGsEntityNode::widestLineWeight() const {
  std::int32_t widest = 0;
  for (const Cached& c : m_cached) widest = std::max(widest, c.lineWeight);
  return widest;
}

// ---------------------------------------------------------------------------
// Containers and layers.

const std::vector<QeOpaqueId>& QeGsContainerNode::entities(QeGsDrawableSource& source) {
  // The contents are read from the source once and reused while m_valid holds. The list is emptied
  // first so that a second reading does not add to the old one.
  if (!m_valid) {
    m_entities.clear();
    source.contents(id(), m_entities);
    m_valid = true;
  }
  return m_entities;
}

// Updates the entities in order, each adding its recording to the context's accumulation, then
// settles the sum and stores it as this container's measure for the view. With a negative view
// index the entities are still updated, but no measure is kept.
void QeGsContainerNode::updateWithState(QeGsUpdateContext& context, QeGsNodeUpdater& updater) {
  const std::int32_t viewIndex = updater.updatedViewIndex();
  QeGsDrawableSource* source = baseModel().source();
  if (!source) return;
  // A copy: recording may reach the source again.
  const std::vector<QeOpaqueId> ids = entities(*source);
  for (const QeOpaqueId& id : ids) {
    // nodeFor() makes the node on first sight, so this walk is also how entities get their nodes.
    // Nodes of other kinds, nested containers among them, are passed over.
    QeGsNode* node = baseModel().nodeFor(id);
    if (node && node->kind() == QeGsNodeKind::kEntity) node->updateWithState(context, updater);
  }
  const QeGsAccumulation& gathered = context.settle();
  if (viewIndex < 0) return;
  if (static_cast<std::size_t>(viewIndex) >= m_measures.size()) m_measures.resize(viewIndex + 1);
  Measure& measure = m_measures[viewIndex];
  measure.extents = gathered.extents;
  measure.lineWeight = gathered.maximum;
  measure.awareness = gathered.bits;
  measure.current = true;
  setNodeFlags(kMeasuredFromEntities, true);
}

// Corrects only the box and the line weight; the awareness and the current mark stay as the last
// full update left them.
void QeGsContainerNode::remeasure(std::int32_t viewIndex, const QeGeExtents3d& extents, std::int32_t lineWeight) {
  if (viewIndex < 0) return;
  if (static_cast<std::size_t>(viewIndex) >= m_measures.size()) m_measures.resize(viewIndex + 1);
  m_measures[viewIndex].extents = extents;
  m_measures[viewIndex].lineWeight = lineWeight;
}

QeGsContainerNode::Measure QeGsContainerNode::measure(std::int32_t viewIndex) const {
  if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= m_measures.size()) return Measure();
  return m_measures[viewIndex];
}

// One word per counted view, 1 where it is referenced: counts of 2, 0 and 1 give the words 1, 0,
// 1.
std::vector<std::uint32_t> QeGsContainerNode::viewWords() const {
  std::vector<std::uint32_t> words(m_viewCounts.size(), 0);
  for (std::size_t i = 0; i < m_viewCounts.size(); ++i) words[i] = m_viewCounts[i] != 0 ? 1u : 0u;
  return words;
}

// The spatial index was built from boxes gathered before the removal, so it goes as well and has
// to be built again.
void QeGsContainerNode::remove(const QeOpaqueId& entity) {
  std::erase_if(m_entities, [&](const QeOpaqueId& e) { return e.stub() == entity.stub(); });
  m_index = nullptr;
}

// The index answers only for the view and the model generation it was built for. Any change that
// raises the generation makes this null, and the caller has to build a new one.
const QeSiSpatialIndex* QeGsContainerNode::spatialIndex(std::int32_t viewIndex) const {
  if (m_index.isNull() || m_indexView != viewIndex || m_indexGeneration != baseModel().generation()) return nullptr;
  return m_index.get();
}

const QeSiSpatialIndex& QeGsContainerNode::buildSpatialIndex(std::int32_t viewIndex,
                                                            const std::vector<QeGeExtents3d>& boxes) {
  // The index holds pointers into m_indexed, so the old one is let go before that storage is
  // rewritten. m_indexed then gets its full size at once, because growing it during the inserts
  // would move entries already handed over.
  m_index = nullptr;
  m_indexed.assign(boxes.size(), Indexed());
  QeSiSpatialIndexPtr index = createSpatialIndex(0, static_cast<std::uint32_t>(boxes.size()));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    m_indexed[i].order = i;
    m_indexed[i].box = boxes[i];
    // A box without valid extents keeps its place in m_indexed, so order still equals its position
    // in boxes, but no query of the index will find it.
    if (boxes[i].isValidExtents()) index->insert(&m_indexed[i]);
  }
  m_index = index;
  m_indexView = viewIndex;
  m_indexGeneration = baseModel().generation();
  return *m_index;
}

void QeGsContainerNode::clearStaleChildren() {
  for (const QeOpaqueId& entity : m_entities)
    if (QeGsNode* child = baseModel().findNode(entity)) child->setNodeFlags(kStale, false);
}

// Counts references per view, while m_referencing counts the views whose count is not 0. Two calls
// for view 2 leave counts of 0, 0 and 2 and an m_referencing of 1.
void QeGsContainerNode::addViewReference(std::int32_t viewIndex) {
  if (viewIndex < 0) throw QeError(eQeInvalidIndex);
  if (static_cast<std::size_t>(viewIndex) >= m_viewCounts.size()) m_viewCounts.resize(viewIndex + 1, 0);
  if (m_viewCounts[viewIndex]++ == 0) ++m_referencing;
}

// Releasing a known view whose count is already 0 does nothing, but an index beyond the counts
// throws. When the last view lets go the counts are cleared, so one more release then throws
// instead of being ignored.
void QeGsContainerNode::releaseViewReference(std::int32_t viewIndex) {
  if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= m_viewCounts.size()) throw QeError(eQeInvalidIndex);
  std::int32_t& count = m_viewCounts[viewIndex];
  if (count == 0) return;
  if (--count == 0 && --m_referencing == 0) m_viewCounts.clear();
}

std::int32_t QeGsContainerNode::viewReferences(std::int32_t viewIndex) const {
  if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= m_viewCounts.size()) return 0;
  return m_viewCounts[viewIndex];
}

// A view the definition has no word for answers with all bits set: it counts as depending on
// everything and as invalid. setAwareness() fills the gap up to a new index with the same value,
// so the views in between keep that answer.
std::uint32_t QeGsSharedDefinition::awareness(std::int32_t viewIndex) const {
  if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= m_awareness.size()) return 0xFFFFFFFFu;
  return m_awareness[viewIndex];
}

void QeGsSharedDefinition::setAwareness(std::int32_t viewIndex, std::uint32_t word) {
  if (viewIndex < 0) throw QeError(eQeInvalidIndex);
  if (static_cast<std::size_t>(viewIndex) >= m_awareness.size()) m_awareness.resize(viewIndex + 1, 0xFFFFFFFFu);
  m_awareness[viewIndex] = word;
}

// Marks definitions invalid without dropping them. A negative index marks every view that has a
// word; views beyond those already read as invalid through awareness().
void QeGsBlockNode::invalidate(std::int32_t viewIndex) {
  for (auto& [key, definition] : m_definitions) {
    if (viewIndex >= 0) {
      definition->setAwareness(viewIndex, definition->awareness(viewIndex) | QeGsSharedDefinition::kInvalid);
      continue;
    }
    for (std::size_t i = 0; i < definition->awarenessCount(); ++i) {
      const auto index = static_cast<std::int32_t>(i);
      definition->setAwareness(index, definition->awareness(index) | QeGsSharedDefinition::kInvalid);
    }
  }
}

std::shared_ptr<QeGsSharedDefinition> QeGsBlockNode::definition(const Key& key) const {
  const auto found = m_definitions.find(key);
  return found == m_definitions.end() ? nullptr : found->second;
}

void QeGsBlockNode::setDefinition(const Key& key, std::shared_ptr<QeGsSharedDefinition> definition) {
  if (!definition) {
    m_definitions.erase(key);
    return;
  }
  m_definitions[key] = std::move(definition);
}

void QeGsBlockNode::invalidateShared(QeGsViewImpl* view, std::uint32_t mask, std::uint32_t keyWord) {
  if (!view || keyWord == 0) return;
  const std::int32_t index = view->viewIndex();
  // The definitions are held while they drop what they keep.
  std::vector<std::shared_ptr<QeGsSharedDefinition>> told;
  // Picks the definitions of this key whose awareness for the view meets the mask. A view without
  // a word of its own meets any mask other than 0.
  for (const auto& [key, definition] : m_definitions)
    if (key.word == keyWord && (definition->awareness(index) & mask)) told.push_back(definition);
  for (const auto& definition : told) definition->invalidate(view, mask);
}

// Marks only definitions that depend on the viewport, and drops nothing. The index must not be
// negative: awareness() would answer all bits for it and setAwareness() would then throw.
void QeGsBlockNode::markSharedInvalid(std::int32_t viewIndex, std::uint32_t keyWord) {
  for (auto& [key, definition] : m_definitions) {
    if (key.word != keyWord) continue;
    const std::uint32_t word = definition->awareness(viewIndex);
    if (word & kPerViewport) definition->setAwareness(viewIndex, word | QeGsSharedDefinition::kInvalid);
  }
}

namespace {

// What a layer's record holds before it is read: the layer-traits defaults,
// with the colour left as the foreground itself rather than its index.
QeGsLayerNode::Record freshLayerRecord() {
  QeGsLayerNode::Record record;
  record.data.color = QeEntityColor(std::uint32_t(QeEntityColor::kForeground) << 24);
  return record;
}

// The top bit of the state means stale, while the flags stay readable below it: 5 becomes
// 0x80000005. A state of -1 means the record was never read and is left as it is.
void markLayerRecordStale(QeGsLayerNode::Record& record) {
  if (record.state != -1) record.state |= static_cast<std::int32_t>(0x80000000u);
}

}  // namespace

void QeGsLayerNode::invalidate(std::int32_t viewIndex) {
  if (viewIndex < 0) {
    markLayerRecordStale(m_common);
    for (Record& record : m_perView) markLayerRecordStale(record);
    return;
  }
  // View 0 uses the common record and view i uses slot i - 1, so view 3 marks m_perView[2]. A view
  // past the end has no record yet to mark. Without per-viewport traits every view reads the
  // common record, and that one is marked.
  if ((nodeFlags() & kPerViewport) && viewIndex > 0) {
    if (static_cast<std::size_t>(viewIndex) <= m_perView.size()) markLayerRecordStale(m_perView[viewIndex - 1]);
    return;
  }
  markLayerRecordStale(m_common);
}

// Throws for a per-viewport view that has no record yet, so callers must test the size or call
// ensurePerViewRecords() first.
const QeGsLayerNode::Record& QeGsLayerNode::traitsFor(std::int32_t viewIndex) const {
  if (!(nodeFlags() & kPerViewport) || viewIndex == 0) return m_common;
  if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) > m_perView.size()) throw QeError(eQeInvalidIndex);
  return m_perView[viewIndex - 1];
}

QeGsLayerNode::Record& QeGsLayerNode::recordFor(std::int32_t viewIndex) {
  return const_cast<Record&>(traitsFor(viewIndex));
}

void QeGsLayerNode::ensurePerViewRecords(std::size_t n) {
  if (n == 0 || m_perView.size() >= n) return;
  m_perView.resize(n, freshLayerRecord());
}

// Brings the record for one view up to date and answers false when the reader fails. The lock
// covers both the check and the reading, so two threads do not refresh the same layer at once. A
// negative index is treated as view 0.
bool QeGsLayerNode::update(QeGsLayerTraitsReader& reader, std::int32_t viewIndex) {
  QeMutexGuard<QeMutexAux> guard(m_lock);
  if (viewIndex < 0) viewIndex = 0;
  const bool perViewport = (nodeFlags() & kPerViewport) != 0;
  if (m_common.state != -1 || !m_perView.empty()) {
    // Tested before traitsFor(), which would throw for a view whose record has not been made.
    const bool missing = perViewport && viewIndex != 0 && m_perView.size() < static_cast<std::size_t>(viewIndex);
    if (!missing && (perViewport ? traitsFor(viewIndex) : m_common).current()) return true;
  }
  Record read;
  bool sameInEveryViewport = true;
  if (!reader.layerTraits(id(), read.data, sameInEveryViewport)) return false;
  const std::uint32_t flags = read.data.flags;
  if (sameInEveryViewport) {
    // The flag and the slots must be settled before recordFor() below, which uses them to choose
    // between the common record and a view's own.
    setNodeFlags(kPerViewport, false);
    m_perView.clear();
  } else {
    setNodeFlags(kPerViewport, true);
    if (!reader.layerTraitsInViewport(id(), read.data)) return false;
    // The viewport reading works on the same data and may change the flags; the layer's own flags
    // are put back, so that data and state agree.
    read.data.flags = flags;
    ensurePerViewRecords(static_cast<std::size_t>(viewIndex));
  }
  // Clearing the top bit keeps the flags from being taken for the stale mark.
  read.state = static_cast<std::int32_t>(flags & 0x7FFFFFFFu);
  recordFor(viewIndex) = read;
  // Whether a view of the model freezes the layer.
  setNodeFlags(kFrozenInAView, false);
  for (const auto& [view, count] : baseModel().views()) {
    if (!view->isLayerNotFrozen(id())) {
      setNodeFlags(kFrozenInAView, true);
      break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The model.

QE_GI_DEFINE_MEMBERS(QeGiSectionGeometryMap, QeRxObject, kQeGiClassSectionGeometryMap)

const QeGsIndirectEntityAccessorStubImpl& QeGsIndirectEntityAccessorStubImpl::instance() {
  static const QeGsIndirectEntityAccessorStubImpl stub;
  return stub;
}

// Finds the accessor through the run-time class of the context. Null comes back when the context
// has no class, the protocol is not registered, or the class offers no such extension. The
// accessor belongs to the extension, not to the caller.
const QeGiIndirectEntityAccessor* qegsIndirectAccessorOf(const QeGiContext* context) {
  const QeRxClass* cls = qegiContextClassOf(context);
  QeRxClass* protocol = cls ? FindRxClass(u"QeGiIndirectEntityAccessor") : nullptr;
  if (!protocol) return nullptr;
  QeRxObjectPtr found = cls->getProtocol(protocol);
  const auto* extension = dynamic_cast<const QeGiIndirectEntityAccessorPE*>(found.get());
  return extension ? &extension->accessor() : nullptr;
}

// The model starts with the stub accessor and returns to it when given null, so m_accessor is
// never null and needs no test before use.
QeGsBaseModel::QeGsBaseModel(QeGsDrawableSource* source)
    : m_source(source), m_accessor(&QeGsIndirectEntityAccessorStubImpl::instance()) {}

const QeGsModelViewRecord& QeGsBaseModel::viewRecord(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_records.size()) throw QeError(eQeInvalidIndex);
  return m_records[index];
}

// Answers true for an index without a record, so asking this first spares the caller the exception
// viewRecord() would throw.
bool QeGsBaseModel::isViewRecordStale(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_records.size()) return true;
  return (m_records[index].state & QeGsModelViewRecord::kStale) != 0;
}

// Compares the view as it is now with its stored record, drops the recordings that depend on what
// changed, and then stores the new state. Every recording of the view that depends on changed
// state must go before the old record is overwritten, as the difference cannot be found
// afterwards.
const QeGsModelViewRecord& QeGsBaseModel::refreshViewRecord(const QeGsViewImpl& view) {
  const std::int32_t index = view.viewIndex();
  if (index < 0) throw QeError(eQeInvalidIndex);
  QeGsModelViewRecord fresh = QeGsModelViewRecord::of(view);
  // A record that stood for no view, or for another view at this index,
  // says nothing of what changed: everything may have.
  std::uint32_t changed = 0x1FFFFFFu;
  // The starting value has bits 0 to 24 all set. A stale record, or one whose regenType was reset
  // to 0 by invalidateForView(), keeps it and so counts as wholly changed.
  if (!isViewRecordStale(index) && m_records[index].regenType != 0) changed = fresh.differences(m_records[index]);
  if (changed != 0) invalidateForView(view, changed);
  // Tested after the invalidation, because with all bits set invalidateForView() may have removed
  // the last record, which is just the one to be written here.
  if (static_cast<std::size_t>(index) >= m_records.size()) m_records.resize(index + 1);
  // What changed goes with the record: the recordings the views share
  // learn it there.
  fresh.state = changed & ~QeGsModelViewRecord::kStale;
  m_records[index] = std::move(fresh);
  return m_records[index];
}

void QeGsBaseModel::setIndirectAccessor(const QeGiIndirectEntityAccessor* accessor) {
  m_accessor = accessor ? accessor : &QeGsIndirectEntityAccessorStubImpl::instance();
}

// The material cache goes first, while the nodes still exist. Entity and material nodes are the
// kinds linked to the source, so their links are cleared before the nodes are destroyed and no
// drawable is left pointing at one.
QeGsBaseModel::~QeGsBaseModel() {
  m_materials.reset();
  if (!m_source) return;
  for (auto& [stub, node] : m_nodes) {
    if (node->kind() != QeGsNodeKind::kEntity && node->kind() != QeGsNodeKind::kMaterial) continue;
    try {
      m_source->linkNode(node->id(), nullptr);
    } catch (...) {
      // A drawable that no longer opens holds no link either.
    }
  }
}

QeGsNode* QeGsBaseModel::findNode(const QeOpaqueId& id) const {
  const auto found = m_nodes.find(id.stub());
  return found == m_nodes.end() ? nullptr : found->second.get();
}

// Whether the source can list contents for the id decides between a container and an entity; the
// list itself is not kept here, since entities() reads it when needed. Without a source everything
// becomes an entity. The model owns the node, and the source is only given a plain pointer.
QeGsNode* QeGsBaseModel::nodeFor(const QeOpaqueId& id) {
  if (QeGsNode* node = findNode(id)) return node;
  if (id.isNull()) return nullptr;
  std::unique_ptr<QeGsNode> made;
  std::vector<QeOpaqueId> contents;
  if (m_source && m_source->contents(id, contents)) {
    made = std::make_unique<QeGsContainerNode>(*this, id);
  } else {
    made = std::make_unique<QeGsEntityNode>(*this, id);
    if (m_source) m_source->linkNode(id, made.get());
  }
  QeGsNode* node = made.get();
  m_nodes.emplace(id.stub(), std::move(made));
  return node;
}

QeGsLayerNode* QeGsBaseModel::layerNode(const QeOpaqueId& id) {
  if (id.isNull()) return nullptr;
  // An id has one node in the model. If it is already known as another kind the answer is null,
  // not a second node. Layer nodes are not linked to the source, so the destructor has nothing to
  // undo for them.
  if (QeGsNode* node = findNode(id)) return node->kind() == QeGsNodeKind::kLayer ? static_cast<QeGsLayerNode*>(node) : nullptr;
  auto made = std::make_unique<QeGsLayerNode>(*this, id);
  QeGsLayerNode* node = made.get();
  m_nodes.emplace(id.stub(), std::move(made));
  return node;
}

QeGsBlockNode* QeGsBaseModel::blockNode(const QeOpaqueId& id) {
  if (id.isNull()) return nullptr;
  if (QeGsNode* node = findNode(id)) return node->kind() == QeGsNodeKind::kBlock ? static_cast<QeGsBlockNode*>(node) : nullptr;
  auto made = std::make_unique<QeGsBlockNode>(*this, id);
  QeGsBlockNode* node = made.get();
  m_nodes.emplace(id.stub(), std::move(made));
  return node;
}

// For a key word other than 0 the matching definitions first drop what the mask affects. Then
// those that depend on the viewport are marked invalid for the view, and this second step also
// runs for key word 0.
void QeGsBaseModel::invalidateSharedDefinitions(QeGsViewImpl* view, std::uint32_t mask, std::uint32_t keyWord) {
  if (!view) return;
  for (auto& [stub, node] : m_nodes) {
    if (node->kind() != QeGsNodeKind::kBlock) continue;
    auto& block = static_cast<QeGsBlockNode&>(*node);
    if (keyWord != 0) block.invalidateShared(view, mask, keyWord);
    block.markSharedInvalid(view->viewIndex(), keyWord);
  }
}

void QeGsBaseModel::markSharedInvalid(const QeGsViewImpl& view) { markSharedInvalid(view.viewIndex(), view.keyWord()); }

void QeGsBaseModel::markSharedInvalid(std::int32_t viewIndex, std::uint32_t keyWord) {
  if (viewIndex < 0) return;
  for (auto& [stub, node] : m_nodes)
    if (node->kind() == QeGsNodeKind::kBlock) static_cast<QeGsBlockNode&>(*node).markSharedInvalid(viewIndex, keyWord);
}

std::uint32_t QeGsBaseModel::updateMarker() const {
  QeMutexGuard<QeMutexAux> guard(m_lock);
  return m_updateMarker;
}

void QeGsBaseModel::setUpdateMarker(std::uint32_t marker) {
  QeMutexGuard<QeMutexAux> guard(m_lock);
  m_updateMarker = marker;
}

QeOpaqueId QeGsBaseModel::cachedIndirectId(QeRxObject* drawing) {
  if (!drawing) return QeOpaqueId();
  QeMutexGuard<QeMutexAux> guard(m_lock);
  for (const auto& [key, id] : m_indirectIds)
    if (key == drawing) return id;
  // Only what names an object is kept: an accessor taken over later may
  // know what the first did not.
  const QeOpaqueId id = m_accessor->databaseCachedId(drawing);
  if (!id.isNull()) m_indirectIds.emplace_back(drawing, id);
  return id;
}

std::size_t QeGsBaseModel::nodeCount(QeGsNodeKind kind) const {
  return static_cast<std::size_t>(
      std::count_if(m_nodes.begin(), m_nodes.end(), [kind](const auto& n) { return n.second->kind() == kind; }));
}

QeGsMaterialCache& QeGsBaseModel::materialCache() {
  if (!m_materials) m_materials = std::make_unique<QeGsMaterialCache>(this);
  return *m_materials;
}

// Works like layerNode(), but links the node to the source as well; the destructor clears that
// link.
QeGsMaterialNode* QeGsBaseModel::newMaterialNode(const QeOpaqueId& material) {
  if (material.isNull()) return nullptr;
  if (QeGsNode* node = findNode(material))
    return node->kind() == QeGsNodeKind::kMaterial ? static_cast<QeGsMaterialNode*>(node) : nullptr;
  auto made = std::make_unique<QeGsMaterialNode>(*this, material);
  QeGsMaterialNode* node = made.get();
  m_nodes.emplace(material.stub(), std::move(made));
  if (m_source) m_source->linkNode(material, node);
  return node;
}

namespace {

// Keeps a count per pointer in order of first arrival. A view attached again only raises its count
// and keeps its place, which findCompatibleMetafile() sees when it walks the views backwards.
template <class T>
void countIn(std::vector<std::pair<T*, std::int32_t>>& pairs, T* key) {
  for (auto& pair : pairs) {
    if (pair.first == key) {
      ++pair.second;
      return;
    }
  }
  pairs.emplace_back(key, 1);
}

// The entry goes when its count reaches 0; an unknown key is ignored. The loop must end after the
// erase, which invalidates the iterator.
template <class T>
void uncountIn(std::vector<std::pair<T*, std::int32_t>>& pairs, T* key) {
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (it->first != key) continue;
    if (--it->second <= 0) pairs.erase(it);
    return;
  }
}

}  // namespace

void QeGsBaseModel::attachView(QeGsViewImpl* view) {
  countIn(m_views, view);
  if (view && view->device()) countIn(m_devices, view->device());
  onViewAdded(view, 0);
  // The first attached view with a real accessor supplies it. Once the stub is replaced, here or
  // by setIndirectAccessor(), later views do not change it.
  if (view && m_accessor == &QeGsIndirectEntityAccessorStubImpl::instance() && view->indirectAccessor() &&
      view->indirectAccessor() != m_accessor)
    m_accessor = view->indirectAccessor();
}

// Sets a 1 at the index of each attached view: views 0 and 3 give 1, 0, 0, 1. Views without an
// index are left out.
std::vector<std::uint32_t> QeGsBaseModel::viewWords() const {
  std::vector<std::uint32_t> words;
  for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
    const std::int32_t index = it->first ? it->first->viewIndex() : -1;
    if (index < 0) continue;
    if (static_cast<std::size_t>(index) >= words.size()) words.resize(index + 1, 0);
    words[index] = 1;
  }
  return words;
}

// Undoes one attachView(), and the record turns stale only when the view's last attachment is
// gone. The view is still asked for its device and index, so it must be detached while it exists
// and has the device it was attached with, or the device count does not balance.
void QeGsBaseModel::detachView(QeGsViewImpl* view) {
  uncountIn(m_views, view);
  if (view && view->device()) uncountIn(m_devices, view->device());
  // The index may go to another view.
  const bool gone = std::none_of(m_views.begin(), m_views.end(), [view](const auto& v) { return v.first == view; });
  const std::int32_t index = view ? view->viewIndex() : -1;
  if (gone && index >= 0 && static_cast<std::size_t>(index) < m_records.size())
    m_records[index].state |= QeGsModelViewRecord::kStale;
}

void QeGsBaseModel::invalidateAll(std::int32_t viewIndex) {
  ++m_generation;
  for (auto& [stub, node] : m_nodes) node->invalidate(viewIndex);
  for (auto& [view, count] : m_views)
    if (viewIndex < 0 || view->viewIndex() == viewIndex) view->invalidate();
}

bool QeGsBaseModel::invalidateForView(const QeGsViewImpl& view, std::uint32_t mask) {
  const std::int32_t index = view.viewIndex();
  // When everything changed, the record itself says nothing any more. Of three records the last,
  // index 2, is removed; index 1 only has its regenType set to 0, because removing it would shift
  // the records of the views after it.
  if (mask == 0x1FFFFFFu && index >= 0 && static_cast<std::size_t>(index) < m_records.size()) {
    if (static_cast<std::size_t>(index) + 1 == m_records.size())
      m_records.pop_back();
    else
      m_records[index].regenType = 0;
  }
  // Shared block definitions hear of it first, by the view's key word.
  if (const std::uint32_t key = view.keyWord(); key != 0)
    for (auto& [stub, node] : m_nodes)
      if (node->kind() == QeGsNodeKind::kBlock)
        static_cast<QeGsBlockNode&>(*node).invalidateShared(const_cast<QeGsViewImpl*>(&view), mask, key);
  bool dropped = false;
  // The compound assignment asks every node, even after one has already dropped something; a
  // short-circuiting || would leave stale recordings in the rest.
  for (auto& [stub, node] : m_nodes) dropped |= node->invalidateForView(index, mask);
  if (!dropped) return false;
  ++m_generation;
  // Containers are invalidated only when a recording was dropped, since their measures are sums
  // over the recordings.
  for (auto& [stub, node] : m_nodes)
    if (node->kind() == QeGsNodeKind::kContainer) node->invalidate(index);
  return true;
}

// Redraws only the area the entity's recordings cover, widened by its line weight. An entity with
// no valid box could be anywhere, so each view is redrawn whole. It has to run while the
// recordings are still there.
void QeGsBaseModel::invalidateCovered(const QeGsEntityNode& node) {
  const QeGeExtents3d box = node.extents();
  for (auto& [view, count] : m_views) {
    if (!box.isValidExtents()) {
      view->invalidate();
      continue;
    }
    view->invalidateExtents(box, node.widestLineWeight());
  }
}

void QeGsBaseModel::onModified(const QeOpaqueId& id) {
  QeGsNode* node = findNode(id);
  if (!node) return;
  ++m_generation;
  // The covered area is taken before invalidate(-1) clears the recordings; in the other order the
  // box would be empty and every view would be redrawn whole.
  if (node->kind() == QeGsNodeKind::kEntity) invalidateCovered(static_cast<QeGsEntityNode&>(*node));
  node->invalidate(-1);
}

void QeGsBaseModel::onErased(const QeOpaqueId& id) {
  const auto found = m_nodes.find(id.stub());
  if (found == m_nodes.end()) return;
  // The node leaves the map but lives until the end of this method: its extents are still needed
  // for the redraw, and the material cache and the source must let go of it before it is
  // destroyed.
  std::unique_ptr<QeGsNode> node = std::move(found->second);
  m_nodes.erase(found);
  ++m_generation;
  if (node->kind() == QeGsNodeKind::kMaterial && m_materials)
    m_materials->forget(static_cast<QeGsMaterialNode*>(node.get()));
  for (auto& [stub, other] : m_nodes)
    if (other->kind() == QeGsNodeKind::kContainer) static_cast<QeGsContainerNode&>(*other).remove(id);
  if (node->kind() == QeGsNodeKind::kEntity) {
    invalidateCovered(static_cast<QeGsEntityNode&>(*node));
    if (m_source) m_source->linkNode(id, nullptr);
  } else {
    for (auto& [view, count] : m_views) view->invalidate();
  }
}

void QeGsBaseModel::drawableReplaced(QeGiDrawable* drawable, const QeOpaqueId& ownerId) {
  (void)ownerId;
  if (drawable) onModified(drawable->drawableId());
}

void QeGsBaseModel::drawableLeft(QeGiDrawable* drawable, const QeOpaqueId& ownerId) {
  (void)drawable;
  onModified(ownerId);
}

// An arriving drawable whose id already has a node is linked to it again and counts as modified.
// For an unknown id only the owner is told, and the node is made later by nodeFor().
void QeGsBaseModel::drawableArrived(QeGiDrawable* drawable, const QeOpaqueId& ownerId) {
  if (!drawable) return;
  const QeOpaqueId id = drawable->drawableId();
  if (QeGsNode* node = findNode(id)) {
    drawable->setGsNode(node);
    onModified(id);
  }
  onModified(ownerId);
}

void QeGsBaseModel::highlight(const QeGiPathNode& path, bool on, std::uint32_t flags) {
  (void)flags;
  // Nested entities are drawn into the metafile of the outermost entity
  // the model holds: that one shows the highlight.
  QeGsNode* target = nullptr;
  // The walk goes from the innermost path node outwards and keeps the last match, which is
  // therefore the outermost entity. Containers on the path are passed over.
  for (const QeGiPathNode* p = &path; p; p = p->parent()) {
    QeGsNode* node = findNode(p->persistentDrawableId());
    if (node && node->kind() == QeGsNodeKind::kEntity) target = node;
  }
  if (!target || target->isHighlighted() == on) return;
  target->setHighlighted(on);
  // The recordings stay valid, because display() passes the highlight along with the recording it
  // plays; only the covered area needs drawing again.
  invalidateCovered(static_cast<QeGsEntityNode&>(*target));
}
