// qedump --draw: every primitive the entities of model space and of each
// layout send to the end of a conveyor, with the traits it is drawn with;
// --xform puts a transform node in front of the printer; --simple ends the
// chain in a simplifier, so that only polylines, polygons and text boxes
// reach the printer; --project xy flattens everything onto z = 0 first;
// --through puts an orthogonal clipper or a recorder before the end;
// --through metafile records each entity into a geometry metafile and
// replays it into the end, the traits with it, and tells standard error
// how many records stood for how many primitives; --linetypes draws every
// curve with its linetype: its dashes, dots, shapes and texts in its place.
// --through plot:lt=N,lw=MM,fill=N,dpi=N draws through the plot generator
// with that plot style, plotted 1:1 with a drawing unit an inch of paper:
// the printed coordinates are device dots.
// qedump --extents: the box of model space beside the
// header's EXTMIN/EXTMAX.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "database/entities/QeDbText.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiProjector.h"
#include "graphics/gi/clip/QeGiGeometryRecorder.h"
#include "graphics/gi/clip/QeGiOrthoClipper.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"
#include "graphics/gi/metafile/QeGiMetafiler.h"
#include "graphics/gi/plot/QeGiPlotGenerator.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsLinetypes.h"
#include "kernel/QeError.h"

namespace {

// "scale 2,1,1; rotate 30; translate 1,2,3", applied in the order written.
bool parseXform(const std::string& text, QeGeMatrix3d& matrix) {
  // Starting from the identity lets an empty text parse as "no change": the loop below finds no
  // step and the function still returns true.
  matrix.setToIdentity();
  std::stringstream steps(text);
  std::string step;
  while (std::getline(steps, step, ';')) {
    // With commas turned into blanks, "scale 2,1,1" reads as one verb and three numbers; "scale 2
    // 1 1" means the same.
    std::replace(step.begin(), step.end(), ',', ' ');
    std::istringstream words(step);
    std::string verb;
    // A blank step has no verb and is skipped, so a trailing ";" or ";;" does no harm.
    if (!(words >> verb)) continue;
    std::vector<double> values;
    for (double v; words >> v;) values.push_back(v);
    // The number loop stops both at the end of the step and at a word that is no number; only the
    // end sets eof, so "rotate 30 left" is refused here instead of being read as "rotate 30".
    if (!words.eof()) return false;
    QeGeMatrix3d m;
    if (verb == "scale" && (values.size() == 1 || values.size() == 3)) {
      // One value scales all three axes alike, so "scale 2" equals "scale 2,2,2". Only the
      // diagonal is written below; the rest of the matrix is left as constructed, and the
      // "identity" verb relies on that start value too.
      const double sx = values[0], sy = values.size() == 3 ? values[1] : sx, sz = values.size() == 3 ? values[2] : sx;
      m(0, 0) = sx;
      m(1, 1) = sy;
      m(2, 2) = sz;
    } else if (verb == "rotate" && values.size() == 1) {
      // The angle is written in degrees and turned into radians here: 30 becomes about 0.5236. The
      // turn is about the z axis.
      m = QeGeMatrix3d::rotation(values[0] * std::numbers::pi / 180.0, QeGeVector3d(0, 0, 1));
    } else if (verb == "translate" && values.size() == 3) {
      m = QeGeMatrix3d::translation(QeGeVector3d(values[0], values[1], values[2]));
    } else if (verb == "identity" && values.empty()) {
    } else {
      // An unknown verb or a wrong number of values refuses the whole text. The steps before it
      // are already in the matrix by then, so a caller may use the matrix only when true comes
      // back.
      return false;
    }
    // Multiplying from the left makes the new step act after the earlier ones. "scale 2; translate
    // 1,0,0" takes x = 3 to 6 and then to 7; with the factors swapped it would come out as 8.
    matrix = m * matrix;
  }
  return true;
}

// What the simplifier leaves, printed as --draw prints it.
class SimplePrinter : public QeGiGeometrySimplifier {
public:
  // Only a reference is kept, so the printer has to outlive this object.
  explicit SimplePrinter(QeGiDrawPrinter& printer) : m_printer(printer) {}
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override {
    // The simplifier hands over nothing but points here, so normal and extrusion go on as null;
    // the marker is fetched from the base class so that it still reaches the printer.
    m_printer.polylineProc(count, points, nullptr, nullptr, baseMarker());
  }
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal) override {
    m_printer.polygonProc(count, points, normal, nullptr);
  }

private:
  QeGiDrawPrinter& m_printer;
};

