// A view's properties: the viewport's record and its members, rebuilt only
// when what they read changes; backgrounds and the render test grid drawn
// on the recording device; the view's kind-2 and kind-4 properties through
// its user context; reactors told when a view goes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsModule.h"
#include "graphics/gs/QeGsProperties.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"
#include "tests/graphics/gs/gs_support.h"

namespace {

// Tests compare these with rawColor(), so the top byte 0xC2 has to match as well as the colour.
// The lower three bytes are red, green and blue.
constexpr std::uint32_t kRed = 0xC2FF0000u, kBlue = 0xC20000FFu;

// Ids the tests hand out; never dereferenced below the database.
QeOpaqueId fakeId(int n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(static_cast<std::uintptr_t>(0x1000 * n))); }

// Carries an id and overrides neither drawableKind() nor setTraitsImpl(). Tests therefore use it
// directly as a background of no known kind, and derived fixtures add what they report.
class Persistent : public QeGiDrawable {
public:
  // The number must be at least 1 and unique among the drawables a test registers. Persistent(1)
  // gets stub 0x1000, while 0 would give a null id. The fixture takes 1 to 5, so tests start at 6.
  explicit Persistent(int n) : id(fakeId(n)) {}
  QeOpaqueId drawableId() const override { return id; }
  QeOpaqueId id;
};

class SolidBackground : public Persistent {
public:
  using Persistent::Persistent;
  int drawableKind() const override { return QeGiBackgroundTraitsImpl::kSolid; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    // The cast picks the traits this drawable can fill, and other traits are left untouched. The
    // colour is read on each call, so a test that edits it changes what the next read reports
    // without replacing the drawable.
    if (auto* background = dynamic_cast<QeGiSolidBackgroundTraits*>(traits))
      background->setColorSolid(QeEntityColor(color));
    return 0;
  }
  std::uint32_t color = kRed;
};

class Viewport : public Persistent {
public:
  using Persistent::Persistent;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    auto* viewport = dynamic_cast<QeGiViewportTraits*>(traits);
    if (!viewport) return 0;
    viewport->setBackground(background);
    viewport->setVisualStyle(visualStyle);
    viewport->setRenderSettings(renderSettings);
    viewport->setBrightness(brightness);
    // The tone operator goes in as a separate object. A changed toneLevel reaches the viewport
    // traits but, as the first test checks, does not count as a change to the record.
    QeGiToneOperatorParametersStatic tone;
    tone.setLevel1(toneLevel);
    viewport->setToneOperatorParameters(tone);
    return 0;
  }
  // These start as null ids, and a null id yields no member. SetUp fills in the background and
  // visual style, so the render settings member is absent until a test sets its id.
  QeOpaqueId background, visualStyle, renderSettings;
  double brightness = 50.0;
  double toneLevel = 65.0;
};

class VisualStyle : public Persistent {
public:
  using Persistent::Persistent;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    // With named false the drawable still answers but hands over a null id, which stands for a
    // style that names nothing.
    if (traits) traits->setVisualStyle(named ? id : QeOpaqueId());
    return 0;
  }
  bool named = true;
};

class RenderSettings : public Persistent {
public:
  using Persistent::Persistent;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (auto* settings = dynamic_cast<QeGiMentalRayRenderSettingsTraits*>(traits)) {
      settings->setExtraFlag(grid);
      settings->setGlobalInfoValue70(globalInfo);
      settings->setFGRayCount(rays);
    }
    return 0;
  }
  bool grid = false;
  std::int16_t globalInfo = 0;
  std::int32_t rays = 1000;
};

class Environment : public Persistent {
public:
  using Persistent::Persistent;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (auto* environment = dynamic_cast<QeGiRenderEnvironmentTraits*>(traits)) environment->setEnvironmentMap(map);
    return 0;
  }
  // Borrowed from the test. The drawable does not own or copy the texture, so it has to live as
  // long as the environment is read.
  const QeGiMaterialTexture* map = nullptr;
};

