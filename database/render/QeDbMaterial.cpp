/*
 * Carries materials to and from DWG and DXF, keeps in extension-dictionary records what a target
 * layout cannot hold, and sets up three default materials. Each map channel lives twice: getters
 * answer the current maps, while the field readers and writers use the filing copies. A save to a
 * file needs saveRoundTripData first, which reduces the filing copies to what the version holds
 * and moves the rest into records. A load reads the fields, then needs restoreRoundTripData to
 * take the records back and fill the current maps. Memory filers need neither step: they copy
 * between the two sets around each read or write.
 */
#include "database/render/QeDbMaterial.h"

#include <cmath>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDefaultContent.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbRoundTripItems.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecDxfFiler.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "graphics/gi/QeGiMaterialTraits.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

using M = QeDbMaterialImpl;
constexpr int kChannels = M::kChannelCount;

QeRxObjectPtr makeMaterial() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbMaterial, QeDbMaterialImpl>::createInstance());
}

// The cast is unchecked, so `o` has to be a QeDbMaterial; the hooks below meet that because they
// hang on that class's own field list. A const object still yields a writable implementation.
M* implOf(const QeDbObject* o) { return static_cast<const QeDbMaterial*>(o)->materialImpl(); }

// Whatever is not a file counts as memory. Such filers carry more than a file's layout does: v
// tiling apart from u, generic textures, a procedural block for a channel other than diffuse, and
// the advanced values.
bool isMemoryFiler(const QeDbFiler* filer) { return filer->filerType() != QeDbFilerType::kFile; }

// The DXF groups of a channel's map, in writing order.
struct MapCodes {
  // The order here is the order of the positional initialisers below. A pointer to one of these
  // members picks a column of the table for channelOf().
  int blend, source, file, projection, tiling, autoTransform, transform;
};
// Rows are indexed by channel number. No code occurs twice in the table, so one code settles both
// the channel and the member. Codes 270, 272 and 273 do return among the advanced groups, which is
// why those are read by position and not looked up here.
constexpr MapCodes kMapCodes[kChannels] = {
    {42, 72, 3, 73, 74, 75, 43},       {46, 77, 4, 78, 79, 170, 47},      {48, 171, 6, 172, 173, 174, 49},
    {141, 175, 7, 176, 177, 178, 142}, {143, 179, 8, 270, 271, 272, 144}, {146, 273, 9, 274, 275, 276, 147},
};
// Same channel order as the codes. These texts are the keys of the texture records, and with
// "TILE" appended the keys of the tiling records, so changing one would leave records in existing
// drawings unfound.
constexpr const char16_t* kChannelNames[kChannels] = {u"DIFFUSE", u"SPECULAR", u"REFLECTION",
                                                      u"OPACITY", u"BUMP",     u"REFRACTION"};

// The channel whose map group `code` is at `member` of MapCodes, else -1.
int channelOf(int code, int MapCodes::*member) {
  // Code 78 with the projection member matches row 1 and answers 1; the same code with the tiling
  // member matches nothing and answers -1.
  for (int c = 0; c < kChannels; ++c)
    if (kMapCodes[c].*member == code) return c;
  return -1;
}

// Has to agree with the QeDbMaterialImpl constructor: writeDxfMap leaves out a source equal to
// this value, and a reader then keeps what the constructor set.
std::int32_t defaultSource(int channel) { return channel == M::kRefraction ? 0 : 1; }

// The tolerance is absolute and applies to each of the 16 entries, the translation ones included.
// A transform off by 5e-11 therefore counts as the identity, is not written to DXF, and comes back
// as the exact identity.
bool isIdentity(const QeGeMatrix3d& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(m(r, c) - (r == c ? 1.0 : 0.0)) > 1e-10) return false;
  return true;
}

// A group's value whatever its code, as a number (texts read as 0).
double readNumber(QeDbDxfFiler* filer, int code) {
  // The code's type decides which read is made, so the value is consumed in the form it was stored
  // in. Callers also use this to step over a group they do not want.
  switch (groupCodeValueType(code)) {
    case DxfValueType::Bool: return filer->rdBool() ? 1.0 : 0.0;
    case DxfValueType::Int8: return filer->rdInt8();
    case DxfValueType::Int16: return filer->rdInt16();
    case DxfValueType::Int32: return filer->rdInt32();
    case DxfValueType::Int64: return static_cast<double>(filer->rdInt64());
    case DxfValueType::Double:
    case DxfValueType::Angle: return filer->rdDouble();
    // The text is still read, so that the filer moves past it; the 0 merely stands in for a
    // number.
    default: filer->rdStringValue(); return 0.0;
  }
}

// The next group of a sequence that must go on: 69 at the end of the data.
double nextNumber(QeDbDxfFiler* filer) {
  // Checked before each item, so a block read by position that ends early raises an error instead
  // of running into the data of whatever follows.
  if (filer->atSubclassDataEnd() || filer->atEOF()) throw QeError(eQeBadDxfSequence);
  const int code = filer->nextItem();
  return readNumber(filer, code);
}

// Goes through a signed 64-bit integer because converting a negative double straight to an
// unsigned type is undefined. The grey 0xC2808080 is filed as the signed value -1031765888; read
// back as a double, it turns into 0xC2808080 again here.
std::uint32_t rawOf(double value) { return static_cast<std::uint32_t>(static_cast<std::int64_t>(value)); }

// A raw colour from a file: eQeInvalidInput for a method byte that is none.
QeEntityColor checkedColor(std::uint32_t raw) {
  QeEntityColor color;
  color.setRawColor(raw);
  return color;
}

// ---------------------------------------------------------------------------
// Variants of generic textures

void writeDwgVariant(const QeGiVariant& v, QeDbDwgFiler* filer) {
  // The type number goes first and tells readDwgVariant which value follows. An undefined variant
  // is that number alone.
  filer->wrInt16(static_cast<std::int16_t>(v.type()));
  switch (v.type()) {
    case QeGiVariant::kBoolean: filer->wrBool(v.asBoolean()); break;
    case QeGiVariant::kInt: filer->wrInt16(static_cast<std::int16_t>(v.asInt())); break;
    case QeGiVariant::kDouble: filer->wrDouble(v.asDouble()); break;
    case QeGiVariant::kColor: {
      QeCmColor color;
      // A colour travels in QeCmColor's own DWG form, so writer and reader both go through that
      // class and exchange just the raw colour with the variant.
      color.setColor(v.asColor().rawColor());
      color.dwgOut(filer);
      break;
    }
    case QeGiVariant::kString: filer->wrString(v.asString()); break;
    case QeGiVariant::kTable: {
      // Only the elements written are counted: the reader expects each.
      std::int16_t written = 0;
      QeString name;
      for (std::int32_t i = 0; i < v.getElemCount(); ++i)
        if (v.getElemAt(i, name)->type() != QeGiVariant::kUndefined) ++written;
      // A table of five elements, two of them undefined, writes 3 and then three pairs of name and
      // value. The loop below has to skip by the same test, or the reader would run past the
      // table's end.
      filer->wrInt16(written);
      for (std::int32_t i = 0; i < v.getElemCount(); ++i) {
        const QeGiVariant* element = v.getElemAt(i, name);
        if (element->type() == QeGiVariant::kUndefined) continue;
        filer->wrString(name);
        writeDwgVariant(*element, filer);
      }
      break;
    }
    default: break;
  }
}

void readDwgVariant(QeGiVariant& v, QeDbDwgFiler* filer, int depth) {
  // The root is read at depth 0 and each nested table adds 1. The limit keeps damaged data that
  // nests endlessly from exhausting the stack.
  if (depth > QeGiVariant::kMaxDepth) throw QeError(eQeInvalidInput);
  switch (filer->rdInt16()) {
    case QeGiVariant::kBoolean: v.setBoolean(filer->rdBool()); break;
    case QeGiVariant::kInt: v.setInt(filer->rdInt16()); break;
    case QeGiVariant::kDouble: v.setDouble(filer->rdDouble()); break;
    case QeGiVariant::kColor: {
      QeCmColor color;
      color.dwgIn(filer);
      v.setColor(QeEntityColor(color.color()));
      break;
    }
    case QeGiVariant::kString: v.setString(filer->rdString()); break;
    case QeGiVariant::kTable: {
      const std::int16_t count = filer->rdInt16();
      // A count is 0 or more in valid data, so a negative one is reported instead of being taken
      // as an empty table.
      if (count < 0) throw QeError(eQeInvalidInput);
      for (std::int16_t i = 0; i < count; ++i) {
        const QeString name = filer->rdString();
        // The element is put in place undefined and then filled where it stands, which spares
        // copying a finished subtable into its parent. With a repeated name the later value is the
        // one that remains.
        v.setElem(name, QeGiStaticVariant());
        readDwgVariant(*v.getElem(name), filer, depth + 1);
      }
      break;
    }
    // An undefined element has no value after its type, so nothing more is read and the variant
    // stays as it came in.
    default: break;
  }
}

// DXF has no type number for a variant: the group code itself tells the type. A table is a run of
// 300 name and value pairs closed by a 292 of false, so a table with one integer element "a" of 5
// gives 300 "a", 271 5, 292 false.
void writeDxfVariant(const QeGiVariant& v, QeDbDxfFiler* filer) {
  switch (v.type()) {
    case QeGiVariant::kBoolean: filer->wrBool(291, v.asBoolean()); break;
    case QeGiVariant::kInt: filer->wrInt16(271, static_cast<std::int16_t>(v.asInt())); break;
    case QeGiVariant::kDouble: filer->wrDouble(469, v.asDouble()); break;
    case QeGiVariant::kColor: {
      QeCmColor color;
      color.setColor(v.asColor().rawColor());
      color.writeDxfFields(filer, 0);
      // The colour may take more than one group, so a false 291 closes it. The reader consumes
      // this group right after the colour; read as a value of its own it would be taken for a
      // boolean.
      filer->wrBool(291, false);
      break;
    }
    case QeGiVariant::kString: filer->wrString(301, v.asString()); break;
    case QeGiVariant::kTable: {
      QeString name;
      for (std::int32_t i = 0; i < v.getElemCount(); ++i) {
        const QeGiVariant* element = v.getElemAt(i, name);
        if (element->type() == QeGiVariant::kUndefined) continue;
        filer->wrString(300, name);
        writeDxfVariant(*element, filer);
      }
      // Ends this table. Without it the reader would take the parent's next 300 as one more
      // element of the nested table.
      filer->wrBool(292, false);
      break;
    }
    default: break;
  }
}

