// Spline surfaces, intersection and parameter-space curves in their own
// words: every subtype read from SAT at its version gates, written and read
// again unchanged; the forms older versions fall back to; the NURBS forms
// built from the subtypes' own data and the surface of revolution's adapter.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/surfaces/QeGePointOnSurface.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisIntCur.h"
#include "modeler/acis/AcisSplSur.h"
#include "modeler/acis/AcisSurfaceAdapters.h"
#include "modeler/acis/AcisTopology.h"

using namespace ACIS;

namespace {

constexpr double kPi = std::numbers::pi;

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Splits at white space, so that two texts can be compared by their words whatever blanks and line
// breaks stand between them.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& w) {
  std::string s;
  for (const auto& x : w) s += x + " ";
  return s;
}

enum Kind { kSurface, kCurve, kPCurve };

// The definition read at a version, and what it writes there.
struct Read {
  // One of the three pointers is set, the one of the Kind asked for. The definition stays alive in
  // here: the tests take plain pointers to its approximation, its curves and its subtype data, so
  // the Read has to outlive them.
  std::unique_ptr<SurfaceDef> surface;
  std::unique_ptr<CurveDef> curve;
  std::unique_ptr<PCurveDef> pcurve;
  std::string written;
};

// Reads one definition at `version`, checks that nothing is left over, and writes it at
// writeVersion, where 0 stands for the version it was read at. Errors of the reader and of the
// writer both come out as ABException, with nothing here to tell which of the two threw; the tests
// that expect an error catch it round this call.
Read readDef(File& f, Kind kind, int version, const std::string& text, int writeVersion = 0) {
  Read r;
  AUXStreamInTextOD in(bytesOf(text), version);
  if (kind == kSurface) r.surface = createSurfaceDef(&f, in);
  else if (kind == kCurve) r.curve = createCurveDef(&f, in);
  else r.pcurve = createPCurveDef(&f, in);
  std::string rest;
  try {
    // Asking for one word more is expected to fail: at the end of the text the stream throws, the
    // exception is swallowed and rest stays empty. If the definition stopped too early, rest holds
    // the first word it left, and the check below names it.
    in.readTextToken(rest);
  } catch (const ABException&) {
  }
  EXPECT_TRUE(rest.empty()) << "left unread from \"" << rest << "\" in " << text;
  // Numbers that an earlier write gave to subtypes are dropped, so that this write starts afresh.
  // A file can hold a repeated subtype as { ref 0 }, as the whole-file test at the end shows, but
  // the text compared here has to hold the definition itself.
  f.resetSubtypeNumbers();
  AUXStreamOutTextOD out(writeVersion ? writeVersion : version, 1e-7);
  if (r.surface) writeSurfaceDef(*r.surface, out);
  else if (r.curve) writeCurveDef(*r.curve, out);
  else writePCurveDef(*r.pcurve, out);
  r.written = out.bytes();
  return r;
}

// A bilinear patch over [0, 1] x [0, 1]: the approximation most fixtures carry.
const std::string kPatch = "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 ";
const std::string kDisc = "0 0 0 0 0 0 ";
// A full approximation carries its control points, so a surface read with it has a NURBS form
// without computing one. In kPatch each direction has degree 1 and two knots, 0 and 1, written
// with multiplicity 1; in memory the ends are doubled, as the knots 0 0 1 1 read back in
// SplineFaceOfAWholeFile show.
const std::string kFull = "full " + kPatch + "0 " + kDisc;
const std::string kNone = "none F 0 F 1 F 0 F 3 OPEN OPEN NON_SINGULAR NON_SINGULAR " + kDisc;
const std::string kLine = "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 ";
const std::string kIntBase = "21500 none I I OPEN null_surface null_surface nullbs nullbs I I 0 0 0 0 ";
const std::string kSupport = "null_surface null_curve nullbs 0 0 0 nullbs 0 nullbs ";
const std::string kBlendHead = "@21 blend_support_surface " + kSupport + "@19 blend_support_curve " + kSupport +
                               "null_curve 1 1 single_radius var_radius uncalibrated 1 1 circular I I I I 0 0 0 0 ";
// Far below the knot tolerance, in the form the writer gives it.
const std::string kTiny = "9.9999999999999998e-13 ";
const std::string kSectionCurve = "1 1 null_curve null_surface nullbs F 211 0 0 1 0 0 1 F null_curve 0 -1 ";

// Puts a subtype into the braces of a spline surface with its four ranges open. The subtype's name
// is then the fourth word, which OlderVersionsGetTheFormsTheyRead counts on; intcurve() keeps to
// the same layout with two ranges.
std::string spline(const std::string& subtype) { return "spline forward { " + subtype + "} I I I I "; }
std::string intcurve(const std::string& subtype) { return "intcurve forward { " + subtype + "} I I "; }

// The text serves as input and as the expected output, so it has to be worded just as the writer
// would: 17-digit numbers, the keywords of that version and its way with strings, @8 null_law at
// 21500 but 8 null_law at 400.
struct Case {
  const char* what;
  Kind kind;
  int version;
  std::string text;
};

