#include "database/text/QeMTextHelpers.h"

#include "database/text/QeDbMTextData.h"
#include "database/text/QeMTextFormat.h"
#include "kernel/QeError.h"
#include "kernel/QeFormatDouble.h"

#include <cmath>

namespace
{
int hexDigit(char16_t c)
{
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

void appendNumber(QeString& out, double value)
{
  out += trimNumberText(QeString::fromUtf8(FormatDoubleText(value, 'f', 6)));
}
} // namespace

QeString trimNumberText(const QeString& number)
{
  if (number.find(u'.') < 0)
    return number;
  QeString out(number);
  out.trimRight(u'0');
  if (!out.isEmpty() && out[out.length() - 1] == u'.')
    out = out.left(out.length() - 1);
  out += u',';
  return out;
}

QeString formatParagraphCode(const ParagraphProps& props, bool basic)
{
  constexpr double kTol = 1e-10;
  // The unit is the initial text height; a zero interval would make every
  // number infinite, so lengths are then written as they are.
  double unit = props.defaultTabInterval / 4.0;
  if (!std::isfinite(unit) || std::fabs(unit) < kTol)
    unit = 1.0;
  QeString out(basic ? u"\\p" : u"\\px");
  auto length = [&](char16_t letter, double value) {
    if (std::fabs(value) > kTol)
    {
      out += letter;
      appendNumber(out, value / unit);
    }
  };
  length(u'i', props.firstLineIndent);
  length(u'l', props.leftIndent);
  length(u'r', props.rightIndent);
  if (props.spacingSet)
  {
    length(u'b', props.spaceBefore);
    length(u'a', props.spaceAfter);
  }
  if (props.lineSpacingSet)
  {
    out += u's';
    static const char16_t kStyles[] = u"*eam";
    if (props.lineSpacingStyle >= 0 && props.lineSpacingStyle <= 3)
      out += kStyles[props.lineSpacingStyle];
    appendNumber(out, props.lineSpacing);
  }
  if (props.alignmentSet)
  {
    out += u'q';
    static const char16_t kAlignments[] = u"*lcrjd";
    if (props.alignment >= 0 && props.alignment <= 5)
      out += kAlignments[props.alignment];
    out += u',';
  }
  if (!props.tabStops.isEmpty())
  {
    out += u't';
    for (double stop : props.tabStops)
      appendNumber(out, stop / unit);
  }
  if (out.length() < 4)
    return QeString();
  if (out[out.length() - 1] == u',')
    out.setCharAt(out.length() - 1, u';');
  else
    out += u';';
  return out;
}

QeString paragraphCodeString() { return QeString(u"\\p"); }
QeString paragraphBreakString() { return QeString(u"\\P"); }

int attachmentWithHorizontalMode(int attachment, int mode)
{
  if (mode < 0 || mode > 2)
    QeThrowError(eQeNotApplicable);
  int rowStart = (attachment >= 4 && attachment <= 6) ? 4 : (attachment >= 7 && attachment <= 9) ? 7 : 1;
  return rowStart + mode;
}

int attachmentWithVerticalMode(int attachment, int mode)
{
  if (mode < 1 || mode > 3)
    QeThrowError(eQeNotApplicable);
  int column = 0;
  if (attachment == 2 || attachment == 5 || attachment == 8)
    column = 1;
  else if (attachment == 3 || attachment == 6 || attachment == 9)
    column = 2;
  int rowStart = mode == 1 ? 7 : mode == 2 ? 4 : 1;
  return rowStart + column;
}

void cornerBox(double width, double height, const QeGePoint3d& location, int attachment, QeGePoint3dArray& points)
{
  if (points.length() < 4)
    QeThrowError(eQeInvalidIndex);
  if (attachment < 2 || attachment > 9)
    attachment = 1;
  int column = (attachment - 1) % 3; // 0 left, 1 centre, 2 right
  int row = (attachment - 1) / 3;    // 0 top, 1 middle, 2 bottom
  double left = location.x - width * 0.5 * column;
  double top = location.y + height * 0.5 * row;
  double right = left + width;
  double bottom = top - height;
  points[0] = QeGePoint3d(left, top, location.z);
  points[1] = QeGePoint3d(right, top, location.z);
  points[2] = QeGePoint3d(left, bottom, location.z);
  points[3] = QeGePoint3d(right, bottom, location.z);
}

bool isUnicodeEscape(const char16_t* text)
{
  uint16_t value = 0;
  return parseUnicodeEscape(text, value);
}

bool isUnicodeEscape(const char16_t* text, int available)
{
  uint16_t value = 0;
  return parseUnicodeEscape(text, available, value);
}

bool parseUnicodeEscape(const char16_t* text, uint16_t& value)
{
  // Each test fails on the NUL, so nothing past it is read.
  if (!text || text[0] != u'\\' || (text[1] != u'U' && text[1] != u'u') || text[2] != u'+')
    return false;
  int v = 0;
  for (int i = 3; i < 7; ++i)
  {
    int d = hexDigit(text[i]);
    if (d < 0)
      return false;
    v = v * 16 + d;
  }
  value = static_cast<uint16_t>(v);
  return true;
}

bool parseUnicodeEscape(const char16_t* text, int available, uint16_t& value)
{
  if (!text || available < 7)
    return false;
  return parseUnicodeEscape(text, value);
}

void setHorizontalMode(QeMTextRendererData& data, int mode)
{
  data.attachment = static_cast<std::uint8_t>(attachmentWithHorizontalMode(data.attachment, mode));
}

void setVerticalMode(QeMTextRendererData& data, int mode)
{
  data.attachment = static_cast<std::uint8_t>(attachmentWithVerticalMode(data.attachment, mode));
}

void textAxes(const QeMTextRendererData& data, QeGeVector3d& xAxis, QeGeVector3d& yAxis, QeGeVector3d& normal)
{
  if (data.viewObject)
  {
    const QeGeMatrix3d transform = data.viewObject->viewTransform();
    normal = QeGeVector3d(0.0, 0.0, 1.0);
    normal.transformBy(transform);
    xAxis = QeGeVector3d(1.0, 0.0, 0.0);
    xAxis.transformBy(transform);
  }
  else
  {
    xAxis = data.direction;
    normal = data.normal;
  }
  yAxis = normal.crossProduct(xAxis);
  if (!yAxis.isZeroLength())
    yAxis.normalize();
}

void cornerBox(double width, double height, const QeMTextRendererData& data, QeGePoint3dArray& points)
{
  cornerBox(width, height, data.location, data.attachment, points);
}
