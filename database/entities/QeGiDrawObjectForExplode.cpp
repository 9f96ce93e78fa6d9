// Explode by drawing.

#include "database/entities/QeGiDrawObjectForExplode.h"

#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/QeGiExplodePieces.h"

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "geometry/QeGeCalculatePlane.h"
#include "graphics/gi/QeGiCurveSampling.h"
#include "kernel/QeError.h"

// Turns whatever an entity draws into new database entities. explode() clears the piece list and
// the status, sets the database and runs the draw; the primitive callbacks then convert their
// model-space input to world space, build a piece and pass it to addEntity(), which stamps the
// current traits on it and appends it to m_entities. A primitive that cannot be built goes to
// unsupported(), and pieces reach the caller only when m_status is still zero after the draw. The
// derived receivers change single steps, such as which text style is used, whether polylines stay
// whole, or how by-block properties are settled. The functions at the end pick the receiver class
// for a kind through a replaceable factory.
QeGiDrawObjectForExplode::QeGiDrawObjectForExplode() {
  setContext(&m_dbContext);
  setRegenType(kQeGiForExplode);
}

QeGiDrawObjectForExplode::~QeGiDrawObjectForExplode() = default;

// A deviation source, when one is set, decides for the given point; otherwise the point is ignored
// and the overload by kind answers.
double QeGiDrawObjectForExplode::simplifyDeviation(int kind, const QeGePoint3d& at) const {
  return m_deviationSource ? m_deviationSource->deviation(kind, at) : simplifyDeviation(kind);
}

// Copies the traits as they stand at this moment, so it has to run while the primitive is being
// drawn, before the drawable changes them again. It overwrites the layer, colour and linetype the
// piece had before.
void QeGiDrawObjectForExplode::inheritProperties(QeDbEntity* entity) const {
  if (!entity) return;
  QeDbEntityImpl* impl = entity->entityImpl();
  const QeGiTraitsData& t = m_traits.data;
  impl->adoptDatabaseOf(t.layer);
  impl->layerIdField = t.layer;
  impl->linetypeIdField = t.linetype;
  impl->color = t.color;
  // The colour travels by value only, so the colour id is cleared.
  impl->setColorIdField(QeDbObjectId());
  impl->lineWeight = t.lineWeight;
  impl->linetypeScale = t.linetypeScale;
  impl->plotStyleType = t.plotStyleType;
  // The id counts only when the plot style is given by id; for the other types it is nulled so
  // that no leftover id travels with the piece.
  impl->setPlotStyleIdField(t.plotStyleType == QeDbPlotStyleType::kById ? t.plotStyleId : QeDbObjectId());
  impl->transparency = t.transparency;
  // With no material in the traits the piece keeps the material and mode it was made with.
  if (!t.material.isNull()) {
    impl->setMaterialIdField(t.material);
    impl->setMaterialMode(QeDbMaterialMode::kExplicit);
  }
  // Through the entity, so that the mapping is filed with the piece.
  if (t.hasMapper) entity->setMaterialMapper(&t.mapper, false);
}

// No ellipse entity is made here: the sampler gets this receiver as the target to draw into.
void QeGiDrawObjectForExplode::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                        std::int32_t arcType) {
  qegiSampleEllipArc(*this, arc, endPoints, arcType);
}

void QeGiDrawObjectForExplode::nurbs(const QeGeNurbCurve3d& curve) { qegiSampleNurbs(*this, curve); }

// The one way into m_entities for finished pieces. A null piece is ignored. Callers set the
// geometry first and need not set layer, colour or other traits, since these are stamped here.
void QeGiDrawObjectForExplode::addEntity(const QeDbEntityPtr& entity) {
  if (!entity) return;
  inheritProperties(entity.get());
  m_entities.push_back(entity);
}

