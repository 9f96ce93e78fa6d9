// qedump --pick --window|--crossing|--fence X1,Y1,X2,Y2[,...] [--paths]:
// the model-space entities the pick area selects, drawn in the top view
// through the selection node. Each selected entity is printed by its handle;
// what a block reference holds is reported by the reference at the top of
// its path. With --paths every hit path is printed, handles from the top
// down, with its marker and depth, in the order the node reports them
// (nearest first).
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectId.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "graphics/gi/select/QeGiSelectProc.h"
#include "kernel/QeError.h"

namespace {

std::string handleOf(const QeOpaqueId& id) {
  if (id.isNull()) return "0";
  return QeDbObjectId(id).handle().toString().toUtf8();
}

// The world draw keeps a descriptor per drawable being drawn and tells the
// selection node when each one is done.
class PickDraw : public QeGiConveyorWorldDraw, public QeGiSelectContext {
public:
  PickDraw(QeDbDatabase* db, std::int32_t viewMode) : QeGiConveyorWorldDraw(db), m_viewMode(viewMode) {}
  void setNode(QeGiSelectProc* node) { m_node = node; }

  bool draw(const QeGiDrawable* drawable) override {
    if (!drawable) return false;
    QeGiLocalDrawableDesc desc;
    desc.persistentId = drawable->drawableId();
    desc.QeGiDrawableDesc::transientDrawable = drawable;
    desc.setOuter(m_current);
    m_current = &desc;
    struct Pop {
      PickDraw* self;
      QeGiLocalDrawableDesc* outer;
      ~Pop() { self->m_current = outer; }
    } pop{this, desc.outer()};
    const bool drawn = QeGiConveyorWorldDraw::draw(drawable);
    if (m_node) m_node->endDrawable(0);
    return drawn;
  }

  QeGiDrawableDesc* currentDrawableDesc() const override { return m_current; }
  const QeGiPathNode* currentGiPath() const override {
    if (m_current) m_current->setSelectionMarker(currentSelectionMarker());
    return m_current;
  }
  std::int32_t viewRenderMode() const override { return m_viewMode; }

private:
  QeGiLocalDrawableDesc* m_current = nullptr;
  QeGiSelectProc* m_node = nullptr;
  std::int32_t m_viewMode;
};

class PickReactor : public QeGiSelectReactor {
public:
  std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport&) override {
    std::vector<std::string> handles;
    for (const QeGiPathNode* step = &path; step; step = step->parent())
      handles.push_back(handleOf(step->persistentDrawableId()));
    if (handles.size() == 1 && handles[0] == "0") return 0;  // the probe's empty path
    // A window selects what lies inside whole: a block reference decides
    // for what it holds.
    if (window && handles.size() > 1) return 0;
    std::reverse(handles.begin(), handles.end());
    top.insert(handles.front());
    std::string joined;
    for (const std::string& h : handles) joined += (joined.empty() ? "" : "/") + h;
    paths.push_back(joined + " marker=" + std::to_string(path.selectionMarker()));
    return 0;
  }
  void selectedByDescriptor(QeGiDrawableDesc& desc) override {
    const QeGiDrawableDesc* d = &desc;
    while (d->parent) d = d->parent;
    top.insert(handleOf(d->persistentId));
  }
  bool window = false;
  std::set<std::string> top;
  std::vector<std::string> paths;
};

// Handles sort as the numbers they are.
bool handleLess(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

bool qedumpParsePoints(const std::string& text, std::vector<QeGePoint2d>& points) {
  std::vector<double> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const double v = std::strtod(item.c_str(), &end);
    if (item.empty() || *end || !std::isfinite(v)) return false;
    values.push_back(v);
  }
  if (values.size() < 4 || values.size() % 2) return false;
  points.clear();
  for (std::size_t i = 0; i < values.size(); i += 2) points.emplace_back(values[i], values[i + 1]);
  return true;
}

int qedumpPick(QeDbDatabase* db, std::ostream& out, const std::string& mode, const std::string& area, bool paths) {
  std::vector<QeGePoint2d> points;
  if (!qedumpParsePoints(area, points)) return 2;
  std::int32_t pickMode = QeGiSelectProc::kCrossing;
  if (mode == "window") pickMode = points.size() == 2 ? QeGiSelectProc::kWindow : QeGiSelectProc::kWindowPolygon;
  else if (mode == "crossing")
    pickMode = points.size() == 2 ? QeGiSelectProc::kCrossing : QeGiSelectProc::kCrossingPolygon;
  else if (mode == "fence") pickMode = QeGiSelectProc::kFence;
  else return 2;
  // Paths are kept only in a view that shows more than plain 2D.
  PickDraw draw(db, paths ? 1 : -1);
  draw.setQuickTextMode(true);
  QeStaticRxObject<QeGiSelectProcImpl> node;
  draw.setNode(&node);
  node.setDrawContext(&draw);
  PickReactor reactor;
  reactor.window = pickMode == QeGiSelectProc::kWindow || pickMode == QeGiSelectProc::kWindowPolygon;
  node.setPickArea(points.data(), static_cast<std::int32_t>(points.size()),
                   paths && pickMode == QeGiSelectProc::kCrossing ? QeGiSelectProc::kPaths : pickMode, &reactor);
  node.setDeviationValues(std::vector<double>(5, qedumpDrawingDeviation(db)));
  node.input().addSourceNode(draw.output());
  const std::size_t failed = qedumpDrawModelSpace(db, draw);
  // The node reports the paths in the order of their depth, nearest first:
  // the same order of the records gives each report its depth.
  node.recordHit(QeGePoint3d(), true);
  std::vector<double> depths;
  for (const QeGiSelectProcImpl::HitRecord& record : node.hits()) depths.push_back(record.depth);
  std::stable_sort(depths.begin(), depths.end(), [](double a, double b) { return a > b; });
  node.endDrawable(QeGiSelectProc::kEndOfSelection);
  node.input().removeSourceNode(draw.output());
  out << "PICK " << mode << " " << area << (paths ? " paths" : "") << "\n";
  if (paths) {
    for (std::size_t i = 0; i < reactor.paths.size(); ++i) {
      out << "  " << reactor.paths[i];
      if (i < depths.size()) out << " depth=" << QeGiDrawPrinter::realText(depths[i], 6);
      out << "\n";
    }
  } else {
    std::vector<std::string> handles(reactor.top.begin(), reactor.top.end());
    std::sort(handles.begin(), handles.end(), handleLess);
    for (const std::string& h : handles) out << "  " << h << "\n";
  }
  if (failed) out << "! entities that could not draw: " << failed << "\n";
  return 0;
}
