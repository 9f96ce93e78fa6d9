// What a drawing shows through the graphics system as a picture is drawn:
// a paper layout's viewports show what their model-space entities draw per
// view (light and camera glyphs, an annotative dimension's block with its
// text); a solid shows as many isolines as the drawing's ISOLINES says.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/layouts/QeDbViewport.h"
#include "database/render/QeDbCamera.h"
#include "database/render/QeDbLight.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "engine_support.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxSystemServices.h"
#include "modeler/module/QeModelerModule.h"

namespace {

// Every point that reaches a view's display, in world coordinates, once
// curves and texts are broken into lines.
// Lines are also kept whole.
class Shown : public QeGiGeometrySimplifier {
public:
  Shown(std::vector<QeGePoint3d>& points, std::vector<std::vector<QeGePoint3d>>& lines,
        QeGiConveyorContext& context)
      : m_points(points), m_lines(lines) {
    setDrawContext(&context);
    setDeviation(std::vector<double>(5, 0.01));
  }
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override {
    m_points.insert(m_points.end(), points, points + count);
    m_lines.emplace_back(points, points + count);
  }
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*) override {
    m_points.insert(m_points.end(), points, points + count);
  }

private:
  std::vector<QeGePoint3d>& m_points;
  std::vector<std::vector<QeGePoint3d>>& m_lines;
};

// A device as pictures are drawn on: the drawing's vectorizer, each view's
// display recorded apart.
class Device : public QeGsVectorizeDevice {
public:
  explicit Device(QeDbDatabase* db) : m_db(db) {}
  std::unique_ptr<QeGsBaseVectorizer> newVectorizer() override { return std::make_unique<QeGsDbVectorizer>(m_db); }
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl& view, QeGiConveyorContext& context) override {
    m_outputs.push_back(std::make_unique<Shown>(points[&view], lines[&view], context));
    return m_outputs.back().get();
  }
  std::map<const QeGsViewImpl*, std::vector<QeGePoint3d>> points;
  std::map<const QeGsViewImpl*, std::vector<std::vector<QeGePoint3d>>> lines;

private:
  QeDbDatabase* m_db;
  std::vector<std::unique_ptr<Shown>> m_outputs;
};

struct Box {
  double x0, y0, x1, y1;
  bool holds(const QeGePoint3d& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

std::size_t countIn(const std::vector<QeGePoint3d>& points, const Box& box) {
  std::size_t n = 0;
  for (const QeGePoint3d& p : points) n += box.holds(p) ? 1 : 0;
  return n;
}

QeDbObjectId appendTo(const QeDbObjectId& block, QeDbEntity* entity) {
  QeSmartPtr<QeDbBlockTableRecord> record = qedbTablesOpenAs<QeDbBlockTableRecord>(block, QeDb::kForWrite);
  return qedbblock::appendEntity(record.get(), entity);
}

TEST(ViewportDependentDraw, APaperViewportShowsLightsCamerasAndAnnotativeDimensions) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  db->setMAXACTVP(2);
  db->setCAMERADISPLAY(true);
  // Model space, 1:1 in a viewport 160 x 120 centred on the sheet: a line
  // every view draws, a point light, a camera looking down and an
  // annotative dimension whose block (a line and its text) is drawn per
  // viewport, each in a place of its own.
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(0, -20, 0));
  line->setEndPoint(QeGePoint3d(100, -20, 0));
  appendTo(db->modelSpaceId(), line.get());
  QeSmartPtr<QeDbLight> light = QeDbLight::createObject();
  light->lightImpl()->lightType = QeDbLightImpl::kPoint;
  light->lightImpl()->position = QeGePoint3d(10, 40, 0);
  appendTo(db->modelSpaceId(), light.get());
  QeSmartPtr<QeDbCamera> camera = QeDbCamera::createObject();
  camera->cameraImpl()->position = QeGePoint3d(90, 40, 0);
  camera->cameraImpl()->target = QeGePoint3d(90, 40, -10);
  appendTo(db->modelSpaceId(), camera.get());

