/*
 * Stores visual styles in drawings and supplies the standard ones. The release picks among several
 * layouts: the mixed order of AC1021 and earlier, then each value with its operation, in DXF
 * either as a fixed list of groups or as a counted list by kind. What an older release has no room
 * for goes into a round-trip record as key and value pairs, and ItemRestorer puts it back on load.
 * The put helpers carry values from the fixed layouts into the style, whose properties are
 * addressed by number throughout. The last part fills a dictionary with whichever standard styles
 * it lacks.
 */
#include "database/render/QeDbVisualStyle.h"

#include <limits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/render/QeGiVisualStyleParts.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbRoundTripItems.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbXData.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/render/QeDbRenderFiling.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "database/core/QeDbClassOrder.h"

namespace {

namespace P = QeGiVisualStyleProperties;
namespace O = QeGiVisualStyleOperations;

QeRxObjectPtr makeVisualStyle() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbVisualStyle, QeDbVisualStyleImpl>::createInstance());
}

QeDbVisualStyleImpl* implOf(const QeDbObject* o) { return static_cast<const QeDbVisualStyle*>(o)->styleImpl(); }
QeGiVisualStyleImpl& styleOf(const QeDbObject* o) { return implOf(o)->style; }

// Values as a file gives them: stored without touching the operation.
void putInt(QeGiVisualStyleImpl& s, int id, std::int32_t value) {
  QeGiStaticVariant v;
  v.setInt(value);
  // setTrait takes an operation along with the value, so the current one is handed back. The
  // oldest layouts hold no operations, and the newer ones read theirs after the value.
  s.setTrait(id, &v, s.operation(id));
}
void putDouble(QeGiVisualStyleImpl& s, int id, double value) {
  QeGiStaticVariant v;
  v.setDouble(value);
  s.setTrait(id, &v, s.operation(id));
}
void putBool(QeGiVisualStyleImpl& s, int id, bool value) {
  QeGiStaticVariant v;
  v.setBoolean(value);
  s.setTrait(id, &v, s.operation(id));
}
// Colours travel whole, their colour and book names with them.
void putColor(QeGiVisualStyleImpl& s, int id, const QeCmColor& value) { s.setTrait(id, value, s.operation(id)); }
// Puts the value and its colour and book names back together, so that writing files what putColor
// stored.
QeCmColor colorOf(const QeGiVisualStyleImpl& s, int id) {
  QeCmColor color;
  color.setColor(s.colorValue(id));
  color.setNames(s.traitColorName(id), s.traitBookName(id));
  return color;
}
void putString(QeGiVisualStyleImpl& s, int id, const QeString& value) {
  QeGiStaticVariant v;
  v.setString(value);
  s.setTrait(id, &v, s.operation(id));
}

// The kind is not written to the file. Reader and writer both ask here, so a property that changes
// its kind changes the layout of the files.
std::int32_t kindOf(int id) { return QeGiVisualStyle::propertyType(id); }

// ---------------------------------------------------------------------------
// DWG

QeCmColor readDwgColor(QeDbDwgFiler* filer) {
  QeCmColor color;
  color.dwgIn(filer);
  return color;
}

void writeDwgColor(QeDbDwgFiler* filer, const QeGiVisualStyleImpl& s, int id) { colorOf(s, id).dwgOut(filer); }

// A value by its property's kind (releases after AC1021).
void readDwgValue(QeGiVisualStyleImpl& s, int id, QeDbDwgFiler* filer) {
  switch (kindOf(id)) {
    case QeGiVariant::kBoolean: putBool(s, id, filer->rdBool()); break;
    case QeGiVariant::kInt: putInt(s, id, filer->rdInt32()); break;
    case QeGiVariant::kDouble: putDouble(s, id, filer->rdDouble()); break;
    case QeGiVariant::kColor: putColor(s, id, readDwgColor(filer)); break;
    default: putString(s, id, filer->rdString()); break;
  }
  // The operation follows its value as a 16-bit number; readDwgValue and writeDwgValue have to
  // move exactly the same widths, or everything after them is misread.
  s.setOperation(id, filer->rdInt16());
}

void writeDwgValue(const QeGiVisualStyleImpl& s, int id, QeDbDwgFiler* filer) {
  switch (kindOf(id)) {
    case QeGiVariant::kBoolean: filer->wrBool(s.boolValue(id)); break;
    case QeGiVariant::kInt: filer->wrInt32(s.intValue(id)); break;
    case QeGiVariant::kDouble: filer->wrDouble(s.doubleValue(id)); break;
    case QeGiVariant::kColor: writeDwgColor(filer, s, id); break;
    default: filer->wrString(s.stringValue(id)); break;
  }
  filer->wrInt16(static_cast<std::int16_t>(s.operation(id)));
}

// The layout of AC1021 and earlier: the parts' values in their own
// order, no operations.
enum class Dwg : std::uint8_t { kLong, kShort, kByte, kBit, kReal, kColor, kRealAsLong, kExtra };
struct LegacyItem {
  int id;
  Dwg kind;
};
// The order is that of the file, not of the property numbers: 3 comes after 6, and 12 after the
// extra edge value, whose -1 is not a property. Reading and writing both walk this one table, so
// they cannot disagree on order. The properties here are 0 to 27.
constexpr LegacyItem kLegacyLayout[] = {
    {0, Dwg::kLong},   {1, Dwg::kLong},   {2, Dwg::kLong},  {4, Dwg::kReal},       {5, Dwg::kReal},
    {6, Dwg::kColor},  {3, Dwg::kLong},   {7, Dwg::kLong},  {8, Dwg::kLong},       {9, Dwg::kColor},
    {10, Dwg::kColor}, {11, Dwg::kLong},  {13, Dwg::kReal}, {14, Dwg::kLong},      {15, Dwg::kColor},
    {16, Dwg::kReal},  {17, Dwg::kShort}, {18, Dwg::kShort}, {19, Dwg::kLong},     {20, Dwg::kColor},
    {21, Dwg::kShort}, {22, Dwg::kByte},  {23, Dwg::kShort}, {24, Dwg::kBit},      {-1, Dwg::kExtra},
    {12, Dwg::kShort}, {25, Dwg::kLong},  {26, Dwg::kRealAsLong}, {27, Dwg::kLong},
};

