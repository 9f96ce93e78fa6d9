// The graphics module: obtained by reference, its classes registered from one
// table in order, restartable, but refusing a start over a running module
// (eQeExtendedError) and a stop over a stopped one (eQeNotInitializedYet).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "conveyor_support.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/QeGiXform.h"
#include "kernel/QeError.h"
#include "graphics/gi/QeGiTextExtentsCache.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeThreads.h"
#include "tests/GiModuleHold.h"

namespace {

std::string nameOf(const QeRxClass* cls) { return cls ? cls->className().toUtf8() : std::string("-"); }

TEST(GiModule, ObtainedTwiceAndReleasedOnceStaysLoaded) {
  const long first = qegiObtainModule();
  EXPECT_EQ(qegiObtainModule(), first + 1);
  EXPECT_EQ(qegiReleaseModule(), first);
  ASSERT_NE(qegiClassAt(kQeGiClassXform), nullptr);
  EXPECT_EQ(qegiReleaseModule(), first - 1);
  if (first == 1) {
    EXPECT_EQ(qegiClassAt(kQeGiClassXform), nullptr);
    EXPECT_EQ(FindRxClass(u"QeGiXform"), nullptr);
    try {
      qegiReleaseModule();
      ADD_FAILURE() << "released a module never obtained";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeNotInitializedYet);
    }
  }
}

TEST(GiModule, ClassesAreRegisteredInTableOrderWithTheirParents) {
  qegiObtainModule();
  EXPECT_EQ(qegiClassCount(), 51);
  EXPECT_EQ(std::u16string(qegiClassName(0)), u"QeGiHlrResults");
  EXPECT_EQ(std::u16string(qegiClassName(50)), u"QeGiTransientManagerPE");
  for (int i = 0; i < qegiClassCount(); ++i) {
    QeRxClass* cls = qegiClassAt(i);
    ASSERT_NE(cls, nullptr) << i;
    EXPECT_EQ(cls, FindRxClass(qegiClassName(i))) << i;
  }
  EXPECT_EQ(nameOf(qegiClassAt(kQeGiClassXform)->parentClass()), "QeGiConveyorNode");
  EXPECT_EQ(nameOf(qegiClassAt(kQeGiClassTranslationXform)->parentClass()), "QeGiXformOptimizer");
  EXPECT_EQ(nameOf(qegiClassAt(kQeGiClassConveyorNode)->parentClass()), "QeRxObject");

  // Nodes made through their classes answer for their interfaces.
  QeRxObjectPtr object = qegiClassAt(kQeGiClassXform)->newInstance();
  QeSmartPtr<QeGiXform> xform = QeGiXform::cast(object.get());
  ASSERT_FALSE(xform.isNull());
  EXPECT_FALSE(QeGiConveyorNode::cast(object.get()).isNull());
  xform->setTransform(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0)));
  // The branch and the projectors are made through their classes too, and
  // answer with them.
  for (int index : {kQeGiClassConveyorEmbranchment, kQeGiClassXYProjector, kQeGiClassPlaneProjector}) {
    QeRxObjectPtr node = qegiClassAt(index)->newInstance();
    ASSERT_FALSE(QeGiConveyorNode::cast(node.get()).isNull()) << index;
    EXPECT_EQ(node->classDescriptor(), qegiClassAt(index)) << index;
  }
  // Stand-ins make nothing: 4 "Not applicable".
  try {
    FindRxClass(u"QeGiXformOptimizer")->newInstance();
    ADD_FAILURE() << "a stand-in made an object";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotApplicable);
  }
  object = nullptr;
  xform = nullptr;
  qegiReleaseModule();
}

