// The selection end of the conveyor: the rectangle detector's zone table
// and tests, the selection node's modes and hit paths, the selector, and the
// perspective preprocessor.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conveyor_support.h"
#include "geometry/QeGeBoundBlock3d.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/select/QeGiPerspectivePreprocessor.h"
#include "graphics/gi/select/QeGiRectIntersDetector.h"
#include "graphics/gi/select/QeGiSelectProc.h"
#include "graphics/gi/select/QeGiSelector.h"
#include "kernel/QeError.h"

namespace {

using P3 = QeGePoint3d;
using P2 = QeGePoint2d;

// An ordinary conveyor context: a stack of descriptors and a render mode.
class DrawContext : public PlainContext {
public:
  // Opens a drawable inside the one now on top; the outer link is what gives a path its parents.
  // The tag is kept as the drawable pointer and is only turned back into a number, never
  // dereferenced. The descriptor returned stays valid after end(), because kept owns it, and tests
  // rely on that to read its state later.
  QeGiLocalDrawableDesc* begin(std::uintptr_t tag, std::uint32_t attributes = 0) {
    auto desc = std::make_unique<QeGiLocalDrawableDesc>();
    // The member is named through its class because the descriptor is also a path node, and that
    // side has a transientDrawable() function.
    desc->QeGiDrawableDesc::transientDrawable = reinterpret_cast<const QeGiDrawable*>(tag);
    desc->attributes = attributes;
    desc->setOuter(stack.empty() ? nullptr : stack.back());
    stack.push_back(desc.get());
    kept.push_back(std::move(desc));
    return stack.back();
  }
  // Needs a matching begin(), since popping an empty vector is undefined. The descriptor itself
  // lives on.
  void end() { stack.pop_back(); }
  QeGiDrawableDesc* currentDrawableDesc() const override { return stack.empty() ? nullptr : stack.back(); }
  const QeGiPathNode* currentGiPath() const override {
    if (stack.empty()) return nullptr;
    // The marker is written when the path is asked for, not when the drawable begins, so a test
    // may change it between two primitives of one drawable.
    stack.back()->setSelectionMarker(marker);
    return stack.back();
  }
  // A negative view means that none was chosen, and is given out as mode 0.
  std::int32_t renderMode() const override { return view < 0 ? 0 : view; }

  // Borrowed pointers, innermost last; kept owns the descriptors until the context is destroyed.
  std::vector<QeGiLocalDrawableDesc*> stack;
  std::vector<std::unique_ptr<QeGiLocalDrawableDesc>> kept;
  std::int32_t view = -1;
  std::int32_t marker = 0;
};

// A draw context that selects: it names the view's render mode itself.
class SelectContext : public DrawContext, public QeGiSelectContext {
public:
  QeGiDrawableDesc* currentDrawableDesc() const override { return DrawContext::currentDrawableDesc(); }
  const QeGiPathNode* currentGiPath() const override { return DrawContext::currentGiPath(); }
  // Returns the view as it is, so an unset view reaches the caller as -1 here but as 0 through
  // renderMode().
  std::int32_t viewRenderMode() const override { return view; }
};

std::uintptr_t tagOf(const QeGiPathNode& path) { return reinterpret_cast<std::uintptr_t>(path.transientDrawable()); }

// Reports as "tag" or "outer/inner" (tags of the path from the top), with
// a scripted answer.
class Reactor : public QeGiSelectReactor {
public:
  std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport&) override {
    // A path with neither a drawable nor a parent is the probe, not a hit. It is answered before
    // anything is recorded or raised, so reports holds real hits alone.
    if (!path.transientDrawable() && !path.parent()) return probeAnswer;
    if (raise) throw QeError(eQeInvalidInput);
    std::string text;
    // Walks from the innermost node outwards and puts each tag in front. Drawable 3 inside 2 gives
    // "3", then "2/3"; a marker of 7 makes it "2/3#7", and a marker of 0 adds nothing.
    for (const QeGiPathNode* step = &path; step; step = step->parent())
      text = std::to_string(tagOf(*step)) + (text.empty() ? "" : "/" + text);
    reports.push_back(text + (path.selectionMarker() ? "#" + std::to_string(path.selectionMarker()) : ""));
    return answer;
  }
  void selectedByDescriptor(QeGiDrawableDesc& desc) override {
    byDescriptor.push_back(std::to_string(reinterpret_cast<std::uintptr_t>(desc.transientDrawable)));
  }
  std::uint32_t probeAnswer = 0;
  std::uint32_t answer = 0;
  bool raise = false;
  std::vector<std::string> reports;
  std::vector<std::string> byDescriptor;
};

class SelectTest : public GiModuleSuite {
protected:
  // Each test starts with the context and the deviations set but no pick area; it must call pick()
  // or setPickArea() itself.
  void SetUp() override {
    node.setDrawContext(&context);
    node.setDeviationValues(std::vector<double>(5, 0.01));
  }
  void pick(std::vector<P2> area, std::int32_t mode) {
    node.setPickArea(area.data(), static_cast<std::int32_t>(area.size()), mode, &reactor);
  }
  // One drawable with one polyline, ended as the graphics system ends it.
  void drawPolyline(std::uintptr_t tag, std::vector<P3> points) {
    context.begin(tag);
    node.polylineProc(static_cast<std::int32_t>(points.size()), points.data());
    // Must come before context.end(): the node's end of a drawable concerns the descriptor on top
    // of the stack, and after the pop that would be the enclosing one or none.
    node.endDrawable(0);
    context.end();
  }

  SelectContext context;
  Reactor reactor;
  QeStaticRxObject<QeGiSelectProcImpl> node;
};

