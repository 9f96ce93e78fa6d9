/*
 * Turns a database entity into the fields of a release 12 record. A table sorted by class name
 * gives each class its type number and a function, and writeEntityData runs that function to write
 * the type's own data. Optional fields are marked in a 16-bit mask in the writer's entity header,
 * while elevation and thickness are only parked there. writeEntityCommon then writes colour,
 * linetype, handle and those parked values, so it has to run after writeEntityData for the same
 * entity. A sequence flag in the writer links polylines and inserts with attributes to the
 * sequence end record that closes them.
 */
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include <algorithm>
#include <cstring>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbShape.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "fileio/dwg/r12/QeDwgR12EntityCommon.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

using W = QeDwgR12FileWriter;

// Writes the optional fields of one record and keeps the mask.
class Out {
public:
  // Keeps no state of its own beyond the two references. An Out made in a shared method, such as
  // writeInsertCommon, therefore goes on filling the same mask as the Out of its caller.
  Out(W& writer, QeR12DwgFiler* filer) : m_writer(writer), m_filer(filer) {}

  void real(double value) { m_filer->wrDouble(value); }
  void int16(std::int16_t value) { m_filer->wrInt16(value); }
  void int8(std::uint8_t value) { m_filer->wrUInt8(value); }
  void text(const QeString& value) { m_filer->wrString(value); }
  // A text's string, in its big font's code page where the style has one.
  void textString(const QeDbTextImpl* t) { m_filer->wrString(qedbTextFiledString(t, t->m_textString, m_filer)); }
  void xy(const QeGePoint3d& p) {
    real(p.x);
    real(p.y);
  }
  void xyz(const QeGePoint3d& p) {
    xy(p);
    real(p.z);
  }
  void vector(const QeGeVector3d& v) { xyz(QeGePoint3d(v.x, v.y, v.z)); }
  // Only marks the field as present; the caller writes the value itself. Bits run from 0 to 15
  // because the mask is 16 bits wide, and since they are merged with OR, the order of the calls
  // does not change the mask.
  void set(int bit) { m_writer.entity.mask = static_cast<std::uint16_t>(m_writer.entity.mask | (1u << bit)); }
  // Can only turn flags on. The ones that depend on the entity are cleared in writeEntityData and
  // writeEntityCommon.
  void flag(int f) { m_writer.entity.flags = static_cast<std::uint8_t>(m_writer.entity.flags | f); }
  // Written with its bit only when it differs from the default.
  void optReal(int bit, double value, double defaultValue = 0.0) {
    // The comparison is exact, with no tolerance: a width factor of 1.0 against the default 1.0
    // writes nothing, while 1.0001 sets the bit and writes eight bytes.
    if (value == defaultValue) return;
    set(bit);
    real(value);
  }
  void optInt16(int bit, std::int16_t value) {
    if (value == 0) return;
    set(bit);
    int16(value);
  }
  void optNormal(int bit, const QeGeVector3d& normal) {
    // Here a tolerance applies, unlike in optReal: a normal within 1e-10 of (0, 0, 1) counts as
    // the default and leaves no trace in the record.
    if (!qer12::isOffWorldZ(normal)) return;
    set(bit);
    vector(normal);
  }
  void optPoint3d(int bit, const QeGePoint3d& p) {
    // A point exactly at the origin is left out, so absence and the origin mean the same thing.
    if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0) return;
    set(bit);
    xyz(p);
  }
  // x, y, and z as the pending elevation.
  void planar(const QeGePoint3d& p) {
    xy(p);
    // z is not written here. It waits in the entity header until writeEntityCommon writes it as
    // the elevation, and a z of 0 is then left out altogether.
    m_writer.entity.elevation = p.z;
  }
  void thickness(double value) { m_writer.entity.thickness = value; }
  int index(int table, const QeDbObjectId& id) const { return m_writer.tableIndexOfId(table, id); }

  W& m_writer;
  QeR12DwgFiler* m_filer;
};

// Takes a world point into the plane coordinates of the normal, where z is the height along the
// normal. With the normal (0, 0, -1) a point at z 3 comes out at z -3. Points whose normal is
// world Z return unchanged, which matches optNormal: no normal in the record, no transform
// applied.
QeGePoint3d toPlane(QeGePoint3d p, const QeGeVector3d& normal) {
  if (qer12::isOffWorldZ(normal)) p.transformBy(QeGeMatrix3d::worldToPlane(normal));
  return p;
}

