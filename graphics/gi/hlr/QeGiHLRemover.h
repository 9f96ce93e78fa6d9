#pragma once
// The hidden-line remover: while enabled it collects every line and every
// triangle drawn through it; process() cuts each line into the pieces no
// triangle hides and draws them on (two-point polylines in the line's
// colour and lineweight), or keeps them for the results iterator when the
// node has no destination. Depth is Z: larger is nearer, or smaller with
// invertZ. Disabled, the node leaves the call path. Where a thread-pool
// module ("ThreadPool") is present the lines are worked through on its
// threads, else on the calling thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeRxThreadPoolService.h"

class QeGiDeviation;

// The line records of a remover, first to last.
class QeGiHlrResults : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiHlrResults)
public:
  struct TraitsKey {
    std::int32_t marker = 0;
    // By layer while no draw context says otherwise.
    QeEntityColor color{0xC0000000u};
    std::int32_t lineWeight = 0;
  };
  struct LineRecord {
    const TraitsKey* traits = nullptr;
    // Visible pieces as point pairs (after process).
    std::vector<QeGePoint3d> visible;
    // The line as drawn; after process the hidden pieces as point pairs
    // when they are kept, else nothing.
    std::vector<QeGePoint3d> points;
  };
  virtual const LineRecord* next() = 0;
  virtual void reset() = 0;
};
using QeGiHlrResultsPtr = QeSmartPtr<QeGiHlrResults>;

class QeGiHLRemover : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiHLRemover)
public:
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void process() = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  virtual void setInvertZ(bool invert) = 0;
  virtual bool invertZ() const = 0;
  virtual QeGiHlrResultsPtr results(std::uint32_t* count = nullptr) = 0;
  virtual void clear() = 0;
  virtual void setKeepHidden(bool keep) = 0;
  virtual bool keepHidden() const = 0;
  virtual void bindDestGeometry(QeGiConveyorGeometry& geometry) = 0;
};

class QeGiHLRemoverImpl : public QeGiConveyorNodeImpl<QeGiHLRemoverImpl, QeGiHLRemover>,
                          public QeGiGeometrySimplifier {
public:
  using TraitsKey = QeGiHlrResults::TraitsKey;
  using LineRecord = QeGiHlrResults::LineRecord;
  // A collected triangle: its corners inside one vertex copy.
  struct Triangle {
    const QeGePoint3d* v[3] = {nullptr, nullptr, nullptr};
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    void set(const QeGePoint3d* a, const QeGePoint3d* b, const QeGePoint3d* c);
  };
  // Sorted, disjoint parameter intervals.
  using Intervals = std::vector<std::pair<double, double>>;

  QeGiHLRemoverImpl();
  ~QeGiHLRemoverImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeGiConveyorGeometry& linkTarget() {
    return m_enabled ? static_cast<QeGiConveyorGeometry&>(*this) : destGeometry();
  }

  // ---- node
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override { QeGiGeometrySimplifier::setDeviation(values); }
  void setDrawContext(QeGiConveyorContext* context) override;
  void process() override;
  void setEnabled(bool enabled) override;
  bool isEnabled() const override { return m_enabled; }
  void setInvertZ(bool invert) override { m_invertZ = invert; }
  bool invertZ() const override { return m_invertZ; }
  QeGiHlrResultsPtr results(std::uint32_t* count = nullptr) override;
  void clear() override;
  void setKeepHidden(bool keep) override { m_keepHidden = keep; }
  bool keepHidden() const override { return m_keepHidden; }
  void bindDestGeometry(QeGiConveyorGeometry& geometry) override { storeDestGeometry(geometry); }
  using QeGiGeometrySimplifier::drawContext;

  const std::deque<LineRecord>& lines() const { return m_lines; }
  // The threads process() works on: 0 until the node is first enabled,
  // then the thread-pool module's, or 1 without one.
  std::uint32_t threadCount() const { return m_threadCount; }
  std::size_t triangleCount() const { return m_triangles.size(); }
  std::size_t traitsKeyCount() const { return m_traitsKeys.size(); }

  // ---- conveyor geometry
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override;
  void xlineProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void rayProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void xlineProc(const QeGePoint3d&, const QeGeVector3d&) override {}
  void rayProc(const QeGePoint3d&, const QeGeVector3d&) override {}
  void metafileProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {}

  // ---- simplifier outputs
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;
  void triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) override;

  // ---- the visibility of one segment (exposed for the tests)
  // 0 the triangle hides the whole segment, 1 it hides [t0, t1], 2 nothing.
  int segmentHiddenPart(const QeGePoint3d& p, const QeGeVector3d& d, const Triangle& triangle, double& t0,
                        double& t1, bool* onEdge) const;
  static void addInterval(Intervals& list, double a, double b, double tol);
  static void complementIntervals(Intervals& list, double tol);
  // Appends the pieces outside the intervals; false when something is
  // covered.
  static bool emitPieces(const QeGePoint3d& p, const QeGeVector3d& d, const Intervals& list,
                         std::vector<QeGePoint3d>& out, double tol);

private:
  class Index;
  struct Buffers;
  class Proc;
  // Asks for the thread-pool module once; code eQeNotThatKindOfClass when
  // what answers to its name is no thread pool.
  void attachThreadPool();
  const TraitsKey* currentKey();
  void processPolyline(LineRecord& record, Buffers& buffers);
  void processSegment(LineRecord& record, std::size_t i, Buffers& buffers);
  void query(const QeGePoint3d& a, const QeGePoint3d& b, std::vector<const Triangle*>& out) const;
  void dropGeometry();

  std::unique_ptr<Index> m_index;
  std::deque<LineRecord> m_lines;
  std::deque<Triangle> m_triangles;
  std::deque<std::vector<QeGePoint3d>> m_vertexArrays;
  std::vector<std::unique_ptr<TraitsKey>> m_traitsKeys;
  QeRxThreadPoolServicePtr m_threadPool;
  std::uint32_t m_threadCount = 0;
  double m_tolerance = 1e-9;
  double m_xyTolerance = 1e-9;
  double m_zTolerance = 1e-9;
  bool m_enabled = false;
  bool m_invertZ = false;
  bool m_keepHidden = false;
};
