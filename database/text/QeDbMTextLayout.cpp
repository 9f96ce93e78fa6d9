// Multiline text: the column and attachment setters, database defaults, the
// close hook, and the entry points of the layout: the cache of laid-out
// fragments, the size queries, drawing and explode.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbStub.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/QeGiHostSettings.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeDbMTextContext.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextFormat.h"
#include "database/text/QeMTextHelpers.h"
#include "database/text/fields/QeDbField.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiBackground.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeCodePage.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Lengths at or below this count as not given. A reference width of 0, for example, makes textBox
// fall back to the measured width.
constexpr double kTol = 1e-10;

// Every setter that alters contents, columns or placement here has to end in this call. The stamp
// that ensureLayout compares covers the text style alone, so without it the old fragments would be
// drawn again.
void changed(QeDbMTextImpl* impl)
{
  impl->m_fragmentCache.clear();
}

void checkColumnCount(int count)
{
  // Both ends are allowed, 1 and 100. Callers check before they open the text for writing, so a
  // refused count changes nothing.
  if (count < 1 || count > 100)
    throw QeError(eQeInvalidInput);
}

std::uint64_t mix(std::uint64_t h, std::u16string_view text)
{
  for (char16_t c : text)
    h = (h ^ c) * 1099511628211ull;
  // The closing step marks the end of the name, so that a character moved from one name to the
  // next still counts: "ab" with "c" and "a" with "bc" give different stamps.
  return (h ^ 0xFF) * 1099511628211ull;
}

std::uint64_t mix(std::uint64_t h, double v)
{
  // The bit pattern of the double is hashed, not its rounded value, so the smallest change of a
  // factor or angle shows. memcpy reads the bits without breaking the aliasing rules.
  std::uint64_t bits = 0;
  static_assert(sizeof(bits) == sizeof(v));
  std::memcpy(&bits, &v, sizeof(v));
  return (h ^ bits) * 1099511628211ull;
}

// Stands for the text style record's change stamp: a change of the record's
// fonts or sizes makes the next layout start again.
std::uint64_t styleStamp(const QeGiTextStyle& g)
{
  // The style's own text size is left out on purpose of the layout: setupLayout replaces it with
  // the text's height, so a change of it in the record cannot alter the result.
  std::uint64_t h = 1469598103934665603ull;
  h = mix(h, g.fileName.view());
  h = mix(h, g.typeface.view());
  h = mix(h, g.bigFontFileName.view());
  h = mix(h, g.styleName.view());
  h = mix(h, double(g.packedDescription));
  h = mix(h, g.widthFactor);
  h = mix(h, g.obliquingAngle);
  h = mix(h, double(g.styleFlags));
  return h;
}

// The working set of one layout. The block is a copy, and the layout writes its sizes there, so
// nothing reaches the entity until ensureLayout copies it back.
struct LayoutSetup
{
  QeMTextStyleState style;
  QeMTextRendererData block;
  QeMTextLayoutOptions options;
  // Stamp of the text style this setup was made from, compared with the one kept in the cache.
  std::uint64_t stamp = 0;
};

// The text's own column settings.
QeMTextColumnSettings columnSettingsOf(const QeDbMTextImpl* m)
{
  QeMTextColumnSettings c;
  c.type = m->m_columnType;
  c.count = m->m_columnCount;
  c.autoHeight = m->m_columnAutoHeight != 0;
  c.flowReversed = m->m_columnFlowReversed != 0;
  c.width = m->m_columnWidth;
  c.gutter = m->m_columnGutter;
  // Copied one by one, since the entity keeps its heights in another kind of array than the layout
  // takes.
  for (std::uint32_t i = 0; i < m->m_columnHeights.length(); ++i)
    c.heights.push_back(m->m_columnHeights[i]);
  return c;
}

// Text style, vertical or horizontal, code page and columns of a layout.
LayoutSetup setupLayout(const QeDbMText* text)
{
  QeDbMTextImpl* m = text->mtextImpl();
  LayoutSetup s;
  // Copies just the layout part of the entity. Field text, the height of a scale and the vertical
  // flag can then be put into the copy while the stored values stay as they are.
  s.block = static_cast<const QeMTextRendererData&>(*m);
  QeGiTextStyle g;
  const QeDbObjectId styleId = m->textStyleId();
  // A text without a style is laid out with the default values of QeGiTextStyle.
  if (!styleId.isNull())
    qedbTextStyleFromId(styleId, g);
  // Cleared before the stamp is taken, so switching these two flags in the style record does not
  // cause a new layout.
  g.setStyleFlag(QeGiTextStyle::kUpsideDown, false);
  g.setStyleFlag(QeGiTextStyle::kBackward, false);
  s.stamp = styleStamp(g);
  // The text's own height wins over the style's. It comes after the stamp, so a change of height
  // has to drop the cache through changed().
  g.textSize = m->textHeight;
  TextProps loaded;
  qeMTextStyleFromGi(g, loaded);
  QeMTextFontServices::defaultServices().loadFonts(loaded);
  // Any font is laid out downwards when asked (TrueType, without vertical
  // forms, runs each line across and stands the lines side by side).
  const bool vertical = s.block.runsDownwards(g.isVertical());
  // The answer goes both into the style and into the block, so that the fonts and the placement of
  // the lines agree on the direction.
  loaded.setFlag(QeMTextStyleState::kVertical, vertical);
  s.style = loaded;
  s.block.verticalLayout = vertical ? 1 : 0;
  s.options.codePage = qedbMTextCodePage(text->database());
  s.options.columns = columnSettingsOf(m);
  return s;
}

// A "TEXT" field gives the contents its code with the values of its
// children, and the parser then marks the field texts.
void applyFieldText(const QeDbMText* text, QeMTextRendererData& block)
{
  // Each early return leaves the contents copied from the entity, so a text without a usable
  // "TEXT" field is laid out from its stored string.
  if (!text->hasFields())
    return;
  QeDbObjectPtr object = text->getField(QeString(u"TEXT"));
  auto* field = dynamic_cast<QeDbField*>(object.get());
  if (!field)
    return;
  block.contents = field->getFieldCode(FieldCodeFlags::kFcValueText | FieldCodeFlags::kFcWrap);
  // Tells the callers that computeFieldBoxes has work to do after the layout.
  block.fieldText = 1;
}