// Checked downcast for the row functions: an entity of the wrong class raises an error instead of
// being read as something else. The entity must not be null, because the error path asks it for
// its class.
template <class T>
const T* as(const QeDbEntity* entity) {
  const T* typed = dynamic_cast<const T*>(entity);
  if (!typed) QeThrowNotThatKindOfClass(entity->classDescriptor(), T::desc());
  return typed;
}

void writeLine(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbLineImpl* l = as<QeDbLine>(e)->lineImpl();
  // Both ends must lie at z 0 for the short form, as one flag covers the two of them. From (1, 2,
  // 0) to (3, 4, 0) gives four doubles and flag 0x04; with the end at z 5 all six are written, z
  // straight after each x and y.
  const bool flat = l->m_start.z == 0.0 && l->m_end.z == 0.0;
  if (flat) o.flag(0x04);
  for (const QeGePoint3d* p : {&l->m_start, &l->m_end}) {
    o.xy(*p);
    if (!flat) o.real(p->z);
  }
  o.optNormal(0, l->m_normal);
  o.thickness(l->m_thickness);
}

void writePoint(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const auto* p = static_cast<const QeDbPointImpl*>(as<QeDbPoint>(e)->impl());
  // The position always has its z, so neither an elevation nor flag 0x04 is used for a point.
  o.xyz(p->m_position);
  o.optNormal(0, p->m_normal);
  o.optReal(1, p->m_angle);
  o.thickness(p->m_thickness);
}

void writeTrace(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbTraceImpl* t = as<QeDbTraceBase>(e)->traceImpl();
  // Declared outside the loop so that it still holds the last corner afterwards. A record has room
  // for one elevation only, and that corner's plane z supplies it for all of them.
  QeGePoint3d corner;
  for (const QeGePoint3d& c : t->m_corners) {
    corner = toPlane(c, t->m_normal);
    o.xy(corner);
  }
  w.entity.elevation = corner.z;
  o.optNormal(0, t->m_normal);
  o.thickness(t->m_thickness);
}

void writeFace(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbFaceImpl* face = as<QeDbFace>(e)->faceImpl();
  // One corner off z 0 is enough to write z for every corner: eight doubles when flat, twelve
  // otherwise.
  const bool flat = std::all_of(std::begin(face->m_corners), std::end(face->m_corners),
                                [](const QeGePoint3d& p) { return p.z == 0.0; });
  if (flat) o.flag(0x04);
  for (const QeGePoint3d& p : face->m_corners) {
    o.xy(p);
    if (!flat) o.real(p.z);
  }
  // Zero, meaning no hidden edge, leaves both the bit and the value out.
  if (face->m_invisibleEdges != 0) {
    o.set(0);
    o.int16(face->m_invisibleEdges);
  }
}

// CIRCLE and ARC from their stand-in groups (the centre is in the plane).
void writeCurve(W& w, QeR12DwgFiler* f, const QeDbEntity* e, bool arc) {
  Out o(w, f);
  const auto* c = dynamic_cast<const QeDbCircleImpl*>(e->impl());
  if (!c) throw QeError(eQeNotThatKindOfClass);
  // The centre goes in the plane of the normal.
  QeGePoint3d centre = c->m_center;
  if (!(c->m_normal.x == 0.0 && c->m_normal.y == 0.0 && c->m_normal.z == 1.0))
    centre.transformBy(QeGeMatrix3d::worldToPlane(c->m_normal));
  o.planar(centre);
  o.real(c->m_radius);
  if (arc) {
    // The cast is unchecked, so arc may be true only for an entity whose implementation really is
    // an arc. The table ensures this by giving writeArc to the arc class alone.
    const auto* a = static_cast<const QeDbArcImpl*>(c);
    o.real(a->m_startAngle);
    o.real(a->m_endAngle);
  }
  o.optNormal(0, c->m_normal);
  o.thickness(c->m_thickness);
}

void writeCircle(W& w, QeR12DwgFiler* f, const QeDbEntity* e) { writeCurve(w, f, e, false); }
void writeArc(W& w, QeR12DwgFiler* f, const QeDbEntity* e) { writeCurve(w, f, e, true); }

void writeShape(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbShapeImpl* s = as<QeDbShape>(e)->shapeImpl();
  o.xy(s->m_position);
  o.real(s->m_size);
  w.entity.elevation = s->m_position.z;
  o.int8(static_cast<std::uint8_t>(s->m_shapeNumber));
  o.optReal(0, s->m_rotation);
  const std::int32_t index = DwgR12FileInfo::indexOfId(w.tables[kR12Style].ids, s->m_styleId);
  // The index has one byte. Anything outside 1 to 255, including a style that is not in the table,
  // is written as 0 rather than cut down to the index of some other style.
  o.int8(static_cast<std::uint8_t>(index > 0 && index <= 255 ? index : 0));
  o.optReal(2, s->m_widthFactor, 1.0);
  o.optReal(3, s->m_obliqueAngle);
  o.optNormal(4, s->m_normal);
  o.thickness(s->m_thickness);
}

