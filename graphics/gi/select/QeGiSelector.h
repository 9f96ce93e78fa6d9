/*
 * Turns the geometry calls of a conveyor into a single question-free answer: the overrides drop
 * the coordinates they are given and end in report(). Infinite lines given by direction pass
 * through their two-point forms first, and the simplifier's outputs lead to the same place. A
 * reactor and a draw context must both be set before geometry arrives, as report() does nothing
 * without them.
 */
#pragma once
// The plainest end of a selection conveyor: whatever reaches it has touched
// the selection region (the nodes in front let through nothing else), so
// the drawable being drawn is reported once, by its descriptor, and marked
// settled.

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

class QeGiSelectReactor;

class QeGiSelector : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiSelector)
public:
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void setSelectionReactor(QeGiSelectReactor* reactor) = 0;
  virtual void bindDestGeometry(QeGiConveyorGeometry& geometry) = 0;
};

// Joins the node that sits in the conveyor with the geometry that receives the primitives. Both
// bases take a draw context, which is why setDrawContext is overridden to pass it to each of them.
class QeGiSelectorImpl : public QeGiConveyorNodeImpl<QeGiSelectorImpl, QeGiSelector>, public QeGiGeometrySimplifier {
public:
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  // The node is its own geometry: what is linked to it calls the overrides below directly.
  QeGiConveyorGeometry& linkTarget() { return *this; }

  void setDrawContext(QeGiConveyorContext* context) override;
  // Held as a plain pointer and not owned, so the reactor must outlive the drawing or be replaced
  // first. Null switches the reporting off.
  void setSelectionReactor(QeGiSelectReactor* reactor) override { m_reactor = reactor; }
  void bindDestGeometry(QeGiConveyorGeometry& geometry) override { storeDestGeometry(geometry); }
  using QeGiGeometrySimplifier::drawContext;

  void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    report();
  }
  void polygonProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*) override { report(); }
  void xlineProc2(const QeGePoint3d&, const QeGePoint3d&) override { report(); }
  void rayProc2(const QeGePoint3d&, const QeGePoint3d&) override { report(); }
  void meshProc(std::int32_t, std::int32_t, const QeGePoint3d*, const QeGiEdgeData*, const QeGiFaceData*,
                const QeGiVertexData*) override {
    report();
  }
  void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {
    report();
  }
  void circle3ptProc(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, const QeGeVector3d*) override {
    report();
  }
  // Curves answer whole: no deviation is needed and no segments are made, since their shape no
  // longer matters here.
  void circleProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d*) override { report(); }
  void circularArc3ptProc(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, std::int32_t,
                          const QeGeVector3d*) override {
    report();
  }
  void circularArcProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double, std::int32_t,
                       const QeGeVector3d*) override {
    report();
  }
  void ellipArcProc(const QeGeEllipArc3d&, const QeGePoint3d*, std::int32_t, const QeGeVector3d*) override {
    report();
  }
  void nurbsProc(const QeGeNurbCurve3d&) override { report(); }
  void textProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                const QeGiTextStyle&, const QeGeVector3d*) override {
    report();
  }
  void shapeProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, std::int32_t, const QeGiTextStyle&,
                 const QeGeVector3d*) override {
    report();
  }
  void rasterImageProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage*,
                       const QeGePoint2d*, std::uint32_t, bool, double, double, double) override {
    report();
  }
  void metafileProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {
    report();
  }
  // The second point is the first moved by the direction, so (1,0,0) with direction (0,2,0)
  // becomes the pair (1,0,0) and (1,2,0).
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override {
    xlineProc2(point, point + direction);
  }
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override { rayProc2(point, point + direction); }
  // Reached by geometry that the simplifier base breaks down instead of an override above; several
  // pieces of one drawable still give one report, through the settled bit.
  void polylineOut(std::int32_t, const QeGePoint3d*) override { report(); }
  void polygonOut(std::int32_t, const QeGePoint3d*, const QeGeVector3d*) override { report(); }
  void triangleOut(const std::int32_t*, const QeGeVector3d*) override { report(); }

private:
  void report();
  QeGiSelectReactor* m_reactor = nullptr;
};