// Position, normal and direction come in model space, while a text entity keeps a world position
// and a rotation within the plane of its normal. The rotation is therefore measured against the X
// and Y axes of that plane after both vectors have been transformed.
void QeGiDrawObjectForExplode::makeText(const QeGePoint3d& position, const QeGeVector3d& normal,
                                        const QeGeVector3d& direction, double height, double width, double oblique,
                                        const QeString& message, const QeString& styleName) {
  QeSmartPtr<QeDbText> text = QeDbText::createObject();
  if (!text) {
    unsupported();
    return;
  }
  const QeGeMatrix3d toWorldMatrix = getModelToWorldTransform();
  // A zero normal is replaced by Z before the transform, and the next test catches one that the
  // transform itself collapses; normalize() needs a length.
  QeGeVector3d n = toWorldMatrix * (normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal);
  if (n.length() < 1e-12) n = QeGeVector3d(0.0, 0.0, 1.0);
  n.normalize();
  QeGeVector3d d = toWorldMatrix * (direction.length() < 1e-12 ? QeGeVector3d(1.0, 0.0, 0.0) : direction);
  const QeGeVector3d ocsX = QeGeMatrix3d::planeToWorld(n).getCsXAxis();
  const QeGeVector3d ocsY = n.crossProduct(ocsX);
  // Only the ratio of the two products matters, so the direction need not be of unit length. With
  // normal Z and direction (0, -1, 0) this gives -1.5708, which is stored below as 4.7124 to keep
  // the rotation from being negative.
  const double rotation = std::atan2(d.dotProduct(ocsY), d.dotProduct(ocsX));
  const double scale = toWorldMatrix.scale();
  try {
    text->setNormal(n);
    text->setPosition(toWorld(position));
    text->setRotation(rotation < 0.0 ? rotation + 6.283185307179586 : rotation);
    // A height or width factor that is not positive is not passed on; the text keeps the value it
    // was created with.
    if (height * scale > 0.0) text->setHeight(height * scale);
    if (width > 0.0) text->setWidthFactor(width);
    text->setTextString(message);
  } catch (const QeError&) {
    unsupported();
    return;
  }
  // An oblique angle text cannot take is dropped rather than the text.
  try {
    text->setOblique(oblique);
  } catch (const QeError&) {
  }
  // The style is found by name in the text style table of the database being exploded. With no
  // database, an empty name, a table that does not open or an unknown name, the text keeps its
  // initial style and is still added.
  if (QeDbDatabase* db = database(); db && !styleName.isEmpty()) {
    QeDbObjectPtr table;
    if (db->textStyleTableId().openObject(table, QeDb::kForRead, false) == 0) {
      if (auto* styles = dynamic_cast<QeDbSymbolTable*>(table.get())) {
        const QeDbObjectId id = styles->getIdAt(styleName);
        if (!id.isNull()) text->setTextStyle(id);
      }
    }
  }
  addEntity(text);
}

namespace {
// A piece of a class this process has not registered is not made: the explode answers that
// it cannot, rather than throwing out of the draw.
template <class T>
QeSmartPtr<T> newPiece() {
  return qegiexplode::newPiece<T>(false);
}

// A normal drawn in model space, in the world.
QeGeVector3d worldNormal(const QeGeMatrix3d& toWorld, const QeGeVector3d& normal) {
  // Same two-step guard as in makeText(): the result is a unit vector even when the given normal,
  // or its image, has no length.
  QeGeVector3d n = toWorld * (normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal);
  if (n.length() < 1e-12) n = QeGeVector3d(0.0, 0.0, 1.0);
  return n.normal();
}
}  // namespace

void QeGiDrawObjectForExplode::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  const QeGeMatrix3d toWorldMatrix = getModelToWorldTransform();
  QeDbCirclePtr made = newPiece<QeDbCircle>();
  if (!made) return unsupported();
  made->setNormal(worldNormal(toWorldMatrix, normal));
  made->setCenter(toWorld(center));
  // The radius follows the scale of the transform, so a radius of 2 under a scale of 3 becomes 6.
  made->setRadius(radius * toWorldMatrix.scale());
  addEntity(made);
}