// Insertion point in the plane, height and the string.
void writeTextHead(Out& o, const QeDbTextImpl* t) {
  // The text position already holds plane coordinates, with its height kept apart in the rare
  // data, so no transform is needed here.
  o.planar(QeGePoint3d(t->m_position.x, t->m_position.y, t->rare().elevation));
  o.real(t->m_height);
  o.textString(t);
  o.thickness(t->rare().thickness);
}

void writeText(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbText* text = as<QeDbText>(e);
  writeTextHead(o, text->textImpl());
  // The optional fields of a plain text start at bit 0. Attributes use bit 0 for their field
  // length and pass 1, which moves every text field up by one: the rotation goes from bit 0 to bit
  // 1, the vertical mode from bit 8 to bit 9.
  w.writeTextOptionalFields(f, text, 0);
}

void writeAttribute(W& w, QeR12DwgFiler* f, const QeDbEntity* e, bool definition) {
  Out o(w, f);
  const QeDbText* text = as<QeDbText>(e);
  const auto* a = static_cast<const QeDbAttributeImpl*>(text->textImpl());
  writeTextHead(o, a);
  // The prompt exists in definitions only and comes before the tag, so the two kinds of record
  // differ from this field on.
  if (definition) o.text(as<QeDbAttributeDefinition>(e) ? static_cast<const QeDbAttributeDefinitionImpl*>(a)->m_prompt
                                                       : QeString());
  o.text(a->m_tag);
  o.int8(a->m_flags);
  if (a->m_fieldLength != 0) {
    o.set(0);
    o.int8(static_cast<std::uint8_t>(a->m_fieldLength));
  }
  w.writeTextOptionalFields(f, text, 1);
}

void writeAttDef(W& w, QeR12DwgFiler* f, const QeDbEntity* e) { writeAttribute(w, f, e, true); }
void writeAttrib(W& w, QeR12DwgFiler* f, const QeDbEntity* e) { writeAttribute(w, f, e, false); }

// Ignores the entity passed in: base point, path and name come from the block table record that
// owns it. If that record cannot be opened, the base point is still written with its default value
// and the optional fields stay out.
void writeBlockBegin(W& w, QeR12DwgFiler* f, const QeDbEntity*) {
  Out o(w, f);
  const QeDbObjectId ownerId = w.entity.paperSpace ? w.primaryOwner : w.secondaryOwner;
  QeDbObjectPtr object;
  QeGePoint3d base;
  QeString path;
  QeString secondName;
  if (!ownerId.isNull() && ownerId.openObject(object, QeDb::kForRead) == 0) {
    if (auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get())) {
      base = qedbblock::origin(record);
      path = qedbblock::xrefPath(record);
      // The name the record's full name is made from ("*U" of "*U7").
      secondName = qedbblock::shortName(record);
      // A name that equals the full one adds nothing and is dropped. For "*U7" the short name "*U"
      // differs and is written with bit 2; for a block named "DOOR" with the same short name
      // nothing is written.
      if (secondName == record->getName()) secondName = QeString();
    }
  }
  o.planar(base);
  if (!path.isEmpty()) {
    o.set(1);
    o.text(path);
  }
  if (!secondName.isEmpty()) {
    o.set(2);
    o.text(secondName);
  }
}

// For records without fields of their own. It cannot be replaced by a null pointer in the table,
// because a null function makes entityType return 0 and the block end would count as unsupported.
void writeNothing(W&, QeR12DwgFiler*, const QeDbEntity*) {}

void writeBlockReference(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  w.writeInsertCommon(f, e);
  // Bits 4 to 7 are left free between the common insert fields and the normal; writeMInsert puts
  // its counts and spacings there.
  o.optNormal(8, as<QeDbBlockReference>(e)->referenceImpl()->normalField());
}

void writeMInsert(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  w.writeInsertCommon(f, e);
  const QeDbMInsertBlock* m = as<QeDbMInsertBlock>(e);
  const auto* impl = m->minsertImpl();
  // Both counts are written even when they are 0 or 1, while a spacing of 0 is left out. A grid of
  // 3 columns and 1 row with column spacing 10 and row spacing 0 sets bits 4, 5 and 6.
  o.set(4);
  o.int16(impl->m_columnCount);
  o.set(5);
  o.int16(impl->m_rowCount);
  o.optReal(6, impl->m_columnSpacing);
  o.optReal(7, impl->m_rowSpacing);
  o.optNormal(8, impl->normalField());
}

