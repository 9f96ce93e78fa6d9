// Multilines, regions and solids of the sample drawings: the ACIS data of
// regions and solids goes through the DWG filers unchanged and their cached
// wires draw without a modeler, and every multiline draws one run per line
// of its style, one more per gap.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/core/QeDbFileLoadHook.h"

namespace {

class SimpleEntitiesCorpus : public DwgLoadTest {
protected:
  QeDbDatabasePtr load(const std::string& file) {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty()) return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0) << file;
    return db;
  }

  template <class T>
  static std::vector<QeSmartPtr<T>> objectsOf(QeDbDatabase* db) {
    std::vector<QeSmartPtr<T>> found;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
      QeDbObjectPtr object;
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
      if (T* t = dynamic_cast<T*>(object.get())) found.push_back(QeSmartPtr<T>(t));
    }
    return found;
  }
};

class RunRecorder : public BlkWorldRecorder {
public:
  int polylines = 0;
  int arcs = 0;
  void polyline(std::int32_t n, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override {
    polylines += n > 0 ? 1 : 0;
  }
  void circularArc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double,
                   std::int32_t) override {
    ++arcs;
  }
};

const char* const kSamples[] = {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027"};

TEST_F(SimpleEntitiesCorpus, EveryMultilineDrawsOneRunPerLine) {
  int checked = 0;
  for (const char* version : kSamples) {
    const std::string file = std::string("sample_") + version + ".dwg";
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db) continue;
    const auto mlines = objectsOf<QeDbMline>(db.get());
    EXPECT_EQ(mlines.size(), 3u);
    for (const QeDbMlinePtr& m : mlines) {
      QeDbMlineStylePtr style = qedbOpenMlineStyle(m->style());
      ASSERT_TRUE(style);
      RunRecorder draw;
      EXPECT_TRUE(m->drawWorld(&draw));
      // Unbroken lines: one run each, plus the joint lines the style asks
      // for (at inner vertices; at the ends for square caps, or for every
      // vertex of a closed multiline); a joint between lines of different
      // looks is drawn in two halves.
      const std::uint16_t flags = style->flags();
      const int n = style->numElements();
      const QeDbMlineStyleElement first = style->elementAt(0), last = style->elementAt(n - 1);
      const int perJoint = first.color == last.color && first.linetype == last.linetype ? 1 : 2;
      const int vertices = m->numVertices();
      int joints = (flags & QeDbMlineStyleFlags::kDisplayMiters) ? std::max(0, vertices - 2) : 0;
      if (m->closed()) {
        joints += (flags & QeDbMlineStyleFlags::kDisplayMiters) ? 2 : 0;
      } else {
        joints += (flags & QeDbMlineStyleFlags::kStartSquareCap) ? 1 : 0;
        joints += (flags & QeDbMlineStyleFlags::kEndSquareCap) ? 1 : 0;
      }
      // Each gap a record cuts into its line (start and end pairs after the
      // first) makes one run more.
      int gaps = 0;
      for (int i = 0; i < vertices; ++i)
        for (const QeDbMlineElementParams& e : m->vertexAt(i).elements) {
          const int params = static_cast<int>(e.segmentParams.size());
          ASSERT_EQ(params % 2, 0);
          gaps += params >= 4 ? (params - 2) / 2 : 0;
        }
      const int expected = m->lineCount() + joints * perJoint + gaps;
      EXPECT_EQ(draw.polylines, expected) << std::hex << m->objectId().handle().value();
      ++checked;
    }
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
}

// ---------------------------------------------------------------------------
// Solids and regions without any modeler: their ACIS data as each file
// version holds it, records that write back unchanged, and the wires their
// DWG files cache drawn without building a body.

class WireRecorder : public BlkWorldRecorder {
public:
  int wires = 0;
  void polyline(std::int32_t n, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override { wires += n > 1; }
  void circle3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&) override { ++wires; }
  void circularArc3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, std::int32_t) override { ++wires; }
};

struct Sample {
  const char* version;
  std::uint32_t kind;  // 1 SAT, 2 SAB
  std::uint32_t acis;
};
const Sample kBodySamples[] = {{"AC1015", 1, 400},   {"AC1018", 2, 20800}, {"AC1021", 2, 21200},
                           {"AC1024", 2, 21500}, {"AC1027", 2, 21800}};

bool endsWithMarker(const std::vector<std::uint8_t>& sab, bool asmName) {
  const std::string tail(sab.end() - std::min<std::size_t>(sab.size(), 12), sab.end());
  return tail.find(asmName ? "ASM" : "ACIS") != std::string::npos && tail.substr(tail.size() - 4) == "data";
}

