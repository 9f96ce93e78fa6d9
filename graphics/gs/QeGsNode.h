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
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/metafile/QeGiGeometryMetafile.h"
#include "graphics/gs/QeGsModel.h"
#include "kernel/QeOpaqueId.h"

class QeGsBaseModel;
class QeGsBaseVectorizeDevice;
class QeGsDisplayContext;
class QeGsMaterialCache;
class QeGsMaterialNode;
class QeGsViewImpl;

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
  // The object an id stands for when it was redirected (a bound external
  // reference's, say); the id itself by default.
  virtual QeOpaqueId resolveRedirect(const QeOpaqueId& id) { return id; }
};

// The kinds, which are also the model's node lists.
enum class QeGsNodeKind : int { kBlock = 0, kContainer = 1, kEntity = 2, kLayer = 3, kMaterial = 4 };

class QeGsNode : public QeGsCache {
public:
  QeGsNode(QeGsBaseModel& model, const QeOpaqueId& id) : m_model(model), m_id(id) {}
  ~QeGsNode() override = default;
  QeGsNode(const QeGsNode&) = delete;
  QeGsNode& operator=(const QeGsNode&) = delete;

  QeGsModel* model() const override;
  QeGsBaseModel& baseModel() const { return m_model; }
  const QeOpaqueId& id() const { return m_id; }
  virtual QeGsNodeKind kind() const = 0;
  // What the node keeps for one view index (-1: for every view) is dropped.
  virtual void invalidate(std::int32_t viewIndex) = 0;
  // Shows what the node keeps in the view the context displays; nothing
  // by default.
  virtual void display(QeGsDisplayContext& context) { (void)context; }
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool on) { m_highlighted = on; }

private:
  QeGsBaseModel& m_model;
  QeOpaqueId m_id;
  bool m_highlighted = false;
};

class QeGsEntityNode : public QeGsNode {
public:
  struct Cached {
    // The view properties the drawing used; 0 shares the metafile.
    std::uint32_t awareness = 0;
    // -1 for a shared metafile.
    std::int32_t viewIndex = -1;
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
  using QeGsNode::QeGsNode;
  QeGsNodeKind kind() const override { return QeGsNodeKind::kEntity; }
  void invalidate(std::int32_t viewIndex) override;
  // The metafile a view of that index may replay: its own, else the shared
  // one; null when the entity must be drawn again.
  const Cached* metafileFor(std::int32_t viewIndex) const;
  // Keeps a recording, replacing the one it stands in for.
  const Cached& store(Cached cached);
  // Plays the recording of the context's view.
  void display(QeGsDisplayContext& context) override;
  // The union of every recording's extents.
  QeGeExtents3d extents() const;
  std::int32_t widestLineWeight() const;
  std::size_t recordingCount() const { return m_cached.size(); }

private:
  std::vector<Cached> m_cached;
};

class QeGsContainerNode : public QeGsNode {
public:
  using QeGsNode::QeGsNode;
  QeGsNodeKind kind() const override { return QeGsNodeKind::kContainer; }
  void invalidate(std::int32_t viewIndex) override {
    if (viewIndex < 0) m_valid = false;
  }
  // The entities in drawing order, read from the source on first use.
  const std::vector<QeOpaqueId>& entities(QeGsDrawableSource& source);
  void remove(const QeOpaqueId& id);

private:
  std::vector<QeOpaqueId> m_entities;
  bool m_valid = false;
};

class QeGsLayerNode : public QeGsNode {
public:
  using QeGsNode::QeGsNode;
  QeGsNodeKind kind() const override { return QeGsNodeKind::kLayer; }
  void invalidate(std::int32_t viewIndex) override {
    if (viewIndex < 0) m_valid = false;
  }
  // The layer's traits, read once through the reader until invalidated.
  const QeGiLayerTraitsData* traits(QeGiBaseVectorizer& reader);

private:
  QeGiLayerTraitsData m_traits;
  bool m_valid = false;
  bool m_read = false;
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
  void setDeviation(double deviation) { m_deviation = deviation; }

  // The node of an id, made on first use (a container when the source has
  // contents for it, else an entity).
  QeGsNode* nodeFor(const QeOpaqueId& id);
  QeGsNode* findNode(const QeOpaqueId& id) const;
  QeGsLayerNode* layerNode(const QeOpaqueId& id);
  std::size_t nodeCount(QeGsNodeKind kind) const;
  // The materials the model's drawings used.
  QeGsMaterialCache& materialCache();
  // A material's node, kept by the model; null when the id has a node of
  // another kind.
  QeGsMaterialNode* newMaterialNode(const QeOpaqueId& material);

  void attachView(QeGsViewImpl* view);
  void detachView(QeGsViewImpl* view);
  const std::vector<std::pair<QeGsViewImpl*, std::int32_t>>& views() const { return m_views; }
  // The devices of those views, counted the same way.
  const std::vector<std::pair<QeGsBaseVectorizeDevice*, std::int32_t>>& devices() const { return m_devices; }

  // Drops what every node keeps for a view index (-1: for all) and
  // invalidates the views.
  void invalidateAll(std::int32_t viewIndex = -1);
  // A drawable changed: its recordings go, and each view redraws the
  // rectangle it covered.
  void onModified(const QeOpaqueId& id);
  // A drawable was erased: its node goes, containers forget it, and each
  // view redraws only the rectangle it covered.
  void onErased(const QeOpaqueId& id);

  // QeGsModel: the entity at the end of the path is shown highlighted in
  // every view.
  void highlight(const QeGiPathNode& path, bool on, std::uint32_t flags = 0) override;

private:
  void invalidateCovered(const QeGsEntityNode& node);

  QeGsDrawableSource* m_source = nullptr;
  double m_deviation = 0.01;
  std::unique_ptr<QeGsMaterialCache> m_materials;
  std::map<QeDbStub*, std::unique_ptr<QeGsNode>> m_nodes;
  std::vector<std::pair<QeGsViewImpl*, std::int32_t>> m_views;
  std::vector<std::pair<QeGsBaseVectorizeDevice*, std::int32_t>> m_devices;
};