void write2dPolyline(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDb2dPolylineImpl* p = as<QeDb2dPolyline>(e)->polylineImpl();
  const std::int16_t flags = static_cast<std::int16_t>(p->m_polylineFlags);
  // 0x58 combines 0x08, 0x10 and 0x40, the bits that the 3D polyline, polygon mesh and polyface
  // mesh writers add to their flags. Only flags free of all three are written for a 2D polyline:
  // 0x01 passes, 0x09 does not.
  if (flags != 0 && (flags & 0x58) == 0) {
    o.set(0);
    o.int8(static_cast<std::uint8_t>(flags));
  }
  o.optReal(1, p->m_defaultStartWidth);
  o.optReal(2, p->m_defaultEndWidth);
  o.optNormal(3, p->m_normal);
  w.entity.elevation = p->m_elevation;
  o.thickness(p->m_thickness);
  o.optInt16(8, p->m_smoothType);
  // Announces that vertices and a sequence end follow. writeSeqEnd writes its offset only while
  // this is set.
  w.sequenceFlag = true;
}

void write3dPolyline(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDb3dPolylineImpl* p = as<QeDb3dPolyline>(e)->polylineImpl();
  o.set(0);
  // The 0x08 is added whatever the entity holds. All polyline kinds share type 19, so this byte is
  // what sets a 3D polyline apart from the others in the file.
  o.int8(static_cast<std::uint8_t>(p->m_polylineFlags | 0x08));
  o.optInt16(8, p->m_smoothType);
  w.sequenceFlag = true;
}

void writePolygonMesh(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbPolygonMeshImpl* m = as<QeDbPolygonMesh>(e)->meshImpl();
  o.set(0);
  o.int8(static_cast<std::uint8_t>(m->m_polylineFlags | 0x10));
  o.optInt16(4, m->m_mSize);
  o.optInt16(5, m->m_nSize);
  o.optInt16(6, m->m_mDensity);
  o.optInt16(7, m->m_nDensity);
  o.optInt16(8, m->m_smoothType);
  w.sequenceFlag = true;
}

void writePolyFaceMesh(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbPolyFaceMeshImpl* m = as<QeDbPolyFaceMesh>(e)->meshImpl();
  o.set(0);
  o.int8(static_cast<std::uint8_t>(m->m_polylineFlags | 0x40));
  // Bits 4 and 5, which hold the M and N sizes for a polygon mesh, hold the vertex and face counts
  // here. The 0x40 in the flag byte tells which reading applies.
  o.optInt16(4, m->m_numVertices);
  o.optInt16(5, m->m_numFaces);
  o.optInt16(8, m->m_smoothType);
  w.sequenceFlag = true;
}

void write2dVertex(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDb2dVertexImpl* v = as<QeDb2dVertex>(e)->vertexImpl();
  // A width left out stands for the polyline's: one equal to it is left out.
  double startDefault = 0.0, endDefault = 0.0;
  // If the owner cannot be opened or is not a 2D polyline, the defaults stay at 0. With an owner
  // start width of 0.5, a vertex width of 0.5 is left out, but a width of 0 is written, since
  // leaving it out would make it 0.5.
  QeDbObjectPtr owner;
  if (!e->ownerId().isNull() && e->ownerId().openObject(owner, QeDb::kForRead, true) == 0) {
    if (const auto* polyline = dynamic_cast<const QeDb2dPolyline*>(owner.get())) {
      startDefault = polyline->polylineImpl()->m_defaultStartWidth;
      endDefault = polyline->polylineImpl()->m_defaultEndWidth;
    }
  }
  o.planar(v->m_position);
  o.optReal(0, v->m_startWidth, startDefault);
  o.optReal(1, v->m_endWidth, endDefault);
  o.optReal(2, v->m_bulge);
  if (v->m_vertexFlags != 0) {
    o.set(3);
    o.int8(v->m_vertexFlags);
  }
  o.optReal(4, v->m_tangent);
}