// The printing end of a chain over a context's traits: the printer, or the
// simplifier in front of it with --simple.
class PrintingEnd {
public:
  // The simplifier is built on a reference to m_printer, which is why m_printer must stay declared
  // before m_simplifier: members are constructed in the order of declaration. Both work over the
  // same context, so the traits printed are those the simplifier saw.
  PrintingEnd(std::ostream& out, QeGiConveyorContext& context, double deviation, bool simple)
      : m_printer(out, context), m_simplifier(m_printer), m_simple(simple) {
    m_printer.setPrefix("    ");
    m_simplifier.setDrawContext(&context);
    // The same value fills all five entries, so the simplifier works to one tolerance whichever
    // entry it looks up.
    m_simplifier.setDeviation(std::vector<double>(5, deviation));
  }
  // The entry of this end: whoever draws into it gets printed output either way, directly or by
  // way of the simplifier. It is a reference to a member, so this object has to live as long as
  // the chain that feeds it. The cast gives both branches of the conditional one common type.
  QeGiConveyorGeometry& geometry() {
    return m_simple ? static_cast<QeGiConveyorGeometry&>(m_simplifier) : m_printer;
  }
  // The printer counts what reaches it, so with the simplifier in front the count is that of the
  // simplified primitives.
  const QeGiDrawPrinter& printer() const { return m_printer; }

private:
  QeGiDrawPrinter m_printer;
  SimplePrinter m_simplifier;
  bool m_simple;
};

// Each primitive recorded and played back at once to the next geometry;
// what the recorder keeps no record of passes unchanged.
class RecordingRelay : public QeGiConveyorGeometry {
public:
  // The destination is not owned and has to outlive the drawing.
  void setDestination(QeGiConveyorGeometry& destination) { m_dest = &destination; }
  void plineProc(const QeGiPolyline& p, const QeGeMatrix3d* m, std::uint32_t from, std::uint32_t count) override {
    m_dest->plineProc(p, m, from, count);
  }
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d* e,
                    std::int32_t marker) override {
    // The lambda repeats the very call on whichever geometry it is given, and relay() gives it the
    // recorder. Capturing by reference is enough, since relay() runs the lambda before it returns.
    // The other recorded primitives follow the same pattern.
    relay([&](QeGiConveyorGeometry& g) { g.polylineProc(n, p, normal, e, marker); });
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.polygonProc(n, p, normal, e); });
  }
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override {
    relay([&](QeGiConveyorGeometry& g) { g.xlineProc2(a, b); });
  }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override {
    relay([&](QeGiConveyorGeometry& g) { g.rayProc2(a, b); });
  }
  // Lines and rays given by point and direction go straight on; only their two-point forms above
  // are recorded.
  void xlineProc(const QeGePoint3d& a, const QeGeVector3d& d) override { m_dest->xlineProc(a, d); }
  void rayProc(const QeGePoint3d& a, const QeGeVector3d& d) override { m_dest->rayProc(a, d); }
  void meshProc(std::int32_t r, std::int32_t c, const QeGePoint3d* v, const QeGiEdgeData* e, const QeGiFaceData* f,
                const QeGiVertexData* vd) override {
    relay([&](QeGiConveyorGeometry& g) { g.meshProc(r, c, v, e, f, vd); });
  }
  void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
                 const QeGiEdgeData* e, const QeGiFaceData* f, const QeGiVertexData* vd) override {
    relay([&](QeGiConveyorGeometry& g) { g.shellProc(n, v, size, faces, e, f, vd); });
  }
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.circle3ptProc(a, b, c, e); });
  }
  void circleProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.circleProc(c, r, n, e); });
  }
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t type,
                          const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.circularArc3ptProc(a, b, c, type, e); });
  }
  void circularArcProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d& s, double sweep,
                       std::int32_t type, const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.circularArcProc(c, r, n, s, sweep, type, e); });
  }
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t type,
                    const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.ellipArcProc(arc, ends, type, e); });
  }
  void nurbsProc(const QeGeNurbCurve3d& curve) override {
    relay([&](QeGiConveyorGeometry& g) { g.nurbsProc(curve); });
  }
  void textProc(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d& v, const QeString& text,
                std::int32_t length, bool raw, const QeGiTextStyle& style, const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.textProc(p, u, v, text, length, raw, style, e); });
  }
  // Text without a box loses nothing when it is recorded as a plain textProc, so only a non-null
  // box forces the direct way.
  void textProc2(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d& v, const QeString& text,
                 std::int32_t length, bool raw, const QeGiTextStyle& style, const QeGeVector3d* e,
                 const QeGeVector3d* box) override {
    // The recording keeps no box: text with one passes unchanged.
    if (box)
      m_dest->textProc2(p, u, v, text, length, raw, style, e, box);
    else
      relay([&](QeGiConveyorGeometry& g) { g.textProc(p, u, v, text, length, raw, style, e); });
  }
  void shapeProc(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d& v, std::int32_t number,
                 const QeGiTextStyle& style, const QeGeVector3d* e) override {
    relay([&](QeGiConveyorGeometry& g) { g.shapeProc(p, u, v, number, style, e); });
  }
  void rasterImageProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t count, bool t,
                       double b, double c, double f) override {
    relay([&](QeGiConveyorGeometry& g) { g.rasterImageProc(o, u, v, image, boundary, count, t, b, c, f); });
  }
  void metafileProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v, const QeGiMetafile* m,
                    bool a, bool b) override {
    relay([&](QeGiConveyorGeometry& g) { g.metafileProc(o, u, v, m, a, b); });
  }
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed) override {
    m_dest->extentsBoxProc(corners, transformed);
  }
  void bezierShellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
                       const QeGiFaceData* f, const std::uint8_t* flags) override {
    m_dest->bezierShellProc(n, v, size, faces, f, flags);
  }
  // Block and flags are references the destination can write to, so the call is made on it
  // directly and its answer reaches the caller.
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override { m_dest->boundsFlagsProc(block, flags); }

