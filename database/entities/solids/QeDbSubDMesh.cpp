/*
 * Stores a subdivision mesh as flat lists, files it in DWG and DXF through one table of fields,
 * and offers the entity operations on it. A face is its corner count followed by that many vertex
 * indexes, an edge is a pair of indexes, and creases run parallel to the edges. Reading and
 * setMesh() clear the old data, fill the lists, derive missing edges and then record what is wrong
 * in the findings, which audit later reports and repairs. Texture coordinates, normals and colours
 * per vertex travel separately, as xrecords in the extension dictionary.
 */
#include "database/entities/solids/QeDbSubDMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/core/QeDbClassRows.h"

namespace {

QeRxObjectPtr makeMesh() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbSubDMesh, QeDbSubDMeshImpl>::createInstance());
}

// Written to both file forms; reading takes the number off the stream and does not look at it.
constexpr int kFormatVersion = 2;

const char16_t* const kTexCoordsKey = u"ADSK_XREC_SUBDVERTEXTEXCOORDS";
const char16_t* const kNormalsKey = u"ADSK_XREC_SUBDVERTEXNORMALS";
const char16_t* const kColorsKey = u"ADSK_XREC_SUBDVERTEXCOLORS";

// Counts of overrides and properties read from DWG pass through here before they size a loop.
// minBits is the least an element takes: an integer needs at least 2 bits in DWG's packed form, so
// an override with marker and count needs 4 and a property with its type 2.
std::size_t boundedCount(QeDbDwgFiler* filer, std::int32_t count, int minBits) {
  return qefwkind::detail::boundedRunCount(filer, count, minBits);
}
std::size_t reserveFor(QeDbDxfFiler* filer, std::int64_t count) { return qefwkind::detail::runReserve(filer, count); }

// One key for an edge in either direction: (7, 3) and (3, 7) both give 3 in the upper half and 7
// in the lower. The casts through 32 unsigned bits keep a negative index from spilling into the
// other half.
std::uint64_t edgeKey(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Type 0 carries a colour, 1 a material and 2 a transparency; 3 is kept but has no value in either
// file form.
bool knownPropertyType(std::int32_t type) { return type >= 0 && type <= 3; }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbSubDMesh, QeDbEntity, u"AcDbSubDMesh", makeMesh)

// ---------------------------------------------------------------------------
// Data and filing.

void QeDbSubDMeshImpl::reset() {
  // Findings go with the data they describe. The edges must be emptied here as well, because
  // deriveEdges() leaves a filled list alone.
  blendCrease = 0;
  level = 0;
  vertices.clear();
  faces.clear();
  edges.clear();
  creases.clear();
  overrides.clear();
  texCoords.clear();
  normals.clear();
  vertexColors.clear();
  findings = QeDbSubDMeshFindings();
}

// A copy of the face list without the faces that name a vertex outside the mesh. A broken count
// ends the copy, since the start of the next face is known from that count alone.
std::vector<std::int32_t> QeDbSubDMeshImpl::soundFaces() const {
  std::vector<std::int32_t> kept;
  for (std::size_t i = 0; i < faces.size();) {
    const std::int32_t n = faces[i];
    // The last corner sits at i + n and must lie inside the list: a triangle at 0 needs a list of
    // at least 4 numbers.
    if (n < 1 || i + static_cast<std::size_t>(n) >= faces.size()) break;
    const bool sound = std::all_of(&faces[i + 1], &faces[i + 1] + n, [&](std::int32_t v) {
      return v >= 0 && static_cast<std::size_t>(v) < vertices.size();
    });
    // Copies the count together with its n indexes, so the result is a face list again.
    if (sound) kept.insert(kept.end(), &faces[i], &faces[i + 1] + n);
    i += static_cast<std::size_t>(n) + 1;
  }
  return kept;
}

// Also ends on damaged lists: a negative count is taken as 0, so the walk moves on by at least
// one, and a face cut off by the end of the list still counts. The number can therefore exceed
// what soundFaces() keeps.
int QeDbSubDMeshImpl::faceCount() const {
  int count = 0;
  for (std::size_t i = 0; i < faces.size(); i += static_cast<std::size_t>(std::max(faces[i], 0)) + 1) ++count;
  return count;
}

