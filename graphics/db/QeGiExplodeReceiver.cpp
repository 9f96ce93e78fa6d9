// Explode by drawing: each primitive becomes an entity.

#include "graphics/db/QeGiExplodeReceiver.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <numbers>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiExplodePieces.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbPolylineGiView.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeDbMTextSupport.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/planar/QeGeTess2.h"
#include "graphics/gi/QeGiCurveSampling.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "kernel/QeError.h"

namespace {

// Returned by explode() for a null entity, for a draw that raises and for a draw that yields no
// entities alike. A caller that must tell "nothing to show" from "failed" has to look at
// m_drewNothing, which explode() sets for the empty case.
constexpr int kCannotExplode = 153;  // "Can not explode entity"
// The status of getTransformedCopy() that drawNested() answers by exploding the entity and drawing
// its pieces. drawNested() also sets it itself when a block reference can't be placed, so that
// both cases share one branch.
constexpr int kExplodeBeforeTransform = 135;
// The most vertices (and rows or columns) one mesh entity indexes.
constexpr std::int32_t kMaxMeshIndex = 32766;

template <class T>
QeSmartPtr<T> newEntity() {
  return qegiexplode::newPiece<T>(true);
}

bool isIdentity(const QeGeMatrix3d& m) { return !(m != QeGeMatrix3d()); }

// A vector shorter than 1e-12 has no usable direction, so the world Z axis stands in for it and
// the division can't blow up. (0,0,5) gives (0,0,1), and so does (0,0,0).
QeGeVector3d unitNormal(const QeGeVector3d& normal) {
  const double length = normal.length();
  return length < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal / length;
}

// The angle about the normal from the x axis of its plane to the direction.
double rotationAbout(const QeGeVector3d& normal, const QeGeVector3d& direction) {
  // The normal is made unit length first because y is built as n cross x: with n and x both of
  // length 1 and at right angles, y is too, and the two dot products below are then on the same
  // scale.
  const QeGeVector3d n = unitNormal(normal);
  const QeGeVector3d x = QeGeMatrix3d::planeToWorld(n).getCsXAxis();
  const QeGeVector3d y = n.crossProduct(x);
  // A direction without length is replaced by the x axis itself, which makes the angle 0.
  const QeGeVector3d d = direction.length() < 1e-12 ? x : direction;
  // atan2 needs only the ratio of the two dot products, so the direction may have any length, and
  // its part along the normal drops out. If x is world X and y is world Y, the direction (0,-3,0)
  // gives atan2(-3, 0), that is -pi/2, and the next line turns this into 3pi/2.
  double a = std::atan2(d.dotProduct(y), d.dotProduct(x));
  if (a < 0.0) a += 2.0 * std::numbers::pi;
  return a;
}

using qegiexplode::planeOf;
using qegiexplode::polygonNormal;

// Used for numbers inside MText format codes. to_chars writes a point as decimal separator
// whatever the locale is, and it adds no terminating zero, so the string is built up to
// result.ptr. The value 1 becomes 1.0000000000.
std::string fixed10(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 10);
  return std::string(buffer, result.ptr);
}

QeString withShx(const QeString& name) {
  return name.find(u'.') < 0 ? name + QeString(u".shx") : name;
}

QeString ascii(const std::string& text) { return QeString::fromUtf8(text); }

// The receiver as the draw of a view, for entities that draw only per
// view: the view is the world seen from above, and every primitive goes to
// the receiver's own geometry.
class ExplodeViewportDraw : public QeGiViewportDraw_, public QeGiViewport {
public:
  // One object plays both roles: it is the draw handed to the entity and also the viewport that
  // this draw answers with. The viewport id is the one annotativeViewportOf() found, and it is
  // null for entities that are not annotative.
  ExplodeViewportDraw(QeGiWorldDraw& world, const QeDbObjectId& viewport)
      : QeGiViewportDraw_(world), m_viewport(viewport) {}

  // Returns this same object; the cast is needed because the accessor is const while the viewport
  // it hands out is not.
  QeGiViewport& viewport() const override { return const_cast<ExplodeViewportDraw&>(*this); }
  bool regenAbort() const override { return false; }
  QeOpaqueId viewportObjectId() const override { return m_viewport; }

  // World and eye space coincide here, as the two identity matrices below say, so model to eye is
  // simply model to world. The four answers have to stay consistent with each other: changing one
  // alone would make an entity compute its eye coordinates two different ways.
  QeGeMatrix3d getModelToEyeTransform() const override { return getModelToWorldTransform(); }
  QeGeMatrix3d getEyeToModelTransform() const override { return getWorldToModelTransform(); }
  QeGeMatrix3d getWorldToEyeTransform() const override { return QeGeMatrix3d(); }
  QeGeMatrix3d getEyeToWorldTransform() const override { return QeGeMatrix3d(); }

private:
  QeDbObjectId m_viewport;
};

// The viewport annotative entities are drawn for: paper space's current
// one while paper space is current.
QeDbObjectId annotativeViewportOf(const QeDbEntity* entity, QeDbDatabase* db) {
  // A null id means that no particular viewport applies: no database, model space current
  // (TILEMODE on) or an entity that is not annotative. The database is tested first because the
  // other tests depend on it.
  if (!db || db->getTILEMODE() || !entity->isAnnotative()) return QeDbObjectId();
  QeDbObjectPtr object;
  if (qedblayout::currentLayoutId(db).openObject(object, QeDb::kForRead) != 0 || !object) return QeDbObjectId();
  const auto* layout = dynamic_cast<const QeDbLayout*>(object.get());
  // A layout id that opens as something else is raised rather than treated as "no viewport".
  // explode() calls this inside its try block, before anything is drawn.
  if (!layout) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbLayout::desc());
  return layout->currentViewportId();
}

}  // namespace

// ---------------------------------------------------------------------------


int QeGiExplodeReceiver::explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) {
  // Tested before any state is touched, so a null entity leaves the entities, warnings and
  // counters of the previous run as they were.
  if (!entity) return kCannotExplode;
  // The receiver can be used for several runs, so everything that describes one run is reset here.
  // After the call, m_entities, m_warnings and m_dropped describe the latest run until the next
  // one begins.
  m_entities.clear();
  m_warnings.clear();
  m_dropped = 0;
  m_status = 0;
  m_drewNothing = false;
  // Boundaries a failed draw left pushed go with it.
  m_clip.reset();
  // Holds a reference to the database for as long as the entity is being drawn.
  QeSmartPtr<QeDbDatabase> db(entity->database());
  // The entity writes its own traits into m_traits while it draws. The saved copy is put back on
  // the success path and in failed(), so the traits set before the call survive it.
  const QeGiTraitsData saved = m_traits.data;
  m_drawing.push_back(entity);
  m_viewportId = QeDbObjectId();
  // Undoes what was set up before the try block: the entry on m_drawing, the traits and the
  // entities already collected. Since out is filled only at the very end, a failed explode adds no
  // half-finished result to it.
  const auto failed = [&] {
    m_drawing.pop_back();
    m_traits.data = saved;
    m_entities.clear();
    return kCannotExplode;
  };
  try {
    setDatabase(db.get(), true);
    m_viewportId = annotativeViewportOf(entity, db.get());
    // The flags that setTraits() returns are not looked at here, unlike in drawClipped(): the
    // entity asked for is drawn even when it reports itself invisible.
    entity->setTraits(&m_traits);
    drawEntity(entity);
    m_drawing.pop_back();
    m_traits.data = saved;
  } catch (const QeError&) {
    return failed();
  } catch (const std::exception&) {
    // Not the engine's error, but the entity cannot explode all the same.
    return failed();
  }
  // An empty result still returns the failure code, and m_drewNothing tells the two reasons apart.
  // Example: a run whose single primitive could not be transformed has m_dropped at 1, so
  // m_drewNothing stays false and the entity isn't mistaken for an empty one.
  if (m_entities.empty()) {
    // Primitives dropped were something to show.
    m_drewNothing = m_dropped == 0 && m_status == 0;
    return kCannotExplode;
  }
  // Appends, so entities already in out are kept and the results of several explodes can be
  // collected in one vector.
  out.insert(out.end(), m_entities.begin(), m_entities.end());
  return 0;
}

void QeGiExplodeReceiver::drawEntity(const QeDbEntity* entity) {
  if (!entity->drawWorld(this)) {
    ExplodeViewportDraw view(*this, m_viewportId);
    entity->drawViewport(&view);
  }
}

void QeGiExplodeReceiverAsR12::drawEntity(const QeDbEntity* entity) {
  const auto* body = dynamic_cast<const QeDbModelerEntity*>(entity);
  // Remembered to learn below whether the draw added anything: if the count is still the same
  // afterwards and the body has ACIS data, the draw is reported through unsupported().
  const std::size_t before = m_entities.size();
  // A body first gets its special explode drawing. If that answers false, or if the entity isn't a
  // modeler entity at all, the ordinary drawing of the base class takes over.
  if (!body || !body->worldDrawForExplode(this, 16)) QeGiExplodeReceiver::drawEntity(entity);
  // A body with a shape that drew none could not be drawn (no modeler, no
  // cached wires): not an entity with nothing to show.
  if (body && m_entities.size() == before && !body->acisData().empty()) unsupported();
}

// The text is kept in m_warnings in any case, so that a caller can read it after the run. The host
// is told as well when the receiver has a database that has host services.
void QeGiExplodeReceiver::warn(const std::string& text) {
  m_warnings.push_back(text);
  if (QeDbDatabase* db = database()) {
    if (QeDbHostAppServices* host = db->appServices()) host->warningText(QeString::fromUtf8(text));
  }
}

// Entry point for drawables nested in what is being exploded. An entity is taken over as an entity
// where possible, or drawn as primitives while a clip is active; a drawable that isn't an entity
// goes to the base class. The answer for an entity is true even if it was skipped or left out.
bool QeGiExplodeReceiver::draw(const QeGiDrawable* drawable) {
  if (const auto* entity = dynamic_cast<const QeDbEntity*>(drawable)) {
    // A copy would be whole: inside a clip boundary the entity is drawn
    // primitive by primitive, so that the clip can cut it.
    if (isClipping()) {
      if (!skipsNested(entity)) drawClipped(entity);
      return true;
    }
    drawNested(entity, true);
    return true;
  }
  return QeGiDrawObjectForExplode::draw(drawable);
}

// Asked for nested entities only. The entity given to explode() goes through drawEntity(), which
// does not ask, so a point can still be exploded by itself while the flag is set.
bool QeGiExplodeReceiver::skipsNested(const QeDbEntity* entity) const {
  return (m_skipAttributeDefinitions && dynamic_cast<const QeDbAttributeDefinition*>(entity)) ||
         (m_skipPoints && dynamic_cast<const QeDbPoint*>(entity));
}

void QeGiExplodeReceiver::drawClipped(const QeDbEntity* entity) {
  // The refusal comes before the DrawingScope is made, so a refused entity changes nothing in the
  // receiver.
  if (!mayDrawNested(entity)) return;
  DrawingScope drawing(*this, entity);
  // setTraits() loads the nested entity's traits, so that the primitives drawn next take them, and
  // it reports visibility at the same time. An invisible entity stops here and adds nothing.
  if (entity->setTraits(&m_traits) & QeGiDrawable::kDrawableIsInvisible) return;
  if (!entity->drawWorld(this)) {
    ExplodeViewportDraw view(*this, m_viewportId);
    entity->drawViewport(&view);
  }
}