// Files of AC1021 and earlier say by the sign of the face opacity and
// specular amount whether their modifier bit is on; the bit is the
// modifiers' own, so the value is kept without its sign.
bool signedByModifier(int id) { return id == P::kFaceOpacity || id == P::kFaceSpecularAmount; }

// An opacity of -0.6 is read as 0.6; that the modifier is off is known from the face modifiers
// property, which is filed on its own.
double legacyValueIn(int id, double value) { return signedByModifier(id) ? std::fabs(value) : value; }

double legacyValueOut(const QeGiVisualStyleImpl& s, int id) {
  const double value = s.doubleValue(id);
  if (!signedByModifier(id)) return value;
  const auto bit = static_cast<std::uint32_t>(id == P::kFaceOpacity ? 1 : 2);
  // Bit 1 belongs to the opacity and bit 2 to the specular amount. With modifiers 2, an opacity of
  // 0.6 goes out as -0.6; with modifiers 3 it stays 0.6.
  return (static_cast<std::uint32_t>(s.intValue(P::kFaceModifiers)) & bit) ? std::fabs(value) : -std::fabs(value);
}

void readLegacyDwg(QeGiVisualStyleImpl& s, QeDbDwgFiler* filer) {
  for (const LegacyItem& item : kLegacyLayout) {
    switch (item.kind) {
      case Dwg::kLong: putInt(s, item.id, filer->rdInt32()); break;
      case Dwg::kShort: putInt(s, item.id, filer->rdInt16()); break;
      case Dwg::kByte: putInt(s, item.id, filer->rdUInt8()); break;
      case Dwg::kBit: putBool(s, item.id, filer->rdBool()); break;
      case Dwg::kReal: putDouble(s, item.id, legacyValueIn(item.id, filer->rdDouble())); break;
      case Dwg::kColor: putColor(s, item.id, readDwgColor(filer)); break;
      // Property 26 is a real number in the style but a whole one in this layout.
      case Dwg::kRealAsLong: putDouble(s, item.id, static_cast<double>(filer->rdInt32())); break;
      case Dwg::kExtra: s.setExtraValue(filer->rdInt16()); break;
    }
  }
}

