/*
 * Turns changes of drawing traits into metafile records and applies those records on replay.
 * recordTraits compares the current traits with a saved copy, appends either small records for
 * single traits or one full record, and updates the copy for the next comparison. affectedTraits
 * marks the traits for which a mesh or shell brings its own arrays, so that the next comparison
 * reports them even if their values are equal. In by-block mode the records write to a shared
 * holder instead of the context's traits.
 */
#include "graphics/gi/metafile/QeGiMetafileTraitsRecorder.h"

#include <bit>

void QeGiSubEntityTraitsForData::setMapper(const QeGiMapper* mapper) {
  m_data.hasMapper = mapper != nullptr;
  // Null clears only the flag and leaves the old mapper in place, so hasMapper must be tested
  // before the mapper is read. The address test skips copying the stored mapper onto itself.
  if (mapper && mapper != &m_data.mapper) m_data.mapper = *mapper;
}

namespace {

// Ids count as equal when their stubs are the same; the objects behind them are not looked at.
bool sameId(const QeOpaqueId& a, const QeOpaqueId& b) { return a.stub() == b.stub(); }

// The traits setTrait() can apply, in the order they are recorded and replayed. Secondary colour
// and fill plane are absent, since their values are not read from the traits data.
constexpr std::uint32_t kSingleBits[] = {
    kQeGiRecColor,       kQeGiRecFillType,     kQeGiRecLayer,         kQeGiRecLineType,
    kQeGiRecLineWeight,  kQeGiRecPlotStyle,    kQeGiRecMaterial,      kQeGiRecMapper,
    kQeGiRecVisualStyle, kQeGiRecTransparency, kQeGiRecDrawFlags,     kQeGiRecSelectionGeom,
    kQeGiRecShadowFlags, kQeGiRecSectionable,  kQeGiRecSelectionFlags, kQeGiRecSelectionMarker,
};

// Sets one trait (by its bit) of `target` from `v`.
void setTrait(QeGiSubEntityTraits& target, std::uint32_t bit, const QeGiSubEntityTraitsData& v) {
  // Some records carry more than their bit says: layer brings the colour, line type its scale.
  // selectionWord packs three traits: 0x301 means selection geometry on, sectionable on and
  // selection flags 1.
  switch (bit) {
    case kQeGiRecColor: target.setTrueColor(v.color); break;
    case kQeGiRecFillType: target.setFillType(v.fillType); break;
    case kQeGiRecLayer:
      target.setLayer(v.layer);
      target.setTrueColor(v.color);
      break;
    case kQeGiRecLineType:
      target.setLineType(v.lineType);
      target.setLineTypeScale(v.lineTypeScale);
      break;
    case kQeGiRecLineWeight: target.setLineWeight(static_cast<std::int16_t>(v.lineWeight)); break;
    case kQeGiRecPlotStyle:
      target.setPlotStyleName(static_cast<std::uint8_t>(v.plotStyleNameType), v.plotStyleNameId);
      break;
    case kQeGiRecMaterial: target.setMaterial(v.material); break;
    case kQeGiRecMapper: target.setMapper(v.hasMapper ? &v.mapper : nullptr); break;
    case kQeGiRecVisualStyle: target.setVisualStyle(v.visualStyle); break;
    case kQeGiRecTransparency: target.setTransparency(v.transparency); break;
    case kQeGiRecDrawFlags: target.setDrawFlags(v.drawFlags); break;
    case kQeGiRecSelectionGeom: target.setSelectionGeom((v.selectionWord & 0x100) != 0); break;
    case kQeGiRecShadowFlags: target.setShadowFlags(v.shadowFlags); break;
    case kQeGiRecSectionable: target.setSectionable((v.selectionWord & 0x200) != 0); break;
    case kQeGiRecSelectionFlags: target.setSelectionFlags(static_cast<std::uint8_t>(v.selectionWord & 0xFF)); break;
    case kQeGiRecSelectionMarker: target.setSelectionMarker(v.selectionMarker); break;
    default: break;
  }
}

// The saved copy takes the new value of one trait (and what its record
// carries along).
void saveTrait(QeGiSubEntityTraitsData& saved, std::uint32_t bit, const QeGiSubEntityTraitsData& v) {
  // Goes through setTrait() so that the saved copy changes exactly as a replay target would, with
  // the colour that comes with a layer included. Assigning the one field by hand would let the two
  // drift apart.
  QeGiSubEntityTraitsForData face;
  face.data() = saved;
  setTrait(face, bit, v);
  saved = face.data();
}

}  // namespace