// What the warning says of an entity the explode had to leave out.
static std::string qegiExplodeLeftOutText(const QeDbEntity* entity) {
  return "explode: a " + entity->classDescriptor()->className().toUtf8() +
         " could not be placed under the transform and was left out";
}

// Tries the ways to keep the entity from the best to the least: a transformed copy, then for a
// block reference a placed copy, then the pieces of its explode. If none works, it is either drawn
// as primitives or counted as dropped with a warning. The order matters, because each step down
// loses more of what the entity was.
void QeGiExplodeReceiver::drawNested(const QeDbEntity* entity, bool noDrawFallback) {
  if (skipsNested(entity)) return;
  const QeGeMatrix3d m = getModelToWorldTransform();
  QeDbEntityPtr copy;
  int rc = 0;
  try {
    rc = entity->getTransformedCopy(m, copy);
  } catch (const QeError& error) {
    // An error that carries the code eQeOk is turned into eQeNotApplicable; without this a raised
    // error would read as success in the tests below.
    rc = error.code() != eQeOk ? static_cast<int>(error.code()) : static_cast<int>(eQeNotApplicable);
  }
  if (rc == 0 && copy) {
    // The copy is already in world coordinates and has its own properties, so it goes through
    // addObject() and not addEntity(), which would transform it a second time and put the current
    // traits over its own.
    addObject(copy);
    return;
  }
  const auto* reference = dynamic_cast<const QeDbBlockReference*>(entity);
  // A reference refuses a transformed copy under a non-uniform scale; it is
  // placed as an explode places its nested references, failing that
  // exploded, never left out unsaid.
  if (reference && rc != kExplodeBeforeTransform) {
    // Emptied first, so that the test below can only find what qedbBlockReferenceCopy() put there.
    copy.release();
    int placed = eQeNotApplicable;
    try {
      placed = qedbBlockReferenceCopy(reference, m, copy);
    } catch (const QeError&) {
    }
    if (placed == 0 && copy) {
      addObject(copy);
      return;
    }
    // Whatever the first status was, a reference that can't be placed is now sent into the explode
    // branch below.
    rc = kExplodeBeforeTransform;
  }
  if (rc == kExplodeBeforeTransform) {
    std::vector<QeDbEntityPtr> pieces;
    // The pieces are in the same coordinates as the entity, so draw() places them under the
    // transform in force. That can lead back here: a reference inside the exploded reference
    // passes through the same steps again.
    if (entity->explode(pieces) == 0) {
      for (const QeDbEntityPtr& piece : pieces) {
        if (!piece) continue;
        // Once the reference is gone, a piece coloured by block has no block to take its colour
        // from, so it gets the colour of the reference before it is drawn.
        if (reference && piece->color().isByBlock()) piece->setColor(reference->color());
        draw(piece.get());
      }
      return;
    }
  }
  // draw() of this class asks for no fallback, so the plain receiver leaves such an entity out
  // with a warning. The geometry receiver overrides this method to pass false, and there the
  // entity is broken into primitives.
  if (!noDrawFallback) {
    QeGiDrawObjectForExplode::draw(entity);
    return;
  }
  // Counted, so what held only such entities is not taken for empty.
  ++m_dropped;
  warn(qegiExplodeLeftOutText(entity));
}

// For entities that are finished: no transform is applied and no properties are inherited. Derived
// receivers override it to adjust such copies on their way in.
void QeGiExplodeReceiver::addObject(const QeDbEntityPtr& entity) {
  if (entity) m_entities.push_back(entity);
}

// The way in for entities made from primitives. transform says whether the points are still in
// model coordinates; false is for points that are already in the world. A null entity is ignored,
// so the results of the piece makers can be passed on without a test.
void QeGiExplodeReceiver::addEntity(const QeDbEntityPtr& made, bool transform) {
  if (!made) return;
  QeDbEntityPtr entity = made;
  if (transform) {
    const QeGeMatrix3d m = getModelToWorldTransform();
    // With an identity matrix the transform is skipped altogether, so the entity can't be refused
    // or changed by a transform that does nothing.
    if (!isIdentity(m)) {
      int rc = 0;
      try {
        rc = entity->transformBy(m);
      } catch (const QeError&) {
        rc = eQeNotApplicable;
      }
      // An entity that can't be changed in place, whether it says so by a status or by raising,
      // gets a second chance as a transformed copy, which may be another object than the one made
      // here. If this fails too, the entity is counted and named in a warning.
      if (rc != 0) {
        QeDbEntityPtr copy;
        try {
          rc = entity->getTransformedCopy(m, copy);
        } catch (const QeError&) {
          rc = eQeNotApplicable;
        }
        if (rc != 0 || !copy) {
          ++m_dropped;
          warn(qegiExplodeLeftOutText(entity.get()));
          return;
        }
        entity = copy;
      }
    }
  }
  // Done after the transform, because the copy may have replaced the entity: the properties have
  // to land on the object that is kept.
  inheritProperties(entity.get());
  m_entities.push_back(entity);
}

// ---------------------------------------------------------------------------
// Clipping

// Where clipped primitives come back: in world coordinates, to the
// receiver's own rules. What the clip left whole comes back whole; what it
// cut, as polylines, polygons and shells.
class QeGiExplodeClipReturn : public QeGiGeometrySimplifier {
public:
  explicit QeGiExplodeClipReturn(QeGiExplodeReceiver& owner) : m_owner(owner) {}

  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    // The points come out of the clip in world coordinates, so the guard has to stand before the
    // owner is called. simplifiedPolyline() then adds the entity without a transform.
    Back back(m_owner, true);
    m_owner.simplifiedPolyline(count, points);
  }
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*,
                   const QeGeVector3d*) override {
    Back back(m_owner, true);
    m_owner.polygon(count, points);
  }
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                 const QeGiVertexData* vertexData) override {
    Back back(m_owner, true);
    m_owner.shell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  }
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edgeData,
                const QeGiFaceData* faceData, const QeGiVertexData* vertexData) override {
    Back back(m_owner, true);
    m_owner.mesh(rows, columns, vertices, edgeData, faceData, vertexData);
  }
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion) override {
    // The owner's circle() takes no extrusion, so an extruded circle is left to the base
    // simplifier, which breaks it into simpler primitives. No guard is set on that path: the
    // pieces arrive through the other methods of this class, and each of those sets its own. The
    // arc methods below follow the same pattern.
    if (extrusion) return QeGiGeometrySimplifier::circleProc(center, radius, normal, extrusion);
    Back back(m_owner, true);
    m_owner.circle(center, radius, normal);
  }
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d* extrusion) override {
    if (extrusion) return QeGiGeometrySimplifier::circle3ptProc(a, b, c, extrusion);
    Back back(m_owner, true);
    m_owner.circle3p(a, b, c);
  }
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                       const QeGeVector3d* extrusion) override {
    if (extrusion)
      return QeGiGeometrySimplifier::circularArcProc(center, radius, normal, startVector, sweep, arcType, extrusion);
    Back back(m_owner, true);
    m_owner.circularArc(center, radius, normal, startVector, sweep, arcType);
  }
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType, const QeGeVector3d* extrusion) override {
    if (extrusion) return QeGiGeometrySimplifier::circularArc3ptProc(start, point, end, arcType, extrusion);
    Back back(m_owner, true);
    m_owner.circularArc3p(start, point, end, arcType);
  }
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                    const QeGeVector3d* extrusion) override {
    if (extrusion) return QeGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
    Back back(m_owner, true);
    m_owner.ellipArc(arc, endPoints, arcType);
  }
  void nurbsProc(const QeGeNurbCurve3d& curve) override {
    Back back(m_owner, true);
    m_owner.nurbs(curve);
  }
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override {
    Back back(m_owner, true);
    m_owner.xline(a, b);
  }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override {
    Back back(m_owner, true);
    m_owner.ray(a, b);
  }
  // A text left whole is made as it was drawn, in model coordinates.
  void textProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                const QeGiTextStyle&, const QeGeVector3d*) override {
    // The owner repeats the original text call, whose position and directions are in model
    // coordinates, so the owner must keep applying its transform. That is why world is false here
    // and true in the other methods.
    Back back(m_owner, false);
    m_owner.clippedTextInside();
  }

private:
  // The owner's rules take what comes back as final, also when one raises.
  struct Back {
    // Sets two switches for one call. With m_worldPoints on, the owner's model-to-world matrix
    // reads as identity, so nothing is transformed twice. With m_clipReturning on, isClipping() is
    // false, so the owner makes entities instead of sending the primitive into the clip again,
    // which would go round without end. The old values are saved rather than assumed, so guards
    // can nest.
    Back(QeGiExplodeReceiver& o, bool world)
        : owner(o), savedWorld(o.m_worldPoints), savedReturning(o.m_clipReturning) {
      owner.m_worldPoints = world;
      owner.m_clipReturning = true;
    }
    ~Back() {
      owner.m_worldPoints = savedWorld;
      owner.m_clipReturning = savedReturning;
    }
    QeGiExplodeReceiver& owner;
    bool savedWorld, savedReturning;
  };
  QeGiExplodeReceiver& m_owner;
};

// The clip stages between the primitives drawn and the return, with the
// context the clip reads the fill and the fonts from.
class QeGiExplodeReceiver::ClipPath : public QeGiConveyorContext {
public:
  // Wires the path: a primitive enters at m_entry, passes the clip stages of the processor and
  // ends in m_return, which calls the owner back. World output is switched on here, and the guards
  // in the return class rely on it.
  explicit ClipPath(QeGiExplodeReceiver& owner) : m_owner(owner), m_return(owner) {
    m_processor.setWorldOutput(true);
    m_processor.setDrawContext(this);
    m_processor.modelEntryInput().addSourceNode(m_entry);
    m_processor.output().setDestGeometry(m_return);
    m_return.setDrawContext(this);
  }
  ~ClipPath() override {
    while (m_processor.hasClipStage()) m_processor.popClipStage();
    // Members are destroyed in reverse order of declaration, so m_entry goes before m_processor.
    // The processor therefore has to let go of the entry here, while both still exist.
    m_processor.modelEntryInput().removeSourceNode(m_entry);
    m_processor.setDrawContext(nullptr);
  }

  // The receiver's model transform in force, for the clip to place what is
  // drawn now.
  void follow(const QeGeMatrix3d& modelToWorld) {
    // The processor carries at most one model transform from here: nothing happens while the
    // matrix is unchanged, and otherwise the old one is popped before the new one is pushed.
    // m_followed marks the first call, when there is nothing to pop yet.
    if (m_followed && !(modelToWorld != m_modelToWorld)) return;
    if (m_followed) m_processor.popModelTransform();
    m_processor.pushModelTransform(modelToWorld);
    m_modelToWorld = modelToWorld;
    m_followed = true;
  }
  QeGiModelToViewProcImpl& processor() { return m_processor; }
  QeGiConveyorGeometry& input() {
    // When nothing can be visible inside the boundaries, the primitives go to an empty geometry,
    // which spares the clip its work. The answer depends on the current stages and transform, so
    // it has to be asked again for each primitive.
    return m_processor.isClippedOut() ? qegiEmptyGeometry() : m_entry.destGeometry();
  }

