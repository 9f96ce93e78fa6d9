#pragma once
// What the owners of a vertex chain share (2D and 3D polylines, polygon and
// polyface meshes): the vertex list closed by a sequence end, the owner's
// flag word and smooth type, the abstract vertex entity, and the reading of
// the chain's "VERTEX" ... "SEQEND" records that follow the owner in DXF.

#include <cstdint>
#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeEntityContainer.h"
#include "database/entities/curves/QeDbVertexCache.h"

// The abstract vertex ("AcDbVertex"). Concrete vertices file their DXF
// groups, the markers included, through readVertexDxf and writeVertexDxf.
class QeDbVertex : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbVertex)
public:
  ~QeDbVertex() override;

  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // eQeInvalidExtents: a vertex is part of its owner's geometry.
  int geomExtentsImpl(QeGeExtents3d& extents) const override;

protected:
  explicit QeDbVertex(QeDbObjectImpl* impl);
  virtual void readVertexDxf(QeDbDxfFiler*) {}
  virtual void writeVertexDxf(QeDbDxfFiler*) const {}
};

// The markers that open a vertex's DXF groups in its description: the
// abstract vertex's, then the class's own (any marker reads as it).
// Release 12 has none.
#define QEDB_VERTEX_MARKERS                                      \
  qefw::in(qefwband::kAfterAC1009, qefw::subclass(u"AcDbVertex")), \
      qefw::in(qefwband::kAfterAC1009, qefw::subclass(nullptr))

class QePolylineBaseImpl : public QeEntitySeqEndContainer, public QeDbEntityImpl {
public:
  QePolylineBaseImpl() : QeEntitySeqEndContainer(8) {}

  QeDbObjectImpl* ownerImpl() const override { return const_cast<QePolylineBaseImpl*>(this); }
  QeEntityContainer* entityContainer() override { return this; }
  // A vertex chain is walked as the list it makes: an entity of another
  // kind linked into it is left out with a report.
  bool listsChainBeforeWalking() const override { return true; }
  // The sequence end is made when missing once the file is read.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  using QeEntitySeqEndContainer::saveRoundTripData;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  // Entity and member audit, the vertices' layer, linetype and colour
  // against the owner's, and the smooth type.
  void audit(QeAuditInfo* auditInfo) override;
  // The chain's part of it (the owner's container audit): members, sequence
  // end, the vertices' properties (face records pass) and the smooth type.
  void auditChain(QeAuditInfo* auditInfo);
  // A changed member the owner accepts is passed to the owner's reactors.
  void onChildModified(QeDbObject* object, QeDbObject* child) override;
  // After a DXF chain is read (also when it ended badly): the owner's
  // counts follow the list.
  virtual void chainRead() {}
  // At the owner's close: a changed owner outside loading gets its
  // sequence end when it has none.
  void closeAfterChange();
  // A polyline has two vertices at least: fewer are reported and, when
  // fixing, completed with new vertices at the one's position (else at the
  // origin) with the owner's properties. The number of errors found.
  template <class Vertex>
  int auditTwoVertices(QeAuditInfo* auditInfo);

  // PLINECACHE: plain vertices (no extended data, no extension dictionary)
  // leave memory for the cache's arrays, kept only when at least half of
  // the vertices can go. Nothing for an empty chain or one holding a
  // vertex the cache cannot take.
  void cacheVertices(QeDbEntity* polyline, const QeDbVertexCachePtr& cache);
  // A changed vertex's entry follows it.
  void updateCachedVertex(const QeDbObject* vertex);
  // Every vertex an object again, the cache dropped.
  void dissolveVertexCache(QeDbEntity* polyline);
  // The resolver a released vertex's stub holds.
  virtual QeSmartPtr<QePlineCacheResolver> newResolver(QeDbStub* stub, std::size_t index) const;

  std::uint16_t m_polylineFlags = 0;
  std::int16_t m_smoothType = 0;
  QeDbVertexCachePtr m_vertexCache;
};

template <class Vertex>
int QePolylineBaseImpl::auditTwoVertices(QeAuditInfo* auditInfo) {
  int count = 0;
  QeGePoint3d position;
  for (QeDbObjectIteratorPtr it = newIterator(); it && !it->done() && count < 2; it->step(), ++count) {
    QeDbObjectPtr object = it->entity(QeDb::kForRead, false);
    if (auto* vertex = object ? Vertex::cast(object.get()).get() : nullptr) position = vertex->position();
  }
  if (count >= 2) return 0;
  QeDbObjectPtr owner;
  if (objectId().openObject(owner, QeDb::kForRead, true) != 0) return 0;
  auditInfo->printErrorForObject(owner.get(), QeString::fromUtf8("Has only " + std::to_string(count) + " vertices"),
                                 QeString(u"Not >= 2"),
                                 QeString::fromUtf8(std::to_string(2 - count) + " vertices added"));
  if (auditInfo->isFixing()) {
    for (int i = count; i < 2; ++i) {
      QeSmartPtr<Vertex> vertex = Vertex::createObject();
      vertex->setPropertiesFrom(static_cast<QeDbEntity*>(owner.get()), false);
      vertex->setPosition(position);
      appendEntity(vertex.get());
    }
  }
  return 1;
}

// Reads the chain records that follow an owner's record: vertices the
// owner accepts are appended, others are dropped with a report; "SEQEND"
// ends the chain. eQeBadDxfSequence when another record comes first.
// The records load through the filer's controller (the file's loader).
void qedbReadVertexChainDxf(QeDbEntity* owner, QePolylineBaseImpl* chain, QeDbDxfFiler* filer);
// The owner's part after the owner's record in a file: every vertex and
// the sequence end.
void qedbWriteVertexChainDxf(const QePolylineBaseImpl* chain, QeDbDxfFiler* filer);
// The chain implementation of an owner, null for other entities.
QePolylineBaseImpl* qedbVertexChainOf(QeDbObject* object);

void qedbPolylineBaseInitClasses();
void qedbPolylineBaseUninitClasses();