// Makes an arc entity and, for the sector and chord types, a hatch after it for the filled area.
// The start angle is measured in the plane of the world normal, as the rotation is in makeText().
void QeGiDrawObjectForExplode::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                           const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  const QeGeMatrix3d toWorldMatrix = getModelToWorldTransform();
  const QeGeVector3d n = worldNormal(toWorldMatrix, normal);
  const QeGeVector3d start = toWorldMatrix * startVector;
  const QeGeVector3d ocsX = QeGeMatrix3d::planeToWorld(n).getCsXAxis();
  const QeGeVector3d ocsY = n.crossProduct(ocsX);
  const double a = std::atan2(start.dotProduct(ocsY), start.dotProduct(ocsX));
  QeDbArcPtr made = newPiece<QeDbArc>();
  if (!made) return unsupported();
  made->setNormal(n);
  made->setCenter(toWorld(center));
  made->setRadius(radius * toWorldMatrix.scale());
  // The arc entity runs counterclockwise from start to end, so a negative sweep swaps the ends. A
  // start at 90 degrees with a sweep of -30 is stored as 60 to 90. The fill below gets the same
  // pair of angles.
  made->setStartAngle(sweep < 0.0 ? a + sweep : a);
  made->setEndAngle(sweep < 0.0 ? a : a + sweep);
  addEntity(made);
  // A plain arc ends here. For the other two the outline is already in the list, so the fill comes
  // second.
  if (arcType != kQeGiArcSector && arcType != kQeGiArcChord) return;
  QeSmartPtr<QeDbHatch> fill = qegiexplode::arcFillPiece(toWorld(center), radius * toWorldMatrix.scale(), n,
                                                         sweep < 0.0 ? a + sweep : a, sweep < 0.0 ? a : a + sweep,
                                                         arcType, false);
  if (!fill) return unsupported();
  addEntity(fill);
}

void QeGiDrawObjectForExplode::circle3p(const QeGePoint3d& first, const QeGePoint3d& second,
                                        const QeGePoint3d& third) {
  QeGePoint3d center;
  double radius = 0.0;
  QeGeVector3d normal;
  // Points in one line have no circle through them. They are then drawn as a polyline with no
  // normal, which polyline() turns into two separate lines.
  if (qegi::circleThrough(first, second, third, center, radius, normal)) return circle(center, radius, normal);
  const QeGePoint3d points[3] = {first, second, third};
  polyline(3, points, nullptr, -1);
}

void QeGiDrawObjectForExplode::circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point,
                                             const QeGePoint3d& end, std::int32_t arcType) {
  QeGePoint3d center;
  double radius = 0.0, sweep = 0.0;
  QeGeVector3d normal, startVector;
  // Same fallback as circle3p(); in that case the arc type is dropped and no fill is made.
  if (qegi::arcThrough(start, point, end, center, radius, normal, startVector, sweep))
    return circularArc(center, radius, normal, startVector, sweep, arcType);
  const QeGePoint3d points[3] = {start, point, end};
  polyline(3, points, nullptr, -1);
}

// Fewer than two points, or none given, draw nothing and are not reported as unsupported. A filled
// polygon of three or four corners becomes a solid; the rest, including a filled one with five
// corners, becomes an outline.
void QeGiDrawObjectForExplode::polygon(std::int32_t count, const QeGePoint3d* points) {
  if (count < 2 || !points) return;
  const bool filled = m_traits.data.fillType != kQeGiFillNever;
  if (filled && (count == 3 || count == 4)) {
    QeSmartPtr<QeDbSolid> solid = newPiece<QeDbSolid>();
    if (!solid) return unsupported();
    QeGePoint3d world[4];
    for (std::int32_t i = 0; i < count; ++i) world[i] = toWorld(points[i]);
    QeGeVector3d normal;
    // Corners in one line define no plane; the solid then keeps the normal it was created with.
    if (qeGeCalculateNormal(world, count, &normal) == 0 && normal.length() > 1e-10) solid->setNormal(normal.normal());
    // A solid runs its corners 0, 1, 3, 2: the third and fourth points swap.
    solid->setPointAt(0, world[0]);
    solid->setPointAt(1, world[1]);
    // Corners A, B, C, D are stored as A, B, D, C. With three corners both of the last two points
    // are C, which closes the solid to a triangle.
    solid->setPointAt(2, world[count == 4 ? 3 : 2]);
    solid->setPointAt(3, world[2]);
    addEntity(solid);
    return;
  }
  // The outline: a closed 2D polyline in its plane, else a closed 3D
  // polyline through the corners.
  std::vector<QeGePoint3d> world(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) world[static_cast<std::size_t>(i)] = toWorld(points[i]);
  // Vertices that are entities of their own do not pass through addEntity(), so the callback gives
  // them the traits; the outline itself gets its traits below.
  QeDbEntityPtr outline = qegiexplode::outlinePiece(count, world.data(), m_traits.data.thickness, false,
                                                    [this](QeDbEntity* vertex) { inheritProperties(vertex); });
  if (!outline) return unsupported();
  addEntity(outline);
}

