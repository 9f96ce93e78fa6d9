/*
 * Reads, sets and removes colour attributes on an entity by walking its attribute chain, and
 * registers the creators for these record kinds. The walks run over a snapshot of the chain, so a
 * removal inside a loop cannot break them. Kinds are bits that combine into a mask, and attributes
 * of no colour kind are passed over. A new attribute joins the entity's file through its
 * constructor and is then linked to the chain; removal unlinks first, then erases.
 */
#include "modeler/acis/AcisColour.h"

#include "modeler/acis/AcisFile.h"

namespace ACIS {

namespace {
int kindOf(const Attrib* a) {
  if (dynamic_cast<const Adesk_attached_color*>(a)) return kColorIndex;
  if (dynamic_cast<const Adesk_attached_truecolor*>(a)) return kColorTrue;
  if (dynamic_cast<const AttribST_attached_rgb_color*>(a)) return kColorRgb;
  return 0;
}

// The chain in order, bounded by the file's record count.
std::vector<Attrib*> chain(const ENTITY& entity) {
  // The size is tested before each push, so a chain that loops back on itself fails after limit +
  // 1 entries instead of filling memory.
  std::vector<Attrib*> out;
  const int limit = entity.file() ? entity.file()->recordCount() : 0;
  for (Attrib* a = entity.firstAttribute(); a; a = a->next()) {
    if (int(out.size()) > limit) fail(6, "attribute chain does not end");
    out.push_back(a);
  }
  return out;
}

template <class T> T* first(const ENTITY& entity) {
  for (Attrib* a : chain(entity))
    if (auto* t = dynamic_cast<T*>(a)) return t;
  return nullptr;
}

void remove(ENTITY& entity, Attrib* a) {
  // The erase destroys the attribute, so it has to leave the chain first. The entity must belong
  // to a file.
  entity.removeAttribute(a);
  entity.file()->eraseRecord(a);
}
} // namespace

bool getColorIndex(const ENTITY& entity, std::uint16_t& index) {
  const auto* a = first<Adesk_attached_color>(entity);
  if (a) index = a->colorIndex();
  return a;
}

bool getTrueColor(const ENTITY& entity, std::int32_t& value) {
  const auto* a = first<Adesk_attached_truecolor>(entity);
  if (a) value = a->trueColor();
  return a;
}

bool getRgbColor(const ENTITY& entity, double rgb[3]) {
  const auto* a = first<AttribST_attached_rgb_color>(entity);
  if (!a) return false;
  rgb[0] = a->color().x;
  rgb[1] = a->color().y;
  rgb[2] = a->color().z;
  return true;
}

bool hasColor(const ENTITY& entity, int kinds) {
  for (Attrib* a : chain(entity))
    if (kindOf(a) & kinds) return true;
  return false;
}

bool setColor(ENTITY& entity, std::int32_t trueColor, std::uint16_t colorIndex, bool removeOthers, bool onlyIfNone,
              int kinds) {
  // An RGB colour alone does not stop the call.
  if (onlyIfNone && hasColor(entity, kColorIndex | kColorTrue)) return false;
  int served = 0;
  bool removed = false;
  for (Attrib* a : chain(entity)) {
    const int kind = kindOf(a);
    if (!kind) continue;
    // The first attribute of a requested kind takes the new value and marks its bit. With kinds 3
    // and a chain of index, index, true colour, the first index is set, the second is removed if
    // removeOthers is set and otherwise keeps its old value, and the true colour is set.
    if ((kinds & kind) && !(served & kind)) {
      if (auto* i = dynamic_cast<Adesk_attached_color*>(a)) i->setColorIndex(colorIndex);
      else if (auto* t = dynamic_cast<Adesk_attached_truecolor*>(a)) t->setTrueColor(trueColor);
      else static_cast<AttribST_attached_rgb_color*>(a)->setColor(std::uint32_t(trueColor));
      served |= kind;
    } else if (removeOthers) {
      remove(entity, a);
      removed = true;
    }
  }
  File* file = entity.file();
  if ((kinds & kColorIndex) && !(served & kColorIndex))
    entity.addAttribute(new Adesk_attached_color(file, colorIndex));
  if ((kinds & kColorTrue) && !(served & kColorTrue))
    entity.addAttribute(new Adesk_attached_truecolor(file, trueColor));
  if ((kinds & kColorRgb) && !(served & kColorRgb))
    entity.addAttribute(new AttribST_attached_rgb_color(file, std::uint32_t(trueColor)));
  return removed;
}

bool removeColor(ENTITY& entity, int kinds) {
  bool removed = false;
  for (Attrib* a : chain(entity))
    if (kindOf(a) & kinds) {
      remove(entity, a);
      removed = true;
    }
  return removed;
}

void addColourRecords(std::map<std::string, RecordCreator>& m) {
  // Keys are lower case since readRecord lowers a keyword before the lookup.
  m["adesk-attrib"] = [](File* f) -> ENTITY* { return new Adesk(f); };
  m["color-adesk-attrib"] = [](File* f) -> ENTITY* { return new Adesk_attached_color(f); };
  m["truecolor-adesk-attrib"] = [](File* f) -> ENTITY* { return new Adesk_attached_truecolor(f); };
  m["material-adesk-attrib"] = [](File* f) -> ENTITY* { return new Adesk_material(f); };
  m["materialmapper-adesk-attrib"] = [](File* f) -> ENTITY* { return new Adesk_MaterialMapper(f); };
  m["spline_data-adesk-attrib"] = [](File* f) -> ENTITY* { return new Adesk_spline_data(f); };
}

} // namespace ACIS