// Two opposite corners of the unit square, not a polygon.
const std::vector<P2> kUnit = {P2(0, 0), P2(1, 1)};

}  // namespace

TEST_F(SelectTest, ModesOnPolylines) {
  struct Case {
    const char* what;
    std::int32_t mode;
    std::vector<P2> area;
    std::vector<P3> polyline;
    bool reported;
  };
  // As a fence these points make two edges, (0,0) to (4,0) and (4,0) to (0,4). The line from (1,1)
  // to (3,3) meets the second at (2,2). The line from (-1,2) to (1,2) would only meet an edge from
  // (0,4) back to (0,0), which a fence does not have.
  const std::vector<P2> fence = {P2(0, 0), P2(4, 0), P2(0, 4)};
  // Used as a polygon, these points give just the diagonal. The line from (0,1) to (1,0) meets it
  // at (0.5,0.5), while the one from (0.2,0.1) to (0.3,0.1) lies below it, though inside the
  // square that the same points span as a window.
  const std::vector<P2> two = {P2(0, 0), P2(1, 1)};
  const Case cases[] = {
      {"window, wholly inside", QeGiSelectProc::kWindow, kUnit, {P3(0.2, 0.2, 0), P3(0.8, 0.7, 0)}, true},
      {"window, across the border", QeGiSelectProc::kWindow, kUnit, {P3(0.5, 0.5, 0), P3(2, 0.5, 0)}, false},
      {"window, wholly outside", QeGiSelectProc::kWindow, kUnit, {P3(2, 2, 0), P3(3, 3, 0)}, false},
      {"crossing, across the border", QeGiSelectProc::kCrossing, kUnit, {P3(0.5, 0.5, 0), P3(2, 0.5, 0)}, true},
      {"crossing, inside", QeGiSelectProc::kCrossing, kUnit, {P3(0.2, 0.2, 0), P3(0.8, 0.7, 0)}, true},
      {"crossing, surrounding without touching",
       QeGiSelectProc::kCrossing,
       kUnit,
       {P3(-1, -1, 0), P3(2, -1, 0), P3(2, 2, 0), P3(-1, 2, 0), P3(-1, -1, 0)},
       false},
      {"crossing, along an edge", QeGiSelectProc::kCrossing, kUnit, {P3(0.2, 1, 0), P3(0.6, 1, 0)}, true},
      {"fence, first point inside its triangle", QeGiSelectProc::kFence, fence, {P3(1, 1, 0), P3(1.5, 1, 0)}, false},
      {"fence, crossed", QeGiSelectProc::kFence, fence, {P3(1, -1, 0), P3(1, 1, 0)}, true},
      {"fence, crossed on its second edge", QeGiSelectProc::kFence, fence, {P3(1, 1, 0), P3(3, 3, 0)}, true},
      {"fence, across the closing edge it lacks", QeGiSelectProc::kFence, fence, {P3(-1, 2, 0), P3(1, 2, 0)}, false},
      {"crossing polygon of two points, crossed", QeGiSelectProc::kCrossingPolygon, two,
       {P3(0, 1, 0), P3(1, 0, 0)}, true},
      {"crossing polygon of two points, no inside test", QeGiSelectProc::kCrossingPolygon, two,
       {P3(0.2, 0.1, 0), P3(0.3, 0.1, 0)}, false},
      // An area that encloses nothing holds no figure: a window of it
      // selects nothing.
      {"empty window", QeGiSelectProc::kWindow, {}, {P3(0.2, 0.2, 0), P3(0.3, 0.1, 0)}, false},
      {"empty window polygon", QeGiSelectProc::kWindowPolygon, {}, {P3(0.2, 0.2, 0), P3(0.3, 0.1, 0)}, false},
      {"window polygon of two points", QeGiSelectProc::kWindowPolygon, two, {P3(0.2, 0.1, 0), P3(0.3, 0.1, 0)},
       false},
      {"empty crossing", QeGiSelectProc::kCrossing, {}, {P3(0.2, 0.2, 0), P3(0.3, 0.1, 0)}, false},
  };
  std::uintptr_t tag = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reactor.reports.clear();
    pick(c.area, c.mode);
    drawPolyline(tag, c.polyline);
    // Checks whether something was reported, not how often or with which path.
    EXPECT_EQ(!reactor.reports.empty(), c.reported);
    ++tag;
  }
}

TEST_F(SelectTest, WindowDisqualificationReachesTheEnclosingDrawable) {
  pick(kUnit, QeGiSelectProc::kWindow);
  // The block draws nothing itself, so whatever state it ends with must come from its children.
  QeGiLocalDrawableDesc* block = context.begin(10);
  drawPolyline(11, {P3(0.2, 0.2, 0), P3(0.4, 0.4, 0)});
  const P3 across[] = {P3(0.5, 0.5, 0), P3(3, 0.5, 0)};
  QeGiLocalDrawableDesc* child = context.begin(12);
  node.polylineProc(2, across);
  // A figure wholly inside leaves 0x18 of this mask and a box wholly outside leaves 0x06, as the
  // tests further down show. This line has a part on either side and gets both, 0x18 | 0x06 =
  // 0x1E.
  EXPECT_EQ(child->selectionState & 0x1E, 0x1Eu);
  node.endDrawable(0);
  context.end();
  // The child's endDrawable() carried this out to the block. One child outside is enough, even
  // though the first one lay inside.
  EXPECT_TRUE(block->selectionState & QeGiDrawableDesc::kDisqualified);
  EXPECT_TRUE(block->selectionState & QeGiDrawableDesc::kOutlineTested);
  // Drops the report of drawable 11, so that the check below sees nothing but the end of the
  // block.
  reactor.reports.clear();
  node.endDrawable(0);
  context.end();
  // The inner line inside was reported with its path; the block, with a
  // part outside, is not.
  EXPECT_TRUE(reactor.reports.empty());
}