// Other tests reach into this table: byName() looks entries up by their label, and
// VersionRulesOfSingleFields takes the summary level as cases()[2]. A new entry in front of that
// one, or a changed label, alters what they test.
std::vector<Case> cases() {
  return {
      {"exact surface, version 400", kSurface, 400, spline("exactsur " + kPatch + "0 " + kDisc + "F 0 F 1 F 0 F 1 ")},
      {"exact surface, 21500", kSurface, 21500,
       spline("exact_spl_sur 21600 " + kFull + "T F 0 F 1 F 0 F 1 EXTENDED_G1 ")},
      {"summary level", kSurface, 21500,
       spline("exact_spl_sur 20900 summary 2 0 1 2 0 3 0 CLOSED OPEN NON_SINGULAR SINGULAR_LOW " + kDisc +
              "F I I I I UNEXTENDED ")},
      // Knots closer than the knot vector's tolerance stay apart: merged,
      // the data would have no span and not read back.
      {"exact surface, knot span below the tolerance", kSurface, 21500,
       spline("exact_spl_sur 21600 full nubs 1 1 open open none none 2 2 0 1 " + kTiny + "1 0 1 1 1 0 0 0 " + kTiny +
              "0 0 0 1 0 " + kTiny + "1 0 0 " + kDisc + "T F 0 F " + kTiny + "F 0 F 1 EXTENDED_G1 ")},
      {"revolution, 21500", kSurface, 21500,
       spline("rot_spl_sur 20900 straight 1 0 0 0 0 1 F 0 F 1 0 0 0 0 0 1 " + kNone + "F ")},
      {"revolution, 400", kSurface, 400,
       spline("rotsur straight 1 0 0 0 0 1 F 0 F 1 0 0 0 0 0 1 F 0 F 1 F 0 F 3 " + kDisc)},
      {"sweep, 21500", kSurface, 21500,
       spline("sweep_spl_sur 20900 angled null_curve null_curve normal 0 0 1 0 0 0 0 0 0 1 0 0 0 1 0 0 0 1 "
              "0 1 0 1 @8 null_law @8 null_law @8 null_law " + kFull + "F ")},
      {"sweep, 400", kSurface, 400,
       spline("sweepsur angled null_curve null_curve angled 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 1 0 1 0 1 "
              "8 null_law 8 null_law 8 null_law " + kPatch + "0 " + kDisc)},
      {"second sweep, planar", kSurface, 21500,
       spline("sweep_sur 21201 on_xy 3 null_curve I I is_planar 0 0 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 4 no_z "
              "null_curve I I 0 has_scale no_rail null_curve I I 5 6 1 2 3 4 5 6 not_periodic yes_x_scaling "
              "yes_y_scaling " + kFull + "F ")},
      {"second sweep, not planar", kSurface, 21200,
       spline("sweep_sur 21201 not_on 0 null_curve I I not_planar 0 has_z null_curve I I 0 no_scale has_rail "
              "null_curve I I 0 0 0 0 0 0 0 0 no_x_scaling no_y_scaling " + kFull)},
      {"subset", kSurface, 21500,
       spline("sub_spl_sur 20900 F 0 F 1 F 0 F 1 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I ")},
      {"sum, 21500", kSurface, 21500,
       spline("sum_spl_sur 20900 straight 0 0 0 1 0 0 F 0 F 1 straight 0 0 0 0 1 0 F 0 F 1 0 0 0 " + kNone + "F ")},
      {"sum, 400", kSurface, 400,
       spline("sumsur straight 0 0 0 1 0 0 F 0 F 1 straight 0 0 0 0 1 0 F 0 F 1 0 0 0 F 0 F 1 F 0 F 1 " + kDisc)},
      {"vertex blend", kSurface, 21500,
       spline("VBL_SURF 20900 2 plane non_cross 0 0 1 non_smooth smooth 0.5 0 0 1 1 2 null_curve "
              "circle cross 1 0 0 smooth smooth 0 null_curve torus 1 2 3 4 5 reversed 7 0.25 ")},
      {"vertex blend, old boundary words", kSurface, 106,
       "spline 0 { vertexblendsur 2 3 0 0 0 0 0 0 0 1 0 0 0 1 0 0 0 1 2 0 0 0 0 0 0 0 null_curve 1 1 2 3 4 5 6 "
       "0 0 } 0 0 0 0 "},
      {"rolling ball", kSurface, 21500,
       spline("rb_blend_spl_sur 20900 " + kBlendHead + kFull + "F 0 0 0 ")},
      {"rolling ball, two radii", kSurface, 21200,
       spline("rb_blend_spl_sur 20900 @21 blend_support_surface " + kSupport + "@21 blend_support_surface " +
              kSupport + "null_curve 1 -1 two_radii two_ends calibrated 1 2 3 4 elliptical 1 2 3 4 5 6 right "
              "rounded_chamfer radius fixed_width uncalibrated 0 0 2 I I I I 0 0 0 0 " + kFull + "0 0 0 ")},
      {"rolling ball, no radius, 400", kSurface, 400,
       spline("rbblnsur 11 blendsupsur null_surface null_curve nullbs 0 0 0 11 blendsuppnt null_surface "
              "null_curve nullbs 0 0 0 null_curve 1 1 no_radius F 0 F 1 F 0 F 1 F 0 F 1 0 0 F 0 F 1 0 0 0 0 ")},
      {"variable blend", kSurface, 21500,
       spline("varblendsplsur 20900 " + kBlendHead + kFull + "F 0 0 0 null_curve concave rb_snapshot I I nullbs nullbs ")},
      {"surface-surface variable blend", kSurface, 21100,
       spline("srfsrfblndsur @11 blendsupsur null_surface null_curve nullbs 0 0 0 @11 blendsupsur null_surface "
              "null_curve nullbs 0 0 0 null_curve 1 1 single_radius functional uncalibrated 0 0 nubs 1 open 2 0 1 1 1 "
              "0 0 1 0 "
              "thumbweights 0.5 0.5 I I I I 0 0 0 0 " + kFull + "null_curve convex rb_envelope ")},
      {"net", kSurface, 21500,
       spline("net_spl_sur 20900 1 0 " + kSectionCurve + "1 0 " + kSectionCurve +
              "0 0 -1 -1 1 0 0 0 @8 null_law @8 null_law @8 null_law @8 null_law " + kFull + "F ")},
      {"net, 21000", kSurface, 21000,
       spline("netsur 1 0 null_curve null_surface 1 0 null_curve 0.5 0.25 @8 null_law @8 null_law @8 null_law "
              "@8 null_law " + kFull)},
      {"closed loft", kSurface, 21500,
       spline("cl_loft_spl_sur 21201 " + kFull + "F 0 null_curve 0 -1 1 0 null_curve 0 -1 0.5 T F 2 F T "
              "1 " + kLine + "F 0 F 1 ")},
      {"loft", kSurface, 21600,
       spline("loft_spl_sur 21201 1 0.5 1 1 null_curve null_surface nullbs F 212 1 1 1 2 3 4 5 6 F "
              "null_curve 0 -1 0 I I I I F T F T 3 4 " + kFull + "F ")},
      {"skin", kSurface, 21100,
       spline("skinsur TRUE ARC PERPENDICULAR 1 1 2 3 4 5 null_curve 0 0 1 null_surface 1 @8 null_law "
              "null_pcurve 1 straight 0 0 0 1 0 0 I I " + kFull)},
      {"skin, 201", kSurface, 201, spline("skinsur 0 " + kPatch + "0 ")},
      {"tube", kSurface, 21500, spline("tubesur 20900 " + kFull + "2 null_curve ")},
      {"pipe", kSurface, 21500,
       spline("pipe_spl_sur 20900 2 null_curve null_curve F 0 F 1 " + kFull + "T ")},
      {"pipe, 400", kSurface, 400,
       spline("pipesur 2 straight 0 0 0 0 0 1 F 0 F 5 straight 1 0 0 0 0 1 I I I I " + kDisc)},
      {"helix surface", kSurface, 21500,
       spline("helix_spl_line 21201 F 0 F 1 F 0 F 12.5 I I 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 null_surface "
              "null_surface nullbs nullbs 0 0 1 ")},
      {"offset, 21600", kSurface, 21600,
       spline("off_spl_sur 20900 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I 1 forward reversed F T " + kFull + "F ")},
      {"offset, 400", kSurface, 400,
       spline("offsur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I 1 0 1 0 1 reversed forward ")},
      {"orthogonal taper, 21500", kSurface, 21500,
       spline("ortho_spl_sur 20900 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve nullbs 0 " + kFull + "T F ")},
      {"orthogonal taper, 250", kSurface, 250,
       spline("tapersur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve 0 0 1 -1 0 F 0 F 1 F 0 F 1 1 ")},
      {"swept taper", kSurface, 21500,
       spline("swept_tpr_spl_sur 20900 null_surface null_curve nullbs 0 " + kFull + "F 0 0 1 2 3 ")},
      {"ruled taper, 600", kSurface, 600,
       spline("ruledtapersur null_surface null_curve nullbs 0 " + kFull + "0 0 1 2 3 4 ")},
      {"cylinder", kSurface, 21500,
       spline("cyl_spl_sur 21201 ellipse 0 0 0 0 0 1 1 0 0 1 I I 0 0 2 0 0 0 " + kFull + "F ")},
      {"law surface", kSurface, 21500, spline("lawsur 20900 @8 null_law 1 @1 X 0 " + kFull + "F ")},
      {"law surface, 450", kSurface, 450, spline("lawsur 0 1 2 3 8 null_law 0 " + kPatch + "0 " + kDisc)},

      {"exact curve, 400", kCurve, 400,
       intcurve("exactcur " + kLine + "0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 1 ")},
      {"exact curve, 21500", kCurve, 21500, intcurve("exact_int_cur " + kIntBase + "F 0 F 1 EXTEND_G1 UNEXTENDED ")},
      {"full curve", kCurve, 21500,
       intcurve("int_int_cur 21500 full " + kLine + "0 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_surface "
                "nurbs 1 open 2 0 1 1 1 0 0 1 1 0 1 nullbs F 0 F 1 1 0.5 0 0 0 ")},
      {"full curve, knot span below the tolerance", kCurve, 21500,
       intcurve("int_int_cur 21500 full nubs 1 open 2 0 1 " + kTiny + "1 0 0 0 " + kTiny + "0 0 0 plane 0 0 0 0 0 1 "
                "1 0 0 forward_v I I I I null_surface nullbs nullbs F 0 F " + kTiny + "1 0.5 0 0 0 ")},
      {"summary curve", kCurve, 21500,
       intcurve("surf_int_cur 21500 summary 2 0 5 0.001 PERIODIC null_surface null_surface nullbs nullbs I I 0 "
                "0 0 0 surf1 ")},
      {"offset curve", kCurve, 21500,
       intcurve("offset_int_cur " + kIntBase + "null_curve 1 2 0 0 1 @8 null_law @8 null_law ")},
      {"offset curve, 201", kCurve, 201,
       intcurve("offsetintcur " + kLine + "0 null_surface null_surface nullbs nullbs I I null_curve 1 2 0 0 1 3 4 ")},
      {"law curve, 400", kCurve, 400,
       intcurve("lawintcur " + kLine + "0 null_surface null_surface nullbs nullbs I I 0 0 0 0 1 8 null_law 0 ")},
      {"law curve, 21500", kCurve, 21500, intcurve("law_int_cur " + kIntBase + "@8 null_law 1 @1 X 0 ")},
      {"subset curve", kCurve, 21500, intcurve("subset_int_cur " + kIntBase + "tangent null_curve ")},
      {"blend curve", kCurve, 21500, intcurve("blend_int_cur " + kIntBase + "surf1 ")},
      {"parameter curve, 21600", kCurve, 21600, intcurve("par_int_cur " + kIntBase + "surf2 ")},
      {"parameter curve, 21700", kCurve, 21700, intcurve("par_int_cur " + kIntBase + "surf2 T ")},
      {"offset intersection", kCurve, 21500, intcurve("off_int_cur " + kIntBase + "1 2 ")},
      {"perspective silhouette", kCurve, 21500, intcurve("persp_silh_int_cur " + kIntBase + "1 2 3 ")},
      {"offset-surface curve", kCurve, 21500,
       intcurve("off_surf_int_cur " + kIntBase + "I I F 0 F 1 null_curve I I 1 2 1 ")},
      {"projection, 21500", kCurve, 21500, intcurve("proj_int_cur " + kIntBase + "null_curve surf1 ")},
      {"parallel silhouette", kCurve, 21500, intcurve("para_silh_int_cur " + kIntBase + "0 0 1 0.5 ")},
      {"spring, 21500", kCurve, 21500, intcurve("spring_int_cur " + kIntBase + "right ")},
      {"spring, 21000", kCurve, 21000,
       intcurve("blndsprngcur none I I OPEN null_surface null_surface nullbs nullbs I I 0 0 0 right ")},
      {"helix", kCurve, 21500,
       intcurve("helix_int_cur 20900 F 0 F 12.5 0 0 0 2 0 0 0 2 0 0 0 1 0 0 0 1 null_surface null_surface "
                "nullbs nullbs ")},
      {"helix, 20800", kCurve, 20800, intcurve("helixintcur F 0 F 3 1 2 3 2 0 0 0 2 0 0 0 -1 0.5 ")},

      {"explicit pcurve", kPCurve, 21100,
       "pcurve forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I } 0 0 "},
      {"implicit pcurve", kPCurve, 21500,
       "pcurve reversed { imp_par_cur forward { int_int_cur " + kIntBase + "} I I surf2 } 0.5 0.25 "},
      {"law pcurve", kPCurve, 21500,
       "pcurve forward { law_par_cur " + kLine.substr(0, 0) +
           "nubs 1 open 2 0 1 1 1 0 0 1 1 0 null_surface @8 null_law 0 1 } 0 0 "},
  };
}

std::string byName(const std::string& what) {
  for (const Case& c : cases())
    if (what == c.what) return c.text;
  ADD_FAILURE() << "no case " << what;
  return {};
}

} // namespace

// Each case reads, writes the same words back, and reads that again.
TEST(AcisSplineSubtypes, EverySubtypeReadsAndWritesBackAtItsVersion) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    File f;
    try {
      const Read first = readDef(f, c.kind, c.version, c.text);
      // The first comparison goes word by word, as the fixture's spacing need not match the
      // writer's. The second is between two outputs of the writer and so takes in the blanks too:
      // what was written must be a form that reading and writing no longer change.
      EXPECT_EQ(joined(words(first.written)), joined(words(c.text)));
      const Read second = readDef(f, c.kind, c.version, first.written);
      EXPECT_EQ(second.written, first.written);
    } catch (const ABException& e) {
      ADD_FAILURE() << "code " << e.code() << ": " << e.message();
    }
  }
}