// The grey box behind every field text: the width of its ink, the height of
// its font, in the fragment's own (obliqued) frame.
void computeFieldBoxes(QeMTextMeasure& measure, const QeMTextRendererData& block, MTextFragmentArray& fragments)
{
  // Has to run after layoutAny, because it reads the location and the final style of each
  // fragment.
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(block, xAxis, yAxis, normal);
  // The box sizes are in drawing units, so the axes must have length one or they would scale the
  // box. An axis of zero length is left as it is.
  if (!xAxis.isZeroLength())
    xAxis.normalize();
  if (!yAxis.isZeroLength())
    yAxis.normalize();
  // About 85 degrees in radians. The tangent grows without bound towards 90 degrees, so a steeper
  // slant gets no shear at all.
  constexpr double kSteepest = 1.4835298641951802;
  for (MTextFragment& f : fragments)
  {
    if (f.tab || f.text.isEmpty() || !f.fieldText)
      continue;
    const QeMTextMeasure::Extents e = measure.extents(f.style, f.text.view());
    // The box starts at the fragment's origin or further left if the ink does. Ink from 0.2 to 3.0
    // gives a width of 3.0 from 0; ink from -0.1 to 3.0 gives 3.1 from -0.1.
    const double minX = std::min(e.min.x, 0.0);
    const double w = e.max.x - minX;
    double bottom, top;
    if (measure.isShapeFont(f.style))
    {
      // A fixed sample sets the height, not the fragment's own letters, so neighbouring field
      // texts in the same font and size get boxes of equal height.
      const QeMTextMeasure::Extents ay = measure.extents(f.style, u"Ay/");
      bottom = ay.min.y;
      top = ay.max.y;
    }
    else
    {
      // The text height stands for the part above the baseline, and the rest is scaled to it. With
      // size 2, above 0.8, below 0.2 and height 1.0, bottom is -0.5 and top is 2.5 - 0.5 = 2.0.
      double above = 1.0, below = 0.0, height = 1.0;
      measure.verticalMetrics(f.style, above, below, height);
      const double size = f.style.textHeight;
      bottom = -std::fabs(size * below / above);
      top = size * height / above + bottom;
    }
    const double a = f.style.obliquingAngle;
    // An angle just under a full turn is a slant to the left and is sheared too. At 15 degrees the
    // shear is about 0.268, so a corner 2 units above the baseline moves 0.54 to the right.
    const double shear =
        std::fabs(a) > kTol && (a < kSteepest || a > 2.0 * 3.14159265358979323846 - kSteepest) ? std::tan(a) : 0.0;
    // Bottom left, top left, top right, bottom right: this order runs round the outline, as the
    // polygon call in qedbDrawFieldBox needs.
    const double local[4][2] = {{minX, bottom}, {minX, top}, {minX + w, top}, {minX + w, bottom}};
    for (int i = 0; i < 4; ++i)
      f.fieldBox[i] = f.location + xAxis * (local[i][0] + local[i][1] * shear) + yAxis * local[i][1];
    f.hasFieldBox = true;
  }
}

// A text in a table's block ("*T...", as written) is a table cell: its
// over-long words break between characters.
void markTableCell(const QeDbMText* text, QeDbMTextImpl* m)
{
  // Once set, the mark stays and the owner is not opened again.
  if (m->tableCell)
    return;
  const QeDbObjectId ownerId = text->ownerId();
  QeDbObjectPtr owner;
  // A text that has no owner yet, or whose owner cannot be opened, simply stays unmarked.
  if (ownerId.isNull() || ownerId.openObject(owner, QeDb::kForRead) != 0)
    return;
  const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(owner.get());
  if (!block)
    return;
  const QeString name = block->getName();
  // The length test comes first so that name[1] exists. "*T12" is a table's block; "*t12", "T12"
  // and "*" are not.
  if (name.length() > 1 && name[0] == u'*' && name[1] == u'T')
    m->tableCell = 1;
}

// Lays the text out unless the cache holds a layout made with the same style.
const QeMTextLayoutCache& ensureLayout(const QeDbMText* text)
{
  // The text is const, yet its cache, sizes and column texts are written here. The returned
  // reference points into the entity and its contents last until the next changed() or new layout.
  QeDbMTextImpl* m = text->mtextImpl();
  QeMTextLayoutCache& cache = m->m_fragmentCache;
  // Before the setup copies the layout block, so the size queries and the
  // drawing lay the text out alike.
  if (!cache.valid)
    markTableCell(text, m);
  // Made even when the cache holds a layout, since the stamp to compare comes from the current
  // style record.
  LayoutSetup s = setupLayout(text);
  if (cache.valid && cache.styleStamp == s.stamp)
    return cache;
  // Emptied before the new layout, so fragments made with an earlier style cannot remain among the
  // new ones.
  cache.clear();
  applyFieldText(text, s.block);
  // The column texts older versions keep each column in, made again only
  // when the contents changed since they were kept: a load keeps the texts
  // the file's columns held.
  std::vector<QeString> columnTexts;
  // The sum is taken over the entity's stored contents, not over the field text that may be in the
  // block. The pointer refers to a local list, so the options must not outlive this call.
  if (s.options.columns.type != QeDbMTextColumns::kNone && !s.block.verticalLayout &&
      (m->m_columnTexts.isEmpty() || std::fabs(WeightedCharSum(m->contents) - m->contentsChecksum) > 1e-10))
    s.options.columnTexts = &columnTexts;
  QeMTextMeasure measure(text->database());
  try
  {
    layoutAny(measure, s.block, s.style, s.options, cache.fragments);
    // Needs the fragments just placed, and stays inside the try so that an error here is handled
    // like one from the parser.
    if (s.block.fieldText)
      computeFieldBoxes(measure, s.block, cache.fragments);
    // The entity's sizes are those of its last layout once it was made or
    // changed here, so that what its writers and callers read follows its
    // contents; a text as its file left it keeps the sizes the file gave and
    // takes those it gave none of from its first layout.
    const QeDbStub* stub = m->stub();
    // A text without a stub counts as edited, so its sizes follow each new layout.
    const bool edited = !stub || stub->hasFlag(QeDbStubFlags::kModified) ||
                        m->isFlagSet(QeDbObjectFlags::kModified) || m->isFlagSet(QeDbObjectFlags::kNew);
    // Written with "not greater" so that a NaN counts as missing as well. For an unedited text
    // with height 5 and width 0, the height stays 5, the width comes from the layout, and the
    // column count, ascent and descent stay.
    const bool noHeight = !(m->actualHeight > 0.0), noWidth = !(m->actualWidth > 0.0);
    if (edited || noHeight)
      m->actualHeight = s.block.actualHeight;
    if (edited || noWidth)
      m->actualWidth = s.block.actualWidth;
    if (edited || (noHeight && noWidth))
    {
      m->lastColumnCount = s.block.lastColumnCount;
      m->firstLineAscent = s.block.firstLineAscent;
      m->lastLineDescent = s.block.lastLineDescent;
    }
  }
  catch (const QeError&)
  {
    // Contents the parser refuses lay out as nothing; the sizes read stay.
    cache.fragments.clear();
    // Dropped together with the fragments, so the entity does not keep the column texts of a
    // layout that stopped halfway.
    columnTexts.clear();
  }
  // The pointer was set only if the texts had to be made again; otherwise those already held are
  // kept.
  if (s.options.columnTexts)
  {
    m->m_columnTexts.clear();
    for (const QeString& t : columnTexts)
      m->m_columnTexts.append(t);
  }
  // Set after a refused layout too, so contents that cannot be parsed are not parsed again at each
  // query.
  cache.valid = true;
  cache.styleStamp = s.stamp;
  cache.vertical = s.block.verticalLayout != 0;
  // The cache takes the measured sizes even where the entity keeps those from its file, so
  // measuredWidth() and actualWidth may differ.
  cache.actualWidth = s.block.actualWidth;
  cache.actualHeight = s.block.actualHeight;
  cache.ascent = s.block.firstLineAscent;
  cache.descent = s.block.lastLineDescent;
  cache.columnCount = s.block.lastColumnCount;
  return cache;
}

