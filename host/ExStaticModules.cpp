#include "host/ExStaticModules.h"

#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/text/evaluators/QeFieldEvaluators.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeGsModule.h"
#include "modeler/module/QeModelerModule.h"

namespace {
const QeRxStaticModuleEntry kMap[] = {
    {u"ExFieldEvaluator", &ExFieldEvaluatorModuleEntry},
    {kQeGiModuleName, &QeGiModuleEntry},
    // Loaded only when a view's device is made.
    {kQeGsModuleName, &QeGsModuleEntry},
    {kQeRecomputeDimBlockModuleName, &QeRecomputeDimBlockModuleEntry},
    // Loaded only when a solid's body is first needed.
    {kQeModelerModuleName, &QeModelerModuleEntry},
    {nullptr, nullptr},
};
}  // namespace

const QeRxStaticModuleEntry* ExStaticModuleMap() { return kMap; }