namespace QeGiMetafileRecords {

// In by-block mode the holder is filled first and then handed over; if the context's traits face
// is no by-block target, only the holder changes. Otherwise all traits are set one by one, and the
// context is notified once at the end.
void RecTraits::play(QeGiConveyorGeometry&, QeGiConveyorContext& context) const {
  if (byBlock) {
    byBlock->traits.data() = traits;
    if (auto* target = dynamic_cast<QeGiByBlockTraitsTarget*>(context.traitsFace()))
      target->setByBlockTraits(byBlock);
    return;
  }
  QeGiSubEntityTraits* target = context.traitsFace();
  if (!target) return;
  for (std::uint32_t bit : kSingleBits)
    if (bit != kQeGiRecLayer) setTrait(*target, bit, traits);
  // The layer record would set the colour again; the full record sets the
  // layer alone, after the colour.
  target->setLayer(traits.layer);
  context.onTraitsModified();
}

// Changes one trait of the holder or of the context's face. The context is notified only for its
// own face, and only if the record was made with `notify`.
void RecTraitsSub::play(QeGiConveyorGeometry&, QeGiConveyorContext& context) const {
  QeGiSubEntityTraits* target = byBlock ? &byBlock->traits : context.traitsFace();
  if (!target) return;
  if (bit == kQeGiRecFillPlane)
    target->setFillPlane(hasFillPlane ? &fillPlane : nullptr);
  else if (bit == kQeGiRecSecondaryColor)
    target->setSecondaryColor(secondaryColor);
  else
    setTrait(*target, bit, values);
  if (notify && !byBlock) context.onTraitsModified();
}

}  // namespace QeGiMetafileRecords

// The holder's presence is the by-block switch: without one, records carry a null holder and
// replay into the context.
QeGiMetafileTraitsRecorder::QeGiMetafileTraitsRecorder(bool byBlock) {
  if (byBlock) m_holder = std::make_shared<QeGiByBlockTraitsHolder>();
}

// Starts afresh for a new metafile. With nothing marked as saved, the next recordTraits() that is
// enabled writes a full record, so that replay doesn't depend on earlier state.
void QeGiMetafileTraitsRecorder::reset() {
  m_saved = false;
  m_secondaryKnown = false;
  m_hasFillPlane = false;
  affected = 0;
  if (m_holder) {
    // Records of the previous metafile keep the holder they were made with.
    m_holder = std::make_shared<QeGiByBlockTraitsHolder>();
    enabled = false;
  }
}

// Tests and remembers in one step: a second call with the same colour returns false, so a true
// result must lead to a record. While the second-colour flag is off the colour is forgotten, and
// switching the flag on again reports it even if unchanged.
bool QeGiMetafileTraitsRecorder::secondaryColorChanged(const QeGiSubEntityTraitsData& traits,
                                               const QeGiConveyorContext& source) {
  if (!(traits.drawFlags & kQeGiFillSecondColor)) {
    m_secondaryKnown = false;
    return false;
  }
  const QeEntityColor color = source.secondaryColor();
  if (m_secondaryKnown && color.rawColor() == m_secondaryColor.rawColor()) return false;
  m_secondaryColor = color;
  m_secondaryKnown = true;
  return true;
}

// Also stores what it finds. Losing the plane counts as a change, as does gaining one; two states
// without a plane are equal whatever normal was left behind.
bool QeGiMetafileTraitsRecorder::fillPlaneChanged(const QeGiConveyorContext& source) {
  QeGeVector3d normal;
  const QeGiSubEntityTraits* face = source.traitsFace();
  const bool has = face && face->fillPlane(normal);
  if (has == m_hasFillPlane && (!has || normal.isEqualTo(m_fillPlane))) return false;
  m_hasFillPlane = has;
  if (has) m_fillPlane = normal;
  return true;
}

// Builds the mask of traits to record, starting from those marked by affectedTraits(). While
// either side has a mapper its bit is set every time. With a fill source the call also updates the
// remembered secondary colour and fill plane, so its result must not be thrown away.
std::uint32_t QeGiMetafileTraitsRecorder::changedTraits(const QeGiSubEntityTraitsData& t,
                                                const QeGiConveyorContext* fillSource) {
  const QeGiSubEntityTraitsData& s = savedTraits();
  std::uint32_t mask = affected;
  if (s.color.rawColor() != t.color.rawColor()) mask |= kQeGiRecColor;
  if (s.fillType != t.fillType) mask |= kQeGiRecFillType;
  // A layer record sets the colour as well, so a change of both needs only the layer bit.
  if (!sameId(s.layer, t.layer)) mask = (mask | kQeGiRecLayer) & ~std::uint32_t(kQeGiRecColor);
  if (!sameId(s.lineType, t.lineType) || s.lineTypeScale != t.lineTypeScale) mask |= kQeGiRecLineType;
  if (s.lineWeight != t.lineWeight) mask |= kQeGiRecLineWeight;
  if (s.plotStyleNameType != t.plotStyleNameType || !sameId(s.plotStyleNameId, t.plotStyleNameId))
    mask |= kQeGiRecPlotStyle;
  if (!sameId(s.material, t.material)) mask |= kQeGiRecMaterial;
  // Mappers are not compared by value.
  if (s.hasMapper || t.hasMapper) mask |= kQeGiRecMapper;
  if (!sameId(s.visualStyle, t.visualStyle)) mask |= kQeGiRecVisualStyle;
  if (s.transparency != t.transparency) mask |= kQeGiRecTransparency;
  if (s.drawFlags != t.drawFlags) mask |= kQeGiRecDrawFlags;
  // The exclusive or leaves the bits that differ, and each mask then picks one trait: 0x101
  // against 0x001 reports selection geometry alone.
  if ((s.selectionWord ^ t.selectionWord) & 0x100) mask |= kQeGiRecSelectionGeom;
  if (s.shadowFlags != t.shadowFlags) mask |= kQeGiRecShadowFlags;
  if ((s.selectionWord ^ t.selectionWord) & 0x200) mask |= kQeGiRecSectionable;
  if ((s.selectionWord ^ t.selectionWord) & 0xFF) mask |= kQeGiRecSelectionFlags;
  if (s.selectionMarker != t.selectionMarker) mask |= kQeGiRecSelectionMarker;
  if (fillSource) {
    if (secondaryColorChanged(t, *fillSource)) mask |= kQeGiRecSecondaryColor;
    if (fillPlaneChanged(*fillSource)) mask |= kQeGiRecFillPlane;
  }
  return mask;
}

