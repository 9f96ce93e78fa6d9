/*
 * Each draw that enters the relay goes through next(), which compares the effective traits with
 * the linetype and scale noted last, calls choose() on a difference, and answers the geometry
 * behind the relay's exit point. The stage keeps its linetyper from pass to pass, while begin()
 * makes a relay and end() drops it. The relay holds only references to the context and the
 * linetyper, so both must outlive it.
 */
#pragma once
// The linetypes of a view's replays: the linetype redirector (the ordinary
// linetyper, or the component linetyper for a component line style), told
// the linetype of the traits whenever it changed by a relay in front of it.
// The drawing side gives the linetypes.

#include <memory>

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"
#include "graphics/gs/QeGsBaseVectorizer.h"

// Sends everything on unchanged, first telling the linetyper behind it the
// linetype of the draw's traits whenever it changed. A linetype scale of
// nothing draws continuous; the view's multiplier scales the rest, and
// patterns shorter than the view's generation value (a third of a pixel)
// draw continuous too.
class QeGsLinetypeRelay : public QeGiConveyorGeometry {
public:
  // Joins the linetyper's input as a source; the destructor leaves it again. Without a view the
  // multiplier is 1 and the generation value 0, so only the traits' scale and ltscale shape the
  // pattern.
  QeGsLinetypeRelay(const QeGiConveyorContext& draw, QeGiLinetyper& linetyper, double ltscale,
                    const QeGsViewImpl* view = nullptr)
      : m_draw(draw), m_linetyper(linetyper), m_ltscale(ltscale),
        m_multiplier(view ? view->lineTypeScaleMultiplier() : 1.0),
        m_generation(view ? view->lineTypeGenerationValue() : 0.0) {
    linetyper.input().addSourceNode(m_out);
  }
  ~QeGsLinetypeRelay() override { m_linetyper.input().removeSourceNode(m_out); }
  // A copy's exit point would not have been joined to the linetyper by this constructor, yet the
  // destructor would still try to remove it.
  QeGsLinetypeRelay(const QeGsLinetypeRelay&) = delete;
  QeGsLinetypeRelay& operator=(const QeGsLinetypeRelay&) = delete;

  void plineProc(const QeGiPolyline& p, const QeGeMatrix3d* m, std::uint32_t from, std::uint32_t count) override {
    next().plineProc(p, m, from, count);
  }
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d* e,
                    std::int32_t marker) override {
    next().polylineProc(n, p, normal, e, marker);
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d* e) override {
    next().polygonProc(n, p, normal, e);
  }
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { next().xlineProc2(a, b); }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { next().rayProc2(a, b); }
  void xlineProc(const QeGePoint3d& a, const QeGeVector3d& d) override { next().xlineProc(a, d); }
  void rayProc(const QeGePoint3d& a, const QeGeVector3d& d) override { next().rayProc(a, d); }
  void meshProc(std::int32_t r, std::int32_t c, const QeGePoint3d* v, const QeGiEdgeData* e, const QeGiFaceData* f,
                const QeGiVertexData* vd) override {
    // Edges of their own linetypes are the linetyper's also while it passes.
    QeGiConveyorGeometry& to = next();
    (e && e->linetypes ? m_linetyper.edgeLinetypesGeometry() : to).meshProc(r, c, v, e, f, vd);
  }
  void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
                 const QeGiEdgeData* e, const QeGiFaceData* f, const QeGiVertexData* vd) override {
    // next() must run even when the edge geometry is taken, because it is what tells the linetyper
    // of a changed linetype or scale.
    QeGiConveyorGeometry& to = next();
    (e && e->linetypes ? m_linetyper.edgeLinetypesGeometry() : to).shellProc(n, v, size, faces, e, f, vd);
  }
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* e) override {
    next().circle3ptProc(a, b, c, e);
  }
  void circleProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d* e) override {
    next().circleProc(c, r, n, e);
  }
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t type,
                          const QeGeVector3d* e) override {
    next().circularArc3ptProc(a, b, c, type, e);
  }
  void circularArcProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d& s, double sweep,
                       std::int32_t type, const QeGeVector3d* e) override {
    next().circularArcProc(c, r, n, s, sweep, type, e);
  }
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t type,
                    const QeGeVector3d* e) override {
    next().ellipArcProc(arc, ends, type, e);
  }
  void nurbsProc(const QeGeNurbCurve3d& curve) override { next().nurbsProc(curve); }
  void textProc(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d& v, const QeString& text,
                std::int32_t length, bool raw, const QeGiTextStyle& style, const QeGeVector3d* e) override {
    next().textProc(p, u, v, text, length, raw, style, e);
  }
  void textProc2(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d& v, const QeString& text,
                 std::int32_t length, bool raw, const QeGiTextStyle& style, const QeGeVector3d* e,
                 const QeGeVector3d* box) override {
    next().textProc2(p, u, v, text, length, raw, style, e, box);
  }
  void shapeProc(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d& v, std::int32_t number,
                 const QeGiTextStyle& style, const QeGeVector3d* e) override {
    next().shapeProc(p, u, v, number, style, e);
  }
  void rasterImageProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t count, bool t,
                       double b, double c, double f) override {
    next().rasterImageProc(o, u, v, image, boundary, count, t, b, c, f);
  }
  void metafileProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v, const QeGiMetafile* m,
                    bool a, bool b) override {
    next().metafileProc(o, u, v, m, a, b);
  }
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed) override {
    next().extentsBoxProc(corners, transformed);
  }
  void bezierShellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
                       const QeGiFaceData* f, const std::uint8_t* flags) override {
    next().bezierShellProc(n, v, size, faces, f, flags);
  }
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override { next().boundsFlagsProc(block, flags); }

