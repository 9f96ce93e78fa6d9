// A view's properties over a drawing: a viewport entity tells its
// background, visual style and the drawing's render objects, each opened
// by id through the drawing's drawable source; the style's own id comes
// from the visual style object.

#include <gtest/gtest.h>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/render/QeDbRenderSettings.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "engine_support.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gs/QeGsModule.h"
#include "graphics/gs/QeGsProperties.h"
#include "graphics/gs/QeGsTraits.h"

namespace {

TEST(ViewProperties, AViewportEntityNamesItsBackgroundStyleAndRenderObjects) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  // Paired with qegsReleaseModule at the end of the test; the properties made in between are let
  // go before that call.
  ASSERT_GE(qegsObtainModule(), 1);
  QeDbObjectId backgroundId, styleId, viewportId;
  backgroundId = addSolidBackground(db.get(), 0xC2FF0000u);
  {
    QeDbObjectPtr styles = db->visualStyleDictionaryId().openObjectOrThrow(QeDb::kForRead);
    styleId = static_cast<QeDbDictionary*>(styles.get())->getIdAt(QeString(u"Realistic"));
    // Without this check a missing style would give a null id, and the comparison with the view's
    // id further down could pass on two nulls.
    ASSERT_FALSE(styleId.isNull());
  }
  qedbActiveRenderSettingsId(db.get(), true);
  {
    // The viewport and the block are held only inside this block; afterwards the viewport is
    // reached by its id through the drawable source, as a view would reach it.
    QeSmartPtr<QeDbViewport> viewport = QeDbViewport::createObject();
    viewport->viewportImpl()->backgroundId = backgroundId;
    viewport->setVisualStyle(styleId);
    QeSmartPtr<QeDbBlockTableRecord> space =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite);
    viewportId = qedbblock::appendEntity(space.get(), viewport.get());
  }

  QeGsDbDrawableSource source;
  QeGsViewImpl view;
  view.setUserGiContext(qegiDummyContext(), &source);
  QeGsPropertiesPtr properties = qegsNewProperties(QeGsProperties::kViewport);
  view.setPropertiesObject(properties.get());
  {
    // The viewport stays open just for the two updates. What is checked afterwards has to come
    // from what the properties took from it.
    std::unique_ptr<QeGsDrawableSource::Held> viewport = source.open(viewportId);
    ASSERT_TRUE(viewport);
    properties->update(viewport->drawable(), &view, 0x1F);
    // Nothing changed: nothing is built again.
    properties->update(viewport->drawable(), &view, 0x1F);
  }
  // Two updates with the same drawable and flags, but one build.
  EXPECT_EQ(properties->buildCount(), 1);
  EXPECT_EQ(view.kind2Property().stub(), backgroundId.stub());
  EXPECT_EQ(view.kind4Property().stub(), styleId.stub());
  auto* background =
      dynamic_cast<QeGsBackgroundProperties*>(properties->propertiesOfKind(QeGsProperties::kBackground).get());
  ASSERT_NE(background, nullptr);
  // The same raw colour that the background was made with, read from the cached data and not from
  // the background object.
  EXPECT_EQ(background->cachedData()->colors[0].rawColor(), 0xC2FF0000u);
  auto* settings =
      dynamic_cast<QeGsRenderSettingsProperties*>(properties->propertiesOfKind(QeGsProperties::kRenderSettings).get());
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->cachedRecord());

  // Displayed, the style reaches the view through a vectorizer over the
  // drawing.
  std::int32_t styleType = -1;
  {
    // The type is read from the style object itself, to be compared with what the view ends up
    // with.
    QeDbObjectPtr style = styleId.openObjectOrThrow(QeDb::kForRead);
    styleType = static_cast<QeDbVisualStyle*>(style.get())->type();
  }
  {
    QeGsDbVectorizer vectorizer(db.get());
    vectorizer.setView(&view);
    // Only the visual style is displayed, so the value tested next can't be a side effect of the
    // background or the render settings.
    properties->display(view, &vectorizer, nullptr, QeGsProperties::kVisualStyle);
  }
  QeGiVisualStyleDataContainer shown;
  ASSERT_TRUE(view.testKind4Value(shown));
  EXPECT_EQ(shown.type(), styleType);
  // Keeps the comparison above meaningful: if the style had the type of a fresh container, a view
  // that passed nothing on would look right as well.
  EXPECT_NE(styleType, QeGiVisualStyleDataContainer().type());

  // Both references to the properties, the test's and the view's, are dropped before the module is
  // released.
  properties = nullptr;
  view.setPropertiesObject(nullptr);
  qegsReleaseModule();
}