void QeGiDrawObjectForExplode::xline(const QeGePoint3d& first, const QeGePoint3d& second) {
  // The class has to be registered before a piece of it is asked for; without it the draw is
  // reported as unsupported.
  if (!QeDbXline::desc()) return unsupported();
  addEntity(qegiexplode::unboundedLine<QeDbXline>(toWorld(first), toWorld(second), false));
}

void QeGiDrawObjectForExplode::ray(const QeGePoint3d& first, const QeGePoint3d& second) {
  if (!QeDbRay::desc()) return unsupported();
  addEntity(qegiexplode::unboundedLine<QeDbRay>(toWorld(first), toWorld(second), false));
}

// Makes one line between each two neighbouring points: four points give three lines, and fewer
// than two give none. A closed figure needs its first point repeated at the end by the caller.
void QeGiDrawObjectForExplode::makeLineChain(std::int32_t count, const QeGePoint3d* points) {
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    QeDbLinePtr line = newPiece<QeDbLine>();
    if (!line) return unsupported();
    line->setStartPoint(toWorld(points[i]));
    line->setEndPoint(toWorld(points[i + 1]));
    if (m_traits.data.thickness != 0.0) line->setThickness(m_traits.data.thickness);
    addEntity(line);
  }
}

// Skips the attempt at a flat polyline, so even planar points with a normal come out as separate
// lines.
void QeGiDrawObjectForExplodePolylineGeometry::polyline(std::int32_t count, const QeGePoint3d* points,
                                                        const QeGeVector3d*, std::int32_t) {
  if (count >= 2 && points) makeLineChain(count, points);
}

void QeGiDrawObjectForExplode::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                        std::int32_t) {
  if (count < 2) return;
  // Only three or more points with a normal are tried as one polyline; two points stay a line.
  // When the attempt answers false it has added nothing, so the line chain cannot duplicate it.
  if (count > 2 && normal && makeFlatPolyline(count, points, *normal, false)) return;
  makeLineChain(count, points);
}

// Adds one lightweight polyline if all points lie in a plane across the normal, and answers false
// with the list untouched if they do not.
bool QeGiDrawObjectForExplode::makeFlatPolyline(std::int32_t count, const QeGePoint3d* points,
                                                const QeGeVector3d& normal, bool closed) {
  // False rather than unsupported(), because the caller can still draw the points as lines.
  if (!QeDbPolyline::desc()) return false;
  // In the plane of the normal when every point is at one height there.
  const QeGeVector3d n = worldNormal(getModelToWorldTransform(), normal);
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(n);
  // In plane coordinates z is the height along the normal, and the first point sets the height for
  // the others. With normal Z, points at z = 5, 5, 5 give 2D vertices and an elevation of 5; one
  // at 5.1 ends the attempt.
  QeGePoint3d first = toWorld(points[0]);
  first.transformBy(toPlane);
  QeDbPolylinePtr made = QeDbPolyline::createObject();
  for (std::int32_t i = 0; i < count; ++i) {
    QeGePoint3d q = toWorld(points[i]);
    q.transformBy(toPlane);
    if (std::fabs(q.z - first.z) > 1e-10) return false;
    made->addVertexAt(static_cast<unsigned>(i), QeGePoint2d(q.x, q.y));
  }
  made->setNormal(n);
  made->setElevation(first.z);
  if (closed) made->setClosed(true);
  addEntity(made);
  return true;
}

void QeGiDrawObjectForExplode::text(const QeGePoint3d& position, const QeGeVector3d& normal,
                                    const QeGeVector3d& direction, double height, double width, double oblique,
                                    const QeString& message) {
  makeText(position, normal, direction, height, width, oblique, message, QeString());
}

void QeGiDrawObjectForExplode::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                          const QeGeVector3d& direction, const QeString& message,
                                          std::int32_t length, bool, const QeGiTextStyle& style) {
  // A negative length, or one not shorter than the message, means the whole message.
  const QeString shown = length < 0 || length >= message.length() ? message : message.left(length);
  makeText(position, normal, direction, style.textSize, style.widthFactor, style.obliquingAngle, shown,
           style.styleName);
}

