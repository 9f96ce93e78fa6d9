/*
 * Packs a colour into 32 bits, a method byte on top and an index or RGB below, and converts it to
 * and from palette colours, names, DXF groups and DWG fields. Setters pass through valueOfIndex,
 * valueWithMethod or valueOfRaw, which reject bad input before m_value changes, while assignment
 * uses the more tolerant valueOfCopy. File readers either audit a bare index or store the full
 * value unchecked, so the queries also accept index forms of ByLayer, ByBlock and None. Index
 * audits send their findings to an audit object or, without one, to the host as a warning.
 */
#include "database/core/QeCmColor.h"

#include <array>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeError.h"

using namespace QeCm;

// ---------------------------------------------------------------------------
// Palette

namespace {

// Filled once, on the first call of palette(), and only read after that. Entries 0..9 are fixed,
// 10..249 are 24 hues of ten shades, and 250..255 are greys.
struct Palette {
  std::array<std::uint32_t, 256> rgb{};
  Palette() {
    static const std::uint8_t fixed[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},
                                              {0, 255, 0},   {0, 255, 255}, {0, 0, 255},
                                              {255, 0, 255}, {255, 255, 255}, {128, 128, 128},
                                              {192, 192, 192}};
    for (int i = 0; i < 10; ++i) rgb[i] = pack(fixed[i][0], fixed[i][1], fixed[i][2]);
    static const std::uint8_t bases[24][3] = {
        {255, 0, 0},   {255, 63, 0},  {255, 127, 0}, {255, 191, 0}, {255, 255, 0}, {191, 255, 0},
        {127, 255, 0}, {63, 255, 0},  {0, 255, 0},   {0, 255, 63},  {0, 255, 127}, {0, 255, 191},
        {0, 255, 255}, {0, 191, 255}, {0, 127, 255}, {0, 63, 255},  {0, 0, 255},   {63, 0, 255},
        {127, 0, 255}, {191, 0, 255}, {255, 0, 255}, {255, 0, 191}, {255, 0, 127}, {255, 0, 63}};
    // Index 32 is hue 2, shade 2: base (255, 127, 0) goes through shade column 2 and becomes (204,
    // 102, 0).
    for (int h = 0; h < 24; ++h)
      for (int s = 0; s < 10; ++s)
        rgb[10 + 10 * h + s] = pack(shade(bases[h][0], s), shade(bases[h][1], s), shade(bases[h][2], s));
    static const std::uint8_t greys[6] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i) rgb[250 + i] = pack(greys[i], greys[i], greys[i]);
  }
  static std::uint32_t pack(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
  }
  // Shade table: rows are the base components 0, 63, 127, 191, 255.
  static std::uint8_t shade(int c, int s) {
    static const std::uint8_t table[5][10] = {{0, 127, 0, 102, 0, 76, 0, 63, 0, 38},
                                              {63, 159, 51, 127, 38, 95, 31, 79, 19, 47},
                                              {127, 191, 102, 153, 76, 114, 63, 95, 38, 57},
                                              {191, 223, 153, 178, 114, 133, 95, 111, 57, 66},
                                              {255, 255, 204, 204, 153, 153, 127, 127, 76, 76}};
    // Only the five component values used in the bases table have a row; any other value would
    // silently take the row of 255.
    const int row = c == 0 ? 0 : c == 63 ? 1 : c == 127 ? 2 : c == 191 ? 3 : 4;
    return table[row][s];
  }
};

const Palette& palette() {
  static const Palette p;
  return p;
}

}  // namespace

// An index out of range gives 0, the same answer as for the black entry 0, so callers that must
// tell them apart have to check the range themselves.
std::uint32_t qeCmPaletteRGB(int index) {
  if (index < 0 || index > 255) return 0;
  return palette().rgb[static_cast<size_t>(index)];
}

int qeCmNearestColorIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return NearestColorIndex(red, green, blue);
}

// ---------------------------------------------------------------------------
// Packed-value rules

