#pragma once
// The model section node: a fixed chain into the section plane's
// coordinates (its normal becomes the z axis), an orthogonal-prism clipper
// there, and back. Without a boundary the clipper passes everything on.
// The node has no geometry of its own: its input and output are those of
// the chain's ends.

#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/clip/QeGiOrthoClipper.h"

class QeGiModelSection : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiModelSection)
public:
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  // Null switches the node off; the clipper keeps the boundary it had.
  virtual void setClipBoundary(const QeGiClipBoundary* boundary) = 0;
  // What incoming geometry is transformed by before it is cut.
  virtual void setTransform(const QeGeMatrix3d& matrix) = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool on) = 0;
};

class QeGiModelSectionImpl : public QeGiConveyorNodeImpl<QeGiModelSectionImpl, QeGiModelSection> {
public:
  QeGiModelSectionImpl();
  ~QeGiModelSectionImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void addSourceNode(QeGiConveyorOutput& source) override { m_toPlane.input().addSourceNode(source); }
  void removeSourceNode(QeGiConveyorOutput& source) override { m_toPlane.input().removeSourceNode(source); }
  void setDestGeometry(QeGiConveyorGeometry& geometry) override { m_fromPlane.output().setDestGeometry(geometry); }
  QeGiConveyorGeometry& destGeometry() const override { return m_fromPlane.destGeometry(); }
  QeGiConveyorGeometry& linkTarget() { return destGeometry(); }

  void setDrawContext(QeGiConveyorContext* context) override;
  void setClipBoundary(const QeGiClipBoundary* boundary) override;
  void setTransform(const QeGeMatrix3d& matrix) override;
  bool enabled() const override { return m_enabled; }
  void setEnabled(bool on) override { m_enabled = on; }

  const QeGiClipBoundary& clipBoundary() const { return m_boundary; }
  const QeGiXformImpl& toPlane() const { return m_toPlane; }
  const QeGiXformImpl& fromPlane() const { return m_fromPlane; }
  const QeGiOrthoClipperImpl& clipper() const { return m_clipper; }

private:
  bool m_enabled = false;
  QeGeVector3d m_planeNormal{0.0, 0.0, 1.0};
  QeGiClipBoundary m_boundary;
  QeStaticRxObject<QeGiXformImpl> m_toPlane;
  QeStaticRxObject<QeGiOrthoClipperImpl> m_clipper;
  QeStaticRxObject<QeGiXformImpl> m_fromPlane;
};