// Builds the string for a text entity, in which %% starts a control code, from a message and its
// style flags.
QeString QeGiDrawObjectForExplode::textEntityString(const QeString& message, std::int32_t length, bool raw,
                                                   std::uint32_t styleFlags) {
  QeString shown = length < 0 || length >= message.length() ? message : message.left(length);
  // A raw message holds no codes, so its %% pairs are doubled. This has to come before the
  // prefixes are added, or their own %% would be doubled too. A raw "a%%b" with flags 0x18 becomes
  // "a%%%%b", then "%%Ua%%%%b", then "%%O%%Ua%%%%b".
  if (raw) shown.replace(u"%%", u"%%%%");
  if (styleFlags & 0x08) shown = QeString(u"%%U") + shown;
  if (styleFlags & 0x10) shown = QeString(u"%%O") + shown;
  return shown;
}

// Every fragment gets the same style, whatever style it was drawn with.
QeDbObjectId QeGiDrawObjectForExplodeMText::textStyleIdFor(const QeGiTextStyle&) { return m_textStyleId; }

// Here the style is chosen for each fragment from the fonts it was drawn with.
QeDbObjectId QeGiDrawObjectForExplodeMTextGeometry::textStyleIdFor(const QeGiTextStyle& style) {
  return qedbTextStyleForFontsOf(database(), style);
}

void QeGiDrawObjectForExplodeMText::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                               const QeGeVector3d& direction, const QeString& message,
                                               std::int32_t length, bool raw, const QeGiTextStyle& style) {
  // The style id is turned into a name because makeText() looks styles up by name. Size, width
  // factor and oblique angle still come from the drawn style.
  makeText(position, normal, direction, style.textSize, style.widthFactor, style.obliquingAngle,
           textEntityString(message, length, raw, style.styleFlags), qedbMTextStyleName(textStyleIdFor(style)));
}

void QeGiDrawObjectForExplodeAsR12::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                               const QeGeVector3d& direction, const QeString& message,
                                               std::int32_t length, bool, const QeGiTextStyle& style) {
  const QeString shown = length < 0 || length >= message.length() ? message : message.left(length);
  // The empty style name makes makeText() skip the lookup, so the text keeps its initial style;
  // size, width factor and oblique angle are still carried over.
  makeText(position, normal, direction, style.textSize, style.widthFactor, style.obliquingAngle, shown, QeString());
}

// Expects corners in model space and at least count entries in visible; count must not be below 1.
void QeGiDrawObjectForExplode::makeFace(const QeGePoint3d* corners, int count, const bool* visible) {
  QeDbFacePtr face = newPiece<QeDbFace>();
  if (!face) {
    unsupported();
    return;
  }
  for (int i = 0; i < 4; ++i) {
    // A face entity has four corners. For a triangle the third is repeated, so i = 3 reads k = 2
    // and takes over the visibility of that edge as well.
    const int k = i < count ? i : count - 1;
    face->setVertexAt(static_cast<std::uint16_t>(i), toWorld(corners[k]));
    if (!visible[k]) face->makeEdgeInvisibleAt(static_cast<std::uint16_t>(i));
  }
  addEntity(face);
}

// Vertices lie row by row, and each cell between neighbouring rows and columns becomes one face: 3
// rows by 4 columns give 2 x 3 = 6 faces.
void QeGiDrawObjectForExplode::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                    const QeGiEdgeData*, const QeGiFaceData* faceData, const QeGiVertexData*) {
  if (rows < 2 || columns < 2 || !vertices) {
    unsupported();
    return;
  }
  const bool visible[4] = {true, true, true, true};
  std::size_t faceIndex = 0;
  for (std::int32_t r = 0; r + 1 < rows; ++r) {
    // The face index advances in the loop header so that hidden cells, skipped by continue, are
    // counted too and the visibility flags stay in step.
    for (std::int32_t c = 0; c + 1 < columns; ++c, ++faceIndex) {
      if (faceData && faceData->visibility && !faceData->visibility[faceIndex]) continue;
      // The corners go round the cell, not row by row. With 4 columns, r = 1 and c = 2 take
      // vertices 6, 7, 11 and 10.
      const QeGePoint3d corners[4] = {vertices[r * columns + c], vertices[r * columns + c + 1],
                                      vertices[(r + 1) * columns + c + 1], vertices[(r + 1) * columns + c]};
      makeFace(corners, 4, visible);
    }
  }
}

