#pragma once
// Indexes of a block's entities and the filters they serve. The engine
// reads them and writes them back; it does not keep them up to date. A
// spatial index read from a file removes itself from its dictionary.
//
// The layer filter object ("LAYER_FILTER") is a plain list of layer names;
// it has nothing to do with the layer list's filter tree.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "kernel/QeTimeStamp.h"

struct QeDbFieldStepList;
class QeDbFilter;

// A walk over some of a block's entities.
class QeDbBlockIterator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbBlockIterator)
public:
  virtual void start() = 0;
  // Moves on; the id moved to, null past the end.
  virtual QeDbObjectId next() = 0;
  virtual QeDbObjectId id() const = 0;
  // From the start: true on the first place holding the id.
  virtual bool seek(const QeDbObjectId& id) = 0;
};

// The walk a filter asks of an index.
class QeDbFilteredBlockIterator : public QeDbBlockIterator {
  QE_RX_DECLARE_MEMBERS(QeDbFilteredBlockIterator)
public:
  virtual double hitFraction() const { return 0.0; }
  virtual bool accepts(const QeDbObjectId&) const { return true; }
  virtual bool buffersForComposition() const { return false; }
  virtual void addToBuffer(const QeDbObjectId&) {}
};
using QeDbFilteredBlockIteratorPtr = QeSmartPtr<QeDbFilteredBlockIterator>;

// What an index is rebuilt for: the object it indexes (a block record).
class QeDbIndexUpdateRecord {
public:
  QeDbIndexUpdateRecord() = default;
  explicit QeDbIndexUpdateRecord(const QeDbObjectId& indexed) : m_indexed(indexed) {}
  QeDbObjectId indexedObjectId() const { return m_indexed; }

private:
  QeDbObjectId m_indexed;
};

// The entities of a block changed since an index's last update, with the
// update record of the index being rebuilt; the ids still to visit are
// taken from the front of the pending list.
class QeDbBlockChangeIteratorImpl {
public:
  QeDbBlockChangeIteratorImpl(const QeDbIndexUpdateRecord& record, std::vector<QeDbObjectId> changed)
      : m_record(record), m_changed(std::move(changed)) {}
  // An empty pending list is first filled again with every changed id.
  const QeDbIndexUpdateRecord& updateRecord();
  const std::vector<QeDbObjectId>& changedIds() const { return m_changed; }
  const std::vector<QeDbObjectId>& pendingIds() const { return m_pending; }
  // The next pending id, taken off the list; null when none is pending.
  QeDbObjectId takePending();

private:
  QeDbIndexUpdateRecord m_record;
  std::vector<QeDbObjectId> m_changed;
  std::vector<QeDbObjectId> m_pending;
};

class QeDbIndexImpl : public QeDbObjectImpl {
public:
  QeTimeStamp m_lastUpdated;
};

class QeDbIndex : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbIndex)
public:
  ~QeDbIndex() override;
  static QeSmartPtr<QeDbIndex> createObject();
  QeDbIndexImpl* indexImpl() const { return static_cast<QeDbIndexImpl*>(impl()); }
  QeTimeStamp lastUpdated() const;
  // Not earlier than the drawing's last update (local time); false for an
  // index outside a database.
  bool isUpToDate() const;
  // The walk over the entities the filter lets through, null when the
  // index cannot serve it. The base serves none: eQeNotApplicable.
  virtual QeDbFilteredBlockIteratorPtr createIterator(const QeDbFilter* filter) const;
  // The whole index again, or what the changed entities need; the base
  // index keeps nothing to rebuild.
  virtual void rebuildAll(QeDbIndexUpdateRecord* record);
  virtual void rebuildChanged(QeDbBlockChangeIteratorImpl* changes);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbIndex(QeDbObjectImpl* impl);
};

class QeDbLayerFilterImpl : public QeDbObjectImpl {
public:
  std::vector<QeString> m_layers;
};

class QeDbLayerFilter : public QeDbFilter {
  QE_RX_DECLARE_MEMBERS(QeDbLayerFilter)
public:
  ~QeDbLayerFilter() override;
  static QeSmartPtr<QeDbLayerFilter> createObject();
  QeDbLayerFilterImpl* filterImpl() const { return static_cast<QeDbLayerFilterImpl*>(impl()); }

  QeRxClass* indexClass() const override;
  int layerCount() const;
  // An index at or past the end raises eQeInvalidIndex.
  QeString layerAt(int index) const;
  void addLayer(const QeString& name);
  // Every name names a layer of the drawing (the filter's own without one
  // given); false without a drawing.
  virtual bool isValid(QeDbDatabase* db = nullptr) const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbLayerFilter(QeDbObjectImpl* impl);
};

struct QeDbLayerIndexEntry {
  QeString layer;
  std::int32_t count = 0;
  QeDbObjectId idBuffer;
};

class QeDbLayerIndexImpl : public QeDbIndexImpl {
public:
  std::vector<QeDbLayerIndexEntry> m_entries;
};

class QeDbLayerIndex : public QeDbIndex {
  QE_RX_DECLARE_MEMBERS(QeDbLayerIndex)
public:
  ~QeDbLayerIndex() override;
  static QeSmartPtr<QeDbLayerIndex> createObject();
  QeDbLayerIndexImpl* layerIndexImpl() const { return static_cast<QeDbLayerIndexImpl*>(impl()); }
  const std::vector<QeDbLayerIndexEntry>& entries() const;
  // A layer filter's walk, layer by layer in the filter's order, while the
  // index is up to date and every layer exists; eQeNotThatKindOfClass for
  // another filter, eQeNullObjectId for a layer the index has no entry for,
  // eQeNotThatKindOfClass for an entry that is no id buffer.
  QeDbFilteredBlockIteratorPtr createIterator(const QeDbFilter* filter) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbLayerIndex(QeDbObjectImpl* impl);
};

class QeDbSpatialIndexImpl : public QeDbIndexImpl {
public:
  QeDbObjectId m_block;
  std::vector<std::uint8_t> m_tree;
  std::vector<QeDbObjectId> m_ids;
  std::vector<std::uint8_t> m_trailingBits;
  std::uint32_t m_trailingBitCount = 0;
  double m_values[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

class QeDbSpatialIndex : public QeDbIndex {
  QE_RX_DECLARE_MEMBERS(QeDbSpatialIndex)
public:
  ~QeDbSpatialIndex() override;
  static QeSmartPtr<QeDbSpatialIndex> createObject();
  QeDbSpatialIndexImpl* spatialImpl() const { return static_cast<QeDbSpatialIndexImpl*>(impl()); }
  // Serves no walk.
  QeDbFilteredBlockIteratorPtr createIterator(const QeDbFilter*) const override { return {}; }
  // Both take the block the record indexes; nothing else is kept up to date.
  void rebuildAll(QeDbIndexUpdateRecord* record) override;
  void rebuildChanged(QeDbBlockChangeIteratorImpl* changes) override;
  QeDbObjectId indexedBlock() const;

  // Read from a drawing file the index removes itself from its dictionary
  // and is erased: DWG reading then raises eQeWasErased, which
  // the loader takes as done.
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbSpatialIndex(QeDbObjectImpl* impl);
  void removeItself();
};

void qedbIndexesInitClasses();
void qedbIndexesUninitClasses();
