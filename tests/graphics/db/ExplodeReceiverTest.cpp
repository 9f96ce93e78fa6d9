// Explode through the full receiver, with the engine started as the program
// starts it: what each primitive becomes, how nested entities and block
// references come out, and the drawing context's answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/QeGiPlotStyleServices.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbPolylineGiView.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbViewport.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/db/QeGiExplodeReceiver.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "engine_support.h"
#include "host/ExHostAppServices.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

namespace {

// The host behind this reference outlives a single test, while drawings are made afresh. A host
// setting changed here (sample count, default lineweight, xref fade) would therefore still hold in
// the next test, so the tests that change one put the old value back themselves.
ExServices& services() { return engineServices(); }

// GoogleTest builds a new fixture object for each test, so a test starts with its own empty
// drawing and its own receiver, and nothing it appends can reach the next one.
class ExplodeReceiverTest : public ::testing::Test {
protected:
  // The call hands back a reference that the caller owns, so the pointer takes it over with attach
  // rather than counting a second one. A second count would keep the drawing alive after the
  // fixture has gone.
  void SetUp() override { db.attach(services().newDrawingDatabase(true)); }

  // Puts the entity in a block and returns its id. A null block id, the default, stands for model
  // space. The caller's own pointer stays usable afterwards, and several tests go on setting
  // properties through it once the entity is in the drawing.
  QeDbObjectId append(QeDbEntity* entity, const QeDbObjectId& blockId = QeDbObjectId()) {
    QeSmartPtr<QeDbBlockTableRecord> block =
        qedbTablesOpenAs<QeDbBlockTableRecord>(blockId.isNull() ? db->modelSpaceId() : blockId, QeDb::kForWrite);
    return qedbblock::appendEntity(block.get(), entity);
  }
  // Adds an empty block and returns its id. The name is set before the record joins the table,
  // because the table files its records by name. Two blocks in one test therefore need different
  // names.
  QeDbObjectId newBlock(const char16_t* name) {
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(name));
    QeSmartPtr<QeDbSymbolTable> blocks = qedbTablesOpenAs<QeDbSymbolTable>(db->blockTableId(), QeDb::kForWrite);
    return blocks->add(block.get());
  }
  // Adds a layer with a name and an indexed colour. Tests pick a layer colour that differs from
  // the colours on the entities, so that a piece's colour shows which of the two it came from.
  QeDbObjectId newLayer(const char16_t* name, std::uint16_t color) {
    QeSmartPtr<QeDbLayerRecord> layer = QeDbLayerRecord::createObject();
    layer->setName(QeString(name));
    QeCmColor c;
    c.setColorIndex(color);
    layer->setColor(c);
    QeSmartPtr<QeDbSymbolTable> layers = qedbTablesOpenAs<QeDbSymbolTable>(db->layerTableId(), QeDb::kForWrite);
    return layers->add(layer.get());
  }
  // A receiver bound to the drawing, as an explode binds it.
  QeGiExplodeReceiver& bound() {
    // Binds on each call, so tests can draw through bound() without a step of their own. They
    // empty entities() themselves between cases, since their checks index the pieces from zero.
    receiver.setDatabase(db.get());
    return receiver;
  }

  QeDbDatabasePtr db;
  // Declared after db, so it is destroyed first: members go in reverse order, and the drawing the
  // receiver is bound to is still held while the receiver goes.
  QeGiExplodeReceiver receiver;
};

// Gives piece i as a T, or null when there is no such piece or it is of another kind. It does not
// check that the piece is alone, so tests check the size apart. A class derived from T passes too.
// The pointer is borrowed from the list and lasts as long as the piece does.
template <class T>
T* only(std::vector<QeDbEntityPtr>& pieces, std::size_t i = 0) {
  return i < pieces.size() ? dynamic_cast<T*>(pieces[i].get()) : nullptr;
}

// Twice the signed area of a face record's corners in the XY plane.
double recordArea(const QeDbPolyFaceMesh* mesh, const QeDbFaceRecord* face, const std::vector<QeGePoint3d>& points) {
  (void)mesh;
  // Gathers the corners a face record names. An index counts from 1, its sign tells whether the
  // edge that starts there shows, and 0 stands for a slot with no corner.
  std::vector<QeGePoint3d> corners;
  for (int j = 0; j < 4; ++j) {
    const int index = std::abs(face->getVertexAt(j));
    // The absolute value drops the visibility sign, and 1 is taken off for the zero-based list:
    // index -3 reads points[2]. A corner that repeats the one before it is skipped; it would add
    // nothing to the sum.
    if (index > 0 && (corners.empty() || corners.back() != points[index - 1])) corners.push_back(points[index - 1]);
  }
  double area = 0.0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const QeGePoint3d& a = corners[i];
    // The remainder joins the last corner back to the first, which closes the outline. With no
    // corners the loop does not run and the area is 0.
    const QeGePoint3d& b = corners[(i + 1) % corners.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // The shoelace sum is halved. For the unit square (0,0), (1,0), (1,1), (0,1) the four terms are
  // 0, 1, 1 and 0, so the result is 1. Run the other way round, the same corners give -1.
  return area / 2.0;
}

// ---------------------------------------------------------------------------
// The fixtures of the conversion, one primitive each.

TEST_F(ExplodeReceiverTest, EachPrimitiveBecomesItsEntity) {
  {
    SCOPED_TRACE("a polyline of two points is a line");
    const QeGePoint3d points[2] = {{0, 0, 0}, {3, 4, 0}};
    bound().polyline(2, points, nullptr, -1);
    ASSERT_EQ(receiver.entities().size(), 1u);
    QeDbLine* line = only<QeDbLine>(receiver.entities());
    // A null pointer has to end the test here, since the next check reads through it. The other
    // ASSERT_TRUE checks on cast pieces stand before their reads for the same reason.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->endPoint(), QeGePoint3d(3, 4, 0));
  }
  {
    SCOPED_TRACE("an outline never filled, its corners out of one plane, is a closed 3D polyline");
    receiver.entities().clear();
    // Three corners lie at z = 0 and the third one at z = 1, so no single plane holds the outline
    // and a flat polyline could not keep its shape.
    const QeGePoint3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}};
    // The fill type is a trait that the next primitive picks up, so it has to be set before
    // polygon() is called.
    bound().subEntityTraits().setFillType(kQeGiFillNever);
    bound().polygon(4, corners);
    ASSERT_EQ(receiver.entities().size(), 1u);
    QeDb3dPolyline* outline = only<QeDb3dPolyline>(receiver.entities());
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->isClosed());
    int vertices = 0;
    // The iterator is walked to count vertices. Four is the right count for a closed outline:
    // closing is a flag on the polyline, not a fifth vertex repeating the first.
    for (QeDbObjectIteratorPtr it = outline->vertexIterator(); !it->done(); it->step()) ++vertices;
    EXPECT_EQ(vertices, 4);
  }
  {
    SCOPED_TRACE("a sector arc is an arc and a solid hatch");
    receiver.entities().clear();
    // Centre (1, 1), radius 2, facing up, starting along +X and turning a quarter turn; the last
    // argument asks for a sector. With that start direction the arc's angles must come out as 0
    // and pi/2.
    bound().circularArc(QeGePoint3d(1, 1, 0), 2.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                        std::numbers::pi / 2, 1);
    ASSERT_EQ(receiver.entities().size(), 2u);
    // The places in the list are part of what is checked: the arc comes first and the hatch that
    // fills the sector second.
    QeDbArc* arc = only<QeDbArc>(receiver.entities(), 0);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->startAngle(), 0.0, 1e-12);
    EXPECT_NEAR(arc->endAngle(), std::numbers::pi / 2, 1e-12);
    QeDbHatch* hatch = only<QeDbHatch>(receiver.entities(), 1);
    ASSERT_TRUE(hatch);
    EXPECT_EQ(hatch->patternName(), QeString(u"SOLID"));
    EXPECT_EQ(hatch->numLoops(), 1);
  }
  {
    SCOPED_TRACE("text with backslashes and braces keeps them as multiline text");
    receiver.entities().clear();
    QeGiTextStyle style;
    style.fileName = QeString(u"txt");
    style.textSize = 2.5;
    // The string is C:\dir{1}. Backslashes and braces are formatting codes in multiline text, so
    // they have to be escaped in the contents if they are to be read back as plain characters.
    bound().textStyled(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), QeString(u"C:\\dir{1}"),
                       -1, false, style);
    QeDbMText* mtext = only<QeDbMText>(receiver.entities());
    ASSERT_TRUE(mtext);
    // text() gives the characters a reader sees, contents() the coded string. The coded string
    // opens with a font switch built from the style's file name, and its first eight characters,
    // \Ftxt.sh, show that "txt" was given an extension.
    EXPECT_EQ(mtext->text(), QeString(u"C:\\dir{1}"));
    EXPECT_EQ(mtext->contents().left(8), QeString(u"\\Ftxt.sh"));
  }
}

// 2D and 3D polylines explode by their geometry into one line per drawn
// segment: control vertices of a fitted polyline are not drawn, so they
// make no lines; a closed polyline adds the closing segment; the arcs of a
// curve-fit polyline stay arcs.
TEST_F(ExplodeReceiverTest, PolylinesExplodeByTheirGeometryIntoOneLineASegment) {
  // One vertex for both kinds of polyline. The 3D case works out its own z and has no use for the
  // bulge.
  struct Vertex {
    double x, y;
    std::uint8_t flags;  // 1 made by curve-fitting, 8 fit vertex, 16 control vertex
    // The bulge is the tangent of a quarter of the arc's angle, positive for a counter-clockwise
    // arc and 0 for a straight segment. Vertices listed with three values take this 0.
    double bulge = 0.0;
  };
  struct Case {
    const char* name;
    bool threeD;
    bool closed;
    int fitKind;  // 2D: 1 curve-fit, 2 quadratic spline-fit; 3D: smooth type 5
    std::vector<Vertex> vertices;
    // The number of pieces expected is lines plus arcs; a row that gives no arcs expects none.
    std::size_t lines;
    std::size_t arcs = 0;
  };
  // Five vertices have four segments between them, and a closed polyline adds a fifth from (4, 0)
  // back to (0, 0).
  const std::vector<Vertex> five = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 0, 0}};
  // Three vertices carry 16 and five carry 8. The five lie on the drawn curve and give four lines;
  // had the control vertices been drawn as well, eight vertices would have given seven.
  const std::vector<Vertex> fitted = {{0, 0, 16}, {0, 0, 8}, {2, 3, 16}, {1, 1, 8}, {2, 1.5, 8},
                                      {3, 1, 8},  {4, 0, 16}, {4, 0, 8}};
  // Curve-fitting put a vertex between each pair, the arcs through them
  // tangent; one straight run is left.
  const std::vector<Vertex> curveFit = {{0, 0, 0, 0.2}, {1, 0.3, 1, 0.2}, {2, 1, 0, 0.0},
                                        {3, 1, 0, -0.3}, {4, 0, 0, 0.0}};
  // In the curve-fit row the first four bulges are 0.2, 0.2, 0 and -0.3, which makes three arcs
  // and one line. The bulge of the last vertex has no segment to bend, as that polyline is open.
  const Case cases[] = {
      {"2D, five vertices", false, false, 0, five, 4},
      {"2D, closed", false, true, 0, five, 5},
      {"2D, spline-fit", false, false, 2, fitted, 4},
      {"2D, curve-fit", false, false, 1, curveFit, 1, 3},
      {"3D, five vertices", true, false, 0, five, 4},
      {"3D, closed", true, true, 0, five, 5},
      {"3D, spline-fit", true, false, 5, fitted, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held as a plain entity, so that both kinds of polyline go through the same explode call and
    // the same checks below.
    QeDbEntityPtr polyline;
    if (c.threeD) {
      QeSmartPtr<QeDb3dPolyline> p = QeDb3dPolyline::createObject();
      append(p.get());
      for (const Vertex& v : c.vertices) {
        QeSmartPtr<QeDb3dPolylineVertex> vertex = QeDb3dPolylineVertex::createObject();
        // The height grows with x, so the segments leave the XY plane and an explode that
        // flattened them would break the match between neighbouring ends only if it did so
        // unevenly.
        vertex->setPosition(QeGePoint3d(v.x, v.y, 0.5 * v.x));
        // Turns the flag bits into the 3D vertex's own type number: 16 becomes 1, 8 becomes 2, and
        // anything else 0.
        vertex->setVertexType(v.flags & 16 ? 1 : v.flags & 8 ? 2 : 0);
        p->appendVertex(vertex.get());
      }
      if (c.fitKind) {
        // The flag and the smooth type are written straight into the implementation object, after
        // the vertices are in, so the polyline holds just the vertices listed and no fitting adds
        // others.
        p->polylineImpl()->m_polylineFlags |= 4;
        p->polylineImpl()->m_smoothType = static_cast<std::int16_t>(c.fitKind);
      }
      p->setClosed(c.closed);
      polyline = p;
    } else {
      QeSmartPtr<QeDb2dPolyline> p = QeDb2dPolyline::createObject();
      append(p.get());
      for (const Vertex& v : c.vertices) {
        QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
        vertex->setPosition(QeGePoint3d(v.x, v.y, 0));
        // Set through the implementation object, so that a vertex can carry a fit or control mark
        // just as the table gives it.
        vertex->vertexImpl()->m_vertexFlags = v.flags;
        vertex->setBulge(v.bulge);
        p->appendVertex(vertex.get());
      }
      if (c.fitKind) p->setFitKind(c.fitKind);
      if (c.closed) p->setClosedFlag();
      polyline = p;
    }
    std::vector<QeDbEntityPtr> pieces;
    ASSERT_EQ(polyline->explodeGeometry(pieces), 0);
    // Checked before the loop. Together with the two counts after it, this also shows that no
    // piece is of a third kind, since such a piece would be counted here but in neither sum.
    ASSERT_EQ(pieces.size(), c.lines + c.arcs);
    std::size_t lines = 0, arcs = 0;
    QeGePoint3d previousEnd;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      auto* curve = dynamic_cast<QeDbCurve*>(pieces[i].get());
      ASSERT_TRUE(curve) << i;
      // A comparison adds 0 or 1, so each cast that succeeds counts one piece of its kind.
      lines += dynamic_cast<QeDbLine*>(curve) != nullptr;
      arcs += dynamic_cast<QeDbArc*>(curve) != nullptr;
      QeGePoint3d start, end;
      ASSERT_EQ(curve->startPointOfCurve(start), 0);
      ASSERT_EQ(curve->endPointOfCurve(end), 0);
      // Pieces run on from one another; an arc may be kept the other way round.
      if (i > 0) {
        EXPECT_TRUE(start.isEqualTo(previousEnd) || end.isEqualTo(previousEnd)) << i;
      }
      // Moves on to the end that is not joined to the piece before; the first piece has no
      // neighbour and gives its end. The clockwise arc with bulge -0.3 from (3, 1) to (4, 0) may
      // be kept as running from (4, 0) to (3, 1). Its end then matches, and its start becomes the
      // point the next piece must meet.
      previousEnd = start.isEqualTo(previousEnd) || i == 0 ? end : start;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(arcs, c.arcs);
    if (c.closed) {
      // The closed rows expect lines alone, so the piece at lines - 1 is the last one, and it must
      // come back to where the first began.
      EXPECT_TRUE(only<QeDbLine>(pieces, c.lines - 1)->endPoint().isEqualTo(only<QeDbLine>(pieces)->startPoint()));
    }
  }
}

