// A reactor registered before a DXF drawing is read hears every header
// variable that the file changes: the generic will-change, the variable's
// own will-change, the generic changed and the variable's own changed, in
// that order, and nothing for a value that stays what it was.

#include "DwgLoadSupport.h"
#include "dwg_test_util.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbHeaderVars.h"
#include "tests/LongSweeps.h"

namespace
{

std::string text(const QeString& s) { return s.toUtf8(); }

std::string bytesOf(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

// The stored value of a header variable, as bytes to compare.
std::string valueOf(QeDbDatabase* db, const QeDbHeaderVariableInfo& info)
{
  QeDbHeaderVariables& h = QeDbDatabaseImpl::getImpl(db)->m_header;
  const void* field = qedbHeaderField(h, info.index);
  switch (info.kind)
  {
    case QeDbHeaderKind::Bool:
    case QeDbHeaderKind::BoolByte:
    case QeDbHeaderKind::Int8: return bytesOf(field, 1);
    case QeDbHeaderKind::Int16: return bytesOf(field, 2);
    case QeDbHeaderKind::Int32: return bytesOf(field, std::u16string_view(info.name) == u"MEASUREMENT" ? 2 : 4);
    case QeDbHeaderKind::Int64:
    case QeDbHeaderKind::Double:
    case QeDbHeaderKind::Id: return bytesOf(field, 8);
    case QeDbHeaderKind::Point2d: return bytesOf(field, 16);
    case QeDbHeaderKind::Point3d:
    case QeDbHeaderKind::Vector3d: return bytesOf(field, 24);
    case QeDbHeaderKind::String: return text(*static_cast<const QeString*>(field));
    case QeDbHeaderKind::Color:
    {
      const auto* c = static_cast<const QeCmColor*>(field);
      return std::to_string(c->color()) + "|" + text(c->colorName()) + "|" + text(c->bookName());
    }
    case QeDbHeaderKind::Time:
    {
      const auto* t = static_cast<const QeTimeStamp*>(field);
      return std::to_string(t->julianDay()) + ":" + std::to_string(t->msecsPastMidnight());
    }
    case QeDbHeaderKind::Transparency:
      return std::to_string(static_cast<const QeCmTransparency*>(field)->serializeOut());
    case QeDbHeaderKind::AnnoScale: return std::string();
  }
  return std::string();
}

class HeaderListener : public QeDbDatabaseReactor
{
public:
  QeDbDatabase* db = nullptr;
  std::vector<std::string> events;
  std::map<std::string, std::string> before;
  std::vector<std::string> unchanged;

  void headerSysVarWillChange(const QeDbDatabase*, const QeString& name) override
  {
    events.push_back("will:" + text(name));
    if (const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(name))
      before[text(name)] = valueOf(db, *info);
  }
  void headerSysVarChanged(const QeDbDatabase*, const QeString& name) override
  {
    events.push_back("changed:" + text(name));
    const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(name);
    // CANNOSCALE goes through every time: the scale list takes the scale.
    if (info && info->kind != QeDbHeaderKind::AnnoScale && before[text(name)] == valueOf(db, *info))
      unchanged.push_back(text(name));
  }
#define LISTEN_WILL(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  QEHV_WHEN_SETTER(NAME, void willChange##NAME(const QeDbDatabase*) override { events.push_back("will-own:" #NAME); })
#define LISTEN_CHANGED(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  void changed##NAME(const QeDbDatabase*) override { events.push_back("changed-own:" #NAME); }
#define LISTEN_DIM(NAME, CODE, KIND, IMP, MET)                                                    \
  void willChange##NAME(const QeDbDatabase*) override { events.push_back("will-own:" #NAME); }   \
  void changed##NAME(const QeDbDatabase*) override { events.push_back("changed-own:" #NAME); }
  QE_DB_HEADER_VARIABLES(LISTEN_WILL)
  QE_DB_HEADER_VARIABLES(LISTEN_CHANGED)
  QEDIM_VARIABLES(LISTEN_DIM)
#undef LISTEN_WILL
#undef LISTEN_CHANGED
#undef LISTEN_DIM
};

// Whether the variable of a notification name has operations of its own.
bool hasOwnOperations(const std::string& name)
{
  const QeString key(std::u16string(name.begin(), name.end()).c_str());
  if (const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(key))
    return info->hasSetter;
  return QeDimVar::byName(key) != nullptr;
}

// The problems of an event list: every change is its four notifications in
// order (two for a variable without operations of its own), one after the
// other.
std::vector<std::string> orderProblems(const std::vector<std::string>& events)
{
  std::vector<std::string> problems;
  std::size_t i = 0;
  while (i < events.size())
  {
    const std::string& first = events[i];
    if (first.rfind("will:", 0) != 0)
    {
      problems.push_back("unexpected " + first);
      ++i;
      continue;
    }
    const std::string name = first.substr(5);
    std::vector<std::string> expected;
    if (hasOwnOperations(name))
      expected = {"will:" + name, "will-own:" + name, "changed:" + name, "changed-own:" + name};
    else
      expected = {"will:" + name, "changed:" + name};
    for (const std::string& e : expected)
    {
      if (i >= events.size() || events[i] != e)
      {
        problems.push_back("expected " + e + " got " + (i < events.size() ? events[i] : "end"));
        break;
      }
      ++i;
    }
  }
  return problems;
}

// Every dimension variable's value, as text to compare.
std::vector<std::string> dimensionValues(QeDbDatabase* db)
{
  const QeDimensionInfo& d = QeDbDatabaseImpl::getImpl(db)->dimInfo();
  std::vector<std::string> values;
  for (int i = 0; i < QeDimVar::kCount; ++i)
  {
    switch (QeDimVar::table()[i].kind)
    {
      case QeDimVar::Kind::Text: values.push_back(text(d.textAt(i))); break;
      case QeDimVar::Kind::Id: values.push_back(std::to_string(d.idAt(i).isNull() ? 0 : d.idAt(i).handle().value())); break;
      case QeDimVar::Kind::Color:
      {
        const QeCmColor c = d.colorAt(i);
        values.push_back(std::to_string(c.color()) + "|" + text(c.colorName()) + "|" + text(c.bookName()));
        break;
      }
      default: values.push_back(std::to_string(d.numberAt(i))); break;
    }
  }
  return values;
}

class DxfHeaderNotifications : public DwgLoadTest
{
};

TEST_F(DxfHeaderNotifications, EveryChangedVariableIsHeardInOrderAndNoUnchangedOne)
{
  const std::filesystem::path root = std::filesystem::path(LUMETRA_CORPUS_DIR) / "drawings";
  if (!std::filesystem::is_directory(root))
    GTEST_SKIP() << "no corpus";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".dxf")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  int loaded = 0;
  // A dozen files spread over the corpus in the gate, and the first of each
  // release and form the dozen miss; each one in a long run.
  for (const auto& path :
       lumetraSweepSample(files, 12, [](const std::filesystem::path& file) { return lumetraDrawingKind(file.string()); }))
  {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(dwgReadFile(path.string(), bytes)) << path;
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStaticRxObject<HeaderListener> listener;
    listener.db = db.get();
    db->addReactor(&listener);
    const std::vector<std::string> dimsBefore = dimensionValues(db.get());
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    // Damaged drawings of the corpus fail cleanly; what they changed before still counts.
    if (dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }) == 0)
      ++loaded;
    db->removeReactor(&listener);