void writeMeshVertex(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  QeGePoint3d position;
  std::uint8_t flags = 0;
  if (const auto* v = dynamic_cast<const QeDbPolyFaceMeshVertex*>(e)) {
    position = v->vertexImpl()->m_position;
    flags = v->vertexImpl()->m_vertexFlags;
  } else if (const auto* v3 = dynamic_cast<const QeDb3dPolylineVertex*>(e)) {
    position = v3->vertexImpl()->m_position;
    flags = v3->vertexImpl()->m_vertexFlags;
  } else if (const auto* vm = dynamic_cast<const QeDbPolygonMeshVertex*>(e)) {
    position = vm->vertexImpl()->m_position;
    flags = vm->vertexImpl()->m_vertexFlags;
  } else {
    position = qer12::standInPoint(e, 10);
    flags = static_cast<std::uint8_t>(qer12::standInInt16(e, 70));
  }
  o.planar(position);
  // The flag byte goes out even when it is 0, unlike in write2dVertex.
  o.set(3);
  o.int8(flags);
}

void writeFaceRecord(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbFaceRecordImpl* r = as<QeDbFaceRecord>(e)->recordImpl();
  // Bit 14 has no value behind it, and no position is written for a face record. Indices of 0 are
  // left out as well: the triangle 1, 2, 3, 0 sets bits 5, 6 and 7, which gives the mask 0x40E8.
  o.set(14);
  o.set(3);
  o.int8(0x80);
  for (int i = 0; i < 4; ++i) o.optInt16(5 + i, r->m_indices[i]);
}

void writeSeqEnd(W& w, QeR12DwgFiler* f, const QeDbEntity*) {
  // Without an open sequence nothing is written. Clearing the flag below keeps one sequence from
  // leaking into the next sequence end.
  if (!w.sequenceFlag) return;
  f->wrInt32(w.recordStartOffset);
  w.sequenceFlag = false;
}

// as() checks only that the entity is a dimension; the step to the points implementation is an
// unchecked cast.
const QeDbDimensionPointsImpl* pointsOf(const QeDbEntity* e) {
  return static_cast<const QeDbDimensionPointsImpl*>(as<QeDbDimension>(e)->dimensionImpl());
}

QeGePoint3d ownPoint(const QeDbDimensionPointsImpl* d, int group) {
  // The lookup is not const, hence the cast, but the point is only copied here. A group the
  // dimension does not have yields the origin, which optPoint3d then leaves out.
  const QeGePoint3d* p = const_cast<QeDbDimensionPointsImpl*>(d)->ownPoint(group);
  return p ? *p : QeGePoint3d();
}

// The points and values of each kind between the common part and the tail.
void writeDimension(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbDimension* dimension = as<QeDbDimension>(e);
  const QeDbDimensionPointsImpl* d = pointsOf(e);
  // The three parts share one mask without overlap: the common part takes bits 0 to 2, the switch
  // below bits 3 to 9 and the tail bits 10 to 15. A new field has to keep to the range of its
  // part.
  w.writeDimensionCommon(f, dimension);
  switch (d->dimensionType()) {
    case 0:  // rotated
    case 1:  // aligned
      o.optPoint3d(3, d->m_points[0]);
      o.optPoint3d(4, d->m_points[1]);
      if (d->dimensionType() == 0) o.optReal(8, d->m_value1);
      o.optReal(9, d->m_obliqueAngle);
      break;
    case 2:  // angular from two lines
    case 5:  // angular from three points
      // Groups 13, 14 and 15 go to bits 3, 4 and 5.
      for (int i = 0; i < 3; ++i) o.optPoint3d(3 + i, ownPoint(d, 13 + i));
      if (d->dimensionType() == 2) {
        // Written as x and y only, so it has to be in the plane of the dimension first. The test
        // for zero looks at the transformed point, the one that is actually stored.
        const QeGePoint3d arc = toPlane(ownPoint(d, 16), d->m_normal);
        if (arc.x != 0.0 || arc.y != 0.0) {
          o.set(6);
          o.xy(arc);
        }
      }
      break;
    case 3:  // diametric
    case 4:  // radial
      o.optPoint3d(5, ownPoint(d, 15));
      o.optReal(7, d->m_value1);
      break;
    case 6:  // ordinate
      o.optPoint3d(3, ownPoint(d, 13));
      o.optPoint3d(4, ownPoint(d, 14));
      break;
  }
  w.writeDimensionTail(f, dimension);
}