// Both forms of the same half ellipse are held to the same checks: one curve, exact ends, and a
// length close to the true one. The kind of curve that comes out is left open.
TEST_F(ExplodeReceiverTest, EllipsesAndSplinesBecomeCurvesThroughTheirPoints) {
  // Half an ellipse of radii 4 and 2, and the same half as a NURBS curve:
  // each one curve from (4, 0) to (-4, 0) about as long as the half.
  const QeGeEllipArc3d half(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 2.0, 0.0,
                            std::numbers::pi);
  // Ramanujan's formula for an ellipse's perimeter, halved. With radii 4 and 2 it has 3(4 + 2) =
  // 18 and (3*4 + 2)(4 + 3*2) = 14 * 10 = 140, which gives about 9.69 for the half.
  const double halfLength = std::numbers::pi * (18.0 - std::sqrt(140.0)) / 2.0;
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "elliptical arc" : "NURBS curve");
    receiver.entities().clear();
    if (kind == 0)
      bound().ellipArc(half);
    else
      bound().nurbs(QeGeNurbCurve3d(half));
    ASSERT_EQ(receiver.entities().size(), 1u);
    auto* curve = dynamic_cast<QeDbCurve*>(receiver.entities()[0].get());
    ASSERT_TRUE(curve);
    QeGePoint3d start, end;
    double endParam = 0.0, length = 0.0;
    ASSERT_EQ(curve->startPointOfCurve(start), 0);
    ASSERT_EQ(curve->endPointOfCurve(end), 0);
    ASSERT_EQ(curve->endParamOfCurve(endParam), 0);
    // The distance along the curve at its last parameter is the whole length.
    ASSERT_EQ(curve->distanceAtParam(endParam, length), 0);
    EXPECT_LT(start.distanceTo(QeGePoint3d(4, 0, 0)), 1e-9);
    EXPECT_LT(end.distanceTo(QeGePoint3d(-4, 0, 0)), 1e-9);
    // One percent, about 0.1 here, leaves room for a curve laid through sample points. The ends
    // get no such room.
    EXPECT_NEAR(length, halfLength, halfLength * 1e-2);
  }
}