private:
  // Brings the linetyper up to date and answers where the draw goes. A traits scale of 0.5 with an
  // ltscale of 4 is noted as 2; choose() applies the view's multiplier afterwards, so a multiplier
  // of 3 gives the linetyper 6.
  QeGiConveyorGeometry& next() {
    const QeGiSubEntityTraitsData& traits = m_draw.effectiveTraits();
    const double scale = traits.lineTypeScale * m_ltscale;
    // Without m_known a first draw whose linetype and scale equal the members' starting values
    // would never reach the linetyper: 0.5 * 2 is already the initial 1.0.
    if (!m_known || traits.lineType.stub() != m_id.stub() || scale != m_scale) {
      m_known = true;
      m_id = traits.lineType;
      m_scale = scale;
      choose();
    }
    // Read after choose(), so that a destination changed by setting the linetype is the one this
    // draw uses.
    return m_out.destGeometry();
  }
  void choose();
  const QeGiConveyorContext& m_draw;
  QeGiLinetyper& m_linetyper;
  QeGiConveyorEntryPoint m_out;
  double m_ltscale;
  double m_multiplier;
  double m_generation;
  bool m_known = false;
  QeOpaqueId m_id;
  // The traits' scale times m_ltscale as last noted, without the view's multiplier.
  double m_scale = 1.0;
};

// The reference begin() returns is to the relay, so it is dead after end(), the next begin() or
// the destruction of the stage.
class QeGsLinetyperStage : public QeGsLinetypeStage {
public:
  // `scale` multiplies every linetype scale (the drawing's LTSCALE).
  QeGsLinetyperStage(QeGiLinetypeSource& source, double scale) : m_source(source), m_scale(scale) {}
  ~QeGsLinetyperStage() override { end(); }
  QeGiConveyorGeometry& begin(QeGiConveyorGeometry& destination, QeGiConveyorContext& context,
                              const QeGsViewImpl& view) override;
  // Resetting an empty pointer does nothing, so this may run twice or before the first pass;
  // begin() and the destructor count on that.
  void end() override { m_relay.reset(); }
  // Made by the first pass (the graphics module registers its class).
  QeGiLinetypeRedir* redirector() const { return m_linetyper.get(); }

private:
  // Not owned: begin() gives its address to the linetyper, so it has to live as long as that is in
  // use.
  QeGiLinetypeSource& m_source;
  double m_scale;
  // Null until the first begin(); later passes reuse the object and set its context, deviations,
  // source and destination anew.
  QeGiLinetypeRedirPtr m_linetyper;
  // Declared after the linetyper so that it is destroyed first, since its destructor still reaches
  // into the linetyper.
  std::unique_ptr<QeGsLinetypeRelay> m_relay;
};