void writeViewport(W& w, QeR12DwgFiler* f, const QeDbEntity* e) {
  Out o(w, f);
  const QeDbViewport* viewport = as<QeDbViewport>(e);
  o.xyz(viewport->centerPoint());
  o.real(viewport->width());
  o.real(viewport->height());
  o.int16(w.viewportCounter);
  // The header's current viewport is the one whose record the database
  // keeps as current; without one, the first written.
  if (w.viewportNumber == 0) {
    // Runs until a number has been chosen, so a later viewport cannot replace the first match.
    // With no database the id stays null, and the first viewport written is taken.
    QeDbDatabase* db = w.database();
    const QeDbObjectId current = db ? QeDbDatabaseImpl::getImpl(db)->m_currentVxRecordId : QeDbObjectId();
    if (current.isNull() || current == viewport->viewportImpl()->vxTableRecordId) w.viewportNumber = w.viewportCounter;
  }
  ++w.viewportCounter;
  for (const auto& [id, position] : w.viewportPlaceholders) {
    if (id != viewport->objectId() || position == 0) continue;
    f->seek(position, 0);
    f->wrInt32(w.recordStartOffset);
    break;
  }
}

using Row = QeR12EntityWriter;

// Sorted by class name.
const Row kRows[] = {
    {u"AcDb2LineAngularDimension", 23, writeDimension},
    {u"AcDb2dPolyline", 19, write2dPolyline},
    {u"AcDb2dVertex", 20, write2dVertex},
    {u"AcDb3PointAngularDimension", 23, writeDimension},
    {u"AcDb3dPolyline", 19, write3dPolyline},
    {u"AcDb3dPolylineVertex", 20, writeMeshVertex},
    {u"AcDbAlignedDimension", 23, writeDimension},
    {u"AcDbArc", 8, writeArc},
    {u"AcDbAttribute", 16, writeAttrib},
    {u"AcDbAttributeDefinition", 15, writeAttDef},
    {u"AcDbBlockBegin", 12, writeBlockBegin},
    {u"AcDbBlockEnd", 13, writeNothing},
    {u"AcDbBlockReference", 14, writeBlockReference},
    {u"AcDbCircle", 3, writeCircle},
    {u"AcDbDiametricDimension", 23, writeDimension},
    {u"AcDbEllipse", 5, nullptr},
    {u"AcDbFace", 22, writeFace},
    {u"AcDbFaceRecord", 20, writeFaceRecord},
    {u"AcDbLine", 1, writeLine},
    {u"AcDbMInsertBlock", 14, writeMInsert},
    {u"AcDbOrdinateDimension", 23, writeDimension},
    {u"AcDbPoint", 2, writePoint},
    {u"AcDbPolyFaceMesh", 19, writePolyFaceMesh},
    {u"AcDbPolyFaceMeshVertex", 20, writeMeshVertex},
    {u"AcDbPolygonMesh", 19, writePolygonMesh},
    {u"AcDbPolygonMeshVertex", 20, writeMeshVertex},
    // Written from its 2D form (the file builder makes it).
    {u"AcDbPolyline", 19, write2dPolyline},
    {u"AcDbRadialDimension", 23, writeDimension},
    {u"AcDbRegion", 10, nullptr},
    {u"AcDbRotatedDimension", 23, writeDimension},
    {u"AcDbSequenceEnd", 17, writeSeqEnd},
    {u"AcDbShape", 4, writeShape},
    {u"AcDbSolid", 11, writeTrace},
    {u"AcDbSpline", 6, nullptr},
    {u"AcDbText", 7, writeText},
    {u"AcDbTrace", 9, writeTrace},
    {u"AcDbViewport", 24, writeViewport},
};


// Binary search by UTF-16 code unit, so upper case sorts before lower case:
// "AcDb2LineAngularDimension" stands before "AcDb2dPolyline". A row added out of order can make
// lookups fail for it or its neighbours. The key is a view into name, which must live until the
// search is done. A null entity, or one without a class, gives null.
const Row* rowOf(const QeDbEntity* entity) {
  if (!entity || !entity->classDescriptor()) return nullptr;
  const QeString name = entity->classDescriptor()->className();
  const std::u16string_view key(name.c_str());
  const std::span<const Row> rows = qeR12EntityWriters();
  const auto row = std::lower_bound(rows.begin(), rows.end(), key,
                                    [](const Row& r, std::u16string_view k) { return std::u16string_view(r.className) < k; });
  return row != rows.end() && key == row->className ? &*row : nullptr;
}

}  // namespace

// The span covers a static array and stays valid for the whole run. Some rows have a null write
// function, so a caller must test it before the call.
std::span<const QeR12EntityWriter> qeR12EntityWriters() { return kRows; }

// Returns 0 for an unknown class and also for a listed class without a function: an ellipse has
// type 5 in the table but still gives 0. The test is the same as in writeEntityData, so a type
// other than 0 means that the data can be written.
int QeDwgR12FileWriter::entityType(const QeDbEntity* entity) {
  const Row* row = rowOf(entity);
  return row && row->write ? row->type : 0;
}

