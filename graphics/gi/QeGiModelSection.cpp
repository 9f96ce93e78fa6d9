/*
 * Cuts geometry at a section by passing it through three fixed nodes, one into the plane's
 * coordinates, the clipper, and one back. Setting a boundary also resets the transform, so a
 * caller's own matrix has to be given after it.
 */
#include "graphics/gi/QeGiModelSection.h"

#include <cmath>

#include "graphics/gi/QeGiModule.h"

QE_GI_DEFINE_MEMBERS(QeGiModelSection, QeGiConveyorNode, kQeGiClassModelSection)

QeRxClass* QeGiModelSectionImpl::classDescriptor() const { return qegiClassAt(kQeGiClassModelSection); }

QeRxObject* QeGiModelSectionImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassModelSection), pClass)) return answer;
  return QeGiModelSection::queryProtocol(pClass);
}

QeGiModelSectionImpl::QeGiModelSectionImpl() {
  m_clipper.input().addSourceNode(m_toPlane.output());
  m_fromPlane.input().addSourceNode(m_clipper.output());
}

QeGiModelSectionImpl::~QeGiModelSectionImpl() {
  m_fromPlane.input().removeSourceNode(m_clipper.output());
  m_clipper.input().removeSourceNode(m_toPlane.output());
}

void QeGiModelSectionImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  m_toPlane.setDrawContext(context);
  m_clipper.setDrawContext(context);
  m_fromPlane.setDrawContext(context);
}

void QeGiModelSectionImpl::setClipBoundary(const QeGiClipBoundary* boundary) {
  if (!boundary) {
    // Only the switch changes here, so a later setTransform turns the node on again with the
    // earlier boundary.
    setEnabled(false);
    return;
  }
  // Stored first because setTransform, called at the end, reads the normal.
  m_planeNormal = boundary->normal;
  m_boundary = *boundary;
  // Front is towards the viewer: the upper limit, as a clip stage gives it.
  m_clipper.setBoundary(boundary->points, boundary->clippingBack, boundary->backClipZ, boundary->clippingFront,
                        boundary->frontClipZ);
  setTransform(QeGeMatrix3d());
}

void QeGiModelSectionImpl::setTransform(const QeGeMatrix3d& matrix) {
  const bool alongZ = std::fabs(m_planeNormal.x) <= 1e-10 && std::fabs(m_planeNormal.y) <= 1e-10 &&
                      std::fabs(m_planeNormal.z - 1.0) <= 1e-10;
  // The given matrix applies first, then the turn into the plane. A normal of (0, 0, 1) needs no
  // turn; (0, 0, -1) does, since its z differs from 1 by 2.
  const QeGeMatrix3d toPlane = alongZ ? matrix : QeGeMatrix3d::worldToPlane(m_planeNormal) * matrix;
  m_toPlane.setTransform(toPlane);
  m_fromPlane.setTransform(toPlane.inverse());
  setEnabled(true);
}