// Opens the fixtures by id.
class Source : public QeGsDrawableSource {
public:
  // The handle belongs to whoever called open(), but the drawable behind it belongs to the test.
  // Dropping the handle leaves the fixture object alive.
  struct Borrowed : Held {
    explicit Borrowed(const QeGiDrawable* d) : d(d) {}
    const QeGiDrawable* drawable() const override { return d; }
    const QeGiDrawable* d;
  };
  std::unique_ptr<Held> open(const QeOpaqueId& id) override {
    // Counted before the lookup, so an attempt on an unknown id counts too. That lets a test take
    // opens == 0 as proof that no attempt was made.
    ++opens;
    auto found = drawables.find(id.stub());
    if (found == drawables.end()) return nullptr;
    return std::make_unique<Borrowed>(found->second);
  }
  bool contents(const QeOpaqueId&, std::vector<QeOpaqueId>&) override { return false; }
  std::string handleOf(const QeOpaqueId&) override { return {}; }
  // Stores the address, not a copy, so later edits to the drawable show up at the next open.
  // Putting a second drawable with the same id replaces the first.
  void put(const Persistent& drawable) { drawables[drawable.id.stub()] = &drawable; }
  std::map<QeDbStub*, const QeGiDrawable*> drawables;
  int opens = 0;
};

class PlainContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  bool isPlotGeneration() const override { return plotting; }
  bool plotting = false;
};

class PropertiesTest : public ::testing::Test {
protected:
  // The root dictionary is in place before the module is obtained, and the registration hook runs
  // after that and before the view exists. TearDown undoes these steps in reverse order.
  void SetUp() override {
    m_dictionary = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
    SetRootClassDictionary(m_dictionary.get());
    ASSERT_EQ(qegsObtainModule(), 1);
    registerWithModule();
    view = static_cast<QeGsViewImpl*>(device.createView());
    // The 4 by 3 field on a 400 by 300 device makes one world unit 100 pixels and one pixel 0.01.
    // The visible rectangle runs from (-2, -1.5) to (2, 1.5), the numbers later tests expect.
    view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
    view->setUserGiContext(&context, &source);
    viewport.background = solid.id;
    viewport.visualStyle = style.id;
    // All five are registered, but the viewport names just solid and style. The drawables other
    // and settings can be opened by id once a test refers to them.
    for (const Persistent* d : std::initializer_list<const Persistent*>{&viewport, &solid, &other, &style, &settings})
      source.put(*d);
    properties = qegsNewProperties(QeGsProperties::kViewport);
    view->setPropertiesObject(properties.get());
  }
  void TearDown() override {
    // The properties are released while the module that made them is still held. Moving this below
    // qegsReleaseModule() would let them outlive it.
    properties = nullptr;
    unregisterWithModule();
    qegsReleaseModule();
    SetRootClassDictionary(nullptr);
  }
  virtual void registerWithModule() {}
  virtual void unregisterWithModule() {}
  // The mask 0x1F is 0x1E plus bit 0x1, the viewport's own kind. Without that bit the update
  // builds nothing, as the first test checks.
  void updateAll() { properties->update(&viewport, view, 0x1F); }
  QeGsPropertiesPtr member(std::uint32_t kind) const { return properties->propertiesOfKind(kind); }

  // Declared first, so it is destroyed last, after the device, the source and the drawables.
  QeRxDictionaryPtr m_dictionary;
  QeGsRecordingDevice device{400.0, 300.0};
  QeGsViewImpl* view = nullptr;
  PlainContext context;
  Source source;
  Viewport viewport{1};
  SolidBackground solid{2}, other{3};
  VisualStyle style{4};
  RenderSettings settings{5};
  QeGsPropertiesPtr properties;
};