private:
  // Records one call and plays it on before returning, so primitives arrive in the order they were
  // drawn and while the context still holds the traits they were drawn with. The rewind at the end
  // drops the primitive just played; the one at the start does the same when an earlier call was
  // left by an exception before it got there.
  template <class Draw>
  void relay(Draw draw) {
    m_recorder.rewind();
    draw(m_recorder);
    m_recorder.play(*m_dest);
    m_recorder.rewind();
  }
  // Never null: until setDestination() is called, everything goes to the empty geometry.
  QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
  QeGiGeometryRecorder m_recorder;
};




// "clip:X,Y,X,Y,..." into its points; false when it does not parse.
bool parseClip(const std::string& text, std::vector<QeGePoint2d>& points) {
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  if (text.rfind("clip:", 0) != 0) return false;
  std::string rest = text.substr(5);
  std::replace(rest.begin(), rest.end(), ',', ' ');
  std::istringstream words(rest);
  std::vector<double> values;
  for (double v; words >> v;) values.push_back(v);
  // At least two points and whole pairs are needed: "clip:0,0,10,5" gives (0,0) and (10,5), while
  // "clip:0,0,10" is refused. The points are added only after this check, so on false the caller's
  // vector is untouched.
  if (!words.eof() || values.size() < 4 || values.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < values.size(); i += 2) points.emplace_back(values[i], values[i + 1]);
  return true;
}

// "plot:lt=3,lw=0.5,fill=66,dpi=300"; keys left out keep the defaults.
bool parsePlot(const std::string& text, QeGiPlotStyleData& style, double& dpi) {
  // False means either another kind of text or a bad plot text. The caller then tries parseClip(),
  // which refuses a "plot:" text for its prefix, so a mistyped plot style still ends as an error.
  // Style and dpi may be half filled on false.
  if (text.rfind("plot:", 0) != 0) return false;
  std::istringstream items(text.substr(5));
  for (std::string item; std::getline(items, item, ',');) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = item.substr(0, eq);
    std::istringstream number(item.substr(eq + 1));
    double value = 0.0;
    // The number has to run to the end of the item: after "0.5" the stream is at its end, after
    // "0.5mm" it is not, and the text is refused.
    if (!(number >> value) || !number.eof() || !std::isfinite(value)) return false;
    if (key == "lw") {
      style.lineweight = value;
    } else if (key == "dpi" && value > 0.0 && value <= 1e5) {
      // Zero is refused because the whole drawing is later scaled by this value and would shrink
      // to a point.
      dpi = value;
    } else if ((key == "lt" || key == "fill") && value >= 0.0 && value < 1000.0 && value == std::floor(value)) {
      (key == "lt" ? style.linetype : style.fillStyle) = static_cast<std::int32_t>(value);
    } else {
      // Reached by unknown keys and by known keys with a value out of range: "fill=66.5" fails the
      // whole-number test, "lt=-1" the lower bound. The upper bound of 1000 also keeps the
      // conversion to an integer within range.
      return false;
    }
  }
  // The loop lets any linetype below 1000 pass; the real limit is applied here, once, so when "lt"
  // is given twice only the last one counts.
  return style.linetype < kQeGiPlotStyleLinetypeCount || style.linetype == 31;
}