  // ---- QeGiConveyorContext
  QeGiContext* giContext() const override { return &m_owner.m_dbContext; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override {
    // Copies just the fill type and the thickness out of the owner's traits on each call, so the
    // clip sees the values of the primitive now being drawn. The returned reference is to a member
    // that the next call overwrites.
    m_traits.fillType = m_owner.m_traits.data.fillType;
    m_traits.thickness = m_owner.m_traits.data.thickness;
    return m_traits;
  }
  void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                const QeGeVector3d& v, const char16_t* text, int length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion) const override {
    m_owner.m_dbContext.drawText(destination, position, u, v, text, length, raw, style, extrusion);
  }
  void drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                 const QeGeVector3d& v, std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion) const override {
    m_owner.m_dbContext.drawShape(destination, position, u, v, shapeNumber, style, extrusion);
  }

private:
  QeGiExplodeReceiver& m_owner;
  QeStaticRxObject<QeGiModelToViewProcImpl> m_processor;
  QeGiConveyorEntryPoint m_entry;
  QeGiExplodeClipReturn m_return;
  mutable QeGiSubEntityTraitsData m_traits;
  QeGeMatrix3d m_modelToWorld;
  bool m_followed = false;
};

// Constructor and destructor are defined here, after ClipPath, because m_clip owns a ClipPath
// through a unique_ptr and its deleter needs the complete class. Defaulting them in a header that
// only declares ClipPath would not compile.
QeGiExplodeReceiver::QeGiExplodeReceiver() = default;
QeGiExplodeReceiver::~QeGiExplodeReceiver() = default;

QeGeMatrix3d QeGiExplodeReceiver::getModelToWorldTransform() const {
  // The switch that makes entities from world points come out right: addEntity() and drawNested()
  // ask this method, get identity and leave the points alone. Code that feeds the clip calls the
  // base class version by name, since it needs the real matrix.
  return m_worldPoints ? QeGeMatrix3d() : QeGiDrawObjectForExplode::getModelToWorldTransform();
}

bool QeGiExplodeReceiver::isClipping() const {
  // All three tests are needed. The path is made at the first boundary and stays after the last
  // one is popped, so its existence alone says nothing, and while clipped primitives come back the
  // receiver must act as if there were no clip.
  return m_clip && m_clip->processor().hasClipStage() && !m_clipReturning;
}

QeGiConveyorGeometry* QeGiExplodeReceiver::clipInput() {
  // The common first step of the primitive methods: a null answer means that the receiver makes
  // the entity itself, otherwise the primitive is handed to the returned geometry and may come
  // back through QeGiExplodeClipReturn. The transform is followed on each call because it can
  // change between two primitives under the same boundary, for example inside a nested block.
  if (!isClipping()) return nullptr;
  m_clip->follow(QeGiDrawObjectForExplode::getModelToWorldTransform());
  return &m_clip->input();
}

void QeGiExplodeReceiver::pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) {
  if (!boundary) return;
  // A frame asked for is part of what the reference shows: drawn inside
  // the boundaries further out.
  if (boundary->drawBoundary) {
    // The outline is drawn before the new stage is pushed, so the boundary can't cut its own
    // frame.
    std::vector<std::vector<QeGePoint3d>> loops;
    if (qegiClipOutlineLoops(*boundary, extra, loops))
      for (const std::vector<QeGePoint3d>& loop : loops) polyline(static_cast<std::int32_t>(loop.size()), loop.data(), nullptr, -1);
  }
  if (!m_clip) m_clip = std::make_unique<ClipPath>(*this);
  m_clip->follow(QeGiDrawObjectForExplode::getModelToWorldTransform());
  // Curves the clip cuts are broken as finely as for the boundary's size;
  // the processor takes deviations as world lengths, the boundary's points
  // are in its clip space.
  double size = 0.0;
  // The largest distance in x or y from the first point, which is less work than a full extent and
  // close enough for a tolerance. The points (2,1), (6,1), (6,4) give 4. front() is read only
  // inside the loop, so an empty list gives 0.
  for (const QeGePoint2d& p : boundary->points)
    size = std::max({size, std::fabs(p.x - boundary->points.front().x), std::fabs(p.y - boundary->points.front().y)});
  // Read from right to left: the clip space transform is undone first, then inverseBlockRefXForm
  // is applied, then the receiver's real model transform, which leads to world coordinates.
  const QeGeMatrix3d clipToWorld = QeGiDrawObjectForExplode::getModelToWorldTransform() *
                                   boundary->inverseBlockRefXForm * boundary->xToClipSpace.inverse();
  const double scale = clipToWorld.scale();
  // A scale that is zero, negative or not finite can't be used for lengths, so the unscaled size
  // is taken instead. A size of 4 under a scale of 2.5 gives 10.
  const double worldSize = std::isfinite(scale) && scale > 0.0 ? size * scale : size;
  m_clip->processor().setDeviationValues(qegiSizeDeviation(worldSize));
  m_clip->processor().pushClipStageEx(boundary, extra);
}

void QeGiExplodeReceiver::popClipBoundary() {
  // A pop without a boundary on the stack does nothing. The path itself is kept for the next
  // boundary and dropped at the start of the next explode().
  if (m_clip && m_clip->processor().hasClipStage()) m_clip->processor().popClipStage();
}

void QeGiExplodeReceiver::clippedTextInside() {
  // m_pendingText is set just while text() or textStyled() has its text in the clip. Called at
  // another time, this does nothing.
  if (m_pendingText) m_pendingText();
}

// ---------------------------------------------------------------------------
// Curves

QeDbEntityPtr QeGiExplodeReceiver::makePolylineEntity(std::int32_t count, const QeGePoint3d* points,
                                                      const QeGeVector3d* normal) {
  // The callback gives the current traits to the vertices, which are objects of their own inside
  // the polyline. The polyline itself gets its properties later, in addEntity().
  return qegiexplode::polylinePiece(count, points, m_traits.data.thickness, true,
                                    [this](QeDbEntity* vertex) { inheritProperties(vertex); }, normal);
}

void QeGiExplodeReceiver::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                   std::int32_t) {
  if (count < 2) return;
  // The clip comes before any entity is made, here and in the other primitive methods: a primitive
  // that is cut has to be cut as geometry, and one that is wholly outside must leave nothing
  // behind.
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->polylineProc(count, points, normal, nullptr, -1);
  addEntity(makePolylineEntity(count, points), true);
}

void QeGiExplodeReceiver::simplifiedPolyline(std::int32_t count, const QeGePoint3d* points) {
  // For points already in world coordinates, hence no transform and no question to the clip.
  if (count >= 2) addEntity(makePolylineEntity(count, points), false);
}

void QeGiExplodeReceiver::makeSolidEntity(std::int32_t count, const QeGePoint3d* points) {
  QeSmartPtr<QeDbSolid> solid = newEntity<QeDbSolid>();
  QeGeVector3d normal;
  // Points for which planeOf() finds no common plane leave the solid with the normal it was
  // created with.
  if (planeOf(count, points, normal)) solid->setNormal(polygonNormal(count, points));
  solid->setPointAt(0, points[0]);
  solid->setPointAt(1, points[1]);
  // A solid stores its corners in a zigzag and not around the outline, so the third and fourth are
  // swapped. The polygon a, b, c, d is stored as a, b, d, c; in polygon order the solid would show
  // as a bow tie. A triangle has c in both places.
  solid->setPointAt(3, points[2]);
  solid->setPointAt(2, points[count == 4 ? 3 : 2]);
  if (m_traits.data.thickness != 0.0) solid->setThickness(m_traits.data.thickness);
  addEntity(solid, true);
}

void QeGiExplodeReceiver::polygon(std::int32_t count, const QeGePoint3d* points) {
  if (count < 2 || !points) return;
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->polygonProc(count, points);
  // Decided after the clip, because what the clip cuts comes back to this method and is then
  // judged by the same rule. Where filling is off, the polygon becomes its outline.
  if (m_traits.data.fillType == kQeGiFillNever) {
    addEntity(qegiexplode::outlinePiece(count, points, m_traits.data.thickness, true,
                                        [this](QeDbEntity* vertex) { inheritProperties(vertex); }),
              true);
    return;
  }
  if (count == 3 || count == 4) {
    makeSolidEntity(count, points);
    return;
  }
  // A polygon with too many corners for a solid becomes a shell of one face. The list holds the
  // count followed by the indices: five corners give 5, 0, 1, 2, 3, 4.
  std::vector<std::int32_t> faces;
  faces.push_back(count);
  for (std::int32_t i = 0; i < count; ++i) faces.push_back(i);
  shell(count, points, static_cast<std::int32_t>(faces.size()), faces.data(), nullptr, nullptr, nullptr);
}

void QeGiExplodeReceiver::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->circleProc(center, radius, normal);
  QeDbCirclePtr made = newEntity<QeDbCircle>();
  made->setNormal(unitNormal(normal));
  made->setCenter(center);
  made->setRadius(radius);
  if (m_traits.data.thickness != 0.0) made->setThickness(m_traits.data.thickness);
  addEntity(made, true);
}

void QeGiExplodeReceiver::circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->circle3ptProc(a, b, c);
  QeGePoint3d center;
  double radius = 0.0;
  QeGeVector3d normal;
  // Three points through which no circle passes, such as points on one line, draw nothing.
  // circularArc3p() treats its three points the same way.
  if (qegi::circleThrough(a, b, c, center, radius, normal)) circle(center, radius, normal);
}

void QeGiExplodeReceiver::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                      const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  if (QeGiConveyorGeometry* clip = clipInput())
    return clip->circularArcProc(center, radius, normal, startVector, sweep, arcType);
  const QeGeVector3d n = unitNormal(normal);
  const double a = rotationAbout(n, startVector);
  QeDbArcPtr arc = newEntity<QeDbArc>();
  arc->setNormal(n);
  arc->setCenter(center);
  arc->setRadius(radius);
  if (m_traits.data.thickness != 0.0) arc->setThickness(m_traits.data.thickness);
  // An arc entity runs counter-clockwise about its normal from start to end, so a negative sweep
  // swaps the two ends. With a = pi/2 and a sweep of -pi/4 the arc runs from pi/4 to pi/2. The
  // angles are passed on without being brought back into one turn: a = 3pi/2 with a sweep of pi
  // ends at 5pi/2.
  arc->setStartAngle(sweep > 0.0 ? a : a + sweep);
  arc->setEndAngle(sweep > 0.0 ? a + sweep : a);
  addEntity(arc, true);
  // The filled part of a sector or chord follows the arc.
  addEntity(qegiexplode::arcFillPiece(center, radius, n, sweep > 0.0 ? a : a + sweep, sweep > 0.0 ? a + sweep : a,
                                      arcType, true),
            true);
}

