/*
 * Keeps a text that follows a circular arc, places its characters, draws them and files the entity
 * in DWG and DXF. A drawing style and the font's underline position feed the layout, which is
 * computed in the arc's own plane, kept in the impl and reused by drawing and by characters()
 * while m_laidOut is set; code that edits the entity therefore calls changed() afterwards. A
 * linked arc reports its edits through a persistent reactor, and its geometry is copied over. One
 * field table serves both formats, with hooks for values whose filed form differs.
 */
#include "database/text/QeDbArcAlignedText.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"
#include "fonts/QeGiDefaultContext.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Lengths, heights and radii up to this count as zero.
constexpr double kTol = 1e-10;
constexpr double kTwoPi = 6.28318530717958647692;

using Character = QeDbArcAlignedTextImpl::Character;

QeRxObjectPtr makeArcAlignedText()
{
  return QeRxObjectPtr(QeObjectWithImpl<QeDbArcAlignedText, QeDbArcAlignedTextImpl>::createInstance());
}

// The cast is unchecked: o must be an arc-aligned text.
QeDbArcAlignedTextImpl* at(const QeDbObject* o)
{
  return static_cast<QeDbArcAlignedTextImpl*>(o->impl());
}

// A file's angle or length may be anything: asin of a ratio past 1 would
// give no number at all.
double safeAsin(double v)
{
  return std::asin(std::clamp(v, -1.0, 1.0));
}