    EXPECT_EQ(orderProblems(listener.events), std::vector<std::string>()) << path;
    EXPECT_EQ(listener.unchanged, std::vector<std::string>()) << path;
    // A dimension variable the load changed was heard changing, but for what an
    // older release lacks: that is stored as the file's own values are, unannounced.
    const std::vector<std::string> dimsAfter = dimensionValues(db.get());
    const int version = db->loadedFileVersion();
    auto filledForOlderRelease = [&](const std::string& name) {
      return (version < QeDbVersion::kAC1012 && (name == "DIMDEC" || name == "DIMTDEC")) ||
             (version < QeDbVersion::kAC1015 && name == "DIMTMOVE");
    };
    for (int i = 0; i < QeDimVar::kCount; ++i)
    {
      const std::string name = text(QeString(QeDimVar::table()[i].name));
      if (dimsBefore[i] != dimsAfter[i] && !filledForOlderRelease(name)) {
        EXPECT_NE(std::find(listener.events.begin(), listener.events.end(), "changed-own:" + name), listener.events.end())
            << path << " " << name << " " << dimsBefore[i] << " -> " << dimsAfter[i];
      }
    }
    // Every file sets some of its header through the setters.
    const auto heard = std::count_if(listener.events.begin(), listener.events.end(),
                                     [](const std::string& e) { return e.rfind("changed-own:", 0) == 0; });
    EXPECT_GT(heard, 5) << path;
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