TEST_F(SimpleEntitiesCorpus, BodiesKeepTheirFileVersionAndMatchTheirDxfTwins) {
  const std::uint64_t builds = qedbModelerBuildCount();
  int checked = 0;
  for (const Sample& sample : kBodySamples) {
    const std::string file = std::string("sample_") + sample.version + ".dwg";
    SCOPED_TRACE(file);
    host().codes.clear();
    QeDbDatabasePtr db = load(file);
    if (!db) continue;
    // Every bit of the records was read: the loader reports none left over.
    EXPECT_EQ(std::count(host().codes.begin(), host().codes.end(), 83), 0);
    int regions = 0, solids = 0;
    std::vector<std::uint32_t> versions;
    for (const auto& entity : objectsOf<QeDbModelerEntity>(db.get())) {
      regions += dynamic_cast<QeDbRegion*>(entity.get()) ? 1 : 0;
      solids += dynamic_cast<QeDb3dSolid*>(entity.get()) ? 1 : 0;
      const std::uint32_t format = entity->acisFormat();
      EXPECT_EQ(format >> 24, sample.kind);
      EXPECT_EQ(format & 0xFFFFFF, sample.acis);
      versions.push_back(format & 0xFFFFFF);
      const std::vector<std::uint8_t> data = entity->acisData();
      if (sample.kind == 2) {
        EXPECT_EQ(std::string(data.begin(), data.begin() + 15), "ACIS BinaryFile");
        EXPECT_TRUE(endsWithMarker(data, sample.acis >= 21800));
      } else {
        const std::string head(data.begin(), data.begin() + 11);
        EXPECT_TRUE(head == (dynamic_cast<QeDbRegion*>(entity.get()) ? "400 42 1 0 " : "400 112 1 0")) << head;
      }
      ++checked;
    }
    EXPECT_EQ(regions, 1);
    EXPECT_EQ(solids, 2);
    // The DXF twin (SAT text up to 2010) holds bodies of the same version.
    if (sample.acis < 21800) {
      QeDbDatabasePtr twin = dwgLoadCorpusDrawing(std::string("sample_") + sample.version + "_ascii.dxf");
      if (twin) {
        std::vector<std::uint32_t> twinVersions;
        for (const auto& entity : objectsOf<QeDbModelerEntity>(twin.get())) {
          EXPECT_EQ(entity->acisFormat() >> 24, 1u);
          twinVersions.push_back(entity->acisFormat() & 0xFFFFFF);
        }
        EXPECT_EQ(twinVersions, versions);
      }
    }
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
  EXPECT_EQ(qedbModelerBuildCount(), builds);
}

TEST_F(SimpleEntitiesCorpus, RecordsWriteBackUnchangedThroughDwgFilersInMemory) {
  int checked = 0;
  for (const Sample& sample : kBodySamples) {
    const std::string file = std::string("sample_") + sample.version + ".dwg";
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db) continue;
    const int version = db->loadedFileVersion();
    for (const auto& entity : objectsOf<QeDbModelerEntity>(db.get())) {
      // The modeler geometry's part of the record as a file holds it
      // (mirrored SAT, SAB without a length) and as copies and undo do:
      // write, read into a new entity, write again.
      for (int type : {QeDbFilerType::kFile, QeDbFilerType::kCopy, QeDbFilerType::kUndo}) {
        SCOPED_TRACE(type);
        QeDbCopyFiler first(db.get(), type);
        first.setVersion(version, 0);
        entity->modelerImpl()->writeDwgModeler(&first);
        first.rewind();
        QeRxObjectPtr copy = entity->classDescriptor()->newInstance();
        auto* back = dynamic_cast<QeDbModelerEntity*>(copy.get());
        ASSERT_TRUE(back);
        back->modelerImpl()->readDwgModeler(back, &first);
        EXPECT_EQ(first.bytesRemaining(), 0);
        QeDbCopyFiler second(db.get(), type);
        second.setVersion(version, 0);
        back->modelerImpl()->writeDwgModeler(&second);
        EXPECT_EQ(second.bytes(), first.bytes());
        // Files of 2013 keep the body in their data-storage section instead.
        if (type != QeDbFilerType::kFile || version < 30) {
          EXPECT_EQ(back->acisData(), entity->acisData());
        }
        EXPECT_EQ(back->cachedWireCount(), entity->cachedWireCount());
      }
      ++checked;
    }
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
}

TEST_F(SimpleEntitiesCorpus, CachedWiresDrawWithoutAModeler) {
  const std::uint64_t builds = qedbModelerBuildCount();
  int checked = 0;
  for (const Sample& sample : kBodySamples) {
    const std::string file = std::string("sample_") + sample.version + ".dwg";
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db) continue;
    std::vector<int> counts;
    for (const auto& entity : objectsOf<QeDbModelerEntity>(db.get())) {
      WireRecorder draw;
      draw.db = db.get();
      entity->drawWorld(&draw);
      EXPECT_EQ(draw.wires, entity->cachedWireCount());
      counts.push_back(draw.wires);
      ++checked;
    }
    // The cube, the region and the pentagonal prism, where the file caches them.
    std::sort(counts.begin(), counts.end());
    if (counts.size() == 3 && counts[0] > 0) {
      EXPECT_EQ(counts, (std::vector<int>{7, 12, 15}));
    }
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
  EXPECT_EQ(qedbModelerBuildCount(), builds);
}

// The SAT groups of each body of a DXF file, as the file holds them: the
// values of its 1 and 3 groups after "AcDbModelerGeometry", by handle.
std::map<std::string, std::vector<std::pair<int, std::string>>> satGroupsOf(const std::vector<uint8_t>& file) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : file) {
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(b);
    }
  }
  std::map<std::string, std::vector<std::pair<int, std::string>>> bodies;
  std::string handle;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::atoi(lines[i].c_str());
    if (code == 5) handle = lines[i + 1];
    if (code != 100 || lines[i + 1] != "AcDbModelerGeometry") continue;
    auto& groups = bodies[handle];
    for (i += 2; i + 1 < lines.size(); i += 2) {
      const int c = std::atoi(lines[i].c_str());
      if (c == 70) continue;
      if (c != 1 && c != 3) break;
      std::string value = lines[i + 1];
      // "^ " stands for a caret in DXF text.
      for (std::size_t at = value.find("^ "); at != std::string::npos; at = value.find("^ ", at + 1)) value.erase(at + 1, 1);
      groups.emplace_back(c, value);
    }
    i -= 2;
  }
  return bodies;
}