// The run-time's start registers them with their creators: the graphics
// module's start and stop change nothing.
TEST(GiModule, TexturesAndToneOperatorAreMadeByClassName) {
  ASSERT_EQ(qegiCurrentModule(), nullptr);
  for (int round = 0; round < 3; ++round) {
    if (round == 1) qegiObtainModule();
    if (round == 2) qegiReleaseModule();
    for (const char16_t* name :
         {u"QeGiImageFileTexture", u"QeGiWoodTexture", u"QeGiMarbleTexture", u"QeGiGenericTexture",
          u"QeGiToneOperatorParameters"}) {
      QeRxObjectPtr made = CreateObjectByClassName(QeString(name));
      ASSERT_FALSE(made.isNull()) << nameOf(FindRxClass(name)) << " round " << round;
      EXPECT_EQ(made->classDescriptor(), FindRxClass(name));
      EXPECT_EQ(made->referenceCount(), 1);
    }
  }
  qegiObtainModule();
  QeSmartPtr<QeGiToneOperatorParameters> tone =
      QeGiToneOperatorParameters::cast(CreateObjectByClassName(QeString(u"QeGiToneOperatorParameters")).get());
  ASSERT_FALSE(tone.isNull());
  QeGiToneOperatorParametersStatic plain;
  EXPECT_EQ(tone->level1(), plain.level1());
  EXPECT_EQ(tone->mode(), plain.mode());
  // The abstract ones make nothing.
  for (const char16_t* name : {u"QeGiMaterialTexture", u"QeGiProceduralTexture"}) {
    try {
      EXPECT_TRUE(FindRxClass(name)->newInstance().isNull());
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeNotApplicable);
    }
  }
  tone = nullptr;
  qegiReleaseModule();
}

// A drawable that is a run-time object of a class of its own.
class ClassedDrawable : public QeRxObject, public QeGiDrawable {
public:
  explicit ClassedDrawable(QeRxClass* cls) : m_class(cls) {}
  QeRxClass* classDescriptor() const override { return m_class; }
  void addRef() override {}
  void release() override {}

private:
  QeRxClass* m_class;
};

class NoClassDrawable : public QeGiDrawable {};