TEST(ViewProperties, AViewportsToneOperatorComesFromItsXrecord) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  ASSERT_GE(qegsObtainModule(), 1);
  QeSmartPtr<QeDbViewport> viewport = QeDbViewport::createObject();
  {
    QeSmartPtr<QeDbBlockTableRecord> space =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite);
    qedbblock::appendEntity(space.get(), viewport.get());
  }
  // Without the xrecord: the defaults.
  QeStaticRxObject<QeGiViewportTraitsImpl> traits;
  // Set to 0 first, so that the 2 found afterwards can only have been written by setTraits.
  traits.toneOperatorParameters.setMode(0);
  viewport->setTraits(&traits);
  EXPECT_EQ(traits.toneOperatorParameters.mode(), 2u);
  EXPECT_EQ(traits.toneOperatorParameters.level1(), 65.0);

  // An index colour takes the group after it as its RGB and passes over
  // the next; an index out of range is passed over.
  const std::vector<QeResBufPtr> groups = {
      QeResBuf::newInt16(70, 0),       QeResBuf::newInt16(71, 1),      QeResBuf::newDouble(41, 120.0),
      QeResBuf::newDouble(43, 2.5),    QeResBuf::newInt16(74, 1),      QeResBuf::newInt16(62, 5),
      QeResBuf::newInt32(421, 0x102030), QeResBuf::newInt16(70, 1),    QeResBuf::newDouble(40, 7.0),
      QeResBuf::newInt16(62, 999),     QeResBuf::newInt16(72, 1)};
  // Each group is linked to the one after it, and the last is left without a successor, which ends
  // the chain. The vector keeps its own references to them all.
  for (std::size_t i = 1; i < groups.size(); ++i) groups[i - 1]->setNext(groups[i].get());
  viewport->openExtensionXrecord(QeString(u"ADSK_XREC_TONE_OPERATOR_INFO"))->setFromRbChain(groups[0].get());
  // The same traits object is filled a second time, so the values from the xrecord have to replace
  // the defaults, as 120 replaces 65.
  viewport->setTraits(&traits);
  const QeGiToneOperatorParameters& tone = traits.toneOperatorParameters;
  // The chain holds group 70 twice, 0 and later 1. The second stands right after the colour's RGB
  // group and is passed over, so the 0 remains.
  EXPECT_FALSE(tone.flag1());
  EXPECT_TRUE(tone.flag2());
  EXPECT_TRUE(tone.flag3());
  EXPECT_EQ(tone.level1(), 120.0);
  EXPECT_EQ(tone.level3(), 2.5);
  // Group 72 follows the colour index 999. That it is still read shows that a refused index does
  // not swallow the groups after it.
  EXPECT_EQ(tone.mode(), 1u);
  // The low three bytes are the 0x102030 of group 421; the index 5 before it leaves no trace in
  // the colour.
  EXPECT_EQ(tone.color().rawColor(), 0xC2102030u);
  QeGiToneOperatorParametersStatic read;
  double value40 = 0.0;
  // Called directly because the value of group 40 comes back through a separate argument and not
  // through the parameters.
  EXPECT_TRUE(qedbReadToneOperatorXrecord(viewport.get(), read, &value40));
  EXPECT_EQ(value40, 7.0);
  // The viewport goes before the module is released.
  viewport = nullptr;
  qegsReleaseModule();
}

}  // namespace
