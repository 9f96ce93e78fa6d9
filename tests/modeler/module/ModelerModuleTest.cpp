// The module's start and stop, the creator it publishes, and the modeler
// objects the creator makes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/QeDbModule.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbSurface.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "fileio/dwg/QeDwgStartupValues.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisTopology.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/module/QeModelerGeometryCreatorImpl.h"
#include "modeler/module/QeModelerGeometryImpl.h"
#include "modeler/module/QeModelerModule.h"
#include "module_support.h"

namespace {

// Starting the engine comes first, since the creator's class is looked up only afterwards. With no
// class registered, or an instance of another type, the result is a null pointer, which callers
// test with ASSERT_TRUE. The returned pointer needs a hold of its own, as made lets go of the
// object on return.
QeSmartPtr<QeModelerGeometryCreatorImpl> serviceCreator() {
  startModelerEngine();
  QeRxClass* cls = qedbModelerCreatorClass();
  if (!cls) return {};
  QeRxObjectPtr made = cls->newInstance();
  return QeSmartPtr<QeModelerGeometryCreatorImpl>(dynamic_cast<QeModelerGeometryCreatorImpl*>(made.get()));
}

// The creator's answer is not looked at: if it leaves m null or makes another class, the cast
// gives null and the caller gets an empty pointer.
QeSmartPtr<QeModelerGeometryNRImpl> newModeler(QeModelerGeometryCreatorImpl& creator) {
  QeModelerGeometryPtr m;
  creator.newModelerGeometry(m);
  return QeSmartPtr<QeModelerGeometryNRImpl>(dynamic_cast<QeModelerGeometryNRImpl*>(m.get()));
}

// Writes the model as text and reads the whole stream back. An empty modeler writes nothing and
// gives an empty string. The check is an EXPECT because an ASSERT can only stand in a function
// returning void.
std::string satOf(QeModelerGeometry& modeler) {
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
  EXPECT_EQ(modeler.out(stream.get(), ACIS::kFormatText, true), 0);
  std::string text(static_cast<std::size_t>(stream->length()), '\0');
  // Writing left the position at the end, so without the rewind there would be nothing to read.
  stream->rewind();
  if (!text.empty()) stream->readBytes(text.data(), text.size());
  return text;
}

// The stream is rewound so that a reader starts at the first byte of text, and so that tell()
// later counts from there.
QeMemoryStreamPtr streamOf(const std::string& text) {
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
  stream->writeBytes(text.data(), text.size());
  stream->rewind();
  return stream;
}

// The -1 defaults keep a value that was never filled apart from a real 0. A modeler that is no
// QeModelerGeometryNRImpl keeps faces at -1, while one that holds no file gives 0.
struct Summary {
  int kind = -1;
  int faces = -1;
  double length = -1;
};

// Enough to recognise a body after a round trip. The perimeter is the total length of the edges: a
// cube with sides of 5 gives 12 * 5 = 60.
Summary summaryOf(QeModelerGeometry& m) {
  Summary s;
  s.kind = m.bodyKind();
  m.getPerimeter(s.length);
  if (auto* impl = dynamic_cast<QeModelerGeometryNRImpl*>(&m))
    s.faces = impl->file() ? int(impl->file()->faceList().size()) : 0;
  return s;
}

// A body, face, edge or vertex value bound through a drawing path: each
// refusal with its code, and a bound face that gives its path back.
TEST(ModelerObject, SetSubentPathBindsWhatThePathNames) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  int cubes = 0;
  forEachModelerEntity(*db, [&](QeDbModelerEntity& solid) {
    QeModelerGeometryPtr real = solid.modelerImpl()->realModeler();
    auto* m = dynamic_cast<QeModelerGeometryImpl*>(real.get());
    ASSERT_NE(m, nullptr);
    // Only the cube has six faces. The return leaves the lambda for this solid alone, and the
    // count of cubes at the end keeps the test from passing with nothing checked.
    if (summaryOf(*m).faces != 6) return;
    ++cubes;
    const QeDbObjectId cube = solid.objectId();
    const QeDbObjectId notAnEntity = db->blockTableId();
    // Builds a path from owner ids, a subentity type (0 body, 1 face, 2 edge, 3 vertex) and an
    // index that counts from 1; the body takes index 0.
    auto pathOf = [](std::vector<QeDbObjectId> ids, int type, int index) {
      QeDbFullSubentPath p;
      p.objectIds = std::move(ids);
      p.subentType = type;
      p.subentIndex = index;
      return p;
    };
    QeBrBrep body;
    QeBrFace face;
    QeBrEdge edge;
    QeBrVertex vertex;
    QeBrLoop loop;
    // The rows run in order and share the values above. The refused face rows come before "face
    // 2", and no later row touches face, so it is still bound to face 2 after the loop. The two
    // bad face indexes differ in their code: 0 is eQeInvalidIndex, 7 of six is eQeInvalidInput.
    const struct {
      const char* what;
      // A reference, so that the binding lands in the local value and can be read after the loop.
      QeBrEntity& value;
      QeDbFullSubentPath path;
      int code;
    } cases[] = {
        {"a loop", loop, pathOf({cube}, 1, 1), eQeNotApplicable},
        {"no ids", face, pathOf({}, 1, 1), eQeNullObjectId},
        {"a null id", face, pathOf({QeDbObjectId()}, 1, 1), eQeInvalidInput},
        {"the body as a face", body, pathOf({cube}, 1, 1), eQeWrongSubentityType},
        {"face 0", face, pathOf({cube}, 1, 0), eQeInvalidIndex},
        {"a face as an edge", face, pathOf({cube}, 2, 1), eQeWrongSubentityType},
        {"face 7 of six", face, pathOf({cube}, 1, 7), eQeInvalidInput},
        {"the body", body, pathOf({cube}, 0, 0), 0},
        {"face 2", face, pathOf({cube}, 1, 2), 0},
        {"edge 12", edge, pathOf({cube}, 2, 12), 0},
        {"vertex 8", vertex, pathOf({cube}, 3, 8), 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(m->setSubentPath(c.value, c.path), c.code);
    }
    EXPECT_FALSE(face.isNull());
    QeBrSubentPath back;
    ASSERT_EQ(face.getSubentPath(back), 0);
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.index, 2);
    // The path given back names its owner by handle value, not by the object id that went in.
    EXPECT_EQ(back.ids, std::vector<std::uint64_t>{cube.handle().value()});
    // The last id must be an entity: anything else is raised, not answered.
    EXPECT_NE(raisedCode([&] { m->setSubentPath(face, pathOf({notAnEntity}, 1, 2)); }), 0);
  });
  EXPECT_EQ(cubes, 1);
}

}  // namespace