// Turns the vector counter-clockwise about the z axis and leaves its z alone: (1, 0, 0) by a
// quarter turn gives (0, 1, 0).
QeGeVector3d turned(const QeGeVector3d& v, double angle)
{
  const double c = std::cos(angle), s = std::sin(angle);
  return QeGeVector3d(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// The code units of each character (a surrogate pair stays whole).
std::vector<QeString> charactersOf(const QeString& text)
{
  std::vector<QeString> out;
  const std::u16string_view v = text.view();
  for (size_t i = 0; i < v.size();)
  {
    size_t n = 1;
    // A high surrogate without its low one, or a low one by itself, stands as a character of its
    // own.
    if (v[i] >= 0xD800 && v[i] <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF)
      n = 2;
    out.emplace_back(v.substr(i, n));
    i += n;
  }
  return out;
}

// The drawing style: the entity's own font description over its style
// record, which fills what the entity leaves empty.
QeGiTextStyle drawingStyle(QeDbArcAlignedTextImpl* a, double& height)
{
  QeGiTextStyle record;
  const QeDbObjectId styleId = a->textStyleId();
  const bool hasRecord = !styleId.isNull() && qedbTextStyleFromId(styleId, record);
  height = a->m_height;
  // A height of zero stands for the one in the style record. The result goes back through the
  // reference because the layout needs the same value as the style.
  if (std::fabs(height) <= kTol && hasRecord)
    height = record.textSize;
  QeGiTextStyle g;
  g.textSize = height;
  g.setXScale(a->m_widthFactor);
  g.obliquingAngle = a->m_oblique;
  g.setTrackingPercent(0.0);
  g.codePage = record.codePage;
  g.styleName = hasRecord ? qedbMTextStyleName(styleId) : QeString();
  g.bigFontFileName = a->m_bigFontName;
  // Font type 1 means a shape font, named by file; another type with a font name is given by
  // typeface. With no name of its own the entity takes the record's font.
  if (a->m_fontType == 1)
  {
    g.fileName = a->m_fontName.isEmpty() ? record.fileName : a->m_fontName;
    g.setStyleFlag(QeGiTextStyle::kShapeFile, true);
  }
  else if (!a->m_fontName.isEmpty())
  {
    g.typeface = a->m_fontName;
    // The character set goes into bits 8 to 15 and pitch and family into the low byte: 134 and 2
    // give 0x8602. Bold and italic are single bits above them.
    g.packedDescription = (std::uint32_t(a->m_charSet & 0xFF) << 8) | std::uint32_t(a->m_pitchAndFamily & 0xFF);
    if (a->m_bold)
      g.packedDescription |= 0x2000000u;
    if (a->m_italic)
      g.packedDescription |= 0x1000000u;
  }
  else if (!record.typeface.isEmpty())
  {
    // The record's description is taken whole here, so the entity's bold and italic count only
    // beside its own font name.
    g.typeface = record.typeface;
    g.packedDescription = record.packedDescription;
  }
  else
    g.fileName = record.fileName;
  return g;
}

// What the layout must know of the font: whether it is SHX, which decides how far an underline
// runs, and where the underline lies relative to the baseline.
struct FontFacts
{
  bool shape = true;
  double underline = 0.0;
};

FontFacts fontFacts(const QeGiTextStyle& style, QeDbDatabase* db, double h)
{
  FontFacts out;
  // Holds when no font is found: a fifth of the height below the baseline, so -1 for a height of
  // 5.
  out.underline = -0.2 * h;
  const QeGiDefaultContext context(db);
  const QeStyleFonts fonts = context.styleFonts(style);
  if (fonts.font)
  {
    out.shape = fonts.font->isShxFont();
    out.underline = fonts.font->underlinePosition(h);
  }
  return out;
}

// The characters placed along the arc, in the arc's plane with its centre
// at the origin. Empty for an empty text or a baseline on the centre.
void layOut(QeDbArcAlignedTextImpl* a, const QeGiContext& context, const QeGiTextStyle& style, double h,
            const FontFacts& font)
{
  a->m_layout.clear();
  // Set before the early returns below, so that an empty result counts as laid out and is not
  // computed again at each draw.
  a->m_laidOut = true;
  // Reversal goes by whole characters, since reversing code units would swap the halves of a
  // surrogate pair.
  const QeString text = a->m_reversed ? [&] {
    std::vector<QeString> chars = charactersOf(a->m_text);
    QeString r;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
      r += *it;
    return r;
  }()
                                      : a->m_text;
  const std::vector<QeString> chars = charactersOf(text);
  if (chars.empty())
    return;
  const bool fit = a->m_alignment == QeDbArcAlignedTextImpl::kFit;
  // Fitted text takes its gaps from the length of the arc, so the character spacing plays no part
  // in it.
  const double s = fit ? 0.0 : a->m_charSpacing;
  const double a0 = a->m_startAngle;
  // The end angle is raised by whole turns until it is not below the start. From 6 to 1 the gap of
  // 5 is under one turn, so the end becomes about 7.283.
  double a1 = a->m_endAngle;
  // A file may hold any angles: a bounded number of turns.
  if (std::isfinite(a0) && std::isfinite(a1) && a1 < a0)
    a1 += std::ceil((a0 - a1) / kTwoPi) * kTwoPi;
  int alignment = a->m_alignment;
  // Counter-clockwise text starts at the low-angle end and the other kind at the high-angle end,
  // so left and right change places.
  const bool ccw = a->m_direction == 2;
  if (ccw && alignment == QeDbArcAlignedTextImpl::kLeft)
    alignment = QeDbArcAlignedTextImpl::kRight;
  else if (ccw && alignment == QeDbArcAlignedTextImpl::kRight)
    alignment = QeDbArcAlignedTextImpl::kLeft;
  // Radius of the baseline. With radius 10, offset 1 and height 2 it is 11 on side 1 and 7 on the
  // other, where the letters need their height between baseline and arc. Counter-clockwise letters
  // have their tops towards the centre, so their baseline lies one height further out, at 13 or 9.
  double R = a->m_side == 1 ? a->m_radius + a->m_offset : a->m_radius - a->m_offset - h;
  if (ccw)
    R += h;
  if (!(R > kTol) || !std::isfinite(R))
    return;

  // Sums the angles of the characters, each taken with one spacing; the surplus spacing is taken
  // off again in the alignment cases.
  double U = 0.0;
  std::vector<Character> placed;
  placed.reserve(chars.size());
  for (const QeString& c : chars)
  {
    Character ch;
    ch.text = c;
    QeGePoint3d mn, mx, end;
    context.textExtents(style, c.c_str(), c.length(), 0, mn, mx, &end);
    ch.width = (c.length() == 1 && c[0] == u' ') ? 0.0 : mx.x - mn.x;
    ch.endX = end.x;
    ch.startX = mn.x;
    // A character is a straight piece touching the baseline circle at its middle, so its ends lie
    // a little outside that circle. Width 6 on radius 4 puts them at distance 5, and the angle it
    // covers is 2 asin(3/5), about 1.287.
    ch.distance = std::sqrt(ch.width * ch.width / 4.0 + R * R);
    ch.angularWidth = 2.0 * safeAsin(ch.width / (2.0 * ch.distance));
    U += 2.0 * safeAsin((ch.width + s) / (2.0 * ch.distance));
    placed.push_back(ch);
  }
  // One spacing as an angle: a text of n characters has only n - 1 gaps between them.
  const double spacingAngle = 2.0 * safeAsin(s / (2.0 * R));
  // P is the low-angle end of the text and Q the high-angle end. Offsets are lengths along the
  // baseline, and dividing by R makes them angles: 2 on radius 10 is 0.2.
  double P = 0.0, Q = 0.0;
  switch (alignment)
  {
  case QeDbArcAlignedTextImpl::kFit:
  {
    const double right = a->m_endAngle < a->m_startAngle ? a->m_rightOffset + a->m_leftOffset : a->m_rightOffset;
    P = a0 + right / R;
    Q = a1 - a->m_leftOffset / R;
    break;
  }
  case QeDbArcAlignedTextImpl::kLeft:
    U -= spacingAngle;
    if (ccw)
      U -= placed.back().angularWidth;
    // The high-angle end is fixed by the left offset, and the other end follows from the length of
    // the text.
    Q = a1 - a->m_leftOffset / R;
    P = Q - U;
    break;
  case QeDbArcAlignedTextImpl::kRight:
    // The mirror case: the right offset fixes the low-angle end and the text extends upwards from
    // there.
    P = a0 + a->m_rightOffset / R;
    Q = P + U - spacingAngle;
    break;
  case QeDbArcAlignedTextImpl::kCenter:
  {
    // The middle of the text falls on the middle of the arc: a text of angle 1 on an arc from 0 to
    // 3 runs from 1 to 2.
    const double V = U - spacingAngle;
    P = a0 + ((a1 - a0) / 2.0 - V / 2.0);
    Q = P + V;
    break;
  }
  // A file may hold an alignment outside the four; both ends then stay 0 and the text starts at
  // angle 0.
  default:
    break;
  }
  // Sign of the walk along the arc: positive angles for counter-clockwise text, negative for the
  // other.
  const double k = ccw ? 1.0 : -1.0;
  // Unit vector from the centre towards the starting corner of the character in hand; the loop
  // turns it on by one step for each character.
  QeGeVector3d current = turned(QeGeVector3d(1.0, 0.0, 0.0), ccw ? P : Q);
  const size_t n = placed.size();
  // Distance between the middles of neighbouring characters in fitted text: a span of 2.1 with a
  // first character of 0.1 and five characters gives 0.5. A single character has no neighbour, and
  // the test also avoids dividing by zero.
  const double t = n < 2 ? 0.0 : (Q - P - placed.front().angularWidth) / double(n - 1);
  const QeGeVector3d zAxis(0.0, 0.0, 1.0);
  for (size_t i = 0; i < n; ++i)
  {
    Character& ch = placed[i];
    // Half the angle of the character. The tangent at its corner, turned by this much, becomes the
    // tangent at its middle, which is the direction the character is drawn in.
    const double z = std::atan(ch.width / 2.0 / R);
    ch.direction = turned(current.crossProduct(zAxis), k * z) * -k;
    ch.position = QeGePoint3d(0.0, 0.0, 0.0) + current * ch.distance;
    if (a->m_underline)
    {
      ch.underlined = true;
      // Points from the baseline to the tops of the letters, so a negative underline position
      // lands below the baseline.
      QeGeVector3d across = ch.direction.crossProduct(QeGeVector3d(0.0, 0.0, -1.0));
      if (!across.isZeroLength())
        across.normalize();
      const QeGePoint3d base = ch.position + across * font.underline;
      // For an SHX font the line runs under the measured width from where the character starts;
      // for others it runs over the advance, so that neighbouring lines meet across the side gaps.
      if (font.shape)
      {
        ch.underlineFrom = base + ch.direction * ch.startX;
        ch.underlineTo = ch.underlineFrom + ch.direction * ch.width;
      }
      else
      {
        ch.underlineFrom = base + ch.direction * std::min(ch.startX, 0.0);
        ch.underlineTo = ch.underlineFrom + ch.direction * ch.endX;
      }
    }
    // Moves from this character's corner to the next one's. Fitted text corrects the even distance
    // between middles by half the difference of the two widths: widths 0.3 and 0.1 with a distance
    // of 0.5 give 0.6. Other text advances by its width plus the spacing.
    double step = 0.0;
    if (fit)
      step = i + 1 < n ? ch.angularWidth / 2.0 - placed[i + 1].angularWidth / 2.0 + t : 0.0;
    else
      step = 2.0 * safeAsin((s + ch.width) / (2.0 * ch.distance));
    current = turned(current, k * step);
  }
  a->m_layout = std::move(placed);
}

// Takes over the geometry of the arc as it is now. setArc calls it on linking and modified() after
// each later edit of the arc, so both leave the same state.
void copyArc(QeDbArcAlignedTextImpl* a, const QeDbArc* arc)
{
  a->m_center = arc->center();
  a->m_radius = arc->radius();
  a->m_startAngle = arc->startAngle();
  a->m_endAngle = arc->endAngle();
  a->m_normal = arc->normal();
  a->changed();
}

// ---- Filing

#define QEAT_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &at(o)->member; })

// Seven significant digits are kept, so a third is filed as 0.3333333 and reads back slightly
// different.
QeString numberText(double v)
{
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.7g", v);
  return QeString::fromUtf8(buffer);
}

// Text that does not begin with a number, or gives an infinite one or NaN, reads as 0; whatever
// follows a number is ignored, so 12abc gives 12.
double numberOf(const QeString& text)
{
  const std::string s = text.toUtf8();
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end != s.c_str() && std::isfinite(v) ? v : 0.0;
}

// The sizes and offsets are texts in DWG data; a width factor that is not
// above zero reads as 1 (`PositiveOrOne`).
template <bool PositiveOrOne>
struct NumberText {
  using Member = double;
  static constexpr const char* kName = "number as text";
  static void dwgIn(double& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    v = numberOf(f->rdString());
    if (PositiveOrOne && !(v > 0.0)) v = 1.0;
  }
  static void dwgOut(const double& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrString(numberText(v));
  }
};

// A DWG load audits through its controller.
QeAuditInfo* auditOf(const QeDbFiler* f)
{
  if (auto* dxf = dynamic_cast<const QeDbDxfFiler*>(f))
    return dxf->auditInfo();
  QeDbFilerController* controller = f->controller();
  return controller ? controller->auditInfo() : nullptr;
}

void setStyleByName(QeDbObject* o, const QeDbFiler* f, const QeString& name)
{
  if (name.isEmpty())
    return;
  // An object still outside a database looks the name up in the filer's.
  qedbMTextSetStyleByName(o, o->database() ? o->database() : f->database(), name, auditOf(f), at(o)->m_textStyle);
}

// The text style, by name in DWG as in DXF (an empty name keeps the style
// there is): written as the text resolves it.
struct TextStyles {
  static constexpr bool kDwgName = true;
  static void byName(QeDbObjectId&, QeDbObject* o, QeDbFiler* f, const QeString& name) { setStyleByName(o, f, name); }
  static QeString nameOf(const QeDbObjectId& id) { return qedbMTextStyleName(id); }
  // Files the resolved style and not the stored one: a null id is first filled with the database's
  // first text style.
  static QeDbObjectId filed(const QeDbObjectId&, const QeDbObject* o) { return at(o)->textStyleId(); }
};

// Indexes from 0 to 257 are accepted; anything else throws, which ends the reading of the entity.
void setColorIndex(QeDbArcAlignedTextImpl* a, std::int32_t index)
{
  if (index < 0 || index > 257)
    throw QeError(eQeInvalidInput);
  a->m_textColor.setPaletteIndex(index);
}

const QeDbFieldHook kColorDwgHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { setColorIndex(at(o), f->rdInt32()); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrInt32(at(o)->m_textColor.paletteIndex()); }};

// The first two slots of a hook are for DWG and the last two for DXF. They are empty here because
// the colour has a separate DWG hook at another place in the table.
const QeDbFieldHook kColorDxfHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { setColorIndex(at(o), f->rdInt32()); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrInt32(90, at(o)->m_textColor.paletteIndex());
    }};

