#pragma once
// Layers: the properties entities take when theirs are by layer (colour,
// linetype, lineweight, plot style, material, transparency), the states that
// decide whether they are shown, edited and plotted, per-viewport overrides
// kept in extension-dictionary xrecords, and the DWG and DXF forms with the
// round trip of what older versions cannot hold.

#include <cstdint>
#include <optional>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"

class QeDbDxfFiler;
class QeDbDwgFiler;
class QeGiSubEntityTraits;
class QeDbLayerRecord;

// Layer states in the record's flags byte.
namespace QeDbLayerFlags {
inline constexpr std::uint8_t kFrozen = 0x01;
inline constexpr std::uint8_t kFrozenInNewViewports = 0x02;
inline constexpr std::uint8_t kLocked = 0x04;
}  // namespace QeDbLayerFlags

class QeDbLayerTableRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  QeDbLayerTableRecordImpl();

  // The linetype; a null field becomes (and stays) the database's
  // "Continuous" linetype once the record is in a database.
  virtual QeDbObjectId linetypeId();
  // Stores the id; a record outside a database takes the id's database.
  virtual void setLinetypeId(const QeDbObjectId& id, bool flag);
  // The material; a null field becomes the database's "Global" material.
  virtual QeDbObjectId materialId();

  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  void setName(QeDbObject* record, const QeString& name) override;
  // A layer an insert meets under a name already there is kept or replaced
  // by the destination's VISRETAIN, whatever the map says for other records.
  void appendToTableAndResolve(QeDbObject* record, QeDbIdPair& pair, QeDbSymbolTable* table,
                               QeDbIdMapping& idMap) override;
  // The values of the round-trip xrecord (step of the restore).
  void restoreRoundTripKeys(QeDbObject* object, QeDbLayerRecord* layer);

  // The colour index, negated for an off layer when signed (group 62).
  std::int16_t colorIndex(bool signedForOff) const;
  // Forgets the derived answers (transparency, whether overrides exist).
  void clearCaches() {
    transparencyCache.reset();
    overrideState = 0;
  }

  QeDbObjectId plotStyleNameId;
  QeDbObjectId linetypeIdField;
  QeDbObjectId materialIdField;
  std::int16_t lineWeight = -3;
  QeCmColor color;
  std::optional<std::uint32_t> transparencyCache;
  QeDbObjectId extraObjectId;
  std::uint8_t overrideState = 0;
  bool plottable = true;
  bool off = false;
  bool inUse = true;
};

// Keys of the per-viewport override xrecords and their entries.
namespace QeDbLayerOverride {
enum Kind { kColor, kLinetype, kLineWeight, kPlotStyle, kTransparency, kCount };
const QeString& xrecordKey(Kind kind);
const QeString& entryKey(Kind kind);
}  // namespace QeDbLayerOverride

// The concrete public layer over the core's layer interface.
class QeDbLayerRecord : public QeDbSymbolTableRecordT<QeDbLayerTableRecord> {
public:
  explicit QeDbLayerRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbLayerTableRecord>(impl) {}

  bool isFrozen() const;
  void setFrozen(bool frozen);
  bool isFrozenInNewViewports() const;
  bool isLocked() const;
  void setLocked(bool locked);
  bool isOff() const;
  void setOff(bool off);
  bool isPlottable() const;
  void setPlottable(bool plottable);
  bool isInUse() const;
  bool isHidden() const;
  QeCmColor color() const;
  void setColor(const QeCmColor& color);
  std::int16_t colorIndex(bool signedForOff = false) const;
  QeDbObjectId linetypeId() const;
  void setLinetypeId(const QeDbObjectId& id);
  std::int16_t lineWeight() const;
  void setLineWeight(std::int16_t lineWeight);
  QeDbObjectId plotStyleNameId() const;
  void setPlotStyleNameId(const QeDbObjectId& id);
  // The name of the plot style entry; empty when there is none.
  QeString plotStyleName() const;
  // 0, or eQeKeyNotFound when the plot style dictionary has no such entry.
  int setPlotStyleName(const QeString& name);
  QeDbObjectId materialId() const;
  void setMaterialId(const QeDbObjectId& id);
  std::uint32_t transparency() const;
  QeString description() const;
  void setDescription(const QeString& text);

  bool hasViewportOverrides() const;
  QeCmColor colorForViewport(const QeDbObjectId& viewport, bool* overridden = nullptr) const;
  QeDbObjectId linetypeForViewport(const QeDbObjectId& viewport, bool* overridden = nullptr) const;
  std::int32_t lineWeightForViewport(const QeDbObjectId& viewport, bool* overridden = nullptr) const;
  QeDbObjectId plotStyleForViewport(const QeDbObjectId& viewport, bool* overridden = nullptr) const;
  std::uint32_t transparencyForViewport(const QeDbObjectId& viewport, bool* overridden = nullptr) const;
  // The graphics flags: 0x8000 layer "0", 0x10000 frozen, 0x20000 off,
  // 0x40000 plottable. True when no viewport draws the layer differently
  // (the answer is kept).
  std::uint32_t traitsFlags() const;
  bool drawWorld() const;
  // Hands the layer's traits to the drawing side: colour (method and value),
  // plot style (type 3), linetype, lineweight, material and transparency;
  // answers traitsFlags.
  std::uint32_t setAttributes(QeGiSubEntityTraits* traits) const;
  // The same as a viewport draws the layer, its overrides for the viewport
  // applied (the material is not overridden per viewport).
  void setAttributesForViewport(QeGiSubEntityTraits* traits, const QeDbObjectId& viewport) const;

  int onErase(bool erasing) override;
  void setExtendedData(const QeResBuf* chain) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  QeDbLayerTableRecordImpl* layerImpl() const;
};

// The layer of an object (null for anything else).
QeDbLayerRecord* qedbLayer(const QeRxObject* object);

// The colour-index check of DXF reading: 1 to 255 pass; anything else is
// reported (audit information) or warned (host) and becomes 7.
void qedbCheckColorIndex(std::int16_t& index, QeDbDxfFiler* filer, const QeDbObject* record);

// Lineweight of a state-word index and the index of a lineweight.
std::int16_t qedbLayerIndexToLineweight(int index);
int qedbLayerLineweightToIndex(std::int16_t lineWeight);

// The DXF loader's deferred linetype lookup of a layer read before the
// linetype table: resolved once the whole file is read.
class QeDbLinetypeDxfLoadResolver : public QeRxObject {
public:
  QeDbLinetypeDxfLoadResolver(const QeDbObjectId& layerId, const QeString& name) : m_layerId(layerId), m_name(name) {}
  void resolve();
  const QeDbObjectId& layerId() const { return m_layerId; }
  const QeString& linetypeName() const { return m_name; }

private:
  QeDbObjectId m_layerId;
  QeString m_name;
};
using QeDbLinetypeDxfLoadResolverPtr = QeSmartPtr<QeDbLinetypeDxfLoadResolver>;
QeDbLinetypeDxfLoadResolverPtr qedbCreateLinetypeDxfLoadResolver(const QeDbObjectId& layerId, const QeString& name);
// Where the layer hands its resolver (the DXF loader installs the sink).
using QeDbDxfResolverSink = void (*)(QeDbDxfFiler* filer, QeDbLinetypeDxfLoadResolver* resolver);
void qedbSetLinetypeResolverSink(QeDbDxfResolverSink sink);
QeDbDxfResolverSink qedbLinetypeResolverSink();
