// Writer and reader of the stored graphics format.

#include "database/entities/QeGrData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiCurveSampling.h"
#include "kernel/QeAnsiString.h"

namespace {
// Writer and reader share this value: putString and textStyled narrow text with it, and
// FieldReader::string widens text with it. Changing it on one side alone would garble the records
// that hold narrow strings.
constexpr int kDrawingCodePage = 30;

// The vertex count of a shell loop (negative for a hole), widened so that
// the smallest int has a size too.
std::int64_t qeGrShellLoopSize(std::int32_t entry) {
  // The cast comes before the minus sign because negating the smallest int32 would overflow:
  // -2147483648 gives 2147483648 here. Callers compare the result with the entries left in the
  // face list before narrowing it again, so such a value is turned away. An entry of 0 is a loop
  // without vertices.
  return entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
}

// The drawing's plot-style-name dictionary, open for read, or null.
QeDbObjectPtr openPlotStyleNames(QeDbDatabase* db, QeDbDictionaryImpl*& impl) {
  // The caller gets a bare pointer into the opened object, so it must hold the returned smart
  // pointer for as long as it uses impl. On every failure impl is null, and that is what the
  // callers test.
  impl = nullptr;
  if (!db) return QeDbObjectPtr();
  const QeDbObjectId dictionaryId = db->plotStyleNameDictionaryId(false);
  QeDbObjectPtr opened;
  if (dictionaryId.isNull() || dictionaryId.openObject(opened, QeDb::kForRead, false) != 0 || !opened)
    return QeDbObjectPtr();
  impl = dynamic_cast<QeDbDictionaryImpl*>(opened->impl());
  return impl ? opened : QeDbObjectPtr();
}

// A plot style's place in the dictionary in storage order; 0 when it is
// not there or there is no dictionary.
std::int32_t plotStyleIndexOf(QeDbDatabase* db, const QeDbObjectId& id) {
  if (id.isNull()) return 0;
  QeDbDictionaryImpl* impl = nullptr;
  const QeDbObjectPtr opened = openPlotStyleNames(db, impl);
  if (!impl) return 0;
  const std::vector<QeDbDictItem>& items = impl->items();
  // The position goes into the record instead of the id, and plotStyleAt turns it back into an id
  // on replay. The order of the items is therefore part of what a stored blob relies on.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) return static_cast<std::int32_t>(i);
  return 0;
}
}  // namespace

QeGrDataSaver::QeGrDataSaver(int version) : m_version(version) {
  m_data.reserve(2048);
  m_data.resize(8, 0);  // room for the header
  // Whatever asks this draw for its context gets the saver's own one. It has no database until
  // attach is called, and until then layer and linetype indexes come out as -1.
  setContext(&m_dbContext);
  setRegenType(kQeGiSaveWorldDrawForProxy);
  takeCurrentTraitsAsWritten();
}

// Table indexes need the database, and the version picks the record kinds and the width of
// strings, so this belongs before the first primitive. Records already in the buffer stay as they
// are. The traits are taken over last because their indexes must be looked up in the new database.
void QeGrDataSaver::attach(QeDbDatabase* database, int version) {
  m_dbContext.setDatabase(database);
  m_version = version;
  takeCurrentTraitsAsWritten();
}

// A reader starts from the traits of the entity it draws for, so only
// what changes from here on needs a record.
void QeGrDataSaver::takeCurrentTraitsAsWritten() {
  // One less than the current count can never equal it, which forces syncTraits past its early
  // return even when no setter has run since the last look. At generation 0 the unsigned
  // subtraction wraps round and still differs.
  m_syncedGeneration = m_traits.generation - 1;
  syncTraits();
  m_written = m_current;
}

// Gives the position of a record in its symbol table, which is how layers and linetypes are
// stored. A null id, a table that does not open or a table of another kind gives -1, and
// writeTraits writes no record for a negative index.
std::int32_t QeGrDataSaver::tableIndex(const QeDbObjectId& tableId, const QeDbObjectId& id) const {
  if (id.isNull() || tableId.isNull()) return -1;
  QeDbObjectPtr table;
  if (tableId.openObject(table, QeDb::kForRead, false) != 0 || !table) return -1;
  auto* impl = dynamic_cast<QeDbSymbolTableImpl*>(table->impl());
  return impl ? impl->indexOfId(id) : -1;
}

// The traits set through the draw become the traits to write.
void QeGrDataSaver::syncTraits() {
  // Looking up indexes opens tables and the plot-style dictionary, so it is done once per
  // generation of the traits and not once per primitive. A setter that does not count a generation
  // would go unnoticed here.
  if (m_syncedGeneration == m_traits.generation) return;
  m_syncedGeneration = m_traits.generation;
  const QeGiTraitsData& d = m_traits.data;
  QeDbDatabase* db = m_dbContext.database();
  m_current.color = d.color;
  m_current.layerIndex = db ? tableIndex(db->layerTableId(), d.layer) : -1;
  m_current.linetypeIndex = db ? tableIndex(db->linetypeTableId(), d.linetype) : -1;
  m_current.fillType = d.fillType;
  m_current.lineWeight = d.lineWeight;
  m_current.linetypeScale = d.linetypeScale;
  m_current.thickness = d.thickness;
  m_current.plotStyleType = d.plotStyleType;
  m_current.plotStyleIndex = plotStyleIndexOf(db, d.plotStyleId);
  m_current.materialHandle = d.material.isNull() ? 0 : d.material.handle().value();
  m_current.hasMapper = d.hasMapper;
  // Without a mapper the old mapper fields stay in m_current. That does no harm, since writeTraits
  // compares them only while hasMapper is set.
  if (d.hasMapper) {
    m_current.mapperProjection = d.mapper.projection;
    m_current.mapperUTiling = d.mapper.uTiling;
    m_current.mapperAutoTransform = d.mapper.autoTransform;
    m_current.mapperTransform = d.mapper.transform;
  }
}