TEST(ModelerModule, StartsAndStopsTwiceAndLeavesTheThreadHandlersAsFound) {
  startModelerEngine();
  QeRxDynamicLinker* linker = GetDynamicLinker();
  const QeString name(kQeModelerModuleName);
  // A solid drawn earlier in this process loads the modeler on demand and
  // keeps it: start from it unloaded, and leave it as found.
  const bool wasLoaded = !linker->findLoadedModule(name).isNull();
  // One release need not unload the module, so it is repeated, but at most 8 times: a module that
  // stays loaded then fails the assert below instead of looping forever.
  for (int tries = 0; tries < 8 && !linker->findLoadedModule(name).isNull(); ++tries) linker->releaseModuleByName(name);
  ASSERT_TRUE(linker->findLoadedModule(name).isNull());
  // The second round shows that a stop leaves everything ready for another start.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The counter runs on for the whole process, so only its increase by one is checked, not its
    // value.
    const std::uint64_t starts = qemodModuleStartCount();
    // raisedCode gives 0 when nothing is raised. The pointer from obtainModule is a temporary,
    // gone at the end of the expression; the module is expected to stay loaded until the release
    // below.
    EXPECT_EQ(raisedCode([&] { EXPECT_FALSE(linker->obtainModule(name).isNull()); }), 0);
    EXPECT_EQ(qemodModuleStartCount(), starts + 1);
    // What is published is the class descriptor, not a creator object; instances are made from the
    // class, as serviceCreator does.
    QeRxObjectPtr service = GetServiceDictionary()->objectByKey(QeString(u"QeModelerGeometryCreator"));
    EXPECT_EQ(service.get(), QeModelerGeometryCreatorABImpl::desc());
    // A thread announcement with no tools service changes nothing.
    const std::uint32_t ids[] = {7, 9};
    qedbThreadsCounterReactor()->threadsAdded(2, ids, 0x1);
    qedbThreadsCounterReactor()->threadNotice(7, 0x1);
    EXPECT_EQ(raisedCode([&] { linker->releaseModuleByName(name); }), 0);
    // Both go with the module: an entry left in the dictionary would name a class whose descriptor
    // is already gone.
    EXPECT_TRUE(GetServiceDictionary()->objectByKey(QeString(u"QeModelerGeometryCreator")).isNull());
    EXPECT_EQ(QeModelerGeometryImpl::desc(), nullptr);
  }
  if (wasLoaded) linker->loadApplicationModule(name, true);
}

// The DWG reader's start-up values of the solids are the modeler's own
// once the engine runs: the markers its readers and writers delimit data
// with, its entity factory and its renderer's fresh edge.
TEST(ModelerModule, TheReadersStartupValuesAreTheModelersOwn) {
  startModelerEngine();
  const QeDwgModelerValues& values = QeDwgStartupValues::modeler();
  const ACIS::Markers& markers = ACIS::markers();
  // Addresses are compared first: the reader must share the modeler's own strings, not hold equal
  // copies. The texts themselves are checked further down.
  EXPECT_EQ(values.acisRefKeyword, &markers.ref);
  EXPECT_EQ(values.acisEndOfData, &markers.endOfAcisData);
  EXPECT_EQ(values.asmEndOfData, &markers.endOfAsmData);
  EXPECT_EQ(values.acisHistoryBegin, &markers.historyBegin);
  EXPECT_EQ(values.acisHistoryEnd, &markers.historyEnd);
  EXPECT_EQ(&values.acisEntityFactory(), &ACIS::entityFactory());
  EXPECT_EQ(*values.acisRefKeyword, "ref");
  EXPECT_EQ(*values.acisEndOfData, "End-of-ACIS-data");
  EXPECT_EQ(*values.asmEndOfData, "End-of-ASM-data");
  EXPECT_EQ(*values.acisHistoryBegin, "Begin-of-ACIS-History-Data");
  EXPECT_EQ(*values.acisHistoryEnd, "End-of-ACIS-History-Section");
  for (const char* type : {"body", "lump", "shell", "face", "plane-surface", "straight-curve", "attrib"})
    EXPECT_EQ(values.acisEntityFactory().count(type), 1u) << type;
  const QeDwgRendererStartRecord& r = values.rendererRecord;
  // The fields have different types. Cast to double they compare as one vector, in the order of
  // the casts, and a mismatch prints the whole record.
  EXPECT_EQ(std::vector<double>({double(r.from), double(r.to), double(r.tag), double(r.triangle0),
                                 double(r.triangle1), r.angle, double(r.flags)}),
            std::vector<double>({0, 0, 0, -1, -1, 500.0, 0}));
}

TEST(ModelerModule, ReadingADrawingStartsNoModeler) {
  // Both counters are taken before the read, since earlier tests in the same process may have
  // started the module or built bodies already.
  const std::uint64_t starts = qemodModuleStartCount();
  const std::uint64_t builds = qedbModelerBuildCount();
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  EXPECT_EQ(qemodModuleStartCount(), starts);
  EXPECT_EQ(qedbModelerBuildCount(), builds);
}

