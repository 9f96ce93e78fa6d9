#include "database/core/QeDbFieldDescription.h"

#include <algorithm>
#include <cstring>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbFiler.h"
#include "kernel/QeError.h"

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

bool isIn(const QeDbFieldEntry& e, QeDbFieldForm form) {
  return (e.forms & form) && hasWork(e.step, form) && !(e.part && e.part->of(form).steps.empty());
}

// Names are mostly the same literal: the address answers first.
bool named(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
bool named(const QeDbFieldStep* step, const char* name) { return named(step->name, name); }

// Whether a step that files in DXF or release 12 has the name: a place a
// step may name in those forms.
bool isPlace(const QeDbFieldDescription& description, const char* name) {
  for (const QeDbFieldEntry& e : description.entries) {
    if (!(e.forms & (kQeDbFieldDxf | kQeDbFieldR12))) continue;
    if (e.part ? named(e.part->dxfName(), name) : hasWork(e.step, kQeDbFieldDxf) && named(&e.step, name)) return true;
  }
  return false;
}

// Made once per form on first use: one allocation, and the reordering only
// where a step names its place.
std::vector<QeDbFieldStep> stepsOf(const QeDbFieldDescription& description, QeDbFieldForm form) {
  const std::size_t most = description.entries.size();
  std::vector<QeDbFieldStep> steps;
  steps.reserve(most);
  std::vector<const char*> before;
  for (const QeDbFieldEntry& e : description.entries) {
    if (!isIn(e, form)) continue;
    steps.push_back(e.step);
    QeDbFieldStep& step = steps.back();
    if (form == kQeDbFieldDwg && e.dwgBand) step.band = e.dwgBand;
    if (e.part) {
      step.list = &e.part->of(form);
      step.name = step.list->name;
    }
    if (form != kQeDbFieldDwg && e.dxfBefore) {
      // A misspelt place would leave its step where it stands without a
      // word. Checked with the DXF lists: a drawing file read pays nothing.
      if (!isPlace(description, e.dxfBefore)) throw QeError(eQeKeyNotFound);
      if (before.empty()) before.assign(most, nullptr);
      before[steps.size() - 1] = e.dxfBefore;
    }
  }
  if (before.empty()) return steps;
  const std::size_t n = steps.size();
  // Each step that names its place moves there, in the description's order.
  std::vector<const QeDbFieldStep*> order;
  order.reserve(n);
  for (const QeDbFieldStep& step : steps) order.push_back(&step);
  for (std::size_t i = 0; i < n; ++i) {
    if (!before[i]) continue;
    const QeDbFieldStep* moving = &steps[i];
    if (std::none_of(order.begin(), order.end(),
                     [&](const QeDbFieldStep* s) { return s != moving && named(s, before[i]); }))
      continue;
    order.erase(std::find(order.begin(), order.end(), moving));
    order.insert(std::find_if(order.begin(), order.end(), [&](const QeDbFieldStep* s) { return named(s, before[i]); }),
                 moving);
  }
  std::vector<QeDbFieldStep> sorted;
  sorted.reserve(n);
  for (const QeDbFieldStep* step : order) sorted.push_back(*step);
  return sorted;
}

}  // namespace

QeDbDescribedFields::QeDbDescribedFields(const QeDbFieldDescription& description)
    : m_description(description),
      m_lists{{description.dwgName, {}},
              {description.dxfName, {}, description.otherGroup},
              {description.dxfName, {}, description.otherR12Group, true}} {
  for (QeDbFieldStepList& list : m_lists) list.described = true;
  m_lists[1].inOrder = description.inOrder;
}

void QeDbDescribedFields::make(int i) const {
  std::lock_guard<std::mutex> lock(m_making);
  if (m_made[i].load(std::memory_order_relaxed)) return;
  static constexpr QeDbFieldForm kForms[] = {kQeDbFieldDwg, kQeDbFieldDxf, kQeDbFieldR12};
  if (i != 2 || m_description.otherR12Group) m_steps[i] = stepsOf(m_description, kForms[i]);
  m_lists[i].steps = m_steps[i];
  m_made[i].store(true, std::memory_order_release);
}

void qedbRowFieldsReadDwg(const QeDbRowDescriptions& d, QeDbObject* object, QeDbDwgFiler* filer) {
  for (int i = 0; i < d.count; ++i) qedbFieldsReadDwg(d.parts[i]().dwg(), object, filer);
}

void qedbRowFieldsWriteDwg(const QeDbRowDescriptions& d, const QeDbObject* object, QeDbDwgFiler* filer) {
  for (int i = 0; i < d.count; ++i) qedbFieldsWriteDwg(d.parts[i]().dwg(), object, filer);
}

int qedbRowFieldsReadDxf(const QeDbRowDescriptions& d, QeDbObject* object, QeDbDxfFiler* filer) {
  for (int i = 0; i < d.count; ++i) {
    const QeDbDescribedFields& fields = d.parts[i]();
    if (!fields.inOrder()) {
      qedbFieldsReadDxf(fields.dxf(), object, filer);
      continue;
    }
    try {
      qedbFieldsReadDxf(fields.dxf(), object, filer);
    } catch (const QeError& error) {
      if (error.code() == eQeBadDxfSequence) return eQeBadDxfSequence;
      throw;
    }
  }
  return 0;
}

void qedbRowFieldsWriteDxf(const QeDbRowDescriptions& d, const QeDbObject* object, QeDbDxfFiler* filer) {
  for (int i = 0; i < d.count; ++i) {
    const QeDbDescribedFields& fields = d.parts[i]();
    if (filer->dwgVersion() < fields.dxfWrittenFrom()) continue;
    qedbFieldsWriteDxf(fields.dxf(), object, filer);
  }
}

bool qedbRowHasR12Form(const QeDbRowDescriptions& d) {
  for (int i = 0; i < d.count; ++i)
    if (d.parts[i]().hasR12Form()) return true;
  return false;
}

void qedbRowFieldsReadR12(const QeDbRowDescriptions& d, QeDbObject* object, QeDbDxfFiler* filer) {
  for (int i = 0; i < d.count; ++i)
    if (d.parts[i]().hasR12Form()) qedbFieldsReadDxf(d.parts[i]().r12(), object, filer);
}

void qedbRowFieldsWriteR12(const QeDbRowDescriptions& d, const QeDbObject* object, QeDbDxfFiler* filer) {
  for (int i = 0; i < d.count; ++i)
    if (d.parts[i]().hasR12Form()) qedbFieldsWriteDxf(d.parts[i]().r12(), object, filer);
}