TEST_F(PropertiesTest, TheViewportBuildsItsMembersAndRebuildsOnlyOnChange) {
  // Flags without the viewport's own kind change nothing.
  properties->update(&viewport, view, 0x1E);
  EXPECT_FALSE(static_cast<QeGsViewportProperties*>(properties.get())->cachedRecord());
  updateAll();
  ASSERT_TRUE(member(QeGsProperties::kBackground));
  ASSERT_TRUE(member(QeGsProperties::kVisualStyle));
  EXPECT_FALSE(member(QeGsProperties::kRenderSettings));
  // Asked for its own kind, a properties object returns itself rather than looking for a member.
  // The next check shows the same for the background.
  EXPECT_EQ(member(QeGsProperties::kViewport).get(), properties.get());
  EXPECT_EQ(member(QeGsProperties::kBackground)->propertiesOfKind(QeGsProperties::kBackground).get(),
            member(QeGsProperties::kBackground).get());
  EXPECT_EQ(properties->buildCount(), 1);
  // The view is given no ids here. It reports the ones from its attached properties, which came
  // from the viewport drawable.
  EXPECT_EQ(view->kind2Property().stub(), solid.id.stub());
  EXPECT_EQ(view->kind4Property().stub(), style.id.stub());

  // Only the tone operator changes: nothing is rebuilt.
  viewport.toneLevel = 120.0;
  updateAll();
  EXPECT_EQ(properties->buildCount(), 1);
  EXPECT_EQ(member(QeGsProperties::kBackground)->buildCount(), 1);
  EXPECT_EQ(member(QeGsProperties::kVisualStyle)->buildCount(), 1);

  // A value the record compares, and the background's own colour.
  viewport.brightness = 70.0;
  solid.color = kBlue;
  updateAll();
  // Brightness going from 50 to 70 is what raises the count from 1 to 2. The background keeps its
  // id, yet its cached colour turns blue, so the update has to read the member's drawable again
  // and not just compare ids.
  EXPECT_EQ(properties->buildCount(), 2);
  auto* background = static_cast<QeGsBackgroundProperties*>(member(QeGsProperties::kBackground).get());
  EXPECT_EQ(background->cachedData()->colors[0].rawColor(), kBlue);

  // No background any more: the member goes.
  viewport.background = QeOpaqueId();
  updateAll();
  EXPECT_FALSE(member(QeGsProperties::kBackground));
  EXPECT_TRUE(view->kind2Property().isNull());
}

TEST_F(PropertiesTest, TheBackgroundIsDrawnUnlessTheStyleOrPlottingLeavesItOut) {
  updateAll();
  properties->display(*view, nullptr, &device, 0x1F);
  ASSERT_EQ(device.polygons.size(), 1u);
  EXPECT_EQ(device.polygons[0].colors, std::vector<std::uint32_t>(4, kRed));
  // Polygons arrive in device coordinates: the third corner lies on the right edge of the 400
  // pixel device, not at world x = 2.
  EXPECT_NEAR(device.polygons[0].points[2].x, 400.0, 1e-9);

  // Plotting leaves it out.
  context.plotting = true;
  properties->display(*view, nullptr, &device, 0x1F);
  // The device's list is not cleared during this test, so a size that stays at 1 means the latest
  // display added nothing.
  EXPECT_EQ(device.polygons.size(), 1u);
  context.plotting = false;

  // A visual style whose display settings lack bit 0x1 leaves it out.
  QeGiVisualStyleDataContainer noBackground;
  noBackground.setTraitFlag(QeGiVisualStyleProperties::kDisplaySettings, 0x1, false);
  view->setKind4Property(noBackground);
  properties->display(*view, nullptr, &device, QeGsProperties::kBackground);
  EXPECT_EQ(device.polygons.size(), 1u);
  QeGiVisualStyleDataContainer copied;
  // The style was set by value and has no id to open. It is read back as a copy in the caller's
  // container, and the cleared bit must survive the round trip.
  ASSERT_TRUE(view->testKind4Value(copied));
  EXPECT_FALSE(copied.traitFlag(QeGiVisualStyleProperties::kDisplaySettings, 0x1));
  // The view's own background by id: another drawable, drawn blue.
  view->setKind4Property(QeGiVisualStyleDataContainer());
  other.color = kBlue;
  // No updateAll() follows. Setting the id is enough for the next display to draw the other
  // drawable in place of the viewport's background.
  view->setKind2Property(other.id);
  EXPECT_EQ(view->kind2Property().stub(), other.id.stub());
  properties->display(*view, nullptr, &device, QeGsProperties::kBackground);
  ASSERT_EQ(device.polygons.size(), 2u);
  EXPECT_EQ(device.polygons[1].colors[0], kBlue);
}

TEST_F(PropertiesTest, AViewWithoutPropertiesHasNoKinds) {
  view->setPropertiesObject(nullptr);
  QeGiVisualStyleDataContainer out;
  EXPECT_FALSE(view->testKind4Value(out));
  EXPECT_TRUE(view->kind2Property().isNull());
  view->setKind2Property(solid.id);
  // With no properties attached, the view has nowhere to keep the id and must not open the
  // drawable for it. A failed open would have counted as well.
  EXPECT_EQ(source.opens, 0);
  // A background of no known kind is refused.
  QeSmartPtr<QeGsProperties> background = qegsNewProperties(QeGsProperties::kBackground);
  Persistent plain(9);
  // The drawable is passed in directly, so it needs no entry in the source. A direct update raises
  // the error to its caller, unlike a display, which counts it and carries on.
  EXPECT_EQ(raisedCode([&] { background->update(&plain, view, QeGsProperties::kBackground); }), 5);
}

