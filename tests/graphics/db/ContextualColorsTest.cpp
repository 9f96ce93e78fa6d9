// Contextual colours: the built-in schemes, the redirection, and the view
// kinds a drawing context gives the colours of the views it fills.
#include <gtest/gtest.h>

#include "database/core/QeDbDatabase.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "engine_support.h"
#include "graphics/gi/QeGiContextualColors.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

namespace {

// The cast gives null if the creation function makes an object of another class. The returned
// pointer needs a reference of its own, since the one in made ends with the function.
QeSmartPtr<QeGiContextualColorsImpl> newColors() {
  QeRxObjectPtr made = qegiNewContextualColors();
  return QeSmartPtr<QeGiContextualColorsImpl>(dynamic_cast<QeGiContextualColorsImpl*>(made.get()));
}

// A redirection made by its class's creation function, to the set given.
QeSmartPtr<QeGiContextualColorsRedir> newRedirTo(QeGiContextualColors* target) {
  QeRxObjectPtr made = qegiNewContextualColorsRedir();
  QeSmartPtr<QeGiContextualColorsRedir> redir(dynamic_cast<QeGiContextualColorsRedir*>(made.get()));
  if (redir) redir->setTarget(target);
  return redir;
}

TEST(ContextualColors, SchemesFlagsAndRedirection) {
  QeSmartPtr<QeGiContextualColorsImpl> colors = newColors();
  ASSERT_TRUE(colors);
  // Nothing until a scheme is applied.
  colors->applyScheme();
  // -1 is the scheme of a set that was given none; applyScheme then leaves the entries checked
  // here at 0 and off.
  EXPECT_EQ(colors->scheme(), -1);
  EXPECT_EQ(colors->color(0).rawColor(), 0u);
  EXPECT_FALSE(colors->switchAt(2));
  const struct {
    int scheme, index;
    std::uint32_t raw;
    bool switch2;
  } cases[] = {
      {0, 0, 0xC2494F69u, true},   // RGB 73, 79, 105
      {2, 2, 0xC3000007u, true},   // index 7
      {1, 14, 0xC2A6CAF0u, false}, // RGB 166, 202, 240
      {4, 9, 0xC300002Bu, true},   // index 43
  };
  // One set goes through the schemes in turn, so applying one must overwrite what the last one
  // left: scheme 1 has to turn switch 2 off after scheme 2 turned it on. The low byte of an index
  // colour's raw value is the index, 0x2B being 43.
  for (const auto& c : cases) {
    colors->setScheme(c.scheme);
    colors->applyScheme();
    EXPECT_EQ(colors->color(c.index).rawColor(), c.raw) << c.scheme;
    EXPECT_EQ(colors->switchAt(2), c.switch2) << c.scheme;
  }
  colors->setFlags(0x4, true);
  // One set bit of the mask is enough for testFlags: 0x4 is on and 0x2 is not, yet 0x6 passes.
  EXPECT_TRUE(colors->testFlags(0x6));
  colors->setFlags(0x4, false);
  EXPECT_FALSE(colors->testFlags(0x6));

  QeSmartPtr<QeGiContextualColorsRedir> redir = newRedirTo(nullptr);
  ASSERT_TRUE(redir);
  // A redirection with no target raises an error instead of answering a default; setTarget then
  // makes the same object usable.
  EXPECT_EQ(raisedCode([&] { redir->color(0); }), eQeNullObjectPointer);
  redir->setTarget(colors.get());
  EXPECT_EQ(redir->color(9).rawColor(), colors->color(9).rawColor());
}

// Assigned from any set (through a redirection too), or duplicated, a set
// takes the colours and switches, never the flags or the scheme; an object
// that is no set cannot be assigned from.
TEST(ContextualColors, AssigningAndDuplicatingTakeColoursAndSwitchesOnly) {
  QeSmartPtr<QeGiContextualColorsImpl> colors = newColors();
  colors->setScheme(2);
  colors->applyScheme();
  colors->setSwitch(0, true);
  // The source now differs from a new set in its scheme, colours, a switch and a flag, so the
  // checks below can tell what was copied from what was left behind.
  colors->setFlags(0x4, true);
  QeSmartPtr<QeGiContextualColorsRedir> redir = newRedirTo(colors.get());
  ASSERT_TRUE(redir);
  EXPECT_EQ(redir->target(), colors.get());

  QeSmartPtr<QeGiContextualColorsImpl> assigned = newColors();
  // Called through the base class, as code that holds a plain QeRxObject would. The source is the
  // redirection, so the values come from its target.
  static_cast<QeRxObject&>(*assigned).assignFrom(redir.get());
  const QeRxObjectPtr duplicated = static_cast<const QeRxObject&>(*colors).duplicate();
  const struct {
    const char* name;
    const QeGiContextualColorsImpl* copy;
  } copies[] = {{"assigned", assigned.get()},
                {"duplicated", dynamic_cast<const QeGiContextualColorsImpl*>(duplicated.get())}};
  for (const auto& c : copies) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.copy);
    for (int i = 0; i < QeGiContextualColors::kColorCount; ++i)
      EXPECT_EQ(c.copy->color(i).rawColor(), colors->color(i).rawColor()) << i;
    for (int i = 0; i < QeGiContextualColors::kSwitchCount; ++i)
      EXPECT_EQ(c.copy->switchAt(i), colors->switchAt(i)) << i;
    EXPECT_EQ(c.copy->scheme(), -1);
    EXPECT_FALSE(c.copy->testFlags(0x4));
  }
  QeSmartPtr<QeRxObject> plain(new QeRxObjectImpl<QeRxObject>(), kQeAdoptRef);
  EXPECT_EQ(raisedCode([&] { assigned->assignFrom(nullptr); }), eQeNotApplicable);
  EXPECT_EQ(raisedCode([&] { assigned->assignFrom(plain.get()); }), eQeNotApplicable);
}

