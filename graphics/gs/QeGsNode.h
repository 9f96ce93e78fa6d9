#pragma once
// The node cache of a graphics model. Every drawable a view shows through
// a model has a node: an entity keeps the metafiles its drawing recorded,
// one shared by every view when the drawing asked nothing of the view
// (awareness 0), otherwise one per view index; a container keeps its
// entities in drawing order; a layer keeps its traits. Views attach to the
// model, and what the model invalidates reaches them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/metafile/QeGiGeometryMetafile.h"
#include "graphics/gs/QeGiIndirectEntityAccessor.h"
#include "graphics/gs/QeGsMetafilePoolArray.h"
#include "graphics/gs/QeGsModel.h"
#include "graphics/gs/QeSiSpatialIndex.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeThreads.h"

class QeGsBaseModel;
class QeGsBaseVectorizeDevice;
class QeGsDisplayContext;
class QeGsMaterialCache;
class QeGsMaterialNode;
class QeGsUpdateContext;
class QeGsViewImpl;
class QeGsEntityNode;
class QeGsNodeSelector;
class QeGiLocalDrawableDesc;

// What a model needs of the drawing it caches: drawables opened by id, the
// entities of a container in drawing order and the handle of an object.
class QeGsDrawableSource {
public:
  // A drawable held open while the holder lives.
  class Held {
  public:
    virtual ~Held() = default;
    virtual const QeGiDrawable* drawable() const = 0;
  };
  virtual ~QeGsDrawableSource() = default;
  // Null when the id does not open.
  virtual std::unique_ptr<Held> open(const QeOpaqueId& id) = 0;
  // The entities of a container in drawing order; false for an object that
  // is not a container.
  virtual bool contents(const QeOpaqueId& id, std::vector<QeOpaqueId>& entities) = 0;
  // Hexadecimal handle text; empty when unknown.
  virtual std::string handleOf(const QeOpaqueId& id) = 0;
  // The drawable's link to the node that caches it (null drops it).
  virtual void linkNode(const QeOpaqueId& id, QeGsCache* node) {
    (void)id;
    (void)node;
  }
  // Whether the id is a block that references draw: such a block is
  // recorded once for the references that resolve its traits alike.
  virtual bool isBlock(const QeGiDrawable& drawable) {
    (void)drawable;
    return false;
  }
  // The object an id stands for when it was redirected (a bound external
  // reference's, say); the id itself by default.
  virtual QeOpaqueId resolveRedirect(const QeOpaqueId& id) { return id; }
};

class QeGsNodeUpdater;

// What a model knows of one view index that drew through it: each aspect a
// recording may have asked of the view. A recording made for one view
// serves another whose record agrees on every aspect it asked.
struct QeGsModelViewRecord {
  // Bit 31 of the state word: the record no longer stands for a view.
  static constexpr std::uint32_t kStale = 0x80000000u;
  QeOpaqueId viewportObjectId;
  std::int32_t regenType = 0;
  std::int32_t renderMode = 0;
  QeGeMatrix3d worldToEye;
  QeGePoint3d cameraLocation, cameraTarget;
  QeGeVector3d upVector, viewDirection;
  QeGePoint2d corners[2];
  double deviations[5] = {0, 0, 0, 0, 0};
  bool frontClipped = false, backClipped = false;
  double frontClip = 0.0, backClip = 0.0;
  // Ascending by stub.
  std::vector<QeOpaqueId> frozenLayers;
  double linetypeScale = 0.0;
  std::uint32_t further = 0;
  // Where perspective points land: the projection besides the eye matrix.
  bool perspective = false;
  double focalLength = 0.0;
  std::uint32_t state = 0;

  static QeGsModelViewRecord of(const QeGsViewImpl& view);
  // The view-dependency bits of the aspects in which the two differ.
  std::uint32_t differences(const QeGsModelViewRecord& other) const;
  // Whether what was recorded under `made`, asking the aspects of the
  // awareness bits, may be replayed in the view of this record.
  bool accepts(const QeGsModelViewRecord& made, std::uint32_t awareness) const;
  bool isLayerFrozen(const QeOpaqueId& layer) const;
};