// A big font is a shape font's companion: naming one makes the font SHX.
const QeDbFieldHook kBigFontDxfHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      at(o)->m_bigFontName = f->rdStringValue();
      if (!at(o)->m_bigFontName.isEmpty())
        at(o)->m_fontType = 1;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrString(3, at(o)->m_bigFontName); }};

// DXF normalises the vector as it is read and has the filer's audit at hand. In DWG the normal is
// a plain field, and the normal check step after it does the same without an audit.
const QeDbFieldHook kNormalDxfHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      QeGeVector3d n = f->rdVector3d();
      qedbNormalizeInPlace(n, f->auditInfo(), o);
      at(o)->m_normal = n;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrVector3d(qedxfcode::kNormal, at(o)->m_normal); }};

// Files before 2007 hold the text in 8 bits, in the code page of the big
// font when one is named (the drawing's otherwise, as every other text).
bool narrowFile(const QeDbFiler* f)
{
  // Both conditions count: filers that are not files pass the text on unchanged whatever their
  // version.
  return f->filerType() == QeDbFilerType::kFile && f->dwgVersion() < QeDbVersion::kAC1021;
}

int drawingCodePage(const QeDbObject* o, const QeDbFiler* f)
{
  return qedbMTextCodePage(o->database() ? o->database() : f->database());
}

