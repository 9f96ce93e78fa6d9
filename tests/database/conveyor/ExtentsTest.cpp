// The two extents calculators: the fast one without a conveyor and the one
// that draws through a vectorizer into an extents receiver.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "conveyor_support.h"
#include "graphics/gi/QeGiExtCalc.h"
#include "graphics/gi/QeGiFastExtCalc.h"
#include "graphics/gi/QeGiPolyline.h"

namespace {

// Drawables built from small lambdas are run through the extents calculators, and the boxes they
// report are compared corner by corner. A lambda becomes the body of a Sketch, a calculator calls
// that body with a draw object, and the geometry calls made there feed the box read back through
// getExtents. One test holds the two calculators against each other, another holds the fast one to
// boxes worked out by hand, and the last two cover nested and self-referring drawables. The
// calculators are created afresh for each drawing, so no box carries over from one case to the
// next.
constexpr double kPi = 3.14159265358979323846;

// Cells narrowed by the style's tracking, plain text's style tracked
// closer than a blank style: plain text measures as it is drawn only in
// the context's own default style.
class Cells : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  void getDefaultTextStyle(QeGiTextStyle& style) const override {
    QeGiContext::getDefaultTextStyle(style);
    // The base call fills the style first; the tracking has to be set after it or it could be
    // overwritten.
    style.tracking = 0.75;
  }
  void textExtents(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags,
                   QeGePoint3d& minPoint, QeGePoint3d& maxPoint, QeGePoint3d* endPosition) const override {
    QeGiContext::textExtents(style, text, length, flags, minPoint, maxPoint, endPosition);
    // The base class measures first and the result is then narrowed, so a width of 4 becomes 3 at
    // tracking 0.75. A calculator that measured with some other style would get a different width
    // and disagree with the other one.
    maxPoint.x *= style.tracking;
    // Callers may pass null when they don't need the end position.
    if (endPosition) endPosition->x *= style.tracking;
  }
};

// A thin polyline of a line and a bulge.
class Bulged : public QeGiPolyline {
public:
  std::uint32_t numVerts() const override { return 3; }
  bool isClosed() const override { return false; }
  QeGeVector3d normal() const override { return QeGeVector3d(0, 0, 1); }
  double thickness() const override { return thick; }
  double constantWidth() const override { return 0.0; }
  bool hasWidth() const override { return false; }
  double elevation() const override { return 1.5; }
  // The polyline is open, so its last vertex starts no segment and is reported as a point.
  SegType segType(std::uint32_t i) const override { return i == 0 ? kLine : i == 1 ? kArc : kPoint; }
  void getPointAt(std::uint32_t i, QeGePoint2d& p) const override {
    const QeGePoint2d points[3] = {{0, 0}, {2, 0}, {4, 0}};
    p = points[i];
  }
  // With the usual meaning of a bulge, the arc's height is the bulge times half the chord. The
  // chord from (2, 0) to (4, 0) has half-length 1, so the arc rises 0.7 from it, and a box taken
  // from the vertices alone would be flat in y.
  double getBulgeAt(std::uint32_t i) const override { return i == 1 ? -0.7 : 0.0; }
  void getWidthsAt(std::uint32_t, double& s, double& e) const override { s = e = 0.0; }
  double thick = 0.0;
};

// One straight segment a unit wide: its filled outline reaches half the
// width to either side.
class Wide : public Bulged {
public:
  std::uint32_t numVerts() const override { return 2; }
  // The width is given here only: hasWidth and getWidthsAt are inherited and still answer false
  // and zero. The segment from (0, 0) to (2, 0) therefore fills y from -0.5 to 0.5.
  double constantWidth() const override { return 1.0; }
  SegType segType(std::uint32_t) const override { return kLine; }
  double getBulgeAt(std::uint32_t) const override { return 0.0; }
};