TEST_F(SimpleEntitiesCorpus, DxfWriterReproducesTheFilesSatGroups) {
  int checked = 0;
  for (const char* version : {"AC1015", "AC1018", "AC1021", "AC1024"}) {
    const std::string file = std::string("sample_") + version + "_ascii.dxf";
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    QeDbDatabasePtr db = bytes.empty() ? QeDbDatabasePtr() : dwgLoadCorpusDrawing(file);
    if (!db) continue;
    const auto expected = satGroupsOf(bytes);
    for (const auto& entity : objectsOf<QeDbModelerEntity>(db.get())) {
      MemoryDxfFiler out;
      out.version = db->loadedFileVersion();
      entity->modelerImpl()->writeDxfModeler(&out);
      std::vector<std::pair<int, std::string>> written;
      for (const DxfGroup& g : out.groups) {
        if (g.code != 1 && g.code != 3) continue;
        const QeString& text = std::get<QeString>(g.value);
        written.emplace_back(g.code, text.toUtf8());
      }
      const std::string handle = entity->objectId().handle().toString().toUtf8();
      ASSERT_TRUE(expected.count(handle)) << handle;
      EXPECT_EQ(written, expected.at(handle)) << handle;
      ++checked;
    }
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
}

// The 2013 DXF files keep their bodies in the data section after the
// objects: each solid and region takes the body its record names, the bytes
// its DWG twin keeps in its own data section (but for the save time in the
// body's header: the two files were saved a second apart); no modeler is
// built for it.
std::vector<std::uint8_t> withoutSaveTime(std::vector<std::uint8_t> sab) {
  // The header's third text: tag 7, length 24, "Tue Dec  2 10:27:19 2025".
  static const std::uint8_t kDateTag[] = {0x07, 0x18};
  auto at = std::search(sab.begin(), sab.end(), std::begin(kDateTag), std::end(kDateTag));
  if (at != sab.end() && sab.end() - at >= 26) std::fill(at + 2, at + 26, std::uint8_t('-'));
  return sab;
}

std::map<std::string, std::vector<std::uint8_t>> bodiesByHandle(QeDbDatabase* db) {
  std::map<std::string, std::vector<std::uint8_t>> bodies;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
    if (auto* entity = dynamic_cast<QeDbModelerEntity*>(object.get()))
      bodies[object->objectId().handle().toString().toUtf8()] = withoutSaveTime(entity->acisData());
  }
  return bodies;
}