// A style chosen by id reaches the view's properties and, through them,
// the vectorizer that asked.
TEST_F(PropertiesTest, AVisualStyleByIdIsAppliedThroughTheView) {
  // Records the ids handed to the override, so the test can tell whether and how often the view
  // passed a style back to the vectorizer.
  class StyleTaker : public QeGsBaseVectorizer {
  public:
    void setViewVisualStyle(const QeOpaqueId& id) override { taken.push_back(id.stub()); }
    std::vector<QeDbStub*> taken;
  } vectorizer;
  updateAll();
  VisualStyle second{6};
  source.put(second);
  vectorizer.setView(view);
  // One call has two results to check: the view's kind-4 id becomes the new style, and the
  // vectorizer hears that id exactly once.
  vectorizer.setVisualStyleById(second.id);
  EXPECT_EQ(view->kind4Property().stub(), second.id.stub());
  ASSERT_EQ(vectorizer.taken.size(), 1u);
  EXPECT_EQ(vectorizer.taken[0], second.id.stub());
  // Without properties the view keeps no style and nothing is applied.
  view->setPropertiesObject(nullptr);
  vectorizer.setVisualStyleById(style.id);
  EXPECT_EQ(vectorizer.taken.size(), 1u);
  EXPECT_TRUE(view->kind4Property().isNull());
}

TEST_F(PropertiesTest, AStyleThatNamesNothingStaysUnchanged) {
  QeGsPropertiesPtr visual = qegsNewProperties(QeGsProperties::kVisualStyle);
  style.named = false;
  visual->update(&style, view, QeGsProperties::kVisualStyle);
  // The update has taken in the null id, so comparing again finds no difference. Flipping named
  // below makes isChanged() true with no update in between, which means it reads the drawable
  // afresh rather than returning a stored flag.
  EXPECT_FALSE(visual->isChanged());
  style.named = true;
  EXPECT_TRUE(visual->isChanged());
  visual->update(&style, view, QeGsProperties::kVisualStyle);
  // The first update counted as a build even though the style named nothing, so this one is the
  // second.
  EXPECT_EQ(visual->buildCount(), 2);
  EXPECT_FALSE(visual->isChanged());
}

TEST_F(PropertiesTest, RenderSettingsRebuildOnTheirValuesAndDrawTheTestGrid) {
  QeSmartPtr<QeGiMentalRayRenderSettingsTraitsImpl> fresh =
      qegsNewTraits<QeGiMentalRayRenderSettingsTraitsImpl>(u"QeGiMentalRayRenderSettingsTraitsImpl");
  EXPECT_EQ(fresh->record.minSamples, -1);
  EXPECT_EQ(fresh->record.maxSamples, 0);
  EXPECT_EQ(fresh->record.giSampleCount, 500);
  EXPECT_EQ(fresh->record.photonsPerLight, 10000);
  EXPECT_EQ(fresh->record.memoryLimit, 1048);
  EXPECT_TRUE(fresh->record.miFileName.isEmpty());
  EXPECT_TRUE(fresh->record.materials);
  // The class name does not match the template argument. The mismatch must raise code 63 instead
  // of returning an object under the wrong type.
  EXPECT_EQ(raisedCode([] { qegsNewTraits<QeGiRenderSettingsTraitsImpl>(u"QeGiVisualStyleTraitsImpl"); }), 63);

  viewport.renderSettings = settings.id;
  updateAll();
  QeGsPropertiesPtr render = member(QeGsProperties::kRenderSettings);
  ASSERT_TRUE(render);
  // The settings-info values after the energy multiplier do not count.
  settings.globalInfo = 3;
  updateAll();
  EXPECT_EQ(render->buildCount(), 1);
  // With the fifth flag clear nothing is drawn.
  properties->display(*view, nullptr, &device, QeGsProperties::kRenderSettings);
  EXPECT_TRUE(device.polygons.empty());
  settings.grid = true;
  updateAll();
  // The grid flag is among the compared values, so this update rebuilds, while the earlier change
  // of globalInfo left the count at 1.
  EXPECT_EQ(render->buildCount(), 2);
  properties->display(*view, nullptr, &device, QeGsProperties::kRenderSettings);
  // The grid is 8 by 8, stored row by row. On the 400 by 300 device a cell is 50 by 37.5 pixels,
  // so polygon 9, in row 1 and column 1, starts at (50, 37.5).
  ASSERT_EQ(device.polygons.size(), 64u);
  const std::uint32_t grey = 0xC2808080u, maroon = 0xC2800000u, green = 0xC2008000u, navy = 0xC2000080u,
                      black = 0xC2000000u;
  // Five colours repeat along the row, so column 5 is grey again and column 7 is green.
  const std::uint32_t firstRow[8] = {grey, maroon, green, navy, black, grey, maroon, green};
  for (int column = 0; column < 8; ++column) EXPECT_EQ(device.polygons[column].colors[0], firstRow[column]) << column;
  EXPECT_NEAR(device.polygons[9].points[0].x, 50.0, 1e-9);
  EXPECT_NEAR(device.polygons[9].points[0].y, 37.5, 1e-9);
}