// Older versions take the forms whose names they know.
TEST(AcisSplineSubtypes, OlderVersionsGetTheFormsTheyRead) {
  // text is read at `version` and written at `older`; name is the subtype keyword expected there.
  // A subtype the older version does not know goes out as its approximation (exactsur for a loft)
  // or as another kind that can describe it (sumsur for the cylinder, lawintcur for the helix).
  struct Fallback {
    const char* what;
    Kind kind;
    int version;
    std::string text;
    int older;
    const char* name;
  } fallbacks[] = {
      {"loft", kSurface, 21600, byName("loft"), 21100, "exactsur"},
      {"closed loft", kSurface, 21500, byName("closed loft"), 400, "exactsur"},
      {"sweep", kSurface, 21500, byName("sweep, 21500"), 300, "exactsur"},
      {"second sweep", kSurface, 21500, byName("second sweep, planar"), 21100, "exactsur"},
      {"helix surface", kSurface, 21500, byName("helix surface"), 21100, "exactsur"},
      {"cylinder", kSurface, 21500, byName("cylinder"), 20700, "sumsur"},
      {"law surface", kSurface, 21500, byName("law surface"), 300, "exactsur"},
      {"swept taper", kSurface, 21500, byName("swept taper"), 200, "exactsur"},
      {"helix curve", kCurve, 21500, byName("helix"), 20700, "lawintcur"},
      {"spring", kCurve, 21500, byName("spring, 21500"), 21100, "blndsprngcur"},
  };
  for (const Fallback& c : fallbacks) {
    SCOPED_TRACE(c.what);
    File f;
    try {
      const Read down = readDef(f, c.kind, c.version, c.text, c.older);
      // The words run spline, forward, {, name, so the subtype keyword has index 3; the size is
      // checked before it is read.
      const std::vector<std::string> w = words(down.written);
      ASSERT_GT(w.size(), 3u);
      EXPECT_EQ(w[3], c.name);
      // It reads back at that version, the same once more.
      const Read again = readDef(f, c.kind, c.older, down.written);
      // The older form is a resting point: read and written at the older version it gives the same
      // text to the character, so a model saved down does not drift on later saves.
      EXPECT_EQ(again.written, down.written);
    } catch (const ABException& e) {
      ADD_FAILURE() << "code " << e.code() << ": " << e.message();
    }
  }
}

TEST(AcisSplineSubtypes, VersionRulesOfSingleFields) {
  File f;
  // Spring side "middle" goes below 21200 as the left keyword.
  Read spring = readDef(f, kCurve, 21500, intcurve("spring_int_cur " + kIntBase + "middle "), 21100);
  const std::vector<std::string> springWords = words(spring.written);
  ASSERT_GT(springWords.size(), 3u);
  // The text ends in `left } I I`, which puts the side keyword fourth from the end.
  EXPECT_EQ(springWords[springWords.size() - 4], "left");
  // A net section of form 213 is 212 between 21200 and 21499.
  const std::string loft213 = spline("loft_spl_sur 21201 1 0.5 1 1 null_curve null_surface nullbs F 213 1 1 1 2 3 4 5 "
                                     "6 F null_curve 0 -1 0 I I I I F T F T 3 4 " + kFull + "F ");
  Read down = readDef(f, kSurface, 21600, loft213, 21400);
  EXPECT_EQ(down.written.find(" 213 "), std::string::npos);
  // The helix below 20800: a law curve whose text is the helix.
  Read helix = readDef(f, kCurve, 21500, byName("helix"), 20700);
  EXPECT_NE(helix.written.find("lawintcur"), std::string::npos);
  EXPECT_NE(helix.written.find("VEC"), std::string::npos);
  // Writing a summary level below 500 is refused; so is a closed loft's end kind 2.
  struct Bad {
    // The code is part of the rule. An unknown subtype name gives 2, a surface subtype inside a
    // curve gives 6, and so does a word that does not belong, such as line where the kind of the
    // profile is due. The first entry reads without trouble and is refused when it is written at
    // 400.
    Kind kind;
    int version, writeVersion;
    std::string text;
    int code;
  } bad[] = {
      {kSurface, 21500, 400, cases()[2].text, 6},
      {kSurface, 21500, 21500,
       spline("cl_loft_spl_sur 21201 " + kFull + "F 0 null_curve 0 -1 0 F F 0 F F 2 I I "), 6},
      {kSurface, 21500, 21500, spline("exact_spl_sur 0 full nurbs 1 1 uv open open none none "), 6},
      {kSurface, 21500, 21500, spline("no_such_sur 0 "), 2},
      {kSurface, 21500, 21500, spline("rot_spl_sur 20900 line 0 "), 6},
      {kSurface, 21500, 21500,
       spline("rb_blend_spl_sur 20900 @11 BLENDSUPSUR " + kSupport), 6},
      {kSurface, 21500, 21500,
       spline("rb_blend_spl_sur 20900 @21 blend_support_surface " + kSupport + "@19 blend_support_curve " + kSupport +
              "null_curve 1 1 single_radius var_radius uncalibrated 1 1 rot_ellipse I I I I 0 0 0 0 " + kFull +
              "F 0 0 0 "),
       2},
      {kCurve, 21500, 21500, intcurve("exact_spl_sur 0 " + kFull), 6},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    File g;
    try {
      readDef(g, b.kind, b.version, b.text, b.writeVersion);
      ADD_FAILURE() << "accepted";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), b.code) << e.message();
    }
  }
}

// Counts and sizes bounded by the data before anything is sized.
TEST(AcisSplineSubtypes, CountsBeyondTheDataFail) {
  // Each text announces more items than it has words left. In the second one two knots of
  // multiplicity 3 at degree 3 call for 4 by 4 control points, 48 numbers, and just 3 follow.
  // Sizing an array by the count as read would reserve space for up to two billion items before
  // the words ran out.
  const std::string texts[] = {
      spline("exact_spl_sur 0 full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1000000000 "),
      spline("exact_spl_sur 0 full nubs 3 3 open open none none 2 2 0 3 1 3 0 3 1 3 0 0 0 "),
      spline("net_spl_sur 0 2000000000 "),
      spline("skin_spl_sur 0 TRUE ARC SKIN 999999999 "),
      spline("loft_spl_sur 0 1 0.5 1 1 null_curve null_surface nullbs F 212 100000 100000 "),
      spline("VBL_SURF 0 1000000 "),
      spline("lawsur 0 @8 null_law 99999999 "),
      intcurve("law_int_cur " + kIntBase + "@8 null_law 2147483647 "),
      spline("exact_spl_sur 0 full " + kPatch + "0 5000000 1 2 "),
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    File f;
    AUXStreamInTextOD in(bytesOf(t), 21500);
    try {
      if (t.rfind("spline", 0) == 0) createSurfaceDef(&f, in);
      else createCurveDef(&f, in);
      ADD_FAILURE() << "accepted";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 2) << e.message();
    }
  }
}

namespace {
const Spl_sur& splSurOf(const Read& r) { return *static_cast<const SplineDef&>(*r.surface).splSur(); }

// Calls check(point, i, j) over an n x n grid of steps spanning the
// surface's envelope, ends included.
template <class Check> void overGrid(const QeGeNurbSurface& s, int n, Check check) {
  // Both ends are included, so n steps make (n + 1) squared points: 121 for n = 10. i runs along u
  // and j along v, and a check can work out the expected place on the surface from them, as 0.5 *
  // j / 20 does in the taper test.
  QeGeInterval u, v;
  s.getEnvelope(u, v);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      check(s.evalPoint(QeGePoint2d(u.lowerBound() + u.length() * i / n, v.lowerBound() + v.length() * j / n)), i, j);
}
} // namespace

TEST(AcisSplineGeometry, RevolutionFormsAndAdapter) {
  File f;
  // A straight profile from (1, 0, 0) to (1, 0, 1) about the z axis over
  // [0, pi]: half a cylinder of radius 1.
  const Read r = readDef(f, kSurface, 21500,
                         spline("rot_spl_sur 20900 straight 1 0 0 0 0 1 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 F 0 F "
                                "3.1415926535897931 OPEN OPEN NON_SINGULAR NON_SINGULAR " + kDisc + "F "));
  // The text holds no approximation (none), so this form is made from the profile and the axis.
  // The angle goes from 0 to pi, hence y stays at or above 0, and the profile's length gives z
  // from 0 to 1.
  const BS3_Surface* a = splSurOf(r).getApproximation();
  ASSERT_TRUE(a);
  overGrid(a->surface(), 10, [](const QeGePoint3d& p, int, int) {
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9);
    EXPECT_GE(p.y, -1e-9);
    EXPECT_GE(p.z, -1e-9);
    EXPECT_LE(p.z, 1 + 1e-9);
  });
  // The exact surface: points, derivatives, normal and their parameters.
  std::unique_ptr<QeGeSurface> exact = r.surface->createGeSurface();
  ASSERT_TRUE(exact);
  EXPECT_EQ(int(exact->type()), 58);
  // The first parameter runs along the profile and the second is the angle, so (s, t) lies at (cos
  // t, sin t, s): (0.25, 0) gives (1, 0, 0.25). paramOf has to find the way back; its tolerance is
  // wider than that of the points.
  for (double s : {0.0, 0.25, 0.9})
    for (double t : {0.0, 0.5, 1.5, 3.0}) {
      const QeGePoint3d p = exact->evalPoint(QeGePoint2d(s, t));
      EXPECT_NEAR(p.x, std::cos(t), 1e-12);
      EXPECT_NEAR(p.y, std::sin(t), 1e-12);
      EXPECT_NEAR(p.z, s, 1e-12);
      const QeGePoint2d back = exact->paramOf(p);
      EXPECT_NEAR(back.x, s, 1e-8);
      EXPECT_NEAR(back.y, t, 1e-8);
    }
  QeGeVector3dArray d;
  QeGeVector3d normal;
  // With a derivative count of 1, d[0] is the derivative along the profile and d[1] the one round
  // the axis. At an angle of pi/2 they are (0, 0, 1) and (-1, 0, 0), which makes the normal
  // parallel to y; its sign is left open here and pinned down in
  // RevolvedAndSupportAdaptersAnswerOrReport.
  exact->evalPoint(QeGePoint2d(0.5, kPi / 2), 1, d, normal);
  ASSERT_EQ(d.length(), 2u);
  EXPECT_NEAR(d[0].z, 1.0, 1e-12);
  EXPECT_NEAR(d[1].x, -1.0, 1e-12);
  EXPECT_NEAR(std::fabs(normal.y), 1.0, 1e-12);
  // Nearest points are not computed here: reported as not implemented.
  EXPECT_THROW(exact->closestPointTo(QeGePoint3d(2, 0, 0)), QeError);
}