bool QeDwgR12FileWriter::writeEntityData(QeR12DwgFiler* filer, const QeDbEntity* entity) {
  const Row* row = rowOf(entity);
  if (!row || !row->write) return false;
  // Clears what the previous entity left behind, since the row functions only add bits and many
  // never touch elevation or thickness. Of the flags, only the two that row functions set are
  // reset: 0x04 for flat coordinates and 0x80 for attributes that follow. The false return above
  // comes before this, so it changes nothing.
  this->entity.mask = 0;
  this->entity.elevation = 0.0;
  this->entity.thickness = 0.0;
  this->entity.flags = static_cast<std::uint8_t>(this->entity.flags & ~(0x04 | 0x80));
  row->write(*this, filer, entity);
  return true;
}

void QeDwgR12FileWriter::writeEntityCommon(QeR12DwgFiler* filer, const QeDbEntity* entity) {
  R12EntityHeader& h = this->entity;
  Out o(*this, filer);
  const std::uint16_t color = entity->colorIndex();
  // Colour 256 stands for by layer and does not fit in a byte; leaving the field out expresses it.
  // Colour 0, by block, is written.
  if (color <= 255) {
    o.flag(0x01);
    o.int8(static_cast<std::uint8_t>(color));
  }
  QeDbDatabase* db = entity->database();
  const QeDbObjectId linetype = entity->linetypeId();
  // By layer is expressed by leaving the field out, by block by the number 32766, and any other
  // linetype by its table index. Without a database neither special case can be recognised, and
  // the index is used.
  if (!linetype.isNull() && !(db && linetype == db->byLayerLinetypeId())) {
    o.flag(0x02);
    o.int16(db && linetype == db->byBlockLinetypeId() ? 32766
                                                       : static_cast<std::int16_t>(tableIndexOfId(kR12Ltype, linetype)));
  }
  // The full 3D types have no elevation field: their flag 0x04 is their
  // writer's (coordinates left out).
  const int type = h.type;
  const bool full3d = type == kR12Line || type == kR12Point || type == kR12Line3d || type == kR12Face;
  if (!full3d) {
    // Flag 0x04 has two meanings. For the types outside full3d it says that an elevation follows,
    // so it is rebuilt here from the parked value alone.
    h.flags = static_cast<std::uint8_t>(h.flags & ~0x04);
    if (h.elevation != 0.0) {
      o.flag(0x04);
      o.real(h.elevation);
    }
  }
  if (h.thickness != 0.0) {
    o.flag(0x08);
    o.real(h.thickness);
  }
  // An entity that is not in a database has no object id and gets no handle field.
  const std::uint64_t handle = entity->objectId().isNull() ? 0 : static_cast<std::uint64_t>(entity->handle());
  if (handle != 0) {
    o.flag(0x20);
    std::uint8_t bytes[8];
    int n = 0;
    // Collects the bytes from the lowest up, then writes them back from the highest down after
    // their count. Handle 0x1A2 becomes 2, 0x01, 0xA2. Eight bytes are enough for any 64-bit
    // handle.
    for (std::uint64_t v = handle; v != 0; v >>= 8) bytes[n++] = static_cast<std::uint8_t>(v);
    o.int8(static_cast<std::uint8_t>(n));
    while (n > 0) o.int8(bytes[--n]);
  }
  if (h.paperSpace) {
    h.extraFlags = static_cast<std::uint8_t>(h.extraFlags | 0x04);
    o.int16(1);
  }
}

void QeDwgR12FileWriter::writeTextOptionalFields(QeR12DwgFiler* filer, const QeDbText* text, int firstBit) {
  Out o(*this, filer);
  const QeDbTextImpl* t = text->textImpl();
  const int b = firstBit;
  o.optReal(b, t->m_rotation);
  o.optReal(b + 1, t->rare().widthFactor, 1.0);
  o.optReal(b + 2, t->rare().oblique);
  QeDbObjectId style = t->m_textStyle;
  // A text without a style gets the one named Standard. If there is no database or no such style,
  // the id stays null and the field is left out.
  if (style.isNull()) {
    if (QeDbDatabase* db = text->database()) style = db->textStyleIdByName(QeString(u"Standard"));
  }
  if (!style.isNull()) {
    const int32_t index = tableIndexOfId(kR12Style, style);
    o.set(b + 3);
    o.int8(static_cast<std::uint8_t>(index > 255 ? 0 : index));
  }
  const std::uint8_t generation = t->m_generation & QeDbTextGeneration::kMask;
  if (generation != 0) {
    o.set(b + 4);
    o.int8(generation);
  }
  if (t->m_horizontalMode != 0) {
    o.set(b + 5);
    o.int8(t->m_horizontalMode);
  }
  // Only x and y are tested and written, because the alignment point shares the elevation of the
  // text.
  if (t->rare().alignment.x != 0.0 || t->rare().alignment.y != 0.0) {
    o.set(b + 6);
    o.real(t->rare().alignment.x);
    o.real(t->rare().alignment.y);
  }
  o.optNormal(b + 7, t->rare().normal);
  if (t->m_verticalMode != 0) {
    o.set(b + 8);
    o.int8(t->m_verticalMode);
  }
}