// The named entries answer what the indexed ones do, through a redirector too.
TEST(ContextualColors, NamedEntriesAnswerTheirIndex) {
  QeSmartPtr<QeGiContextualColorsImpl> colors = newColors();
  colors->setScheme(4);
  colors->applyScheme();
  colors->setSwitch(1, true);
  // Scheme 4 turns switch 2 on, so setting it off by hand shows that switch2() reads the current
  // value and not the scheme's.
  colors->setSwitch(2, false);
  QeSmartPtr<QeGiContextualColorsRedir> redir = newRedirTo(colors.get());
  ASSERT_TRUE(redir);
  const QeGiContextualColors& c = *redir;
  const struct {
    QeEntityColor named;
    int index;
  } entries[] = {{c.color0(), 0}, {c.color1(), 1}, {c.color2(), 2}, {c.color7(), 7}, {c.color9(), 9},
                 {c.color14(), 14}};
  for (const auto& e : entries) EXPECT_EQ(e.named.rawColor(), colors->color(e.index).rawColor()) << e.index;
  EXPECT_EQ(c.color9().rawColor(), 0xC300002Bu);
  EXPECT_EQ(c.switch0(), colors->switchAt(0));
  EXPECT_TRUE(c.switch1());
  EXPECT_FALSE(c.switch2());
}

// A set that answers one colour and one switch of its own: every way of
// asking reaches it, through the interface, a redirection and a copy.
class HighlightedColors : public QeGiContextualColorsImpl {
public:
  // Overrides just the named slot. color(5) and lightFalloffColor() have to come through here for
  // the test below to pass, as switchAt(1) has to come through switch1().
  QeEntityColor color5() const override { return QeEntityColor(0xC2010203u); }
  bool switch1() const override { return true; }
};