// Cut toward zero as the older layouts keep it; a value no 32-bit number
// holds (or none at all) goes out as the nearest one there is.
std::int32_t legacyWhole(double value) {
  // Only NaN differs from itself; it goes out as 0.
  if (!(value == value)) return 0;
  // The limits are tested before the cast, because converting a double that does not fit is
  // undefined behaviour. Inside them 2.9 becomes 2 and -2.9 becomes -2.
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

void writeLegacyDwg(const QeGiVisualStyleImpl& s, QeDbDwgFiler* filer) {
  for (const LegacyItem& item : kLegacyLayout) {
    switch (item.kind) {
      case Dwg::kLong: filer->wrInt32(s.intValue(item.id)); break;
      case Dwg::kShort: filer->wrInt16(static_cast<std::int16_t>(s.intValue(item.id))); break;
      case Dwg::kByte: filer->wrUInt8(static_cast<std::uint8_t>(s.intValue(item.id))); break;
      case Dwg::kBit: filer->wrBool(s.boolValue(item.id)); break;
      case Dwg::kReal: filer->wrDouble(legacyValueOut(s, item.id)); break;
      case Dwg::kColor: writeDwgColor(filer, s, item.id); break;
      case Dwg::kRealAsLong: filer->wrInt32(legacyWhole(s.doubleValue(item.id))); break;
      case Dwg::kExtra: filer->wrInt16(static_cast<std::int16_t>(s.extraValue())); break;
    }
  }
}

void dwgInProperties(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbVisualStyleImpl* impl = implOf(o);
  QeGiVisualStyleImpl& s = impl->style;
  const int version = filer->dwgVersion();
  if (version <= QeDbVersion::kAC1021) {
    readLegacyDwg(s, filer);
    // AC1021 alone has one more real here, between the values and the internal flag; reading it
    // for an earlier release would swallow the flag.
    if (version == QeDbVersion::kAC1021) impl->legacyReal = filer->rdDouble();
    impl->internalUse = filer->rdBool();
    return;
  }
  impl->formatRevision = filer->rdInt16();
  impl->internalUse = filer->rdBool();
  // Every release after AC1021 has these properties; the later ones follow only in releases after
  // AC1024.
  for (int id = 0; id <= P::kDisplayOptions; ++id) readDwgValue(s, id, filer);
  if (version > QeDbVersion::kAC1024)
    for (int id = P::kPost2010Prop28; id < P::kPropertyCount; ++id) readDwgValue(s, id, filer);
}

void dwgOutProperties(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeDbVisualStyleImpl* impl = implOf(o);
  const QeGiVisualStyleImpl& s = impl->style;
  const int version = filer->dwgVersion();
  if (version <= QeDbVersion::kAC1021) {
    writeLegacyDwg(s, filer);
    if (version == QeDbVersion::kAC1021) filer->wrDouble(impl->legacyReal);
    filer->wrBool(impl->internalUse);
    return;
  }
  // The revision written is 2 whatever formatRevision was read, since this code writes just that
  // one layout.
  filer->wrInt16(2);
  filer->wrBool(impl->internalUse);
  for (int id = 0; id <= P::kDisplayOptions; ++id) writeDwgValue(s, id, filer);
  if (version > QeDbVersion::kAC1024)
    for (int id = P::kPost2010Prop28; id < P::kPropertyCount; ++id) writeDwgValue(s, id, filer);
}

// ---------------------------------------------------------------------------
// DXF

// The fixed list of releases up to AC1024: group, property (-1 the colour
// placeholder, -2 the extra edge value).
struct FixedGroup {
  int code;
  int id;
};
// Writing follows this order, while reading finds each group by its code, so a file may bring them
// in another order. That works because no code appears twice.
constexpr FixedGroup kFixedList[] = {
    {71, 0},  {72, 1},  {73, 2},  {90, 3},   {40, 4},   {41, 5},  {62, -1}, {63, 6},   {74, 7},  {91, 8},
    {64, 9},  {65, 10}, {75, 11}, {175, 12}, {42, 13},  {92, 14}, {66, 15}, {43, 16},  {76, 17}, {77, 18},
    {78, 19}, {67, 20}, {79, 21}, {170, 22}, {171, 23}, {290, 24}, {174, -2}, {93, 25}, {44, 26}, {173, 27},
};

int fixedProperty(int code) {
  for (const FixedGroup& g : kFixedList)
    if (g.code == code) return g.id;
  // -3 stands for a code not in the list. Together with the -1 and -2 of the table, anything
  // negative means there is no property to set.
  return -3;
}

bool isColorCode(int code) { return code >= 62 && code <= 67; }
// 174 is missing on purpose: it is the extra edge value, which has no property number.
bool isShortCode(int code) { return (code >= 71 && code <= 79) || code == 170 || code == 171 || code == 173 || code == 175; }

// The base is how far the colour's groups are shifted from 62, so property 20 with code 67 uses
// base 5.
void writeDxfColor(QeDbDxfFiler* filer, const QeGiVisualStyleImpl& s, int id, int base) {
  colorOf(s, id).writeDxfFields(filer, base);
}

QeCmColor readDxfColor(QeDbDxfFiler* filer, int base) {
  // The caller has already taken the colour's first group to learn its code. It goes back so that
  // the colour is read whole.
  filer->pushBackItem();
  QeCmColor color;
  color.readDxfFields(filer, base);
  return color;
}

// After a property's groups in files after AC1021: its operation. A
// group of another code belongs to what follows and is put back.
void readDxfOperation(QeGiVisualStyleImpl& s, int id, QeDbDxfFiler* filer) {
  // Files of AC1021 and earlier have no operations, and at the end of the subclass data there is
  // no item to look at.
  if (filer->dwgVersion() <= QeDbVersion::kAC1021 || filer->atSubclassDataEnd()) return;
  if (filer->nextItem() == 176) {
    const std::int16_t op = filer->rdInt16();
    // With a negative id the group is still consumed but set nowhere, which keeps the list in step
    // past the last known property.
    if (id >= 0) s.setOperation(id, op);
    return;
  }
  filer->pushBackItem();
}

void writeFixedList(const QeDbVisualStyleImpl* impl, QeDbDxfFiler* filer, bool operations) {
  const QeGiVisualStyleImpl& s = impl->style;
  for (const FixedGroup& g : kFixedList) {
    if (g.id == -1) {
      // The placeholder is a constant with no property behind it and gets no operation; otherGroup
      // reads it and drops it.
      filer->wrInt16(62, 5);
      continue;
    }
    if (g.id == -2) {
      // The extra edge value is written only in the list without operations.
      if (!operations) filer->wrInt16(174, static_cast<std::int16_t>(s.extraValue()));
      continue;
    }
    // The order of these tests matters: the two signed values must be caught before the last
    // branch, which writes whatever is left as a plain real.
    if (isColorCode(g.code)) writeDxfColor(filer, s, g.id, g.code - 62);
    else if (!operations && signedByModifier(g.id)) filer->wrDouble(g.code, legacyValueOut(s, g.id));
    else if (isShortCode(g.code)) filer->wrInt16(g.code, static_cast<std::int16_t>(s.intValue(g.id)));
    else if (g.code >= 90 && g.code <= 93) filer->wrInt32(g.code, s.intValue(g.id));
    else if (g.code == 290) filer->wrBool(g.code, s.boolValue(g.id));
    else filer->wrDouble(g.code, s.doubleValue(g.id));
    if (operations) filer->wrInt16(176, static_cast<std::int16_t>(s.operation(g.id)));
  }
}

void writePropertyList(const QeGiVisualStyleImpl& s, QeDbDxfFiler* filer) {
  // The count goes first, because readPropertyList stops by it.
  filer->wrInt16(70, P::kPropertyCount);
  for (int id = 0; id < P::kPropertyCount; ++id) {
    switch (kindOf(id)) {
      case QeGiVariant::kBoolean: filer->wrBool(290, s.boolValue(id)); break;
      case QeGiVariant::kInt: filer->wrInt32(90, s.intValue(id)); break;
      case QeGiVariant::kDouble: filer->wrDouble(40, s.doubleValue(id)); break;
      // Every colour uses base 0 here, since a property is told by its position in the list and
      // not by its group code.
      case QeGiVariant::kColor: writeDxfColor(filer, s, id, 0); break;
      default: filer->wrString(1, s.stringValue(id)); break;
    }
    filer->wrInt16(176, static_cast<std::int16_t>(s.operation(id)));
  }
}

void dxfOutProperties(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  const QeDbVisualStyleImpl* impl = implOf(o);
  const int version = filer->dwgVersion();
  if (version <= QeDbVersion::kAC1021) {
    writeFixedList(impl, filer, false);
    filer->wrBool(291, impl->internalUse);
    filer->wrDouble(45, impl->legacyReal);
    return;
  }
  // The revision has to stand before the values: otherGroup decides on it whether readPropertyList
  // takes over the rest.
  filer->wrInt16(177, version <= QeDbVersion::kAC1024 ? 2 : 3);
  filer->wrBool(291, impl->internalUse);
  if (version <= QeDbVersion::kAC1024) writeFixedList(impl, filer, true);
  else writePropertyList(impl->style, filer);
}

// The property list (revision 3): values by kind in id order, each with its
// operation; reading ends at the count or at the end of the subclass data.
void readPropertyList(QeDbVisualStyleImpl* impl, QeDbDxfFiler* filer) {
  QeGiVisualStyleImpl& s = impl->style;
  int index = 0;
  // Unknown until group 70 arrives; without that group only the end of the data stops the loop.
  int count = -1;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    // Tested before the next item is taken, so what follows the list is left for the caller.
    if (count >= 0 && index >= count) return;
    const int code = filer->nextItem();
    QeGiStaticVariant value;
    switch (code) {
      // Going through the unsigned type turns a count stored as a negative 16-bit number into a
      // large one. The continue returns to the loop without counting a property.
      case 70: count = static_cast<std::uint16_t>(filer->rdInt16()); continue;
      case 291: impl->internalUse = filer->rdBool(); continue;
      case 1: value.setString(filer->rdStringValue()); break;
      case 40: value.setDouble(filer->rdDouble()); break;
      case 90: value.setInt(filer->rdInt32()); break;
      case 290: value.setBoolean(filer->rdBool()); break;
      case 62:
      case 420: {
        // A colour goes in whole, its names with it.
        const QeCmColor color = readDxfColor(filer, 0);
        // The colour is set here and value stays undefined, so the general setTrait below passes
        // it over. Properties past the last known one are read and discarded.
        if (index < P::kPropertyCount) s.setTrait(index, color, O::kSet);
        break;
      }
      // An unknown group does not advance the index, so the values after it still land on their
      // own properties.
      default:  continue;
    }
    // Set as kSet first; a 176 group right after replaces that with the filed operation.
    if (index < P::kPropertyCount && value.type() != QeGiVariant::kUndefined) s.setTrait(index, &value, O::kSet);
    readDxfOperation(s, index < P::kPropertyCount ? index : -1, filer);
    ++index;
  }
}

