#include "database/core/QeDbFieldDescription.h"

#include <algorithm>
#include <cstring>

namespace {

bool hasWork(const QeDbFieldStep& step, QeDbFieldForm form) {
  const bool dwg = form == kQeDbFieldDwg;
  switch (step.op) {
    case QeDbFieldOp::kValue:
    case QeDbFieldOp::kCount: return dwg ? step.dwg != QeDwgKind::kNone : step.dxf >= 0;
    case QeDbFieldOp::kSubclass: return form == kQeDbFieldDxf;
    case QeDbFieldOp::kSkip: return !dwg;
    case QeDbFieldOp::kFlags:
    case QeDbFieldOp::kSwitch:
    case QeDbFieldOp::kHandles: return dwg;
    case QeDbFieldOp::kHook:
    case QeDbFieldOp::kStart:
    case QeDbFieldOp::kFinish:
      return dwg ? (step.hook->dwgIn || step.hook->dwgOut) : (step.hook->dxfIn || step.hook->dxfOut);
    case QeDbFieldOp::kList: return true;
  }
  return true;
}

std::vector<QeDbFieldStep> stepsOf(const QeDbFieldDescription& description, QeDbFieldForm form) {
  std::vector<QeDbFieldStep> steps;
  std::vector<const char*> before;
  for (const QeDbFieldEntry& e : description.entries) {
    if (!(e.forms & form) || !hasWork(e.step, form)) continue;
    if (e.part && e.part->of(form).steps.empty()) continue;
    steps.push_back(e.step);
    if (e.part) {
      steps.back().list = &e.part->of(form);
      steps.back().name = steps.back().list->name;
    }
    if (form == kQeDbFieldDwg && e.dwgBand) steps.back().band = e.dwgBand;
    before.push_back(form == kQeDbFieldDwg ? nullptr : e.dxfBefore);
  }
  // Each step that names its place moves there, in the description's order.
  std::vector<const QeDbFieldStep*> order;
  for (const QeDbFieldStep& s : steps) order.push_back(&s);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!before[i]) continue;
    const QeDbFieldStep* moving = &steps[i];
    auto at = std::find_if(order.begin(), order.end(),
                           [&](const QeDbFieldStep* s) { return s != moving && std::strcmp(s->name, before[i]) == 0; });
    if (at == order.end()) continue;
    order.erase(std::find(order.begin(), order.end(), moving));
    at = std::find_if(order.begin(), order.end(), [&](const QeDbFieldStep* s) { return std::strcmp(s->name, before[i]) == 0; });
    order.insert(at, moving);
  }
  std::vector<QeDbFieldStep> sorted;
  sorted.reserve(order.size());
  for (const QeDbFieldStep* s : order) sorted.push_back(*s);
  return sorted;
}

}  // namespace

QeDbDescribedFields::QeDbDescribedFields(const QeDbFieldDescription& description)
    : m_dwgSteps(stepsOf(description, kQeDbFieldDwg)),
      m_dxfSteps(stepsOf(description, kQeDbFieldDxf)),
      m_r12Steps(stepsOf(description, kQeDbFieldR12)),
      m_dwg{description.dwgName, m_dwgSteps},
      m_dxf{description.dxfName, m_dxfSteps, description.otherGroup},
      m_r12{description.dxfName, m_r12Steps, description.otherR12Group, true} {
  m_dwg.described = m_dxf.described = m_r12.described = true;
}