// Does nothing when edges exist, because the creases belong to them by position; a caller wanting
// fresh edges clears the list first. Edges come in order of first appearance: {3,0,1,2, 3,0,2,3}
// gives 0-1, 1-2, 0-2, 2-3, 0-3, where the side shared by both triangles appears once.
void QeDbSubDMeshImpl::deriveEdges() {
  if (!edges.empty()) return;
  std::unordered_set<std::uint64_t> seen;
  for (std::size_t i = 0; i < faces.size();) {
    const std::int32_t n = faces[i];
    if (n < 1 || i + static_cast<std::size_t>(n) >= faces.size()) break;
    for (std::int32_t k = 0; k < n; ++k) {
      std::int32_t a = faces[i + 1 + static_cast<std::size_t>(k)];
      // The modulo leads the last corner back to the first, which closes the face.
      std::int32_t b = faces[i + 1 + static_cast<std::size_t>((k + 1) % n)];
      if (a > b) std::swap(a, b);
      if (!seen.insert(edgeKey(a, b)).second) continue;
      edges.push_back(a);
      edges.push_back(b);
    }
    i += static_cast<std::size_t>(n) + 1;
  }
  edges.shrink_to_fit();
  // One crease per pair of indexes, so 10 numbers get 5 creases. Values present before are
  // replaced, as they belonged to no edge.
  creases.assign(edges.size() / 2, 0.0);
}

// Recomputes the findings that can be told from the lists. Dropped properties and rejected vertex
// data are known only at reading time, so their counters stay as they are.
void QeDbSubDMeshImpl::check() {
  const auto vertexCount = static_cast<std::int64_t>(vertices.size());
  findings.faceList = false;
  for (std::size_t i = 0; i < faces.size();) {
    const std::int32_t n = faces[i];
    if (n < 1 || static_cast<std::int64_t>(i) + n >= static_cast<std::int64_t>(faces.size())) {
      findings.faceList = true;
      break;
    }
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t v = faces[i + static_cast<std::size_t>(k)];
      if (v < 0 || v >= vertexCount) findings.faceList = true;
    }
    i += static_cast<std::size_t>(n) + 1;
  }
  // The pairs must be complete, have one crease each and name existing vertices.
  findings.edges = edges.size() % 2 != 0 || creases.size() != edges.size() / 2 ||
                   std::any_of(edges.begin(), edges.end(), [&](std::int32_t v) { return v < 0 || v >= vertexCount; });
  const int count = faceCount();
  // An override names its face by the marker 8 * index + 1, so 1, 9 and 17 stand for faces 0, 1
  // and 2. The same test removes overrides in audit(), and the two must stay in step.
  findings.badOverrides = static_cast<int>(std::count_if(overrides.begin(), overrides.end(), [&](const auto& o) {
    return o.marker < 1 || (o.marker - 1) % 8 != 0 || (o.marker - 1) / 8 >= count;
  }));
}

// ---------------------------------------------------------------------------
// The fields. The counted lists and the overrides are steps of their own:
// DXF reuses codes (90 for faces, edges, overrides and their properties) in
// an order only a sequential reader follows, so each list reads the groups
// of its elements right after its count.