namespace {

std::uint8_t methodOf(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 24); }
std::uint32_t withMethod(std::uint8_t m, std::uint32_t low) { return (std::uint32_t(m) << 24) | low; }

// The value after setPaletteIndex; raises eQeInvalidInput above 257.
std::uint32_t valueOfIndex(std::uint16_t index) {
  // The three special indices turn into methods with zero low bits, so ByLayer set by index 256
  // and ByLayer set by method have the same packed value and compare equal.
  if (index == 0) return withMethod(kByBlock, 0);
  if (index == 256) return withMethod(kByLayer, 0);
  if (index == 257) return withMethod(kNone, 0);
  if (index > 257) throw QeError(eQeInvalidInput);
  return withMethod(kByACI, index);
}

// Changes the method of v. The index-like methods keep the low 16 bits, so index 5 switched to
// ByPen stays 5, without a range check; the others drop them, so a switch to ByColor starts from
// black.
std::uint32_t valueWithMethod(std::uint32_t v, std::uint8_t m) {
  switch (m) {
    case kByLayer:
    case kByBlock:
    case kByColor:
    case kNone:
      return withMethod(m, 0);
    case kByACI:
    case kByPen:
    case kLayerFrozen:
      return withMethod(m, v & 0xFFFF);
    case kForeground:
      return 0xC3000007u;
    default:
      throw QeError(eQeInvalidInput);
  }
}

// setRawColor: validated before anything is stored.
std::uint32_t valueOfRaw(std::uint32_t raw) {
  // Brings a raw value to its normal form: unused low bits are cleared, and index values go
  // through valueOfIndex, so an index of 256 comes out as method ByLayer. A throw leaves the
  // caller's colour as it was, because the result is assigned only on return.
  const std::uint8_t m = methodOf(raw);
  switch (m) {
    case kByLayer:
    case kByBlock:
    case kNone:
      return withMethod(m, 0);
    case kByColor:
      return withMethod(kByColor, raw & 0xFFFFFF);
    case kByACI:
    case kLayerFrozen:
      return valueOfIndex(static_cast<std::uint16_t>(raw & 0xFFFF));
    case kByPen:
      return withMethod(kByPen, raw & 0xFFFF);
    case kForeground:
      return 0xC3000007u;
    default:
      throw QeError(eQeInvalidInput);
  }
}

// Assignment: a LayerFrozen value becomes an index colour, nothing else is
// checked again. A value a damaged file left (an index above 257, an unknown
// method) is copied as it stands: a copy must not fail where the original held.
std::uint32_t valueOfCopy(std::uint32_t raw) {
  const std::uint8_t m = methodOf(raw);
  // Must come before valueOfRaw, which throws for these indices: a LayerFrozen value with index
  // 300 becomes index colour 300.
  if ((m == kByACI || m == kLayerFrozen) && (raw & 0xFFFF) > 257) return withMethod(kByACI, raw & 0xFFFF);
  // Methods that valueOfRaw would reject are returned untouched, LayerOff among them although it
  // lies inside the range.
  if (m < kByLayer || m > kNone || m == kLayerOff) return raw;
  return valueOfRaw(raw);
}

}  // namespace

// m_value has to be zero first because setColorMethod reuses its low 16 bits. Constructing with
// kByACI therefore gives index 0, which isByBlock reports as true.
QeCmColor::QeCmColor(ColorMethod method) : m_value(0) { setColorMethod(method); }

QeCmColor::QeCmColor(const QeCmColorBase& other)
    : m_value(valueOfCopy(other.color())), m_colorName(other.colorName()), m_bookName(other.bookName()) {}

// Unlike the defaulted copy constructor, which takes the bits as they are, assignment normalises
// the value through valueOfCopy.
QeCmColor& QeCmColor::operator=(const QeCmColor& other) {
  if (this != &other) {
    m_value = valueOfCopy(other.m_value);
    m_colorName = other.m_colorName;
    m_bookName = other.m_bookName;
  }
  return *this;
}

