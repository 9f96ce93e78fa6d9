// Multilines, regions and solids of the sample drawings: the modeller data
// of regions and solids goes through the DWG filer unchanged, and every
// multiline draws one run per line of its style, one more per gap.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <vector>

#include "../database/blkref_draw_support.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/simple/QeDbModelerEntities.h"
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

TEST_F(SimpleEntitiesCorpus, ModelerDataGoesThroughTheDwgFilerUnchanged) {
  int checked = 0;
  for (const char* version : kSamples) {
    const std::string file = std::string("sample_") + version + ".dwg";
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db) continue;
    int regions = 0, solids = 0;
    for (const QeSmartPtr<QeDbModelerEntity>& entity : objectsOf<QeDbModelerEntity>(db.get())) {
      regions += dynamic_cast<QeDbRegion*>(entity.get()) ? 1 : 0;
      solids += dynamic_cast<QeDb3dSolid*>(entity.get()) ? 1 : 0;
      const QeDbPlaceholderData& data = entity->modelerData();
      EXPECT_TRUE(data.hasDwgData);
      EXPECT_GT(data.bitCount, 0u);
      QeDbCopyFiler filer(db.get(), QeDbFilerType::kCopy);
      entity->writeDwgFields(&filer);
      filer.rewind();
      QeRxObjectPtr copy = entity->classDescriptor()->newInstance();
      auto* back = dynamic_cast<QeDbModelerEntity*>(copy.get());
      ASSERT_TRUE(back);
      back->readDwgFields(&filer);
      EXPECT_EQ(back->modelerData().bitCount, data.bitCount);
      EXPECT_EQ(back->modelerData().bytes, data.bytes);
      EXPECT_EQ(back->modelerData().references, data.references);
      ++checked;
    }
    EXPECT_GE(regions, 1);
    EXPECT_GE(solids, 1);
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
}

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

}  // namespace
