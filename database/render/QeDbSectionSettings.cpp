/*
 * Holds section settings as a two-level map, section type to geometry kind to property record, and
 * files that map in DWG and DXF. The constructor fills the map from a table of defaults; a read
 * then replaces whole types with what the data lists. Four file-level functions do the filing and
 * are joined in one hook, which the field description places after the current type. The DXF
 * reader cannot return an error through that hook, so it leaves it in dxfResult for readDxfFields
 * to answer. The property getters look their values up through record(), which may add a missing
 * record when the object is open for write.
 */
#include "database/render/QeDbSection.h"

#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/render/QeDbRenderFiling.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "database/core/QeDbClassRows.h"

namespace {

using SectionGeometry = QeDbSectionGeometrySettings;
using TypeSettings = QeDbSectionTypeSettings;

// The downcast is unchecked, so the object must be a QeDbSectionSettings. A const object still
// yields a writable impl, which lets the same helper serve readers and writers.
QeDbSectionSettingsImpl* settingsOf(const QeDbObject* o) {
  return static_cast<const QeDbSectionSettings*>(o)->settingsImpl();
}

QeCmColor aciColor(std::uint16_t index) {
  QeCmColor color;
  color.setColorIndex(index);
  return color;
}

// The changes each default geometry record makes to the plain defaults.
struct DefaultChange {
  std::int32_t type;
  std::int32_t kind;
  std::uint16_t colorIndex;  // 0: by layer, as the plain default
  // Replaces the plain default flags rather than adding to them.
  std::uint32_t flags;
  std::int32_t patternType;
  const char16_t* patternName;
  const char16_t* linetype;  // null: "Continuous"
  std::int32_t value70;
  std::int32_t value71;
  bool noLayer;              // empty layer name and lineweight -3
};
constexpr std::uint32_t kSectionF1 = SectionGeometry::kFlag1, kSectionF2 = SectionGeometry::kFlag2, kSectionF4 = SectionGeometry::kFlag4;
// One row per type and kind. The row for type 1, kind 8 gives colour index 1, linetype "DASHED",
// 50 in both value70 and value71, an empty layer and lineweight -3. Type 2 has no row for kind 1,
// so that pair goes through the missing-record path of record().
constexpr DefaultChange kDefaultChanges[] = {
    {1, 1, 8, 0, 0, nullptr, nullptr, 0, 0, true},
    {1, 2, 8, kSectionF1 | kSectionF2, 1, u"SOLID", nullptr, 0, 0, true},
    {1, 4, 8, 0, 0, u"SOLID", nullptr, 0, 0, false},
    {1, 8, 1, 0, 0, nullptr, u"DASHED", 50, 50, true},
    {1, 16, 8, 0, 0, u"SOLID", nullptr, 0, 0, false},
    {2, 2, 8, kSectionF1 | kSectionF2, 1, u"SOLID", nullptr, 0, 0, false},
    {2, 4, 0, kSectionF1 | kSectionF4, 0, nullptr, nullptr, 0, 0, false},
    {2, 8, 1, kSectionF4, 0, nullptr, u"DASHED", 0, 0, false},
    {2, 16, 1, kSectionF1, 0, nullptr, u"DASHED", 0, 0, false},
    {4, 1, 0, kSectionF1, 0, nullptr, nullptr, 0, 0, false},
    {4, 2, 8, kSectionF1 | kSectionF2, 1, u"SOLID", nullptr, 0, 0, false},
    {4, 4, 0, 0, 0, nullptr, nullptr, 0, 0, false},
    {4, 8, 1, 0, 0, nullptr, u"DASHED", 0, 0, false},
    {4, 16, 0, 0, 0, nullptr, nullptr, 0, 0, false},
};

// Starts from the plain defaults, so whatever a row does not carry keeps them: scales and spacing
// 1.0, plot style "ByColor", and layer "0" with lineweight -1 unless noLayer is set.
SectionGeometry defaultGeometry(const DefaultChange& c) {
  SectionGeometry g;
  g.geometryKind = c.kind;
  if (c.colorIndex) g.color = aciColor(c.colorIndex);
  g.flags = c.flags;  // every default record clears flag 0x8
  g.patternType = c.patternType;
  if (c.patternName) g.patternName = QeString(c.patternName);
  if (c.linetype) g.linetype = QeString(c.linetype);
  g.value70 = c.value70;
  g.value71 = c.value71;
  if (c.noLayer) {
    g.layer = QeString();
    g.lineWeight = -3;
  }
  return g;
}

// One shared constant, so record() can hand out a reference without adding to the map. Its
// geometryKind is 1 whatever kind was asked for; geometrySettings() corrects that in its copy.
const SectionGeometry& plainGeometry() {
  static const SectionGeometry plain;
  return plain;
}

// Keeps the rule that pattern type 1 has a name. With other pattern types an empty name stays
// empty.
void solidWhenUnnamed(SectionGeometry& g) {
  if (g.patternType == 1 && g.patternName.isEmpty()) g.patternName = QeString(u"SOLID");
}

// ---------------------------------------------------------------------------
// DWG

// The least a record can take in DWG data: a handful of bit-coded values.
constexpr int kTypeDwgBytes = 2;
constexpr int kGeometryDwgBytes = 4;

// The values carry no tags, so their order and widths must match writeDwgGeometry exactly; one
// read too many or too few shifts everything after it. A kind that occurs twice in a type keeps
// the later record.
void readDwgGeometry(QeDbDwgFiler* filer, TypeSettings& t) {
  SectionGeometry g;
  filer->rdInt32();  // the enclosing type again
  g.geometryKind = filer->rdInt32();
  g.flags = static_cast<std::uint32_t>(filer->rdInt32());
  g.color.dwgIn(filer);
  g.layer = filer->rdString();
  g.linetype = filer->rdString();
  g.linetypeScale = filer->rdDouble();
  g.plotStyleName = filer->rdString();
  g.lineWeight = filer->rdInt32();
  g.value70 = filer->rdInt16();
  g.value71 = filer->rdInt16();
  g.patternType = filer->rdInt16();
  g.patternName = filer->rdString();
  g.patternAngle = filer->rdDouble();
  g.patternScale = filer->rdDouble();
  g.patternSpacing = filer->rdDouble();
  solidWhenUnnamed(g);
  t.geometry[g.geometryKind] = g;
}

// value70, value71 and patternType are held in 32 bits but filed in 16, so only values from -32768
// to 32767 come back unchanged.
void writeDwgGeometry(QeDbDwgFiler* filer, const TypeSettings& t, const SectionGeometry& g) {
  filer->wrInt32(t.sectionType);
  filer->wrInt32(g.geometryKind);
  filer->wrInt32(static_cast<std::int32_t>(g.flags));
  g.color.dwgOut(filer);
  filer->wrString(g.layer);
  filer->wrString(g.linetype);
  filer->wrDouble(g.linetypeScale);
  filer->wrString(g.plotStyleName);
  filer->wrInt32(g.lineWeight);
  filer->wrInt16(static_cast<std::int16_t>(g.value70));
  filer->wrInt16(static_cast<std::int16_t>(g.value71));
  filer->wrInt16(static_cast<std::int16_t>(g.patternType));
  filer->wrString(g.patternName);
  filer->wrDouble(g.patternAngle);
  filer->wrDouble(g.patternScale);
  filer->wrDouble(g.patternSpacing);
}

// Each listed type replaces the entry of that type completely, its default kinds included. Data
// with only type 2 and its kind 4 leaves type 2 with that single kind, while types 1 and 4 keep
// what they had.
void dwgInTypes(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbSectionSettingsImpl* s = settingsOf(o);
  const std::int32_t stored = filer->rdInt32();
  // A zero or negative count leaves the map as it was.
  if (stored <= 0) return;
  // The stored count is checked against the bytes left and the least size of an entry before it
  // drives the loop.
  const int count = qedbFieldCheckedCount(stored, filer->bytesRemaining(), kTypeDwgBytes);
  for (int i = 0; i < count; ++i) {
    TypeSettings t;
    t.sectionType = filer->rdInt32();
    t.generationOptions = static_cast<std::uint32_t>(filer->rdInt32());
    filer->readObjectIdList(t.sourceObjects);
    t.destinationBlock = filer->rdSoftPointerId();
    t.destinationFile = filer->rdString();
    const std::int32_t kinds = filer->rdInt32();
    if (kinds > 0) {
      const int n = qedbFieldCheckedCount(kinds, filer->bytesRemaining(), kGeometryDwgBytes);
      for (int k = 0; k < n; ++k) readDwgGeometry(filer, t);
    }
    // std::move is only a cast here: the key is taken from t before the assignment moves its
    // contents.
    s->typeSettings[t.sectionType] = std::move(t);
  }
}

// The map writes its types in ascending order, 1, 2, 4 for the defaults, and the kinds likewise.
// The type is filed from the entry, not from the key; the two agree because the constructor, both
// readers and record() all store an entry under its own type.
void dwgOutTypes(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeDbSectionSettingsImpl* s = settingsOf(o);
  filer->wrInt32(static_cast<std::int32_t>(s->typeSettings.size()));
  for (const auto& [type, t] : s->typeSettings) {
    filer->wrInt32(t.sectionType);
    filer->wrInt32(static_cast<std::int32_t>(t.generationOptions));
    filer->writeObjectIdList(t.sourceObjects);
    filer->wrSoftPointerId(t.destinationBlock);
    filer->wrString(t.destinationFile);
    filer->wrInt32(static_cast<std::int32_t>(t.geometry.size()));
    for (const auto& [kind, g] : t.geometry) writeDwgGeometry(filer, t, g);
  }
}

// ---------------------------------------------------------------------------
// DXF

const QeString kTypeStart(u"SectionTypeSettings");
const QeString kTypeEnd(u"SectionTypeSettingsEnd");
const QeString kGeometryStart(u"SectionGeometrySettings");
const QeString kGeometryEnd(u"SectionGeometrySettingsEnd");

// The markers are ASCII: compared with letters lowered.
bool sameText(QeString a, QeString b) { return a.toLowerInPlace() == b.toLowerInPlace(); }

QeString readText(QeDbDxfFiler* filer) {
  QeString text;
  filer->rdString(text);
  return text;
}

// Entered after the start marker has been read. Groups may come in any order, and absent ones keep
// the plain defaults. Codes mean different things by depth: group 1 is the plot style here, the
// destination file in readDxfType and the start marker in dxfInTypes.
void readDxfGeometry(QeDbDxfFiler* filer, TypeSettings& t) {
  SectionGeometry g;
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    switch (code) {
      case 1: g.plotStyleName = readText(filer); break;
      case 2:
        g.patternName = readText(filer);
        solidWhenUnnamed(g);
        break;
      // Any group 3 ends the record; its text is not compared. Consuming it here keeps it from
      // reaching readDxfType, where group 3 may close the type. The name rule runs again because
      // group 72 may have come after group 2, or group 2 not at all.
      case 3: solidWhenUnnamed(g); t.geometry[g.geometryKind] = g; return;
      case 6: g.linetype = readText(filer); break;
      case 8: g.layer = readText(filer); break;
      case 40: g.linetypeScale = filer->rdDouble(); break;
      case 41: g.patternAngle = filer->rdDouble(); break;
      case 42: g.patternScale = filer->rdDouble(); break;
      case 43: g.patternSpacing = filer->rdDouble(); break;
      case 62:
        // The colour reads its own groups, so group 62 has to be put back for it to find.
        filer->pushBackItem();
        g.color.readDxfFields(filer, 0);
        break;
      case 70: g.value70 = filer->rdInt16(); break;
      case 71: g.value71 = filer->rdInt16(); break;
      case 72: g.patternType = filer->rdInt16(); break;
      case 91: g.geometryKind = filer->rdInt32(); break;
      case 92: g.flags = static_cast<std::uint32_t>(filer->rdInt32()); break;
      case 370: g.lineWeight = filer->rdInt16(); break;
      default: break;  // 90 and unknown groups
    }
  }
  // Data that ends without a group 3 still keeps the record read so far.
  solidWhenUnnamed(g);
  t.geometry[g.geometryKind] = g;
}