QeCmColor& QeCmColor::operator=(const QeCmColorBase& other) {
  if (this != &other) {
    m_value = valueOfCopy(other.color());
    m_colorName = other.colorName();
    m_bookName = other.bookName();
  }
  return *this;
}

ColorMethod QeCmColor::colorMethod() const { return static_cast<ColorMethod>(methodOf(m_value)); }

void QeCmColor::setColorMethod(ColorMethod method) { m_value = valueWithMethod(m_value, method); }

bool QeCmColor::isByRgb() const { return colorMethod() == kByColor; }

// A full-colour DWG value is stored as read, so an index method holding 256 can occur and must
// count as ByLayer. isByBlock, isForeground and isNone accept their own indices 0, 7 and 257 for
// the same reason, and isByAci is then true as well.
bool QeCmColor::isByLayer() const {
  return colorMethod() == kByLayer || (colorMethod() == kByACI && (m_value & 0xFFFF) == 256);
}

bool QeCmColor::isByBlock() const {
  return colorMethod() == kByBlock || (colorMethod() == kByACI && (m_value & 0xFFFF) == 0);
}

bool QeCmColor::isByAci() const { return colorMethod() == kByACI; }

bool QeCmColor::isForeground() const {
  return colorMethod() == kForeground || (colorMethod() == kByACI && (m_value & 0xFFFF) == 7);
}

bool QeCmColor::isNone() const {
  return colorMethod() == kNone || (colorMethod() == kByACI && (m_value & 0xFFFF) == 257);
}

// Replaces only the packed value; as with the other value setters, the colour and book names stay
// until setNames changes them.
void QeCmColor::setColor(std::uint32_t value) { m_value = valueOfRaw(value); }

void QeCmColor::setRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  m_value = withMethod(kByColor, (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b);
}

void QeCmColor::setRed(std::uint8_t r) {
  // A single component has a meaning only in an RGB value, so the other methods are refused rather
  // than converted. With red 0xFF, 0xC2102030 becomes 0xC2FF2030.
  if (!isByRgb()) throw QeError(eQeNotApplicable);
  m_value = (m_value & 0xFF00FFFFu) | (std::uint32_t(r) << 16);
}

void QeCmColor::setGreen(std::uint8_t g) {
  if (!isByRgb()) throw QeError(eQeNotApplicable);
  m_value = (m_value & 0xFFFF00FFu) | (std::uint32_t(g) << 8);
}

void QeCmColor::setBlue(std::uint8_t b) {
  if (!isByRgb()) throw QeError(eQeNotApplicable);
  m_value = (m_value & 0xFFFFFF00u) | b;
}

namespace {
// An ACI index above 255 has no palette entry: it reads as black.
std::uint32_t rgbOf(std::uint32_t v) {
  // ByLayer, ByBlock and the remaining methods have no colour of their own here and read as 0, so
  // black components alone don't prove that the colour is black.
  const std::uint8_t m = methodOf(v);
  if (m == kByColor) return v & 0xFFFFFF;
  if (m == kByACI) {
    const unsigned index = v & 0xFFFF;
    return index <= 255 ? qeCmPaletteRGB(static_cast<int>(index)) : 0;
  }
  return 0;
}
}  // namespace

std::uint8_t QeCmColor::red() const { return static_cast<std::uint8_t>(rgbOf(m_value) >> 16); }
std::uint8_t QeCmColor::green() const { return static_cast<std::uint8_t>(rgbOf(m_value) >> 8); }
std::uint8_t QeCmColor::blue() const { return static_cast<std::uint8_t>(rgbOf(m_value)); }