TEST(ModelerCreator, SplitsStreamsIntoOneObjectPerBody) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto box = newModeler(*creator), sphere = newModeler(*creator), wedge = newModeler(*creator);
  box->createBox(5, 5, 5);
  sphere->createSphere(2);
  wedge->createWedge(1, 2, 3);

  // Two models one after the other: the bodies of both, in order.
  {
    std::vector<QeModelerGeometryPtr> out;
    // Two complete models back to back, each with its own header and end marker. The reader has to
    // go on after the first end marker to find the sphere.
    auto stream = streamOf(satOf(*box) + satOf(*sphere));
    EXPECT_EQ(creator->createFromStream(out, stream.get(), true), 0);
    ASSERT_EQ(out.size(), 2u);
    const Summary a = summaryOf(*out[0]), b = summaryOf(*out[1]);
    EXPECT_EQ(a.kind, ACIS::kBodySolid);
    EXPECT_EQ(a.faces, 6);
    EXPECT_NEAR(a.length, 60.0, 1e-9);
    EXPECT_EQ(b.faces, 1);
  }
  // Three bodies written as one model come back as three objects.
  {
    QeMemoryStreamPtr merged = QeMemoryStream::createNew(2048);
    // Here the three bodies share one header and one end marker, so the split is by body and not
    // by model. The order of the list must survive.
    EXPECT_EQ(creator->writeModelers({box.get(), sphere.get(), wedge.get()}, merged.get(), ACIS::kFormatText, true),
              0);
    merged->rewind();
    std::vector<QeModelerGeometryPtr> out;
    EXPECT_EQ(creator->createFromStream(out, merged.get(), true), 0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(summaryOf(*out[0]).faces, 6);
    EXPECT_NEAR(summaryOf(*out[0]).length, 60.0, 1e-9);
    EXPECT_EQ(summaryOf(*out[1]).faces, 1);
    // The wedge has two triangular ends and three four-sided faces.
    EXPECT_EQ(summaryOf(*out[2]).faces, 5);
  }
  // A model without a body makes no object: reading stops in front of it.
  {
    // Kept apart from the rest because its length is the stream position expected at the end.
    const std::string first = satOf(*box);
    // A header followed at once by the end marker, with no records between them.
    const std::string empty = "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\nEnd-of-ACIS-data\n";
    std::vector<QeModelerGeometryPtr> out;
    auto stream = streamOf(first + empty + satOf(*sphere));
    EXPECT_EQ(creator->createFromStream(out, stream.get(), true), 0);
    // The sphere behind the empty model is not reached, yet the call answers 0, since one object
    // was made.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(summaryOf(*out[0]).faces, 6);
    // The position is back at the first byte of the empty model's header, not behind what was
    // looked at.
    EXPECT_EQ(stream->tell(), first.size());
  }
  // Nothing made: 5, whether the stream is missing or holds no model.
  {
    std::vector<QeModelerGeometryPtr> out;
    EXPECT_EQ(creator->createFromStream(out, nullptr, true), eQeInvalidInput);
    // Text that is no model, no bytes at all, and white space only: each must answer as the
    // missing stream does and add nothing to out.
    for (const char* text : {"this is no model data at all", "", " \n"}) {
      auto junk = streamOf(text);
      EXPECT_EQ(creator->createFromStream(out, junk.get(), true), eQeInvalidInput) << text;
    }
    EXPECT_TRUE(out.empty());
  }
  // A creator that is not the service's makes no objects.
  QeSmartPtr<QeModelerGeometryCreatorImpl> plain(QeRxObjectImpl<QeModelerGeometryCreatorImpl>::createObject());
  std::vector<QeModelerGeometryPtr> out;
  // The same kind of text that the service's creator read above, so the refusal comes from the
  // creator and not from the data.
  auto stream = streamOf(satOf(*box));
  EXPECT_EQ(plain->createFromStream(out, stream.get(), true), eQeInvalidInput);
  EXPECT_TRUE(out.empty());
}