// The placement and columns of one annotation scale, over the entity's.
void applyContext(LayoutSetup& s, const QeDbMTextObjectContextData* context)
{
  s.block.location = context->location();
  s.block.attachment = static_cast<std::uint8_t>(context->attachment());
  s.block.direction = context->direction();
  s.block.referenceWidth = context->width();
  s.block.definedHeight = context->definedHeight();
  // Data without columns of its own leaves the entity's column settings in force; the placement
  // above has been replaced all the same.
  if (context->columnType() == QeDbMTextColumns::kNone)
    return;
  QeMTextColumnSettings& c = s.options.columns;
  c.type = context->columnType();
  c.autoHeight = context->columnAutoHeight();
  c.count = context->columnCount();
  c.flowReversed = context->columnFlowReversed();
  c.gutter = context->columnGutter();
  c.width = context->columnWidth();
  // Lines wrap at the width of one column, so this replaces the context's text width set above.
  s.block.referenceWidth = c.width;
  // The entity's heights were copied in by setupLayout and must go before those of the scale are
  // taken. With automatic height the list stays empty.
  c.heights.clear();
  if (!c.autoHeight)
    c.heights = context->mtextImpl()->m_columnHeights;
}

// What a layout leaves in its block, as the size queries read it.
QeMTextLayoutCache sizesOf(const QeMTextRendererData& block)
{
  // Fragments and stamp stay at their defaults, so the result serves for reading sizes and must
  // not be put in place of the entity's cache.
  QeMTextLayoutCache sizes;
  sizes.vertical = block.verticalLayout != 0;
  sizes.actualWidth = block.actualWidth;
  sizes.actualHeight = block.actualHeight;
  sizes.ascent = block.firstLineAscent;
  sizes.descent = block.lastLineDescent;
  sizes.columnCount = block.lastColumnCount;
  return sizes;
}
} // namespace

// The variant of one annotation scale laid out into `copy`: the data's
// placement and columns, the text's height at that scale. The entity's cache
// is left alone and the fragments are dropped.
bool layoutForContext(const QeDbMText* text, const QeDbMTextObjectContextData* context, QeMTextRendererData& copy)
{
  LayoutSetup s = setupLayout(text);
  // The height goes into both the block and the starting style; with just one of them changed, the
  // letters and the box would follow different scales.
  s.block.textHeight = qedbMTextHeightAt(text, context);
  s.style.textHeight = s.block.textHeight;
  // Without a context the entity's own placement and columns are used, still at the height that
  // qedbMTextHeightAt gives.
  if (context)
    applyContext(s, context);
  applyFieldText(text, s.block);
  QeMTextMeasure measure(text->database());
  MTextFragmentArray fragments;
  try
  {
    layoutAny(measure, s.block, s.style, s.options, fragments);
  }
  catch (const QeError&)
  {
    // Contents the parser refuses lay out as nothing, as in the cache.
  }
  // Also filled after an error, with the placement and height set above, so callers can read it
  // without a further test.
  copy = s.block;
  return true;
}