bool warnedOfDataSection(const std::vector<std::string>& texts, const char* part = "ACDSDATA") {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST_F(SimpleEntitiesCorpus, DxfTwinsOf2013TakeTheBodiesOfTheirDataSection) {
  const std::uint64_t builds = qedbModelerBuildCount();
  QeDbDatabasePtr dwg = load("sample_AC1027.dwg");
  if (!dwg) GTEST_SKIP() << "corpus missing";
  const auto expected = bodiesByHandle(dwg.get());
  ASSERT_EQ(expected.size(), 3u);
  for (const auto& [handle, data] : expected) ASSERT_FALSE(data.empty()) << handle;
  for (const char* twin : {"sample_AC1027_ascii.dxf", "sample_AC1027_binary.dxf"}) {
    SCOPED_TRACE(twin);
    host().texts.clear();
    QeDbDatabasePtr db = load(twin);
    if (!db) continue;
    EXPECT_EQ(bodiesByHandle(db.get()), expected);
    EXPECT_FALSE(warnedOfDataSection(host().texts));
  }
  EXPECT_EQ(qedbModelerBuildCount(), builds);
}

// A damaged data section costs at most the body it damages, with a warning;
// the drawing loads and the other bodies arrive whole.
TEST_F(SimpleEntitiesCorpus, DamagedBodyRecordsOfA2013DxfCostOnlyThemselves) {
  QeDbDatabasePtr dwg = load("sample_AC1027.dwg");
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1027_ascii.dxf");
  if (!dwg || bytes.empty()) GTEST_SKIP() << "corpus missing";
  const auto expected = bodiesByHandle(dwg.get());
  // The file's lines, each with its end; the first body record's lines.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    lines.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(std::min(end + 1, bytes.size())));
    at = end + 1;
  }
  auto trimmed = [](std::string text) {
    text.erase(0, text.find_first_not_of(" \r\n"));
    text.erase(text.find_last_not_of(" \r\n") + 1);
    return text;
  };
  auto lineOf = [&](const std::string& value, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
      if (trimmed(lines[i]) == value) return i;
    return lines.size();
  };
  const std::size_t id = lineOf("D65", lineOf("ACDSDATA", 0));  // value of the 320 group
  const std::size_t length = lineOf("ASM_Data", id) + 4;         // value of the 94 group
  ASSERT_LT(length, lines.size());
  ASSERT_EQ(trimmed(lines[length - 1]), "94");
  const std::string eol = lines[id].substr(trimmed(lines[id]).size() + lines[id].find_first_not_of(' '));

  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    // The load's result: a section cut off fails the drawing.
    int result;
    // What D65 keeps: its whole body, none, or a part of it.
    enum { kWhole, kNone, kPart } keeps;
    bool othersKept;
  };
  const Case cases[] = {
      {"length unlike the data's",
       [&](std::vector<std::string>& l) { l[length] = std::to_string(std::stoi(trimmed(l[length])) - 1) + eol; },
       0, Case::kWhole, true},
      {"no handle", [&](std::vector<std::string>& l) { l.erase(l.begin() + std::ptrdiff_t(id) - 1, l.begin() + std::ptrdiff_t(id) + 1); },
       0, Case::kNone, true},
      {"file cut off in the body", [&](std::vector<std::string>& l) { l.resize(length + 5); }, 46, Case::kPart,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> damaged = lines;
    c.damage(damaged);
    std::vector<uint8_t> file;
    for (const std::string& line : damaged) file.insert(file.end(), line.begin(), line.end());
    host().texts.clear();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(file);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), c.result);
    if (c.result != 0) continue;
    // The byte count is a hint: the chunks decide.
    const auto bodies = bodiesByHandle(db.get());
    ASSERT_EQ(bodies.size(), expected.size());
    const std::vector<std::uint8_t>& mine = bodies.at("D65");
    const std::vector<std::uint8_t>& whole = expected.at("D65");
    if (c.keeps == Case::kWhole) {
      EXPECT_EQ(mine, whole);
    }
    if (c.keeps == Case::kNone) {
      EXPECT_TRUE(mine.empty());
    }
    if (c.keeps == Case::kPart) {
      EXPECT_FALSE(mine.empty());
      EXPECT_LT(mine.size(), whole.size());
      EXPECT_TRUE(std::equal(mine.begin(), mine.end(), whole.begin()));
    }
    for (const auto& [handle, data] : expected)
      if (handle != "D65") {
        EXPECT_EQ(bodies.at(handle) == data, c.othersKept) << handle;
      }
  }
}

}  // namespace