// The kinds, which are also the model's node lists.
enum class QeGsNodeKind : int { kBlock = 0, kContainer = 1, kEntity = 2, kLayer = 3, kMaterial = 4 };

class QeGsNode : public QeGsCache {
public:
  QeGsNode(QeGsBaseModel& model, const QeOpaqueId& id) : m_model(model), m_id(id) {}
  ~QeGsNode() override = default;
  QeGsNode(const QeGsNode&) = delete;
  QeGsNode& operator=(const QeGsNode&) = delete;
  // Nodes come and go in numbers: their memory comes from the graphics
  // system's node allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  QeGsModel* model() const override;
  QeGsBaseModel& baseModel() const { return m_model; }
  const QeOpaqueId& id() const { return m_id; }
  virtual QeGsNodeKind kind() const = 0;
  // What the node keeps for one view index (-1: for every view) is dropped.
  virtual void invalidate(std::int32_t viewIndex) = 0;
  // What the node keeps for the view index and depends on a view property
  // of the mask goes; true when anything went. Nothing by default.
  virtual bool invalidateForView(std::int32_t viewIndex, std::uint32_t mask) {
    (void)viewIndex;
    (void)mask;
    return false;
  }
  // Shows what the node keeps in the view the context displays; nothing
  // by default.
  virtual void display(QeGsDisplayContext& context) { (void)context; }
  // Brings what the node keeps for the updater's view up to date while the
  // context's vectorizer stands on the context's state; what was drawn is
  // gathered in the context's accumulation. Nothing by default.
  virtual void updateWithState(QeGsUpdateContext& context, QeGsNodeUpdater& updater) {
    (void)context;
    (void)updater;
  }
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool on) { m_highlighted = on; }

  // Bit 31 of the flag word: what the node keeps is out of date, and a view
  // showing it must draw again. The kinds keep their own bits below it.
  static constexpr std::uint32_t kStale = 0x80000000u;
  std::uint32_t nodeFlags() const { return m_flags; }
  void setNodeFlags(std::uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
  bool isStale() const { return (m_flags & kStale) != 0; }

private:
  QeGsBaseModel& m_model;
  QeOpaqueId m_id;
  bool m_highlighted = false;
  std::uint32_t m_flags = 0;
};

class QeGsEntityNode : public QeGsNode {
public:
  struct Cached {
    // The view properties the drawing used; 0 shares the metafile.
    std::uint32_t awareness = 0;
    // -1 for a shared metafile.
    std::int32_t viewIndex = -1;
    // A shared metafile made for views of one regeneration type (2, 3 or
    // 4); 0 for one that serves every view.
    std::int32_t regenType = 0;
    QeGiGeometryMetafilePtr metafile;
    QeGeExtents3d extents;
    // The widest lineweight drawn, hundredths of a millimetre.
    std::int32_t lineWeight = 0;
    // Infinite lines and rays, which a metafile does not hold: through the
    // two points (a ray from the first), with the traits they were drawn with.
    struct Infinite {
      QeGePoint3d first, second;
      bool ray = false;
      QeGiSubEntityTraitsData traits;
    };
    std::vector<Infinite> infinite;
  };
  // Node flags a selection reads and sets.
  enum SelectionFlags : std::uint32_t {
    // With kSelectedAnyway clear, the selection visitor passes the node by.
    kSkippedBySelection = 0x20,
    kSelectedAnyway = 0x40,
    // The recording holds all a pick tests (no infinite lines beside it).
    kRecordingSelects = 0x80,
    // The last selection of the node hit nothing.
    kNothingHit = 0x200000,
    // The node is never hit.
    kNotSelectable = 0x400000,
  };