// Reads one value and returns at its last group. The loop goes round again just for table
// elements, which end at 292, and for codes that mean nothing here.
void readDxfVariant(QeGiVariant& v, QeDbDxfFiler* filer, int depth) {
  if (depth > QeGiVariant::kMaxDepth) throw QeError(eQeInvalidInput);
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    switch (code) {
      case 62:
      case 420:
      case 430: {
        // The colour reader wants to see its own first code, so the item is handed back before it
        // starts.
        filer->pushBackItem();
        QeCmColor color;
        color.readDxfFields(filer, 0);
        v.setColor(QeEntityColor(color.color()));
        // The false that closes a colour.
        if (!filer->atSubclassDataEnd() && !filer->atEOF()) readNumber(filer, filer->nextItem());
        return;
      }
      case 271: v.setInt(filer->rdInt16()); return;
      case 291: v.setBoolean(filer->rdBool()); return;
      case 301: v.setString(filer->rdStringValue()); return;
      case 469: v.setDouble(filer->rdDouble()); return;
      case 292: filer->rdBool(); return;
      case 300: {
        // The element is read in its place: nested tables are not copied.
        const QeString name = filer->rdStringValue();
        // A new name is appended: its element is the last, found without a
        // search; a repeated one is replaced where it stands.
        const std::int32_t before = v.type() == QeGiVariant::kTable ? v.getElemCount() : -1;
        v.setElem(name, QeGiStaticVariant());
        QeString stored;
        // `before` is -1 when the variant was no table yet, so the first name gives a count of 1,
        // larger than -1, and element 0. In a table of 3, a new name raises the count to 4 and
        // picks index 3; a repeated name leaves it at 3 and is looked up by name.
        QeGiVariant* element =
            v.getElemCount() > before ? v.getElemAt(v.getElemCount() - 1, stored) : v.getElem(name);
        readDxfVariant(*element, filer, depth + 1);
        continue;
      }
      // An unknown group is stepped over with its value, and the search for this variant's value
      // goes on.
      default: readNumber(filer, code); continue;
    }
  }
}

// ---------------------------------------------------------------------------
// Textures

QeGiMaterialTexturePtr newTexture(std::int32_t kind) {
  // Wood and marble alone are made here. For a generic or unknown kind the answer is null, and the
  // callers take that as no colours or parameters to read or set.
  if (kind == QeGiProceduralTexture::kWood) return QeGiMaterialTexturePtr(QeGiWoodTexture::createObject().get());
  if (kind == QeGiProceduralTexture::kMarble) return QeGiMaterialTexturePtr(QeGiMarbleTexture::createObject().get());
  return QeGiMaterialTexturePtr();
}

const QeGiProceduralTexture* proceduralOf(const QeGiMaterialMap& map) {
  // Null both for a map without a texture and for a texture of a class outside the procedural
  // ones.
  return dynamic_cast<const QeGiProceduralTexture*>(map.texture.get());
}

// Wood and marble as one form: two colours and up to three parameters.
struct Procedural {
  QeGiMaterialColor color[2];
  double parameter[3] = {0.0, 0.0, 0.0};
  int parameters = 0;  // 3 wood, 2 marble, 0 neither
};

// Copies the values out, so changes to the result reach the texture only through setProcedural().
// A null or generic texture gives a `parameters` of 0, which callers use as the sign that there is
// nothing to write.
Procedural procedural(const QeGiMaterialTexture* texture) {
  Procedural p;
  if (const auto* wood = dynamic_cast<const QeGiWoodTexture*>(texture)) {
    p.color[0] = wood->color1();
    p.color[1] = wood->color2();
    p.parameter[0] = wood->parameter1();
    p.parameter[1] = wood->parameter2();
    p.parameter[2] = wood->parameter3();
    p.parameters = 3;
  } else if (const auto* marble = dynamic_cast<const QeGiMarbleTexture*>(texture)) {
    p.color[0] = marble->color1();
    p.color[1] = marble->color2();
    p.parameter[0] = marble->parameter1();
    p.parameter[1] = marble->parameter2();
    p.parameters = 2;
  }
  return p;
}

// The texture's own class decides what is taken, not `p.parameters`: a marble texture ignores the
// third parameter, and any class but wood and marble is left as it is.
void setProcedural(QeGiMaterialTexture* texture, const Procedural& p) {
  if (auto* wood = dynamic_cast<QeGiWoodTexture*>(texture)) {
    wood->setColor1(p.color[0]);
    wood->setColor2(p.color[1]);
    wood->setParameter1(p.parameter[0]);
    wood->setParameter2(p.parameter[1]);
    wood->setParameter3(p.parameter[2]);
  } else if (auto* marble = dynamic_cast<QeGiMarbleTexture*>(texture)) {
    marble->setColor1(p.color[0]);
    marble->setColor2(p.color[1]);
    marble->setParameter1(p.parameter[0]);
    marble->setParameter2(p.parameter[1]);
  }
}

// ---------------------------------------------------------------------------
// DWG

void readDwgColor(QeGiMaterialColor& color, QeDbDwgFiler* filer) {
  // The raw colour is in the data only when the method is 1. Reading it for another method would
  // shift each value after it, since DWG data carries no codes to find the place again.
  color.method = filer->rdUInt8();
  color.factor = filer->rdDouble();
  if (color.method == 1) color.color = checkedColor(static_cast<std::uint32_t>(filer->rdInt32()));
}

// Same condition on the method as in readDwgColor; the two have to change together.
void writeDwgColor(const QeGiMaterialColor& color, QeDbDwgFiler* filer) {
  filer->wrUInt8(static_cast<std::uint8_t>(color.method));
  filer->wrDouble(color.factor);
  if (color.method == 1) filer->wrInt32(static_cast<std::int32_t>(color.color.rawColor()));
}

// The order and the conditions mirror writeDwgMap. A file name follows a source of 1, a texture
// follows a source of 2, and any other source ends the map after the source byte.
void readDwgMap(QeGiMaterialMap& map, QeDbDwgFiler* filer) {
  const bool memory = isMemoryFiler(filer);
  map.blendFactor = filer->rdDouble();
  map.mapper.projection = filer->rdUInt8();
  map.mapper.uTiling = filer->rdUInt8();
  // A file holds one tiling value, which serves for both directions. A v that differs comes back
  // later from the channel's "TILE" record.
  map.mapper.vTiling = memory ? filer->rdUInt8() : map.mapper.uTiling;
  map.mapper.autoTransform = filer->rdUInt8();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) map.mapper.transform(r, c) = filer->rdDouble();
  map.source = filer->rdUInt8();
  if (map.source == 1) map.sourceFileName = filer->rdString();
  if (map.source != 2) return;
  const std::int16_t kind = filer->rdInt16();
  map.texture = newTexture(kind);
  if (map.texture) {
    Procedural p;
    readDwgColor(p.color[0], filer);
    readDwgColor(p.color[1], filer);
    // The number of parameters depends on the kind and has to match what writeDwgMap takes from
    // procedural(): three for wood, two for marble.
    const int count = kind == QeGiProceduralTexture::kWood ? 3 : 2;
    for (int i = 0; i < count; ++i) p.parameter[i] = filer->rdDouble();
    setProcedural(map.texture.get(), p);
  } else if (kind == QeGiProceduralTexture::kGeneric && memory) {
    // Memory filers alone carry the definition. From a file, or for an unknown kind such as -1,
    // nothing more is read and the map stays without a texture.
    QeSmartPtr<QeGiGenericTexture> generic = QeGiGenericTexture::createObject();
    QeGiStaticVariant definition;
    readDwgVariant(definition, filer, 0);
    generic->setDefinition(definition);
    map.texture = QeGiMaterialTexturePtr(generic.get());
  }
}

void writeDwgMap(const QeGiMaterialMap& map, QeDbDwgFiler* filer) {
  const bool memory = isMemoryFiler(filer);
  filer->wrDouble(map.blendFactor);
  filer->wrUInt8(static_cast<std::uint8_t>(map.mapper.projection));
  filer->wrUInt8(static_cast<std::uint8_t>(map.mapper.uTiling));
  if (memory) filer->wrUInt8(static_cast<std::uint8_t>(map.mapper.vTiling));
  filer->wrUInt8(static_cast<std::uint8_t>(map.mapper.autoTransform));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) filer->wrDouble(map.mapper.transform(r, c));
  filer->wrUInt8(static_cast<std::uint8_t>(map.source));
  if (map.source == 1) filer->wrString(map.sourceFileName);
  if (map.source != 2) return;
  // Written as the reader reads: a kind no texture has where none is written.
  const QeGiProceduralTexture* texture = proceduralOf(map);
  const std::int32_t kind = texture ? texture->proceduralKind() : -1;
  // A file's layout has no place for a generic texture. The kind -1 keeps the source of 2
  // readable: the reader gets the number it expects and no values after it.
  if (kind == QeGiProceduralTexture::kGeneric && !memory) {
    filer->wrInt16(-1);
    return;
  }
  filer->wrInt16(static_cast<std::int16_t>(kind));
  if (kind == QeGiProceduralTexture::kGeneric) {
    const QeGiVariantPtr definition = static_cast<const QeGiGenericTexture*>(texture)->definitionObject();
    if (definition) writeDwgVariant(*definition, filer);
    else filer->wrInt16(QeGiVariant::kUndefined);
    return;
  }
  if (kind < 0) return;
  const Procedural p = procedural(texture);
  writeDwgColor(p.color[0], filer);
  writeDwgColor(p.color[1], filer);
  for (int i = 0; i < p.parameters; ++i) filer->wrDouble(p.parameter[i]);
}

// ---------------------------------------------------------------------------
// DXF writing

void writeDxfColor(const QeGiMaterialColor& color, int methodCode, int factorCode, int colorCode,
                   QeDbDxfFiler* filer) {
  // Method 0 and factor 1.0 are left out unless the filer asks for default values. The raw colour
  // goes out for method 1 alone, even when defaults are asked for.
  const bool all = filer->includesDefaultValues();
  if (all || color.method != 0) filer->wrInt16(methodCode, static_cast<std::int16_t>(color.method));
  if (all || color.factor != 1.0) filer->wrDouble(factorCode, color.factor);
  if (color.method == 1) filer->wrInt32(colorCode, static_cast<std::int32_t>(color.color.rawColor()));
}

// The block of a procedural texture: its groups are always written, since
// readers take the colours' factor and value by position.
void writeDxfProcedural(const QeGiMaterialMap& map, int channel, QeDbDxfFiler* filer) {
  const QeGiProceduralTexture* texture = proceduralOf(map);
  if (!texture) return;
  // Memory filers file the texture of any channel, so the block opens with a 292 and names its
  // channel. Code 277 then appears twice in a row, first with the channel and then with the kind,
  // and readDxfProceduralBlock tells them apart by order.
  if (isMemoryFiler(filer)) {
    filer->wrBool(292, true);
    filer->wrInt16(277, static_cast<std::int16_t>(channel));
  }
  const std::int32_t kind = texture->proceduralKind();
  filer->wrInt16(277, static_cast<std::int16_t>(kind));
  if (kind == QeGiProceduralTexture::kGeneric) {
    if (const QeGiVariantPtr definition = static_cast<const QeGiGenericTexture*>(texture)->definitionObject())
      writeDxfVariant(*definition, filer);
    return;
  }
  const Procedural p = procedural(texture);
  const bool wood = kind == QeGiProceduralTexture::kWood;
  // Method, factor and raw colour for each of the two colours. For marble, 466 is both the second
  // colour's factor and, below, the first parameter; the codes alone cannot separate them, so the
  // reader takes a colour's three groups together.
  static constexpr int kWood[] = {278, 460, 95, 279, 461, 96};
  static constexpr int kMarble[] = {280, 465, 97, 281, 466, 98};
  const int* codes = wood ? kWood : kMarble;
  for (int i = 0; i < 2; ++i) {
    const QeGiMaterialColor& color = p.color[i];
    // The integer width follows the code: DXF codes 270 to 279 hold 16-bit integers, 280 to 289
    // hold 8-bit ones.
    if (wood) filer->wrUInt16(codes[3 * i], static_cast<std::uint16_t>(color.method));
    else filer->wrUInt8(codes[3 * i], static_cast<std::uint8_t>(color.method));
    filer->wrDouble(codes[3 * i + 1], color.factor);
    filer->wrInt32(codes[3 * i + 2], static_cast<std::int32_t>(color.color.rawColor()));
  }
  static constexpr int kWoodParameters[] = {462, 463, 464};
  static constexpr int kMarbleParameters[] = {466, 467};
  for (int i = 0; i < p.parameters; ++i) filer->wrDouble(wood ? kWoodParameters[i] : kMarbleParameters[i], p.parameter[i]);
}

