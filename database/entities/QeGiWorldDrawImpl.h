#pragma once
// World draws of the database side: the drawing context over a database,
// the traits a draw holds, a world draw that routes every primitive to one
// overridable receiver and the model-transform stack (QeGiTransformed).
// Entities measure themselves with the graphics side's fast extents
// calculator.

#include <cstdint>
#include <memory>
#include <vector>

#include "database/core/QeDbDatabaseReactor.h"
#include "database/entities/QeDbEntity.h"
#include "fonts/QeGiDefaultContext.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiFastExtCalc.h"
#include "graphics/gi/QeGiNullGeometry.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiTransformed.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/plot/QeGiPlotStyleData.h"

class QeDbDatabase;
class QeGiContextualColorsImpl;
class QeGiPlotStyleTable;
class QeStreamBuf;
class QeGsViewImpl;
struct QeGsViewInfo;

// The drawing context over one database: settings from its header and from
// the host's variables, drawables by id, plot styles. Text is measured with
// the fonts of the style (the default context's). The database's goodbye
// unbinds it, so a context never outlives its database's address.
class QeGiContextForDbDatabase : public QeGiDefaultContext {
public:
  enum Flags : std::uint32_t {
    kContextFlag1 = 0x1,
    kTextDrawFlag80 = 0x4,
    kDraftTextQuality = 0x10,
    kReactorAttached = 0x20,
    kContextualColors = 0x40,
    kFillBoundaryOutline = 0x100,
    kFillBoundaryShell = 0x200,
  };
  QeGiContextForDbDatabase();
  ~QeGiContextForDbDatabase() override;
  QeGiContextForDbDatabase(const QeGiContextForDbDatabase&) = delete;
  QeGiContextForDbDatabase& operator=(const QeGiContextForDbDatabase&) = delete;

  // With `attachReactor` the context hears the database's goodbye; text
  // measured on the stack needs none.
  void setDatabase(QeDbDatabase* database, bool attachReactor = false);
  QeDbDatabase* database() const override { return m_database; }
  bool isPlotGeneration() const override { return (m_flags & kContextFlag1) != 0; }
  QeOpaqueId materialQuery(std::uint64_t handle) const override;
  void setPlotGeneration(bool on) { setContextFlag1(on); }
  std::uint32_t flags() const { return m_flags; }

  // ---- settings
  std::int32_t defaultLineWeight() const override;            // host LWDEFAULT
  double commonLineTypeScale() const override;                // LTSCALE
  bool fillTrueTypeText() const override;                     // host TEXTFILL
  std::uint32_t numberOfIsolines() const override;            // ISOLINES, 4 without a database
  bool quickTextMode() const override;                        // QTEXTMODE
  std::int32_t textQuality() const override;                  // TEXTQLTY, 50 without a database
  std::int32_t imageQuality() const override;                 // 0 draft, else 1
  std::int32_t xrefFadePercent() const override;              // host XFADECTL
  bool draftTextQuality() const override { return (m_flags & kDraftTextQuality) != 0; }
  bool textDrawFlag80() const override { return (m_flags & kTextDrawFlag80) != 0; }
  bool contextFlag1() const override { return (m_flags & kContextFlag1) != 0; }
  void setContextFlag1(bool on) override {
    m_flags = on ? (m_flags | kContextFlag1) : (m_flags & ~kContextFlag1);
  }
  // How fills draw their boundaries instead of their faces: 0 not at all,
  // 1 the outline alone, 2 the outline and the fill.
  int fillBoundaryMode() const {
    return (m_flags & kFillBoundaryOutline) ? 1 : (m_flags & kFillBoundaryShell) ? 2 : 0;
  }
  void setFillBoundaryMode(int mode) {
    m_flags &= ~(kFillBoundaryOutline | kFillBoundaryShell);
    if (mode == 1) m_flags |= kFillBoundaryOutline;
    if (mode == 2) m_flags |= kFillBoundaryShell;
  }
  void* commonDataPtr() const override { return m_commonData; }
  void setCommonDataPtr(void* data) override { m_commonData = data; }
  // The viewport's circle sides (100 when the id opens nothing).
  std::uint16_t viewportPercent(const QeOpaqueId& viewportId) const override;
  void setFlag(std::uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }

