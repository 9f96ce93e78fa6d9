#include "host/ExStaticModules.h"

#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/text/evaluators/QeFieldEvaluators.h"

namespace {
const QeRxStaticModuleEntry kMap[] = {
    {u"ExFieldEvaluator", &ExFieldEvaluatorModuleEntry},
    {kQeRecomputeDimBlockModuleName, &QeRecomputeDimBlockModuleEntry},
    {nullptr, nullptr},
};
}  // namespace

const QeRxStaticModuleEntry* ExStaticModuleMap() { return kMap; }