// 0, or eQeBadDxfSequence when a geometry entry does not start with group 2.
int readDxfType(QeDbDxfFiler* filer, TypeSettings& t) {
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    switch (code) {
      case 1: t.destinationFile = readText(filer); break;
      case 3:
        // A group 3 with any other text is passed over and the type goes on.
        if (sameText(readText(filer), kTypeEnd)) return 0;
        break;
      case 90: t.sectionType = filer->rdInt32(); break;
      case 91: t.generationOptions = static_cast<std::uint32_t>(filer->rdInt32()); break;
      case 92:
        filer->rdInt32();  // the count; the 330 groups that follow decide
        while (!filer->atSubclassDataEnd()) {
          if (filer->nextItem() != 330) {
            // The first group other than 330 belongs to the outer switch. Without the push-back,
            // the group 331 that follows the source objects would be lost.
            filer->pushBackItem();
            break;
          }
          t.sourceObjects.append(filer->rdObjectId());
        }
        break;
      case 93: {
        const std::int32_t count = filer->rdInt32();
        // Both limits matter: the count ends the list in good data, the end of the subclass data
        // ends it when the count is too high.
        for (std::int32_t i = 0; i < count && !filer->atSubclassDataEnd(); ++i) {
          if (filer->nextItem() != 2) return eQeBadDxfSequence;
          // An entry with another group 2 text uses up one of the count and adds no record.
          if (sameText(readText(filer), kGeometryStart)) readDxfGeometry(filer, t);
        }
        break;
      }
      case 331: t.destinationBlock = filer->rdObjectId(); break;
      default: break;
    }
  }
  return 0;
}

