#pragma once
// What every vectorizer is built on: it is the world draw, the world
// geometry, the traits and the conveyor context a drawable draws through,
// and it owns the viewport draw (with its viewport geometry) that a
// drawable's viewport-dependent drawing gets. Traits are kept as the
// drawable sets them, with a change bit per group, and resolved against the
// layer and the enclosing drawable on the first primitive after a change.
// Primitives pass the visibility and abort tests and then enter the
// vectorizer's own conveyor: model and eye primitives through the
// model-to-view processor (model transforms, clip stages), device
// primitives through the device transform, all to the output.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiLayerTraits.h"
#include "graphics/gi/QeGiLayerTraitsTaker.h"
#include "graphics/gi/QeGiMaterialTraits.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiPathNode.h"
#include "graphics/gi/QeGiWorldDraw.h"

// The registered class's node (eQeNotInitializedYet when the class is missing,
// NotThatKindOfClass when it makes another kind of object); `made` holds it.
template <class Impl>
Impl* qegiNodeOfClass(int classIndex, QeRxObjectPtr& made);

// A node of the vectorizer's own conveyor, made through its registered
// class: a class missing (the graphics module not running) raises
// eQeNotInitializedYet, one that makes another kind of object
// NotThatKindOfClass.
template <class Impl>
class QeGiOwnedNode {
public:
  explicit QeGiOwnedNode(int classIndex);
  QeGiOwnedNode(const QeGiOwnedNode&) = delete;
  QeGiOwnedNode& operator=(const QeGiOwnedNode&) = delete;
  Impl* operator->() const { return m_node; }
  Impl& operator*() const { return *m_node; }

private:
  QeRxObjectPtr m_made;
  Impl* m_node = nullptr;
};