namespace {

QeDbSubDMeshImpl* subdOf(const QeDbObject* o) { return static_cast<const QeDbSubDMesh*>(o)->meshImpl(); }

// Leaves the field walk from any depth; readDxfFields() turns the exception into its return code.
void badSequence() { throw QeError(eQeBadDxfSequence); }

// First step of a read, so that nothing of an earlier load mixes with the new lists. Nothing is
// filed for it, hence the empty writer.
const QeDbFieldHook kReset{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { subdOf(o)->reset(); }, nullptr,
                           [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { subdOf(o)->reset(); }};

const QeDbFieldHook kFormatVersionStep{
    [](QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) { f->rdInt16(); },
    [](const QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrInt16(kFormatVersion); },
    [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdInt16(); },
    [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrInt16(71, kFormatVersion); }};

// Any value but 0 files as 1.
const QeDbFieldHook kBlendCrease{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { subdOf(o)->blendCrease = f->rdBool() ? 1 : 0; },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrBool(subdOf(o)->blendCrease != 0); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { subdOf(o)->blendCrease = f->rdInt16() != 0 ? 1 : 0; },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrInt16(72, static_cast<std::int16_t>(subdOf(o)->blendCrease != 0));
    }};

// A property of a type of no known kind carries no value: it is dropped.
void keepProperty(QeDbSubDMeshImpl* mesh, QeDbSubDMeshOverride& o, QeDbSubDMeshProperty&& property) {
  if (knownPropertyType(property.type))
    o.properties.push_back(std::move(property));
  else
    ++mesh->findings.droppedProperties;
}

// Takes the values strictly in the order writeOverridesDwg() puts them. DWG has no group codes, so
// one value too many or too few would shift everything after it.
void readOverridesDwg(QeDbSubDMeshImpl* mesh, QeDbDwgFiler* filer) {
  const std::size_t overrideCount = boundedCount(filer, filer->rdInt32(), 4);
  mesh->overrides.reserve(overrideCount);
  for (std::size_t i = 0; i < overrideCount; ++i) {
    QeDbSubDMeshOverride o;
    o.marker = filer->rdInt32();
    const std::size_t propertyCount = boundedCount(filer, filer->rdInt32(), 2);
    for (std::size_t p = 0; p < propertyCount; ++p) {
      QeDbSubDMeshProperty property;
      property.type = filer->rdInt32();
      switch (property.type) {
        case 0: property.color.dwgIn(filer); break;
        case 1: property.material = filer->rdSoftPointerId(); break;
        case 2: property.transparency = filer->rdInt32(); break;
        // Other types have no value to take, so the next read is already the next property.
        default: break;
      }
      keepProperty(mesh, o, std::move(property));
    }
    mesh->overrides.push_back(std::move(o));
  }
}

// The count written is that of the properties held, so those dropped while reading leave no gap in
// the new file.
void writeOverridesDwg(const QeDbSubDMeshImpl* mesh, QeDbDwgFiler* filer) {
  filer->wrInt32(static_cast<std::int32_t>(mesh->overrides.size()));
  for (const QeDbSubDMeshOverride& o : mesh->overrides) {
    filer->wrInt32(o.marker);
    filer->wrInt32(static_cast<std::int32_t>(o.properties.size()));
    for (const QeDbSubDMeshProperty& p : o.properties) {
      filer->wrInt32(p.type);
      switch (p.type) {
        case 0: p.color.dwgOut(filer); break;
        case 1: filer->wrSoftPointerId(p.material); break;
        case 2: filer->wrInt32(p.transparency); break;
        default: break;
      }
    }
  }
}

// Each override: 91 its marker, 92 its property count, then per property 90
// its type and the value of the type.
void readOverridesDxf(QeDbSubDMeshImpl* mesh, QeDbDxfFiler* filer) {
  // The count serves to reserve space alone; how many overrides there are is decided by the groups
  // that follow.
  mesh->overrides.reserve(reserveFor(filer, filer->rdInt32()));
  // For groups that must come next: the end of the data or another code is an error here, while in
  // the loops below it just ends the list.
  const auto next = [&](int want) {
    if (filer->atSubclassDataEnd() || filer->nextItem() != want) badSequence();
  };
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    if (filer->nextItem() != 91) {
      // The group belongs to whatever follows the overrides, so it is handed back for the field
      // walk to read.
      filer->pushBackItem();
      return;
    }
    QeDbSubDMeshOverride o;
    o.marker = filer->rdInt32();
    next(92);
    // Here too the count only reserves, and the properties run on while groups 90 come.
    o.properties.reserve(reserveFor(filer, filer->rdInt32()));
    while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
      if (filer->nextItem() != 90) {
        filer->pushBackItem();
        break;
      }
      QeDbSubDMeshProperty p;
      p.type = filer->rdInt32();
      if (p.type == 0) {
        p.color.readDxfFields(filer, 1);
      } else if (p.type == 1) {
        next(330);
        p.material = filer->rdObjectId();
      } else if (p.type == 2) {
        // The value has the same code 90 as a property's type. It has to be taken right here, or
        // the loop would read it as the type of another property.
        next(90);
        p.transparency = filer->rdInt32();
      }
      keepProperty(mesh, o, std::move(p));
    }
    mesh->overrides.push_back(std::move(o));
  }
}

