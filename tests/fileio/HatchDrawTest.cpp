// Hatch patterns from pattern files, and hatches drawn, measured and
// exploded: the drawings of the corpus and small hatches made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "database/QeDbModule.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/hatch/QeDbMPolygon.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbHatchContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "fileio/QeFileIoModule.h"
#include "fileio/dxf/QeBagFiler.h"
#include "kernel/QeSanitizedDouble.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"
#include "tests/database/core/CoreTestHost.h"

namespace {

namespace fs = std::filesystem;

// A host whose file search looks in one folder, without regard to case.
class PatternHost : public CoreTestHost {
public:
  // The varargs are expanded in UTF-16 from the text that belongs to the code, so a message keeps
  // characters outside ASCII. The argument list is used up by this one call and cannot be walked a
  // second time.
  QeString formatMessageV(int code, va_list args) override {
    std::u16string out;
    QeFormatWideV(out, QeResultMessageText(code), args);
    return QeString(std::u16string_view(out));
  }
  // The count goes up before anything is looked at, so a failed search counts too; the manager
  // test compares it to prove that a cached pattern causes no new search. An empty string means
  // not found. The folder is scanned entry by entry and the first name equal without case wins, so
  // "CHECKS.PAT" finds "checks.pat" on a file system that tells case apart. The folder has to
  // exist, or the iterator throws.
  QeString locateFile(const QeString& name, QeDbDatabase*, QeFindFileHint) override {
    ++searches;
    if (folder.empty()) return QeString();
    for (const auto& entry : fs::directory_iterator(folder)) {
      const QeString file = QeString::fromUtf8(entry.path().filename().string());
      if (QeEqualNoCase(file.c_str(), name.c_str())) return QeString::fromUtf8(entry.path().string());
    }
    return QeString();
  }
  void warningText(const QeString&) override {}
  QeDbDatabase* newDrawingDatabase(bool, int) override { return new QeDbDatabase(this); }
  // Made at the first call and kept in a member, so that every later call meets the same manager
  // with its cache. The manager gets this host as its services, which is how its searches reach
  // locateFile and the counter above.
  QeHatchPatternManager* hatchPatternManager() override {
    if (!manager) {
      manager = qeNewHatchPatternManager();
      manager->setHostServices(this);
    }
    return manager.get();
  }
  std::int32_t maxHatchDensity() override { return density; }

  // While this is empty, locateFile finds nothing. The fixture points it at a fresh folder for
  // each test, so a test sees just the pattern files it writes itself.
  fs::path folder;
  int searches = 0;
  std::int32_t density = 1000000;
  QeHatchPatternManagerPtr manager;
};

// Files opened into memory the services keep.
class TestServices : public QeRxSystemServices {
public:
  // The whole file is read in binary, so line ends and byte order marks arrive unchanged. A file
  // that cannot be opened gives a null pointer and leaves no buffer behind. The stream is made
  // over the stored string, not over a local one, because it has to outlast this call.
  QeRxObjectPtr openStream(const QeString& fileName, unsigned int, int, int) override {
    std::ifstream in(fileName.toUtf8(), std::ios::binary);
    if (!in) return QeRxObjectPtr();
    buffers.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string& bytes = buffers.back();
    return QeRxObjectPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  }
  // A list does not move its elements when it grows, so the address handed to an earlier stream
  // holds while more files are opened. In a vector, growth would move the strings, and a short one
  // keeps its characters inside the string object itself.
  std::list<std::string> buffers;
};

// Data and references in memory, the references in order.
class MemoryDwgFiler : public QeDbCopyFiler {
public:
  // The kind is a file filer although the data stays in memory, so that an entity writes and reads
  // what it would in a drawing file. The version is set at once because the layout of the fields
  // depends on it.
  MemoryDwgFiler(QeDbDatabase* db, int version) : QeDbCopyFiler(db, QeDbFilerType::kFile) { setVersion(version, 0); }
  // Data and references are kept apart and have a position each, so both go back to the start
  // together. With one of them left behind, a second read would pair the fields of the entity with
  // the wrong references.
  void rewind() {
    QeDbCopyFiler::rewind();
    m_next = 0;
  }
  // Each reference not read yet counts as eight bytes on top of the plain data. With three
  // references stored and one of them read, the sum is the base's remainder plus 16. A reader that
  // checks its counts against what is left therefore sees room for the references as well.
  std::int64_t bytesRemaining() const override {
    return QeDbCopyFiler::bytesRemaining() + static_cast<std::int64_t>(8 * (m_ids.size() - m_next));
  }

protected:
  // References come back in the order they were written, without a check of what they stand for,
  // so reader and writer must handle them in the same sequence. Reading more than were written
  // throws the end-of-file error instead of running past the vector.
  QeDbObjectId rdId() override {
    if (m_next >= m_ids.size()) throw QeError(eQeEndOfFile);
    return m_ids[m_next++];
  }
  void wrId(const QeDbObjectId& id) override { m_ids.push_back(id); }

private:
  std::vector<QeDbObjectId> m_ids;
  std::size_t m_next = 0;
};

// Turns a thrown QeError into its code, so a test can compare it in one expression; 0 means the
// call returned normally. Any other exception passes through and fails the test in the framework.
template <class F>
int codeOf(F&& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

// Records what a hatch draws, in world coordinates.
class RecordingDraw : public QeGiTransformed<QeGiWorldDrawImpl> {
public:
  // The same deviation is given for every kind of question and every point, so the strokes and
  // fills of a test depend on dev alone and not on where the hatch lies.
  double deviation(QeGiDeviationType, const QeGePoint3d&) const override { return dev; }
  // A dash arrives as a polyline of two points; longer ones are passed over. The marker and the
  // draw flags are read from the traits at the moment of the call, so dashes, markers and
  // dashFlags stay parallel: index i in each belongs to the same dash.
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    if (n != 2) return;
    dashes.push_back({toWorld(p[0]), toWorld(p[1])});
    markers.push_back(traitsData().selectionMarker);
    dashFlags.push_back(traitsData().drawFlags);
  }
  void polygon(std::int32_t n, const QeGePoint3d*) override { polygonSizes.push_back(n); }
  // Stands for a view whose clip leaves nothing of what it is asked about.
  void pushClipBoundary(QeGiClipBoundary* boundary) override {
    // Points and flags are copied before the flags change, so flagsAtClip holds what the hatch set
    // for its question and not the answer given to it.
    clipPoints = boundary->points;
    flagsAtClip = subEntityTraits().drawFlags();
    // The answer goes back through the traits, as one more bit on top of the flags already there.
    // The other bits have to survive, since the hatch goes on working with them.
    if (clipsAway) subEntityTraits().setDrawFlags(subEntityTraits().drawFlags() | 0x80000);
  }
  // The face list is a run of groups, each a vertex count followed by that many vertex indices.
  // The recorder adds up the area of the triangles and counts them, so a test can compare a fill
  // with the area of its loops without caring how it was cut up.
  void shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t size, const std::int32_t* faces,
             const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData* vertexData) override {
    ++shells;
    shellFlags.push_back(traitsData().drawFlags);
    colored = colored || (vertexData && vertexData->trueColors);
    // The step is the count plus the count's own place. For {3,0,1,2, 3,0,2,3} the index goes 0,
    // 4, 8 and stops at 8. A face that is no triangle is stepped over but adds no area.
    for (std::int32_t i = 0; i + 3 < size; i += faces[i] + 1) {
      if (faces[i] != 3) continue;
      const QeGePoint3d a = toWorld(vertices[faces[i + 1]]);
      const QeGePoint3d b = toWorld(vertices[faces[i + 2]]);
      const QeGePoint3d c = toWorld(vertices[faces[i + 3]]);
      // Half the length of the cross product is positive for either direction of the triangle, so
      // triangles of opposite turn do not cancel. For the same reason, two shells over one area
      // count twice.
      fillArea += 0.5 * (b - a).crossProduct(c - a).length();
      ++triangles;
    }
    (void)count;
  }
  // A smaller value gives a finer approximation of curved boundaries; checkHatch sets 0.001 before
  // it compares areas. It has to be set before the draw, as the hatch asks for it while drawing.
  double dev = 0.01;
  bool clipsAway = false;
  std::vector<QeGePoint2d> clipPoints;
  std::uint32_t flagsAtClip = 0;
  std::vector<std::uint32_t> dashFlags;
  std::vector<std::uint32_t> shellFlags;
  std::vector<std::int32_t> polygonSizes;
  std::vector<std::array<QeGePoint3d, 2>> dashes;
  std::vector<std::int32_t> markers;
  int shells = 0;
  int triangles = 0;
  // Once a shell with vertex colours has been seen this stays true, so for a draw of several
  // shells it says that at least one was coloured.
  bool colored = false;
  double fillArea = 0.0;
};

// A viewport draw that records the dashes, in world coordinates.
class RecordingViewportDraw : public BlkViewportRecorder {
public:
  double deviation(QeGiDeviationType, const QeGePoint3d&) const override { return 0.01; }
  // The points are taken from model to world coordinates here, so the dashes compare directly with
  // the lines that the hatch gives as sub-entities. Polylines of more than two points are not
  // dashes and are ignored.
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    if (n == 2) dashes.push_back({modelToWorld() * p[0], modelToWorld() * p[1]});
  }
  std::vector<std::array<QeGePoint3d, 2>> dashes;
};

// Even-odd test over all loops at once, with points near an edge taken as inside. With a square
// from 0 to 10 and a hole from 4 to 6, a ray to the right from (5, 5) crosses x = 6 and x = 10:
// two crossings, so the point is outside. From (2, 5) it crosses x = 4 as well, which makes three,
// and the point is inside.
bool insideLoops(const std::vector<std::vector<QeGePoint2d>>& loops, const QeGePoint2d& p, double tol) {
  int crossings = 0;
  for (const auto& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const QeGePoint2d& a = loop[i];
      // The index wraps, so the last point joins the first and a loop need not repeat its first
      // vertex.
      const QeGePoint2d& b = loop[(i + 1) % n];
      // On the boundary counts as inside.
      const QeGeVector2d ab = b - a;
      const double len = ab.length();
      // Two equal neighbouring points make an edge of no length, and the projection below would
      // divide by zero. Such an edge is skipped; its neighbours cover the point.
      if (len > 0) {
        // The place along the edge nearest to p, as a fraction of its length. Without the clamp, a
        // point far beyond an end but in line with the edge would count as on the boundary.
        const double t = std::clamp((p - a).dotProduct(ab) / (len * len), 0.0, 1.0);
        if (p.distanceTo(a + ab * t) <= tol) return true;
      }
      // One end must be above p and the other not. A level edge fails this, so the division never
      // meets a zero height, and a ray through a vertex shared by two rising edges counts it once
      // instead of twice.
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) ++crossings;
    }
  }
  return crossings % 2 == 1;
}