void QeGiExplodeReceiver::circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                                        std::int32_t arcType) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->circularArc3ptProc(start, point, end, arcType);
  QeGePoint3d center;
  double radius = 0.0, sweep = 0.0;
  QeGeVector3d normal, startVector;
  if (qegi::arcThrough(start, point, end, center, radius, normal, startVector, sweep))
    circularArc(center, radius, normal, startVector, sweep, arcType);
}

void QeGiExplodeReceiver::xline(const QeGePoint3d& a, const QeGePoint3d& b) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->xlineProc2(a, b);
  addEntity(qegiexplode::unboundedLine<QeDbXline>(a, b, true), true);
}

void QeGiExplodeReceiver::ray(const QeGePoint3d& a, const QeGePoint3d& b) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->rayProc2(a, b);
  addEntity(qegiexplode::unboundedLine<QeDbRay>(a, b, true), true);
}

void QeGiExplodeReceiver::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->ellipArcProc(arc, endPoints, arcType);
  // With no clip active, the base class decides what an ellipse becomes. The release-12 receiver
  // replaces this method with one that samples the curve.
  QeGiDrawObjectForExplode::ellipArc(arc, endPoints, arcType);
}

void QeGiExplodeReceiver::nurbs(const QeGeNurbCurve3d& curve) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->nurbsProc(curve);
  QeGiDrawObjectForExplode::nurbs(curve);
}

void QeGiExplodeReceiverAsR12::ray(const QeGePoint3d& a, const QeGePoint3d& b) {
  if (QeGiConveyorGeometry* clip = clipInput()) return clip->rayProc2(a, b);
  // The unbounded ray is reduced to the stretch between its two points: from (0,0,0) through
  // (1,0,0) it becomes a polyline of length 1.
  const QeGePoint3d points[2] = {a, b};
  addEntity(makePolylineEntity(2, points), true);
}

// ---------------------------------------------------------------------------
// Text

void QeGiExplodeReceiver::text(const QeGePoint3d& position, const QeGeVector3d& normal,
                               const QeGeVector3d& direction, double height, double width, double oblique,
                               const QeString& message) {
  QeString shown = message;
  // Trailing blanks are removed before the test, so a text of nothing but blanks makes no entity.
  shown.trimRight();
  if (shown.isEmpty()) return;
  if (QeGiConveyorGeometry* clip = clipInput()) {
    QeGiTextStyle style;
    m_dbContext.getDefaultTextStyle(style);
    QeGeVector3d u, v;
    // u and v already contain the height, the width factor and the slant, which is why the style's
    // size is set to 1 below; the real height would otherwise count twice.
    QeGiBaseVectorizer::textBasis(direction, normal, height, width, oblique, false, false, u, v);
    style.textSize = 1.0;
    // Keeps the call as it was made. If the clip leaves the text whole, textProc() of the return
    // class runs this, and text() then passes the clip branch and makes a real text entity. If the
    // clip cuts the text, its pieces come back as other primitives and the lambda isn't run. It
    // captures by value, so it doesn't depend on the caller's arguments.
    m_pendingText = [=, this]() { text(position, normal, direction, height, width, oblique, message); };
    clip->textProc(position, u, v, shown, shown.length(), true, style);
    // Cleared so that a later primitive in the clip can't bring this text back.
    m_pendingText = nullptr;
    return;
  }
  QeSmartPtr<QeDbText> made = newEntity<QeDbText>();
  if (QeDbDatabase* db = database()) {
    QeDbObjectPtr table;
    if (db->textStyleTableId().openObject(table, QeDb::kForRead) == 0) {
      if (auto* styles = dynamic_cast<QeDbSymbolTable*>(table.get())) {
        QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(styles, true, true);
        // Takes the first record the iterator yields from the text style table. Without a
        // database, or if the table doesn't open, the text keeps the style it was created with.
        if (it && !it->done()) made->setTextStyle(it->getRecordId());
      }
    }
  }
  made->setNormal(unitNormal(normal));
  made->setPosition(position);
  made->setRotation(rotationAbout(normal, direction));
  if (m_traits.data.thickness != 0.0) made->setThickness(m_traits.data.thickness);
  // Height and width factor are set only when positive; zero or less leaves the entity's own
  // default.
  if (height > 0.0) made->setHeight(height);
  if (width > 0.0) made->setWidthFactor(width);
  // An oblique angle that the entity refuses costs just the slant; the text itself is still made.
  try {
    made->setOblique(oblique);
  } catch (const QeError&) {
  }
  made->setTextString(shown);
  addEntity(made, true);
}

// Puts a backslash before the backslash and the two braces, which MText would otherwise read as
// format codes and groups. It works on single UTF-16 units; this is harmless for characters made
// of two units, since neither half can equal one of the three.
QeString QeGiExplodeReceiver::mtextEscaped(const QeString& text) {
  QeString escaped;
  for (int i = 0; i < text.length(); ++i) {
    const char16_t c = text[i];
    if (c == u'\\' || c == u'{' || c == u'}') escaped += QeString(u"\\");
    escaped += QeString(std::u16string(1, c).c_str());
  }
  return escaped;
}

// Writes the style as MText codes at the head of the contents, since an MText made here has the
// drawing's current style and not the one the text was drawn with. A style without a typeface
// names its font files, with the big font after a comma.
QeString QeGiExplodeReceiver::mtextPrefix(const QeGiTextStyle& style) {
  QeString font;
  if (style.typeface.isEmpty()) {
    font = QeString(u"\\F") + withShx(style.fileName);
    if (!style.bigFontFileName.isEmpty()) font += QeString(u",") + withShx(style.bigFontFileName);
    font += QeString(u";");
  } else {
    // The packed value holds bold in bit 25, italic in bit 24, the character set in bits 8 to 15
    // and pitch and family in the low 8 bits. 0x02000022 is written as |b1|i0|c0|p34.
    const std::uint32_t d = style.packedDescription;
    font = QeString(u"\\f") + style.typeface +
           ascii("|b" + std::to_string((d >> 25) & 1) + "|i" + std::to_string((d >> 24) & 1) + "|c" +
                 std::to_string((d >> 8) & 0xFF) + "|p" + std::to_string(d & 0xFF) + ";");
  }
  QeString oblique;
  // The style holds the slant in radians and the code takes degrees, so pi/12 is written as 15. No
  // slant writes no code.
  if (style.obliquingAngle != 0.0)
    oblique = ascii("\\Q" + fixed10(style.obliquingAngle * 180.0 / std::numbers::pi) + ";");
  // Overline and underline are written either way, the capital letter switching on and the small
  // one off. A text that is only underlined ends its prefix with \o\L.
  const bool overlined = (style.styleFlags & 0x10) != 0;
  const bool underlined = (style.styleFlags & 0x08) != 0;
  return font + ascii("\\W" + fixed10(style.widthFactor) + ";\\T" + fixed10(style.tracking) + ";") + oblique +
         ascii(std::string(overlined ? "\\O" : "\\o") + (underlined ? "\\L" : "\\l"));
}

QeDbObjectId QeGiExplodeReceiver::textStyleIdFor(const QeGiTextStyle& style) {
  // Derived receivers choose the style in another way: the geometry receiver asks for a style by a
  // different search, and the MText receiver answers with one fixed id.
  return qedbTextStyleWithFontsOf(database(), style);
}

void QeGiExplodeReceiver::makeTextEntity(const QeGePoint3d& position, const QeGeVector3d& normal,
                                         const QeGeVector3d& direction, const QeString& message, bool raw,
                                         const QeGiTextStyle& style) {
  QeSmartPtr<QeDbText> made = newEntity<QeDbText>();
  QeDbObjectId styleId = textStyleIdFor(style);
  // With no matching style the drawing's current one is used. Without a database either, the text
  // keeps the style it was created with.
  if (styleId.isNull()) {
    if (QeDbDatabase* db = database()) styleId = db->getTEXTSTYLE();
  }
  if (!styleId.isNull()) made->setTextStyle(styleId);
  made->setNormal(unitNormal(normal));
  made->setPosition(position);
  made->setRotation(rotationAbout(normal, direction));
  if (m_traits.data.thickness != 0.0) made->setThickness(m_traits.data.thickness);
  if (style.textSize > 0.0) made->setHeight(style.textSize);
  if (style.widthFactor > 0.0) made->setWidthFactor(style.widthFactor);
  try {
    made->setOblique(style.obliquingAngle);
  } catch (const QeError&) {
  }
  // Single-line text can carry these two flags on the entity itself, which is why textStyled()
  // sends backward and upside-down texts here and not to makeMTextEntity().
  made->mirrorInX((style.styleFlags & QeGiTextStyle::kBackward) != 0);
  made->mirrorInY((style.styleFlags & QeGiTextStyle::kUpsideDown) != 0);
  made->setTextString(textEntityString(message, -1, raw, style.styleFlags));
  addEntity(made, true);
}

void QeGiExplodeReceiver::makeMTextEntity(const QeGePoint3d& position, const QeGeVector3d& normal,
                                          const QeGeVector3d& direction, const QeString& message,
                                          const QeGiTextStyle& style) {
  QeSmartPtr<QeDbMText> made = newEntity<QeDbMText>();
  const QeGeVector3d n = unitNormal(normal);
  const double angle = rotationAbout(n, direction);
  // The given position is the start of the text line, but attachment 1 places an MText by its top
  // left corner, so the position has to be moved up by the height of the text. Without a database
  // nothing is measured and the position is used as it is.
  QeGePoint3d location = position;
  if (QeDbDatabase* db = database()) {
    const QeDbObjectId styleId = db->getTEXTSTYLE();
    if (!styleId.isNull()) made->setTextStyle(styleId);
    QeGePoint3d lo, hi, endPoint;
    m_dbContext.textExtents(style, message.c_str(), message.length(), 0, lo, hi, &endPoint);
    // The offset is built in the text's own axes, then taken into the plane of the normal and
    // turned with the text. With lo.x 0.1, hi.y 1.8 and a text size of 2.5 it is (0.1, 2.5). Under
    // a Z normal and a rotation of 90 degrees this becomes (-2.5, 0.1), so a position of (10,10,0)
    // gives (7.5,10.1,0). Low letters use the full text size.
    QeGeVector3d offset(lo.x, std::max(hi.y, style.textSize), 0.0);
    offset.transformBy(QeGeMatrix3d::planeToWorld(n));
    offset.rotateBy(angle, n);
    location = position + offset;
    if (endPoint.x > 0.0) made->setWidth(endPoint.x);
  }
  made->setNormal(n);
  made->setAttachment(1);
  made->setLocation(location);
  made->setRotation(angle);
  if (style.textSize > 0.0) made->setTextHeight(style.textSize);
  // The codes come first, because they apply to what follows them. Only the message is escaped;
  // escaping the prefix would show the codes as text.
  made->setContents(mtextPrefix(style) + mtextEscaped(message));
  addEntity(made, true);
}