  QeDbObjectId dimensionBlock;
  {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(u"*D"));
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    dimensionBlock = static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
  }
  QeSmartPtr<QeDbLine> dimensionLine = QeDbLine::createObject();
  dimensionLine->setStartPoint(QeGePoint3d(40, 5, 0));
  dimensionLine->setEndPoint(QeGePoint3d(60, 5, 0));
  appendTo(dimensionBlock, dimensionLine.get());
  QeSmartPtr<QeDbText> text = QeDbText::createObject();
  text->setPosition(QeGePoint3d(47, 6, 0));
  text->setHeight(2.5);
  text->setTextString(QeString(u"20"));
  appendTo(dimensionBlock, text.get());
  QeSmartPtr<QeDbRotatedDimension> dimension = QeDbRotatedDimension::createObject();
  dimension->setDimensionStyle(db->getDIMSTYLE());
  dimension->setXLine1Point(QeGePoint3d(40, 0, 0));
  dimension->setXLine2Point(QeGePoint3d(60, 0, 0));
  dimension->setDimLinePoint(QeGePoint3d(40, 5, 0));
  dimension->setDimBlockId(dimensionBlock);
  appendTo(db->modelSpaceId(), dimension.get());
  {
    QeDbObjectContextCollection* scales =
        db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales)).get();
    QeDbObjectContext* oneToOne = scales->contextByName(QeString(u"1:1")).get();
    db->setCannoscaleObject(oneToOne);
    QeRxObjectPtr found(dimension->queryProtocol(QeDbAnnotativeObjectPE::desc()), kQeAdoptRef);
    auto* annotative = dynamic_cast<QeDbAnnotativeObjectPE*>(found.get());
    ASSERT_TRUE(annotative);
    ASSERT_EQ(annotative->setAnnotative(dimension.get(), true), 0);
    QeSmartPtr<QeDbObjectContextData> data = qedbObjectContextPE(dimension.get())->contextData(dimension.get(), oneToOne);
    auto* atOneToOne = dynamic_cast<QeDbDimensionObjectContextData*>(data.get());
    ASSERT_TRUE(atOneToOne);
    atOneToOne->setBlockId(dimensionBlock);
  }
  // Closed before they are drawn.
  line = nullptr;
  light = nullptr;
  camera = nullptr;
  dimensionLine = nullptr;
  text = nullptr;
  dimension = nullptr;

  QeDbObjectId viewportId, layoutId;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    const struct {
      QeGePoint3d centre;
      double width, height;
      QeGePoint2d viewCentre;
    } frames[] = {{{100, 75, 0}, 200, 150, {100, 75}}, {{100, 75, 0}, 160, 120, {50, 20}}};
    for (const auto& f : frames) {
      QeDbViewportPtr vp = QeDbViewport::createObject();
      vp->setCenterPoint(f.centre);
      vp->setWidth(f.width);
      vp->setHeight(f.height);
      vp->setViewHeight(f.height);
      vp->setViewCenter(f.viewCentre);
      viewportId = qedbblock::appendEntity(paper.get(), vp.get());
    }
    layoutId = qedbblock::layoutId(paper.get());
  }

  QeGsDbDrawableSource source;
  QeGsBaseModel model(&source);
  Device device(db.get());
  {
    QeGsPaperLayoutHelper helper(&device, layoutId, &model);
    helper.setDeviceAxes(false, false);
    helper.setup();
    helper.overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(1000, 750));
    for (int i = 0; i < helper.numViews(); ++i) static_cast<QeGsViewImpl*>(helper.viewAt(i))->invalidate();
    helper.update();
    const auto* view =
        dynamic_cast<const QeGsViewImpl*>(qedbTablesOpenAs<QeDbViewport>(viewportId, QeDb::kForRead)->gsView());
    ASSERT_TRUE(view);
    const std::vector<QeGePoint3d>& shown = device.points[view];
    // At five pixels a unit the glyphs are a few units across.
    const struct {
      const char* what;
      Box box;
    } cases[] = {
        {"the line", {-1, -21, 101, -19}},
        {"the light's glyph", {2, 32, 18, 48}},
        {"the camera's glyph", {82, 32, 98, 48}},
        {"the dimension's line", {39, 4.5, 61, 5.5}},
        {"the dimension's text", {46.5, 5.9, 50, 9}},
    };
    for (const auto& c : cases) EXPECT_GT(countIn(shown, c.box), 0u) << c.what;
    for (int i = 0; i < helper.numViews(); ++i) static_cast<QeGsViewImpl*>(helper.viewAt(i))->eraseAll();
  }
}

// Solids build their bodies through the modeler module, which the program
// finds through its module map: lent to this one for a while, and taken
// back (a module found missing is asked for again).
class ModelerLent {
public:
  ModelerLent() : m_old(GetStaticModuleMap()) {
    for (const QeRxStaticModuleEntry* e = m_old; e && e->name; ++e) m_map.push_back(*e);
    m_map.push_back({kQeModelerModuleName, &QeModelerModuleEntry});
    m_map.push_back({nullptr, nullptr});
    SetStaticModuleMap(m_map.data());
    GetDynamicLinker()->releaseModuleByName(QeString(kQeModelerModuleName));
  }
  ~ModelerLent() {
    GetDynamicLinker()->releaseModuleByName(QeString(kQeModelerModuleName));
    SetStaticModuleMap(m_old);
  }

private:
  const QeRxStaticModuleEntry* m_old;
  std::vector<QeRxStaticModuleEntry> m_map;
};

// A cylinder of radius 5 from z = -10 to z = 10, seen from aside in its
// drawing's model space: its isolines are the lines along its side, the
// full height long.
TEST(IsolinesDraw, ASolidShowsTheIsolinesOfItsDrawing) {
  ModelerLent modeler;
  const std::string path = std::string(LUMETRA_SOURCE_DIR) + "/tests/graphics/db/cylinder_isolines.dxf";
  QeDbDatabasePtr db(engineServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  ASSERT_TRUE(db);
  ASSERT_EQ(db->getISOLINES(), 4);
  for (const std::int16_t isolines : {4, 0, 16}) {
    db->setISOLINES(isolines);
    QeGsDbDrawableSource source;
    QeGsBaseModel model(&source);
    Device device(db.get());
    auto* view = static_cast<QeGsViewImpl*>(device.createView());
    view->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(800, 800));
    device.add(view);
    view->addById(db->modelSpaceId(), &model);
    view->setView(QeGePoint3d(60, -80, 40), QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), 40, 40);
    view->invalidate();
    device.update();
    std::size_t along = 0, edges = 0;
    for (const std::vector<QeGePoint3d>& line : device.lines[view]) {
      if (line.size() == 2 && std::abs(std::abs(line[1].z - line[0].z) - 20.0) < 1e-6 &&
          std::abs(std::hypot(line[0].x, line[0].y) - 5.0) < 1e-6)
        ++along;
      else if (line.size() > 2)
        ++edges;
    }
    EXPECT_EQ(along, static_cast<std::size_t>(isolines)) << "ISOLINES " << isolines;
    // The rims at both ends are drawn whatever the count.
    EXPECT_GE(edges, 2u) << "ISOLINES " << isolines;
    view->eraseAll();
  }
}

}  // namespace