class HatchDrawTest : public ::testing::Test {
public:
  // The order matters: the runtime needs the services for its start, the database module needs the
  // runtime, and the file module comes last. The set-up runs once for the suite, so the tests
  // share the registered classes, and a change made to a class lasts into later tests unless it is
  // undone.
  static void SetUpTestSuite() {
    s_services.attach(new QeRxObjectImpl<TestServices>());
    InitRuntime(s_services.get());
    s_module = QeDwgModule::createModule(QeString(kQeDbModuleName));
    s_module->addRef();
    s_module->startModule();
    qeFileIoInitModule();
  }
  // The reverse of the set-up: the file module goes first, then the database module is stopped,
  // let go and destroyed, and the runtime ends after it. The static pointer is cleared because it
  // would outlive the module it names.
  static void TearDownTestSuite() {
    qeFileIoUninitModule();
    s_module->stopModule();
    s_module->release();
    s_module->destroyModule();
    s_module = nullptr;
    UninitRuntime();
    s_services.release();
  }

protected:
  // The folder name carries the seed of the run and the name of the test, so tests of this suite
  // do not find one another's pattern files. The host gets the folder after it has been created,
  // since a search iterates over it.
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("lumetra-hatch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    host.folder = folder;
  }
  // The database is let go here, while m_bytes and m_stream still exist; both are declared after
  // db and would otherwise be destroyed before it. The error code form of the removal keeps a file
  // that cannot be deleted from throwing out of the teardown.
  void TearDown() override {
    db = nullptr;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out << bytes;
  }
  // Loads a drawing from text and gives 0 or the code of the error thrown. The bytes are copied
  // into a member first because the stream is made over that memory. A failed load leaves db set
  // to whatever had been read by then, so callers look at the code before they use it.
  int load(const std::string& bytes) {
    m_bytes = bytes;
    m_stream = QeFlatMemStream::createNew(m_bytes.data(), m_bytes.size());
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    try {
      qedxfLoadDatabase(db.get(), m_stream.get());
    } catch (const QeError& error) {
      return static_cast<int>(error.code());
    }
    return 0;
  }
  // Gives the hatches that stand directly in the block, in the block's order; those inside
  // inserted blocks are not followed. They are opened for reading, so a test that changes one
  // calls upgradeToWrite first.
  std::vector<QeDbHatchPtr> hatchesOf(const QeDbObjectId& blockId) {
    std::vector<QeDbHatchPtr> out;
    QeDbObjectPtr record = blockId.openObjectOrThrow(QeDb::kForRead);
    for (const QeDbObjectId& id : qedbBlockImpl(record.get())->entities) {
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
      if (auto* hatch = dynamic_cast<QeDbHatch*>(object.get())) out.emplace_back(hatch);
    }
    return out;
  }
  // False covers both a file that is not there and one whose load reports an error, and callers
  // decide whether that skips or fails their test.
  bool loadCorpus(const char* name) {
    std::ifstream in(std::string(LUMETRA_CORPUS_DIR) + "/" + name, std::ios::binary);
    if (!in) return false;
    return load(std::string(std::istreambuf_iterator<char>(in), {})) == 0;
  }
  // A square hatch from the origin, its corners counter-clockwise and without bulges, that belongs
  // to no database. Tests take their expected numbers from it: an area of size squared, and for
  // _USER at scale 1 parallel lines one unit apart.
  static QeDbHatchPtr square(double size, const QeString& pattern, double scale) {
    QeDbHatchPtr hatch = QeDbHatch::createObject();
    QeGePoint2dArray v;
    for (QeGePoint2d p : {QeGePoint2d(0, 0), QeGePoint2d(size, 0), QeGePoint2d(size, size), QeGePoint2d(0, size)})
      v.append(p);
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline | QeHatchLoopType::kExternal, v, QeGeDoubleArray());
    // The scale is set before the pattern, so the pattern's lines are built at that scale from the
    // start. SOLID is asked for as type 1, which looks a name up in the predefined sets; other
    // names go in as type 0, which does not.
    hatch->setPatternScale(scale);
    hatch->setPattern(pattern == QeString(u"SOLID") ? 1 : 0, pattern);
    return hatch;
  }

  // Declared before db because members are destroyed in reverse order: every database here is
  // constructed with a pointer to this host, so the host has to be the last to go.
  PatternHost host;
  QeDbDatabasePtr db;
  fs::path folder;

private:
  std::string m_bytes;
  QeFlatMemStreamPtr m_stream;
  static QeSmartPtr<QeRxSystemServices> s_services;
  static QeRxModule* s_module;
};

QeSmartPtr<QeRxSystemServices> HatchDrawTest::s_services;
QeRxModule* HatchDrawTest::s_module = nullptr;

// ---------------------------------------------------------------------------
// Pattern files

TEST(HatchPatternText, ReadsDefinitionsAsTheGrammarSays) {
  // Four definitions come out of this text: Diag, DASHDOT, "Short " and diag. The first and last
  // differ in case alone and are both kept; choosing between equal names is left to the manager.
  // Both kinds of line end are mixed in, and a semicolon starts a comment at the start of a line
  // or after the numbers.
  const std::u16string text =
      u"; pattern file made for these tests\r\n"
      u"*Diag, lines at 45 degrees\r\n"
      u"45, 0,0, 0, .125 ; comment\r\n"
      u"*DASHDOT,dash, gap, dot\n"
      u"0, 1,2, 0.5,0.25, 0.5,-0.25,0,-0.25\n"
      u"90,0,0,0,1,0.75,word,2\n"
      u"7\n"
      u"*Short \n"
      u"0,0,0,0,1\n"
      u"0,0,0\n"
      u"*diag,a second form\n"
      u"30,0,0,0,9\n";
  const std::vector<QePatternDefinition> defs = qeReadPatternText(text);
  ASSERT_EQ(defs.size(), 4u);
  EXPECT_EQ(defs[0].name, QeString(u"Diag"));
  ASSERT_EQ(defs[0].lines.size(), 1u);
  // Angles stand in degrees in the text and in radians in the definition, so 45 becomes pi / 4.
  EXPECT_DOUBLE_EQ(defs[0].lines[0].lineAngle, std::numbers::pi / 4);
  // The offset is kept as the file writes it, in the frame of the line: (0, 0.125) for a line at
  // 45 degrees is not turned here. Turning happens when a hatch places the pattern.
  EXPECT_EQ(defs[0].lines[0].patternOffset, QeGeVector2d(0, 0.125));
  EXPECT_TRUE(defs[0].lines[0].dashes.empty());
  ASSERT_EQ(defs[1].lines.size(), 2u);
  EXPECT_EQ(defs[1].lines[0].basePoint, QeGePoint2d(1, 2));
  EXPECT_EQ(defs[1].lines[0].patternOffset, QeGeVector2d(0.5, 0.25));
  EXPECT_EQ(defs[1].lines[0].dashes, (std::vector<double>{0.5, -0.25, 0, -0.25}));
  // A word ends the numbers; the single number has no comma and is dropped.
  EXPECT_EQ(defs[1].lines[1].dashes, (std::vector<double>{0.75}));
  // The blank before the comma belongs to the name; a short line ends the
  // definition.
  EXPECT_EQ(defs[2].name, QeString(u"Short "));
  EXPECT_EQ(defs[2].lines.size(), 1u);
  EXPECT_EQ(defs[3].name, QeString(u"diag"));

  // A data line where a header must stand ends the file.
  const std::vector<QePatternDefinition> cut = qeReadPatternText(u"*A\n0,0,0,0,1\n0,0\n0,0,0,0,2\n*B\n0,0,0,0,1\n");
  // The line "0,0" is too short and ends A. The next line, "0,0,0,0,2", then stands where a header
  // is due, which stops the reading, so B is not reached. In the text further up the short line
  // "0,0,0" was followed by a header, and reading went on.
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].name, QeString(u"A"));
}

// Stored doubles are taken only as normal numbers.
TEST(HatchPatternText, StoredDoublesReadAsNormalNumbersOnly) {
  // Each row is a bit pattern and the value expected from it: two plain numbers, negative zero,
  // the smallest subnormal, infinity, a NaN, and the smallest normal number. The last one comes
  // back unchanged and so marks the border to the subnormals, which read as zero.
  const struct {
    std::uint64_t bits;
    double value;
  } cases[] = {
      {0x3FF8000000000000ull, 1.5},   {0xC00C000000000000ull, -3.5}, {0x8000000000000000ull, 0.0},
      {0x0000000000000001ull, 0.0},   {0x7FF0000000000000ull, 0.0},  {0xFFF8000000000000ull, 0.0},
      {0x0010000000000000ull, 2.2250738585072014e-308},
  };
  // The bytes go in with the lowest first, whatever the machine's own order. All cases lie in one
  // stream, so the loop that reads them must follow the order of the table.
  std::vector<unsigned char> bytes;
  for (const auto& c : cases)
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(c.bits >> (8 * i)));
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  for (const auto& c : cases) {
    const double read = readSanitizedDouble(*stream);
    EXPECT_EQ(read, c.value) << std::hex << c.bits;
    // Negative zero compares equal to zero, so the comparison above would let it pass. The sign
    // bit shows that the stored negative zero really came back as a positive one.
    EXPECT_FALSE(std::signbit(read) && read == 0.0) << std::hex << c.bits;
  }
}

TEST(HatchPatternText, DecodesByteOrderMarks) {
  // The mark itself is not part of the decoded text. Were it left in, the first line would not
  // begin with the asterisk that opens a header.
  const std::string utf8 = "\xEF\xBB\xBF*A\n0,0,0,0,1\n";
  EXPECT_EQ(qeDecodePatternBytes({utf8.begin(), utf8.end()}), u"*A\n0,0,0,0,1\n");
  const std::vector<unsigned char> utf16le = {0xFF, 0xFE, '*', 0, 'B', 0};
  EXPECT_EQ(qeDecodePatternBytes(utf16le), u"*B");
  const std::vector<unsigned char> utf16be = {0xFE, 0xFF, 0, '*', 0, 'C'};
  EXPECT_EQ(qeDecodePatternBytes(utf16be), u"*C");
  // The first two bytes are also the UTF-16 mark of the same byte order, so the four-byte mark has
  // to be tried first. Taken as UTF-16, these bytes would give a null, an asterisk and another
  // null.
  const std::vector<unsigned char> utf32le = {0xFF, 0xFE, 0, 0, '*', 0, 0, 0};
  EXPECT_EQ(qeDecodePatternBytes(utf32le), u"*");
}