TEST(ModelerCreator, WritesTheSolidsOfADrawingAsOneModelInTheDrawingsUnits) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  // entities holds bare pointers; keep holds the opened objects so that those pointers stay valid
  // until the model is written.
  std::vector<QeDbObjectPtr> keep;
  std::vector<const QeDbEntity*> entities;
  std::vector<Summary> expected;
  // Walks every handle in the drawing. Objects that do not open or are no modeler entities are
  // passed over, and the solids come in handle order, which the comparison below relies on.
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
    auto* solid = dynamic_cast<QeDbModelerEntity*>(object.get());
    if (!solid) continue;
    keep.push_back(object);
    entities.push_back(solid);
    QeModelerGeometryPtr real = solid->modelerImpl()->realModeler();
    ASSERT_TRUE(real);
    expected.push_back(summaryOf(*real));
  }
  ASSERT_EQ(entities.size(), 3u);
  // A line and a surface among them are passed over.
  auto line = QeDbLine::createObject();
  // The line goes in at place 1 and the surface at place 2, which gives solid, line, surface,
  // solid, solid. Skipping in the middle must not disturb the order of the solids.
  entities.insert(entities.begin() + 1, line.get());
  auto surface = QeDbSurface::createObject();
  auto surfaceModel = newModeler(*creator);
  // The surface gets a real body, so it is left out for being a surface and not for being empty.
  surfaceModel->createBox(2, 2, 2);
  surface->setModelerObject(QeModelerGeometryPtr(surfaceModel.get()));
  entities.insert(entities.begin() + 2, surface.get());

  QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
  ASSERT_EQ(creator->writeEntities(entities, stream.get(), ACIS::kFormatText, true), 0);
  stream->rewind();
  std::vector<QeModelerGeometryPtr> back;
  ASSERT_EQ(creator->createFromStream(back, stream.get(), true), 0);
  // Three objects from five entities. The size must be asserted before the loop, which indexes
  // expected by the same i.
  ASSERT_EQ(back.size(), expected.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    const Summary s = summaryOf(*back[i]);
    EXPECT_EQ(s.kind, expected[i].kind);
    EXPECT_EQ(s.faces, expected[i].faces);
    // The tolerance grows with the length, as text output rounds relative to the size: 60 allows
    // 6e-8, and anything up to 1 allows 1e-9.
    EXPECT_NEAR(s.length, expected[i].length, 1e-9 * std::max(1.0, expected[i].length));
    double units = 0;
    EXPECT_TRUE(back[i]->realSetting(units));
    // A MEASUREMENT of 1 is a metric drawing and gives 1.0; otherwise an inch counts as 25.4
    // millimetres.
    EXPECT_EQ(units, db->getMEASUREMENT() == 1 ? 1.0 : 25.4);
  }
  // Entities of no drawing keep the default unit.
  auto region = QeDbRegion::createObject();
  // The region is never appended to a database, so the writer has no drawing to take a unit from.
  auto fresh = newModeler(*creator);
  fresh->createBox(1, 1, 1);
  region->setModelerObject(QeModelerGeometryPtr(fresh.get()));
  QeMemoryStreamPtr loose = QeMemoryStream::createNew(2048);
  ASSERT_EQ(creator->writeEntities({region.get()}, loose.get(), ACIS::kFormatText, true), 0);
  loose->rewind();
  // Emptied so that the size below counts only what this read makes.
  back.clear();
  ASSERT_EQ(creator->createFromStream(back, loose.get(), true), 0);
  ASSERT_EQ(back.size(), 1u);
  double units = 0;
  EXPECT_TRUE(back[0]->realSetting(units));
  EXPECT_EQ(units, 1.0);
  EXPECT_EQ(creator->writeEntities(entities, nullptr, 0, true), eQeInvalidInput);
}

TEST(ModelerCreator, WrittenEntitiesCarryTheirColourAsRgbUnlessAFaceHasItsOwn) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  m->createBox(1, 1, 1);
  auto solid = QeDb3dSolid::createObject();
  solid->setModelerObject(QeModelerGeometryPtr(m.get()));
  // The entity's colour first: setting it clears the faces' own.
  solid->setColorIndex(3, false);  // green
  QeEntityColor blue;
  blue.setRgb(0, 0, 255);
  // Subentity indexes count from 1, while faceList() counts from 0: face 1 here is faces[0] below.
  ASSERT_EQ(m->setSubentColor(1, 1, blue), 0);
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
  ASSERT_EQ(creator->writeEntities({solid.get()}, stream.get(), ACIS::kFormatText, true), 0);
  stream->rewind();
  std::vector<QeModelerGeometryPtr> back;
  ASSERT_EQ(creator->createFromStream(back, stream.get(), true), 0);
  ASSERT_EQ(back.size(), 1u);
  auto* impl = dynamic_cast<QeModelerGeometryNRImpl*>(back[0].get());
  ASSERT_TRUE(impl && impl->file());
  const auto& faces = impl->file()->faceList();
  ASSERT_EQ(faces.size(), 6u);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(i);
    // No colour component is negative, so a value that was not written cannot pass for a colour.
    double rgb[3] = {-1, -1, -1};
    // Components come back from 0 to 1. Blue (0, 0, 255) reads as 0, 0, 1 and palette green as 0,
    // 1, 0, so the second and third components tell the two apart.
    ASSERT_TRUE(ACIS::getRgbColor(*faces[i], rgb));
    // Face 1 kept its own blue; the others took the entity's green.
    EXPECT_EQ(rgb[1], i == 0 ? 0.0 : 1.0);
    EXPECT_EQ(rgb[2], i == 0 ? 1.0 : 0.0);
  }
}

TEST(ModelerObject, ReadsWritesAndKeepsItsModelOnFailure) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  // Empty: nothing written, no unit, kind 0.
  QeMemoryStreamPtr empty = QeMemoryStream::createNew(2048);
  EXPECT_EQ(m->out(empty.get(), ACIS::kFormatText, true), 0);
  EXPECT_EQ(empty->length(), 0u);
  EXPECT_EQ(m->bodyKind(), 0);
  // 2.0 is a value that a modeler with a body would take; it is refused here because there is no
  // model to hold it.
  EXPECT_FALSE(m->setUnitScale(2.0));

  m->createBox(5, 5, 5);
  auto sphere = newModeler(*creator);
  sphere->createSphere(1);
  QeMemoryStreamPtr two = QeMemoryStream::createNew(2048);
  creator->writeModelers({m.get(), sphere.get()}, two.get(), ACIS::kFormatText, true);
  two->rewind();
  // One modeler holds one body, so a model of two is refused, and the refusal must leave the box
  // in place.
  EXPECT_EQ(m->in(two.get(), nullptr, true), eQeInvalidInput);
  EXPECT_EQ(summaryOf(*m).faces, 6);
  std::uint32_t version = 0;
  // With no stream nothing is read: the call answers 0 and reports the version of the model
  // already held.
  EXPECT_EQ(m->in(nullptr, &version, true), 0);
  EXPECT_EQ(version, std::uint32_t(m->file()->version()));

  // Unit scales: -1 ("not known", as headers hold it) is taken and stored;
  // no other value at or below 0.
  struct Case {
    double value;
    bool taken;
    double stored;
  };
  // The rows depend on their order, as a refused value leaves the last one taken. 2.5 is stored,
  // then -1; 0, -2 and NAN are refused and still read -1; then 25.4 replaces it.
  const Case cases[] = {{2.5, true, 2.5},     {-1.0, true, -1.0}, {0.0, false, -1.0}, {-2.0, false, -1.0},
                        {NAN, false, -1.0}, {25.4, true, 25.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(m->setUnitScale(c.value), c.taken);
    double units = 0;
    EXPECT_TRUE(m->getUnitScale(units));
    EXPECT_EQ(units, c.stored);
  }
}