class Texture : public QeGiMaterialTexture {
public:
  // Compares names, not addresses. A null argument makes the cast null and the result false, so
  // having a texture differs from having none.
  bool isEqualTo(const QeGiMaterialTexture* other) const override {
    auto* same = dynamic_cast<const Texture*>(other);
    return same && same->name == name;
  }
  QeRxObjectPtr duplicate() const override {
    auto* copy = new QeRxObjectImpl<Texture>();
    copy->name = name;
    // The returned pointer adopts the reference the new object starts with, so the copy goes when
    // its last holder does.
    return QeRxObjectPtr(static_cast<QeRxObject*>(copy), kQeAdoptRef);
  }
  QeString name;
};

TEST_F(PropertiesTest, AnEnvironmentThatGainsATextureIsModified) {
  Environment environment(6);
  source.put(environment);
  QeGsPropertiesPtr props = qegsNewProperties(QeGsProperties::kRenderEnvironment);
  props->update(&environment, view, QeGsProperties::kRenderEnvironment);
  EXPECT_FALSE(props->isChanged());
  QeStaticRxObject<Texture> texture;
  texture.name = u"sky.png";
  environment.map = &texture;
  EXPECT_TRUE(props->isChanged());
  props->update(&environment, view, QeGsProperties::kRenderEnvironment);
  EXPECT_FALSE(props->isChanged());
  texture.name = u"sea.png";
  // The texture was renamed in place, so its address is the same as at the last update. The change
  // shows only against a kept copy with the old name, which is why the fixture implements
  // duplicate().
  EXPECT_TRUE(props->isChanged());
}

class GradientBackground : public Persistent {
public:
  using Persistent::Persistent;
  int drawableKind() const override { return QeGiBackgroundTraitsImpl::kGradient; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (auto* background = dynamic_cast<QeGiGradientBackgroundTraits*>(traits)) {
      // Top and middle share red and the horizon is at half height, world y = 0. Corners on or
      // above it are red and those at the bottom edge blue, so a test can predict a corner's
      // colour from the sign of y.
      background->setColorTop(QeEntityColor(kRed));
      background->setColorMiddle(QeEntityColor(kRed));
      background->setColorBottom(QeEntityColor(kBlue));
      background->setHorizon(0.5);
    }
    return 0;
  }
};