class QeGiBaseVectorizer : public QeGiWorldDraw,
                           public QeGiWorldGeometry,
                           public QeGiDrawableTraits,
                           public QeGiConveyorContext {
public:
  // Bits of flags().
  enum Flags : std::uint32_t {
    kNoViewportDraw = 0x1,
    kDrawClipBoundaries = 0x2,
    kDrawOffLayers = 0x4,
    kDrawFrozenLayers = 0x8,
    kInsideCompound = 0x10,
    kOffTestByCompound = 0x20,
    kAutomaticMarkers = 0x40,
  };
  // Drawables nested deeper than this are a damaged drawing, not a design.
  static constexpr std::size_t kMaxNesting = 256;

  QeGiBaseVectorizer();
  ~QeGiBaseVectorizer() override;
  QeGiBaseVectorizer(const QeGiBaseVectorizer&) = delete;
  QeGiBaseVectorizer& operator=(const QeGiBaseVectorizer&) = delete;

  // The end of the vectorizer's conveyor: connect a receiver or nodes.
  QeGiConveyorOutput& output() { return m_output; }
  QeGiModelToViewProcImpl& processor() { return *m_processor; }
  // What drawables get for their viewport-dependent drawing: drawn unless
  // flags() hold kNoViewportDraw (the default), into the same conveyor.
  QeGiViewportDraw& viewportDraw() { return m_viewportFace; }
  // The view the viewport draw and the conveyor answer: the dummy one
  // here; a vectorizer of views answers its view.
  QeGiViewport& viewport() const override { return qegiDummyViewport(); }
  // The viewport entity drawn, null here.
  virtual QeOpaqueId viewportObjectId() const { return QeOpaqueId(); }
  // Whether a view of the device drawn on holds that index: none here.
  virtual bool isViewIndexValid(std::int32_t index) const {
    (void)index;
    return false;
  }
  // Device coordinates to output: the device transform and the eye-to-
  // output matrix of the processor.
  void setDeviceTransform(const QeGeMatrix3d& matrix);
  // The device transform alone, where the processor's eye-to-output matrix
  // is set apart.
  void setDeviceToOutputTransform(const QeGeMatrix3d& matrix);
  const QeGeMatrix3d& chainStageMatrix() const { return m_processor->eyeToOutputTransform(); }
  bool hasClipBoundary() const { return m_processor->hasClipStage(); }
  // The shortest linetype pattern drawn (0: every pattern); a vectorizer of
  // views answers its view's.
  virtual double lineTypeGenerationValue() const { return 0.0; }
  // Kept for vectorizers to come; none answers anything.
  virtual void reservedNotification(std::int32_t) {}
  virtual bool reservedQuery(std::int32_t) { return false; }
  // The face of a class: the traits, the world draw, the viewport draw,
  // the world geometry or the viewport geometry face, the first in that
  // order whose class is or derives from the one asked; null for any other
  // class. The caller casts to the face of the class it asked for.
  void* queryProtocol(const QeRxClass* cls);
  // null: drawables see the dummy context; the conveyor sees none.
  void setContext(QeGiContext* context);
  std::uint32_t flags() const { return m_flags; }
  void setFlags(std::uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
  void setDrawingFlags(std::uint32_t mask, bool on) {
    m_drawingFlags = on ? (m_drawingFlags | mask) : (m_drawingFlags & ~mask);
  }
  std::int32_t currentSelectionMarker() const { return m_selectionMarker; }
  // How deep the drawable being drawn is nested (0: none is).
  std::size_t nestingDepth() const { return m_depth; }

  // A view starts: layers are fetched afresh and the traits start over.
  void beginViewVectorization();
  void endViewVectorization();
  // The top-level drawable: its traits, then its geometry.
  virtual std::uint32_t setAttributesOf(const QeGiDrawable* drawable);
  virtual bool drawGeometryOf(std::uint32_t drawableFlags, const QeGiDrawable* drawable);
  // A drawable of the owner's: from the default traits, through the
  // nested-drawable protocol (markers, visibility).
  bool drawTopLevel(const QeGiDrawable* drawable);

  // ---- traits resolution
  void setTraitsChanged(std::uint32_t bits, bool on = true) {
    m_changeBits = on ? (m_changeBits | bits) : (m_changeBits & ~bits);
  }
  void setAllTraitsChanged() { m_changeBits = kQeGiChangedAll; }
  // The traits as set, resolved against the enclosing drawable's (or none)
  // and the layer, in place.
  virtual void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits);
  // The layer opened through the context tells its traits to the layer
  // taker: its setTraits, then its drawWorld (and drawViewport when that
  // answers false). Answers the layer's id; null, the taker back at the
  // defaults, when nothing opens.
  QeOpaqueId layerTraits(const QeOpaqueId& layer);
  // The layer's traits; false leaves the defaults (a layer that does not
  // open is neither off nor frozen). Through layerTraits here; vectorizers
  // that reach the layers another way say so.
  virtual bool readLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data);
  // The flags a material answers when asked for its traits with no
  // receiver (0x8000 the by-block material, 0x10000 the by-layer one);
  // false when it does not open. Opened through the context here.
  virtual bool readMaterialFlags(const QeOpaqueId& material, std::uint32_t& flags);
  virtual bool isLayerVisible(const QeOpaqueId& layer) const {
    (void)layer;
    return true;
  }
  // What a lineweight "by default" becomes.
  virtual std::int32_t defaultLineWeight() const { return 0; }
  // Whether plotting asks for plottable layers only.
  virtual bool plotGeneration() const { return false; }
  const QeGiLayerTraitsData& layerTraitsData() const { return m_layerTaker.data(); }
  const QeGiLayerTraitsTaker& layerTraitsTaker() const { return m_layerTaker; }
  // The material's traits drawing reads, loaded by the drawing side: a
  // record is copied only when the material changes (or force).
  void setCurrentMaterialTraits(const QeOpaqueId& material, const QeGiMaterialTraitsData& traits, bool force) {
    m_materialCache.setCurrent(material, traits, force);
  }
  QeGiTraitsCache& materialCache() { return m_materialCache; }
  const QeGiTraitsCache& materialCache() const { return m_materialCache; }
  const QeGiSubEntityTraitsData& traits() const { return m_traits; }
  // A counted object a derived vectorizer keeps with it; released with the
  // vectorizer.
  void setAttachedObject(QeRxObject* object) { m_attachedObject = object; }
  QeRxObject* attachedObject() const { return m_attachedObject.get(); }

  // ---- QeGiCommonDraw / QeGiWorldDraw
  QeGiWorldGeometry& geometry() const override { return const_cast<QeGiBaseVectorizer&>(*this); }
  QeGiSubEntityTraits& subEntityTraits() const override { return const_cast<QeGiBaseVectorizer&>(*this); }
  QeGiContext* context() const override { return m_context ? m_context : qegiDummyContext(); }
  // The context's: a context that says stop stops every primitive and
  // nested drawable at once.
  bool regenAbort() const override { return context()->regenAbort(); }
  QeGiRegenType regenType() const override { return kQeGiStandardDisplay; }

  // ---- QeGiConveyorContext
  // Null without a context given: text then keeps its position only.
  QeGiContext* giContext() const override { return m_context; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override;
  bool isEffectivelyVisible() const override;
  std::uint32_t drawingFlags() const override { return m_drawingFlags; }
  QeGiSubEntityTraits* traitsFace() const override { return const_cast<QeGiBaseVectorizer*>(this); }
  QeGiSubEntityTraitsData* heldTraits() const override { return const_cast<QeGiSubEntityTraitsData*>(&m_traits); }
  // A stage that changed the traits: the effective ones follow. (Each
  // primitive tells it too, after its traits were resolved; derived
  // vectorizers hear of it, the traits stay resolved.)
  void onTraitsModified() override {
    if (!m_announcing) setAllTraitsChanged();
  }
  QeGiDrawableDesc* currentDrawableDesc() const override { return m_currentEntry; }
  // What is drawn now stands for this drawable (a replay of its record).
  void setCurrentDrawableDesc(QeGiDrawableDesc* desc) { m_currentEntry = desc; }
  const QeGiPathNode* currentGiPath() const override;
  // The deviation face answers the common draw's deviation; the model and
  // eye ones are the processor's.
  const QeGiDeviation& deviation() const override { return m_deviationFace; }
  double deviation(QeGiDeviationType type, const QeGePoint3d& point) const override {
    return QeGiWorldDraw::deviation(type, point);
  }
  const QeGiDeviation& modelDeviation() const override { return m_processor->modelDeviationObject(); }
  const QeGiDeviation& eyeDeviation() const override { return m_processor->eyeDeviationObject(); }

  // ---- traits face
  std::uint32_t setupFlags() const override { return kPlotStyles | kMaterials; }
  void setColor(std::uint16_t index) override;
  void setTrueColor(const QeEntityColor& color) override;
  void setLayer(const QeOpaqueId& id) override;
  void setLineType(const QeOpaqueId& id) override;
  void setMaterial(const QeOpaqueId& id) override;
  void setMapper(const QeGiMapper* mapper) override;
  void setShadowFlags(std::uint32_t flags) override;
  void setLineWeight(std::int16_t weight) override;
  void setLineTypeScale(double scale) override;
  void setThickness(double thickness) override;
  void setTransparency(std::uint32_t value) override;
  void setPlotStyleName(std::uint8_t type, const QeOpaqueId& id) override;
  // Ignored while markers are automatic.
  void setSelectionMarker(std::int32_t marker) override;
  void setFillType(std::int32_t type) override;
  void setFillPlane(const QeGeVector3d* normal) override;
  void setVisualStyle(const QeOpaqueId& id) override;
  void setSelectionGeom(bool on) override;
  void setSectionable(bool on) override;
  void setSelectionFlags(std::uint8_t flags) override;
  void setDrawFlags(std::uint32_t flags) override;
  void setSecondaryColor(const QeEntityColor& color) override { m_secondaryColor = color; }
  std::uint32_t drawFlags() const override { return m_traits.drawFlags; }
  QeEntityColor trueColor() const override { return m_traits.color; }
  QeOpaqueId layer() const override { return m_traits.layer; }
  QeOpaqueId lineType() const override { return m_traits.lineType; }
  double lineTypeScale() const override { return m_traits.lineTypeScale; }
  std::int32_t plotStyleNameType() const override { return m_traits.plotStyleNameType; }
  QeOpaqueId plotStyleNameId() const override { return m_traits.plotStyleNameId; }
  QeOpaqueId material() const override { return m_traits.material; }
  const QeGiMapper* mapper() const override { return m_traits.hasMapper ? &m_traits.mapper : nullptr; }
  QeOpaqueId visualStyle() const override { return m_traits.visualStyle; }
  std::uint32_t transparency() const override { return m_traits.transparency; }
  bool selectionGeom() const override { return (m_traits.selectionWord & 0x100) != 0; }
  std::uint32_t shadowFlags() const override { return m_traits.shadowFlags; }
  bool sectionable() const override { return (m_traits.selectionWord & 0x200) != 0; }
  std::uint8_t selectionFlags() const override { return static_cast<std::uint8_t>(m_traits.selectionWord & 0xFF); }
  std::int16_t lineWeight() const override { return static_cast<std::int16_t>(m_traits.lineWeight); }
  std::int32_t fillType() const override { return m_traits.fillType; }
  bool fillPlane(QeGeVector3d& normal) const override;
  double thickness() const override { return m_traits.thickness; }
  // Both faces answer the colour last set (the foreground at first).
  QeEntityColor secondaryColor() const override { return m_secondaryColor; }

  // ---- QeGiGeometry
  QeGeMatrix3d getModelToWorldTransform() const override { return m_processor->modelToWorldTransform(); }
  QeGeMatrix3d getWorldToModelTransform() const override { return m_processor->worldToModelTransform(); }
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void pushModelTransformNormal(const QeGeVector3d& normal) override;
  void popModelTransform() override;
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType) override;
  void circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     std::int32_t arcType) override;
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override;
  void polygon(std::int32_t count, const QeGePoint3d* points) override;
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edges,
            const QeGiFaceData* faces, const QeGiVertexData* vertexData) override;
  void shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
             const QeGiVertexData* vertexData) override;
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction, double height,
            double widthFactor, double oblique, const QeString& message) override;
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;
  void xline(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void ray(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void worldLine(const QeGePoint3d points[2]) override;
  void pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) override;
  bool draw(const QeGiDrawable* drawable) override;
  // The outline is drawn unless the draw flags hold 0x40000; a boundary
  // that leaves nothing sets 0x80000 beside it, and its pop clears both
  // when the flags hold 0x20000.
  void pushClipBoundary(QeGiClipBoundary* boundary) override { pushClipBoundaryEx(boundary, nullptr); }
  void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override;
  void popClipBoundary() override;
  void setExtents(const QeGePoint3d*) override {}
  void startAttributesSegment() override;

  // ---- the viewport geometry's own primitives
  // Eye points through the processor's eye entrance.
  virtual void polylineEye(std::int32_t count, const QeGePoint3d* points);
  virtual void polygonEye(std::int32_t count, const QeGePoint3d* points);
  // Device points through the device transform.
  virtual void polylineDc(std::int32_t count, const QeGePoint3d* points);
  virtual void polygonDc(std::int32_t count, const QeGePoint3d* points);
  // Into the model entry as they are given.
  virtual void rasterImageDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                             const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                             bool transparency, double brightness, double contrast, double fade);
  virtual void metafileDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                          const QeGiMetafile* metafile, bool dcAligned, bool allowClipping);

  // The text basis: u along the text carrying height and width, v up the
  // text carrying height and slant.
  static void textBasis(const QeGeVector3d& direction, const QeGeVector3d& normal, double height, double width,
                        double oblique, bool backward, bool upsideDown, QeGeVector3d& u, QeGeVector3d& v);
  // The basis of a text in a style, and the style that goes with it: u and
  // v carry size, width, slant and mirroring, so the style keeps none.
  static QeGiTextStyle styledTextBasis(const QeGeVector3d& direction, const QeGeVector3d& normal,
                                       const QeGiTextStyle& style, QeGeVector3d& u, QeGeVector3d& v);

