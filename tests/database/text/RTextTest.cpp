#include "tests/database/text/MTextTestSupport.h"

#include "database/core/QeDbFieldWalk.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbRText.h"
#include "tests/app/TestFiles.h"

#include <fstream>
#include <map>
#include <string>

namespace
{
class RTextTest : public MTextTest
{
protected:
  QeDbRTextPtr add(std::uint16_t flags, const QeString& contents)
  {
    QeDbRTextPtr r = QeDbRText::createObject();
    EXPECT_TRUE(r);
    db->addObject(r.get());
    r->setFlags(flags);
    r->setContents(contents);
    r->setHeight(2.0);
    return r;
  }

  static std::string shown(const QeDbRText* r)
  {
    std::string s;
    for (const MTextFragment& f : r->fragments())
      s += f.text.toUtf8() + (f.lineBreak ? "|" : "");
    return s;
  }
};
} // namespace

TEST_F(RTextTest, NewTextHasItsDefaults)
{
  QeDbRTextPtr r = QeDbRText::createObject();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->height(), 0.2);
  EXPECT_TRUE(r->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(r->flags(), 0);
  EXPECT_TRUE(r->contents().isEmpty());
  EXPECT_EQ(std::string(QeString(QeDbRText::desc()->dxfClassName()).toUtf8()), "RTEXT");
}

TEST_F(RTextTest, ExpressionIsEvaluatedAndLaidOut)
{
  QeDbRTextPtr r = add(QeDbRTextImpl::kExpression, QeString(u"$(+,1,2)"));
  EXPECT_EQ(r->displayedText(), QeString(u"3"));
  EXPECT_EQ(shown(r.get()), "3");
  EXPECT_GT(r->laidOutWidth(), 0.0);
  EXPECT_NEAR(r->laidOutHeight(), 2.0, 1e-9);
  // The position is the top-left corner.
  const MTextFragmentArray f = r->fragments();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NEAR(f[0].location.y, -2.0, 1e-9);
  // A change lays the text out again.
  r->setContents(QeString(u"$(*,6,7)"));
  EXPECT_EQ(shown(r.get()), "42");
}

namespace
{
// Finds the files it was given, by the name the drawing uses.
class RTextHost : public LayoutsHost
{
public:
  QeString locateFile(const QeString& name, QeDbDatabase*, QeFindFileHint) override
  {
    const auto found = files.find(name.toUtf8());
    return found == files.end() ? QeString() : QeString::fromUtf8(found->second);
  }
  std::map<std::string, std::string> files;
};
} // namespace

// The file is the one the host finds for the name; a name the host does
// not find is not opened, though a file of that name may be there.
TEST_F(RTextTest, FileContentsAreShownAndBadFilesSaySo)
{
  ScratchDir dir;
  const std::string path = dir / "note.txt";
  std::ofstream(path) << "AB\\PCD";
  QeStaticRxObject<RTextHost> host;
  host.files = {{"note.txt", path}, {"big.txt", dir / "big.txt"}, {"missing.txt", dir / "missing.txt"},
                {"folder", dir.Path()}};
  db->setAppServices(&host);
  // Without interpreted codes "\P" is shown as written.
  QeDbRTextPtr r = add(0, QeString(u"note.txt"));
  EXPECT_EQ(r->displayedText(), QeString(u"AB\\PCD"));
  EXPECT_EQ(shown(r.get()), "AB\\PCD");
  r->setFlags(QeDbRTextImpl::kInterpretCodes);
  EXPECT_EQ(shown(r.get()), "AB|CD");

  std::ofstream(dir / "big.txt") << std::string(64 * 1024 + 1, 'x');
  for (const std::string& bad : {std::string("big.txt"), std::string("missing.txt"), std::string("folder"), path})
  {
    SCOPED_TRACE(bad);
    r->setContents(QeString::fromUtf8(bad));
    EXPECT_EQ(r->displayedText(), QeString(u"RTEXT: file open error"));
    EXPECT_FALSE(r->fragments().empty());
  }
  db->setAppServices(nullptr);
}

// Graphics a file kept show the text as it was: a change drops them, a
// load (the text read as it is) keeps them.
TEST_F(RTextTest, AChangeDropsTheGraphicsAFileKept)
{
  for (const bool loading : {false, true})
  {
    SCOPED_TRACE(loading);
    QeDbRTextPtr r = add(QeDbRTextImpl::kExpression, QeString(u"A"));
    r->entityImpl()->resizeGraphicsData(4);
    db->setBeingLoaded(loading);
    r->setContents(QeString(u"B"));
    r->closeObject();
    db->setBeingLoaded(false);
    std::size_t size = 0;
    r->entityImpl()->graphicsBytes(&size);
    EXPECT_EQ(size, loading ? 4u : 0u);
  }
}

TEST_F(RTextTest, ZeroNormalIsRefusedWhenLaidOut)
{
  QeDbRTextPtr r = add(QeDbRTextImpl::kExpression, QeString(u"A"));
  EXPECT_EQ(errorOf([&] { r->setNormal(QeGeVector3d()); }), eQeInvalidInput);
}

