#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRound.h"
#include "kernel/QeRxObject.h"

namespace rx_object_test
{
int g_destroyed = 0;

QeRxObjectPtr createShape();
QeRxObjectPtr createThrowingCopy();

class ObjShape : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(ObjShape)

public:
  ~ObjShape() override { ++g_destroyed; }
  void assignFrom(const QeRxObject* pOther) override
  {
    auto pShape = ObjShape::cast(pOther);
    if (pShape.isNull())
      throw QeError(eQeNotThatKindOfClass);
    value = pShape->value;
  }
  int value = 0;
};

class ObjCircle : public ObjShape
{
  QE_RX_DECLARE_MEMBERS(ObjCircle)
};

class ObjUnrelated : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(ObjUnrelated)
};

// An extension attached to ObjShape for the protocol class ObjUnrelated.
class ObjExtension : public ObjUnrelated
{
};

// Its copies fail half-way.
class ObjFailingCopy : public ObjShape
{
  QE_RX_DECLARE_MEMBERS(ObjFailingCopy)

public:
  void assignFrom(const QeRxObject*) override { throw QeError(eQeInvalidInput); }
};

class ObjPlain : public QeRxObject
{
};

QE_RX_DEFINE_MEMBERS(ObjShape, QeRxObject, u"ObjShape", createShape)
QE_RX_DEFINE_MEMBERS(ObjCircle, ObjShape, u"ObjCircle", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(ObjUnrelated, QeRxObject, u"ObjUnrelated", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(ObjFailingCopy, ObjShape, u"ObjFailingCopy", createThrowingCopy)

QeRxObjectPtr createShape()
{
  return QeRxObjectImpl<ObjShape, QeRxObject>::createObject();
}

QeRxObjectPtr createThrowingCopy()
{
  return QeRxObjectImpl<ObjFailingCopy, QeRxObject>::createObject();
}

class RxObjectTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_destroyed = 0;
    ObjShape::rxInit();
    ObjCircle::rxInit();
    ObjUnrelated::rxInit();
    ObjFailingCopy::rxInit();
  }
  void TearDown() override
  {
    ObjFailingCopy::rxUninit();
    ObjUnrelated::rxUninit();
    ObjCircle::rxUninit();
    ObjShape::rxUninit();
  }
};

std::u16string text(const QeString& s)
{
  return std::u16string(s.view());
}
} // namespace rx_object_test
using namespace rx_object_test;

TEST_F(RxObjectTest, HeapObjectCountsAndDiesOnce)
{
  ObjShape* p = new QeRxObjectImpl<ObjShape>();
  EXPECT_EQ(p->referenceCount(), 1);
  p->addRef();
  EXPECT_EQ(p->referenceCount(), 2);
  p->release();
  EXPECT_EQ(g_destroyed, 0);
  p->release();
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RxObjectTest, StaticObjectIsNeverCounted)
{
  static QeStaticRxObject<ObjShape> s_shape;
  for (int i = 0; i < 5; ++i)
    s_shape.addRef();
  EXPECT_EQ(s_shape.referenceCount(), 1);
  for (int i = 0; i < 10; ++i)
    s_shape.release();
  EXPECT_EQ(s_shape.referenceCount(), 1);
  EXPECT_EQ(g_destroyed, 0);
}

