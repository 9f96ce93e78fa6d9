#pragma once
// The module "ModelerGeometry": the solid modeler. The program's static
// module map holds its entry, and nothing loads it until a solid, region or
// body first needs its model built (a batch extraction never does). Started,
// it registers the modeler and creator classes and publishes the creator
// class under "QeModelerGeometryCreator"; stopped, it undoes both.

#include <cstdint>

#include "kernel/QeRxModule.h"

struct QeBrepRenderSettings;
class QeGeInterval;

inline constexpr const char16_t* kQeModelerModuleName = u"ModelerGeometry";

// The entry of the static module map.
QeRxModule* QeModelerModuleEntry(const QeString& requestedName);

class QeModelerModule : public QeRxModule {
public:
  void startModule() override;
  void stopModule() override;
  // Copies the record over the program's render settings (null: nothing).
  int setRenderSettings(const QeBrepRenderSettings* settings);
  void getRenderSettings(QeBrepRenderSettings* settings) const;
  // A new unbounded interval of tolerance 1e-12; the caller owns it.
  QeGeInterval* newInterval() const;
};

// How many times the module has started in this process.
std::uint64_t qemodModuleStartCount();
