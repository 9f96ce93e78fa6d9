// External references: drawings written into a scratch folder, attached
// through their blocks, bound into the host and unloaded again.

#include <algorithm>
#include <set>

#include "database/core/QeDbDatabase.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbXrefOperations.h"
#include "host/ExHostAppServices.h"
#include "host_test_support.h"

inline void PrintTo(const QeString& text, std::ostream* os)
{
  *os << '"' << text.toUtf8() << '"';
}

namespace
{

struct XrefBlock
{
  std::string name;
  std::string path;
  bool placed = true;
};

// A release-12 drawing: layer "0" and one named layer with a dashed
// linetype, a line on that layer and the given external references.
std::string drawing(const std::string& layer, const std::vector<XrefBlock>& xrefs)
{
  std::string text =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n"
    "0\nTABLE\n2\nLTYPE\n70\n2\n"
    "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n0\n40\n0.0\n"
    "0\nLTYPE\n2\nDASHED\n70\n0\n3\n__ __\n72\n65\n73\n2\n40\n0.75\n49\n0.5\n49\n-0.25\n"
    "0\nENDTAB\n"
    "0\nTABLE\n2\nLAYER\n70\n2\n"
    "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\n" + layer + "\n70\n0\n62\n1\n6\nDASHED\n"
    "0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nBLOCKS\n";
  for (const XrefBlock& xref : xrefs)
    text += "0\nBLOCK\n8\n0\n2\n" + xref.name + "\n70\n4\n10\n0.0\n20\n0.0\n30\n0.0\n3\n" + xref.name + "\n1\n" +
            xref.path + "\n0\nENDBLK\n8\n0\n";
  text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
          "0\nLINE\n8\n" + layer + "\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n31\n0.0\n";
  for (const XrefBlock& xref : xrefs)
    if (xref.placed)
      text += "0\nINSERT\n8\n0\n2\n" + xref.name + "\n10\n0.0\n20\n0.0\n30\n0.0\n";
  text += "0\nENDSEC\n0\nEOF\n";
  return text;
}

class XrefTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    testServices().setWarningSink([this](QeResult, const QeString& text) { warnings.push_back(text.toUtf8()); });
  }
  void TearDown() override { testServices().setWarningSink(nullptr); }

  QeDbDatabasePtr open(const std::string& name)
  {
    return QeDbDatabasePtr(testServices().openDrawingFile(QeString::fromUtf8(folder.file(name))), kQeAdoptRef);
  }
  static QeSmartPtr<QeDbBlockTableRecord> block(QeDbDatabase* db, const char16_t* name,
                                                int mode = QeDb::kForWrite)
  {
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId id = QeDbSymbolTable::cast(table.get())->getIdAt(QeString(name));
    QeDbObjectPtr object;
    if (id.isNull() || id.openObject(object, mode) != 0)
      return QeSmartPtr<QeDbBlockTableRecord>();
    return QeDbBlockTableRecord::cast(object.get());
  }
  // The names of the live records of a table.
  static std::set<std::string> names(const QeDbObjectId& tableId)
  {
    std::set<std::string> out;
    QeDbObjectPtr object = tableId.openObjectOrThrow(QeDb::kForRead);
    QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get()); !it->done(); it->step())
      out.insert(it->getRecord()->getName().toUtf8());
    return out;
  }
  static std::set<std::string> everyName(QeDbDatabase* db)
  {
    std::set<std::string> out;
    for (const QeDbObjectId& table : {db->layerTableId(), db->linetypeTableId(), db->blockTableId()})
      for (const std::string& name : names(table))
        out.insert(name);
    return out;
  }

  TempFolder folder;
  std::vector<std::string> warnings;
};

} // namespace

// The part's layers and what they use come into the host as records of the
// part; the part's own ids lead to them; its nested reference becomes a
// host block with a path relative to the host; unloading takes it all away.
TEST_F(XrefTest, ResolvingBindsThePartAndUnloadingGivesItBack)
{
  std::filesystem::create_directories(folder.path() / "sub");
  folder.write("host.dxf", drawing("Walls", {{"part", "part.dxf"}}));
  folder.write("part.dxf", drawing("Layer1", {{"inner", "sub\\inner.dxf"}}));
  folder.write("sub/inner.dxf", drawing("InnerLayer", {}));
  QeDbDatabasePtr host = open("host.dxf");
  ASSERT_TRUE(host);
  host->setVISRETAIN(false);
  const std::set<std::string> before = everyName(host.get());

  QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
  ASSERT_TRUE(part);
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  EXPECT_EQ(host->numActiveTransactions(), 0);
  QeDbDatabase* loaded = qedbblock::xrefDatabase(part.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(qedbblock::xrefStatus(part.get()), 1);
  const std::set<std::string> layers = names(host->layerTableId());
  EXPECT_TRUE(layers.count("part|Layer1"));
  EXPECT_FALSE(layers.count("part|0"));
  EXPECT_TRUE(names(host->linetypeTableId()).count("part|DASHED"));
  EXPECT_TRUE(warnings.empty());

  // The part's own layer ids open the host's records of them.
  {
    std::set<std::string> seen;
    QeDbObjectPtr table = loaded->layerTableId().openObjectOrThrow(QeDb::kForRead);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(QeDbSymbolTable::cast(table.get()).get());
         !it->done(); it->step())
    {
      QeDbObjectPtr layer = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
      EXPECT_EQ(layer->database(), host.get());
      seen.insert(QeDbSymbolTableRecord::cast(layer.get())->getName().toUtf8());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"0", "part|Layer1"}));
  }

  QeSmartPtr<QeDbBlockTableRecord> inner = block(host.get(), u"inner");
  ASSERT_TRUE(inner);
  EXPECT_TRUE(qedbblock::isExternalReference(inner.get()));
  EXPECT_EQ(qedbblock::xrefPath(inner.get()), QeString(u"sub/inner.dxf"));
  EXPECT_EQ(qedbblock::nestedReferenceIds(part.get()), std::vector<QeDbObjectId>{inner->objectId()});
  inner.release();

  ASSERT_EQ(qedbUnloadXrefBlock(part.get()), 0);
  EXPECT_EQ(qedbblock::xrefDatabase(part.get()), nullptr);
  EXPECT_EQ(qedbblock::xrefStatus(part.get()), 2);
  EXPECT_EQ(everyName(host.get()), before);
  // Loading again after the unload brings the part back.
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  EXPECT_TRUE(names(host->layerTableId()).count("part|Layer1"));
}