// The face list holds, for each face, its corner count followed by that many vertex indices. The
// list 3, 0, 1, 2, 4, 2, 3, 4, 5 is a triangle and then a quadrilateral: i goes from 0 to 4 to 9,
// the size of the list, and the loop ends.
void QeGiDrawObjectForExplode::shell(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                     std::int32_t faceListSize, const std::int32_t* faceList,
                                     const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                     const QeGiVertexData*) {
  std::size_t edgeIndex = 0;
  std::size_t faceIndex = 0;
  for (std::int32_t i = 0; i < faceListSize; ++faceIndex) {
    const std::int32_t n = faceList[i];
    // Face entities take three or four corners, so other counts, negative ones included, are
    // refused. The last index of the face, at i + n, must still lie inside the list.
    if (n < 3 || n > 4 || i + n >= faceListSize) {
      unsupported();
      return;
    }
    QeGePoint3d corners[4];
    bool visible[4] = {true, true, true, true};
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t index = faceList[i + 1 + k];
      if (index < 0 || index >= vertexCount) {
        unsupported();
        return;
      }
      corners[k] = vertices[index];
      // Edge flags are numbered through all faces in list order: after a triangle, the edges of
      // the next face start at 3.
      if (edgeData && edgeData->visibility) visible[k] = edgeData->visibility[edgeIndex + static_cast<std::size_t>(k)] != 0;
    }
    // Both indices move on before the visibility test; otherwise a hidden face would be read again
    // forever and later faces would take the wrong edge flags.
    i += n + 1;
    edgeIndex += static_cast<std::size_t>(n);
    if (faceData && faceData->visibility && !faceData->visibility[faceIndex]) continue;
    makeFace(corners, n, visible);
  }
}

// Appends the pieces to out and leaves what is already there. On failure out is not touched and
// the status is returned. State from an earlier run is reset first, so one receiver can be used
// repeatedly.
int QeGiDrawObjectForExplode::explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) {
  if (!entity) return eQeInvalidInput;
  m_entities.clear();
  m_status = 0;
  m_drewNothing = false;
  // Must come before the draw, because makeText() looks up styles in this database while drawing.
  setDatabase(entity->database());
  drawEntity(entity);
  if (m_status != 0) return m_status;
  // Set only after a successful draw, which tells an entity that drew nothing apart from one that
  // failed.
  m_drewNothing = m_entities.empty();
  out.insert(out.end(), m_entities.begin(), m_entities.end());
  return 0;
}

void QeGiDrawObjectForExplode::drawEntity(const QeDbEntity* entity) { drawTopLevel(entity); }

// Bodies have a drawing of their own for release-12 files.
void QeGiDrawObjectForExplodeAsR12::drawEntity(const QeDbEntity* entity) {
  const auto* body = dynamic_cast<const QeDbModelerEntity*>(entity);
  if (!body) {
    drawTopLevel(entity);
    return;
  }
  // This path does not go through drawTopLevel(), so the drawing scope is opened and the traits
  // are filled here, before any geometry arrives.
  DrawingScope drawing(*this, entity);
  entity->setTraits(&m_traits);
  // When the body answers false to its special drawing, its ordinary one is used.
  if (!body->worldDrawForExplode(this, 16)) entity->drawWorld(this);
}

int QeGiDrawObjectForExplodeBlockRefGeometry::explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) {
  // Remembers where this call's pieces start, so that entities the caller already had in out are
  // not resolved against this reference.
  const std::size_t first = out.size();
  const int rc = QeGiDrawObjectForExplodeGeometry::explode(entity, out);
  for (std::size_t i = first; i < out.size(); ++i) qeGiResolveByBlockProperties(entity, out[i].get());
  return rc;
}

bool QeGiDrawObjectForExplodeBlockRefGeometry::draw(const QeGiDrawable* drawable) {
  // Answering true without drawing keeps attribute definitions out of the pieces.
  if (dynamic_cast<const QeDbAttributeDefinition*>(drawable)) return true;
  return QeGiDrawObjectForExplodeGeometry::draw(drawable);
}