// A single override giving face 2 a transparency is written as 90 = 1, 91 = 17, 92 = 1, 90 = 2 and
// then 90 with the value.
void writeOverridesDxf(const QeDbSubDMeshImpl* mesh, QeDbDxfFiler* filer) {
  filer->wrInt32(90, static_cast<std::int32_t>(mesh->overrides.size()));
  for (const QeDbSubDMeshOverride& o : mesh->overrides) {
    filer->wrInt32(91, o.marker);
    filer->wrInt32(92, static_cast<std::int32_t>(o.properties.size()));
    for (const QeDbSubDMeshProperty& p : o.properties) {
      filer->wrInt32(90, p.type);
      if (p.type == 0)
        p.color.writeDxfFields(filer, 1);
      else if (p.type == 1)
        filer->wrObjectId(330, p.material);
      else if (p.type == 2)
        filer->wrInt32(90, p.transparency);
    }
  }
}

const QeDbFieldHook kOverrides{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { readOverridesDwg(subdOf(o), f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { writeOverridesDwg(subdOf(o), f); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { readOverridesDxf(subdOf(o), f); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { writeOverridesDxf(subdOf(o), f); }};

// Gives back spare capacity left from reserving and growing. The per-vertex arrays are not
// touched, as restoreRoundTripData() fills them.
void shrinkLists(QeDbSubDMeshImpl* mesh) {
  mesh->vertices.shrink_to_fit();
  mesh->faces.shrink_to_fit();
  mesh->edges.shrink_to_fit();
  mesh->creases.shrink_to_fit();
  mesh->overrides.shrink_to_fit();
}

// Must be the last step: edges are derived from the finished face list, and check() compares them
// with the creases, so it follows the deriving.
const QeDbFieldHook kFinish{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
                              subdOf(o)->deriveEdges();
                              subdOf(o)->check();
                            },
                            nullptr,
                            [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                              shrinkLists(subdOf(o));
                              subdOf(o)->deriveEdges();
                              subdOf(o)->check();
                            }};

void refuseOtherGroup(QeDbObject*, QeDbDxfFiler*, int) { badSequence(); }

#define QESUBD_MEMBER(member) QEFW_MEMBER(QeDbSubDMesh, meshImpl, member)

const QeDbDescribedFields& subdFields() {
  // The order is the order in the file. It is what tells the groups 90 of faces, edges and
  // overrides apart, so moving an entry changes the format.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbSubDMesh"),
      qefw::start("reset", kReset),
      qefw::hook("format version", kFormatVersionStep, 71),
      qefw::hook("blend crease", kBlendCrease, 72),
      qefw::value("level", QeDbFieldType::kUInt8, QeDwgKind::kBL, 91,
                  QEFW_MEMBER(QeDbSubDMesh, meshImpl, level)),
      qefw::value<qefwkind::ReservingRun<qefwkind::Point3dElement, 10, 6>>("vertices", 92, QESUBD_MEMBER(vertices)),
      qefw::value<qefwkind::ReservingRun<qefwkind::Int32Element, 90, 2>>("faces", 93, QESUBD_MEMBER(faces)),
      // Counted in pairs.
      qefw::value<qefwkind::ReservingRun<qefwkind::Int32Element, 90, 2, 2>>("edges", 94, QESUBD_MEMBER(edges)),
      qefw::value<qefwkind::ReservingRun<qefwkind::DoubleElement, 140, 2>>("creases", 95, QESUBD_MEMBER(creases)),
      qefw::hook("overrides", kOverrides, 90),
      qefw::finish("derived edges and checks", kFinish),
  };
  // Built at the first call and shared by all meshes afterwards.
  static const QeDbDescribedFields fields({"AcDbSubDMesh", "AcDbSubDMesh", entries, refuseOtherGroup});
  return fields;
}

#undef QESUBD_MEMBER

}  // namespace

// ---------------------------------------------------------------------------
// Per-vertex data through xrecords of the extension dictionary.

void QeDbSubDMeshImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // Release 12 files have no extension dictionaries, and an object without an id is not in a
  // database that could hold one.
  if (version <= QeDbVersion::kAC1009 || object->objectId().isNull()) return;
  const auto write = [&](const char16_t* key, std::size_t count, auto add) {
    // Left before the record is opened, so a mesh without such data gets no empty xrecord.
    if (count == 0) return;
    QeDbXrecordPtr xrecord = object->openExtensionXrecord(QeString(key));
    if (!xrecord) return;
    QeResBufPtr head;
    QeResBuf* last = nullptr;
    // Links the buffers in order. The head pointer holds the chain until it is handed to the
    // record, and last merely marks where to go on.
    const auto append = [&](QeResBufPtr rb) {
      if (last)
        last->setNext(rb.get());
      else
        head = rb;
      last = rb.get();
    };
    for (std::size_t i = 0; i < count; ++i) add(i, append);
    xrecord->setFromRbChain(head.get());
  };
  // Three buffers per vertex with codes 43, 44 and 45; 8 vertices make 24. The reader expects
  // three consecutive codes starting at the first, here as for the normals (40 to 42) and the
  // colours (70 to 72).
  write(kTexCoordsKey, texCoords.size(), [&](std::size_t i, auto& append) {
    for (int k = 0; k < 3; ++k) append(QeResBuf::newDouble(43 + k, texCoords[i][static_cast<std::size_t>(k)]));
  });
  write(kNormalsKey, normals.size(), [&](std::size_t i, auto& append) {
    append(QeResBuf::newDouble(40, normals[i].x));
    append(QeResBuf::newDouble(41, normals[i].y));
    append(QeResBuf::newDouble(42, normals[i].z));
  });
  write(kColorsKey, vertexColors.size(), [&](std::size_t i, auto& append) {
    const QeEntityColor c(vertexColors[i]);
    append(QeResBuf::newInt16(70, c.red()));
    append(QeResBuf::newInt16(71, c.green()));
    append(QeResBuf::newInt16(72, c.blue()));
  });
}

void QeDbSubDMeshImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isErasedOrNull()) return;
  QeDbObjectPtr opened;
  if (dictionaryId.openObject(opened, QeDb::kForRead) != 0) return;
  QeDbDictionaryPtr dictionary = QeDbDictionary::cast(opened.get());
  if (!dictionary) return;
  // Each array is filled from its record alone, and kept only when it has
  // one element per vertex.
  const auto read = [&](const char16_t* key, int first, auto& array, auto make) {
    // A missing record leaves the array empty and is no finding, since the data is optional.
    array.clear();
    const QeDbObjectId id = dictionary->getIdAt(QeString(key));
    QeDbObjectPtr entry;
    if (id.isErasedOrNull() || id.openObject(entry, QeDb::kForRead) != 0) return;
    QeDbXrecordPtr xrecord = QeDbXrecord::cast(entry.get());
    if (!xrecord) return;
    QeResBufPtr chain = xrecord->rbChain();
    for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr()) {
      // Skips groups until one with the first code starts a triple.
      if (rb->restype() != first) continue;
      const QeResBuf* second = rb->nextPtr();
      const QeResBuf* third = second ? second->nextPtr() : nullptr;
      // An incomplete or misordered triple ends the reading; the count test below then judges what
      // was gathered.
      if (!third || second->restype() != first + 1 || third->restype() != first + 2) break;
      array.push_back(make(rb, second, third));
      // Moves to the end of the triple, so the loop's own step lands on the next one.
      rb = third;
    }
    // The vertices must be loaded by now. For 8 vertices, 7 complete triples are not enough: the
    // whole array goes, because an element belongs to its vertex by position.
    if (array.size() != vertices.size()) {
      array.clear();
      ++findings.vertexData;
    }
  };
  read(kTexCoordsKey, 43, texCoords, [](const QeResBuf* u, const QeResBuf* v, const QeResBuf* w) {
    return std::array<double, 3>{u->getDouble(), v->getDouble(), w->getDouble()};
  });
  read(kNormalsKey, 40, normals, [](const QeResBuf* x, const QeResBuf* y, const QeResBuf* z) {
    return QeGeVector3d(x->getDouble(), y->getDouble(), z->getDouble());
  });
  read(kColorsKey, 70, vertexColors, [](const QeResBuf* r, const QeResBuf* g, const QeResBuf* b) {
    QeEntityColor c;
    c.setRgb(static_cast<std::uint8_t>(r->getInt16()), static_cast<std::uint8_t>(g->getInt16()),
             static_cast<std::uint8_t>(b->getInt16()));
    // Kept as one packed number, which saving takes apart again through QeEntityColor.
    return c.rawColor();
  });
}