TEST_F(HatchDrawTest, ManagerReadsCustomFilesAndLooksUpWithoutCase) {
  writeFile("checks.pat",
            "*checks,dashes dots and gaps\n"
            "0, 0,0, 0,0.5, 0.25,-0.25\n"
            "90, 0,0, 0,0.5, 0,-0.5\n"
            "*checks,a later form is ignored\n"
            "0,0,0,0,9\n");
  QeHatchPatternManager* manager = host.hatchPatternManager();
  QeHatchPattern lines;
  // Type 2 asks for a custom pattern from a file of the same name, found through the host; type 1
  // further down asks for the predefined sets, where the argument after the name picks the English
  // or the metric one. Two lines are expected because the first form of a repeated name wins.
  ASSERT_EQ(manager->findPattern(2, QeString(u"CHECKS"), 0, lines), 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].dashes, (std::vector<double>{0.25, -0.25}));
  EXPECT_DOUBLE_EQ(lines[1].lineAngle, std::numbers::pi / 2);
  EXPECT_EQ(lines[1].dashes, (std::vector<double>{0, -0.5}));
  // Cached: no search the second time.
  const int searches = host.searches;
  QeHatchPattern again;
  // The name differs in case and the measurement is the other one, yet the cached pattern answers:
  // for custom patterns neither makes a new entry.
  EXPECT_EQ(manager->findPattern(2, QeString(u"Checks"), 1, again), 0);
  EXPECT_EQ(again, lines);
  EXPECT_EQ(host.searches, searches);

  // Filled beforehand with known lines, so the checks after the failing calls show that a failed
  // lookup leaves its output as it was.
  QeHatchPattern untouched = lines;
  EXPECT_EQ(manager->findPattern(2, QeString(u"missing"), 0, untouched), eQeFileNotFound);
  EXPECT_EQ(untouched, lines);
  EXPECT_EQ(manager->findPattern(0, QeString(u"checks"), 0, untouched), eQeInvalidInput);
  // Without pattern files the predefined sets come from the program's own
  // table, in the units of each set; the table is read once.
  EXPECT_EQ(manager->findPattern(1, QeString(u"solid"), 0, untouched), 0);
  EXPECT_EQ(untouched.size(), 1u);
  // Taken after the English set has been used for "solid", so its own search is already counted.
  // What is added from here on can come from the metric set alone.
  const int before = host.searches;
  struct Case {
    const char16_t* name;
    int measurement;
    std::size_t lines;
    QeGeVector2d offset;
    std::vector<double> dashes;
  };
  // The offsets of the first line and the dashes of the last line are compared. Metric lengths are
  // 25.4 times the English ones: 0.125 becomes 3.175 for ANSI31, and for ANGLE 0.275 becomes 6.985
  // and 0.2 becomes 5.08. The ISO rows are equal in both sets, being in millimetres already.
  const Case predefined[] = {
      {u"ansi31", 0, 1, {0, 0.125}, {}},
      {u"ANSI31", 1, 1, {0, 3.175}, {}},
      {u"ACAD_ISO02W100", 0, 1, {0, 5}, {12, -3}},
      {u"ACAD_ISO02W100", 1, 1, {0, 5}, {12, -3}},
      {u"ANGLE", 0, 2, {0, 0.275}, {0.2, -0.075}},
      {u"ANGLE", 1, 2, {0, 6.985}, {5.08, -1.905}},
      {u"GRAVEL", 0, 41, {}, {}},
      {u"gravel", 1, 42, {}, {}},
      {u"ACAD_ISO05W100", 0, 1, {0, 5}, {24, -3, 0.5, -3, 0.5, -3}},
      {u"BRICK", 1, 3, {0, 6.35}, {-6.35, 6.35}},
      {u"JIS_RC_10", 1, 3, {0, 10}, {}},
  };
  for (const Case& c : predefined) {
    QeHatchPattern found;
    ASSERT_EQ(manager->findPattern(1, QeString(c.name), c.measurement, found), 0) << c.measurement;
    ASSERT_EQ(found.size(), c.lines);
    // For these the number of lines is the whole check, 41 in one set and 42 in the other; their
    // rows hold no offset or dashes to compare.
    if (std::u16string_view(c.name) == u"GRAVEL" || std::u16string_view(c.name) == u"gravel") continue;
    EXPECT_TRUE(found[0].patternOffset.isEqualTo(c.offset));
    ASSERT_EQ(found.back().dashes.size(), c.dashes.size());
    for (std::size_t i = 0; i < c.dashes.size(); ++i) EXPECT_NEAR(found.back().dashes[i], c.dashes[i], 1e-12);
  }
  EXPECT_DOUBLE_EQ(untouched[0].lineAngle, std::numbers::pi / 4);
  // The first name is in neither set. The second carries the prefix that the listing below finds
  // in the metric set, and it is asked for in the English one, so it has to be refused: a miss
  // does not fall back to the other set.
  EXPECT_EQ(manager->findPattern(1, QeString(u"NOSUCH"), 0, untouched), eQeBadHatchPatternName);
  EXPECT_EQ(manager->findPattern(1, QeString(u"JIS_WOOD"), 0, untouched), eQeBadHatchPatternName);
  // The metric set was looked for once, at its first use.
  EXPECT_EQ(host.searches, before + 1);
  // Both sets whole: 69 English definitions, the metric set the same and
  // eleven JIS families; the metric lengths are the English ones in
  // millimetres but for the ISO dash types and the solid fill.
  std::vector<QeString> names;
  EXPECT_EQ(manager->listPatternNames(1, 0, names), 0);
  EXPECT_EQ(names.size(), 69u);
  std::vector<QeString> metric;
  EXPECT_EQ(manager->listPatternNames(1, 1, metric), 0);
  EXPECT_EQ(metric.size(), 80u);
  int jis = 0;
  for (const QeString& name : metric) {
    // These families have no English partner, so they are counted and left out of the comparison
    // by name that follows.
    if (name.left(4) == QeString(u"JIS_")) {
      ++jis;
      continue;
    }
    SCOPED_TRACE(name.toUtf8());
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    QeHatchPattern english, iso;
    ASSERT_EQ(manager->findPattern(1, name, 0, english), 0);
    ASSERT_EQ(manager->findPattern(1, name, 1, iso), 0);
    ASSERT_GE(english.size(), 1u);
    ASSERT_LE(english.size(), 42u);
    // Its two forms differ in their number of lines, 41 against 42, so they cannot be compared
    // line by line.
    if (name == QeString(u"GRAVEL")) continue;
    // The solid fill and the ISO dash types hold the same lengths in both sets, so their factor is
    // 1; for the other names the metric value must be the English one times 25.4.
    const bool same = name == QeString(u"SOLID") || name.left(8) == QeString(u"ACAD_ISO");
    const double unit = same ? 1.0 : 25.4;
    ASSERT_EQ(iso.size(), english.size());
    for (std::size_t i = 0; i < iso.size(); ++i) {
      EXPECT_DOUBLE_EQ(iso[i].lineAngle, english[i].lineAngle);
      EXPECT_NEAR(iso[i].patternOffset.y, english[i].patternOffset.y * unit, 1e-9);
      ASSERT_EQ(iso[i].dashes.size(), english[i].dashes.size());
      EXPECT_LE(iso[i].dashes.size(), 6u);
      for (std::size_t k = 0; k < iso[i].dashes.size(); ++k)
        EXPECT_NEAR(iso[i].dashes[k], english[i].dashes[k] * unit, 1e-9);
    }
  }
  EXPECT_EQ(jis, 11);
  EXPECT_EQ(manager->listPatternNames(1, 0, names), 0);
  // The vector still holds the 69 names of the call before. That the single custom name is all it
  // has afterwards shows that a listing replaces its output, and that the two forms in the file
  // give one name.
  EXPECT_EQ(manager->listPatternNames(2, 0, names), 0);
  EXPECT_EQ(names, std::vector<QeString>{QeString(u"checks")});
  EXPECT_EQ(manager->listPatternNames(0, 0, names), eQeInvalidInput);
  // The file is still in the folder, yet the custom listing is empty afterwards and succeeds. The
  // listing therefore tells which patterns have been read so far, not which files exist.
  manager->clearCache();
  EXPECT_EQ(manager->listPatternNames(2, 0, names), 0);
  EXPECT_TRUE(names.empty());
}

// A chain of groups read through the result-buffer filer may carry lines
// its maker never kept up: a named predefined pattern takes its own, a user
// pattern or a name no set has keeps what the chain holds.
TEST_F(HatchDrawTest, AResultBufferReadRebuildsANamedPredefinedPattern) {
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  db->initializeNew(0);
  QeDbHatchPtr source = QeDbHatch::createObject();
  {
    // The inner block closes the model space record as soon as the hatch is in, so that it can be
    // opened for writing again inside the loop below.
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), source.get());
  }
  QeGePoint2dArray v;
  for (QeGePoint2d p : {QeGePoint2d(0, 0), QeGePoint2d(4, 0), QeGePoint2d(4, 4), QeGePoint2d(0, 4)}) v.append(p);
  source->appendPolylineLoop(QeHatchLoopType::kPolyline | QeHatchLoopType::kExternal, v, QeGeDoubleArray());
  source->setPattern(1, QeString(u"ANSI31"));
  ASSERT_EQ(source->numPatternDefinitions(), 1);
  // The lines built by setPattern are kept as the yardstick. The stale ones put in afterwards
  // differ in angle, offset and number, so each check can tell which of the two a read has
  // produced.
  const QeHatchPatternLine own = source->patternDefinitionAt(0);
  QeHatchPatternLine stale;
  stale.lineAngle = 0.3;
  stale.patternOffset = QeGeVector2d(0, 7);
  source->hatchImpl()->m_patternLines.assign(2, stale);
  struct Case {
    const char* what;
    int type;
    const char16_t* name;
    std::size_t lines;
  };
  // The number of lines alone shows what happened: one means the predefined pattern was built
  // anew, two means the stale pair from the chain was kept.
  const Case cases[] = {
      {"predefined", 1, u"ANSI31", 1}, {"user defined", 0, u"ANSI31", 2}, {"no set has the name", 1, u"NOSUCH", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Type and name are written into the members directly. Going through setPattern would build
    // the proper lines in place of the stale ones, and it refuses a name that no file or set has.
    source->hatchImpl()->m_patternType = c.type;
    source->hatchImpl()->m_patternName = c.name;
    QeBagFilerPtr filer = QeBagFiler::createObject();
    filer->setDatabase(db.get());
    source->writeDxfFields(filer.get());
    // Writing leaves the filer at its end, so it is put back to the start before the same groups
    // are read.
    filer->seek(0, kQeSeekFromStart);
    QeDbHatchPtr read = QeDbHatch::createObject();
    {
      QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
      // The new hatch is put into the drawing before it reads, so it has a database by the time
      // its pattern is looked up. Every case adds one more hatch to model space, which does not
      // disturb the others.
      qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), read.get());
    }
    ASSERT_EQ(read->readDxfFields(filer.get()), 0);
    const auto& lines = read->hatchImpl()->m_patternLines;
    ASSERT_EQ(lines.size(), c.lines);
    const QeHatchPatternLine& expected = c.lines == 1 ? own : stale;
    EXPECT_NEAR(lines[0].lineAngle, expected.lineAngle, 1e-12);
    EXPECT_TRUE(lines[0].patternOffset.isEqualTo(expected.patternOffset));
  }
}

// A predefined hatch whose lines are not built answers its first line all
// the same; a solid fill has none to give.
TEST_F(HatchDrawTest, APatternDefinitionIsBuiltWhenAskedFor) {
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  db->initializeNew(0);
  QeDbHatchPtr hatch = QeDbHatch::createObject();
  {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), hatch.get());
  }
  hatch->setPattern(1, QeString(u"ANSI31"));
  const QeHatchPatternLine built = hatch->patternDefinitionAt(0);
  hatch->hatchImpl()->m_patternLines.clear();
  EXPECT_EQ(hatch->patternDefinitionAt(0), built);
  EXPECT_EQ(hatch->numPatternDefinitions(), 1);
  int code = 0;
  try {
    // The pattern has one line, so index 1 is the first outside it. Building on demand must not
    // turn a wrong index into an answer; it throws.
    hatch->patternDefinitionAt(1);
  } catch (const QeError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, eQeInvalidIndex);
}