// A drawable whose content is the function it was given. The function is called anew on each draw,
// so whatever it captures by reference must outlive the drawing.
class Sketch : public QeGiDrawable {
public:
  explicit Sketch(std::function<void(QeGiWorldDraw&)> body) : m_body(std::move(body)) {}
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    // The thickness is read when the traits are asked for, so a test may set it after construction
    // but must do so before drawing.
    traits->setThickness(thickness);
    return 1;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    m_body(*draw);
    return true;
  }
  double thickness = 0.0;

private:
  std::function<void(QeGiWorldDraw&)> m_body;
};

void expectBox(const QeGeExtents3d& box, const QeGePoint3d& lo, const QeGePoint3d& hi, const char* what) {
  EXPECT_NEAR(box.minPoint().x, lo.x, 1e-9) << what;
  EXPECT_NEAR(box.minPoint().y, lo.y, 1e-9) << what;
  EXPECT_NEAR(box.minPoint().z, lo.z, 1e-9) << what;
  EXPECT_NEAR(box.maxPoint().x, hi.x, 1e-9) << what;
  EXPECT_NEAR(box.maxPoint().y, hi.y, 1e-9) << what;
  EXPECT_NEAR(box.maxPoint().z, hi.z, 1e-9) << what;
}

class Extents : public GiModuleSuite {};

}  // namespace

TEST_F(Extents, FastAndFullCalculatorsAgree) {
  // The cases capture these two by reference, so they are declared ahead of the table.
  Bulged bulged;
  Wide wide;
  struct Case {
    const char* what;
    std::function<void(QeGiWorldDraw&)> body;
  };
  const std::vector<Case> cases = {
      {"line", [](QeGiWorldDraw& d) { d.geometry().polyline({QeGePoint3d(1, 2, 3), QeGePoint3d(-4, 5, 0)}); }},
      {"tilted circle",
       [](QeGiWorldDraw& d) { d.geometry().circle(QeGePoint3d(1, 1, 1), 2.0, QeGeVector3d(1, 2, 3)); }},
      {"arc",
       [](QeGiWorldDraw& d) {
         // The sweep runs from 45 degrees through 2 radians to about 160, passing the top of the
         // circle. The highest y is therefore 3, which neither end point reaches.
         d.geometry().circularArc(QeGePoint3d(0, 0, 0), 3.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 1, 0), 2.0,
                                  kQeGiArcSimple);
       }},
      {"three-point arc",
       [](QeGiWorldDraw& d) {
         d.geometry().circularArc3p(QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0), QeGePoint3d(-1, 0, 0));
       }},
      {"text",
       [](QeGiWorldDraw& d) {
         // The text runs along the diagonal, so an error in its measured width shows in both x and
         // y.
         d.geometry().text(QeGePoint3d(5, 5, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 1, 0), 2.5, 0.8, 0.0,
                           QeString(u"ABC"));
       }},
      {"thin lightweight polyline", [&bulged](QeGiWorldDraw& d) { d.geometry().pline(bulged); }},
      {"wide lightweight polyline", [&wide](QeGiWorldDraw& d) { d.geometry().pline(wide); }},
  };
  Cells cells;
  for (const Case& c : cases) {
    Sketch sketch(c.body);
    QeGiFastExtCalc fast;
    fast.setContext(&cells);
    fast.drawTopLevel(&sketch);
    QeGiExtCalc full;
    full.setContext(&cells);
    full.draw(&sketch);
    QeGeExtents3d a, b;
    // Both boxes must exist before they are compared, so a failure here ends the test.
    ASSERT_TRUE(fast.getExtents(a)) << c.what;
    ASSERT_TRUE(full.getExtents(b)) << c.what;
    expectBox(a, b.minPoint(), b.maxPoint(), c.what);
  }
}

