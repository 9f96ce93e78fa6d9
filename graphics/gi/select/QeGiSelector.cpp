/*
 * Reports a drawable through the descriptor that the draw context gives for it, and uses the
 * descriptor's settled bit so that its further primitives stay silent for as long as that bit
 * stands.
 */
#include "graphics/gi/select/QeGiSelector.h"

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/select/QeGiSelectProc.h"

QE_GI_DEFINE_MEMBERS(QeGiSelector, QeGiConveyorNode, kQeGiClassSelector)

QeRxClass* QeGiSelectorImpl::classDescriptor() const { return qegiClassAt(kQeGiClassSelector); }

QeRxObject* QeGiSelectorImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassSelector), pClass)) return answer;
  return QeGiSelector::queryProtocol(pClass);
}

void QeGiSelectorImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

void QeGiSelectorImpl::report() {
  // Without a reactor there is no one to tell: the primitive is ignored.
  if (!m_reactor) return;
  // The context belongs to the simplifier base; with no context or no current descriptor the
  // primitive is dropped silently.
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  QeGiDrawableDesc* desc = context ? context->currentDrawableDesc() : nullptr;
  if (!desc || (desc->selectionState & QeGiDrawableDesc::kSettled)) return;
  m_reactor->selectedByDescriptor(*desc);
  // Set after the reactor's call, so the reactor still sees the state as it was before this
  // report.
  desc->selectionState |= QeGiDrawableDesc::kSettled;
}
