#pragma once
// Break data ("BREAKDATA") of a dimension: the places where other objects
// break its lines, each a break point reference ("BREAKPOINTREF") filed
// inside the break data. And the block-reference path, which names an
// object together with the block references it is seen through.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/dimensions/QeDbDimAssoc.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"

class QeDbIdMapping;
struct QeDbFieldStepList;

class QeDbBreakPointRefImpl : public QeDbObjectImpl {
public:
  std::int32_t m_refType = 0;
  QeGePoint3d m_firstPoint;
  QeGePoint3d m_secondPoint;
  std::int32_t m_refIndex = 0;
  QeDbSubentPathData m_breakObject;
};

class QeDbBreakPointRef : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbBreakPointRef)
public:
  ~QeDbBreakPointRef() override;
  // eQeNotInitializedYet when the class is not registered.
  static QeSmartPtr<QeDbBreakPointRef> createObject();
  QeDbBreakPointRefImpl* breakImpl() const { return static_cast<QeDbBreakPointRefImpl*>(impl()); }

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // The groups from the marker on, as the break data files them.
  void readDxfBody(QeDbDxfFiler* filer);
  void writeDxfBody(QeDbDxfFiler* filer) const;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbBreakPointRef(QeDbObjectImpl* impl);
};

using QeDbBreakPointRefPtr = QeSmartPtr<QeDbBreakPointRef>;

class QeDbBreakDataImpl : public QeDbObjectImpl {
public:
  QeDbObjectId m_dimension;
  std::vector<QeDbBreakPointRefPtr> m_pointRefs;
};

class QeDbBreakData : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbBreakData)
public:
  ~QeDbBreakData() override;
  static QeSmartPtr<QeDbBreakData> createObject();
  QeDbBreakDataImpl* breakDataImpl() const { return static_cast<QeDbBreakDataImpl*>(impl()); }

  QeDbObjectId dimensionId() const;
  const std::vector<QeDbBreakPointRefPtr>& pointRefs() const;

  // Each read empties the list first.
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbBreakData(QeDbObjectImpl* impl);
};

using QeDbBreakDataPtr = QeSmartPtr<QeDbBreakData>;

// An object seen through block references: the references of the path in
// the order given, the object last. Origin 1 marks an id of the path's
// database, 2 one of another (external) database.
class QeDbBlockRefPath {
public:
  struct Entry {
    std::uint8_t kind = 0;
    std::uint8_t origin = 1;
    QeDbObjectId id;
    bool operator==(const Entry& other) const = default;
  };

  const std::vector<Entry>& entries() const { return m_entries; }
  bool isEqualTo(const QeDbBlockRefPath& other) const { return m_entries == other.m_entries; }
  // Null for an empty path.
  QeDbObjectId firstId() const;
  // eQeInvalidIndex for an empty path.
  QeDbObjectId leafId() const;
  bool isSimple() const { return m_entries.size() < 2; }

  void setId(const QeDbObjectId& id);
  // The database decides the origins; null takes the object's.
  void setWithPath(const QeDbObjectId& id, const std::vector<QeDbObjectId>& path, QeDbDatabase* database);
  // Null takes the first id's database.
  void setFullPath(const std::vector<QeDbObjectId>& ids, QeDbDatabase* database);
  // eQeInvalidIndex for an empty path.
  std::vector<QeDbObjectId> fullPath() const;
  std::vector<QeDbObjectId> path() const;
  // Whether any id changed.
  bool remapIds(const QeDbIdMapping& mapping);
  // The block transforms of the references, the outermost applied last;
  // the identity for a path of one entry. An entry that is no block
  // reference raises eQeNotThatKindOfClass, one that does not open its open error.
  QeGeMatrix3d transform() const;

  // Each read empties the path first. DXF answers eQeBadDxfSequence
  // for groups out of order, keeping the entries read.
  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
  int dxfIn(QeDbDxfFiler* filer);
  void dxfOut(QeDbDxfFiler* filer) const;

private:
  std::vector<Entry> m_entries;
};

