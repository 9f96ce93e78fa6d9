#pragma once
// The vectorizer of the graphics system. It walks a view's drawables: a
// drawable of a model is drawn once into a metafile kept by its node (one
// for every view when the drawing asked nothing of the view, else one per
// view) and replayed from there; a container's entities in their drawing
// order; a drawable without a model is recorded and replayed at once.
// Replays skip what lies on layers frozen in the view, pass the linetype
// stage, and end in the geometry the device gives for the view.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/metafile/QeGiMetafiler.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGiIndirectEntityAccessor.h"
#include "graphics/gs/QeGsExtAccum.h"
#include "graphics/gs/QeGsMaterialCache.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsUpdateState.h"
#include "graphics/gs/QeGsViewImpl.h"

class QeGiSelectProc;
class QeGiSelectReactor;
class QeGsBackgroundOutput;
class QeGsBaseVectorizer;

// The metafiler of entity nodes: before each primitive it records the
// vectorizer's effective traits when they changed, and keeps the widest
// lineweight drawn.
class QeGsEntityMetafiler : public QeGiMetafilerImpl {
public:
  void bind(const QeGiConveyorContext& draw) { m_draw = &draw; }
  // Told of every change of material while recording.
  void setOwner(QeGsBaseVectorizer* owner) { m_owner = owner; }
  void start(QeGiGeometryMetafile* metafile);
  std::int32_t widestLineWeight() const { return m_widest; }
  // The infinite lines and rays drawn since the start.
  std::vector<QeGsEntityNode::Cached::Infinite>& infinite() { return m_infinite; }
  static bool sameTraits(const QeGiSubEntityTraitsData& a, const QeGiSubEntityTraitsData& b);
  // A record of the caller's after what is buffered; what follows records
  // its traits whole.
  void appendOwn(std::unique_ptr<QeGiGeometryMetafile::Record> record) {
    appendRecord(std::move(record));
    m_known = false;
  }

  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d* e,
                    std::int32_t marker) override;
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d* e) override;
  void meshProc(std::int32_t r, std::int32_t c, const QeGePoint3d* v, const QeGiEdgeData* e, const QeGiFaceData* f,
                const QeGiVertexData* vd) override;
  void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
                 const QeGiEdgeData* e, const QeGiFaceData* f, const QeGiVertexData* vd) override;
  void bezierShellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
                       const QeGiFaceData* f, const std::uint8_t* flags) override;
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* e) override;
  void circleProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d* e) override;
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t type,
                          const QeGeVector3d* e) override;
  void circularArcProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d& s, double sweep,
                       std::int32_t type, const QeGeVector3d* e) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t type,
                    const QeGeVector3d* e) override;
  void rasterImageProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t count, bool t,
                       double b, double c, double f) override;
  void metafileProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v, const QeGiMetafile* m,
                    bool a, bool b) override;
  // What the metafiler breaks into pieces itself (texts, shapes, NURBS
  // curves, polylines with bulges and widths) it breaks in the coordinates
  // it is given: such a recording is not replayed under another transform.
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                 std::uint32_t count) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) override;
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 std::int32_t number, const QeGiTextStyle& style, const QeGeVector3d* extrusion) override;
  bool brokeUp() const { return m_brokeUp; }
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { keepInfinite(a, b, false); }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { keepInfinite(a, b, true); }
  void xlineProc(const QeGePoint3d& a, const QeGeVector3d& d) override { keepInfinite(a, a + d, false); }
  void rayProc(const QeGePoint3d& a, const QeGeVector3d& d) override { keepInfinite(a, a + d, true); }

private:
  void watch();
  void keepInfinite(const QeGePoint3d& a, const QeGePoint3d& b, bool ray);
  std::vector<QeGsEntityNode::Cached::Infinite> m_infinite;
  const QeGiConveyorContext* m_draw = nullptr;
  QeGsBaseVectorizer* m_owner = nullptr;
  QeGiSubEntityTraitsData m_last;
  bool m_known = false;
  bool m_brokeUp = false;
  std::int32_t m_widest = 0;
};