// kPropertiesHook has no DXF reader, so the property groups are taken here, one group per call.
// Except for the list of revision 3, nothing depends on their order.
void otherGroup(QeDbObject* o, QeDbDxfFiler* filer, int code) {
  QeDbVisualStyleImpl* impl = implOf(o);
  QeGiVisualStyleImpl& s = impl->style;
  switch (code) {
    case 291: impl->internalUse = filer->rdBool(); return;
    case 45: impl->legacyReal = filer->rdDouble(); return;
    case 174: s.setExtraValue(filer->rdInt16()); return;
    // The placeholder colour is read to move past all of its groups, and the result is dropped.
    case 62: readDxfColor(filer, 0); return;
    case 177:
      impl->formatRevision = filer->rdInt16();
      if (impl->formatRevision == 3) readPropertyList(impl, filer);
      return;
    default: break;
  }
  const int id = fixedProperty(code);
  // A code outside the fixed list changes nothing, and reading goes on with the next group.
  if (id < 0) {
    
    return;
  }
  if (isColorCode(code)) putColor(s, id, readDxfColor(filer, code - 62));
  else if (isShortCode(code)) putInt(s, id, filer->rdInt16());
  else if (code >= 90 && code <= 93) putInt(s, id, filer->rdInt32());
  else if (code == 290) putBool(s, id, filer->rdBool());
  else if (filer->dwgVersion() <= QeDbVersion::kAC1021) putDouble(s, id, legacyValueIn(id, filer->rdDouble()));
  else putDouble(s, id, filer->rdDouble());
  // The operation belongs to the property just set, so it has to be looked for at once, before
  // another group is taken.
  readDxfOperation(s, id, filer);
}

// The style type: 32 bits in DWG, 16 in DXF; stored as read, without
// configuring its preset.
void dwgInType(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) { styleOf(o).setTypeRaw(filer->rdInt32()); }
void dwgOutType(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) { filer->wrInt32(styleOf(o).type()); }
void dxfInType(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) { styleOf(o).setTypeRaw(filer->rdInt16()); }
void dxfOutType(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  // Group 70 is the style type here, while in the list of revision 3 the same code is the property
  // count.
  filer->wrInt16(70, static_cast<std::int16_t>(styleOf(o).type()));
}

const QeDbFieldHook kTypeHook{dwgInType, dwgOutType, dxfInType, dxfOutType};
const QeDbFieldHook kPropertiesHook{dwgInProperties, dwgOutProperties, nullptr, dxfOutProperties};

// ---------------------------------------------------------------------------
// Round trip

// The key of a round-trip item: what it names and the property number.
struct RoundTripKey {
  // RTVSPropertyOp5 is an operation, RTVSPost2010PropOp30 an operation in the newer spelling, and
  // RTVSPost2010Prop30 a value.
  enum Kind { kUnknown, kOperation, kPost2010Operation, kValue } kind = kUnknown;
  int id = 0;
  // What the text after the digits says of a colour value.
  enum Rest { kOther, kColorIndex, kColorRGB } rest = kOther;
};