  // ---- contextual colours (flag kContextualColors) The view information of a
  // viewport: its id, and with contextual colours a new set of them
  // (eQeNotInitializedYet when their class is not registered).
  void fillViewInfo(const QeDbObjectId& viewportId, QeGsViewInfo& info) const;
  // The kind of view the view is (1 enclosing, 0 plain 2D, 3 perspective,
  // else 2) becomes its colours' scheme when it changed.
  void updateContextualColors(QeGsViewImpl* view) const;
  // A set of colours took another scheme: by default it fills itself from
  // the scheme.
  virtual void contextualColorsChanged(QeGiContextualColorsImpl& colors) const;

  // ---- plot styles, from the table the plot-style services read (none
  // without them: type 0 and the default data).
  // Keeps the table the stream holds, when the services are installed and
  // read one.
  void loadPlotStyleTable(QeStreamBuf& stream);
  // 0 without a table, else 1 colour-dependent (PSTYLEMODE on), 2 named.
  std::int32_t plotStyleType() const override;
  // The entry of colour index c is the table's entry c - 1.
  void plotStyleByIndex(std::int32_t colorIndex, QeGiPlotStyleData& data) const override;
  // The entry of the name the drawing's plot-style names give the id.
  void plotStyleByName(const QeOpaqueId& nameId, QeGiPlotStyleData& data) const override;
  static void defaultPlotStyleData(QeGiPlotStyleData& data) { data = QeGiPlotStyleData(); }
  // The data's lineweight from a table entry's 1-based index into the
  // table's lineweights; an index out of the table takes the object's.
  static double plotStyleLineweight(std::int32_t entryLineweight, const std::vector<double>& tableLineweights);

  // ---- drawables
  // The object opened for read, as a drawable (a layer tells its traits as
  // the layer of what is drawn); null when it cannot be opened, is erased
  // or draws nothing.
  QeGiDrawablePtr openDrawable(const QeOpaqueId& id) const override;
  // The id the handle tree holds for the handle; no stub is made.
  QeOpaqueId drawableIdOfHandle(std::uint64_t handle) const override;

private:
  // Hears the database's goodbye for the context; made the first time a
  // reactor is asked for, so that contexts built to measure text cost
  // nothing more.
  struct DatabaseHolder : QeDbDatabaseReactor {
    explicit DatabaseHolder(QeGiContextForDbDatabase& context) : owner(context) {}
    // Lives inside the context, never counted.
    void addRef() override {}
    void release() override {}
    void goodbye(const QeDbDatabase* db) override {
      if (db == owner.m_database) owner.m_database = nullptr;
    }
    QeGiContextForDbDatabase& owner;
  };
  // A host variable by name (kept by the host, not the drawing).
  std::int32_t hostValue(const char16_t* name, std::int32_t fallback) const;

  std::uint32_t m_flags = 0;
  QeDbDatabase* m_database = nullptr;
  std::unique_ptr<DatabaseHolder> m_holder;
  void* m_commonData = nullptr;
  std::shared_ptr<const QeGiPlotStyleTable> m_plotStyleTable;
};

// The traits as a draw holds them.
struct QeGiTraitsData {
  QeDbObjectId layer;
  QeDbObjectId linetype;
  QeDbObjectId material;
  QeDbObjectId plotStyleId;
  QeEntityColor color{0xC0000000u};
  std::int16_t lineWeight = -1;
  double linetypeScale = 1.0;
  double thickness = 0.0;
  std::uint32_t transparency = 0;
  std::uint8_t plotStyleType = 0;
  std::uint32_t shadowFlags = 0;
  std::int32_t selectionMarker = 0;
  std::int32_t fillType = kQeGiFillNever;
  std::uint32_t drawFlags = 0;
  bool hasMapper = false;
  QeGiMapper mapper;
  QeDbObjectId visualStyle;
  // Low byte the selection flags, 0x100 selection geometry, 0x200 sectionable.
  std::uint16_t selectionWord = 0;
};