// The face records of what a shell or mesh explodes into keep each face's
// own true colour, material, mapper and transparency; a mesh whose faces
// carry only true colours becomes a polyface mesh to keep them.
TEST_F(ExplodeReceiverTest, FaceRecordsKeepTheirFacesOwnLooks) {
  // A new drawing already has this material, so the test need not make one. The four faces share
  // it; the colours and transparencies, which differ from face to face, are what tie a record to
  // its own face.
  const QeDbObjectId material = db->byLayerMaterialId();
  QeEntityColor colors[4];
  // The reds are 40, 80, 120 and 160, so two faces mixed up would show.
  for (int i = 0; i < 4; ++i) colors[i].setRgb(static_cast<std::uint8_t>(40 * (i + 1)), 0, 0);
  const QeOpaqueId materials[4] = {material.stub(), material.stub(), material.stub(), material.stub()};
  QeGiMapper mappers[4];
  // The projections run 1, 2, 1, 2, so neighbouring faces differ.
  for (int i = 0; i < 4; ++i) mappers[i].projection = 1 + i % 2;
  const std::uint32_t transparencies[4] = {0x02000010u, 0x02000020u, 0x02000030u, 0x02000040u};
  // The face data holds pointers to the arrays and not copies of them, so the arrays have to stay
  // alive until the draw calls are done.
  QeGiFaceData faceData;
  faceData.trueColors = colors;
  // Nine points, row by row: the point in column c of row r is number 3r + c, which puts the
  // middle one at 4.
  std::vector<QeGePoint3d> grid;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.emplace_back(c, r, 0);

  // A mesh hands out its vertices and its face records through the same iterator. This keeps the
  // face records alone, in the order they come, so that record i can be held against face i.
  auto records = [](QeDbPolyFaceMesh* mesh) {
    std::vector<QeDbEntityPtr> found;
    for (QeDbObjectIteratorPtr it = mesh->vertexIterator(); !it->done(); it->step()) {
      QeDbObjectPtr object = it->entity();
      // The entry put in the list is a counted pointer of its own, so the record is still held
      // when the object of this step goes out of scope.
      if (dynamic_cast<QeDbFaceRecord*>(object.get())) found.push_back(QeDbEntityPtr(static_cast<QeDbEntity*>(object.get())));
    }
    return found;
  };
  {
    SCOPED_TRACE("a mesh with true colours alone");
    // Three rows of three points enclose four faces, numbered like the entries of the colour
    // array.
    bound().mesh(3, 3, grid.data(), nullptr, &faceData, nullptr);
    QeDbPolyFaceMesh* mesh = only<QeDbPolyFaceMesh>(receiver.entities());
    ASSERT_TRUE(mesh);
    const auto faces = records(mesh);
    ASSERT_EQ(faces.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(faces[i]->color().entityColor(), colors[i]) << i;
  }
  {
    SCOPED_TRACE("a shell with every look");
    receiver.entities().clear();
    // The true colours stay set from the case before, so the shell's faces carry all four looks at
    // once.
    faceData.materials = materials;
    faceData.mappers = mappers;
    faceData.transparencies = transparencies;
    // Each face is a corner count followed by zero-based point numbers. The first, 4 then 0, 1, 4,
    // 3, is the lower left square of the grid. Four faces of five numbers make the 20 passed as
    // the list's length.
    const std::int32_t list[] = {4, 0, 1, 4, 3, 4, 1, 2, 5, 4, 4, 3, 4, 7, 6, 4, 4, 5, 8, 7};
    bound().shell(9, grid.data(), 20, list, nullptr, &faceData, nullptr);
    QeDbPolyFaceMesh* mesh = only<QeDbPolyFaceMesh>(receiver.entities());
    ASSERT_TRUE(mesh);
    const auto faces = records(mesh);
    ASSERT_EQ(faces.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(faces[i]->color().entityColor(), colors[i]);
      EXPECT_EQ(faces[i]->materialId(), material);
      ASSERT_TRUE(faces[i]->materialMapper());
      EXPECT_EQ(faces[i]->materialMapper()->projection, mappers[i].projection);
      EXPECT_EQ(faces[i]->transparency(), transparencies[i]);
    }
  }
}

// A face record holds four corners at most, so a six-cornered face has to be cut up. The test
// fixes the number of records and the area they cover together, but not where the cuts run.
TEST_F(ExplodeReceiverTest, ASixCornerShellFaceBecomesRecordsCoveringIt) {
  // A regular hexagon of side 1: the face list names all six corners.
  std::vector<QeGePoint3d> points;
  // Corner i stands at i times 60 degrees on the unit circle, counter-clockwise from (1, 0, 0).
  for (int i = 0; i < 6; ++i)
    points.emplace_back(std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0.0);
  const std::int32_t faces[] = {6, 0, 1, 2, 3, 4, 5};
  bound().shell(6, points.data(), 7, faces, nullptr, nullptr, nullptr);
  ASSERT_EQ(receiver.entities().size(), 1u);
  QeDbPolyFaceMesh* mesh = only<QeDbPolyFaceMesh>(receiver.entities());
  ASSERT_TRUE(mesh);
  double area = 0.0;
  int records = 0;
  for (QeDbObjectIteratorPtr it = mesh->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    if (auto* face = dynamic_cast<QeDbFaceRecord*>(object.get())) {
      // The area is added with its sign, so a record turned against the hexagon's direction would
      // take its part away. Point numbers are looked up in the shell's own list, which asks that
      // the mesh keep the vertices in that order.
      area += recordArea(mesh, face, points);
      ++records;
    }
  }
  // Six corners cut into triangles give 6 - 2 = 4 of them. Their areas add up to 3 * sqrt(3) / 2,
  // about 2.598, the area of the hexagon.
  EXPECT_EQ(records, 4);
  EXPECT_NEAR(area, 3.0 * std::sqrt(3.0) / 2.0, 1e-12);
}

TEST_F(ExplodeReceiverTest, AShellFaceWithAHoleBecomesRecordsAroundIt) {
  // A square of side 4 with a square hole of side 2 in its middle; the
  // bottom edge of the face is hidden, and the face has a colour and a
  // layer of its own.
  const std::vector<QeGePoint3d> points = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                           {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
  // A negative count opens a hole in the face before it. The outer square is points 0 to 3, the
  // hole points 4 to 7, and the two counts with their eight corners make ten numbers.
  const std::int32_t faces[] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
  // One entry for each edge in the order of the list, the outer four first and then the hole's.
  // The leading 0 hides the edge from (0, 0) to (4, 0).
  const std::uint8_t visibility[8] = {0, 1, 1, 1, 1, 1, 1, 1};
  QeGiEdgeData edges;
  edges.visibility = visibility;
  // The layer's colour is 3 and the face's is 5, so a record showing 5 has kept the face's colour
  // and not taken the layer's.
  const QeDbObjectId layer = newLayer(u"Faces", 3);
  // Face data has one entry for each face, and a hole is not a face of its own: two loops, one
  // colour, one layer.
  const std::int16_t faceColors[1] = {5};
  const QeOpaqueId faceLayers[1] = {layer};
  QeGiFaceData faceData;
  faceData.colors = faceColors;
  faceData.layers = faceLayers;
  bound().shell(8, points.data(), 10, faces, &edges, &faceData, nullptr);
  EXPECT_TRUE(receiver.warnings().empty());
  EXPECT_EQ(receiver.droppedCount(), 0);
  ASSERT_EQ(receiver.entities().size(), 1u);
  QeDbPolyFaceMesh* mesh = only<QeDbPolyFaceMesh>(receiver.entities());
  ASSERT_TRUE(mesh);
  double area = 0.0;
  int shown = 0;
  for (QeDbObjectIteratorPtr it = mesh->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    auto* face = dynamic_cast<QeDbFaceRecord*>(object.get());
    // The iterator gives vertices too, and those have no corners to read.
    if (!face) continue;
    EXPECT_EQ(face->colorIndex(), 5);
    EXPECT_EQ(face->layerId(), layer);
    // Taken without its sign, since the way round a record runs is not at issue here. The pieces
    // must add up to 16 - 4 = 12: an overlap would give more and a gap less.
    area += std::fabs(recordArea(mesh, face, points));
    // Edge j runs from corner j to the next one, and the edge of corner 3 goes back to corner 0.
    for (int j = 0; j < 4; ++j) {
      const int a = face->getVertexAt(j), b = face->getVertexAt((j + 1) % 4);
      // A negative a is an edge marked hidden, and a zero on either side is an empty slot. The
      // sign of b belongs to the edge after this one, so b is read below by its absolute value.
      if (a <= 0 || b == 0) continue;
      // A shown edge lies on the face's outline or the hole's.
      const QeGePoint3d p = points[a - 1], q = points[std::abs(b) - 1];
      // A triangle may fill its fourth slot by repeating a corner. The edge between the two copies
      // has no length and would spoil the count.
      if (p == q) continue;
      ++shown;
      // Both ends must share one side of the square. A cut from the outline to the hole, such as
      // (0, 0) to (1, 1), meets neither this condition nor the next, so it fails if it shows.
      const bool onOuter = (p.y == 0 && q.y == 0) || (p.x == 4 && q.x == 4) || (p.y == 4 && q.y == 4) ||
                           (p.x == 0 && q.x == 0);
      const bool onHole = (p.x == 1 && q.x == 1) || (p.x == 3 && q.x == 3) || (p.y == 1 && q.y == 1) ||
                          (p.y == 3 && q.y == 3);
      EXPECT_TRUE(onOuter || onHole) << a << " " << b;
      // The bottom edge does lie on the outline, so the check before would let it pass; its hiding
      // needs a check of its own.
      EXPECT_FALSE(p.y == 0 && q.y == 0) << "the hidden edge shows";
    }
  }
  // The face less its hole, and its seven shown edges: three of the face's
  // and the hole's four.
  EXPECT_NEAR(area, 12.0, 1e-12);
  EXPECT_EQ(shown, 7);
}

// The look data is given for the shell as a whole, while each mesh counts its vertices and faces
// from its own start. Each record is therefore traced back to its source face by position, which
// shows an offset lost between the meshes.
TEST_F(ExplodeReceiverTest, AShellTooLargeForOneMeshKeepsEachFacesDataAcrossItsMeshes) {
  // 8,191 unit squares of four vertices each, their first edge hidden and
  // their colours 1 and 2 in turn, then a square with a hole in colour 5
  // on a layer of its own: 32,772 vertices, more than one mesh indexes.
  constexpr int kSquares = 8191;
  std::vector<QeGePoint3d> points;
  std::vector<std::int32_t> faces;
  std::vector<std::uint8_t> visibility;
  std::vector<std::int16_t> colors;
  std::vector<QeOpaqueId> layers;
  for (int i = 0; i < kSquares; ++i) {
    // A hundred squares to a row, two units apart both ways, so no two share a corner and four
    // vertices each are needed. The last, number 8190, starts at x = 180, y = 162.
    const double x = 2.0 * (i % 100), y = 2.0 * (i / 100);
    // Read before the insert, while the size is still the number of the first new point.
    const auto at = static_cast<std::int32_t>(points.size());
    points.insert(points.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
    faces.insert(faces.end(), {4, at, at + 1, at + 2, at + 3});
    visibility.insert(visibility.end(), {0, 1, 1, 1});
    colors.push_back(static_cast<std::int16_t>(1 + i % 2));
    layers.emplace_back();
  }
  // 8,191 times 4 is 32,764 vertices, and the 8 of this last face carry the total past 32,767, the
  // largest 16-bit signed number.
  const QeDbObjectId layer = newLayer(u"Holed", 3);
  const auto at = static_cast<std::int32_t>(points.size());
  // Placed at y from -10 to -6, below every other square, so that its records can be told by
  // position alone. The hole takes 4 from its area of 16.
  points.insert(points.end(), {{0, -10, 0}, {4, -10, 0}, {4, -6, 0}, {0, -6, 0},
                               {1, -9, 0}, {1, -7, 0}, {3, -7, 0}, {3, -9, 0}});
  faces.insert(faces.end(), {4, at, at + 1, at + 2, at + 3, -4, at + 4, at + 5, at + 6, at + 7});
  visibility.insert(visibility.end(), 8, 1);
  colors.push_back(5);
  layers.push_back(layer);
  QeGiEdgeData edges;
  // Taken now that the vectors have stopped growing. A pointer from data() would be left dangling
  // if a later insert moved the storage.
  edges.visibility = visibility.data();
  QeGiFaceData faceData;
  faceData.colors = colors.data();
  faceData.layers = layers.data();
  bound().shell(static_cast<std::int32_t>(points.size()), points.data(), static_cast<std::int32_t>(faces.size()),
                faces.data(), &edges, &faceData, nullptr);
  EXPECT_EQ(receiver.droppedCount(), 0);
  ASSERT_EQ(receiver.entities().size(), 2u);
  int squares = 0, holed = 0;
  double holedArea = 0.0;
  for (int m = 0; m < 2; ++m) {
    QeDbPolyFaceMesh* mesh = only<QeDbPolyFaceMesh>(receiver.entities(), static_cast<std::size_t>(m));
    ASSERT_TRUE(mesh);
    // Made anew for each mesh, because a face record's numbers count within its own mesh.
    std::vector<QeGePoint3d> corners;
    for (QeDbObjectIteratorPtr it = mesh->vertexIterator(); !it->done(); it->step()) {
      QeDbObjectPtr object = it->entity();
      if (auto* vertex = dynamic_cast<QeDbPolyFaceMeshVertex*>(object.get())) corners.push_back(vertex->position());
      auto* face = dynamic_cast<QeDbFaceRecord*>(object.get());
      if (!face) continue;
      // Reads a corner by number, so the vertices must have come out of the iterator before the
      // first face record.
      const QeGePoint3d first = corners[static_cast<std::size_t>(std::abs(face->getVertexAt(0)) - 1)];
      if (first.y < -5) {
        ++holed;
        EXPECT_EQ(face->colorIndex(), 5);
        EXPECT_EQ(face->layerId(), layer);
        // Summed over both meshes, so the total holds wherever the pieces of the ring end up.
        holedArea += std::fabs(recordArea(mesh, face, corners));
        continue;
      }
      // The square's colour follows its place; its bottom edge stays hidden.
      const int index = static_cast<int>(first.x / 2) + 100 * static_cast<int>(first.y / 2);
      // Turns the place back into the square's number. A first corner at (6, 4) gives 3 + 100 * 2
      // = 203, which is odd, so the colour must be 2. This relies on the record starting at the
      // corner the square started at.
      EXPECT_EQ(face->colorIndex(), 1 + index % 2) << index;
      // A negative first number hides the first edge, and a positive second one shows that the
      // hiding did not spread to the next edge.
      EXPECT_LT(face->getVertexAt(0), 0) << index;
      EXPECT_GT(face->getVertexAt(1), 0) << index;
      ++squares;
    }
  }
  EXPECT_EQ(squares, kSquares);
  // How the ring is cut is left open; what counts is that it came out and that its area is right.
  EXPECT_GT(holed, 0);
  EXPECT_NEAR(holedArea, 12.0, 1e-12);
}

// A spline leader has to come out as one curve through its vertices, not as a polygon. The ends
// are checked closely, the middle vertex by sampling.
TEST_F(ExplodeReceiverTest, ASplineLeaderExplodesIntoASplineThroughItsVertices) {
  QeSmartPtr<QeDbLeader> made = QeDbLeader::createObject();
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(5, 3, 0), QeGePoint3d(10, 0, 0)}) made->appendVertex(p);
  made->disableArrowHead();
  made->setToSplineLeader();
  // The leader is let go after it is added and opened again by its id, so the explode runs on the
  // object as the drawing holds it.
  const QeDbObjectId id = append(made.get());
  made = nullptr;
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(qedbTablesOpenAs<QeDbLeader>(id, QeDb::kForRead)->explode(pieces), 0);
  // Bare pointers into pieces, good for as long as that list keeps its entities.
  std::vector<QeDbSpline*> splines;
  for (const QeDbEntityPtr& piece : pieces)
    if (auto* spline = dynamic_cast<QeDbSpline*>(piece.get())) splines.push_back(spline);
  ASSERT_EQ(splines.size(), 1u);
  QeGePoint3d start, end;
  ASSERT_EQ(splines[0]->startPointOfCurve(start), 0);
  ASSERT_EQ(splines[0]->endPointOfCurve(end), 0);
  EXPECT_TRUE(start.isEqualTo(QeGePoint3d(0, 0, 0), QeGeTolerance(1e-9, 1e-9)));
  EXPECT_TRUE(end.isEqualTo(QeGePoint3d(10, 0, 0), QeGeTolerance(1e-9, 1e-9)));
  // It passes through the middle vertex.
  double nearest = 1e300, from = 0.0, to = 0.0;
  ASSERT_EQ(splines[0]->startParamOfCurve(from), 0);
  ASSERT_EQ(splines[0]->endParamOfCurve(to), 0);
  // 2,001 samples over a curve some 12 units long lie in the order of 0.006 apart, so one of them
  // falls well within 0.01 of the middle vertex if the curve goes through it.
  for (int i = 0; i <= 2000; ++i) {
    QeGePoint3d p;
    ASSERT_EQ(splines[0]->pointAtParam(from + (to - from) * i / 2000.0, p), 0);
    nearest = std::min(nearest, p.distanceTo(QeGePoint3d(5, 3, 0)));
  }
  EXPECT_LT(nearest, 0.01);
}

TEST_F(ExplodeReceiverTest, WhatDrawsNothingCannotExplode) {
  QeSmartPtr<QeDbPoint> point = QeDbPoint::createObject();
  append(point.get());
  // The list starts with one null entry. A call that cleared the list, or added to it, before
  // giving up would change the size.
  std::vector<QeDbEntityPtr> out(1);
  EXPECT_EQ(receiver.explode(point.get(), out), 153);
  EXPECT_EQ(out.size(), 1u);  // left as it was
}

TEST_F(ExplodeReceiverTest, AReusedReceiverStartsEmptyAndKeepsTheFullColour) {
  QeDbLinePtr line = QeDbLine::createObject();
  line->setEndPoint(QeGePoint3d(1, 0, 0));
  QeCmColor rgb;
  rgb.setRgb(10, 20, 30);
  line->setColor(rgb);
  line->setTransparency(0x02000080u);
  append(line.get());
  std::vector<QeDbEntityPtr> out;
  ASSERT_EQ(receiver.explode(line.get(), out), 0);
  // The second run must hand over its own piece alone. Were the first one still in the receiver,
  // the list would end with three entries and not two.
  ASSERT_EQ(receiver.explode(line.get(), out), 0);
  ASSERT_EQ(out.size(), 2u);
  QeDbLine* piece = only<QeDbLine>(out, 1);
  ASSERT_TRUE(piece);
  // The colour has to stay a true colour with its parts intact; a change to the nearest palette
  // index would fail here.
  EXPECT_TRUE(piece->color().isByRgb());
  EXPECT_EQ(piece->color().red(), 10);
  EXPECT_EQ(piece->transparency(), 0x02000080u);
}

// A mapped entity's pieces keep its mapping, filed with them so that a
// save keeps it too.
TEST_F(ExplodeReceiverTest, PiecesKeepTheEntitysMaterialMapping) {
  // The mapper is given values of several kinds (projection, tiling and a shifted transform), so
  // that the comparison as a whole below would notice any one of them being lost.
  QeGiMapper mapper;
  mapper.projection = 3;
  mapper.uTiling = 2;
  mapper.vTiling = 2;
  mapper.transform.setToTranslation(QeGeVector3d(1, 2, 3));
  QeDbLinePtr line = QeDbLine::createObject();
  line->setEndPoint(QeGePoint3d(1, 0, 0));
  line->setMaterialMapper(&mapper);
  append(line.get());
  std::vector<QeDbEntityPtr> out;
  ASSERT_EQ(receiver.explode(line.get(), out), 0);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0]->materialMapper());
  EXPECT_TRUE(*out[0]->materialMapper() == mapper);
  EXPECT_TRUE(out[0]->xdataFor(QeString(u"ACAD_MATERIAL_MAPPER")));
}

// An annotative entity that draws only per view: a line, noting the
// viewport the draw says it is for.
class AnnotativeMark : public QeDbLine {
public:
  // The constructor is protected, so marks are made through the engine's template, which pairs the
  // object with the implementation of a line. The friend declaration at the end of the class lets
  // the template in.
  static QeSmartPtr<AnnotativeMark> make() { return QeObjectWithImpl<AnnotativeMark, QeDbLineImpl>::createInstance(); }
  bool isAnnotative() const override { return true; }
  // Mutable because the draw methods are const. It holds what the latest viewport draw reported,
  // and a null id when that draw named no viewport.
  mutable QeOpaqueId seen;

protected:
  explicit AnnotativeMark(QeDbObjectImpl* impl) : QeDbLine(impl) {}
  // False says that the world draw does not finish the job, and so brings on the viewport draw
  // below. Returning true here would leave the mark without any lines.
  bool drawWorldImpl(QeGiWorldDraw*) const override { return false; }
  void drawViewportImpl(QeGiViewportDraw* draw) const override {
    seen = draw->viewportObjectId();
    const QeGePoint3d points[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0)};
    draw->geometry().polyline(2, points, nullptr, -1);
  }
  template <class, class>
  friend class QeObjectWithImpl;
};