TEST(ContextualColors, EachEntryIsASlotOfItsOwn) {
  QeSmartPtr<QeGiContextualColors> own(new QeRxObjectImpl<HighlightedColors>(), kQeAdoptRef);
  QeSmartPtr<QeGiContextualColorsRedir> redir = newRedirTo(own.get());
  ASSERT_TRUE(redir);
  QeSmartPtr<QeGiContextualColorsImpl> copy = newColors();
  // assignFrom has to ask the source's virtual entries: 0xC2010203 is answered by color5() and was
  // never stored in the set, so copying stored colours would miss it.
  copy->assignFrom(own.get());
  const struct {
    const char* name;
    const QeGiContextualColors* colors;
  } sets[] = {{"the set", own.get()}, {"a redirection", redir.get()}, {"a copy", copy.get()}};
  for (const auto& c : sets) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.colors->color5().rawColor(), 0xC2010203u);
    EXPECT_EQ(c.colors->color(5).rawColor(), 0xC2010203u);
    EXPECT_EQ(c.colors->lightFalloffColor().rawColor(), 0xC2010203u);
    EXPECT_EQ(c.colors->color(4).rawColor(), 0u);
    EXPECT_TRUE(c.colors->switch1());
    EXPECT_TRUE(c.colors->switchAt(1));
    EXPECT_FALSE(c.colors->switchAt(2));
  }
  // Without a target every slot raises.
  QeSmartPtr<QeGiContextualColorsRedir> none = newRedirTo(nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(raisedCode([&] { none->color12(); }), eQeNullObjectPointer);
  EXPECT_EQ(raisedCode([&] { none->switch0(); }), eQeNullObjectPointer);
}

TEST(ContextualColors, ADrawingContextGivesEachViewTheSchemeOfItsKind) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  QeGsViewInfo info;
  context.fillViewInfo(db->viewportTableId(), info);
  EXPECT_EQ(info.viewportObjectId.stub(), db->viewportTableId().stub());
  // Without the flag the info gets no colour set. It has to be filled again once the flag is on,
  // as setFlag does not touch an info already filled.
  EXPECT_TRUE(info.contextualColors.isNull());
  context.setFlag(QeGiContextForDbDatabase::kContextualColors, true);
  context.fillViewInfo(db->viewportTableId(), info);
  // A raw pointer to the set that info holds. The view is given the same set, so scheme changes
  // made by updateContextualColors are seen here; info has to outlive the pointer's use.
  auto* colors = dynamic_cast<QeGiContextualColorsImpl*>(info.contextualColors.get());
  ASSERT_TRUE(colors);

  QeGsViewImpl view;
  view.setViewInfo(info);
  // A 2D view takes scheme 0, a wireframe view scheme 2, or 1 when its info carries kEnclosing.
  // The enclosing case has to stay last, since the checks after the loop read what it leaves.
  const struct {
    int mode;
    bool enclosing;
    int kind;
  } cases[] = {{QeGsViewImpl::k2DOptimized, false, 0}, {QeGsViewImpl::kWireframe, false, 2}, {QeGsViewImpl::kWireframe, true, 1}};
  for (const auto& c : cases) {
    view.setMode(c.mode);
    // Starts from the view's current info, so the colour set stays in it; a blank QeGsViewInfo
    // would carry none back to the view.
    QeGsViewInfo now;
    view.getViewInfo(now);
    now.flags = c.enclosing ? std::uint32_t(QeGsViewInfo::kEnclosing) : 0u;
    view.setViewInfo(now);
    context.updateContextualColors(&view);
    EXPECT_EQ(colors->scheme(), c.kind) << c.mode;
  }
  // The scheme was applied: kind 1 leaves switch 2 off.
  EXPECT_FALSE(colors->switchAt(2));
  // RGB 102, 102, 153, which is entry 5 of scheme 1.
  EXPECT_EQ(colors->color(5).rawColor(), 0xC2666699u);
}

}  // namespace
