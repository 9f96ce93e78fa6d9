#pragma once
// The vectorizer that works for one view of the graphics system: it answers
// a drawable's questions about the viewport from the bound view and records
// which answers were used (the view-dependency bits), so that cached
// geometry is known to be valid for this view only; it decides fill by the
// view's render mode and linetypes through its linetype redirector, and
// resolves the effective plot style. What it draws leaves through an
// embranchment: the receiver connected first, and a second one beside it.

#include <cstdint>
#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiConveyorEmbranchment.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiViewport.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "kernel/QeEntityColor.h"

class QeGsViewImpl;
struct QeGiPlotStyleData;

// A plot style as the context's table gives it.
struct QeGsPlotStyleData {
  enum Flags : std::uint16_t { kGrayscale = 0x2, kNotWhite = 0x4 };
  enum Values { kScreening = 0, kLinetype = 3, kFillStyle = 4 };
  static constexpr std::uint16_t kObjectLinetype = 31;
  static constexpr std::uint16_t kObjectFill = 73;
  static constexpr std::uint16_t kSolidFill = 64;
  // RGB white: the object's own colour is used.
  static constexpr std::uint32_t kObjectColor = 0xC2FFFFFFu;

  QeEntityColor color{kObjectColor};
  std::uint16_t flags = 0;
  std::uint8_t dither = 0;
  std::uint16_t values[7] = {100, 0, 0, kObjectLinetype, kObjectFill, 0, 0};
  double patternSize = 0.0;
  // Millimetres; negative: the object's lineweight.
  double lineweight = -1.0;
};

// The record of a plot style as the plot generator reads it.
QeGsPlotStyleData qegsPlotStyleDataOf(const QeGiPlotStyleData& data);

// The plot style the geometry is drawn with: palette colours made RGB
// (the background's own colour inverted against it), screening towards the
// background, grayscale, the object's lineweight and fill where the style
// leaves them. The palette holds 0xRRGGBB values, the background first;
// code eQeInvalidIndex for an empty palette or an index past it.
QeGsPlotStyleData qegsEffectivePlotStyle(const QeGsPlotStyleData& style, const QeGiSubEntityTraitsData& traits,
                                         const std::vector<std::uint32_t>& palette);

class QeGiVisualStyle;

// What a view's visual style makes of the faces and edges it draws: faces
// hidden by the shading model none, faces in one colour (the mono colour,
// or the background), edges in the edge colour where the edge modifiers
// switch it on, and whether the edge model draws edges at all.
struct QeGsVisualStyleLook {
  static constexpr std::uint32_t kEdgeColorModifier = 0x8;
  // Draw flag of a fill in the background's colour: the device paints it
  // in that colour as it is.
  static constexpr std::uint32_t kBackgroundFill = 0x10000;
  bool faces = true;
  bool edges = true;
  bool faceColored = false;
  bool backgroundFaces = false;
  QeEntityColor faceColor;
  bool edgeColored = false;
  QeEntityColor edgeColor;
};
// `background`: 0x00BBGGRR, what faces of the background colour mode take.
QeGsVisualStyleLook qegsVisualStyleLook(const QeGiVisualStyle& style, std::uint32_t background);

class QeGiBaseVectorizerImpl : public QeGiViewport, public QeGiBaseVectorizer {
public:
  // What a drawable asked of the view while it drew.
  enum ViewDependency : std::uint32_t {
    kViewportObjectId = 0x1,
    kRegenType = 0x2,
    kRenderMode = 0x4,
    kEyeTransforms = 0x8,
    kPerspectivePoint = 0x10,
    kDeviation = 0x40,  // shifted left by the deviation type
    kCameraLocation = 0x800,
    kCameraTarget = 0x1000,
    kCameraUpVector = 0x2000,
    kViewDirection = 0x4000,
    kViewportCorners = 0x8000,
    kClipValues = 0x10000,
    kLayerInvisible = 0x20000,
    kLinetypeApplied = 0x40000,
    kModelTransforms = 0x200000,
    kInfiniteLines = 0x400000,
  };
  // Draw flag that keeps model transforms out of the dependencies.
  static constexpr std::uint32_t kDrawFlagNoTransformDependency = 0x2;
  // Bits of the base flag word this vectorizer keeps.
  enum ViewFlags : std::uint32_t {
    kContinuousLinetype = 0x100,
    // Drawing kept in a node: deviations are the view's cached ones, so the
    // recording does not hang on where the drawable asked.
    kCachedDeviations = 0x200,
    kPlotStylesOn = 0x1000,
    // Pushes and pops of model transforms are logged (the graphics-system
    // vectorizer keeps the log): sectionable geometry turns it on, a
    // section cut through it later needing the transforms it was drawn
    // under.
    kRecordTransforms = 0x800000,
    kPlotStyleLinetypes = 0x1000000,
  };
  // Bit of the traits' selection word: the geometry can be sectioned.
  static constexpr std::uint16_t kSectionableTraits = 0x200;
  // What the linetype redirector answers about a linetype.
  enum LinetypeAnswer : std::uint32_t {
    kAnswerByBlock = 0x8000,
    kAnswerByLayer = 0x10000,
    kAnswerContinuous = 0x20000,
    kAnswerSecondScale = 0x80000,
  };

