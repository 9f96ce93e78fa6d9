#pragma once
// Entities of old-style DXF records whose class shows only inside the
// record: POLYLINE, VERTEX, INSERT and DIMENSION. A placeholder reads just
// enough of its record to decide the concrete class, makes the real entity,
// hands it its id, rewinds the filer and lets the real entity read the whole
// record. The placeholder never stays in the database.

#include <cstdint>

#include "database/entities/QeDbEntity.h"

class QeDbDxfBase : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbDxfBase)
public:
  ~QeDbDxfBase() override;

  // Both read the record through the real entity; eQeBadDxfSequence
  // when no real entity can be made.
  int readDxfFields(QeDbDxfFiler* filer) override { return readThroughReal(filer, false); }
  int readDxfR12Fields(QeDbDxfFiler* filer) override { return readThroughReal(filer, true); }

  // What the probe found (see each placeholder).
  std::int16_t probedFlags() const { return m_flags; }
  virtual bool createReal(QeDbObjectPtr& real) = 0;

protected:
  explicit QeDbDxfBase(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
  int readThroughReal(QeDbDxfFiler* filer, bool r12);
  // The common probe: owner, paper-space flag and the entity subclass.
  virtual int probeFields(QeDbDxfFiler* filer);
  virtual int probeR12Fields(QeDbDxfFiler* filer) = 0;
  virtual bool ownerDefaults() const { return true; }

  std::int16_t m_flags = 0;
  // The record holds no subclass marker: its kind is told as release 12 tells it.
  bool m_unmarked = false;
  QeDbObjectPtr m_real;
};

class QeDbDxfVertex : public QeDbDxfBase {
  QE_RX_DECLARE_MEMBERS(QeDbDxfVertex)
public:
  explicit QeDbDxfVertex(QeDbObjectImpl* impl) : QeDbDxfBase(impl) {}
  bool createReal(QeDbObjectPtr& real) override;

protected:
  int probeFields(QeDbDxfFiler* filer) override;
  int probeR12Fields(QeDbDxfFiler* filer) override;
  bool ownerDefaults() const override { return false; }
};

class QeDbDxfPolyline : public QeDbDxfBase {
  QE_RX_DECLARE_MEMBERS(QeDbDxfPolyline)
public:
  explicit QeDbDxfPolyline(QeDbObjectImpl* impl) : QeDbDxfBase(impl) {}
  bool createReal(QeDbObjectPtr& real) override;

protected:
  int probeFields(QeDbDxfFiler* filer) override;
  int probeR12Fields(QeDbDxfFiler* filer) override;
  // Vertices that follow are made directly as the polyline's kind.
  void setVertexClass(QeDbDxfFiler* filer);
};

class QeDbDxfInsert : public QeDbDxfBase {
  QE_RX_DECLARE_MEMBERS(QeDbDxfInsert)
public:
  explicit QeDbDxfInsert(QeDbObjectImpl* impl) : QeDbDxfBase(impl) {}
  bool createReal(QeDbObjectPtr& real) override;

protected:
  int probeFields(QeDbDxfFiler* filer) override;
  int probeR12Fields(QeDbDxfFiler* filer) override;
};

class QeDbDxfDimension : public QeDbDxfBase {
  QE_RX_DECLARE_MEMBERS(QeDbDxfDimension)
public:
  explicit QeDbDxfDimension(QeDbObjectImpl* impl) : QeDbDxfBase(impl) {}
  bool createReal(QeDbObjectPtr& real) override;

protected:
  int probeFields(QeDbDxfFiler* filer) override;
  int probeR12Fields(QeDbDxfFiler* filer) override;
};

// New empty entities of these classes through their class descriptors:
// eQeNotInitializedYet "Not initialized yet" when the class is not registered,
// QeError_NotThatKindOfClass when it makes something else.
QeDbObjectPtr createMInsertBlock();
QeDbObjectPtr createRotatedDimension();
QeDbObjectPtr createAlignedDimension();
QeDbObjectPtr create2LineAngularDimension();
QeDbObjectPtr createDiametricDimension();
QeDbObjectPtr create3PointAngularDimension();
QeDbObjectPtr createOrdinateDimension();
QeDbObjectPtr createRadialDimension();

// The entity an INSERT record makes: a multiple insert when its marker says
// so and the class is registered, else a block reference; null when neither
// class is registered.
QeDbObjectPtr qedxfInsertOfKind(bool multiple);
// 0 DIMENSION, 1 INSERT, 2 VERTEX, 3 POLYLINE (null before registration).
QeRxClass* qedxfPlaceholderClass(int which);
void qedxfPlaceholdersInitClasses();
void qedxfPlaceholdersUninitClasses();