// A device that shows what a display sends to its geometry: filled areas
// with the colour they are drawn in, and shaded ones with theirs.
class ShowingDevice : public QeGsRecordingDevice {
public:
  using QeGsRecordingDevice::QeGsRecordingDevice;
  struct Area {
    std::vector<QeGePoint3d> points;
    std::uint32_t color = 0;
    std::int32_t fill = 0;
    std::vector<std::uint32_t> shading;
  };
  class Geometry : public QeGiEmptyGeometry {
  public:
    Geometry(ShowingDevice& device, QeGiConveyorContext& context) : m_device(device), m_context(context) {}
    void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
      add(n, p, nullptr);
    }
    void shellProc(std::int32_t n, const QeGePoint3d* p, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                   const QeGiFaceData*, const QeGiVertexData* vertices) override {
      // Faces and edges are ignored, since the points and their colours are enough here. A shell
      // without vertex data, or without true colours, is recorded with empty shading.
      add(n, p, vertices ? vertices->trueColors : nullptr);
    }
    void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                         const QeGiRasterImage* image, const QeGePoint2d*, std::uint32_t, bool, double, double,
                         double) override {
      m_device.pictures.push_back({origin, u, v, image, m_context.effectiveTraits().color.rawColor()});
    }

  private:
    void add(std::int32_t n, const QeGePoint3d* p, const QeEntityColor* shading) {
      // Traits are read while the primitive is being delivered, because the context may hold
      // different ones by the next call. The points are copied into the area for the same reason.
      const QeGiSubEntityTraitsData& traits = m_context.effectiveTraits();
      Area area{std::vector<QeGePoint3d>(p, p + n), traits.color.rawColor(), traits.fillType, {}};
      if (shading)
        for (std::int32_t i = 0; i < n; ++i) area.shading.push_back(shading[i].rawColor());
      m_device.areas.push_back(area);
    }
    ShowingDevice& m_device;
    QeGiConveyorContext& m_context;
  };
  // The device owns the geometry and replaces it on each call. The returned pointer is good until
  // the next call or the end of the device, and the geometry keeps a reference to the context
  // passed in.
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl&, QeGiConveyorContext& context) override {
    m_geometry = std::make_unique<Geometry>(*this, context);
    return m_geometry.get();
  }
  std::vector<Area> areas;
  // The vectors u and v are steps of one picture pixel. Tests multiply them by the picture's 200
  // by 100 size to get the drawn extent. The image pointer is borrowed.
  struct Picture {
    QeGePoint3d origin;
    QeGeVector3d u, v;
    const QeGiRasterImage* image;
    std::uint32_t color;
  };
  std::vector<Picture> pictures;

private:
  std::unique_ptr<Geometry> m_geometry;
};

TEST_F(PropertiesTest, ADisplayDrawsTheViewportsBackgroundFirstIntoTheDeviceOrItsGeometry) {
  ShowingDevice showing(400.0, 300.0);
  auto* shown = static_cast<QeGsViewImpl*>(showing.createView());
  shown->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
  shown->setUserGiContext(&context, &source);
  // The fixture's properties now serve two views, so the update below names this one explicitly.
  shown->setPropertiesObject(properties.get());
  properties->update(&viewport, shown, 0x1F);
  QeGsBaseVectorizer vectorizer;

  // A device that takes no polygons: the view's rectangle, filled in the
  // background's colour, back in world coordinates.
  showing.backgroundOutputFlags = 0;
  vectorizer.display(*shown);
  ASSERT_EQ(showing.areas.size(), 1u);
  EXPECT_EQ(showing.areas[0].color, kRed);
  EXPECT_EQ(showing.areas[0].fill, kQeGiFillAlways);
  ASSERT_EQ(showing.areas[0].points.size(), 4u);
  EXPECT_TRUE(showing.areas[0].points[0].isEqualTo(QeGePoint3d(-2.0, -1.5, 0.0), QeGeTolerance(1e-9, 1e-9)));
  EXPECT_TRUE(showing.areas[0].points[2].isEqualTo(QeGePoint3d(2.0, 1.5, 0.0), QeGeTolerance(1e-9, 1e-9)));

  // The background's colour changed since: the next display reads it.
  solid.color = kBlue;
  showing.areas.clear();
  shown->invalidate();
  vectorizer.display(*shown);
  ASSERT_EQ(showing.areas.size(), 1u);
  EXPECT_EQ(showing.areas[0].color, kBlue);

  // A device that takes polygons gets it in device coordinates instead.
  showing.backgroundOutputFlags = QeGsBackgroundOutput::kOneColorPolygons;
  showing.areas.clear();
  vectorizer.display(*shown);
  EXPECT_TRUE(showing.areas.empty());
  // The two routes exclude each other: the background arrives either as a device polygon or as an
  // area in the geometry, not both.
  ASSERT_EQ(showing.polygons.size(), 1u);
  EXPECT_NEAR(showing.polygons[0].points[2].x, 400.0, 1e-9);

  // A gradient becomes shaded shells, one colour per corner.
  GradientBackground gradient(7);
  source.put(gradient);
  viewport.background = gradient.id;
  showing.areas.clear();
  vectorizer.display(*shown);
  ASSERT_FALSE(showing.areas.empty());
  EXPECT_EQ(showing.areas[0].shading.size(), showing.areas[0].points.size());
  for (const auto& area : showing.areas)
    for (std::size_t i = 0; i < area.shading.size(); ++i)
      EXPECT_EQ(area.shading[i], area.points[i].y < 0.0 ? kBlue : kRed);

  // A background of no known kind is reported, and the view still drawn.
  Persistent unknown(8);
  source.put(unknown);
  viewport.background = unknown.id;
  showing.areas.clear();
  vectorizer.display(*shown);
  EXPECT_TRUE(showing.areas.empty());
  // The same fault that raises out of a direct update is counted here. An exception leaving
  // display() would fail the test before this line.
  EXPECT_EQ(vectorizer.drawErrors(), 1u);
  EXPECT_TRUE(shown->isValid());
  // The properties outlive the local device and its view, so the view lets go of them before both
  // are destroyed.
  shown->setPropertiesObject(nullptr);
}

