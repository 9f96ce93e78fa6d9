// Multiline text: the column and attachment setters, database defaults, the
// close hook, and the frame the text occupies (extents and drawing). The
// frame's size comes from the size the file recorded; where there is none
// it is estimated from the text height and the characters of each line, as
// no font metrics are at hand here.

#include "database/core/QeDbDatabase.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeDbMTextContext.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextFormat.h"
#include "database/text/QeMTextHelpers.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiWorldDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kTol = 1e-10;
// Baseline-to-baseline distance of single-spaced lines, in text heights.
constexpr double kLinePitch = 5.0 / 3.0;

QeDbMTextContextFinder g_finder;

void changed(QeDbMTextImpl* impl)
{
  impl->m_fragmentCache.clear();
}

void checkColumnCount(int count)
{
  if (count < 1 || count > 100)
    throw QeError(eQeInvalidInput);
}

// The plain lines of the contents (format codes resolved, stacks as "a/b").
std::vector<QeString> plainLines(const QeString& contents)
{
  QeMTextPlainOptions options;
  options.lineSeparator = QeString(u"\n");
  options.fieldsEnabled = false;
  const QeString plain = mtextPlainText(contents, options);
  std::vector<QeString> lines;
  const std::u16string_view view = plain.view();
  size_t start = 0;
  for (;;)
  {
    const size_t end = view.find(u'\n', start);
    const std::u16string_view piece = view.substr(start, end == std::u16string_view::npos ? view.size() - start : end - start);
    lines.emplace_back(piece);
    if (end == std::u16string_view::npos)
      break;
    start = end + 1;
  }
  return lines;
}

struct Frame
{
  double width = 0.0;
  double height = 0.0;
  double textHeight = 0.0;
  std::vector<QeString> lines;
};

// Width: the recorded width, else the reference width, else one text height
// per character of the longest line. Height: the recorded height, else the
// lines at the line spacing, at least the defined height.
Frame frameOf(const QeDbMTextImpl* m)
{
  Frame f;
  f.textHeight = m->textHeight > kTol ? m->textHeight : 0.0;
  f.lines = plainLines(m->contents);
  size_t longest = 0;
  for (const QeString& line : f.lines)
    longest = std::max(longest, static_cast<size_t>(line.length()));
  if (m->actualWidth > kTol)
    f.width = m->actualWidth;
  else if (m->referenceWidth > kTol)
    f.width = m->referenceWidth;
  else
    f.width = static_cast<double>(longest) * f.textHeight;
  if (m->actualHeight > kTol)
    f.height = m->actualHeight;
  else
  {
    const double spacing = m->lineSpacingFactor > 0.0 ? m->lineSpacingFactor : 1.0;
    const double lines = static_cast<double>(f.lines.size());
    f.height = f.textHeight + (lines - 1.0) * f.textHeight * kLinePitch * spacing;
    f.height = std::max(f.height, m->definedHeight);
  }
  return f;
}

// The corners of the frame in world coordinates: top-left, top-right,
// bottom-left, bottom-right.
void frameCorners(const QeMTextRendererData& data, double width, double height, QeGePoint3d corners[4])
{
  QeGePoint3dArray local;
  local.setLogicalLength(4);
  cornerBox(width, height, QeGePoint3d(0.0, 0.0, 0.0), data.attachment, local);
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(data, xAxis, yAxis, normal);
  if (!xAxis.isZeroLength())
    xAxis.normalize();
  for (int i = 0; i < 4; ++i)
    corners[i] = data.location + xAxis * local[i].x + yAxis * local[i].y;
}
} // namespace

void qedbMTextUpdateLayout(QeDbMTextImpl* impl)
{
  if (!impl || (impl->actualWidth > kTol && impl->actualHeight > kTol))
    return;
  const Frame frame = frameOf(impl);
  if (!(impl->actualWidth > kTol))
    impl->actualWidth = frame.width;
  if (!(impl->actualHeight > kTol))
    impl->actualHeight = frame.height;
}

void qedbSetMTextContextFinder(const QeDbMTextContextFinder& finder)
{
  g_finder = finder;
}

const QeDbMTextContextFinder& qedbMTextContextFinder()
{
  return g_finder;
}

QeDbMTextObjectContextData* qedbMTextCurrentContext(const QeDbMText* text)
{
  return g_finder.current && text ? g_finder.current(text) : nullptr;
}

QeDbMTextObjectContextData* qedbMTextScaledContext(const QeDbMText* text)
{
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(text);
  return context && !context->isDefault() ? context : nullptr;
}

// ---------------------------------------------------------------------------
// Setters

void QeDbMText::setHorizontalMode(int mode)
{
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
  if (!(height >= 0.0))
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  if (m->m_columnType != QeDbMTextColumns::kDynamic || m->m_columnAutoHeight)
    throw QeError(eQeNotApplicable);
  const std::int16_t column = static_cast<std::int16_t>(index);
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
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
  setColumnCount(count);
}