void writeDxfMap(const QeGiMaterialMap& map, int channel, QeDbDxfFiler* filer) {
  const MapCodes& codes = kMapCodes[channel];
  // Each value equal to its default is left out unless the filer asks for all of them, so the
  // defaults tested below have to be the ones a new map starts with.
  const bool all = filer->includesDefaultValues();
  const bool memory = isMemoryFiler(filer);
  const int version = filer->dwgVersion();
  if (all || map.blendFactor != 1.0) filer->wrDouble(codes.blend, map.blendFactor);
  // After AC1018 the diffuse source is written even at its default value; the other channels write
  // theirs when it differs from defaultSource().
  if (all || map.source != defaultSource(channel) || (channel == M::kDiffuse && version > QeDbVersion::kAC1018))
    filer->wrInt16(codes.source, static_cast<std::int16_t>(map.source));
  if (all || !map.sourceFileName.isEmpty()) filer->wrString(codes.file, map.sourceFileName);
  const QeGiMapper& mapper = map.mapper;
  if (all || mapper.projection != 1) filer->wrInt16(codes.projection, static_cast<std::int16_t>(mapper.projection));
  if (memory) {
    // Two groups under one code, u first and then v, the pair that readDxfTiling expects. With u
    // at 1 and v at 2 both are written, since dropping u would make the 2 read as u.
    if (all || mapper.uTiling != 1 || mapper.vTiling != 1) {
      filer->wrInt16(codes.tiling, static_cast<std::int16_t>(mapper.uTiling));
      filer->wrInt16(codes.tiling, static_cast<std::int16_t>(mapper.vTiling));
    }
  } else if (all || mapper.uTiling != 1) {
    filer->wrInt16(codes.tiling, static_cast<std::int16_t>(mapper.uTiling));
  }
  if (all || mapper.autoTransform != 1)
    filer->wrInt16(codes.autoTransform, static_cast<std::int16_t>(mapper.autoTransform));
  // An identity is not written even when defaults are asked for; a reader that meets no transform
  // group keeps the one it has.
  if (!isIdentity(mapper.transform))
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) filer->wrDouble(codes.transform, mapper.transform(r, c));
  // The diffuse texture depends on the version, the textures of the other channels on the filer
  // being a memory one. For a file those others travel in records made by prepareChannel.
  if (channel == M::kDiffuse ? version > QeDbVersion::kAC1018 : memory) writeDxfProcedural(map, channel, filer);
}

// ---------------------------------------------------------------------------
// DXF reading

QeGiMaterialColor* colorOf(M* m, int index) {
  // Index 0 is ambient, 1 diffuse, 2 specular. The code lists in otherGroup and the template
  // arguments of the colour hooks count the same way, and the index is not checked here.
  QeGiMaterialColor* colors[] = {&m->ambient, &m->diffuse, &m->specular};
  return colors[index];
}

// The position in the list doubles as an index for the caller: 76 in {70, 71, 76} answers 2, which
// colorOf() turns into the specular colour.
int indexOf(int code, std::initializer_list<int> codes) {
  int i = 0;
  for (int c : codes) {
    if (c == code) return i;
    ++i;
  }
  return -1;
}

// 43, 47, ...: sixteen groups of one code; another code before the last
// makes the whole transform the identity and is read again.
void readDxfTransform(QeGiMapper& mapper, QeDbDxfFiler* filer, int code) {
  QeGeMatrix3d matrix;
  // The caller has already taken the first group's code, so its value is read before the loop and
  // 15 groups remain.
  matrix(0, 0) = filer->rdDouble();
  for (int i = 1; i < 16; ++i) {
    if (filer->atSubclassDataEnd() || filer->atEOF()) {
      // The values are gathered in a local matrix, so a run cut short leaves an identity and not a
      // half-filled transform.
      mapper.transform = QeGeMatrix3d();
      return;
    }
    if (filer->nextItem() != code) {
      filer->pushBackItem();
      mapper.transform = QeGeMatrix3d();
      return;
    }
    // Row by row: the value with i = 7 lands in row 1, column 3.
    matrix(i / 4, i % 4) = filer->rdDouble();
  }
  mapper.transform = matrix;
}

// 74, 79, ...: u; memory filers put v after it under the same code.
void readDxfTiling(QeGiMapper& mapper, QeDbDxfFiler* filer, int code) {
  mapper.uTiling = filer->rdInt16();
  // Covers files, which give one value for both directions, and memory data where no second group
  // follows.
  mapper.vTiling = mapper.uTiling;
  if (!isMemoryFiler(filer) || filer->atSubclassDataEnd() || filer->atEOF()) return;
  // A second group of the same code is v. Another code belongs to a later field and is put back
  // for the field reader.
  if (filer->nextItem() == code) mapper.vTiling = filer->rdInt16();
  else filer->pushBackItem();
}

// The diffuse texture as class T for its colour and parameter groups.
template <class T>
T* diffuseTexture(M* m) {
  // The colour and parameter groups need a 277 before them that made a wood or marble texture.
  // Without a texture the error is eQeNullObjectPointer; with one of the other class it is a class
  // mismatch that names both classes.
  QeGiMaterialTexture* texture = m->filing[M::kDiffuse].texture.get();
  if (!texture) throw QeError(eQeNullObjectPointer);
  auto* typed = dynamic_cast<T*>(texture);
  if (!typed) QeThrowNotThatKindOfClass(texture->classDescriptor(), T::desc());
  return typed;
}

// 278 to 281 of a file: the colour's method, then its factor and value in
// the next two groups whatever their codes (files after AC1018).
void readDxfTextureColor(M* m, QeDbDxfFiler* filer, int code) {
  // Four codes cover two classes and two colours: 278 and 279 are wood's first and second, 280 and
  // 281 marble's.
  const bool wood = code == 278 || code == 279;
  const bool first = code == 278 || code == 280;
  QeGiMaterialColor color;
  // The present colour is fetched first, which also checks the texture's class before the groups
  // are consumed.
  if (wood) {
    QeGiWoodTexture* t = diffuseTexture<QeGiWoodTexture>(m);
    color = first ? t->color1() : t->color2();
  } else {
    QeGiMarbleTexture* t = diffuseTexture<QeGiMarbleTexture>(m);
    color = first ? t->color1() : t->color2();
  }
  // Up to AC1018 the layout has no such block, so the group is read past and the texture keeps its
  // colour.
  if (filer->dwgVersion() <= QeDbVersion::kAC1018) {
    readNumber(filer, code);
    return;
  }
  color.method = wood ? filer->rdUInt16() : filer->rdUInt8();
  // The next two groups are taken whatever their codes. This is what keeps marble's 466 as a
  // factor here from being read as the first parameter.
  color.factor = nextNumber(filer);
  color.color = checkedColor(rawOf(nextNumber(filer)));
  if (wood) {
    QeGiWoodTexture* t = diffuseTexture<QeGiWoodTexture>(m);
    first ? t->setColor1(color) : t->setColor2(color);
  } else {
    QeGiMarbleTexture* t = diffuseTexture<QeGiMarbleTexture>(m);
    first ? t->setColor1(color) : t->setColor2(color);
  }
}

// 292 (memory filers): a channel's procedural block, read by position.
void readDxfProceduralBlock(M* m, QeDbDxfFiler* filer) {
  // The flag's value has no meaning for the reader; it is consumed to reach the channel number
  // after it.
  filer->rdBool();
  const double channel = nextNumber(filer);
  // Written as a negated range test so that a value which is not a number is refused as well. The
  // channel indexes an array, so this has to come before the map is taken.
  if (!(channel >= 0 && channel < kChannels)) throw QeError(eQeBadDxfSequence);
  QeGiMaterialMap& map = m->filing[static_cast<int>(channel)];
  const auto kind = static_cast<std::int32_t>(nextNumber(filer));
  // No texture was filed: the map keeps what it has.
  if (kind == -1) return;
  if (kind == QeGiProceduralTexture::kGeneric) {
    QeSmartPtr<QeGiGenericTexture> generic = QeGiGenericTexture::createObject();
    QeGiStaticVariant definition;
    readDxfVariant(definition, filer, 0);
    generic->setDefinition(definition);
    map.texture = QeGiMaterialTexturePtr(generic.get());
    return;
  }
  map.texture = newTexture(kind);
  // An unknown kind clears the channel's texture, and no groups are read for it.
  if (!map.texture) return;
  Procedural p;
  for (QeGiMaterialColor& color : p.color) {
    color.method = static_cast<std::uint16_t>(nextNumber(filer));
    color.factor = nextNumber(filer);
    color.color = checkedColor(rawOf(nextNumber(filer)));
  }
  // Colours and parameters were filled into one local set; the texture receives them together
  // after the last group has arrived, so an early end leaves its starting values in place.
  const int count = kind == QeGiProceduralTexture::kWood ? 3 : 2;
  for (int i = 0; i < count; ++i) p.parameter[i] = nextNumber(filer);
  setProcedural(map.texture.get(), p);
}

// 291 (memory filers): the advanced data, then its ten values by position.
void readDxfAdvanced(M* m, QeDbDxfFiler* filer) {
  // The order below has to match writeAdvancedGroups exactly. The codes are not looked at, because
  // 460 to 464, 270, 272 and 273 would otherwise be taken for texture or map groups.
  m->advancedDataSet = filer->rdBool();
  m->colorBleedScale = nextNumber(filer);
  m->indirectBumpScale = nextNumber(filer);
  m->reflectanceScale = nextNumber(filer);
  m->transmittanceScale = nextNumber(filer);
  m->twoSided = nextNumber(filer) != 0.0;
  m->luminanceMode = static_cast<std::int32_t>(nextNumber(filer));
  m->luminance = nextNumber(filer);
  m->anonymous = nextNumber(filer) != 0.0;
  m->globalIllumination = static_cast<std::int32_t>(nextNumber(filer));
  m->finalGather = static_cast<std::int32_t>(nextNumber(filer));
}