  using QeGsNode::QeGsNode;
  QeGsNodeKind kind() const override { return QeGsNodeKind::kEntity; }
  // Tests the node against the vectorizer's pick: through the recording the
  // view may replay where that holds all the pick needs, else by drawing
  // the drawable afresh. A drawable that does not open is not tested.
  void select(QeGsNodeSelector& vectorizer);
  // Whether a replay in the view would play anything of the recording:
  // geometry that is not on a layer the view freezes.
  static bool hasPlayableEntry(const Cached& recording, const QeGsViewImpl& view);
  void invalidate(std::int32_t viewIndex) override;
  // The view's own recordings that asked about the mask's properties.
  bool invalidateForView(std::int32_t viewIndex, std::uint32_t mask) override;
  // The metafile a view of that index may replay: its own, else the one
  // shared by views of its regeneration type, else the one shared by every
  // view; null when the entity must be drawn again.
  const Cached* metafileFor(std::int32_t viewIndex, std::int32_t regenType = 0) const;
  // Another view's recording that agrees with the view on every aspect it
  // asked, kept as the view's own from then on (without what it drew on
  // the layers the view freezes); null when none does.
  const Cached* findCompatibleMetafile(const QeGsViewImpl& view);
  // The recording without what it drew on the frozen layers (ascending by
  // stub): a copy that knows it left layers out (kLayerInvisible) and keeps
  // the extents, holding the recording's metafile rather than copying it;
  // the recording itself when nothing of it is on them.
  static Cached filterFrozenLayers(const Cached& recording, const std::vector<QeOpaqueId>& frozenLayers);
  // Whether a recording made for the view of `made` serves the view of
  // `current` as far as their frozen layers go: one that left layers out
  // serves a view that freezes the same layers or more. The recording then
  // leaves out what the current view freezes.
  static bool refreshForView(Cached& recording, const QeGsModelViewRecord& made, const QeGsModelViewRecord& current);
  // Keeps a recording, replacing the one it stands in for. One that asked
  // the regeneration type alone is shared by the views of that type.
  const Cached& store(Cached cached, std::int32_t regenType = 0);

  // How the recordings are held, as one flag byte: kHolderArray with
  // kHolderPerView, one per view index; kHolderArray alone, one per
  // regeneration type; a kind bit, one recording for views of that type
  // (2, 3, 4); none, one recording for every view, or nothing.
  enum HolderFlags : std::uint8_t {
    kHolderArray = 0x01,
    kHolderPerView = 0x02,
    kHolderOfType2 = 0x08,
    kHolderOfType3 = 0x10,
    kHolderOfType4 = 0x20,
  };
  std::uint8_t holderFlags() const;
  // The view index's recording becomes a copy of the one given (null drops
  // it). A holder not yet an array keeps a recording of one regeneration
  // type for that type and lets one for every view go first. Code
  // eQeInvalidIndex for a negative index.
  const Cached* setMetafileAt(std::int32_t viewIndex, const Cached* metafile);
  // From now on one recording per view index: each view the update marks
  // whose record stands for a view takes what the holder kept for its
  // regeneration type; the rest go. Nothing when already per view.
  void spreadMetafilesPerView(QeGsUpdateContext& context);
  // Plays the recording of the context's view.
  void display(QeGsDisplayContext& context) override;
  // The recording for the view, with its extents, widest lineweight and
  // awareness gathered.
  void updateWithState(QeGsUpdateContext& context, QeGsNodeUpdater& updater) override;
  // The union of every recording's extents.
  QeGeExtents3d extents() const;
  std::int32_t widestLineWeight() const;
  std::size_t recordingCount() const { return m_cached.size(); }

private:
  // Before a holder is given a view's recording.
  void makeArray();
  void noteSelects(const Cached& cached);
  // From the metafile allocator, like the recordings.
  QeGsMetafilePoolArray<Cached> m_cached;
  // The array bits the holder took, which an empty holder keeps.
  std::uint8_t m_holder = 0;
};

// What a node's update asks of the vectorizer that runs it, for the view
// that vectorizer is bound to.
class QeGsNodeUpdater {
public:
  virtual ~QeGsNodeUpdater() = default;
  virtual std::int32_t updatedViewIndex() const = 0;
  // The entity's recording for the view, made where missing; null when the
  // entity cannot be drawn.
  virtual const QeGsEntityNode::Cached* recordingFor(QeGsEntityNode& node) = 0;
};