// A drawing found along the attach path is not loaded again: the nested
// reference that would close the circle is broken with one warning, both
// when it points back at the host and when two references of the host
// point at each other.
TEST_F(XrefTest, CircularReferencesAreBrokenOnce)
{
  folder.write("a.dxf", drawing("LA", {{"b", "b.dxf"}}));
  folder.write("b.dxf", drawing("LB", {{"a", "a.dxf"}}));
  {
    QeDbDatabasePtr host = open("a.dxf");
    ASSERT_TRUE(host);
    QeSmartPtr<QeDbBlockTableRecord> b = block(host.get(), u"b");
    ASSERT_EQ(qedbResolveXrefBlock(b.get()), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Breaking circular reference from \"current drawing\" to \"a\"");
    EXPECT_FALSE(block(host.get(), u"a"));
    EXPECT_TRUE(qedbblock::nestedReferenceIds(b.get()).empty());
  }
  warnings.clear();
  folder.write("h.dxf", drawing("LH", {{"a", "a.dxf"}, {"b", "b.dxf"}}));
  QeDbDatabasePtr host = open("h.dxf");
  ASSERT_TRUE(host);
  QeSmartPtr<QeDbBlockTableRecord> a = block(host.get(), u"a");
  QeSmartPtr<QeDbBlockTableRecord> b = block(host.get(), u"b");
  ASSERT_EQ(qedbResolveXrefBlock(a.get()), 0);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(qedbResolveXrefBlock(b.get()), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Breaking circular reference from \"b\" to \"a\"");
  EXPECT_EQ(qedbblock::nestedReferenceIds(a.get()), std::vector<QeDbObjectId>{b->objectId()});
  EXPECT_TRUE(qedbblock::nestedReferenceIds(b.get()).empty());
}

// A missing drawing and a damaged one fail that block only, with its state
// saying why, and leave the host as it was.
TEST_F(XrefTest, ADrawingThatCannotBeLoadedFailsItsBlockOnly)
{
  folder.write("host.dxf", drawing("Walls", {{"gone", "gone.dxf"}, {"broken", "broken.dxf"}}));
  folder.write("broken.dxf", "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\nnot a number\n");
  QeDbDatabasePtr host = open("host.dxf");
  ASSERT_TRUE(host);
  const std::set<std::string> before = everyName(host.get());
  QeSmartPtr<QeDbBlockTableRecord> gone = block(host.get(), u"gone");
  EXPECT_EQ(qedbResolveXrefBlock(gone.get()), eQeFileNotFound);
  EXPECT_EQ(qedbblock::xrefStatus(gone.get()), 4);
  QeSmartPtr<QeDbBlockTableRecord> broken = block(host.get(), u"broken");
  EXPECT_NE(qedbResolveXrefBlock(broken.get()), 0);
  EXPECT_EQ(qedbblock::xrefDatabase(broken.get()), nullptr);
  EXPECT_EQ(host->numActiveTransactions(), 0);
  EXPECT_EQ(everyName(host.get()), before);
}

// Relative paths with either separator are looked for beside the host
// drawing and stay relative to it.
TEST_F(XrefTest, DrawingsAreLocatedBesideTheHost)
{
  std::filesystem::create_directories(folder.path() / "sub");
  folder.write("host.dxf", drawing("Walls", {}));
  folder.write("sub/inner.dxf", drawing("InnerLayer", {}));
  QeDbDatabasePtr host = open("host.dxf");
  ASSERT_TRUE(host);
  const std::string expected = folder.file("sub/inner.dxf");
  for (const char16_t* given : {u"sub/inner.dxf", u"sub\\inner.dxf", u"./sub/inner.dxf", u"sub/../sub/inner.dxf"})
  {
    QeString path(given);
    const QeString found = qedbLocateXrefDrawing(path, host.get(), host.get());
    EXPECT_EQ(std::filesystem::weakly_canonical(found.toUtf8()), std::filesystem::weakly_canonical(expected))
      << QeString(given).toUtf8();
    EXPECT_EQ(path, QeString(u"sub/inner.dxf")) << QeString(given).toUtf8();
  }
  QeString missing(u"nowhere/none.dxf");
  EXPECT_TRUE(qedbLocateXrefDrawing(missing, host.get(), host.get()).isEmpty());
}