// What a replay draws with: the traits the metafile's records set, resolved
// by the vectorizer that drew them, its fonts and text modes, and the
// entity being replayed.
class QeGsReplayContext : public QeGiConveyorContext {
public:
  explicit QeGsReplayContext(QeGiBaseVectorizer& vectorizer) : m_vectorizer(vectorizer) {}
  // That of the view a replay plays into.
  bool worldToDeviceMatrix(QeGeMatrix3d& matrix) const override;
  QeGiContext* giContext() const override;
  const QeGiSubEntityTraitsData& effectiveTraits() const override;
  std::uint32_t drawingFlags() const override;
  QeGiSubEntityTraits* traitsFace() const override { return &m_traits; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &m_traits.data(); }
  std::int32_t renderMode() const override;
  bool viewNormal(QeGeVector3d& normal) const override;
  QeGiViewport& viewport() const override { return m_vectorizer.viewport(); }
  QeGsView* gsView() const override { return m_vectorizer.gsView(); }
  double lineweightDisplayScale() const override { return m_vectorizer.lineweightDisplayScale(); }
  // Where the view's visual style fills faces in a colour of their own,
  // the colour the faces are filled with stands for it: the traits the
  // faces are then drawn with take the style's face colour.
  QeEntityColor secondaryColor() const override;
  bool quickTextMode() const override { return m_vectorizer.quickTextMode(); }
  bool textFillMode() const override { return m_vectorizer.textFillMode(); }
  void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                const QeGeVector3d& v, const char16_t* text, int length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) const override;
  void drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                 const QeGeVector3d& v, std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion) const override;

  // Plays a metafile into the destination; what lies on a layer the view
  // freezes, or on a layer that is off, is skipped (no view: nothing is).
  void play(const QeGiGeometryMetafile& metafile, QeGiConveyorGeometry& destination, const QeGsViewImpl* view);
  // The records from `first` up to `end` (null: to the last) of a metafile,
  // played as play() plays them, into the view of the play under way.
  void playRecords(const QeGiGeometryMetafile::Record* first, const QeGiGeometryMetafile::Record* end,
                   QeGiConveyorGeometry& destination);
  // A recording: its metafile, then its infinite lines and rays.
  void play(const QeGsEntityNode::Cached& recording, QeGiConveyorGeometry& destination, const QeGsViewImpl* view);
  // A block drawn once in its own coordinates, played where a reference
  // drew it: the matrix takes it to the coordinates of the metafile that
  // holds the record. Nested blocks multiply their matrices as the
  // references' transforms did, and one transform takes each level to
  // where the outermost metafile plays; the traits in force before are in
  // force after.
  void playShared(const QeGiGeometryMetafile& definition, const QeGeMatrix3d& matrix,
                  QeGiConveyorGeometry& destination);
  // While on, a play into a view measures it: what lies on layers that are
  // off is played too.
  void setPlaysOffLayers(bool on) { m_playsOffLayers = on; }
  bool playsOffLayers() const { return m_playsOffLayers; }
  // The entity replayed now (null id for a drawable without a model).
  const QeOpaqueId& currentId() const { return m_current; }
  bool currentHighlighted() const { return m_highlighted; }
  void setCurrent(const QeOpaqueId& id, bool highlighted) {
    m_current = id;
    m_highlighted = highlighted;
  }
  // Replays of a display draw with the plot styles this vectorizer
  // resolves (none: the traits as recorded).
  void setPlotStyler(QeGiBaseVectorizerImpl* styler) { m_styler = styler; }
  QeGiBaseVectorizerImpl* plotStyler() const { return m_styler; }
  // The plot style the current traits are drawn with (its fill and pen
  // data are the device's to use); null where none applies.
  const QeGsPlotStyleData* plotStyle() const {
    effectiveTraits();
    return m_styled ? &m_plotStyle : nullptr;
  }
  // What the vectorizer draws of its own (a viewport's border) is drawn
  // with these traits.
  void setOwnTraits(const QeGiSubEntityTraitsData& traits) {
    m_traits.data() = traits;
    m_traits.marker = 0;
  }

private:
  struct Traits : QeGiSubEntityTraitsForData {
    void setSelectionMarker(std::int32_t value) override {
      if (fromRecord) marker = value;
    }
    std::int32_t marker = 0;
    bool fromRecord = false;
  };
  QeGiBaseVectorizer& m_vectorizer;
  mutable Traits m_traits;
  mutable QeGiSubEntityTraitsData m_effective;
  QeGiBaseVectorizerImpl* m_styler = nullptr;
  mutable QeGsPlotStyleData m_plotStyle;
  mutable bool m_styled = false;
  mutable bool m_faceColored = false;
  mutable QeGiSubEntityTraitsData m_faces;
  QeOpaqueId m_current;
  bool m_highlighted = false;
  // Whether the play under way leaves out what lies on the layer.
  bool hidesLayer(const QeOpaqueId& layer);
  // The view of the play under way, and the shared blocks it is inside.
  const QeGsViewImpl* m_playView = nullptr;
  bool m_playsOffLayers = false;
  // The last layer asked whether it is off during the play, and the answer.
  QeDbStub* m_askedLayer = nullptr;
  bool m_asked = false;
  bool m_askedOff = false;
  struct Level {
    QeGeMatrix3d matrix;
    QeGiConveyorGeometry* destination;
  };
  std::vector<Level> m_levels;
};