  // Made with its redirector and embranchment while the graphics module runs
  // (without it there is no redirector); eQeNotInitializedYet for a class
  // missing, NotThatKindOfClass for one that makes another kind of object.
  QeGiBaseVectorizerImpl();
  ~QeGiBaseVectorizerImpl() override;

  // The linetype redirector the traits are decided against. Each pass
  // hands it this vectorizer as its conveyor context, the deviations and
  // the model-to-world matrix as it changes. One given here decides with
  // the linetypes it was given; the vectorizer's own decides once it knows
  // the drawing's linetypes (before that every linetype is left to the
  // replay).
  void setLinetypeRedirector(QeGiLinetypeRedir* redirector) {
    m_redirector = redirector;
    m_decides = redirector != nullptr;
  }
  QeGiLinetypeRedir* linetypeRedirector() const { return m_redirector.get(); }
  void setLinetypeSource(QeGiLinetypeSource* source);
  bool decidesLinetypes() const { return m_decides; }
  // Where what the vectorizer draws leaves it: the first receiver connects
  // to the embranchment's output, a second one to its second output.
  QeGiConveyorOutput& drawnOutput() { return m_embranchment->output(); }
  QeGiConveyorOutput& secondOutput() { return m_embranchment->secondOutput(); }
  const QeGiConveyorEmbranchmentImpl& embranchment() const { return *m_embranchment; }
  QeGiConveyorEmbranchmentImpl& embranchment() { return *m_embranchment; }
  // Whether the primitives that follow the last change of traits go
  // through the redirector: not for continuous lines nor while it is
  // disabled, nor where a plot style in use lays a pattern of its own.
  bool passesLinetypeStage() const { return m_throughLinetypes; }

  void setView(QeGsViewImpl* view);
  QeGsViewImpl* view() const { return m_view; }
  // A pass over the bound view draws with the view's user Gi context when
  // it has one (the vectorizer's own is back after the pass), reads the
  // plot-style type from the context drawn with and sums up the render
  // mode.
  void beginViewVectorization();
  void endViewVectorization();
  // Bit 0: the view's render mode is 2D; bit 1: it is shaded (above
  // wireframe).
  std::uint32_t renderModeSummary() const { return m_renderModes; }
  std::int32_t traitsMode() const override { return static_cast<std::int32_t>(m_renderModes); }
  std::uint32_t viewDependencies() const { return m_dependencies; }
  // What a drawing since the last clear hangs on: a layer the view left
  // out stays among them though a visible layer asked later takes its bit
  // back, since thawing that layer has to draw again.
  std::uint32_t recordingDependencies() const { return m_dependencies | m_layerLeftOut; }
  void clearViewDependencies() {
    m_dependencies = 0;
    m_layerLeftOut = 0;
  }
  void addViewDependencies(std::uint32_t bits) {
    m_dependencies |= bits;
    m_layerLeftOut |= bits & kLayerInvisible;
  }