// Zero means that no big font decides the code page, and both conversions below then leave the
// text as it is.
int bigFontCodePage(const QeDbArcAlignedTextImpl* a)
{
  return a->m_bigFontName.isEmpty() ? 0 : CodePageFromBigFontName(a->m_bigFontName.c_str());
}

QeString textForFiler(const QeDbObject* o, const QeDbFiler* f)
{
  const QeDbArcAlignedTextImpl* a = at(o);
  const int big = bigFontCodePage(a);
  if (a->m_text.isEmpty() || big == 0 || !narrowFile(f))
    return a->m_text;
  // The text is encoded in the big font's code page, but the bytes are labelled with the
  // drawing's. widenText undoes exactly this on reading, so the two must change together.
  const int page = drawingCodePage(o, f);
  std::string bytes;
  mtextConvertToCodePage(a->m_text.view(), big, bytes);
  return QeString(QeAnsiString(bytes.data(), static_cast<int>(bytes.size()), page));
}

// What such a file holds is read in the drawing's code page; the bytes are
// the big font's.
void widenText(QeDbObject* o, const QeDbFiler* f)
{
  QeDbArcAlignedTextImpl* a = at(o);
  if (a->m_text.isEmpty() || bigFontCodePage(a) == 0 || !narrowFile(f))
    return;
  a->m_text = mtextFromAnsiString(a->m_text, a->m_bigFontName, drawingCodePage(o, f));
}