TEST_F(HatchDrawTest, CustomPatternPlacedByAngleScaleAndOrigin) {
  // The file name is in capitals while the hatch asks for "steps", so the search without case is
  // part of this test as well.
  writeFile("STEPS.PAT", "*STEPS\n0, 1,0, 0,2, 1,-0.5\n");
  ASSERT_TRUE(loadCorpus("drawings/patterns/hatch_pattern.dxf"));
  QeDbHatchPtr hatch = QeDbHatch::createObject();
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), hatch.get());
  // Scale and angle are set before the pattern, and the lines that setPattern builds carry both.
  // The dashes 1 and -0.5 become 2 and -1: they are scaled and keep their sign, since a negative
  // length is a gap.
  hatch->setPatternScale(2.0);
  hatch->setPatternAngle(std::numbers::pi / 2);
  hatch->setPattern(2, QeString(u"steps"));
  ASSERT_EQ(hatch->numPatternDefinitions(), 1);
  const QeHatchPatternLine line = hatch->patternDefinitionAt(0);
  // Turned by 90 degrees and doubled: the offset (0, 2) across the line
  // becomes (-4, 0), the base point (1, 0) becomes (0, 2).
  EXPECT_NEAR(line.lineAngle, std::numbers::pi / 2, 1e-12);
  EXPECT_TRUE(line.basePoint.isEqualTo(QeGePoint2d(0, 2)));
  EXPECT_TRUE(line.patternOffset.isEqualTo(QeGeVector2d(-4, 0)));
  EXPECT_EQ(line.dashes, (std::vector<double>{2, -1}));
  // A pattern no file has: refused, the hatch keeps what it had.
  int code = 0;
  try {
    hatch->setPattern(2, QeString(u"nowhere"));
  } catch (const QeError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, eQeBadHatchPatternName);
  EXPECT_EQ(hatch->patternName(), QeString(u"steps"));
  // A predefined pattern no file supplies keeps its stored lines when its
  // scale changes: they scale about the pattern origin.
  QeDbHatchPtr stored = hatchesOf(db->modelSpaceId()).front();
  // The rule concerns hatches with lines of their own, so a solid fill or an empty pattern is
  // passed over. The line is copied before the scale changes because the change replaces it, and
  // the new offset must be exactly three times the copy.
  if (!stored->isSolidFill() && stored->numPatternDefinitions() > 0) {
    stored->upgradeToWrite();
    const QeHatchPatternLine before = stored->patternDefinitionAt(0);
    const double scale = stored->patternScale();
    stored->setPatternScale(scale * 3);
    ASSERT_GT(stored->numPatternDefinitions(), 0);
    EXPECT_TRUE(stored->patternDefinitionAt(0).patternOffset.isEqualTo(before.patternOffset * 3));
  }
}

// ---------------------------------------------------------------------------
// Drawing

struct HatchCheck {
  // Summed over all hatches, so that the corpus test can tell that dashes were drawn at all; the
  // checks on single dashes hold for an empty list too.
  int dashes = 0;
  int fills = 0;
};

// Every dash inside its loops; the fill covers the loops' area; explode
// gives as many lines as dashes or solids over the same area.
void checkHatch(QeDbHatch* hatch, HatchCheck& totals) {
  // Works on the drawn result and on the members of the same hatch in turn, so the order of the
  // steps counts: draw, compare, force the fill, restore, explode. A failed ASSERT leaves this
  // function alone; the caller goes on with the next hatch.
  QeDbHatchImpl* h = hatch->hatchImpl();
  RecordingDraw draw;
  draw.dev = 0.001;
  draw.drawTopLevel(hatch);
  std::vector<std::vector<QeGePoint2d>> loops;
  QeGeExtents2d box = h->planeExtents();
  // The diagonal of the hatch sets the scale for the tolerances, so large and small hatches are
  // judged alike. A hatch without valid extents uses 1.
  const double size = box.isValidExtents() ? (box.maxPoint() - box.minPoint()).length() : 1.0;
  for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
    std::vector<QeGePoint2d> points;
    // Curved edges are sampled to 1e-4 of the size, while a dash may lie 1e-3 outside. The tenfold
    // margin keeps the error of the sampling from being taken for a dash outside its loop.
    h->loopSamplePoints(loop, points, 1e-4 * size);
    if (!points.empty()) loops.push_back(points);
  }
  // Read from right to left: the world point is turned into the plane of the hatch first, and then
  // the elevation is taken off, so that x and y compare with the loops.
  const QeGeMatrix3d toPlane = QeGeMatrix3d::translation(QeGeVector3d(0, 0, -h->m_elevation)) *
                               QeGeMatrix3d::worldToPlane(h->m_normal);
  int outside = 0;
  for (const auto& dash : draw.dashes)
    for (const QeGePoint3d& p : dash) {
      const QeGePoint3d q = toPlane * p;
      if (!insideLoops(loops, QeGePoint2d(q.x, q.y), 1e-3 * size)) ++outside;
    }
  EXPECT_EQ(outside, 0);
  totals.dashes += static_cast<int>(draw.dashes.size());
  const double area = h->loopsArea();
  if (hatch->isSolidFill()) {
    EXPECT_EQ(draw.shells, 1);
    // The loops' area may be negative, so its absolute value is used. The tolerance is relative
    // because curved boundaries are filled as polygons, which miss a little of the true area.
    EXPECT_NEAR(draw.fillArea, std::fabs(area), 1e-3 * std::fabs(area));
    EXPECT_EQ(draw.colored, hatch->isGradient());
  } else {
    // The fill a too-dense pattern would draw.
    QeDbHatchImpl* c = h;
    // With the flag set beforehand, the regeneration makes the fill instead of dashes. The
    // deviation has to be given by hand here, since no draw asks for it.
    c->m_tooDense = true;
    c->m_cachedDeviation = 0.001;
    ASSERT_EQ(c->regenerateStrokes(0), 0);
    ASSERT_TRUE(c->m_tooDense && c->m_fillCache);
    double fill = 0;
    const auto& cache = *c->m_fillCache;
    // Each triangle takes four entries, the count and three vertex indices, so the step is fixed
    // at four.
    for (std::size_t i = 0; i + 3 < cache.faces.size(); i += 4) {
      const QeGePoint3d& a = cache.vertices[static_cast<std::size_t>(cache.faces[i + 1])];
      const QeGePoint3d& b = cache.vertices[static_cast<std::size_t>(cache.faces[i + 2])];
      const QeGePoint3d& d = cache.vertices[static_cast<std::size_t>(cache.faces[i + 3])];
      fill += 0.5 * (b - a).crossProduct(d - a).length();
    }
    EXPECT_NEAR(fill, std::fabs(area), 1e-3 * std::fabs(area));
    // The forced fill is thrown away and the flag cleared, so that the explode below works from
    // dashes again and its pieces match the number drawn.
    c->resetStrokeCache();
    c->m_tooDense = false;
  }
  ++totals.fills;
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(hatch->explodeGeometry(pieces), 0);
  if (hatch->isSolidFill()) {
    double solids = 0;
    for (const QeDbEntityPtr& piece : pieces) {
      auto* solid = dynamic_cast<QeDbSolid*>(piece.get());
      ASSERT_TRUE(solid);
      // A piece of a fill is a triangle, so three of its points give the area.
      const QeGePoint3d a = solid->getPointAt(0), b = solid->getPointAt(1), d = solid->getPointAt(2);
      solids += 0.5 * (b - a).crossProduct(d - a).length();
    }
    EXPECT_NEAR(solids, std::fabs(area), 1e-3 * std::fabs(area));
  } else {
    EXPECT_EQ(pieces.size(), draw.dashes.size());
    for (const QeDbEntityPtr& piece : pieces) EXPECT_TRUE(dynamic_cast<QeDbLine*>(piece.get()));
  }
  // A gradient still draws as one after an explode.
  if (hatch->isGradient()) {
    RecordingDraw again;
    again.dev = 0.001;
    again.drawTopLevel(hatch);
    EXPECT_TRUE(again.colored);
  }
}

TEST_F(HatchDrawTest, CorpusHatchesDrawInsideTheirLoops) {
  HatchCheck totals;
  int hatches = 0;
  for (const char* name : {"drawings/sample_2018_ascii.dxf", "drawings/patterns/hatch_pattern.dxf"}) {
    SCOPED_TRACE(name);
    if (!loadCorpus(name)) GTEST_SKIP() << "corpus not present";
    for (const QeDbHatchPtr& hatch : hatchesOf(db->modelSpaceId())) {
      SCOPED_TRACE(hatch->patternName().toUtf8());
      checkHatch(hatch.get(), totals);
      ++hatches;
    }
  }
  EXPECT_GE(hatches, 5);
  EXPECT_GT(totals.dashes, 0);
}

TEST_F(HatchDrawTest, TransformKeepsStoredPatternLines) {
  if (!loadCorpus("drawings/patterns/hatch_pattern.dxf")) GTEST_SKIP() << "corpus not present";
  for (const QeDbHatchPtr& hatch : hatchesOf(db->modelSpaceId())) {
    if (hatch->isSolidFill() || hatch->numPatternDefinitions() == 0) continue;
    SCOPED_TRACE(hatch->patternName().toUtf8());
    hatch->upgradeToWrite();
    // A copy, because transformBy changes the stored lines in place and the reference taken
    // afterwards shows the new ones.
    const std::vector<QeHatchPatternLine> before = hatch->hatchImpl()->m_patternLines;
    const double scale = hatch->patternScale();
    const double angle = hatch->patternAngle();
    ASSERT_EQ(hatch->transformBy(QeGeMatrix3d::scaling(2.0) * QeGeMatrix3d::rotation(std::numbers::pi / 2,
                                                                                       QeGeVector3d::kZAxis)),
              0);
    const std::vector<QeHatchPatternLine>& after = hatch->hatchImpl()->m_patternLines;
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NEAR(hatch->patternScale(), 2 * scale, 1e-12);
    // The stored angle may have been brought back into one turn. If it was 3/2 pi and is now 0,
    // the difference is -2 pi, which the remainder turns into 0.
    EXPECT_NEAR(std::remainder(hatch->patternAngle() - angle - std::numbers::pi / 2, 2 * std::numbers::pi), 0,
                1e-12);
    for (std::size_t i = 0; i < after.size(); ++i) {
      // The offset is turned along with the hatch, so its length is compared and not its parts.
      // Dashes are plain lengths and must double one by one.
      EXPECT_NEAR(after[i].patternOffset.length(), 2 * before[i].patternOffset.length(), 1e-9);
      ASSERT_EQ(after[i].dashes.size(), before[i].dashes.size());
      for (std::size_t k = 0; k < after[i].dashes.size(); ++k)
        EXPECT_NEAR(after[i].dashes[k], 2 * before[i].dashes[k], 1e-9);
    }
  }
}

// So fine a pattern that one family alone passes the limit is ignored:
// neither dashes nor a fill, and a second draw does not build it again.
TEST_F(HatchDrawTest, TinyScaleIsIgnoredAsTooDense) {
  // At scale 1 the lines are one unit apart, so at 1e-6 a square of 10 has about ten million line
  // positions.
  QeDbHatchPtr hatch = square(10, QeString(u"_USER"), 1e-6);
  RecordingDraw draw;
  draw.drawTopLevel(hatch.get());
  EXPECT_TRUE(draw.dashes.empty());
  EXPECT_EQ(draw.shells, 0);
  // The flag stays clear, which tells this state apart from a pattern replaced by a fill. The
  // strokes count as valid although there are none, and that is what spares the second draw the
  // work.
  EXPECT_FALSE(hatch->hatchImpl()->m_tooDense);
  EXPECT_TRUE(hatch->hatchImpl()->m_strokesValid);
  EXPECT_FALSE(hatch->hatchImpl()->m_fillCache);
  EXPECT_EQ(hatch->numPatternStrokes(), 0);
  RecordingDraw second;
  second.drawTopLevel(hatch.get());
  EXPECT_EQ(second.shells, 0);
  EXPECT_TRUE(second.dashes.empty());
}

