#pragma once
// A graphics device for tests: the program has none. It holds real views
// of the graphics system on a device of a given size in pixels (device
// axes not reversed) and logs what reaches it, one line per event.

#include <memory>
#include <string>
#include <vector>

#include "graphics/gs/QeGsViewImpl.h"

class QeGsRecordingDevice : public QeGsBaseVectorizeDevice {
public:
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

  QeGsViewImpl* view(int index) const { return static_cast<QeGsViewImpl*>(viewAt(index)); }

  std::vector<std::string> log;
  int updates = 0;
  int invalidations = 0;

private:
  double m_width;
  double m_height;
};