void QeGiExplodeReceiver::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                     const QeGeVector3d& direction, const QeString& message, std::int32_t length,
                                     bool raw, const QeGiTextStyle& style) {
  // A negative length, or one as long as the message or longer, means the whole message. A length
  // of 3 takes ABC from ABCDE.
  QeString shown = length < 0 || length >= message.length() ? message : message.left(length);
  shown.trimRight();
  if (shown.isEmpty()) return;
  if (QeGiConveyorGeometry* clip = clipInput()) {
    QeGeVector3d u, v;
    const QeGiTextStyle plain = QeGiBaseVectorizer::styledTextBasis(direction, normal, style, u, v);
    // The same arrangement as in text(): the call is kept, run by the return class if the clip
    // leaves the text whole, and dropped afterwards.
    m_pendingText = [=, this]() { textStyled(position, normal, direction, message, length, raw, style); };
    clip->textProc(position, u, v, shown, shown.length(), raw, plain);
    m_pendingText = nullptr;
    return;
  }
  // An MText has no place for these three flags, so such a text stays a single line;
  // m_singleLineText forces the same for all texts.
  if (m_singleLineText ||
      (style.styleFlags & (QeGiTextStyle::kBackward | QeGiTextStyle::kUpsideDown | QeGiTextStyle::kVertical))) {
    makeTextEntity(position, normal, direction, shown, raw, style);
    return;
  }
  makeMTextEntity(position, normal, direction, shown, style);
}

// ---------------------------------------------------------------------------
// Shells and meshes

namespace {
// A face record takes its face's own true colour, material, mapper and
// transparency, where the face data gives them.
void faceLooks(QeDbEntity* face, const QeGiFaceData& data, std::size_t i) {
  // Each array is optional and holds one value per face, so i counts faces, not corners or edges.
  // What isn't given stays as inherited.
  if (data.trueColors) {
    QeCmColor color;
    color.setColor(data.trueColors[i].rawColor());
    face->setColor(color, false);
  }
  if (data.materials) face->setMaterial(QeDbObjectId(data.materials[i].stub()), false);
  if (data.mappers) face->setMaterialMapper(&data.mappers[i], false);
  if (data.transparencies) face->setTransparency(data.transparencies[i], false);
}
}  // namespace

void QeGiExplodeReceiver::shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                                const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  if (vertexCount <= 0 || !vertices || faceListSize <= 0 || !faceList) return;
  if (QeGiConveyorGeometry* clip = clipInput())
    return clip->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  // A single face entity has room for the visibility of its edges but not for edge colours or
  // layers, so these rule out the short form below.
  const bool plainEdges = !edgeData || (!edgeData->colors && !edgeData->trueColors && !edgeData->layers);
  // The list of a single quadrilateral is one count and four indices, hence the limit of 5. Such a
  // shell becomes a plain face entity instead of a mesh.
  if (vertexCount <= 4 && faceListSize <= 5 && !faceData && plainEdges) {
    const std::int32_t n = faceList[0];
    if (n >= 3 && n <= 4 && n < faceListSize) {
      QeDbFacePtr face = newEntity<QeDbFace>();
      for (std::int32_t j = 0; j < 4; ++j) {
        // A triangle repeats its last corner to fill the fourth place: the list 3, 0, 1, 2 gives
        // the corners 0, 1, 2, 2.
        const std::int32_t index = faceList[1 + std::min(j, n - 1)];
        if (index < 0 || index >= vertexCount) return;
        face->setVertexAt(static_cast<std::uint16_t>(j), vertices[index]);
      }
      if (edgeData && edgeData->visibility)
        for (std::int32_t j = 0; j < n; ++j)
          if (edgeData->visibility[j] == 0) face->makeEdgeInvisibleAt(static_cast<std::uint16_t>(j));
      addEntity(face, true);
      return;
    }
  }
  // Face records store corner indices as 16-bit numbers that start at 1, and convertShell() casts
  // to that size without a test. This limit is what keeps the cast from overflowing.
  if (vertexCount <= kMaxMeshIndex) {
    convertShell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData);
    return;
  }
  // Too many vertices for one mesh: faces in order (each with the holes
  // that follow it), in chunks that each index fewer than the most one
  // mesh can; every face keeps its own data and its edges' visibility.
  const std::uint8_t* edgeVisibility = edgeData ? edgeData->visibility : nullptr;
  std::vector<std::int32_t> chunkFaces;
  std::vector<QeGePoint3d> chunkVertices;
  std::vector<std::uint8_t> chunkEdges;
  std::vector<std::int16_t> chunkColors;
  std::vector<QeEntityColor> chunkTrueColors;
  std::vector<QeOpaqueId> chunkLayers, chunkMaterials;
  std::vector<std::uint8_t> chunkShown;
  std::vector<QeGiMapper> chunkMappers;
  std::vector<std::uint32_t> chunkTransparencies;
  // Maps a vertex of the shell to its place in the current chunk, with -1 for one not yet taken.
  // used lists the entries that were set, so flush() resets just those instead of the whole table
  // for each chunk.
  std::vector<std::int32_t> renumber(static_cast<std::size_t>(vertexCount), -1);
  std::vector<std::int32_t> used;
  // Turns the collected chunk into one mesh and empties everything for the next. An empty chunk
  // makes no mesh. A pointer is filled only where the caller gave that array, so convertShell()
  // sees the same data missing as in the original shell.
  auto flush = [&]() {
    if (!chunkFaces.empty()) {
      QeGiEdgeData edges;
      edges.visibility = edgeVisibility ? chunkEdges.data() : nullptr;
      QeGiFaceData faces;
      if (faceData) {
        faces.colors = faceData->colors ? chunkColors.data() : nullptr;
        faces.trueColors = faceData->trueColors ? chunkTrueColors.data() : nullptr;
        faces.layers = faceData->layers ? chunkLayers.data() : nullptr;
        faces.visibility = faceData->visibility ? chunkShown.data() : nullptr;
        faces.materials = faceData->materials ? chunkMaterials.data() : nullptr;
        faces.mappers = faceData->mappers ? chunkMappers.data() : nullptr;
        faces.transparencies = faceData->transparencies ? chunkTransparencies.data() : nullptr;
      }
      convertShell(static_cast<std::int32_t>(chunkVertices.size()), chunkVertices.data(),
                   static_cast<std::int32_t>(chunkFaces.size()), chunkFaces.data(), edgeVisibility ? &edges : nullptr,
                   faceData ? &faces : nullptr);
    }
    for (std::int32_t v : used) renumber[static_cast<std::size_t>(v)] = -1;
    used.clear();
    chunkFaces.clear();
    chunkVertices.clear();
    chunkEdges.clear();
    chunkColors.clear();
    chunkTrueColors.clear();
    chunkLayers.clear();
    chunkMaterials.clear();
    chunkShown.clear();
    chunkMappers.clear();
    chunkTransparencies.clear();
  };
  // Both counters run over the whole shell and not over the chunk, since they index the caller's
  // arrays. edge counts the corners of faces and holes alike; faceNumber counts faces only,
  // because a hole has no face data of its own.
  std::size_t edge = 0, faceNumber = 0;
  for (std::int32_t i = 0; i < faceListSize;) {
    const std::int32_t n = std::abs(faceList[i]);
    // A count of zero, or one that runs past the end of the list, stops the walk. The faces read
    // up to there are still made.
    if (n == 0 || i + n >= faceListSize) break;
    std::int32_t end = i + n + 1;
    // Counts the face together with the holes behind it, as they must stay in one chunk. The list
    // 4, 0, 1, 2, 3, -3, 4, 5, 6 gives corners = 4 + 3 = 7 and end = 9.
    std::int32_t corners = n;
    if (faceList[i] > 0) {
      while (end < faceListSize && faceList[end] < 0) {
        const std::int32_t m = -faceList[end];
        if (end + m >= faceListSize) break;
        corners += m;
        end += m + 1;
      }
    }
    const bool face = faceList[i] > 0;
    if (corners > kMaxMeshIndex) {
      ++m_dropped;
      warn("explode: a shell face of " + std::to_string(corners) +
           " vertices is too large for a mesh and was left out");
      // The counters move on past the face that was left out, so that the faces after it still
      // find their own edge and face data.
      edge += static_cast<std::size_t>(corners);
      if (face) ++faceNumber;
      i = end;
      continue;
    }
    // Assumes the worst, that none of the corners is in the chunk yet. With 32000 vertices
    // collected, a face of 800 corners starts a new chunk because 32800 exceeds 32766, even if
    // some vertices are shared.
    if (static_cast<std::int32_t>(chunkVertices.size()) + corners > kMaxMeshIndex) flush();
    for (std::int32_t at = i; at < end; at += 1 + std::abs(faceList[at])) {
      chunkFaces.push_back(faceList[at]);
      for (std::int32_t k = 1; k <= std::abs(faceList[at]); ++k, ++edge) {
        const std::int32_t v = faceList[at + k];
        // A bad index gives up the whole explode: the error is caught in explode(), which discards
        // what was collected.
        if (v < 0 || v >= vertexCount) throw QeError(eQeInvalidIndex);
        std::int32_t& r = renumber[static_cast<std::size_t>(v)];
        if (r < 0) {
          r = static_cast<std::int32_t>(chunkVertices.size());
          chunkVertices.push_back(vertices[v]);
          used.push_back(v);
        }
        chunkFaces.push_back(r);
        chunkEdges.push_back(edgeVisibility ? edgeVisibility[edge] : 1);
      }
    }
    if (face && faceData) {
      // The value after the colon only keeps the arrays equally long where the caller gave no
      // data; flush() passes null for such an array, so it isn't read.
      chunkColors.push_back(faceData->colors ? faceData->colors[faceNumber] : 0);
      chunkTrueColors.push_back(faceData->trueColors ? faceData->trueColors[faceNumber] : QeEntityColor());
      chunkLayers.push_back(faceData->layers ? faceData->layers[faceNumber] : QeOpaqueId());
      chunkMaterials.push_back(faceData->materials ? faceData->materials[faceNumber] : QeOpaqueId());
      chunkShown.push_back(faceData->visibility ? faceData->visibility[faceNumber] : 1);
      chunkMappers.push_back(faceData->mappers ? faceData->mappers[faceNumber] : QeGiMapper());
      chunkTransparencies.push_back(faceData->transparencies ? faceData->transparencies[faceNumber] : 0u);
    }
    if (face) ++faceNumber;
    i = end;
  }
  flush();
}