// Curves are sampled finer than a ten-thousandth of the drawing's size.
double drawingDeviation(QeDbDatabase* db) { return qegsDrawingDeviation(db); }

}  // namespace

// Builds the chain once, then draws every entity of every layout through it. Primitives run from
// the draw through the projector and the user transform into the stage chosen by "through", and
// from there, directly or by way of the linetyper, into the printer; metafiles reach a printer of
// their own. Returns 2 before anything is printed when a text does not parse, otherwise 0, even
// when single entities fail.
int qedumpDraw(QeDbDatabase* db, std::ostream& out, const std::string& xform, bool simple, bool projectXY,
               const std::string& through, bool linetypes) {
  QeGeMatrix3d matrix;
  if (!parseXform(xform, matrix)) return 2;
  std::vector<QeGePoint2d> clip;
  const bool recording = through == "recorder";
  const bool metafiling = through == "metafile";
  QeGiPlotStyleData plotStyle;
  double dpi = 48.0;
  const bool plotting = parsePlot(through, plotStyle, dpi);
  // The four forms exclude one another. A clip that parses holds at least two points, so from here
  // on a non-empty clip stands for "draw through the clipper".
  if (!through.empty() && !recording && !metafiling && !plotting && !parseClip(through, clip)) return 2;
  QeGiConveyorWorldDraw draw(db);
  PrintingEnd printing(out, draw, drawingDeviation(db), simple);
  // Set before anything is drawn, so that texts come down the chain as boxes.
  if (simple) draw.setQuickTextMode(true);
  QeStaticRxObject<QeGiXYProjectorImpl> projector;
  QeStaticRxObject<QeGiXformImpl> user;
  projector.input().addSourceNode(draw.output());
  // The projector is linked in either case and only enabled on request, so the links and their
  // removal at the end need no case of their own.
  if (projectXY) projector.enable();
  user.input().addSourceNode(projector.output());
  QeGiConveyorGeometry& plainEnd = printing.geometry();
  QeStaticRxObject<QeGiOrthoClipperImpl> clipper;
  RecordingRelay relay;
  // The replay's end: the same printer over the replay's traits.
  QeGsReplayContext replay(draw);
  // It writes to the same stream as the first printer but takes its traits from the replay, so
  // what it prints shows what the metafile kept, not what the draw holds at that moment.
  PrintingEnd replayPrinting(out, replay, drawingDeviation(db), simple);
  QeGiConveyorGeometry& replayEnd = replayPrinting.geometry();
  // Before each primitive the metafiler records the draw's traits when they
  // changed, as a view would.
  QeStaticRxObject<QeGsEntityMetafiler> metafiler;
  metafiler.bind(draw);
  std::size_t records = 0;
  QeStaticRxObject<QeGiPlotGeneratorImpl> plot;
  // With linetypes the end is reached through the linetyper.
  QeGsDbLinetypeSource drawingLinetypes;
  QeStaticRxObject<QeGiLinetyperImpl> linetyper;
  linetyper.setDrawContext(&draw);
  linetyper.setDeviationValues(std::vector<double>(5, drawingDeviation(db)));
  linetyper.setLinetypeSource(&drawingLinetypes);
  QeGsLinetypeRelay linetypeRelay(draw, linetyper, db->getLTSCALE());
  // The clipper, the recorder relay, the plot generator and the direct link all lead into this one
  // reference, so linetypes combine with each of them without further cases.
  QeGiConveyorGeometry& end = linetypes ? static_cast<QeGiConveyorGeometry&>(linetypeRelay) : plainEnd;
  if (linetypes) linetyper.output().setDestGeometry(plainEnd);
  if (!clip.empty()) {
    clipper.input().addSourceNode(user.output());
    clipper.setDrawContext(&draw);
    clipper.setDeviationValues(std::vector<double>(5, drawingDeviation(db)));
    clipper.output().setDestGeometry(end);
    clipper.setBoundary(clip, false, 0.0, false, 0.0);
  } else if (recording) {
    relay.setDestination(end);
    user.output().setDestGeometry(relay);
  } else if (plotting) {
    // Multiplied from the left, so the step to dots comes after the user's transform. At the
    // default 48 dpi a point at x = 2 is printed at x = 96.
    matrix = QeGeMatrix3d::scaling(dpi) * matrix;
    plot.setDrawContext(&draw);
    // The generator sees coordinates in dots, so the tolerance grows with them: 0.001 units at 300
    // dpi become 0.3 dots, the same length on paper.
    plot.setDeviationValues(std::vector<double>(5, drawingDeviation(db) * dpi));
    plot.setResolution(dpi);
    plot.setPlotStyle(plotStyle);
    plot.input().addSourceNode(user.output());
    plot.output().setDestGeometry(end);
  } else if (metafiling) {
    metafiler.setDrawContext(&draw);
    metafiler.setDeviationValues(std::vector<double>(5, drawingDeviation(db)));
    // No destination is linked behind the metafiler: it writes into the metafile handed to it for
    // each entity in the loop below.
    metafiler.input().addSourceNode(user.output());
  } else {
    user.output().setDestGeometry(end);
  }
  // This has to follow the branches above, because plotting changes the matrix.
  user.setTransform(matrix);
  for (const QeDumpLayout& layout : qedumpLayoutsInTabOrder(db)) {
    out << "LAYOUT " << layout.name << "\n";
    QeDbObjectPtr block;
    // The heading is already out, so a layout whose block does not open is listed with nothing
    // below it.
    if (layout.block.openObject(block, QeDb::kForRead) != 0 || !block) continue;
    for (const QeDbObjectId& id : qedbDrawOrderOfBlock(block.get(), nullptr)) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) != 0) continue;
      auto* entity = dynamic_cast<QeDbEntity*>(object.get());
      if (!entity) continue;
      // Written before the entity draws: the chain prints during drawEntity(), and the primitives
      // have to land below this line.
      out << "  " << entity->classDescriptor()->className().toUtf8() << "\n";
      QeGiGeometryMetafilePtr metafile;
      if (metafiling) {
        // A new metafile for each entity keeps the recordings apart, so each replay prints under
        // its own entity.
        metafile = QeRxObjectImpl<QeGiGeometryMetafile>::createObject();
        metafiler.start(metafile.get());
      }
      std::string failure;
      // A shown picture is drawn in the view: its viewport drawing runs.
      draw.setFlags(QeGiBaseVectorizer::kNoViewportDraw, !dynamic_cast<QeDbRasterImage*>(entity));
      try {
        draw.drawEntity(entity);
      } catch (const QeError& error) {
        // One entity that cannot draw itself does not end the listing.
        failure = error.description().toUtf8();
      }
      // This runs after a failure too, so what the entity recorded before it threw is still
      // printed, above its failure line. The metafile is detached before it is played.
      if (metafiling) {
        metafiler.setMetafile(nullptr);
        replay.play(*metafile, replayEnd, nullptr);
        records += metafile->recordCount();
      }
      if (!failure.empty()) out << "    ! " << failure << "\n";
    }
  }
  // The nodes live on this function's stack, so the source links are taken out before it returns.
  // Each condition repeats the one under which the link was made; a new stage needs its removal
  // here as well.
  if (metafiling) {
    metafiler.input().removeSourceNode(user.output());
    // Totals over all layouts. They go to standard error so that the listing itself stays the same
    // as without them.
    std::fprintf(stderr, "metafile: records=%zu primitives=%zu\n", records, replayPrinting.printer().count());
  }
  if (!clip.empty()) clipper.input().removeSourceNode(user.output());
  if (plotting) plot.input().removeSourceNode(user.output());
  user.input().removeSourceNode(projector.output());
  projector.input().removeSourceNode(draw.output());
  return 0;
}