// Reduces the colour to one index. This loses information: RGB gives its nearest palette index,
// ByPen answers 7 whatever its pen number, and an unknown method answers 0, just as ByBlock does.
std::uint16_t QeCmColor::colorIndex() const {
  switch (methodOf(m_value)) {
    case kByLayer:
      return 256;
    case kByBlock:
      return 0;
    case kByColor:
      return static_cast<std::uint16_t>(qeCmNearestColorIndex(static_cast<std::uint8_t>(m_value >> 16),
                                                             static_cast<std::uint8_t>(m_value >> 8),
                                                             static_cast<std::uint8_t>(m_value)));
    case kByACI:
    case kLayerFrozen:
      return static_cast<std::uint16_t>(m_value & 0xFFFF);
    case kByPen:
    case kForeground:
      return 7;
    case kNone:
      return 257;
    default:
      return 0;
  }
}

void QeCmColor::setColorIndex(std::uint16_t index) { m_value = valueOfIndex(index); }

// A book name can't stand without a colour name: an empty colour name clears both, and the result
// is false if a book was given with it.
bool QeCmColor::setNames(const QeString& colorName, const QeString& bookName) {
  m_colorName = colorName;
  if (colorName.isEmpty()) {
    m_bookName = QeString();
    return bookName.isEmpty();
  }
  m_bookName = bookName;
  return true;
}

QeString QeCmColor::displayName() const {
  // A colour name wins over the method, even for ByLayer.
  if (!m_colorName.isEmpty()) return m_colorName;
  QeString text;
  switch (methodOf(m_value)) {
    case kByLayer:
      return QeString(u"BYLAYER");
    case kByBlock:
      return QeString(u"BYBLOCK");
    case kByColor:
      text.format(u"%d,%d,%d", red(), green(), blue());
      return text;
    case kByACI:
    case kForeground: {
      static const char16_t* const names[] = {u"red", u"yellow", u"green", u"cyan",
                                              u"blue", u"magenta", u"white"};
      const int index = colorIndex();
      // Indices 1 to 7 have names, so 3 shows as "green"; the others, including a stored 256, show
      // as digits.
      if (index >= 1 && index <= 7) return QeString(names[index - 1]);
      text.format(u"%d", index);
      return text;
    }
    case kByPen:
    case kLayerFrozen:
      text.format(u"%d", static_cast<int>(colorIndex()));
      return text;
    case kNone:
      return QeString(u"None");
    default:
      return QeString();
  }
}

// Compares the packed bits, not the meaning: an index value holding 256 differs from method
// ByLayer although isByLayer is true for both.
bool QeCmColor::isEqual(const QeCmColor& other) const {
  return m_value == other.m_value && m_colorName.compare(other.m_colorName) == 0 &&
         m_bookName.compare(other.m_bookName) == 0;
}

QeEntityColor QeCmColor::entityColor() const {
  QeEntityColor color(0xC2000000u);
  color.setRawColor(m_value);
  return color;
}

QeString QeCmColor::qualifiedName() const {
  if (m_colorName.isEmpty()) return QeString();
  QeString text = m_bookName.isEmpty() ? QeString(u"UNNAMED") : m_bookName;
  text += u"$";
  text += m_colorName;
  return text;
}

// Reverses qualifiedName: "Paints$Brick" gives book "Paints" and name "Brick", and "UNNAMED$Brick"
// gives an empty book. Text without a dollar sign returns false and leaves the names alone.
bool QeCmColor::setNamesFromQualifiedName(const QeString& text) {
  const int dollar = text.find(u'$');
  if (dollar < 0) return false;
  QeString book = text.left(dollar);
  if (book == u"UNNAMED") book = QeString();
  return setNames(text.mid(dollar + 1), book);
}

// ---------------------------------------------------------------------------
// Filing