void QeGiExplodeReceiver::convertShell(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                       std::int32_t faceListSize, const std::int32_t* faceList,
                                       const QeGiEdgeData* edgeData,
                                       const QeGiFaceData* faceData) {
  QeSmartPtr<QeDbPolyFaceMesh> mesh = newEntity<QeDbPolyFaceMesh>();
  // All vertices are added in their order before any face record, since the records refer to them
  // by position. Points stay in model coordinates, and addEntity() places the finished mesh as a
  // whole.
  for (std::int32_t i = 0; i < vertexCount; ++i) {
    QeSmartPtr<QeDbPolyFaceMeshVertex> vertex = newEntity<QeDbPolyFaceMeshVertex>();
    inheritProperties(vertex.get());
    vertex->setPosition(vertices[i]);
    mesh->appendVertex(vertex.get());
  }
  const std::uint8_t* visibility = edgeData ? edgeData->visibility : nullptr;
  std::size_t edge = 0;
  std::size_t faceNumber = 0;
  // One record of up to four corners; `hidden` per corner's edge.
  auto record = [&](const std::int32_t* corners, const bool* hidden, int count) {
    QeSmartPtr<QeDbFaceRecord> face = newEntity<QeDbFaceRecord>();
    inheritProperties(face.get());
    // The shell face's own colour, layer and visibility over the entity's.
    if (faceData) {
      if (faceData->colors) face->setColorIndex(static_cast<std::uint16_t>(faceData->colors[faceNumber]), false);
      // A null layer id leaves the face on the layer it inherited.
      if (faceData->layers && !faceData->layers[faceNumber].isNull())
        face->setLayer(QeDbObjectId(faceData->layers[faceNumber].stub()), false, true);
      if (faceData->visibility && faceData->visibility[faceNumber] != 1) face->setVisibility(QeDb::kInvisible, false);
      faceLooks(face.get(), *faceData, faceNumber);
    }
    for (int j = 0; j < count; ++j) {
      // Record indices start at 1, so corner 0 of the shell is stored as 1.
      face->setVertexAt(j, static_cast<std::int16_t>(corners[j] + 1));
      if (hidden[j]) face->makeEdgeInvisibleAt(j);
    }
    mesh->appendFaceRecord(face.get());
  };
  // A face with holes: records have none, so the face less its holes goes
  // as convex pieces, each a fan of records. Only the loops' own edges can
  // show; the edges the pieces add are hidden.
  auto faceWithHoles = [&](std::int32_t from, std::int32_t to, std::size_t firstEdge) {
    const std::int32_t n = faceList[from];
    std::vector<QeGePoint3d> outer;
    for (std::int32_t k = 1; k <= n; ++k) outer.push_back(vertices[faceList[from + k]]);
    QeGeVector3d normal;
    // The plane is taken from the outer loop alone. If its points span none, there is nothing to
    // project on, and the face is left out along with its holes.
    if (qeGeCalculateNormal(outer.data(), n, &normal) != 0 || normal.isZeroLength()) {
      ++m_dropped;
      warn("explode: a shell face with holes has no plane and was left out");
      return;
    }
    const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
    std::vector<QeGePoint2d> projected;
    std::vector<std::int32_t> indices, loopSizes;
    std::vector<int> tags;
    std::size_t edgeAt = firstEdge;
    for (std::int32_t at = from; at < to; at += 1 + std::abs(faceList[at])) {
      const std::int32_t m = std::abs(faceList[at]);
      loopSizes.push_back(m);
      // Flattens the loops one after the other into three parallel arrays: the point in the plane,
      // the shell vertex it came from, and a tag for the edge that starts there, 1 for shown and 2
      // for hidden.
      for (std::int32_t k = 1; k <= m; ++k, ++edgeAt) {
        const QeGePoint3d p = toPlane * vertices[faceList[at + k]];
        projected.emplace_back(p.x, p.y);
        indices.push_back(faceList[at + k]);
        tags.push_back(visibility && visibility[edgeAt] == 0 ? 2 : 1);
      }
    }
    QeGeTess2::OptimizedHolder holder(static_cast<int>(3 * projected.size() + 8), 8);
    QeGeTess2::Contour* chain = nullptr;
    QeGeTess2::Contour* last = nullptr;
    int next = 0;
    // One contour per loop, linked in list order with the face's outline first and its holes after
    // it. next runs on through all loops, so the index given to the tessellator is the position in
    // projected, and indices leads from there back to the shell's vertex.
    for (const std::int32_t m : loopSizes) {
      QeGeTess2::Contour* contour = QeGeTess2::Contour::create(projected.data(), true, &holder);
      for (std::int32_t k = 0; k < m; ++k, ++next) contour->addVertex(next, tags[static_cast<std::size_t>(next)]);
      (last ? last->next : chain) = contour;
      last = contour;
    }
    int droppedHoles = 0, uncut = 0;
    for (QeGeTess2::Contour* c = chain->tessellate(0, -1.0, &droppedHoles, &uncut); c; c = c->next) {
      const QeGeTess2::Vertex* v0 = c->first;
      // The vertices form a ring, so these tests find pieces of fewer than three corners, which
      // have no area.
      if (!v0 || v0->next == v0 || v0->next->next == v0) continue;
      auto corner = [&](const QeGeTess2::Vertex* v) { return indices[static_cast<std::size_t>(v->index)]; };
      if (v0->next->next->next == v0 || v0->next->next->next->next == v0) {
        std::int32_t corners[4];
        bool h[4];
        int count = 0;
        const QeGeTess2::Vertex* v = v0;
        do {
          corners[count] = corner(v);
          // An edge shows only with tag 1, so edges that were hidden in the shell and edges with
          // any other tag are both hidden here.
          h[count++] = v->tag != 1;
          v = v->next;
        } while (v != v0);
        record(corners, h, count);
        continue;
      }
      // A piece with more than four corners is cut into a fan from v0. The corners a, b, c, d, e
      // give abc, acd and ade.
      for (const QeGeTess2::Vertex* v = v0->next; v->next != v0; v = v->next) {
        const std::int32_t corners[3] = {corner(v0), corner(v), corner(v->next)};
        // The first side of a triangle lies on the outline only in the first one of the fan, and
        // the last side only in the last one; those keep their own tag. Elsewhere these two sides
        // are cuts through the piece and are hidden. The middle side lies on the outline each
        // time.
        const bool h[3] = {v != v0->next || v0->tag != 1, v->tag != 1, v->next->next != v0 || v->next->tag != 1};
        record(corners, h, 3);
      }
    }
    if (droppedHoles > 0) {
      m_dropped += droppedHoles;
      warn("explode: a hole of a shell face could not be joined to its face and was left out");
    }
  };
  for (std::int32_t i = 0; i < faceListSize;) {
    const std::int32_t signedCount = faceList[i];
    const std::int32_t n = std::abs(signedCount);
    if (n == 0 || i + n >= faceListSize) break;
    for (std::int32_t k = 1; k <= n; ++k)
      if (faceList[i + k] < 0 || faceList[i + k] >= vertexCount) throw QeError(eQeInvalidIndex);
    // The holes that follow a face belong to it.
    std::int32_t end = i + n + 1;
    if (signedCount > 0) {
      while (end < faceListSize && faceList[end] < 0) {
        const std::int32_t m = -faceList[end];
        if (end + m >= faceListSize) break;
        for (std::int32_t k = 1; k <= m; ++k)
          if (faceList[end + k] < 0 || faceList[end + k] >= vertexCount) throw QeError(eQeInvalidIndex);
        end += m + 1;
      }
    }
    // A face of fewer than three corners isn't cut, and the walk then advances past the face
    // alone, so holes behind it are met next as holes without a face.
    if (signedCount > 0 && end > i + n + 1 && n >= 3) {
      faceWithHoles(i, end, edge);
      // The edges of the holes are counted too, so that the next face starts at its own visibility
      // values.
      for (std::int32_t at = i; at < end; at += 1 + std::abs(faceList[at]))
        edge += static_cast<std::size_t>(std::abs(faceList[at]));
      ++faceNumber;
      i = end;
      continue;
    }
    if (signedCount < 0) {
      // A hole with no face before it: nothing to cut it from.
      ++m_dropped;
      warn("explode: a hole of a shell face has no face record and was left out");
    } else if (n >= 3) {
      std::vector<bool> hidden(static_cast<std::size_t>(n));
      for (std::int32_t k = 0; k < n; ++k) hidden[static_cast<std::size_t>(k)] = visibility && visibility[edge + k] == 0;
      const std::int32_t* v = faceList + i + 1;
      if (n <= 4) {
        bool h[4];
        // Copied into a plain array because record() takes a pointer to bool, which a vector of
        // bool can't give.
        for (std::int32_t k = 0; k < n; ++k) h[k] = hidden[static_cast<std::size_t>(k)];
        record(v, h, n);
      } else {
        // A fan of triangles from the first corner; the edges inside the
        // face are invisible, the outline keeps its own.
        for (std::int32_t k = 1; k + 1 < n; ++k) {
          // Five corners give 0-1-2, 0-2-3 and 0-3-4. The first triangle keeps the visibility of
          // edges 0 and 1, the second that of edge 2, the third those of edges 3 and 4; the
          // diagonals 0-2 and 0-3 are hidden.
          const std::int32_t corners[3] = {v[0], v[k], v[k + 1]};
          const bool h[3] = {k == 1 ? bool(hidden[0]) : true, bool(hidden[static_cast<std::size_t>(k)]),
                             k + 2 == n ? bool(hidden[static_cast<std::size_t>(n - 1)]) : true};
          record(corners, h, 3);
        }
      }
    }
    // Counted for faces that made no record as well, so that the face data stays in step with the
    // list.
    if (signedCount > 0) ++faceNumber;
    edge += static_cast<std::size_t>(n);
    i += n + 1;
  }
  addEntity(mesh, true);
}

void QeGiExplodeReceiver::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                               const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                               const QeGiVertexData* vertexData) {
  if (rows <= 0 || columns <= 0 || !vertices) return;
  if (QeGiConveyorGeometry* clip = clipInput())
    return clip->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
  const bool plainEdges = !edgeData || (!edgeData->colors && !edgeData->trueColors && !edgeData->layers);
  if (rows <= 2 && columns <= 2 && !faceData && plainEdges) {
    if (rows == 1 || columns == 1) {
      // A single row or column has no area and becomes a polyline through its points.
      addEntity(makePolylineEntity(rows * columns, vertices), true);
      return;
    }
    QeDbFacePtr face = newEntity<QeDbFace>();
    // Mesh vertices come row by row, 0 1 and then 2 3, while a face goes around its outline, so
    // the order is 0, 1, 3, 2.
    face->setVertexAt(0, vertices[0]);
    face->setVertexAt(1, vertices[1]);
    face->setVertexAt(2, vertices[3]);
    face->setVertexAt(3, vertices[2]);
    if (edgeData && edgeData->visibility) {
      // The flags list the edges along the rows first, 0-1 and 2-3, then those along the columns,
      // 0-2 and 1-3. The sides of the face are 0-1, 1-3, 3-2 and 2-0, which is why they read the
      // flags 0, 3, 1, 2.
      const std::uint8_t* v = edgeData->visibility;
      if (v[0] == 0) face->makeEdgeInvisibleAt(0);
      if (v[3] == 0) face->makeEdgeInvisibleAt(1);
      if (v[1] == 0) face->makeEdgeInvisibleAt(2);
      if (v[2] == 0) face->makeEdgeInvisibleAt(3);
    }
    addEntity(face, true);
    return;
  }
  // The mesh entity stores its two sizes as 16-bit numbers, so each is limited by itself. The
  // limit also keeps rows * columns within 32 bits: at most 32766 * 32766 = 1073610756.
  if (rows > kMaxMeshIndex || columns > kMaxMeshIndex) {
    ++m_dropped;
    warn("explode: a mesh of " + std::to_string(rows) + " x " + std::to_string(columns) +
         " vertices is too large for a mesh entity and was left out");
    return;
  }
  const bool faceProperties = faceData && (faceData->colors || faceData->trueColors || faceData->layers ||
                                           faceData->visibility || faceData->materials || faceData->mappers ||
                                           faceData->transparencies);
  // Without data per face, a polygon mesh is enough. It needs no face records, and so it can have
  // far more vertices than the polyface mesh below.
  if (!faceProperties) {
    QeSmartPtr<QeDbPolygonMesh> made = newEntity<QeDbPolygonMesh>();
    made->setMSize(static_cast<std::int16_t>(rows));
    made->setNSize(static_cast<std::int16_t>(columns));
    for (std::int32_t i = 0; i < rows * columns; ++i) {
      QeSmartPtr<QeDbPolygonMeshVertex> vertex = newEntity<QeDbPolygonMeshVertex>();
      inheritProperties(vertex.get());
      vertex->setPosition(vertices[i]);
      made->appendVertex(vertex.get());
    }
    addEntity(made, true);
    return;
  }
  // A polyface mesh addresses each vertex by a 16-bit index, so here the product counts: 180 x 180
  // = 32400 passes, 200 x 200 = 40000 does not.
  if (static_cast<std::int64_t>(rows) * columns > kMaxMeshIndex) {
    ++m_dropped;
    warn("explode: a mesh of " + std::to_string(rows) + " x " + std::to_string(columns) +
         " vertices is too large for a polyface mesh and was left out");
    return;
  }
  QeSmartPtr<QeDbPolyFaceMesh> made = newEntity<QeDbPolyFaceMesh>();
  for (std::int32_t i = 0; i < rows * columns; ++i) {
    QeSmartPtr<QeDbPolyFaceMeshVertex> vertex = newEntity<QeDbPolyFaceMeshVertex>();
    inheritProperties(vertex.get());
    vertex->setPosition(vertices[i]);
    made->appendVertex(vertex.get());
  }
  std::size_t k = 0;
  for (std::int32_t r = 1; r < rows; ++r) {
    for (std::int32_t c = 1; c < columns; ++c, ++k) {
      QeSmartPtr<QeDbFaceRecord> face = newEntity<QeDbFaceRecord>();
      // r and c start at 1, so these indices already start at 1 as the records need. With 3
      // columns the first face is 1, 2, 5, 4.
      const std::int32_t corners[4] = {(r - 1) * columns + c, (r - 1) * columns + c + 1, r * columns + c + 1,
                                       r * columns + c};
      for (int j = 0; j < 4; ++j) face->setVertexAt(j, static_cast<std::int16_t>(corners[j]));
      if (faceData->visibility && faceData->visibility[k] != 1) face->setVisibility(QeDb::kInvisible, false);
      if (faceData->colors) face->setColorIndex(static_cast<std::uint16_t>(faceData->colors[k]), false);
      faceLooks(face.get(), *faceData, k);
      made->appendFaceRecord(face.get());
    }
  }
  addEntity(made, true);
}