// A loaded solid writes the bytes it was read with, also once the modeler
// holds it; a solid made or changed by the modeler is dated when written.
TEST(ModelerObject, AnUnchangedSolidKeepsItsDateAndAChangedOneIsDatedNow) {
  ASSERT_TRUE(serviceCreator());
  // Replaces the program-wide source of dates for this test. The destructor puts the previous one
  // back even when an ASSERT leaves the test early; otherwise later tests would write this fixed
  // date.
  struct FixedClock {
    ACIS::DateSource previous = ACIS::setDateSource([] { return std::string("Tue Mar  7 09:05:02 2023"); });
    ~FixedClock() { ACIS::setDateSource(previous); }
  } clock;
  auto source = newModeler(*serviceCreator());
  source->createBox(2, 3, 4);
  // Stored as read from a drawing of 2000.
  std::string sat = satOf(*source);
  // "@24 " is the length written in front of the date text. The new date must also have 24
  // characters, blanks included, or the length would no longer fit and the text could not be read.
  const std::size_t at = sat.find("@24 ");
  ASSERT_NE(at, std::string::npos) << sat;
  sat.replace(at + 4, 24, "Sat Jan  1 00:00:00 2000");

  QeModelerGeometryPtr owner;
  // The on-demand object gets the address of the pointer that holds it, so that the built modeler
  // can be put there in its place. The pointer must therefore stay where it is while the object
  // lives.
  owner = QeModelerGeometryOnDemand::createFor(&owner);
  std::uint32_t word = 0;
  ASSERT_EQ(owner->in(streamOf(sat).get(), &word, true), 0);
  // Before any body is built, the bytes come back exactly as they were read.
  EXPECT_EQ(satOf(*owner), sat);
  EXPECT_EQ(owner->bodyKind(), ACIS::kBodySolid);  // the modeler is built and takes the owner's place
  ASSERT_TRUE(dynamic_cast<QeModelerGeometryNRImpl*>(owner.get()));
  // Building the body is no change: the date read from the file is still written.
  EXPECT_NE(satOf(*owner).find("Sat Jan  1 00:00:00 2000"), std::string::npos);
  // Moving the body changes it, so the next write takes its date from the clock set above.
  owner->transformBy(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0)));
  const std::string written = satOf(*owner);
  EXPECT_NE(written.find("Tue Mar  7 09:05:02 2023"), std::string::npos) << written;
  EXPECT_EQ(written.find("2000"), std::string::npos) << written;
}

TEST(ModelerObject, MarkersPathsAndColoursOfSubentities) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  m->createBox(5, 5, 5);
  EXPECT_EQ(m->bodyKind(), ACIS::kBodySolid);

  std::vector<std::int32_t> markers;
  // The face's own marker comes first, as 4n + 1: face 2 gives 9. Its four edges follow, each as
  // 4n + 2, which leaves 2 when divided by 4.
  ASSERT_EQ(m->markersOfSubent(1, 2, markers), 0);
  ASSERT_EQ(markers.size(), 5u);
  EXPECT_EQ(markers[0], 9);
  for (std::size_t i = 1; i < markers.size(); ++i) EXPECT_EQ(markers[i] % 4, 2);
  // Vertices have no markers, and the box has no face 7. Both refusals must leave the list as it
  // was, since markers[1] is used again below.
  EXPECT_EQ(m->markersOfSubent(3, 1, markers), eQeWrongSubentityType);
  EXPECT_EQ(m->markersOfSubent(1, 7, markers), eQeInvalidIndex);

  // An edge's marker asked as faces: the two faces along it.
  const std::vector<std::uint64_t> ids{0x2A};
  std::vector<QeBrSubentPath> paths;
  ASSERT_EQ(m->subentPathsAtMarker(1, markers[1], paths, ids), 0);
  ASSERT_EQ(paths.size(), 2u);
  // The edge was taken from face 2, so face 2 must be one of the two answers.
  EXPECT_TRUE(paths[0].index == 2 || paths[1].index == 2);
  for (const QeBrSubentPath& p : paths) {
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.ids, ids);
    std::vector<std::int32_t> faceMarkers;
    ASSERT_EQ(m->markersOfSubent(1, p.index, faceMarkers), 0);
    // The way back: each face that is answered must list the marker that led to it.
    EXPECT_NE(std::find(faceMarkers.begin(), faceMarkers.end(), markers[1]), faceMarkers.end());
  }
  struct Bad {
    int type;
    std::int32_t marker;
    int code;
  };
  // Markers 4 and 8 leave 0 when divided by 4 and so name neither a face nor an edge. Type 4 is
  // not a type that can be asked for. Marker 9 is a face, and a face cannot be asked as an edge,
  // though an edge can be asked as its faces.
  for (const Bad& b : {Bad{1, 4, eQeInvalidInput}, Bad{2, 8, eQeInvalidInput}, Bad{4, 9, eQeWrongSubentityType},
                       Bad{2, 9, eQeWrongSubentityType}}) {
    std::vector<QeBrSubentPath> none;
    EXPECT_EQ(m->subentPathsAtMarker(b.type, b.marker, none, ids), b.code) << b.type << " " << b.marker;
  }

  // Colouring a face colours the edges of its loops.
  QeEntityColor red;
  red.setRgb(255, 0, 0);
  ASSERT_EQ(m->setSubentColor(1, 2, red), 0);
  EXPECT_TRUE(m->hasTrueColors());
  // Starts at 1 because markers[0] is the face itself. (marker - 2) / 4 turns an edge marker back
  // into its index: 6 gives edge 1.
  for (std::size_t i = 1; i < markers.size(); ++i) {
    QeEntityColor c;
    ASSERT_EQ(m->getSubentColor(2, (markers[i] - 2) / 4, c), 0);
    EXPECT_EQ(c, red);
  }
  m->removeColorAttributes();
  EXPECT_FALSE(m->hasTrueColors());
  QeEntityColor none;
  // Face 2 exists but has no colour, which is eQeNotApplicable; a vertex cannot have one, which is
  // eQeInvalidInput.
  EXPECT_EQ(m->getSubentColor(1, 2, none), eQeNotApplicable);
  EXPECT_EQ(m->getSubentColor(3, 1, none), eQeInvalidInput);
}