namespace
{
// A size query reads the current scale's variant when the text has data of
// its own for it, else the entity's cached layout.
template <typename Read>
auto readSizes(const QeDbMText* text, Read read)
{
  // In this branch both arguments of the reader are temporaries, so it has to return a value or
  // copy what it needs; a reference kept from them would dangle.
  if (const QeDbMTextObjectContextData* context = qedbMTextScaledContext(text))
  {
    QeMTextRendererData copy;
    layoutForContext(text, context, copy);
    return read(copy, sizesOf(copy));
  }
  // The first argument refers to the entity itself, so the reader sees the sizes that ensureLayout
  // stores, whichever argument is evaluated first.
  return read(static_cast<const QeMTextRendererData&>(*text->mtextImpl()), ensureLayout(text));
}

// The box b wide, a high whose attachment point is the location.
void textBox(const QeMTextRendererData& frame, const QeMTextLayoutCache& cache, QeGePoint3d corners[4])
{
  const QeMTextRendererData* m = &frame;
  double b, a;
  if (cache.vertical)
  {
    // In vertical text the reference width limits the length downwards, so it becomes the height
    // of the box, and the defined height becomes its width.
    if (std::fabs(m->referenceWidth) > kTol)
    {
      b = std::fabs(m->definedHeight) > kTol ? m->definedHeight : cache.actualWidth;
      a = m->referenceWidth;
    }
    else
    {
      a = cache.actualHeight;
      b = std::max(m->definedHeight, cache.actualWidth);
    }
  }
  else
  {
    double c;
    // Without a reference width the defined height is a minimum; with one it replaces the measured
    // height. Defined 2 and measured 2.5 give 2.5 in the first case and 2 in the second.
    if (std::fabs(m->referenceWidth) <= kTol)
      c = std::max(m->definedHeight, cache.actualHeight);
    else
      c = std::fabs(m->definedHeight) > kTol ? m->definedHeight : cache.actualHeight;
    // Empty contents measure nothing, so one text height keeps the box from being flat.
    if (std::fabs(c) <= kTol)
      c = m->textHeight;
    // With two or more columns the reference width covers one of them, so the measured width of
    // the whole is taken instead.
    b = (std::fabs(m->referenceWidth) > kTol && cache.columnCount < 2) ? m->referenceWidth : cache.actualWidth;
    a = c;
  }
  const QeMTextRendererData& data = frame;
  QeGePoint3dArray local;
  local.setLogicalLength(4);
  // The corners are made round the origin first and then turned and moved. Their order is top
  // left, top right, bottom left, bottom right, which drawBackground relies on when it widens the
  // box.
  cornerBox(b, a, QeGePoint3d(0.0, 0.0, 0.0), data.attachment, local);
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(data, xAxis, yAxis, normal);
  if (!xAxis.isZeroLength())
    xAxis.normalize();
  for (int i = 0; i < 4; ++i)
    corners[i] = data.location + xAxis * local[i].x + yAxis * local[i].y;
}

QeGiTextStyle drawStyle(const MTextFragment& f, bool explode)
{
  QeMTextStyleState s = f.style;
  // While exploding, qedbMTextDrawFragments draws no separate lines, so underline and overline
  // must travel in the style or they would be lost.
  if (explode)
  {
    s.setFlag(QeMTextStyleState::kUnderlined, f.underlined);
    s.setFlag(QeMTextStyleState::kOverlined, f.overlined);
  }
  return qeMTextGiStyle(s);
}

// The fill behind the text box (or behind each column). `frame` gives the
// placement: the text's own, or that of one annotation scale.
constexpr std::uint32_t kBackgroundFillFlag = 0x10000;

void drawBackground(const QeDbMTextImpl* m, const QeMTextRendererData& frame, const QeMTextColumnSettings& columns,
                    QeGiCommonDraw* draw, QeGiGeometry& geometry, const QeMTextLayoutCache& cache)
{
  // Bit 1 switches the fill on and bit 2 takes the drawing's background colour. drawViewportImpl
  // calls without a test of its own and relies on this return.
  if ((m->m_backgroundFlags & 1) == 0)
    return;
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  // The text that follows is drawn in the entity's colour, not the fill's.
  const QeEntityColor textColor = traits.trueColor();
  const std::uint32_t drawFlags = traits.drawFlags();
  // While extents are gathered the polygons still go out, so the margin counts, but the colours
  // are left alone.
  const bool fillColored = draw->regenType() != kQeGiForExtents;
  const bool behind = fillColored && (m->m_backgroundFlags & 2) != 0;
  if (fillColored)
  {
    if (behind)
    {
      // The colour behind the drawing, so the fill hides what the text lies
      // on; the flag tells the receiver it is the background's.
      const std::uint32_t bgr = qedbContextBackground(draw->context(), qegiBackgroundColor(nullptr));
      QeEntityColor background;
      // Red is in the lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
      background.setRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
      traits.setTrueColor(background);
      traits.setDrawFlags(drawFlags | kBackgroundFillFlag);
    }
    else
      traits.setTrueColor(m->m_backgroundColor.entityColor());
    traits.setFillType(kQeGiFillAlways);
  }
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(frame, xAxis, yAxis, normal);
  if (!xAxis.isZeroLength())
    xAxis.normalize();
  const double h = frame.textHeight;
  const int hm = qedbMTextHorizontalMode(frame.attachment);
  const int vm = qedbMTextVerticalMode(frame.attachment);
  // Several columns get a polygon each, so the gutters stay open where the margins do not reach
  // into them. Other texts get one polygon round the whole box.
  if (columns.type != 0 && columns.count != 1)
  {
    const double w = std::fabs(columns.width) > kTol ? columns.width : cache.actualWidth;
    const double g = columns.gutter;
    const int n = std::max(1, columns.count);
    // Three columns of width 10 with a gutter of 2 make 34. The first then starts at 0 for left
    // attachment, at -17 for centred and at -34 for right.
    const double total = g * (n - 1) + w * n;
    double left = -(hm == 1 ? total / 2.0 : (hm == 2 ? total : 0.0));
    // The margin grows with the text height: a scale of 1.5 at height 2 adds 1 on each side.
    const double e = (m->m_backgroundScale - 1.0) * h;
    // The column count of a layout is the index of its last column, hence "<=": a value of 2 draws
    // three polygons.
    for (int i = 0; i <= cache.columnCount; ++i)
    {
      double height = cache.actualHeight;
      // Manual heights differ from column to column. The size test covers a layout that ran into
      // more columns than there are heights; those take the measured height.
      if (columns.type == 2 && !columns.autoHeight && std::size_t(i) < columns.heights.size())
        height = columns.heights[std::size_t(i)];
      // A last column whose stored height is 0 would give a flat polygon, so the height kept for
      // it separately is used.
      if (i == cache.columnCount && m->m_lastColumnHeight > kTol && std::fabs(height) <= kTol)
        height = m->m_lastColumnHeight;
      // Distance from the location up to the top edge: half the height for middle attachment, the
      // full height for bottom, nothing for top.
      const double top = vm == 2 ? height / 2.0 : (vm == 1 ? height : 0.0);
      const QeGePoint3d p[4] = {
          frame.location + xAxis * (left - e) + yAxis * (top + e),
          frame.location + xAxis * (left - e) + yAxis * (top - height - e),
          frame.location + xAxis * (left + w + e) + yAxis * (top - height - e),
          frame.location + xAxis * (left + w + e) + yAxis * (top + e),
      };
      geometry.polygon(4, p);
      left += w + g;
    }
  }
  else
  {
    double t = m->m_backgroundScale;
    // Both flags are read from the stored value and must be set before t is replaced below. A
    // negative scale is a code: -1.1 and -1.25 widen to the left, -2.2 and -2.5 raise the top.
    const bool widen = std::fabs(t + 1.1) < 1e-9 || std::fabs(t + 1.25) < 1e-9;
    const bool raise = std::fabs(t + 2.2) < 1e-9 || std::fabs(t + 2.5) < 1e-9;
    if (t < 0.0)
      t = (std::fabs(t + 1.1) < 1e-9 || std::fabs(t + 2.2) < 1e-9) ? 1.1 : 1.25;
    // A stored -1.1 at height 2 gives t = 1.1 and e = 0.2, and the left edge then moves out by a
    // further 3.6. A stored -2.5 gives e = 0.5 and raises the top by a further 1.6.
    const double e = (t - 1.0) * h;
    QeGePoint3d c[4];
    textBox(frame, cache, c);
    c[0] = c[0] - xAxis * e + yAxis * e;
    c[1] = c[1] + xAxis * e + yAxis * e;
    c[2] = c[2] - xAxis * e - yAxis * e;
    c[3] = c[3] + xAxis * e - yAxis * e;
    if (widen)
      c[0] = c[0] - xAxis * (1.8 * h), c[2] = c[2] - xAxis * (1.8 * h);
    if (raise)
      c[0] = c[0] + yAxis * (0.8 * h), c[1] = c[1] + yAxis * (0.8 * h);
    // textBox gives the corners row by row; the last two are swapped here so that the outline does
    // not cross itself.
    const QeGePoint3d p[4] = {c[0], c[1], c[3], c[2]};
    geometry.polygon(4, p);
  }
  // Switched off in every kind of pass, whereas colour and draw flags are put back just where they
  // were changed.
  traits.setFillType(kQeGiFillNever);
  if (fillColored)
    traits.setTrueColor(textColor);
  if (behind)
    traits.setDrawFlags(drawFlags);
}

} // namespace

namespace
{
// The host's field display setting (on unless the host says otherwise).
bool fieldDisplayOn(QeDbDatabase* db)
{
  // Stays 1 when there is no database or the host does not know the setting.
  std::int32_t value = 1;
  if (db && qeGiHostSettings().value(db->appServices(), u"FIELDDISPLAY", value))
    return value != 0;
  return true;
}
} // namespace

