#pragma once
// A graphics device for tests: the program has none. It holds real views
// of the graphics system on a device of a given size in pixels (device
// axes not reversed) and logs what reaches it, one line per event.

#include <memory>
#include <string>
#include <vector>

#include "graphics/gs/QeGsBackground.h"
#include "graphics/gs/QeGsViewImpl.h"

class QeGsRecordingDevice : public QeGsBaseVectorizeDevice, public QeGsBackgroundOutput {
public:
  // A polygon that reached the device: its points and a colour per point.
  struct Polygon {
    std::vector<QeGePoint3d> points;
    std::vector<std::uint32_t> colors;
  };

  explicit QeGsRecordingDevice(double width = 1000.0, double height = 1000.0) : m_width(width), m_height(height) {}

  QeGsView* createView() override {
    QeGsView* view = QeGsBaseVectorizeDevice::createView();
    auto* impl = static_cast<QeGsViewImpl*>(view);
    impl->setDeviceAxes(false, false);
    impl->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(m_width, m_height));
    log.push_back("create " + std::to_string(impl->viewIndex()));
    return view;
  }
  void add(QeGsView* view) override {
    QeGsBaseVectorizeDevice::add(view);
    log.push_back("add " + std::to_string(static_cast<QeGsViewImpl*>(view)->viewIndex()));
  }
  bool erase(QeGsView* view) override {
    const bool erased = QeGsBaseVectorizeDevice::erase(view);
    if (erased) log.push_back("erase " + std::to_string(static_cast<QeGsViewImpl*>(view)->viewIndex()));
    return erased;
  }
  void update() override {
    ++updates;
    log.push_back("update");
  }
  void onInvalidate(QeGsViewImpl& view) override { ++invalidations; }

  // Backgrounds draw straight into the device.
  std::uint32_t backgroundFlags() const override { return backgroundOutputFlags; }
  void polygon(int count, const QeGePoint3d* points, const QeEntityColor& color) override {
    polygons.push_back({std::vector<QeGePoint3d>(points, points + count), std::vector<std::uint32_t>(count, color.rawColor())});
    log.push_back("polygon " + std::to_string(count) + " in one colour");
  }
  void polygon(int count, const QeGePoint3d* points, const QeEntityColor* colors) override {
    Polygon made{std::vector<QeGePoint3d>(points, points + count), {}};
    for (int i = 0; i < count; ++i) made.colors.push_back(colors[i].rawColor());
    polygons.push_back(made);
    log.push_back("polygon " + std::to_string(count) + " shaded");
  }

  // Images: the four corners, then columns by rows.
  void image(const QeGePoint3d corners[4], const QeGiRasterImage&, int columns, int rows) override {
    images.push_back({std::vector<QeGePoint3d>(corners, corners + 4), {}});
    images.back().colors = {static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows)};
    log.push_back("image " + std::to_string(columns) + " by " + std::to_string(rows));
  }

  QeGsViewImpl* view(int index) const { return static_cast<QeGsViewImpl*>(viewAt(index)); }

  std::vector<std::string> log;
  int updates = 0;
  int invalidations = 0;
  std::vector<Polygon> polygons;
  // Corners, and the column and row counts in place of colours.
  std::vector<Polygon> images;
  std::uint32_t backgroundOutputFlags = kOneColorPolygons | kVertexColorPolygons | kImages;

private:
  double m_width;
  double m_height;
};