TEST_F(HatchDrawTest, FillAndDashesCarryTheirDrawFlagsAndAClippedHatchDrawsNothing) {
  QeDbHatchPtr solid = square(10, QeString(u"SOLID"), 1.0);
  QeDbHatchPtr pattern = square(10, QeString(u"_USER"), 1.0);
  {
    RecordingDraw draw;
    // The caller's flags are set to something the hatch does not use itself. The fill then shows
    // 0x10 and the dashes 0x2, without the caller's bit in either, and after both draws the caller
    // finds its 0x1 again: the hatch replaces the flags for its own output and puts them back.
    draw.subEntityTraits().setDrawFlags(0x1);
    draw.drawTopLevel(solid.get());
    draw.drawTopLevel(pattern.get());
    EXPECT_EQ(draw.shellFlags, (std::vector<std::uint32_t>{0x10}));
    ASSERT_EQ(draw.dashFlags.size(), 9u);
    EXPECT_EQ(draw.dashFlags.front(), 0x2u);
    EXPECT_EQ(draw.subEntityTraits().drawFlags(), 0x1u);
  }
  // Asked to test the clip, the hatch pushes its extents marked as the
  // test's boundary; a view that clips them away gets nothing drawn.
  for (bool away : {false, true}) {
    SCOPED_TRACE(away ? "clipped away" : "kept");
    RecordingDraw draw;
    draw.clipsAway = away;
    // This bit is the request to test the clip. At the clip the flags read 0x60000, which is the
    // request with 0x40000 added by the hatch. The boundary holds two points, the opposite corners
    // of the extents.
    draw.subEntityTraits().setDrawFlags(0x20000);
    draw.drawTopLevel(solid.get());
    EXPECT_EQ(draw.clipPoints, (std::vector<QeGePoint2d>{{0, 0}, {10, 10}}));
    EXPECT_EQ(draw.flagsAtClip, 0x60000u);
    EXPECT_EQ(draw.shells, away ? 0 : 1);
  }
}

TEST_F(HatchDrawTest, FillBoundaryModesDrawTheOutlineOrAShellOfTheLoops) {
  QeDbHatchPtr one = square(10, QeString(u"SOLID"), 1.0);
  QeDbHatchPtr two = square(10, QeString(u"SOLID"), 1.0);
  QeGePoint2dArray hole;
  for (QeGePoint2d p : {QeGePoint2d(4, 4), QeGePoint2d(6, 4), QeGePoint2d(6, 6), QeGePoint2d(4, 6)}) hole.append(p);
  // The hole of 2 by 2 takes 4 from 100, which gives the 96 in the table. It also makes the second
  // loop that keeps the hatch from being drawn as a plain polygon.
  two->appendPolylineLoop(QeHatchLoopType::kPolyline, hole, QeGeDoubleArray());
  // The area column is the sum over the shells drawn: one shell of the two loops gives 96, both
  // give 192, and an outline as a polygon adds nothing.
  const struct {
    const char* name;
    const QeDbHatch* hatch;
    int mode;
    std::size_t polygons;
    int shells;
    double area;
  } cases[] = {
      {"one loop, outline", one.get(), 1, 1, 0, 0},
      {"one loop, outline and fill", one.get(), 2, 1, 1, 100},
      {"two loops, shell of the loops", two.get(), 1, 0, 1, 96},
      {"two loops, both shells", two.get(), 2, 0, 2, 192},
      {"mode off", two.get(), 0, 0, 1, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeGiContextForDbDatabase context;
    context.setFillBoundaryMode(c.mode);
    EXPECT_EQ(context.fillBoundaryMode(), c.mode);
    RecordingDraw draw;
    draw.setContext(&context);
    draw.drawTopLevel(c.hatch);
    EXPECT_EQ(draw.polygonSizes.size(), c.polygons);
    EXPECT_EQ(draw.shells, c.shells);
    EXPECT_NEAR(draw.fillArea, c.area, 1e-6);
  }
}

TEST_F(HatchDrawTest, DashLimitTurnsPatternIntoFill) {
  QeDbHatchPtr hatch = square(10, QeString(u"_USER"), 1.0);
  EXPECT_EQ(hatch->numPatternStrokes(), 9);
  // The count was asked for without a draw, so no view has given a deviation and the strokes were
  // built with this very coarse one. It is replaced by 0 before the members are driven directly.
  EXPECT_EQ(hatch->hatchImpl()->m_cachedDeviation, 1e10);
  QeDbHatchImpl* h = hatch->hatchImpl();
  h->m_cachedDeviation = 0.0;
  // Ten line positions of one family over a limit of nine: the hatch is
  // ignored ("too dense"), with neither dashes nor a fill.
  h->m_tooDense = false;
  EXPECT_EQ(h->regenerateStrokes(9), eQeHatchTooDense);
  EXPECT_FALSE(h->m_tooDense);
  EXPECT_TRUE(h->m_strokesValid);
  EXPECT_TRUE(h->m_strokeStarts.empty());
  EXPECT_FALSE(h->m_fillCache);
  h->m_tooDense = false;
  EXPECT_EQ(h->regenerateStrokes(10), 0);
  EXPECT_FALSE(h->m_tooDense);
  EXPECT_EQ(h->m_strokeStarts.size(), 9u);
  EXPECT_FALSE(h->m_fillCache);
  // Dashes over the limit stop the collector: filled instead.
  h->m_patternLines[0].dashes = {0.5, -0.5};
  h->m_tooDense = false;
  // The call succeeds, unlike the one with too many line positions, and reports the change through
  // the flag and the fill.
  EXPECT_EQ(h->regenerateStrokes(50), 0);
  EXPECT_TRUE(h->m_tooDense);
  EXPECT_TRUE(h->m_fillCache);
  h->m_tooDense = false;
  EXPECT_EQ(h->regenerateStrokes(100), 0);
  EXPECT_EQ(h->m_strokeStarts.size(), 90u);
  // Back to unbroken lines, so the nine strokes exist again for the sub-entity checks that follow.
  h->m_patternLines[0].dashes.clear();
  h->m_tooDense = false;
  EXPECT_EQ(h->regenerateStrokes(10), 0);
  // A dash is a line in world coordinates, numbered from 1.
  QeDbFullSubentPath path;
  path.subentType = 2;
  // With nine dashes the valid numbers are 1 to 9; 0 and 10 are the nearest ones outside and must
  // give nothing.
  for (int n : {1, 0, 10}) {
    path.subentIndex = n;
    EXPECT_EQ(static_cast<bool>(hatch->subentityAt(path)), n == 1) << n;
  }
}

// Dash n of a drawing is the edge of index n and marker n: found from its
// marker and back, its line where the dash was drawn.
TEST_F(HatchDrawTest, CorpusDashesAreSubEntitiesOfTheirMarkers) {
  int dashes = 0;
  for (const char* name : {"drawings/sample_2018_ascii.dxf", "drawings/patterns/hatch_pattern.dxf"}) {
    SCOPED_TRACE(name);
    if (!loadCorpus(name)) GTEST_SKIP() << "corpus not present";
    for (const QeDbHatchPtr& hatch : hatchesOf(db->modelSpaceId())) {
      if (hatch->isSolidFill()) continue;
      SCOPED_TRACE(hatch->patternName().toUtf8());
      RecordingDraw draw;
      draw.drawTopLevel(hatch.get());
      // The draw comes first, and the count must agree with it before markers are used as indices
      // into the recorded dashes.
      const int count = hatch->numPatternStrokes();
      ASSERT_EQ(static_cast<std::size_t>(count), draw.dashes.size());
      for (int n = 1; n <= count; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        // Markers count from 1 and the recorded vectors from 0. A gap or a repeated marker would
        // show here, before the path is looked up.
        ASSERT_EQ(draw.markers[i], n);
        std::vector<QeDbFullSubentPath> paths;
        ASSERT_EQ(hatch->getSubentPathsAtGsMarker(2, n, QeGePoint3d(), QeGeMatrix3d(), paths), 0);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].objectIds, std::vector<QeDbObjectId>{hatch->objectId()});
        EXPECT_EQ(paths[0].subentType, 2);
        EXPECT_EQ(paths[0].subentIndex, n);
        std::vector<std::int32_t> markers;
        ASSERT_EQ(hatch->getGsMarkersAtSubentPath(paths[0], markers), 0);
        EXPECT_EQ(markers, std::vector<std::int32_t>{n});
        QeSmartPtr<QeDbLine> line = QeSmartPtr<QeDbLine>::cast(hatch->subentityAt(paths[0]).get());
        ASSERT_TRUE(line);
        // The line comes from the sub-entity query and the recorded dash from the draw, both in
        // world coordinates. The tolerance allows for rounding on the two separate ways there.
        EXPECT_TRUE(line->startPoint().isEqualTo(draw.dashes[i][0], QeGeTolerance(1e-9, 1e-9)));
        EXPECT_TRUE(line->endPoint().isEqualTo(draw.dashes[i][1], QeGeTolerance(1e-9, 1e-9)));
        ++dashes;
      }
    }
  }
  EXPECT_GT(dashes, 0);
}

TEST_F(HatchDrawTest, SubEntityQueriesRefuseWhatIsNoDash) {
  QeDbHatchPtr pattern = square(10, QeString(u"_USER"), 1.0);
  QeDbHatchPtr solid = square(10, QeString(u"SOLID"), 1.0);
  // Fixes the number of dashes on which the markers 9 and 10 in the table rest: the last one that
  // exists and the first that does not.
  ASSERT_EQ(pattern->numPatternStrokes(), 9);
  struct Case {
    const char* what;
    QeDbHatch* hatch;
    int type;
    std::int32_t marker;
    int result;
  };
  const Case cases[] = {
      {"first dash", pattern.get(), 2, 1, 0},
      {"last dash", pattern.get(), 2, 9, 0},
      {"marker 0", pattern.get(), 2, 0, eQeInvalidIndex},
      {"past the dashes", pattern.get(), 2, 10, eQeInvalidIndex},
      {"a vertex", pattern.get(), 3, 1, eQeWrongSubentityType},
      {"solid", solid.get(), 2, 1, eQeInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QeDbFullSubentPath> paths;
    // The three queries must agree on every row: marker to path, path to marker, and path to
    // entity. When one is refused, its output vector stays empty.
    EXPECT_EQ(c.hatch->getSubentPathsAtGsMarker(c.type, c.marker, QeGePoint3d(), QeGeMatrix3d(), paths), c.result);
    EXPECT_EQ(paths.size(), c.result == 0 ? 1u : 0u);
    QeDbFullSubentPath path;
    path.subentType = c.type;
    path.subentIndex = c.marker;
    std::vector<std::int32_t> markers;
    EXPECT_EQ(c.hatch->getGsMarkersAtSubentPath(path, markers), c.result);
    EXPECT_EQ(markers.size(), c.result == 0 ? 1u : 0u);
    EXPECT_EQ(static_cast<bool>(c.hatch->subentityAt(path)), c.result == 0);
  }
}

// An annotative hatch is drawn per viewport with the strokes of the scale
// drawn (a layout viewport's own, else the drawing's current one) and not at all at a scale it keeps no
// data for; moved, each scale's strokes follow the loops.
TEST_F(HatchDrawTest, AnnotativeHatchDrawsTheStrokesOfEachScale) {
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  db->initializeNew(1);
  QeDbObjectContextCollectionPtr scales =
      db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
  ASSERT_TRUE(scales);
  auto scale = [&](const char16_t* name) { return scales->contextByName(QeString(name)).get(); };
  QeDbHatchPtr hatch = square(10, QeString(u"_USER"), 1.0);
  {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), hatch.get());
  }
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(hatch.get());
  ASSERT_EQ(pe->addContext(hatch.get(), scale(u"1:1")), 0);
  ASSERT_EQ(pe->addContext(hatch.get(), scale(u"1:2")), 0);
  // The two scales alone do not make the hatch annotative for the check below; the mark in its
  // extended data is written as well.
  qedbWriteAnnotativeXData(hatch.get(), true);
  ASSERT_TRUE(hatch->isAnnotative());

  // Not drawn in world draw: left to the viewports.
  RecordingDraw world;
  // The false result is what asks for the drawing per viewport.
  EXPECT_FALSE(hatch->drawWorld(&world));
  EXPECT_TRUE(world.dashes.empty());

  // Lines one unit apart at 1:1 (the default data, the hatch's own strokes),
  // two apart at 1:2; none at 1:4.
  struct Case {
    const char16_t* scale;
    std::size_t dashes;
  };
  // With lines two units apart, the square of 10 holds those at 2, 4, 6 and 8, hence four dashes.
  // The scale 1:4 was not added to the hatch, so nothing may appear.
  const Case cases[] = {{u"1:1", 9}, {u"1:2", 4}, {u"1:4", 0}};
  auto check = [&](const QeGeMatrix3d& placed) {
    // The dashes are taken back through the inverse of the placement, so the same square from 0 to
    // 10 serves before and after the move, and z must return to 0.
    const QeGeMatrix3d toPlane = placed.inverse();
    for (const Case& c : cases) {
      SCOPED_TRACE(QeString(c.scale).toUtf8());
      // This draw names no viewport, so the drawing's current scale decides which strokes are
      // shown.
      db->setCannoscaleObject(scale(c.scale));
      RecordingViewportDraw draw;
      draw.db = db.get();
      hatch->drawViewport(&draw);
      ASSERT_EQ(draw.dashes.size(), c.dashes);
      if (c.dashes == 0) continue;
      // Asked after the draw, because the count and the sub-entities below refer to the strokes of
      // the scale drawn last.
      EXPECT_EQ(hatch->numPatternStrokes(), static_cast<int>(c.dashes));
      for (std::size_t i = 0; i < draw.dashes.size(); ++i) {
        for (const QeGePoint3d& p : draw.dashes[i]) {
          const QeGePoint3d q = toPlane * p;
          EXPECT_TRUE(insideLoops({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, QeGePoint2d(q.x, q.y), 1e-9));
          EXPECT_NEAR(q.z, 0, 1e-9);
        }
        // The dash as a sub-entity is the line of the scale drawn.
        QeDbFullSubentPath path;
        path.subentType = 2;
        path.subentIndex = static_cast<std::int32_t>(i + 1);
        QeSmartPtr<QeDbLine> line = QeSmartPtr<QeDbLine>::cast(hatch->subentityAt(path).get());
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->startPoint().isEqualTo(draw.dashes[i][0], QeGeTolerance(1e-9, 1e-9)));
      }
    }
  };
  check(QeGeMatrix3d());

  // A layout viewport shows the strokes of its own scale, whatever the
  // drawing's current one.
  struct ViewportOf : RecordingViewportDraw {
    QeOpaqueId viewportObjectId() const override { return id; }
    QeDbObjectId id;
  };
  // The class may have been registered already, so it is done just when its description is
  // missing.
  if (!QeDbViewport::desc()) qedbViewportInitClasses();
  // The checks before left the current scale at 1:4. With it fixed at 1:1, a viewport that wrongly
  // followed the drawing would show nine dashes for every row, and the rows with 4 and 0 would
  // fail.
  db->setCannoscaleObject(scale(u"1:1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.scale).toUtf8());
    ViewportOf draw;
    draw.db = db.get();
    {
      QeDbViewportPtr viewport = QeDbViewport::createObject();
      draw.id = db->addObject(viewport.get());
      ASSERT_EQ(viewport->setAnnotationScale(static_cast<QeDbAnnotationScale*>(scale(c.scale))), 0);
    }
    hatch->drawViewport(&draw);
    EXPECT_EQ(draw.dashes.size(), c.dashes);
  }

  // Turned about the origin first and moved afterwards. The lift by 3 shows that the strokes of
  // every scale follow in height too, not just in the plane.
  const QeGeMatrix3d moved = QeGeMatrix3d::translation(QeGeVector3d(100, 50, 3)) *
                             QeGeMatrix3d::rotation(std::numbers::pi / 2, QeGeVector3d::kZAxis);
  ASSERT_EQ(hatch->transformBy(moved), 0);
  check(moved);
}

