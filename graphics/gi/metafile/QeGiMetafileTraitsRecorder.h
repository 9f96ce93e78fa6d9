#pragma once
// What a metafile records of the traits: a full record of every trait when
// a metafile starts or many change at once, else one record per trait that
// changed. The sub-entity recorder's records set the traits of the
// replaying context; the by-block recorder's set a by-block traits holder
// that the records share with whoever replays them.

#include <cstdint>
#include <memory>

#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/metafile/QeGiGeometryMetafile.h"

// Traits that only keep what is set in one record.
class QeGiSubEntityTraitsForData : public QeGiDrawableTraits {
public:
  QeGiSubEntityTraitsData& data() { return m_data; }
  const QeGiSubEntityTraitsData& data() const { return m_data; }

  void setColor(std::uint16_t index) override { m_data.color.setPaletteIndex(index); }
  void setTrueColor(const QeEntityColor& color) override { m_data.color = color; }
  void setLayer(const QeOpaqueId& id) override { m_data.layer = id; }
  void setLineType(const QeOpaqueId& id) override { m_data.lineType = id; }
  void setMaterial(const QeOpaqueId& id) override { m_data.material = id; }
  void setMapper(const QeGiMapper* mapper) override;
  void setShadowFlags(std::uint32_t flags) override { m_data.shadowFlags = flags; }
  void setLineWeight(std::int16_t weight) override { m_data.lineWeight = weight; }
  void setLineTypeScale(double scale) override { m_data.lineTypeScale = scale; }
  void setThickness(double thickness) override { m_data.thickness = thickness; }
  void setTransparency(std::uint32_t value) override { m_data.transparency = value; }
  void setPlotStyleName(std::uint8_t type, const QeOpaqueId& id) override {
    m_data.plotStyleNameType = type;
    m_data.plotStyleNameId = id;
  }
  // The marker travels in the traits record of this engine: a replay that
  // lost it would hand every primitive to the last sub-entity.
  void setSelectionMarker(std::int32_t marker) override { m_data.selectionMarker = marker; }
  void setFillType(std::int32_t type) override { m_data.fillType = type; }
  void setVisualStyle(const QeOpaqueId& id) override { m_data.visualStyle = id; }
  void setSelectionGeom(bool on) override { setBit(0x100, on); }
  void setSectionable(bool on) override { setBit(0x200, on); }
  void setSelectionFlags(std::uint8_t flags) override {
    m_data.selectionWord = static_cast<std::uint16_t>((m_data.selectionWord & 0xFF00) | flags);
  }
  void setDrawFlags(std::uint32_t flags) override { m_data.drawFlags = flags; }
  std::uint32_t drawFlags() const override { return m_data.drawFlags; }
  QeEntityColor trueColor() const override { return m_data.color; }
  std::int16_t lineWeight() const override { return static_cast<std::int16_t>(m_data.lineWeight); }
  std::int32_t fillType() const override { return m_data.fillType; }
  double thickness() const override { return m_data.thickness; }
  QeOpaqueId layer() const override { return m_data.layer; }
  QeOpaqueId lineType() const override { return m_data.lineType; }
  double lineTypeScale() const override { return m_data.lineTypeScale; }
  std::int32_t plotStyleNameType() const override { return m_data.plotStyleNameType; }
  QeOpaqueId plotStyleNameId() const override { return m_data.plotStyleNameId; }
  QeOpaqueId material() const override { return m_data.material; }
  const QeGiMapper* mapper() const override { return m_data.hasMapper ? &m_data.mapper : nullptr; }
  QeOpaqueId visualStyle() const override { return m_data.visualStyle; }
  std::uint32_t transparency() const override { return m_data.transparency; }
  bool selectionGeom() const override { return (m_data.selectionWord & 0x100) != 0; }
  std::uint32_t shadowFlags() const override { return m_data.shadowFlags; }
  bool sectionable() const override { return (m_data.selectionWord & 0x200) != 0; }
  std::uint8_t selectionFlags() const override { return static_cast<std::uint8_t>(m_data.selectionWord & 0xFF); }

private:
  void setBit(std::uint16_t bit, bool on) {
    m_data.selectionWord = static_cast<std::uint16_t>(on ? (m_data.selectionWord | bit) : (m_data.selectionWord & ~bit));
  }
  QeGiSubEntityTraitsData m_data;
};