// Where replayed geometry passes on its way to the device: the linetype
// stage. The default passes it through unchanged.
class QeGsLinetypeStage {
public:
  virtual ~QeGsLinetypeStage() = default;
  // The geometry replays go into, in front of `destination`.
  virtual QeGiConveyorGeometry& begin(QeGiConveyorGeometry& destination, QeGiConveyorContext& context,
                                      const QeGsViewImpl& view) {
    (void)context;
    (void)view;
    return destination;
  }
  virtual void end() {}
};

class QeGsBaseVectorizer : public QeGiBaseVectorizerImpl,
                           public QeGsStateVectorizer,
                           public QeGsMaterialUser,
                           public QeGsLayerTraitsReader,
                           public QeGsNodeUpdater {
public:
  // Vectorizer flag while a drawable is drawn as its section geometry.
  static constexpr std::uint32_t kDrawFlagSection = 0x800000;

  QeGsBaseVectorizer();
  ~QeGsBaseVectorizer() override;

  // Vectorizer flags of this class.
  enum GsFlags : std::uint32_t {
    // The pass runs to its end whatever the context or a pick answers.
    kNeverAbort = 0x800,
    // A reactor told the pick under way to stop.
    kSelectionStopped = 0x2000,
    // The next record played starts from the default traits.
    kResetRecordTraits = 0x20000,
    // A section's faded part is being drawn.
    kFadedPass = 0x400000,
    // The view's extents are being measured.
    kMeasuringExtents = 0x4000,
    // A container's extents are being taken from its entities.
    kExtentsFromEntities = 0x80000,
    // The current selection marker is one of the selection markers given.
    kMarkerSelected = 0x400,
  };
  // What a node's graphics are recorded with: the view's cached deviations,
  // and what lies on layers that are off (replays leave it out while the
  // layer is off; extents count it).
  static constexpr std::uint32_t kNodeRecording = std::uint32_t{kCachedDeviations} | std::uint32_t{kDrawOffLayers};

  // An update that another thread of it stopped stops here too. Otherwise,
  // unless kNeverAbort: while a pick draws, the drawable whose selection is
  // settled stops, and every drawable once a reactor said stop (the
  // context is not asked); outside a pick the context's answer.
  bool regenAbort() const override;

  // Binds the view; the replace mark of the recorded pairs and the held
  // value start over.
  void setView(QeGsViewImpl* view);

  // The markers of the sub-entities singled out (none by default): while
  // the current marker is one of them, kMarkerSelected is on and the
  // traits are resolved again each time it turns.
  void setSelectionMarkers(std::set<std::int32_t> markers) { m_selectionMarkers = std::move(markers); }
  const std::set<std::int32_t>& selectionMarkers() const { return m_selectionMarkers; }
  void setSelectionMarker(std::int32_t marker) override;
  // A device that draws thickness follows the markers only as they are set.
  const QeGiSubEntityTraitsData& effectiveTraits() const override;

  // ---- Extension points for vectorizers built on this one. This one
  // records no geometry of its own, does nothing in the hooks and gives the
  // answers below.
  // Geometry a derived vectorizer recorded for what was just drawn.
  virtual QeRxObjectPtr recordedGeometry() { return QeRxObjectPtr(); }
  // Clears the replace mark of the recorded pairs.
  virtual void resetStateFlag(QeRxObject* recorded);
  virtual void vectorizerHook1(QeRxObject* recorded) { (void)recorded; }
  virtual void vectorizerHook2(QeRxObject* argument) { (void)argument; }
  virtual void vectorizerHook3() {}
  virtual bool vectorizerQuery1() const { return false; }
  virtual void vectorizerHook4() {}
  virtual void vectorizerHook5(QeRxObject* argument) { (void)argument; }
  virtual void vectorizerHook6() {}
  virtual void vectorizerHook7() {}
  void forwardHook(QeRxObject* argument) { vectorizerHook5(argument); }
  virtual void vectorizerHook8() {}
  virtual void vectorizerHook9() {}
  virtual bool vectorizerQuery2() const { return true; }
  // True: nodes are regenerated and picked under a model-to-eye transform
  // of the derived vectorizer's.
  virtual bool vectorizerQuery3() const { return false; }
  // The output of a vectorizer a derived one draws through beside this
  // one (none here): what reaches it while an update measures without
  // regenerating counts in the extents measured.
  virtual QeGiConveyorOutput* secondaryOutput() { return nullptr; }
  // Where the drawn geometry leaves: the base's output connector here.
  virtual QeGiConveyorOutput& outputGeometry() { return output(); }
  // Gives back the modelling matrix vectorizerQuery4 saved.
  virtual void vectorizerHook10(const QeGeMatrix3d& saved) { (void)saved; }
  virtual void vectorizerQuery4(QeGeMatrix3d& modelling) { modelling.setToIdentity(); }
  // The embranchment the drawn geometry leaves through: its first and
  // second outputs, and where what it passes on stands in the world.
  QeGiConveyorOutput& forwardedOp1() { return drawnOutput(); }
  QeGiConveyorOutput& forwardedOp2() { return secondOutput(); }
  void forwardedOp3(const QeGeMatrix3d& modelToWorld);
  const QeGeMatrix3d& forwardedOp4() const;

  // Runs vectorizerHook2 with the argument while the value is held; the
  // value held before is back afterwards, also when the hook raises.
  void callWithValue(std::uint32_t value, QeRxObject* argument);
  std::uint32_t heldValue() const { return m_heldValue; }

  // The layer node of the model, remembered for the next look-up of the
  // same layer while the model has erased or invalidated nothing; null
  // for a null layer.
  QeGsLayerNode* cachedNodeRecord(const QeOpaqueId& layer, QeGsBaseModel& model);

  // While a model is drawn, each change of traits records which layer
  // node the traits draw with and what a derived vectorizer recorded for
  // them (recordedGeometry). A pair whose record already has its object is
  // kept and a new one follows, unless the replace mark is set: then the
  // last pair is taken again.
  struct RecordedPair {
    QeGsLayerNode* record = nullptr;
    QeRxObjectPtr recorded;
  };
  void recordPair(const QeGiSubEntityTraitsData& traits);
  const std::vector<RecordedPair>& recordedPairs() const { return m_pairs; }
  void setReplaceNextPair(bool on) { m_replacePair = on; }
  bool replacesNextPair() const { return m_replacePair; }

  // What an update plays of an entity node's recording, record by record.
  struct NodeRecord {
    enum Flags : std::uint32_t {
      // The traits are applied when this record and the previous follow
      // each other and the first of them has this bit.
      kAppliesAcross = 0x2,
      kDefaultTraits = 0x4,
      kFillPlane = 0x8,
    };
    std::shared_ptr<const QeGiSubEntityTraitsData> traits;
    std::uint32_t flags = 0;
    QeGeVector3d fillPlane;
    // The drawable the record stands for (may be null) and its kind.
    QeGiDrawableDesc* descriptor = nullptr;
    std::int32_t kind = 0;
    const NodeRecord* next = nullptr;
  };
  // Before a record is played: the traits start over where the record or
  // the vectorizer asks, are applied where forced or where the records
  // follow each other, and the record's drawable becomes the current one.
  void beginNodeRecord(const NodeRecord& record, const NodeRecord* previous);
  const NodeRecord* currentNodeRecord() const { return m_nodeRecord; }
  std::int32_t recordKind() const { return m_recordKind; }
  // Every record applies its traits, not only those that follow each other.
  void setForceRecordTraits(bool on) { m_forceRecordTraits = on; }
  // Sets every trait of the data through the traits face, with the fill
  // plane's normal or none.
  static void applyTraitsRecord(QeGiSubEntityTraits& traits, const QeGiSubEntityTraitsData& data,
                                const QeGeVector3d* fillPlane);
  // In a section's faded part: records of kinds 5, 9, 13, ... take the
  // first fade transparency, kinds 6, 10, 14, ... the second. A pick under
  // way then flushes its selection node.
  void applyRecordFade(QeRxObject* unused = nullptr);
  void setFadeTransparencies(std::uint32_t first, std::uint32_t second) {
    m_fades[0] = first;
    m_fades[1] = second;
  }
  std::uint32_t fadeTransparency(int which) const { return m_fades[which & 1]; }

  // A block path's model-to-world transform: each reference's coordinate
  // system, from the innermost reference outwards.
  struct BlockPathEntry {
    QeGePoint3d origin;
    QeGeVector3d xAxis{1, 0, 0};
    QeGeVector3d yAxis{0, 1, 0};
    QeGeVector3d zAxis{0, 0, 1};
  };
  static QeGeMatrix3d pathTransform(const std::vector<BlockPathEntry>& innermostFirst);

  // Brings the recordings of every drawable of the view up to date and
  // sends them to the device's geometry for the view; the view is valid
  // afterwards and knows the extents of what it shows.
  void display(QeGsViewImpl& view);
  // The recordings only, and the view's extents (regenerate). Without
  // regenerating, the extents alone: each drawable is measured by drawing
  // it, except a container whose measure went out of date where a derived
  // vectorizer asks (vectorizerQuery3): that one takes its extents from
  // what its entities keep, drawing again only those whose extents hang on
  // the view (infinite lines). What a derived vectorizer recorded of a
  // drawable measured by drawing it waits in its entry (pendingGeometry).
  void update(QeGsViewImpl& view, bool regenerate = true);
  // The kind of rendering what is drawn now takes: a walk sets it where it
  // changes, to the model's (QeGsBaseModel::renderType) for a drawable of a
  // model, else the device's default.
  virtual void setRenderType(std::int32_t type) { m_renderType = type; }
  std::int32_t renderType() const { return m_renderType; }
  // The view as a whole: what it shows, then its border (display draws the
  // border last).
  void drawView(QeGsViewImpl& view) {
    vectorizerHook3();
    display(view);
  }
  // False while an extents pass runs, or when a model the view shows keeps
  // no current record for the view's index.
  bool modelsValidForView(const QeGsViewImpl& view) const;
  // The bound view takes the visual style by id and its visual-style
  // properties apply it; nothing without a bound view.
  void setVisualStyleById(const QeOpaqueId& id);
  // The view's extents measured by an update that does not regenerate,
  // layers that are off included, in eye coordinates; false when the view
  // shows nothing or only a point.
  bool computeViewExtents(QeGsViewImpl& view, QeGeExtents3d& eyeExtents);
  // The entities drawn within the device box from `first` to `second`
  // (one point: the pixel at it), in drawing order, each once.
  std::vector<QeOpaqueId> select(QeGsViewImpl& view, const QeGePoint2d& first, const QeGePoint2d* second = nullptr);
  // What the device points select in the mode (QeGiSelectProc::Mode; one
  // point stands for the pixel box at it), told to the reactor. The
  // entities of a container are those its spatial index finds near the
  // points; each is tested by the selection node, which is told the end of
  // each entity and, last, the end of the selection. eQeInvalidInput
  // without points.
  void select(QeGsViewImpl& view, const QeGePoint2d* points, int count, std::int32_t mode,
              QeGiSelectReactor& reactor);
  // Entities tested by selections of this vectorizer.
  std::size_t selectionTests() const { return m_selectionTests; }

  // Drawings made by this vectorizer (recordings, not replays).
  std::size_t recordings() const { return m_recordings; }
  // Which of the device's update passes the vectorizer runs (0 outside one).
  std::int32_t passNumber() const { return m_passNumber; }
  void setPassNumber(std::int32_t number) { m_passNumber = number; }
  void setLinetypeStage(QeGsLinetypeStage* stage) { m_linetypes = stage ? stage : &m_noLinetypes; }
  QeGsReplayContext& replayContext() { return m_replay; }

  // An error raised while a drawable drew: the drawing goes on with the
  // next. The drawing side tells the user; here it is only counted.
  virtual void reportDrawError(const QeOpaqueId& id, const QeString& message);
  std::size_t drawErrors() const { return m_drawErrors; }

  // The view's properties drawn or applied for the kinds among the flags
  // (QeGsProperties kinds) into the output; false when the bound view has
  // none.
  bool updateProperties(QeGsBackgroundOutput* output, std::uint32_t flags);
  // Before its drawables a display brings the view's properties up to date
  // with their drawable, applies the visual style and draws the background:
  // into the device when it takes backgrounds, else into the geometry.
  void drawViewProperties(QeGsViewImpl& view, QeGiConveyorGeometry* geometry);

  // The view's border, when visible, over what the view shows: a closed
  // outline per contour of its clip region, else around its rectangle.
  void drawViewportBorder(QeGsViewImpl& view, QeGiConveyorGeometry& destination);
  // With plot styles in use the border's width is a plot-style lineweight
  // at a hundredth of the view's scale, else entry 0 of its table.
  void setPlotStyleInUse(bool on) { m_plotStyles = on; }
  bool plotStyleInUse() const { return m_plotStyles || plotStyleType() != 0; }

  // While a live section is set, sectionable drawables are drawn as the
  // geometry the accessor makes of them (cut faces, the faded part, the
  // rest), else as themselves.
  void setLiveSection(const QeRxObject* section, const QeGiIndirectEntityAccessor* accessor) {
    m_liveSection = section;
    m_accessor = accessor;
  }
  const QeRxObject* liveSection() const { return m_liveSection; }
  // A pass starts as the base's does; a Gi context that answers extraFlagA
  // then is asked again before each drawable, which draws only when it
  // answers yes.
  void beginViewVectorization();
  bool drawGeometryOf(std::uint32_t drawableFlags, const QeGiDrawable* drawable) override;
  std::uint32_t setAttributesOf(const QeGiDrawable* drawable) override;
  void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) override;
  // The references of a block that resolve its traits alike share one
  // recording of it, kept by the block's node, from the second reference
  // on (on by default).
  void setShareBlocks(bool on) { m_shareBlocks = on; }
  // Blocks recorded once for sharing, and references drawn through them.
  std::size_t sharedBlocks() const { return m_sharedBlocks; }
  std::size_t sharedDrawings() const { return m_sharedDrawings; }

  // Modelling transforms and clip boundaries are logged while recording is
  // on, then applied.
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void popModelTransform() override;
  void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override;
  void popClipBoundary() override;
  const QeGsNestingLog* nestingLog() const { return m_log.get(); }
  QeGsUpdateState* currentUpdateState() const { return m_updateState; }

  // QeGsStateVectorizer
  QeGiWorldGeometry& stateGeometry() override { return *this; }
  void setRecordTransforms(bool on) override;
  bool recordsTransforms() const override { return (flags() & kRecordTransforms) != 0; }
  std::unique_ptr<QeGsNestingLog> takeNestingLog() override { return std::move(m_log); }
  void setNestingLog(std::unique_ptr<QeGsNestingLog> log) override { m_log = std::move(log); }
  void captureInto(QeGsUpdateState& state) override;
  void restoreFrom(const QeGsUpdateState& state) override;
  void setCurrentUpdateState(QeGsUpdateState* state) override { m_updateState = state; }
  std::uint32_t stateMarkers() const override;
  void setStateMarkers(std::uint32_t markers) override { m_markers = markers; }
  void setCurrentIndirectObject(std::shared_ptr<const QeGiDrawable> object, bool withAccessor) override;
  // What the update running now stands for, and the accessor taken with it.
  const QeGiDrawable* currentIndirectObject() const { return m_indirectObject.get(); }
  const QeGiIndirectEntityAccessor* currentIndirectAccessor() const { return m_indirectAccessor; }
  // The drawing whose accessor names the object an update stands for;
  // the base knows no drawing.
  virtual QeRxObject* updateDrawing() const { return nullptr; }

  // The material drawn with, from the model's material cache.
  void useMaterial(const QeOpaqueId& material);
  // Kept in the material cache the conveyor reads.
  const QeOpaqueId& materialTraitsId() const override { return materialCache().loaded(); }
  void setMaterialTraits(const QeOpaqueId& id, const QeGiMaterialTraitsData& traits) override {
    setCurrentMaterialTraits(id, traits, id.isNull());
  }
  const QeGiMaterialTraitsData& materialTraits() const { return materialCache().data(); }
  const QeGsViewImpl* materialView() const override { return view(); }
  // The model whose drawable is being recorded, else null.
  QeGsBaseModel* currentModel() const { return m_currentModel; }

  // Layers are read through the layer nodes of the model being drawn (one
  // reading per model, per view where a viewport draws the layer
  // differently); without a model straight from the layer.
  bool readLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data) override;
  // QeGsLayerTraitsReader: the base knows no drawing and reads nothing.
  using QeGiBaseVectorizer::layerTraits;
  bool layerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data, bool& sameInEveryViewport) override;
  // On top of what layerTraits gave.
  bool layerTraitsInViewport(const QeOpaqueId& layer, QeGiLayerTraitsData& data) override;

  // QeGsNodeUpdater, for the bound view: a display or update brings each
  // drawable's node up to date through an update state of its own manager
  // (the views showing it) before it is shown or measured.
  std::int32_t updatedViewIndex() const override { return view() ? view()->viewIndex() : -1; }
  const QeGsEntityNode::Cached* recordingFor(QeGsEntityNode& node) override;