  // QeGiViewport
  QeGeMatrix3d getModelToEyeTransform() const override;
  QeGeMatrix3d getEyeToModelTransform() const override;
  QeGeMatrix3d getWorldToEyeTransform() const override;
  QeGeMatrix3d getEyeToWorldTransform() const override;
  bool isPerspective() const override;
  QeGePoint3d getCameraLocation() const override;
  QeGePoint3d getCameraTarget() const override;
  QeGeVector3d getCameraUpVector() const override;
  bool doPerspective(QeGePoint3d& point) const override;
  bool doInversePerspective(QeGePoint3d& point) const override;
  void getNumPixelsInUnitSquare(const QeGePoint3d& point, double out[2], bool perspectiveAware = true) const override;
  const QeGiContextualColors* contextualColors() const override;
  QeGeVector3d viewDir() const override;
  void getViewportDcCorners(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const override;
  bool getFrontAndBackClipValues(bool& front, bool& back, double& frontDistance,
                                 double& backDistance) const override;
  double lineTypeScaleMultiplier() const override;
  double lineTypeGenerationValue() const override;
  double lineTypeScale2() const override;
  double fieldWidthPerViewportWidth() const override;
  bool isLayerVisible(const QeOpaqueId& layer) const override;
  int renderMode() const override;
  // The viewport object the view shows (null without one); what is drawn
  // after asking belongs to this view only.
  QeOpaqueId viewportObjectId() const override;
  // The view's index on its device (all bits set without a view); the
  // device is the window, a view its place in it: the low 16 bits.
  std::uint32_t viewportId() const override;
  std::uint32_t windowId() const override { return viewportId() & 0xFFFFu; }
  // Whether a view of the bound view's device holds that index now.
  bool isViewIndexValid(std::int32_t index) const override;
  // The bound view is the viewport of viewport draws (the dummy one while
  // none is bound).
  QeGiViewport& viewport() const override;
  QeGsView* gsView() const override;
  bool worldToDeviceMatrix(QeGeMatrix3d& matrix) const override;
  // The bound view's scale while it draws line weights by it (none while
  // it draws them by a table of pixel widths).
  double lineweightDisplayScale() const override;
  // Recordings are made in world coordinates: eye points go through the
  // processor's eye entrance, device points through the device transform
  // (both set as a pass begins); either makes the drawing the view's own.
  void polylineEye(std::int32_t count, const QeGePoint3d* points) override;
  void polygonEye(std::int32_t count, const QeGePoint3d* points) override;
  void polylineDc(std::int32_t count, const QeGePoint3d* points) override;
  void polygonDc(std::int32_t count, const QeGePoint3d* points) override;

  // The faces of the base vectorizer.
  QeGiRegenType regenType() const override;
  double deviation(QeGiDeviationType type, const QeGePoint3d& point) const override;
  QeGeMatrix3d getModelToWorldTransform() const override;
  QeGeMatrix3d getWorldToModelTransform() const override;
  void setFillType(std::int32_t type) override;
  std::uint32_t setAttributesOf(const QeGiDrawable* drawable) override;
  void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) override;
  void xline(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void ray(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void onTraitsModified() override;
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void pushModelTransformNormal(const QeGeVector3d& normal) override;
  void popModelTransform() override;

  // The plot style of what is drawn now from the draw context's table: by
  // colour index (type 1, palette colours only) or by name (type 2); a key
  // seen last time is not looked up again, and shaded modes keep what was
  // found. Anything else, or draw flag 0x80, takes the defaults.
  const QeGsPlotStyleData& plotStyle();
  // The same for traits other than the vectorizer's own (a replay's).
  const QeGsPlotStyleData& plotStyleOf(const QeGiSubEntityTraitsData& traits);
  // The plot style as drawn against the device's palette.
  QeGsPlotStyleData effectivePlotStyle();
  // The context's plot-style type as the view was bound: 0 none.
  std::int32_t plotStyleType() const { return m_plotStyleType; }
  // Replayed traits as their plot style draws them, in a 2D view of a
  // device with a palette while the context has a table: the style's
  // colour, its lineweight where it gives one, and no linetype of the
  // object's where the style has its own (the device lays that one).
  // False, with the traits untouched, where no plot style applies.
  bool applyPlotStyle(QeGiSubEntityTraitsData& traits, QeGsPlotStyleData& effective);

  // Replayed traits as the bound view's visual style draws them in a view
  // that is not 2D: faces hidden, or filled in the style's face colour
  // while their edges take the edge colour (fill in the second colour).
  // True, with `faces` the traits the faces are filled with, where those
  // differ from the traits'.
  bool applyVisualStyle(QeGiSubEntityTraitsData& traits, QeGiSubEntityTraitsData& faces) const;

  // A visual style the view's properties chose by id: a vectorizer over a
  // drawing hands the style itself to the view (setKind4Property); nothing
  // here reads styles.
  virtual void setViewVisualStyle(const QeOpaqueId& id) { (void)id; }

private:
  // The linetype of the traits as the redirector answers for it: none for
  // continuous ones, the parent's for ByBlock, the layer's for ByLayer.
  void decideLinetype(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits);
  void handOnModelToWorld();
  // Step 2 and 4 of a pass: the view's matrices and deviations to the
  // processor.
  void takeViewMatrices();
  void takeViewDeviations();
  QeGsPlotStyleData m_plotStyle;
  std::int32_t m_lastColorIndex = -1;
  std::int32_t m_plotStyleType = 0;
  QeOpaqueId m_lastPlotStyleName;
  mutable std::uint32_t m_dependencies = 0;
  mutable std::uint32_t m_layerLeftOut = 0;
  std::uint32_t m_scratch = 0;
  std::uint32_t m_renderModes = 3;
  QeGsViewImpl* m_view = nullptr;
  QeGiLinetypeRedirPtr m_redirector;
  bool m_decides = false;
  // The view's generation value as the pass began.
  double m_generation = 0.0;
  QeGiOwnedNode<QeGiConveyorEmbranchmentImpl> m_embranchment{kQeGiClassConveyorEmbranchment};
  bool m_throughLinetypes = false;
  // The bound view's visual style as the pass began.
  bool m_styled = false;
  QeGsVisualStyleLook m_look;
  // The vectorizer's own context while a pass draws with the view's.
  QeGiContext* m_ownContext = nullptr;
  bool m_contextTaken = false;
};