// The filer already stands on group 91, the code the hook is registered with, so the count is read
// without advancing first.
void dxfInTypes(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  QeDbSectionSettingsImpl* s = settingsOf(o);
  const std::int32_t count = filer->rdInt32();
  for (std::int32_t i = 0; i < count && !filer->atSubclassDataEnd(); ++i) {
    if (filer->nextItem() != 1) {
      s->dxfResult = eQeBadDxfSequence;
      return;
    }
    // Other text uses up one of the count, and the next group must again be a group 1.
    if (!sameText(readText(filer), kTypeStart)) continue;
    TypeSettings t;
    const int rc = readDxfType(filer, t);
    // Stored before the result is looked at, so a type that breaks off with a sequence error keeps
    // the part read up to there.
    s->typeSettings[t.sectionType] = std::move(t);
    if (rc) {
      s->dxfResult = rc;
      return;
    }
  }
}

// Group 2 is written twice, first as the start marker and later as the pattern name. Group 72 goes
// before the name so that the reader knows the pattern type when the name arrives.
void writeDxfGeometry(QeDbDxfFiler* filer, const TypeSettings& t, const SectionGeometry& g) {
  filer->wrString(2, kGeometryStart);
  filer->wrInt32(90, t.sectionType);
  filer->wrInt32(91, g.geometryKind);
  filer->wrInt32(92, static_cast<std::int32_t>(g.flags));
  g.color.writeDxfFields(filer, 0);
  filer->wrString(8, g.layer);
  filer->wrString(6, g.linetype);
  filer->wrDouble(40, g.linetypeScale);
  filer->wrString(1, g.plotStyleName);
  // Versions up to kAC1014 get no lineweight group; reading such data back leaves the default of
  // -1.
  if (filer->dwgVersion() > QeDbVersion::kAC1014) filer->wrInt16(370, static_cast<std::int16_t>(g.lineWeight));
  filer->wrInt16(70, static_cast<std::int16_t>(g.value70));
  filer->wrInt16(71, static_cast<std::int16_t>(g.value71));
  filer->wrInt16(72, static_cast<std::int16_t>(g.patternType));
  filer->wrString(2, g.patternName);
  filer->wrDouble(41, g.patternAngle);
  filer->wrDouble(42, g.patternScale);
  filer->wrDouble(43, g.patternSpacing);
  filer->wrString(3, kGeometryEnd);
}