// Only arrays for recorded traits count; visibility and markers, for example, set no bit. The
// result replaces any earlier mask and stays until the next record is written or reset() is
// called.
std::uint32_t QeGiMetafileTraitsRecorder::affectedTraits(const QeGiEdgeData* edges, const QeGiFaceData* faces,
                                                 const QeGiVertexData* vertices) {
  std::uint32_t mask = 0;
  if (edges) {
    if (edges->colors || edges->trueColors) mask |= kQeGiRecColor;
    if (edges->layers) mask |= kQeGiRecLayer;
    if (edges->linetypes) mask |= kQeGiRecLineType;
  }
  if (faces) {
    if (faces->colors || faces->trueColors) mask |= kQeGiRecColor;
    if (faces->layers) mask |= kQeGiRecLayer;
    if (faces->materials) mask |= kQeGiRecMaterial;
    if (faces->mappers) mask |= kQeGiRecMapper;
    if (faces->transparencies) mask |= kQeGiRecTransparency;
  }
  if (vertices && vertices->trueColors) mask |= kQeGiRecColor;
  affected = mask;
  return mask;
}

void QeGiMetafileTraitsRecorder::recordSingle(QeGiMetafileAppender& writer, std::uint32_t bit, bool notify,
                                      const QeGiSubEntityTraitsData& traits) {
  auto record = std::make_unique<QeGiMetafileRecords::RecTraitsSub>();
  record->bit = bit;
  record->notify = notify;
  record->byBlock = m_holder;
  // Fill plane and secondary colour come from the recorder's members, not from `traits`, so the
  // change tests must have run before this call.
  if (bit == kQeGiRecFillPlane) {
    record->hasFillPlane = m_hasFillPlane;
    record->fillPlane = m_fillPlane;
  } else if (bit == kQeGiRecSecondaryColor) {
    record->secondaryColor = m_secondaryColor;
  } else {
    record->values = traits;
  }
  writer.append(std::move(record));
}

bool QeGiMetafileTraitsRecorder::recordTraits(QeGiMetafileAppender& writer, const QeGiSubEntityTraitsData& traits,
                                      const QeGiConveyorContext* fillSource) {
  if (!enabled) return false;
  std::uint32_t mask = 0;
  if (m_saved) {
    mask = changedTraits(traits, fillSource);
    if (mask == 0) return false;
    // The count includes the two fill bits: seven single traits and a fill plane make 8 and lead
    // to the full record, while seven in total are still written one by one.
    int n = std::popcount(mask);
    if (n < 8) {
      for (std::uint32_t bit : kSingleBits) {
        if (!(mask & bit)) continue;
        // For colour, line weight and material n runs 3, 2, 1, so only the material record
        // notifies the context, once the other two are set.
        recordSingle(writer, bit, n == 1, traits);
        saveTrait(savedTraits(), bit, traits);
        --n;
      }
      // These two have no notifying form.
      if (fillSource) {
        if (mask & kQeGiRecSecondaryColor) recordSingle(writer, kQeGiRecSecondaryColor, false, traits);
        if (mask & kQeGiRecFillPlane) recordSingle(writer, kQeGiRecFillPlane, false, traits);
      }
      affected = 0;
      return true;
    }
  } else if (fillSource) {
    // On the first record there is no saved copy to compare with, so changedTraits() is skipped
    // and the fill state has to be asked for here.
    if (secondaryColorChanged(traits, *fillSource)) mask |= kQeGiRecSecondaryColor;
    if (fillPlaneChanged(*fillSource)) mask |= kQeGiRecFillPlane;
  }
  // Reached for the first record and for eight or more changes. The whole copy is replaced, as the
  // full record carries every trait in it.
  savedTraits() = traits;
  if (fillSource) {
    if (mask & kQeGiRecSecondaryColor) recordSingle(writer, kQeGiRecSecondaryColor, false, traits);
    if (mask & kQeGiRecFillPlane) recordSingle(writer, kQeGiRecFillPlane, false, traits);
  }
  auto full = std::make_unique<QeGiMetafileRecords::RecTraits>();
  full->traits = traits;
  full->byBlock = m_holder;
  writer.append(std::move(full));
  m_saved = true;
  affected = 0;
  return true;
}