// Numbers are taken apart by shifts, lowest byte first, so the stored form does not depend on the
// byte order of the machine. For example 258 becomes 02 01 00 00. The readers below put them
// together the same way.
void QeGrDataSaver::putInt32(std::int32_t v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void QeGrDataSaver::putInt16(std::int16_t v) {
  const std::uint16_t u = static_cast<std::uint16_t>(v);
  m_data.push_back(static_cast<std::uint8_t>(u));
  m_data.push_back(static_cast<std::uint8_t>(u >> 8));
}

void QeGrDataSaver::putDouble(double v) {
  std::uint64_t u = 0;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) m_data.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void QeGrDataSaver::putPoint(const QeGePoint3d& p) {
  putDouble(p.x);
  putDouble(p.y);
  putDouble(p.z);
}

void QeGrDataSaver::putVector(const QeGeVector3d& v) {
  putDouble(v.x);
  putDouble(v.y);
  putDouble(v.z);
}

// Versions after kAC1018 get two bytes per character, older ones get narrow text in the drawing
// code page. The terminator is part of the padding: 3 bytes of text take 1 zero, while 4 bytes
// take 4 more, because a full group of four still needs an end. FieldReader::string skips by the
// same rule.
void QeGrDataSaver::putString(const QeString& s) {
  std::size_t n = 0;
  if (m_version > QeDbVersion::kAC1018) {
    for (int i = 0; i < s.length(); ++i) {
      const char16_t c = s[i];
      m_data.push_back(static_cast<std::uint8_t>(c));
      m_data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    n = static_cast<std::size_t>(s.length()) * 2;
  } else {
    const QeAnsiString narrow(s, kDrawingCodePage);
    const std::string_view bytes = narrow.view();
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    n = bytes.size();
  }
  // At least one zero byte, ending on a multiple of four.
  for (std::size_t pad = 4 - (n % 4); pad > 0; --pad) m_data.push_back(0);
}

// Opens a record with a size of 0 that end() fills in, followed by its type. There is one
// m_recordStart, so records cannot nest: anything that writes records of its own, such as
// writeTraits, has to run before begin.
void QeGrDataSaver::begin(std::int32_t type) {
  m_recordStart = m_data.size();
  putInt32(0);
  putInt32(type);
}

void QeGrDataSaver::end() {
  // The size counts the 8 bytes of size and type as well, so a record without fields, such as a
  // pop, has size 8. Readers step from record to record by this number and by nothing else.
  const std::uint32_t size = static_cast<std::uint32_t>(m_data.size() - m_recordStart);
  for (int i = 0; i < 4; ++i) m_data[m_recordStart + i] = static_cast<std::uint8_t>(size >> (8 * i));
  ++m_count;
}

// Writes a record for each trait whose value differs from the one last written. Each drawing
// primitive calls it before its own record. It compares values, not generations, so a colour set
// to red, then blue, then red again between two primitives writes nothing.
void QeGrDataSaver::writeTraits() {
  syncTraits();
  const QeGrTraits& c = m_current;
  const QeGrTraits& w = m_written;
  // Maps a colour to the index the older colour record holds: 256 for by layer, 0 for by block,
  // 257 for none, otherwise the palette index the colour reports.
  auto paletteIndex = [](const QeEntityColor& color) -> std::int32_t {
    switch (color.colorMethod()) {
      case QeEntityColor::kByLayer:
        return 256;
      case QeEntityColor::kByBlock:
        return 0;
      case QeEntityColor::kNone:
        return 257;
      default:
        return color.paletteIndex();
    }
  };
  if (paletteIndex(c.color) != paletteIndex(w.color)) {
    begin(QeGrRecord::kColor);
    putInt32(paletteIndex(c.color) & 0xFFFF);
    end();
  }
  // The full colour follows the index record because replay applies records in order and both set
  // the colour, so the more exact one has the last word. Two colours with the same palette index
  // but different raw values write this record alone.
  if (c.color.rawColor() != w.color.rawColor()) {
    begin(QeGrRecord::kTrueColor);
    putInt32(static_cast<std::int32_t>(c.color.rawColor()));
    end();
  }
  // Negative indexes stand for layers not found in the table, and bit 0x8000 is kept free, so
  // either kind is left out. The linetype below follows the same rule, and there replay strips
  // that bit as a flag.
  if (c.layerIndex >= 0 && !(c.layerIndex & 0x8000) && c.layerIndex != w.layerIndex) {
    begin(QeGrRecord::kLayer);
    putInt32(c.layerIndex);
    end();
  }
  if (c.linetypeIndex >= 0 && !(c.linetypeIndex & 0x8000) && c.linetypeIndex != w.linetypeIndex) {
    begin(QeGrRecord::kLinetype);
    putInt32(c.linetypeIndex);
    end();
  }
  if (c.fillType != w.fillType) {
    begin(QeGrRecord::kFillType);
    putInt32(c.fillType);
    end();
  }
  if (c.lineWeight != w.lineWeight) {
    begin(QeGrRecord::kLineWeight);
    putInt32(c.lineWeight);
    end();
  }
  if (c.linetypeScale != w.linetypeScale) {
    begin(QeGrRecord::kLinetypeScale);
    putDouble(c.linetypeScale);
    end();
  }
  if (c.thickness != w.thickness) {
    begin(QeGrRecord::kThickness);
    putDouble(c.thickness);
    end();
  }
  if (c.plotStyleType != w.plotStyleType || c.plotStyleIndex != w.plotStyleIndex) {
    begin(QeGrRecord::kPlotStyleName);
    putInt32(c.plotStyleType);
    putInt32(c.plotStyleIndex);
    end();
  }
  if (c.materialHandle != w.materialHandle) {
    // This is the one number stored in the opposite order to putInt32. Handle 0x1A2 goes out as
    // six zero bytes, then 01 and A2, and the kMaterial case of qeGrDataDraw turns the bytes round
    // again.
    begin(QeGrRecord::kMaterial);
    // Handles go most significant byte first.
    for (int i = 7; i >= 0; --i) m_data.push_back(static_cast<std::uint8_t>(c.materialHandle >> (8 * i)));
    end();
  }
  // The mapper's fields count only while there is a mapper. Gaining or losing one is a change in
  // itself, whatever the fields hold.
  const bool mapperChanged = c.hasMapper != w.hasMapper ||
                             (c.hasMapper && (c.mapperProjection != w.mapperProjection ||
                                              c.mapperUTiling != w.mapperUTiling ||
                                              c.mapperAutoTransform != w.mapperAutoTransform ||
                                              c.mapperTransform != w.mapperTransform));
  if (mapperChanged) {
    begin(QeGrRecord::kMapper);
    putInt32(0);
    putInt32(0);
    // Losing the mapper is written as a record too, with 1 for each setting and a
    // default-constructed matrix, since the format used here has no separate record for taking a
    // mapper away. Only the U tiling is stored; replay uses it for both directions.
    putInt32(c.hasMapper ? c.mapperProjection : 1);
    putInt32(c.hasMapper ? c.mapperUTiling : 1);
    putInt32(c.hasMapper ? c.mapperAutoTransform : 1);
    putInt32(0);
    const QeGeMatrix3d m = c.hasMapper ? c.mapperTransform : QeGeMatrix3d();
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) putDouble(m.entry[r][k]);
    end();
  }
  // From here on the reader is taken to hold these traits, so the next primitive is compared with
  // them.
  m_written = c;
}

void QeGrDataSaver::selectionMarker(std::int32_t marker) {
  begin(QeGrRecord::kSelectionMarker);
  putInt32(marker);
  end();
}

// Extents carry no traits, so unlike the primitives this does not call writeTraits. The corners
// are written as given; QeGrDataTransformer::extents maps them before it calls this.
void QeGrDataSaver::extents(const QeGePoint3d& minPoint, const QeGePoint3d& maxPoint) {
  begin(QeGrRecord::kExtents);
  putPoint(minPoint);
  putPoint(maxPoint);
  end();
}

void QeGrDataSaver::setExtents(const QeGePoint3d* corners) {
  if (corners) extents(corners[0], corners[1]);
}

// Centre, radius and normal go out unmapped, because QeGrDataTransformer::circle has already
// mapped them when it calls this. Mapping them here as well would apply the matrix twice.
// circularArc follows the same rule.
void QeGrDataSaver::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  writeTraits();
  begin(QeGrRecord::kCircle);
  putPoint(center);
  putDouble(radius);
  putVector(normal);
  end();
}

// Points alone define this circle, so it goes through the mapPoint hook and needs no override that
// works out a new radius or normal.
void QeGrDataSaver::circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  writeTraits();
  begin(QeGrRecord::kCircle3P);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  putPoint(mapPoint(c));
  end();
}

void QeGrDataSaver::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  writeTraits();
  begin(QeGrRecord::kCircularArc);
  putPoint(center);
  putDouble(radius);
  putVector(normal);
  putVector(startVector);
  putDouble(sweep);
  putInt32(arcType);
  end();
}

void QeGrDataSaver::circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                  std::int32_t arcType) {
  writeTraits();
  begin(QeGrRecord::kCircularArc3P);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  putPoint(mapPoint(c));
  putInt32(arcType);
  end();
}

void QeGrDataSaver::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                             std::int32_t) {
  if (count < 0 || (count > 0 && !points)) return;
  writeTraits();
  // Versions up to kAC1014 get the plain record and the normal is dropped. The subentity marker,
  // the unnamed last parameter, is not stored for any version.
  const bool withNormal = normal && m_version > QeDbVersion::kAC1014;
  begin(withNormal ? QeGrRecord::kPolylineWithNormal : QeGrRecord::kPolyline);
  putInt32(count);
  for (std::int32_t i = 0; i < count; ++i) putPoint(mapPoint(points[i]));
  if (withNormal) putVector(mapVector(*normal));
  end();
}

void QeGrDataSaver::polygon(std::int32_t count, const QeGePoint3d* points) {
  if (count < 0 || (count > 0 && !points)) return;
  writeTraits();
  begin(QeGrRecord::kPolygon);
  putInt32(count);
  for (std::int32_t i = 0; i < count; ++i) putPoint(mapPoint(points[i]));
  end();
}