namespace {

// A circle and an associative hatch over it in model space, each naming the
// other as a boundary or a reactor.
struct AssociativePair {
  QeDbObjectId hatch;
  QeDbObjectId circle;
};

AssociativePair associativePair(QeDbDatabase* db) {
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  auto* record = static_cast<QeDbBlockTableRecord*>(model.get());
  QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
  circle->setCenter(QeGePoint3d(5, 5, 0));
  circle->setRadius(2);
  // The circle is appended before the hatch refers to it, since its id, used as source and for the
  // reactor, exists once it is in the drawing.
  qedbblock::appendEntity(record, circle.get());
  QeDbHatchPtr hatch = QeDbHatch::createObject();
  hatch->setPattern(1, QeString(u"SOLID"));
  // The edges are held by unique pointers, which an initializer list cannot move out of, so a
  // small function fills the vector and hands it over.
  hatch->appendLoop(QeHatchLoopType::kExternal, [] {
    QeHatchEdges edges;
    edges.push_back(std::make_unique<QeGeCircArc2d>(QeGePoint2d(5, 5), 2.0));
    return edges;
  }());
  qedbblock::appendEntity(record, hatch.get());
  hatch->setSourceIdsAt(0, {circle->objectId()});
  hatch->setAssociative(true);
  // The second half of the link: the hatch names the circle as its source, and the circle names
  // the hatch as its reactor. The clone test checks that both directions are translated.
  circle->addPersistentReactor(hatch->objectId());
  return {hatch->objectId(), circle->objectId()};
}

// A null id comes back both for an object the mapping does not know and for one it knows but has
// not cloned, so a caller may ask for any id.
QeDbObjectId cloneOf(QeDbIdMapping& map, const QeDbObjectId& id) {
  QeDbIdPair pair(id);
  return map.compute(pair) && pair.isCloned() ? pair.value() : QeDbObjectId();
}

}  // namespace

// A clone with its boundary stays associative, its reactor on the copied
// boundary alone; cloned without it, it lets its sources go.
TEST_F(HatchDrawTest, ClonesStayAssociativeOnlyWithTheirBoundaries) {
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  db->initializeNew(1);
  const AssociativePair source = associativePair(db.get());
  QeDbDatabasePtr other(new QeDbDatabase(&host), kQeAdoptRef);
  other->initializeNew(1);
  QeDbObjectId block;
  {
    QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(u"CLONES"));
    block = static_cast<QeDbSymbolTable*>(object.get())->add(record.get());
  }
  enum Kind { kDeep, kWblock };
  struct Case {
    const char* what;
    Kind kind;
    bool withBoundary;
  };
  const Case cases[] = {
      {"deep clone into a block", kDeep, true},
      {"wblock clone into another drawing", kWblock, true},
      {"hatch alone", kDeep, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbObjectIdArray ids;
    // Leaving out the circle is the sole difference of the third case. Each case has a fresh
    // mapping, so the clones of one are not found by the next.
    if (c.withBoundary) ids.append(source.circle);
    ids.append(source.hatch);
    QeDbIdMapping map;
    if (c.kind == kDeep)
      db->deepCloneObjects(ids, block, map);
    else
      db->wblockCloneObjects(ids, other->modelSpaceId(), map, 1);
    const QeDbObjectId hatchId = cloneOf(map, source.hatch);
    ASSERT_FALSE(hatchId.isNull());
    QeDbObjectPtr opened = hatchId.openObjectOrThrow(QeDb::kForRead);
    auto* hatch = dynamic_cast<QeDbHatch*>(opened.get());
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(hatch->associative(), c.withBoundary);
    if (!c.withBoundary) {
      EXPECT_TRUE(hatch->sourceIdsAt(0).empty());
      continue;
    }
    const QeDbObjectId circleId = cloneOf(map, source.circle);
    ASSERT_FALSE(circleId.isNull());
    // The source must be the copied circle and not the original, which would tie the clone to an
    // object in another block or even another drawing.
    EXPECT_EQ(hatch->sourceIdsAt(0), std::vector<QeDbObjectId>{circleId});
    QeDbObjectPtr circle = circleId.openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectIdArray reactors = circle->getPersistentReactors();
    // Exactly one reactor: a second would mean that the original hatch was carried along with the
    // copied circle.
    ASSERT_EQ(reactors.length(), 1u);
    EXPECT_EQ(reactors[0], hatchId);
  }
  // The source keeps its own pair.
  QeDbObjectPtr circle = source.circle.openObjectOrThrow(QeDb::kForRead);
  // The three clonings must not have added their hatches to the original circle, nor taken its own
  // hatch away.
  const QeDbObjectIdArray reactors = circle->getPersistentReactors();
  ASSERT_EQ(reactors.length(), 1u);
  EXPECT_EQ(reactors[0], source.hatch);
}

// An area extension attached to the hatch class answers for it.
TEST_F(HatchDrawTest, AttachedAreaExtensionAnswersTheArea) {
  class FixedArea : public QeDbHatchPE {
  public:
    // The object is static, so counting references would serve nothing and must not delete it.
    void addRef() override {}
    void release() override {}
    int enclosedArea(const QeDbHatch*, double& area) const override {
      area = 42;
      // A result other than 0 shows that both the code and the area of the extension reach the
      // caller unchanged.
      return 7;
    }
  };
  static FixedArea extension;
  QeDbHatchPtr hatch = square(2, QeString(u"SOLID"), 1.0);
  double area = 0;
  EXPECT_EQ(codeOf([] { QeDbHatchPE::rxInit(); }), eQeExtendedError) << "registered at start";
  QeDbHatch::desc()->addProtocol(QeDbHatchPE::desc(), &extension);
  EXPECT_EQ(hatch->enclosedArea(area), 7);
  EXPECT_EQ(area, 42);
  // The extension hangs on the class and not on this hatch, so it would answer for the hatches of
  // every later test. Once it is gone, the hatch measures itself again, 2 by 2.
  QeDbHatch::desc()->removeProtocol(QeDbHatchPE::desc());
  EXPECT_EQ(hatch->enclosedArea(area), 0);
  EXPECT_NEAR(area, 4, 1e-12);
}

TEST_F(HatchDrawTest, AreaOfLoopsAndHoles) {
  QeDbHatchPtr hatch = square(1, QeString(u"SOLID"), 1.0);
  double area = 0;
  ASSERT_EQ(hatch->enclosedArea(area), 0);
  EXPECT_NEAR(area, 1, 1e-12);
  QeGePoint2dArray hole;
  for (QeGePoint2d p : {QeGePoint2d(0.25, 0.25), QeGePoint2d(0.75, 0.25), QeGePoint2d(0.75, 0.75),
                        QeGePoint2d(0.25, 0.75)})
    hole.append(p);
  // The hole of 0.5 by 0.5 runs in the same direction as the outer loop and is still taken off: 1
  // - 0.25 = 0.75.
  hatch->appendPolylineLoop(QeHatchLoopType::kPolyline | QeHatchLoopType::kOutermost, hole, QeGeDoubleArray());
  ASSERT_EQ(hatch->enclosedArea(area), 0);
  EXPECT_NEAR(area, 0.75, 1e-12);
  // Edge loops count whatever their direction.
  for (bool clockwise : {false, true}) {
    QeDbHatchPtr edges = QeDbHatch::createObject();
    std::vector<QeGePoint2d> c = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    if (clockwise) std::reverse(c.begin(), c.end());
    QeHatchEdges loop;
    for (std::size_t i = 0; i < 4; ++i) loop.push_back(std::make_unique<QeGeLineSeg2d>(c[i], c[(i + 1) % 4]));
    edges->appendLoop(QeHatchLoopType::kExternal, std::move(loop));
    ASSERT_EQ(edges->enclosedArea(area), 0);
    EXPECT_NEAR(area, 4, 1e-12);
  }
}

