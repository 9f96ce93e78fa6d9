/*
 * Supplies a mixin whose empty overrides let a subclass implement just the calls it cares about.
 * The two matrix getters are the part with behaviour: both ask transformSource() afresh on every
 * call and forward to what it answers. No state is held here, so unbalanced pushes and pops have
 * no effect on this class.
 */
#pragma once
// Geometry that keeps nothing: every primitive, transform push and pop,
// clip boundary and nested draw is dropped. The transforms answered are
// those of transformSource (none: the identity).

#include "graphics/gi/QeGiGeometry.h"

// Geometry is the base class to derive from. It has to declare these calls as virtual with
// matching signatures, because override turns a mismatch into a compile error.
template <class Geometry> class QeGiNullGeometry : public Geometry {
public:
  QeGeMatrix3d getModelToWorldTransform() const override {
    // The source is borrowed for the length of the call, so a subclass may answer a different one
    // each time.
    const QeGiGeometry* source = transformSource();
    return source ? source->getModelToWorldTransform() : QeGeMatrix3d();
  }
  QeGeMatrix3d getWorldToModelTransform() const override {
    const QeGiGeometry* source = transformSource();
    return source ? source->getWorldToModelTransform() : QeGeMatrix3d();
  }
  // Pushes leave the getters' answers alone; those change only when the source's own transforms
  // do.
  void pushModelTransformMatrix(const QeGeMatrix3d&) override {}
  void pushModelTransformNormal(const QeGeVector3d&) override {}
  void popModelTransform() override {}
  void circle(const QeGePoint3d&, double, const QeGeVector3d&) override {}
  void circle3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&) override {}
  void circularArc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double,
                   std::int32_t) override {}
  void circularArc3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&,
                     std::int32_t) override {}
  void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override {}
  void polygon(std::int32_t, const QeGePoint3d*) override {}
  void mesh(std::int32_t, std::int32_t, const QeGePoint3d*, const QeGiEdgeData*,
            const QeGiFaceData*, const QeGiVertexData*) override {}
  void shell(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*,
             const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) override {}
  void text(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, double, double, double,
            const QeString&) override {}
  void textStyled(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&,
                  std::int32_t, bool, const QeGiTextStyle&) override {}
  void xline(const QeGePoint3d&, const QeGePoint3d&) override {}
  void ray(const QeGePoint3d&, const QeGePoint3d&) override {}
  void worldLine(const QeGePoint3d[2]) override {}
  bool draw(const QeGiDrawable*) override { return false; }
  void pushClipBoundary(QeGiClipBoundary*) override {}
  void popClipBoundary() override {}

protected:
  // An override must not answer this same object, or the getters would call themselves without
  // end.
  virtual const QeGiGeometry* transformSource() const { return nullptr; }
};