// Makes the deviation used in here available outside the unnamed namespace.
double qedumpDrawingDeviation(QeDbDatabase* db) { return drawingDeviation(db); }

// Draws model space into whatever the caller has linked to the draw's output, in draw order. The
// result counts entities that threw; objects that do not open or are no entities are skipped
// uncounted, and a block that does not open gives 0.
std::size_t qedumpDrawModelSpace(QeDbDatabase* db, QeGiConveyorWorldDraw& draw) {
  QeDbObjectPtr block;
  std::size_t failed = 0;
  if (db->modelSpaceId().openObject(block, QeDb::kForRead) != 0 || !block) return failed;
  for (const QeDbObjectId& id : qedbDrawOrderOfBlock(block.get(), nullptr)) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0) continue;
    auto* entity = dynamic_cast<QeDbEntity*>(object.get());
    if (!entity) continue;
    try {
      draw.drawEntity(entity);
    } catch (const QeError&) {
      ++failed;
    }
  }
  return failed;
}

// Measures model space by drawing it into an accumulator, and prints the result above the header's
// own values for comparison. Entities that fail are missing from the box, which is why their
// number is reported; the return value is 0 all the same.
int qedumpExtents(QeDbDatabase* db, std::ostream& out) {
  QeGiConveyorWorldDraw draw(db);
  // Measured as for a zoom to the extents: what lies on layers that are off
  // counts, what lies on frozen ones does not.
  draw.setRegenType(kQeGiForExtents);
  draw.setFlags(QeGiBaseVectorizer::kDrawOffLayers, true);
  QeGiExtAccum accumulator;
  accumulator.setDrawContext(&draw);
  accumulator.setDeviation(std::vector<double>(5, drawingDeviation(db)));
  draw.output().setDestGeometry(accumulator);
  const std::size_t failed = qedumpDrawModelSpace(db, draw);
  // The accumulator is declared after the draw and so is destroyed before it; unlinking it here
  // keeps the draw from pointing at a dead object.
  draw.output().setDestGeometry(qegiEmptyGeometry());
  auto point = [](const QeGePoint3d& p) {
    return QeGiDrawPrinter::realText(p.x, 12) + "," + QeGiDrawPrinter::realText(p.y, 12) + "," +
           QeGiDrawPrinter::realText(p.z, 12);
  };
  // With nothing measured getExtents() returns false and "empty" is printed, so the unset box
  // never shows up as numbers.
  QeGeExtents3d box;
  out << "EXTENTS model";
  if (accumulator.getExtents(box))
    out << " min=" << point(box.minPoint()) << " max=" << point(box.maxPoint());
  else
    out << " empty";
  out << "\nHEADER EXTMIN=" << point(db->getEXTMIN()) << " EXTMAX=" << point(db->getEXTMAX()) << "\n";
  if (failed) out << "! entities that could not draw: " << failed << "\n";
  return 0;
}