// The key texts as stored (bytes) and as read (units). The three keys share
// "RTVSP"; "RTVSPost2010Prop" followed by "Op" names an operation.
template <class Char>
struct StyleKeyTexts;
template <>
struct StyleKeyTexts<char> {
  // The common part ends in the P that Property and Post share, so the texts after it begin with
  // their second letter. The char and char16_t sets have to spell the same keys.
  static constexpr std::string_view common = "RTVSP", operation = "ropertyOp", post2010 = "ost2010Prop", op = "Op",
                                    colorIndex = "ColorIndex", colorRgb = "ColorRGB";
};
template <>
struct StyleKeyTexts<char16_t> {
  static constexpr std::u16string_view common = u"RTVSP", operation = u"ropertyOp", post2010 = u"ost2010Prop",
                                       op = u"Op", colorIndex = u"ColorIndex", colorRgb = u"ColorRGB";
};

// What a key names. `whole` where every character up to the end (or a NUL)
// was one of a key's: such a key is plain text whatever its page.
template <class Char>
RoundTripKey classifyStyleKey(std::basic_string_view<Char> text, bool& whole) {
  using K = StyleKeyTexts<Char>;
  RoundTripKey out;
  whole = false;
  auto isDigit = [](Char c) { return c >= Char('0') && c <= Char('9'); };
  // A NUL in the key fails the prefix or ends the digits, as it would end
  // the key's text.
  auto digitAt = [&](std::size_t i) { return i < text.size() && isDigit(text[i]); };
  if (!text.starts_with(K::common)) return out;
  std::size_t at = K::common.size();
  const std::basic_string_view<Char> tail = text.substr(at);
  if (tail.starts_with(K::operation)) {
    at += K::operation.size();
    if (!digitAt(at)) return out;
    out.kind = RoundTripKey::kOperation;
  } else if (tail.starts_with(K::post2010)) {
    at += K::post2010.size();
    if (digitAt(at)) {
      // Digits straight after Prop make it a value key; Op has to come between them for an
      // operation.
      out.kind = RoundTripKey::kValue;
    } else if (text.substr(at).starts_with(K::op) && digitAt(at + K::op.size())) {
      out.kind = RoundTripKey::kPost2010Operation;
      at += K::op.size();
    } else {
      return out;
    }
  } else {
    return out;
  }
  long n = 0;
  // All digits are consumed, but the number stops growing at 100000 or more, so a long run of them
  // cannot overflow and stays above the property count. RTVSPost2010Prop31ColorRGB gives a value
  // key, 31 and kColorRGB.
  for (; at < text.size() && isDigit(text[at]); ++at)
    if (n < 100000) n = n * 10 + (text[at] - Char('0'));
  out.id = static_cast<int>(n);
  whole = true;
  if (at == text.size() || text[at] == Char(0)) return out;
  std::basic_string_view<Char> rest = text.substr(at);
  rest = rest.substr(0, rest.find(Char(0)));
  if (rest == K::colorIndex)
    out.rest = RoundTripKey::kColorIndex;
  else if (rest == K::colorRgb)
    out.rest = RoundTripKey::kColorRGB;
  else
    whole = false;
  return out;
}

// A key as stored where its bytes read as themselves, else as read.
RoundTripKey classifyStyleItem(QeDbRoundTripItem& item) {
  bool whole = false;
  std::string_view bytes;
  if (item.storedBytes(bytes)) {
    const RoundTripKey key = classifyStyleKey(bytes, whole);
    // The stored bytes are enough when they make up a complete key or are plain text. Otherwise
    // the key is judged again from the decoded text.
    if (whole || QeDbRoundTripItem::isPlain(bytes)) return key;
  }
  return classifyStyleKey(item.text(), whole);
}

// Takes the round-trip items as key and value pairs, one item at a time.
// Every item taken leaves takenAll() true; a colour index outside the
// palette is passed over and keeps the record for the audit.
class ItemRestorer {
public:
  explicit ItemRestorer(QeGiVisualStyleImpl& style) : m_style(style) {}

  // False stops the walk: an item this reader does not know.
  bool take(QeDbRoundTripItem& item) {
    // Items alternate: a key in group 102 is held in m_key, and the next item is its value.
    if (!m_pending) {
      if (item.code() != 102) return fail();
      m_key = classifyStyleItem(item);
      if (m_key.kind == RoundTripKey::kUnknown) return fail();
      if (m_key.kind == RoundTripKey::kPost2010Operation && m_key.id >= P::kPropertyCount) return fail();
      m_pending = true;
      return true;
    }
    // Cleared before the value is looked at, so every return below leaves the restorer ready for
    // the next key.
    m_pending = false;
    if (m_key.kind != RoundTripKey::kValue) {
      if (m_key.id >= P::kPropertyCount) return true;  // an operation of a later release
      if (item.code() != 70) return fail();
      m_style.setOperation(m_key.id, item.int16());
      return true;
    }
    // A value for an unknown property stops the walk and keeps the record, whereas an unknown
    // operation above is passed over.
    if (m_key.id >= P::kPropertyCount) return fail();
    QeGiStaticVariant v;
    switch (item.code()) {
      case 140: v.setDouble(item.real()); break;
      case 1: v.setString(QeString(item.text())); break;
      case 280: v.setBoolean(item.int8() != 0); break;
      case 90:
        // Group 90 serves three cases: a whole number, a colour index or an RGB value. The
        // property's kind separates the first, and the text at the end of the key the other two.
        if (kindOf(m_key.id) == QeGiVariant::kInt) {
          v.setInt(item.int32());
        } else if (m_key.rest == RoundTripKey::kColorIndex) {
          const std::int32_t index = item.int32();
          if (index < 0 || index > 257) {
            // Returning true lets the remaining items still be restored, while the cleared flag
            // keeps the record from being dropped.
            m_takenAll = false;
            return true;
          }
          QeCmColor color;
          color.setColorIndex(static_cast<std::uint16_t>(index));
          v.setColor(QeEntityColor(color.color()));
        } else if (m_key.rest == RoundTripKey::kColorRGB) {
          const auto rgb = static_cast<std::uint32_t>(item.int32());
          // A save without an RGB value writes 0xFF000000 here; its top byte is not zero, so the
          // index set by the pair before it stands. Otherwise the top byte masked off by the save
          // returns: 0x00FF8000 becomes 0xC2FF8000.
          if ((rgb >> 24) == 0) v.setColor(QeEntityColor(0xC2000000u | rgb));
        } else {
          return fail();
        }
        break;
      default: return fail();
    }
    // This sets the operation to kSet as well. The save puts the operation pair after the value,
    // so the right one lands last.
    if (v.type() != QeGiVariant::kUndefined) m_style.setTrait(m_key.id, &v, O::kSet);
    return true;
  }