// What an entity node's selection asks of the vectorizer that selects.
class QeGsNodeSelector {
public:
  virtual ~QeGsNodeSelector() = default;
  virtual const QeGsViewImpl& selectingView() const = 0;
  // Whether the pick tests the geometry drawn.
  virtual bool selectsGeometry() const = 0;
  // The drawable becomes the one tested; its attribute flags.
  virtual std::uint32_t beginSelected(QeGiLocalDrawableDesc& desc, const QeGiDrawable& drawable) = 0;
  // The drawable tested is reported hit as a whole.
  virtual void reportSelected() = 0;
  // Plays the recording into the pick; true when the pick hit it.
  virtual bool playSelected(const QeGsEntityNode::Cached& recording) = 0;
  virtual void endSelected() = 0;
  // The drawable drawn afresh into the pick, the node's recordings aside.
  virtual void drawAfresh(QeGsEntityNode& node, const QeGiDrawable& drawable) = 0;
};

class QeGsContainerNode : public QeGsNode {
public:
  // Node flags of a container: it keeps its own list of the views that
  // show it (always), a value of its own was given it, and an update has
  // measured it from its entities (a later one may take its extents from
  // what they keep).
  enum ContainerFlags : std::uint32_t { kHasStoredValue = 0x1, kKeepsViewList = 0x2, kMeasuredFromEntities = 0x80 };
  QeGsContainerNode(QeGsBaseModel& model, const QeOpaqueId& id) : QeGsNode(model, id) {
    setNodeFlags(kKeepsViewList, true);
  }
  // The node as a container, else null (null for null).
  static QeGsContainerNode* cast(QeGsNode* node) {
    return node && node->kind() == QeGsNodeKind::kContainer ? static_cast<QeGsContainerNode*>(node) : nullptr;
  }
  QeGsNodeKind kind() const override { return QeGsNodeKind::kContainer; }
  // The measures go out of date (the view index's, or every one for -1);
  // what they asked of the views stays known.
  void invalidate(std::int32_t viewIndex) override {
    for (std::size_t i = 0; i < m_measures.size(); ++i)
      if (viewIndex < 0 || i == static_cast<std::size_t>(viewIndex)) m_measures[i].current = false;
    if (viewIndex < 0) {
      m_valid = false;
      m_index = nullptr;
      setNodeFlags(kStale, true);
    }
  }
  // The entities in drawing order, read from the source on first use.
  const std::vector<QeOpaqueId>& entities(QeGsDrawableSource& source);
  // Every entity's recording for the view; what they hold together becomes
  // the container's measure for that view index.
  void updateWithState(QeGsUpdateContext& context, QeGsNodeUpdater& updater) override;
  // The union of the entities' extents, the widest lineweight and the view
  // properties asked, as the last update for the view index found them.
  struct Measure {
    QeGeExtents3d extents;
    std::int32_t lineWeight = 0;
    std::uint32_t awareness = 0;
    bool current = false;
  };
  Measure measure(std::int32_t viewIndex) const;
  // The extents and widest lineweight of the view index, taken again from
  // the entities without updating them; the measure stays out of date.
  void remeasure(std::int32_t viewIndex, const QeGeExtents3d& extents, std::int32_t lineWeight);
  // The view words an update of the container marks: the views showing it.
  std::vector<std::uint32_t> viewWords() const;
  // The value an update of the container hands its root state and the
  // shared block definitions it marks (0 until one is given).
  std::uint32_t storedValue() const { return m_storedValue; }
  void setStoredValue(std::uint32_t value) {
    m_storedValue = value;
    setNodeFlags(kHasStoredValue, true);
  }
  void remove(const QeOpaqueId& id);

  // The boxes of the entities as one view's recordings give them, for
  // selection: a box knows its entity's place in the list.
  struct Indexed : QeSiEntity {
    std::size_t order = 0;
    QeGeExtents3d box;
    bool extents(QeGeExtents3d& out) const override {
      out = box;
      return box.isValidExtents();
    }
  };
  // The index made for the view index while the model has not changed
  // since, else null.
  const QeSiSpatialIndex* spatialIndex(std::int32_t viewIndex) const;
  // One box per entity of the list, in its order; an empty box is never
  // found by a query.
  const QeSiSpatialIndex& buildSpatialIndex(std::int32_t viewIndex, const std::vector<QeGeExtents3d>& boxes);
  // The entity nodes of the list are up to date again.
  void clearStaleChildren();