// ---------------------------------------------------------------------------
// The entity.

QeDbSubDMesh::QeDbSubDMesh(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbSubDMesh::~QeDbSubDMesh() = default;

QeSmartPtr<QeDbSubDMesh> QeDbSubDMesh::createObject() { return qedbCreateObject<QeDbSubDMesh>(); }

std::uint8_t QeDbSubDMesh::subDLevel() const {
  checkOpenForRead();
  return meshImpl()->level;
}

// Stored as given. A level above kMaxLevel makes explodeImpl() refuse and is lowered by audit().
void QeDbSubDMesh::setSubDLevel(std::uint8_t level) {
  checkOpenForWrite();
  meshImpl()->level = level;
}

void QeDbSubDMesh::setMesh(const std::vector<QeGePoint3d>& vertices, const std::vector<std::int32_t>& faces) {
  checkOpenForWrite();
  QeDbSubDMeshImpl* m = meshImpl();
  // The level is the one setting that survives new geometry; creases, overrides, blend crease and
  // per-vertex data belong to the old mesh and go with reset().
  const std::uint8_t level = m->level;
  m->reset();
  m->level = level;
  m->vertices = vertices;
  m->faces = faces;
  m->deriveEdges();
  // Faulty indexes are not refused but noted in the findings for a later audit.
  m->check();
}

// The edge is a position among the pairs: edge 2 joins the vertices at places 4 and 5 of the edge
// list. The order is that of the file, or of deriveEdges() after setMesh().
int QeDbSubDMesh::setCrease(int edge, double crease) {
  checkOpenForWrite();
  QeDbSubDMeshImpl* m = meshImpl();
  if (edge < 0 || static_cast<std::size_t>(edge) >= m->creases.size()) return eQeInvalidIndex;
  m->creases[static_cast<std::size_t>(edge)] = crease;
  return 0;
}

int QeDbSubDMesh::numFaces(std::int32_t& count) const {
  checkOpenForRead();
  // A mesh without vertices has no answer, and the caller's count is left alone.
  if (meshImpl()->vertices.empty()) return eQeInvalidContext;
  count = meshImpl()->faceCount();
  return 0;
}

// Adds up the corner counts, so a shared vertex counts once per face: two triangles give 6 even
// when they have 4 vertices between them.
int QeDbSubDMesh::numFaceVertices(std::int32_t& count) const {
  checkOpenForRead();
  const QeDbSubDMeshImpl* m = meshImpl();
  if (m->vertices.empty()) return eQeInvalidContext;
  count = 0;
  for (std::size_t i = 0; i < m->faces.size(); i += static_cast<std::size_t>(std::max(m->faces[i], 0)) + 1)
    count += std::max(m->faces[i], 0);
  return 0;
}

int QeDbSubDMesh::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbSubDMeshImpl* m = meshImpl();
  if (m->vertices.empty()) return eQeInvalidContext;
  // Faces and edges refer to vertices by index, so moving the points takes them along.
  for (QeGePoint3d& v : m->vertices) v.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

int QeDbSubDMesh::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  const QeDbSubDMeshImpl* m = meshImpl();
  if (m->vertices.empty()) return eQeInvalidContext;
  // The caller's box is replaced, not extended. It spans the stored vertices, whatever the
  // subdivision level.
  extents = QeGeExtents3d();
  for (const QeGePoint3d& v : m->vertices) extents.addPoint(v);
  return 0;
}