  // A key left without its value counts as taken only for an operation of
  // a later release.
  bool takenAll() const {
    // Called after the walk, when a key may be left waiting for a value that never came.
    if (m_pending && !(m_key.kind != RoundTripKey::kValue && m_key.id >= P::kPropertyCount)) return false;
    return m_takenAll;
  }

private:
  bool fail() {
    m_takenAll = false;
    m_pending = false;
    return false;
  }

  QeGiVisualStyleImpl& m_style;
  // Has meaning while m_pending is true.
  RoundTripKey m_key;
  bool m_pending = false;
  bool m_takenAll = true;
};

// Drops the marker older saves leave in the "ACAD" extended data.
void dropSavedByMarker(QeDbObject* object) {
  QeResBufPtr chain = object->xdataFor(QeStaticString(u"ACAD"));
  if (!chain) return;
  // The walk starts at the second item, so there is always a previous one to relink and the head
  // of the chain stays.
  QeResBuf* previous = chain.get();
  for (QeResBuf* item = chain->nextPtr(); item; previous = item, item = item->nextPtr()) {
    if (item->restype() != 1000 || !QeEqualNoCase(item->getString().c_str(), u"AcDbSavedByObjectVersion")) continue;
    QeResBuf* after = item->nextPtr();
    // Unlinks two items, the marker and the one after it: head, marker, number, rest becomes head,
    // rest. A marker at the very end simply ends the chain.
    previous->setNext(after ? after->nextPtr() : nullptr);
    // The shortened chain has to be stored on the object again for the removal to take effect.
    object->setExtendedData(chain.get());
    return;
  }
}

// ---------------------------------------------------------------------------
// Standard styles

struct Standard {
  const char16_t* name;
  int type;
  bool internalUse;
};
// The second number is the style type and also the bit used in the masks below, so it must stay
// under 32 and be unique. Types 10 and 17 to 19 have no entry.
constexpr Standard kStandards[] = {
    {u"Flat", 0, true},           {u"FlatWithEdges", 1, true},    {u"Gouraud", 2, true},
    {u"GouraudWithEdges", 3, true}, {u"2dWireframe", 4, false},   {u"Wireframe", 5, false},
    {u"Hidden", 6, false},        {u"Basic", 7, true},            {u"Realistic", 8, false},
    {u"Conceptual", 9, false},    {u"Dim", 11, true},             {u"Brighten", 12, true},
    {u"Thicken", 13, true},       {u"Linepattern", 14, true},     {u"Facepattern", 15, true},
    {u"ColorChange", 16, true},   {u"JitterOff", 20, true},       {u"OverhangOff", 21, true},
    {u"EdgeColorOff", 22, true},  {u"Shades of Gray", 23, false}, {u"Sketchy", 24, false},
    {u"X-Ray", 25, false},        {u"Shaded with edges", 26, false}, {u"Shaded", 27, false},
};
// One bit for each type in kStandards: 0 to 9, 11 to 16 and 20 to 27. A style added to the table
// needs its bit here, or missingStandards will not report it.
constexpr std::uint32_t kAllStandards = 0x0FF1FBFFu;

// Folds A to Z only, so the comparison does not depend on a locale.
char16_t lowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

void addStandard(QeDbDictionary* dictionary, const Standard& standard) {
  QeSmartPtr<QeDbVisualStyle> style = QeDbVisualStyle::createObject();
  style->setDescription(QeString(standard.name));
  // setType is used rather than setTypeRaw, so that the new style gets the preset of its type and
  // not just the number.
  style->setType(standard.type);
  style->setInternal(standard.internalUse);
  dictionary->putByName(QeString(standard.name), style.get());
}

std::uint32_t missingStandards(const QeDbDictionary* dictionary);

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbVisualStyle, QeDbObject, u"AcDbVisualStyle", makeVisualStyle)