TEST_F(Extents, FastCalculatorRules) {
  struct Case {
    const char* what;
    double thickness;
    std::function<void(QeGiWorldDraw&)> body;
    QeGePoint3d lo, hi;
  };
  const std::vector<Case> cases = {
      {"circle with thickness", 2.0,
       [](QeGiWorldDraw& d) { d.geometry().circle(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1)); },
       {-1, -1, 0}, {1, 1, 2}},
      {"polyline with a normal and thickness", 2.0,
       [](QeGiWorldDraw& d) {
         const QeGePoint3d p[2] = {{0, 0, 0}, {1, 1, 0}};
         const QeGeVector3d n(0, 0, 1);
         // The normal is what lets the thickness count: the line is extruded by 2 along z. The
         // next case has the same thickness but no normal and stays flat.
         d.geometry().polyline(2, p, &n);
       },
       {0, 0, 0}, {1, 1, 2}},
      {"polyline without a normal", 2.0,
       [](QeGiWorldDraw& d) { d.geometry().polyline({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 0)}); },
       {0, 0, 0}, {1, 1, 0}},
      {"unit square under scale 3", 0.0,
       [](QeGiWorldDraw& d) {
         d.geometry().pushModelTransform(QeGeMatrix3d::scaling(3.0));
         d.geometry().polygon({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0), QeGePoint3d(0, 1, 0)});
         d.geometry().popModelTransform();
       },
       {0, 0, 0}, {3, 3, 0}},
      {"a circle under a turn counts by its turned box", 0.0,
       [](QeGiWorldDraw& d) {
         d.geometry().pushModelTransform(QeGeMatrix3d::rotation(kPi / 4, QeGeVector3d(0, 0, 1)));
         // The circle's own box has corners at plus and minus 1; turned by 45 degrees, those
         // corners reach the square root of 2. The result is larger than the circle itself, which
         // still reaches only 1.
         d.geometry().circle(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1));
         d.geometry().popModelTransform();
       },
       {-std::sqrt(2.0), -std::sqrt(2.0), 0}, {std::sqrt(2.0), std::sqrt(2.0), 0}},
      {"a transform left pushed still counts", 0.0,
       [](QeGiWorldDraw& d) {
         d.geometry().pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
         d.geometry().polyline({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 0)});
       },
       {10, 0, 0}, {11, 1, 0}},
      {"given extents stand for the rest", 0.0,
       [](QeGiWorldDraw& d) {
         const QeGePoint3d corners[2] = {{0, 0, 0}, {1, 2, 3}};
         d.geometry().setExtents(corners);
         // This line lies far outside the given corners, so the box would grow visibly if it were
         // counted.
         d.geometry().polyline({QeGePoint3d(100, 100, 100), QeGePoint3d(200, 0, 0)});
       },
       {0, 0, 0}, {1, 2, 3}},
      {"a sector holds its centre", 0.0,
       [](QeGiWorldDraw& d) {
         // The arc runs from 45 to 135 degrees and by itself goes no lower than y = 0.707. The
         // expected minimum of 0 comes from the centre.
         d.geometry().circularArc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 1, 0), kPi / 2,
                                  kQeGiArcSector);
       },
       {-std::sqrt(0.5), 0, 0}, {std::sqrt(0.5), 1, 0}},
      {"a shell counts the points its faces use", 0.0,
       [](QeGiWorldDraw& d) {
         const QeGePoint3d v[4] = {{-50, -50, -50}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
         // Each face is a count followed by its vertex indices. Vertex 0 is named by no face, so
         // its -50 must not show, and index 99 lies beyond the four vertices and must add nothing.
         const std::int32_t faces[8] = {3, 1, 2, 3, 3, 1, 2, 99};
         d.geometry().shell(4, v, 8, faces);
       },
       {0, 0, 0}, {1, 1, 0}},
      {"a shell's faces after an empty entry still count", 0.0,
       [](QeGiWorldDraw& d) {
         const QeGePoint3d v[4] = {{-50, -50, -50}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
         // The leading 0 is a face with no indices, so the next count is read right after it and
         // the triangle 1, 2, 3 is still found.
         const std::int32_t faces[5] = {0, 3, 1, 2, 3};
         d.geometry().shell(4, v, 5, faces);
       },
       {0, 0, 0}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    Sketch sketch(c.body);
    sketch.thickness = c.thickness;
    QeGiFastExtCalc fast;
    fast.drawTopLevel(&sketch);
    QeGeExtents3d box;
    ASSERT_TRUE(fast.getExtents(box)) << c.what;
    expectBox(box, c.lo, c.hi, c.what);
  }
  QeGiFastExtCalc nothing;
  Sketch empty([](QeGiWorldDraw&) {});
  nothing.drawTopLevel(&empty);
  QeGeExtents3d box;
  // A drawing without geometry yields no box at all, which the calculator reports by returning
  // false.
  EXPECT_FALSE(nothing.getExtents(box));
}

TEST_F(Extents, GivenExtentsStopOnlyTheirDrawable) {
  Sketch inner([](QeGiWorldDraw& d) {
    const QeGePoint3d corners[2] = {{0, 0, 0}, {1, 1, 0}};
    d.geometry().setExtents(corners);
    // Skipped in both calculators, because inner has already given its extents. Outer's own line
    // is still measured, so the box joins 0 to 1 with -2 to -1.
    d.geometry().polyline({QeGePoint3d(50, 50, 0), QeGePoint3d(60, 60, 0)});
  });
  Sketch outer([&inner](QeGiWorldDraw& d) {
    d.geometry().draw(&inner);
    d.geometry().polyline({QeGePoint3d(-2, -2, 0), QeGePoint3d(-1, -1, 0)});
  });
  QeGiExtCalc full;
  full.draw(&outer);
  QeGiFastExtCalc fast;
  fast.drawTopLevel(&outer);
  QeGeExtents3d a, b;
  ASSERT_TRUE(full.getExtents(a));
  ASSERT_TRUE(fast.getExtents(b));
  expectBox(a, QeGePoint3d(-2, -2, 0), QeGePoint3d(1, 1, 0), "full");
  expectBox(b, QeGePoint3d(-2, -2, 0), QeGePoint3d(1, 1, 0), "fast");
}

// A damaged block that holds itself, directly or through another, is
// measured once around the loop instead of overflowing the stack.
TEST_F(Extents, ADrawableThatDrawsItselfIsMeasuredOnce) {
  // The sketches hold references to these functions, so each round can give them new bodies while
  // the drawables keep their identity. Both are empty until assigned, and must be assigned before
  // anything is drawn.
  std::function<void(QeGiWorldDraw&)> first, second;
  Sketch a([&](QeGiWorldDraw& d) { first(d); });
  Sketch b([&](QeGiWorldDraw& d) { second(d); });
  for (bool throughAnother : {false, true}) {
    int drawnA = 0;
    first = [&](QeGiWorldDraw& d) {
      ++drawnA;
      d.geometry().polyline({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 0)});
      if (throughAnother) {
        d.geometry().draw(&b);
      } else {
        // The nested draw is refused while a is still being drawn, and the refusal shows as false.
        EXPECT_FALSE(d.geometry().draw(&a));
      }
    };
    second = [&](QeGiWorldDraw& d) {
      d.geometry().polyline({QeGePoint3d(-1, 0, 0), QeGePoint3d(0, 0, 3)});
      EXPECT_FALSE(d.geometry().draw(&a));
    };
    QeGiExtCalc full;
    // The refused inner draw does not make the outer one fail.
    EXPECT_TRUE(full.draw(&a));
    QeGeExtents3d box;
    ASSERT_TRUE(full.getExtents(box)) << throughAnother;
    // Direct recursion leaves only a's line, from (0, 0, 0) to (1, 2, 0). Through b, the second
    // line widens the box to x = -1 and z = 3.
    expectBox(box, QeGePoint3d(throughAnother ? -1 : 0, 0, 0), QeGePoint3d(1, 2, throughAnother ? 3 : 0), "full");
    EXPECT_EQ(drawnA, 1) << throughAnother;
  }
}