// Packs type and index into one number: type 1 with index 2 gives 1 + 8 * 2 = 17, the same form
// the face overrides use. The marker is added to the caller's list, which is not cleared.
int QeDbSubDMesh::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path,
                                            std::vector<std::int32_t>& markers) const {
  if (path.subentType < 1 || path.subentType > 3) return eQeWrongSubentityType;
  markers.push_back(path.subentType + 8 * path.subentIndex);
  return 0;
}

int QeDbSubDMesh::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                            std::vector<QeDbFullSubentPath>& paths,
                                            const std::vector<QeDbObjectId>*) const {
  // Undoes the packing: marker 17 asked for as type 1 leaves 16, thus index 2, while 18 leaves 17
  // and is refused as another type. The difference is taken in 64 bits so that it cannot overflow.
  const std::int64_t offset = static_cast<std::int64_t>(marker) - type;
  if (type < 1 || type > 3 || offset % 8 != 0) return eQeWrongSubentityType;
  paths.push_back(QeDbFullSubentPath{{objectId()}, type, static_cast<std::int32_t>(offset / 8)});
  return 0;
}

int QeDbSubDMesh::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  const QeDbSubDMeshImpl* m = meshImpl();
  // Past the last level the mesh draws nothing, so nothing explodes.
  if (m->vertices.empty() || m->level > kMaxLevel) return eQeCannotExplodeEntity;
  QeDbSubDResult drawn;
  try {
    // Works on the mesh as drawn at its level. Data that cannot be subdivided throws, and that
    // becomes the return code of a failed explode.
    drawn = qedbSubdivide(m->vertices, m->faces, m->edges, m->creases, m->level);
  } catch (const QeError&) {
    return eQeCannotExplodeEntity;
  }
  // Face records index their vertices in 16 bits and hold up to four
  // corners: a larger face becomes a fan whose inner edges are hidden.
  if (drawn.vertices.size() >= 0x7FFF) return eQeCannotExplodeEntity;
  // A temporary carrier: it is filled with the drawn faces and exploded in its turn, and the
  // caller gets the resulting entities.
  QeDbPolyFaceMeshPtr mesh = QeDbPolyFaceMesh::createObject();
  mesh->setPropertiesFrom(this);
  for (const QeGePoint3d& v : drawn.vertices) {
    QeSmartPtr<QeDbPolyFaceMeshVertex> vertex = QeDbPolyFaceMeshVertex::createObject();
    vertex->setPosition(v);
    mesh->appendVertex(vertex.get());
  }
  // Turns indexes from 0 into the record's vertex numbers from 1, with 0 for a missing fourth
  // corner, passed as -1. The vertex limit checked above keeps index + 1 within 16 signed bits.
  const auto addRecord = [&](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, bool hideFirst,
                             bool hideLast) {
    QeSmartPtr<QeDbFaceRecord> record = QeDbFaceRecord::createObject();
    record->setPropertiesFrom(this);
    const std::int32_t corners[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k)
      record->setVertexAt(k, corners[k] < 0 ? 0 : static_cast<std::int16_t>(corners[k] + 1));
    if (hideFirst) record->makeEdgeInvisibleAt(0);
    // The edge back to the first corner is number 2 in a triangle and number 3 in a quadrilateral.
    if (hideLast) record->makeEdgeInvisibleAt(d < 0 ? 2 : 3);
    mesh->appendFaceRecord(record.get());
  };
  for (std::size_t i = 0; i < drawn.faces.size();) {
    const std::int32_t n = drawn.faces[i];
    const std::int32_t* v = &drawn.faces[i + 1];
    if (n == 3 || n == 4) {
      addRecord(v[0], v[1], v[2], n == 4 ? v[3] : -1, false, false);
    } else {
      // The fan around the first corner. A pentagon gives 0-1-2 with its last edge hidden, 0-2-3
      // with first and last hidden, and 0-3-4 with its first hidden, so the outline alone stays
      // visible. Faces of fewer than 3 corners yield no record.
      for (std::int32_t k = 1; k + 1 < n; ++k) addRecord(v[0], v[k], v[k + 1], -1, k > 1, k + 2 < n);
    }
    i += static_cast<std::size_t>(n) + 1;
  }
  return mesh->explodeGeometry(entities);
}