TEST(GiDrawable, FlagsComeFromTheClassAndTheRestDefaults) {
  const struct {
    int customFlags;
    std::uint32_t drawableFlags;
  } cases[] = {{0x83, 3}, {0x80, 0}, {0, 0}, {0x7F, 0xF}};
  for (const auto& c : cases) {
    QeRxClass* cls = nullptr;
    QeRxInitClass(cls, u"GiTestClassedDrawable", QeRxObject::desc(), QE_RX_NO_CONS, 0, 0, 0, nullptr, nullptr,
                  c.customFlags);
    ClassedDrawable drawable(cls);
    EXPECT_EQ(drawable.drawableFlags(), c.drawableFlags) << c.customFlags;
    QeRxUninitClass(cls);
  }
  NoClassDrawable plain;
  EXPECT_EQ(plain.drawableFlags(), 0u);
  EXPECT_EQ(plain.drawableKind(), 0);
  EXPECT_EQ(plain.viewportDrawFlags(nullptr), 0u);
  QeGeExtents3d extents(QeGePoint3d(1, 2, 3), QeGePoint3d(4, 5, 6));
  EXPECT_EQ(plain.getExtents(extents), eQeInvalidExtents);
  EXPECT_EQ(extents.minPoint(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(extents.maxPoint(), QeGePoint3d(4, 5, 6));
}

TEST(GiDrawable, AVectorizerWithoutAContextOffersTheDummyOne) {
  const GiModuleHold module;
  QeGiBaseVectorizer vectorizer;
  QeGiContext* context = vectorizer.context();
  ASSERT_EQ(context, qegiDummyContext());
  // The conveyor still sees none, so text there keeps its position only.
  EXPECT_EQ(vectorizer.giContext(), nullptr);
  EXPECT_EQ(context->database(), nullptr);
  EXPECT_EQ(context->textQuality(), 50);
  EXPECT_EQ(context->xrefFadePercent(), 50);
  EXPECT_EQ(context->commonLineTypeScale(), 1.0);
  EXPECT_EQ(context->viewportPercent(QeOpaqueId()), 100);
  EXPECT_EQ(context->percentByKind(1), 50);
  EXPECT_EQ(context->percentByKind(0), 0);
  EXPECT_EQ(context->modeByFlag(false), 1);
  EXPECT_EQ(context->modeByFlag(true), 2);
  EXPECT_EQ(context->numberOfIsolines(), 4u);
  QeDbStub* anyStub = reinterpret_cast<QeDbStub*>(&vectorizer);
  EXPECT_EQ(context->openDrawable(QeOpaqueId(anyStub)), nullptr);
  // Measuring leaves the answers as they were.
  QeGiTextStyle style;
  QeGePoint3d lo(7, 7, 7), hi(8, 8, 8), end(9, 9, 9);
  context->textExtents(style, u"abc", 3, 0, lo, hi, &end);
  EXPECT_EQ(lo, QeGePoint3d(7, 7, 7));
  EXPECT_EQ(hi, QeGePoint3d(8, 8, 8));
  EXPECT_EQ(end, QeGePoint3d(9, 9, 9));
}

TEST(GiModule, StartsAndStopsAgainButNotTwiceOver) {
  for (int round = 0; round < 2; ++round) {
    qegiObtainModule();
    EXPECT_NE(FindRxClass(u"QeGiModelSection"), nullptr);
    qegiReleaseModule();
  }
  auto codeOf = [](const std::function<void()>& f) -> QeResult {
    try {
      f();
    } catch (const QeError& error) {
      return error.code();
    }
    return eQeOk;
  };
  // A start over a running module, by its own object or another, would register
  // its classes twice: eQeExtendedError, and the running module stays as it
  // was.
  qegiObtainModule();
  QeRxClass* xform = qegiClassAt(kQeGiClassXform);
  EXPECT_EQ(codeOf([] { qegiCurrentModule()->startModule(); }), eQeExtendedError);
  EXPECT_EQ(qegiClassAt(kQeGiClassXform), xform);
  QeRxModule* other = QeGiModuleEntry(QeString(kQeGiModuleName));
  EXPECT_EQ(codeOf([&] { other->startModule(); }), eQeExtendedError);
  // Another object's stop leaves the running one's classes alone.
  EXPECT_NO_THROW(other->stopModule());
  EXPECT_EQ(qegiClassAt(kQeGiClassXform), xform);
  qegiReleaseModule();
  if (!qegiCurrentModule()) {
    other->startModule();
    other->stopModule();
    // A stop over a stopped module finds nothing to remove: eQeNotInitializedYet.
    EXPECT_EQ(codeOf([&] { other->stopModule(); }), eQeNotInitializedYet);
    EXPECT_EQ(qegiClassAt(kQeGiClassXform), nullptr);
  }
  other->destroyModule();
}

TEST(GiModule, ReactorPassesTextThreadsOn) {
  QeGiThreadCounterReactor reactor;
  const std::uint32_t ids[1] = {4242};
  reactor.threadsIncreased(1, nullptr, 0x6);
  reactor.threadsIncreased(1, ids, 0x1);
  EXPECT_EQ(textExtentsCacheOfThread(4242), nullptr);
  reactor.threadsIncreased(1, ids, 0x4);
  EXPECT_NE(textExtentsCacheOfThread(4242), nullptr);
  reactor.threadsDecreased(1, ids, 0x2);
  EXPECT_EQ(textExtentsCacheOfThread(4242), nullptr);
}

// The counter's own notification reaches the module's reactor: a thread
// that announces itself as a text thread gets a cache of its own, and gives
// it back when it notifies without the flag. Other flags leave it alone.
TEST(GiModule, ThreadsCounterNotificationFeedsTheTextCaches) {
  qegiObtainModule();
  QeThreadsCounter& counter = GetThreadsCounter();
  const std::uint32_t self = QeCurrentThreadId();
  ASSERT_EQ(textExtentsCacheOfThread(self), nullptr);
  struct Step {
    std::uint32_t flags;
    bool hasCache;
  } const steps[] = {{0x1, false}, {0x4, true}, {0x4, true}, {0x0, false}, {0x2, true}, {0x0, false}};
  for (const Step& step : steps) {
    counter.setCurrentThreadFlags(step.flags);
    counter.notifyReactors();
    EXPECT_EQ(textExtentsCacheOfThread(self) != nullptr, step.hasCache) << step.flags;
  }
  counter.releaseThreadFlags();
  // Detached with the module: no cache is handed out any more.
  qegiReleaseModule();
  if (!qegiCurrentModule()) {
    counter.setCurrentThreadFlags(0x4);
    counter.notifyReactors();
    EXPECT_EQ(textExtentsCacheOfThread(self), nullptr);
    counter.releaseThreadFlags();
  }
}

}  // namespace