private:
  // kMarkerSelected follows whether the marker is among the selection markers.
  void followSelectionMarkers(std::int32_t marker);
  std::set<std::int32_t> m_selectionMarkers;
  class Walker;
  // The node-extents accumulator while in use; one of its own for a
  // measure within another.
  class NodeExtents;
  // The rendering type of the model's graphics (without a model, the
  // device's default), told where it changes.
  void applyRenderType(const QeGsViewImpl& view, const QeGsBaseModel* model);
  // Each entity the view shows, with its recording made where missing.
  void walk(QeGsViewImpl& view, Walker& walker);
  // update without regenerating, into the accumulator.
  void measureView(QeGsViewImpl& view, QeGsExtAccum& accum);
  // A drawable drawn for its extents alone, added to the accumulator, and
  // those extents.
  QeGeExtents3d measureDrawable(const QeGiDrawable& drawable, const QeOpaqueId& id, double deviation,
                                QeGsExtAccum& accum);
  // What a derived vectorizer recorded while the entry was measured (to
  // the extents drawn) waits in the entry for the next display.
  void keepRecorded(QeGsViewImpl& view, const QeGsViewDrawableEntry& entry, const QeGeExtents3d& drawn);
  // The container's extents for the view taken again from its entities.
  void measureFromEntities(QeGsViewImpl& view, QeGsContainerNode& container, QeGsExtAccum& accum);
  // The node brought up to date for the bound view through an update
  // state; the walker learns the extents gathered.
  void updateNode(QeGsBaseModel& model, QeGsNode& node, Walker& walker);
  const QeGsEntityNode::Cached* recordingOf(QeGsBaseModel& model, QeGsEntityNode& node, QeGsViewImpl& view);
  // The view a node's extents are measured in: one that draws the
  // graphics as such (regeneration types 2 to 4); null where it draws
  // boxes, and infinite lines then measure nothing.
  static const QeGsViewImpl* nodeExtentsView(const QeGsViewImpl& view);
  // The view's own copy of a shared recording without its frozen layers,
  // where the update calls for one; else null.
  const QeGsEntityNode::Cached* refreshShared(QeGsBaseModel& model, QeGsEntityNode& node,
                                              const QeGsEntityNode::Cached& shared, QeGsViewImpl& view);
  // A block drawn by a reference while an entity is recorded: played
  // from the shared recording where one serves (made when missing); false
  // leaves it to be drawn as it is.
  bool drawShared(std::uint32_t drawableFlags, const QeGiDrawable& block);
  // Draws the drawable whole at the deviation given, undoing what it left
  // pushed; false, with the error's message, when it raised.
  bool drawOnce(const QeGiDrawable& drawable, double deviation, QeString& failure);
  // A drawable that raised is reported and the pass goes on.
  void drawFailed(const QeOpaqueId& id, const QeString& failure);
  // Draws into a new metafile; false when nothing could be drawn. Measured
  // in the view given, infinite lines count as far as the view shows them.
  bool record(const QeGiDrawable& drawable, const QeOpaqueId& id, double deviation, QeGsEntityNode::Cached& made,
              const QeGsViewImpl* measuredIn = nullptr);
  double pixelDeviation(const QeGsViewImpl& view) const;
  void noteSelectionStop(QeGiDrawableDesc* desc);

  QeStaticRxObject<QeGsEntityMetafiler> m_metafiler;
  // The metafiler recording now: the entity's, or a shared block's.
  QeGsEntityMetafiler* m_recording = &m_metafiler;
  double m_recordDeviation = 0.01;
  // Made through their class on first use: the node's extents of a
  // recording, the view's of an update.
  QeSmartPtr<QeGsExtAccum> m_nodeExtents;
  bool m_nodeExtentsBusy = false;
  QeSmartPtr<QeGsExtAccum> m_viewExtents;
  // The modelling transforms in force, as pushed.
  std::vector<QeGeMatrix3d> m_pushedMatrices;
  bool m_shareBlocks = true;
  std::size_t m_sharedBlocks = 0;
  std::size_t m_sharedDrawings = 0;
  // Nesting of drawables being drawn; the flags of the last drawable met
  // directly inside the block being recorded for sharing.
  int m_depth = 0;
  int m_watchDepth = -1;
  bool m_childMet = false;
  bool m_childKnown = false;
  std::uint32_t m_childFlags = 0;
  // What "by block" resolves against now, seen as traits are resolved.
  const QeGiSubEntityTraitsData* m_seenParent = nullptr;
  QeGsReplayContext m_replay;
  QeGsLinetypeStage m_noLinetypes;
  QeGsLinetypeStage* m_linetypes = &m_noLinetypes;
  std::size_t m_recordings = 0;
  std::int32_t m_passNumber = 0;
  std::size_t m_selectionTests = 0;
  std::size_t m_drawErrors = 0;
  bool m_plotStyles = false;
  // The context said stop during the last walk: the view stays invalid.
  bool m_aborted = false;
  // The selection node of the pick under way.
  QeGiSelectProc* m_selectionNode = nullptr;
  const QeRxObject* m_liveSection = nullptr;
  const QeGiIndirectEntityAccessor* m_accessor = nullptr;
  bool m_sectionDrawing = false;
  bool m_askContextPerDrawable = false;
  std::int32_t m_renderType = 0;
  std::unique_ptr<QeGsNestingLog> m_log;
  QeGsUpdateState* m_updateState = nullptr;
  std::uint32_t m_heldValue = 0;
  bool m_replacePair = false;
  std::vector<RecordedPair> m_pairs;
  QeGsBaseModel* m_cachedModel = nullptr;
  QeOpaqueId m_cachedLayer;
  std::uint64_t m_cachedGeneration = 0;
  QeGsLayerNode* m_cachedNode = nullptr;
  const NodeRecord* m_nodeRecord = nullptr;
  std::int32_t m_recordKind = 0;
  bool m_forceRecordTraits = false;
  std::uint32_t m_fades[2] = {0, 0};
  std::uint32_t m_markers = 0;
  std::shared_ptr<const QeGiDrawable> m_indirectObject;
  const QeGiIndirectEntityAccessor* m_indirectAccessor = nullptr;
  // The traits of the state the vectorizer stands on.
  QeGsUpdateState::Traits m_stateTraits;
  QeGsBaseModel* m_currentModel = nullptr;
  // The model of the view's drawable being walked.
  QeGsBaseModel* m_walkModel = nullptr;
};

