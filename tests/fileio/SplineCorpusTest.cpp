// The fit-point spline of the 2013 sample drawings: its DWG record holds two
// fit points, a uniform knot parameterization and end tangents whose length
// shapes the curve; its DXF save holds the control points made from them.
// Both files must give the same curve, drawn alike.

#include "DwgLoadSupport.h"

#include <string>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "database/entities/curves/QeDbSpline.h"
#include "geometry/QeGeNurbCurve3d.h"

namespace {

class SplineCorpus : public DwgLoadTest {
protected:
  // The spline kept by fit points in the DWG file (handle 434 in every save
  // of the document).
  static QeDbSplinePtr fitSpline(QeDbDatabase* db) {
    for (const QeDbObjectPtr& object : dwgObjectsOfClasses(db, {"AcDbSpline"}))
      if (object->objectId().handle().value() == 0x434) return QeDbSpline::cast(object.get());
    return QeDbSplinePtr();
  }
};

// Every polyline the entity draws, point by point.
class PointRecorder : public BlkWorldRecorder {
public:
  std::vector<QeGePoint3d> points;
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    points.insert(points.end(), p, p + n);
  }
};

TEST_F(SplineCorpus, TheDrawingsFitPointSplineIsTheCurveItsDxfSaveHolds) {
  for (const char* stem : {"sample_2013", "sample_AC1027"}) {
    SCOPED_TRACE(stem);
    QeDbDatabasePtr dwg = dwgLoadCorpusDrawing(std::string(stem) + ".dwg");
    QeDbDatabasePtr dxf = dwgLoadCorpusDrawing(std::string(stem) + "_ascii.dxf");
    if (!dwg || !dxf) GTEST_SKIP() << "corpus missing";
    const QeDbSplinePtr fitted = fitSpline(dwg.get()), stored = fitSpline(dxf.get());
    ASSERT_TRUE(fitted);
    ASSERT_TRUE(stored);
    ASSERT_EQ(fitted->numFitPoints(), 2);
    ASSERT_EQ(stored->numFitPoints(), 0);
    // The tangents as the file gives them, not made unit vectors.
    EXPECT_NEAR(fitted->splineImpl()->m_startTangent.x, 12.7649, 1e-4);
    EXPECT_NEAR(fitted->splineImpl()->m_startTangent.y, 32.4869, 1e-4);
    EXPECT_NEAR(fitted->splineImpl()->m_endTangent.x, -0.490239, 1e-6);
    EXPECT_NEAR(fitted->splineImpl()->m_endTangent.y, 29.3531, 1e-4);

    const QeGeNurbCurve3d a = fitted->splineImpl()->curve(), b = stored->splineImpl()->curve();
    ASSERT_EQ(a.numControlPoints(), 4);
    ASSERT_EQ(a.numControlPoints(), b.numControlPoints());
    for (int i = 0; i < a.numControlPoints(); ++i)
      EXPECT_LE(a.controlPointAt(i).distanceTo(b.controlPointAt(i)), 1e-9) << "control point " << i;
    ASSERT_EQ(a.numKnots(), b.numKnots());
    for (int i = 0; i < a.numKnots(); ++i) EXPECT_NEAR(a.knots()[i], b.knots()[i], 1e-9) << "knot " << i;

    // What each draws lies on the other's curve, well within the deviation
    // of the samples (the curves stood up to 1.2 units apart).
    PointRecorder drawnDwg, drawnDxf;
    EXPECT_TRUE(fitted->drawWorld(&drawnDwg));
    EXPECT_TRUE(stored->drawWorld(&drawnDxf));
    ASSERT_GT(drawnDwg.points.size(), 2u);
    ASSERT_EQ(drawnDwg.points.size(), drawnDxf.points.size());
    for (std::size_t i = 0; i < drawnDwg.points.size(); ++i)
      EXPECT_LE(drawnDwg.points[i].distanceTo(drawnDxf.points[i]), 1e-9) << "sample " << i;
  }
}

TEST_F(SplineCorpus, SplinesOfTheOtherReleasesStayInTheirStoredForm) {
  // Drawings before 2013 and the DXF files keep this spline by its control
  // points; nothing is fitted for them.
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1024.dwg", "sample_2010.dwg", "sample_2013_binary.dxf"}) {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    if (!db) GTEST_SKIP() << "corpus missing";
    const QeDbSplinePtr spline = fitSpline(db.get());
    ASSERT_TRUE(spline);
    EXPECT_EQ(spline->numFitPoints(), 0);
    EXPECT_EQ(spline->numControlPoints(), 4);
    EXPECT_FALSE(spline->splineImpl()->fitsByParameterization());
  }
}

}  // namespace