// Pictures come through the loader's own extension, as a host gives them.
class PictureLoader : public QeGiRasterImageLoaderPE {
public:
  // Returns a new picture on each call and logs the name, so the length of names is the number of
  // loads. The database and the last argument play no part.
  QeGiRasterImagePtr loadRasterImage(const QeString& fileName, QeDbDatabase*, std::int32_t) override {
    names.push_back(fileName.toUtf8());
    return QeGiRasterImagePtr(static_cast<QeGiRasterImage*>(new QeRxObjectImpl<QeGsTestPicture>()), kQeAdoptRef);
  }
  std::vector<std::string> names;
};

class ImageBackground : public Persistent {
public:
  using Persistent::Persistent;
  int drawableKind() const override { return QeGiBackgroundTraitsImpl::kImage; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (auto* background = dynamic_cast<QeGiImageBackgroundTraits*>(traits)) {
      background->setImageFilename(QeString(u"sky.png"));
      background->setFitToScreen(fit);
      background->setUseTiling(tiled);
      background->setXOffset(xOffset);
      background->setXScale(scale);
      background->setYScale(scale);
    }
    return 0;
  }
  bool fit = true, tiled = false;
  // In device pixels.
  double xOffset = 0.0;
  // Per cent of the picture's own size.
  double scale = 100.0;
};

class ImageBackgroundTest : public PropertiesTest {
protected:
  // The graphics module registers the loader's classes.
  void registerWithModule() override {
    QeGiRasterImageLoader::desc()->addProtocol(QeGiRasterImageLoaderPE::desc(), &loader);
  }
  void unregisterWithModule() override {
    // Runs while the module is still held, and before the loader member is destroyed. The class
    // description holds a pointer to that member, so the entry must not stay behind.
    QeGiRasterImageLoader::desc()->removeProtocol(QeGiRasterImageLoaderPE::desc());
  }
  QeStaticRxObject<PictureLoader> loader;
};