// Ellipses have no record of their own. The sampler draws the curve back into this same object as
// simpler primitives, so traits and mapping are handled where those are written. nurbs works the
// same way.
void QeGrDataSaver::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) {
  qegiSampleEllipArc(*this, arc, endPoints, arcType);
}

void QeGrDataSaver::nurbs(const QeGeNurbCurve3d& curve) { qegiSampleNurbs(*this, curve); }

// The edge, face and vertex blocks of meshes and shells; int16 lists are
// padded to an even count.
void QeGrDataSaver::putPrimitiveData(std::int32_t edges, std::int32_t faces, std::int32_t vertices,
                                     const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                     const QeGiVertexData* vertexData) {
  // The padding keeps the 4-byte step of the fields that follow: 5 colours take 10 bytes and 2
  // zeros, 6 take 12 and none. A layer or linetype that is not found is stored as -1.
  auto int16s = [&](std::int32_t n, auto value) {
    for (std::int32_t i = 0; i < n; ++i) putInt16(static_cast<std::int16_t>(value(i)));
    if (n % 2) putInt16(0);
  };
  QeDbDatabase* db = m_dbContext.database();
  auto layerIndex = [&](const QeDbObjectId& id) { return db ? tableIndex(db->layerTableId(), id) : -1; };
  auto linetypeIndex = [&](const QeDbObjectId& id) { return db ? tableIndex(db->linetypeTableId(), id) : -1; };
  {
    const QeGiEdgeData e = edgeData ? *edgeData : QeGiEdgeData();
    // The flags tell a reader which lists follow, and the lists have no counts of their own: their
    // lengths come from the edge, face and vertex numbers of the mesh or shell. The order of the
    // lists below is thus as much part of the format as the bits.
    std::int32_t flags = (e.colors ? 0x01 : 0) | (e.layers ? 0x02 : 0) | (e.linetypes ? 0x04 : 0) |
                         (e.selectionMarkers ? 0x20 : 0) | (e.visibility ? 0x40 : 0);
    putInt32(flags);
    if (e.colors) int16s(edges, [&](std::int32_t i) { return e.colors[i]; });
    if (e.layers) int16s(edges, [&](std::int32_t i) { return layerIndex(e.layers[i]); });
    if (e.linetypes) int16s(edges, [&](std::int32_t i) { return linetypeIndex(e.linetypes[i]); });
    if (e.selectionMarkers)
      for (std::int32_t i = 0; i < edges; ++i) putInt32(e.selectionMarkers[i]);
    if (e.visibility)
      for (std::int32_t i = 0; i < edges; ++i) putInt32(e.visibility[i]);
  }
  {
    // A missing block is written from default data, so its flags word is still present and a
    // reader finds the next block in its place. The same holds for edges and vertices.
    const QeGiFaceData f = faceData ? *faceData : QeGiFaceData();
    std::int32_t flags = (f.colors ? 0x01 : 0) | (f.layers ? 0x02 : 0) | (f.selectionMarkers ? 0x20 : 0) |
                         (f.normals ? 0x80 : 0) | (f.visibility ? 0x40 : 0);
    putInt32(flags);
    if (f.colors) int16s(faces, [&](std::int32_t i) { return f.colors[i]; });
    if (f.layers) int16s(faces, [&](std::int32_t i) { return layerIndex(f.layers[i]); });
    if (f.selectionMarkers)
      for (std::int32_t i = 0; i < faces; ++i) putInt32(f.selectionMarkers[i]);
    // Normals come before visibility although their bit, 0x80, is the higher one; the order of the
    // lists does not follow the order of the bits.
    if (f.normals)
      for (std::int32_t i = 0; i < faces; ++i) putVector(mapVector(f.normals[i]));
    if (f.visibility)
      for (std::int32_t i = 0; i < faces; ++i) putInt32(f.visibility[i]);
  }
  {
    const QeGiVertexData v = vertexData ? *vertexData : QeGiVertexData();
    std::int32_t flags = (v.normals ? 0x80 : 0) | (v.hasOrientation ? 0x400 : 0);
    putInt32(flags);
    if (v.normals)
      for (std::int32_t i = 0; i < vertices; ++i) putVector(mapVector(v.normals[i]));
    if (v.hasOrientation) putInt32(v.orientation);
  }
}

void QeGrDataSaver::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                         const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                         const QeGiVertexData* vertexData) {
  // Checked before writeTraits and begin, so a mesh that is turned away leaves neither a trait
  // record nor half a record behind.
  if (rows < 1 || columns < 1 || !vertices) return;
  writeTraits();
  begin(QeGrRecord::kMesh);
  putInt32(rows);
  putInt32(columns);
  const std::int32_t n = rows * columns;
  for (std::int32_t i = 0; i < n; ++i) putPoint(mapPoint(vertices[i]));
  // Edges running between rows come first in the sum, then those along the rows. For 3 rows and 4
  // columns that is 4 * 2 + 3 * 3 = 17 edges, with 2 * 3 = 6 faces and 12 vertices.
  const std::int32_t edges = columns * (rows - 1) + rows * (columns - 1);
  const std::int32_t faces = (rows - 1) * (columns - 1);
  putPrimitiveData(edges, faces, n, edgeData, faceData, vertexData);
  end();
}

void QeGrDataSaver::shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                          const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                          const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  if (vertexCount < 0 || faceListSize < 0 || (vertexCount && !vertices) || (faceListSize && !faceList)) return;
  // Edges: the sum of the loops' vertex counts; faces: the number of loops.
  std::int32_t edges = 0;
  std::int32_t faces = 0;
  // Walks the list loop by loop, each a count followed by that many vertex indexes. The list 4 0 1
  // 2 3 -3 4 5 6 gives 7 edges and 2 faces: a hole adds its edges and counts as a face too. The
  // step is at least 1, so a count of 0 cannot stall the walk.
  for (std::int32_t at = 0; at < faceListSize;) {
    const std::int64_t n = qeGrShellLoopSize(faceList[at]);
    // Compared in 64 bits and before the narrowing casts below, which are sound only for a loop
    // that fits in the list. The walk comes ahead of writeTraits so that returning here writes
    // nothing.
    if (n > faceListSize - at - 1) return;  // a loop past the list: no shell
    edges += static_cast<std::int32_t>(n);
    ++faces;
    at += 1 + static_cast<std::int32_t>(n);
  }
  writeTraits();
  begin(QeGrRecord::kShell);
  putInt32(vertexCount);
  for (std::int32_t i = 0; i < vertexCount; ++i) putPoint(mapPoint(vertices[i]));
  putInt32(faceListSize);
  for (std::int32_t i = 0; i < faceListSize; ++i) putInt32(faceList[i]);
  putPrimitiveData(edges, faces, vertexCount, edgeData, faceData, vertexData);
  end();
}

void QeGrDataSaver::text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                         double height, double widthFactor, double oblique, const QeString& string) {
  writeTraits();
  // The type tells the reader the width of the string, so this test has to match the one in
  // putString, which decides by the same version.
  begin(m_version > QeDbVersion::kAC1018 ? QeGrRecord::kUnicodeText : QeGrRecord::kText);
  putPoint(mapPoint(position));
  putVector(mapVector(normal));
  putVector(mapVector(direction));
  putDouble(mapLength(height));
  putDouble(widthFactor);
  putDouble(oblique);
  putString(string);
  end();
}