void QeCmColor::readDxfFields(QeDbDxfFiler* filer, int groupBase) {
  // The three groups are optional but must come in the order 62, 420, 430. An item with another
  // code is pushed back, so the next test or the caller reads it again. The first item is taken
  // without an end check, so the caller must not be at the end of the subclass data.
  int code = filer->nextItem();
  if (code == groupBase + 62) {
    const std::int16_t index = auditColorIndex(filer->rdInt16(), filer, nullptr);
    setColorIndex(static_cast<std::uint16_t>(index));
  } else {
    filer->pushBackItem();
  }
  if (filer->atSubclassDataEnd()) return;
  code = filer->nextItem();
  // Replaces the index from group 62, which for a true colour holds only the nearest palette
  // match.
  if (code == groupBase + 420) {
    // True colours from a file are kept as they are.
    m_value = static_cast<std::uint32_t>(filer->rdInt32()) | 0xC2000000u;
  } else {
    filer->pushBackItem();
  }
  if (filer->atSubclassDataEnd()) return;
  code = filer->nextItem();
  if (code == groupBase + 430) {
    setNamesFromQualifiedName(filer->rdStringValue());
  } else {
    m_colorName = QeString();
    m_bookName = QeString();
    filer->pushBackItem();
  }
}

void QeCmColor::writeDxfFields(QeDbDxfFiler* filer, int groupBase) const {
  // The index is written for every version, so a reader that knows no true colours still gets the
  // nearest one. The names go out only together with an RGB value.
  filer->wrInt16(groupBase + 62, static_cast<std::int16_t>(colorIndex()));
  if (filer->dwgVersion() > QeDbVersion::kAC1015 && isByRgb()) {
    filer->wrInt32(groupBase + 420, static_cast<std::int32_t>(m_value & 0xFFFFFF));
    if (!m_colorName.isEmpty()) filer->wrString(groupBase + 430, qualifiedName());
  }
}

void QeCmColor::dwgIn(QeDbDwgFiler* filer) {
  // dwgOut must branch on the same version test: the short form is one 16-bit integer, and a
  // mismatch would shift all fields read after it.
  if (filer->dwgVersion() <= QeDbVersion::kAC1015) {
    const std::int16_t index = auditColorIndex(filer->rdInt16(), filer, nullptr);
    setColorIndex(static_cast<std::uint16_t>(index));
    return;
  }
  dwgInFullColor(filer);
}

void QeCmColor::dwgInFullColor(QeDbDwgFiler* filer) {
  filer->rdInt16();  // an index kept for old readers
  // Stored without validation, so an unknown method or a too large index can enter here;
  // valueOfCopy later lets such a value be assigned without throwing.
  m_value = static_cast<std::uint32_t>(filer->rdInt32());
  const std::uint8_t flags = filer->rdUInt8();
  if (flags & 1) m_colorName = filer->rdString();
  if (flags & 2) m_bookName = filer->rdString();
}

void QeCmColor::dwgOut(QeDbDwgFiler* filer) const {
  if (filer->dwgVersion() <= QeDbVersion::kAC1015) {
    filer->wrInt16(static_cast<std::int16_t>(colorIndex()));
    return;
  }
  dwgOutFullColor(filer);
}

void QeCmColor::dwgOutFullColor(QeDbDwgFiler* filer) const {
  filer->wrInt16(0);
  filer->wrInt32(static_cast<std::int32_t>(m_value));
  // Bit 1 announces the colour name and bit 2 the book name. The reader takes a string only for a
  // set bit, so the flags and the strings that follow must agree. Colours other than RGB write 0
  // and no names.
  std::uint8_t flags = 0;
  if (isByRgb()) {
    if (!m_colorName.isEmpty()) flags |= 1;
    if (!m_bookName.isEmpty()) flags |= 2;
  }
  filer->wrUInt8(flags);
  if (flags & 1) filer->wrString(m_colorName);
  if (flags & 2) filer->wrString(m_bookName);
}

namespace {
// Null until a loader sets it; auditColorIndex then reports without naming an object.
QeDbDxfLoaderObjectHook g_dxfLoaderObjectHook = nullptr;
}

void qedbSetDxfLoaderObjectHook(QeDbDxfLoaderObjectHook hook) { g_dxfLoaderObjectHook = hook; }
QeDbDxfLoaderObjectHook qedbDxfLoaderObjectHook() { return g_dxfLoaderObjectHook; }

