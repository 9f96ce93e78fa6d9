/*
 * Links attributes to the records that own them, reads solid-history entries, and turns a record
 * keyword into a new object. An entity points to the first attribute of a chain joined by next
 * links; addAttribute leaves previous links empty, and removeAttribute rebuilds them when it needs
 * them. The creators are collected once in a map keyed by full lower-case keyword, which
 * recordFactory searches. Healing attributes share one class, and their kind number is an index
 * into the keyword table that also supplies their names.
 */
#include "modeler/acis/AcisAttrib.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisRender.h"
#include "modeler/acis/AcisTopology.h"

namespace ACIS {

// --- the attribute chain -----------------------------------------------------------

Attrib* ENTITY::firstAttribute() const { return m_attribute.as<Attrib>(); }

// Appends at the tail, so chain order is the order of attachment. All three links of the new
// attribute must be empty: a leftover next link would pull a foreign chain in, and a leftover
// owner would mean that two records claim it.
void ENTITY::addAttribute(Attrib* a) {
  if (!a || a->nextPointer().pointer() || a->previousPointer().pointer() || a->ownerPointer().pointer())
    fail(4, "only an unlinked attribute can be attached");
  Attrib* last = firstAttribute();
  if (!last) {
    m_attribute.set(a);
  } else {
    // A chain longer than the file has records loops.
    for (int steps = 0; Attrib* n = last->next(); last = n)
      if (++steps > m_file->recordCount()) fail(6, "attribute chain does not end");
    last->nextPointer().set(a);
  }
  a->ownerPointer().set(this);
}

// Unlinks the attribute without deleting it; that is left to the caller, as the loop below does
// with eraseRecord for nested attributes.
void ENTITY::removeAttribute(Attrib* a) {
  if (!a) fail(4, "no attribute to remove");
  // Its own attributes go first, each deleted; a visited set stops cycles.
  std::unordered_set<Attrib*> seen;
  // An attribute is itself an entity and can carry a chain. Each pass takes off the current head,
  // so the head moves on until none is left.
  while (Attrib* own = a->firstAttribute()) {
    if (!seen.insert(own).second) fail(6, "attribute chain loops");
    a->removeAttribute(own);
    // Erased only after it is unlinked, so the chain does not keep a pointer to a deleted record.
    m_file->eraseRecord(own);
  }
  if (a->owner() != this) fail(4, "the attribute belongs to another record");
  Attrib* next = a->next();
  Attrib* previous = a->previous();
  // The links of both neighbours may be rewritten below, so they must belong to this record too;
  // otherwise another record's chain would be cut.
  if ((next && next->owner() != this) || (previous && previous->owner() != this))
    fail(6, "the attribute's neighbours belong to another record");
  // An empty previous link is normal for the head only. With A, B and C attached in turn, removing
  // B finds none; the walk sets B's to A and C's to B, after which A's next becomes C and C's
  // previous becomes A.
  if (!previous && firstAttribute() != a) {
    // Attaching leaves previous links unset: rebuild them along the chain.
    Attrib* before = nullptr;
    int steps = 0;
    for (Attrib* at = firstAttribute(); at; at = at->next()) {
      if (++steps > m_file->recordCount()) fail(6, "attribute chain does not end");
      at->previousPointer().set(before);
      before = at;
    }
    previous = a->previous();
    // The walk gives each attribute after the head a previous link, so one still empty means the
    // walk never reached this attribute.
    if (!previous) fail(6, "the attribute is not in this record's chain");
  }
  // Without a previous link it is the head, so the entity itself must point to the next one, or to
  // null when the chain becomes empty.
  if (previous) previous->nextPointer().set(next);
  else m_attribute.set(next);
  if (next) next->previousPointer().set(previous);
  // addAttribute accepts only an attribute whose three links are empty; clearing them lets this
  // one be attached again.
  a->nextPointer().set(nullptr);
  a->previousPointer().set(nullptr);
  a->ownerPointer().set(nullptr);
}

// --- healing -------------------------------------------------------------------------

namespace {
// Written keywords; the factory holds them lower-cased.
constexpr const char* kHealing[] = {
    "aggregate_analytic_solver_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_HH-attrib",
    "aggregate_advspl_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_HH-attrib",
    "aggregate_isospline_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_HH-attrib",
    "aggregate_sharped_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_HH-attrib",
    "aggregate_secndry_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_HH-attrib",
    "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-aggregate_body_attribute-attrib_HH-attrib",
    "aggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_attribute-attrib_HH-attrib",
    "attrib_hh_coedge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_curve_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_edge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_face_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_loop_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_lump_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_pcurve_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_shell_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_surface_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "attrib_hh_vertex_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib",
    "individual_simgeom_attribute-simgeom_base_entity_attribute-individual_entity_attribute-attrib_HH-attrib"};
// Positions in kHealing, counted from 0. They must move with their entries if the table is
// reordered, as buildFactory uses them for its special cases.
constexpr int kSimplifyKind = 5;
constexpr int kStitchKind = 6;
} // namespace

// The kind indexes the table unchecked, so it must lie between 0 and kindCount() - 1, here 17.
std::string Attrib_HH_Flagged::typeName(int) const { return kHealing[m_kind]; }
int Attrib_HH_Flagged::kindCount() { return int(std::size(kHealing)); }

// --- solid history ---------------------------------------------------------------------

void Adesksolidhistory_persubent::readEntries(AUXStreamIn& in) {
  // Cleared first so that reading into a used object leaves nothing of its earlier contents.
  m_storedCount = 0;
  m_entries.clear();
  int n = 0;
  in.readInteger(n);
  // A count of none or less holds no entry; it is written back as 0.
  if (n < 1) return;
  m_entries.emplace_back();
  for (int& v : m_entries[0]) in.readInteger(v);
  if (n == 1) return;
  // Looks ahead past the first entry: the remaining tokens are read only to learn whether there
  // are any, and the seek below returns here for the typed read.
  const std::size_t at = in.tell();
  RawTokens rest;
  try {
    in.readRawTokens(rest);
  } catch (const ABException& e) {
    if (e.code() != 2) return;
    // Code 2 is not taken as absence of data: the placeholder token makes `rest` non-empty, so
    // control goes on to the typed read.
    rest.push_back({});
  }
  // A count of 3 with nothing after the first entry ends with one held entry and m_storedCount 3.
  if (rest.empty()) {
    // Only the first entry is held: keep the count it was written with.
    m_storedCount = n;
    return;
  }
  in.seek(at);
  const int more = in.boundedCount(n - 1, 3 * 2);
  // One more than the remaining count, because entry 0 is already filled. With `more` equal to 2
  // the vector grows to 3 and the loop fills entries 1 and 2.
  m_entries.resize(std::size_t(more) + 1);
  for (int i = 1; i <= more; ++i)
    for (int& v : m_entries[std::size_t(i)]) in.readInteger(v);
}

// --- the factory -------------------------------------------------------------------------

namespace {
template <class T> ENTITY* make(File* f) { return new T(f); }
// A creator receives only the file, so the kind is fixed as a template argument and each kind gets
// a function of its own.
template <int Kind> ENTITY* makeHealing(File* f) { return new Attrib_HH_Flagged(f, Kind); }

// Expands to one assignment per index; for K = 0 the lower-cased first keyword maps to
// makeHealing<0>.
template <int... K> void addHealing(std::map<std::string, RecordCreator>& m, std::integer_sequence<int, K...>) {
  ((m[lowerCase(kHealing[K])] = &makeHealing<K>), ...);
}

// Keys are whole keywords and are compared exactly. The leading part is not enough: const_round
// leads two keys here that create different classes. Assigning a key again replaces its earlier
// creator.
std::map<std::string, RecordCreator> buildFactory() {
  std::map<std::string, RecordCreator> m;
  m["asmheader"] = &make<Attrib_Unknown_AsmHeader>;
  m["attrib"] = &make<Attrib>;
  m["vblend-blend-sys-attrib"] = &make<Attrib_Vblend>;
  m["const_round-ffblend-blend-sys-attrib"] = &make<Attrib_FFblend_ConstRound>;
  m["const_chamfer-ffblend-blend-sys-attrib"] = &make<Attrib_FFblend_ConstChamfer>;
  m["const_blend-ffblend-blend-sys-attrib"] = &make<Attrib_FFblend_ConstBlend>;
  m["const_round-const_blend-ffblend-blend-sys-attrib"] = &make<Attrib_ConstBlend_ConstRound>;
  m["tag-sys-attrib"] = &make<Attrib_Tag>;
  m["vertedge-sys-attrib"] = &make<Attrib_Vertedge>;
  m["name_attrib-gen-attrib"] = &make<Attrib_Gen_Name>;
  m["integer_attrib-name_attrib-gen-attrib"] = &make<Attrib_Gen_Value<int, 0>>;
  m["entity_attrib-name_attrib-gen-attrib"] = &make<Attrib_Gen_Entity>;
  m["pointer_attrib-name_attrib-gen-attrib"] = &make<Attrib_Gen_Pointer>;
  m["position_attrib-name_attrib-gen-attrib"] = &make<Attrib_Gen_Value<QeGePoint3d, 3>>;
  m["real_attrib-name_attrib-gen-attrib"] = &make<Attrib_Gen_Value<double, 4>>;
  m["string_attrib-name_attrib-gen-attrib"] = &make<Attrib_Gen_Value<std::string, 5>>;
  m["vector_attrib-name_attrib-gen-attrib"] = &make<Attrib_Gen_Value<QeGeVector3d, 6>>;
  // Both spellings create the same classes: fmesh-eye-attrib and fmesh-lwd-attrib each give an
  // Eye_attached_mesh.
  for (const char* eye : {"eye", "lwd"}) {
    const std::string tail = std::string("-") + eye + "-attrib";
    m["fmesh" + tail] = &make<Eye_attached_mesh>;
    m["ptlist" + tail] = &make<Eye_pointlist_header>;
    m["f_body" + tail] = &make<Eye_f_body>;
    m["fface" + tail] = &make<Eye_fface>;
    m["copar" + tail] = &make<Eye_copar>;
    m["epar" + tail] = &make<Eye_epar>;
    m["ref_vt" + tail] = &make<Ref_vt>;
  }
  m["named_attribute-st-attrib"] = &make<AttribST_named_attribute>;
  // The id and display attributes are accepted with one or two trailing attrib parts and give the
  // same class either way.
  m["id_attribute-st-attrib"] = &make<AttribST_attached_id>;
  m["id_attribute-st-attrib-attrib"] = &make<AttribST_attached_id>;
  m["display_attribute-st-attrib"] = &make<AttribST_attached_display>;
  m["display_attribute-st-attrib-attrib"] = &make<AttribST_attached_display>;
  m["ole_attribute-st-attrib"] = &make<AttribST_ole_attribute>;
  m["rgb_color-st-attrib"] = &make<AttribST_attached_rgb_color>;
  m["colour-tsl-attrib"] = &make<AttribTSL_attached_colour>;
  m["entityid-bsi-attrib"] = &make<BSI_attached_entityid>;
  m["persubent-acadsolidhistory-attrib"] = &make<Adesksolidhistory_persubent>;
  m["eye_refinement"] = &make<Eye_Refinement>;
  m["refinement"] = &make<Refinement>;
  m["vertex_template"] = &make<VertexTemplate>;
  m["rh_entity"] = &make<RH_Entity>;
  m["rh_background-rh_entity"] = &make<RH_Background>;
  m["rh_light-rh_entity"] = &make<RH_Light>;
  m["rh_material-rh_entity"] = &make<RH_Material>;
  m["render-rbase-attrib"] = &make<RBase_attached_render>;
  addGeometryRecords(m);
  addTopologyRecords(m);
  addColourRecords(m);
  // The sequence length comes from the table, so a keyword added there is registered without a
  // change here. The erase below must follow this call, or the stitch keyword would be put back.
  addHealing(m, std::make_integer_sequence<int, int(std::size(kHealing))>());
  // The stitch kind is registered only without "aggregate_body_attribute";
  // the simplify kind under both.
  m.erase(lowerCase(kHealing[kStitchKind]));
  // These keys are typed in lower case, attrib_hh rather than the table's attrib_HH, because the
  // map does not fold case.
  m["aggregate_stitch_attribute-aggregate_stitch_base_attribute-attrib_hh-attrib"] = &makeHealing<kStitchKind>;
  m["aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-attrib_hh-attrib"] = &makeHealing<kSimplifyKind>;
  return m;
}
} // namespace

// The map is built at the first call and then shared; C++ makes the initialisation of a local
// static thread-safe, and callers get a const reference.
const EntityFactory& entityFactory() {
  static const EntityFactory factory = buildFactory();
  return factory;
}

// The keyword must already be lower-cased, as no folding is done here. An unknown one gives null,
// which the caller must test before using the creator.
RecordCreator recordFactory(const std::string& keyword) {
  const EntityFactory& factory = entityFactory();
  auto it = factory.find(keyword);
  return it == factory.end() ? nullptr : it->second;
}

} // namespace ACIS