TEST_F(SelectTest, TrianglesXlinesAndEmptyAreas) {
  // The long edge lies on x + y = 5 and the window's far corner (1,1) has the sum 2, so the
  // triangle covers the window without any edge touching it. A hit can come from the filled face
  // alone.
  const P3 vertices[] = {P3(-5, -5, 1), P3(10, -5, 1), P3(-5, 10, 1)};
  const std::int32_t indices[] = {0, 1, 2};
  // A triangle covering the crossing window: a hit only in a shaded view.
  for (const std::int32_t view : {0, 2}) {
    SCOPED_TRACE(view);
    context.view = view;
    // The view is changed first, then the context and the area are set again, so both calls run
    // with the new render mode.
    node.setDrawContext(&context);
    pick(kUnit, QeGiSelectProc::kCrossing);
    reactor.reports.clear();
    context.begin(1);
    node.setVertexData(3, vertices);
    node.triangleOut(indices, nullptr);
    context.end();
    EXPECT_EQ(reactor.reports.size(), view == 0 ? 0u : 1u);
  }
  // An xline in a window always disqualifies.
  context.view = -1;
  node.setDrawContext(&context);
  pick(kUnit, QeGiSelectProc::kWindow);
  QeGiLocalDrawableDesc* line = context.begin(2);
  // An infinite line cannot lie wholly inside a window, so the state is set as it is drawn,
  // without waiting for endDrawable().
  node.xlineProc(P3(5, 5, 0), QeGeVector3d(1, 0, 0));
  EXPECT_TRUE(line->selectionState & QeGiDrawableDesc::kDisqualified);
  context.end();
  // Crossing an xline and a ray that points away.
  pick(kUnit, QeGiSelectProc::kCrossing);
  reactor.reports.clear();
  context.begin(3);
  // Both points given lie left of the window, but the infinite line through them runs along y 0.5
  // and crosses it. The ray starts at x -5 and heads further left.
  node.xlineProc2(P3(-5, 0.5, 0), P3(-4, 0.5, 0));
  node.rayProc(P3(-5, 0.5, 0), QeGeVector3d(-1, 0, 0));
  context.end();
  EXPECT_EQ(reactor.reports, std::vector<std::string>{"3"});
  // No pick points: nothing hits, every region lies outside.
  node.setPickArea(nullptr, 0, QeGiSelectProc::kCrossing, &reactor);
  reactor.reports.clear();
  // The line runs through the origin and would cross the unit window, so the missing report is due
  // to the empty area and not to the position of the line.
  drawPolyline(4, {P3(-100, -100, 0), P3(100, 100, 0)});
  EXPECT_TRUE(reactor.reports.empty());
  QeGeBoundBlock3d box(P3(0, 0, 0), P3(1, 1, 1));
  // With no pick points even this box counts as outside, which lets a caller skip it.
  EXPECT_TRUE(node.regionOutsideProc(0, P3(), &box));
}

TEST_F(SelectTest, ReactorProbeAndAnswers) {
  // A reactor that declines paths at the probe settles the window's
  // disqualified drawables at once.
  reactor.probeAnswer = QeGiSelectReactor::kNoPaths;
  pick(kUnit, QeGiSelectProc::kWindow);
  EXPECT_FALSE(node.reactorAccepts());
  context.begin(1);
  const P3 across[] = {P3(0.5, 0.5, 0), P3(3, 0.5, 0)};
  // The drawable is settled right here, before any endDrawable(). No path will be reported, so
  // there is nothing to wait for.
  node.polylineProc(2, across);
  EXPECT_TRUE(context.stack.back()->selectionState & QeGiDrawableDesc::kSettled);
  context.end();
  // Answers: bit 31 falls back to the descriptor, 0x1 stops, 0x2 settles.
  reactor.probeAnswer = 0;
  // The area is set again after the probe answer has changed, so the node works with the new
  // answer.
  pick(kUnit, QeGiSelectProc::kCrossing);
  reactor.answer = QeGiSelectReactor::kNoPaths;
  drawPolyline(5, {P3(0.5, 0.5, 0), P3(2, 0.5, 0)});
  // The path was offered first through selected(). Its answer made the node repeat the hit through
  // selectedByDescriptor(), once.
  EXPECT_EQ(reactor.byDescriptor, std::vector<std::string>{"5"});
  reactor.answer = QeGiSelectReactor::kStop | QeGiSelectReactor::kSettle;
  QeGiLocalDrawableDesc* desc = context.begin(6);
  node.polylineProc(2, across);
  // Compared with the whole mask, because a plain test of the masked value would pass with just
  // one of the two bits set.
  EXPECT_EQ(desc->selectionState & 0x21, 0x21u);
  context.end();
  // Without a reactor nothing is reported and nothing fails.
  node.setPickArea(kUnit.data(), 2, QeGiSelectProc::kCrossing, nullptr);
  drawPolyline(7, {P3(0.5, 0.5, 0), P3(2, 0.5, 0)});
}