// A line whose drawing fails halfway, with an error of the language rather
// than of the engine.
class FailingMark : public QeDbLine {
public:
  static QeSmartPtr<FailingMark> make() { return QeObjectWithImpl<FailingMark, QeDbLineImpl>::createInstance(); }

protected:
  explicit FailingMark(QeDbObjectImpl* impl) : QeDbLine(impl) {}
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    const QeGePoint3d points[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0)};
    // A line is drawn before the throw, so the receiver already holds a piece when the failure
    // comes. Without it the test could not tell whether half a drawing is handed back.
    draw->geometry().polyline(2, points, nullptr, -1);
    throw std::runtime_error("drawing failed");
  }
  template <class, class>
  friend class QeObjectWithImpl;
};

// The exception is a standard one and not the engine's, and must still end as the error code 153
// instead of leaving explode. The list's one null entry shows that the line drawn before the throw
// was not added.
TEST_F(ExplodeReceiverTest, ADrawingThatFailsInAnyWayCannotExplodeAndHandsBackNothing) {
  QeSmartPtr<FailingMark> mark = FailingMark::make();
  append(mark.get());
  std::vector<QeDbEntityPtr> out(1);
  EXPECT_EQ(receiver.explode(mark.get(), out), 153);
  EXPECT_EQ(out.size(), 1u);
}

// A line with nothing to show.
class BlankMark : public QeDbLine {
public:
  static QeSmartPtr<BlankMark> make() { return QeObjectWithImpl<BlankMark, QeDbLineImpl>::createInstance(); }

protected:
  explicit BlankMark(QeDbObjectImpl* impl) : QeDbLine(impl) {}
  // True with nothing drawn: the entity counts as fully drawn, and no viewport draw is asked for.
  bool drawWorldImpl(QeGiWorldDraw*) const override { return true; }
  template <class, class>
  friend class QeObjectWithImpl;
};

// Decomposed for an older file, an entity that draws nothing goes, with
// either receiver; one whose drawing fails stays as it was.
TEST_F(ExplodeReceiverTest, DecomposingWhatDrawsNothingErasesItButAFailedDrawingKeepsIt) {
  // The two file versions are there to bring in the two receivers, so both have to agree on what
  // is empty and what has failed.
  for (const int version : {31, 16}) {
    SCOPED_TRACE(version);
    QeSmartPtr<BlankMark> blank = BlankMark::make();
    const QeDbObjectId blankId = append(blank.get());
    // False tells that no block was made. The erasure is read from the id, which can still be
    // asked after its entity has gone.
    EXPECT_FALSE(QeDbEntity::decomposeToAnonymousBlock(blank.get(), version, true));
    EXPECT_TRUE(blankId.isErased());

    QeSmartPtr<FailingMark> mark = FailingMark::make();
    const QeDbObjectId markId = append(mark.get());
    // The failure has to arrive as an exception. If the call returned, a drawing that broke off
    // would pass for an empty one, and the entity would be erased with its content lost.
    try {
      QeDbEntity::decomposeToAnonymousBlock(mark.get(), version, true);
      ADD_FAILURE() << "a failed drawing was taken for an empty one";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), 153);
    }
    // The id must be the same as before: the entity was neither erased nor put in the place of
    // another.
    EXPECT_FALSE(mark->isErased());
    EXPECT_EQ(mark->objectId(), markId);
  }
}

// The mark is appended to model space like the other entities here. What decides whether a
// viewport is named is TILEMODE at the time of the explode and whether the entity is annotative.
TEST_F(ExplodeReceiverTest, AnAnnotativeEntityInPaperSpaceIsDrawnForTheCurrentViewport) {
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    // Two viewports, so that a receiver taking just any viewport of the layout could be told from
    // one taking the current one.
    for (double x : {5.0, 2.0}) {
      QeDbViewportPtr vp = QeDbViewport::createObject();
      vp->setCenterPoint(QeGePoint3d(x, x, 0));
      vp->setWidth(2.0);
      vp->setHeight(2.0);
      qedbblock::appendEntity(paper.get(), vp.get());
    }
  }
  QeSmartPtr<AnnotativeMark> mark = AnnotativeMark::make();
  append(mark.get());
  // Turning TILEMODE off moves the drawing to paper space, which has to happen before the current
  // layout and its viewport are asked for.
  db->setTILEMODE(false);
  QeSmartPtr<QeDbLayout> layout = qedbTablesOpenAs<QeDbLayout>(qedblayout::currentLayoutId(db.get()), QeDb::kForRead);
  ASSERT_TRUE(layout);
  const QeDbObjectId current = layout->currentViewportId();
  ASSERT_FALSE(current.isNull());
  std::vector<QeDbEntityPtr> out;
  ASSERT_EQ(receiver.explode(mark.get(), out), 0);
  // The draw saw an opaque id, so the stubs are compared. The receiver must name the same viewport
  // afterwards.
  EXPECT_EQ(mark->seen.stub(), current.stub());
  EXPECT_EQ(receiver.viewportId(), current);
  ASSERT_TRUE(only<QeDbLine>(out));

  // In model space, or for an entity that is not annotative, no viewport.
  db->setTILEMODE(true);
  // The same receiver is used again, so the viewport of the run before must be cleared and not
  // carried over.
  ASSERT_EQ(receiver.explode(mark.get(), out), 0);
  EXPECT_TRUE(mark->seen.isNull());
  EXPECT_TRUE(receiver.viewportId().isNull());
  // Back to paper space, so that for the plain line the missing annotation alone is what leaves
  // the viewport out.
  db->setTILEMODE(false);
  QeDbLinePtr plain = QeDbLine::createObject();
  plain->setEndPoint(QeGePoint3d(1, 0, 0));
  append(plain.get());
  ASSERT_EQ(receiver.explode(plain.get(), out), 0);
  EXPECT_TRUE(receiver.viewportId().isNull());
}

// ---------------------------------------------------------------------------
// The collectors of entity kinds

TEST_F(ExplodeReceiverTest, AWidePolylineExplodesIntoLinesArcsAndSolidsPlacedOnce) {
  // A thin line, a wide line and a thin arc, at elevation 2.
  QeSmartPtr<QeDbPolyline> polyline = QeDbPolyline::createObject();
  // Each vertex describes the segment that starts at it, as bulge, start width and end width. So
  // (0, 0) starts a thin line, (10, 0) a band one unit wide, and (10, 10) a half circle through
  // bulge 1.
  polyline->addVertexAt(0, QeGePoint2d(0, 0), 0.0, 0.0, 0.0);
  polyline->addVertexAt(1, QeGePoint2d(10, 0), 0.0, 1.0, 1.0);
  polyline->addVertexAt(2, QeGePoint2d(10, 10), 1.0, 0.0, 0.0);
  polyline->addVertexAt(3, QeGePoint2d(10, 20));
  // The height must be applied once. Each piece is checked for z = 2 below; pieces placed twice
  // would stand at 4.
  polyline->setElevation(2.0);
  append(polyline.get());

  struct Case {
    const char* name;
    bool fill;
    int lines, arcs, solids, outlines;
  };
  // Filled, the wide segment is a solid. With fill off the same band comes out as a closed
  // outline, so the piece count stays at three and just its kind changes.
  for (const Case& c : {Case{"filled", true, 1, 1, 1, 0}, Case{"nothing filled", false, 1, 1, 0, 1}}) {
    SCOPED_TRACE(c.name);
    db->setFILLMODE(c.fill);
    std::vector<QeDbEntityPtr> out;
    ASSERT_EQ(polyline->explodeGeometry(out), 0);
    int lines = 0, arcs = 0, solids = 0, outlines = 0;
    QeGeExtents3d band;
    for (const QeDbEntityPtr& piece : out) {
      QeGeExtents3d e;
      ASSERT_EQ(piece->getGeomExtents(e), 0);
      EXPECT_NEAR(e.minPoint().z, 2.0, 1e-9);
      EXPECT_NEAR(e.maxPoint().z, 2.0, 1e-9);
      if (dynamic_cast<QeDbLine*>(piece.get())) ++lines;
      if (dynamic_cast<QeDbArc*>(piece.get())) ++arcs;
      // Keeps the extents of whichever piece stands for the wide segment. If there were none, the
      // box would stay as it was made and the four checks at the end would not hold.
      if (dynamic_cast<QeDbSolid*>(piece.get()) || dynamic_cast<QeDb2dPolyline*>(piece.get())) band = e;
      if (dynamic_cast<QeDbSolid*>(piece.get())) ++solids;
      if (auto* outline = dynamic_cast<QeDb2dPolyline*>(piece.get())) {
        EXPECT_TRUE(outline->isClosed());
        ++outlines;
      }
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(arcs, c.arcs);
    EXPECT_EQ(solids, c.solids);
    EXPECT_EQ(outlines, c.outlines);
    // The band of the wide segment: from (10, 0) to (10, 10), one unit wide.
    EXPECT_NEAR(band.minPoint().x, 9.5, 1e-9);
    EXPECT_NEAR(band.maxPoint().x, 10.5, 1e-9);
    EXPECT_NEAR(band.minPoint().y, 0.0, 1e-9);
    EXPECT_NEAR(band.maxPoint().y, 10.0, 1e-9);
  }
}

// The two ways to explode differ in one point: explode() puts each piece in the text's own style,
// while explodeGeometry() adds a style to keep a font that the drawing lacks.
TEST_F(ExplodeReceiverTest, MultilineTextExplodesIntoTextsOfItsStyleOrOfStylesItsFontsNeed) {
  QeSmartPtr<QeDbMText> mtext = QeDbMText::createObject();
  mtext->setTextStyle(db->getTEXTSTYLE());
  // "Under" stands between the underline codes, then the font switches for "Other". Text without
  // formatting keeps the underline as a %%U code before the word, which is what the loop below
  // looks for.
  mtext->setContents(QeString(u"\\LUnder\\l \\Fno-such-font;Other"));
  append(mtext.get());

  std::vector<QeDbEntityPtr> exploded;
  ASSERT_EQ(mtext->explode(exploded), 0);
  ASSERT_FALSE(exploded.empty());
  bool underlined = false;
  for (const QeDbEntityPtr& piece : exploded) {
    QeDbText* text = dynamic_cast<QeDbText*>(piece.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textStyle(), db->getTEXTSTYLE());
    underlined = underlined || text->textString() == QeString(u"%%UUnder");
  }
  EXPECT_TRUE(underlined);

  // Geometry keeps the font: a style is made for the piece whose font the
  // drawing has no style of.
  std::vector<QeDbEntityPtr> geometry;
  ASSERT_EQ(mtext->explodeGeometry(geometry), 0);
  // EXPLODED0 is the first name given to a made style; finding it shows that the record is in the
  // table and not held by the text alone.
  const QeDbObjectId made = qedbTablesOpenAs<QeDbSymbolTable>(db->textStyleTableId())->getIdAt(QeString(u"EXPLODED0"));
  ASSERT_FALSE(made.isNull());
  int inMade = 0;
  for (const QeDbEntityPtr& piece : geometry) {
    QeDbText* text = dynamic_cast<QeDbText*>(piece.get());
    ASSERT_TRUE(text);
    if (text->textStyle() == made) ++inMade;
  }
  // One piece, because the font changes once, before "Other"; the pieces before it must not land
  // in the new style.
  EXPECT_EQ(inMade, 1);
}

// A cubic curve of five spans through six control points, moved by the
// offset.
QeGeNurbCurve3d fiveSpanCurve(const QeGeVector3d& offset = QeGeVector3d(0, 0, 0)) {
  QeGePoint3dArray control;
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 0), QeGePoint3d(3, 2, 0), QeGePoint3d(4, 0, 0),
                               QeGePoint3d(6, 1, 0), QeGePoint3d(7, 0, 0)})
    control.append(p + offset);
  QeGeKnotVector knots;
  // Ten knots for six control points of degree 3, since 6 + 3 + 1 = 10. The first and last values
  // stand four times each, so the curve starts and ends right on its outer control points.
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0}) knots.append(k);
  QeGeNurbCurve3d curve;
  // The empty last array gives no weights, so the curve is not rational.
  curve.set(3, knots, control, QeGeDoubleArray());
  return curve;
}