void qedbDrawFieldBox(QeGiSubEntityTraits& traits, QeGiGeometry& geometry, const QeGePoint3d corners[4])
{
  // Colour and fill type are saved and put back, because the caller draws the field's text
  // straight after with the same traits.
  const QeEntityColor color = traits.trueColor();
  const std::int32_t fill = traits.fillType();
  QeEntityColor grey;
  grey.setRgb(192, 192, 192);
  traits.setTrueColor(grey);
  traits.setFillType(kQeGiFillAlways);
  geometry.polygon(4, corners);
  traits.setFillType(fill);
  traits.setTrueColor(color);
}

bool qedbMTextShowsFieldBoxes(QeGiCommonDraw* draw, QeDbDatabase* db)
{
  // Grey boxes are a screen aid, so they must not enlarge the extents of the text.
  if (!draw || draw->regenType() == kQeGiForExtents)
    return false;
  if (auto* context = dynamic_cast<QeGiContextForDbDatabase*>(draw->context()))
    if (context->contextFlag1())
      return false;
  // The drawing that the context belongs to decides; the text's own database is asked when the
  // context names none.
  QeDbDatabase* contextDb = draw->context() ? draw->context()->database() : nullptr;
  return fieldDisplayOn(contextDb ? contextDb : db);
}

void qedbMTextDrawFragments(QeGiCommonDraw* draw, QeGiGeometry& geometry, const MTextFragmentArray& fragments,
                            const QeGeVector3d& normal, const QeGeVector3d& xAxis, bool fieldBoxes)
{
  if (fragments.empty())
    return;
  const bool explode = draw->regenType() == kQeGiForExplode;
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  // Text and its decoration lines are drawn continuous, whatever the
  // entity's linetype; the linetype is given back however the draw ends.
  struct ContinuousLines
  {
    QeGiSubEntityTraits& traits;
    const QeOpaqueId saved;
    ~ContinuousLines() { traits.setLineType(saved); }
  } continuous{traits, traits.lineType()};
  QeGiContext* context = draw->context();
  // Without a database there is no continuous linetype to set; the current one then stays, and the
  // destructor puts back the same value.
  if (QeDbDatabase* db = context ? context->database() : nullptr)
    traits.setLineType(db->continuousLinetypeId());
  for (const MTextFragment& f : fragments)
  {
    // Asked before each fragment, so a long text can be stopped midway. The linetype still comes
    // back through the destructor.
    if (draw->regenAbort())
      break;
    if (!f.tab && !f.text.isEmpty())
    {
      // Drawn before the text, which would otherwise be hidden by the grey fill.
      if (fieldBoxes && f.fieldText && f.hasFieldBox)
        qedbDrawFieldBox(traits, geometry, f.fieldBox);
      // A fragment without a colour of its own keeps the entity's.
      if (f.color.rawColor() != TextProps().color.rawColor())
        traits.setTrueColor(f.color);
      geometry.textStyled(f.location, normal, xAxis, f.text, f.text.length(), true, drawStyle(f, explode));
    }
    // The receiver of an exploded text gets underline and overline through drawStyle, so they are
    // not sent again as polylines.
    if (explode)
      continue;
    // Outside the test for text, so a tab, which draws no letters, still has its piece of the line
    // and the underline runs on without a gap.
    if (f.underlinePresent)
    {
      const QeGePoint3d p[2] = {f.underlineFrom, f.underlineTo};
      geometry.polyline(2, p);
    }
    if (f.overlinePresent)
    {
      const QeGePoint3d p[2] = {f.overlineFrom, f.overlineTo};
      geometry.polyline(2, p);
    }
    if (f.strikePresent)
    {
      const QeGePoint3d p[2] = {f.strikeFrom, f.strikeTo};
      geometry.polyline(2, p);
    }
  }
}

void qedbMTextDrawFragments(QeGiWorldDraw* draw, const MTextFragmentArray& fragments, const QeGeVector3d& normal,
                            const QeGeVector3d& xAxis)
{
  qedbMTextDrawFragments(draw, draw->geometry(), fragments, normal, xAxis, false);
}

void qedbMTextUpdateLayout(const QeDbMText* text)
{
  QeDbMTextImpl* impl = text ? text->mtextImpl() : nullptr;
  // Both sizes must be present for an early return; if one is missing, the layout is made.
  if (!impl || (impl->actualWidth > kTol && impl->actualHeight > kTol))
    return;
  // The text's own layout gives the sizes its file gave none of, as a draw
  // or an audit would; the estimate stands in only where it gives none.
  ensureLayout(text);
  if (impl->actualWidth > kTol && impl->actualHeight > kTol)
    return;
  // The estimate runs on a copy with a plain style that has just the text height, so of its
  // results the entity takes no more than the missing sizes.
  QeMTextRendererData block = *impl;
  QeMTextStyleState style;
  style.textHeight = impl->textHeight;
  QeMTextMeasure measure(nullptr);
  MTextFragmentArray fragments;
  try
  {
    layoutSingleColumn(measure, block, style, QeMTextLayoutOptions(), fragments);
  }
  catch (const QeError&)
  {
    return;
  }
  // A width that was given is kept. Otherwise the reference width goes before the estimate:
  // reference 12 and measured 9.4 give 12. Below, a measured height of 3 with a defined height of
  // 5 gives 5.
  if (!(impl->actualWidth > kTol))
    impl->actualWidth = impl->referenceWidth > kTol ? impl->referenceWidth : block.actualWidth;
  if (!(impl->actualHeight > kTol))
    impl->actualHeight = std::max(block.actualHeight, impl->definedHeight);
}


// The data lives in the text's context data manager, which holds it as
// long as the text does.
QeDbMTextObjectContextData* qedbMTextCurrentContext(const QeDbMText* text)
{
  if (!text)
    return nullptr;
  QeSmartPtr<QeDbObjectContextData> data = text->currentContextData();
  return dynamic_cast<QeDbMTextObjectContextData*>(data.get());
}

QeDbMTextObjectContextData* qedbMTextDefaultContext(const QeDbMText* text)
{
  if (!text)
    return nullptr;
  QeSmartPtr<QeDbObjectContextData> data = text->defaultContextData();
  return dynamic_cast<QeDbMTextObjectContextData*>(data.get());
}

QeDbMTextObjectContextData* qedbMTextScaledContext(const QeDbMText* text)
{
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(text);
  // Null also when the current data is the default one. The setters write that data and the entity
  // together, so callers can then work with the entity's own fields and cache.
  return context && !context->isDefault() ? context : nullptr;
}

// ---------------------------------------------------------------------------
// Setters

