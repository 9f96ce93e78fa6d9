#include <gtest/gtest.h>

#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxOverrule.h"
#include "tests/kernel/rx_test_support.h"

namespace
{
QeRxClass* filedClass(const char16_t* name)
{
  QeRxObjectPtr entry = GetClassDictionary()->objectByKey(QeString(name));
  return dynamic_cast<QeRxClass*>(entry.get());
}

class SampleOverrule : public QeRxOverrule
{
};
} // namespace

// The overrule base is the run-time's own class: its descriptor is the one
// filed, the drawable overrule hangs below it, and both go at shut-down.
TEST(RxOverrule, RegisteredByTheRuntimeAsTheOverrulesBase)
{
  EXPECT_EQ(QeRxOverrule::desc(), nullptr);
  for (int round = 0; round < 2; ++round)
  {
    RxRuntimeScope runtime;
    ASSERT_NE(QeRxOverrule::desc(), nullptr);
    EXPECT_EQ(filedClass(u"QeRxOverrule"), QeRxOverrule::desc());
    EXPECT_EQ(QeRxOverrule::desc()->parentClass(), QeRxObject::desc());
    EXPECT_EQ(QeRxOverrule::desc()->constructorFunction(), nullptr);
    QeRxClass* drawable = filedClass(u"QeGiDrawableOverrule");
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->parentClass(), QeRxOverrule::desc());

    // A second registration is refused.
    EXPECT_THROW(QeRxOverrule::rxInit(), QeError);

    QeStaticRxObject<SampleOverrule> sample;
    EXPECT_TRUE(sample.supportsClass(QeRxOverrule::desc()));
    EXPECT_EQ(sample.classDescriptor(), QeRxOverrule::desc());
    EXPECT_FALSE(QeRxOverrulePtr::cast(&sample).isNull());

    UninitRuntime();
    EXPECT_EQ(QeRxOverrule::desc(), nullptr);
  }
}
