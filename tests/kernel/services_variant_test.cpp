/*
 * Tests a variant that holds one value at a time under a kind code. Setters switch the kind,
 * releasing the previous value, while getters check it and throw an invalid-type error on a
 * mismatch. Reference counts, buffer sharing and a probe that counts its destructions show when
 * strings, arrays and objects are kept or let go. A derived variant adds a kind of its own, to
 * test how the base handles kinds it does not know.
 */
#include <gtest/gtest.h>

#include "kernel/QeRxObject.h"
#include "kernel/QeVariant.h"

namespace
{

// Returns 0 for no exception, the result code for an invalid-type error and -1 for another
// QeError. The type error is caught first, so a failure of a different sort cannot pass as a kind
// mismatch.
int variantErrorCode(void (*fn)(QeVariant&), QeVariant& v)
{
  try
  {
    fn(v);
  }
  catch (const QeError_InvalidVariantType& e)
  {
    return e.resultCode();
  }
  catch (const QeError&)
  {
    return -1;
  }
  return 0;
}

// A counted object that reports its destruction.
class Probe : public QeRxObject
{
public:
  // The counter is borrowed and written on destruction, so it must outlive each probe. The tests
  // declare it outside the scope that holds them.
  explicit Probe(int* pDestroyed) : m_pDestroyed(pDestroyed) {}
  ~Probe() override { ++*m_pDestroyed; }

private:
  int* m_pDestroyed;
};

QeRxObjectPtr newProbe(int* pDestroyed)
{
  return QeRxObjectImpl<Probe, QeRxObject>::createObject(pDestroyed);
}

// A derived variant with a kind of its own (three doubles).
class PointVariant : public QeVariant
{
public:
  static constexpr int kPoint = kNextType;
  // Once the base destructor runs, virtual calls no longer reach this class, so a kind unknown to
  // the base has to be dropped here.
  ~PointVariant() override
  {
    if (varType() == kPoint)
      QeVariant::setVarType(kVoid);
  }
  PointVariant& setPoint(double x, double y, double z)
  {
    // The qualified call is needed because the three-argument override below hides the base's
    // one-argument overload.
    QeVariant::setVarType(kPoint);
    // The three coordinates lie side by side from the start of the variant's storage, which must
    // have room for them.
    double* p = &storage<double>();
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return *this;
  }
  double coordinate(int i) const { return (&storage<double>())[i]; }

protected:
  // Keeps the base from seeing kPoint. Leaving that kind marks the storage void first; entering it
  // lets the base release the old value and only then sets the new code.
  void setVarType(int newType, int& type, void* pData) override
  {
    if (type == kPoint)
      type = kVoid; // plain doubles: nothing to destroy
    if (newType == kPoint)
    {
      QeVariant::setVarType(kVoid, type, pData);
      type = kPoint;
      return;
    }
    QeVariant::setVarType(newType, type, pData);
  }
};

TEST(ServicesVariant, NewVariantHoldsNothing)
{
  QeVariant v;
  EXPECT_EQ(v.varType(), QeVariant::kVoid);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getInt32(); }, v), 68);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getString(); }, v), 68);
}

TEST(ServicesVariant, IntegerGettersWidenWithoutSignExtension)
{
  QeVariant v;
  // The stored byte is 0xFF, and wider getters zero-extend it to 255. In the same way an int16 of
  // -2, 0xFFFE, reads as 65534. A getter narrower than the stored kind throws.
  v.setInt8(-1);
  EXPECT_EQ(v.getInt8(), -1);
  EXPECT_EQ(v.getInt16(), 255);
  EXPECT_EQ(v.getInt32(), 255);
  EXPECT_EQ(v.getInt64(), 255);

  v.setBool(true);
  EXPECT_TRUE(v.getBool());
  EXPECT_EQ(v.getInt64(), 1);

  v.setInt16(-2);
  EXPECT_EQ(v.getInt32(), 65534);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getInt8(); }, v), 68);

  v.setInt64(int64_t(1) << 40);
  EXPECT_EQ(v.getInt64(), int64_t(1) << 40);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getInt32(); }, v), 68);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getDouble(); }, v), 68);

  v.setDouble(2.5);
  EXPECT_EQ(v.getDouble(), 2.5);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getInt64(); }, v), 68);
  // Moving between plain kinds zeroes the word: no stale upper bytes.
  v.setInt8(7);
  EXPECT_EQ(v.getInt64(), 7);
}