void QeDbMText::setHorizontalMode(int mode)
{
  // Checked before the text is opened for writing, so a refused mode leaves no trace.
  if (mode < 0 || mode > 2)
    throw QeError(eQeNotApplicable);
  checkOpenForWrite();
  ::setHorizontalMode(*mtextImpl(), mode);
  changed(mtextImpl());
}

void QeDbMText::setColumnType(int type)
{
  checkOpenForWrite();
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  // The rule of the column setters: the entity's fields change if the text has no data for the
  // current scale or that data is the default. At another scale the data alone changes and the
  // cached layout stays good.
  if (!context || context->isDefault())
  {
    mtextImpl()->m_columnType = type;
    changed(mtextImpl());
  }
  if (context)
    context->setColumnType(type);
}

void QeDbMText::setColumnCount(int count)
{
  checkColumnCount(count);
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  if (m->m_columnType == QeDbMTextColumns::kNone)
    throw QeError(eQeNotApplicable);
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    m->m_columnCount = count;
    changed(m);
  }
  if (context)
    context->setColumnCount(count);
  // Done at whichever scale is current. setColumnHeight stores nothing in the entity for an index
  // past this length, so the count has to be set before the heights.
  m->m_columnHeights.setLogicalLength(static_cast<std::uint32_t>(count));
}

void QeDbMText::setColumnFlowReversed(bool on)
{
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  if (m->m_columnType == QeDbMTextColumns::kNone)
    throw QeError(eQeNotApplicable);
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    m->m_columnFlowReversed = on ? 1 : 0;
    changed(m);
  }
  if (context)
    context->setColumnFlowReversed(on);
}

void QeDbMText::setColumnHeight(int index, double height)
{
  // Written this way round so that a NaN is refused along with negative heights.
  if (!(height >= 0.0))
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  // Heights can be set by hand just for dynamic columns without automatic height; in the other
  // kinds the call is refused.
  if (m->m_columnType != QeDbMTextColumns::kDynamic || m->m_columnAutoHeight)
    throw QeError(eQeNotApplicable);
  const std::int16_t column = static_cast<std::int16_t>(index);
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    // An index outside the array is passed over without an error, while the context below is still
    // given it.
    if (column >= 0 && static_cast<std::uint32_t>(column) < m->m_columnHeights.length())
      m->m_columnHeights[column] = height;
    changed(m);
  }
  if (context)
    context->setColumnHeight(column, height);
}

void QeDbMText::setDynamicColumns(double width, double gutter, bool autoHeight)
{
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    // The column count and the stored heights are left as they were; setColumnCount and
    // setColumnHeight change those.
    m->m_columnType = QeDbMTextColumns::kDynamic;
    m->m_columnGutter = gutter;
    m->m_columnWidth = width;
    m->m_columnAutoHeight = autoHeight ? 1 : 0;
    changed(m);
  }
  if (context)
  {
    context->setColumnType(QeDbMTextColumns::kDynamic);
    context->setColumnGutter(gutter);
    context->setColumnWidth(width);
    context->setColumnAutoHeight(autoHeight);
  }
}

void QeDbMText::setStaticColumns(double width, double gutter, int count)
{
  // Checked here as well as in setColumnCount, so that a bad count is refused before type, gutter
  // and width have been changed.
  checkColumnCount(count);
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    m->m_columnType = QeDbMTextColumns::kStatic;
    m->m_columnGutter = gutter;
    m->m_columnWidth = width;
    changed(m);
  }
  if (context)
  {
    context->setColumnType(QeDbMTextColumns::kStatic);
    context->setColumnGutter(gutter);
    context->setColumnWidth(width);
  }
  // Must come last: setColumnCount refuses a text whose column type is still kNone. It also brings
  // the height list to the new length.
  setColumnCount(count);
}

int QeDbMText::setAttachmentMovingLocation(int attachment)
{
  if (attachment < 1 || attachment > 9)
    return eQeInvalidInput;
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  // Null at the default scale, so the entity is edited there; at another scale just that scale's
  // data moves.
  QeDbMTextObjectContextData* context = qedbMTextScaledContext(this);
  const int current = context ? context->attachment() : m->attachment;
  if (attachment == current)
    return 0;
  // The box, of the scale's own layout when the text is drawn at another
  // scale. Across: the defined, else the measured, else the text height; the
  // reference width, else the measured width. Down: the defined height
  // across, the reference width down, and rows by the measured height.
  QeMTextRendererData sizes = static_cast<const QeMTextRendererData&>(*m);
  if (context)
    layoutForContext(this, context, sizes);
  // Set up once more for the direction alone, which depends on the loaded style as well as on the
  // block.
  const bool vertical = setupLayout(this).block.verticalLayout != 0;
  double boxHeight = 0.0, boxWidth = 0.0, measured = 0.0;
  if (vertical)
  {
    boxWidth = std::fabs(sizes.definedHeight) > kTol ? sizes.definedHeight : sizes.actualWidth;
    boxHeight = std::fabs(sizes.referenceWidth) > kTol ? sizes.referenceWidth : sizes.actualHeight;
    measured = context ? sizes.actualHeight : measuredHeight();
  }
  else
  {
    boxHeight = sizes.definedHeight;
    if (std::fabs(boxHeight) <= kTol)
      boxHeight = sizes.actualHeight;
    if (std::fabs(boxHeight) <= kTol)
      boxHeight = sizes.textHeight;
    // The layout's column count is the last column's index (0 for one);
    // a text without columns keeps 1 there.
    const int columnType = context ? context->columnType() : m->m_columnType;
    const bool severalColumns = columnType != QeDbMTextColumns::kNone && sizes.lastColumnCount >= 1;
    boxWidth = sizes.referenceWidth;
    if (std::fabs(boxWidth) <= kTol || severalColumns)
      boxWidth = sizes.actualWidth;
  }
  // Offset of the attachment point from the left edge of the box: nothing, half or all of its
  // width.
  auto columnOffset = [&](int a) {
    const int mode = qedbMTextHorizontalMode(a);
    return mode == 0 ? 0.0 : (mode == 1 ? boxWidth / 2.0 : boxWidth);
  };
  // Offset of the attachment point down from the top edge; mode 3 is the top, 2 the middle and 1
  // the bottom.
  auto rowOffset = [&](int a) {
    const int mode = qedbMTextVerticalMode(a);
    const double height = vertical ? measured : boxHeight;
    return mode == 3 ? 0.0 : (mode == 2 ? height / 2.0 : height);
  };
  // The two differences say how far the attachment point moves while the text stays in place. From
  // top left to middle centre in a box 10 wide and 4 high, l is 5 and v is 0 - 2 = -2.
  const double l = columnOffset(attachment) - columnOffset(current);
  const double v = rowOffset(current) - rowOffset(attachment);
  const double r = rotation();
  QeGePoint3d location = context ? context->location() : m->location;
  // Turns the move by the text's rotation; z is not touched. At 90 degrees the move (5, -2)
  // becomes (2, 5).
  location.x += std::cos(r) * l - std::sin(r) * v;
  location.y += std::cos(r) * v + std::sin(r) * l;
  if (context)
  {
    context->setLocation(location);
    context->setAttachment(attachment);
  }
  else
  {
    m->location = location;
    m->attachment = static_cast<std::uint8_t>(attachment);
    changed(m);
  }
  return 0;
}