  // How many drawables of views with that index stand for the container.
  void addViewReference(std::int32_t viewIndex);
  // Code 28 for an index no reference was added at; a count at 0 stays.
  void releaseViewReference(std::int32_t viewIndex);
  std::int32_t viewReferences(std::int32_t viewIndex) const;
  // The number of view indexes with references.
  std::size_t referencingViews() const { return m_referencing; }

private:
  std::vector<QeOpaqueId> m_entities;
  bool m_valid = false;
  QeSiSpatialIndexPtr m_index;
  std::vector<Indexed> m_indexed;
  std::int32_t m_indexView = -1;
  std::uint64_t m_indexGeneration = 0;
  std::vector<std::int32_t> m_viewCounts;
  std::size_t m_referencing = 0;
  std::vector<Measure> m_measures;
  std::uint32_t m_storedValue = 0;
};

// A block's definition as the references of one insertion key share it,
// with what its drawing asked of each view index (the view-dependency
// bits; bit 31 marks a word out of date).
class QeGsSharedDefinition {
public:
  static constexpr std::uint32_t kInvalid = 0x80000000u;
  virtual ~QeGsSharedDefinition() = default;
  // A word past the end reads as every bit, out of date.
  std::uint32_t awareness(std::int32_t viewIndex) const;
  // Words added on the way are out of date. Code 28 for a negative index.
  void setAwareness(std::int32_t viewIndex, std::uint32_t word);
  std::size_t awarenessCount() const { return m_awareness.size(); }
  // What the definition keeps for the view goes; nothing by default.
  virtual void invalidate(QeGsViewImpl* view, std::uint32_t mask) {
    (void)view;
    (void)mask;
  }

private:
  std::vector<std::uint32_t> m_awareness;
};

// The definitions of one block, one per insertion key. Only the key's
// first word is compared by the invalidations.
class QeGsBlockNode : public QeGsNode {
public:
  struct Key {
    std::uint32_t word = 0;
    std::uint64_t rest = 0;
    auto operator<=>(const Key&) const = default;
  };
  // View-dependency bit of a definition that draws per viewport.
  static constexpr std::uint32_t kPerViewport = 0x80000;

  using QeGsNode::QeGsNode;
  QeGsNodeKind kind() const override { return QeGsNodeKind::kBlock; }
  // Every definition's word for the index (-1: every word) goes out of date.
  void invalidate(std::int32_t viewIndex) override;
  std::shared_ptr<QeGsSharedDefinition> definition(const Key& key) const;
  void setDefinition(const Key& key, std::shared_ptr<QeGsSharedDefinition> definition);
  std::size_t definitionCount() const { return m_definitions.size(); }
  const std::map<Key, std::shared_ptr<QeGsSharedDefinition>>& definitions() const { return m_definitions; }
  // References that drew the block so far, this one included.
  std::size_t countDrawing() { return ++m_drawings; }
  // The definitions of the key word that drew with any bit of the mask for
  // the view are told to drop it; nothing for no view or key word 0.
  void invalidateShared(QeGsViewImpl* view, std::uint32_t mask, std::uint32_t keyWord);
  // The definitions of the key word that draw per viewport have their word
  // for the index marked out of date.
  void markSharedInvalid(std::int32_t viewIndex, std::uint32_t keyWord);

private:
  std::map<Key, std::shared_ptr<QeGsSharedDefinition>> m_definitions;
  std::size_t m_drawings = 0;
};

// Where a layer node reads its layer: the traits every view shows, whether
// some viewport draws the layer differently, and the traits the viewport
// of the view being drawn shows it with.
class QeGsLayerTraitsReader {
public:
  virtual ~QeGsLayerTraitsReader() = default;
  // False when the layer does not open.
  virtual bool layerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data, bool& sameInEveryViewport) = 0;
  virtual bool layerTraitsInViewport(const QeOpaqueId& layer, QeGiLayerTraitsData& data) = 0;
};

