/*
 * Exercises run-time class descriptors: registering them in a root dictionary, finding and
 * creating classes by name, replacing and removing entries, attaching protocol extensions and
 * freeing cached nodes. The fixture gives each test a fresh dictionary with a widget class and a
 * gadget subclass registered in it. Many checks read reference counts, because a descriptor is
 * shared between the dictionary, the class's own global pointer and whoever holds a smart pointer
 * to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxClassCaches.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxModuleCount.h"

namespace rx_class_test
{
// Declared early because the defining macro below names it as the creator before its body appears.
QeRxObjectPtr createWidget();

class ClsWidget : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(ClsWidget)
};

class ClsGadget : public ClsWidget
{
  QE_RX_DECLARE_MEMBERS(ClsGadget)
};

// Declares no descriptor of its own. It serves only as a counted object to attach as a protocol
// extension.
class ClsExt : public QeRxObject
{
};

// After the creator come version 27, maintenance 3, proxy flags 0x81, the DXF name, the
// application name and user flags 5, which DescriptorFields reads back. ClsGadget uses the short
// form with no creator, so creating one throws and its DXF name is empty.
QE_RX_DEFINE_MEMBERS_EX(ClsWidget, QeRxObject, u"ClsWidget", createWidget, 27, 3, 0x81, u"WIDGET", u"WidgetApp", 5)
QE_RX_DEFINE_MEMBERS(ClsGadget, ClsWidget, u"ClsGadget", QE_RX_NO_CONS)

QeRxObjectPtr createWidget()
{
  return QeRxObjectImpl<ClsWidget, QeRxObject>::createObject();
}

std::u16string text(const QeString& s)
{
  return std::u16string(s.view());
}

// Takes a plain function pointer, so only lambdas without captures fit. A result of 0 means that
// nothing was thrown.
QeResult codeOf(void (*f)())
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.resultCode();
  }
  return 0;
}

// Files every registration in a class dictionary of its own for the test.
class RxClassTest : public ::testing::Test
{
protected:
  // The dictionary must be in place before the rxInit calls, which file their classes in it. The
  // parent is registered before its subclass, and TearDown goes the other way.
  void SetUp() override
  {
    m_dictionary = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
    SetRootClassDictionary(m_dictionary.get());
    ClsWidget::rxInit();
    ClsGadget::rxInit();
  }
  void TearDown() override
  {
    // A test may have removed a class itself, and a second rxUninit throws, so each class is
    // checked first. The root dictionary is cleared last, because the removals still need it and
    // m_dictionary gives it up with the fixture.
    if (ClsGadget::desc())
      ClsGadget::rxUninit();
    if (ClsWidget::desc())
      ClsWidget::rxUninit();
    SetRootClassDictionary(nullptr);
  }
  // Keeps the dictionary alive for the whole test and lets tests look at its entries directly.
  QeRxDictionaryPtr m_dictionary;
};
} // namespace rx_class_test
using namespace rx_class_test;

TEST_F(RxClassTest, DescriptorFields)
{
  QeRxClass* pWidget = ClsWidget::desc();
  ASSERT_NE(pWidget, nullptr);
  EXPECT_EQ(text(pWidget->className()), u"ClsWidget");
  EXPECT_EQ(text(pWidget->dxfClassName()), u"WIDGET");
  EXPECT_EQ(text(pWidget->applicationName()), u"WidgetApp");
  // Starts at a value the class doesn't have, so the 3 must have been written by the call. The
  // maintenance pointer may also be null, as checked next.
  int maint = -1;
  EXPECT_EQ(pWidget->classVersion(&maint), 27);
  EXPECT_EQ(maint, 3);
  EXPECT_EQ(pWidget->classVersion(nullptr), 27);
  EXPECT_EQ(pWidget->proxyCapabilities(), 0x81);
  EXPECT_EQ(pWidget->userFlags(), 5);
  EXPECT_EQ(pWidget->parentClass(), QeRxObject::desc());
  EXPECT_EQ(pWidget->ownerModule(), nullptr);
  EXPECT_EQ(text(ClsGadget::desc()->dxfClassName()), u"");
  // Dictionary and global each hold one reference.
  EXPECT_EQ(pWidget->referenceCount(), 2);
}

TEST_F(RxClassTest, InheritanceAndInstances)
{
  QeRxClass* pRoot = QeRxObject::desc();
  EXPECT_TRUE(ClsGadget::desc()->inheritsFrom(ClsGadget::desc()));
  EXPECT_TRUE(ClsGadget::desc()->inheritsFrom(ClsWidget::desc()));
  EXPECT_TRUE(ClsGadget::desc()->inheritsFrom(pRoot));
  EXPECT_FALSE(ClsWidget::desc()->inheritsFrom(ClsGadget::desc()));
  EXPECT_FALSE(pRoot->inheritsFrom(ClsWidget::desc()));
  EXPECT_TRUE(pRoot->inheritsFrom(pRoot));
  EXPECT_FALSE(ClsWidget::desc()->inheritsFrom(nullptr));

  QeRxObjectPtr pWidget = ClsWidget::desc()->newInstance();
  ASSERT_FALSE(pWidget.isNull());
  EXPECT_EQ(pWidget->classDescriptor(), ClsWidget::desc());
  // No creation function: eQeNotApplicable.
  try
  {
    // FAIL is reached only if no exception comes, so a silent null result would not pass here.
    ClsGadget::desc()->newInstance();
    FAIL();
  }
  catch (const QeError& e)
  {
    EXPECT_EQ(e.resultCode(), 4);
  }
  // Null installs the default creator, which makes nothing.
  ClsGadget::desc()->setConstructorFunction(nullptr);
  // Null is not stored as such: a default creator takes its place, and newInstance then returns
  // null where it threw before.
  EXPECT_NE(ClsGadget::desc()->constructorFunction(), nullptr);
  EXPECT_TRUE(ClsGadget::desc()->newInstance().isNull());
  // The root descriptor refuses a creator and makes nothing.
  EXPECT_TRUE(pRoot->newInstance().isNull());
  EXPECT_THROW(pRoot->setConstructorFunction(createWidget), QeError);
  // One reference, against two for a registered class: the root has no dictionary entry in this
  // fixture.
  EXPECT_EQ(pRoot->referenceCount(), 1);
  EXPECT_EQ(text(pRoot->className()), u"QeRxObject");
  int maint = 7;
  EXPECT_EQ(pRoot->classVersion(&maint), 0);
  EXPECT_EQ(maint, 0);
}

TEST_F(RxClassTest, CreateByNameInAnyCase)
{
  EXPECT_FALSE(CreateObjectByClassName(QeString(u"clswidget")).isNull());
  EXPECT_FALSE(CreateObjectByClassName(QeString(u"CLSWIDGET")).isNull());
  EXPECT_TRUE(CreateObjectByClassName(QeString(u"NoSuchClass")).isNull());
  EXPECT_TRUE(m_dictionary->containsKey(QeString(u"clsgadget")));
}

TEST_F(RxClassTest, InitialiserAndRemoverGuards)
{
  // A second rxInit throws 312, the code of errors built from a text, and a second rxUninit throws
  // 254, "Not initialized yet".
  EXPECT_EQ(codeOf([] { ClsWidget::rxInit(); }), 312);
  ClsGadget::rxUninit();
  EXPECT_FALSE(m_dictionary->containsKey(QeString(u"ClsGadget")));
  EXPECT_EQ(codeOf([] { ClsGadget::rxUninit(); }), 254);
}

TEST_F(RxClassTest, ReRegistrationReplacesTheEntry)
{
  QeRxClass* pOld = ClsWidget::desc();
  // The name differs only in case, so in this case-insensitive dictionary it hits the entry of
  // ClsWidget.
  QeRxClass* pNew = RegisterRxClass(u"clsWIDGET", QeRxObject::desc(), nullptr);
  // The old descriptor lost the dictionary's reference, not its global's.
  EXPECT_EQ(pOld->referenceCount(), 1);
  EXPECT_EQ(m_dictionary->objectByKey(QeString(u"ClsWidget")).get(), pNew);
  // Still only the widget and the gadget: the new descriptor took over the old entry and added
  // none.
  EXPECT_EQ(m_dictionary->entryCount(), 2);
  // The key keeps its first spelling, ClsWidget, although the replacement came in as clsWIDGET.
  EXPECT_EQ(m_dictionary->keyOfId(m_dictionary->idOfKey(QeString(u"clswidget"))), QeString(u"ClsWidget"));
  // Removing the old descriptor keeps the newer entry.
  ClsWidget::rxUninit();
  // Removal goes by descriptor and not by name alone, or taking out the old class would have
  // dropped the newer one.
  EXPECT_EQ(m_dictionary->objectByKey(QeString(u"ClsWidget")).get(), pNew);
  UnregisterRxClass(pNew);
  EXPECT_FALSE(m_dictionary->containsKey(QeString(u"ClsWidget")));
  // Null is accepted and does nothing.
  UnregisterRxClass(nullptr);
}

// A class taken out ahead of its unregistration: only this very descriptor
// leaves, once, and the unregistration later touches no entry of its name.
TEST_F(RxClassTest, TakenOutByItsDescriptorThenUnregistered)
{
  QeRxClass* pOld = ClsWidget::desc();
  // Held by a smart pointer so that the descriptor outlives its unregistration below and its count
  // can still be read.
  QeRxObjectPtr pNew(RegisterRxClass(u"clsWIDGET", QeRxObject::desc(), nullptr));
  // pOld lost its place to pNew on the line before, so there is nothing to take out and the entry
  // of pNew must stay.
  EXPECT_FALSE(TakeRxClassOut(pOld));
  EXPECT_EQ(m_dictionary->objectByKey(QeString(u"ClsWidget")).get(), pNew.get());

  QeRxClass* pClass = static_cast<QeRxClass*>(pNew.get());
  EXPECT_TRUE(TakeRxClassOut(pClass));
  EXPECT_FALSE(m_dictionary->containsKey(QeString(u"ClsWidget")));
  EXPECT_EQ(pClass->referenceCount(), 2); // the registration's and ours
  EXPECT_FALSE(TakeRxClassOut(pClass));

  QeRxClass* pLater = RegisterRxClass(u"ClsWidget", QeRxObject::desc(), nullptr);
  // Returns false because pClass had already been taken out. It still drops the registration's
  // reference, leaving only that of pNew, and pLater keeps the entry under the shared name.
  EXPECT_FALSE(UnregisterRxClassWasFiled(pClass));
  EXPECT_EQ(pClass->referenceCount(), 1);
  EXPECT_EQ(m_dictionary->objectByKey(QeString(u"ClsWidget")).get(), pLater);
  EXPECT_TRUE(UnregisterRxClassWasFiled(pLater));
  EXPECT_FALSE(TakeRxClassOut(nullptr));
}

TEST_F(RxClassTest, ProtocolExtensions)
{
  QeRxClass* pWidget = ClsWidget::desc();
  QeRxClass* pGadget = ClsGadget::desc();
  QeRxObjectPtr e1 = QeRxObjectImpl<ClsExt, QeRxObject>::createObject();
  QeRxObjectPtr e2 = QeRxObjectImpl<ClsExt, QeRxObject>::createObject();

  // addProtocol returns the extension it displaces, so the first call for a key gives null. The
  // class takes its own reference, which raises e1 to 2.
  EXPECT_TRUE(pWidget->addProtocol(pGadget, e1.get()).isNull());
  EXPECT_EQ(e1->referenceCount(), 2);
  EXPECT_EQ(pWidget->getProtocol(pGadget).get(), e1.get());
  EXPECT_TRUE(pWidget->getProtocol(pWidget).isNull());
  // Replacing returns the old extension.
  EXPECT_EQ(pWidget->addProtocol(pGadget, e2.get()).get(), e1.get());
  EXPECT_EQ(e1->referenceCount(), 1);
  EXPECT_EQ(pWidget->getProtocol(pGadget).get(), e2.get());

  // Through queryProtocol of an instance of the class and of a subclass.
  QeRxObjectPtr widget = pWidget->newInstance();
  QeRxObject* pAnswer = widget->queryProtocol(pGadget);
  EXPECT_EQ(pAnswer, e2.get());
  // The three are e2, the class and pAnswer. queryProtocol hands its raw pointer out with a
  // reference added, which the caller must release.
  EXPECT_EQ(e2->referenceCount(), 3);
  pAnswer->release();

  // A null extension removes and returns the old one.
  EXPECT_EQ(pWidget->addProtocol(pGadget, nullptr).get(), e2.get());
  EXPECT_TRUE(pWidget->getProtocol(pGadget).isNull());
  // A null answer carries no reference, so there is nothing to release.
  EXPECT_EQ(widget->queryProtocol(pGadget), nullptr);
  EXPECT_TRUE(pWidget->removeProtocol(pGadget).isNull());
  EXPECT_EQ(e2->referenceCount(), 1);

  // Extensions still attached when a class goes are released with it.
  pGadget->addProtocol(pWidget, e1.get());
  EXPECT_EQ(e1->referenceCount(), 2);
  ClsGadget::rxUninit();
  EXPECT_EQ(e1->referenceCount(), 1);
}

TEST_F(RxClassTest, CacheListsAreFreed)
{
  QeRxClassCacheNode** heads = ClsWidget::desc()->cacheHeads();
  ASSERT_NE(heads, nullptr);
  QeRxNoteClassCacheUse();
  for (int i = 0; i < 3; ++i)
  {
    // The nodes come from EngineAlloc because the descriptor is the one to free them. With i % 2
    // the three go to lists 0, 1 and 0, each put in front of the last.
    auto* pNode = static_cast<QeRxClassCacheNode*>(EngineAlloc(sizeof(QeRxClassCacheNode)));
    pNode->next = heads[i % 2];
    pNode->destroy = nullptr;
    heads[i % 2] = pNode;
  }
  ClsWidget::desc()->clearCaches();
  EXPECT_EQ(heads[0], nullptr);
  EXPECT_EQ(heads[1], nullptr);
  // Nodes left at removal are freed by the descriptor (LeakSanitizer).
  auto* pNode = static_cast<QeRxClassCacheNode*>(EngineAlloc(sizeof(QeRxClassCacheNode)));
  pNode->next = nullptr;
  pNode->destroy = nullptr;
  // Left in place on purpose, in another slot, so that TearDown's rxUninit has a node to free
  // without a clearCaches call.
  heads[9] = pNode;
}

// A remembered answer must not outlive the entry it came from: every change
// of the dictionary, and a new dictionary, make the look-up ask again.
TEST_F(RxClassTest, FindByNameFollowsTheDictionary)
{
  // Asked twice in different case, so the second call may be answered from memory and must agree
  // with the first.
  EXPECT_EQ(FindRxClass(u"clsgadget"), ClsGadget::desc());
  EXPECT_EQ(FindRxClass(u"ClsGadget"), ClsGadget::desc());
  // A miss may be remembered too. The same name is registered further down and must then be found.
  EXPECT_EQ(FindRxClass(u"NoSuchClass"), nullptr);
  EXPECT_EQ(FindRxClass(u""), nullptr);

  ClsGadget::rxUninit();
  EXPECT_EQ(FindRxClass(u"ClsGadget"), nullptr);
  ClsGadget::rxInit();
  // rxInit has made the class anew, so the look-up must give the present descriptor and not the
  // one removed above.
  EXPECT_EQ(FindRxClass(u"ClsGadget"), ClsGadget::desc());

  QeRxClass* pNew = RegisterRxClass(u"NoSuchClass", QeRxObject::desc(), nullptr);
  EXPECT_EQ(FindRxClass(u"NoSuchClass"), pNew);
  UnregisterRxClass(pNew);
  EXPECT_EQ(FindRxClass(u"NoSuchClass"), nullptr);

  QeRxDictionaryPtr other = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
  SetRootClassDictionary(other.get());
  // The class is still registered, but in the other dictionary, and only the present root counts.
  EXPECT_EQ(FindRxClass(u"ClsGadget"), nullptr);
  // Put back before the test ends, because TearDown removes the classes through the root
  // dictionary and other is released on leaving this scope.
  SetRootClassDictionary(m_dictionary.get());
  EXPECT_EQ(FindRxClass(u"ClsGadget"), ClsGadget::desc());
}