void QeGrDataSaver::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                               const QeGeVector3d& direction, const QeString& string, std::int32_t length,
                               bool raw, const QeGiTextStyle& style) {
  writeTraits();
  const bool unicode = m_version > QeDbVersion::kAC1018;
  begin(unicode ? QeGrRecord::kUnicodeTextStyled : QeGrRecord::kTextStyled);
  putPoint(mapPoint(position));
  putVector(mapVector(normal));
  putVector(mapVector(direction));
  // A negative length means the whole string, and a length past the end is cut to it. Replay makes
  // use of this by passing -1.
  const QeString shown = length < 0 || length >= string.length() ? string : string.left(length);
  const std::size_t before = m_data.size();
  putString(shown);
  (void)before;
  // The length in bytes of the string as written (without padding).
  const std::int32_t bytes =
      unicode ? shown.length() * 2 : static_cast<std::int32_t>(QeAnsiString(shown, kDrawingCodePage).view().size());
  // The count leaves out the zeros putString added: two characters written as Unicode report 4,
  // although the field takes 8 bytes. In narrow form the text is converted again to count it,
  // since one character may take more than one byte.
  putInt32(bytes);
  putInt32(raw ? 1 : 0);
  putDouble(mapLength(style.textSize));
  putDouble(style.widthFactor);
  putDouble(style.obliquingAngle);
  putDouble(style.tracking);
  const std::uint16_t flags = style.styleFlags;
  // Each style bit takes a whole int32, in the order 0x80, 0x02, 0x04, 0x08, 0x10. The reader's
  // bits array lists them in the same order, and the two have to change together.
  putInt32((flags & 0x80) ? 1 : 0);
  putInt32((flags & 0x02) ? 1 : 0);
  putInt32((flags & 0x04) ? 1 : 0);
  putInt32((flags & 0x08) ? 1 : 0);
  putInt32((flags & 0x10) ? 1 : 0);
  if (unicode) {
    // The packed word is spread over four fields: bit 25, bit 24, the byte at bit 8 and the lowest
    // byte. For example 0x02000022 is written as 1, 0, 0 and 34, and replay packs the four into
    // the same word.
    const std::uint32_t d = style.packedDescription;
    putInt32((d >> 25) & 1);
    putInt32((d >> 24) & 1);
    putInt32(static_cast<std::int32_t>((d >> 8) & 0xFF));
    putInt32(static_cast<std::int32_t>(d & 0xFF));
    putString(style.typeface);
    putString(style.fileName);
  } else {
    // Without a reload pending, a TrueType style names its typeface.
    const bool useTypeface = !(flags & 0x20) && !style.typeface.isEmpty();
    // The older record has a single font field where the Unicode one has two, so one of the names
    // must be chosen. Replay puts whatever it finds there into fileName.
    putString(useTypeface ? style.typeface : style.fileName);
  }
  putString(style.bigFontFileName);
  end();
}

void QeGrDataSaver::pushClipBoundary(QeGiClipBoundary* boundary) {
  if (!boundary) return;
  begin(QeGrRecord::kPushClip);
  putVector(boundary->normal);
  putPoint(boundary->point);
  putInt32(static_cast<std::int32_t>(boundary->points.size()));
  for (const QeGePoint2d& p : boundary->points) {
    putDouble(p.x);
    putDouble(p.y);
  }
  // Each matrix goes row by row as 16 doubles, the clip space one first. The kPushClip case reads
  // the fields in exactly this order.
  for (const QeGeMatrix3d* m : {&boundary->xToClipSpace, &boundary->inverseBlockRefXForm})
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) putDouble(m->entry[r][k]);
  putInt32(boundary->clippingFront ? 1 : 0);
  putInt32(boundary->clippingBack ? 1 : 0);
  putDouble(boundary->frontClipZ);
  putDouble(boundary->backClipZ);
  putInt32(boundary->drawBoundary ? 1 : 0);
  end();
}

void QeGrDataSaver::popClipBoundary() {
  begin(QeGrRecord::kPopClip);
  end();
}

void QeGrDataSaver::xline(const QeGePoint3d& a, const QeGePoint3d& b) {
  writeTraits();
  begin(QeGrRecord::kXline);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  end();
}

void QeGrDataSaver::ray(const QeGePoint3d& a, const QeGePoint3d& b) {
  writeTraits();
  begin(QeGrRecord::kRay);
  putPoint(mapPoint(a));
  putPoint(mapPoint(b));
  end();
}

// A push is stored as a record and replayed as a push, so points written after it stay in the
// coordinates of the inner space. QeGrDataSaverR14 overrides this and writes no such record.
void QeGrDataSaver::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  begin(QeGrRecord::kPushModelTransform);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) putDouble(matrix.entry[r][k]);
  end();
}

void QeGrDataSaver::pushModelTransformNormal(const QeGeVector3d& normal) {
  begin(QeGrRecord::kPushModelTransformByNormal);
  putVector(normal);
  end();
}

void QeGrDataSaver::popModelTransform() {
  begin(QeGrRecord::kPopModelTransform);
  end();
}

namespace {

std::vector<std::uint8_t> polylineBits(const QeDbPolyline* polyline, int version) {
  // Writes the polyline's own DWG fields in the layout of the given version and returns the bytes.
  // mappedPolyline and drawStoredPolyline read with the same field list, so the version must be
  // the same on both sides.
  return qedbProxyDwgService()->writeBits(
      version, [polyline](QeDbDwgFiler* filer) { qedbFieldsWriteDwg(QeDbPolyline::dwgFieldList(), polyline, filer); });
}
}  // namespace

// Hands back the drawn polyline itself, without a copy. The const is cast away only to fit the
// pointer type; lwPolyline passes the result on as const, so nothing is changed through it.
QeSmartPtr<QeDbPolyline> QeGrDataSaver::mappedPolyline(const QeDbPolyline* polyline) const {
  return QeSmartPtr<QeDbPolyline>(const_cast<QeDbPolyline*>(polyline));
}

QeSmartPtr<QeDbPolyline> QeGrDataTransformer::mappedPolyline(const QeDbPolyline* polyline) const {
  // A copy moves; the entity drawn stays where it is.
  QeSmartPtr<QeDbPolyline> copy = QeDbPolyline::createObject();
  // The copy is made by writing the fields to bytes and reading them into a new polyline, using
  // the version the record will be written in.
  const std::vector<std::uint8_t> bits = polylineBits(polyline, m_version);
  QeSmartPtr<QeDbDwgFiler> filer = qedbProxyDwgService()->openBitReader(bits.data(), bits.size(), m_version);
  qedbFieldsReadDwg(QeDbPolyline::dwgFieldList(), copy.get(), filer.get());
  // A nonzero code is raised as an error, for lwPolyline to catch. It then returns false and the
  // polyline is drawn in pieces, which are mapped as they are written.
  if (const int rc = copy->transformBy(m_matrix)) throw QeError(rc);
  return copy;
}

bool QeGrDataSaver::lwPolyline(const QeDbEntity* entity) {
  const auto* polyline = dynamic_cast<const QeDbPolyline*>(entity);
  // False means that nothing was written and the caller has to draw the polyline by other means.
  // That goes for other entities and for versions up to kAC1015.
  if (!polyline || m_version <= QeDbVersion::kAC1015) return false;
  std::vector<std::uint8_t> bits;
  // The bytes are made before writeTraits and begin, so a failure leaves the buffer as it was and
  // the fallback starts cleanly.
  try {
    bits = polylineBits(mappedPolyline(polyline).get(), m_version);
  } catch (const QeError&) {
    // Without the bit writer (or a copy that cannot move) it goes in pieces.
    return false;
  }
  writeTraits();
  begin(QeGrRecord::kLwPolyline);
  // The byte count is needed because the 3 zero bytes after the data are part of the record, so
  // the record's size alone would not tell where the polyline ends.
  putInt32(static_cast<std::int32_t>(bits.size()));
  m_data.insert(m_data.end(), bits.begin(), bits.end());
  m_data.insert(m_data.end(), 3, 0);
  end();
  return true;
}

QeBinaryData QeGrDataSaver::blob() const {
  // The header is filled in on a copy, so recording can go on after a call and a later blob holds
  // more. The total includes the header itself: a saver without records gives 8 bytes, with size 8
  // and count 0.
  std::vector<std::uint8_t> copy = m_data;
  const std::uint32_t size = static_cast<std::uint32_t>(copy.size());
  for (int i = 0; i < 4; ++i) {
    copy[i] = static_cast<std::uint8_t>(size >> (8 * i));
    copy[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(m_count) >> (8 * i));
  }
  return QeBinaryData(copy.data(), copy.size());
}