TEST(ModelerObject, MaterialsAndMappersOfFaces) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  std::uint64_t handle = 0;
  // There is no body yet, so even face 1 is refused.
  EXPECT_EQ(m->setSubentMaterial(1, 1, 0x42), eQeInvalidInput);
  m->createBox(1, 1, 1);
  // A face that exists but has no material answers with a code of its own, and not with a handle
  // of 0.
  EXPECT_EQ(m->getSubentMaterial(1, 1, handle), qemod::kDeletedEntry);
  ASSERT_EQ(m->setSubentMaterial(1, 1, 0x42), 0);
  ASSERT_EQ(m->getSubentMaterial(1, 1, handle), 0);
  EXPECT_EQ(handle, 0x42u);
  // The body's material reaches only the faces without one.
  QeDbObjectId id;
  EXPECT_EQ(m->setBodyMaterial(id), 0);
  EXPECT_EQ(m->getSubentMaterial(1, 1, handle), 0);
  EXPECT_EQ(handle, 0x42u);
  // An index below the first face, one past the sixth, and an edge: materials are set on faces
  // only.
  for (const auto& [type, index] : {std::pair{1, 0}, std::pair{1, 7}, std::pair{2, 1}})
    EXPECT_EQ(m->setSubentMaterial(type, index, 1), eQeInvalidInput) << type << " " << index;

  std::array<double, 16> matrix{};
  matrix[0] = matrix[5] = matrix[10] = matrix[15] = 2.0;
  ASSERT_EQ(m->setSubentMaterialMapper(1, 2, 1, 2, 3, matrix), 0);
  // Set for the whole body after face 2 got its own: like the material, it must reach only the
  // faces that have none.
  EXPECT_EQ(m->setMaterialMapper(0, 0, 0, std::array<double, 16>{}), 0);
  double got[16] = {};
  std::int32_t flags[3] = {};
  ASSERT_EQ(m->getSubentMaterialMapper(1, 2, got, flags), 0);
  EXPECT_EQ(got[5], 2.0);
  EXPECT_EQ(flags[2], 3);
  // got still holds 2.0 from face 2, so the 0.0 shows that face 3 answered with the body's mapper.
  ASSERT_EQ(m->getSubentMaterialMapper(1, 3, got, flags), 0);
  EXPECT_EQ(got[5], 0.0);
}

TEST(ModelerObject, ExplodesAndCopiesSubentities) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  m->createBox(5, 5, 5);
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_TRUE(m->explode(pieces));
  // A solid comes apart into one region per face, each a square with sides of 5 and so a perimeter
  // of 20.
  ASSERT_EQ(pieces.size(), 6u);
  for (const QeDbEntityPtr& p : pieces) {
    auto* region = dynamic_cast<QeDbRegion*>(p.get());
    ASSERT_NE(region, nullptr);
    double perimeter = 0;
    EXPECT_EQ(region->getPerimeter(perimeter), 0);
    EXPECT_NEAR(perimeter, 20.0, 1e-9);
  }
  // A face's region explodes into its boundary lines.
  std::vector<QeDbEntityPtr> lines;
  // The second step down: a region has a single face, so its explode gives the edges instead of
  // another region.
  ASSERT_TRUE(dynamic_cast<QeDbModelerEntity*>(pieces[0].get())->modelerObject()->explode(lines));
  ASSERT_EQ(lines.size(), 4u);
  for (const QeDbEntityPtr& l : lines) EXPECT_NE(dynamic_cast<QeDbLine*>(l.get()), nullptr);

  QeDbEntityPtr copy;
  // The type chooses what is made: an edge becomes a line, a vertex a point and a flat face a
  // region. Each call replaces what copy held before.
  ASSERT_EQ(m->copySubentity(2, 1, copy), 0);
  auto* line = dynamic_cast<QeDbLine*>(copy.get());
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->startPoint().distanceTo(line->endPoint()), 5.0, 1e-9);
  ASSERT_EQ(m->copySubentity(3, 1, copy), 0);
  EXPECT_NE(dynamic_cast<QeDbPoint*>(copy.get()), nullptr);
  ASSERT_EQ(m->copySubentity(1, 1, copy), 0);
  EXPECT_NE(dynamic_cast<QeDbRegion*>(copy.get()), nullptr);
  // An index past the twelve edges is eQeInvalidIndex; a modeler without a body is
  // eQeInvalidInput, whatever the index.
  EXPECT_EQ(m->copySubentity(2, 99, copy), eQeInvalidIndex);
  auto empty = newModeler(*creator);
  EXPECT_EQ(empty->copySubentity(2, 1, copy), eQeInvalidInput);

  // An open sheet's curved face becomes a surface, its flat ones regions.
  auto sheet = newModeler(*creator);
  sheet->createFrustum(4, 2, 2, 2);
  // Making the faces double-sided turns the solid into a sheet body, which the next line confirms.
  // The explode below is about sheets.
  ASSERT_EQ(sheet->setFacesDoubleSided(true), 0);
  ASSERT_EQ(sheet->bodyKind(), ACIS::kBodySheet);
  std::vector<QeDbEntityPtr> faces;
  ASSERT_TRUE(sheet->explode(faces));
  int surfaces = 0, flat = 0;
  for (const QeDbEntityPtr& f : faces) {
    // Each comparison adds 1 when the cast succeeds. The cone's side is the one surface, its two
    // flat ends the regions.
    surfaces += dynamic_cast<QeDbSurface*>(f.get()) != nullptr;
    flat += dynamic_cast<QeDbRegion*>(f.get()) != nullptr;
  }
  EXPECT_EQ(surfaces, 1);
  EXPECT_EQ(flat, 2);
}

