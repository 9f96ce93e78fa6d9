#pragma once
// The view of the graphics system: one camera looking at drawables, shown
// in one rectangle of a device. Camera, viewport, clipping, the matrices
// that take world coordinates to the device, deviations and navigation.
// Every change that matters clears the matrices that depend on it,
// rebuilds the culling volume where the camera moved, and invalidates the
// view so that the device redraws its rectangle.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gs/QeGsCullingVolume.h"
#include "graphics/gs/QeGsView.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeThreads.h"

class QeGsBaseVectorizeDevice;
class QeGsDrawableSource;
class QeGsNode;
class QeGsProperties;
class QeGsViewImpl;
class QeGiContext;
class QeGiIndirectEntityAccessor;
class QeGiSelectReactor;
class QeGiVisualStyle;
class QeGiVisualStyleDataContainer;
class QeGiConveyorContext;
class QeGiConveyorGeometry;

// The box of a box's eight corners under a matrix.
QeGeExtents3d qegsTransformedBox(const QeGeExtents3d& box, const QeGeMatrix3d& matrix);

// A whole device point.
struct QeGsDcPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// What a device knows of a view it places: a requested index and the
// viewport object the view shows.
struct QeGsViewInfo {
  // kSharesEnclosing: the view stands for the device's enclosing view.
  enum Flags : std::uint32_t { kEnclosed = 0x1, kEnclosing = 0x2, kSharesEnclosing = 0x4, kUseRequestedIndex = 0x8 };
  std::int32_t requestedIndex = -1;
  QeOpaqueId objectId;
  QeOpaqueId viewportObjectId;
  std::uint32_t flags = 0;
  // The word that tells which shared block definitions serve the view (0:
  // none in particular).
  std::uint32_t key = 0;
  // The view's contextual colours (a QeGiContextualColors), or none.
  QeRxObjectPtr contextualColors;
};

// One drawable of a view: a database object by id, or a transient one by
// address.
struct QeGsViewDrawableEntry {
  QeOpaqueId persistentId;
  QeGiDrawable* transient = nullptr;
  QeGsModel* model = nullptr;
  // The entry counts in its container node's references for the view.
  bool countsInContainer = false;
  // What the entry drew last, for the area its erasure redraws; unbounded
  // when it drew an infinite line.
  QeGeExtents3d extents;
  std::int32_t lineWeight = 0;
  bool unbounded = false;
  // What a derived vectorizer recorded when it last measured the entry,
  // handed back to it by the next display in place of a drawing.
  QeRxObjectPtr pendingGeometry;
};

// Told, before anything else of a view's destruction, that it goes away.
class QeGsViewReactor {
public:
  virtual ~QeGsViewReactor() = default;
  virtual void viewToBeDestroyed(QeGsViewImpl* view) = 0;
};

class QeGsViewImpl : public QeGsView {
public:
  enum Flags : std::uint32_t {
    kInvalid = 0x1,
    kFrozenLayersChanged = 0x2,
    kBorderVisible = 0x4,
    kFrontClip = 0x8,
    kBackClip = 0x10,
    kPerspectiveFlag = 0x20,
    kHidden = 0x40,
    kDisplayFlagMode0 = 0x80,
    kDisplayFlagMode1 = 0x100,
    kEyeToWorldValid = 0x200,
    kWorldToEyeValid = 0x400,
    kWorldToDeviceValid = 0x800,
    // A pick reports an underlay reference hit as a whole.
    kUnderlaysPickedWhole = 0x1000,
    kSelecting = 0x2000,
    kNoExtents = 0x4000,
    kCullingCurrent = 0x8000,
  };
  enum RenderMode { kBoundingBox = -1, k2DOptimized = 0, kWireframe = 1, kHiddenLine = 2, kFlatShaded = 3,
                    kGouraudShaded = 4, kFlatShadedWithWireframe = 5, kGouraudShadedWithWireframe = 6 };

  QeGsViewImpl();
  ~QeGsViewImpl() override;
  QeGsViewImpl(const QeGsViewImpl&) = delete;
  QeGsViewImpl& operator=(const QeGsViewImpl&) = delete;