QeDbVisualStyle::QeDbVisualStyle(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbVisualStyle> QeDbVisualStyle::createObject() { return qedbCreateObject<QeDbVisualStyle>(); }

QeString QeDbVisualStyle::description() const {
  checkOpenForRead();
  return styleImpl()->description;
}

void QeDbVisualStyle::setDescription(const QeString& text) {
  checkOpenForWrite();
  styleImpl()->description = text;
}

std::int32_t QeDbVisualStyle::type() const {
  checkOpenForRead();
  return styleImpl()->style.type();
}

void QeDbVisualStyle::setType(std::int32_t type) {
  checkOpenForWrite();
  styleImpl()->style.setType(type);
}

bool QeDbVisualStyle::isInternalUseOnly() const {
  checkOpenForRead();
  return styleImpl()->internalUse;
}

void QeDbVisualStyle::setInternal(bool on) {
  checkOpenForWrite();
  styleImpl()->internalUse = on;
}

const QeGiVisualStyle& QeDbVisualStyle::visualStyle() const {
  checkOpenForRead();
  return styleImpl()->style;
}

std::uint32_t QeDbVisualStyle::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  // The traits get this object's id, not a copy of its properties; null traits are allowed.
  if (traits) traits->setVisualStyle(objectId());
  return kDrawableNone;
}

void QeDbVisualStyle::setVisualStyle(const QeGiVisualStyle& style) {
  checkOpenForWrite();
  // Replaces the style's content in place, so references given out by visualStyle stay attached to
  // this object.
  QeGiVisualStyle::assign(styleImpl()->style, style);
}

const QeGiFaceStyle& QeDbVisualStyle::faceStyle() const {
  checkOpenForRead();
  return styleImpl()->style.faceStylePart();
}

const QeGiEdgeStyle& QeDbVisualStyle::edgeStyle() const {
  checkOpenForRead();
  return styleImpl()->style.edgeStylePart();
}

void QeDbVisualStyle::setFaceStyle(const QeGiFaceStyle& style) {
  checkOpenForWrite();
  // Only the face part is replaced; edge and display settings stay. The two setters below do the
  // same for their own parts.
  styleImpl()->style.copyFaceStyle(style);
}

void QeDbVisualStyle::setEdgeStyle(const QeGiEdgeStyle& style) {
  checkOpenForWrite();
  styleImpl()->style.copyEdgeStyle(style);
}

void QeDbVisualStyle::setDisplayStyle(const QeGiDisplayStyle& style) {
  checkOpenForWrite();
  styleImpl()->style.copyDisplayStyle(style);
}

// The properties' layout changes with the release as a whole: one step.
const QeDbDescribedFields& QeDbVisualStyle::fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The description and type are ordinary steps. otherGroup is registered beside the table and
  // takes the DXF groups that the entries do not.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbVisualStyle"),
      qefw::value("description", T::kString, K::kTV, qedxfcode::kName,
                  QEFW_MEMBER(QeDbVisualStyle, styleImpl, description)),
      qefw::hook("type", kTypeHook, 70),
      qefw::hook("properties", kPropertiesHook),
  };
  static const QeDbDescribedFields described({"AcDbVisualStyle", "AcDbVisualStyle", entries, otherGroup});
  return described;
}

const QeDbDescribedFields& qedbVisualStyleFields() { return QeDbVisualStyle::fields(); }

namespace {

QeString roundTripKey(const char16_t* prefix, int id, const char16_t* rest = u"") {
  QeString key(prefix);
  // For 30 with ColorRGB the result is RTVSPost2010Prop30ColorRGB, the form classifyStyleKey takes
  // apart again.
  key += QeString::fromUtf8(std::to_string(id));
  key += rest;
  return key;
}

// What the restore reads back: the operations of every property (files of
// AC1021 and older keep none), then the values and operations of the
// properties those files have no place for.
QeResBufPtr roundTripItems(const QeGiVisualStyleImpl& s, int version) {
  QeResBufChainBuilder chain;
  // AC1024 files keep operations beside their values, so this block is for the older ones.
  if (version <= QeDbVersion::kAC1021) {
    for (int id = 0; id < P::kPropertyCount; ++id) {
      chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPropertyOp", id)));
      chain.add(QeResBuf::newInt16(70, static_cast<std::int16_t>(s.operation(id))));
    }
  }
  // 0 to 27 have a place in the older layouts, so the record starts at 28.
  for (int id = 28; id < P::kPropertyCount; ++id) {
    switch (kindOf(id)) {
      // A colour takes two pairs, the index first and the RGB value second. The restore applies
      // them in that order, so a true colour overrides its nearest index.
      case QeGiVariant::kColor: {
        QeCmColor color;
        color.setColor(s.colorValue(id));
        const QeEntityColor value(s.colorValue(id));
        const bool rgb = value.colorMethod() == QeEntityColor::kByColor;
        chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPost2010Prop", id, u"ColorIndex")));
        chain.add(QeResBuf::newInt32(90, color.colorIndex()));
        chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPost2010Prop", id, u"ColorRGB")));
        chain.add(QeResBuf::newInt32(90, rgb ? static_cast<std::int32_t>(value.rawColor() & 0xFFFFFFu)
                                             : static_cast<std::int32_t>(0xFF000000u)));
        break;
      }
      case QeGiVariant::kBoolean:
        chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPost2010Prop", id)));
        chain.add(QeResBuf::newInt8(280, s.boolValue(id) ? 1 : 0));
        break;
      case QeGiVariant::kInt:
        chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPost2010Prop", id)));
        chain.add(QeResBuf::newInt32(90, s.intValue(id)));
        break;
      case QeGiVariant::kDouble:
        chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPost2010Prop", id)));
        chain.add(QeResBuf::newDouble(140, s.doubleValue(id)));
        break;
      default:
        chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPost2010Prop", id)));
        chain.add(QeResBuf::newString(1, s.stringValue(id)));
        break;
    }
    // Has to follow the value pairs, because restoring a value resets the operation to kSet.
    chain.add(QeResBuf::newString(102, roundTripKey(u"RTVSPost2010PropOp", id)));
    chain.add(QeResBuf::newInt16(70, static_cast<std::int16_t>(s.operation(id))));
  }
  return chain.head;
}

}  // namespace

void QeDbVisualStyleImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  if (version <= QeDbVersion::kAC1018) {
    // One marker however often the style is prepared.
    dropSavedByMarker(object);
    qedbAppendSavedByMarker(object);
  }
  const bool roundTrip = qedbSaveRoundTrip(object->database());
  // For these releases the style is erased or turned into a proxy, so a record of its properties
  // is not written.
  if (version <= QeDbVersion::kAC1014) {
    qedbEraseOrProxyForSave(object, saveArg, version, roundTrip);
    return;
  }
  // Releases after AC1024 file every property themselves, and a style without an id is not yet in
  // a database that could hold the record.
  if (version > QeDbVersion::kAC1024 || !roundTrip || object->objectId().isNull()) return;
  qedbWriteRoundTrip(object, roundTripItems(style, version).get());
}

void QeDbVisualStyleImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  dropSavedByMarker(object);
  // These two values for the 2D wireframe style come before the record is read, so whatever the
  // record says about properties 28 and 30 wins.
  if (style.type() == QeGiVisualStyle::k2DWireframe) {
    putBool(style, 28, true);
    putBool(style, 30, false);
  }
  QeDbXrecordPtr xrecord = qedbRoundTripXrecord(object);
  if (!xrecord) return;
  ItemRestorer restorer(style);
  // An item that stops the walk leaves the record in place, along with the values restored up to
  // then.
  if (!qedbForEachRoundTripItem(xrecord.get(), [&](QeDbRoundTripItem& item) { return restorer.take(item); })) return;
  if (restorer.takenAll()) qedbDropRoundTrip(object, xrecord);
}

bool qedbVisualStyleRestoreIsQuiet(QeDbObject* object, int) {
  // Tells whether restoring this object can run without an error: its marker data must decode and
  // its record, if there is one, must be whole.
  if (!qedbXDataBlockDecodes(object, QeStaticString(u"ACAD"))) return false;
  if (object->extensionDictionaryId().isNull()) return true;
  // The items' values are read only as their types allow, and what they
  // set answers no error: the walk over the record is all that can fail.
  const QeDbXrecordPtr xrecord = qedbRoundTripXrecord(object);
  return !xrecord || qedbXrecordItemsWhole(xrecord.get());
}

// The answer is the style type, not the position in the table: "dim" gives 11 although it is the
// eleventh entry, at position 10. Case is ignored, and -1 means the name is no standard one.
int qedbStandardVisualStyleIndex(const QeString& name) {
  const char16_t* text = name.c_str();
  const std::size_t length = std::char_traits<char16_t>::length(text);
  // The longest standard name has 17 characters, so a longer text is turned away before any
  // comparison.
  if (length >= 24) return -1;
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] >= 128) return -1;
  for (const Standard& standard : kStandards) {
    const char16_t* a = text;
    const char16_t* b = standard.name;
    while (*a && *b && lowerAscii(*a) == lowerAscii(*b)) ++a, ++b;
    // Both texts must end together; otherwise "Shaded" would match "Shaded with edges".
    if (*a == 0 && *b == 0) return standard.type;
  }
  return -1;
}

void qedbEnsureStandardVisualStyles(QeDbDatabase* db) {
  if (!QeDbVisualStyle::desc()) return;
  // A new dictionary is filled as it is made.
  const QeDbObjectId dictionaryId = db->visualStyleDictionaryId(true);
  // Opened for read first, so a dictionary that already has all the styles is not opened for
  // write.
  QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  if (missingStandards(dictionary) == 0) return;
  // The read access is given up before the same dictionary is opened for write.
  opened.release();
  opened = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
  qedbAddStandardVisualStyles(static_cast<QeDbDictionary*>(opened.get()));
}

void qedbAddStandardVisualStyles(QeDbDictionary* dictionary) {
  if (!QeDbVisualStyle::desc()) return;
  // Worked out once, before anything is added, so the dictionary is not walked again for each
  // style.
  const std::uint32_t missing = missingStandards(dictionary);
  for (const Standard& standard : kStandards)
    if (missing & (1u << standard.type)) addStandard(dictionary, standard);
}

namespace {
std::uint32_t missingStandards(const QeDbDictionary* dictionary) {
  std::uint32_t present = 0;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next()) {
    // An erased style counts as missing and is made anew under its name.
    if (it->objectId().isErasedOrNull()) continue;
    // Matching goes by the entry's name alone; the type of the style stored under it is not looked
    // at.
    const int index = qedbStandardVisualStyleIndex(it->name());
    if (index >= 0) present |= 1u << index;
  }
  // With only Dim absent the result is 0x800, bit 11.
  return kAllStandards & ~present;
}
}  // namespace

void qedbRenderInitClasses() {
  if (QeDbVisualStyle::desc()) return;
  // The style implementation and its parts are registered before QeDbVisualStyle, which is built
  // on them; the shutdown below goes in the reverse order. A second call ends at the check above.
  qedbInitRowClassBy(qedbClassRow(u"QeGiVisualStyleImpl"), &qegiVisualStyleInitClasses);
  qegiStylePartsInitClasses();
  QeDbVisualStyle::rxInit();
}

void qedbRenderUninitClasses() {
  // A start that stopped before the style's row made the graphics parts.
  if (!QeDbVisualStyle::desc() && !qedbRowClassNoted(qedbClassRow(u"AcDbVisualStyle"))) return;
  QeDbVisualStyle::rxUninit();
  qegiStylePartsUninitClasses();
  qedbUninitRowClassBy(qedbClassRow(u"QeGiVisualStyleImpl"), &qegiVisualStyleUninitClasses);
}