class QeGiWorldDrawImpl;

// Keeps what the drawable sets; every setter counts a generation so that a
// receiver sees whether anything changed since it last looked.
class QeGiTraitsRecorder : public QeGiDrawableTraits {
public:
  std::uint32_t setupFlags() const override { return setup; }
  void setColor(std::uint16_t index) override;
  void setLayer(const QeOpaqueId& id) override { data.layer = id; ++generation; }
  void setTrueColor(const QeEntityColor& color) override { data.color = color; ++generation; }
  void setLineType(const QeOpaqueId& id) override { data.linetype = id; ++generation; }
  void setMaterial(const QeOpaqueId& id) override { data.material = id; ++generation; }
  void setMapper(const QeGiMapper* mapper) override;
  void setShadowFlags(std::uint32_t flags) override { data.shadowFlags = flags; ++generation; }
  void setLineWeight(std::int16_t weight) override { data.lineWeight = weight; ++generation; }
  void setLineTypeScale(double scale) override { data.linetypeScale = scale; ++generation; }
  void setThickness(double thickness) override { data.thickness = thickness; ++generation; }
  void setTransparency(std::uint32_t value) override { data.transparency = value; ++generation; }
  void setPlotStyleName(std::uint8_t type, const QeOpaqueId& id) override {
    data.plotStyleType = type;
    data.plotStyleId = id;
    ++generation;
  }
  void setSelectionMarker(std::int32_t marker) override;
  void setFillType(std::int32_t type) override { data.fillType = type; ++generation; }
  void setDrawFlags(std::uint32_t flags) override { data.drawFlags = flags; ++generation; }
  // No receiver writes these: kept to be read back, counting no generation.
  void setVisualStyle(const QeOpaqueId& id) override { data.visualStyle = id; }
  void setSelectionGeom(bool on) override { setSelectionBit(0x100, on); }
  void setSectionable(bool on) override { setSelectionBit(0x200, on); }
  void setSelectionFlags(std::uint8_t flags) override {
    data.selectionWord = static_cast<std::uint16_t>((data.selectionWord & 0xFF00) | flags);
  }

  std::uint32_t drawFlags() const override { return data.drawFlags; }
  QeEntityColor trueColor() const override { return data.color; }
  std::int16_t lineWeight() const override { return data.lineWeight; }
  std::int32_t fillType() const override { return data.fillType; }
  double thickness() const override { return data.thickness; }
  QeOpaqueId layer() const override { return data.layer; }
  QeOpaqueId lineType() const override { return data.linetype; }
  double lineTypeScale() const override { return data.linetypeScale; }
  std::int32_t plotStyleNameType() const override { return data.plotStyleType; }
  QeOpaqueId plotStyleNameId() const override { return data.plotStyleId; }
  QeOpaqueId material() const override { return data.material; }
  const QeGiMapper* mapper() const override { return data.hasMapper ? &data.mapper : nullptr; }
  QeOpaqueId visualStyle() const override { return data.visualStyle; }
  std::uint32_t transparency() const override { return data.transparency; }
  bool selectionGeom() const override { return (data.selectionWord & 0x100) != 0; }
  std::uint32_t shadowFlags() const override { return data.shadowFlags; }
  bool sectionable() const override { return (data.selectionWord & 0x200) != 0; }
  std::uint8_t selectionFlags() const override { return static_cast<std::uint8_t>(data.selectionWord & 0xFF); }

  QeGiTraitsData data;
  std::uint32_t setup = kPlotStyles | kMaterials;
  std::uint32_t generation = 0;
  QeGiWorldDrawImpl* owner = nullptr;

private:
  void setSelectionBit(std::uint16_t bit, bool on) {
    data.selectionWord = static_cast<std::uint16_t>(on ? (data.selectionWord | bit) : (data.selectionWord & ~bit));
  }
};

