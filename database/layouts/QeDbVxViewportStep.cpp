/*
 * Installs a callback that switches a viewport on or off and raises eQeNotThatKindOfClass for any
 * other object; uninstalling puts a null callback in its place.
 */
#include "database/layouts/QeDbVxViewportStep.h"

#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbUcsRecords.h"

namespace {

void switchViewport(QeDbObject* object, bool on) {
  auto* viewport = dynamic_cast<QeDbViewport*>(object);
  if (!viewport) throw QeError(eQeNotThatKindOfClass);
  if (on)
    viewport->setOn();
  else
    viewport->setOff();
}

}  // namespace

void qedbVxViewportStepInit() { qedbSetVxViewportSwitch(&switchViewport); }

void qedbVxViewportStepUninit() { qedbSetVxViewportSwitch(nullptr); }