// What lies wholly inside a window is taken whole; the end of a drawable
// reports, disqualifies its block or stops by the rules of its state bits.
TEST_F(SelectTest, WholeFiguresInsideAndTheEndOfADrawable) {
  const P3 triangle[] = {P3(0.2, 0.2, 0), P3(0.8, 0.2, 0), P3(0.5, 0.8, 0)};
  // A shell's face list gives the number of vertices and then their indices, here one triangle
  // over vertices 0, 1 and 2.
  const std::int32_t faces[] = {3, 0, 1, 2};
  const QeGeVector3d u(0.1, 0, 0), v(0, 0.1, 0);
  // Measured in units of u and v. From (0.3,0.3) the far corner (2,1) lands at (0.3 + 2 * 0.1, 0.3
  // + 1 * 0.1) = (0.5,0.4), so the box lies wholly inside the unit window.
  const QeGeVector3d box[2] = {QeGeVector3d(0, 0, 0), QeGeVector3d(2, 1, 0)};
  QeGiTextStyle style;
  style.textSize = 1.0;  // u and v carry the size: the box is at size 1
  struct Case {
    const char* what;
    std::int32_t mode;
    bool text;
    // Reported while drawn (crossing) or at the end (window).
    std::vector<std::string> reports;
  };
  for (const Case& c : {Case{"crossing, a shell inside", QeGiSelectProc::kCrossing, false, {"1"}},
                        Case{"window, a shell inside", QeGiSelectProc::kWindow, false, {"1"}},
                        Case{"crossing, a text box inside", QeGiSelectProc::kCrossing, true, {"1"}},
                        Case{"window, a text box inside", QeGiSelectProc::kWindow, true, {"1"}}}) {
    SCOPED_TRACE(c.what);
    pick(kUnit, c.mode);
    reactor.reports.clear();
    QeGiLocalDrawableDesc* desc = context.begin(1);
    if (c.text)
      node.textProc2(P3(0.3, 0.3, 0), u, v, QeString(u"ab"), 2, false, style, nullptr, box);
    else
      node.shellProc(3, triangle, 4, faces);
    // Neither of the outside bits, 0x06, may be set for a figure that lies wholly inside.
    EXPECT_EQ(desc->selectionState & 0x1E, 0x18u);
    // A crossing is certain at the first hit and is reported while drawing. A window must wait for
    // the end of the drawable, since a later figure could still lie outside.
    EXPECT_EQ(reactor.reports.size(), c.mode == QeGiSelectProc::kCrossing ? 1u : 0u);
    node.endDrawable(0);
    context.end();
    // The crossing cases still have one report, so the end of the drawable does not repeat a hit
    // already reported.
    EXPECT_EQ(reactor.reports, c.reports);
  }

  {
    SCOPED_TRACE("a block box apart from the window disqualifies at once");
    pick(kUnit, QeGiSelectProc::kWindow);
    reactor.reports.clear();
    QeGiLocalDrawableDesc* block = context.begin(2);
    QeGiLocalDrawableDesc* desc = context.begin(3);
    const QeGeBoundBlock3d apart(P3(5, 5, 0), P3(6, 6, 0));
    const QeGeBoundBlock3d over(P3(0, 0, 0), P3(1, 1, 0));
    // This box coincides with the window, so what it holds must still be drawn and tested, and the
    // drawable's state stays open.
    EXPECT_FALSE(node.regionOutsideProc(0, P3(), &over));
    EXPECT_TRUE(node.regionOutsideProc(0, P3(), &apart));
    EXPECT_EQ(desc->selectionState & 0x6, 0x6u);
    // Disqualified already: every box may be skipped.
    EXPECT_TRUE(node.regionOutsideProc(0, P3(), &over));
    node.endDrawable(0);
    context.end();
    // Skipping the box by its bounds counts like drawing outside: the end of the child passes the
    // disqualification on to the block.
    EXPECT_TRUE(block->selectionState & QeGiDrawableDesc::kDisqualified);
    context.end();
    EXPECT_TRUE(reactor.reports.empty());
  }

  {
    SCOPED_TRACE("flag bit 0 reports what this drawable alone showed and stops there");
    pick(kUnit, QeGiSelectProc::kWindow);
    reactor.reports.clear();
    reactor.answer = QeGiSelectReactor::kStop;
    QeGiLocalDrawableDesc* block = context.begin(4);
    QeGiLocalDrawableDesc* desc = context.begin(5);
    const P3 inside[] = {P3(0.2, 0.2, 0), P3(0.4, 0.4, 0)};
    node.polylineProc(2, inside);
    node.endDrawable(1);
    EXPECT_EQ(reactor.reports, std::vector<std::string>{"4/5"});
    // Bits 0x01, 0x02 and 0x40 are outside the mask, so this check says nothing about them.
    EXPECT_EQ(desc->selectionState & 0x3C, 0x28u);
    // No propagation: the block learns nothing.
    EXPECT_EQ(block->selectionState, 0u);
    context.end();
    context.end();
    // The reactor is shared by all the scopes of this test, so a leftover answer would change the
    // next one.
    reactor.answer = 0;
  }

  {
    SCOPED_TRACE("state 0x40 reports once, disqualifies the block and stops nothing");
    for (const std::uint32_t answer : {QeGiSelectReactor::kStop, QeGiSelectReactor::kNoPaths}) {
      pick(kUnit, QeGiSelectProc::kCrossing);
      reactor.reports.clear();
      reactor.byDescriptor.clear();
      reactor.answer = answer;
      QeGiLocalDrawableDesc* block = context.begin(6);
      QeGiLocalDrawableDesc* desc = context.begin(7);
      // Nothing is drawn in this drawable, so the report that follows comes from this state bit
      // alone.
      desc->selectionState = QeGiDrawableDesc::kReportOnce;
      node.endDrawable(0);
      EXPECT_EQ(reactor.reports, std::vector<std::string>{"6/7"});
      EXPECT_EQ(reactor.byDescriptor.size(), answer == QeGiSelectReactor::kNoPaths ? 1u : 0u);
      // Holds for both answers: even a reactor that asks to stop does not set the stop bit on this
      // route.
      EXPECT_FALSE(desc->selectionState & QeGiDrawableDesc::kStop);
      // The block is disqualified although the mode is crossing, so this follows from the state
      // bit and not from the window rule.
      EXPECT_TRUE(block->selectionState & QeGiDrawableDesc::kDisqualified);
      context.end();
      context.end();
    }
    reactor.answer = 0;
  }
}