void QeDwgR12FileWriter::writeInsertCommon(QeR12DwgFiler* filer, const QeDbEntity* reference) {
  Out o(*this, filer);
  const QeDbBlockReference* r = as<QeDbBlockReference>(reference);
  const QeDbBlockReferenceImpl* b = r->referenceImpl();
  // Going through an unsigned 16-bit value keeps the bit pattern of indices above 32767. A
  // reference without a block writes 0.
  o.int16(b->m_blockId.isNull() ? 0 : static_cast<std::int16_t>(std::uint16_t(tableIndexOfId(kR12Block, b->m_blockId))));
  o.planar(toPlane(b->m_position, b->normalField()));
  // Assigned in both directions, so an insert without attributes also clears the flag. The 0x80
  // flag and the later sequence end thus agree on whether attributes follow.
  sequenceFlag = !b->firstAttributeId().isNull();
  if (sequenceFlag) o.flag(0x80);
  o.optReal(0, b->m_scale.sx, 1.0);
  o.optReal(1, b->m_scale.sy, 1.0);
  o.optReal(2, b->m_rotation);
  // The z scale comes after the rotation, at bit 3, and not next to x and y.
  o.optReal(3, b->m_scale.sz, 1.0);
}

void QeDwgR12FileWriter::writeDimensionCommon(QeR12DwgFiler* filer, const QeDbDimension* dimension) {
  Out o(*this, filer);
  const QeDbDimensionImpl* d = dimension->dimensionImpl();
  std::int32_t block = d->m_blockId.isNull() ? 0xFFFF : tableIndexOfId(kR12Block, d->m_blockId);
  // 0xFFFF reads back as no block.
  if (!d->m_blockId.isNull() && block == 0xFFFF)
    throw QeError(eQeInvalidIndex);
  o.int16(static_cast<std::int16_t>(std::uint16_t(block)));
  o.xyz(d->m_definitionPoint);
  o.planar(QeGePoint3d(d->m_textPosition.x, d->m_textPosition.y, d->m_elevation));
  QeGePoint3d clone(d->m_blockInsertionPoint.x, d->m_blockInsertionPoint.y, d->m_elevation);
  if (qer12::isOffWorldZ(d->m_normal)) clone.transformBy(QeGeMatrix3d::planeToWorld(d->m_normal));
  if (d->m_blockInsertionPoint.x != 0.0 || d->m_blockInsertionPoint.y != 0.0) {
    o.set(0);
    o.xy(clone);
  }
  // The low five bits hold the kind and the top three hold switches. An ordinate dimension, kind
  // 6, with the ordinate flag and text placed by the user gives 0x06 + 0x40 + 0x80 = 0xC6. The
  // byte is written even when it is 0, which is a plain rotated dimension.
  std::uint8_t typeByte = static_cast<std::uint8_t>(d->dimensionType() & 0x1F);
  if (d->m_singleReferenceBlock) typeByte |= 0x20;
  if (d->m_ordinateTypeFlag) typeByte |= 0x40;
  if (d->m_textUserPositioned) typeByte |= 0x80;
  o.set(1);
  o.int8(typeByte);
  if (!d->m_userText.isEmpty()) {
    o.set(2);
    o.text(d->m_userText);
  }
}

void QeDwgR12FileWriter::writeDimensionTail(QeR12DwgFiler* filer, const QeDbDimension* dimension) {
  Out o(*this, filer);
  const QeDbDimensionImpl* d = dimension->dimensionImpl();
  // Closes the dimension record and has to follow the points written in writeDimension, as its
  // bits are the highest ones. Bit 11 is not used here.
  o.optReal(10, d->m_textRotation);
  o.optReal(12, d->m_blockRotation);
  o.optReal(13, d->m_horizontalDirection);
  o.optNormal(14, d->m_normal);
  if (!d->m_dimStyleId.isNull()) {
    o.set(15);
    o.int16(static_cast<std::int16_t>(tableIndexOfId(kR12DimStyle, d->m_dimStyleId)));
  }
}
