// Multileaders whose text runs downwards in a TrueType face: the text is
// laid out downwards, each line running across (the face has no vertical
// forms) with the lines standing side by side, and the landing the layout
// update gives stays within a text height of the stored one.

#include <gtest/gtest.h>

#include "DwgLoadSupport.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/text/QeDbMText.h"

TEST_F(DwgLoadTest, TrueTypeTextLaidDownwardsKeepsItsLanding) {
  QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_AC1027.dwg");
  if (!db) GTEST_SKIP() << "corpus missing";
  int downwards = 0;
  for (const QeDbObjectPtr& object : dwgObjectsOfClasses(db.get(), {"AcDbMLeader"})) {
    auto* mleader = dynamic_cast<QeDbMLeader*>(object.get());
    ASSERT_TRUE(mleader);
    const QeDbMLeaderAnnotContextImpl& stored = QeDbMLeaderImpl::currentContext(mleader);
    if (stored.contentKind != 2) continue;
    QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(mleader->mleaderImpl(), stored);
    if (text->flowDirection() != 3) continue;
    ++downwards;
    SCOPED_TRACE(text->contents().toUtf8());
    // "MULTILEADER", "TEST" and "123" side by side: wider than the longest
    // line alone, about a text height high.
    const double h = text->textHeight();
    EXPECT_GT(text->measuredWidth(), 10.0 * h);
    EXPECT_LT(text->measuredHeight(), 1.5 * h);
    QeDbMLeaderAnnotContextImpl copy = stored;
    mleader->mleaderImpl()->recomputeLayout(copy);
    ASSERT_EQ(copy.leaders.size(), stored.leaders.size());
    for (std::size_t i = 0; i < copy.leaders.size(); ++i)
      EXPECT_LT(copy.leaders[i].connectionPoint.distanceTo(stored.leaders[i].connectionPoint), stored.textHeight);
  }
  EXPECT_EQ(downwards, 3);
}