// The shading refines until each edge of every triangle it leaves either
// matches the gradient at its middle and between its ends, or is no longer
// than the deviation: a spherical or cylindrical gradient over the few
// triangles of a square is refined well past their number.
TEST_F(HatchDrawTest, GradientShadingRefinesUntilTheEdgesMatchOrAreShort) {
  QeCmColor black, white;
  black.setRgb(0, 0, 0);
  white.setRgb(255, 255, 255);
  // A squared colour distance with the weights 30, 59 and 11, which add up to 100. A grey
  // difference of d therefore gives 100 d², at most 6502500 between black and white, well within
  // 32 bits.
  const auto distance = [](QeEntityColor a, QeEntityColor b) {
    const int dr = int(a.red()) - int(b.red()), dg = int(a.green()) - int(b.green()),
              db = int(a.blue()) - int(b.blue());
    return static_cast<std::uint32_t>(30 * dr * dr + 59 * dg * dg + 11 * db * db);
  };
  const struct {
    const char16_t* name;
    double deviation;
  } cases[] = {{u"LINEAR", 0.0}, {u"SPHERICAL", 0.0}, {u"INVCYLINDER", 0.0}, {u"SPHERICAL", 10.0},
               {u"HEMISPHERICAL", 5.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8() + " " + std::to_string(c.deviation));
    QeDbHatchPtr hatch = square(100, QeString(u"SOLID"), 1.0);
    hatch->setGradient(QeString(c.name), {black, white}, {0.0, 1.0});
    QeDbHatchImpl* h = hatch->hatchImpl();
    // Deviation and limit are set by hand and the regeneration is called directly, so the result
    // depends on the row of the table and not on a view.
    h->m_cachedDeviation = c.deviation;
    h->m_tooDense = false;
    ASSERT_EQ(h->regenerateStrokes(1000000), 0);
    ASSERT_TRUE(h->m_fillCache);
    const auto& cache = *h->m_fillCache;
    EXPECT_FALSE(h->m_tooDense);
    ASSERT_EQ(cache.vertexColors.size(), cache.vertices.size());
    EXPECT_EQ(cache.edgeVisibility.size(), cache.faces.size() / 4 * 3);
    if (QeString(c.name) == QeString(u"LINEAR")) {
      // Along a straight gradient the colours between two corners already match, so the square
      // keeps its four corners.
      EXPECT_EQ(cache.vertices.size(), 4u);
    } else {
      // The two triangles of a square take eight entries, so this asks for more than five times
      // that number, over ten triangles.
      EXPECT_GT(cache.faces.size(), 5u * 8u);
    }
    int kind = 0;
    bool inverted = false;
    h->gradientKind(kind, inverted);
    std::uint8_t rgb[6];
    h->gradientEndColors(rgb);
    const QeGePoint2d low(0, 0), high(100, 100);
    double fill = 0;
    int marked = 0;
    for (std::size_t i = 0; i + 3 < cache.faces.size(); i += 4) {
      const int corner[3] = {cache.faces[i + 1], cache.faces[i + 2], cache.faces[i + 3]};
      const QeGePoint3d& a = cache.vertices[static_cast<std::size_t>(corner[0])];
      const QeGePoint3d& b = cache.vertices[static_cast<std::size_t>(corner[1])];
      const QeGePoint3d& d = cache.vertices[static_cast<std::size_t>(corner[2])];
      fill += 0.5 * (b - a).crossProduct(d - a).length();
      // Kind 4 is the straight gradient, which is not refined, so its triangles count for the area
      // and skip the edge test.
      if (kind == 4) continue;
      for (int k = 0; k < 3; ++k) {
        const std::size_t from = static_cast<std::size_t>(corner[k]), to = static_cast<std::size_t>(corner[(k + 1) % 3]);
        const QeGePoint3d& p = cache.vertices[from];
        const QeGePoint3d& q = cache.vertices[to];
        const QeEntityColor cp = cache.vertexColors[from], cq = cache.vertexColors[to];
        QeEntityColor mean;
        mean.setRgb(static_cast<std::uint8_t>((unsigned(cp.red()) + cq.red()) / 2),
                    static_cast<std::uint8_t>((unsigned(cp.green()) + cq.green()) / 2),
                    static_cast<std::uint8_t>((unsigned(cp.blue()) + cq.blue()) / 2));
        const QeGePoint2d middle((p.x + q.x) / 2, (p.y + q.y) / 2);
        const QeEntityColor atMiddle =
            qedbGradientColorBetween(h->gradientValueAt(low, high, middle, kind, inverted), rgb);
        // The middle may differ from the mean by 3000, the ends by 30000. For greys that is a step
        // of 5 at the middle (2500 passes, 6 gives 3600) and of 17 between the ends (28900 passes,
        // 18 gives 32400). An edge over either bound must be short.
        if (distance(atMiddle, mean) <= 3000u && distance(cp, cq) <= 30000u) continue;
        ++marked;
        EXPECT_LE(p.distanceTo(q), c.deviation) << "face " << i / 4 << " edge " << k;
      }
    }
    // Refinement splits triangles and must neither lose nor double any area, so the sum stays that
    // of the square, 100 by 100.
    EXPECT_NEAR(fill, 10000, 1e-6);
    if (c.deviation == 0.0) {
      // With a deviation of 0 no edge is short enough to be excused, so every one of them has to
      // match.
      EXPECT_EQ(marked, 0);
    }
    // Over the limit: no colours, drawn in the first colour.
    h->m_tooDense = false;
    ASSERT_EQ(h->regenerateStrokes(10), 0);
    EXPECT_TRUE(h->m_tooDense);
    EXPECT_TRUE(h->m_fillCache->vertexColors.empty());
  }
  // An unknown kind or a single colour fails the regeneration and keeps no fill.
  for (bool oneColour : {false, true}) {
    QeDbHatchPtr hatch = square(100, QeString(u"SOLID"), 1.0);
    hatch->setGradient(QeString(u"LINEAR"), {black, white}, {0.0, 1.0});
    QeDbHatchImpl* h = hatch->hatchImpl();
    if (oneColour) {
      h->m_gradientColors.resize(1);
    } else {
      h->m_gradientName = u"RIPPLE";
    }
    h->m_cachedDeviation = 0.0;
    h->m_tooDense = false;
    // The two faults give different codes. In both cases the fill is absent and the flag clear, so
    // a failure cannot be taken for a pattern that was too dense.
    EXPECT_EQ(h->regenerateStrokes(1000000), oneColour ? eQeInvalidIndex : eQeInvalidInput);
    EXPECT_FALSE(h->m_fillCache);
    EXPECT_FALSE(h->m_tooDense);
  }
}

TEST(HatchGradient, KindsValuesAndColours) {
  // The names are compared with regard to case: "linear" gives kind 0, and that kind makes
  // gradientValueAt throw. The prefix INV turns the gradient round and leaves the kind as it is.
  QeDbHatchImpl h;
  struct Case {
    const char16_t* name;
    int kind;
    bool inverted;
  } cases[] = {{u"INVLINEAR", 4, true}, {u"linear", 0, false}, {u"SPHERICAL", 1, false}, {u"CYLINDER", 5, false},
               {u"INVHEMISPHERICAL", 2, true}, {u"CURVED", 3, false}};
  for (const Case& c : cases) {
    h.m_gradientName = c.name;
    // Starts at a value that is no kind, so a name for which nothing is written would show.
    int kind = -1;
    bool inverted = false;
    h.gradientKind(kind, inverted);
    EXPECT_EQ(kind, c.kind) << QeString(c.name).toUtf8();
    EXPECT_EQ(inverted, c.inverted);
  }
  const QeGePoint2d low(0, 0), high(10, 10);
  // The straight gradient goes by x alone: 2.5 of 10 is 0.25, and inverted 0.75. The point at x =
  // -3 lies before the start and is held at 0.
  EXPECT_DOUBLE_EQ(h.gradientValueAt(low, high, QeGePoint2d(2.5, 7), 4, false), 0.25);
  EXPECT_DOUBLE_EQ(h.gradientValueAt(low, high, QeGePoint2d(2.5, 7), 4, true), 0.75);
  EXPECT_DOUBLE_EQ(h.gradientValueAt(low, high, QeGePoint2d(-3, 7), 4, false), 0.0);
  EXPECT_THROW(h.gradientValueAt(low, high, QeGePoint2d(1, 1), 0, false), QeError);
  // A flat area gives the first colour, not a value that is not a number.
  EXPECT_DOUBLE_EQ(h.gradientValueAt(low, QeGePoint2d(0, 0), QeGePoint2d(0, 0), 1, false), 0.0);
  const std::uint8_t rgb[6] = {0, 0, 0, 255, 255, 255};
  const QeEntityColor mid = qedbGradientColorBetween(0.5, rgb);
  // Half of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(mid.red(), 128);
  EXPECT_EQ(mid.green(), 128);
  EXPECT_EQ(mid.blue(), 128);
  EXPECT_EQ(mid.colorMethod(), 0xC2);
  // A half a last digit short still rounds up (the centre of a gradient,
  // read from an ASCII file); a value plainly below the half does not.
  EXPECT_EQ(qedbGradientColorBetween(0.5 - 1e-15, rgb).red(), 128);
  EXPECT_EQ(qedbGradientColorBetween(0.5 - 1e-6, rgb).red(), 127);
}

// ---------------------------------------------------------------------------
// Polygon entity