// A pipe's own NURBS form: a circle swept square along its spine, every
// point at the radius from it, whether the spine bends or runs straight;
// round a cubic bend, near it.
TEST(AcisSplineGeometry, PipeFormsLieAtTheirRadiusFromTheSpine) {
  // Four evenly spaced control points in a row make a cubic that is a straight line in space, here
  // the z axis from 0 to 3. It counts as a NURBS spine all the same, which the plain straight at
  // the end of this test does not. cubicX1 is the same line moved by 1 in x; the pipe's radius of
  // 2 comes from the number in front of both, not from that gap.
  const std::string cubicZ = "nubs 3 open 2 0 3 1 3 0 0 0 0 0 1 0 0 2 0 0 3 ";
  const std::string cubicX1 = "nubs 3 open 2 0 3 1 3 1 0 0 1 0 1 1 0 2 1 0 3 ";
  auto exact = [](const std::string& bs) {
    return intcurve("exactcur " + bs + "0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 1 ");
  };
  // distance is worked out separately for each spine: for the circle of radius 5 about z it is
  // measured in the plane through the axis, so (6, 0, 0) gives hypot(6 - 5, 0) = 1. The radius in
  // that text is -1, and the points still lie 1 away.
  struct Case {
    const char* what;
    std::string text;
    double radius;
    std::function<double(const QeGePoint3d&)> distance; // from the spine
  } cases[] = {
      {"half a turn round a circle",
       "pipesur -1 ellipse 0 0 0 0 0 1 5 0 0 1 F 0 F 3.1415926535897931 ellipse 0 0 0 0 0 1 6 0 0 1 F 0 F "
       "3.1415926535897931 I I " + kDisc,
       1, [](const QeGePoint3d& p) { return std::hypot(std::hypot(p.x, p.y) - 5, p.z); }},
      {"a quarter of the section along a straight cubic",
       "pipesur 2 " + exact(cubicZ) + exact(cubicX1) + "F 0 F 1.5707963267948966 " + kDisc, 2,
       [](const QeGePoint3d& p) { return std::hypot(p.x, p.y); }},
  };
  for (const Case& c : cases) {
    File f;
    const Read r = readDef(f, kSurface, 400, spline(c.text));
    const BS3_Surface* a = splSurOf(r).getApproximation();
    ASSERT_TRUE(a) << c.what;
    overGrid(a->surface(), 12, [&](const QeGePoint3d& p, int i, int j) {
      EXPECT_NEAR(c.distance(p), c.radius, 1e-9) << c.what << " " << i << " " << j;
    });
  }
  {
    // A cubic spine round a quarter bend of radius 10: its inner rows are
    // the end circles carried into the bisecting planes, so the pipe keeps
    // near its radius of 1 (a form, not the exact sweep).
    const double k = 5.5228474983079;
    // Control points (10, 0), (10, k), (k, 10), (0, 10) at height z are the usual cubic for a
    // quarter circle: k is 10 times 4/3 (sqrt 2 - 1), about 0.55228. Called with 0 it gives the
    // spine, with 1 the pipe's second curve a unit above.
    auto quarter = [&](double z) {
      char text[256];
      std::snprintf(text, sizeof text, "nubs 3 open 2 0 3 1 3 10 0 %g 10 %.15g %g %.15g 10 %g 0 10 %g ", z, k, z, k,
                    z, z);
      return std::string(text);
    };
    File f;
    const Read r = readDef(f, kSurface, 400, spline("pipesur 1 " + exact(quarter(0)) + exact(quarter(1)) + "I I " + kDisc));
    const BS3_Surface* a = splSurOf(r).getApproximation();
    ASSERT_TRUE(a);
    std::vector<QeGePoint3d> spine;
    for (int i = 0; i <= 2000; ++i) {
      // The cubic is written out in Bernstein form: with s = 1 - t the weights are s^3, 3s^2t,
      // 3st^2 and t^3, times the control points above. The nearest of 2001 samples stands in for
      // the true distance; they are less than 0.01 apart, which at a distance of 1 changes the
      // result by about 1e-5, far less than the 0.1 allowed.
      const double t = i / 2000.0, s = 1 - t;
      spine.emplace_back(10 * s * s * s + 30 * s * s * t + 3 * k * s * t * t,
                         3 * k * s * s * t + 30 * s * t * t + 10 * t * t * t, 0.0);
    }
    double worst = 0.0;
    overGrid(a->surface(), 16, [&](const QeGePoint3d& p, int, int) {
      double d = 1e9;
      for (const QeGePoint3d& q : spine) d = std::min(d, p.distanceTo(q));
      worst = std::max(worst, std::fabs(d - 1.0));
    });
    EXPECT_LT(worst, 0.1);
  }
  // Without a NURBS spine there is no form of its own, and no failure.
  File f;
  const Read straight = readDef(f, kSurface, 400,
                                spline("pipesur 2 straight 0 0 0 0 0 1 F 0 F 5 straight 1 0 0 0 0 1 I I I I " + kDisc));
  // A straight spine leads to no form at all and to no exception, so a caller has to test the
  // pointer before using it.
  EXPECT_EQ(splSurOf(straight).getApproximation(), nullptr);
}

// An orthogonal taper stands on its face along the face's normals: on a
// sphere of radius 2, half the equator as edge, a flat half ring of widths
// 0 to 0.5 in the equator's plane (its rails are fitted through samples of
// the edge with zero end tangents, coming to rest at their ends, so they
// keep near the ring rather than on it). Without a face
// NURBS form over the whole surface (a plane) it falls back to the stored
// approximation, with no failure.
TEST(AcisSplineGeometry, OrthogonalTaperStandsOnItsFaceAlongTheNormals) {
  File f;
  // The edge is a circle of radius 2 about z; the ranges after it are the angle from 0 to pi in u
  // and the width from 0 to 0.5 in v. Both definitions below share this text, so they differ in
  // their face alone.
  const std::string edgeAndRanges = "ellipse 0 0 0 0 0 1 2 0 0 1 I I F 0 F 3.1415926535897931 F 0 F 0.5 0 " + kDisc + "F ";
  const Read r = readDef(f, kSurface, 400,
                         spline("orthosur sphere 0 0 0 2 1 0 0 0 0 1 forward_v I I I I " + edgeAndRanges));
  const BS3_Surface* a = splSurOf(r).getApproximation();
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->uKnotRange().lowerBound(), 0.0, 1e-12);
  EXPECT_NEAR(a->uKnotRange().upperBound(), kPi, 1e-12);
  double widest = 0.0;
  overGrid(a->surface(), 20, [&](const QeGePoint3d& p, int i, int j) {
    EXPECT_NEAR(p.z, 0.0, 1e-9) << i << " " << j;
    // Step j stands at a width of 0.5 * j / 20, so j = 10 is to lie 0.25 off the circle. The
    // absolute value leaves open whether the taper goes inward or outward. 6e-3 allows for the
    // fitted rails, while z is held to 1e-9.
    EXPECT_NEAR(std::fabs(std::hypot(p.x, p.y) - 2.0), 0.5 * j / 20, 6e-3) << i << " " << j;
    widest = std::max(widest, std::fabs(std::hypot(p.x, p.y) - 2.0));
  });
  EXPECT_NEAR(widest, 0.5, 6e-3);
  const Read flat = readDef(f, kSurface, 400, spline("orthosur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I " + edgeAndRanges));
  EXPECT_EQ(splSurOf(flat).getApproximation(), nullptr);
}