TEST_F(ExplodeReceiverTest, ReleaseTwelveCurvesTakeTheHostsSampleCount) {
  // Checks the value that the guard below puts back. If the host started from another number, the
  // restore would itself change it for later tests.
  ASSERT_EQ(services().sampleCountSetting(), 8);
  const QeGeNurbCurve3d curve = fiveSpanCurve();
  // s points per quarter turn over a half turn, plus one; s per span of a
  // curve with five spans, plus one. The host sets s as R12SaveAccuracy;
  // however low, a curve keeps its two ends (then a line).
  struct Case {
    std::int16_t samples;
    int arcPoints, curvePoints;
  };
  // A failed ASSERT returns from the test at once, so the reset sits in a destructor, which runs
  // on that way out too.
  struct Restore {
    ~Restore() { services().setR12SaveAccuracy(8); }
  } restore;
  // With 8 samples the half turn gets 2 * 8 + 1 = 17 points and the curve 5 * 8 + 1 = 41; with 3
  // they get 7 and 16. With 0 both formulas would give one point, and the two ends are kept
  // instead.
  for (const Case& c : {Case{8, 17, 41}, Case{3, 7, 16}, Case{0, 2, 2}}) {
    services().setR12SaveAccuracy(c.samples);
    ASSERT_EQ(services().sampleCountSetting(), c.samples);
    // Made inside the loop, after the host's count has been set, so it starts empty and works with
    // the count of its own case.
    QeGiExplodeReceiverAsR12 r12;
    r12.setDatabase(db.get());
    r12.ellipArc(QeGeEllipArc3d(QeGePoint3d(), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 2.0, 0.0,
                                std::numbers::pi));
    r12.nurbs(curve);
    std::vector<QeDbEntityPtr>& out = r12.entities();
    ASSERT_EQ(out.size(), 2u) << c.samples;
    for (auto [i, wanted] : {std::pair<std::size_t, int>{0, c.arcPoints}, {1, c.curvePoints}}) {
      // Two points make a plain line and not a polyline, so there are no vertices to count in that
      // case.
      if (wanted == 2) {
        EXPECT_TRUE(only<QeDbLine>(out, i)) << c.samples;
        continue;
      }
      QeDb2dPolyline* pline = only<QeDb2dPolyline>(out, i);
      ASSERT_TRUE(pline);
      int vertices = 0;
      for (QeDbObjectIteratorPtr it = pline->vertexIterator(); !it->done(); it->step()) ++vertices;
      EXPECT_EQ(vertices, wanted) << c.samples;
    }
  }
}

// Given a deviation for release-12 saves, curves are sampled within it,
// and never into fewer points than the host's sample count asks.
TEST_F(ExplodeReceiverTest, ReleaseTwelveCurvesAreSampledWithinTheDeviationGivenButNoCoarser) {
  ASSERT_EQ(services().sampleCountSetting(), 8);
  const QeGeNurbCurve3d curve = fiveSpanCurve();
  // Gives 0 when the piece is not a 2D polyline, which then fails the comparisons below without
  // reading through a null pointer.
  auto pointsOf = [](std::vector<QeDbEntityPtr>& out, std::size_t i) {
    QeDb2dPolyline* pline = only<QeDb2dPolyline>(out, i);
    int vertices = 0;
    if (pline)
      for (QeDbObjectIteratorPtr it = pline->vertexIterator(); !it->done(); it->step()) ++vertices;
    return vertices;
  };
  // The even counts of the host's 8: 17 for the half turn, 41 for the curve.
  for (double deviation : {0.0, 1.0, 1e-4}) {
    SCOPED_TRACE(deviation);
    QeGiExplodeReceiverAsR12 r12;
    r12.setDatabase(db.get());
    std::array<double, 5> deviations;
    // The same value goes into each of the five places, so the test does not depend on which of
    // them a curve reads.
    deviations.fill(deviation);
    r12.setSimplifyDeviations(deviations);
    r12.ellipArc(QeGeEllipArc3d(QeGePoint3d(), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 2.0, 0.0,
                                std::numbers::pi));
    r12.nurbs(curve);
    std::vector<QeDbEntityPtr>& out = r12.entities();
    ASSERT_EQ(out.size(), 2u);
    // Comparing doubles with == holds here, because both sides come from the same literal. 1e-4 is
    // fine enough to need more points than the even count; a deviation of 1.0 is so coarse that
    // the even count takes over, and 0.0 leaves the count as it was.
    if (deviation == 1e-4) {
      EXPECT_GT(pointsOf(out, 0), 17);
      EXPECT_GT(pointsOf(out, 1), 41);
    } else {
      EXPECT_EQ(pointsOf(out, 0), 17);
      EXPECT_EQ(pointsOf(out, 1), 41);
    }
  }
}

// A deviation that varies over the drawing is taken for release 12 at an
// elliptical arc's centre and at a NURBS curve's first control point.
TEST_F(ExplodeReceiverTest, ReleaseTwelveCurvesTakeTheirDeviationAtTheCentreOrFirstControlPoint) {
  // Fine where it is meant to be asked, none anywhere else.
  class Source : public QeGiDeviation {
  public:
    double deviation(std::int32_t type, const QeGePoint3d& point) const override {
      // Notes each question before answering. The list is mutable because the method is const.
      asked.emplace_back(type, point);
      // 0.0 away from the fine point leaves the even sampling as it is, so a higher count can come
      // only from having asked at the right place.
      return point.isEqualTo(fineAt) ? 1e-4 : 0.0;
    }
    QeGePoint3d fineAt;
    mutable std::vector<std::pair<std::int32_t, QeGePoint3d>> asked;
  };
  // Its first control point away from the origin and the other points.
  const QeGeNurbCurve3d curve = fiveSpanCurve(QeGeVector3d(1, 1, 0));
  // The centre (3, 4) is away from the origin and from the arc's own start at (7, 4), so asking at
  // either of those would miss the fine point.
  const QeGeEllipArc3d arc(QeGePoint3d(3, 4, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 2.0, 0.0,
                           std::numbers::pi);
  // Returns a count, and GoogleTest's ASSERT macros work only in functions that return nothing;
  // hence EXPECT here, and 0 when the piece is of another kind.
  auto vertices = [](QeGiExplodeReceiverAsR12& r12) {
    EXPECT_EQ(r12.entities().size(), 1u);
    QeDb2dPolyline* pline = only<QeDb2dPolyline>(r12.entities());
    int count = 0;
    if (pline)
      for (QeDbObjectIteratorPtr it = pline->vertexIterator(); !it->done(); it->step()) ++count;
    return count;
  };
  struct Case {
    const char* name;
    bool ellipse;
    QeGePoint3d at;
    int evenCount;
  };
  // The host's 8 samples give 17 points for the half turn, 41 for the curve.
  for (const Case& c : {Case{"ellipse", true, arc.center(), 17}, Case{"spline", false, QeGePoint3d(1, 1, 0), 41}}) {
    SCOPED_TRACE(c.name);
    // Declared before the receiver, which is given its address, so the receiver goes first.
    Source source;
    source.fineAt = c.at;
    QeGiExplodeReceiverAsR12 r12;
    r12.setDatabase(db.get());
    r12.setSimplifyDeviationSource(&source);
    if (c.ellipse)
      r12.ellipArc(arc);
    else
      r12.nurbs(curve);
    // Asked once for the whole curve, not once for each sample.
    ASSERT_EQ(source.asked.size(), 1u);
    EXPECT_EQ(source.asked[0].first, 1);
    EXPECT_TRUE(source.asked[0].second.isEqualTo(c.at));
    EXPECT_GT(vertices(r12), c.evenCount);
  }
}

// Sampled for release 12, an elliptical arc keeps its plane the way it
// faces, so that a thickness extrudes the samples as it did the arc.
TEST_F(ExplodeReceiverTest, ReleaseTwelveArcsKeepTheirPlaneTheWayItFaces) {
  // A unit vector leaning halfway between -Y and +Z. The tilted case takes its minor axis as this
  // vector crossed with +X, about (0, 0.71, 0.71), and +X crossed with that leads back to the
  // vector as the arc's normal.
  const QeGeVector3d tilted = QeGeVector3d(0, -1, 1).normal();
  struct Case {
    const char* name;
    QeGeVector3d major, minor;
    std::int32_t arcType, fill;
  };
  for (const Case& c : {Case{"facing down", {1, 0, 0}, {0, -1, 0}, kQeGiArcSimple, kQeGiFillNever},
                        Case{"tilted", {1, 0, 0}, tilted.crossProduct(QeGeVector3d(1, 0, 0)), kQeGiArcSimple,
                             kQeGiFillNever},
                        Case{"a chord never filled, facing down", {1, 0, 0}, {0, -1, 0}, kQeGiArcChord,
                             kQeGiFillNever}}) {
    SCOPED_TRACE(c.name);
    QeGiExplodeReceiverAsR12 r12;
    r12.setDatabase(db.get());
    // A thickness runs along the normal. If the plane were turned over and the thickness kept, the
    // wall would grow out of the wrong side, so both are checked.
    r12.subEntityTraits().setThickness(2.0);
    r12.subEntityTraits().setFillType(c.fill);
    // The height of 5 matters when facing down: measured along a normal of -Z, the polyline's
    // elevation has to be -5 for its vertices to be back at z = 5.
    const QeGeEllipArc3d arc(QeGePoint3d(0, 0, 5), c.major, c.minor, 4.0, 2.0, 0.0, std::numbers::pi);
    r12.ellipArc(arc, nullptr, c.arcType);
    ASSERT_EQ(r12.entities().size(), 1u);
    QeDb2dPolyline* pline = only<QeDb2dPolyline>(r12.entities());
    ASSERT_TRUE(pline);
    EXPECT_TRUE(pline->normal().isEqualTo(arc.normal())) << pline->normal().x << " " << pline->normal().y << " "
                                                         << pline->normal().z;
    EXPECT_EQ(pline->thickness(), 2.0);
    // A chord joins the ends of its arc and so gives a closed polyline, while a simple arc stays
    // open.
    EXPECT_EQ(pline->isClosed(), c.arcType == kQeGiArcChord);
    // The vertices, back in the world, are still on the arc.
    const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(pline->normal());
    for (QeDbObjectIteratorPtr it = pline->vertexIterator(); !it->done(); it->step()) {
      QeDbObjectPtr object = it->entity();
      auto* vertex = dynamic_cast<QeDb2dVertex*>(object.get());
      ASSERT_TRUE(vertex);
      QeGePoint3d p = vertex->position();
      // The vertices hold x and y in the polyline's own plane and their height is the elevation,
      // so z is put in before the matrix takes the point to the world.
      p.z = pline->elevation();
      p.transformBy(toWorld);
      EXPECT_NEAR(arc.closestPointTo(p).distanceTo(p), 0.0, 1e-9);
    }
  }
}

TEST_F(ExplodeReceiverTest, ALightweightPolylineIsCopiedWholeOrBecomesPiecesThatKeepItsShape) {
  // A line from (0, 0) to (2, 0), then a half turn counter-clockwise about
  // (2, 1) to (2, 2).
  QeDbPolylinePtr polyline = QeDbPolyline::createObject();
  // Bulge 1 at the second vertex is the tangent of 45 degrees, a quarter of 180, which makes the
  // segment from (2, 0) to (2, 2) a half circle of radius 1.
  polyline->addVertexAt(0, QeGePoint2d(0, 0), 0.0);
  polyline->addVertexAt(1, QeGePoint2d(2, 0), 1.0);
  polyline->addVertexAt(2, QeGePoint2d(2, 2), 0.0);
  append(polyline.get());
  const QeDbPolylineGiView view(*polyline);
  QeGiExplodeReceiverGeometry geometry;
  QeGiExplodeReceiverAsR12 r12;
  // from and count choose the segments to draw, and a count of 0 takes the whole polyline. maxX is
  // the far side once scaled: the half circle about (2, 1) reaches x = 3, or 6 under an x scale of
  // 2.
  struct Case {
    const char* what;
    QeGiExplodeReceiver* receiver;
    QeGeScale3d scale;
    std::uint32_t from, count;
    bool copied;
    double maxX;
  };
  // An even scale leaves the arc a circle, so the copy holds. Under 2 by 1 the half circle becomes
  // half an ellipse, which a bulge cannot describe, so the polyline has to come out in pieces.
  const Case cases[] = {
      {"whole", &receiver, QeGeScale3d(1, 1, 1), 0, 0, true, 3.0},
      {"its arc only", &receiver, QeGeScale3d(1, 1, 1), 1, 1, false, 3.0},
      {"scaled alike", &geometry, QeGeScale3d(2, 2, 2), 0, 0, true, 6.0},
      {"stretched", &geometry, QeGeScale3d(2, 1, 1), 0, 0, false, 6.0},
      {"for release 12", &r12, QeGeScale3d(1, 1, 1), 0, 0, false, 3.0},
  };
  for (const Case& c : cases) {
    c.receiver->setDatabase(db.get());
    c.receiver->entities().clear();
    // The push is matched by a pop right after the drawing. Some receivers serve two rows, and a
    // matrix left behind would scale the second.
    c.receiver->pushModelTransformMatrix(QeGeMatrix3d::scaling(c.scale));
    c.receiver->pline(view, c.from, c.count);
    c.receiver->popModelTransform();
    std::vector<QeDbEntityPtr>& out = c.receiver->entities();
    ASSERT_FALSE(out.empty()) << c.what;
    EXPECT_EQ(c.receiver->droppedCount(), 0) << c.what;
    // A copy is a single piece that is still a lightweight polyline. When no copy is expected, the
    // loop below also checks that not one of the pieces is such a polyline.
    const bool copy = out.size() == 1 && dynamic_cast<QeDbPolyline*>(out[0].get());
    EXPECT_EQ(copy, c.copied) << c.what;
    // Whatever the pieces are, they reach the shape's far side once placed.
    QeGeExtents3d box;
    for (const QeDbEntityPtr& piece : out) {
      EXPECT_TRUE(copy || !dynamic_cast<QeDbPolyline*>(piece.get())) << c.what;
      QeGeExtents3d e;
      ASSERT_EQ(piece->getGeomExtents(e), 0) << c.what;
      box.addExt(e);
    }
    // The tolerance is wider than elsewhere, which leaves room for pieces that follow the
    // stretched arc through sampled points.
    EXPECT_NEAR(box.maxPoint().x, c.maxX, 1e-3) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Block references

TEST_F(ExplodeReceiverTest, ACircleUnderANonUniformScaleGivesItsPieces) {
  const QeDbObjectId blockId = newBlock(u"Wheel");
  QeDbCirclePtr circle = QeDbCircle::createObject();
  circle->setRadius(1.0);
  append(circle.get(), blockId);
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  reference->setBlockTableRecord(blockId);
  // Twice as wide as high: the unit circle turns into an ellipse with radii 2 and 1, a shape that
  // no circle entity can hold.
  reference->setScaleFactors(QeGeScale3d(2.0, 1.0, 1.0));
  append(reference.get());

  std::vector<QeDbEntityPtr> out;
  std::unique_ptr<QeGiDrawObjectForExplode> r = qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kGeometry);
  ASSERT_EQ(r->explode(reference.get(), out), 0);
  ASSERT_FALSE(out.empty());
  // Which pieces come instead is left open, as long as none of them claims to be a circle.
  for (const QeDbEntityPtr& piece : out) EXPECT_FALSE(dynamic_cast<QeDbCircle*>(piece.get()));
  // Whatever the pieces are, they lie on the stretched circle.
  QeGeExtents3d box;
  for (const QeDbEntityPtr& piece : out) {
    QeGeExtents3d e;
    ASSERT_EQ(piece->getGeomExtents(e), 0);
    box.addExt(e);
  }
  EXPECT_NEAR(box.maxPoint().x, 2.0, 1e-6);
  EXPECT_NEAR(box.maxPoint().y, 1.0, 1e-6);
}

// An entity that takes no transform and has no explode of its own; drawn,
// it is a circle.
class RigidMark : public QeDbLine {
public:
  static QeSmartPtr<RigidMark> make() { return QeObjectWithImpl<RigidMark, QeDbLineImpl>::createInstance(); }
  // Turns down every transform, so a receiver that copies entities into place has nothing to work
  // with. The circle in the draw method makes it plain if the mark were drawn instead of copied.
  int transformedCopyImpl(const QeGeMatrix3d&, QeDbEntityPtr&) const override { return eQeNotApplicable; }

protected:
  explicit RigidMark(QeDbObjectImpl* impl) : QeDbLine(impl) {}
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    draw->geometry().circle(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1));
    return true;
  }
  template <class, class>
  friend class QeObjectWithImpl;
};