// ---------------------------------------------------------------------------
// Lightweight polylines

namespace {
// Hands a lightweight polyline's pieces back to a receiver in the
// polyline's own coordinates, for the receiver to place: runs of segments
// as polylines, arcs whole, wide segments as polygons.
class ModelPlineRelay : public QeGiGeometrySimplifier {
public:
  // The size of the polyline sets how finely curves are broken when they can't be kept whole.
  ModelPlineRelay(QeGiExplodeReceiver& owner, double size) : m_owner(owner) { setDeviation(qegiSizeDeviation(size)); }
  bool keepPlineArcs(std::uint32_t) const override { return true; }
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    // Goes back through the owner's virtual methods, so the clip and the rules of a derived
    // receiver apply to the pieces as to any other primitive.
    if (count >= 2) m_owner.polyline(count, points, nullptr, -1);
  }
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*,
                   const QeGeVector3d*) override {
    m_owner.polygon(count, points);
  }
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                 const QeGiVertexData* vertexData) override {
    m_owner.shell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  }
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                       const QeGeVector3d*) override {
    m_owner.circularArc(center, radius, normal, startVector, sweep, arcType);
  }

private:
  QeGiExplodeReceiver& m_owner;
};

// The polyline with its thickness left to the pieces, which take it from
// the traits rather than as an extrusion.
class FlatPline : public QeGiPolyline {
public:
  // Keeps a reference and no copy, so the wrapped polyline has to outlive this object. Both uses
  // here are temporaries that live for one plineProc() call.
  explicit FlatPline(const QeGiPolyline& p) : m_p(p) {}
  std::uint32_t numVerts() const override { return m_p.numVerts(); }
  bool isClosed() const override { return m_p.isClosed(); }
  QeGeVector3d normal() const override { return m_p.normal(); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return m_p.constantWidth(); }
  bool hasWidth() const override { return m_p.hasWidth(); }
  double elevation() const override { return m_p.elevation(); }
  SegType segType(std::uint32_t i) const override { return m_p.segType(i); }
  void getPointAt(std::uint32_t i, QeGePoint2d& point) const override { m_p.getPointAt(i, point); }
  double getBulgeAt(std::uint32_t i) const override { return m_p.getBulgeAt(i); }
  void getWidthsAt(std::uint32_t i, double& a, double& b) const override { m_p.getWidthsAt(i, a, b); }

private:
  const QeGiPolyline& m_p;
};

// The simplifier takes the segment after the last one drawn, not a count.
std::uint32_t plineEnd(std::uint32_t from, std::uint32_t count) { return count ? from + count : 0; }

// The greatest distance of a vertex from the first one, used as a rough size for the deviation.
// (0,0), (3,4), (1,1) give 5. Bulges aren't considered, and a polyline with no vertices or one
// gives 0.
double plineSize(const QeGiPolyline& polyline) {
  double size = 0.0;
  QeGePoint2d first, p;
  if (polyline.numVerts() > 0) polyline.getPointAt(0, first);
  for (std::uint32_t i = 1; i < polyline.numVerts(); ++i) {
    polyline.getPointAt(i, p);
    size = std::max(size, std::hypot(p.x - first.x, p.y - first.y));
  }
  return size;
}

// The polyline entity a drawn polyline shows; null for any other polyline.
const QeDbPolyline* sourceEntity(const QeGiPolyline& polyline) {
  return dynamic_cast<const QeDbPolyline*>(polyline.sourcePolyline());
}
}  // namespace

void QeGiExplodeReceiver::pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) {
  const QeDbPolyline* source = sourceEntity(polyline);
  // A whole copy is possible only if the whole polyline is drawn (from and count both 0) and no
  // clip has to cut it. In the other cases it goes on as pieces.
  if (source && from == 0 && count == 0 && !isClipping()) {
    QeDbPolylinePtr copy = QeDbPolyline::createObject();
    copy->assignFrom(source);
    addEntity(copy, true);
    return;
  }
  plinePieces(polyline, from, count);
}

void QeGiExplodeReceiver::plinePieces(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) {
  const QeGiTraitsData saved = m_traits.data;
  // The pieces get their thickness from the traits, because FlatPline reports 0. The traits are
  // put back afterwards, also when drawing raises, so the next primitive doesn't inherit this
  // thickness.
  m_traits.data.thickness = polyline.thickness();
  try {
    ModelPlineRelay relay(*this, plineSize(polyline));
    relay.plineProc(FlatPline(polyline), nullptr, from, plineEnd(from, count));
  } catch (...) {
    m_traits.data = saved;
    throw;
  }
  m_traits.data = saved;
}

// ---------------------------------------------------------------------------
// The geometry receiver

void QeGiExplodeReceiverGeometry::pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) {
  const QeDbPolyline* source = sourceEntity(polyline);
  const QeGeMatrix3d m = getModelToWorldTransform();
  // The special path below is for a polyline entity under a matrix that isn't a uniformly scaled
  // orthogonal one, where arcs don't stay circular. Other cases are left to the base class.
  if (!source || isClipping() || m.isUniScaledOrtho()) {
    QeGiExplodeReceiver::pline(polyline, from, count);
    return;
  }
  std::vector<QeDbEntityPtr> segments;
  // The entity's own segments are transformed one by one, so an arc can become whatever its
  // transformed copy is. If the explode fails, the polyline goes back as simplified pieces.
  if (source->explode(segments) != 0) {
    plinePieces(polyline, from, count);
    return;
  }
  for (const QeDbEntityPtr& segment : segments) {
    if (!segment) continue;
    QeDbEntityPtr copy;
    int rc = 0;
    try {
      rc = segment->getTransformedCopy(m, copy);
    } catch (const QeError&) {
      rc = eQeNotApplicable;
    }
    // A copy is already in the world, so it is added without a transform. A segment that gives no
    // copy goes on to drawNested(), which can still draw it as primitives.
    if (rc == 0 && copy)
      addEntity(copy, false);
    else
      drawNested(segment.get(), false);
  }
}

int QeGiExplodeReceiverGeometry::explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) {
  // The settings hold for one run only. A null entity is fine here: both casts give null and the
  // base class then returns its failure code.
  const bool reference = dynamic_cast<const QeDbBlockReference*>(entity) != nullptr;
  const bool dimension = dynamic_cast<const QeDbDimension*>(entity) != nullptr;
  // Set for a reference and for a dimension; addObject() uses it to resolve properties that nested
  // copies have by block, which would lose their source once the owner is gone.
  m_reference = reference || dimension ? entity : nullptr;
  m_skipAttributeDefinitions = reference;
  m_skipPoints = dimension;
  int rc = kCannotExplode;
  try {
    rc = QeGiExplodeReceiver::explode(entity, out);
  } catch (...) {
    m_reference = nullptr;
    m_skipAttributeDefinitions = m_skipPoints = false;
    throw;
  }
  m_reference = nullptr;
  m_skipAttributeDefinitions = m_skipPoints = false;
  return rc;
}

void QeGiExplodeReceiverGeometry::drawNested(const QeDbEntity* entity, bool) {
  QeGiExplodeReceiver::drawNested(entity, false);
}

void QeGiExplodeReceiverGeometry::addObject(const QeDbEntityPtr& entity) {
  // Comes before the copy is stored. Entities made from primitives don't pass here, as addEntity()
  // stores them itself with the traits in force.
  if (m_reference) qeGiResolveByBlockProperties(m_reference, entity.get());
  QeGiExplodeReceiver::addObject(entity);
}

QeDbObjectId QeGiExplodeReceiverGeometry::textStyleIdFor(const QeGiTextStyle& style) {
  return qedbTextStyleForFontsOf(database(), style);
}

// ---------------------------------------------------------------------------
// Lightweight polylines

// Sends a lightweight polyline's pieces back to its collector: runs of
// segments as line chains, arcs whole, wide segments as quadrilaterals,
// all of them in world coordinates.
class QeGiExplodePlineRelay : public QeGiGeometrySimplifier {
public:
  QeGiExplodePlineRelay(QeGiExplodeReceiverPolylineGeometry& owner, double size) : m_owner(owner) { setDeviation(qegiSizeDeviation(size)); }
  bool keepPlineArcs(std::uint32_t) const override { return true; }
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    // The points were already transformed by plineProc(), so the chain is told not to do it again.
    m_owner.makeLineChain(count, points, false);
  }
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*,
                   const QeGeVector3d*) override {
    World world(m_owner);
    m_owner.polygon(count, points);
  }
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                 const QeGiVertexData* vertexData) override {
    World world(m_owner);
    if (vertexCount == 4 && faceListSize >= 5 && faceList[0] == 4) {
      QeGePoint3d corners[4];
      for (int k = 0; k < 4; ++k) {
        const std::int32_t index = faceList[k + 1];
        if (index < 0 || index >= 4) return;
        corners[k] = vertices[index];
      }
      // A wide segment goes to polygon() and not shell(), since polygon() looks at the fill type:
      // it becomes a solid when filling is on and an outline when it is off.
      m_owner.polygon(4, corners);
      return;
    }
    m_owner.shell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  }
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                       const QeGeVector3d*) override {
    World world(m_owner);
    m_owner.circularArc(center, radius, normal, startVector, sweep, arcType);
  }