// Replaces what a piece takes from its block by the values of the reference, since the piece will
// stand on its own. Nothing happens without both entities and a database for the reference.
void qeGiResolveByBlockProperties(const QeDbEntity* reference, QeDbEntity* entity) {
  QeDbDatabase* db = reference && entity ? reference->database() : nullptr;
  if (!db) return;
  const QeDbObjectId refLayer = reference->layerId();
  // Must come first: the test below compares the layers, and a piece from layer 0 now shares the
  // layer of the reference.
  if (entity->layerId() == db->layerZeroId()) entity->setLayer(refLayer);
  QeSmartPtr<QeDbLayerRecord> layer;
  // By-layer on the reference means the reference's layer, but copied to a piece on another layer
  // it would mean the piece's own. Only then is the layer record opened and its actual value used.
  // With a reference on layer A, by-layer linetype, a by-block piece on layer B gets the linetype
  // of A, while one from layer 0 simply becomes by-layer on A. If the record does not open, the
  // reference's own value is copied.
  if (entity->layerId() != refLayer) {
    QeDbObjectPtr object;
    if (refLayer.openObject(object, QeDb::kForRead) == 0) layer = QeDbLayerRecord::cast(object.get());
  }
  if (entity->linetypeId() == db->byBlockLinetypeId()) {
    if (layer && reference->linetypeId() == db->byLayerLinetypeId())
      entity->setLinetype(layer->linetypeId());
    else
      entity->setLinetype(reference->linetypeId());
  }
  // The same rule in numbers: -2 on the piece means by block, -1 on the reference by layer. With
  // -1 on the reference and 50 on its layer, a piece on another layer gets 50.
  if (entity->lineWeight() == -2)
    entity->setLineWeight(layer && reference->lineWeight() == -1 ? layer->lineWeight() : reference->lineWeight());
  if (entity->materialId() == db->byBlockMaterialId()) {
    if (layer && reference->materialId() == db->byLayerMaterialId())
      entity->setMaterial(layer->materialId());
    else
      entity->setMaterial(reference->materialId());
  }
  if (entity->color().isByBlock())
    entity->setColor(layer && reference->color().isByLayer() ? layer->color() : reference->color());
}

int explodeWithReceiver(QeGiDrawObjectForExplode& receiver, const QeDbEntity* entity,
                        std::vector<QeDbEntityPtr>& entities) {
  return receiver.explode(entity, entities);
}

// ---------------------------------------------------------------------------
// The receiver factory

namespace {
// Not owned: an installed factory must live until it is replaced or reset.
const QeGiExplodeReceiverFactory* g_factory = nullptr;
}  // namespace

std::unique_ptr<QeGiDrawObjectForExplode> QeGiExplodeReceiverFactory::newReceiver(QeGiExplodeKind kind) const {
  switch (kind) {
    case QeGiExplodeKind::kGeometry: return std::make_unique<QeGiDrawObjectForExplodeGeometry>();
    case QeGiExplodeKind::kBlockRefGeometry: return std::make_unique<QeGiDrawObjectForExplodeBlockRefGeometry>();
    case QeGiExplodeKind::kAsR12: return std::make_unique<QeGiDrawObjectForExplodeAsR12>();
    case QeGiExplodeKind::kPolylineGeometry: return std::make_unique<QeGiDrawObjectForExplodePolylineGeometry>();
    case QeGiExplodeKind::kMText: return std::make_unique<QeGiDrawObjectForExplodeMText>();
    case QeGiExplodeKind::kMTextGeometry: return std::make_unique<QeGiDrawObjectForExplodeMTextGeometry>();
    // Kinds without a case of their own get the base receiver.
    default: return std::make_unique<QeGiDrawObjectForExplode>();
  }
}

const QeGiExplodeReceiverFactory& qeGiExplodeReceiverFactory() {
  static const QeGiExplodeReceiverFactory simple;
  // The installed factory is looked up on each call, so a change takes effect from the next
  // explode; without one the built-in factory serves.
  return g_factory ? *g_factory : simple;
}

// Passing null brings the built-in factory back.
void qeGiSetExplodeReceiverFactory(const QeGiExplodeReceiverFactory* factory) { g_factory = factory; }

bool qeGiExplodeReceiverFactoryInstalled() { return g_factory != nullptr; }

int qeGiExplodeAs(QeGiExplodeKind kind, const QeDbEntity* entity, std::vector<QeDbEntityPtr>& entities) {
  // The receiver is a temporary that lives to the end of this statement; the pieces outlast it
  // through the smart pointers in entities.
  return qeGiExplodeReceiverFactory().newReceiver(kind)->explode(entity, entities);
}