std::string polygonGroups(const std::string& name, bool bulgedCircle, const std::string& extra = "") {
  // Builds the groups of one polygon with three loops at elevation 2. The order of the groups
  // matters, since the number of loops comes before the loops and each loop gives its flags and
  // vertex count before its vertices.
  std::string g = "  0\nMPOLYGON\n  5\nABCDE\n100\nAcDbEntity\n  8\n0\n100\nAcDbMPolygon\n 70\n1\n"
                  " 10\n0\n 20\n0\n 30\n2\n210\n0\n220\n0\n230\n1\n  2\n" + name + "\n 71\n" +
                  (name == "SOLID" ? "1" : "0") + "\n 91\n3\n";
  auto loop = [&](const std::vector<std::array<double, 3>>& v, bool bulged) {
    // Group 72 says whether each vertex is followed by a bulge, so it has to agree with the 42
    // groups written below. The count includes a repeated closing vertex.
    g += " 92\n2\n 73\n0\n 72\n" + std::string(bulged ? "1" : "0") + "\n 93\n" + std::to_string(v.size()) + "\n";
    for (const auto& p : v) {
      g += " 10\n" + std::to_string(p[0]) + "\n 20\n" + std::to_string(p[1]) + "\n";
      if (bulged) g += " 42\n" + std::to_string(p[2]) + "\n";
    }
  };
  // The outer square repeats its first vertex; the hole runs clockwise.
  loop({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, false);
  loop({{2, 2, 0}, {2, 4, 0}, {4, 4, 0}, {4, 2, 0}}, false);
  // Two vertices with bulge -1 are two half circles run clockwise: the centre is (7, 7) and the
  // radius 1.5. Without the bulges the same loop is a line there and back and has no area.
  loop({{8.5, 7, -1}, {5.5, 7, -1}}, bulgedCircle);
  g += " 76\n1\n";
  // Angle, scale and pattern lines are written for a pattern fill and left out for a solid one.
  if (name != "SOLID") g += " 52\n0\n 41\n1\n 77\n0\n 78\n1\n 53\n45\n 43\n0\n 44\n0\n 45\n0\n 46\n0.5\n 79\n0\n";
  g += " 11\n0\n 21\n0\n 99\n0\n" + extra;
  return g;
}

// Puts the entities at the end of the ENTITIES section of a real drawing, so the tables and
// dictionaries around them are complete. An empty string means that the file is missing or has no
// such section, and the callers skip the test.
std::string drawingWith(const std::string& entities) {
  std::ifstream in(std::string(LUMETRA_CORPUS_DIR) + "/drawings/sample_AC1015_ascii.dxf", std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  const std::size_t section = text.find("ENTITIES");
  if (section == std::string::npos) return std::string();
  const std::size_t end = text.find("ENDSEC", section);
  // ENDSEC is the value of a group whose code line "  0" stands before it. The new text goes in
  // front of that code line; put directly before ENDSEC it would separate the code from its value.
  std::size_t at = text.rfind("  0", end);
  return text.substr(0, at) + entities + text.substr(at);
}

// Gives the first polygon of model space, or null if there is none. It is opened for writing, as
// the caller goes on to add and remove loops.
QeDbMPolygonPtr polygonIn(QeDbDatabase* db) {
  QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  for (const QeDbObjectId& id : qedbBlockImpl(record.get())->entities) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    if (auto* polygon = dynamic_cast<QeDbMPolygon*>(object.get())) return QeDbMPolygonPtr(polygon);
  }
  return QeDbMPolygonPtr();
}

// Loops taken from entities: a circle as two half circles about its centre,
// a lightweight or 2D polyline by its vertices and bulges.
TEST_F(HatchDrawTest, PolygonTakesLoopsFromPolylinesAndCircles) {
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  db->initializeNew(1);
  QeDbMPolygonPtr polygon = QeDbMPolygon::createObject();
  db->addObject(polygon.get(), db->modelSpaceId());
  QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
  circle->setCenter(QeGePoint3d(1, 1, 0));
  circle->setRadius(2);
  ASSERT_EQ(polygon->appendLoopFromEntity(circle.get(), false), 0);
  QeSmartPtr<QeDbPolyline> light = QeDbPolyline::createObject();
  light->addVertexAt(0, QeGePoint2d(10, 0), 0.5);
  light->addVertexAt(1, QeGePoint2d(12, 0));
  light->addVertexAt(2, QeGePoint2d(12, 2));
  ASSERT_EQ(polygon->appendLoopFromEntity(light.get(), false), 0);
  QeSmartPtr<QeDb2dPolyline> heavy = QeDb2dPolyline::createObject();
  db->addObject(heavy.get(), db->modelSpaceId());
  for (const QeGePoint3d& p : {QeGePoint3d(20, 0, 0), QeGePoint3d(22, 0, 0), QeGePoint3d(22, 2, 0)}) {
    QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
    vertex->setPosition(p);
    // The third vertex alone lies above y = 0, so it gets the bulge, and the expected list 0, 0,
    // 0.25 shows that bulges stay with their own vertices.
    vertex->setBulge(p.y > 0 ? 0.25 : 0.0);
    heavy->appendVertex(vertex.get());
  }
  ASSERT_EQ(polygon->appendLoopFromEntity(heavy.get(), false), 0);
  struct Loop {
    std::vector<QeGePoint2d> vertices;
    std::vector<double> bulges;
  };
  // A bulge is the tangent of a quarter of the arc's angle, so a half circle has tan 45° = 1. The
  // circle about (1, 1) with radius 2 starts at (3, 1) and turns at (-1, 1).
  const Loop expected[] = {
      {{QeGePoint2d(3, 1), QeGePoint2d(-1, 1)}, {1, 1}},
      {{QeGePoint2d(10, 0), QeGePoint2d(12, 0), QeGePoint2d(12, 2)}, {0.5, 0, 0}},
      {{QeGePoint2d(20, 0), QeGePoint2d(22, 0), QeGePoint2d(22, 2)}, {0, 0, 0.25}},
  };
  ASSERT_EQ(polygon->loopCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QeGePoint2dArray v;
    QeGeDoubleArray b;
    ASSERT_EQ(polygon->loopAt(i, v, b), 0);
    ASSERT_EQ(v.length(), expected[i].vertices.size());
    ASSERT_EQ(b.length(), expected[i].bulges.size());
    for (unsigned k = 0; k < v.length(); ++k) {
      EXPECT_TRUE(v[k].isEqualTo(expected[i].vertices[k]));
      EXPECT_DOUBLE_EQ(b[k], expected[i].bulges[k]);
    }
  }
}

TEST_F(HatchDrawTest, PolygonFromDxfMeasuresExplodesAndFilesThroughDwg) {
  const std::string drawing = drawingWith(polygonGroups("SOLID", true));
  if (drawing.empty()) GTEST_SKIP() << "corpus not present";
  ASSERT_EQ(load(drawing), 0);
  QeDbMPolygonPtr polygon = polygonIn(db.get());
  ASSERT_TRUE(polygon);
  EXPECT_EQ(polygon->loopCount(), 3);
  EXPECT_EQ(polygon->formatVersion(), 1);
  EXPECT_DOUBLE_EQ(polygon->elevation(), 2.0);
  QeGePoint2dArray v;
  QeGeDoubleArray b;
  ASSERT_EQ(polygon->loopAt(0, v, b), 0);
  EXPECT_EQ(v.length(), 4u) << "the repeated closing vertex is dropped";
  // The loops are numbered 0 to 2, so 3 is the first index refused.
  EXPECT_EQ(polygon->loopAt(3, v, b), eQeInvalidInput);
  double area = 0;
  ASSERT_EQ(polygon->area(area), 0);
  // Loops inside another count as holes, whatever their direction.
  EXPECT_NEAR(area, 100 - 4 - std::numbers::pi * 1.5 * 1.5, 1e-9);
  EXPECT_EQ(polygon->patternLineCount(), 0);

  // Crossing loops are refused; one inside another is not a crossing.
  QeGePoint2dArray across, inside;
  for (QeGePoint2d p : {QeGePoint2d(8, 8), QeGePoint2d(12, 8), QeGePoint2d(12, 12), QeGePoint2d(8, 12)})
    across.append(p);
  for (QeGePoint2d p : {QeGePoint2d(0.5, 0.5), QeGePoint2d(1.5, 0.5), QeGePoint2d(1.5, 1.5), QeGePoint2d(0.5, 1.5)})
    inside.append(p);
  // This square covers the corner of the outer loop from (8, 8) to (12, 12), so their edges cross.
  // The refused loop must leave the count as it was.
  EXPECT_EQ(polygon->appendLoop(across, QeGeDoubleArray()), eQeAmbiguousInput);
  EXPECT_EQ(polygon->loopCount(), 3);
  EXPECT_EQ(polygon->appendLoop(inside, QeGeDoubleArray()), 0);
  // There are four loops at this point, so 6 lies beyond the end as well.
  EXPECT_EQ(polygon->insertLoopAt(6, inside, QeGeDoubleArray(), false), eQeInvalidIndex);
  EXPECT_EQ(polygon->removeLoopAt(3), 0);
  // The sides of the outer square are 5 from the centre and its corners about 7.07, so a radius of
  // 6 crosses it, while 20 goes round everything without touching.
  EXPECT_EQ(polygon->appendCircleLoop(QeGePoint3d(5, 5, 0), 6), eQeAmbiguousInput);
  EXPECT_EQ(polygon->appendCircleLoop(QeGePoint3d(5, 5, 0), 20), 0);
  // Brings the polygon back to its three loops, on which the area measured above and the
  // comparisons below depend.
  EXPECT_EQ(polygon->removeLoopAt(3), 0);

  // Written through the DWG filer in memory, it reads back equal. The copy
  // is in the drawing as a file's entities are: up to version 23 an entity
  // with an id reads its chain links, one without an id two numbers.
  for (int version : {23, 24, 31}) {
    SCOPED_TRACE(version);
    MemoryDwgFiler filer(db.get(), version);
    polygon->writeDwgFields(&filer);
    // The references begin again together with the data; the polygon reads both in the order in
    // which it wrote them.
    filer.rewind();
    QeDbMPolygonPtr copy = QeDbMPolygon::createObject();
    db->addObject(copy.get(), db->modelSpaceId());
    ASSERT_EQ(codeOf([&] { copy->readDwgFields(&filer); }), 0);
    ASSERT_EQ(copy->loopCount(), polygon->loopCount());
    for (int i = 0; i < copy->loopCount(); ++i) {
      QeGePoint2dArray v1, v2;
      QeGeDoubleArray b1, b2;
      polygon->loopAt(i, v1, b1);
      copy->loopAt(i, v2, b2);
      // Compared exactly: the filer stores the doubles themselves, so nothing may be rounded on
      // the way.
      EXPECT_EQ(v1, v2);
      EXPECT_EQ(b1, b2);
    }
    double copied = 0;
    copy->area(copied);
    EXPECT_DOUBLE_EQ(copied, area);
    EXPECT_EQ(copy->patternName(), polygon->patternName());
    EXPECT_DOUBLE_EQ(copy->elevation(), 2.0);
  }

  // The outline and the fill draw.
  RecordingDraw draw;
  ASSERT_EQ(codeOf([&] { draw.drawTopLevel(polygon.get()); }), 0);
  EXPECT_EQ(draw.shells, 1);

  // Explode: a closed lightweight polyline per loop, in the polygon's plane,
  // its vertices and bulges those of the loop.
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(polygon->explode(pieces), 0);
  ASSERT_EQ(pieces.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QeSmartPtr<QeDbPolyline> outline = QeSmartPtr<QeDbPolyline>::cast(pieces[static_cast<std::size_t>(i)].get());
    ASSERT_TRUE(outline);
    QeGePoint2dArray v;
    QeGeDoubleArray b;
    polygon->loopAt(i, v, b);
    EXPECT_TRUE(outline->isClosed());
    EXPECT_DOUBLE_EQ(outline->elevation(), 2.0);
    EXPECT_EQ(outline->normal(), polygon->normal());
    EXPECT_EQ(outline->layerId(), polygon->layerId());
    ASSERT_EQ(outline->vertexCount(), v.length());
    for (unsigned k = 0; k < v.length(); ++k) {
      QeGePoint2d p;
      outline->getPointAt(k, p);
      // The loops are stored relative to the polygon's offset, so it is added to get the vertices
      // of the outline.
      EXPECT_EQ(p, v[k] + polygon->offsetVector());
      EXPECT_DOUBLE_EQ(outline->bulgeAt(k), k < b.length() ? b[k] : 0.0);
    }
  }
  EXPECT_DOUBLE_EQ(QeSmartPtr<QeDbPolyline>::cast(pieces[2].get())->bulgeAt(0), -1.0) << "the circle loop";
}

TEST_F(HatchDrawTest, PolygonDxfKeepsGradientPairsAndRefusesBadCounts) {
  // Two gradient values are announced and given, but a colour follows the second one alone. Values
  // and colours have to come out equal in number all the same, since they are used in pairs.
  const std::string gradient = "450\n1\n451\n0\n460\n0\n461\n0\n452\n0\n462\n0\n453\n2\n463\n0\n463\n1\n 63\n5\n470\nLINEAR\n";
  const std::string drawing = drawingWith(polygonGroups("SOLID", false, gradient));
  if (drawing.empty()) GTEST_SKIP() << "corpus not present";
  ASSERT_EQ(load(drawing), 0);
  QeDbMPolygonPtr polygon = polygonIn(db.get());
  ASSERT_TRUE(polygon);
  const QeDbHatchImpl* h = polygon->fill();
  EXPECT_EQ(h->m_gradientValues.size(), h->m_gradientColors.size());

  // A vertex count the file cannot hold fails the polygon, not the run.
  std::string broken = polygonGroups("SOLID", false);
  // The first loop is the one with five vertices, so its count is the one replaced. The new number
  // is far beyond what the text could hold.
  broken.replace(broken.find(" 93\n5\n"), 7, " 93\n99999999\n");
  const int code = load(drawingWith(broken));
  // Two outcomes are accepted: the load as a whole reports an error, or it succeeds and the
  // drawing has no such polygon. A polygon read with the false count would fail the test.
  if (code == 0) {
    EXPECT_FALSE(polygonIn(db.get()));
  }
}

}  // namespace
