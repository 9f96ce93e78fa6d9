#pragma once
// The last node of a selection conveyor: it draws nothing, it decides for
// each primitive (already in pick coordinates, z the depth) whether it
// touches the pick area and tells the drawable's descriptor and the
// caller's selection reactor. In path mode it gathers the hit paths in a
// tree and reports them at the end, nearest first.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeExtents2d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiPathNode.h"
#include "graphics/gi/QeGiViewport.h"

class QeGiDeviation;
class QeGeLineSeg2d;

// The caller's end of a selection.
class QeGiSelectReactor {
public:
  // Bits of the answer of selected().
  enum Answer : std::uint32_t { kStop = 0x1, kSettle = 0x2, kNoPaths = 0x80000000u };
  virtual ~QeGiSelectReactor() = default;
  virtual std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport& viewport) = 0;
  virtual void selectedByDescriptor(QeGiDrawableDesc& descriptor) = 0;
};

// What a draw context that selects offers beside the conveyor context:
// the drawable being drawn and its path (the node itself reads both from
// the conveyor context, which any context answers), and the view.
class QeGiSelectContext {
public:
  virtual ~QeGiSelectContext() = default;
  virtual QeGiDrawableDesc* currentDrawableDesc() const = 0;
  virtual const QeGiPathNode* currentGiPath() const = 0;
  virtual const QeGiViewport* viewport() const { return nullptr; }
  // The render mode of the view drawn; -1 when there is no view.
  virtual std::int32_t viewRenderMode() const { return -1; }
};

class QeGiSelectProc : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiSelectProc)
public:
  // Pick modes.
  enum Mode : std::int32_t {
    kWindow = 0,
    kCrossing = 1,
    kFence = 2,
    kWindowPolygon = 3,
    kCrossingPolygon = 4,
    kPaths = 16,
  };
  virtual void setPickArea(const QeGePoint2d* points, std::int32_t count, std::int32_t mode,
                           QeGiSelectReactor* reactor) = 0;
  virtual void pickArea(std::vector<QeGePoint2d>& points, std::int32_t& mode) const = 0;
  // 0 after each drawable; kEndOfSelection once at the end.
  static constexpr std::uint32_t kEndOfSelection = 0x80000000u;
  virtual void endDrawable(std::uint32_t flags) = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void bindDestGeometry(QeGiConveyorGeometry& geometry) = 0;
};

class QeGiSelectProcImpl : public QeGiConveyorNodeImpl<QeGiSelectProcImpl, QeGiSelectProc>,
                           public QeGiGeometrySimplifier {
public:
  // A step of a saved hit path: a copy of the drawable's descriptor.
  class PathSaverElement : public QeGiDrawableDesc, public QeGiPathNode {
  public:
    PathSaverElement() = default;
    PathSaverElement(const PathSaverElement&) = delete;
    PathSaverElement& operator=(const PathSaverElement&) = delete;
    PathSaverElement* findChild(const QeGiDrawableDesc& desc) const;
    PathSaverElement* addChild(const QeGiDrawableDesc& desc);
    void clearChildren() { m_children.clear(); }
    bool isRoot() const { return persistentId.isNull() && !QeGiDrawableDesc::transientDrawable; }
    PathSaverElement* parentElement() const { return m_parent; }
    void setMarker(std::int32_t marker) { m_marker = marker; }
    // Whether this step or one further out has any of the state bits.
    bool chainHas(std::uint32_t bits) const;

    const QeGiPathNode* parent() const override { return m_parent; }
    QeOpaqueId persistentDrawableId() const override { return persistentId; }
    const QeGiDrawable* transientDrawable() const override { return QeGiDrawableDesc::transientDrawable; }
    std::int32_t selectionMarker() const override { return m_marker; }

  private:
    PathSaverElement* m_parent = nullptr;
    std::vector<std::unique_ptr<PathSaverElement>> m_children;
    std::int32_t m_marker = 0;
  };
  struct HitRecord {
    PathSaverElement* element = nullptr;
    std::int32_t selectionMarker = 0;
    double depth = -1e20;
  };

  QeGiSelectProcImpl();
  ~QeGiSelectProcImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeGiConveyorGeometry& linkTarget() { return *this; }

  // ---- node
  void setPickArea(const QeGePoint2d* points, std::int32_t count, std::int32_t mode,
                   QeGiSelectReactor* reactor) override;
  void pickArea(std::vector<QeGePoint2d>& points, std::int32_t& mode) const override;
  void endDrawable(std::uint32_t flags) override;
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override { QeGiGeometrySimplifier::setDeviation(values); }
  void setDrawContext(QeGiConveyorContext* context) override;
  void bindDestGeometry(QeGiConveyorGeometry& geometry) override { storeDestGeometry(geometry); }
  using QeGiGeometrySimplifier::drawContext;

  bool pathMode() const { return m_savePaths; }
  bool reactorAccepts() const { return m_reactorAccepts; }
  const QeGeExtents2d& pickExtents() const { return m_pickExtents; }
  const std::vector<HitRecord>& hits() const { return m_hits; }
  // Called for each hit in path mode with the hit point (z the depth).
  void recordHit(const QeGePoint3d& point, bool flushOnly = false);
  void flushHit();

  // ---- conveyor geometry
  void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) override;
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override;
  void rasterImageProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage*,
                       const QeGePoint2d*, std::uint32_t, bool, double, double, double) override {}
  std::int32_t destinationKind() const override { return 2; }
  bool regionOutsideProc(std::int32_t value, const QeGePoint3d& point, const QeGeBoundBlock3d* block) override;

  // ---- simplifier outputs
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;
  void triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) override;

private:
  bool windowMode() const { return m_mode == kWindow || m_mode == kWindowPolygon; }
  QeGiSelectContext* selectContext() const { return m_selectContext; }
  QeGiDrawableDesc& currentDesc();
  const QeGiPathNode& currentPath();
  const QeGiViewport& currentViewport() const;
  std::int32_t viewRenderMode() const;
  bool probeReactor();
  void markHit();
  // Reports the current drawable; sets the stop bit on kStop when it stops.
  void reportCurrent(bool descriptorFallback, bool stops = true);
  void infiniteLineTest(const QeGePoint3d& point, const QeGeVector3d& direction, bool ray);
  bool allPointsInside(std::int32_t count, const QeGePoint3d* points);
  void resetPaths();
  void reportPaths();
  // The pick edges (closing edge left out for a fence).
  std::int32_t pickEdgeCount() const;

  std::vector<QeGePoint2d> m_pickPoints;
  std::int32_t m_mode = kCrossing;
  QeGiSelectReactor* m_reactor = nullptr;
  QeGeExtents2d m_pickExtents;
  bool m_isRectangle = false;
  bool m_reactorAccepts = true;
  bool m_savePaths = false;
  PathSaverElement m_root;
  std::vector<HitRecord> m_hits;
  PathSaverElement* m_currentElement = nullptr;
  std::int32_t m_currentMarker = 0;
  double m_currentDepth = -1e20;

  QeGiSelectContext* m_selectContext = nullptr;
  bool m_inText = false;
  // Stands in for the drawable when the context tracks none.
  QeGiLocalDrawableDesc m_looseDesc;
  QeGiDummyViewport m_dummyViewport;
};