  // Binds the device and takes a view index from it.
  void init(QeGsBaseVectorizeDevice* device, const QeGsViewInfo* info = nullptr);
  QeGsBaseVectorizeDevice* device() const { return m_device; }
  std::int32_t viewIndex() const { return m_viewIndex; }
  void getViewInfo(QeGsViewInfo& info) const;
  void setViewInfo(const QeGsViewInfo& info) { m_info = info; }
  // The key word of the shared block definitions the view uses.
  std::uint32_t keyWord() const { return m_info.key; }
  // The contextual colours of the view information, or null.
  QeRxObject* contextualColors() const { return m_info.contextualColors.get(); }
  std::uint32_t viewFlags() const { return m_flags; }
  void setUnderlaysPickedWhole(bool on) { m_flags = on ? (m_flags | kUnderlaysPickedWhole) : (m_flags & ~kUnderlaysPickedWhole); }

  // QeGsView. setView refuses (code eQeInvalidInput) an up vector parallel to the view
  // direction and a position on the target; the up vector is stored
  // perpendicular to the eye vector.
  void setView(const QeGePoint3d& position, const QeGePoint3d& target, const QeGeVector3d& upVector,
               double fieldWidth, double fieldHeight, Projection projection = kParallel) override;
  QeGePoint3d position() const override { return m_position; }
  QeGePoint3d target() const override { return m_target; }
  QeGeVector3d upVector() const override { return m_up; }
  double fieldWidth() const override;
  double fieldHeight() const override;
  bool isPerspective() const override { return (m_flags & kPerspectiveFlag) != 0; }
  void setViewport(const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) override;
  void getViewport(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const override;
  bool add(QeGiDrawable* drawable, QeGsModel* model) override;
  void eraseAll() override;
  // The drawable's entry goes; false when the view does not show it.
  bool erase(const QeGiDrawable* drawable);
  bool isVisible() const override { return (m_flags & kHidden) == 0; }
  void show() override { m_flags &= ~kHidden; }
  void hide() override { m_flags |= kHidden; }

  // Camera and clipping.
  QeGeVector3d eyeVector() const { return m_eye; }
  QeGeVector3d xVector() const { return m_xVector; }
  double focalDistance() const { return m_focalDistance; }
  double lensLength() const { return m_lensLength; }
  void setLensLength(double length);
  double focalLength() const;
  void setEnableFrontClip(bool on);
  bool isFrontClipped() const { return (m_flags & kFrontClip) != 0; }
  void setFrontClip(double distance);
  double frontClip() const { return m_frontClip; }
  void setEnableBackClip(bool on);
  bool isBackClipped() const { return (m_flags & kBackClip) != 0; }
  void setBackClip(double distance);
  double backClip() const { return m_backClip; }

  // Viewport and device.
  void setViewportScreen(const std::int32_t rect[4]);
  void getViewportScreen(std::int32_t rect[4]) const;
  void setViewportPoints(const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight);
  void getViewportPoints(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const;
  void setDeviceAxes(bool xReversed, bool yReversed);
  void setViewportClipRegion(int contourCount, const std::int32_t* counts, const QeGePoint2d* points);
  void viewportClipRegion(std::vector<std::int32_t>& counts, std::vector<QeGePoint2d>& points) const;
  // The same region with whole device points; read back, each coordinate is
  // rounded (halves away from zero) and saturated to 32 bits.
  void setViewportClipRegion2(int contourCount, const std::int32_t* counts, const QeGsDcPoint* points);
  void viewportClipRegion2(std::vector<std::int32_t>& counts, std::vector<QeGsDcPoint>& points) const;
  void setViewportBorderProperties(std::uint32_t color, std::int32_t width);
  void getViewportBorderProperties(std::uint32_t& color, std::int32_t& width) const;
  void setViewportBorderVisibility(bool visible);
  bool isViewportBorderVisible() const { return (m_flags & kBorderVisible) != 0; }
  // 0, 90, 180 or 270 degrees, from the rectangle and the device axes.
  int rotation() const;
  double viewportAspect() const;
  double effectiveFieldWidth() const;
  double effectiveFieldHeight() const;
  // The normalised rectangle on the device, corners ordered by the axes.
  void screenRectangle(QeGePoint2d& first, QeGePoint2d& second) const;
  void screenRectangleRounded(std::int32_t rect[4]) const;
  // The smallest whole rectangle holding the device rectangle.
  void screenRectangleInt(std::int32_t rect[4]) const;
  bool isPointInView(const QeGePoint2d& point) const;
  // Whether a device point lies in the view's clip region, or without one
  // between its viewport points.
  bool holdsDevicePoint(const QeGePoint2d& point) const;

  // Matrices.
  QeGeMatrix3d viewingMatrix() const;
  QeGeMatrix3d eyeToWorldMatrix() const;
  QeGeMatrix3d projectionMatrix() const;
  QeGeMatrix3d screenMatrix() const;
  QeGeMatrix3d worldToDeviceMatrix() const;
  QeGeMatrix3d objectToDeviceMatrix() const { return worldToDeviceMatrix(); }
  QeGeMatrix3d perspectiveMatrix() const;
  bool perspectivePoint(QeGePoint3d& point) const;
  // Puts a depth through the perspective matrix; false outside perspective
  // or at or behind the eye.
  bool perspectiveDepth(QeGePoint3d& depth) const;
  // Undoes perspectivePoint; false outside perspective or where it has no
  // inverse.
  bool inversePerspectivePoint(QeGePoint3d& point) const;
  void eyeRectangle(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const;
  // For operations a view of this kind does not offer: raises code
  // eQeNotImplementedYet.
  [[noreturn]] void notImplemented() const;

  // Scales, render mode, deviations.
  double lineWeightToDcScale() const { return m_lineWeightScale; }
  void setLineWeightToDcScale(double scale);
  void setLineWeightEnum(int count, const std::uint8_t* pixels);
  const std::vector<std::uint8_t>& lineWeightTable() const { return m_lineWeights; }
  // Exchanges the scale and table for a pass that draws with others and
  // puts them back: the view is not invalidated.
  void swapLineWeights(double& scale, std::vector<std::uint8_t>& table) {
    std::swap(scale, m_lineWeightScale);
    m_lineWeights.swap(table);
  }
  // Raises QeError_InvalidIndex past a non-empty table.
  int lineweightToPixels(std::int32_t lineweight) const;
  void setLineTypeScaleMultiplier(double scale);
  double lineTypeScaleMultiplier() const { return m_linetypeScale; }
  void setLineTypeScale2(double scale);
  double lineTypeScale2() const { return m_linetypeScale2; }
  void setMode(int mode);
  // The mode for one pass of a vectorizer, which gives the old one back:
  // nothing is invalidated.
  void setModeForPass(int mode);
  int mode() const { return m_renderMode; }
  int regenType() const { return m_regenType; }
  void setDisplayFlagMode(int mode);
  int displayFlagMode() const;
  void getNumPixelsInUnitSquare(const QeGePoint3d& point, double out[2], bool perspectiveAware = true) const;
  double lineTypeGenerationValue() const;
  double deviation(int type, const QeGePoint3d& point, bool recompute) const;
  void computeDeviations();

  // Navigation.
  void dolly(double dx, double dy, double dz);
  void dolly(const QeGeVector3d& offset) { dolly(offset.x, offset.y, offset.z); }
  void roll(double angle);
  void orbit(double xAngle, double yAngle);
  void zoom(double factor);
  void pan(double xAngle, double yAngle);
  // Fits the field to a world box seen along the current direction, the
  // target at its centre.
  void zoomExtents(const QeGeExtents3d& extents);

  // Culling.
  void recomputeParameters();
  bool hasCullingVolume() const { return !m_culling.isNull(); }
  const QeGsCullingVolume* cullingVolume() const { return m_culling.get(); }
  bool cullingIntersects(const QeGsCullingPrimitive& primitive) const;
  int cullingClassify(const QeGsCullingPrimitive& primitive) const;
  void transformCullingVolume(const QeGeMatrix3d& matrix);

  // Extents of what the view shows.
  void accumulateExtents(const QeGeExtents3d& extents, bool unite);
  void storedExtents(QeGeExtents3d& extents) const;
  bool viewExtents(double& front, double& back) const;
  // The world extents of what the view shows, gathered by an extents pass
  // where the view can run one (else those its last update found); false
  // when nothing is shown.
  virtual bool collectExtents(QeGeExtents3d& extents);
  // The device draws what awaits drawing.
  virtual void deviceRefresh();

  // Drawables, validity and cloning.
  bool addById(const QeOpaqueId& id, QeGsModel* model);
  const std::vector<QeGsViewDrawableEntry>& drawables() const { return m_drawables; }
  std::int32_t modelEntryCount() const { return m_modelCount; }
  // The vectorizer tells what an entry (a copy of one of the list's) drew.
  void noteDrawn(const QeGsViewDrawableEntry& like, const QeGeExtents3d& extents, std::int32_t lineWeight,
                 bool unbounded);
  // The entry keeps what was recorded for it; the device area of what it
  // drew before, and of the recorded extents (none: the entry drew
  // nothing), need drawing.
  void notePending(const QeGsViewDrawableEntry& like, QeRxObjectPtr geometry, const QeGeExtents3d* recorded);
  // What the entry kept, no longer kept by it (null when nothing).
  QeRxObjectPtr takePending(const QeGsViewDrawableEntry& like);
  // Each model the view shows, once, takes how the view stands now and
  // lets go of what it kept for the view that this no longer matches.
  void updateNodes();
  void invalidate();
  // Nothing of the view awaits drawing: neither the view, its frozen
  // layers, its models' graphics nor a rectangle the device must redraw
  // over it. Stale graphics also mark the view changed (0x2).
  bool isValid() const;
  // Only a rectangle of the device needs drawing (left, bottom, right,
  // top in device pixels): what overlaps the view goes to the device.
  void invalidateRect(const std::int32_t rect[4]);
  // The device rectangle a world box covers, widened by half the
  // lineweight and one pixel, needs drawing.
  void invalidateExtents(const QeGeExtents3d& box, std::int32_t lineWeight);
  // Drawing done: the view is valid again, and the rectangles the device
  // held within it are drawn.
  void setValid();
  // A drawing that stopped part way leaves the view invalid and changed,
  // whatever it was before, so that the next update draws it again.
  void setDrawingAborted() { m_flags |= kInvalid | kFrozenLayersChanged; }
  // The models drop the graphics they keep for this view under the flag
  // (view properties the graphics asked about).
  void invalidateModels(std::uint32_t flag);
  // The graphics that depend on the viewport's corners go; the view redraws.
  void invalidateCachedViewportGeometry();
  // Both show the same place of one device: the same index, or this view
  // stands for the device's enclosing view.
  bool isSameView(const QeGsViewImpl& other) const;
  // The entry's drawable, held while the pointer lives: the transient one,
  // or the one the user context's opener opens by id (null when it does
  // not open).
  std::shared_ptr<const QeGiDrawable> drawableOf(const QeGsViewDrawableEntry& entry) const;
  // The indirect accessor's answer about the drawable's kind (kind 0: a
  // layout); false without an accessor.
  bool isKindOfIndirect(const QeGiDrawable* drawable, int kind) const;
  void setIndirectAccessor(const QeGiIndirectEntityAccessor* accessor) { m_accessor = accessor; }
  // The accessor given, else the one the user context's class carries.
  const QeGiIndirectEntityAccessor* indirectAccessor() const;
  // The node of a drawable of a model (made on first use; a container
  // counts the view's reference once per entry); null without a model.
  QeGsNode* rootNodeOf(std::size_t entryIndex);
  // Some drawable's node, or a container's entity, is out of date.
  bool hasStaleNodes() const;
  // The nodes drawn are up to date: the entries' nodes and the entities of
  // their containers.
  void clearInvalidMarks();

  // Layers frozen in this view only. A change marks the view changed
  // (0x2); the next update redraws what the changed layers drew.
  void freezeLayer(const QeOpaqueId& layer);
  void thawLayer(const QeOpaqueId& layer);
  void clearFrozenLayers();
  // The whole list at once; the same list changes nothing.
  void setFrozenLayers(const std::vector<QeOpaqueId>& layers);
  // Run before a redraw: a frozen list changed since the last run marks
  // the rectangles of what the changed layers drew (the whole view when
  // that is not known) and tells the models; an unchanged one clears the
  // changed flag.
  void updateFrozen();
  const std::vector<QeOpaqueId>& frozenLayers() const { return m_frozenLayers; }
  // The frozen list (ascending by stub) traded for another during a pass,
  // which trades it back; the view is not marked changed.
  void swapFrozenLayersForPass(std::vector<QeOpaqueId>& layers) { m_frozenLayers.swap(layers); }
  bool isLayerNotFrozen(const QeOpaqueId& layer) const;
  // A new view of the same device with these parameters and, when asked,
  // the same drawables (persistent ones by id).
  QeGsViewImpl* cloneView(bool cloneParameters = true, bool cloneGeometry = false) const;
  void copyViewParametersTo(QeGsViewImpl& other) const;

  // The context the view's drawing and properties use, and what opens
  // drawables by id for them (the caller keeps both alive); the view is
  // invalidated.
  void setUserGiContext(QeGiContext* context, QeGsDrawableSource* opener = nullptr);
  QeGiContext* userGiContext() const { return m_userContext; }
  QeGsDrawableSource* drawableOpener() const { return m_opener; }
  // What a vectorize view takes from its context: plot generation, and the
  // circle sides of the viewport the view shows (0 without a context).
  virtual bool contextFlag1() const;
  virtual double viewportPercent() const;

  // The view's properties (those of its viewport), which hand out the
  // background (kind 2) and visual-style (kind 4) properties.
  void setPropertiesObject(QeGsProperties* properties);
  QeGsProperties* propertiesObject() const;
  // The background or visual style by id: the drawable opened through the
  // user context updates the properties of that kind (nothing without
  // them).
  void setKind2Property(const QeOpaqueId& id);
  void setKind4Value(const QeOpaqueId& id);
  // The id the properties of that kind hold their drawable by; null
  // without them.
  QeOpaqueId kind2Property() const;
  QeOpaqueId kind4Property() const;
  // The visual style the kind-4 properties keep; eQeNotThatKindOfClass when
  // they are of another class.
  void setKind4Property(const QeGiVisualStyle& style);
  // False without kind-4 properties; else their style is copied into out.
  bool testKind4Value(QeGiVisualStyle& out) const;

  // The visual style the view draws faces and edges with, kept as a copy
  // (none: the render mode alone decides); the view is drawn again.
  void setVisualStyle(const QeGiVisualStyle* style);
  const QeGiVisualStyle* visualStyle() const;

  // Selection by device pixels: the points (x, y pairs) run the view's
  // selection while the view is marked selecting (0x2000); points must be
  // given when count is above 0 (5 otherwise).
  void select(const std::int32_t* points, int count, QeGiSelectReactor& reactor, std::int32_t mode);
  // Selection by device points; nothing in a view that draws nothing.
  virtual void selectWithPoints(const QeGePoint2d* points, int count, QeGiSelectReactor& reactor,
                                std::int32_t mode) {
    (void)points;
    (void)count;
    (void)reactor;
    (void)mode;
  }

  void addReactor(QeGsViewReactor* reactor);
  void removeReactor(QeGsViewReactor* reactor);
  // A derived view that limits the depth answers true with the limits.
  virtual bool returnsZero(double* lower = nullptr, double* upper = nullptr) const { return false; }

private:
  // In the place the device's model order gives it, or last.
  void insertEntry(const QeGsViewDrawableEntry& entry);
  // Every entry goes, its model and container told.
  void dropEntries();
  friend class QeGsViewDrawableHider;
  // The view's rectangle on the device in whole pixels.
  void devicePixels(std::int32_t rect[4]) const;
  void cameraChanged(std::uint32_t clearFlags);
  // The rectangles of what the entries drew on the layers are invalidated;
  // false when the view cannot tell.
  bool invalidateDrawnOn(const std::vector<QeOpaqueId>& layers);
  // Setters that store and redraw only what changed.
  void setClipFlag(std::uint32_t bit, bool on);
  void changeValue(double& member, double value);
  void turn(double xAngle, double yAngle, bool aboutCamera);
  // A view enclosed by another culls with that view's volume carried into
  // its own frame.
  void cullInsideEnclosing(const QeGsViewImpl& enclosing);
  void forcedField(double& w, double& h) const;
  double pixelDensityScale() const;

  mutable std::uint32_t m_flags = kInvalid;
  std::uint32_t m_borderColor = 0;
  std::int32_t m_borderWidth = 1;
  double m_frontClip = 1.0;
  double m_backClip = 0.0;
  bool m_xReversed = false;
  bool m_yReversed = true;
  QeGePoint2d m_lowerLeft{0, 0}, m_upperRight{1, 1};
  QeGePoint2d m_deviceLowerLeft{0, 0}, m_deviceUpperRight{1, 1};
  double m_fieldWidth = 1.0;
  double m_fieldHeight = 1.0;
  double m_lensLength = 50.0;
  double m_focalDistance = 1.0;
  QeGePoint3d m_position{0, 0, -1};
  QeGePoint3d m_target;
  QeGeVector3d m_up{0, 1, 0};
  QeGeVector3d m_eye{0, 0, 1};
  QeGeVector3d m_xVector{1, 0, 0};
  mutable QeGeMatrix3d m_worldToDevice;
  mutable QeGeMatrix3d m_eyeToWorld;
  mutable QeGeMatrix3d m_worldToEye;
  mutable std::uint32_t m_matrixFlags = 0;
  std::vector<std::int32_t> m_clipCounts;
  std::vector<QeGePoint2d> m_clipPoints;
  double m_linetypeScale = 1.0;
  double m_linetypeScale2 = 1.0;
  double m_lineWeightScale = 1.0;
  std::vector<std::uint8_t> m_lineWeights;
  QeGsCullingVolumePtr m_culling;
  double m_deviations[5] = {0, 0, 0, 0, 0};
  std::int32_t m_modelCount = 0;
  QeGeExtents3d m_extents;
  mutable QeMutex m_lock;
  QeGsBaseVectorizeDevice* m_device = nullptr;
  QeGsViewInfo m_info;
  std::shared_ptr<QeGiVisualStyleDataContainer> m_visualStyle;
  std::int32_t m_viewIndex = 0;
  std::int32_t m_regenType = 2;
  std::int32_t m_renderMode = 0;
  std::vector<QeGsViewDrawableEntry> m_drawables;
  // Ascending by stub, for binary search.
  std::vector<QeOpaqueId> m_frozenLayers;
  std::vector<QeOpaqueId> m_frozenAtUpdate;
  const QeGiIndirectEntityAccessor* m_accessor = nullptr;
  QeGiContext* m_userContext = nullptr;
  QeGsDrawableSource* m_opener = nullptr;
  QeRxObjectPtr m_properties;
  std::shared_ptr<std::vector<QeGsViewReactor*>> m_reactors;
};

// A device that holds views in drawing order and hands out their indexes.
// The program has no device of its own; hosts and tests derive from it.
class QeGsBaseVectorizeDevice : public QeGsDevice {
public:
  enum Flags : std::uint32_t { kInvalidDevice = 0x1, kSortByModelOrder = 0x2, kThickness = 0x10, kIndirectAccessorLocked = 0x800, kPlotStyleLinetypes = 0x1000,
                               kCullingVolume = 0x2000,
                               // The pass counter goes on counting when a pass ends.
                               kKeepsPassCount = 0x400 };
  QeGsBaseVectorizeDevice();
  ~QeGsBaseVectorizeDevice() override;

  QeGsView* createView() override;
  void add(QeGsView* view) override;
  bool erase(QeGsView* view) override;
  int numViews() const override { return static_cast<int>(m_views.size()); }
  QeGsView* viewAt(int index) const override;
  void update() override;

  std::uint32_t deviceFlags() const { return m_flags; }
  void setDeviceFlags(std::uint32_t flags) { m_flags = flags; }
  // Nothing awaits drawing on the device.
  virtual bool isValidDevice() const { return !(m_flags & kInvalidDevice) && m_invalidRects.empty(); }
  // Whether a view that is not valid has the device refreshed before it
  // selects or measures; a device that draws only when it updates does not.
  virtual bool needsRefresh() const { return false; }
  // With kSortByModelOrder a view keeps its drawables ordered by the model
  // order of their rendering type; a drawable without a model renders as
  // the default type. Each type its own place, the main one first.
  virtual std::int32_t modelOrder(std::int32_t renderType) const { return renderType; }
  virtual std::int32_t defaultRenderType() const { return 0; }
  // The first held view whose information flags have 0x2.
  QeGsViewImpl* firstFlaggedView() const;
  // A view tells its device that its rectangle needs drawing.
  virtual void onInvalidate(QeGsViewImpl& view) {}
  // Only a rectangle of the view needs drawing; by default the whole view.
  virtual void onInvalidateRect(QeGsViewImpl& view, const std::int32_t rect[4]) {
    (void)rect;
    onInvalidate(view);
  }
  // Where a view's display sends what it draws, read through the context;
  // null: the device shows nothing.
  virtual QeGiConveyorGeometry* displayGeometry(QeGsViewImpl& view, QeGiConveyorContext& context) {
    (void)view;
    (void)context;
    return nullptr;
  }
  // Rectangles of the device that await drawing (left, bottom, right,
  // top); any view they touch is invalid until it is drawn.
  const std::vector<std::array<std::int32_t, 4>>& invalidRects() const { return m_invalidRects; }
  void addInvalidRect(const std::int32_t rect[4]) { m_invalidRects.push_back({rect[0], rect[1], rect[2], rect[3]}); }
  // The rectangles lying within the given one are drawn.
  void dropInvalidRectsWithin(const std::int32_t rect[4]);
  void clearInvalidRects() { m_invalidRects.clear(); }
  std::vector<std::uint32_t>& palette() { return m_palette; }
  const std::vector<std::uint32_t>& palette() const { return m_palette; }
  // What keeps the device's transient drawables; none by default.
  const QeRxObjectPtr& transientManager() const { return m_transientManager; }
  void setTransientManager(QeRxObject* manager) { m_transientManager = manager; }

  // View indexes: handed out in order, given back on destruction.
  std::int32_t takeViewIndex();
  void returnViewIndex(std::int32_t index);
  bool isViewIndexValid(std::int32_t index) const;
  std::int32_t nextViewIndex() const { return m_nextIndex; }

  // Numbers the vectorizers lent for update passes; back to 0 when a pass
  // ends unless the device keeps the count.
  std::int32_t passCounter() const { return m_passCounter.load(); }
  std::int32_t takePassNumber() { return m_passCounter.fetch_add(1); }
  void endPass() {
    if (!(m_flags & kKeepsPassCount)) m_passCounter.exchange(0);
  }

protected:
  // The view a createView makes (the device keeps it).
  virtual std::unique_ptr<QeGsViewImpl> newView() { return std::make_unique<QeGsViewImpl>(); }

private:
  std::uint32_t m_flags = 0;
  std::atomic<std::int32_t> m_passCounter{0};
  std::vector<std::array<std::int32_t, 4>> m_invalidRects;
  std::vector<std::uint32_t> m_palette;
  QeRxObjectPtr m_transientManager;
  std::int32_t m_nextIndex = 0;
  std::vector<std::int32_t> m_freeIndexes;
  std::vector<QeGsView*> m_views;
  std::vector<std::unique_ptr<QeGsViewImpl>> m_owned;
};

// Takes the layouts out of a view's drawables while it lives and puts them
// back, in their former places, when it goes.
class QeGsViewDrawableHider {
public:
  explicit QeGsViewDrawableHider(QeGsViewImpl& view);
  ~QeGsViewDrawableHider();
  QeGsViewDrawableHider(const QeGsViewDrawableHider&) = delete;
  QeGsViewDrawableHider& operator=(const QeGsViewDrawableHider&) = delete;

private:
  void putBack();
  QeGsViewImpl& m_view;
  std::vector<QeGsViewDrawableEntry> m_taken;
  std::vector<std::size_t> m_indexes;
};
