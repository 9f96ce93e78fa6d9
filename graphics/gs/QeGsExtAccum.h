#pragma once
// The extents node of the graphics system: every primitive goes on to the
// conveyor's extents calculator, and the heaviest standard lineweight the
// primitives were drawn with is kept, so that the caller can widen the
// extents by it.

#include <cstdint>
#include <vector>

#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiConveyorGeometry.h"
#include "graphics/gi/QeGiExtAccum.h"

// The graphics system's minimal conveyor node: sources and one destination;
// a node with geometry of its own takes its sources' output itself.
class QeGsConveyorNodeBase : public QeGiConveyorInput, public QeGiConveyorOutput {
public:
  ~QeGsConveyorNodeBase() override;
  void addSourceNode(QeGiConveyorOutput& source) override;
  void removeSourceNode(QeGiConveyorOutput& source) override;
  void setDestGeometry(QeGiConveyorGeometry& geometry) override;
  QeGiConveyorGeometry& destGeometry() const override { return *m_dest; }
  // Null when the node only passes through.
  virtual QeGiConveyorGeometry* nodeGeometry() { return nullptr; }

protected:
  QeGiConveyorGeometry& linkTarget() {
    QeGiConveyorGeometry* own = nodeGeometry();
    return own ? *own : *m_dest;
  }
  std::vector<QeGiConveyorOutput*> m_sources;
  QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
};

// An extents calculator itself (of the class "QeGsExtAccum", a kind of
// QeGiExtAccum): what it measures is measured by an inner calculator made
// through the class QeGiExtAccum, and the heaviest lineweight is kept.
class QeGsExtAccum : public QeGiExtAccum {
public:
  // Code 254 while the class QeGiExtAccum is not registered.
  QeGsExtAccum();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeGiConveyorGeometry& geometry() { return *this; }

  void setDrawContext(QeGiConveyorContext* context) override;
  void setDeviation(const std::vector<double>& values) { m_inner->setDeviation(values); }
  void setDeviation(const QeGiDeviation* deviation) { m_inner->setDeviation(deviation); }
  bool getExtents(QeGeExtents3d& extents) const override { return m_inner->getExtents(extents); }
  void setExtents(const QeGeExtents3d& extents) override { m_inner->setExtents(extents); }
  void addExtents(const QeGeExtents3d& extents) override { m_inner->addExtents(extents); }
  // Also forgets the heaviest lineweight.
  void resetExtents(const QeGeExtents3d& extents);
  void setLineweightTracking(bool on) { m_trackLineweights = on; }
  bool isLineweightTracking() const { return m_trackLineweights; }
  // The heaviest standard lineweight drawn with, 0 when none.
  std::int32_t maxLineweightUsed() const;

  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t marker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override;
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                     const QeGeVector3d* extrusion = nullptr) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion = nullptr) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType = kQeGiArcSimple,
                       const QeGeVector3d* extrusion = nullptr) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                    std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* underline) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion = nullptr) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned = true, bool allowClipping = false) override;
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed = true) override;

private:
  void noteLineweight();

  QeSmartPtr<QeGiExtAccum> m_inner;
  bool m_trackLineweights = false;
  int m_maxLineweight = 0;
  QeGiConveyorContext* m_context = nullptr;
};

// What the class's creation function makes: a new node, its count 1 held
// by the answer.
QeRxObjectPtr qegsNewExtAccum();

// An accumulator made through the class QeGsExtAccum, so that a class
// registered in its place serves: eQeNotInitializedYet while the class is not
// registered, NotThatKindOfClass when it makes another kind.
QeSmartPtr<QeGsExtAccum> qegsCreateExtAccum();
