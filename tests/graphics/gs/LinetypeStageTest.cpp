// Replays reach the device through the view's linetype stage: what the
// linetyper is told for the traits drawn with decides whether a line is
// dashed.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"
#include "graphics/gi/metafile/QeGiMetafileTraitsRecorder.h"
#include "graphics/gs/QeGsLinetypes.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"

namespace {

class Draw : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return face.data(); }
  QeGiSubEntityTraitsData* heldTraits() const override { return &face.data(); }
  QeGiSubEntityTraits* traitsFace() const override { return &face; }
  mutable QeGiSubEntityTraitsForData face;
};

class Pieces : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    ++count;
  }
  int count = 0;
};

// Every linetype but none is a dash and a gap of half a unit each.
class Dashes : public QeGiLinetypeSource {
public:
  bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double&, std::uint32_t& flags) override {
    if (id.isNull()) return false;
    QeLinetypeDash dash, gap;
    dash.length = 0.5;
    gap.length = -0.5;
    pattern.appendDash(dash);
    pattern.appendDash(gap);
    flags = 0;
    return true;
  }
  bool textStyle(const QeOpaqueId&, QeGiTextStyle&) override { return false; }
};

TEST(LinetypeStageTest, ScaleViewMultiplierAndPixelSizeDecideTheDashes) {
  // 100 device pixels a unit.
  QeGsRecordingDevice device(400.0, 300.0);
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
  Draw draw;
  Dashes source;
  Pieces out;
  QeStaticRxObject<QeGiLinetyperImpl> linetyper;
  linetyper.setDrawContext(&draw);
  linetyper.setDeviationValues(std::vector<double>(5, 0.001));
  linetyper.setLinetypeSource(&source);
  linetyper.output().setDestGeometry(out);
  draw.face.data().lineType = QeOpaqueId(reinterpret_cast<QeDbStub*>(0x40));
  const QeGePoint3d line[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0)};
  const auto pieces = [&](double scale, double multiplier) {
    view->setLineTypeScaleMultiplier(multiplier);
    draw.face.data().lineTypeScale = scale;
    out.count = 0;
    QeGsLinetypeRelay relay(draw, linetyper, 1.0, view);
    relay.polylineProc(2, line, nullptr, nullptr, -1);
    return out.count;
  };
  const int dashed = pieces(1.0, 1.0);
  EXPECT_GE(dashed, 4);
  const struct {
    const char* what;
    double scale;
    int pieces;
  } continuous[] = {
      {"a scale of nothing", 0.0, 1},
      {"a scale within the tolerance", 1e-11, 1},
      {"a pattern of a fifth of a pixel", 0.002, 1},
  };
  for (const auto& c : continuous) EXPECT_EQ(pieces(c.scale, 1.0), c.pieces) << c.what;
  // A pattern of a whole pixel is still laid.
  EXPECT_GT(pieces(0.01, 1.0), 100);
  // The view's multiplier stretches the pattern.
  EXPECT_LT(pieces(1.0, 2.0), dashed);
  EXPECT_EQ(pieces(1.0, 1.0), dashed);
}

}  // namespace