// A view that updates itself through a vectorizer its device lends.
class QeGsVectorizeView : public QeGsViewImpl {
public:
  // The stored context, else that of a vectorizer borrowed for a pass
  // other than an update and given back at once (it is not kept).
  QeGiContext* userGiContext();
  // The linetyper the view's vectorizer lays linetypes with; null here.
  virtual QeGiLinetyper* linetyper() { return nullptr; }
  // A pass (update, selection, extents) borrows a vectorizer and gives it
  // back when it ends; here the device lends a new one for each pass.
  // Null: no pass.
  virtual QeGsBaseVectorizer* getVectorizer(bool forUpdate);
  virtual void releaseVectorizer(QeGsBaseVectorizer* vectorizer);
  // How many vectorizers may draw the view at once: one, on one thread.
  virtual int concurrencyLevel() const { return 1; }

  // Displays when invalid; false when the device lends no vectorizer.
  bool update();
  // Displays whether valid or not.
  bool redraw();
  void selectWithPoints(const QeGePoint2d* points, int count, QeGiSelectReactor& reactor,
                        std::int32_t mode) override;
  // An extents pass through a vectorizer the device lends; a device that
  // had nothing to draw before it has nothing after it.
  bool collectExtents(QeGeExtents3d& extents) override;

protected:
  // Whether the view has a device that lets it draw.
  virtual bool drawsOnItsDevice() const;

private:
  class Lease;
  std::unique_ptr<QeGsBaseVectorizer> m_lent;
};