// A block reference explodes by drawing itself: its block's entities are
// copied under the block transform; a block with nothing to draw cannot
// explode, and an entity that takes the transform in no form is left out.
TEST_F(ExplodeReceiverTest, ABlockReferenceExplodesByDrawingItsBlock) {
  // Places a reference to the given block at (10, 0, 0), with no scale or turn, so a correct copy
  // is the original moved by 10 in x.
  auto referenceTo = [&](const QeDbObjectId& blockId) {
    QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
    reference->setBlockTableRecord(blockId);
    reference->setPosition(QeGePoint3d(10, 0, 0));
    append(reference.get());
    return reference;
  };
  {
    SCOPED_TRACE("an empty block");
    QeSmartPtr<QeDbBlockReference> reference = referenceTo(newBlock(u"Empty"));
    std::vector<QeDbEntityPtr> out(1);
    // An empty block gives the same answer as an entity that draws nothing, and the null entry in
    // the list stays alone.
    EXPECT_EQ(reference->explode(out), 153);
    EXPECT_EQ(out.size(), 1u);
  }
  {
    SCOPED_TRACE("a line and one that takes no transform");
    const QeDbObjectId blockId = newBlock(u"Marks");
    QeDbLinePtr line = QeDbLine::createObject();
    line->setEndPoint(QeGePoint3d(1, 0, 0));
    append(line.get(), blockId);
    QeSmartPtr<RigidMark> rigid = RigidMark::make();
    rigid->setEndPoint(QeGePoint3d(0, 1, 0));
    append(rigid.get(), blockId);
    QeSmartPtr<QeDbBlockReference> reference = referenceTo(blockId);
    std::vector<QeDbEntityPtr> out;
    ASSERT_EQ(reference->explode(out), 0);
    ASSERT_EQ(out.size(), 1u);
    QeDbLine* placed = only<QeDbLine>(out);
    ASSERT_TRUE(placed);
    // The mark is a kind of line, so the cast to a line would let it through; this makes sure that
    // the surviving piece is the plain one.
    EXPECT_FALSE(dynamic_cast<RigidMark*>(placed));
    EXPECT_EQ(placed->endPoint(), QeGePoint3d(11, 0, 0));
  }
  {
    SCOPED_TRACE("a block holding a reference to itself");
    const QeDbObjectId blockId = newBlock(u"Self");
    QeSmartPtr<QeDbBlockReference> inner = QeDbBlockReference::createObject();
    append(inner.get(), blockId);
    // The inner reference points at the block it lies in. An explode that went into nested
    // references would not come to an end here.
    inner->setBlockTableRecord(blockId);
    QeSmartPtr<QeDbBlockReference> reference = referenceTo(blockId);
    std::vector<QeDbEntityPtr> out;
    ASSERT_EQ(reference->explode(out), 0);
    // The inner reference is copied, not entered.
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(only<QeDbBlockReference>(out));
    // The inner reference sits at the block's origin, so its copy lands where the outer one is
    // placed.
    EXPECT_EQ(only<QeDbBlockReference>(out)->position(), QeGePoint3d(10, 0, 0));
  }
}

// A nested reference under an outer scale that is not uniform takes no
// transformed copy: it is placed as a reference where its block transform
// allows, else exploded into what it holds; never dropped.
TEST_F(ExplodeReceiverTest, ANestedReferenceUnderANonUniformScaleIsKept) {
  const QeDbObjectId innerBlock = newBlock(u"Inner");
  QeDbLinePtr line = QeDbLine::createObject();
  line->setEndPoint(QeGePoint3d(1, 0, 0));
  append(line.get(), innerBlock);
  for (const bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "inner turned: exploded" : "inner square: placed");
    // Both rounds add a block to the same table, so each gets a name of its own.
    const QeDbObjectId outerBlock = newBlock(rotated ? u"OuterTurned" : u"OuterSquare");
    QeSmartPtr<QeDbBlockReference> inner = QeDbBlockReference::createObject();
    append(inner.get(), outerBlock);
    inner->setBlockTableRecord(innerBlock);
    inner->setPosition(QeGePoint3d(1, 0, 0));
    if (rotated) inner->setRotation(std::numbers::pi / 4);
    QeSmartPtr<QeDbBlockReference> outer = QeDbBlockReference::createObject();
    outer->setBlockTableRecord(outerBlock);
    outer->setPosition(QeGePoint3d(10, 0, 0));
    // The point (1, 0, 0) in the outer block goes to 10 + 2 * 1 = 12, which is where the inner
    // reference or its line has to start.
    outer->setScaleFactors(QeGeScale3d(2, 1, 1));
    append(outer.get());
    std::vector<QeDbEntityPtr> out;
    ASSERT_EQ(outer->explode(out), 0);
    ASSERT_EQ(out.size(), 1u);
    // Unturned, the inner axes stay at right angles and the stretch becomes the scale 2 by 1.
    // Turned by 45 degrees they are carried to (1.41, 0.71) and (-1.41, 0.71), which no longer
    // stand square, so a reference cannot hold the result.
    if (!rotated) {
      QeDbBlockReference* placed = only<QeDbBlockReference>(out);
      ASSERT_TRUE(placed);
      EXPECT_EQ(placed->position(), QeGePoint3d(12, 0, 0));
      EXPECT_NEAR(placed->scaleFactors().sx, 2.0, 1e-12);
      EXPECT_NEAR(placed->scaleFactors().sy, 1.0, 1e-12);
    } else {
      QeDbLine* placed = only<QeDbLine>(out);
      ASSERT_TRUE(placed);
      EXPECT_TRUE(placed->startPoint().isEqualTo(QeGePoint3d(12, 0, 0)));
      // The line's end lies at (1.707, 0.707) in the outer block. Doubled in x and moved by 10
      // that gives 13.414, which is 12 + sqrt(2), and y stays sqrt(0.5).
      EXPECT_TRUE(placed->endPoint().isEqualTo(QeGePoint3d(12 + std::sqrt(2.0), std::sqrt(0.5), 0)));
    }
  }
  // What holds only entities left out did draw something: it is no empty
  // entity a decomposition may erase.
  const QeDbObjectId rigidBlock = newBlock(u"OnlyRigid");
  QeSmartPtr<RigidMark> rigid = RigidMark::make();
  append(rigid.get(), rigidBlock);
  QeSmartPtr<QeDbBlockReference> holder = QeDbBlockReference::createObject();
  holder->setBlockTableRecord(rigidBlock);
  holder->setPosition(QeGePoint3d(10, 0, 0));
  append(holder.get());
  std::vector<QeDbEntityPtr> out;
  // The code is the same one an empty entity gives, so callers have to look at droppedCount() and
  // drewNothing() to tell the two apart.
  EXPECT_EQ(receiver.explode(holder.get(), out), 153);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(receiver.droppedCount(), 1);
  EXPECT_FALSE(receiver.drewNothing());
}

TEST_F(ExplodeReceiverTest, ABlockReferenceLosesItsDefinitionsAndResolvesByBlock) {
  const QeDbObjectId walls = newLayer(u"Walls", 5);
  const QeDbObjectId doors = newLayer(u"Doors", 6);
  // A row sets the layer of the entity in the block and the colour and weight of the reference;
  // the want fields are what the piece must carry.
  struct Case {
    const char* what;
    QeDbObjectId entityLayer;
    std::uint16_t referenceColor;  // 256 ByLayer
    std::int16_t referenceWeight;
    QeDbObjectId wantLayer;
    std::uint16_t wantColor;
    std::int16_t wantWeight;
  };
  // In the last row the piece keeps the layer Doors, whose own colour is 6. Had it been left
  // ByLayer it would show 6, so the reference's layer colour 5 has to be written on it.
  const Case cases[] = {
      // On layer "0" the entity moves to the reference's layer and takes
      // its values as they are.
      {"on layer 0", db->layerZeroId(), 3, 30, walls, 3, 30},
      {"on layer 0, reference ByLayer", db->layerZeroId(), 256, -1, walls, 256, -1},
      // On a layer of its own, a ByLayer reference gives its layer's colour.
      {"on a third layer, reference ByLayer", doors, 256, 30, doors, 5, 30},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives each case a block name of its own in the shared drawing: Tagged0, Tagged1,
    // Tagged2.
    const QeString name = QeString(u"Tagged") + QeString::fromUtf8(std::to_string(n++));
    const QeDbObjectId blockId = newBlock(name.c_str());
    QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
    definition->setTag(QeString(u"NAME"));
    append(definition.get(), blockId);
    QeDbLinePtr line = QeDbLine::createObject();
    line->setEndPoint(QeGePoint3d(1, 0, 0));
    line->setLayer(c.entityLayer);
    QeCmColor byBlock;
    byBlock.setColorMethod(QeCm::kByBlock);
    line->setColor(byBlock);
    // -2 is ByBlock for a lineweight, so the weight, like the colour above, comes from the
    // reference.
    line->setLineWeight(-2);
    append(line.get(), blockId);

    QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
    reference->setBlockTableRecord(blockId);
    reference->setLayer(walls);
    reference->setColorIndex(c.referenceColor);
    reference->setLineWeight(c.referenceWeight);
    append(reference.get());
    std::vector<QeDbEntityPtr> out;
    std::unique_ptr<QeGiDrawObjectForExplode> r =
        qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kGeometry);
    ASSERT_EQ(r->explode(reference.get(), out), 0);
    ASSERT_EQ(out.size(), 1u);  // the attribute definition is left out
    QeDbLine* piece = only<QeDbLine>(out);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->layerId(), c.wantLayer);
    EXPECT_EQ(piece->colorIndex(), c.wantColor);
    EXPECT_EQ(piece->lineWeight(), c.wantWeight);
  }
}