protected:
  // Visibility, abort, notification: false when the primitive is dropped.
  bool prologue();
  // Tells onTraitsModified that a primitive follows traits just resolved.
  void announcePrimitive() {
    m_announcing = true;
    onTraitsModified();
    m_announcing = false;
  }
  // Where model and eye primitives go (the empty geometry while a clip
  // leaves nothing: the entries are then off the processor).
  QeGiConveyorGeometry& sink() { return m_modelEntry.destGeometry(); }
  QeGiConveyorGeometry& eyeSink() { return m_eyeEntry.destGeometry(); }
  // Whether drawable flags f let a drawable be drawn.
  bool visibleByFlags(std::uint32_t f) const;
  virtual void onSelectionMarkerChanged(std::int32_t) {}

private:
  // The viewport draw: what it is asked as a common draw and what it draws
  // as world geometry is the vectorizer's; its view and its own primitives
  // are the vectorizer's too.
  class ViewportFace final : public QeGiViewportDraw_ {
  public:
    explicit ViewportFace(QeGiBaseVectorizer& owner) : QeGiViewportDraw_(owner), m_owner(owner) {}
    QeGiViewport& viewport() const override { return m_owner.viewport(); }
    QeOpaqueId viewportObjectId() const override { return m_owner.viewportObjectId(); }
    bool isViewIndexValid(std::int32_t index) const override { return m_owner.isViewIndexValid(index); }
    void polylineEye(std::int32_t n, const QeGePoint3d* p) override { m_owner.polylineEye(n, p); }
    void polygonEye(std::int32_t n, const QeGePoint3d* p) override { m_owner.polygonEye(n, p); }
    void polylineDc(std::int32_t n, const QeGePoint3d* p) override { m_owner.polylineDc(n, p); }
    void polygonDc(std::int32_t n, const QeGePoint3d* p) override { m_owner.polygonDc(n, p); }
    void rasterImageDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency, double brightness, double contrast, double fade) override {
      m_owner.rasterImageDc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
    }
    void metafileDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) override {
      m_owner.metafileDc(origin, u, v, metafile, dcAligned, allowClipping);
    }

  private:
    QeGiBaseVectorizer& m_owner;
  };
  class DeviationFace final : public QeGiDeviation {
  public:
    explicit DeviationFace(const QeGiBaseVectorizer& owner) : m_owner(owner) {}
    double deviation(std::int32_t type, const QeGePoint3d& point) const override {
      return m_owner.deviation(static_cast<QeGiDeviationType>(type), point);
    }

  private:
    const QeGiBaseVectorizer& m_owner;
  };
  void takeLayer(QeGiSubEntityTraitsData& traits);
  void takeMaterial(const QeOpaqueId& material);
  const QeGeVector3d* extrusionAlong(const QeGeVector3d* normal);

  QeGiSubEntityTraitsData m_traits;
  bool m_hasFillPlane = false;
  QeGeVector3d m_fillPlane;
  QeGiContext* m_context = nullptr;
  mutable QeGiSubEntityTraitsData m_effective;
  QeOpaqueId m_lastLayer;
  bool m_lastLayerValid = false;
  QeGiLayerTraitsTaker m_layerTaker;
  QeOpaqueId m_currentMaterial, m_byLayerMaterial, m_byBlockMaterial;
  std::uint32_t m_currentMaterialFlags = 0;
  QeGiTraitsCache m_materialCache;
  std::int32_t m_selectionMarker = 0;
  std::int32_t m_previousSelectionMarker = 0;
  QeEntityColor m_secondaryColor{0xC3000007u};
  // Filled from the context for each plain text.
  QeGiTextStyle m_scratchTextStyle;
  QeGeVector3d m_extrusion;
  bool m_resetTraitsPending = true;
  mutable std::uint32_t m_changeBits = kQeGiChangedAll;
  std::uint32_t m_lastDrawableFlags = 0;
  std::uint32_t m_flags = kNoViewportDraw;
  std::uint32_t m_drawingFlags = 0;
  const QeGiSubEntityTraitsData* m_parentTraits = nullptr;
  // The innermost entry of the chain of nested drawables, each on the
  // stack of the draw that drew it.
  QeGiDrawableDesc* m_currentEntry = nullptr;
  std::size_t m_depth = 0;
  bool m_announcing = false;
  DeviationFace m_deviationFace{*this};
  QeGiConveyorEntryPoint m_modelEntry;
  QeGiConveyorEntryPoint m_eyeEntry;
  QeGiConveyorEntryPoint m_deviceEntry;
  QeGiOwnedNode<QeGiModelToViewProcImpl> m_processor;
  QeGiOwnedNode<QeGiXformImpl> m_deviceXform;
  QeGiConveyorConnector m_output;
  ViewportFace m_viewportFace{*this};
  std::size_t m_pushed = 0;
  std::size_t m_clips = 0;
  QeRxObjectPtr m_attachedObject;
};