const QeDbFieldHook kTextDwgHook{[](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
                                   at(o)->m_text = f->rdString();
                                   // The text can be widened at once, because the big font name
                                   // comes before it in the DWG order.
                                   widenText(o, f);
                                 },
                                 [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
                                   f->wrString(textForFiler(o, f));
                                 }};

// Group 1 comes before the big font (group 3): the text is widened once the
// whole entity is read.
const QeDbFieldHook kTextDxfHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { at(o)->m_text = f->rdStringValue(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrString(qedxfcode::kText, textForFiler(o, f)); }};

// Runs at the start of a read in either format; there is nothing to do on writing, so that slot is
// empty.
const QeDbFieldHook kChangedHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { at(o)->changed(); }, nullptr,
                                 [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { at(o)->changed(); }};

const QeDbFieldHook kDwgNormalCheckHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
  qedbNormalizeInPlace(at(o)->m_normal, nullptr, o);
}};

void otherGroup(QeDbObject* o, QeDbDxfFiler* f, int code)
{
  at(o)->readDxfCommonGroup(o, f, code);
}
} // namespace

QEDB_DEFINE_MEMBERS(QeDbArcAlignedText, QeDbEntity, u"AcDbArcAlignedText", makeArcAlignedText)

void qedbArcAlignedTextInitClasses()
{
  // A class that has its descriptor is registered already, so a second call does nothing; the
  // counterpart below tests the same before it unregisters.
  if (QeDbArcAlignedText::desc())
    return;
  QeDbArcAlignedText::rxInit();
}

void qedbArcAlignedTextUninitClasses()
{
  if (QeDbArcAlignedText::desc())
    QeDbArcAlignedText::rxUninit();
}

// The first text style found is stored, so even a query can fill in m_textStyle. Without a
// database the id stays null.
QeDbObjectId QeDbArcAlignedTextImpl::textStyleId()
{
  if (m_textStyle.isNull() && database())
    m_textStyle = database()->firstTextStyleId();
  return m_textStyle;
}

void QeDbArcAlignedTextImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version)
{
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  auto* text = dynamic_cast<QeDbArcAlignedText*>(object);
  // Formats up to kAC1014 get the entity as an anonymous block made from its parts; later ones
  // hold it as it is. Decomposing needs a database, so an entity outside one is left alone.
  if (version > QeDbVersion::kAC1014 || !text || !database())
    return;
  QeDbEntity::decomposeToAnonymousBlock(text, version, true);
}