// Receives the groups that have no entry of their own in fields(). The code sets tested here do
// not overlap, so the order of the tests does not affect the result, and each group finds its
// place on its own whatever comes before it, except for the texture groups, which need an earlier
// 277.
void otherGroup(QeDbObject* o, QeDbDxfFiler* filer, int code) {
  M* m = implOf(o);
  int i;
  if ((i = channelOf(code, &MapCodes::file)) >= 0) {
    m->filing[i].sourceFileName = filer->rdStringValue();
  } else if ((i = indexOf(code, {70, 71, 76})) >= 0) {
    // The three colours use the same scheme of method, factor and raw value under different codes:
    // 71, 41 and 91 all reach the diffuse colour through index 1.
    colorOf(m, i)->method = filer->rdInt16();
  } else if ((i = indexOf(code, {40, 41, 45})) >= 0) {
    colorOf(m, i)->factor = filer->rdDouble();
  } else if ((i = indexOf(code, {90, 91, 92})) >= 0) {
    colorOf(m, i)->color = checkedColor(static_cast<std::uint32_t>(filer->rdInt32()));
  } else if ((i = channelOf(code, &MapCodes::blend)) >= 0) {
    m->filing[i].blendFactor = filer->rdDouble();
  } else if ((i = channelOf(code, &MapCodes::source)) >= 0) {
    m->filing[i].source = filer->rdInt16();
  } else if ((i = channelOf(code, &MapCodes::projection)) >= 0) {
    m->filing[i].mapper.projection = filer->rdInt16();
  } else if ((i = channelOf(code, &MapCodes::tiling)) >= 0) {
    readDxfTiling(m->filing[i].mapper, filer, code);
  } else if ((i = channelOf(code, &MapCodes::autoTransform)) >= 0) {
    m->filing[i].mapper.autoTransform = filer->rdInt16();
  } else if ((i = channelOf(code, &MapCodes::transform)) >= 0) {
    readDxfTransform(m->filing[i].mapper, filer, code);
  } else if (code == 277) {
    // In a file the texture groups belong to the diffuse channel. Any kind but wood or marble
    // leaves the channel without a texture, and a later colour or parameter group then raises an
    // error.
    m->filing[M::kDiffuse].texture = newTexture(filer->rdInt16());
  } else if (code >= 278 && code <= 281) {
    readDxfTextureColor(m, filer, code);
  } else if ((i = indexOf(code, {462, 463, 464})) >= 0) {
    QeGiWoodTexture* wood = diffuseTexture<QeGiWoodTexture>(m);
    const double value = filer->rdDouble();
    if (i == 0) wood->setParameter1(value);
    else if (i == 1) wood->setParameter2(value);
    else wood->setParameter3(value);
  } else if ((i = indexOf(code, {466, 467})) >= 0) {
    QeGiMarbleTexture* marble = diffuseTexture<QeGiMarbleTexture>(m);
    const double value = filer->rdDouble();
    if (i == 0) marble->setParameter1(value);
    else marble->setParameter2(value);
  }
}

// ---------------------------------------------------------------------------
// Hooks of the field list

template <int C>
void dwgInColor(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // A hook is a set of plain function pointers with no room for an index, so the index is a
  // template argument and each colour gets its own instance. The map hooks further down are built
  // the same way.
  readDwgColor(*colorOf(implOf(o), C), filer);
}
template <int C>
void dwgOutColor(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  writeDwgColor(*colorOf(implOf(o), C), filer);
}
template <int C>
void dxfOutColor(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  static constexpr int kCodes[3][3] = {{70, 40, 90}, {71, 41, 91}, {76, 45, 92}};
  writeDxfColor(*colorOf(implOf(o), C), kCodes[C][0], kCodes[C][1], kCodes[C][2], filer);
}
template <int C>
constexpr QeDbFieldHook colorHook() {
  // No DXF reader in the third slot: the groups of a colour arrive one at a time and are sorted
  // out by otherGroup.
  return QeDbFieldHook{dwgInColor<C>, dwgOutColor<C>, nullptr, dxfOutColor<C>};
}
const QeDbFieldHook kColorHooks[3] = {colorHook<0>(), colorHook<1>(), colorHook<2>()};

template <int C>
void dwgInMap(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  readDwgMap(implOf(o)->filing[C], filer);
}
template <int C>
void dwgOutMap(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  writeDwgMap(implOf(o)->filing[C], filer);
}
template <int C>
void dxfOutMap(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  writeDxfMap(implOf(o)->filing[C], C, filer);
}
template <int C>
constexpr QeDbFieldHook mapHook() {
  // As for the colours, DXF input goes through otherGroup; the other three slots work on the
  // filing copy of channel C.
  return QeDbFieldHook{dwgInMap<C>, dwgOutMap<C>, nullptr, dxfOutMap<C>};
}
const QeDbFieldHook kMapHooks[kChannels] = {mapHook<0>(), mapHook<1>(), mapHook<2>(),
                                            mapHook<3>(), mapHook<4>(), mapHook<5>()};

// The name: the dictionary's key is written, the stored name read.
void dwgInName(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) { implOf(o)->name = filer->rdString(); }
void dwgOutName(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // Goes through name() and not the stored text, so a material renamed in its dictionary is filed
  // under the key it has now.
  filer->wrString(static_cast<const QeDbMaterial*>(o)->name());
}
void dxfInName(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) { implOf(o)->name = filer->rdStringValue(); }
void dxfOutName(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrString(1, static_cast<const QeDbMaterial*>(o)->name());
}
const QeDbFieldHook kNameHook{dwgInName, dwgOutName, dxfInName, dxfOutName};

void dxfInAdvanced(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) { readDxfAdvanced(implOf(o), filer); }
// The advanced values as memory filers and the "ADVMATERIAL" record write them.
void writeAdvancedGroups(const M* m, QeDbDxfFiler* filer) {
  // The order is part of the format for memory filers, whose reader goes by position. The
  // "ADVMATERIAL" record is read by code and would stand a change, but both use this one function.
  filer->wrDouble(460, m->colorBleedScale);
  filer->wrDouble(461, m->indirectBumpScale);
  filer->wrDouble(462, m->reflectanceScale);
  filer->wrDouble(463, m->transmittanceScale);
  filer->wrBool(290, m->twoSided);
  filer->wrInt16(270, static_cast<std::int16_t>(m->luminanceMode));
  filer->wrDouble(464, m->luminance);
  filer->wrBool(293, m->anonymous);
  filer->wrInt16(272, static_cast<std::int16_t>(m->globalIllumination));
  filer->wrInt16(273, static_cast<std::int16_t>(m->finalGather));
}
void dxfOutAdvanced(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  // The flag that says whether the advanced data was set goes first, under 291, and starts the
  // block that readDxfAdvanced reads.
  filer->wrBool(291, implOf(o)->advancedDataSet);
  writeAdvancedGroups(implOf(o), filer);
}
// No DWG functions: for DWG the same values have entries of their own in fields().
const QeDbFieldHook kAdvancedHook{nullptr, nullptr, dxfInAdvanced, dxfOutAdvanced};

void dxfInProcedural(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  readDxfProceduralBlock(implOf(o), filer);
}
// Input only. The matching output is made by writeDxfMap as part of each map, since the block has
// to name the channel it belongs to.
const QeDbFieldHook kProceduralHook{nullptr, nullptr, dxfInProcedural, nullptr};

// ---------------------------------------------------------------------------
// Round trip

// The material's records in its extension dictionary.
class Records {
public:
  // Opens the dictionary for writing and keeps it open as long as this object lives. When it
  // cannot be opened, or is no dictionary, valid() answers false and the other methods must not be
  // called, since they use the pointer unchecked.
  Records(QeDbObject* owner, const QeDbObjectId& dictionaryId) : m_owner(owner) {
    QeDbObjectPtr object;
    if (dictionaryId.openObject(object, QeDb::kForWrite) == 0) m_dictionary = QeDbDictionaryPtr::cast(object.get());
  }
  bool valid() const { return !m_dictionary.isNull(); }

  // The xrecord under the key; null when absent or of another class.
  QeDbXrecordPtr xrecord(const QeString& key, int mode = QeDb::kForRead) const {
    const QeDbObjectId id = m_dictionary->getIdAt(key);
    if (id.isNull()) return QeDbXrecordPtr();
    QeDbObjectPtr object;
    if (id.openObject(object, mode) != 0) return QeDbXrecordPtr();
    // An entry of another class under the key is treated as absent, so data that is not a material
    // record is neither read nor overwritten.
    return QeDbXrecordPtr(dynamic_cast<QeDbXrecord*>(object.get()));
  }

  // Takes the entry out of the dictionary first, then erases the record it named. An object that
  // cannot be opened stays unerased but is no longer listed. Callers let go of their own pointer
  // to the record before calling this.
  void remove(const QeString& key) {
    const QeDbObjectId id = m_dictionary->remove(key);
    QeDbObjectPtr object;
    if (!id.isNull() && id.openObject(object, QeDb::kForWrite) == 0) object->setErased(true);
  }

  // Erases the dictionary when nothing is left in it.
  void finish() {
    // The dictionary has to be closed before its owner looks whether it is empty and erases it.
    // Nothing but the destructor may follow on this object.
    m_dictionary.release();
    m_owner->releaseEmptyExtensionDictionary();
  }

private:
  QeDbObject* m_owner;
  QeDbDictionaryPtr m_dictionary;
};

// A result buffer's value as a number, by its code's type.
double numberOf(const QeResBuf* rb) {
  switch (groupCodeValueType(rb->restype())) {
    case DxfValueType::Bool: return rb->getBool() ? 1.0 : 0.0;
    case DxfValueType::Int8: return rb->getInt8();
    case DxfValueType::Int16: return rb->getInt16();
    case DxfValueType::Int32: return rb->getInt32();
    case DxfValueType::Double:
    case DxfValueType::Angle: return rb->getDouble();
    // Texts and 64-bit integers have no case here. The error ends readRoundTripSequence, and
    // restoreRoundTripRecord catches it.
    default: throw QeError_InvalidResBuf();
  }
}

// Sets one value of a wood or marble texture from a chain or record item: the present values are
// copied out, one is replaced, and all are put back. Items may thus come in any order, and those
// that are missing keep the texture's own values.
void setChainProcedural(QeGiMaterialTexture* texture, int code, double value) {
  const bool wood = dynamic_cast<QeGiWoodTexture*>(texture) != nullptr;
  Procedural p = procedural(texture);
  if (p.parameters == 0) return;
  // Wood: 278 140 95, 279 141 96, 142 143 144; marble: 280 145 97, 281 146 98, 147 148.
  static constexpr int kWood[] = {278, 140, 95, 279, 141, 96, 142, 143, 144};
  static constexpr int kMarble[] = {280, 145, 97, 281, 146, 98, 147, 148};
  const int* codes = wood ? kWood : kMarble;
  const int count = wood ? 9 : 8;
  int slot = -1;
  for (int i = 0; i < count; ++i)
    if (codes[i] == code) slot = i;
  // A code of the other class, such as 145 for a wood texture, is ignored.
  if (slot < 0) return;
  // Slots 0 to 5 are the two colours with three parts each, the rest are parameters. Wood's 141 is
  // slot 4: colour 4 / 3 = 1, part 4 % 3 = 1, so the second colour's factor. Marble's 148 is slot
  // 7 and sets parameter 1.
  if (slot < 6) {
    QeGiMaterialColor& color = p.color[slot / 3];
    if (slot % 3 == 0) color.method = static_cast<std::uint16_t>(value);
    else if (slot % 3 == 1) color.factor = value;
    else color.color = checkedColor(rawOf(value));
  } else {
    p.parameter[slot - 6] = value;
  }
  setProcedural(texture, p);
}