// A world draw that is its own world geometry. Nested drawables take their
// traits and draw into the same geometry; every primitive reaches a virtual
// receiver that does nothing here.
class QeGiWorldDrawImpl : public QeGiWorldDraw, public QeGiNullGeometry<QeGiWorldGeometry> {
public:
  QeGiWorldDrawImpl();
  ~QeGiWorldDrawImpl() override;

  // ---- QeGiWorldDraw
  QeGiWorldGeometry& geometry() const override { return const_cast<QeGiWorldDrawImpl&>(*this); }
  QeGiSubEntityTraits& subEntityTraits() const override { return const_cast<QeGiTraitsRecorder&>(m_traits); }
  QeGiContext* context() const override { return m_context; }
  bool regenAbort() const override { return m_context && m_context->regenAbort(); }
  QeGiRegenType regenType() const override { return m_regenType; }

  void setContext(QeGiContext* context) { m_context = context; }
  void setRegenType(QeGiRegenType type) { m_regenType = type; }
  QeGiTraitsRecorder& traitsRecorder() { return m_traits; }
  const QeGiTraitsData& traitsData() const { return m_traits.data; }

  // ---- QeGiWorldGeometry: no transforms here (see QeGiTransformed); every
  // primitive reaches a receiver that does nothing.
  void worldLine(const QeGePoint3d points[2]) override;
  // A lightweight polyline as lines and arcs through the receiver's own
  // primitives (its widths and thickness are not drawn).
  void pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) override {
    qegiPlineAsCurves(*this, polyline, from, count);
  }
  // Nested drawables: traits saved, set by the drawable, restored after.
  // A drawable already being drawn further out is not drawn again.
  bool draw(const QeGiDrawable* drawable) override;
  void setExtents(const QeGePoint3d*) override {}

  // Draws the drawable asked about (extents, explode, saving): its traits,
  // then its world draw, also when its traits call it invisible.
  bool drawTopLevel(const QeGiDrawable* drawable);
  // A selection marker set through the traits (receivers that write it at
  // once override this).
  virtual void selectionMarkerChanged(std::int32_t) {}

protected:
  // Not drawn already further out, and not nested past the limit.
  bool mayDrawNested(const QeGiDrawable* drawable) const;
  // While one lives the drawable is being drawn; the traits it set are put
  // back when it goes, also when drawing raises.
  class DrawingScope {
  public:
    DrawingScope(QeGiWorldDrawImpl& draw, const QeGiDrawable* drawable) : m_draw(draw), m_saved(draw.m_traits.data) {
      draw.m_drawing.push_back(drawable);
    }
    ~DrawingScope() {
      m_draw.m_drawing.pop_back();
      m_draw.m_traits.data = m_saved;
      ++m_draw.m_traits.generation;
    }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;

  private:
    QeGiWorldDrawImpl& m_draw;
    QeGiTraitsData m_saved;
  };

  QeGiTraitsRecorder m_traits;
  QeGiContext* m_context = nullptr;
  QeGiRegenType m_regenType = kQeGiStandardDisplay;
  std::vector<const QeGiDrawable*> m_drawing;
};

// Geometry helpers shared by the receivers.
namespace qegi {
// The circle through three points; false when they are collinear.
bool circleThrough(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, QeGePoint3d& center,
                   double& radius, QeGeVector3d& normal);
// The arc from a through b to c as centre, radius, normal, start vector and
// sweep; false when the points are collinear.
bool arcThrough(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, QeGePoint3d& center,
                double& radius, QeGeVector3d& normal, QeGeVector3d& startVector, double& sweep);
// The corners of a text box (four points in the text's plane).
void textBox(const QeGiContext* context, const QeGiTextStyle& style, const QeString& message, std::int32_t length,
             const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
             QeGePoint3d corners[4]);
}  // namespace qegi
