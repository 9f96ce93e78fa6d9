#include "host/ExStaticModules.h"

#include "database/text/evaluators/QeFieldEvaluators.h"

namespace {
const QeRxStaticModuleEntry kMap[] = {
    {u"ExFieldEvaluator", &ExFieldEvaluatorModuleEntry},
    {nullptr, nullptr},
};
}  // namespace

const QeRxStaticModuleEntry* ExStaticModuleMap() { return kMap; }