// Tapers build their own form or none: a stored approximation is the
// approximation's, not a form the taper made.
TEST(AcisSplineGeometry, TapersWithoutAFormOfTheirOwnAnswerNone) {
  const struct {
    const char* what;
    int version;
    std::string text;
  } cases[] = {
      {"swept taper", 21500, "swept_tpr_spl_sur 20900 null_surface null_curve nullbs 0 " + kFull + "F 0 0 1 2 3 "},
      {"ruled taper", 600, "ruledtapersur null_surface null_curve nullbs 0 " + kFull + "0 0 1 2 3 4 "},
      {"orthogonal taper without an edge", 21500,
       "ortho_spl_sur 20900 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve nullbs 0 " + kFull + "T F "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    const Read r = readDef(f, kSurface, c.version, spline(c.text));
    // The stored patch makes getApproximation answer in all three cases, so it cannot show whether
    // the taper built anything. makeBSpline is asked directly for that, and has to say no.
    ASSERT_NE(splSurOf(r).getApproximation(), nullptr);
    BS3_Surface made;
    EXPECT_FALSE(splSurOf(r).makeBSpline(made));
  }
}

// Offsets move the progenitor's NURBS form along its normals: a plane
// exactly; an elliptical cylinder bounded only by the summary, turned round
// in u when the offset says reversed. A full approximation is taken as stored.
TEST(AcisSplineGeometry, OffsetSurfacesMoveTheirProgenitors) {
  // A cone with sine 0 and cosine 1 has straight walls; with a major radius of 2 and a ratio of
  // 0.5 its section is an ellipse of 2 by 1. Its own ranges are open, so the length has to come
  // from the summary.
  const std::string ellipticalCylinder = "cone 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 forward I I I I ";
  struct Case {
    const char* what;
    int version;
    std::string text;
    std::function<void(const QeGeNurbSurface&)> check;
  } cases[] = {
      {"plane over its own ranges", 400,
       "offsur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I 1 0 1 0 1 reversed forward ",
       [](const QeGeNurbSurface& s) {
         for (const QeGePoint2d uv : {QeGePoint2d(0, 0), QeGePoint2d(1, 0), QeGePoint2d(0.3, 0.7), QeGePoint2d(1, 1)})
           EXPECT_LT(s.evalPoint(uv).distanceTo(QeGePoint3d(uv.x, uv.y, 1)), 1e-12);
       }},
      {"elliptical cylinder over the summary, reversed", 21600,
       "off_spl_sur 20900 " + ellipticalCylinder + "0.5 reversed reversed F T summary 2 0 1 2 0 3 0 CLOSED OPEN "
       "NON_SINGULAR SINGULAR_LOW " + kDisc + "F ",
       [](const QeGeNurbSurface& s) {
         QeGeInterval u, v;
         s.getEnvelope(u, v);
         EXPECT_NEAR(u.lowerBound(), 0.0, 1e-12);
         EXPECT_NEAR(u.upperBound(), 1.0, 1e-12);
         // The section at the summary's start stands where the cone's range ends.
         for (double t : {0.0, 1.0}) {
           // At both ends of u the point has y = 0 and x = 1.5 or 2.5, half a unit off the
           // cylinder's major radius; the check does not settle on which side. One unit of u is
           // worth 2 in height here, the same as the major radius.
           const QeGePoint3d p = s.evalPoint(QeGePoint2d(t, 0));
           EXPECT_NEAR(p.z, 2 * t, 1e-9) << t;
           EXPECT_NEAR(std::fabs(p.x - 2), 0.5, 1e-9) << t;
           EXPECT_NEAR(p.y, 0.0, 1e-9) << t;
         }
       }},
      {"full approximation", 21600,
       "off_spl_sur 20900 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I 1 forward reversed F T " + kFull + "F ",
       [](const QeGeNurbSurface& s) { EXPECT_EQ(s.evalPoint(QeGePoint2d(1, 1)), QeGePoint3d(1, 1, 0)); }},
  };
  for (const Case& c : cases) {
    File f;
    const Read r = readDef(f, kSurface, c.version, spline(c.text));
    // In the last case the stored patch is expected back: its corner (1, 1) lies at z = 0, whereas
    // a plane moved by the offset of 1 would be at z = 1.
    const BS3_Surface* a = splSurOf(r).getApproximation();
    ASSERT_TRUE(a) << c.what;
    SCOPED_TRACE(c.what);
    c.check(a->surface());
  }
  // Ranges neither the file nor the progenitor bounds are those of the form
  // made: an older release is written them.
  File f;
  // cases[1] is the elliptical cylinder with the summary, so the order of the table matters here.
  // Its approximation is asked for before the write, which makes sure that the form whose ranges
  // are written exists.
  const Read r = readDef(f, kSurface, 21600, spline(cases[1].text));
  ASSERT_TRUE(splSurOf(r).getApproximation());
  f.resetSubtypeNumbers();
  AUXStreamOutTextOD out(400, 1e-7);
  writeSurfaceDef(*r.surface, out);
  const std::vector<std::string> w = words(out.bytes());
  const auto at = std::find(w.begin(), w.end(), "offsur");
  ASSERT_NE(at, w.end());
  // Counted from offsur: the cone takes 21 words (its name, nine coordinates, the ratio, two open
  // ends, sine, cosine and radius, forward, four open ends), the distance 0.5 is the 22nd and the
  // ranges begin at 23. The check of the word before them catches a change of this layout.
  const std::size_t ranges = std::size_t(at - w.begin()) + 23;  // past the cone and the offset
  ASSERT_GT(w.size(), ranges + 3) << out.bytes();
  EXPECT_EQ(w[ranges - 1], "0.5") << out.bytes();
  EXPECT_NEAR(std::stod(w[ranges]), 0.0, 1e-12);
  EXPECT_NEAR(std::stod(w[ranges + 1]), 1.0, 1e-12);
  EXPECT_NEAR(std::stod(w[ranges + 2]), -kPi, 1e-6);
  EXPECT_NEAR(std::stod(w[ranges + 3]), kPi, 1e-6);
}

// A rolling ball of radius 1 between the planes z = 0 and x = 0 along the
// line x = z = 1: every point of its NURBS form lies 1 from the line,
// between the two planes' feet.
TEST(AcisSplineGeometry, RollingBallBuildsItsBlendFromTheSupports) {
  File f;
  // The argument gives a plane through the origin its normal and its u direction: `0 0 1 1 0 0` is
  // z = 0 and `1 0 0 0 1 0` is x = 0. The supports carry no curve of their own, so the feet have
  // to be found from the planes and the spine.
  auto supportOn = [](const std::string& normalAndU) {
    return "11 blendsupsur plane 0 0 0 " + normalAndU + " forward_v I I I I null_curve nullbs 0 0 0 ";
  };
  const Read r = readDef(f, kSurface, 400,
                         spline("rbblnsur " + supportOn("0 0 1 1 0 0") + supportOn("1 0 0 0 1 0") +
                                "straight 1 0 1 0 1 0 I I 1 1 no_radius F 0 F 1 F 0 F 1 F 0 F 1 0 0 F 0 F 1 0 0 0 0 "));
  const BS3_Surface* a = splSurOf(r).getApproximation();
  ASSERT_TRUE(a);
  overGrid(a->surface(), 10, [](const QeGePoint3d& p, int i, int j) {
    // The distance alone would let the whole cylinder about the line pass. Keeping x and z between
    // 0 and 1 leaves the quarter that faces the edge of the two planes, from the foot (1, y, 0) to
    // the foot (0, y, 1).
    EXPECT_NEAR(std::hypot(p.x - 1, p.z - 1), 1.0, 1e-9) << i << " " << j;
    EXPECT_TRUE(p.x > -1e-9 && p.x < 1 + 1e-9 && p.z > -1e-9 && p.z < 1 + 1e-9) << i << " " << j;
    EXPECT_TRUE(p.y > -1e-9 && p.y < 1 + 1e-9) << i << " " << j;
  });
}

TEST(AcisSplineGeometry, AdapterAnglesComeIntoTheVRange) {
  File f;
  // An angle found from a point is known only up to whole turns, and the adapter has to pick the
  // one inside v. For [pi, 3 pi] the angle 0.5 becomes 2 pi + 0.5, about 6.783; for [-pi/2, pi/2]
  // the angle 1.5 pi becomes -pi/2.
  struct Range {
    const char* v;
    double angle, expected;
  } ranges[] = {{"F 3.1415926535897931 F 9.4247779607693793", 0.5, 2 * kPi + 0.5},
                {"F -1.5707963267948966 F 1.5707963267948966", 1.5 * kPi, -kPi / 2},
                {"F 0 F 6.2831853071795862", kPi / 2, kPi / 2}};
  for (const Range& c : ranges) {
    SCOPED_TRACE(c.v);
    const Read r = readDef(f, kSurface, 21500,
                           spline(std::string("rot_spl_sur 20900 straight 1 0 0 0 0 1 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 ") +
                                  c.v + " OPEN PERIODIC NON_SINGULAR NON_SINGULAR " + kDisc + "F "));
    spl_sur_ExternalImpl adapter;
    // The adapter borrows the subtype data from r (the last argument, ownership, is false), so r
    // has to stay alive while the adapter is used.
    adapter.set(dynamic_cast<Rot_spl_sur*>(static_cast<SplineDef&>(*r.surface).splSur()), 0, false);
    const QeGePoint2d p = adapter.paramOf(QeGePoint3d(std::cos(c.angle), std::sin(c.angle), 0.5), QeGeContext::gTol);
    EXPECT_NEAR(p.y, c.expected, 1e-9);
    EXPECT_NEAR(p.x, 0.5, 1e-9);
    EXPECT_TRUE(adapter.isClosedInV(QeGeTolerance(1, 1)));
    EXPECT_FALSE(adapter.isClosedInU(QeGeTolerance(1, 1)));
  }
}

// The revolved adapter over the unit cylinder about z (a straight profile
// at x = 1): both derivatives and the normal for every count up to one, the
// reports of what it cannot answer, and the blend support's.
TEST(AcisSplineGeometry, RevolvedAndSupportAdaptersAnswerOrReport) {
  File f;
  const Read r = readDef(f, kSurface, 21500,
                         spline("rot_spl_sur 20900 straight 1 0 0 0 0 1 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 "
                                "F 0 F 6.2831853071795862 OPEN PERIODIC NON_SINGULAR NON_SINGULAR " +
                                std::string(kDisc) + "F "));
  auto* revolved = dynamic_cast<Rot_spl_sur*>(static_cast<SplineDef&>(*r.surface).splSur());
  ASSERT_TRUE(revolved);
  spl_sur_ExternalImpl adapter;
  adapter.set(revolved, 0, false);
  // A count of 0 still fills both derivatives, so a caller may not take the count for the length
  // of d. At (0.5, pi/2) the derivatives are (0, 0, 1) and (-1, 0, 0), and their cross product in
  // that order is the normal (0, -1, 0).
  for (int n : {0, 1}) {
    QeGeVector3dArray d;
    QeGeVector3d normal;
    const QeGePoint3d s = adapter.evalPoint(QeGePoint2d(0.5, kPi / 2), n, d, normal);
    EXPECT_LT(s.distanceTo(QeGePoint3d(0, 1, 0.5)), 1e-9) << n;
    ASSERT_EQ(d.length(), 2u) << n;
    EXPECT_LT((d[0] - QeGeVector3d(0, 0, 1)).length(), 1e-9) << n;
    EXPECT_LT((d[1] - QeGeVector3d(-1, 0, 0)).length(), 1e-9) << n;
    EXPECT_LT((normal - QeGeVector3d(0, -1, 0)).length(), 1e-9) << n;
  }
  // reverseNormal switches the side and answers the new state, true after the first call and false
  // after the second. In between, the normal at the same point comes out as (0, 1, 0).
  EXPECT_TRUE(adapter.reverseNormal());
  QeGeVector3dArray d;
  QeGeVector3d normal;
  adapter.evalPoint(QeGePoint2d(0.5, kPi / 2), 1, d, normal);
  EXPECT_LT((normal - QeGeVector3d(0, 1, 0)).length(), 1e-9);
  EXPECT_FALSE(adapter.reverseNormal());
  QeGePoint2d at;
  EXPECT_TRUE(adapter.isOn(QeGePoint3d(0, -1, 0.25), at, QeGeContext::gTol));
  EXPECT_NEAR(at.x, 0.25, 1e-9);
  EXPECT_NEAR(at.y, 1.5 * kPi, 1e-9);
  EXPECT_FALSE(adapter.isOn(QeGePoint3d(0, -2, 0.25), at, QeGeContext::gTol));

  // An assignment copies the other's surface and normal; a copy likewise.
  spl_sur_ExternalImpl other;
  adapter.reverseNormal();
  other = adapter;
  EXPECT_TRUE(other.isNormalReversed());
  EXPECT_TRUE(other.isDefined());
  // The reversal made before the assignment has to show in both kinds of copy. copy() hands over a
  // new adapter for the unique_ptr to delete, but that one does not own the surface data, which
  // stays with r.
  std::unique_ptr<QeIGeExtSurface> copied(adapter.copy());
  EXPECT_TRUE(copied->isNormalReversed());
  EXPECT_FALSE(copied->isOwnerOfSurface());

  blendSupportExternalImpl support, support2;
  support.reverseNormal();
  support2 = support;
  EXPECT_TRUE(support2.isNormalReversed());
  const QeGePoint3d p(1, 2, 3);
  QeGePointOnSurface onSurface;
  QeGeInterval u, v;
  QeGePoint2d param;
  // Each entry pairs a call that has to be reported with the method name the report must carry.
  // The lambdas let the loop run the calls one at a time inside its try; a call that returns
  // normally is a failure. evalPoint answers up to one derivative, as shown above, and reports for
  // two.
  const struct {
    const char* method;
    std::function<void()> call;
  } reports[] = {
      {"ACIS::spl_sur_ExternalImpl::evalPoint", [&] { adapter.evalPoint(QeGePoint2d(0, 0), 2, d); }},
      {"ACIS::spl_sur_ExternalImpl::closestPointTo", [&] { adapter.closestPointTo(p, QeGeContext::gTol); }},
      {"ACIS::spl_sur_ExternalImpl::distanceTo", [&] { adapter.distanceTo(p, QeGeContext::gTol); }},
      {"ACIS::spl_sur_ExternalImpl::getClosestPointTo",
       [&] { adapter.getClosestPointTo(p, onSurface, QeGeContext::gTol); }},
      {"ACIS::spl_sur_ExternalImpl::set", [&] { other.set(revolved, 0, true); }},
      {"ACIS::spl_sur_ExternalImpl::operator =", [&] { static_cast<QeIGeExternalSurface&>(other) = support; }},
      {"ACIS::blendSupportExternalImpl::isPlane", [&] { support.isPlane(); }},
      {"ACIS::blendSupportExternalImpl::isTorus", [&] { support.isTorus(); }},
      {"ACIS::blendSupportExternalImpl::isOwnerOfSurface", [&] { support.isOwnerOfSurface(); }},
      {"ACIS::blendSupportExternalImpl::getEnvelope", [&] { support.getEnvelope(u, v); }},
      {"ACIS::blendSupportExternalImpl::isClosedInV", [&] { support.isClosedInV(QeGeContext::gTol); }},
      {"ACIS::blendSupportExternalImpl::evalPoint", [&] { support.evalPoint(QeGePoint2d(0, 0), 2, d); }},
      {"ACIS::blendSupportExternalImpl::paramOf", [&] { support.paramOf(p, QeGeContext::gTol); }},
      {"ACIS::blendSupportExternalImpl::isOn", [&] { support.isOn(p, param, QeGeContext::gTol); }},
      {"ACIS::blendSupportExternalImpl::distanceTo", [&] { support.distanceTo(p, QeGeContext::gTol); }},
      {"ACIS::blendSupportExternalImpl::getClosestPointTo",
       [&] { support.getClosestPointTo(p, onSurface, QeGeContext::gTol); }},
      {"ACIS::blendSupportExternalImpl::set", [&] { support.set(nullptr, 0, true); }},
      {"ACIS::blendSupportExternalImpl::operator =", [&] { static_cast<QeIGeExternalSurface&>(support) = adapter; }},
  };
  for (const auto& report : reports) {
    try {
      report.call();
      ADD_FAILURE() << report.method;
    } catch (const QeError_GeNotImplemted& e) {
      const auto* context = dynamic_cast<const QeGeNotImplementedAtErrorContext*>(e.context());
      ASSERT_TRUE(context) << report.method;
      EXPECT_EQ(context->message().toUtf8(), std::string("%s method ") + report.method + " for Ge type kExternalSurface");
    }
  }
  // The refused assignment and set changed nothing.
  EXPECT_FALSE(other.isOwnerOfSurface());
  EXPECT_TRUE(other.isNormalReversed());

  // An error function that returns: the neutral answers, and an owner whose
  // report at its end does not leave its destructor.
  std::vector<int> codes;
  // gErrorFunc is a plain function pointer, so the lambda put there cannot capture codes and
  // reaches it through this static pointer. The pointer is good just while the test runs.
  static std::vector<int>* s_codes;
  s_codes = &codes;
  const QeGeErrorFunc saved = QeGeContext::gErrorFunc;
  QeGeContext::gErrorFunc = [](int code) { s_codes->push_back(code); };
  // When the error function returns instead of throwing, the methods go on and give a fixed
  // answer: -1 for a distance, the origin for a point. A refused assignment leaves its target as
  // it was, so support2 keeps the reversed normal it had.
  EXPECT_EQ(adapter.distanceTo(p, QeGeContext::gTol), -1.0);
  EXPECT_EQ(adapter.closestPointTo(p, QeGeContext::gTol), QeGePoint3d(0, 0, 0));
  EXPECT_EQ(support.paramOf(p, QeGeContext::gTol), QeGePoint2d(0, 0));
  static_cast<QeIGeExternalSurface&>(support2) = adapter;
  EXPECT_TRUE(support2.isNormalReversed());
  {
    spl_sur_ExternalImpl owner;
    owner.set(revolved, 0, true);
    EXPECT_TRUE(owner.isOwnerOfSurface());
  }
  // The six reports are distanceTo, closestPointTo, paramOf, the assignment, owner.set and the end
  // of owner.
  EXPECT_EQ(codes, std::vector<int>(6, 3));
  QeGeContext::gErrorFunc = [](int) { throw QeError(eQeNotImplementedYet); };
  {
    spl_sur_ExternalImpl owner;
    // The error function is silent just for set(), so that the adapter becomes an owner; then it
    // throws again for the destructor. Were that exception to leave the destructor, the program
    // would be terminated. The block therefore passes by reaching its end.
    QeGeContext::gErrorFunc = [](int) {};
    owner.set(revolved, 0, true);
    QeGeContext::gErrorFunc = [](int) { throw QeError(eQeNotImplementedYet); };
  }
  // The error function is shared by the whole process, so it is put back for the tests that
  // follow. No ASSERT stands between the swap and this line, because its early return would skip
  // it.
  QeGeContext::gErrorFunc = saved;
}

TEST(AcisSplineGeometry, HelixSamplesAndSurfaces) {
  // A helix gets 20 samples a turn, so 2.5 turns make 50. 0.3 of a turn would make 6 and is raised
  // to 10.
  struct Turns {
    double range;
    int samples;
  } turns[] = {{0.3 * 2 * kPi, 10}, {2.5 * 2 * kPi, 50}, {2 * kPi, 20}};
  for (const Turns& t : turns) {
    File f;
    char range[64];
    std::snprintf(range, sizeof range, "F 0 F %.17g", t.range);
    const Read r = readDef(f, kCurve, 21500,
                           intcurve("helix_int_cur 20900 " + std::string(range) +
                                    " 0 0 0 2 0 0 0 2 0 0 0 1 0 0 0 1 null_surface null_surface nullbs nullbs "));
    const QeGeNurbCurve3d* c = r.curve->nurbCurve();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->numControlPoints(), t.samples);
    EXPECT_EQ(c->numKnots(), t.samples + 4);
    EXPECT_EQ(c->degree(), 3);
  }
  // No samples without a bounded, growing range, nor past 20,000 of them.
  for (const char* range : {"I I", "F 1 F 1", "F 0 F 1e12"}) {
    // The ranges are open at both ends, empty, and 1e12 long, which at 20 samples a turn would be
    // more than 3e12 of them. The curve reads without an error in each case and just has no NURBS
    // form.
    File f;
    const Read r = readDef(f, kCurve, 21500,
                           intcurve("helix_int_cur 20900 " + std::string(range) +
                                    " 0 0 0 2 0 0 0 2 0 0 0 1 0 0 0 1 null_surface null_surface nullbs nullbs "));
    EXPECT_EQ(r.curve->nurbCurve(), nullptr) << range;
  }
  // The helix surface: 20 sections a turn, cubic across, the ruling linear.
  File f;
  const Read s = readDef(f, kSurface, 21500, byName("helix surface"));
  const BS3_Surface* a = splSurOf(s).getApproximation();
  ASSERT_TRUE(a);
  // The surface's range of 12.5 is 1.989 turns, and 20 a turn gives 39.79, which is cut to 39 and
  // not rounded.
  EXPECT_EQ(a->surface().numControlPointsInV(), 39);
  EXPECT_EQ(a->surface().degreeInV(), 3);
  EXPECT_EQ(a->surface().degreeInU(), 1);
}

