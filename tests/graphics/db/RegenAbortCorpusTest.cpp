// A context that says stop stops the drawing of a drawing's model space
// within the entity being drawn: every drawing of the corpus, through the
// graphics system as pictures are drawn.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "engine_support.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "kernel/QeError.h"
#include "tests/TestPaths.h"

namespace {

// The flag is raised from inside the drawing, by the vectorizer, and read back through
// regenAbort() by the code being tested.
class StopContext : public QeGiContextForDbDatabase {
public:
  bool regenAbort() const override { return stop; }
  bool stop = false;
};

// Owned by the test and passed down by reference, so the numbers remain when the device and its
// vectorizers are gone.
struct Counts {
  std::size_t geometries = 0;
  std::size_t afterStop = 0;
  std::size_t recordings = 0;
};

// Stops the drawing as the first drawable starts to draw its geometry.
class Stopping : public QeGsDbVectorizer {
public:
  Stopping(QeDbDatabase* db, StopContext& context, Counts& counts)
      : QeGsDbVectorizer(db), m_context(context), m_counts(counts) {
    setContext(&context);
  }
  // The number of recordings is read at the last moment, when the vectorizer goes, so it covers
  // the whole of its life.
  ~Stopping() override { m_counts.recordings = recordings(); }
  bool drawGeometryOf(std::uint32_t flags, const QeGiDrawable* drawable) override {
    ++m_counts.geometries;
    // Tested before the flag is raised, so the first drawable does not count itself. A second one
    // would leave geometries at 2 and afterStop at 1.
    if (m_context.stop) ++m_counts.afterStop;
    m_context.stop = true;
    // The base class still runs for the first drawable, but with the stop already raised; this is
    // what puts the stop within an entity and not between two.
    return QeGsDbVectorizer::drawGeometryOf(flags, drawable);
  }

private:
  StopContext& m_context;
  Counts& m_counts;
};

class Device : public QeGsVectorizeDevice {
public:
  Device(QeDbDatabase* db, StopContext& context, Counts& counts) : m_db(db), m_context(context), m_counts(counts) {}
  std::unique_ptr<QeGsBaseVectorizer> newVectorizer() override {
    return std::make_unique<Stopping>(m_db, m_context, m_counts);
  }
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl&, QeGiConveyorContext&) override { return &m_shown; }

  // Counts polylines only; other geometry that reaches the display goes to the empty base class
  // and is not seen here.
  class Shown : public QeGiEmptyGeometry {
  public:
    void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                      std::int32_t) override {
      ++count;
    }
    std::size_t count = 0;
  };
  std::size_t shown() const { return m_shown.count; }

private:
  QeDbDatabase* m_db;
  StopContext& m_context;
  Counts& m_counts;
  Shown m_shown;
};

TEST(RegenAbortCorpus, AContextThatSaysStopEndsEveryDrawingWithinOneEntity) {
  const std::filesystem::path corpus = std::filesystem::path(lumetraTestCorpusDir()) / "drawings";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  std::size_t drawings = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(corpus)) {
    const std::string ext = item.path().extension().string();
    // The comparison is by exact case, so a mixed spelling such as ".Dwg" is passed over.
    if (ext != ".dwg" && ext != ".dxf" && ext != ".DWG" && ext != ".DXF") continue;
    const std::string name = item.path().lexically_relative(corpus).string();
    QeDbDatabasePtr db;
    try {
      db = QeDbDatabasePtr(engineServices().openDrawingFile(QeString::fromUtf8(item.path().string())), kQeAdoptRef);
    } catch (const QeError&) {
      // A drawing that does not open is the readers' business.
      continue;
    }
    if (!db) continue;
    StopContext context;
    context.setDatabase(db.get());
    Counts counts;
    QeGsDbDrawableSource source;
    {
      // The inner block ends the life of the device and the model before the context, the counts
      // and the database they refer to.
      QeGsBaseModel model(&source);
      Device device(db.get(), context, counts);
      auto* view = static_cast<QeGsVectorizeView*>(device.createView());
      device.add(view);
      view->addById(db->modelSpaceId(), &model);
      EXPECT_TRUE(view->update()) << name;
      // Nothing after the stop, nothing of the entity drawn halfway.
      EXPECT_EQ(counts.afterStop, 0u) << name;
      EXPECT_LE(counts.geometries, 1u) << name;
      EXPECT_EQ(device.shown(), 0u) << name;
      // A drawing whose model space has nothing to draw never raises the stop, so nothing is asked
      // of its view.
      if (counts.geometries == 1) {
        EXPECT_FALSE(view->isValid()) << name;
      }
      view->eraseAll();
    }
    // Read only after the block, since the count is filled in by the vectorizer's destructor.
    EXPECT_LE(counts.recordings, 1u) << name;
    ++drawings;
  }
  // Guards against a corpus that is present but mostly missing or unreadable, where the loop would
  // pass with little checked.
  EXPECT_GT(drawings, 40u);
}

}  // namespace
