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

struct QeDbFieldList;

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
  // An index at or past the end raises 28 "Invalid index".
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

  // Read from a drawing file the index removes itself from its dictionary
  // and is erased: DWG reading then raises 88 "Object was erased", which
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