QeDbArcAlignedText::QeDbArcAlignedText(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbArcAlignedText::~QeDbArcAlignedText() = default;

QeSmartPtr<QeDbArcAlignedText> QeDbArcAlignedText::createObject()
{
  return qedbCreateObject<QeDbArcAlignedText>();
}

QeString QeDbArcAlignedText::textString() const
{
  checkOpenForRead();
  return arcTextImpl()->m_text;
}

// The setters keep this order: the write check first, so that a refused call changes nothing, and
// changed() last, since the placed characters may no longer fit the new value.
void QeDbArcAlignedText::setTextString(const QeString& text)
{
  checkOpenForWrite();
  arcTextImpl()->m_text = text;
  arcTextImpl()->changed();
}

QeDbObjectId QeDbArcAlignedText::textStyle() const
{
  checkOpenForRead();
  return arcTextImpl()->textStyleId();
}

void QeDbArcAlignedText::setTextStyle(const QeDbObjectId& style)
{
  checkOpenForWrite();
  arcTextImpl()->m_textStyle = style;
  arcTextImpl()->changed();
}

// Gives the stored height, which may be 0 where the drawing uses the height from the style record.
double QeDbArcAlignedText::textSize() const
{
  checkOpenForRead();
  return arcTextImpl()->m_height;
}

void QeDbArcAlignedText::setTextSize(double height)
{
  checkOpenForWrite();
  arcTextImpl()->m_height = height;
  arcTextImpl()->changed();
}

QeGePoint3d QeDbArcAlignedText::center() const
{
  checkOpenForRead();
  return arcTextImpl()->m_center;
}

double QeDbArcAlignedText::radius() const
{
  checkOpenForRead();
  return arcTextImpl()->m_radius;
}

double QeDbArcAlignedText::startAngle() const
{
  checkOpenForRead();
  return arcTextImpl()->m_startAngle;
}

double QeDbArcAlignedText::endAngle() const
{
  checkOpenForRead();
  return arcTextImpl()->m_endAngle;
}

QeGeVector3d QeDbArcAlignedText::normal() const
{
  checkOpenForRead();
  return arcTextImpl()->m_normal;
}

void QeDbArcAlignedText::setArcGeometry(const QeGePoint3d& center, double radius, double startAngle,
                                        double endAngle, const QeGeVector3d& normal)
{
  // Tested before anything is touched, so a bad normal leaves the entity as it was; the negated
  // form catches NaN too. A link to an arc stays in place, and the next edit of that arc
  // overwrites what is set here.
  if (!(normal.length() > kTol))
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbArcAlignedTextImpl* a = arcTextImpl();
  a->m_center = center;
  a->m_radius = radius;
  a->m_startAngle = startAngle;
  a->m_endAngle = endAngle;
  a->m_normal = normal.normal();
  a->changed();
}

int QeDbArcAlignedText::alignment() const
{
  checkOpenForRead();
  return arcTextImpl()->m_alignment;
}

void QeDbArcAlignedText::setAlignment(int alignment)
{
  checkOpenForWrite();
  arcTextImpl()->m_alignment = static_cast<std::int16_t>(alignment);
  arcTextImpl()->changed();
}

QeDbObjectId QeDbArcAlignedText::arcId() const
{
  checkOpenForRead();
  return arcTextImpl()->m_arc;
}

void QeDbArcAlignedText::setArc(const QeDbObjectId& arcId)
{
  QeDbArcAlignedTextImpl* a = arcTextImpl();
  // Setting the same arc again needs no write access and adds no second reactor.
  if (arcId == a->m_arc)
    return;
  checkOpenForWrite();
  QeDbObjectPtr arcObject;
  if (!arcId.isNull())
  {
    // Opened for writing because a reactor is added to it below. A wrong class throws here, while
    // the old link is still whole.
    arcObject = arcId.openObjectOrThrow(QeDb::kForWrite);
    if (!QeDbArc::cast(arcObject.get()))
      QeThrowNotThatKindOfClass(arcObject->classDescriptor(), QeDbArc::desc());
  }
  // An entity outside a database has no id to register as a reactor: it takes the geometry of the
  // arc once and hears nothing of later edits.
  const QeDbObjectId self = objectId();
  QeDbObjectPtr previous;
  if (!self.isNull() && !a->m_arc.isNull() && a->m_arc.openObject(previous, QeDb::kForWrite, true) == 0 && previous)
    previous->removePersistentReactor(self);
  a->m_arc = arcId;
  // A null id only cuts the link; the text keeps the geometry it copied last.
  if (arcObject)
  {
    if (!self.isNull())
      arcObject->addPersistentReactor(self);
    copyArc(a, static_cast<const QeDbArc*>(arcObject.get()));
  }
}

// Called by the reactor when a watched object is erased or restored. Only the erasing of the
// linked arc counts, and not while loading or undoing; the text then stays where it is with the
// link cleared.
void QeDbArcAlignedText::erased(const QeDbObject* object, bool erasing)
{
  QeDbDatabase* db = database();
  if ((db && db->isBeingLoaded()) || !erasing || object->isBeingUndone())
    return;
  if (object->objectId() != arcTextImpl()->m_arc)
    return;
  QeDbObjectPtr self;
  // The call comes while this text need not be open, so it opens itself for writing by its id
  // first; if that fails, nothing is changed.
  if (objectId().openObject(self, QeDb::kForWrite) != 0 || !self)
    return;
  // The arc keeps its list: it is going, and it is open for its own close.
  arcTextImpl()->m_arc = QeDbObjectId();
}

// Follows an edit of the linked arc by copying its geometry. Loading, undo, other objects and an
// erased arc are passed over, the last because erased() deals with it.
void QeDbArcAlignedText::modified(const QeDbObject* object)
{
  QeDbDatabase* db = database();
  if ((db && db->isBeingLoaded()) || object->isBeingUndone())
    return;
  if (object->objectId() != arcTextImpl()->m_arc)
    return;
  const QeDbArc* arc = QeDbArc::cast(object).get();
  if (!arc || object->isErased())
    return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForWrite) != 0 || !self)
    return;
  copyArc(arcTextImpl(), arc);
}

void QeDbArcAlignedText::onClose()
{
  QeDbEntity::onClose();
  // Covers changes made to an open entity without a setter, so that the layout cannot outlive
  // them. An entity opened only for reading keeps its layout.
  if (isWriteEnabled() && isModified())
    arcTextImpl()->changed();
}

// A const call that may still fill the layout in the impl. It measures with a default context,
// while drawing uses the context of its world draw, and whichever comes first supplies the
// characters for both.
std::vector<Character> QeDbArcAlignedText::characters() const
{
  checkOpenForRead();
  QeDbArcAlignedTextImpl* a = arcTextImpl();
  if (!a->m_laidOut)
  {
    double h = 0.0;
    const QeGiTextStyle style = drawingStyle(a, h);
    const QeGiDefaultContext context(database());
    layOut(a, context, style, h, fontFacts(style, database(), h));
  }
  return a->m_layout;
}