// Writes the count under group 91 itself, then each type between its start and end markers, in the
// nesting the readers expect. The group 92 count is followed directly by its 330 groups, since the
// reader stops collecting at the first other code.
void dxfOutTypes(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  const QeDbSectionSettingsImpl* s = settingsOf(o);
  filer->wrInt32(91, static_cast<std::int32_t>(s->typeSettings.size()));
  for (const auto& [type, t] : s->typeSettings) {
    filer->wrString(1, kTypeStart);
    filer->wrInt32(90, t.sectionType);
    filer->wrInt32(91, static_cast<std::int32_t>(t.generationOptions));
    filer->wrInt32(92, static_cast<std::int32_t>(t.sourceObjects.length()));
    for (const QeDbObjectId& id : t.sourceObjects) filer->wrObjectId(330, id);
    filer->wrObjectId(331, t.destinationBlock);
    filer->wrString(1, t.destinationFile);
    filer->wrInt32(93, static_cast<std::int32_t>(t.geometry.size()));
    for (const auto& [kind, g] : t.geometry) writeDxfGeometry(filer, t, g);
    filer->wrString(3, kTypeEnd);
  }
}

const QeDbFieldHook kTypesHook{dwgInTypes, dwgOutTypes, dxfInTypes, dxfOutTypes};

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbSectionSettings, QeDbObject, u"AcDbSectionSettings", (qedbMakeWithImpl<QeDbSectionSettings, QeDbSectionSettingsImpl>))