TEST_F(ImageBackgroundTest, OnADeviceWithoutPicturesTheImageIsDrawnAsGeometry) {
  ShowingDevice showing(400.0, 300.0);
  auto* shown = static_cast<QeGsViewImpl*>(showing.createView());
  shown->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
  shown->setUserGiContext(&context, &source);
  shown->setPropertiesObject(properties.get());
  ImageBackground image(9);
  source.put(image);
  viewport.background = image.id;
  properties->update(&viewport, shown, 0x1F);
  showing.backgroundOutputFlags = 0;
  QeGsBaseVectorizer vectorizer;
  const QeGeTolerance tol(1e-9, 1e-9);

  // Stretched over the view: one picture whose pixel steps span the view's
  // rectangle in world coordinates, drawn in white.
  vectorizer.display(*shown);
  EXPECT_EQ(loader.names, std::vector<std::string>{"sky.png"});
  ASSERT_EQ(showing.pictures.size(), 1u);
  const ShowingDevice::Picture& stretched = showing.pictures[0];
  EXPECT_TRUE(stretched.origin.isEqualTo(QeGePoint3d(-2.0, -1.5, 0.0), tol));
  // The 200 pixels span the 4 units of the view's width, a step of 0.02. The 100 rows span 3
  // units, a step of 0.03, so fitting does not keep the picture's proportions.
  EXPECT_TRUE((stretched.u * 200.0).isEqualTo(QeGeVector3d(4.0, 0.0, 0.0), tol));
  EXPECT_TRUE((stretched.v * 100.0).isEqualTo(QeGeVector3d(0.0, 3.0, 0.0), tol));
  EXPECT_EQ(stretched.color, 0xC2FFFFFFu);
  EXPECT_TRUE(showing.areas.empty());

  // Tiled at its own size (100 pixels an inch, one device pixel each): a
  // grid of tiles covering the view, each 200 by 100 device pixels.
  image.fit = false;
  image.tiled = true;
  shown->invalidate();
  showing.pictures.clear();
  vectorizer.display(*shown);
  // Three columns of four rows, delivered a column at a time: k / 4 is the column and k % 4 the
  // row. The columns start at x = -2.99, -0.99 and 1.01.
  ASSERT_EQ(showing.pictures.size(), 12u);
  // Each tile starts on a device pixel: a tenth of one on, rounded up (one
  // device pixel is 0.01 here); the grid starts a tile left of the view.
  for (std::size_t k = 0; k < showing.pictures.size(); ++k) {
    const ShowingDevice::Picture& tile = showing.pictures[k];
    EXPECT_TRUE((tile.u * 200.0).isEqualTo(QeGeVector3d(2.0, 0.0, 0.0), tol));
    EXPECT_TRUE((tile.v * 100.0).isEqualTo(QeGeVector3d(0.0, 1.0, 0.0), tol));
    const double column = static_cast<double>(k / 4), row = static_cast<double>(k % 4);
    EXPECT_TRUE(tile.origin.isEqualTo(QeGePoint3d(-2.99 + 2.0 * column, -1.49 + row, 0.0), tol)) << k;
  }
  // Neither fitted nor tiled, half a pixel off: the picture's corner at
  // device (100.5, 100) starts on the pixel (101, 101).
  image.tiled = false;
  image.xOffset = 0.5;
  shown->invalidate();
  showing.pictures.clear();
  vectorizer.display(*shown);
  ASSERT_EQ(showing.pictures.size(), 1u);
  // Centred, the 200 by 100 picture starts at (100, 100), and the offset moves x to 100.5. Adding
  // a tenth and rounding up gives 101 on both axes, so world x = -2 + 1.01 and y = -1.5 + 1.01.
  EXPECT_TRUE(showing.pictures[0].origin.isEqualTo(QeGePoint3d(-0.99, -0.49, 0.0), tol));
  image.tiled = true;
  image.xOffset = 0.0;

  // Tiles far finer than a pixel: the grid is stretched once, not placed
  // as a million and a half pictures.
  image.scale = 0.2;
  shown->invalidate();
  showing.pictures.clear();
  vectorizer.display(*shown);
  ASSERT_EQ(showing.pictures.size(), 1u);
  EXPECT_GT((showing.pictures[0].u * 200.0).length(), 4.0);
  // Each edit read the picture again; a display with nothing changed
  // draws the one the background keeps.
  EXPECT_EQ(loader.names.size(), 4u);
  shown->invalidate();
  vectorizer.display(*shown);
  EXPECT_EQ(loader.names.size(), 4u);
  shown->setPropertiesObject(nullptr);
}

// Needs no fixture, since a bare view is enough. The reactors are declared outside the inner block
// so that they outlive the view and can be inspected after it has gone.
TEST(ViewReactorTest, ReactorsStillListedHearTheViewGo) {
  struct Reactor : QeGsViewReactor {
    void viewToBeDestroyed(QeGsViewImpl* view) override {
      heard = view;
      if (alsoRemove) view->removeReactor(alsoRemove);
    }
    QeGsViewImpl* heard = nullptr;
    QeGsViewReactor* alsoRemove = nullptr;
  };
  Reactor first, second, removed;
  // The first reactor takes the second off the list in the middle of the notification. The walk
  // must cope with that and skip the second, which also shows that reactors hear in the order they
  // were added.
  first.alsoRemove = &second;
  QeGsViewImpl* address = nullptr;
  {
    QeGsViewImpl view;
    address = &view;
    view.addReactor(&first);
    view.addReactor(&second);
    view.addReactor(&removed);
    view.removeReactor(&removed);
  }
  // The address is only compared. The view no longer exists here, so neither pointer may be
  // dereferenced.
  EXPECT_EQ(first.heard, address);
  EXPECT_EQ(second.heard, nullptr);
  EXPECT_EQ(removed.heard, nullptr);
}

}  // namespace