void QeDbMText::applyDatabaseDefaults(QeDbDatabase* db)
{
  // The given database goes first, then the text's own. With neither there are no defaults to
  // read, and the call throws before anything is changed.
  if (!db)
    db = database();
  if (!db)
    throw QeError(eQeNoDatabase);
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  m->m_textStyle = db->getTEXTSTYLE();
  if (!m->database())
    m->setDatabase(db);
  changed(m);
  double size = db->getTEXTSIZE();
  // A text size of zero or less would give invisible text, so 2.5 is used for metric drawings and
  // 0.2 for the others.
  if (!(size > 0.0))
    size = db->getMEASUREMENT() == 1 ? 2.5 : 0.2;
  setTextHeight(size);
}

void QeDbMText::subSetDatabaseDefaults(QeDbDatabase* db, bool)
{
  applyDatabaseDefaults(db);
}

void QeDbMText::onClose()
{
  QeDbEntity::onClose();
  QeDbDatabase* db = database();
  // During loading the style and contents read from the file must stay, so nothing is filled in or
  // replaced.
  if (db && db->isBeingLoaded())
    return;
  // A text made without a style takes the drawing's current one.
  QeDbMTextImpl* text = mtextImpl();
  const QeDbStub* stub = text->stub();
  // Just a new, live text gets a style: one that is being undone, erased or loaded keeps its empty
  // style id.
  if (db && isWriteEnabled() && isNewObject() && !text->isFlagSet(QeDbObjectFlags::kBeingUndone) && !isErased() &&
      text->m_textStyle.isNull() && !(stub && stub->hasFlag(QeDbStubFlags::kBeingLoaded)))
  {
    text->m_textStyle = db->getTEXTSTYLE();
    changed(text);
  }
  if (isWriteEnabled() && isGraphicsModified())
  {
    QeDbMTextImpl* m = mtextImpl();
    // Dropped as soon as the graphics changed, since it was made for the earlier contents.
    m->m_alternativeContents = QeString();
    // A text showing a field keeps the field's value text as its contents.
    if (hasFields())
    {
      QeDbObjectPtr object = getField(QeString(u"TEXT"));
      // Taken without the wrap flag, so the stored contents are the bare value. applyFieldText
      // asks for the wrapped form when a layout needs the field texts marked.
      if (auto* field = dynamic_cast<QeDbField*>(object.get()))
        m->contents = field->getFieldCode(FieldCodeFlags::kFcValueText);
    }
    changed(m);
  }
}

// ---------------------------------------------------------------------------
// Layout results

double QeDbMText::measuredHeight() const
{
  checkOpenForRead();
  return readSizes(this, [](const QeMTextRendererData&, const QeMTextLayoutCache& sizes) { return sizes.actualHeight; });
}

double QeDbMText::measuredWidth() const
{
  checkOpenForRead();
  return readSizes(this, [](const QeMTextRendererData&, const QeMTextLayoutCache& sizes) { return sizes.actualWidth; });
}

// This and lastLineDescent() read the entity's own layout at every scale, while measuredHeight()
// and measuredWidth() follow the current scale.
double QeDbMText::firstLineAscent() const
{
  checkOpenForRead();
  return ensureLayout(this).ascent;
}

double QeDbMText::lastLineDescent() const
{
  checkOpenForRead();
  return ensureLayout(this).descent;
}

void QeDbMText::boundingCorners(QeGePoint3dArray& corners) const
{
  checkOpenForRead();
  QeGePoint3d c[4];
  readSizes(this, [&](const QeMTextRendererData& frame, const QeMTextLayoutCache& sizes) {
    textBox(frame, sizes, c);
    return 0;
  });
  // Top left, top right, bottom left, bottom right, in the plane of the text; a caller that draws
  // the outline has to swap the last two.
  corners.setLogicalLength(4);
  for (int i = 0; i < 4; ++i)
    corners[i] = c[i];
}

MTextFragmentArray QeDbMText::fragments() const
{
  checkOpenForRead();
  // Returned as a copy, which stays usable after the text is changed and its cache emptied.
  return ensureLayout(this).fragments;
}

int QeDbMText::geomExtentsImpl(QeGeExtents3d& extents) const
{
  checkOpenForRead();
  QeGePoint3d c[4];
  readSizes(this, [&](const QeMTextRendererData& frame, const QeMTextLayoutCache& sizes) {
    textBox(frame, sizes, c);
    return 0;
  });
  extents = QeGeExtents3d();
  // Starts at the first corner, so that the result holds just the four corners. For turned text it
  // is the upright box round them, and the margin of a background fill is not part of it.
  extents.set(c[0], c[0]);
  for (const QeGePoint3d& p : c)
    extents.addPoint(p);
  return 0;
}

bool QeDbMText::drawWorldImpl(QeGiWorldDraw* worldDraw) const
{
  if (!worldDraw || worldDraw->regenAbort())
    return true;
  // False hands the text on to drawViewportImpl, as an annotative text may have another height in
  // each viewport. From kQeGiForExtents on it is drawn here, at the entity's own size.
  if (worldDraw->regenType() < kQeGiForExtents && isAnnotative())
    return false;
  const QeMTextLayoutCache& cache = ensureLayout(this);
  // An exploded text leaves its fill out. The fill has to come before the fragments, which it
  // would otherwise cover.
  if (worldDraw->regenType() != kQeGiForExplode && (mtextImpl()->m_backgroundFlags & 1) != 0)
    drawBackground(mtextImpl(), *mtextImpl(), columnSettingsOf(mtextImpl()), worldDraw, worldDraw->geometry(), cache);
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(*mtextImpl(), xAxis, yAxis, normal);
  if (!xAxis.isZeroLength())
    xAxis.normalize();
  qedbMTextDrawFragments(worldDraw, worldDraw->geometry(), cache.fragments, normal, xAxis,
                         qedbMTextShowsFieldBoxes(worldDraw, database()));
  return true;
}