bool QeDbArcAlignedText::drawWorldImpl(QeGiWorldDraw* worldDraw) const
{
  checkOpenForRead();
  if (!worldDraw)
    return true;
  QeDbArcAlignedTextImpl* a = arcTextImpl();
  double h = 0.0;
  // The style is built at each draw, even when the layout is reused, because the text calls below
  // need it.
  const QeGiTextStyle style = drawingStyle(a, h);
  QeDbDatabase* db = worldDraw->context() && worldDraw->context()->database() ? worldDraw->context()->database()
                                                                               : database();
  if (!a->m_laidOut)
  {
    const QeGiDefaultContext fallback(db);
    const QeGiContext* context = worldDraw->context();
    if (!context)
      context = &fallback;
    layOut(a, *context, style, h, fontFacts(style, db, h));
  }
  if (a->m_layout.empty())
    return true;
  // Files may hold a normal without length, which would give no plane; the z axis takes its place.
  QeGeVector3d normal = a->m_normal;
  if (!(normal.length() > kTol))
    normal = QeGeVector3d(0.0, 0.0, 1.0);
  // The right-hand factor acts first: the layout is turned into the plane of the normal and then
  // moved to the centre. The other order would turn the centre as well.
  QeGeMatrix3d model = QeGeMatrix3d::translation(a->m_center.asVector()) * QeGeMatrix3d::planeToWorld(normal.normal());
  QeGiWorldGeometry& geometry = worldDraw->geometry();
  geometry.pushModelTransform(model);
  try
  {
    const QeGeVector3d up(0.0, 0.0, 1.0);
    for (const Character& ch : a->m_layout)
    {
      // An aborted regeneration leaves the loop but still passes the pop below.
      if (worldDraw->regenAbort())
        break;
      geometry.textStyled(ch.position, up, ch.direction, ch.text, ch.text.length(), true, style);
      if (ch.underlined)
      {
        const QeGePoint3d p[2] = {ch.underlineFrom, ch.underlineTo};
        geometry.polyline(2, p);
      }
    }
  }
  catch (...)
  {
    // The transform is taken off on this path too, or whatever is drawn next would land in the
    // plane of this text.
    geometry.popModelTransform();
    throw;
  }
  geometry.popModelTransform();
  return true;
}

int QeDbArcAlignedText::transformByImpl(const QeGeMatrix3d& matrix)
{
  // Unequal scaling would make an ellipse of the arc, which the entity cannot hold, so it is
  // refused before anything changes.
  if (!matrix.isUniScaledOrtho())
    return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDbArcAlignedTextImpl* a = arcTextImpl();
  a->m_radius *= matrix.scale();
  a->m_center.transformBy(matrix);
  QeGeVector3d n = a->m_normal;
  n.transformBy(matrix);
  // The matrix scales the normal too: a scale of 2 leaves it 2 long, so it is brought back to unit
  // length. One that has vanished keeps the old value.
  if (n.length() > kTol)
    a->m_normal = n.normal();
  a->changed();
  transformXData(matrix);
  return 0;
}

int QeDbArcAlignedText::explodeImpl(std::vector<QeDbEntityPtr>& entities) const
{
  checkOpenForRead();
  QeGiDrawObjectForExplode receiver;
  return explodeWithReceiver(receiver, this, entities);
}