std::int16_t QeCmColor::auditColorIndex(std::int16_t index, QeDbFiler* filer, QeDbObject* object) {
  if (index >= 0 && index <= 257) return index;
  auto* dxf = dynamic_cast<QeDbDxfFiler*>(filer);
  // Keeps the object from the hook alive while the raw pointer is used for the reports below.
  QeDbObjectPtr held;
  if (!object && dxf && g_dxfLoaderObjectHook) {
    held = g_dxfLoaderObjectHook(dxf);
    object = held.get();
  }
  const QeDbDatabase* db = filer ? filer->database() : nullptr;
  // A DWG filer's audit is its reader's (set while recovering).
  QeDbFilerController* controller = filer && !dxf ? filer->controller() : nullptr;
  // A DXF filer supplies its own audit, another filer that of its controller. With neither, the
  // fault becomes a host warning.
  QeAuditInfo* audit = dxf ? dxf->auditInfo() : controller ? controller->auditInfo() : nullptr;
  if (audit) {
    audit->printError(object ? auditObjectText(object) : QeString(), qedbFormatMessage(db, 521, int(index)),
                      qedbFormatMessage(db, 523), qedbFormatMessage(db, 506, 256));
    audit->addErrorsFound(1);
    // Counted as fixed without asking isFixing, because the bad index is replaced by 256 in every
    // case.
    audit->addErrorsFixed(1);
  } else {
    QeString text;
    if (object) {
      text = auditObjectText(object);
      text += u": ";
    }
    text += qedbFormatMessage(db, 521, int(index));
    // Without a database there is no host to warn, so the index is replaced silently.
    if (db) qedbLoadWarning(db->appServices(), text, QeDbWarningLoss::kNothingLost);
  }
  return 256;
}

bool qedbAuditColorIndexFault(std::uint32_t rawColor, QeAuditInfo* audit, const QeDbDatabase* db,
                              const QeDbAuditReport& report) {
  // A colour of method None (index 257) is a valid colour, not a fault.
  const std::uint8_t method = methodOf(rawColor);
  // Relies on the numeric order of the methods: those up to ByColor carry no index to check.
  if (method <= kByColor || method == kNone) return false;
  const int index = method == kForeground ? 7 : static_cast<int>(rawColor & 0xFFFF);
  // Index 257 fails here under an index method, although auditColorIndex accepts it as a bare
  // index from a file.
  if (index >= 0 && index <= 256) return false;
  // Without an audit the function is a plain test that reports and counts nothing.
  if (!audit) return true;
  audit->addErrorsFound(1);
  report(qedbFormatMessage(db, 521, index), qedbFormatMessage(db, 523), qedbFormatMessage(db, 548));
  // Only the count changes here; the colour is passed by value, so the caller has to store the
  // repaired one.
  if (audit->isFixing()) audit->addErrorsFixed(1);
  return true;
}

// ---------------------------------------------------------------------------

QeCmTransparency QeCmTransparency::fromFraction(double f) {
  // The clamps keep the product inside the alpha byte: a fraction of 2 would give 510 and spill
  // into the bits above it. The cast cuts off decimals, so 0.5 gives 127 and the value 0x0200007F.
  if (f < 0) return QeCmTransparency(0x02000000u);
  if (f > 1) return QeCmTransparency(0x020000FFu);
  return QeCmTransparency(0x02000000u | static_cast<std::uint32_t>(static_cast<int>(f * 255)));
}

// The method byte and alpha travel as one 32-bit integer, taken over unchecked, so any value
// written by dwgOut reads back bit for bit.
void QeCmTransparency::dwgIn(QeDbDwgFiler* filer) { m_value = static_cast<std::uint32_t>(filer->rdInt32()); }

void QeCmTransparency::dwgOut(QeDbDwgFiler* filer) const { filer->wrInt32(static_cast<std::int32_t>(m_value)); }