// explodeGeometry of a block reference, with the host's receivers and with
// the database's own: the block's ByBlock entity and the attribute texts
// take the reference's layer and colour; the definition is left out; the
// texts are visible as ATTMODE says.
TEST_F(ExplodeReceiverTest, ExplodeGeometryGivesTheAttributeTextsTheReferencesProperties) {
  const QeDbObjectId walls = newLayer(u"Walls", 5);
  const QeDbObjectId blockId = newBlock(u"Tagged");
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  definition->setTag(QeString(u"NAME"));
  append(definition.get(), blockId);
  QeCmColor byBlock;
  byBlock.setColorMethod(QeCm::kByBlock);
  QeDbLinePtr line = QeDbLine::createObject();
  line->setEndPoint(QeGePoint3d(1, 0, 0));
  line->setLayer(db->layerZeroId());
  line->setColor(byBlock);
  append(line.get(), blockId);

  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  reference->setBlockTableRecord(blockId);
  reference->setLayer(walls);
  reference->setColorIndex(3);
  append(reference.get());
  // The visible attribute is added first and the hidden one second, which is the order in which
  // their texts are looked for behind the line.
  for (bool invisible : {false, true}) {
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
    attribute->setTag(QeString(invisible ? u"HIDDEN" : u"NAME"));
    attribute->setTextString(QeString(u"value"));
    attribute->setLayer(db->layerZeroId());
    attribute->setColor(byBlock);
    attribute->setInvisible(invisible);
    reference->appendAttribute(attribute.get());
  }

  struct Case {
    const char* what;
    bool hostReceivers;
    std::int16_t attMode;
    bool shownVisible, hiddenVisible;
  } cases[] = {
      {"host, ATTMODE 1", true, 1, true, false},
      {"host, ATTMODE 0", true, 0, false, false},
      {"host, ATTMODE 2", true, 2, true, true},
      {"database, ATTMODE 1", false, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the factory makes the explode fall back on the database's own receivers.
    if (!c.hostReceivers) qeGiSetExplodeReceiverFactory(nullptr);
    db->setSysVar(QeString(u"ATTMODE"), QeResBuf::newInt16(70, c.attMode).get());
    std::vector<QeDbEntityPtr> out;
    const int rc = reference->explodeGeometry(out);
    // Put back before the first check. A failed ASSERT leaves the test at once and would otherwise
    // leave later tests without the host's receivers.
    if (!c.hostReceivers) qeGiSetExplodeReceiverFactory(&QeGiExplodeReceiverFactoryForDb::instance());
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(out.size(), 3u);  // the line and the two attribute texts, no definition
    QeDbLine* piece = only<QeDbLine>(out);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->layerId(), walls);
    EXPECT_EQ(piece->colorIndex(), 3);
    for (std::size_t i = 1; i < 3; ++i) {
      QeDbText* text = only<QeDbText>(out, i);
      ASSERT_TRUE(text);
      EXPECT_EQ(text->layerId(), walls);
      EXPECT_EQ(text->colorIndex(), 3);
      // ATTMODE 0 hides both texts, 1 goes by each attribute's own setting, and 2 shows both. A
      // hidden text is still among the pieces, just not visible.
      EXPECT_EQ(text->visibility() == QeDb::kVisible, i == 1 ? c.shownVisible : c.hiddenVisible);
    }
  }
}

// ---------------------------------------------------------------------------
// Clip boundaries

// The end points of the lines among the pieces, in order.
std::vector<std::pair<QeGePoint3d, QeGePoint3d>> linesOf(std::vector<QeDbEntityPtr>& pieces) {
  std::vector<std::pair<QeGePoint3d, QeGePoint3d>> lines;
  for (QeDbEntityPtr& piece : pieces)
    if (auto* line = dynamic_cast<QeDbLine*>(piece.get())) lines.emplace_back(line->startPoint(), line->endPoint());
  return lines;
}

// Compares each coordinate by itself, so a failure names the axis that is off.
void expectNear(const QeGePoint3d& p, const QeGePoint3d& want) {
  EXPECT_NEAR(p.x, want.x, 1e-9);
  EXPECT_NEAR(p.y, want.y, 1e-9);
  EXPECT_NEAR(p.z, want.z, 1e-9);
}

// An XCLIPped block reference explodes into what its clip shows: a line
// across the boundary is cut at it, a circle outside is gone, one inside
// stays a circle, and the attribute definition is left out as ever.
// Before the clip, all three pieces come out whole.
TEST_F(ExplodeReceiverTest, AClippedBlockReferenceExplodesIntoWhatItsClipShows) {
  const QeDbObjectId blockId = newBlock(u"Clipped");
  // Runs from x = -2 to 2 at height 1, across the boundary's left side at x = 0; half of it has to
  // go.
  QeDbLinePtr across = QeDbLine::createObject();
  across->setStartPoint(QeGePoint3d(-2, 1, 0));
  across->setEndPoint(QeGePoint3d(2, 1, 0));
  append(across.get(), blockId);
  QeDbCirclePtr outside = QeDbCircle::createObject();
  outside->setCenter(QeGePoint3d(20, 20, 0));
  outside->setRadius(1.0);
  append(outside.get(), blockId);
  QeDbCirclePtr inside = QeDbCircle::createObject();
  inside->setCenter(QeGePoint3d(2, 1.5, 0));
  inside->setRadius(0.5);
  append(inside.get(), blockId);
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  definition->setTag(QeString(u"NAME"));
  append(definition.get(), blockId);

  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  reference->setBlockTableRecord(blockId);
  append(reference.get());
  std::vector<QeDbEntityPtr> whole;
  // Exploded once before the filter exists, so the three whole pieces are known to come out and
  // any change after it is the clip's doing.
  ASSERT_EQ(qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kGeometry)->explode(reference.get(), whole), 0);
  EXPECT_EQ(whole.size(), 3u);

  // The boundary: the rectangle from (0, 0) to (4, 3).
  reference->createExtensionDictionary();
  QeDbObjectPtr extObject;
  ASSERT_EQ(reference->extensionDictionaryId().openObject(extObject, QeDb::kForWrite), 0);
  QeDbDictionaryPtr ext = QeDbDictionary::cast(extObject.get());
  QeSmartPtr<QeDbDictionary> filters = QeDbDictionary::createObject();
  // The clip is found by place: the reference's extension dictionary holds ACAD_FILTER, and that
  // holds SPATIAL. Each object is put in its owner before it is filled.
  ext->putByName(QeString(u"ACAD_FILTER"), filters.get());
  QeDbSpatialFilterPtr filter = QeDbSpatialFilter::createObject();
  filters->putByName(QeString(u"SPATIAL"), filter.get());
  // Two points stand for the opposite corners of a rectangle.
  filter->setDefinition({QeGePoint2d(0, 0), QeGePoint2d(4, 3)}, QeGeVector3d(0, 0, 1), 0.0, 0.0, 0.0, true);

  std::vector<QeDbEntityPtr> out;
  ASSERT_EQ(qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kGeometry)->explode(reference.get(), out), 0);
  // A new drawing shows clip frames: the frame comes first.
  ASSERT_EQ(out.size(), 3u);
  QeDb2dPolyline* frame = only<QeDb2dPolyline>(out, 0);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->isClosed());
  const auto lines = linesOf(out);
  ASSERT_EQ(lines.size(), 1u);
  expectNear(lines[0].first, QeGePoint3d(0, 1, 0));
  expectNear(lines[0].second, QeGePoint3d(2, 1, 0));
  // The circle about (2, 1.5) with radius 0.5 lies wholly within the rectangle, so it must still
  // be a circle and not a run of points.
  QeDbCircle* circle = only<QeDbCircle>(out, 2);
  ASSERT_TRUE(circle);
  expectNear(circle->center(), QeGePoint3d(2, 1.5, 0));
}

// A circle cut by a boundary is broken into as many points whatever the
// scale the clipped drawing is placed at: the deviation follows the
// boundary's size in its own space.
TEST_F(ExplodeReceiverTest, ACutCircleKeepsItsPointCountAtAnyScale) {
  auto pointsOfCutCircle = [&](double scale) {
    QeGiClipBoundary boundary;
    // The right side of this rectangle is x = 0, which cuts the circle of radius 10 through its
    // centre and leaves the left half.
    boundary.points = {QeGePoint2d(-20, -20), QeGePoint2d(0, 20)};
    QeGiExplodeReceiver r;
    r.setDatabase(db.get());
    r.pushModelTransformMatrix(QeGeMatrix3d::scaling(scale));
    // Pushed after the matrix, so the boundary is scaled along with the circle. The pops follow in
    // the reverse order.
    r.pushClipBoundary(&boundary);
    r.circle(QeGePoint3d(0, 0, 0), 10.0, QeGeVector3d(0, 0, 1));
    r.popClipBoundary();
    r.popModelTransform();
    std::size_t points = 0;
    for (QeDbEntityPtr& piece : r.entities())
      if (auto* pl = dynamic_cast<QeDb2dPolyline*>(piece.get()))
        for (QeDbObjectIteratorPtr it = pl->vertexIterator(); !it->done(); it->step()) ++points;
    return points;
  };
  const std::size_t once = pointsOfCutCircle(1.0);
  // More than four points shows that the circle was truly broken up; otherwise equal counts, such
  // as three zeros, would prove nothing.
  EXPECT_GT(once, 4u);
  // A deviation of fixed size would give the large circle more points and the small one fewer.
  EXPECT_EQ(pointsOfCutCircle(10.0), once);
  EXPECT_EQ(pointsOfCutCircle(0.1), once);
}

// Primitives drawn while a boundary is pushed are cut by it where they
// are drawn (under the model transform then in force), rays and
// construction lines included; a text inside stays a text, one outside is
// gone; after the pop everything is whole again.
TEST_F(ExplodeReceiverTest, PrimitivesDrawnInsideAClipBoundaryAreCutByIt) {
  QeGiClipBoundary boundary;
  boundary.points = {QeGePoint2d(0, 0), QeGePoint2d(4, 3)};
  QeGiExplodeReceiver& r = bound();
  // The move comes before the boundary, so the box from (0, 0) to (4, 3) stands at x from 10 to 14
  // in the drawing.
  r.pushModelTransformMatrix(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
  r.pushClipBoundary(&boundary);
  // Enters through the left side and leaves through the top. What stays is (0, 1), (2, 1), (2, 3),
  // or x = 10, 12 and 12 once moved.
  const QeGePoint3d across[3] = {{-1, 1, 0}, {2, 1, 0}, {2, 5, 0}};
  r.polyline(3, across, nullptr, -1);
  r.ray(QeGePoint3d(1, 2, 0), QeGePoint3d(2, 2, 0));
  r.xline(QeGePoint3d(3, 0, 0), QeGePoint3d(3, 1, 0));
  const QeGePoint3d away[2] = {{10, 10, 0}, {11, 10, 0}};
  r.polyline(2, away, nullptr, -1);
  r.text(QeGePoint3d(1, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 0.5, 1.0, 0.0, QeString(u"IN"));
  r.text(QeGePoint3d(30, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 0.5, 1.0, 0.0, QeString(u"OUT"));
  r.popClipBoundary();
  // Drawn again with the boundary gone but the move still in force, so it must come out whole,
  // starting at (20, 10).
  r.polyline(2, away, nullptr, -1);
  r.popModelTransform();

  std::vector<QeDbEntityPtr>& pieces = r.entities();
  // In order: the cut polyline, the ray, the construction line, the text inside, and the line
  // drawn after the pop. The first line at (10, 10) and the text at x = 30 have left nothing.
  ASSERT_EQ(pieces.size(), 5u);
  QeDbText* text = only<QeDbText>(pieces, 3);  // inside: whole, where it was drawn
  ASSERT_TRUE(text);
  EXPECT_EQ(text->textString(), QeString(u"IN"));
  expectNear(text->position(), QeGePoint3d(11, 1, 0));
  auto* kept = dynamic_cast<QeDb2dPolyline*>(pieces[0].get());
  ASSERT_TRUE(kept);
  std::vector<QeGePoint3d> points;
  for (QeDbObjectIteratorPtr it = kept->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr vertex = it->entity();
    // A 2D polyline keeps its vertices in its own plane, so they are taken to the world before
    // being compared.
    points.push_back(kept->vertexPositionInWorld(static_cast<QeDb2dVertex*>(vertex.get())));
  }
  ASSERT_EQ(points.size(), 3u);
  expectNear(points[0], QeGePoint3d(10, 1, 0));
  expectNear(points[1], QeGePoint3d(12, 1, 0));
  expectNear(points[2], QeGePoint3d(12, 3, 0));
  const auto lines = linesOf(pieces);
  ASSERT_EQ(lines.size(), 3u);
  expectNear(lines[0].first, QeGePoint3d(11, 2, 0));  // the ray from its base to the boundary
  expectNear(lines[0].second, QeGePoint3d(14, 2, 0));
  // A construction line has no start, so the cut piece may run either way; the height of the box,
  // 3, is compared without its sign.
  EXPECT_NEAR(std::fabs(lines[1].second.y - lines[1].first.y), 3.0, 1e-9);  // the line across the box
  EXPECT_NEAR(lines[1].first.x, 13.0, 1e-9);
  expectNear(lines[2].first, QeGePoint3d(20, 10, 0));  // drawn after the pop: whole
}

// ---------------------------------------------------------------------------
// Text styles the geometry receiver makes

TEST_F(ExplodeReceiverTest, AMadeTextStyleIsInTheTableUnderTheNextFreeName) {
  {
    // Takes the first name beforehand, so the receiver has to move on to EXPLODED1 instead of
    // reusing a style with another font.
    QeSmartPtr<QeDbTextStyleRecord> taken = QeDbTextStyleRecord::createObject();
    taken->setName(QeString(u"EXPLODED0"));
    taken->setFileName(QeString(u"romans.shx"));
    qedbTablesOpenAs<QeDbSymbolTable>(db->textStyleTableId(), QeDb::kForWrite)->add(taken.get());
  }
  QeGiExplodeReceiverGeometry geometry;
  geometry.setDatabase(db.get());
  QeGiTextStyle style;
  style.fileName = QeString(u"nowhere-else.shx");
  style.styleFlags = QeGiTextStyle::kBackward;  // single-line text with a style record
  geometry.textStyled(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), QeString(u"A"), -1, false, style);
  QeDbText* text = only<QeDbText>(geometry.entities());
  ASSERT_TRUE(text);
  QeSmartPtr<QeDbSymbolTable> styles = qedbTablesOpenAs<QeDbSymbolTable>(db->textStyleTableId());
  const QeDbObjectId made = styles->getIdAt(QeString(u"EXPLODED1"));
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(text->textStyle(), made);
  QeDbObjectPtr record;
  ASSERT_EQ(made.openObject(record), 0);
  // The record has to belong to the style table itself, not just be found by name.
  EXPECT_EQ(record->ownerId(), db->textStyleTableId());

  // A style without a file name: only a shape-font style takes its face
  // as the file; a TrueType face stays in the font description alone.
  struct Case {
    std::uint32_t flags;
    const char16_t* fileName;
  };
  const Case cases[] = {{QeGiTextStyle::kBackward, u""},
                        {QeGiTextStyle::kBackward | QeGiTextStyle::kShxFont, u"Face3"}};
  // The names with 0 and 1 are in use by now, so the next styles are EXPLODED2 and EXPLODED3. The
  // typeface takes the same number, which is why the second row expects the file name Face3.
  int k = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    QeGiExplodeReceiverGeometry faces;
    faces.setDatabase(db.get());
    QeGiTextStyle faceOnly;
    faceOnly.typeface = QeString::fromUtf8("Face" + std::to_string(k));
    faceOnly.styleFlags = c.flags;
    faces.textStyled(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), QeString(u"A"), -1, false,
                     faceOnly);
    const QeDbObjectId id = styles->getIdAt(QeString::fromUtf8("EXPLODED" + std::to_string(k)));
    ASSERT_FALSE(id.isNull());
    QeDbObjectPtr object;
    ASSERT_EQ(id.openObject(object), 0);
    auto* made = dynamic_cast<QeDbTextStyleRecord*>(object.get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->fileName(), QeString(c.fileName));
    ++k;
  }
}