void QeGrDataTransformer::extents(const QeGePoint3d& minPoint, const QeGePoint3d& maxPoint) {
  QeGeExtents3d box(minPoint, maxPoint);
  QeGeExtents3d mapped;
  // All eight corners are mapped, since a turned box can have its limits at any of them. Turn the
  // square from (0,0) to (1,1) by 45 degrees: its two given corners land on x = 0, while the other
  // two reach about -0.707 and 0.707. The bits of i choose the corner, so 5 takes max x, min y and
  // max z.
  for (int i = 0; i < 8; ++i)
    mapped.addPoint(m_matrix * QeGePoint3d((i & 1) ? maxPoint.x : minPoint.x, (i & 2) ? maxPoint.y : minPoint.y,
                                           (i & 4) ? maxPoint.z : minPoint.z));
  QeGrDataSaver::extents(mapped.minPoint(), mapped.maxPoint());
}

namespace {
QeGeVector3d unitOrSelf(QeGeVector3d v) {
  // A vector of no length is returned unchanged instead of being divided by zero.
  const double length = v.length();
  return length > 1e-300 ? v / length : v;
}
}  // namespace

// The arc as the matrix places it: centre and radius mapped, the axes
// mapped and made unit, and the normal turned over by a mirror so that the
// sweep keeps its sense.
void QeGrDataTransformer::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  // Under uneven scaling or shear a circle becomes an ellipse, which this record cannot hold. The
  // curve is handed on unmapped, because the primitives it is sampled into do their own mapping.
  if (!m_matrix.isUniScaledOrtho()) {
    ellipArc(QeGeEllipArc3d(QeGeCircArc3d(center, normal, radius)));
    return;
  }
  const QeGeVector3d n = unitOrSelf(m_matrix * normal);
  QeGrDataSaver::circle(m_matrix * center, radius * m_matrix.scale(), m_matrix.det() < 0.0 ? -n : n);
}

void QeGrDataTransformer::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                      const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  if (!m_matrix.isUniScaledOrtho()) {
    // A sweep clockwise about the normal is one anticlockwise about its opposite.
    const QeGeCircArc3d arc(center, sweep < 0.0 ? -normal : normal, startVector, radius, 0.0, std::fabs(sweep));
    ellipArc(QeGeEllipArc3d(arc), nullptr, arcType);
    return;
  }
  // Take an arc about Z from (1,0,0) through 90 degrees to (0,1,0) and mirror it in X. It now runs
  // from (-1,0,0) to (0,1,0), which is clockwise about Z but 90 degrees anticlockwise about -Z.
  // Turning the normal over therefore lets the sweep be written unchanged.
  const QeGeVector3d n = unitOrSelf(m_matrix * normal);
  QeGrDataSaver::circularArc(m_matrix * center, radius * m_matrix.scale(), m_matrix.det() < 0.0 ? -n : n,
                             unitOrSelf(m_matrix * startVector), sweep, arcType);
}

void QeGrDataSaverR14::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  // No record is written; the transform is folded into m_matrix, and the stack keeps the value to
  // go back to. Multiplying on the right applies the inner transform first: with a move by 10
  // outside and a scale of 2 inside, x = 1 becomes 2 and then 12.
  m_stack.push_back(m_matrix);
  m_matrix.postMultBy(matrix);
}

void QeGrDataSaverR14::pushModelTransformNormal(const QeGeVector3d& normal) {
  QeGeMatrix3d planeToWorld;
  planeToWorld.setToPlaneToWorld(normal);
  // Going through the matrix version keeps one push on the stack for each call, so
  // popModelTransform need not know which kind it undoes.
  pushModelTransformMatrix(planeToWorld);
}

void QeGrDataSaverR14::popModelTransform() {
  // A pop without a push is ignored, which keeps the matrix the saver started with.
  if (m_stack.empty()) return;
  m_matrix = m_stack.back();
  m_stack.pop_back();
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// A bare cursor for qeGrDataExtents. int32, real and point do not check bounds, so each call has
// to follow a has() that covers it. FieldReader below checks for itself.
class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  // The position is compared first, because m_size - m_pos would wrap to a huge number if a seek
  // had gone past the end.
  bool has(std::size_t n) const { return m_pos <= m_size && n <= m_size - m_pos; }
  std::int32_t int32() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(m_data[m_pos + i]) << (8 * i);
    m_pos += 4;
    return static_cast<std::int32_t>(u);
  }
  double real() {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t(m_data[m_pos + i]) << (8 * i);
    m_pos += 8;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  QeGePoint3d point() {
    const double x = real();
    const double y = real();
    const double z = real();
    return QeGePoint3d(x, y, z);
  }
  std::size_t pos() const { return m_pos; }
  void seek(std::size_t pos) { m_pos = pos; }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

}  // namespace

bool qeGrDataExtents(const std::uint8_t* data, std::size_t size, QeGeExtents3d& extents) {
  if (!data || size < 8) return false;
  Reader in(data, size);
  const std::int32_t total = in.int32();
  const std::int32_t count = in.int32();
  // The stored total may be smaller than the buffer, in which case the bytes after it are ignored.
  // It is tested against 8 before the cast, so a negative total cannot turn into a large size.
  if (total < 8 || static_cast<std::size_t>(total) > size || count < 0) return false;
  Reader r(data, static_cast<std::size_t>(total));
  r.seek(8);
  QeGeExtents3d found;
  bool any = false;
  bool explicitBox = false;
  auto add = [&](const QeGePoint3d& p) {
    found.addPoint(p);
    any = true;
  };
  for (std::int32_t i = 0; i < count; ++i) {
    if (!r.has(8)) return false;
    const std::size_t start = r.pos();
    const std::int32_t recordSize = r.int32();
    const std::int32_t type = r.int32();
    // A record cannot be shorter than its own head, which also makes each step move forward. Once
    // this holds, next lies inside the blob and the seek at the end of the loop is valid.
    if (recordSize < 8 || !r.has(static_cast<std::size_t>(recordSize) - 8)) return false;
    const std::size_t next = start + static_cast<std::size_t>(recordSize);
    auto points = [&](int n) {
      for (int k = 0; k < n && r.has(24); ++k) add(r.point());
    };
    switch (type) {
      case QeGrRecord::kExtents:
        if (r.has(48)) {
          QeGeExtents3d box;
          box.addPoint(r.point());
          box.addPoint(r.point());
          // The first stored box replaces whatever was gathered from primitives so far, and
          // primitives after it are skipped. Further boxes are joined to it, so stored extents
          // take precedence wherever they stand in the blob.
          if (!explicitBox) found = QeGeExtents3d();
          found.addExt(box);
          any = explicitBox = true;
        }
        break;
      case QeGrRecord::kCircle:
        // The 56 bytes are centre, radius and normal. The normal is not looked at: the radius is
        // added on all three axes, so a circle of radius 2 in the XY plane at the origin also
        // spans -2 to 2 in Z.
        if (!explicitBox && r.has(56)) {
          const QeGePoint3d c = r.point();
          const double radius = r.real();
          add(QeGePoint3d(c.x - radius, c.y - radius, c.z - radius));
          add(QeGePoint3d(c.x + radius, c.y + radius, c.z + radius));
        }
        break;
      case QeGrRecord::kCircularArc:
        // An arc counts as its full circle, so the fields after the radius, such as start vector
        // and sweep, are not needed.
        if (!explicitBox && r.has(32)) {
          const QeGePoint3d c = r.point();
          const double radius = r.real();
          add(QeGePoint3d(c.x - radius, c.y - radius, c.z - radius));
          add(QeGePoint3d(c.x + radius, c.y + radius, c.z + radius));
        }
        break;
      case QeGrRecord::kCircle3P:
      case QeGrRecord::kCircularArc3P:
        if (!explicitBox) points(3);
        break;
      case QeGrRecord::kPolyline:
      case QeGrRecord::kPolygon:
      case QeGrRecord::kPolylineWithNormal:
        if (!explicitBox && r.has(4)) {
          const std::int32_t n = r.int32();
          // The count has to fit in what is left of this record, not just of the blob, or
          // coordinates of the next record would be taken for points. The product is formed in 64
          // bits so that a large count cannot overflow.
          if (n < 0 || static_cast<std::int64_t>(n) * 24 > static_cast<std::int64_t>(next - r.pos())) return false;
          points(n);
        }
        break;
      case QeGrRecord::kText:
      case QeGrRecord::kUnicodeText:
      case QeGrRecord::kTextStyled:
      case QeGrRecord::kUnicodeTextStyled:
        // Text records begin with their position, and that single point is all they add; the
        // letters are not measured.
        if (!explicitBox) points(1);
        break;
      default:
        break;
    }
    // Goes to the next record by its stated size, however much of this one was read, so unknown
    // types and unread fields are passed over.
    r.seek(next);
  }
  // Without anything measurable the caller's extents are left untouched, as they are on each of
  // the earlier failures.
  if (!any) return false;
  extents = found;
  return true;
}