bool inProceduralChain(int code) {
  // The source codes of the channels, such as 77 or 171, lie outside these ranges, so the chain of
  // one channel stops by itself at the source of the next.
  return (code >= 277 && code <= 281) || (code >= 140 && code <= 148) || (code >= 95 && code <= 98);
}

// A procedural chain of "ACAD_XREC_ROUNDTRIP" after a source of 2; answers
// the first item that is not its own.
const QeResBuf* readChainProcedural(QeGiMaterialMap& map, const QeResBuf* rb) {
  QeGiMaterialTexturePtr texture;
  for (; rb && inProceduralChain(rb->restype()); rb = rb->nextPtr()) {
    // A 277 makes the texture that the items after it fill. Items before the first 277, or after
    // one of an unknown kind, are passed over without effect.
    if (rb->restype() == 277) texture = newTexture(static_cast<std::int32_t>(numberOf(rb)));
    else if (texture) setChainProcedural(texture.get(), rb->restype(), numberOf(rb));
  }
  // With no known kind in the chain the map keeps the texture it had.
  if (texture) map.texture = texture;
  return rb;
}

// The "MATERIAL" sequence of "ACAD_XREC_ROUNDTRIP" from the item after its
// marker; true when it was read whole, `rb` then at the item after it. A
// sequence that breaks off keeps what it read so far.
bool readRoundTripSequence(M* m, const QeResBuf*& rb) {
  // Code 149 stands twice, first for self-illumination and then for reflectivity; position alone
  // tells them apart, so the list has to keep the order of saveRoundTripRecord.
  static constexpr int kScalars[] = {148, 149, 149, 93, 94, 282};
  for (int i = 0; i < 6; ++i, rb = rb->nextPtr()) {
    if (!rb || rb->restype() != kScalars[i]) return false;
    switch (i) {
      case 0: m->translucence = rb->getDouble(); break;
      case 1: m->selfIllumination = rb->getDouble(); break;
      case 2: m->reflectivity = rb->getDouble(); break;
      case 3: m->illuminationModel = rb->getInt32(); break;
      case 4: m->channelFlags = rb->getInt32(); break;
      // Read by its code's type, as the mode is filed as an 8-bit value and not as a 32-bit one
      // like the two before it.
      default: m->mode = static_cast<std::int32_t>(numberOf(rb)); break;
    }
  }
  for (int c = 0; c < kChannels; ++c) {
    // Each channel's source is required, in channel order. What came before a missing one has
    // already been stored in the material.
    if (!rb || rb->restype() != kMapCodes[c].source) return false;
    m->filing[c].source = static_cast<std::int32_t>(numberOf(rb));
    rb = rb->nextPtr();
    // A procedural chain can follow a source of 2 alone; the call moves `rb` on to the next
    // channel's source.
    if (m->filing[c].source == 2) rb = readChainProcedural(m->filing[c], rb);
  }
  return true;
}

void restoreRoundTripRecord(M* m, Records& records) {
  const QeString key(u"ACAD_XREC_ROUNDTRIP");
  QeResBufPtr chain;
  {
    // The block closes the record before it may be removed or opened for writing further down;
    // `chain` keeps hold of the items.
    QeDbXrecordPtr xrecord = records.xrecord(key);
    if (!xrecord) return;
    chain = xrecord->rbChain();
  }
  QeResBuf* previous = nullptr;
  QeResBuf* marker = chain.get();
  // The record may hold sequences of other classes before this one. `previous` stays on the item
  // just before the marker, where the list is joined again later.
  while (marker && !(marker->restype() == 102 && marker->getString() == u"MATERIAL")) {
    previous = marker;
    marker = marker->nextPtr();
  }
  if (!marker) return;
  const QeResBuf* after = marker->nextPtr();
  bool whole = false;
  try {
    // On success `after` is the first item behind the material's own sequence, or null at the end
    // of the chain.
    whole = readRoundTripSequence(m, after);
  } catch (const QeError&) {
    // A value of another type than its code's breaks the sequence off.
    whole = false;
  }
  if (!whole) return;
  // What other classes keep in the record stays there.
  if (!previous && !after) {
    records.remove(key);
    return;
  }
  // The tail is held before the link to the marker is cut; otherwise it could be released together
  // with the material's items. With no tail this is null, and the chain simply ends at `previous`.
  QeResBufPtr rest(const_cast<QeResBuf*>(after));
  if (previous) previous->setNext(rest.get());
  else chain = rest;
  // For items A, the material's sequence, and B, the record now holds A and B.
  if (QeDbXrecordPtr writable = records.xrecord(key, QeDb::kForWrite)) writable->setFromRbChain(chain.get());
}

void restoreAdvanced(M* m, Records& records, QeDbDatabase* db) {
  const QeString key(u"ADVMATERIAL");
  QeDbXrecordPtr xrecord = records.xrecord(key);
  if (!xrecord) return;
  {
    QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrecord.get(), db);
    // Groups are matched by code, so they may stand in any order, and values that the record lacks
    // stay as they were.
    while (!filer->atSubclassDataEnd()) {
      const int code = filer->nextItem();
      switch (code) {
        case 460: m->colorBleedScale = filer->rdDouble(); break;
        case 461: m->indirectBumpScale = filer->rdDouble(); break;
        case 462: m->reflectanceScale = filer->rdDouble(); break;
        case 463: m->transmittanceScale = filer->rdDouble(); break;
        case 464: m->luminance = filer->rdDouble(); break;
        case 290: m->twoSided = filer->rdBool(); break;
        case 293: m->anonymous = filer->rdBool(); break;
        case 270: m->luminanceMode = filer->rdInt16(); break;
        case 272: m->globalIllumination = filer->rdInt16(); break;
        case 273: m->finalGather = filer->rdInt16(); break;
        default: break;
      }
    }
  }
  // Let go after the filer that reads it, which ended with the block above, so that remove() can
  // open the record for writing.
  xrecord.release();
  records.remove(key);
  // The record exists just when the data had been set at saving time, so finding it is enough to
  // raise the flag.
  m->advancedDataSet = true;
}

void restoreTiling(M* m, Records& records, QeDbDatabase* db, int channel) {
  // Fills the filing copy, so it has to run before the current map is copied from it. The keys
  // read "DIFFUSETILE", "SPECULARTILE" and so on.
  const QeString key = QeString(kChannelNames[channel]) + QeString(u"TILE");
  QeDbXrecordPtr xrecord = records.xrecord(key);
  if (!xrecord) return;
  {
    QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrecord.get(), db);
    while (!filer->atSubclassDataEnd()) {
      const int code = filer->nextItem();
      if (code == 270) m->filing[channel].mapper.uTiling = filer->rdInt16();
      else if (code == 271) m->filing[channel].mapper.vTiling = filer->rdInt16();
    }
  }
  xrecord.release();
  records.remove(key);
}

// A channel's texture record: 300 "Container", then a procedural record
// (its channel's source code first) or a generic definition.
void restoreChannelTexture(M* m, Records& records, QeDbDatabase* db, int channel) {
  const QeString key(kChannelNames[channel]);
  QeDbXrecordPtr xrecord = records.xrecord(key);
  if (!xrecord) return;
  QeGiMaterialTexturePtr texture;
  {
    QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrecord.get(), db);
    bool found = false;
    // Looks for a 300 holding "Container"; other groups, and a 300 with another text, are stepped
    // over.
    while (!found && !filer->atSubclassDataEnd()) {
      const int code = filer->nextItem();
      if (code == 300) found = filer->rdStringValue() == u"Container";
      else readNumber(filer.get(), code);
    }
    // A marker with nothing after it gives no texture, and the record stays where it is.
    if (!found || filer->atSubclassDataEnd()) return;
    const int code = filer->nextItem();
    // The first group tells the two forms apart: a generic definition never begins with one of the
    // source codes, since none of them is a code of writeDxfVariant. The test takes any channel's
    // source code, and its value is read past.
    if (channelOf(code, &MapCodes::source) >= 0) {
      filer->rdInt16();
      while (!filer->atSubclassDataEnd()) {
        const int item = filer->nextItem();
        const double value = readNumber(filer.get(), item);
        if (item == 277) {
          texture = newTexture(static_cast<std::int32_t>(value));
          continue;
        }
        if (texture) setChainProcedural(texture.get(), item, value);
      }
    } else {
      // This group already belongs to the definition, so it goes back for the variant reader.
      filer->pushBackItem();
      QeSmartPtr<QeGiGenericTexture> generic = QeGiGenericTexture::createObject();
      // Read in the texture's own definition: a copy of a whole table costs
      // as much as reading it.
      generic->setDefinition(QeGiStaticVariant());
      readDxfVariant(*generic->definitionObject(), filer.get(), 0);
      texture = QeGiMaterialTexturePtr(generic.get());
    }
  }
  // A record without a usable texture is neither applied nor removed.
  if (!texture) return;
  // Goes into the current map and not the filing copy, so the caller has to copy filing to current
  // first; the other way round the copy would wipe out this texture.
  m->current[channel].texture = texture;
  m->current[channel].source = 2;
  xrecord.release();
  // The texture now lives in the material. The next save makes the record anew if it is still
  // needed.
  records.remove(key);
}

// ---------------------------------------------------------------------------
// Saving for older versions

// Removes the record under the key, and the extension dictionary when that
// leaves it empty.
void dropRecord(QeDbObject* object, const QeString& key) {
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isErasedOrNull()) return;
  Records records(object, dictionaryId);
  if (!records.valid()) return;
  // The pointer that xrecord() returns lasts only for the test, so the record is closed again when
  // remove() opens it. An entry that is no xrecord is left in the dictionary.
  if (!records.xrecord(key).isNull()) records.remove(key);
  records.finish();
}

// A new record under the key, written through a DXF filer over it.
template <class Write>
void writeRecord(QeDbObject* object, const QeString& key, Write write) {
  QeSmartPtr<QeDbXrecord> xrecord = object->openExtensionXrecord(key);
  // Emptied first, so the record ends up with nothing but what `write` puts in.
  xrecord->setFromRbChain(nullptr);
  // Made after the record and therefore destroyed before it, so the filer is gone by the time the
  // record closes.
  QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrecord.get(), object->database());
  write(filer.get());
}

// The groups of a wood or marble texture after its kind, as the restore
// reads them: wood 278 140 95, 279 141 96, 142 143 144; marble 280 145 97,
// 281 146 98, 147 148.
void writeProceduralGroups(const QeGiMaterialTexture* texture, QeDbDxfFiler* filer) {
  const Procedural p = procedural(texture);
  // Three parameters mean wood, so this is meant for wood and marble alone; prepareChannel sends
  // generic textures another way.
  const bool wood = p.parameters == 3;
  for (int i = 0; i < 2; ++i) {
    const QeGiMaterialColor& color = p.color[i];
    if (wood) filer->wrUInt16(278 + i, static_cast<std::uint16_t>(color.method));
    else filer->wrUInt8(280 + i, static_cast<std::uint8_t>(color.method));
    filer->wrDouble((wood ? 140 : 145) + i, color.factor);
    filer->wrInt32((wood ? 95 : 97) + i, static_cast<std::int32_t>(color.color.rawColor()));
  }
  for (int i = 0; i < p.parameters; ++i) filer->wrDouble((wood ? 142 : 147) + i, p.parameter[i]);
}