TEST(AcisSplineGeometry, SummaryAndSumForms) {
  File f;
  // Two straights make no B-spline form.
  const Read sum = readDef(f, kSurface, 21500, byName("sum, 21500"));
  EXPECT_EQ(splSurOf(sum).getApproximation(), nullptr);
  // An ellipse swept along a straight: the cylinder's form, round its axis.
  const Read cyl = readDef(f, kSurface, 21500,
                           spline("cyl_spl_sur 21201 ellipse 0 0 0 0 0 1 1 0 0 1 I I 0 0 2 0 0 0 none F 0 F "
                                  "6.2831853071795862 F 0 F 1 OPEN OPEN NON_SINGULAR NON_SINGULAR " + kDisc + "F "));
  const BS3_Surface* a = splSurOf(cyl).getApproximation();
  ASSERT_TRUE(a);
  for (double s : {0.1, 1.0, 4.0})
    for (double t : {0.0, 0.5, 1.0}) {
      const QeGePoint3d p = a->surface().evalPoint(QeGePoint2d(s, t));
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9);
      EXPECT_NEAR(p.z, 2 * t, 1e-9);
    }
  // A summary [2pi, 4pi] against a form over [0, 2pi] moves onto the summary.
  const Read shifted = readDef(f, kSurface, 21500,
                               spline("rot_spl_sur 20900 straight 1 0 0 0 0 1 F 0 F 1 0 0 0 0 0 1 summary 2 0 1 2 "
                                      "6.2831853071795862 12.566370614359172 0 OPEN PERIODIC NON_SINGULAR "
                                      "NON_SINGULAR " + kDisc + "F "));
  const BS3_Surface* b = splSurOf(shifted).getApproximation();
  ASSERT_TRUE(b);
  // The angle repeats after 2 pi, so the form can be moved by one whole turn without changing a
  // point. u has no part in it and still begins at 0.
  EXPECT_NEAR(b->vKnotRange().lowerBound(), 2 * kPi, 1e-9);
  EXPECT_NEAR(b->vKnotRange().upperBound(), 4 * kPi, 1e-9);
  EXPECT_NEAR(b->uKnotRange().lowerBound(), 0.0, 1e-12);
}