// A compound object id: a counted handle over one implementation, which
// names an object with the way it is reached. New handles hold none.
class QeDbCompoundObjectIdImpl : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbCompoundObjectIdImpl)
public:
  virtual bool isEqualTo(const QeDbCompoundObjectIdImpl* other) const = 0;
  virtual QeDbObjectId firstId() const = 0;
  virtual QeDbObjectId leafId() const = 0;
  virtual bool isSimple() const = 0;
  virtual void readDwgFields(QeDbDwgFiler* filer) = 0;
  virtual void writeDwgFields(QeDbDwgFiler* filer) const = 0;
  virtual int readDxfFields(QeDbDxfFiler* filer) = 0;
  virtual void writeDxfFields(QeDbDxfFiler* filer) const = 0;
  // From another implementation or from a compound id handle.
  virtual void assign(const QeRxObject* source, QeDbDatabase* database) = 0;
  virtual void setId(const QeDbObjectId& id) = 0;
  virtual void setWithPath(const QeDbObjectId& id, const std::vector<QeDbObjectId>& path,
                           QeDbDatabase* database) = 0;
  virtual void getFullPath(std::vector<QeDbObjectId>& ids) const = 0;
  virtual void getPath(std::vector<QeDbObjectId>& ids) const = 0;
  virtual void setFullPath(const std::vector<QeDbObjectId>& ids, QeDbDatabase* database) = 0;
  virtual bool remapIds(const QeDbIdMapping& mapping) = 0;
  virtual void transform(QeGeMatrix3d& matrix) const = 0;
};

class QeDbImpBlockRefPathObjectId : public QeDbCompoundObjectIdImpl {
  QE_RX_DECLARE_MEMBERS(QeDbImpBlockRefPathObjectId)
public:
  static QeSmartPtr<QeDbImpBlockRefPathObjectId> createObject();
  const QeDbBlockRefPath& path() const { return m_path; }

  bool isEqualTo(const QeDbCompoundObjectIdImpl* other) const override;
  QeDbObjectId firstId() const override { return m_path.firstId(); }
  QeDbObjectId leafId() const override { return m_path.leafId(); }
  bool isSimple() const override { return m_path.isSimple(); }
  void readDwgFields(QeDbDwgFiler* filer) override { m_path.dwgIn(filer); }
  void writeDwgFields(QeDbDwgFiler* filer) const override { m_path.dwgOut(filer); }
  int readDxfFields(QeDbDxfFiler* filer) override { return m_path.dxfIn(filer); }
  void writeDxfFields(QeDbDxfFiler* filer) const override { m_path.dxfOut(filer); }
  void assign(const QeRxObject* source, QeDbDatabase* database) override;
  void setId(const QeDbObjectId& id) override { m_path.setId(id); }
  void setWithPath(const QeDbObjectId& id, const std::vector<QeDbObjectId>& path, QeDbDatabase* database) override {
    m_path.setWithPath(id, path, database);
  }
  void getFullPath(std::vector<QeDbObjectId>& ids) const override { ids = m_path.fullPath(); }
  void getPath(std::vector<QeDbObjectId>& ids) const override { ids = m_path.path(); }
  void setFullPath(const std::vector<QeDbObjectId>& ids, QeDbDatabase* database) override {
    m_path.setFullPath(ids, database);
  }
  bool remapIds(const QeDbIdMapping& mapping) override { return m_path.remapIds(mapping); }
  void transform(QeGeMatrix3d& matrix) const override { matrix = m_path.transform(); }

private:
  QeDbBlockRefPath m_path;
};

class QeDbCompoundObjectId : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbCompoundObjectId)
public:
  static QeSmartPtr<QeDbCompoundObjectId> createObject();
  QeDbCompoundObjectIdImpl* impl() const { return m_impl.get(); }
  void setImpl(QeDbCompoundObjectIdImpl* impl) { m_impl = impl; }

private:
  QeSmartPtr<QeDbCompoundObjectIdImpl> m_impl;
};

void qedbBreakDataInitClasses();
void qedbBreakDataUninitClasses();