// A channel's filing copy from its current map. From version 17 on, a
// texture the channel's layout cannot carry (generic ones, and any outside
// the diffuse channel) goes into the record under the channel's name;
// older versions lose it.
void prepareChannel(M* m, QeDbObject* object, int channel, int version) {
  QeGiMaterialMap& filing = m->filing[channel];
  // Starts afresh from the current map on each save, so what an earlier save for an old version
  // took away does not carry over.
  filing = m->current[channel];
  const bool procedural = filing.texture && filing.source == 2;
  if (version < 17) {
    // A source of 2 would promise a texture that no longer follows, so it falls back to 1, the
    // file name. The current map keeps the texture, and the open drawing is not changed by the
    // loss.
    if (procedural) {
      filing.texture = nullptr;
      filing.source = 1;
    }
    return;
  }
  const QeString key(kChannelNames[channel]);
  // Clears a record left by an earlier save, even if the channel no longer has a texture;
  // otherwise the old texture would return at the next load.
  dropRecord(object, key);
  if (!procedural) return;
  const auto* generic = dynamic_cast<const QeGiGenericTexture*>(filing.texture.get());
  // Wood and marble on the diffuse channel stay in the filing copy with a source of 2: newer
  // layouts hold them directly, and the older ones get them through saveRoundTripRecord.
  if (!generic && channel == M::kDiffuse) return;
  writeRecord(object, key, [&](QeDbDxfFiler* filer) {
    filer->wrString(300, QeString(u"Container"));
    if (generic) {
      if (const QeGiVariantPtr definition = generic->definitionObject()) writeDxfVariant(*definition, filer);
      return;
    }
    const QeGiProceduralTexture* texture = proceduralOf(filing);
    // The source group is what tells restoreChannelTexture that a procedural form follows. It
    // comes right after the marker, since just the first group is tested there.
    filer->wrInt16(kMapCodes[channel].source, 2);
    filer->wrInt16(277, static_cast<std::int16_t>(texture ? texture->proceduralKind() : -1));
    writeProceduralGroups(filing.texture.get(), filer);
  });
  // Cleared only now: the function above reads `filing` by reference and needs the texture until
  // it has run.
  filing.texture = nullptr;
  filing.source = 1;
}

void saveTiling(M* m, QeDbObject* object, int channel) {
  const QeString key = QeString(kChannelNames[channel]) + QeString(u"TILE");
  // Dropped before the comparison, so a channel whose tilings have become equal does not keep an
  // old record.
  dropRecord(object, key);
  const QeGiMapper& mapper = m->filing[channel].mapper;
  // Equal values need no record, since a file's reader copies u to v. With u = 1 and v = 2 the
  // layout holds 1 and the record adds the pair 270 = 1, 271 = 2.
  if (mapper.uTiling == mapper.vTiling) return;
  writeRecord(object, key, [&](QeDbDxfFiler* filer) {
    filer->wrInt16(270, static_cast<std::int16_t>(mapper.uTiling));
    filer->wrInt16(271, static_cast<std::int16_t>(mapper.vTiling));
  });
}

void saveAdvanced(M* m, QeDbObject* object) {
  const QeString key(u"ADVMATERIAL");
  // The old record goes even when the data is not set any more, because restoreAdvanced takes its
  // mere presence as a sign that it is.
  dropRecord(object, key);
  if (!m->advancedDataSet) return;
  writeRecord(object, key, [&](QeDbDxfFiler* filer) { writeAdvancedGroups(m, filer); });
}

// The "MATERIAL" sequence of "ACAD_XREC_ROUNDTRIP": the scalars of the
// newer versions and the map sources, the diffuse map's procedural chain
// after its source.
void saveRoundTripRecord(M* m, QeDbObject* object) {
  QeResBufChainBuilder chain;
  // The marker that restoreRoundTripRecord searches for. The items after it have no names of their
  // own, so they must stay in the order readRoundTripSequence expects.
  chain.add(QeResBuf::newString(102, QeString(u"MATERIAL")));
  chain.add(QeResBuf::newDouble(148, m->translucence));
  chain.add(QeResBuf::newDouble(149, m->selfIllumination));
  chain.add(QeResBuf::newDouble(149, m->reflectivity));
  chain.add(QeResBuf::newInt32(93, m->illuminationModel));
  chain.add(QeResBuf::newInt32(94, m->channelFlags));
  chain.add(QeResBuf::newInt8(282, static_cast<std::int8_t>(m->mode)));
  for (int c = 0; c < kChannels; ++c) {
    const QeGiMaterialMap& map = m->filing[c];
    chain.add(QeResBuf::newInt16(kMapCodes[c].source, static_cast<std::int16_t>(map.source)));
    // Reads the filing copies, so the diffuse source still has to be 2 at this point;
    // saveRoundTripData turns it to 1 after this call.
    const QeGiProceduralTexture* texture = c == M::kDiffuse && map.source == 2 ? proceduralOf(map) : nullptr;
    if (!texture) continue;
    chain.add(QeResBuf::newInt16(277, static_cast<std::int16_t>(texture->proceduralKind())));
    const Procedural p = procedural(texture);
    if (p.parameters == 0) continue;
    const bool wood = p.parameters == 3;
    for (int i = 0; i < 2; ++i) {
      const QeGiMaterialColor& color = p.color[i];
      chain.add(wood ? QeResBuf::newInt16(278 + i, static_cast<std::int16_t>(color.method))
                     : QeResBuf::newInt8(280 + i, static_cast<std::int8_t>(color.method)));
      chain.add(QeResBuf::newDouble((wood ? 140 : 145) + i, color.factor));
      chain.add(QeResBuf::newInt32((wood ? 95 : 97) + i, static_cast<std::int32_t>(color.color.rawColor())));
    }
    for (int i = 0; i < p.parameters; ++i) chain.add(QeResBuf::newDouble((wood ? 142 : 147) + i, p.parameter[i]));
  }
  object->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"))->setFromRbChain(chain.head.get());
}

// ---------------------------------------------------------------------------
// Default materials

constexpr const char16_t* kDefaultNames[3] = {u"ByLayer", u"ByBlock", u"Global"};

// The name is set in the material itself as well as given as the key, so it is there even when no
// dictionary can be asked.
QeDbObjectId addMaterial(QeDbDictionary* dictionary, const char16_t* name, bool colors) {
  QeSmartPtr<QeDbMaterial> material = QeDbMaterial::createObject();
  material->materialImpl()->name = QeString(name);
  if (colors) qedbSetDefaultMaterialColors(material.get());
  return dictionary->putByName(QeString(name), material.get());
}

QeDbDictionaryPtr openDictionary(const QeDbObjectId& id, int mode) {
  // Two different failures raise: an object that cannot be opened, and one that is not a
  // dictionary. Callers can use the result without a test.
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeDbDictionaryPtr dictionary(dynamic_cast<QeDbDictionary*>(object.get()));
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbMaterial, QeDbObject, u"AcDbMaterial", makeMaterial)

QeDbMaterialImpl::QeDbMaterialImpl() {
  // Refraction starts with source 0 in both sets, the value that defaultSource() answers for it,
  // so a new material writes no refraction source group to DXF.
  filing[kRefraction].source = 0;
  current[kRefraction].source = 0;
}

// Called after a memory read, and after a file load when there are no records to restore.
void QeDbMaterialImpl::currentFromFiling() {
  for (int c = 0; c < kChannelCount; ++c) current[c] = filing[c];
}

// Called before a memory write. It overwrites whatever a save for a file had prepared in the
// filing copies, which saveRoundTripData has to guard against.
void QeDbMaterialImpl::filingFromCurrent() {
  for (int c = 0; c < kChannelCount; ++c) filing[c] = current[c];
}

void QeDbMaterialImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // First, because the steps after it read the filing copies this one fills.
  for (int c = 0; c < kChannelCount; ++c) prepareChannel(this, object, c, version);
  if (version >= 17) {
    // These records go with versions from 17 on, the same limit prepareChannel uses for its
    // texture records.
    for (int c = 0; c < kChannelCount; ++c) saveTiling(this, object, c);
    saveAdvanced(this, object);
    // Newer versions have fields for these values; the older ones get them in a record, and only
    // if the database is set to keep round-trip data.
    if (version <= QeDbVersion::kAC1018 && qedbSaveRoundTrip(object->database())) saveRoundTripRecord(this, object);
  }
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  // The layout of version 25 and older holds no procedural texture: the
  // record carries the diffuse one. Recording undo copies the current maps
  // into the filing copies, which keep what was prepared above.
  if (version > QeDbVersion::kAC1018 || filing[kDiffuse].source != 2) return;
  QeGiMaterialMap kept[kChannelCount];
  for (int c = 0; c < kChannelCount; ++c) kept[c] = filing[c];
  // Opening for write may record undo through a memory filer, and that would reset the filing
  // copies from the current maps. Doing it here, between the two loops, gets it done while the
  // prepared copies are set aside, and they are put back right after.
  if (object->isWriteEnabled()) object->checkOpenForWrite();
  for (int c = 0; c < kChannelCount; ++c) filing[c] = kept[c];
  // The layout's own source field now says 1, so no texture is written after it. The record saved
  // above still says 2, followed by the texture's chain.
  filing[kDiffuse].source = 1;
}

void QeDbMaterialImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  // The base class goes first, before the dictionary's id is asked for.
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  const QeDbObjectId dictionaryId = extensionDictionary();
  // Most materials keep no records: only the current maps to set.
  if (dictionaryId.isErasedOrNull()) {
    currentFromFiling();
    return;
  }
  Records records(object, dictionaryId);
  if (!records.valid()) {
    currentFromFiling();
    return;
  }
  QeDbDatabase* db = object->database();
  // A "MATERIAL" sequence that breaks off keeps its record; what was read
  // stays, and the other records and the current maps are still taken.
  if (version <= QeDbVersion::kAC1018) restoreRoundTripRecord(this, records);
  // A record for the advanced data is looked for in each version, as no file layout has fields for
  // it.
  restoreAdvanced(this, records, db);
  // All tilings go into the filing copies before the loop below copies those into the current
  // maps.
  for (int c = 0; c < kChannelCount; ++c) restoreTiling(this, records, db, c);
  for (int c = 0; c < kChannelCount; ++c) {
    // The copy comes first, and the record's texture is then laid over it. A channel without a
    // record keeps what the file's fields gave.
    current[c] = filing[c];
    restoreChannelTexture(this, records, db, c);
  }
  // The records taken over were removed one by one, so the extension dictionary may be empty by
  // now.
  records.finish();
}

