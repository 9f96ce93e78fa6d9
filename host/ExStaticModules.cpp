#include "host/ExStaticModules.h"

#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/text/evaluators/QeFieldEvaluators.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeGsModule.h"
#include "modeler/module/QeModelerModule.h"

namespace {
const QeRxStaticModuleEntry kMap[] = {
    // Loaded only when a solid's body is first needed.
    {kQeModelerModuleName, &QeModelerModuleEntry},
    {kQeRecomputeDimBlockModuleName, &QeRecomputeDimBlockModuleEntry},
    {u"ExFieldEvaluator", &ExFieldEvaluatorModuleEntry},
    // The drawing interfaces are modules of their own here, loaded by name
    // like the others; the graphics system only when a view's device is
    // made.
    {kQeGiModuleName, &QeGiModuleEntry},
    {kQeGsModuleName, &QeGsModuleEntry},
    {nullptr, nullptr},
};
}  // namespace

const QeRxStaticModuleEntry* ExStaticModuleMap() { return kMap; }