// Reactive text keeps the layout block's flow direction, which runs
// across: a text style marked vertical does not turn it downwards.
TEST_F(RTextTest, VerticalTextStyleStillRunsAcross)
{
  QeSmartPtr<QeDbTextStyleTableRecord> upright = addStyle(u"Upright");
  auto* record = dynamic_cast<QeDbTextStyleRecord*>(upright.get());
  ASSERT_TRUE(record);
  record->setVertical(true);
  QeDbRTextPtr across = add(QeDbRTextImpl::kExpression, QeString(u"ABC"));
  across->setTextStyle(standard);
  const double width = across->laidOutWidth();
  ASSERT_GT(width, 2.0);
  for (const QeDbObjectId& style : {standard, upright->objectId()})
  {
    QeDbRTextPtr r = add(QeDbRTextImpl::kExpression, QeString(u"ABC"));
    r->setTextStyle(style);
    EXPECT_NEAR(r->laidOutWidth(), width, 1e-9);
    EXPECT_NEAR(r->laidOutHeight(), 2.0, 1e-9);
    for (const MTextFragment& f : r->fragments())
      EXPECT_FALSE(f.style.flag(QeMTextStyleState::kVertical));
  }
}

TEST_F(RTextTest, FilingKeepsEveryField)
{
  QeDbRTextPtr r = add(QeDbRTextImpl::kExpression | QeDbRTextImpl::kInterpretCodes,
                       QeString(std::u16string(600, u'x')));
  r->setPosition(QeGePoint3d(1, 2, 3));
  r->setRotation(0.5);
  r->setTextStyle(notes);

  MTextDwgFiler dwg;
  dwg.db = db.get();
  qedbFieldsWriteDwg(QeDbRText::dwgFieldList(), r.get(), &dwg);
  QeDbRTextPtr back = QeDbRText::createObject();
  db->addObject(back.get());
  dwg.rewind();
  qedbFieldsReadDwg(QeDbRText::dwgFieldList(), back.get(), &dwg);
  EXPECT_EQ(dwg.bytesRemaining(), 0);

  TablesDxfFiler dxf;
  dxf.db = db.get();
  qedbFieldsWriteDxf(QeDbRText::dxfFieldList(), r.get(), &dxf);
  // 600 characters go as two pieces and the rest.
  int pieces = 0, last = 0;
  for (const auto& g : dxf.groups)
  {
    pieces += g.code == 3 ? 1 : 0;
    last += g.code == 1 ? 1 : 0;
  }
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(last, 1);
  QeDbRTextPtr fromDxf = QeDbRText::createObject();
  db->addObject(fromDxf.get());
  dxf.pos = 0;
  qedbFieldsReadDxf(QeDbRText::dxfFieldList(), fromDxf.get(), &dxf);

  for (QeDbRText* b : {back.get(), fromDxf.get()})
  {
    EXPECT_EQ(b->contents(), r->contents());
    EXPECT_TRUE(b->position().isEqualTo(QeGePoint3d(1, 2, 3)));
    EXPECT_NEAR(b->rotation(), 0.5, 1e-12);
    EXPECT_EQ(b->height(), 2.0);
    EXPECT_EQ(b->flags(), 3);
    EXPECT_EQ(b->textStyle(), notes);
  }
}

// Releases that know neither reactive text (14 and older) nor multiline text
// (12 and older): saving for them puts a block reference to an anonymous
// block of the drawn pieces in the entity's place; later releases keep it.
TEST_F(RTextTest, SavedForAReleaseWithoutTheClassItBecomesABlock)
{
  qedbBlocksInitClasses();
  qedbBlockReferenceInitClasses();
  ScratchDir dir;
  const std::string path = dir / "note.txt";
  std::ofstream(path) << "AB";
  struct Case
  {
    bool reactive;
    int version;
    bool replaced;
  } cases[] = {{true, 21, true}, {true, 23, false}, {false, 16, true}, {false, 21, false}};
  int n = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.reactive ? "RTEXT " : "MTEXT ") + std::to_string(c.version));
    QeSmartPtr<QeDbBlockTableRecord> owner = QeDbBlockTableRecord::createObject();
    owner->setName(QeString::fromUtf8("Owner" + std::to_string(++n)));
    blocks->add(owner.get());
    QeDbEntityPtr entity;
    if (c.reactive)
    {
      QeDbRTextPtr r = QeDbRText::createObject();
      r->setContents(QeString::fromUtf8(path));
      r->setHeight(2.0);
      entity = r;
    }
    else
    {
      QeDbMTextPtr m = QeDbMText::createObject();
      m->setContents(QeString(u"AB"));
      m->setTextHeight(2.0);
      entity = m;
    }
    const QeDbObjectId id = qedbblock::appendEntity(owner.get(), entity.get());
    ASSERT_FALSE(id.isNull());
    entity->impl()->saveRoundTripData(entity.get(), 0, c.version);
    entity.release();
    // One drawn piece takes the id itself; more go into an anonymous block.
    QeDbObjectPtr now = id.openObjectOrThrow(QeDb::kForRead);
    const bool same = c.reactive ? dynamic_cast<QeDbRText*>(now.get()) != nullptr
                                 : dynamic_cast<QeDbMText*>(now.get()) != nullptr;
    EXPECT_EQ(!same, c.replaced);
    EXPECT_TRUE(dynamic_cast<QeDbEntity*>(now.get()));
    if (auto* reference = dynamic_cast<QeDbBlockReference*>(now.get()))
    {
      QeDbObjectPtr record = reference->blockTableRecordId().openObjectOrThrow(QeDb::kForRead);
      auto* block = dynamic_cast<QeDbBlockTableRecord*>(record.get());
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(qedbblock::isAnonymous(block));
    }
  }
}