void QeDbMText::drawViewportImpl(QeGiViewportDraw* viewportDraw) const
{
  checkOpenForRead();
  if (!viewportDraw || viewportDraw->regenAbort())
    return;
  // Drawn at the annotation scale of the viewport drawn into (the current
  // one outside a layout viewport); not at all where it has no data for it.
  const QeDbMTextImpl* m = mtextImpl();
  bool shown = true;
  const QeSmartPtr<QeDbObjectContextData> data = qedbContextDataForViewportDraw(this, viewportDraw, shown);
  if (!shown)
    return;
  const auto* context = dynamic_cast<const QeDbMTextObjectContextData*>(data.get());
  // Laid out afresh for each viewport and not stored, since scale and facing belong to the
  // viewport and would spoil the entity's cache for the next one.
  LayoutSetup s = setupLayout(this);
  s.block.textHeight = qedbMTextHeightAt(this, context);
  s.style.textHeight = s.block.textHeight;
  if (context)
    applyContext(s, context);
  // Text that faces the screen.
  struct ViewObject : QeMTextViewObject
  {
    // The block keeps a plain pointer to this local object, so it must live until the block has
    // been used for the last time below.
    const QeGiViewport* viewport = nullptr;
    QeGeMatrix3d viewTransform() const override { return viewport->getEyeToModelTransform(); }
  } view;
  const QeResBufPtr facing = xdataFor(QeString(u"AcadAnnoPO"));
  const QeResBufPtr first = facing ? facing->next() : QeResBufPtr();
  // The first item is passed over and the second decides: a 16-bit integer, group 1070, with the
  // value 1. Without this data the text keeps its own axes.
  if (first && first->restype() == 1070 && first->getInt16() == 1)
  {
    view.viewport = &viewportDraw->viewport();
    s.block.viewObject = &view;
  }
  applyFieldText(this, s.block);
  QeMTextMeasure measure(database());
  QeMTextLayoutCache laid;
  try
  {
    layoutAny(measure, s.block, s.style, s.options, laid.fragments);
    if (s.block.fieldText)
      computeFieldBoxes(measure, s.block, laid.fragments);
  }
  catch (const QeError&)
  {
    // Contents that are refused draw nothing here, not even the background fill.
    return;
  }
  // Just the values that drawBackground and textBox read; ascent and descent are not needed for
  // drawing.
  laid.vertical = s.block.verticalLayout != 0;
  laid.actualWidth = s.block.actualWidth;
  laid.actualHeight = s.block.actualHeight;
  laid.columnCount = s.block.lastColumnCount;
  drawBackground(m, s.block, s.options.columns, viewportDraw, viewportDraw->geometry(), laid);
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(s.block, xAxis, yAxis, normal);
  if (!xAxis.isZeroLength())
    xAxis.normalize();
  qedbMTextDrawFragments(viewportDraw, viewportDraw->geometry(), laid.fragments, normal, xAxis,
                         qedbMTextShowsFieldBoxes(viewportDraw, database()));
}

void QeDbMText::forEachFragment(QeDbMTextFragmentCallback callback, void* userData) const
{
  checkOpenForRead();
  if (!callback)
    return;
  // The loop below walks the cache itself, so a callback must not change the text: changed() would
  // empty the list under it.
  const QeMTextLayoutCache& cache = ensureLayout(this);
  if (cache.fragments.empty())
    return;
  // Gives the text style's own fonts to compare with. It does not touch the cache, so the
  // reference above stays good.
  const LayoutSetup s = setupLayout(this);
  const QeMTextFont* previousFont = s.style.font.get();
  const QeMTextFont* previousBig = s.style.bigFont.get();
  for (const MTextFragment& f : cache.fragments)
  {
    QeDbMTextFragmentInfo info;
    info.location = f.location;
    info.text = f.tab ? QeString(u"\t") : f.text;
    info.color = f.color;
    // True for a line with a drawn position as well as for one that is just marked in the
    // fragment. The end points below are filled in either way and mean something when the line is
    // present.
    info.underlined = f.underlinePresent || f.underlined;
    info.overlined = f.overlinePresent || f.overlined;
    info.struckThrough = f.strikePresent;
    info.underline[0] = f.underlineFrom, info.underline[1] = f.underlineTo;
    info.overline[0] = f.overlineFrom, info.overline[1] = f.overlineTo;
    info.strikeThrough[0] = f.strikeFrom, info.strikeThrough[1] = f.strikeTo;
    const QeMTextStyleState& st = f.style;
    info.textSize = st.textHeight;
    info.widthFactor = st.widthFactor;
    info.obliquingAngle = st.obliquingAngle;
    info.tracking = st.trackingFactor;
    info.vertical = st.flag(QeMTextStyleState::kVertical) || cache.vertical;
    // The loaded font decides; the style flag is asked when no font was loaded.
    info.shapeFont = st.font ? st.font->isShapeFont() : st.flag(QeMTextStyleState::kShapeFont);
    if (info.shapeFont)
    {
      // A fragment without a font file of its own reports the text style's. The other branch
      // prefers the typeface and falls back to the file name.
      info.fontName = st.fontFileName.isEmpty() ? s.style.fontFileName : st.fontFileName;
      info.bigFontName = st.bigFontFileName;
    }
    else
    {
      info.fontName = st.typeface.isEmpty() ? st.fontFileName : st.typeface;
      info.bold = (st.fontDescriptor & QeMTextStyleState::kBoldBit) != 0;
      info.italic = (st.fontDescriptor & QeMTextStyleState::kItalicBit) != 0;
      // The character set is the second byte of the descriptor: 0x8600 gives 0x86, which is 134.
      info.charSet = static_cast<int>((st.fontDescriptor >> 8) & 0xFF);
    }
    info.lineBreak = f.lineBreak;
    info.paragraphBreak = f.paragraphBreak;
    // 0 means the same fonts as the fragment before, 1 a return to the text style's fonts, 2 a
    // change to others. With style font A, the fragments A, B, B, A give 0, 2, 0, 1.
    if (st.font.get() == previousFont && st.bigFont.get() == previousBig)
      info.changeKind = 0;
    else if (st.font == s.style.font && st.bigFont == s.style.bigFont)
      info.changeKind = 1;
    else
      info.changeKind = 2;
    previousFont = st.font.get();
    previousBig = st.bigFont.get();
    // A callback that returns 0 ends the walk, and the remaining fragments are not reported.
    if (callback(info, userData) == 0)
      break;
  }
}

int QeDbMText::explodeImpl(std::vector<QeDbEntityPtr>& entities) const
{
  checkOpenForRead();
  std::unique_ptr<QeGiDrawObjectForExplode> receiver = qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kMText);
  // Has to be set before explode() runs, since the receiver is made without knowing which text it
  // will serve.
  receiver->setTextStyleId(mtextImpl()->textStyleId());
  return receiver->explode(this, entities);
}

// Takes the same steps as explodeImpl(); the kind of receiver asked for is what makes the
// resulting entities differ.
int QeDbMText::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const
{
  checkOpenForRead();
  std::unique_ptr<QeGiDrawObjectForExplode> receiver =
      qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kMTextGeometry);
  receiver->setTextStyleId(mtextImpl()->textStyleId());
  return receiver->explode(this, entities);
}
