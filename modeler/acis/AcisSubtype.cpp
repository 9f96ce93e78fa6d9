/*
 * Reads and writes the objects that stand between subtype brackets inside other records, and
 * shares them by number. A spelling is looked up in one table, which gives its family, and the
 * family picks the creator that makes the object. Reader and writer number objects in the order
 * they are met, so a reference written as a number finds the same object when read back. The file
 * keeps the objects made for it, so callers get plain pointers they must not delete.
 */
#include "modeler/acis/AcisSubtype.h"

#include <iterator>

#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisIntCur.h"
#include "modeler/acis/AcisSplSur.h"

namespace ACIS {

SUBTYPE_OBJECT::SUBTYPE_OBJECT(File* file) : BASE_OBJECT(file) {
  // Runs before the derived part is built, so addSubtype may store the pointer but not call
  // typeName or read on it. With a null file the object is registered nowhere.
  if (file) file->addSubtype(this);
}

namespace {
// The family column holds SubtypeFamily values as plain numbers.
struct SubtypeRow {
  const char* name;
  int family;
};
// Spellings of one kind stand together; each family's creator makes the
// class of a spelling.
constexpr SubtypeRow kSubtypes[] = {
    {"exactcur", 1}, {"exact_int_cur", 1}, {"surfintcur", 1}, {"int_int_cur", 1},
    {"offsetintcur", 1}, {"offset_int_cur", 1}, {"lawintcur", 1}, {"law_int_cur", 1},
    {"bldcur", 1}, {"blend_int_cur", 1}, {"parcur", 1}, {"par_int_cur", 1},
    {"offintcur", 1}, {"off_int_cur", 1}, {"perspsil", 1}, {"persp_silh_int_cur", 1},
    {"projcur", 1}, {"proj_int_cur", 1}, {"surfcur", 1}, {"surf_int_cur", 1},
    {"Helix_int_cur", 1}, {"helixintcur", 1}, {"blndsprngcur", 1}, {"subsetintcur", 1},
    {"offsurfintcur", 1}, {"parasil", 1}, {"spring_int_cur", 1}, {"subset_int_cur", 1},
    {"off_surf_int_cur", 1}, {"para_silh_int_cur", 1}, {"helix_spl_line", 2},
    {"cl_loft_spl_sur", 2}, {"loft_spl_sur", 2}, {"exactsur", 2}, {"exact_spl_sur", 2},
    {"sweepsur", 2}, {"sweep_spl_sur", 2}, {"sweep_sur", 2}, {"rotsur", 2}, {"rot_spl_sur", 2},
    {"sumsur", 2}, {"sum_spl_sur", 2}, {"cylsur", 2}, {"cyl_spl_sur", 2}, {"VBL_SURF", 2},
    {"vertexblendsur", 2}, {"rbblnsur", 2}, {"rb_blend_spl_sur", 2}, {"skin_spl_sur", 2},
    {"skinsur", 2}, {"pipe_spl_sur", 2}, {"pipesur", 2}, {"tapersur", 2}, {"orthosur", 2},
    {"ortho_spl_sur", 2}, {"swepttapersur", 2}, {"swept_tpr_spl_sur", 2}, {"ruledtapersur", 2},
    {"ruled_tpr_spl_sur", 2}, {"subsur", 2}, {"sub_spl_sur", 2}, {"tubesur", 2},
    {"tube_spl_sur", 2}, {"srfsrfblndsur", 2}, {"srf_srf_v_bl_spl_sur", 2}, {"varblendsplsur", 2},
    {"var_blend_spl_sur", 2}, {"offsur", 2}, {"off_spl_sur", 2}, {"netsur", 2},
    {"net_spl_sur", 2}, {"lawsur", 2}, {"law_spl_sur", 2}, {"exp_par_cur", 3}, {"exppc", 3},
    {"imp_par_cur", 3}, {"imppc", 3}, {"lawpc", 3}, {"law_par_cur", 3}};
} // namespace

int subtypeNameCount() { return int(std::size(kSubtypes)); }

// Scans from the top, ignoring case: "EXACTCUR" gives 1, "rotsur" gives 2.
int subtypeFamily(const std::string& name) {
  for (const SubtypeRow& row : kSubtypes)
    if (equalsNoCase(name, row.name)) return row.family;
  return kAnyFamily;
}

SUBTYPE_OBJECT* readSubtype(File* file, AUXStreamIn& in, int family) {
  in.readSubtypeStart();
  std::string name;
  in.readIdentifier(name);
  if (equalsNoCase(name, markers().ref)) {
    int n = -1;
    in.readInteger(n);
    in.readSubtypeEnd();
    SUBTYPE_OBJECT* earlier = file->subtypeByNumber(n);
    if (!earlier) fail(6, "subtype reference to " + std::to_string(n) + ", which no earlier subtype has");
    // kAnyFamily on either side switches the check off.
    if (family != kAnyFamily && earlier->family() != kAnyFamily && earlier->family() != family)
      fail(6, "subtype reference to " + std::to_string(n) + " of another kind");
    return earlier;
  }
  const int own = subtypeFamily(name);
  if (family != kAnyFamily && own != kAnyFamily && own != family)
    fail(6, "subtype \"" + name + "\" where another kind belongs");
  SUBTYPE_OBJECT* object = own == kIntCurFamily   ? createIntCur(file, name)
                           : own == kSplSurFamily ? createSplSur(file, name)
                           : own == kParCurFamily ? createParCur(file, name)
                                                  : nullptr;
  // Reached with null for an unlisted name, or one its creator turns down. SubUnknown reads no
  // fields, so the closing bracket is looked for right after the name.
  if (!object) object = new SubUnknown(file, name);
  object->setFamily(own);
  // Taken before the fields are read, so a subtype nested in them gets a later number. Moving this
  // below read would shift the numbers and make references find other objects.
  object->setNumber(file->nextSubtypeNumber());
  // Below 21200 there are no lead fields to read. Version 21300, say, has lead fields but no tail
  // fields.
  if (in.version() < 21200) object->initOldForm();
  else object->readLeadFields(in);
  object->read(in);
  if (in.version() >= 21500) object->readTailFields(in);
  in.readSubtypeEnd();
  return object;
}

void writeSubtype(SUBTYPE_OBJECT* object, AUXStreamOut& out) {
  if (!object) fail(6, "no subtype to write");
  out.writeSubtypeStart();
  // -1 marks an object not yet written. Its number is set before its fields go out, so a nested
  // use of the same object becomes a reference and the recursion ends.
  if (object->number() == -1) {
    out.writeIdentifier(object->typeName(out.version()));
    object->setNumber(object->file()->nextSubtypeNumber());
    object->writeLeadFields(out);
    object->write(out);
    if (out.version() >= 21500) object->writeTailFields(out);
  } else {
    out.writeIdentifier(markers().ref);
    out.writeInteger(object->number());
  }
  out.writeSubtypeEnd();
}

} // namespace ACIS