// Every failure on the way to the dictionary gives an empty list instead of an error; qedumpDraw()
// then prints nothing and returns 0.
std::vector<QeDumpLayout> qedumpLayoutsInTabOrder(QeDbDatabase* db) {
  std::vector<QeDumpLayout> layouts;
  QeDbObjectId dictionaryId;
  try {
    dictionaryId = db->layoutDictionaryId(false);
  } catch (const QeError&) {
    return layouts;
  }
  QeDbObjectPtr dictionaryObject;
  if (dictionaryId.isNull() || dictionaryId.openObject(dictionaryObject, QeDb::kForRead) != 0) return layouts;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
  if (!dictionary) return layouts;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next()) {
    QeDbObjectPtr object;
    if (it->objectId().openObject(object, QeDb::kForRead) != 0) continue;
    auto* layout = dynamic_cast<QeDbLayout*>(object.get());
    if (!layout) continue;
    // The name is the key in the dictionary, not one asked of the layout.
    layouts.push_back(
        {layout->tabOrder(), it->name().toUtf8(), it->objectId(), layout->blockTableRecordId(), layout->modelType()});
  }
  // A stable sort keeps layouts with equal tab numbers in the order of the dictionary, so the
  // listing does not change from run to run.
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const QeDumpLayout& a, const QeDumpLayout& b) { return a.tab < b.tab; });
  return layouts;
}
