/*
 * Keeps a node's sources wired to the right receiver as its two outputs come and go. The main
 * destination is held by the conveyor node base, the second by the nested SecondOutput, which
 * reports each change to its owner. The owner then asks linkTarget for the geometry the sources
 * should feed and hands it to setSourcesDest. Primitives that do reach the node arrive through the
 * overridden ...Proc methods, and the simplifier base holds the draw context whose flags decide on
 * breaking down.
 */
#pragma once
// Sends one stream of primitives to two receivers: the main output first,
// then the second. While only one output is connected the node is out of
// the call path. With the context's drawing flags it breaks NURBS curves
// (0x20) and text (0x10) down before duplicating, so both receivers get
// the same pieces.

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

// The node base supplies the connections to sources and to the main output; the simplifier base
// makes the class a receiver of primitives and can break them into simpler ones.
class QeGiConveyorEmbranchmentImpl
    : public QeGiConveyorNodeImpl<QeGiConveyorEmbranchmentImpl, QeGiConveyorNode>,
      public QeGiGeometrySimplifier {
public:
  // Lives inside its owner as m_second, so the reference to the owner stays valid for as long as
  // this object does.
  class SecondOutput : public QeGiConveyorOutput {
  public:
    explicit SecondOutput(QeGiConveyorEmbranchmentImpl& owner) : m_owner(owner) {}
    // Keeps only the address: the receiver must outlive the connection or be replaced first. The
    // pointer is stored before the owner is told, so that the relinking already sees the new
    // receiver.
    void setDestGeometry(QeGiConveyorGeometry& geometry) override {
      m_dest = &geometry;
      m_owner.destChanged();
    }
    QeGiConveyorGeometry& destGeometry() const override { return *m_dest; }

  private:
    QeGiConveyorEmbranchmentImpl& m_owner;
    // Starts at the empty geometry and is only ever set from a reference, so destGeometry can
    // dereference it without a null test.
    QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
  };

  // Handing out *this this early works because SecondOutput's constructor only binds the reference
  // and calls nothing on the owner.
  QeGiConveyorEmbranchmentImpl() : m_second(*this) {}
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeGiConveyorOutput& secondOutput() { return m_second; }
  QeGiConveyorGeometry& linkTarget();
  void destChanged() { setSourcesDest(linkTarget()); }
  // True when at least one bit of the mask is set, not necessarily all: flags 0x10 with mask 0x30
  // give true. Without a draw context the answer is false, so nothing is broken down on account of
  // a flag.
  bool isContextFlagSet(std::uint32_t mask) const {
    return QeGiGeometrySimplifier::drawContext() && (QeGiGeometrySimplifier::drawContext()->drawingFlags() & mask);
  }
  // The context goes to the simplifier that breaks primitives down.
  void setDrawContext(QeGiConveyorContext* context) override { QeGiGeometrySimplifier::setDrawContext(context); }
  // Where what it passes on stands in the world, for a second receiver
  // that works in other coordinates than the first.
  void setModelToWorldTransform(const QeGeMatrix3d& matrix) { m_modelToWorld = matrix; }
  const QeGeMatrix3d& modelToWorldTransform() const { return m_modelToWorld; }

  // These overrides repeat no default arguments. C++ takes defaults from the static type, so a
  // call through this class must give every argument, while one through QeGiConveyorGeometry may
  // leave some out.
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                 std::uint32_t count) override;
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                    const QeGeVector3d* extrusion, std::int32_t marker) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                   const QeGeVector3d* extrusion) override;
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edgeData,
                const QeGiFaceData* faceData, const QeGiVertexData* vertexData) override;
  void shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                 const QeGiVertexData* vertexData) override;
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* extrusion) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType, const QeGeVector3d* extrusion) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                       const QeGeVector3d* extrusion) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                    const QeGeVector3d* extrusion) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) override;
  // The body in QeGiConveyorGeometry drops the box and goes on as textProc; a separate override is
  // what lets the box travel further.
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 std::int32_t shape, const QeGiTextStyle& style, const QeGeVector3d* extrusion) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency, double brightness, double contrast, double fade) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) override;
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  // The interface's own body does nothing, so without an override a box would end here and reach
  // neither receiver. The same holds for boundsFlagsProc.
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed) override;
  void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faceData,
                       const std::uint8_t* vertexFlags) override;
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override;
  // A fixed answer: the kinds of the two receivers are not consulted.
  std::int32_t destinationKind() const override { return 0; }

private:
  QeGiConveyorGeometry& main() const { return destGeometry(); }
  QeGiConveyorGeometry& second() const { return m_second.destGeometry(); }
  SecondOutput m_second;
  // Only stored for whoever asks: setting it neither relinks the sources nor changes a primitive.
  QeGeMatrix3d m_modelToWorld;
};