class QeGsLayerNode : public QeGsNode {
public:
  enum Flags : std::uint32_t {
    // Some viewport draws the layer differently: views read their own records.
    kPerViewport = 0x100,
    // Some view of the model freezes the layer.
    kFrozenInAView = 0x200,
  };
  // The layer's traits as one view shows them. `state` holds the layer's
  // flags once read: -1 never read, bit 31 out of date.
  struct Record {
    std::int32_t state = -1;
    QeGiLayerTraitsData data;
    bool current() const { return state >= 0; }
  };

  using QeGsNode::QeGsNode;
  QeGsNodeKind kind() const override { return QeGsNodeKind::kLayer; }
  // Every record (-1), or the record of one view index, is read again.
  void invalidate(std::int32_t viewIndex) override;
  // The record of a view index: its own when the layer draws per viewport
  // and the index is not 0 (code eQeInvalidIndex when it has none), else the common one.
  const Record& traitsFor(std::int32_t viewIndex) const;
  // Fresh records are appended until views 1 to n have one.
  void ensurePerViewRecords(std::size_t n);
  std::size_t perViewRecords() const { return m_perView.size(); }
  // Reads the layer for the view index when its record is not current;
  // false when the layer does not open. Vectorizers sharing the model may
  // call it from several threads at once.
  bool update(QeGsLayerTraitsReader& reader, std::int32_t viewIndex);

private:
  Record& recordFor(std::int32_t viewIndex);
  Record m_common;
  std::vector<Record> m_perView;
  // Made and taken only while more than one thread runs.
  QeMutexAux m_lock;
};

// The graphics model the program's views share: nodes by id, the views that
// show it (with a count per view), and the drawing it caches.
class QeGsBaseModel : public QeGsModel {
public:
  explicit QeGsBaseModel(QeGsDrawableSource* source = nullptr);
  // Every drawable is unlinked from its node.
  ~QeGsBaseModel() override;
  QeGsBaseModel(const QeGsBaseModel&) = delete;
  QeGsBaseModel& operator=(const QeGsBaseModel&) = delete;

  QeGsDrawableSource* source() const { return m_source; }
  void setSource(QeGsDrawableSource* source) { m_source = source; }
  // Curves are recorded within this distance in world units.
  double deviation() const { return m_deviation; }
  // The kind of rendering the model's graphics take (0 the main one); a
  // device that orders its views' drawables by model does so by it.
  std::int32_t renderType() const { return m_renderType; }
  void setRenderType(std::int32_t type) { m_renderType = type; }
  // The render mode the model's graphics are drawn in whatever the view's;
  // 7: the view's own.
  static constexpr std::int32_t kViewsRenderMode = 7;
  std::int32_t renderMode() const { return m_renderMode; }
  void setRenderMode(std::int32_t mode) { m_renderMode = mode; }
  void setDeviation(double deviation) { m_deviation = deviation; }

  // The node of an id, made on first use (a container when the source has
  // contents for it, else an entity).
  QeGsNode* nodeFor(const QeOpaqueId& id);
  QeGsNode* findNode(const QeOpaqueId& id) const;
  QeGsLayerNode* layerNode(const QeOpaqueId& id);
  // A block's node, made on first use; null when the id has a node of
  // another kind.
  QeGsBlockNode* blockNode(const QeOpaqueId& id);
  // What the shared block definitions keep for the view under the mask
  // goes (for a key word that is not 0), and their words for the view's
  // index are marked out of date.
  void invalidateSharedDefinitions(QeGsViewImpl* view, std::uint32_t mask, std::uint32_t keyWord);
  // An update of the view starts: the shared block definitions of its key
  // word that draw per viewport are out of date for its index.
  void markSharedInvalid(const QeGsViewImpl& view);
  void markSharedInvalid(std::int32_t viewIndex, std::uint32_t keyWord);
  // Bit 0 while an update runs on several threads; read and set under the
  // model's lock.
  std::uint32_t updateMarker() const;
  void setUpdateMarker(std::uint32_t marker);
  // The object the accessor names for a drawing (null for none), asked
  // once per drawing.
  QeOpaqueId cachedIndirectId(QeRxObject* drawing);
  std::size_t nodeCount(QeGsNodeKind kind) const;
  // Grows with every change of what the nodes keep.
  std::uint64_t generation() const { return m_generation; }
  // The materials the model's drawings used.
  QeGsMaterialCache& materialCache();
  // A material's node, kept by the model; null when the id has a node of
  // another kind.
  QeGsMaterialNode* newMaterialNode(const QeOpaqueId& material);