TEST(ModelerObject, DeviationOnlyWhenPermittedAndInRange) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  // The settings belong to the whole program and are put back below. Only EXPECTs stand in
  // between, since an ASSERT that failed would return before the restore and leave later tests
  // with changed settings.
  const QeBrepRenderSettings saved = *qeBrepProgramSettings();
  qeBrepProgramSettings()->reservedFlag = 0;
  EXPECT_FALSE(m->setDeviation(1.0));
  qeBrepProgramSettings()->reservedFlag = 1;
  // 0.009 lies below the range and 10.5 above it, while 10.0 is still taken. A larger deviation
  // gives a smaller tolerance: 12.342 at 1.0, but 3.5131 at 10.0.
  EXPECT_FALSE(m->setDeviation(0.009));
  EXPECT_FALSE(m->setDeviation(10.5));
  EXPECT_TRUE(m->setDeviation(1.0));
  EXPECT_NEAR(qeBrepProgramSettings()->normalTolerance, 12.342, 1e-12);
  EXPECT_TRUE(m->setDeviation(10.0));
  EXPECT_NEAR(qeBrepProgramSettings()->normalTolerance, 12.342 - 8.8289, 1e-12);
  *qeBrepProgramSettings() = saved;
  // Without drawing, never.
  QeSmartPtr<QeModelerGeometryNRImpl> plain(QeRxObjectImpl<QeModelerGeometryNRImpl>::createObject());
  EXPECT_FALSE(plain->setDeviation(1.0));
}

// A one-face body on a bilinear spline patch of control points (0 0 0),
// (1 0 0), (0 1 0), (1 1 0).
std::string splineSheet() {
  // Each direction writes its knots as pairs of value and count, 0 1 and 1 1, with the ends one
  // repeat short. They are read as 0 0 1 1: two points of degree 1 need 2 + 1 + 1 = 4 knots.
  const std::string patch = "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 ";
  // $n refers to a record by its place, counted from 0, and $-1 to none: the face is record 3 and
  // names loop 4 and surface 5. A record added or removed shifts every reference behind it. The
  // loop has one coedge, which is its own next and previous.
  const std::string records =
      "body $-1 $1 $-1 $-1 #\n"
      "lump $-1 $-1 $2 $0 #\n"
      "shell $-1 $-1 $-1 $3 $-1 $1 #\n"
      "face $-1 $-1 $4 $2 $-1 $5 forward double in #\n"
      "loop $-1 $-1 $6 $3 #\n"
      "spline-surface $-1 forward { exactsur " + patch + "0 0 0 0 0 0 0 F 0 F 1 F 0 F 1 } I I I I #\n"
      "coedge $-1 $6 $6 $-1 $7 forward $4 $-1 #\n"
      "edge $-1 $8 $9 $6 $10 forward #\n"
      "vertex $-1 $7 $11 #\n"
      "vertex $-1 $7 $12 #\n"
      "straight-curve $-1 0 0 0 1 0 0 I I #\n"
      "point $-1 0 0 0 #\n"
      "point $-1 1 0 0 #\n";
  return "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n" + records + "End-of-ACIS-data\n";
}

TEST(ModelerObject, SplineQueriesOfAOneFaceBody) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  auto stream = streamOf(splineSheet());
  ASSERT_EQ(m->in(stream.get(), nullptr, true), 0);
  int degreeU = 0, degreeV = 0, countU = 0, countV = 0;
  bool rational = true;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  std::vector<double> knotsU, knotsV;
  ASSERT_EQ(m->getSplineDefinition(degreeU, degreeV, rational, countU, countV, points, weights, knotsU, knotsV), 0);
  EXPECT_EQ(degreeU, 1);
  EXPECT_EQ(countU, 2);
  EXPECT_EQ(countV, 2);
  EXPECT_EQ(points.length(), 4u);
  EXPECT_EQ(knotsU, (std::vector<double>{0, 0, 1, 1}));
  int count = 0;
  EXPECT_EQ(m->splineNumKnotsV(count), 0);
  EXPECT_EQ(count, 4);
  QeGePoint3d p;
  double w = -1;
  bool flag = true;
  EXPECT_EQ(m->getSplineControlPointAt(1, 1, p, w, flag), 0);
  EXPECT_NEAR(p.distanceTo(QeGePoint3d(1, 1, 0)), 0.0, 1e-12);
  // The patch is not rational, so a point has no weight: w is written as 0 and the flag as false.
  EXPECT_EQ(w, 0.0);
  EXPECT_FALSE(flag);
  // Past the net in either direction; a second index of 2 must not wrap
  // into the next row.
  // Plain names rather than a binding: clang takes no binding into a lambda.
  for (const auto& index : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 0}}) {
    const int i = index.first;
    const int j = index.second;
    // A bad index is raised, not returned, unlike the question put to a body that has no spline.
    // In a net of 2 by 2, the pair 0, 2 would give the flat place 0 * 2 + 2 = 2, which exists, so
    // each index has to be checked by itself.
    EXPECT_EQ(raisedCode([&] { m->getSplineControlPointAt(i, j, p, w, flag); }), eQeInvalidIndex) << i << "," << j;
  }
}