TEST(ServicesVariant, StringsAreSharedAndReleased)
{
  QeString text(u"layer name");
  QeVariant v;
  v.setString(text);
  EXPECT_EQ(v.varType(), QeVariant::kString);
  EXPECT_TRUE(v.getString().sharesBlockWith(text));
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getAnsiString(); }, v), 68);

  QeAnsiString bytes("abc");
  v.setAnsiString(bytes);
  EXPECT_EQ(v.varType(), QeVariant::kAnsiString);
  EXPECT_EQ(v.getAnsiString(), "abc");
  // Switching to the byte string gave up the variant's hold on the wide one, leaving text as its
  // sole owner.
  EXPECT_EQ(text.data()->nRefs, 1);

  // A variant's own string given back to it.
  v.setString(text);
  v.setString(v.getString());
  EXPECT_EQ(v.getString(), u"layer name");
}

TEST(ServicesVariant, ObjectPointersHoldOneReference)
{
  int destroyed = 0;
  {
    QeRxObjectPtr obj = newProbe(&destroyed);
    QeVariant v;
    v.setRxObjectPtr(obj);
    EXPECT_EQ(obj->referenceCount(), 2);
    // Setting the same object again must end with one reference held by v, so the count stays at 2
    // (obj and v).
    v.setRxObjectPtr(obj);
    EXPECT_EQ(obj->referenceCount(), 2);
    QeVariant w(v);
    EXPECT_EQ(obj->referenceCount(), 3);
    // Changing the kind of the copy releases its own reference and leaves v's alone.
    w.setInt32(1);
    EXPECT_EQ(obj->referenceCount(), 2);
    EXPECT_EQ(v.getRxObjectPtr().get(), obj.get());
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(ServicesVariant, ArraysShareBuffers)
{
  QeStringArray names;
  names.push_back(QeString(u"a"));
  names.push_back(QeString(u"b"));
  QeVariant v;
  v.setStringArray(names);
  EXPECT_EQ(v.varType(), QeVariant::kArray | QeVariant::kString);
  EXPECT_TRUE(v.getStringArray().sharesBufferWith(names));
  EXPECT_EQ(names.refCount(), 2);

  // The variant's own array through its setter: count unchanged.
  v.setStringArray(v.getStringArray());
  EXPECT_EQ(names.refCount(), 2);

  // Setting a string releases the array, the string survives in `names`.
  v.setString(QeString(u"x"));
  EXPECT_EQ(names.refCount(), 1);
  EXPECT_EQ(names[1], u"b");

  // The string array's last holder is the variant: its strings go with it.
  {
    QeStringArray temp;
    temp.push_back(QeString(u"only"));
    v.setStringArray(temp);
  }
  // The new value is an element of the array this call releases, and temp is already gone. The
  // setter must secure the string before it lets the array go.
  v.setString(v.getStringArray()[0]);
  EXPECT_EQ(v.getString(), u"only");

  int destroyed = 0;
  {
    QeRxObjectPtrArray objects;
    objects.push_back(newProbe(&destroyed));
    objects.push_back(newProbe(&destroyed));
    QeVariant w;
    w.setRxObjectPtrArray(objects);
    // This drops the local handle to the array, so the variant alone keeps both probes alive until
    // its kind changes.
    objects = QeRxObjectPtrArray();
    EXPECT_EQ(destroyed, 0);
    w.setDouble(1.0);
    EXPECT_EQ(destroyed, 2);
  }

  QeDoubleArray values;
  values.push_back(1.5);
  QeVariant d;
  d.setDoubleArray(values);
  EXPECT_EQ(d.getDoubleArray()[0], 1.5);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getInt64Array(); }, d), 68);
}