// Tells beforehand, without changing the material, whether restoreRoundTripData would find nothing
// that could raise an error. No dictionary, or one that does not open, counts as quiet.
bool qedbMaterialRestoreIsQuiet(QeDbObject* object, int version) {
  const QeDbObjectId dictionaryId = object->impl()->extensionDictionary();
  if (dictionaryId.isErasedOrNull()) return true;
  Records records(object, dictionaryId);
  if (!records.valid()) return true;
  // The round-trip record is read as a chain, the others through a filer
  // that asks each value only as its code's type: a record that reads whole
  // fails none of them.
  auto whole = [&records](const QeString& key) {
    const QeDbXrecordPtr xrecord = records.xrecord(key);
    return !xrecord || qedbXrecordItemsWhole(xrecord.get());
  };
  // Looked at for the old versions alone, the same limit as in the restore.
  if (version <= QeDbVersion::kAC1018 && !whole(QeString(u"ACAD_XREC_ROUNDTRIP"))) return false;
  if (!whole(QeString(u"ADVMATERIAL"))) return false;
  for (const char16_t* channel : kChannelNames)
    if (!whole(QeString(channel) + QeString(u"TILE"))) return false;
  for (const char16_t* channel : kChannelNames)
    if (records.xrecord(QeString(channel))) return false;
  return true;
}

QeDbMaterial::QeDbMaterial(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbMaterial> QeDbMaterial::createObject() {
  // The class has to be registered by qedbMaterialInitClasses() first.
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbMaterial>();
}

// Answers 0 when the name was stored and the dictionary took it or had no say, and eQeInvalidKey
// when the dictionary refuses the new key. In that last case name() goes on answering the old key.
int QeDbMaterial::setName(const QeString& name) {
  checkOpenForWrite();
  // The stored name takes the new value whatever the dictionary answers;
  // name() answers the dictionary's key for a material it holds.
  materialImpl()->name = name;
  QeDbObjectPtr owner;
  if (ownerId().isNull() || ownerId().openObject(owner, QeDb::kForWrite) != 0) return 0;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(owner.get());
  if (!dictionary) return 0;
  // An empty key means the owner does not list this material, and an equal one needs no change;
  // neither is a failure.
  const QeString key = dictionary->nameAt(objectId());
  if (key.isEmpty() || key == name) return 0;
  if (qedbDictionarySetName(dictionary, key, name)) return 0;
  return eQeInvalidKey;
}

QeString QeDbMaterial::name() const {
  checkOpenForRead();
  QeDbObjectPtr owner;
  // The key is preferred over the stored name, which can be out of date after a rename through the
  // dictionary. The stored one serves while the material has no owner that opens as a dictionary.
  if (!ownerId().isNull() && ownerId().openObject(owner, QeDb::kForRead) == 0)
    if (auto* dictionary = dynamic_cast<QeDbDictionary*>(owner.get())) return dictionary->nameAt(objectId());
  return materialImpl()->name;
}

// Makes a getter and setter pair. With `advanced` true the setter also marks the advanced data as
// set, the flag that decides whether a save writes the "ADVMATERIAL" record. No setter made here
// takes the mark back, not even when the old value returns.
#define QEDB_MATERIAL_VALUE(Type, Getter, Setter, member, advanced) \
  Type QeDbMaterial::Getter() const {                               \
    checkOpenForRead();                                             \
    return materialImpl()->member;                                  \
  }                                                                 \
  void QeDbMaterial::Setter(Type value) {                           \
    checkOpenForWrite();                                            \
    materialImpl()->member = value;                                 \
    if (advanced) materialImpl()->advancedDataSet = true;           \
  }

QEDB_MATERIAL_VALUE(double, translucence, setTranslucence, translucence, false)
QEDB_MATERIAL_VALUE(double, selfIllumination, setSelfIllumination, selfIllumination, false)
QEDB_MATERIAL_VALUE(double, reflectivity, setReflectivity, reflectivity, false)
QEDB_MATERIAL_VALUE(std::int32_t, mode, setMode, mode, false)
QEDB_MATERIAL_VALUE(std::int32_t, channelFlags, setChannelFlags, channelFlags, false)
QEDB_MATERIAL_VALUE(std::int32_t, illuminationModel, setIlluminationModel, illuminationModel, false)
QEDB_MATERIAL_VALUE(double, glossFactor, setGlossFactor, glossFactor, false)
QEDB_MATERIAL_VALUE(double, colorBleedScale, setColorBleedScale, colorBleedScale, true)
QEDB_MATERIAL_VALUE(double, indirectBumpScale, setIndirectBumpScale, indirectBumpScale, true)
QEDB_MATERIAL_VALUE(double, reflectanceScale, setReflectanceScale, reflectanceScale, true)
QEDB_MATERIAL_VALUE(double, transmittanceScale, setTransmittanceScale, transmittanceScale, true)
QEDB_MATERIAL_VALUE(bool, twoSided, setTwoSided, twoSided, true)
QEDB_MATERIAL_VALUE(std::int32_t, luminanceMode, setLuminanceMode, luminanceMode, true)
QEDB_MATERIAL_VALUE(double, luminance, setLuminance, luminance, true)
QEDB_MATERIAL_VALUE(bool, isAnonymous, setAnonymous, anonymous, true)
QEDB_MATERIAL_VALUE(std::int32_t, globalIllumination, setGlobalIllumination, globalIllumination, true)
QEDB_MATERIAL_VALUE(std::int32_t, finalGather, setFinalGather, finalGather, true)
#undef QEDB_MATERIAL_VALUE

void QeDbMaterial::setDescription(const QeString& text) {
  checkOpenForWrite();
  materialImpl()->description = text;
}

QeString QeDbMaterial::description() const {
  checkOpenForRead();
  return materialImpl()->description;
}

void QeDbMaterial::setAmbient(const QeGiMaterialColor& color) {
  checkOpenForWrite();
  materialImpl()->ambient = color;
}

void QeDbMaterial::ambient(QeGiMaterialColor& color) const {
  checkOpenForRead();
  color = materialImpl()->ambient;
}

namespace {
// The current map, then its filing copy.
void storeMap(M* m, int channel, const QeGiMaterialMap& map) {
  m->current[channel] = map;
  m->filing[channel] = m->current[channel];
}
}  // namespace

// The colour and the map are replaced together. To change one of them, read both with diffuse()
// and pass the other back, as qedbSetDefaultMaterialColors does.
void QeDbMaterial::setDiffuse(const QeGiMaterialColor& color, const QeGiMaterialMap& map) {
  checkOpenForWrite();
  materialImpl()->diffuse = color;
  storeMap(materialImpl(), M::kDiffuse, map);
}

// The map comes from the current set. After a save for an older version the filing copy may have
// lost its texture, while this one still has it.
void QeDbMaterial::diffuse(QeGiMaterialColor& color, QeGiMaterialMap& map) const {
  checkOpenForRead();
  color = materialImpl()->diffuse;
  map = materialImpl()->current[M::kDiffuse];
}

// The gloss factor is the same member that setGlossFactor() sets, so a caller who wants to keep it
// has to pass the present value.
void QeDbMaterial::setSpecular(const QeGiMaterialColor& color, const QeGiMaterialMap& map, double gloss) {
  checkOpenForWrite();
  materialImpl()->specular = color;
  storeMap(materialImpl(), M::kSpecular, map);
  materialImpl()->glossFactor = gloss;
}

void QeDbMaterial::specular(QeGiMaterialColor& color, QeGiMaterialMap& map, double& gloss) const {
  checkOpenForRead();
  color = materialImpl()->specular;
  map = materialImpl()->current[M::kSpecular];
  gloss = materialImpl()->glossFactor;
}

void QeDbMaterial::setReflection(const QeGiMaterialMap& map) {
  checkOpenForWrite();
  storeMap(materialImpl(), M::kReflection, map);
}

void QeDbMaterial::reflection(QeGiMaterialMap& map) const {
  checkOpenForRead();
  map = materialImpl()->current[M::kReflection];
}

void QeDbMaterial::setOpacity(double opacity, const QeGiMaterialMap& map) {
  checkOpenForWrite();
  storeMap(materialImpl(), M::kOpacity, map);
  materialImpl()->opacity = opacity;
}

void QeDbMaterial::opacity(double& opacity, QeGiMaterialMap& map) const {
  checkOpenForRead();
  opacity = materialImpl()->opacity;
  map = materialImpl()->current[M::kOpacity];
}

void QeDbMaterial::setBump(const QeGiMaterialMap& map) {
  checkOpenForWrite();
  storeMap(materialImpl(), M::kBump, map);
}

void QeDbMaterial::bump(QeGiMaterialMap& map) const {
  checkOpenForRead();
  map = materialImpl()->current[M::kBump];
}

void QeDbMaterial::setRefraction(double index, const QeGiMaterialMap& map) {
  checkOpenForWrite();
  storeMap(materialImpl(), M::kRefraction, map);
  materialImpl()->refractionIndex = index;
}

void QeDbMaterial::refraction(double& index, QeGiMaterialMap& map) const {
  checkOpenForRead();
  index = materialImpl()->refractionIndex;
  map = materialImpl()->current[M::kRefraction];
}

// The normal map stands apart from the six channels: there is one copy of it, with no filing
// counterpart.
void QeDbMaterial::normalMap(QeGiMaterialMap& map, std::int32_t& method, double& strength) const {
  checkOpenForRead();
  map = materialImpl()->normalMap;
  method = materialImpl()->normalMapMethod;
  strength = materialImpl()->normalMapStrength;
}

void QeDbMaterial::setNormalMap(const QeGiMaterialMap& map, std::int32_t method, double strength) {
  checkOpenForWrite();
  materialImpl()->normalMap = map;
  materialImpl()->normalMapMethod = method;
  materialImpl()->normalMapStrength = strength;
}

bool QeDbMaterial::hasAdvancedData() const {
  checkOpenForRead();
  return materialImpl()->advancedDataSet;
}

// The flags depend on the database and not on the traits, so they are answered even when `traits`
// is null or does not take material data.
std::uint32_t QeDbMaterial::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  std::uint32_t flags = 0;
  if (QeDbDatabase* db = database()) {
    const QeDbObjectId id = objectId();
    // Tells the two default materials apart by their ids. A material outside a database sets
    // neither flag.
    if (id == db->byBlockMaterialId()) flags |= 0x8000;
    if (id == db->byLayerMaterialId()) flags |= 0x10000;
  }
  auto* receiver = dynamic_cast<QeGiMaterialTraits*>(traits);
  if (!receiver) return flags;
  const M* m = materialImpl();
  receiver->setAmbient(m->ambient);
  // The current maps are handed over, so drawing does not depend on what the last save left in the
  // filing copies.
  receiver->setDiffuse(m->diffuse, m->current[M::kDiffuse]);
  receiver->setSpecular(m->specular, m->current[M::kSpecular], m->glossFactor);
  receiver->setReflection(m->current[M::kReflection]);
  receiver->setOpacity(m->opacity, m->current[M::kOpacity]);
  receiver->setBump(m->current[M::kBump]);
  receiver->setRefraction(m->refractionIndex, m->current[M::kRefraction]);
  receiver->setTranslucence(m->translucence);
  receiver->setSelfIllumination(m->selfIllumination);
  receiver->setReflectivity(m->reflectivity);
  receiver->setIlluminationModel(m->illuminationModel);
  receiver->setChannelFlags(m->channelFlags);
  receiver->setMode(m->mode);
  receiver->setColorBleedScale(m->colorBleedScale);
  receiver->setIndirectBumpScale(m->indirectBumpScale);
  receiver->setReflectanceScale(m->reflectanceScale);
  receiver->setTransmittanceScale(m->transmittanceScale);
  receiver->setTwoSided(m->twoSided);
  receiver->setLuminanceMode(m->luminanceMode);
  receiver->setLuminance(m->luminance);
  receiver->setExtraMap(m->normalMap, m->normalMapMethod, m->normalMapStrength);
  receiver->setGlobalIllumination(m->globalIllumination);
  receiver->setFinalGather(m->finalGather);
  return flags;
}