namespace {

// Both orders at once: DWG keeps the sizes and offsets as strings and the
// style, colour and normal in forms of its own; DXF gives each value its
// group.
const QeDbDescribedFields& arcTextFields()
{
  using T = QeDbFieldType;
  using K = QeDwgKind;
  namespace c = qedxfcode;
  // The order of the rows is the order in the file. Rows of kind kNone exist in DXF only and those
  // with group -1 in DWG only, so values that stand at different places in the two formats appear
  // twice. In DWG the big font name must stay ahead of the text, whose hook depends on it.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbArcAlignedText"),
      qefw::start("layout cleared", kChangedHook),
      qefw::value<NumberText<false>>("text height", -1, QEAT_MEMBER(m_height)),
      qefw::value<NumberText<true>>("width factor", -1, QEAT_MEMBER(m_widthFactor)),
      qefw::value<NumberText<false>>("character spacing", -1, QEAT_MEMBER(m_charSpacing)),
      qefw::only(kQeDbFieldDwg, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("text style", -1, QEAT_MEMBER(m_textStyle))),
      qefw::hook("text", kTextDxfHook, c::kText),
      qefw::value("font name", T::kString, K::kTV, c::kName, QEAT_MEMBER(m_fontName)),
      qefw::value("big font name", T::kString, K::kTV, -1, QEAT_MEMBER(m_bigFontName)),
      qefw::hook("text", kTextDwgHook),
      qefw::value<NumberText<false>>("offset from arc", -1, QEAT_MEMBER(m_offset)),
      qefw::value<NumberText<false>>("right offset", -1, QEAT_MEMBER(m_rightOffset)),
      qefw::value<NumberText<false>>("left offset", -1, QEAT_MEMBER(m_leftOffset)),
      qefw::hook("big font name", kBigFontDxfHook, 3),
      qefw::only(kQeDbFieldDxf | kQeDbFieldR12, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("text style", c::kStyleName, QEAT_MEMBER(m_textStyle))),
      qefw::value("centre", T::kPoint3d, K::k3BD, c::kFirstPoint, QEAT_MEMBER(m_center)),
      qefw::value("radius", T::kDouble, K::kBD, 40, QEAT_MEMBER(m_radius)),
      qefw::value("width factor", T::kDouble, K::kNone, 41, QEAT_MEMBER(m_widthFactor)),
      qefw::value("text height", T::kDouble, K::kNone, 42, QEAT_MEMBER(m_height)),
      qefw::value("character spacing", T::kDouble, K::kNone, 43, QEAT_MEMBER(m_charSpacing)),
      qefw::value("offset from arc", T::kDouble, K::kNone, 44, QEAT_MEMBER(m_offset)),
      qefw::value("right offset", T::kDouble, K::kNone, 45, QEAT_MEMBER(m_rightOffset)),
      qefw::value("left offset", T::kDouble, K::kNone, 46, QEAT_MEMBER(m_leftOffset)),
      qefw::value("start angle", T::kAngle, K::kBD, 50, QEAT_MEMBER(m_startAngle)),
      qefw::value("end angle", T::kAngle, K::kBD, 51, QEAT_MEMBER(m_endAngle)),
      qefw::value("normal", T::kVector3d, K::k3BD, -1, QEAT_MEMBER(m_normal)),
      qefw::hook("normal check", kDwgNormalCheckHook),
      qefw::hook("text colour", kColorDwgHook),
      qefw::value("character set", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_charSet)),
      qefw::value("pitch and family", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_pitchAndFamily)),
      qefw::value("font type", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_fontType)),
      qefw::value("reversed", T::kInt16, K::kNone, 70, QEAT_MEMBER(m_reversed)),
      qefw::value("direction", T::kInt16, K::kNone, 71, QEAT_MEMBER(m_direction)),
      qefw::value("alignment", T::kInt16, K::kNone, 72, QEAT_MEMBER(m_alignment)),
      qefw::value("side", T::kInt16, K::kNone, 73, QEAT_MEMBER(m_side)),
      qefw::value("bold", T::kInt16, K::kBS, 74, QEAT_MEMBER(m_bold)),
      qefw::value("italic", T::kInt16, K::kBS, 75, QEAT_MEMBER(m_italic)),
      qefw::value("underline", T::kInt16, K::kBS, 76, QEAT_MEMBER(m_underline)),
      qefw::value("character set", T::kInt16, K::kNone, 77, QEAT_MEMBER(m_charSet)),
      qefw::value("pitch and family", T::kInt16, K::kNone, 78, QEAT_MEMBER(m_pitchAndFamily)),
      qefw::value("font type", T::kInt16, K::kNone, 79, QEAT_MEMBER(m_fontType)),
      qefw::hook("text colour", kColorDxfHook, 90),
      qefw::hook("normal", kNormalDxfHook, c::kNormal),
      qefw::value("alignment", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_alignment)),
      qefw::value("reversed", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_reversed)),
      qefw::value("flag 280", T::kInt16, K::kBS, 280, QEAT_MEMBER(m_flag280)),
      qefw::value("side", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_side)),
      qefw::value("direction", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_direction)),
      qefw::handles(),
      qefw::value("arc", T::kId, K::kSoftPointer, 330, QEAT_MEMBER(m_arc)),
  };
  // Built on the first call and shared by all entities afterwards; rows reach their values through
  // the object passed in and hold none themselves.
  static const QeDbDescribedFields fields({"AcDbArcAlignedText", "ARCALIGNEDTEXT", entries, otherGroup});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbArcAlignedText::dwgFieldList() { return arcTextFields().dwg(); }
const QeDbFieldStepList& QeDbArcAlignedText::dxfFieldList() { return arcTextFields().dxf(); }

#undef QEAT_MEMBER

void QeDbArcAlignedText::readDwgFields(QeDbDwgFiler* filer)
{
  checkOpenForWrite();
  // The base part comes first here and in writeDwgFields; DWG values carry no tags, so the two
  // orders must agree.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
  QeDbArcAlignedTextImpl* a = arcTextImpl();
  if (!(a->m_widthFactor > 0.0))
    a->m_widthFactor = 1.0;
}

void QeDbArcAlignedText::writeDwgFields(QeDbDwgFiler* filer) const
{
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbArcAlignedText::readDxfFields(QeDbDxfFiler* filer)
{
  checkOpenForWrite();
  // A base part that fails ends the read with its code, and none of the entity's own groups are
  // read.
  if (int rc = QeDbEntity::readDxfFields(filer))
    return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  // Only now are both the text and the big font name known, whichever group came first.
  widenText(this, filer);
  QeDbArcAlignedTextImpl* a = arcTextImpl();
  // Group 41 is read as a plain number, so this is where zero, a negative value or NaN becomes 1
  // in DXF.
  if (!(a->m_widthFactor > 0.0))
    a->m_widthFactor = 1.0;
  return 0;
}

void QeDbArcAlignedText::writeDxfFields(QeDbDxfFiler* filer) const
{
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}