  // A view joins: counted with its device; while the model follows
  // drawings through the stub accessor, it takes the view's accessor.
  void attachView(QeGsViewImpl* view);
  void detachView(QeGsViewImpl* view);
  // Told by attachView, once the view and its device are counted, before
  // the model may take the view's accessor; nothing by default.
  virtual void onViewAdded(QeGsViewImpl* view, std::int32_t value) {
    (void)view;
    (void)value;
  }
  // How the model follows the structure of the drawing it caches; the
  // stub until a view or the caller gives another.
  const QeGiIndirectEntityAccessor& indirectAccessor() const { return *m_accessor; }
  void setIndirectAccessor(const QeGiIndirectEntityAccessor* accessor);
  const std::vector<std::pair<QeGsViewImpl*, std::int32_t>>& views() const { return m_views; }
  // The record of each view index, taken from the view when it draws
  // through the model (code eQeInvalidIndex past the last).
  const QeGsModelViewRecord& viewRecord(std::int32_t index) const;
  std::size_t viewRecordCount() const { return m_records.size(); }
  // True past the last record, or when the record no longer stands for a
  // view.
  bool isViewRecordStale(std::int32_t index) const;
  // The view's record is taken again; what the view's recordings asked of
  // an aspect that changed since goes.
  const QeGsModelViewRecord& refreshViewRecord(const QeGsViewImpl& view);
  // A non-zero word at the index of each view that shows the model.
  std::vector<std::uint32_t> viewWords() const;
  // The devices of those views, counted the same way.
  const std::vector<std::pair<QeGsBaseVectorizeDevice*, std::int32_t>>& devices() const { return m_devices; }

  // Drops what every node keeps for a view index (-1: for all) and
  // invalidates the views.
  void invalidateAll(std::int32_t viewIndex = -1);
  // The graphics kept for the view that depend on a view property of the
  // mask go (and the containers' measures for it); true when any went.
  bool invalidateForView(const QeGsViewImpl& view, std::uint32_t mask);
  // A drawable changed: its recordings go, and each view redraws the
  // rectangle it covered.
  void onModified(const QeOpaqueId& id);
  // A drawable was erased: its node goes, containers forget it, and each
  // view redraws only the rectangle it covered.
  void onErased(const QeOpaqueId& id);

  // QeGsModel: the entity at the end of the path is shown highlighted in
  // every view.
  void highlight(const QeGiPathNode& path, bool on, std::uint32_t flags = 0) override;
  // Nodes are kept by id: what a replacement took over is drawn again; the
  // node of the place a drawable arrives in becomes its node, and what was
  // drawn there goes; a drawable's old owner lists its entities again.
  void drawableReplaced(QeGiDrawable* drawable, const QeOpaqueId& ownerId) override;
  void drawableLeft(QeGiDrawable* drawable, const QeOpaqueId& ownerId) override;
  void drawableArrived(QeGiDrawable* drawable, const QeOpaqueId& ownerId) override;

private:
  void invalidateCovered(const QeGsEntityNode& node);

  QeGsDrawableSource* m_source = nullptr;
  double m_deviation = 0.01;
  std::int32_t m_renderType = 0;
  std::int32_t m_renderMode = kViewsRenderMode;
  std::uint64_t m_generation = 1;
  std::unique_ptr<QeGsMaterialCache> m_materials;
  std::map<QeDbStub*, std::unique_ptr<QeGsNode>> m_nodes;
  std::vector<std::pair<QeGsViewImpl*, std::int32_t>> m_views;
  std::vector<std::pair<QeGsBaseVectorizeDevice*, std::int32_t>> m_devices;
  const QeGiIndirectEntityAccessor* m_accessor;
  std::vector<QeGsModelViewRecord> m_records;
  // What the model's lock holder keeps: the update marker and the
  // accessor's answers per drawing.
  mutable QeMutexAux m_lock;
  std::uint32_t m_updateMarker = 0;
  std::vector<std::pair<QeRxObject*, QeOpaqueId>> m_indirectIds;
};