namespace {
// A draw whose glyphs are counted, with quick text on.
class QuickTextContext : public SelectContext {
public:
  bool quickTextMode() const override { return true; }
  // Sends no geometry on, so a hit can only come from the text's box. The run is counted before
  // the error is raised, and the counter is mutable because the function is const.
  void drawText(QeGiConveyorGeometry&, const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&,
                const char16_t*, int, bool, const QeGiTextStyle&, const QeGeVector3d*) const override {
    ++glyphRuns;
    if (raise) throw QeError(eQeInvalidInput);
  }
  mutable int glyphRuns = 0;
  bool raise = false;
};
}  // namespace

// Quick text in a plain 2D view is selected by its box, not its glyphs;
// the node's render mode is put back however the text ends.
TEST_F(GiModuleSuite, QuickTextIsSelectedByItsBoxInAPlainView) {
  QuickTextContext context;
  Reactor reactor;
  QeStaticRxObject<QeGiSelectProcImpl> node;
  QeGiTextStyle style;
  for (const std::int32_t view : {0, 2}) {
    SCOPED_TRACE(view);
    context.view = view;
    context.glyphRuns = 0;
    node.setDrawContext(&context);
    node.setPickArea(kUnit.data(), 2, QeGiSelectProc::kCrossing, &reactor);
    // Taken before any text is drawn, as the value the node must return to after a normal end and
    // after an exception.
    const std::int32_t mode = node.renderMode();
    context.begin(1);
    node.textProc(P3(0.3, 0.3, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeString(u"ab"), 2, false, style);
    // View 0 tests the box and never asks for glyphs; view 2 draws them once.
    EXPECT_EQ(context.glyphRuns, view == 0 ? 0 : 1);
    EXPECT_EQ(node.renderMode(), mode);
    // The glyphs raise, or the reactor told of the box's hit does.
    context.raise = reactor.raise = true;
    // In view 0 no glyphs are drawn, so the error must come from the reactor. That needs a second
    // report from the same drawable, which works because the first answer was 0 and did not settle
    // it.
    EXPECT_THROW(node.textProc(P3(0.3, 0.3, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeString(u"ab"), 2,
                               false, style),
                 QeError);
    context.raise = reactor.raise = false;
    EXPECT_EQ(node.renderMode(), mode);
    context.end();
  }
}

TEST_F(SelectTest, HitPathsAreMergedAndReportedNearestFirst) {
  context.view = 1;
  node.setDrawContext(&context);
  pick(kUnit, QeGiSelectProc::kPaths);
  // An assertion and not an expectation, because without path mode no hits are kept and the rest
  // of the test would mean nothing.
  ASSERT_TRUE(node.pathMode());
  std::vector<P2> area;
  std::int32_t mode = 0;
  node.pickArea(area, mode);
  EXPECT_EQ(mode, QeGiSelectProc::kPaths);
  // Opens the whole chain of drawables, records one hit at z = depth on the innermost, and closes
  // the chain without calling endDrawable(), so that only the record is exercised.
  auto hit = [&](std::vector<std::uintptr_t> tags, std::int32_t marker, double depth) {
    for (std::uintptr_t t : tags) context.begin(t);
    context.marker = marker;
    node.recordHit(P3(0, 0, depth));
    for (std::size_t i = 0; i < tags.size(); ++i) context.end();
  };
  hit({1}, 7, 5);
  hit({1}, 7, 2);  // same path and marker: one record, depth 2
  hit({1}, 8, 1);  // another marker: a record of its own
  hit({2, 3}, 0, 3);
  node.endDrawable(0);  // nothing outside the end of the selection
  EXPECT_TRUE(reactor.reports.empty());
  node.endDrawable(QeGiSelectProc::kEndOfSelection);
  // A greater z is nearer, so the depths 3, 2 and 1 give this order. Had the merged record kept
  // its first depth of 5, "1#7" would come first.
  EXPECT_EQ(reactor.reports, (std::vector<std::string>{"2/3", "1#7", "1#8"}));
  EXPECT_TRUE(node.hits().empty());

  // Settling the top drawable skips what lies below it; a stop ends the
  // report and the state is cleared all the same.
  reactor.reports.clear();
  reactor.answer = QeGiSelectReactor::kSettle;
  hit({4}, 0, 9);
  // Its path runs through drawable 4, which the nearer hit settles, so it is passed over.
  hit({4, 5}, 0, 8);
  node.endDrawable(QeGiSelectProc::kEndOfSelection);
  EXPECT_EQ(reactor.reports, std::vector<std::string>{"4"});
  reactor.reports.clear();
  reactor.answer = QeGiSelectReactor::kStop;
  hit({6}, 0, 9);
  hit({7}, 0, 8);
  node.endDrawable(QeGiSelectProc::kEndOfSelection);
  EXPECT_EQ(reactor.reports, std::vector<std::string>{"6"});
  // The hit on 7 was never reported, yet it must not stay behind for the next selection.
  EXPECT_TRUE(node.hits().empty());

  // The tests record hits at their depth: a line crossing the window at
  // z 4 beats one at z 1.
  reactor.reports.clear();
  reactor.answer = 0;
  drawPolyline(8, {P3(-1, 0.5, 1), P3(2, 0.5, 1)});
  drawPolyline(9, {P3(0.5, -1, 4), P3(0.5, 2, 4)});
  node.endDrawable(QeGiSelectProc::kEndOfSelection);
  EXPECT_EQ(reactor.reports, (std::vector<std::string>{"9", "8"}));

  // A plain 2D view keeps no paths.
  context.view = 0;
  node.setDrawContext(&context);
  // Paths are asked for, but view 0 does not support them; the node then works as a plain
  // crossing, as the test with the ordinary context checks.
  pick(kUnit, QeGiSelectProc::kPaths);
  EXPECT_FALSE(node.pathMode());
}

// Any conveyor context tells the node and the selector what is drawn, its
// path and its view's render mode.
TEST_F(GiModuleSuite, SelectionDrivenByAnOrdinaryContext) {
  // This context is not a QeGiSelectContext, so the node learns all it needs through the ordinary
  // context functions.
  DrawContext context;
  Reactor reactor;
  QeStaticRxObject<QeGiSelectProcImpl> node;
  node.setDrawContext(&context);
  node.setDeviationValues(std::vector<double>(5, 0.01));
  const P3 inside[] = {P3(0.2, 0.2, 0), P3(0.4, 0.4, 0)};
  const P3 across[] = {P3(0.5, 0.5, 0), P3(3, 0.5, 0)};
  {
    SCOPED_TRACE("crossing: reported with its path and marker");
    node.setPickArea(kUnit.data(), 2, QeGiSelectProc::kCrossing, &reactor);
    context.begin(1);
    context.begin(2);
    context.marker = 7;
    node.polylineProc(2, across);
    node.endDrawable(0);
    context.end();
    // The end of the outer drawable adds no second report: the hit belongs to the inner one, whose
    // path already names both.
    node.endDrawable(0);
    context.end();
    // The marker belongs to the context and not to a drawable; left at 7, it would show up in the
    // path expected in the next scope.
    context.marker = 0;
    EXPECT_EQ(reactor.reports, std::vector<std::string>{"1/2#7"});
  }
  {
    SCOPED_TRACE("window: a part outside disqualifies the block");
    reactor.reports.clear();
    node.setPickArea(kUnit.data(), 2, QeGiSelectProc::kWindow, &reactor);
    QeGiLocalDrawableDesc* block = context.begin(10);
    context.begin(11);
    node.polylineProc(2, inside);
    node.endDrawable(0);
    context.end();
    QeGiLocalDrawableDesc* child = context.begin(12);
    node.polylineProc(2, across);
    EXPECT_EQ(child->selectionState & 0x1E, 0x1Eu);
    node.endDrawable(0);
    context.end();
    node.endDrawable(0);
    context.end();
    // Read after the block has been closed, which works because the context keeps its descriptors.
    EXPECT_TRUE(block->selectionState & QeGiDrawableDesc::kDisqualified);
    EXPECT_EQ(reactor.reports, std::vector<std::string>{"10/11"});
  }
  {
    SCOPED_TRACE("path mode follows the render mode");
    std::vector<P2> area;
    std::int32_t mode = 0;
    for (const std::int32_t view : {0, 2}) {
      context.view = view;
      node.setDrawContext(&context);
      node.setPickArea(kUnit.data(), 2, QeGiSelectProc::kPaths, &reactor);
      node.pickArea(area, mode);
      // In view 0 the node replaces the requested mode with a crossing and pickArea() tells of the
      // mode in force, not the one asked for.
      EXPECT_EQ(mode, view == 0 ? QeGiSelectProc::kCrossing : QeGiSelectProc::kPaths) << view;
    }
  }
  {
    SCOPED_TRACE("the selector reports by the descriptor");
    reactor.byDescriptor.clear();
    QeStaticRxObject<QeGiSelectorImpl> selector;
    selector.setDrawContext(&context);
    selector.setSelectionReactor(&reactor);
    QeGiLocalDrawableDesc* desc = context.begin(3);
    // The selector was given no pick area. Whatever arrives counts as a hit, so it is meant to
    // receive geometry that has already been tested.
    static_cast<QeGiConveyorGeometry&>(selector).polylineProc(2, inside);
    context.end();
    EXPECT_EQ(reactor.byDescriptor, std::vector<std::string>{"3"});
    EXPECT_TRUE(desc->selectionState & QeGiDrawableDesc::kSettled);
    // A pline of a line and an arc comes apart into many pieces, and is
    // reported once.
    class Bulged : public QeGiPolyline {
    public:
      std::uint32_t numVerts() const override { return 3; }
      bool isClosed() const override { return false; }
      QeGeVector3d normal() const override { return QeGeVector3d(0, 0, 1); }
      double thickness() const override { return 0.0; }
      double constantWidth() const override { return 0.0; }
      bool hasWidth() const override { return false; }
      double elevation() const override { return 0.0; }
      // An open pline of three vertices has two segments. The line runs from (0,0) to (2,0), the
      // arc from (2,0) to (4,0), and no segment starts at the last vertex.
      SegType segType(std::uint32_t i) const override { return i == 0 ? kLine : i == 1 ? kArc : kPoint; }
      void getPointAt(std::uint32_t i, QeGePoint2d& p) const override {
        const QeGePoint2d points[3] = {{0, 0}, {2, 0}, {4, 0}};
        // No range check: the index must be below numVerts().
        p = points[i];
      }
      // A bulge is the tangent of a quarter of the arc's angle, and a negative one turns
      // clockwise. Here 4 * atan(0.7) is about 140 degrees.
      double getBulgeAt(std::uint32_t i) const override { return i == 1 ? -0.7 : 0.0; }
      void getWidthsAt(std::uint32_t, double& start, double& end) const override { start = end = 0.0; }
    } pline;
    reactor.byDescriptor.clear();
    context.begin(4);
    static_cast<QeGiConveyorGeometry&>(selector).plineProc(pline, nullptr, 0, 0);
    context.end();
    // The first piece settles the drawable and the selector ignores the rest; otherwise the tag
    // would appear once for each piece.
    EXPECT_EQ(reactor.byDescriptor, std::vector<std::string>{"4"});
  }
}

TEST_F(GiModuleSuite, SelectorReportsEachDrawableOnce) {
  SelectContext context;
  Reactor reactor;
  QeStaticRxObject<QeGiSelectorImpl> selector;
  selector.setDrawContext(&context);
  QeGiConveyorGeometry& g = selector;
  const P3 points[] = {P3(0, 0, 0), P3(1, 0, 0)};
  // No reactor: what arrives is ignored.
  context.begin(1);
  g.polylineProc(2, points);
  // Without a reactor the drawable must not be marked as settled, because nobody was told of it.
  EXPECT_EQ(context.stack.back()->selectionState, 0u);
  context.end();
  selector.setSelectionReactor(&reactor);
  context.begin(2);
  g.polylineProc(2, points);
  g.circleProc(P3(0, 0, 0), 1, QeGeVector3d(0, 0, 1));
  context.end();
  QeGiLocalDrawableDesc* settled = context.begin(3);
  // Settled before anything is drawn, as if it had been reported already, so its polyline must be
  // ignored.
  settled->selectionState = QeGiDrawableDesc::kSettled;
  g.polylineProc(2, points);
  context.end();
  EXPECT_EQ(reactor.byDescriptor, std::vector<std::string>{"2"});
}

namespace {

// Counts what reaches the detector's destination and settles the drawable,
// as a selector would.
class HitCounter : public QeGiEmptyGeometry {
public:
  explicit HitCounter(SelectContext& context) : m_context(context) {}
  // A polyline of no points is the detector's signal of a hit that needs no cut geometry; one with
  // points is a piece. Either settles the current drawable, if there is one.
  void polylineProc(std::int32_t n, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    (n == 0 ? signals : pieces)++;
    if (QeGiDrawableDesc* desc = m_context.currentDrawableDesc()) desc->selectionState |= QeGiDrawableDesc::kSettled;
  }
  void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {
    ++pieces;
  }
  int signals = 0;
  int pieces = 0;

private:
  SelectContext& m_context;
};

// Puts a detector between an entry point and a counter, so a test can tell a hit decided outright
// (a signal) from one that needed a cut (a piece). The detector is used both through its interface
// and through its implementation class.
class DetectorTest : public GiModuleSuite {
protected:
  void SetUp() override {
    detector = QeGiRectIntersDetector::cast(qegiClassAt(kQeGiClassRectIntersDetector)->newInstance().get());
    ASSERT_TRUE(detector);
    // A borrowed pointer to the object that detector owns. The unchecked cast relies on the class
    // table creating exactly this implementation.
    impl = static_cast<QeGiRectIntersDetectorImpl*>(detector.get());
    detector->setDrawContext(&context);
    detector->output().setDestGeometry(counter);
    detector->input().addSourceNode(entry);
  }
  void TearDown() override { detector->input().removeSourceNode(entry); }
  // Signals and pieces of one drawable's primitive.
  std::pair<int, int> run(const std::function<void(QeGiConveyorGeometry&)>& draw) {
    counter.signals = counter.pieces = 0;
    // A new descriptor for each run. The counter settles the drawable on a hit, and that state
    // must not carry over into the next primitive.
    context.begin(1);
    draw(entry.destGeometry());
    context.end();
    return {counter.signals, counter.pieces};
  }

  SelectContext context;
  HitCounter counter{context};
  QeGiConveyorEntryPoint entry;
  QeSmartPtr<QeGiRectIntersDetector> detector;
  QeGiRectIntersDetectorImpl* impl = nullptr;
};

}  // namespace

TEST_F(DetectorTest, ZoneTableCountsAndLimitsStartUnset) {
  int counts[3] = {};
  // Each entry serves as an index, so the three verdicts must be 0, 1 and 2. The expected counts
  // add up to 386 + 59 + 284 = 729 = 27 * 27, one entry for each ordered pair of zones.
  for (std::uint32_t v : impl->segmentTable()) ++counts[v];
  EXPECT_EQ(counts[QeGiRectIntersDetectorImpl::kMiss], 386);
  EXPECT_EQ(counts[QeGiRectIntersDetectorImpl::kHit], 59);
  EXPECT_EQ(counts[QeGiRectIntersDetectorImpl::kUndecided], 284);
  // The table reads the same both ways round.
  for (int a = 0; a < 27; ++a)
    for (int b = 0; b < 27; ++b) EXPECT_EQ(impl->verdict(a, b), impl->verdict(b, a));
  std::vector<P2> corners;
  bool lower = true, upper = true;
  // Marks both limits, to show that getRectangle() leaves a depth alone when its limit is not set.
  double lowerZ = 7, upperZ = 7;
  detector->getRectangle(corners, lower, lowerZ, upper, upperZ);
  EXPECT_FALSE(lower);
  EXPECT_FALSE(upper);
  EXPECT_EQ(lowerZ, 7);
  EXPECT_FALSE(impl->isActive());
  // The corners arrive as maximum and minimum and must come back sorted, minimum first.
  const P2 swapped[] = {P2(2, 3), P2(0, 1)};
  detector->setRectanglePoints(swapped, false, 0, false, 0);
  detector->getRectangle(corners, lower, lowerZ, upper, upperZ);
  EXPECT_EQ(corners, (std::vector<P2>{P2(0, 1), P2(2, 3)}));
  // One corner does not make a rectangle, so the call raises.
  EXPECT_THROW(detector->setRectangle({P2(0, 0)}, false, 0, false, 0), QeError);
}

TEST_F(DetectorTest, SegmentsFacesAndTheWall) {
  detector->setRectangle(kUnit, false, 0, false, 0);
  ASSERT_TRUE(impl->isActive());
  auto line = [&](P3 a, P3 b) {
    return run([&](QeGiConveyorGeometry& g) {
      const P3 points[] = {a, b};
      g.polylineProc(2, points);
    });
  };
  // The ends lie left and right of the rectangle at mid height, so any line between those zones
  // must cross it. The hit is signalled without a cut.
  EXPECT_EQ(line(P3(-1, 0.5, 0), P3(2, 0.5, 0)), std::make_pair(1, 0));
  // From the left zone to the zone above, the line may cut the corner or pass it by. This one
  // reaches x 0 at y 0.83, below the corner, so it is cut and a piece comes out.
  EXPECT_EQ(line(P3(-0.25, 0.5, 0), P3(0.5, 1.5, 0)), std::make_pair(0, 1));  // through the intersector
  EXPECT_EQ(line(P3(-0.5, 3, 0), P3(3, -0.5, 0)), std::make_pair(0, 0));      // undecided and missing
  EXPECT_EQ(line(P3(-3, 0, 0), P3(-2, 1, 0)), std::make_pair(0, 0));

  // A horizontal triangle over the whole rectangle; a face whose hole holds
  // the rectangle.
  auto polygon = [&](std::vector<P3> points) {
    return run([&](QeGiConveyorGeometry& g) { g.polygonProc(static_cast<std::int32_t>(points.size()), points.data()); });
  };
  // No edge of the outline touches the rectangle, so the signal has to come from the test of the
  // face's interior.
  EXPECT_EQ(polygon({P3(-5, -5, 0), P3(10, -5, 0), P3(-5, 10, 0)}).first, 1);
  const P3 ring[] = {P3(-5, -5, 0), P3(6, -5, 0), P3(6, 6, 0), P3(-5, 6, 0),
                     P3(-2, -2, 0), P3(3, -2, 0), P3(3, 3, 0),  P3(-2, 3, 0)};
  // A negative count opens a hole in the face before it. The outer loop is the square from -5 to
  // 6, the hole the one from -2 to 3, and the rectangle from 0 to 1 lies within the hole.
  std::int32_t faces[] = {4, 0, 1, 2, 3, -4, 4, 7, 6, 5};
  impl->setVertexData(8, ring);
  counter.signals = 0;
  // The face is handed to the implementation directly and not through run(), so the counter and
  // the drawable are set up by hand.
  context.begin(2);
  impl->shellFaceOut(10, faces, nullptr);
  EXPECT_EQ(counter.signals, 0);
  faces[5] = 0;  // no hole
  // The length of 5 ends the list after the outer loop, so the same rectangle now lies in solid
  // face. The drawable is the same too, which works because the first call made no hit and left it
  // unsettled.
  impl->shellFaceOut(5, faces, nullptr);
  EXPECT_EQ(counter.signals, 1);
  context.end();

  // The wall through the box with limits 0 and 10, listed from either
  // corner: every outline edge misses, the footprint hits.
  detector->setRectangle(kUnit, true, 0, true, 10);
  EXPECT_EQ(polygon({P3(-1, 0.5, -5), P3(-1, 0.5, 20), P3(2, 0.5, 20), P3(2, 0.5, -5)}), std::make_pair(1, 0));
  EXPECT_EQ(polygon({P3(-1, 0.5, 20), P3(2, 0.5, 20), P3(2, 0.5, -5), P3(-1, 0.5, -5)}), std::make_pair(1, 0));
  // Above the upper limit: nothing.
  EXPECT_EQ(polygon({P3(-1, 0.5, 15), P3(-1, 0.5, 20), P3(2, 0.5, 20), P3(2, 0.5, 15)}), std::make_pair(0, 0));
}

TEST_F(GiModuleSuite, PerspectivePreprocessorFlattensCurvesOnly) {
  PlainContext context;
  LineRecorder out;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiPerspectivePreprocessorImpl> pre;
  pre.setDrawContext(&context);
  pre.setDeviationValues(std::vector<double>(5, 0.01));
  pre.output().setDestGeometry(out);
  pre.input().addSourceNode(entry);
  entry.destGeometry().circleProc(P3(0, 0, 0), 1, QeGeVector3d(0, 0, 1));
  const P3 points[] = {P3(0, 0, 0), P3(1, 0, 0)};
  const QeGeVector3d normal(0, 0, 1);
  entry.destGeometry().polylineProc(2, points, &normal, nullptr, 5);
  entry.destGeometry().metafileProc(P3(), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), nullptr);
  std::vector<std::string> kinds = out.kinds();
  ASSERT_FALSE(kinds.empty());
  // The circle must not pass through as it is; what arrives for it is simpler geometry.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "circle"), 0);
  // The metafile was sent last, so a polyline at the end shows that it was dropped.
  EXPECT_EQ(kinds.back(), "polyline");
  EXPECT_EQ(out.points, (std::vector<P3>{points[0], points[1]}));
  EXPECT_EQ(out.text().find("normal="), std::string::npos);
  pre.setEnabled(false);
  entry.destGeometry().circleProc(P3(0, 0, 0), 1, QeGeVector3d(0, 0, 1));
  // When disabled, the preprocessor lets the same circle through unchanged.
  EXPECT_EQ(out.kinds().back(), "circle");
  pre.input().removeSourceNode(entry);
}