QeDbObjectPtr QeDbSubDMesh::replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const {
  return qedbAnonymousBlockForRelease12(this, version, standInId, exchangeXData);
}

// Works from the findings of the last check. The repairs run in order of dependence: faces first,
// then the edges derived from them, then the overrides measured against the faces that are left.
void QeDbSubDMesh::audit(QeAuditInfo* info) {
  QeDbEntity::audit(info);
  if (!info) return;
  QeDbSubDMeshImpl* m = meshImpl();
  const bool fixing = info->isFixing();
  const auto report = [&](const char16_t* value, const char16_t* validation, const char16_t* fix) {
    info->printErrorForObject(this, QeString(value), QeString(validation), QeString(fix));
    info->addErrorsFound(1);
    // An error counts as fixed only when the audit may change the drawing; otherwise it is just
    // reported.
    if (fixing) info->addErrorsFixed(1);
  };
  if (m->level > kMaxLevel) {
    report(u"Subdivision level", u"0 - 4", u"4");
    if (fixing) m->level = kMaxLevel;
  }
  if (m->findings.faceList) {
    report(u"Face list", u"Invalid", u"Faces dropped");
    if (fixing) m->faces = m->soundFaces();
  }
  if (m->findings.edges) {
    report(u"Edges", u"Invalid", u"Derived from the faces");
    if (fixing) {
      // Needed because deriveEdges() keeps a filled list. The new edges start with creases of 0.
      m->edges.clear();
      m->creases.clear();
      m->deriveEdges();
    }
  }
  if (m->findings.badOverrides > 0 || m->findings.droppedProperties > 0) {
    // Properties of unknown type were already left out while reading, so for them there is nothing
    // more to erase.
    report(u"Face overrides", u"Invalid", u"Removed");
    if (fixing) {
      const int count = m->faceCount();
      std::erase_if(m->overrides, [&](const QeDbSubDMeshOverride& o) {
        return o.marker < 1 || (o.marker - 1) % 8 != 0 || (o.marker - 1) / 8 >= count;
      });
    }
  }
  // Rejected arrays were emptied when they were restored, so a message is all that remains to do.
  if (m->findings.vertexData > 0) report(u"Vertex data", u"Invalid", u"Ignored");
  if (fixing) {
    // Brings the findings in line with the repaired lists. The two reading counters are not
    // recomputed by check() and are set back by hand, so that another audit does not report them
    // again.
    m->check();
    m->findings.droppedProperties = 0;
    m->findings.vertexData = 0;
  }
}

void QeDbSubDMesh::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(subdFields().dwg(), this, filer);
}

void QeDbSubDMesh::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(subdFields().dwg(), this, filer);
}

// A group out of sequence fails the read with what was read kept.
int QeDbSubDMesh::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  try {
    // Both a false result and a thrown sequence error reach the caller as the same code.
    if (!qedbFieldsReadDxf(subdFields().dxf(), this, filer)) return eQeBadDxfSequence;
  } catch (const QeError& error) {
    // Errors of another kind are not a matter of group order and travel on to the caller.
    if (error.code() != eQeBadDxfSequence) throw;
    // The finishing step that shrinks the lists after a complete read is not reached on this path,
    // so it is done here for what was read.
    shrinkLists(meshImpl());
    return eQeBadDxfSequence;
  }
  return 0;
}

const QeDbFieldStepList& QeDbSubDMesh::dxfFieldList() { return subdFields().dxf(); }

void QeDbSubDMesh::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(subdFields().dxf(), this, filer);
}

// The class descriptor tells whether the class is registered, so a repeated call does nothing. It
// must exist before the extension can be attached to it.
void qedbSubDMeshInitClass() {
  if (QeDbSubDMesh::desc()) return;
  QeDbSubDMesh::rxInit();
  qedbEntityGrDataAttach(QeDbSubDMesh::desc());
}

// The reverse order of the registration: the extension is detached while the descriptor still
// exists.
void qedbSubDMeshUninitClass() {
  if (!QeDbSubDMesh::desc()) return;
  qedbEntityGrDataDetach(QeDbSubDMesh::desc());
  QeDbSubDMesh::rxUninit();
}