// A sum surface whose curve along one direction is linear carries the other
// curve between that curve's ends: a NURBS line runs over its own range
// where the surface's range leaves it open (a straight needs the surface's
// range), so a unit circle across x gives a cylinder from the line's start
// to its end.
TEST(AcisSplineGeometry, ASumAlongALinearCurveRunsOverThatCurvesRange) {
  // The line and the circle are chosen so that their sum is a cylinder of radius 1 about the x
  // axis: the circle has its normal along x and its centre at the origin, and the line adds (t, 0,
  // 0).
  const std::string line = intcurve("exactcur " + kLine + "0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 1 ");
  const std::string circle = "ellipse 0 0 0 1 0 0 0 1 0 1 I I ";
  const std::string straight = "straight 0 0 0 1 0 0 I I ";
  const struct {
    const char* what;
    std::string curves, ranges;
    bool made;
    double x0, x1;
  } cases[] = {
      {"line first, ranges open", line + circle, "I I I I ", true, 0.0, 1.0},
      {"line first, u bounded below", line + circle, "F 0.25 I I I ", true, 0.25, 1.0},
      {"line first, u bounded", line + circle, "F 0.5 F 0.75 I I ", true, 0.5, 0.75},
      {"line second, ranges open", circle + line, "I I I I ", true, 0.0, 1.0},
      {"straight first, u open", straight + circle, "I I I I ", false, 0, 0},
      {"straight first, u bounded", straight + circle, "F 0 F 2 I I ", true, 0.0, 2.0},
  };
  // Each end of the range is settled by itself: with `F 0.25 I` the lower end comes from the
  // surface and the upper one, 1, from the line. A straight has no ends to offer, so with u open
  // there is no form at all and made is false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    const Read r = readDef(f, kSurface, 400, spline("sumsur " + c.curves + "0 0 0 " + c.ranges + kDisc));
    const BS3_Surface* a = splSurOf(r).getApproximation();
    ASSERT_EQ(a != nullptr, c.made);
    if (!a) continue;
    double lo = 1e9, hi = -1e9;
    overGrid(a->surface(), 8, [&](const QeGePoint3d& p, int i, int j) {
      EXPECT_NEAR(std::hypot(p.y, p.z), 1.0, 1e-9) << i << " " << j;
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    });
    EXPECT_NEAR(lo, c.x0, 1e-9);
    EXPECT_NEAR(hi, c.x1, 1e-9);
  }
}