// The by-block traits a replay fills; shared by the recorder and every
// record that sets it, so a metafile outlives the metafiler that made it.
struct QeGiByBlockTraitsHolder {
  QeGiSubEntityTraitsForData traits;
};
using QeGiByBlockTraitsHolderPtr = std::shared_ptr<QeGiByBlockTraitsHolder>;

// A traits face that takes a by-block holder when a metafile hands it one.
class QeGiByBlockTraitsTarget {
public:
  virtual ~QeGiByBlockTraitsTarget() = default;
  virtual void setByBlockTraits(const QeGiByBlockTraitsHolderPtr& holder) = 0;
};

// One bit per recorded trait.
enum QeGiRecordedTrait : std::uint32_t {
  kQeGiRecColor = 0x1,
  kQeGiRecFillType = 0x2,
  kQeGiRecLayer = 0x4,
  kQeGiRecLineType = 0x8,
  kQeGiRecLineWeight = 0x10,
  kQeGiRecPlotStyle = 0x20,
  kQeGiRecMaterial = 0x40,
  kQeGiRecMapper = 0x80,
  kQeGiRecVisualStyle = 0x100,
  kQeGiRecTransparency = 0x200,
  kQeGiRecDrawFlags = 0x400,
  kQeGiRecSelectionGeom = 0x800,
  kQeGiRecShadowFlags = 0x1000,
  kQeGiRecSectionable = 0x2000,
  kQeGiRecSelectionFlags = 0x4000,
  kQeGiRecFillPlane = 0x8000,
  kQeGiRecSecondaryColor = 0x10000,
  kQeGiRecSelectionMarker = 0x20000,
};

namespace QeGiMetafileRecords {

// Every trait at once.
class RecTraits : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  QeGiSubEntityTraitsData traits;
  // Set for the by-block recorder's full record.
  QeGiByBlockTraitsHolderPtr byBlock;
};

// One trait (its bit); `notify` tells the context afterwards.
class RecTraitsSub : public QeGiGeometryMetafile::Record {
public:
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override;
  std::uint32_t bit = 0;
  bool notify = false;
  QeGiSubEntityTraitsData values;
  bool hasFillPlane = false;
  QeGeVector3d fillPlane;
  QeEntityColor secondaryColor{0xC2000000u};
  QeGiByBlockTraitsHolderPtr byBlock;
};

}  // namespace QeGiMetafileRecords

class QeGiMetafileTraitsRecorder {
public:
  // The by-block recorder starts enabled; the sub-entity one always is.
  explicit QeGiMetafileTraitsRecorder(bool byBlock);

  // Records what `traits` change against what was recorded last; the fill
  // source (the drawing's context) gives the secondary colour and the fill
  // plane. True when anything was recorded.
  bool recordTraits(QeGiMetafileAppender& writer, const QeGiSubEntityTraitsData& traits,
                    const QeGiConveyorContext* fillSource);
  // The bits of what changed; the secondary colour and fill plane are
  // taken as seen once they are reported.
  std::uint32_t changedTraits(const QeGiSubEntityTraitsData& traits, const QeGiConveyorContext* fillSource);
  // Traits that per-element data of a mesh or shell override; kept until
  // the next recording, which records them again.
  std::uint32_t affectedTraits(const QeGiEdgeData* edges, const QeGiFaceData* faces, const QeGiVertexData* vertices);
  // A new metafile: the next recording is a full record.
  void reset();

  bool isByBlock() const { return m_holder != nullptr; }
  bool saved() const { return m_saved; }
  bool enabled = true;
  std::uint32_t affected = 0;

private:
  bool secondaryColorChanged(const QeGiSubEntityTraitsData& traits, const QeGiConveyorContext& source);
  bool fillPlaneChanged(const QeGiConveyorContext& source);
  void recordSingle(QeGiMetafileAppender& writer, std::uint32_t bit, bool notify,
                    const QeGiSubEntityTraitsData& traits);
  QeGiSubEntityTraitsData& savedTraits() { return m_holder ? m_holder->traits.data() : m_savedTraits; }

  QeGiSubEntityTraitsData m_savedTraits;
  QeGiByBlockTraitsHolderPtr m_holder;
  bool m_saved = false;
  QeEntityColor m_secondaryColor{0xC2000000u};
  bool m_secondaryKnown = false;
  QeGeVector3d m_fillPlane;
  bool m_hasFillPlane = false;
};