// A view that is its own vectorizer: every pass borrows the view itself,
// and what the vectorizer keeps stays from pass to pass. Any device shows it.
class QeGsBaseViewVectorizer : public QeGsVectorizeView, public QeGsBaseVectorizer {
public:
  QeGsBaseViewVectorizer() { QeGsBaseVectorizer::setView(this); }
  QeGsBaseVectorizer* getVectorizer(bool) override { return this; }
  void releaseVectorizer(QeGsBaseVectorizer*) override {}
  int concurrencyLevel() const override { return 1; }
  // The one its linetype redirector uses now.
  QeGiLinetyper* linetyper() override;
  using QeGsVectorizeView::update;
  using QeGsVectorizeView::select;
  using QeGsVectorizeView::userGiContext;

protected:
  bool drawsOnItsDevice() const override { return QeGsVectorizeView::device() != nullptr; }
};

// What the class "QeGsViewImpl" makes: a new view that is its own
// vectorizer, held once by the answer.
class QeGsViewVectorizerObject : public QeGsBaseViewVectorizer, public QeRxObject {
public:
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
};
QeRxObjectPtr qegsNewViewVectorizer();

// The part of an infinite line through two points (a ray from the first)
// that a view shows: between its front and back clips where they are on,
// and within its rectangle on the device, or in perspective in front of
// the camera and within the pyramid of its field. A perspective view may
// show a line running off without end: then `unbounded` (when given) is
// set and the answer is a ray from the first point through the second.
// False when nothing is shown.
bool qegsInfiniteLineInView(const QeGsViewImpl& view, const QeGePoint3d& base, const QeGePoint3d& through, bool ray,
                            QeGePoint3d shown[2], bool* unbounded = nullptr);

// Whether a recording draws anything on one of the layers (ascending by
// stub), in itself or in the blocks it plays.
bool qegsDrawsOnLayers(const QeGsEntityNode::Cached& recording, const std::vector<QeOpaqueId>& sortedLayers);

// A device whose views are vectorize views, displayed by a vectorizer made
// for each update.
class QeGsVectorizeDevice : public QeGsBaseVectorizeDevice {
public:
  // The graphics-system module runs while a device of it exists.
  QeGsVectorizeDevice();
  ~QeGsVectorizeDevice() override;
  // The vectorizer a view's update uses; the base one knows no drawing.
  virtual std::unique_ptr<QeGsBaseVectorizer> newVectorizer() { return std::make_unique<QeGsBaseVectorizer>(); }
  // Every visible view that is invalid is displayed, in drawing order.
  void update() override;

protected:
  std::unique_ptr<QeGsViewImpl> newView() override { return std::make_unique<QeGsVectorizeView>(); }
};
