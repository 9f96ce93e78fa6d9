#pragma once
// The conveyor node that records what reaches it into a geometry metafile
// instead of drawing it. Between primitives it records the traits its
// owner reports; runs of polylines sharing normal, extrusion and marker
// become one record, and so do runs of plain shells. What a metafile
// cannot hold (lightweight polylines, NURBS curves, text, shapes) its
// simplifier breaks up first. Infinite lines and rays are not recorded.

#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/metafile/QeGiGeometryMetafile.h"
#include "graphics/gi/metafile/QeGiMetafileTraitsRecorder.h"

class QeGiMetafiler : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiMetafiler)
public:
  // Writes what is buffered into the metafile in hand, then records into
  // `metafile` (none: recording stops).
  virtual void setMetafile(QeGiGeometryMetafile* metafile) = 0;
  virtual QeGiGeometryMetafile* metafile() const = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  // 0 no extents of shell runs; else their box is kept with them.
  virtual void setShellExtentsMode(std::int32_t mode) = 0;
  virtual std::int32_t shellExtentsMode() const = 0;
  // The effective traits of the draw context changed.
  virtual void onTraitsChanged() = 0;
  virtual void onTraitsChangedWithByBlock(const QeGiSubEntityTraitsData* byBlock) = 0;
  // Copies the traits until the next primitive; false without a metafile.
  virtual bool setTraits(const QeGiSubEntityTraitsData& traits, const QeGiSubEntityTraitsData* byBlock) = 0;
  // Writes pending traits and buffered primitives; without `force` only
  // when something is buffered.
  virtual void flush(bool force = false) = 0;
};

class QeGiMetafilerImpl : public QeGiConveyorNodeImpl<QeGiMetafilerImpl, QeGiMetafiler>,
                          public QeGiGeometrySimplifier {
public:
  // Bits of what flushBuffers writes, in this order.
  enum WriteMode : std::uint32_t { kTraits = 1, kPolylines = 2, kShells = 4, kAll = 7 };

  QeGiMetafilerImpl();
  // Writes what is still buffered into the metafile in hand.
  ~QeGiMetafilerImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setMetafile(QeGiGeometryMetafile* metafile) override;
  QeGiGeometryMetafile* metafile() const override { return m_metafile.get(); }
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override {
    QeGiGeometrySimplifier::setDeviation(values);
  }
  void setDrawContext(QeGiConveyorContext* context) override;
  void setShellExtentsMode(std::int32_t mode) override { m_shellExtentsMode = mode; }
  std::int32_t shellExtentsMode() const override { return m_shellExtentsMode; }
  void onTraitsChanged() override;
  void onTraitsChangedWithByBlock(const QeGiSubEntityTraitsData* byBlock) override;
  bool setTraits(const QeGiSubEntityTraitsData& traits, const QeGiSubEntityTraitsData* byBlock) override;
  void flush(bool force = false) override;
  void bindDestGeometry(QeGiConveyorGeometry& geometry) { storeDestGeometry(geometry); }
  // Always records: the sources call this node.
  QeGiConveyorGeometry& linkTarget() { return *this; }

  QeGiMetafileTraitsRecorder& subEntityRecorder() { return m_subEntity; }
  QeGiMetafileTraitsRecorder& byBlockRecorder() { return m_byBlock; }

  // ---- conveyor geometry
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
  void rayProc2(const QeGePoint3d&, const QeGePoint3d&) override {}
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
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned = true, bool allowClipping = false) override;
  void xlineProc(const QeGePoint3d&, const QeGeVector3d&) override {}
  void rayProc(const QeGePoint3d&, const QeGeVector3d&) override {}
  void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faceData,
                       const std::uint8_t* vertexFlags) override;

protected:
  // What is buffered is written, then the record; the next traits are
  // recorded whole, as after the start of a metafile.
  void appendRecord(std::unique_ptr<QeGiGeometryMetafile::Record> record);

private:
  struct PlineBuffer {
    bool empty() const { return counts.empty(); }
    void clear();
    // False when the polyline cannot join the run (the run is unchanged).
    bool append(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d* normal,
                const QeGeVector3d* extrusion, std::int32_t marker);
    std::vector<QeGePoint3d> points;
    std::vector<std::int32_t> counts;
    QeGiMetafileRecords::OptionalVector normal, extrusion;
    std::int32_t marker = -1;
  };
  struct ShellBuffer {
    bool empty() const { return entries.empty(); }
    void clear();
    bool append(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
                const QeGiVertexData* vertexData, const std::uint8_t* flags);
    std::vector<QeGiMetafileRecords::RecShellArray::Entry> entries;
    std::vector<QeGePoint3d> vertices;
    std::vector<std::int32_t> faceLists;
    std::vector<QeGeVector3d> normals;
    std::vector<std::uint8_t> flags;
  };

  void flushBuffers(std::uint32_t mode);
  void recordPendingTraits();
  void perElementTraits(std::uint32_t affected);
  void addShell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
                const QeGiVertexData* vertexData, const std::uint8_t* flags);
  void append(std::unique_ptr<QeGiGeometryMetafile::Record> record) { m_writer.append(std::move(record)); }

  QeGiGeometryMetafilePtr m_metafile;
  QeGiMetafileAppender m_writer;
  QeGiMetafileTraitsRecorder m_subEntity{false};
  QeGiMetafileTraitsRecorder m_byBlock{true};
  std::int32_t m_shellExtentsMode = 0;
  // Copies: the owner's traits may change before the next primitive.
  QeGiSubEntityTraitsData m_pending;
  QeGiSubEntityTraitsData m_pendingByBlock;
  bool m_hasPending = false;
  bool m_hasPendingByBlock = false;
  PlineBuffer m_plines;
  ShellBuffer m_shells;
};