// ---------------------------------------------------------------------------
// Replay

namespace {

// A record's fields, bounded by the record's end.
class FieldReader {
public:
  FieldReader(const std::uint8_t* data, std::size_t begin, std::size_t end) : m_data(data), m_pos(begin), m_end(end) {}
  bool ok() const { return m_ok; }
  // Failure sticks: once a read has run past the end, later ones fail too and return zeros. A
  // caller can thus read all the fields of a record and test ok() once before drawing. The
  // position moves only after a successful check, so it stays within m_end.
  bool has(std::size_t n) { return m_ok && (m_ok = m_pos <= m_end && n <= m_end - m_pos); }
  std::int32_t int32() {
    if (!has(4)) return 0;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(m_data[m_pos + i]) << (8 * i);
    m_pos += 4;
    return static_cast<std::int32_t>(u);
  }
  // Zeros, subnormals, infinities and NaNs (exponent all 0 or all 1) read
  // as 0.0: nothing downstream is fed a value it cannot draw.
  double real() {
    if (!has(8)) return 0.0;
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t(m_data[m_pos + i]) << (8 * i);
    m_pos += 8;
    // The 11 exponent bits are tested on the integer, before a double is made of it. All zeros
    // means zero or a subnormal, all ones an infinity or a NaN. Such a value does not fail the
    // record.
    const std::uint64_t exponent = (u >> 52) & 0x7FF;
    if (exponent == 0 || exponent == 0x7FF) return 0.0;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  QeGePoint3d point() {
    // Separate statements fix the order of the reads. As arguments of one call they could be
    // evaluated in any order and mix up the coordinates.
    const double x = real();
    const double y = real();
    const double z = real();
    return QeGePoint3d(x, y, z);
  }
  QeGeVector3d vector() {
    const QeGePoint3d p = point();
    return QeGeVector3d(p.x, p.y, p.z);
  }
  QeGeMatrix3d matrix() {
    QeGeMatrix3d m;
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) m.entry[r][k] = real();
    return m;
  }
  // Up to the terminator, then on to the next multiple of four.
  QeString string(bool unicode) {
    const std::size_t start = m_pos;
    QeString out;
    if (unicode) {
      std::u16string text;
      while (has(2)) {
        const char16_t c = static_cast<char16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        if (c == 0) break;
        text.push_back(c);
      }
      out = QeString(std::u16string_view(text));
    } else {
      std::string text;
      while (has(1)) {
        const char c = static_cast<char>(m_data[m_pos++]);
        if (c == 0) break;
        text.push_back(c);
      }
      out = QeString(text.data(), static_cast<int>(text.size()), kDrawingCodePage);
    }
    // The terminator counts as used: 4 narrow characters use 5 bytes and are skipped to 8, which
    // matches the 4 zeros putString writes after them. A record that ends before its padding does
    // is marked as failed.
    const std::size_t used = m_pos - start;
    const std::size_t padded = (used + 3) / 4 * 4;
    if (has(padded - used)) m_pos = start + padded;
    return out;
  }
  // A count of items of `size` bytes that fits in the rest of the record.
  bool fits(std::int32_t count, std::size_t size) {
    // Called before anything is reserved or read, so a false count cannot ask for more than the
    // record holds. Unlike has(), it leaves m_ok alone, and the caller decides how serious the
    // mismatch is.
    return m_ok && count >= 0 && static_cast<std::uint64_t>(count) * size <= m_end - m_pos;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_pos;
  std::size_t m_end;
  bool m_ok = true;
};

QeDbObjectId idAtTableIndex(QeGiContext* context, bool layers, std::int32_t index) {
  QeDbDatabase* db = context ? context->database() : nullptr;
  // The reverse of QeGrDataSaver::tableIndex. A null id means that it could not be resolved, and
  // replay then keeps the layer or linetype it has.
  if (!db || index < 0) return QeDbObjectId();
  QeDbObjectPtr table;
  if ((layers ? db->layerTableId() : db->linetypeTableId()).openObject(table, QeDb::kForRead, false) != 0 || !table)
    return QeDbObjectId();
  auto* impl = dynamic_cast<QeDbSymbolTableImpl*>(table->impl());
  if (!impl) return QeDbObjectId();
  // An index the table does not have names no record.
  try {
    return impl->idAt(index);
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

// The plot-style name at a position of the dictionary in storage order;
// its default entry when out of range, null without a dictionary.
QeDbObjectId plotStyleAt(QeDbDatabase* db, std::int32_t position) {
  QeDbDictionaryImpl* impl = nullptr;
  const QeDbObjectPtr opened = openPlotStyleNames(db, impl);
  if (!impl) return QeDbObjectId();
  const std::vector<QeDbDictItem>& items = impl->items();
  // The reverse of plotStyleIndexOf. It holds only while the dictionary keeps the storage order it
  // had when the blob was written.
  if (position >= 0 && static_cast<std::size_t>(position) < items.size()) return items[static_cast<std::size_t>(position)].id;
  auto* withDefault = dynamic_cast<QeDbDictionaryWithDefault*>(opened.get());
  return withDefault ? withDefault->defaultId() : QeDbObjectId();
}

// A lightweight polyline stored as its own DWG fields draws itself.
void drawStoredPolyline(const std::uint8_t* bytes, std::size_t size, QeGiWorldDraw* worldDraw, int version) {
  QeSmartPtr<QeDbPolyline> polyline = QeDbPolyline::createObject();
  if (polyline.isNull()) throw QeError(eQeNotInitializedYet);
  QeSmartPtr<QeDbDwgFiler> filer = qedbProxyDwgService()->openBitReader(bytes, size, version);
  // The version must be the one the blob was saved with, since it decides the layout of these
  // fields.
  qedbFieldsReadDwg(QeDbPolyline::dwgFieldList(), polyline.get(), filer.get());
  // Recorded again (a proxy transformed), it stays one record.
  if (auto* saver = dynamic_cast<QeGrDataSaver*>(worldDraw); saver && saver->lwPolyline(polyline.get())) return;
  // Reached by draws that are not savers, and by a saver whose lwPolyline returned false; the
  // polyline then gives its geometry primitive by primitive.
  polyline->drawWorld(worldDraw);
}

}  // namespace

bool qeGrDataDraw(const std::uint8_t* data, std::size_t size, QeGiWorldDraw* worldDraw, int version) {
  if (!data || !worldDraw || size < 8) return false;
  FieldReader header(data, 0, size);
  const std::int32_t total = header.int32();
  const std::int32_t count = header.int32();
  if (total < 8 || static_cast<std::size_t>(total) > size || count < 0) return false;
  const std::size_t limit = static_cast<std::size_t>(total);
  QeGiWorldGeometry& geometry = worldDraw->geometry();
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  std::size_t at = 8;
  // Pushes made by this blob and not yet popped. The counters keep a stray pop from removing
  // something the caller pushed, and tell the end of the function how much to undo.
  int transforms = 0;
  int clips = 0;
  // The two flags end differently: sound turning false stops the replay, while refused lets it go
  // on and only shows in the return value.
  bool sound = true;
  bool refused = false;
  for (std::int32_t i = 0; i < count && sound; ++i) {
    if (at + 8 > limit) {
      sound = false;
      break;
    }
    FieldReader head(data, at, limit);
    const std::int32_t recordSize = head.int32();
    const std::int32_t type = head.int32();
    // Tested against the bytes left, which also keeps at from passing limit. The minimum of 8
    // makes sure the loop moves forward.
    if (recordSize < 8 || static_cast<std::size_t>(recordSize) > limit - at) {
      sound = false;
      break;
    }
    FieldReader r(data, at + 8, at + static_cast<std::size_t>(recordSize));
    // Advanced before the record is handled, so that a break or a caught error leaves the position
    // on the next record.
    at += static_cast<std::size_t>(recordSize);
    // A value the draw refuses (a colour index past the palette) costs that
    // record; the replay goes on with the next.
    try {
      switch (type) {
        case QeGrRecord::kExtents: {
          // A braced list is evaluated from left to right, so the minimum corner is read first, as
          // it was written.
          const QeGePoint3d box[2] = {r.point(), r.point()};
          if (r.ok()) geometry.setExtents(box);
          break;
        }
        case QeGrRecord::kCircle: {
          const QeGePoint3d c = r.point();
          const double radius = r.real();
          const QeGeVector3d n = r.vector();
          if (r.ok()) geometry.circle(c, radius, n);
          break;
        }
        case QeGrRecord::kCircle3P: {
          const QeGePoint3d a = r.point(), b = r.point(), c = r.point();
          if (r.ok()) geometry.circle3p(a, b, c);
          break;
        }
        case QeGrRecord::kCircularArc: {
          const QeGePoint3d c = r.point();
          const double radius = r.real();
          const QeGeVector3d n = r.vector();
          const QeGeVector3d start = r.vector();
          const double sweep = r.real();
          const std::int32_t arcType = r.int32();
          if (r.ok()) geometry.circularArc(c, radius, n, start, sweep, arcType);
          break;
        }
        case QeGrRecord::kCircularArc3P: {
          const QeGePoint3d a = r.point(), b = r.point(), c = r.point();
          const std::int32_t arcType = r.int32();
          if (r.ok()) geometry.circularArc3p(a, b, c, arcType);
          break;
        }
        case QeGrRecord::kPolyline:
        case QeGrRecord::kPolylineWithNormal:
        case QeGrRecord::kPolygon: {
          const std::int32_t n = r.int32();
          // A count that does not fit ends the replay. When the int32 itself could not be read,
          // fits() is false as well.
          if (!r.fits(n, 24)) {
            sound = false;
            break;
          }
          std::vector<QeGePoint3d> points;
          points.reserve(static_cast<std::size_t>(n));
          for (std::int32_t k = 0; k < n; ++k) points.push_back(r.point());
          if (type == QeGrRecord::kPolygon) {
            geometry.polygon(n, points.data());
          } else if (type == QeGrRecord::kPolylineWithNormal) {
            const QeGeVector3d normal = r.vector();
            if (r.ok()) geometry.polyline(n, points.data(), &normal);
          } else {
            geometry.polyline(n, points.data());
          }
          break;
        }
        case QeGrRecord::kMesh: {
          const std::int32_t rows = r.int32();
          const std::int32_t columns = r.int32();
          // Dividing tests the product without forming it: with 1000 columns at most 1048 rows
          // pass, so rows * columns stays within 1048576 and cannot overflow. A mesh that fails
          // here is skipped and the replay continues, unless its two counts could not even be
          // read.
          if (rows < 1 || columns < 1 || rows > (1 << 20) / columns || !r.fits(rows * columns, 24)) {
            sound = r.ok();
            break;
          }
          std::vector<QeGePoint3d> points;
          for (std::int32_t k = 0; k < rows * columns; ++k) points.push_back(r.point());
          // The edge, face and vertex blocks behind the points are left unread, and the mesh is
          // drawn without them. Shells are treated alike.
          geometry.mesh(rows, columns, points.data());
          break;
        }
        case QeGrRecord::kShell: {
          const std::int32_t n = r.int32();
          if (!r.fits(n, 24)) {
            sound = false;
            break;
          }
          std::vector<QeGePoint3d> points;
          for (std::int32_t k = 0; k < n; ++k) points.push_back(r.point());
          const std::int32_t listSize = r.int32();
          if (!r.fits(listSize, 4)) {
            sound = false;
            break;
          }
          std::vector<std::int32_t> faces;
          for (std::int32_t k = 0; k < listSize; ++k) faces.push_back(r.int32());
          // Loops naming vertices that do not exist are dropped with the shell.
          bool valid = true;
          // The same walk as in QeGrDataSaver::shell, with the indexes checked as well: each must
          // lie in 0 to n - 1. A bad list drops this shell but does not stop the replay, since the
          // record's size still leads to the next one.
          for (std::int32_t k = 0; k < listSize && valid;) {
            const std::int64_t loop = qeGrShellLoopSize(faces[k]);
            if (loop > listSize - k - 1) {
              valid = false;
              break;
            }
            for (std::int32_t v = 1; v <= loop; ++v) valid = valid && faces[k + v] >= 0 && faces[k + v] < n;
            k += static_cast<std::int32_t>(loop) + 1;
          }
          if (valid) geometry.shell(n, points.data(), listSize, faces.data());
          break;
        }
        case QeGrRecord::kText:
        case QeGrRecord::kUnicodeText: {
          const QeGePoint3d p = r.point();
          const QeGeVector3d n = r.vector();
          const QeGeVector3d d = r.vector();
          const double height = r.real();
          const double width = r.real();
          const double oblique = r.real();
          const QeString s = r.string(type == QeGrRecord::kUnicodeText);
          if (r.ok()) geometry.text(p, n, d, height, width, oblique, s);
          break;
        }
        case QeGrRecord::kTextStyled:
        case QeGrRecord::kUnicodeTextStyled: {
          const bool wide = type == QeGrRecord::kUnicodeTextStyled;
          const QeGePoint3d p = r.point();
          const QeGeVector3d n = r.vector();
          const QeGeVector3d d = r.vector();
          const QeString s = r.string(wide);
          // Read to step over it. The string ended at its terminator, so the count is not needed,
          // and -1 is passed below for the whole string.
          r.int32();  // the length in bytes
          const bool raw = r.int32() != 0;
          QeGiTextStyle style;
          style.textSize = r.real();
          style.widthFactor = r.real();
          style.obliquingAngle = r.real();
          style.tracking = r.real();
          // The same order in which textStyled wrote these bits. A field of zero leaves the
          // default style's bit as it is.
          const std::uint16_t bits[5] = {0x80, 0x02, 0x04, 0x08, 0x10};
          for (std::uint16_t bit : bits)
            if (r.int32()) style.styleFlags = static_cast<std::uint16_t>(style.styleFlags | bit);
          if (wide) {
            const std::uint32_t bold = r.int32() ? 1u : 0u;
            const std::uint32_t italic = r.int32() ? 1u : 0u;
            const std::uint32_t charset = static_cast<std::uint32_t>(r.int32()) & 0xFF;
            const std::uint32_t pitch = static_cast<std::uint32_t>(r.int32()) & 0xFF;
            style.packedDescription = (bold << 25) | (italic << 24) | (charset << 8) | pitch;
            style.typeface = r.string(true);
          }
          style.fileName = r.string(wide);
          style.bigFontFileName = r.string(wide);
          if (r.ok()) geometry.textStyled(p, n, d, s, -1, raw, style);
          break;
        }
        case QeGrRecord::kXline:
        case QeGrRecord::kRay: {
          const QeGePoint3d a = r.point(), b = r.point();
          if (!r.ok()) break;
          if (type == QeGrRecord::kXline)
            geometry.xline(a, b);
          else
            geometry.ray(a, b);
          break;
        }
        case QeGrRecord::kPushClip: {
          QeGiClipBoundary clip;
          clip.normal = r.vector();
          clip.point = r.point();
          const std::int32_t n = r.int32();
          if (!r.fits(n, 16)) {
            sound = false;
            break;
          }
          for (std::int32_t k = 0; k < n; ++k) {
            const double x = r.real();
            const double y = r.real();
            clip.points.emplace_back(x, y);
          }
          clip.xToClipSpace = r.matrix();
          clip.inverseBlockRefXForm = r.matrix();
          clip.clippingFront = r.int32() != 0;
          clip.clippingBack = r.int32() != 0;
          clip.frontClipZ = r.real();
          clip.backClipZ = r.real();
          clip.drawBoundary = r.int32() != 0;
          if (r.ok()) {
            // The boundary is a local of this record, so the pointer is good only for the length
            // of the call. The push is counted after the call, so one that raises is not popped
            // later.
            geometry.pushClipBoundary(&clip);
            ++clips;
          }
          break;
        }
        case QeGrRecord::kPopClip:
          // Only what this blob pushed is popped.
          if (clips > 0) {
            geometry.popClipBoundary();
            --clips;
          }
          break;
        case QeGrRecord::kPushModelTransform: {
          const QeGeMatrix3d m = r.matrix();
          if (r.ok()) {
            geometry.pushModelTransformMatrix(m);
            ++transforms;
          }
          break;
        }
        case QeGrRecord::kPushModelTransformByNormal: {
          const QeGeVector3d n = r.vector();
          if (r.ok()) {
            geometry.pushModelTransformNormal(n);
            ++transforms;
          }
          break;
        }
        case QeGrRecord::kPopModelTransform:
          if (transforms > 0) {
            geometry.popModelTransform();
            --transforms;
          }
          break;
        case QeGrRecord::kColor: {
          const std::int32_t index = r.int32();
          if (r.ok()) traits.setColor(static_cast<std::uint16_t>(index));
          break;
        }
        case QeGrRecord::kTrueColor: {
          const std::uint32_t value = static_cast<std::uint32_t>(r.int32());
          if (!r.ok()) break;
          // The method byte decides what the rest means; a method no colour
          // has leaves the traits alone.
          switch (value >> 24) {
            case QeEntityColor::kByLayer:
            case QeEntityColor::kByBlock:
            case QeEntityColor::kForeground:
              // These methods say all there is to say, so the lower 24 bits are cleared instead of
              // being carried along as a stray colour value.
              traits.setTrueColor(QeEntityColor(value & 0xFF000000u));
              break;
            case QeEntityColor::kByColor:
              traits.setTrueColor(QeEntityColor(value));
              break;
            case QeEntityColor::kByACI:
              // Here the lower bits are a palette index, not red, green and blue, so it goes in
              // through setColor: 0x000005 sets colour 5.
              traits.setColor(static_cast<std::uint16_t>(value & 0xFFFFFFu));
              break;
            default:
              break;
          }
          break;
        }
        case QeGrRecord::kLayer:
        case QeGrRecord::kLinetype: {
          std::int32_t index = r.int32();
          // The high bit of a linetype position is a flag, not part of it.
          if (type == QeGrRecord::kLinetype) index &= 0x7FFF;
          const QeDbObjectId id = idAtTableIndex(worldDraw->context(), type == QeGrRecord::kLayer, index);
          // A table or index that cannot be found leaves the current layer or linetype in place;
          // it does not set a null id and does not end the replay.
          if (r.ok() && !id.isNull()) {
            if (type == QeGrRecord::kLayer)
              traits.setLayer(id);
            else
              traits.setLineType(id);
          }
          break;
        }
        case QeGrRecord::kSelectionMarker: {
          const std::int32_t marker = r.int32();
          if (r.ok()) traits.setSelectionMarker(marker);
          break;
        }
        case QeGrRecord::kFillType: {
          const std::int32_t fill = r.int32();
          if (r.ok()) traits.setFillType(fill);
          break;
        }
        case QeGrRecord::kLineWeight: {
          const std::int32_t weight = r.int32();
          if (r.ok()) traits.setLineWeight(static_cast<std::int16_t>(weight));
          break;
        }
        case QeGrRecord::kLinetypeScale: {
          const double scale = r.real();
          if (r.ok()) traits.setLineTypeScale(scale);
          break;
        }
        case QeGrRecord::kThickness: {
          const double thickness = r.real();
          if (r.ok()) traits.setThickness(thickness);
          break;
        }
        case QeGrRecord::kPlotStyleName: {
          const std::int32_t styleType = r.int32();
          const std::int32_t position = r.int32();
          QeGiContext* context = worldDraw->context();
          if (r.ok())
            traits.setPlotStyleName(static_cast<std::uint8_t>(styleType),
                                    plotStyleAt(context ? context->database() : nullptr, position));
          break;
        }
        case QeGrRecord::kMaterial: {
          // Handles go most significant byte first.
          std::uint64_t handle = 0;
          // int32 assembles its bytes lowest first, so each word is taken apart from the low end
          // to get them back in stored order. Bytes 00 00 01 A2 are read as 0xA2010000, then give
          // 00, 00, 01 and A2, that is 0x1A2.
          for (int k = 0; k < 2; ++k) {
            const std::uint32_t word = static_cast<std::uint32_t>(r.int32());
            for (int b = 0; b < 4; ++b) handle = (handle << 8) | ((word >> (8 * b)) & 0xFF);
          }
          QeGiContext* context = worldDraw->context();
          QeDbDatabase* db = context ? context->database() : nullptr;
          // Handle 0 is what the writer stores for no material, so it clears the material with a
          // null id. The same happens when the draw has no database to look in.
          if (r.ok())
            traits.setMaterial(db && handle ? db->objectIdOfHandle(QeDbHandle(handle), false) : QeDbObjectId());
          break;
        }
        case QeGrRecord::kMapper: {
          r.int32();
          r.int32();
          QeGiMapper mapper;
          mapper.projection = r.int32();
          // One stored value serves both directions, because the record holds a single tiling
          // field.
          mapper.uTiling = mapper.vTiling = r.int32();
          mapper.autoTransform = r.int32();
          r.int32();
          mapper.transform = r.matrix();
          if (r.ok()) traits.setMapper(&mapper);
          break;
        }
        case QeGrRecord::kLwPolyline: {
          const std::int32_t byteCount = r.int32();
          if (!r.fits(byteCount, 1)) {
            sound = false;
            break;
          }
          // Since at already points to the next record, the start is found by going back by the
          // record's size. The 12 bytes are its size, its type and the byte count.
          const std::size_t bytesAt = at - static_cast<std::size_t>(recordSize) + 12;
          // Caught here and not by the outer handler, so an unreadable polyline does not set
          // refused and the result can still be true.
          try {
            drawStoredPolyline(data + bytesAt, static_cast<std::size_t>(byteCount), worldDraw, version);
          } catch (const QeError&) {
            // A polyline that cannot be read draws nothing; the rest does.
          }
          break;
        }
        default:
          break;
      }
    } catch (const QeError&) {
      refused = true;
    }
    // A record shorter than its fields ends the replay even though its size was plausible, because
    // the blob is then not in the expected form. Cases that test ok() first have drawn nothing
    // from it.
    if (!r.ok()) sound = false;
  }
  // What the blob left pushed is popped, so the draw stays balanced.
  for (; transforms > 0; --transforms) geometry.popModelTransform();
  // Reached after an early stop too, since damaged blobs leave the loop and do not return from
  // within it.
  for (; clips > 0; --clips) geometry.popClipBoundary();
  // False does not mean that nothing was drawn: records before the fault, and those after a
  // refused one, have already reached the geometry.
  return sound && !refused;
}