// ---------------------------------------------------------------------------
// The drawing context

TEST_F(ExplodeReceiverTest, TheContextAnswersFromTheHeaderAndTheHost) {
  QeGiContextForDbDatabase context;
  // Before a drawing is bound the context has answers of its own, 4 isolines and a text quality of
  // 50. The values set below differ from these, so a default cannot pass for an answer from the
  // header.
  EXPECT_EQ(context.numberOfIsolines(), 4);
  EXPECT_EQ(context.textQuality(), 50);
  context.setDatabase(db.get(), true);
  db->setISOLINES(12);
  db->setTEXTQLTY(80);
  db->setLTSCALE(2.5);
  // These two come from the host and not from the drawing, so they are set back to 25 and 50 once
  // read.
  services().setLWDEFAULT(35);
  services().setXFADECTL(70);
  EXPECT_EQ(context.numberOfIsolines(), 12);
  EXPECT_EQ(context.textQuality(), 80);
  EXPECT_DOUBLE_EQ(context.commonLineTypeScale(), 2.5);
  EXPECT_EQ(context.defaultLineWeight(), 35);
  EXPECT_EQ(context.xrefFadePercent(), 70);
  services().setLWDEFAULT(25);
  services().setXFADECTL(50);
  EXPECT_EQ(context.plotStyleType(), 0);

  // Image quality: 1 without raster variables, 0 once they say draft.
  EXPECT_EQ(context.imageQuality(), 1);
  QeSmartPtr<QeDbRasterVariables> vars = QeDbRasterVariables::openRasterVariables(db.get(), QeDb::kForWrite);
  ASSERT_TRUE(vars);
  vars->setImageQuality(0);
  // Lets go of the object opened for writing before the context has to read it.
  vars = nullptr;
  EXPECT_EQ(context.imageQuality(), 0);
}

TEST_F(ExplodeReceiverTest, AContextForgetsADatabaseThatGoes) {
  QeGiContextForDbDatabase context;
  {
    QeDbDatabasePtr other(services().newDrawingDatabase(true), kQeAdoptRef);
    context.setDatabase(other.get(), true);
    context.setDatabase(other.get(), true);  // bound twice: heard once
    EXPECT_EQ(context.database(), other.get());
  }
  // The last reference went at the end of the block, so the context must have been told; a pointer
  // kept would now point at a drawing that no longer exists. With it gone, the isoline count is
  // back to the unbound 4.
  EXPECT_EQ(context.database(), nullptr);
  EXPECT_EQ(context.numberOfIsolines(), 4);
}

// A table of eight entries, each marked by its screening; entry i has
// lineweight index i % 4 (0: the object's own).
class EightStyles : public QeGiPlotStyleTable {
public:
  // Entries run from 0 to 7 and anything else is turned down. The entry is reset first, so nothing
  // from an earlier query is left in the fields not set here.
  bool entryAt(std::int32_t index, QeGiPlotStyleData& entry) const override {
    if (index < 0 || index >= 8) return false;
    entry = QeGiPlotStyleData();
    entry.screening = index;
    entry.lineweight = index % 4;
    return true;
  }
  bool entryNamed(const QeString& name, QeGiPlotStyleData& entry) const override {
    // Leads to entry 3, whose lineweight index is 3, the last weight in the list.
    return name == u"Thick" && entryAt(3, entry);
  }
  const std::vector<double>& lineweights() const override { return m_lineweights; }

private:
  // Lineweight indexes count from 1 here: 1 is 0.13, 2 is 0.25 and 3 is 0.35.
  std::vector<double> m_lineweights{0.13, 0.25, 0.35};
};

class EightStylesServices : public QeGiPlotStyleServices {
public:
  // The stream is not read; what it holds has no part in the test.
  std::shared_ptr<const QeGiPlotStyleTable> loadTable(QeStreamBuf&) const override {
    return std::make_shared<EightStyles>();
  }
};

TEST_F(ExplodeReceiverTest, TheContextsPlotStylesComeFromTheTableItsServicesRead) {
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  QeGiPlotStyleData data;
  // Without the services: no table, every query the defaults.
  context.loadPlotStyleTable(*stream);
  EXPECT_EQ(context.plotStyleType(), 0);
  context.plotStyleByIndex(7, data);
  EXPECT_EQ(data.screening, 100);

  // A local object whose address goes into a global setting, so the setting is cleared again right
  // after the load, before the object can go. The table itself lives on through its shared
  // pointer.
  const EightStylesServices services;
  qeGiSetPlotStyleServices(&services);
  context.loadPlotStyleTable(*stream);
  qeGiSetPlotStyleServices(nullptr);
  EXPECT_EQ(context.plotStyleType(), 1);  // colour-dependent: PSTYLEMODE is on

  struct Case {
    std::int32_t colorIndex;
    std::int32_t screening;
    double lineweight;
  };
  // Colour n takes entry n - 1. Colour 7 gives entry 6 with weight index 2, so 0.25; colour 5
  // gives entry 4 with index 0, so -1, the object's own. Colours 0 and 9 fall outside the eight
  // entries and get the defaults.
  for (const Case& c : {Case{7, 6, 0.25}, Case{4, 3, 0.35}, Case{5, 4, -1.0}, Case{0, 100, -1.0},
                        Case{9, 100, -1.0}}) {
    SCOPED_TRACE(c.colorIndex);
    context.plotStyleByIndex(c.colorIndex, data);
    EXPECT_EQ(data.screening, c.screening);
    EXPECT_EQ(data.lineweight, c.lineweight);
  }

  // By name: through the drawing's plot-style names.
  QeDbObjectId thick;
  {
    QeDbObjectPtr object;
    // The dictionary is opened for writing inside a block of its own, so it is let go before the
    // context looks the name up.
    ASSERT_EQ(db->plotStyleNameDictionaryId(true).openObject(object, QeDb::kForWrite), 0);
    auto* names = dynamic_cast<QeDbDictionary*>(object.get());
    ASSERT_TRUE(names);
    QeSmartPtr<QeDbPlaceHolder> holder = QeDbPlaceHolder::createObject();
    thick = names->putByName(QeString(u"Thick"), holder.get());
  }
  context.plotStyleByName(thick, data);
  // The id leads to the name Thick and that to entry 3: screening 3 and weight 0.35.
  EXPECT_EQ(data.screening, 3);
  EXPECT_EQ(data.lineweight, 0.35);
  context.plotStyleByName(db->layerZeroId(), data);  // no plot-style name
  EXPECT_EQ(data.screening, 100);
}

// The reader of tables the contexts load by name; a module of another class
// under that name is refused.
class EightStylesModule : public QePsPlotStyleServices {
public:
  void startModule() override {}
  void stopModule() override {}
  std::shared_ptr<const QeGiPlotStyleTable> loadPlotStyleTable(QeStreamBuf&) override {
    return std::make_shared<EightStyles>();
  }
};
class UnrelatedModule : public QeRxModule {
public:
  void startModule() override {}
  void stopModule() override {}
};

TEST_F(ExplodeReceiverTest, TheContextLoadsItsPlotStyleTableThroughThePlotStyleModule) {
  ASSERT_NE(QePsPlotStyleServices::desc(), nullptr);
  EXPECT_EQ(QePsPlotStyleServices::desc()->parentClass(), QeRxModule::desc());
  // The module map is global, and the two maps below are local arrays, so the old map is kept to
  // be put back before they go.
  const QeRxStaticModuleEntry* before = GetStaticModuleMap();
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  QeGiPlotStyleData data;

  // The map ends with a pair of nulls. This module carries the expected name but is not a plot
  // style reader.
  const QeRxStaticModuleEntry unrelated[] = {
      {u"PlotStyleServices", QeRxStaticModule<UnrelatedModule>::createModule}, {nullptr, nullptr}};
  SetStaticModuleMap(unrelated);
  try {
    context.loadPlotStyleTable(*stream);
    ADD_FAILURE() << "a module of another class was taken";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeNotThatKindOfClass);
  }
  EXPECT_EQ(context.plotStyleType(), 0);
  // The refused module is still loaded under its name. It has to be released, or the next load
  // would find it instead of the reader from the second map.
  EXPECT_TRUE(GetDynamicLinker()->releaseModuleByName(QeString(u"PlotStyleServices")));

  const QeRxStaticModuleEntry reader[] = {
      {u"PlotStyleServices", QeRxStaticModule<EightStylesModule>::createModule}, {nullptr, nullptr}};
  SetStaticModuleMap(reader);
  context.loadPlotStyleTable(*stream);
  EXPECT_EQ(context.plotStyleType(), 1);
  context.plotStyleByIndex(7, data);
  EXPECT_EQ(data.screening, 6);
  EXPECT_TRUE(GetDynamicLinker()->releaseModuleByName(QeString(u"PlotStyleServices")));
  SetStaticModuleMap(before);

  // Without the module the table read stays.
  context.loadPlotStyleTable(*stream);
  EXPECT_EQ(context.plotStyleType(), 1);
}

// Needs no drawing, so it runs without the fixture. An index counts from 1: with three weights, 3
// is the last one, 0.25, while 0 and 4 fall outside and give -1.
TEST(PlotStyleLineweight, IndexOutsideTheTableTakesTheObjects) {
  const std::vector<double> table = {0.0, 0.13, 0.25};
  EXPECT_EQ(QeGiContextForDbDatabase::plotStyleLineweight(0, table), -1.0);
  EXPECT_EQ(QeGiContextForDbDatabase::plotStyleLineweight(3, table), 0.25);
  EXPECT_EQ(QeGiContextForDbDatabase::plotStyleLineweight(4, table), -1.0);
  QeGiPlotStyleData data;
  // Filled with a value no default would give, so the check shows that the query overwrote it even
  // though no table is loaded.
  data.lineweight = 9.0;
  QeGiContextForDbDatabase context;
  context.plotStyleByIndex(0, data);
  EXPECT_EQ(data.lineweight, -1.0);
  EXPECT_EQ(data.colorMethod, 0xC2);
}

}  // namespace