// A degree-1 curve is carried between its ends only when it runs straight
// and in step with its parameter; a kinked polyline, a middle point off its
// knot's place or unequal weights give the exact sum, so the surface at the
// curve's parameter t is the unit circle across x moved to the curve's C(t).
TEST(AcisSplineGeometry, ASumAlongABentDegreeOneCurveFollowsTheBend) {
  const auto exact = [](const std::string& bs) {
    return intcurve("exactcur " + bs + "0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 2 ");
  };
  const std::string circle = "ellipse 0 0 0 1 0 0 0 1 0 1 I I ";
  // Knots 0, 1 and 2 have one point each: (0, 0, 0), (1, 0, 0) and then up to (1, 1, 0), so the
  // curve turns at t = 1, and t = 1.5 gives (1, 0.5, 0).
  const std::string kinked = exact("nubs 1 open 3 0 1 1 1 2 1 0 0 0 1 0 0 1 1 0 ");
  // Straight, yet not in step: at t = 1, half the range, the point is at 0.75 instead of 0.5.
  // Going by the ends alone would put it in the wrong place.
  const std::string offKnot = exact("nubs 1 open 3 0 1 1 1 2 1 0 0 0 0.75 0 0 1 0 0 ");
  // With weights 1 and 3 the point at t = 0.5 is (0.5 * 3 * 1) / (0.5 * 1 + 0.5 * 3) = 0.75, where
  // equal weights would give 0.5.
  const std::string weighted = exact("nurbs 1 open 2 0 1 1 1 0 0 0 1 1 0 0 3 ");
  const std::string inStep = exact("nubs 1 open 3 0 1 1 1 2 1 0 0 0 0.5 0 0 1 0 0 ");
  const struct {
    const char* what;
    std::string curves, ranges;
    bool alongU;  // the degree-1 curve is the first
    double t;
    QeGePoint3d at;
    double lo, hi;  // the form's range along the degree-1 curve
  } cases[] = {
      {"kinked first, at the kink", kinked + circle, "I I I I ", true, 1.0, {1, 0, 0}, 0, 2},
      {"kinked first, past the kink", kinked + circle, "I I I I ", true, 1.5, {1, 0.5, 0}, 0, 2},
      {"kinked second, at the kink", circle + kinked, "I I I I ", false, 1.0, {1, 0, 0}, 0, 2},
      {"kinked first, u bounded", kinked + circle, "F 0.5 F 1.5 I I ", true, 1.0, {1, 0, 0}, 0, 2},
      {"middle point off its knot", offKnot + circle, "I I I I ", true, 1.0, {0.75, 0, 0}, 0, 2},
      {"unequal weights", weighted + circle, "I I I I ", true, 0.5, {0.75, 0, 0}, 0, 1},
      // Straight and in step: still carried, over the surface's range.
      {"in step, u bounded", inStep + circle, "F 0.5 F 1.5 I I ", true, 1.0, {0.5, 0, 0}, 0.5, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    const Read r = readDef(f, kSurface, 400, spline("sumsur " + c.curves + "0 0 0 " + c.ranges + kDisc));
    const BS3_Surface* a = splSurOf(r).getApproximation();
    ASSERT_TRUE(a);
    // The form's range tells the two ways apart. The exact sum keeps the whole range of the curve,
    // so the kinked one bounded to 0.5 and 1.5 still runs from 0 to 2; the one in step is cut to
    // 0.5 to 1.5.
    const QeGeInterval along = c.alongU ? a->uKnotRange() : a->vKnotRange();
    EXPECT_NEAR(along.lowerBound(), c.lo, 1e-12);
    EXPECT_NEAR(along.upperBound(), c.hi, 1e-12);
    const QeGeInterval across = c.alongU ? a->vKnotRange() : a->uKnotRange();
    for (int i = 0; i <= 8; ++i) {
      const double w = across.lowerBound() + across.length() * i / 8;
      const QeGePoint3d p = a->surface().evalPoint(c.alongU ? QeGePoint2d(c.t, w) : QeGePoint2d(w, c.t));
      EXPECT_NEAR(p.x, c.at.x, 1e-9) << i;
      EXPECT_NEAR(std::hypot(p.y - c.at.y, p.z - c.at.z), 1.0, 1e-9) << i;
    }
  }
}

// A summarised curve along part of a torus's iso line, with the parameter
// curve running either way: its rebuilt B-spline runs over the summary's
// range like the parameter curve and lies on the torus's NURBS form, written
// out as well as in memory.
TEST(AcisSplineGeometry, SummarisedCurveFromPartOfAnIsoLine) {
  // The parameter curve has u fixed at 0.5 and v going from v0 to v1 while its own parameter goes
  // from -1 to 2. In the falling case v = 1 - t, so the rebuilt curve must run against the iso
  // line's direction and still keep the parameters -1 to 2.
  struct Case {
    const char* what;
    const char* points;
    double v0, v1;
  } cases[] = {{"rising v", "0.5 -1 0.5 2", -1, 2}, {"falling v", "0.5 2 0.5 -1", 2, -1}};
  for (const Case& k : cases) {
    File f;
    try {
      const Read r = readDef(f, kCurve, 21500,
                             intcurve(std::string("surf_int_cur 21500 summary 2 -1 2 0.001 OPEN torus 0 0 0 0 0 1 5 1 "
                                                  "1 0 0 forward_v I I I I null_surface nubs 1 open 2 -1 1 2 1 ") +
                                      k.points + " nullbs I I 0 0 0 0 surf1 "));
      Int_cur& c = *static_cast<const IntcurveDef&>(*r.curve).intCur();
      const BS2_Curve *p1, *p2;
      const SurfaceDef *s1, *s2;
      c.getSurfacesAndPCurves(p1, s1, p2, s2);
      QeGeNurbSurface torus;
      ASSERT_TRUE(s1->getNurbSurface(torus, QeGeInterval(1e-12), QeGeInterval(1e-12)));
      // Below 500 the rebuilt B-spline itself is written; it reads back alike.
      const Read old = readDef(f, kCurve, 21500, r.written, 400);
      // A summary cannot be written at 400, so this text holds a B-spline in full, and the copy
      // read from it is checked against the same torus as the one in memory.
      const Read back = readDef(f, kCurve, 400, old.written);
      for (const Read* x : {&r, &back}) {
        const BS3_Curve* b = static_cast<const IntcurveDef&>(*x->curve).intCur()->getBSpline();
        ASSERT_TRUE(b) << k.what;
        EXPECT_NEAR(b->startParam(), -1.0, 1e-12) << k.what;
        EXPECT_NEAR(b->endParam(), 2.0, 1e-12) << k.what;
        EXPECT_LT(b->curve().startPoint().distanceTo(torus.evalPoint(QeGePoint2d(0.5, k.v0))), 1e-9) << k.what;
        EXPECT_LT(b->curve().endPoint().distanceTo(torus.evalPoint(QeGePoint2d(0.5, k.v1))), 1e-9) << k.what;
        // Both directions meet at the middle: t = 0.5 gives v = 0.5 when v = t and also when v = 1
        // - t.
        EXPECT_LT(b->curve().evalPoint(0.5).distanceTo(torus.evalPoint(QeGePoint2d(0.5, 0.5))), 1e-9) << k.what;
      }
    } catch (const ABException& e) {
      FAIL() << k.what << ": " << e.message();
    }
  }
}

// Knots of the first parameter curve closer than the read tolerance: its
// tolerance narrows to a third of the smallest gap, and the rebuilt B-spline
// takes it, so a split near one of them does not snap onto its neighbour.
TEST(AcisSplineGeometry, SummarisedCurveKeepsItsParameterCurvesKnotTolerance) {
  // tol is a third of the smallest gap: 1.5e-9 between the first two knots gives 0.5e-9, and
  // 1.2e-9 gives 0.4e-9. With knots 1.5 apart a third would be wider than the read tolerance, so
  // that one, 1e-9, stays.
  struct Case {
    const char* what;
    const char* pcurve;
    double tol;
  } cases[] = {
      {"close knots, rising v", "nubs 1 open 3 -1 1 -0.9999999985 1 2 1 0.5 -1 0.5 0.5 0.5 2 ", 0.5e-9},
      {"close knots, falling v", "nubs 1 open 3 -1 1 -0.9999999988 1 2 1 0.5 2 0.5 0.5 0.5 -1 ", 0.4e-9},
      {"knots well apart", "nubs 1 open 3 -1 1 0.5 1 2 1 0.5 -1 0.5 0.5 0.5 2 ", 1e-9},
  };
  for (const Case& k : cases) {
    File f;
    try {
      const Read r = readDef(f, kCurve, 21500,
                             intcurve(std::string("surf_int_cur 21500 summary 2 -1 2 0.001 OPEN torus 0 0 0 0 0 1 5 1 "
                                                  "1 0 0 forward_v I I I I null_surface ") +
                                      k.pcurve + "nullbs I I 0 0 0 0 surf1 "));
      Int_cur& c = *static_cast<const IntcurveDef&>(*r.curve).intCur();
      const BS3_Curve* b = c.getBSpline();
      ASSERT_TRUE(b) << k.what;
      const BS2_Curve *p1, *p2;
      const SurfaceDef *s1, *s2;
      c.getSurfacesAndPCurves(p1, s1, p2, s2);
      EXPECT_NEAR(p1->knots().tolerance(), k.tol, 1e-15) << k.what;
      EXPECT_NEAR(b->knots().tolerance(), k.tol, 1e-15) << k.what;
      EXPECT_NEAR(b->startParam(), -1.0, 1e-12) << k.what;
      EXPECT_NEAR(b->endParam(), 2.0, 1e-12) << k.what;
    } catch (const ABException& e) {
      FAIL() << k.what << ": " << e.message();
    }
  }
}

TEST(AcisSplineGeometry, ParameterCurvesReverseAndMove) {
  File f;
  try {
  const Read r = readDef(f, kPCurve, 21100,
                         "pcurve reversed { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 null_surface } 2 3 ");
  QeGeNurbCurve2d c;
  ASSERT_TRUE(r.pcurve->getNurbCurve2d(c));
  // Reversal turns the range [0, 1] into [-1, 0] and the order of the points round, and the shift
  // (2, 3) is added. The first point is thus (1, 1) + (2, 3) = (3, 4) and the second (0, 0) + (2,
  // 3) = (2, 3).
  EXPECT_NEAR(c.knots()[0], -1.0, 1e-12);
  EXPECT_NEAR(c.knots()[3], 0.0, 1e-12);
  EXPECT_NEAR(c.controlPointAt(0).x, 3.0, 1e-12);
  EXPECT_NEAR(c.controlPointAt(0).y, 4.0, 1e-12);
  EXPECT_NEAR(c.controlPointAt(1).x, 2.0, 1e-12);
  // The implicit form answers the intersection curve's second curve.
  const Read imp = readDef(f, kPCurve, 21500,
                           "pcurve forward { imp_par_cur forward { int_int_cur 21500 none I I OPEN null_surface "
                           "null_surface nubs 1 open 2 0 1 1 1 0 0 1 0 nubs 1 open 2 0 1 1 1 5 5 6 6 I I 0 0 0 0 } "
                           "I I surf2 } 0 0 ");
  ASSERT_TRUE(imp.pcurve->getNurbCurve2d(c));
  EXPECT_NEAR(c.controlPointAt(0).x, 5.0, 1e-12);

  // The explicit form takes a new surface and fit tolerance, and writes them.
  auto* exp = dynamic_cast<Exp_par_cur*>(r.pcurve->parCur());
  ASSERT_NE(exp, nullptr);
  Read plane = readDef(f, kSurface, 21100, "plane 0 0 5 0 0 1 1 0 0 forward_v I I I I ");
  ASSERT_TRUE(plane.surface);
  exp->setSurface(std::move(plane.surface));
  exp->setFitTolerance(0.25);
  EXPECT_EQ(exp->fitTolerance(), 0.25);
  ASSERT_NE(exp->surface(), nullptr);
  EXPECT_EQ(exp->surface()->name(), "plane");
  AUXStreamOutTextOD out(21100, 1e-7);
  writePCurveDef(*r.pcurve, out);
  const std::string text = out.bytes();
  EXPECT_NE(text.find("0.25"), std::string::npos) << text;
  EXPECT_NE(text.find("plane 0 0 5"), std::string::npos) << text;
  } catch (const ABException& e) {
    FAIL() << e.message();
  }
}

// A one-face body on a reversed spline surface, its edge an exact
// intersection curve and its coedge a parameter curve on the same subtype.
TEST(AcisSplineGeometry, SplineFaceOfAWholeFile) {
  // The $ numbers count these records from 0 (body 0, pcurve 13), so a record put in between
  // shifts the ones after it. The pcurve's { ref 0 } stands for the first subtype of the file, the
  // exactsur, which comes before it in the text.
  const std::string records =
      "body $-1 $1 $-1 $-1 #\n"
      "lump $-1 $-1 $2 $0 #\n"
      "shell $-1 $-1 $-1 $3 $-1 $1 #\n"
      "face $-1 $-1 $4 $2 $-1 $5 reversed double in #\n"
      "loop $-1 $-1 $6 $3 #\n"
      "spline-surface $-1 reversed { exactsur " + kPatch + "0 " + kDisc + "F 0 F 1 F 0 F 1 } I I I I #\n"
      "coedge $-1 $6 $6 $-1 $7 forward $4 $13 #\n"
      "edge $-1 $8 $9 $6 $10 forward #\n"
      "vertex $-1 $7 $11 #\n"
      "vertex $-1 $7 $12 #\n"
      "intcurve-curve $-1 forward { exactcur " + kLine +
      "0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 1 } I I #\n"
      "point $-1 0 0 0 #\n"
      "point $-1 1 0 0 #\n"
      "pcurve $-1 0 forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 0 0 spline forward { ref 0 } I I I I } 0 0 #\n";
  const std::string text = "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n" + records +
                           "End-of-ACIS-data\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(text))) << f.lastError();
  Face* face = nullptr;
  Edge* edge = nullptr;
  PCurve* pcurve = nullptr;
  for (int i = 0; i < f.recordCount(); ++i) {
    if (!face) face = dynamic_cast<Face*>(f.recordAt(i));
    if (!edge) edge = dynamic_cast<Edge*>(f.recordAt(i));
    if (!pcurve) pcurve = dynamic_cast<PCurve*>(f.recordAt(i));
  }
  ASSERT_TRUE(face && edge && pcurve);
  // The face's NURBS data is the approximation's.
  int value = -1;
  struct Property {
    int index, value;
  } properties[] = {{0, 2}, {1, 2}, {2, 4}, {3, 4}, {4, 1}, {5, 1}, {6, 0}, {7, 0}, {8, 0}};
  for (const Property& p : properties) {
    EXPECT_EQ(face->getNurbProperty(p.index, value), 0);
    EXPECT_EQ(value, p.value) << p.index;
  }
  EXPECT_EQ(face->getNurbProperty(9, value), 5);
  std::vector<double> knots;
  EXPECT_EQ(face->getNurbKnots(knots, true), 0);
  EXPECT_EQ(knots, (std::vector<double>{0, 0, 1, 1}));
  // A reversed face on a reversed spline agrees with its surface.
  QeBrBrep brep(f);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(brep), 0);
  EXPECT_TRUE(faces.getFace().agreesWithSurface());
  int type = 0;
  EXPECT_EQ(faces.getFace().getSurfaceType(type), 0);
  EXPECT_EQ(type, 49);
  // The edge's curve and the coedge's curve in the surface's parameters.
  std::unique_ptr<QeGeCurve3d> curve = edge->curve()->definition().createGeCurve(QeGeInterval(1e-12));
  ASSERT_TRUE(curve);
  EXPECT_NEAR(curve->evalPoint(1.0).distanceTo(QeGePoint3d(1, 0, 0)), 0.0, 1e-12);
  QeGeNurbCurve2d uv;
  ASSERT_TRUE(pcurve->getNurbCurve2d(uv));
  EXPECT_NEAR(uv.controlPointAt(1).x, 1.0, 1e-12);
  // The same through the loop's walk.
  QeBrFaceLoopTraverser loops;
  ASSERT_EQ(loops.setFace(faces.getFace()), 0);
  QeBrLoopEdgeTraverser along;
  ASSERT_EQ(along.setLoop(loops.getLoop()), 0);
  QeGeNurbCurve2d walked;
  ASSERT_EQ(along.getParamCurve(walked), 0);
  EXPECT_NEAR(walked.controlPointAt(1).x, 1.0, 1e-12);
  // Written and read again, the same at 400 and through 21800.
  for (std::uint32_t version : {400u, 21800u}) {
    std::string once, twice;
    ASSERT_TRUE(f.exportSat(once, version)) << f.lastError();
    File g;
    ASSERT_TRUE(g.importSat(bytesOf(once))) << g.lastError();
    ASSERT_TRUE(g.exportSat(twice, version)) << g.lastError();
    // Cuts the text at its third line break, so the three header lines are left out and just the
    // records are compared. Both texts are written at the same version, once from the fixture's
    // model and once from the model read back.
    auto body = [](const std::string& s) { return s.substr(s.find('\n', s.find('\n', s.find('\n') + 1) + 1)); };
    EXPECT_EQ(body(twice), body(once)) << version;
  }
}