TEST_F(RxObjectTest, SmartPointerReferenceRules)
{
  ObjShape* raw = new QeRxObjectImpl<ObjShape>();
  {
    QeSmartPtr<ObjShape> adopted(raw, kQeAdoptRef);
    EXPECT_EQ(raw->referenceCount(), 1);
    QeSmartPtr<ObjShape> copy(adopted);
    EXPECT_EQ(raw->referenceCount(), 2);
    QeSmartPtr<ObjShape> fromRaw(raw);
    EXPECT_EQ(raw->referenceCount(), 3);
    fromRaw = raw; // the held pointer again: nothing changes
    EXPECT_EQ(raw->referenceCount(), 3);
    fromRaw = copy;
    EXPECT_EQ(raw->referenceCount(), 3);
    fromRaw.release();
    EXPECT_TRUE(fromRaw.isNull());
    EXPECT_EQ(raw->referenceCount(), 2);
    QeSmartPtr<ObjShape> moved(std::move(copy));
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(raw->referenceCount(), 2);
    EXPECT_EQ(moved.get(), raw);
    QeRxObjectPtr up(moved); // upcast adds a reference
    EXPECT_EQ(raw->referenceCount(), 3);
    QeSmartPtr<ObjShape> self(moved);
    const auto& same = self; // self (a plain self = self draws a warning)
    self = same;
    EXPECT_EQ(raw->referenceCount(), 4);
  }
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RxObjectTest, CastingAssignment)
{
  QeRxObjectPtr circle = QeRxObjectImpl<ObjCircle, QeRxObject>::createObject();
  // Down to the class and to a base class.
  QeSmartPtr<ObjCircle> asCircle;
  asCircle = circle;
  EXPECT_EQ(asCircle.get(), circle.get());
  QeSmartPtr<ObjShape> asShape(circle.get());
  EXPECT_EQ(static_cast<QeRxObject*>(asShape.get()), circle.get());
  EXPECT_EQ(circle->referenceCount(), 3);

  // From null: null, no error.
  QeRxObject* nothing = nullptr;
  asCircle = nothing;
  EXPECT_TRUE(asCircle.isNull());
  EXPECT_EQ(circle->referenceCount(), 2);

  // An unrelated class: eQeNotThatKindOfClass with the message of eQeObjectCantBeCast filled,
  // nothing held.
  QeSmartPtr<ObjUnrelated> other(QeRxObjectImpl<ObjUnrelated>::createObject());
  asShape = circle; // hold something first
  try
  {
    asShape = other;
    FAIL() << "no error";
  }
  catch (const QeError_NotThatKindOfClass& e)
  {
    EXPECT_EQ(e.resultCode(), 63);
    EXPECT_EQ(text(e.fullMessage()), u"Object of class ObjUnrelated can't be cast to ObjShape.");
  }
  EXPECT_TRUE(asShape.isNull());
  EXPECT_EQ(circle->referenceCount(), 1);

  // The construction form raises too; the non-raising conversion gives null.
  EXPECT_THROW(QeSmartPtr<ObjCircle> bad(other), QeError_NotThatKindOfClass);
  EXPECT_TRUE(ObjCircle::cast(other.get()).isNull());
  EXPECT_FALSE(ObjCircle::cast(circle.get()).isNull());
  EXPECT_EQ(other->referenceCount(), 1);
}

TEST_F(RxObjectTest, QueryAndRequireProtocol)
{
  QeSmartPtr<ObjCircle> circle(QeRxObjectImpl<ObjCircle>::createObject());
  QeRxObject* pSelf = circle->requireProtocol(ObjCircle::desc());
  EXPECT_EQ(pSelf, circle.get());
  EXPECT_EQ(circle->referenceCount(), 2);
  pSelf->release();
  try
  {
    circle->requireProtocol(nullptr);
    FAIL();
  }
  catch (const QeError& e)
  {
    EXPECT_EQ(e.resultCode(), 5);
  }
  EXPECT_THROW(circle->requireProtocol(ObjUnrelated::desc()), QeError_NotThatKindOfClass);
  EXPECT_TRUE(circle->supportsClass(QeRxObject::desc()));
  EXPECT_TRUE(circle->supportsClass(ObjShape::desc()));
  EXPECT_FALSE(circle->supportsClass(ObjUnrelated::desc()));
  EXPECT_EQ(circle->referenceCount(), 1);

  // A protocol extension on the parent class answers for the child too.
  QeSmartPtr<ObjExtension> ext(QeRxObjectImpl<ObjExtension>::createObject());
  EXPECT_TRUE(ObjShape::desc()->addProtocol(ObjUnrelated::desc(), ext.get()).isNull());
  QeSmartPtr<ObjUnrelated> viaExt(circle);
  EXPECT_EQ(viaExt.get(), ext.get());
  viaExt.release();
  EXPECT_EQ(ObjShape::desc()->removeProtocol(ObjUnrelated::desc()).get(), ext.get());
  EXPECT_FALSE(circle->supportsClass(ObjUnrelated::desc()));
  EXPECT_EQ(ext->referenceCount(), 1);
}

TEST_F(RxObjectTest, RootForms)
{
  QeSmartPtr<ObjPlain> plain(new QeRxObjectImpl<ObjPlain>(), kQeAdoptRef);
  EXPECT_EQ(plain->classDescriptor(), QeRxObject::desc());
  EXPECT_EQ(text(plain->classDescriptor()->className()), u"QeRxObject");
  EXPECT_EQ(plain->compare(plain.get()), 2);
  EXPECT_TRUE(plain->isSameObject(plain.get()));
  EXPECT_FALSE(plain->isSameObject(nullptr));
  try
  {
    plain->assignFrom(plain.get());
    FAIL();
  }
  catch (const QeError& e)
  {
    EXPECT_EQ(e.resultCode(), 4);
  }
  // The root descriptor creates nothing, so nothing is duplicated.
  EXPECT_TRUE(plain->duplicate().isNull());
}

