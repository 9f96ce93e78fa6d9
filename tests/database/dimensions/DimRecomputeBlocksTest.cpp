// Dimension blocks rebuilt in a new drawing: one table of linear layouts
// (default text, text moved with each DIMTMOVE, a jog, a second text line,
// ticks, suppressed extension lines, text and arrows outside) held to the
// same invariants, the radial, diametric and jogged radial blocks, and the
// measurement and definition-point rules of the linear types; blocks per
// annotation scale, inspection ordinates, text fields and older saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DimRecomputeSupport.h"
#include "database/dimensions/recompute/QeDimRecomputor.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbArrowheads.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/core/QeDbXrecord.h"
#include "database/layouts/QeDbScale.h"
#include "database/layouts/QeDbViewport.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/core/QeResBuf.h"
#include "DimScaleSupport.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "tests/GiModuleHold.h"

namespace {

using namespace dimtest;

// The jog record as files hold it: the flags (bit 0: shown), then the point.
void setJog(QeDbDimension* d, const QeGePoint3d& at, bool shown = true) {
  QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMJAG_POSITION"));
  QeResBufPtr flagsMarker = QeResBuf::newInt16(1070, 387);
  QeResBufPtr flags = QeResBuf::newInt16(1070, shown ? 1 : 0);
  QeResBufPtr marker = QeResBuf::newInt16(1070, 389);
  QeResBufPtr point = QeResBuf::newWithRestype(1010);
  point->setPoint3d(at);
  head->setNext(flagsMarker.get());
  flagsMarker->setNext(flags.get());
  flags->setNext(marker.get());
  marker->setNext(point.get());
  d->setExtendedData(head.get());
}

struct LayoutCase {
  const char* name;
  std::function<void(QeDbRotatedDimension*)> setup;
  const char* kinds;  // the block's entity kinds in order
};

TEST_F(DimRecomputeBlocks, EveryLayoutKeepsItsArrowheadsTextGapJogAndDefinitionPoints) {
  // Standard style of a new imperial drawing: DIMASZ 0.18, DIMGAP 0.09,
  // DIMTAD 0, DIMTMOVE 0, DIMATFIT 3.
  auto moved = [](int mode, const QeGePoint3d& at) {
    return [=](QeDbRotatedDimension* d) {
      d->setDimtmove(static_cast<std::int16_t>(mode));
      d->setTextPosition(at);
      d->useSetTextPosition();
    };
  };
  const LayoutCase cases[] = {
      {"default", [](QeDbRotatedDimension*) {},
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"text dragged past line 2 (DIMTMOVE 0)", moved(0, QeGePoint3d(14.0, 5.0, 0.0)),
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"text with a leader (DIMTMOVE 1)", moved(1, QeGePoint3d(6.0, 6.0, 0.0)),
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"text moved freely (DIMTMOVE 2)", moved(2, QeGePoint3d(5.0, 8.0, 0.0)),
       "AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"jog", [](QeDbRotatedDimension* d) { setJog(d, QeGePoint3d(2.5, 1.0, 0.0)); },
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText "
       "AcDbPoint AcDbPoint AcDbPoint "},
      {"jog recorded but not shown", [](QeDbRotatedDimension* d) { setJog(d, QeGePoint3d(2.5, 1.0, 0.0), false); },
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"second text line", [](QeDbRotatedDimension* d) { d->setDimensionText(QeString(u"<>\\X  below")); },
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"ticks", [](QeDbRotatedDimension* d) { d->setDimtsz(0.1); },
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"no extension lines",
       [](QeDbRotatedDimension* d) {
         d->setDimse1(true);
         d->setDimse2(true);
       },
       "AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
      {"text and arrows outside", [](QeDbRotatedDimension* d) { d->setXLine2Point(QeGePoint3d(0.5, 0.0, 0.0)); },
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint "},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated();
    c.setup(d);
    const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(d);
    ASSERT_TRUE(pe);
    ASSERT_EQ(pe->recomputeDimBlock(d, nullptr), 0);
    std::vector<QeDbObjectPtr> block = blockEntities(d->dimBlockId());
    EXPECT_EQ(kinds(block), c.kinds);
    ASSERT_GE(block.size(), 3u);

    // Definition points come last, on "Defpoints": the two extension-line
    // points and the dimension-line point.
    const QeDbObjectId defpoints = db->defpointsLayerId(false);
    for (std::size_t i = block.size() - 3; i < block.size(); ++i) {
      auto* point = dynamic_cast<QeDbPoint*>(block[i].get());
      ASSERT_TRUE(point);
      EXPECT_EQ(point->layerId(), defpoints);
    }
    EXPECT_TRUE(static_cast<QeDbPoint*>(block[block.size() - 3].get())->position().isEqualTo(d->xLine1Point()));
    EXPECT_TRUE(static_cast<QeDbPoint*>(block[block.size() - 2].get())->position().isEqualTo(d->xLine2Point()));

    // Arrowheads (and ticks) at the dimension line's ends: on the dimension
    // line through the written-back point, one on each extension line.
    const QeGePoint3d onLine = d->dimLinePoint();
    const QeGeVector3d x(1.0, 0.0, 0.0), y(0.0, 1.0, 0.0);
    std::vector<QeGePoint3d> tips;
    for (const QeDbObjectPtr& e : block) {
      if (auto* solid = dynamic_cast<QeDbSolid*>(e.get())) tips.push_back(solid->getPointAt(2));
      if (auto* line = dynamic_cast<QeDbLine*>(e.get())) {
        const QeGeVector3d v = line->endPoint() - line->startPoint();
        if (std::fabs(std::fabs(v.x) - std::fabs(v.y)) < 1e-9 && v.length() > 1e-9)
          tips.push_back(line->startPoint() + v / 2.0);
      }
    }
    ASSERT_EQ(tips.size(), 2u);
    for (const QeGePoint3d& tip : tips) EXPECT_NEAR(distanceToLine(tip, onLine, x), 0.0, 1e-9);
    EXPECT_NEAR(distanceToLine(tips[0], d->xLine1Point(), y), 0.0, 1e-9);
    EXPECT_NEAR(distanceToLine(tips[1], d->xLine2Point(), y), 0.0, 1e-9);

    // No line comes nearer a text than the gap.
    std::vector<QeDbMText*> texts;
    for (const QeDbObjectPtr& e : block)
      if (auto* text = dynamic_cast<QeDbMText*>(e.get())) texts.push_back(text);
    ASSERT_FALSE(texts.empty());
    for (const QeDbObjectPtr& e : block)
      if (auto* line = dynamic_cast<QeDbLine*>(e.get())) {
        for (QeDbMText* text : texts)
          EXPECT_GE(segmentToText(line->startPoint(), line->endPoint(), text), 0.09 - 1e-6)
              << line->startPoint().x << "," << line->startPoint().y << " " << line->endPoint().x << ","
              << line->endPoint().y;
      }

    // A jog stands between the extension lines.
    if (std::string(c.name) == "jog") {
      int zigzag = 0;
      for (const QeDbObjectPtr& e : block)
        if (auto* line = dynamic_cast<QeDbLine*>(e.get()))
          if (std::fabs(line->startPoint().y - 3.0) > 1e-9 || std::fabs(line->endPoint().y - 3.0) > 1e-9) {
            if (std::fabs(line->startPoint().x - line->endPoint().x) < 1e-9) continue;  // extension lines
            ++zigzag;
            for (const QeGePoint3d& p : {line->startPoint(), line->endPoint()}) {
              EXPECT_GT(p.x, 0.0);
              EXPECT_LT(p.x, 10.0);
            }
          }
      EXPECT_EQ(zigzag, 3);
    }
  }
}

// Text at its default place on a horizontal dimension (extension lines at
// x 0 and 10, dimension line at y 3): DIMTVP and DIMTAD lift it off the
// line, which then stays whole; DIMJUST puts it beside or over an
// extension line.
struct PlacedTextCase {
  const char* name;
  std::function<void(QeDbRotatedDimension*)> setup;
  std::size_t lines;  // extension lines and dimension-line pieces
  std::function<void(const QeGePoint3d&, const QeGeVector3d&)> check;
};

TEST_F(DimRecomputeBlocks, TheTextSitsWhereDimtadDimtvpAndDimjustPutIt) {
  const PlacedTextCase cases[] = {
      {"centred and cut out of the line", [](QeDbRotatedDimension*) {}, 4,
       [](const QeGePoint3d& at, const QeGeVector3d&) {
         EXPECT_NEAR(at.x, 5.0, 1e-9);
         EXPECT_NEAR(at.y, 3.0, 1e-9);
       }},
      {"DIMTVP 0.8 lifts it clear", [](QeDbRotatedDimension* d) { d->setDimtvp(0.8); }, 3,
       [](const QeGePoint3d& at, const QeGeVector3d&) {
         EXPECT_NEAR(at.x, 5.0, 1e-9);
         EXPECT_GT(at.y, 3.1);
       }},
      // Lowered by less than the box's half height with its gaps: still cut.
      {"DIMTVP -0.8 lowers it", [](QeDbRotatedDimension* d) { d->setDimtvp(-0.8); }, 4,
       [](const QeGePoint3d& at, const QeGeVector3d&) { EXPECT_LT(at.y, 2.9); }},
      {"DIMTAD 1 above", [](QeDbRotatedDimension* d) { d->setDimtad(1); }, 3,
       [](const QeGePoint3d& at, const QeGeVector3d&) { EXPECT_GT(at.y, 3.09); }},
      {"DIMTAD 4 below", [](QeDbRotatedDimension* d) { d->setDimtad(4); }, 3,
       [](const QeGePoint3d& at, const QeGeVector3d&) { EXPECT_LT(at.y, 2.91); }},
      {"DIMJUST 1 beside extension line 1", [](QeDbRotatedDimension* d) { d->setDimjust(1); }, 4,
       [](const QeGePoint3d& at, const QeGeVector3d&) {
         EXPECT_LT(at.x, 2.5);
         EXPECT_GT(at.x, 0.27);  // an arrowhead and a gap from the line's start
         EXPECT_NEAR(at.y, 3.0, 1e-9);
       }},
      {"DIMJUST 2 beside extension line 2", [](QeDbRotatedDimension* d) { d->setDimjust(2); }, 4,
       [](const QeGePoint3d& at, const QeGeVector3d&) {
         EXPECT_GT(at.x, 7.5);
         EXPECT_LT(at.x, 10.0 - 0.27);
       }},
      {"DIMJUST 3 over extension line 1", [](QeDbRotatedDimension* d) { d->setDimjust(3); }, 3,
       [](const QeGePoint3d& at, const QeGeVector3d& direction) {
         EXPECT_NEAR(at.x, 0.0, 1e-9);
         EXPECT_GT(at.y, 3.0 + 0.18);  // DIMEXE and half the text beyond the line
         EXPECT_TRUE(direction.isParallelTo(QeGeVector3d(0.0, 1.0, 0.0)));
       }},
  };
  for (const PlacedTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated();
    c.setup(d);
    ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
    std::size_t lines = 0;
    const QeDbMText* text = nullptr;
    const std::vector<QeDbObjectPtr> block = blockEntities(d->dimBlockId());
    for (const QeDbObjectPtr& e : block) {
      if (dynamic_cast<QeDbLine*>(e.get())) ++lines;
      if (auto* t = dynamic_cast<QeDbMText*>(e.get())) text = t;
    }
    EXPECT_EQ(lines, c.lines);
    ASSERT_TRUE(text);
    c.check(text->location(), text->direction());
  }
}

TEST_F(DimRecomputeBlocks, TheMovedTextKeepsOrMovesTheDimensionAsItsModeSays) {
  // DIMTMOVE 0: the dimension line follows the text.
  QeDbRotatedDimension* withLine = rotated();
  withLine->setTextPosition(QeGePoint3d(5.0, 6.0, 0.0));
  withLine->useSetTextPosition();
  ASSERT_EQ(qedimRecomputePE(withLine)->recomputeDimBlock(withLine, nullptr), 0);
  EXPECT_NEAR(withLine->dimLinePoint().y, 6.0, 1e-9);
  EXPECT_NEAR(withLine->textPosition().y, 6.0, 1e-9);
  // DIMTMOVE 2: the text stays where it was put and the line where it was.
  QeDbRotatedDimension* free = rotated();
  free->setDimtmove(2);
  free->setTextPosition(QeGePoint3d(5.0, 6.0, 0.0));
  free->useSetTextPosition();
  ASSERT_EQ(qedimRecomputePE(free)->recomputeDimBlock(free, nullptr), 0);
  EXPECT_NEAR(free->dimLinePoint().y, 3.0, 1e-9);
  EXPECT_TRUE(free->textPosition().isEqualTo(QeGePoint3d(5.0, 6.0, 0.0)));
}

TEST_F(DimRecomputeBlocks, RecomputingTwiceGivesTheSameBlockAndHandles) {
  QeDbRotatedDimension* d = rotated();
  const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(d);
  ASSERT_EQ(pe->recomputeDimBlock(d, nullptr), 0);
  const QeDbObjectId blockId = d->dimBlockId();
  std::vector<QeDbObjectId> ids;
  std::vector<QeGePoint3d> points;
  auto take = [&](std::vector<QeDbObjectId>& outIds, std::vector<QeGePoint3d>& outPoints) {
    for (const QeDbObjectPtr& e : blockEntities(blockId)) {
      outIds.push_back(e->objectId());
      if (auto* line = dynamic_cast<QeDbLine*>(e.get())) outPoints.push_back(line->endPoint());
      if (auto* text = dynamic_cast<QeDbMText*>(e.get())) outPoints.push_back(text->location());
    }
  };
  take(ids, points);
  ASSERT_EQ(pe->recomputeDimBlock(d, nullptr), 0);
  EXPECT_EQ(d->dimBlockId(), blockId);
  std::vector<QeDbObjectId> again;
  std::vector<QeGePoint3d> againPoints;
  take(again, againPoints);
  EXPECT_EQ(again, ids);
  ASSERT_EQ(againPoints.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_TRUE(againPoints[i].isEqualTo(points[i]));
}

// Read from a file, a dimension that came without a block gets one built;
// one the file gave a block keeps it as it is. Either block is marked
// referenced, so a purge of the load keeps it.
TEST_F(DimRecomputeBlocks, ALoadBuildsOnlyAMissingBlock) {
  QeDbRotatedDimension* bare = rotated();
  QeDbRotatedDimension* filed = rotated();
  ASSERT_EQ(qedimRecomputePE(filed)->recomputeDimBlock(filed, nullptr), 0);
  const QeDbObjectId filedBlock = filed->dimBlockId();
  const std::size_t filedEntities = blockEntities(filedBlock).size();
  filed->setXLine2Point(QeGePoint3d(20.0, 0.0, 0.0));
  ASSERT_TRUE(bare->dimBlockId().isNull());
  for (QeDbDimension* d : {static_cast<QeDbDimension*>(bare), static_cast<QeDbDimension*>(filed)})
    d->impl()->restoreRoundTripData(d, 0, QeDbVersion::kAC1015);
  ASSERT_FALSE(bare->dimBlockId().isNull());
  EXPECT_FALSE(blockEntities(bare->dimBlockId()).empty());
  EXPECT_EQ(filed->dimBlockId(), filedBlock);
  EXPECT_DOUBLE_EQ(filed->measurement(), 10.0);
  EXPECT_EQ(blockEntities(filedBlock).size(), filedEntities);
  for (const QeDbObjectId& id : {bare->dimBlockId(), filedBlock})
    EXPECT_TRUE(id.stub()->hasFlag(QeDbStubFlags::kHardReferenced));
}

// A block that cannot be had fails the recompute before the dimension
// learns anything: its measurement and block stay as they were.
TEST_F(DimRecomputeBlocks, ABlockThatCannotBeHadChangesNothing) {
  QeDbRotatedDimension* d = rotated();
  const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(d);
  ASSERT_EQ(pe->recomputeDimBlock(d, nullptr), 0);
  EXPECT_DOUBLE_EQ(d->measurement(), 10.0);
  d->setXLine2Point(QeGePoint3d(20.0, 0.0, 0.0));
  // The dimension's own block id names a layer.
  d->setDimBlockId(db->layerZeroId(), true);
  int code = 0;
  try {
    code = pe->recomputeDimBlock(d, nullptr);
  } catch (const QeError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, eQeNotThatKindOfClass);
  EXPECT_DOUBLE_EQ(d->measurement(), 10.0);
  EXPECT_EQ(d->dimBlockId(), db->layerZeroId());
}

// A negative DIMLFAC is meant for paper space: in model space it measures
// as 1, anywhere else its size counts.
TEST_F(DimRecomputeBlocks, ANegativeLinearFactorCountsOnlyOutsideModelSpace) {
  QeSmartPtr<QeDbBlockTableRecord> detail = QeDbBlockTableRecord::createObject();
  detail->setName(QeString(u"Detail"));
  {
    QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbSymbolTable*>(tableObject.get())->add(detail.get());
  }
  const struct {
    const char* where;
    QeDbObjectId owner;
    double factor, measured;
  } cases[] = {
      {"model space", db->modelSpaceId(), -2.0, 10.0},
      {"model space, positive", db->modelSpaceId(), 2.0, 20.0},
      {"paper space", db->paperSpaceId(), -2.0, 20.0},
      {"an ordinary block", detail->objectId(), -2.0, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    QeSmartPtr<QeDbRotatedDimension> d = QeDbRotatedDimension::createObject();
    db->addObject(d.get(), c.owner);
    held.push_back(QeDbObjectPtr(d.get()));
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setXLine1Point(QeGePoint3d(0.0, 0.0, 0.0));
    d->setXLine2Point(QeGePoint3d(10.0, 0.0, 0.0));
    d->setDimLinePoint(QeGePoint3d(0.0, 3.0, 0.0));
    d->setDimlfac(c.factor);
    ASSERT_EQ(qedimRecomputePE(d.get())->recomputeDimBlock(d.get(), nullptr), 0);
    EXPECT_DOUBLE_EQ(d->measurement(), c.measured);
  }
}

// Arrowheads that take no length off the dimension line, by block name
// with or without its leading underscore and in any letter case.
TEST_F(DimRecomputeBlocks, ZeroLengthArrowheadsGoByName) {
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = static_cast<QeDbSymbolTable*>(tableObject.get());
  const struct {
    const char16_t* name;
    bool zeroLength;
  } cases[] = {{u"ArchTick", true}, {u"_archtick", true}, {u"_DOTSMALL", true}, {u"Integral", true},
               {u"_ClosedBlank", false}, {u"__None", false}, {u"Oblique2", false}};
  for (const auto& c : cases) {
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(c.name));
    const QeDbObjectId id = table->add(block.get());
    EXPECT_EQ(QeDimRecomputor::isZeroLengthArrow(id), c.zeroLength) << QeString(c.name).toUtf8();
  }
  EXPECT_FALSE(QeDimRecomputor::isZeroLengthArrow(QeDbObjectId()));
}

// "\X" starts a lower text only at the default place of an unturned text;
// a user-placed or turned text keeps both parts as two paragraphs.
TEST_F(DimRecomputeBlocks, TheLowerLineCodeSplitsOnlyATextAtItsOwnPlace) {
  struct Case {
    const char* name;
    const char16_t* text;
    std::function<void(QeDbRotatedDimension*)> setup;
    std::vector<std::string> contents;
  };
  const Case cases[] = {
      {"default place", u"<>\\X  below", [](QeDbRotatedDimension*) {}, {"\\A1;10.0000", "\\A1;below"}},
      {"nothing after the code", u"<>\\X", [](QeDbRotatedDimension*) {}, {"\\A1;10.0000"}},
      {"turned text", u"<>\\X  below", [](QeDbRotatedDimension* d) { d->setTextRotation(0.3); },
       {"\\A1;10.0000\\P  below"}},
      {"user-placed text", u"<>\\Xbelow",
       [](QeDbRotatedDimension* d) {
         d->setDimtmove(2);
         d->setTextPosition(QeGePoint3d(5.0, 8.0, 0.0));
         d->useSetTextPosition();
       },
       {"\\A1;10.0000\\Pbelow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated();
    d->setDimensionText(QeString(c.text));
    c.setup(d);
    ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
    std::vector<std::string> contents;
    for (const QeDbObjectPtr& e : blockEntities(d->dimBlockId()))
      if (auto* text = dynamic_cast<QeDbMText*>(e.get())) contents.push_back(text->contents().toUtf8());
    EXPECT_EQ(contents, c.contents);
  }
}

TEST_F(DimRecomputeBlocks, AnInspectionKeepsItsLowerLineAfterTheRate) {
  QeDbRotatedDimension* d = rotated();
  d->setDimensionText(QeString(u"<>\\Xlower"));
  // Inspection with label, rate and round ends.
  setInspection(d);
  ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
  std::vector<QeDbMText*> texts;
  int arcs = 0;
  std::vector<QeDbObjectPtr> block = blockEntities(d->dimBlockId());
  for (const QeDbObjectPtr& e : block) {
    if (auto* text = dynamic_cast<QeDbMText*>(e.get())) texts.push_back(text);
    arcs += dynamic_cast<QeDbArc*>(e.get()) ? 1 : 0;
  }
  EXPECT_EQ(arcs, 2);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_NE(texts[0]->contents().find(u"10.0000"), -1);
  EXPECT_EQ(texts[1]->contents().toUtf8(), "A");
  EXPECT_EQ(texts[2]->contents().toUtf8(), "100%");
  EXPECT_NE(texts[3]->contents().find(u"lower"), -1);
  // Label, value and rate in a row; the lower line below the value.
  EXPECT_LT(texts[1]->location().x, texts[0]->location().x);
  EXPECT_GT(texts[2]->location().x, texts[0]->location().x);
  EXPECT_NEAR(texts[3]->location().x, texts[0]->location().x, 1e-9);
  EXPECT_LT(texts[3]->location().y, texts[0]->location().y);
}

TEST_F(DimRecomputeBlocks, MeasuresAndPlacesTheDimensionLinePoint) {
  QeSmartPtr<QeDbDimStyleTableRecord> holder = qedbNewDimStyleContainer();
  QeDbDimStyleRecord* record = qedbDimStyle(holder.get());

  // Rotated a quarter turn: only the Y difference counts, and the point
  // lands on the extension line through the second point at its elevation.
  QeDbRotatedDimension* r = rotated(QeGePoint3d(10.0, 4.0, 0.0));
  r->setRotation(M_PI / 2.0);
  r->setDimLinePoint(QeGePoint3d(-3.0, 1.0, 2.0));
  QeDimRecomputorPtr rotatedOne = qedimRecomputePE(r)->createRecomputor();
  rotatedOne->getDimParams(r, nullptr);
  rotatedOne->adjustDefinitionPoints(record);
  rotatedOne->updateMeasurement(record);
  EXPECT_NEAR(rotatedOne->measurement, 4.0, 1e-12);
  EXPECT_TRUE(rotatedOne->defPoint.isEqualTo(QeGePoint3d(-3.0, 4.0, 2.0)));

  // Aligned: the distance, the point moved onto the perpendicular through
  // the second point; extension lines along the dimension line (an oblique
  // angle of a half turn) leave the point where it was, finite.
  QeDbAlignedDimension* a = add(QeDbAlignedDimension::createObject());
  a->setDimensionStyle(db->getDIMSTYLE());
  a->setXLine1Point(QeGePoint3d(0.0, 0.0, 0.0));
  a->setXLine2Point(QeGePoint3d(8.0, 6.0, 0.0));
  a->setDimLinePoint(QeGePoint3d(-3.0, 4.0, 0.0));
  QeDimRecomputorPtr aligned = qedimRecomputePE(a)->createRecomputor();
  aligned->getDimParams(a, nullptr);
  aligned->adjustDefinitionPoints(record);
  aligned->updateMeasurement(record);
  EXPECT_NEAR(aligned->measurement, 10.0, 1e-12);
  EXPECT_TRUE(aligned->defPoint.isEqualTo(QeGePoint3d(5.0, 10.0, 0.0)));
  for (const double oblique : {M_PI, 2.0 * M_PI}) {
    a->setOblique(oblique);
    aligned->getDimParams(a, nullptr);
    aligned->adjustDefinitionPoints(record);
    EXPECT_TRUE(aligned->defPoint.isEqualTo(QeGePoint3d(-3.0, 4.0, 0.0))) << oblique;
  }

  // The type keeps "\X" for the block to split.
  aligned->dimensionText = QeString(u"<>\\Xlower");
  aligned->measurement = 10.0;
  EXPECT_NE(aligned->formatMeasurement(record).find(u"\\X"), -1);
}

// The centre, chord point and arrowhead tip of a radial-like block.
struct RadialCase {
  const char* name;
  std::function<QeDbDimension*()> make;
  const char* kinds;
  QeGePoint3d tip;
};

TEST_F(DimRecomputeBlocks, RadialBlocksPointAtTheChordAndMarkTheCentre) {
  auto radial = [this]() {
    QeDbRadialDimension* d = add(QeDbRadialDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setCenter(QeGePoint3d(0.0, 0.0, 0.0));
    d->setChordPoint(QeGePoint3d(3.0, 4.0, 0.0));
    return static_cast<QeDbDimension*>(d);
  };
  auto diametric = [this](int fit) {
    return [this, fit]() {
      QeDbDiametricDimension* d = add(QeDbDiametricDimension::createObject());
      d->setDimensionStyle(db->getDIMSTYLE());
      d->setChordPoint(QeGePoint3d(5.0, 0.0, 0.0));
      d->setFarChordPoint(QeGePoint3d(-5.0, 0.0, 0.0));
      d->setDimatfit(static_cast<std::int16_t>(fit));
      return static_cast<QeDbDimension*>(d);
    };
  };
  // Fit 3 puts text and arrowheads outside: the horizontal text (DIMTOH)
  // on a landing after an outer line, one arrowhead and the centre mark
  // (DIMCEN 0.09, DIMTOFL off).
  const RadialCase cases[] = {
      {"radial", radial, "AcDbLine AcDbLine AcDbMText AcDbSolid AcDbLine AcDbLine AcDbPoint AcDbPoint ",
       QeGePoint3d(3.0, 4.0, 0.0)},
      {"diametric outside", diametric(3),
       "AcDbLine AcDbLine AcDbMText AcDbSolid AcDbLine AcDbLine AcDbPoint AcDbPoint ",
       QeGePoint3d(5.0, 0.0, 0.0)},
      {"diametric inside", diametric(2), "AcDbLine AcDbLine AcDbMText AcDbSolid AcDbSolid AcDbPoint AcDbPoint ",
       QeGePoint3d(5.0, 0.0, 0.0)},
  };
  for (const RadialCase& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbDimension* d = c.make();
    ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
    std::vector<QeDbObjectPtr> block = blockEntities(d->dimBlockId());
    EXPECT_EQ(kinds(block), c.kinds);
    // The last arrowhead's tip is the chord point, the first definition point.
    QeGePoint3d tip;
    for (const QeDbObjectPtr& e : block)
      if (auto* solid = dynamic_cast<QeDbSolid*>(e.get())) tip = solid->getPointAt(2);
    EXPECT_TRUE(tip.isEqualTo(c.tip));
    ASSERT_GE(block.size(), 2u);
    EXPECT_TRUE(static_cast<QeDbPoint*>(block[block.size() - 2].get())->position().isEqualTo(c.tip));
    // No line nearer the text than the gap; a centre mark crosses at the centre.
    QeDbMText* text = nullptr;
    for (const QeDbObjectPtr& e : block)
      if (auto* t = dynamic_cast<QeDbMText*>(e.get())) text = t;
    ASSERT_TRUE(text);
    for (const QeDbObjectPtr& e : block)
      if (auto* line = dynamic_cast<QeDbLine*>(e.get())) {
        EXPECT_GE(segmentToText(line->startPoint(), line->endPoint(), text), 0.09 - 1e-6);
      }
  }
}

// A text the user placed outside a radial with ticks in place of arrowhead
// blocks: the fit that moves arrowheads first weighs the radius against the
// ticks' nominal size (twice DIMTSZ), so a radius of 0.6 against ticks of
// 0.5 puts the arrowheads outside and the centre mark is drawn; against
// DIMASZ (0.18) they would stay inside.
TEST_F(DimRecomputeBlocks, AMovedTextWeighsTheRadiusAgainstTheTicksNominalSize) {
  QeDbRadialDimension* d = add(QeDbRadialDimension::createObject());
  d->setDimensionStyle(db->getDIMSTYLE());
  d->setCenter(QeGePoint3d(0.0, 0.0, 0.0));
  d->setChordPoint(QeGePoint3d(0.6, 0.0, 0.0));
  d->setDimtsz(0.5);
  d->setDimatfit(2);
  d->setDimtmove(0);
  d->setTextPosition(QeGePoint3d(3.0, 0.0, 0.0));
  d->useSetTextPosition();
  ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
  int centreMarkLines = 0;
  for (const QeDbObjectPtr& e : blockEntities(d->dimBlockId()))
    if (auto* line = dynamic_cast<QeDbLine*>(e.get())) {
      const QeGePoint3d mid = line->startPoint() + (line->endPoint() - line->startPoint()) / 2.0;
      if (mid.isEqualTo(QeGePoint3d(0.0, 0.0, 0.0)) && std::fabs(line->startPoint().distanceTo(line->endPoint()) - 0.18) < 1e-9)
        ++centreMarkLines;
    }
  EXPECT_EQ(centreMarkLines, 2);
}

TEST_F(DimRecomputeBlocks, AJoggedRadialTurnsThroughItsJogPointOnEitherSide) {
  for (const QeGePoint3d& overrideCenter : {QeGePoint3d(3.0, 1.0, 0.0), QeGePoint3d(0.0, 3.0, 0.0)}) {
    SCOPED_TRACE(overrideCenter.x);
    QeDbRadialDimensionLarge* d = add(QeDbRadialDimensionLarge::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setCenter(QeGePoint3d(0.0, 0.0, 0.0));
    d->setChordPoint(QeGePoint3d(6.0, 8.0, 0.0));
    d->setOverrideCenter(overrideCenter);
    d->setJogPoint(QeGePoint3d(4.5, 4.0, 0.0));
    const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(d);
    ASSERT_EQ(pe->recomputeDimBlock(d, nullptr), 0);
    EXPECT_NEAR(d->measurement(), 10.0, 1e-12);
    std::vector<QeDbObjectPtr> block = blockEntities(d->dimBlockId());
    // Stub, jog, the first leg in two pieces around the text (DIMTAD 0).
    ASSERT_EQ(kinds(block),
              "AcDbLine AcDbLine AcDbLine AcDbLine AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint ");
    auto* stub = static_cast<QeDbLine*>(block[0].get());
    auto* jog = static_cast<QeDbLine*>(block[1].get());
    const QeGeVector3d leg(-0.6, -0.8, 0.0);
    EXPECT_TRUE(stub->startPoint().isEqualTo(overrideCenter));
    EXPECT_NEAR(distanceToLine(stub->endPoint(), overrideCenter, leg), 0.0, 1e-9);
    EXPECT_NEAR(distanceToLine(jog->startPoint(), QeGePoint3d(6.0, 8.0, 0.0), leg), 0.0, 1e-9);
    EXPECT_TRUE(jog->endPoint().isEqualTo(stub->endPoint()));
    EXPECT_NEAR(distanceToLine(QeGePoint3d(4.5, 4.0, 0.0), jog->startPoint(), jog->endPoint() - jog->startPoint()),
                0.0, 1e-9);
    EXPECT_TRUE(static_cast<QeDbSolid*>(block[4].get())->getPointAt(2).isEqualTo(QeGePoint3d(6.0, 8.0, 0.0)));
    auto* text = static_cast<QeDbMText*>(block[5].get());
    for (int i = 0; i < 4; ++i) {
      auto* line = static_cast<QeDbLine*>(block[i].get());
      EXPECT_GE(segmentToText(line->startPoint(), line->endPoint(), text), 0.09 - 1e-6) << i;
    }
    EXPECT_TRUE(static_cast<QeDbPoint*>(block[6].get())->position().isEqualTo(QeGePoint3d(6.0, 8.0, 0.0)));
    EXPECT_TRUE(static_cast<QeDbPoint*>(block[7].get())->position().isEqualTo(overrideCenter));
    EXPECT_TRUE(static_cast<QeDbPoint*>(block[8].get())->position().isEqualTo(QeGePoint3d(4.5, 4.0, 0.0)));
  }
}

// A constraint display: the restyled copy is built with the real rebuild,
// its text 12 pixels high (3 units at 4 pixels a unit); the block it needed
// leaves the drawing with the draw, and the dimension stays as it was.
class FourPixelView : public BlkViewportRecorder {
public:
  void getNumPixelsInUnitSquare(const QeGePoint3d&, double out[2], bool) const override {
    out[0] = 4.0;
    out[1] = 4.0;
  }
};

std::vector<std::string> liveBlocks(QeDbDatabase* db) {
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  std::vector<std::string> names;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object.get()), true, true);
       !it->done(); it->step(true, true))
    names.push_back(qedbSymbolTableRecordName(it->getRecordId()).toUtf8());
  return names;
}

TEST_F(DimRecomputeBlocks, ConstraintDisplayDrawsARestyledCopyAndLeavesNoBlockBehind) {
  // The closed blank arrowhead is drawn as a reference to its block.
  qedbBlockReferenceInitClasses();
  QeDbRotatedDimension* d = rotated();
  QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
  static_cast<QeDbSymbolTableRecordImpl*>(layer->impl())->setName(layer.get(), QeString(u"*ADSK_CONSTRAINTS"));
  QeDbObjectPtr layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
  d->setLayer(static_cast<QeDbSymbolTable*>(layers.get())->add(layer.get()), true, true);
  ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
  const QeDbObjectId own = d->dimBlockId();
  arrowheadBlockIdByName(db.get(), QeString(u"_ClosedBlank"));
  const std::vector<std::string> before = liveBlocks(db.get());

  FourPixelView view;
  view.db = db.get();
  d->drawViewportImpl(&view);
  ASSERT_EQ(view.texts.size(), 1u);
  EXPECT_NEAR(view.texts[0].style.textSize, 3.0, 1e-9);
  EXPECT_EQ(liveBlocks(db.get()), before);
  EXPECT_EQ(d->dimBlockId(), own);
  EXPECT_EQ(d->dimscale(), 1.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Annotation scales, inspection ordinates, text fields and older saves.

namespace {

class DimRecomputeScales : public DimRecomputeBlocks {
protected:
  // Viewports draw through vectorizers.
  const GiModuleHold m_giModule;
  void SetUp() override {
    DimRecomputeBlocks::SetUp();
    qedbAnnotativeInitClasses();
    qedbCreateDefaultScaleList(db.get());
    if (!QeDbField::desc()) {
      qeFieldsInitClasses();
      startedFields = true;
    }
  }
  void TearDown() override {
    qedbAnnotativeUninitClasses();
    DimRecomputeBlocks::TearDown();
    if (startedFields) qeFieldsUninitClasses();
  }

  QeDbObjectContextCollection* scales() const { return dimscale::scales(db.get()); }
  void makeAnnotative(QeDbDimension* d, std::initializer_list<const char16_t*> more) {
    dimscale::makeAnnotative(db.get(), d, more);
  }
  QeDbDimensionObjectContextData* dataAt(QeDbDimension* d, const char16_t* name) {
    return dimscale::dataAt(db.get(), d, name);
  }

  bool startedFields = false;
};

std::string utf8(const QeString& s) { return s.toUtf8(); }

QeDbMText* firstText(const std::vector<QeDbObjectPtr>& entities) {
  for (const QeDbObjectPtr& e : entities)
    if (auto* text = dynamic_cast<QeDbMText*>(e.get())) return text;
  return nullptr;
}

std::vector<QeGePoint3d> pointsOf(const std::vector<QeDbObjectPtr>& entities) {
  std::vector<QeGePoint3d> out;
  for (const QeDbObjectPtr& e : entities)
    if (auto* point = dynamic_cast<QeDbPoint*>(e.get())) out.push_back(point->position());
  return out;
}

}  // namespace

// Each scale gets a block of its own, built with DIMSCALE 1/scale; a
// DIMSCALE of 0 counts as 1.
TEST_F(DimRecomputeScales, EachScaleIsBuiltAtItsOwnSize) {
  QeDbRotatedDimension* d = rotated();
  makeAnnotative(d, {u"1:2", u"1:50", u"2:1"});
  for (const char16_t* name : {u"1:2", u"1:50", u"2:1"}) {
    QeDbDimensionObjectContextDataImpl* c = dataAt(d, name)->dimImpl();
    c->m_point1 = QeGePoint3d(0.0, 3.0, 0.0);
    c->m_defaultTextPosition = true;
  }
  d->recomputeBlock();
  ASSERT_EQ(d->lastRecomputeError(), 0);
  EXPECT_EQ(utf8(scales()->currentContext()->getName()), "1:1");
  const double height = d->dimtxt();
  struct Case {
    const char16_t* scale;
    double dimscale;
  } cases[] = {{u"1:1", 1.0}, {u"1:2", 2.0}, {u"1:50", 50.0}, {u"2:1", 0.5}};
  std::vector<QeDbObjectId> blocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(QeString(c.scale)));
    const QeDbObjectId block = dataAt(d, c.scale)->blockId();
    ASSERT_FALSE(block.isNull());
    for (const QeDbObjectId& other : blocks) EXPECT_NE(block, other);
    blocks.push_back(block);
    const std::vector<QeDbObjectPtr> entities = blockEntities(block);
    QeDbMText* shown = firstText(entities);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->textHeight(), height * c.dimscale, 1e-9);
  }
  // The current scale's block is the dimension's own.
  EXPECT_EQ(d->dimensionImpl()->m_blockId, blocks[0]);
  EXPECT_TRUE(d->isSingleReferenceBlock());

  QeDbRotatedDimension* plain = rotated();
  plain->setDimscale(0.0);
  plain->recomputeBlock();
  ASSERT_EQ(plain->lastRecomputeError(), 0);
  const std::vector<QeDbObjectPtr> entities = blockEntities(plain->dimBlockId());
  QeDbMText* shown = firstText(entities);
  ASSERT_TRUE(shown);
  EXPECT_NEAR(shown->textHeight(), plain->dimtxt(), 1e-9);
}

// A scale the drawing no longer holds is not brought back by a rebuild of
// the data a dimension still keeps for it.
TEST_F(DimRecomputeScales, ARebuildLeavesARemovedScaleOutOfTheDrawing) {
  QeDbRotatedDimension* d = rotated();
  makeAnnotative(d, {u"1:2"});
  ASSERT_TRUE(scales()->containsName(QeString(u"1:2")));
  ASSERT_EQ(scales()->removeContext(QeString(u"1:2")), 0);
  const int held = scales()->contextCount();
  d->recomputeBlock();
  EXPECT_FALSE(scales()->containsName(QeString(u"1:2")));
  EXPECT_EQ(scales()->contextCount(), held);
  EXPECT_EQ(utf8(scales()->currentContext()->getName()), "1:1");
}

// The draw of a graphics-system view that shows a viewport entity: its
// vectorizer is the draw's viewport.
class ViewOfViewport : public BlkViewportRecorder {
public:
  explicit ViewOfViewport(const QeDbObjectId& viewportId) {
    QeGsViewInfo info;
    info.viewportObjectId = viewportId;
    view.setViewInfo(info);
    vectorizer.setView(&view);
  }
  QeGiViewport& viewport() const override { return vectorizer; }

  QeGsViewImpl view;
  mutable QeGiBaseVectorizerImpl vectorizer;
};

// Each viewport shows the block of its own annotation scale, whatever the
// drawing's current scale; a scale the dimension has no data for shows
// nothing. A draw that is not a view's takes the current scale.
TEST_F(DimRecomputeScales, EachViewportDrawsTheBlockOfItsOwnScale) {
  if (!QeDbViewport::desc()) qedbViewportInitClasses();
  QeDbRotatedDimension* d = rotated();
  makeAnnotative(d, {u"1:2"});
  QeDbDimensionObjectContextDataImpl* half = dataAt(d, u"1:2")->dimImpl();
  half->m_point1 = QeGePoint3d(0.0, 3.0, 0.0);
  half->m_defaultTextPosition = true;
  d->recomputeBlock();
  ASSERT_EQ(d->lastRecomputeError(), 0);
  const double height = d->dimtxt();
  db->setCannoscaleObject(dimscale::scale(db.get(), u"1:2"));
  const struct {
    const char16_t* scale;
    double factor;  // 0: nothing drawn
  } cases[] = {{u"1:1", 1.0}, {u"1:2", 2.0}, {u"1:50", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8(QeString(c.scale)));
    QeSmartPtr<QeDbViewport> viewport = QeDbViewport::createObject();
    viewport->setWidth(10.0);
    viewport->setHeight(5.0);
    {
      QeSmartPtr<QeDbBlockTableRecord> paper =
          QeDbBlockTableRecord::cast(db->paperSpaceId().openObjectOrThrow(QeDb::kForWrite).get());
      qedbblock::appendEntity(paper.get(), viewport.get());
    }
    ASSERT_EQ(viewport->setAnnotationScale(dimscale::scale(db.get(), c.scale)), 0);
    ViewOfViewport view(viewport->objectId());
    view.db = db.get();
    d->drawViewportImpl(&view);
    if (c.factor == 0.0) {
      EXPECT_TRUE(view.texts.empty());
      continue;
    }
    ASSERT_EQ(view.texts.size(), 1u);
    EXPECT_NEAR(view.texts[0].style.textSize, height * c.factor, 1e-9);
  }
  BlkViewportRecorder plain;
  plain.db = db.get();
  d->drawViewportImpl(&plain);
  ASSERT_EQ(plain.texts.size(), 1u);
  EXPECT_NEAR(plain.texts[0].style.textSize, height * 2.0, 1e-9);
}

// A scale that does not open, or reads as no scale, builds with the
// dimension's own DIMSCALE: its inverse would give endless geometry.
TEST_F(DimRecomputeScales, AScaleThatDoesNotReadKeepsTheDimensionsOwnDimscale) {
  struct Case {
    const char* name;
    std::function<void(QeDbDimensionObjectContextData*)> spoil;
  } cases[] = {
      {"drawing units of 0",
       [](QeDbDimensionObjectContextData* data) {
         QeDbObjectPtr opened = data->dimImpl()->m_scaleId.openObjectOrThrow(QeDb::kForWrite);
         auto* stored = dynamic_cast<QeDbScale*>(opened.get());
         ASSERT_TRUE(stored);
         stored->scaleImpl()->m_data.drawingUnits = 0.0;
       }},
      {"no scale object", [](QeDbDimensionObjectContextData* data) { data->dimImpl()->m_scaleId = QeDbObjectId(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated();
    d->setDimscale(3.0);
    makeAnnotative(d, {u"1:2"});
    QeSmartPtr<QeDbDimensionObjectContextData> data(dataAt(d, u"1:2"));
    ASSERT_TRUE(data);
    data->dimImpl()->m_point1 = QeGePoint3d(0.0, 3.0, 0.0);
    data->dimImpl()->m_defaultTextPosition = true;
    c.spoil(data.get());
    d->recomputeBlock();
    ASSERT_EQ(d->lastRecomputeError(), 0);
    const std::vector<QeDbObjectPtr> entities = blockEntities(data->blockId());
    QeDbMText* shown = firstText(entities);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->textHeight(), d->dimtxt() * 3.0, 1e-9);
    EXPECT_TRUE(std::isfinite(shown->location().x));
  }
}

// Outside a drawing a scale's block is made once and kept by the scale's
// data: the next rebuild refills that block, and drawing at the scale
// finds it.
TEST_F(DimRecomputeScales, ADimensionOutsideADrawingKeepsOneBlockPerScale) {
  QeDbRotatedDimension* owner = rotated();
  makeAnnotative(owner, {u"1:2"});
  QeDbDimensionObjectContextData* half = dataAt(owner, u"1:2");
  half->dimImpl()->m_point1 = QeGePoint3d(0.0, 3.0, 0.0);
  half->dimImpl()->m_defaultTextPosition = true;
  QeSmartPtr<QeDbRotatedDimension> loose = QeDbRotatedDimension::createObject();
  loose->setDimensionStyle(db->getDIMSTYLE());
  loose->setXLine1Point(QeGePoint3d(0.0, 0.0, 0.0));
  loose->setXLine2Point(QeGePoint3d(10.0, 0.0, 0.0));
  loose->setDimLinePoint(QeGePoint3d(0.0, 3.0, 0.0));
  const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(loose.get());
  ASSERT_TRUE(pe);

  ASSERT_EQ(pe->recomputeDimBlock(loose.get(), half), 0);
  const QeDbObjectPtr first = half->inMemoryBlock();
  auto* block = dynamic_cast<QeDbBlockTableRecord*>(first.get());
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->objectId().isNull());
  const std::size_t built = qedbBlockImpl(block)->heldEntities.size();
  EXPECT_GT(built, 3u);
  ASSERT_EQ(pe->recomputeDimBlock(loose.get(), half), 0);
  EXPECT_EQ(half->inMemoryBlock().get(), first.get()) << "a second rebuild makes no new block";
  EXPECT_EQ(qedbBlockImpl(block)->heldEntities.size(), built) << "the block is refilled, not added to";

  EXPECT_EQ(loose->blockForDrawing(false, half).get(), block);
  EXPECT_FALSE(loose->blockForDrawing(false)) << "the scale's block is not the dimension's";
}

// Data copied from a dimension shares the dimension's block: the dimension
// no longer counts it as its own, so no rebuild reworks the block the other
// scale shows; outside a drawing the held block stays the dimension's too.
TEST_F(DimRecomputeScales, DataCopiedFromADimensionNeverReworksTheBlockItShares) {
  QeDbRotatedDimension* d = rotated();
  makeAnnotative(d, {u"1:2"});
  d->recomputeBlock();
  ASSERT_EQ(d->lastRecomputeError(), 0);
  ASSERT_TRUE(d->isSingleReferenceBlock());
  const QeDbObjectId own = d->dimBlockId();
  QeDbDimensionObjectContextData* half = dataAt(d, u"1:2");
  half->assignFrom(d);
  EXPECT_EQ(half->blockId(), own);
  EXPECT_FALSE(d->isSingleReferenceBlock());
  d->recomputeBlock();
  ASSERT_EQ(d->lastRecomputeError(), 0);
  EXPECT_NE(dataAt(d, u"1:2")->blockId(), dataAt(d, u"1:1")->blockId());

  QeSmartPtr<QeDbRotatedDimension> loose = QeDbRotatedDimension::createObject();
  loose->setDimensionStyle(db->getDIMSTYLE());
  loose->setXLine1Point(QeGePoint3d(0.0, 0.0, 0.0));
  loose->setXLine2Point(QeGePoint3d(10.0, 0.0, 0.0));
  loose->setDimLinePoint(QeGePoint3d(0.0, 3.0, 0.0));
  const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(loose.get());
  ASSERT_TRUE(pe);
  ASSERT_EQ(pe->recomputeDimBlock(loose.get(), nullptr), 0);
  const QeSmartPtr<QeDbBlockTableRecord> shown = loose->dimensionImpl()->m_inMemoryBlock;
  ASSERT_TRUE(shown);
  const std::size_t built = qedbBlockImpl(shown.get())->heldEntities.size();
  QeRxObjectPtr made = QeDbAlignedDimensionObjectContextData::desc()->newInstance();
  auto* copy = dynamic_cast<QeDbAlignedDimensionObjectContextData*>(made.get());
  ASSERT_TRUE(copy);
  copy->assignFrom(loose.get());
  EXPECT_EQ(copy->blockObject().get(), shown.get());
  ASSERT_EQ(pe->recomputeDimBlock(loose.get(), copy), 0);
  EXPECT_NE(copy->blockObject().get(), shown.get());
  EXPECT_EQ(qedbBlockImpl(shown.get())->heldEntities.size(), built) << "the dimension's block is left whole";
}

// A scale whose value is negative gives a negative DIMSCALE, which the
// record refuses: the rebuild fails with that error, not silently.
TEST_F(DimRecomputeScales, ANegativeScaleIsRefusedAsDimscale) {
  QeDbRotatedDimension* d = rotated();
  makeAnnotative(d, {u"1:2"});
  QeDbDimensionObjectContextData* half = dataAt(d, u"1:2");
  {
    QeDbObjectPtr opened = half->dimImpl()->m_scaleId.openObjectOrThrow(QeDb::kForWrite);
    auto* stored = dynamic_cast<QeDbScale*>(opened.get());
    ASSERT_TRUE(stored);
    stored->scaleImpl()->m_data.drawingUnits = -2.0;
  }
  try {
    qedimRecomputePE(d)->recomputeDimBlock(d, half);
    ADD_FAILURE() << "a negative scale was taken";
  } catch (const QeError_InvalidSysvarValue& error) {
    EXPECT_NE(error.description().toUtf8().find("Dimscale"), std::string::npos) << error.description().toUtf8();
  }
}

// A scale's own value of a variable counts in its rebuild only where its
// override bit is set: with DIMTMOVE 2 kept by the scale the dimension
// line stays when the text moves; with the bit clear the dimension's
// DIMTMOVE 0 moves the line to the text.
TEST_F(DimRecomputeScales, AScalesValuesCountOnlyWhereItsBitsAreSet) {
  using namespace QeDbDimContextOverride;
  struct Case {
    const char* name;
    std::uint8_t bits;
    double lineY;
  } cases[] = {{"DIMTMOVE kept by the scale", kDimtmove | kDimatfit, 3.0}, {"bit clear", kDimatfit, 6.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated();
    makeAnnotative(d, {u"1:2"});
    QeDbDimensionObjectContextData* half = dataAt(d, u"1:2");
    QeDbDimensionObjectContextDataImpl* h = half->dimImpl();
    h->m_point1 = QeGePoint3d(0.0, 3.0, 0.0);
    h->m_textLocation = QeGePoint2d(5.0, 6.0);
    h->m_defaultTextPosition = false;
    h->m_overrides = c.bits;
    h->m_dimtmove = 2;
    h->m_dimatfit = 3;
    const QeGePoint3d textBefore = d->textPosition();
    ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, half), 0);
    EXPECT_NEAR(half->firstPoint().y, c.lineY, 1e-9);
    // The dimension's own line and text points are the default scale's
    // business.
    EXPECT_NEAR(d->dimLinePoint().y, 3.0, 1e-9);
    EXPECT_TRUE(d->textPosition().isEqualTo(textBefore));
  }
}

// An ordinate's leader end and origin are kept per scale: each scale's
// block and data use its own, the dimension keeps its points.
TEST_F(DimRecomputeScales, AnOrdinateKeepsItsLeaderEndAndOriginPerScale) {
  QeDbOrdinateDimension* d = add(QeDbOrdinateDimension::createObject());
  d->setDimensionStyle(db->getDIMSTYLE());
  d->setOrigin(QeGePoint3d(0, 0, 0));
  d->setDefiningPoint(QeGePoint3d(5, 2, 0));
  d->setLeaderEndPoint(QeGePoint3d(5, 10, 0));
  d->setUsingXAxis(true);
  makeAnnotative(d, {u"1:2"});
  QeDbDimensionObjectContextDataImpl* own = dataAt(d, u"1:1")->dimImpl();
  own->m_point1 = QeGePoint3d(0, 0, 0);
  own->m_point2 = QeGePoint3d(5, 10, 0);
  own->m_defaultTextPosition = true;
  QeDbDimensionObjectContextDataImpl* half = dataAt(d, u"1:2")->dimImpl();
  half->m_point1 = QeGePoint3d(2, 0, 0);
  half->m_point2 = QeGePoint3d(5, 20, 0);
  half->m_defaultTextPosition = true;

  d->recomputeBlock();
  ASSERT_EQ(d->lastRecomputeError(), 0);
  struct Case {
    const char16_t* scale;
    std::vector<QeGePoint3d> points;  // feature, leader end, origin
  } cases[] = {{u"1:1", {{5, 2, 0}, {5, 10, 0}, {0, 0, 0}}}, {u"1:2", {{5, 2, 0}, {5, 20, 0}, {2, 0, 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(QeString(c.scale)));
    const std::vector<QeGePoint3d> points = pointsOf(blockEntities(dataAt(d, c.scale)->blockId()));
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_TRUE(points[i].isEqualTo(c.points[i])) << i << ": " << points[i].x << ", " << points[i].y;
    EXPECT_TRUE(dataAt(d, c.scale)->auxPoint().isEqualTo(c.points[1]));
    EXPECT_TRUE(dataAt(d, c.scale)->firstPoint().isEqualTo(c.points[2]));
  }
  EXPECT_TRUE(d->leaderEndPoint().isEqualTo(QeGePoint3d(5, 10, 0)));
  EXPECT_TRUE(d->origin().isEqualTo(QeGePoint3d(0, 0, 0)));
}

TEST_F(DimRecomputeScales, AnInspectionOrdinateFramesItsValueBetweenLabelAndRate) {
  QeDbOrdinateDimension* d = add(QeDbOrdinateDimension::createObject());
  d->setDimensionStyle(db->getDIMSTYLE());
  d->setDefiningPoint(QeGePoint3d(5, 2, 0));
  d->setLeaderEndPoint(QeGePoint3d(12, 2, 0));
  d->setUsingXAxis(false);
  setInspection(d);
  ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
  const std::vector<QeDbObjectPtr> block = blockEntities(d->dimBlockId());
  // The leader, the frame (two sides, two dividers, round ends), value,
  // label and rate, the definition points.
  EXPECT_EQ(kinds(block),
            "AcDbLine AcDbLine AcDbLine AcDbLine AcDbLine AcDbArc AcDbArc AcDbMText AcDbMText AcDbMText "
            "AcDbPoint AcDbPoint AcDbPoint ");
  std::vector<QeDbMText*> texts;
  for (const QeDbObjectPtr& e : block)
    if (auto* t = dynamic_cast<QeDbMText*>(e.get())) texts.push_back(t);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0]->contents().find(u"2.0000"), -1);
  EXPECT_EQ(utf8(texts[1]->contents()), "A");
  EXPECT_EQ(utf8(texts[2]->contents()), "100%");
  // Label, value and rate in a row along the text direction.
  const QeGeVector3d along = texts[0]->direction();
  EXPECT_LT((texts[1]->location() - texts[0]->location()).dotProduct(along), 0.0);
  EXPECT_GT((texts[2]->location() - texts[0]->location()).dotProduct(along), 0.0);
}

// The dimension's "TEXT" field goes on to the block's text as a copy with
// copies of its children, replacing what a rebuild before put there.
TEST_F(DimRecomputeScales, TheTextFieldIsCopiedOntoTheBlocksText) {
  QeDbRotatedDimension* d = rotated();
  QeDbFieldPtr field = QeDbField::createObject();
  db->addObject(field.get());
  QeDbFieldPtr child = QeDbField::createObject();
  std::vector<QeDbField*> children{child.get()};
  field->setFieldCode(u"Length %<\\_FldIdx 0>%", FieldCodeFlags::kFcCompositeText, &children);
  child->setFieldCode(u"\\AcVar Sheet");
  d->setField(QeString(u"TEXT"), field.get());
  const QeDbObjectId fieldId = d->getFieldId(QeString(u"TEXT"));
  ASSERT_FALSE(fieldId.isNull());
  const QeString code = field->getFieldCode(0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
    const std::vector<QeDbObjectPtr> entities = blockEntities(d->dimBlockId());
    QeDbMText* shown = firstText(entities);
    ASSERT_TRUE(shown);
    QeDbObjectPtr copied = shown->getField(QeString(u"TEXT"));
    auto* copy = dynamic_cast<QeDbField*>(copied.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->objectId(), fieldId);
    EXPECT_EQ(utf8(copy->getFieldCode(0)), utf8(code));
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_NE(copy->childId(0), child->objectId());
    QeDbObjectPtr copiedChild = copy->getChild(0, QeDb::kForRead);
    ASSERT_TRUE(dynamic_cast<QeDbField*>(copiedChild.get()));
    EXPECT_EQ(utf8(static_cast<QeDbField*>(copiedChild.get())->getFieldCode(0)), "\\AcVar Sheet");
  }
  // The dimension keeps its own field.
  EXPECT_EQ(d->getFieldId(QeString(u"TEXT")), fieldId);
  EXPECT_EQ(field->childCount(), 1);
}

// Before a save for an older version a dimension without a block gets one;
// one that has its block is not rebuilt.
TEST_F(DimRecomputeScales, ASaveForAnOlderVersionBuildsAMissingBlock) {
  struct Case {
    const char* name;
    bool withBlock;
    int kind;
    int version;
    int rebuilds;
  } cases[] = {
      {"no block, release 14", false, 1, 16, 1},
      {"no block, 2000", false, 0, 21, 1},
      {"block kept", true, 1, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated();
    if (c.withBlock) d->recomputeBlock();
    ASSERT_EQ(d->dimBlockId().isNull(), !c.withBlock);
    const QeDbObjectId before = d->dimBlockId();
    const std::uint64_t count = qedimRecomputeCount();
    d->impl()->saveRoundTripData(d, c.kind, c.version);
    EXPECT_EQ(qedimRecomputeCount() - count, std::uint64_t(c.rebuilds));
    ASSERT_FALSE(d->dimBlockId().isNull());
    if (c.withBlock) {
      EXPECT_EQ(d->dimBlockId(), before);
    }
    EXPECT_FALSE(blockEntities(d->dimBlockId()).empty());
  }
}

namespace {

// What a linear block shows of its dimension line (y = 3): the horizontal
// lines there, and the arrowheads.
struct DimLineLook {
  int solids = 0;
  std::vector<std::pair<double, double>> pieces;  // x extents, left to right
};

DimLineLook lookOf(const std::vector<QeDbObjectPtr>& block) {
  DimLineLook look;
  for (const QeDbObjectPtr& e : block) {
    if (dynamic_cast<QeDbSolid*>(e.get())) ++look.solids;
    auto* line = dynamic_cast<QeDbLine*>(e.get());
    if (!line) continue;
    const QeGePoint3d a = line->startPoint(), b = line->endPoint();
    if (std::fabs(a.y - 3.0) < 1e-9 && std::fabs(b.y - 3.0) < 1e-9)
      look.pieces.emplace_back(std::min(a.x, b.x), std::max(a.x, b.x));
  }
  std::sort(look.pieces.begin(), look.pieces.end());
  return look;
}

}  // namespace

// The suppressed halves, the arrows forced inside and the arrows left out
// when they do not fit: what each leaves of the dimension line and its
// arrowheads.
TEST_F(DimRecomputeBlocks, SuppressedHalvesAndOutsideArrowsShapeTheDimensionLine) {
  struct Case {
    const char* name;
    double length;  // of the dimension along x
    bool sd1, sd2, tofl, soxd;
    int solids;
    // The pieces' extents must fall within [from, to]; `between` counts the
    // pieces that lie between the extension lines.
    double from, to;
    int between;
  };
  const Case cases[] = {
      // Text inside: a suppressed half leaves the other half up to the text.
      {"second half suppressed", 10.0, false, true, false, false, 1, 0.0, 5.0, 1},
      {"first half suppressed", 10.0, true, false, false, false, 1, 5.0, 10.0, 1},
      // Too short for text and arrows: arrows and text go outside.
      {"both halves suppressed outside", 0.3, true, true, false, false, 0, 0.0, 0.0, 0},
      {"arrows outside without DIMTOFL", 0.3, false, false, false, false, 2, -1.0, 1.3, 0},
      {"arrows outside with DIMTOFL", 0.3, false, false, true, false, 2, -1.0, 1.3, 1},
      {"DIMTOFL shows both arrowheads though DIMSD2 is on", 0.3, false, true, true, false, 2, -1.0, 1.3, 1},
      // Room for the text alone: it stays inside, the arrows go out.
      {"text inside, arrows outside", 1.5, false, false, false, false, 2, -1.0, 2.5, 0},
      {"text inside, no stubs or arrowheads with DIMSOXD", 1.5, false, false, false, true, 0, 0.0, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated(QeGePoint3d(c.length, 0.0, 0.0));
    d->setDimsd1(c.sd1);
    d->setDimsd2(c.sd2);
    d->setDimtofl(c.tofl);
    d->setDimsoxd(c.soxd);
    ASSERT_EQ(qedimRecomputePE(d)->recomputeDimBlock(d, nullptr), 0);
    const DimLineLook look = lookOf(blockEntities(d->dimBlockId()));
    EXPECT_EQ(look.solids, c.solids);
    for (const QeDbObjectPtr& e : blockEntities(d->dimBlockId())) {
      if (auto* text = dynamic_cast<QeDbMText*>(e.get())) {
        EXPECT_EQ(text->location().x > 0.0 && text->location().x < c.length, c.length > 1.0) << "text inside";
      }
    }
    int between = 0;
    for (const auto& [left, right] : look.pieces) {
      EXPECT_GE(left, c.from - 1e-9);
      EXPECT_LE(right, c.to + 1e-9);
      if (left >= -1e-9 && right <= c.length + 1e-9) ++between;
    }
    EXPECT_EQ(between, c.between);
  }
}

// A linear recomputor given a dimension of another class fails before it
// writes the dimension-line point or the jog, whatever context data it has.
TEST_F(DimRecomputeScales, ALinearRecomputorRefusesAnotherClassUnderAnyContext) {
  QeDbAlignedDimension* aligned = add(QeDbAlignedDimension::createObject());
  aligned->setDimensionStyle(db->getDIMSTYLE());
  aligned->setXLine2Point(QeGePoint3d(10.0, 0.0, 0.0));
  aligned->setDimLinePoint(QeGePoint3d(0.0, 3.0, 0.0));
  makeAnnotative(aligned, {u"1:2"});
  QeDbDimensionObjectContextData* other = dataAt(aligned, u"1:2");
  ASSERT_TRUE(other);
  ASSERT_FALSE(other->isDefault());
  const QeGePoint3d before = other->firstPoint();
  for (QeDbDimensionObjectContextData* context : {static_cast<QeDbDimensionObjectContextData*>(nullptr), other}) {
    SCOPED_TRACE(context ? "other scale" : "no context");
    QeSmartPtr<QeRotatedDimRecomputor> recomputor = newRotatedDimRecomputor();
    recomputor->defPoint = QeGePoint3d(7.0, 7.0, 0.0);
    recomputor->hasJogSymbol = true;
    recomputor->jogLocation = QeGePoint3d(5.0, 3.0, 0.0);
    int code = 0;
    try {
      recomputor->setDimParams(aligned, context);
    } catch (const QeError& error) {
      code = error.code();
    }
    EXPECT_EQ(code, eQeNotThatKindOfClass);
    EXPECT_TRUE(other->firstPoint().isEqualTo(before));
    EXPECT_TRUE(aligned->dimLinePoint().isEqualTo(QeGePoint3d(0.0, 3.0, 0.0)));
    EXPECT_FALSE(aligned->jogSymbolShown());
  }
}
