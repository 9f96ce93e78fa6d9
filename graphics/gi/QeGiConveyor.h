#pragma once
// The joints of the graphics conveyor. Each output holds a direct pointer to
// the next geometry that has work to do: a node with nothing to do points
// its sources past itself, so a primitive costs one call per active stage.
// Unconnected outputs point at the one static empty geometry.

#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiConveyorGeometry.h"
#include "kernel/QeRxObject.h"

class QeGiConveyorContext;

// Swallows everything.
class QeGiEmptyGeometry : public QeGiConveyorGeometry {
public:
  constexpr QeGiEmptyGeometry() = default;
  void plineProc(const QeGiPolyline&, const QeGeMatrix3d*, std::uint32_t, std::uint32_t) override {}
  void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {}
  void polygonProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*) override {}
  void xlineProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void rayProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void meshProc(std::int32_t, std::int32_t, const QeGePoint3d*, const QeGiEdgeData*, const QeGiFaceData*,
                const QeGiVertexData*) override {}
  void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {}
  void circle3ptProc(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, const QeGeVector3d*) override {}
  void circleProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d*) override {}
  void circularArc3ptProc(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, std::int32_t,
                          const QeGeVector3d*) override {}
  void circularArcProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double, std::int32_t,
                       const QeGeVector3d*) override {}
  void ellipArcProc(const QeGeEllipArc3d&, const QeGePoint3d*, std::int32_t, const QeGeVector3d*) override {}
  void nurbsProc(const QeGeNurbCurve3d&) override {}
  void textProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                const QeGiTextStyle&, const QeGeVector3d*) override {}
  void shapeProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, std::int32_t, const QeGiTextStyle&,
                 const QeGeVector3d*) override {}
  void rasterImageProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage*,
                       const QeGePoint2d*, std::uint32_t, bool, double, double, double) override {}
  void metafileProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {}
};

// The one empty geometry of the program.
QeGiConveyorGeometry& qegiEmptyGeometry();

class QeGiConveyorOutput {
public:
  virtual ~QeGiConveyorOutput() = default;
  virtual void setDestGeometry(QeGiConveyorGeometry& geometry) = 0;
  virtual QeGiConveyorGeometry& destGeometry() const = 0;
};

class QeGiConveyorInput {
public:
  virtual ~QeGiConveyorInput() = default;
  virtual void addSourceNode(QeGiConveyorOutput& source) = 0;
  virtual void removeSourceNode(QeGiConveyorOutput& source) = 0;
};

class QeGiConveyorNode : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiConveyorNode)
public:
  virtual QeGiConveyorInput& input() = 0;
  virtual QeGiConveyorOutput& output() = 0;
};

// Where a producer starts a chain: it sends each primitive to destGeometry().
class QeGiConveyorEntryPoint : public QeGiConveyorOutput {
public:
  void setDestGeometry(QeGiConveyorGeometry& geometry) override { m_dest = &geometry; }
  QeGiConveyorGeometry& destGeometry() const override { return *m_dest; }

private:
  QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
};

// A joint without geometry of its own. A source removed from it keeps the
// destination it had.
class QeGiConveyorConnector : public QeGiConveyorInput, public QeGiConveyorOutput {
public:
  void addSourceNode(QeGiConveyorOutput& source) override;
  void removeSourceNode(QeGiConveyorOutput& source) override;
  void setDestGeometry(QeGiConveyorGeometry& geometry) override;
  QeGiConveyorGeometry& destGeometry() const override { return *m_dest; }

private:
  std::vector<QeGiConveyorOutput*> m_sources;
  QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
};

// What every node class is built on. T answers linkTarget(): the geometry
// its sources should call (its own geometry face while it has work to do,
// else its destination, which takes it out of the call path).
template <class T, class Interface>
class QeGiConveyorNodeImpl : public Interface, public QeGiConveyorInput, public QeGiConveyorOutput {
public:
  QeGiConveyorNodeImpl() { m_sources.reserve(1); }
  // A source left pointing at a destroyed node would call into freed memory.
  ~QeGiConveyorNodeImpl() override { setSourcesDest(qegiEmptyGeometry()); }
  QeGiConveyorNodeImpl(const QeGiConveyorNodeImpl&) = delete;
  QeGiConveyorNodeImpl& operator=(const QeGiConveyorNodeImpl&) = delete;

  QeGiConveyorInput& input() override { return *this; }
  QeGiConveyorOutput& output() override { return *this; }

  void addSourceNode(QeGiConveyorOutput& source) override {
    m_sources.push_back(&source);
    source.setDestGeometry(static_cast<T*>(this)->linkTarget());
  }
  void removeSourceNode(QeGiConveyorOutput& source) override {
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
      if (*it != &source) continue;
      m_sources.erase(it);
      source.setDestGeometry(qegiEmptyGeometry());
      return;
    }
  }
  void setDestGeometry(QeGiConveyorGeometry& geometry) override {
    m_dest = &geometry;
    setSourcesDest(static_cast<T*>(this)->linkTarget());
  }
  QeGiConveyorGeometry& destGeometry() const override { return *m_dest; }

  // Overwrites the destination without telling the sources.
  void storeDestGeometry(QeGiConveyorGeometry& geometry) { m_dest = &geometry; }
  // Virtual here; an override only where the interface declares it.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  virtual void setDrawContext(QeGiConveyorContext* context) { m_drawContext = context; }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  QeGiConveyorContext* drawContext() const { return m_drawContext; }
  std::size_t sourceCount() const { return m_sources.size(); }

protected:
  void setSourcesDest(QeGiConveyorGeometry& geometry) {
    for (QeGiConveyorOutput* source : m_sources) source->setDestGeometry(geometry);
  }

  std::vector<QeGiConveyorOutput*> m_sources;
  QeGiConveyorContext* m_drawContext = nullptr;
  QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
};
