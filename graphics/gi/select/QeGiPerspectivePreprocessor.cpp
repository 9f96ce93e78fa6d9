/*
 * Routes figures either through the simplifier or straight to the destination, depending on
 * whether they carry an extrusion, and relinks the sources when the node is switched on or off.
 */
#include "graphics/gi/select/QeGiPerspectivePreprocessor.h"

#include "graphics/gi/QeGiModule.h"

QE_GI_DEFINE_MEMBERS(QeGiPerspectivePreprocessor, QeGiConveyorNode, kQeGiClassPerspectivePreprocessor)

QeRxClass* QeGiPerspectivePreprocessorImpl::classDescriptor() const {
  return qegiClassAt(kQeGiClassPerspectivePreprocessor);
}

QeRxObject* QeGiPerspectivePreprocessorImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassPerspectivePreprocessor), pClass))
    return answer;
  return QeGiPerspectivePreprocessor::queryProtocol(pClass);
}

void QeGiPerspectivePreprocessorImpl::setDrawContext(QeGiConveyorContext* context) {
  // Both bases take the context: the conveyor node as a link in the chain, the simplifier for
  // breaking down figures.
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

void QeGiPerspectivePreprocessorImpl::setEnabled(bool enabled) {
  m_enabled = enabled;
  // The sources hold the target directly, so a new flag has no effect on them until linkTarget()
  // is passed on again.
  setSourcesDest(linkTarget());
}

void QeGiPerspectivePreprocessorImpl::polylineProc(std::int32_t count, const QeGePoint3d* points,
                                                   const QeGeVector3d* normal, const QeGeVector3d* extrusion,
                                                   std::int32_t marker) {
  // An extruded line sweeps out a surface, so the simplifier must break it down first; its pieces
  // return through the Out methods.
  if (extrusion) {
    QeGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, marker);
    return;
  }
  destGeometry().polylineProc(count, points, nullptr, nullptr, marker);
}

void QeGiPerspectivePreprocessorImpl::polygonProc(std::int32_t count, const QeGePoint3d* points,
                                                  const QeGeVector3d* normal, const QeGeVector3d* extrusion) {
  if (extrusion) {
    QeGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
    return;
  }
  destGeometry().polygonProc(count, points, nullptr, nullptr);
}