TEST(ServicesVariant, PointerKindsShareTheInt64Handler)
{
  QeVariant v;
  v.setInt64(5);
  QeString target(u"t");
  v.setStringPtr(&target);
  // 65 is 64 for a pointer plus kind 1; 199 further down is 128 for an array, 64 for a pointer and
  // kind 7.
  EXPECT_EQ(v.varType(), 65);
  EXPECT_EQ(v.getStringPtr(), &target);
  // The stored word is handled like an int64, but getters compare the full kind code, so getInt64
  // still refuses it.
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getInt64(); }, v), 68);
  EXPECT_EQ(variantErrorCode([](QeVariant& x) { x.getStringArrayPtr(); }, v), 68);

  QeDoubleArray values;
  v.setDoubleArrayPtr(&values);
  EXPECT_EQ(v.varType(), 199);
  EXPECT_EQ(v.getDoubleArrayPtr(), &values);

  QeVariant copy(v);
  EXPECT_EQ(copy.getDoubleArrayPtr(), &values);
  // The variant never owns a pointer's target.
  copy.setString(QeString(u"s"));
  EXPECT_EQ(values.length(), 0u);
}

TEST(ServicesVariant, HandlerTable)
{
  EXPECT_NE(QeVariant::typeOps(0), nullptr);
  // Kinds 1 to 9 have handlers, alone or with the array bit 0x80. With the pointer bit 0x40 they
  // use the handler of kind 6, array bit or not, since just a pointer is stored.
  for (int code = 1; code <= 9; ++code)
  {
    EXPECT_NE(QeVariant::typeOps(code), nullptr) << code;
    EXPECT_NE(QeVariant::typeOps(code | 0x80), nullptr) << code;
    EXPECT_EQ(QeVariant::typeOps(code | 0x40), QeVariant::typeOps(6)) << code;
    EXPECT_EQ(QeVariant::typeOps(code | 0xC0), QeVariant::typeOps(6)) << code;
  }
  // These fail because the kind part is out of range, as in 138 = 128 + 10, because a flag bit
  // stands without a kind, as in 64, or because the code lies outside the scheme.
  for (int code : {10, 63, 64, 128, 138, 192, 202, 256, -1})
    EXPECT_EQ(QeVariant::typeOps(code), nullptr) << code;
}

TEST(ServicesVariant, CopyOfEveryKindAndOfUnknownKinds)
{
  QeVariant source;
  QeVariant target;
  target.setString(QeString(u"old"));
  // Copying from a void variant empties the target and does not keep its old string.
  target.copy(source);
  EXPECT_EQ(target.varType(), QeVariant::kVoid);

  source.setInt16(-3);
  target.copy(source);
  EXPECT_EQ(target.getInt16(), -3);
  source.setAnsiString(QeAnsiString("8bit"));
  target = source;
  EXPECT_TRUE(target.getAnsiString().sharesBufferWith(source.getAnsiString()));

  PointVariant point;
  point.setPoint(1, 2, 3);
  EXPECT_EQ(point.varType(), PointVariant::kPoint);
  EXPECT_EQ(point.coordinate(2), 3.0);
  QeVariant plain;
  plain.setInt32(9);
  try
  {
    // The base copy has no handler for kPoint and must find that out before it releases the
    // target's value; the check on 9 below depends on this.
    plain.copy(point);
    FAIL() << "copy of a derived kind";
  }
  catch (const QeError_InvalidVariantType& e)
  {
    EXPECT_EQ(e.resultCode(), 68);
  }
  // The failed copy changes nothing.
  EXPECT_EQ(plain.getInt32(), 9);
  point.setString(QeString(u"back to a base kind"));
  EXPECT_EQ(point.getString(), u"back to a base kind");
}

} // namespace