private:
  // The owner reads its points as world points while one lives, also
  // when drawing raises.
  struct World {
    explicit World(QeGiExplodeReceiverPolylineGeometry& o) : owner(o), saved(o.m_worldPoints) {
      owner.m_worldPoints = true;
    }
    ~World() { owner.m_worldPoints = saved; }
    QeGiExplodeReceiverPolylineGeometry& owner;
    bool saved;
  };
  QeGiExplodeReceiverPolylineGeometry& m_owner;
};



void QeGiExplodeReceiverPolylineGeometry::makeLineChain(std::int32_t count, const QeGePoint3d* points,
                                                        bool transform) {
  if (count < 1 || !points) return;
  // Points in world coordinates (transform false) skip the clip input, which places what it gets
  // by the model transform.
  if (QeGiConveyorGeometry* clip = transform ? clipInput() : nullptr) {
    if (count >= 2) clip->polylineProc(count, points);
    return;
  }
  // Each pair of neighbours becomes a piece of its own: three points give 0-1 and 1-2. max() and
  // min() let a single point through as one piece of zero length.
  for (std::int32_t i = 0; i + 1 < std::max(count, 2); ++i) {
    const QeGePoint3d pair[2] = {points[std::min(i, count - 1)], points[std::min(i + 1, count - 1)]};
    addEntity(makePolylineEntity(2, pair), transform);
  }
}

void QeGiExplodeReceiverPolylineGeometry::polyline(std::int32_t count, const QeGePoint3d* points,
                                                   const QeGeVector3d*, std::int32_t) {
  if (count >= 2) makeLineChain(count, points, true);
}

void QeGiExplodeReceiverPolylineGeometry::pline(const QeGiPolyline& polyline, std::uint32_t from,
                                               std::uint32_t count) {
  const double size = plineSize(polyline);
  const QeGiTraitsData saved = m_traits.data;
  m_traits.data.thickness = polyline.thickness();
  // Wide segments are filled bands, drawn as outlines where the drawing
  // fills nothing.
  QeDbDatabase* db = database();
  // With no database to ask, wide segments are filled.
  m_traits.data.fillType = !db || db->getFILLMODE() ? kQeGiFillAlways : kQeGiFillNever;
  try {
    // The matrix is passed to plineProc(), so the relay receives world points; this is what its
    // guard and the untransformed line chain rely on. Identity is passed as null.
    const QeGeMatrix3d toWorld = QeGiExplodeReceiverGeometry::getModelToWorldTransform();
    QeGiExplodePlineRelay relay(*this, size);
    relay.plineProc(FlatPline(polyline), isIdentity(toWorld) ? nullptr : &toWorld, from,
                   plineEnd(from, count));
  } catch (...) {
    m_traits.data = saved;
    throw;
  }
  m_traits.data = saved;
}

void QeGiExplodeReceiverPolylineGeometry::drawEntity(const QeDbEntity* entity) {
  if (const auto* polyline = dynamic_cast<const QeDbPolyline*>(entity)) {
    // The polyline is read directly through an adapter and drawWorld() isn't called, so the
    // exploded entity ends as loose segments and not as a copy of itself.
    pline(QeDbPolylineGiView(*polyline));
    return;
  }
  QeGiExplodeReceiverGeometry::drawEntity(entity);
}

// ---------------------------------------------------------------------------
// Multiline text

QeDbObjectId QeGiExplodeReceiverMText::textStyleIdFor(const QeGiTextStyle&) { return textStyleId(); }

// ---------------------------------------------------------------------------
// Release-12 curves

namespace {
constexpr std::int32_t kDefaultSampleCount = 8;

std::int32_t hostSampleCount(QeDbDatabase* db) {
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host ? host->sampleCountSetting() : kDefaultSampleCount;
}

// Points along the curve between the two parameters within the deviation
// given for release-12 saves (none when it is 0), or the wanted count
// spaced evenly when that gives fewer; a count one short repeats the first
// point.
void r12Samples(const QeGeCurve3d& curve, std::int32_t wanted, double deviation, double from, double to,
                QeGePoint3dArray& points) {
  // A deviation that is zero, negative or not finite skips this step, and the evenly spaced
  // samples below are used.
  if (deviation > 0.0 && std::isfinite(deviation)) {
    QeGeDoubleArray params;
    curve.appendSamplePoints(from, to, deviation, points, params);
  }
  // The finer of the two results wins: the samples by deviation are kept if they reach the wanted
  // count and are otherwise thrown away.
  if (static_cast<std::int32_t>(points.size()) >= wanted) return;
  points.clear();
  curve.getSamplePoints(wanted, points);
  if (static_cast<std::int32_t>(points.size()) == wanted - 1 && !points.empty()) points.append(points[0]);
}
}  // namespace

void QeGiExplodeReceiverAsR12::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                        std::int32_t arcType) {
  const double sweep = arc.endAng() - arc.startAng();
  const double s = hostSampleCount(database());
  // The host's setting is the number of spans per quarter turn; one more point closes the last
  // span, and the extra 0.5 rounds to the nearest whole number. With 8 and a sweep of pi: 16 + 1.5
  // = 17.5, so 17 points. At least 2 are asked for.
  const std::int32_t wanted =
      std::max<std::int32_t>(2, static_cast<std::int32_t>(std::trunc(s * sweep / (std::numbers::pi / 2) + 1.5)));
  QeGePoint3dArray points;
  r12Samples(arc, wanted, simplifyDeviation(1, arc.center()), arc.startAng(), arc.endAng(), points);
  if (points.size() < 2) return;
  if (endPoints) {
    // The exact end points replace the sampled ones, so the curve still meets its neighbours
    // without a gap.
    points[0] = endPoints[0];
    points[points.size() - 1] = endPoints[1];
  }
  std::vector<QeGePoint3d> outline(points.begin(), points.end());
  // A sector is closed through the centre; a chord needs no extra point, as the closing side of
  // the polygon is the chord.
  if (arcType == kQeGiArcSector) outline.push_back(arc.center());
  const auto count = static_cast<std::int32_t>(outline.size());
  const bool filled = arcType == kQeGiArcSector || arcType == kQeGiArcChord;
  if (QeGiConveyorGeometry* clip = clipInput()) {
    if (filled) return clip->polygonProc(count, outline.data());
    return clip->polylineProc(count, outline.data(), nullptr, nullptr, -1);
  }
  if (filled && m_traits.data.fillType != kQeGiFillNever) {
    polygon(count, outline.data());
    return;
  }
  // The samples keep the arc's plane the right way up, so that a
  // thickness extrudes them as it did the arc.
  const QeGeVector3d normal = arc.normal();
  // An ellipse with a zero radius lies on a line and has no dependable plane, so no normal is
  // given.
  const QeGeVector3d* plane = arc.majorRadius() > 0.0 && arc.minorRadius() > 0.0 ? &normal : nullptr;
  if (filled) {
    addEntity(qegiexplode::outlinePiece(count, outline.data(), m_traits.data.thickness, true,
                                        [this](QeDbEntity* vertex) { inheritProperties(vertex); }, plane),
              true);
    return;
  }
  addEntity(makePolylineEntity(count, outline.data(), plane), true);
}

void QeGiExplodeReceiverAsR12::nurbs(const QeGeNurbCurve3d& curve) {
  const std::int32_t s = hostSampleCount(database());
  // The setting counts spans between neighbouring control points: with 8 and 4 control points, 8 *
  // 3 + 1 = 25 points.
  const std::int32_t wanted = std::max<std::int32_t>(2, s * (curve.numControlPoints() - 1) + 1);
  QeGeInterval range;
  curve.getInterval(range);
  QeGePoint3dArray points;
  const QeGePoint3d first = curve.numControlPoints() > 0 ? curve.controlPointAt(0) : QeGePoint3d();
  r12Samples(curve, wanted, simplifyDeviation(1, first), range.lowerBound(), range.upperBound(), points);
  if (points.size() < 2) return;
  std::vector<QeGePoint3d> line(points.begin(), points.end());
  // The clip isn't asked earlier in this method: polyline() does it, so the curve is sampled first
  // and its chain is clipped.
  polyline(static_cast<std::int32_t>(line.size()), line.data(), nullptr, -1);
}

// ---------------------------------------------------------------------------
// The factory

void QeGiExplodeReceiverLeader::nurbs(const QeGeNurbCurve3d& curve) {
  int degree = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector knots;
  QeGePoint3dArray controlPoints;
  QeGeDoubleArray weights;
  // The curve's own definition is read and given to a spline entity, so it stays exact and isn't
  // sampled. Fewer than two control points make no entity.
  curve.getDefinitionData(degree, rational, periodic, knots, controlPoints, weights);
  if (controlPoints.length() < 2) return;
  std::vector<QeGePoint3d> points(controlPoints.begin(), controlPoints.end());
  std::vector<double> knotValues;
  for (int i = 0; i < knots.length(); ++i) knotValues.push_back(knots[i]);
  std::vector<double> weightValues;
  // Weights are passed on for a rational curve only; for others the list stays empty.
  if (rational) weightValues.assign(weights.begin(), weights.end());
  QeSmartPtr<QeDbSpline> spline = newEntity<QeDbSpline>();
  spline->setNurbsData(degree, rational, periodic, points, knotValues, weightValues);
  addEntity(spline, true);
}

// Each call makes a new receiver that the caller owns, so runs with separate receivers share no
// state. Kinds without a case of their own get the plain receiver.
std::unique_ptr<QeGiDrawObjectForExplode> QeGiExplodeReceiverFactoryForDb::newReceiver(QeGiExplodeKind kind) const {
  switch (kind) {
    case QeGiExplodeKind::kGeometry:
    case QeGiExplodeKind::kBlockRefGeometry: return std::make_unique<QeGiExplodeReceiverGeometry>();
    case QeGiExplodeKind::kAsR12: return std::make_unique<QeGiExplodeReceiverAsR12>();
    case QeGiExplodeKind::kLeader: return std::make_unique<QeGiExplodeReceiverLeader>();
    case QeGiExplodeKind::kPolylineGeometry: return std::make_unique<QeGiExplodeReceiverPolylineGeometry>();
    case QeGiExplodeKind::kMText: return std::make_unique<QeGiExplodeReceiverMText>();
    case QeGiExplodeKind::kMTextGeometry: return std::make_unique<QeGiExplodeReceiverMTextGeometry>();
    default: return std::make_unique<QeGiExplodeReceiver>();
  }
}

const QeGiExplodeReceiverFactoryForDb& QeGiExplodeReceiverFactoryForDb::instance() {
  // Made at the first call, which C++ guarantees to happen once even with several threads, and
  // shared as a constant object.
  static const QeGiExplodeReceiverFactoryForDb factory;
  return factory;
}