TEST(ModelerObject, SplineQueriesAnswerThroughTheInterfacesSlots) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  auto stream = streamOf(splineSheet());
  ASSERT_EQ(m->in(stream.get(), nullptr, true), 0);
  // Calling through the base class takes the virtual slots, which carry numbers and not names; the
  // other spline tests call the named methods of the implementation.
  QeModelerGeometry& slots = *m;
  using Call = int (QeModelerGeometry::*)(QeModelerArgs&);
  // A slot and the number it must write for the patch: 2 control points, 4 knots and degree 1 in
  // each direction.
  struct Count {
    Call call;
    int expected;
  };
  for (const Count& c : {Count{&QeModelerGeometry::modelerCall40, 2}, Count{&QeModelerGeometry::modelerCall41, 2},
                         Count{&QeModelerGeometry::modelerCall42, 4}, Count{&QeModelerGeometry::modelerCall43, 4},
                         Count{&QeModelerGeometry::modelerCall46, 1}, Count{&QeModelerGeometry::modelerCall47, 1}}) {
    int value = -1;
    // The arguments are passed as addresses and the answer is written through them, so the
    // variables must have the types and the order that the slot expects, and must outlive the
    // call.
    QeModelerArgs args = QeModelerArgs::of(&value);
    EXPECT_EQ((slots.*c.call)(args), 0);
    EXPECT_EQ(value, c.expected);
  }
  for (Call call : {&QeModelerGeometry::modelerCall48, &QeModelerGeometry::modelerCall49,
                    &QeModelerGeometry::modelerCall50, &QeModelerGeometry::modelerCall51,
                    &QeModelerGeometry::modelerCall58}) {
    // Starts as true, so that the false below must have been written by the slot.
    bool flag = true;
    QeModelerArgs args = QeModelerArgs::of(&flag);
    EXPECT_EQ((slots.*call)(args), 0);
    EXPECT_FALSE(flag);
  }
  for (Call call : {&QeModelerGeometry::modelerCall44, &QeModelerGeometry::modelerCall45}) {
    std::vector<double> knots;
    QeModelerArgs args = QeModelerArgs::of(&knots);
    EXPECT_EQ((slots.*call)(args), 0);
    EXPECT_EQ(knots, (std::vector<double>{0, 0, 1, 1}));
  }
  int countU = 0, countV = 0;
  QeGePoint3dArray points;
  QeModelerArgs net = QeModelerArgs::of(&countU, &countV, &points);
  ASSERT_EQ(slots.modelerCall74(net), 0);
  EXPECT_EQ(points.length(), 4u);
  int i = 1, j = 1;
  QeGePoint3d p;
  double w = -1;
  bool flag = true;
  QeModelerArgs at = QeModelerArgs::of(&i, &j, &p, &w, &flag);
  ASSERT_EQ(slots.modelerCall76(at), 0);
  EXPECT_NEAR(p.distanceTo(QeGePoint3d(1, 1, 0)), 0.0, 1e-12);
  // A box is no one-face spline body.
  m->createBox(1, 1, 1);
  QeModelerArgs again = QeModelerArgs::of(&countU, &countV, &points);
  EXPECT_EQ(slots.modelerCall74(again), eQeInvalidInput);
}

TEST(ModelerObject, SplineQueriesAskOnlyOneFaceBodies) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  auto m = newModeler(*creator);
  int count = 0;
  // Refused twice for different reasons: first there is no model, then a box with six faces
  // instead of one.
  EXPECT_EQ(m->splineNumControlPointsU(count), eQeInvalidInput);
  m->createBox(1, 1, 1);
  EXPECT_EQ(m->splineNumControlPointsU(count), eQeInvalidInput);
  QeGePoint3d p;
  double w = 0;
  bool flag = false;
  // The index 0, 0 would be good in any net. Without a spline face the answer is a returned code;
  // only a bad index within a net is raised.
  EXPECT_EQ(m->getSplineControlPointAt(0, 0, p, w, flag), eQeInvalidInput);
}

TEST(ModelerCorpus, TheRegionExplodesIntoLinesAndTheCubeIntoRegions) {
  for (const char* name : {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf", "sample_AC1027.dwg",
                           "sample_AC1027_ascii.dxf"}) {
    SCOPED_TRACE(name);
    QeSmartPtr<QeDbDatabase> db = readCorpusDrawing(name);
    // Ends the whole test at the first drawing that is missing, not just this round of the loop.
    if (!db) GTEST_SKIP() << "no corpus";
    int regions = 0, cubes = 0;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
      QeDbObjectPtr object;
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
      auto* solid = dynamic_cast<QeDbModelerEntity*>(object.get());
      if (!solid) continue;
      QeModelerGeometryPtr real = solid->modelerImpl()->realModeler();
      ASSERT_TRUE(real);
      const Summary s = summaryOf(*real);
      std::vector<QeDbEntityPtr> pieces;
      ASSERT_TRUE(real->explode(pieces));
      // The kind is asked first, and the cube is then known by its six faces. The third solid
      // falls in neither branch, but its explode has to succeed as well.
      if (s.kind == ACIS::kBodyRegion) {
        ++regions;
        EXPECT_EQ(s.faces, 1);
        // One line for each of the region's seven edges.
        EXPECT_EQ(pieces.size(), 7u);
        for (const QeDbEntityPtr& p : pieces) EXPECT_NE(dynamic_cast<QeDbLine*>(p.get()), nullptr);
      } else if (s.faces == 6) {
        ++cubes;
        EXPECT_NEAR(s.length, 60.0, 1e-9);
        EXPECT_EQ(pieces.size(), 6u);
        for (const QeDbEntityPtr& p : pieces) EXPECT_NE(dynamic_cast<QeDbRegion*>(p.get()), nullptr);
      }
    }
    // Counted anew for each drawing, so every version and format must hold exactly one region and
    // one cube.
    EXPECT_EQ(regions, 1);
    EXPECT_EQ(cubes, 1);
  }
}
