// qedump --spatial: the entities of model space with their extents; with
// --query-box the handles the spatial index finds for the box, in handle
// order. qedump --zoom-extents: the view a zoom to the extents of model
// space gives.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/entities/QeDbEntity.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "graphics/gs/QeSiSpatialIndex.h"
#include "kernel/QeError.h"

namespace {

// An entity of model space with the extents it gave when it was listed.
class ModelEntity : public QeSiEntity {
public:
  ModelEntity(std::string handle, const QeGeExtents3d& box, bool has) : handle(std::move(handle)), box(box), has(has) {}
  bool extents(QeGeExtents3d& out) const override {
    if (has) out = box;
    return has;
  }
  std::string handle;
  QeGeExtents3d box;
  bool has;
};

std::vector<ModelEntity> modelEntities(QeDbDatabase* db) {
  std::vector<ModelEntity> entities;
  QeDbObjectPtr block;
  if (db->modelSpaceId().openObject(block, QeDb::kForRead) != 0 || !block) return entities;
  for (const QeDbObjectId& id : qedbDrawOrderOfBlock(block.get(), nullptr)) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0) continue;
    auto* entity = dynamic_cast<QeDbEntity*>(object.get());
    if (!entity) continue;
    QeGeExtents3d box;
    bool has = false;
    try {
      has = entity->getGeomExtents(box) == 0 && box.isValidExtents();
    } catch (const QeError&) {
      has = false;
    }
    entities.emplace_back(id.handle().toString().toUtf8(), box, has);
  }
  return entities;
}

// Shortest text that reads back as the same double: the corpus check
// compares boxes exactly.
std::string real(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string pointText(const QeGePoint3d& p) { return real(p.x) + "," + real(p.y) + "," + real(p.z); }

std::string boxText(const QeGeExtents3d& box) {
  return "min=" + pointText(box.minPoint()) + " max=" + pointText(box.maxPoint());
}

bool meets(const QeGeExtents3d& a, const QeGeExtents3d& b) {
  for (int k = 0; k < 3; ++k)
    if (a.minPoint()[k] > b.maxPoint()[k] || a.maxPoint()[k] < b.minPoint()[k]) return false;
  return true;
}

// Handles compare as the numbers they are.
bool handleLess(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

bool qedumpParseBox(const std::string& text, QeGeExtents3d& box) {
  double v[6];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
    return false;
  QeGeExtents3d result;
  result.addPoint(QeGePoint3d(v[0], v[1], v[2]));
  result.addPoint(QeGePoint3d(v[3], v[4], v[5]));
  box = result;
  return true;
}

void qedumpSpatial(QeDbDatabase* db, std::ostream& out, const QeGeExtents3d* queryBox) {
  std::vector<ModelEntity> entities = modelEntities(db);
  if (!queryBox) {
    out << "SPATIAL model entities=" << entities.size() << "\n";
    for (const ModelEntity& entity : entities)
      out << "ENTITY " << entity.handle << " " << (entity.has ? boxText(entity.box) : std::string("none")) << "\n";
    return;
  }
  QeSiSpatialIndexPtr index = createSpatialIndex();
  for (ModelEntity& entity : entities) index->insert(&entity);
  struct Hits : QeSiVisitor {
    const QeGeExtents3d* box = nullptr;
    std::vector<std::string> handles;
    void visit(QeSiEntity* found, bool completelyInside) override {
      auto* entity = static_cast<ModelEntity*>(found);
      // Those outside the tree come without a test: only real meetings
      // count.
      if (completelyInside || (entity->has && meets(entity->box, *box))) handles.push_back(entity->handle);
    }
  } hits;
  hits.box = queryBox;
  index->query(QeSi::Extent3d(*queryBox), hits);
  std::sort(hits.handles.begin(), hits.handles.end(), handleLess);
  out << "QUERY " << boxText(*queryBox) << " hits=" << hits.handles.size() << "\n";
  for (const std::string& handle : hits.handles) out << "HIT " << handle << "\n";
}

void qedumpZoomExtents(QeDbDatabase* db, std::ostream& out) {
  QeGeExtents3d all;
  for (const ModelEntity& entity : modelEntities(db))
    if (entity.has) all.addExt(entity.box);
  out << "ZOOM model";
  if (!all.isValidExtents()) {
    out << " empty\n";
    return;
  }
  // A plan view on a square device, as a new drawing shows model space.
  QeGsBaseVectorizeDevice device;
  QeGsViewImpl* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setDeviceAxes(false, false);
  view->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(1000, 1000));
  view->setView(QeGePoint3d(0, 0, 1), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 1.0, 1.0);
  view->zoomExtents(all);
  QeGeExtents3d shown;
  view->storedExtents(shown);
  out << " position=" << pointText(view->position()) << " target=" << pointText(view->target())
      << " field=" << real(view->fieldWidth()) << "," << real(view->fieldHeight()) << "\n";
  out << "VIEW EXTENTS " << boxText(shown) << "\n";
}
