#include "host/ExStaticModules.h"

#include "database/text/evaluators/QeFieldEvaluators.h"
#include "graphics/gi/QeGiModule.h"

namespace {
const QeRxStaticModuleEntry kMap[] = {
    {u"ExFieldEvaluator", &ExFieldEvaluatorModuleEntry},
    {kQeGiModuleName, &QeGiModuleEntry},
    {nullptr, nullptr},
};
}  // namespace

const QeRxStaticModuleEntry* ExStaticModuleMap() { return kMap; }