TEST_F(RxObjectTest, DuplicateCopiesThroughTheClass)
{
  QeSmartPtr<ObjShape> shape(QeRxObjectImpl<ObjShape>::createObject());
  shape->value = 42;
  QeSmartPtr<ObjShape> copy(shape->duplicate());
  ASSERT_FALSE(copy.isNull());
  EXPECT_NE(copy.get(), shape.get());
  EXPECT_EQ(copy->value, 42);
  EXPECT_EQ(copy->referenceCount(), 1);

  // A failing copy is released and the error passes on.
  QeSmartPtr<ObjFailingCopy> failing(QeRxObjectImpl<ObjFailingCopy>::createObject());
  const int before = g_destroyed;
  EXPECT_THROW(failing->duplicate(), QeError);
  EXPECT_EQ(g_destroyed, before + 1);
}

namespace
{
class ThrowsInConstructor : public QeRxObject
{
public:
  ThrowsInConstructor() { throw std::runtime_error("no"); }
};
} // namespace

TEST_F(RxObjectTest, AllocationEntryPoints)
{
  void* p = EngineAlloc(16);
  ASSERT_NE(p, nullptr);
  p = EngineRealloc(p, 4096, 16);
  ASSERT_NE(p, nullptr);
  EngineFree(p);
  EngineObjectFree(EngineObjectAlloc(8));
#ifndef __SANITIZE_ADDRESS__
  // (The address sanitizer aborts on such a request instead of failing it.)
  try
  {
    EngineObjectAlloc(static_cast<size_t>(-1) / 2);
    FAIL();
  }
  catch (const std::bad_alloc& e)
  {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
#endif
  // Storage of an object whose construction throws goes back (LeakSanitizer).
  EXPECT_THROW(QeRxObjectImpl<ThrowsInConstructor>::createObject(), std::runtime_error);
}

TEST(RxObjectAtomics, Primitives)
{
  std::atomic<int32_t> count{0};
  EXPECT_EQ(AtomicIncrement(count), 1);
  EXPECT_EQ(AtomicIncrement(count), 2);
  EXPECT_EQ(AtomicDecrement(count), 1);
  AtomicExchange(count, 10);
  EXPECT_EQ(AtomicRead(count), 10);
  int32_t plain = 5;
  EXPECT_EQ(AtomicIncrement(plain), 6);
  EXPECT_EQ(AtomicDecrement(plain), 5);
  AtomicExchange(plain, -1);
  EXPECT_EQ(AtomicRead(plain), -1);
}

TEST(RxObjectRect, RoundsHalfAwayAndClamps)
{
  const double in[4] = {2.5, -2.5, 3e9, -3e9};
  int32_t out[4];
  QeRectToInt(in, out);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], -3);
  EXPECT_EQ(out[2], 2147483647);
  EXPECT_EQ(out[3], INT32_MIN);
  EXPECT_EQ(QeRoundToInt32(2.4), 2);
  EXPECT_EQ(QeRoundToInt32(-2.4), -2);
  EXPECT_EQ(QeRoundToInt32(2147483646.6), 2147483647);
}

TEST(RxObjectRound, HalvesAwayFromZeroAndRaisesOutsideTheRange)
{
  const struct
  {
    double in;
    int32_t out;  // 0 with `raises`
    bool raises;
  } cases[] = {
      {2.5, 3, false},          {-2.5, -3, false},        {2.4999, 2, false},     {-0.4, 0, false},
      {2147483646.4, 2147483646, false}, {-2147483647.4, -2147483647, false}, {-2147483647.6, 0, true},
      {2147483647.0, 0, true},  {-2147483648.0, 0, true}, {1e300, 0, true},       {std::nan(""), 0, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.in);
    if (!c.raises)
    {
      EXPECT_EQ(QeRoundToInt(c.in), c.out);
      continue;
    }
    try
    {
      QeRoundToInt(c.in);
      ADD_FAILURE() << "no error";
    }
    catch (const QeError& error)
    {
      EXPECT_EQ(error.code(), 308);
    }
  }
}
