#pragma once
// What the owners of a vertex chain share (2D and 3D polylines, polygon and
// polyface meshes): the vertex list closed by a sequence end, the owner's
// flag word and smooth type, the abstract vertex entity, and the reading of
// the chain's "VERTEX" ... "SEQEND" records that follow the owner in DXF.

#include <cstdint>

#include "database/entities/QeDbEntity.h"
#include "database/entities/QeEntityContainer.h"

// The abstract vertex ("AcDbVertex"). Concrete vertices add their own data
// through readVertexDxf and writeVertexDxf, after the subclass markers.
class QeDbVertex : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbVertex)
public:
  ~QeDbVertex() override;

  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // 35 "Invalid extents": a vertex is part of its owner's geometry.
  int geomExtentsImpl(QeGeExtents3d& extents) const override;

protected:
  explicit QeDbVertex(QeDbObjectImpl* impl);
  virtual void readVertexDxf(QeDbDxfFiler*) {}
  virtual void writeVertexDxf(QeDbDxfFiler*) const {}
};

class QePolylineBaseImpl : public QeEntitySeqEndContainer, public QeDbEntityImpl {
public:
  QePolylineBaseImpl() : QeEntitySeqEndContainer(8) {}

  QeDbObjectImpl* ownerImpl() const override { return const_cast<QePolylineBaseImpl*>(this); }
  QeEntityContainer* entityContainer() override { return this; }
  // The sequence end is made when missing once the file is read.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  // Entity and member audit, the vertices' layer, linetype and colour
  // against the owner's, and the smooth type.
  void audit(QeAuditInfo* auditInfo) override;
  // After a DXF chain is read (also when it ended badly): the owner's
  // counts follow the list.
  virtual void chainRead() {}
  // At the owner's close: a changed owner outside loading gets its
  // sequence end when it has none.
  void closeAfterChange();

  std::uint16_t m_polylineFlags = 0;
  std::int16_t m_smoothType = 0;
};

// Reads the chain records that follow an owner's record: vertices the
// owner accepts are appended, others are dropped with a report; "SEQEND"
// ends the chain. 69 "Bad Dxf sequence" when another record comes first.
// The records load through the filer's controller (the file's loader).
void qedbReadVertexChainDxf(QeDbEntity* owner, QePolylineBaseImpl* chain, QeDbDxfFiler* filer);
// The owner's part after the owner's record in a file: every vertex and
// the sequence end.
void qedbWriteVertexChainDxf(const QePolylineBaseImpl* chain, QeDbDxfFiler* filer);
// The chain implementation of an owner, null for other entities.
QePolylineBaseImpl* qedbVertexChainOf(QeDbObject* object);

void qedbPolylineBaseInitClasses();
void qedbPolylineBaseUninitClasses();