QeDbSectionSettingsImpl::QeDbSectionSettingsImpl() {
  // The types come first so that each entry carries its own number; the table loop then only fills
  // their geometry. The generation options stay at 17 for all three.
  for (std::int32_t type : {2, 4, 1}) typeSettings[type].sectionType = type;
  for (const DefaultChange& c : kDefaultChanges) typeSettings[c.type].geometry[c.kind] = defaultGeometry(c);
}

QeDbSectionSettings::QeDbSectionSettings(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbSectionSettings> QeDbSectionSettings::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbSectionSettings>();
}

std::int32_t QeDbSectionSettings::currentSectionType() const {
  checkOpenForRead();
  return settingsImpl()->currentSectionType;
}

// The returned reference points into the map or at the shared plain record, so callers copy what
// they need. With write access, asking for type 2, kind 1 on a default object adds a plain record
// of kind 1 with flag 0x8 set, and later saves include it.
const QeDbSectionGeometrySettings& QeDbSectionSettings::record(std::int32_t type, std::int32_t kind) const {
  checkOpenForRead();
  QeDbSectionSettingsImpl* s = settingsImpl();
  auto t = s->typeSettings.find(type);
  if (t != s->typeSettings.end()) {
    auto g = t->second.geometry.find(kind);
    if (g != t->second.geometry.end()) return g->second;
  }
  // A query through a read open must not change the object (a later save
  // or undo would see records nobody added).
  if (!isWriteEnabled()) return plainGeometry();
  TypeSettings& added = s->typeSettings[type];
  // Inserting into a std::map leaves its iterators and end() valid, so t still tells whether the
  // type was absent before the line above. An existing type keeps its settings and gains only the
  // kind.
  if (t == s->typeSettings.end()) added.sectionType = type;
  SectionGeometry& g = added.geometry[kind];
  g.geometryKind = kind;
  return g;
}

QeDbSectionGeometrySettings QeDbSectionSettings::geometrySettings(std::int32_t type, std::int32_t kind) const {
  // Works on a copy, so setting the kind below never touches the shared plain record.
  QeDbSectionGeometrySettings g = record(type, kind);
  g.geometryKind = kind;
  return g;
}

QeCmColor QeDbSectionSettings::color(std::int32_t type, std::int32_t kind) const { return record(type, kind).color; }
double QeDbSectionSettings::linetypeScale(std::int32_t type, std::int32_t kind) const {
  return record(type, kind).linetypeScale;
}
QeString QeDbSectionSettings::plotStyleName(std::int32_t type, std::int32_t kind) const {
  return record(type, kind).plotStyleName;
}
QeString QeDbSectionSettings::layer(std::int32_t type, std::int32_t kind) const { return record(type, kind).layer; }
QeString QeDbSectionSettings::linetype(std::int32_t type, std::int32_t kind) const {
  return record(type, kind).linetype;
}
std::int32_t QeDbSectionSettings::lineWeight(std::int32_t type, std::int32_t kind) const {
  return record(type, kind).lineWeight;
}
std::int32_t QeDbSectionSettings::value70(std::int32_t type, std::int32_t kind) const {
  return record(type, kind).value70;
}
std::int32_t QeDbSectionSettings::value71(std::int32_t type, std::int32_t kind) const {
  return record(type, kind).value71;
}

// Built once, on first call. The group 91 given to the hook must stay the one dxfOutTypes writes
// for its count.
const QeDbDescribedFields& qedbSectionSettingsFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbSectionSettings"),
      qefw::value("current type", T::kInt32, K::kBL, 90,
                  QEFW_MEMBER(QeDbSectionSettings, settingsImpl, currentSectionType)),
      qefw::hook("type settings", kTypesHook, 91),
  };
  static const QeDbDescribedFields fields({"AcDbSectionSettings", "AcDbSectionSettings", entries});
  return fields;
}

// The read answers what the type settings' reader found.
int QeDbSectionSettings::readDxfFields(QeDbDxfFiler* filer) {
  // The type reader only ever sets an error, so without this reset a failed read would make the
  // next good one fail too. An error from the base read takes precedence.
  settingsImpl()->dxfResult = 0;
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  return settingsImpl()->dxfResult;
}