int QeDbMText::setAttachmentMovingLocation(int attachment)
{
  if (attachment < 1 || attachment > 9)
    return eQeInvalidInput;
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  QeDbMTextObjectContextData* context = qedbMTextScaledContext(this);
  const int current = context ? context->attachment() : m->attachment;
  if (attachment == current)
    return 0;
  // The box: the defined, else the measured, else the text height; the
  // reference width, else the measured width.
  double boxHeight = m->definedHeight;
  if (std::fabs(boxHeight) <= kTol)
    boxHeight = m->actualHeight;
  if (std::fabs(boxHeight) <= kTol)
    boxHeight = m->textHeight;
  double boxWidth = context ? context->width() : m->referenceWidth;
  if (std::fabs(boxWidth) <= kTol || m->lastColumnCount > 1)
    boxWidth = m->actualWidth;
  auto columnOffset = [&](int a) {
    const int mode = qedbMTextHorizontalMode(a);
    return mode == 0 ? 0.0 : (mode == 1 ? boxWidth / 2.0 : boxWidth);
  };
  auto rowOffset = [&](int a) {
    const int mode = qedbMTextVerticalMode(a);
    return mode == 3 ? 0.0 : (mode == 2 ? boxHeight / 2.0 : boxHeight);
  };
  const double l = columnOffset(attachment) - columnOffset(current);
  const double v = rowOffset(current) - rowOffset(attachment);
  const double r = rotation();
  QeGePoint3d location = context ? context->location() : m->location;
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
  if (!db)
    db = database();
  if (!db)
    throw QeError(eQeNoDatabase);
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  m->m_textStyle = db->getTEXTSTYLE();
  changed(m);
  double size = db->getTEXTSIZE();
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
  if (db && db->isBeingLoaded())
    return;
  if (isWriteEnabled() && isGraphicsModified())
  {
    mtextImpl()->m_alternativeContents = QeString();
    changed(mtextImpl());
  }
}

// ---------------------------------------------------------------------------
// The frame

int QeDbMText::geomExtentsImpl(QeGeExtents3d& extents) const
{
  checkOpenForRead();
  QeMTextRendererData data = *mtextImpl();
  data.location = location();
  data.direction = direction();
  data.attachment = static_cast<std::uint8_t>(attachment());
  const Frame frame = frameOf(mtextImpl());
  QeGePoint3d corners[4];
  frameCorners(data, frame.width, frame.height, corners);
  extents = QeGeExtents3d();
  extents.set(corners[0], corners[0]);
  for (const QeGePoint3d& p : corners)
    extents.addPoint(p);
  return 0;
}

bool QeDbMText::drawWorldImpl(QeGiWorldDraw* worldDraw) const
{
  if (!worldDraw || worldDraw->regenAbort())
    return true;
  const QeDbMTextImpl* m = mtextImpl();
  QeMTextRendererData data = *m;
  data.location = location();
  data.direction = direction();
  data.attachment = static_cast<std::uint8_t>(attachment());
  const Frame frame = frameOf(m);
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(data, xAxis, yAxis, normal);
  if (!xAxis.isZeroLength())
    xAxis.normalize();
  QeGiWorldGeometry& geometry = worldDraw->geometry();

  if ((m->m_backgroundFlags & 1) != 0 && worldDraw->regenType() != kQeGiForExtents)
  {
    // The fill box grows by (scale - 1) text heights around the frame.
    const double margin = m->m_backgroundScale > 1.0 ? (m->m_backgroundScale - 1.0) * frame.textHeight / 2.0 : 0.0;
    QeGePoint3d c[4];
    frameCorners(data, frame.width, frame.height, c);
    const QeGeVector3d dx = xAxis * margin;
    const QeGeVector3d dy = yAxis * margin;
    QeGePoint3d fill[4] = {c[0] - dx + dy, c[1] + dx + dy, c[3] + dx - dy, c[2] - dx - dy};
    QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
    traits.setFillType(1);
    if ((m->m_backgroundFlags & 2) == 0)
      traits.setTrueColor(m->m_backgroundColor.entityColor());
    geometry.polygon(4, fill);
    traits.setFillType(2);
  }

  QeGePoint3d corners[4];
  frameCorners(data, frame.width, frame.height, corners);
  const double spacing = m->lineSpacingFactor > 0.0 ? m->lineSpacingFactor : 1.0;
  const int mode = qedbMTextHorizontalMode(data.attachment);
  QeGiContext* context = worldDraw->context();
  for (size_t i = 0; i < frame.lines.size(); ++i)
  {
    const QeString& line = frame.lines[i];
    if (line.isEmpty())
      continue;
    double lineWidth = static_cast<double>(line.length()) * frame.textHeight;
    if (context)
    {
      QeGiTextStyle style;
      style.textSize = frame.textHeight;
      QeGePoint3d low, high;
      context->textExtents(style, line.c_str(), static_cast<int>(line.length()), 0, low, high);
      lineWidth = high.x - low.x;
    }
    const double shift = mode == 0 ? 0.0 : (mode == 1 ? (frame.width - lineWidth) / 2.0 : frame.width - lineWidth);
    const double drop = frame.textHeight + static_cast<double>(i) * frame.textHeight * kLinePitch * spacing;
    const QeGePoint3d position = corners[0] + xAxis * shift - yAxis * drop;
    geometry.text(position, normal, xAxis, frame.textHeight, 1.0, 0.0, line);
  }
  return true;
}