int QeDbMaterial::onErase(bool erasing) {
  // The database's current material refuses to be erased, which would leave CMATERIAL naming an
  // erased object. Bringing a material back goes straight to the base class.
  if (erasing) {
    QeDbDatabase* db = database();
    if (db && !objectId().isNull() && db->getCMATERIAL() == objectId()) return eQeCantBeErased;
  }
  return QeDbObject::onErase(erasing);
}

#define MT(member) QEFW_MEMBER(QeDbMaterial, materialImpl, member)
// Builds the list once, on the first call, and shares it among all materials. Entries therefore
// refer to members and hooks and hold no values of one object.
const QeDbDescribedFields& QeDbMaterial::fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  // Masks that keep an entry to one format. The advanced values need them: single entries in DWG,
  // one block with its own reader in DXF.
  constexpr std::uint8_t kDwg = kQeDbFieldDwg;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  // The order of the entries is the DWG layout, since DWG values carry no codes; moving one would
  // misread existing files. The gloss factor sits behind the specular map there but is placed
  // before the specular colour in DXF. Values equal to the default given are left out of DXF, so
  // those defaults have to match a new material's.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbMaterial"),
      qefw::hook("name", kNameHook, 1),
      qefw::value("description", T::kString, K::kTV, 2, MT(description), W::kNotDefault),
      qefw::hook("ambient", kColorHooks[0]),
      qefw::hook("diffuse", kColorHooks[1]),
      qefw::hook("diffuse map", kMapHooks[M::kDiffuse]),
      qefw::hook("specular", kColorHooks[2]),
      qefw::hook("specular map", kMapHooks[M::kSpecular]),
      qefw::dxfBefore("specular", qefw::value("gloss", T::kDouble, K::kBD, 44, MT(glossFactor), W::kNotDefault, 0.5)),
      qefw::hook("reflection map", kMapHooks[M::kReflection]),
      qefw::value("opacity", T::kDouble, K::kBD, 140, MT(opacity), W::kNotDefault, 1.0),
      qefw::hook("opacity map", kMapHooks[M::kOpacity]),
      qefw::hook("bump map", kMapHooks[M::kBump]),
      qefw::value("refraction index", T::kDouble, K::kBD, 145, MT(refractionIndex), W::kNotDefault, 1.0),
      qefw::hook("refraction map", kMapHooks[M::kRefraction]),
      qefw::in(qefwband::kAfterAC1018,
               qefw::value("translucence", T::kDouble, K::kBD, 148, MT(translucence), W::kNotDefault)),
      qefw::in(qefwband::kAfterAC1018,
               qefw::value("self-illumination", T::kDouble, K::kBD, 149, MT(selfIllumination), W::kNotDefault)),
      qefw::in(qefwband::kAfterAC1018,
               qefw::value("reflectivity", T::kDouble, K::kBD, 468, MT(reflectivity), W::kNotDefault)),
      qefw::in(qefwband::kAfterAC1018,
               qefw::value("illumination model", T::kInt32, K::kBL, 93, MT(illuminationModel), W::kNotDefault)),
      // Left out only at the value a new material starts with: a reader
      // keeps its own 127 when the group is missing.
      qefw::in(qefwband::kAfterAC1018,
               qefw::value("channel flags", T::kInt32, K::kBL, 94, MT(channelFlags), W::kNotDefault, 127)),
      qefw::in(qefwband::kAfterAC1018, qefw::value("mode", T::kInt32, K::kBL, 282, MT(mode), W::kNotDefault)),
      // Memory filers only. DXF reads the advanced values by position: their
      // codes are those of the procedural textures' groups.
      qefw::only(kDwg, qefw::in(qefwband::kNotFile, qefw::value("advanced", T::kBool, K::kB, -1, MT(advancedDataSet)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile,
                                qefw::value("colour bleed", T::kDouble, K::kBD, -1, MT(colorBleedScale)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile,
                                qefw::value("indirect bump", T::kDouble, K::kBD, -1, MT(indirectBumpScale)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile,
                                qefw::value("reflectance", T::kDouble, K::kBD, -1, MT(reflectanceScale)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile,
                                qefw::value("transmittance", T::kDouble, K::kBD, -1, MT(transmittanceScale)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile, qefw::value("two-sided", T::kBool, K::kB, -1, MT(twoSided)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile,
                                qefw::value("luminance mode", T::kInt32, K::kBS, -1, MT(luminanceMode)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile, qefw::value("luminance", T::kDouble, K::kBD, -1, MT(luminance)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile, qefw::value("anonymous", T::kBool, K::kB, -1, MT(anonymous)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile,
                                qefw::value("global illumination", T::kInt32, K::kBS, -1, MT(globalIllumination)))),
      qefw::only(kDwg, qefw::in(qefwband::kNotFile,
                                qefw::value("final gather", T::kInt32, K::kBS, -1, MT(finalGather)))),
      qefw::only(kDxf, qefw::hook("advanced", kAdvancedHook, 291, qefwband::kNotFile)),
      qefw::hook("procedural", kProceduralHook, 292, qefwband::kNotFile),
  };
  // otherGroup is given along with the entries to take the DXF codes that none of them claims,
  // such as those of the colours and maps.
  static const QeDbDescribedFields described({"AcDbMaterial", "AcDbMaterial", entries, otherGroup});
  return described;
}
#undef MT

void QeDbMaterial::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(fields().dwg(), this, filer);
  // After a memory read, as for undo, no restore follows, so the current maps are set at once.
  // After a file read they wait for restoreRoundTripData, which may still add from records.
  if (isMemoryFiler(filer)) materialImpl()->currentFromFiling();
}

void QeDbMaterial::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  // Only for memory filers: for a file the filing copies were prepared by saveRoundTripData, and a
  // copy here would bring back textures the layout cannot hold.
  if (isMemoryFiler(filer)) materialImpl()->filingFromCurrent();
  qedbFieldsWriteDwg(fields().dwg(), this, filer);
}

int QeDbMaterial::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // An error of the base class ends the read before any field of the material has been touched.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(fields().dxf(), this, filer);
  if (isMemoryFiler(filer)) materialImpl()->currentFromFiling();
  return 0;
}

void QeDbMaterial::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  // Same rule as in writeDwgFields; it must come before the fields are written, as the map hooks
  // read the filing copies.
  if (isMemoryFiler(filer)) materialImpl()->filingFromCurrent();
  qedbFieldsWriteDxf(fields().dxf(), this, filer);
}

// Gives all three colours the same grey, 128 in each of the low three bytes, and leaves maps and
// gloss as they are.
void qedbSetDefaultMaterialColors(QeDbMaterial* material) {
  QeGiMaterialColor grey;
  grey.color = QeEntityColor(0xC2808080u);
  QeGiMaterialColor color;
  QeGiMaterialMap map;
  double gloss = 0.0;
  // The setters take colour, map and gloss together, so the present map and gloss are read first
  // and passed back. The colour read along with them is dropped.
  material->diffuse(color, map);
  material->setDiffuse(grey, map);
  material->specular(color, map, gloss);
  material->setSpecular(grey, map, gloss);
  material->setAmbient(grey);
}

// Fills a dictionary that the caller has open for writing. A default already there is kept with
// its own colours; a missing or erased one is made in grey. Does nothing until the class is
// registered.
void qedbAddDefaultMaterials(QeDbDatabase* db, QeDbDictionary* dictionary) {
  if (!QeDbMaterial::desc()) return;
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  // Same order as kDefaultNames, since one index runs through both.
  QeDbObjectId* cached[3] = {&impl->m_byLayerMaterialId, &impl->m_byBlockMaterialId, &impl->m_globalMaterialId};
  for (int i = 0; i < 3; ++i) {
    QeDbObjectId id = dictionary->getIdAt(QeString(kDefaultNames[i]));
    if (id.isErasedOrNull()) id = addMaterial(dictionary, kDefaultNames[i], true);
    *cached[i] = id;
  }
  // Makes "ByLayer" the current material, so this suits a new database; qedbEnsureDefaultMaterials
  // leaves the current one alone.
  impl->m_header.m_CMATERIAL = impl->m_byLayerMaterialId;
}

// Completes a database that may have been loaded without some or all of the default materials.
// Those it adds keep the colours of a fresh material, not the grey that qedbAddDefaultMaterials
// gives.
void qedbEnsureDefaultMaterials(QeDbDatabase* db) {
  if (!QeDbMaterial::desc()) return;
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  QeDbObjectId dictionaryId = db->materialDictionaryId(false);
  if (dictionaryId.isErasedOrNull()) {
    // The block closes the root and the new dictionary at its end, before the latter is opened
    // again by its id below.
    QeDbDictionaryPtr root = openDictionary(db->namedObjectsDictionaryId(), QeDb::kForWrite);
    QeDbDictionaryPtr made = QeDbDictionary::createObject();
    dictionaryId = root->putByName(QeString(u"ACAD_MATERIAL"), made.get());
    impl->m_materialDictionaryId = dictionaryId;
  }
  QeDbObjectId* cached[3] = {&impl->m_byLayerMaterialId, &impl->m_byBlockMaterialId, &impl->m_globalMaterialId};
  // Opened for reading at first: in a database with all three present the ids are cached and the
  // dictionary is not touched for writing.
  QeDbDictionaryPtr dictionary = openDictionary(dictionaryId, QeDb::kForRead);
  bool missing = false;
  for (int i = 0; i < 3; ++i) {
    *cached[i] = dictionary->getIdAt(QeString(kDefaultNames[i]));
    missing = missing || cached[i]->isErasedOrNull();
  }
  if (!missing) return;
  // The read pointer is let go before the same dictionary is opened for writing.
  dictionary.release();
  dictionary = openDictionary(dictionaryId, QeDb::kForWrite);
  // Fills the gaps alone; ids found above stay as they are.
  for (int i = 0; i < 3; ++i)
    if (cached[i]->isErasedOrNull()) *cached[i] = addMaterial(dictionary.get(), kDefaultNames[i], false);
}

void qedbMaterialInitClasses() {
  // A second call does nothing, so callers need not keep track of whether the class is registered.
  if (QeDbMaterial::desc()) return;
  QeDbMaterial::rxInit();
}

void qedbMaterialUninitClasses() {
  // Mirrors the test above: there is nothing to take back when the class was not registered or has
  // already been removed.
  if (!QeDbMaterial::desc()) return;
  QeDbMaterial::rxUninit();
}
