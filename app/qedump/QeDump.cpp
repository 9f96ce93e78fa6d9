/*
 * Writes a drawing database as indented text, section by section, in a form meant for comparing
 * one dump with another. Objects are opened by id and file themselves into a DumpFiler, which
 * turns DXF groups into "code=value" lines printed under the object's name and class. References
 * show as names or classes, so handles appear mostly on request. Handle display and number
 * precision are file-wide settings made by qedumpDatabase and read by the helpers, also in later
 * calls of the other dump functions. The engine is started before drawings are loaded or
 * recovered, and stopped last.
 */
#include "app/qedump/QeDump.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/entities/images/QeDbUnderlay.h"
#include "database/layouts/QeDbScale.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDimensionInfo.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/render/QeDbGeoData.h"
#include "database/render/QeDbMaterial.h"
#include "database/render/QeDbSun.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/layouts/QeDbViewport.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QePolylineBase.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbXrecord.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbDimAssoc.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/core/QeSysVarInfo.h"
#include "kernel/QeRxDictionary.h"
#include "database/layouts/QeDbLayout.h"
#include "database/text/QeDbMText.h"
#include "host/ExStaticModules.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/entities/objects/QeDbColor.h"
#include "database/entities/objects/QeDbGroup.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/tables/QeDbCellStyleMap.h"
#include "database/text/tables/QeDbDataTable.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableContent.h"
#include "database/text/tables/QeDbTableGeometry.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "fileio/QeFileIoModule.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "host/ExRasterModule.h"
#include "host/ExServices.h"
#include "host/ExSystemServices.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

std::string utf8(const QeString& text) { return text.toUtf8(); }

// A quoted text on one dump line: control characters as escapes.
std::string quoted(const QeString& text) {
  std::string out = "\"";
  for (char c : text.toUtf8()) {
    // The byte is compared as unsigned, because the bytes of a multi-byte UTF-8 character could be
    // negative as char and would then pass for control characters. A byte of 7 comes out as \x07.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else out += c;
  }
  return out + "\"";
}

// Set by qedumpDatabase from its options and kept afterwards. It is file-wide because DumpFiler
// and the text helpers read it far below any function that has the options at hand.
bool g_handles = false;
// The precision qedumpReal prints with; qedumpDatabase keeps it between 1 and 17.
int g_precision = 6;

// Gives the handle whatever g_handles says; the caller decides whether to show it. A null id gives
// "0".
std::string rawHandle(const QeDbObjectId& id) {
  if (id.isNull()) return "0";
  return utf8(id.handle().toString());
}

// A handle in the dump: empty unless handles are shown.
std::string handleText(const QeDbObjectId& id) { return g_handles ? " #" + rawHandle(id) : std::string(); }

// Declared ahead because DumpFiler turns the ids it is given into such texts.
std::string referenceText(const QeDbObjectId& id);

// A DXF filer that writes each group as one line of text.
class DumpFiler : public QeDbDxfFiler {
public:
  explicit DumpFiler(QeDbDatabase* db) : m_db(db) {}
  // The groups in the order they were filed, without the subclass markers. The line index in each
  // Marker points into this list, so nothing may be inserted or removed in front of it while
  // markers are still used.
  std::vector<std::string> lines;
  // Where each subclass began, and whether a field list wrote its marker.
  struct Marker {
    std::size_t line;
    std::string name;
    bool listed;
  };
  std::vector<Marker> markers;
  // Lives on the stack of one dump.
  void addRef() override {}
  void release() override {}

  QeDbDatabase* database() const override { return m_db; }
  // Objects are told they file for the current version, whatever version the drawing was read
  // from, so drawings of different versions are filed in one common form.
  int dwgVersion(int* maintenance = nullptr) const override {
    if (maintenance) *maintenance = QeDbVersion::kCurrentMaintenance;
    return QeDbVersion::kCurrent;
  }
  int filerType() const override { return 3; }

  // This filer only writes. Asking it for an item is an error; the other read calls give empty
  // values, and the subclass end is reported at once, so that a loop reading up to it stops.
  int nextItem() override { throw QeError(eQeNotApplicable); }
  void pushBackItem() override {}
  bool atSubclassDataEnd() override { return true; }
  bool rdBool() override { return false; }
  std::int8_t rdInt8() override { return 0; }
  std::int16_t rdInt16() override { return 0; }
  std::int32_t rdInt32() override { return 0; }
  std::int64_t rdInt64() override { return 0; }
  double rdDouble() override { return 0.0; }
  double rdAngle() override { return 0.0; }
  void rdString(QeString& value) override { value = QeString(); }
  QeDbHandle rdHandle() override { return QeDbHandle(); }
  QeDbObjectId rdObjectId() override { return QeDbObjectId(); }
  QeGePoint3d rdPoint3d() override { return QeGePoint3d(); }
  QeGeVector3d rdVector3d() override { return QeGeVector3d(); }

  void wrBool(int code, bool value) override { add(code, value ? "1" : "0"); }
  void wrBoolByte(int code, std::uint8_t byte) override { add(code, std::to_string(byte)); }
  void wrInt8(int code, std::int8_t value) override { add(code, std::to_string(value)); }
  void wrUInt8(int code, std::uint8_t value) override { add(code, std::to_string(value)); }
  void wrInt16(int code, std::int16_t value) override { add(code, std::to_string(value)); }
  void wrUInt16(int code, std::uint16_t value) override { add(code, std::to_string(value)); }
  void wrInt32(int code, std::int32_t value) override { add(code, std::to_string(value)); }
  void wrUInt32(int code, std::uint32_t value) override { add(code, std::to_string(value)); }
  void wrInt64(int code, std::int64_t value) override { add(code, std::to_string(value)); }
  // The precision the object asks for is ignored, here and for angles and points, so that one
  // setting governs the dump.
  void wrDouble(int code, double value, int) override { add(code, qedumpReal(value)); }
  void wrAngle(int code, double radians, int) override { add(code, qedumpReal(radians)); }
  void wrPoint3d(int code, const QeGePoint3d& v, int) override {
    // The three coordinates share one line under the first code, such as "10=1 2 0", instead of
    // the three separate groups a DXF file would have.
    add(code, qedumpReal(v.x) + " " + qedumpReal(v.y) + " " + qedumpReal(v.z));
  }
  void wrVector3d(int code, const QeGeVector3d& v, int) override {
    add(code, qedumpReal(v.x) + " " + qedumpReal(v.y) + " " + qedumpReal(v.z));
  }
  void wrPoint2d(int code, const QeGePoint2d& v, int) override {
    add(code, qedumpReal(v.x) + " " + qedumpReal(v.y));
  }
  void wrString(int code, const QeString& value) override {
    // A subclass marker makes no line. Its place is noted as the current line count, which is the
    // index the first group after it will get.
    if (code == 100) {
      markers.push_back({lines.size(), utf8(value), qedbFieldsWritingMarker()});
      return;
    }
    add(code, quoted(value));
  }
  void wrHandle(int code, const QeDbHandle& value) override {
    // Handles can differ between two files of the same drawing, so they stay out unless they were
    // asked for.
    if (g_handles) add(code, utf8(value.toString()));
  }
  // The target may be opened here, while the source object is still filing, to find the class
  // name.
  void wrObjectId(int code, const QeDbObjectId& id) override { add(code, referenceText(id)); }
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override {
    // Just the length is shown, so two chunks of equal length with different bytes look the same
    // in the dump.
    add(code, "<" + std::to_string(count) + " bytes>");
  }

private:
  // Every group that makes a line passes through here. The test goes by code alone, so data a
  // class files under 330 or 360 is left out as well. Codes 5 and 105 carry the object's own
  // handle, which the heading line shows when asked.
  void add(int code, const std::string& value) {
    // Owner and reactor links and the subclass markers say nothing the
    // layout of the dump does not show.
    if (code == 100 || code == 102 || code == 330 || code == 360 || code == 5 || code == 105) return;
    lines.push_back(std::to_string(code) + "=" + value);
  }
  QeDbDatabase* m_db;
};

// The groups from the first subclass marker a field list wrote: the part
// of the object its class files from lists (none for a class filed by hand
// alone). A DWG and its DXF twin must give them alike.
std::vector<std::string> ownGroups(QeDbDatabase* db, QeDbObject* object) {
  DumpFiler filer(db);
  try {
    object->writeDxf(&filer);
  } catch (const QeError& error) {
    // The groups filed before the error are dropped and the error stands alone, while objectGroups
    // keeps them. A caller that tests for an empty list therefore sees a failure as content.
    return {"! " + utf8(error.description())};
  }
  for (const DumpFiler::Marker& m : filer.markers)
    if (m.listed) return std::vector<std::string>(filer.lines.begin() + static_cast<std::ptrdiff_t>(m.line), filer.lines.end());
  return {};
}

// The full form of an object's groups: parts filed by hand are kept too. After an error the groups
// filed so far stay, with the error as the last line.
std::vector<std::string> objectGroups(QeDbDatabase* db, QeDbObject* object) {
  DumpFiler filer(db);
  try {
    object->writeDxf(&filer);
  } catch (const QeError& error) {
    filer.lines.push_back("! " + utf8(error.description()));
  }
  // The first line is the record name.
  if (!filer.lines.empty() && filer.lines.front().rfind("0=", 0) == 0) filer.lines.erase(filer.lines.begin());
  return filer.lines;
}

// All groups of an object, or (without groups) those its lists file.
std::vector<std::string> shownGroups(QeDbDatabase* db, QeDbObject* object, const QeDumpOptions& options) {
  return options.objectGroups ? objectGroups(db, object) : ownGroups(db, object);
}

// A proxy is shown as "proxy:" and the class it stands for, so it does not pass for a real object
// of that class. If the original class is not known, the proxy's own class name is used.
QeString className(const QeDbObject* object) {
  QeRxClass* cls = object->classDescriptor();
  if (object->isProxy()) {
    if (QeRxClass* original = object->impl()->proxyOriginalClass()) return QeString(u"proxy:") + original->className();
  }
  return cls ? cls->className() : QeString(u"?");
}

// The plain name for headings and fields, without the quotes referenceText puts round it. A null
// id gives "-", and a target without a record name falls back to the reference form.
std::string recordName(const QeDbObjectId& id) {
  if (id.isNull()) return "-";
  const QeString name = qedbSymbolTableRecordName(id);
  return name.isEmpty() ? referenceText(id) : utf8(name);
}

// A reference: the record name of a table record, else the target's class
// (and handle when shown).
std::string referenceText(const QeDbObjectId& id) {
  if (id.isNull()) return "-";
  // A name is preferred to a handle because it stays the same when handles are given out anew.
  // Only targets without a record name are opened.
  const QeString name = qedbSymbolTableRecordName(id);
  if (!name.isEmpty()) return quoted(name);
  QeDbObjectPtr target;
  std::string text = "<";
  if (id.openObject(target, QeDb::kForRead, true) == 0 && target)
    text += utf8(target->classDescriptor()->className());
  else
    text += "?";
  if (g_handles) text += " " + rawHandle(id);
  return text + ">";
}

// For a colour that follows neither layer nor block, just the index is shown; cellColorText is the
// variant that spells out RGB values.
std::string colorText(const QeCmColor& color) {
  if (color.isByLayer()) return "ByLayer";
  if (color.isByBlock()) return "ByBlock";
  return std::to_string(color.colorIndex());
}

// One header variable as text.
std::string headerValue(QeDbHeaderVariables& header, const QeDbHeaderVariableInfo& info) {
  // The field comes back as an untyped address, so info.kind decides how it is read. A kind that
  // does not match the member's real type would read the wrong bytes.
  const void* field = qedbHeaderField(header, info.index);
  if (!field) return "?";
  // Kept in 16 bits beside the units, whatever its kind says.
  if (QeString(info.name) == u"MEASUREMENT") return std::to_string(header.m_MEASUREMENT);
  switch (info.kind) {
    case QeDbHeaderKind::Bool: return *static_cast<const bool*>(field) ? "1" : "0";
    case QeDbHeaderKind::BoolByte: return std::to_string(*static_cast<const std::uint8_t*>(field));
    case QeDbHeaderKind::Int8: return std::to_string(*static_cast<const std::int8_t*>(field));
    case QeDbHeaderKind::Int16: return std::to_string(*static_cast<const std::int16_t*>(field));
    case QeDbHeaderKind::Int32: return std::to_string(*static_cast<const std::int32_t*>(field));
    case QeDbHeaderKind::Int64: return std::to_string(*static_cast<const std::int64_t*>(field));
    case QeDbHeaderKind::Double: return qedumpReal(*static_cast<const double*>(field));
    case QeDbHeaderKind::Point2d: {
      const auto& p = *static_cast<const QeGePoint2d*>(field);
      return qedumpReal(p.x) + " " + qedumpReal(p.y);
    }
    case QeDbHeaderKind::Point3d: {
      const auto& p = *static_cast<const QeGePoint3d*>(field);
      return qedumpReal(p.x) + " " + qedumpReal(p.y) + " " + qedumpReal(p.z);
    }
    case QeDbHeaderKind::Vector3d: {
      const auto& p = *static_cast<const QeGeVector3d*>(field);
      return qedumpReal(p.x) + " " + qedumpReal(p.y) + " " + qedumpReal(p.z);
    }
    case QeDbHeaderKind::Id: {
      const auto& id = *static_cast<const QeDbObjectId*>(field);
      return referenceText(id);
    }
    case QeDbHeaderKind::Color: return colorText(*static_cast<const QeCmColor*>(field));
    case QeDbHeaderKind::String: return quoted(*static_cast<const QeString*>(field));
    case QeDbHeaderKind::Time: return qedumpReal(static_cast<const QeTimeStamp*>(field)->toDouble());
    // Shown as "-" whatever its value, so a change of transparency does not show in this section.
    case QeDbHeaderKind::Transparency: return "-";
    // The field holds a smart pointer, which is null when no annotation scale is set.
    case QeDbHeaderKind::AnnoScale: {
      const auto& scale = *static_cast<const QeRxObjectPtr*>(field);
      return scale ? utf8(qedbAnnotationScaleName(scale.get())) : "-";
    }
  }
  return "?";
}

// The dimension variables of the database, after the header's own, and of
// each dimension style.
void dumpDimensionVariables(const QeDimensionInfo& dims, std::ostream& out, const char* prefix = "  $") {
  // One index serves both the table of names and kinds and the value accessors, so a row's kind
  // must fit the accessor picked below. Kinds not named in the switch are whole numbers or flags
  // and print without a fraction.
  const QeDimVar::Info* rows = QeDimVar::table();
  for (int i = 0; i < QeDimVar::kCount; ++i) {
    out << prefix << utf8(QeString(rows[i].name)) << " = ";
    switch (rows[i].kind) {
      case QeDimVar::Kind::Real: out << qedumpReal(dims.numberAt(i)); break;
      case QeDimVar::Kind::Text: out << quoted(dims.textAt(i)); break;
      case QeDimVar::Kind::Color: out << colorText(dims.colorAt(i)); break;
      case QeDimVar::Kind::Id: out << referenceText(dims.idAt(i)); break;
      default: out << static_cast<long long>(dims.numberAt(i)); break;
    }
    out << "\n";
  }
}

void dumpGroups(std::ostream& out, const std::vector<std::string>& lines, const char* indent) {
  for (const std::string& line : lines) out << indent << line << "\n";
}

// Declared ahead because context data is a dictionary too. The path holds the dictionaries now
// being walked, outermost first, and guards against loops.
void dumpDictionary(QeDbDatabase* db, std::ostream& out, const QeDbObjectId& dictionaryId, const std::string& indent,
                    std::vector<QeDbObjectId>& path);

// The object's extension dictionary, opened for read; null when it has none.
QeDbObjectPtr openExtensionDictionary(QeDbObject* object) {
  const QeDbObjectId extension = object->extensionDictionaryId();
  QeDbObjectPtr opened;
  // openObject gives 0 on success, here and throughout the code below. A dictionary that cannot be
  // opened counts as none.
  if (extension.isNull() || extension.openObject(opened, QeDb::kForRead) != 0) return QeDbObjectPtr();
  return opened;
}

// The per-scale data an annotative entity keeps in its extension dictionary.
void dumpContextData(QeDbDatabase* db, std::ostream& out, QeDbObject* object, const std::string& indent) {
  const QeDbObjectPtr extensionObject = openExtensionDictionary(object);
  // The cast gives null for a null object as well, so an entity without an extension dictionary
  // ends here. The smart pointer above must stay in scope while the raw pointer is used.
  auto* dictionary = dynamic_cast<QeDbDictionary*>(extensionObject.get());
  if (!dictionary) return;
  const QeDbObjectId manager = dictionary->getIdAt(QeString(u"AcDbContextDataManager"));
  if (manager.isNull()) return;
  out << indent << "CONTEXT DATA\n";
  // The walk starts afresh at the manager, so depth and loops are counted from here and not from
  // the dictionary that led to this entity.
  std::vector<QeDbObjectId> path;
  dumpDictionary(db, out, manager, indent + "  ", path);
}

// A table object: its class, then what its field lists file (a class whose
// marker depends on the version writes that marker itself: its last part).
void dumpTableObject(QeDbDatabase* db, std::ostream& out, QeDbObject* object, const std::string& indent) {
  std::vector<std::string> groups = ownGroups(db, object);
  if (groups.empty()) {
    DumpFiler filer(db);
    try {
      object->writeDxf(&filer);
      if (!filer.markers.empty())
        groups.assign(filer.lines.begin() + static_cast<std::ptrdiff_t>(filer.markers.back().line), filer.lines.end());
    } catch (const QeError& error) {
      groups = {"! " + utf8(error.description())};
    }
  }
  // An object with nothing to show gets no heading either. A failed filing is not empty, because
  // its error line is in the list.
  if (groups.empty()) return;
  out << indent << utf8(className(object)) << "\n";
  dumpGroups(out, groups, (indent + "    ").c_str());
}

// The objects a table keeps for older readers in the round-trip records of
// its extension dictionary: its content, geometry and per-cell data table.
void dumpTableObjects(QeDbDatabase* db, std::ostream& out, QeDbObject* object, const std::string& indent) {
  const QeDbObjectPtr extensionObject = openExtensionDictionary(object);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(extensionObject.get());
  if (!dictionary) return;
  // Looks at every entry of the extension dictionary, not at certain names; entries that are not
  // xrecords or cannot be opened are passed over.
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next()) {
    QeDbObjectPtr entry;
    if (it->objectId().openObject(entry, QeDb::kForRead) != 0) continue;
    auto* xrecord = dynamic_cast<QeDbXrecord*>(entry.get());
    if (!xrecord) continue;
    // The smart pointer keeps the whole chain alive while the loop follows raw pointers through
    // it.
    QeResBufPtr chain = xrecord->rbChain();
    for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr()) {
      // These two codes link to objects the record owns. Pointers under other codes lead elsewhere
      // and are not followed.
      if (rb->restype() != 360 && rb->restype() != 361) continue;
      QeDbObjectPtr owned;
      if (rb->getObjectId(db).openObject(owned, QeDb::kForRead) != 0 || !owned) continue;
      dumpTableObject(db, out, owned.get(), indent);
    }
  }
}

// An entity line: class, handle, layer; its groups below.
void dumpEntityObject(QeDbDatabase* db, std::ostream& out, const QeDbObjectPtr& object, const QeDbObjectId& id,
                      const QeDumpOptions& options, const char* indent);

void dumpEntity(QeDbDatabase* db, std::ostream& out, const QeDbObjectId& id, const QeDumpOptions& options,
                const char* indent) {
  QeDbObjectPtr object;
  const int rc = id.openObject(object, QeDb::kForRead, true);
  // An entity that cannot be opened still gets a line with the error code, so the lines under a
  // block agree with its "entities=" count.
  if (rc != 0 || !object) {
    out << indent << "?" << handleText(id) << " (open " << rc << ")\n";
    return;
  }
  dumpEntityObject(db, out, object, id, options, indent);
}

// An entity as the dump shows it; one not in the database (an explode's
// piece) has a null id.
void dumpEntityObject(QeDbDatabase* db, std::ostream& out, const QeDbObjectPtr& object, const QeDbObjectId& id,
                      const QeDumpOptions& options, const char* indent) {
  out << indent << utf8(className(object.get())) << handleText(id);
  if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) {
    // A property that throws ends this part, but what was written before it stays on the line and
    // the rest of the entity follows as usual.
    try {
      const QeCmColor color = entity->color();
      out << " layer=" << recordName(entity->layerId()) << " color=" << colorText(color);
      // A book colour by its name.
      if (!color.colorName().isEmpty()) out << " " << quoted(color.qualifiedName());
      out << " lw=" << entity->lineWeight();
    } catch (const QeError&) {
    }
  }
  // The texts a reader of the drawing sees.
  try {
    // An attribute's text is not shown here, since the list of a block reference's attributes
    // gives it together with the tag.
    if (auto* mtext = dynamic_cast<QeDbMText*>(object.get()))
      out << " contents=" << quoted(mtext->contents());
    else if (auto* text = dynamic_cast<QeDbText*>(object.get()); text && !dynamic_cast<QeDbAttribute*>(text))
      out << " text=" << quoted(text->textString());
  } catch (const QeError&) {
  }
  if (object->isErased()) out << " erased";
  // What a viewer without a modeler shows of a body: its cached wires.
  if (auto* solid = dynamic_cast<QeDbModelerEntity*>(object.get())) {
    try {
      out << " wires=" << solid->cachedWireCount();
    } catch (const QeError&) {
    }
  }
  // Kept for the end of the function, where the clip and the attributes follow; here it adds the
  // block name to the heading line.
  auto* reference = dynamic_cast<QeDbBlockReference*>(object.get());
  if (reference) {
    try {
      out << " block=" << recordName(reference->blockTableRecord());
    } catch (const QeError&) {
    }
  }
  out << "\n";
  std::string deeper = std::string(indent) + "    ";
  // The hatch lines stand before the general groups and are printed whether or not the options ask
  // for full groups.
  if (auto* hatch = dynamic_cast<QeDbHatch*>(object.get())) dumpGroups(out, qedumpHatchLines(hatch), deeper.c_str());
  dumpGroups(out, shownGroups(db, object.get(), options), deeper.c_str());
  // What a dimension is drawn with: its style's variables under its own
  // overrides.
  if (auto* dimension = dynamic_cast<QeDbDimension*>(object.get())) {
    try {
      // A scratch style record receives the merged values, so neither the stored style nor the
      // dimension changes. If the merge throws, the heading below is not yet written and the error
      // line takes its place.
      QeSmartPtr<QeDbDimStyleTableRecord> effective = qedbNewDimStyleContainer();
      dimension->getEffectiveDimVars(effective.get());
      out << deeper << "effective variables\n";
      dumpDimensionVariables(qedbDimStyle(effective.get())->dimInfo(), out, (deeper + "    ").c_str());
    } catch (const QeError& error) {
      out << deeper << "effective variables ! " << utf8(error.description()) << "\n";
    }
  }
  dumpContextData(db, out, object.get(), deeper);
  // The name is compared, not the type, so a proxy of a table does not match: its name begins with
  // "proxy:".
  if (className(object.get()) == QeString(u"AcDbTable")) dumpTableObjects(db, out, object.get(), deeper);
  if (QePolylineBaseImpl* chain = qedbVertexChainOf(object.get())) {
    // The vertices and face records of the chain, in order.
    for (QeDbObjectIteratorPtr it = chain->newIterator(); it && !it->done(); it->step()) {
      // Vertices of a stored entity are opened by id and can show their handles. Those of an
      // exploded piece exist in memory alone, so the iterator hands over the object and the null
      // id is passed on.
      if (!id.isNull())
        dumpEntity(db, out, it->objectId(), options, deeper.c_str());
      else if (QeDbObjectPtr vertex = it->entity())
        dumpEntityObject(db, out, vertex, QeDbObjectId(), options, deeper.c_str());
    }
    // An entity with a vertex chain is complete at this point; the parts below belong to block
    // references.
    return;
  }
  if (!reference) return;
  // The clip of the reference, as its spatial filter holds it.
  try {
    // A reference without a clip has no filter and gets no "clip" line; a filter that cannot be
    // read gets one with the error.
    if (QeDbSpatialFilterPtr filter = qedbSpatialFilterOf(reference)) {
      out << deeper << "clip\n";
      // The filter has no part of a base class to leave out.
      dumpGroups(out, objectGroups(db, filter.get()), (deeper + "    ").c_str());
    }
  } catch (const QeError& error) {
    out << deeper << "clip ! " << utf8(error.description()) << "\n";
  }
  // The attributes of a block reference: tag and text, then their groups.
  try {
    // The try surrounds the whole loop, so an error ends the list with an error line, and
    // attributes printed before it remain.
    for (QeDbObjectIteratorPtr it = reference->attributeIterator(); it && !it->done(); it->step()) {
      QeDbObjectPtr attribute = it->entity(QeDb::kForRead, false);
      auto* att = dynamic_cast<QeDbAttribute*>(attribute.get());
      if (!att) continue;
      out << deeper << "ATTRIB" << handleText(it->objectId()) << " " << utf8(att->tag()) << "="
          << quoted(att->textString()) << " layer=" << recordName(att->layerId()) << "\n";
      dumpGroups(out, shownGroups(db, attribute.get(), options), (deeper + "    ").c_str());
    }
  } catch (const QeError& error) {
    out << deeper << "! " << utf8(error.description()) << "\n";
  }
}

struct TableEntry {
  const char* title;
  QeDbDatabase::FixedId id;
};
// The order here is the order of the sections in the dump. Changing it changes the output for
// every drawing.
const TableEntry kTables[] = {
    {"VPORT", QeDbDatabase::kViewportTable}, {"LTYPE", QeDbDatabase::kLinetypeTable},
    {"LAYER", QeDbDatabase::kLayerTable},    {"STYLE", QeDbDatabase::kTextStyleTable},
    {"VIEW", QeDbDatabase::kViewTable},      {"UCS", QeDbDatabase::kUCSTable},
    {"APPID", QeDbDatabase::kRegAppTable},   {"DIMSTYLE", QeDbDatabase::kDimStyleTable},
    {"BLOCK_RECORD", QeDbDatabase::kBlockTable},
};

void dumpTables(QeDbDatabase* db, std::ostream& out, const QeDumpOptions& options) {
  out << "TABLES\n";
  for (const TableEntry& t : kTables) {
    const QeDbObjectId tableId = db->fixedId(t.id);
    // The title is written before the table is opened, so a missing or unreadable table shows as a
    // title with nothing under it.
    out << "  " << t.title << handleText(tableId) << "\n";
    QeDbObjectPtr tableObject;
    if (tableId.isNull() || tableId.openObject(tableObject, QeDb::kForRead) != 0) continue;
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!table) continue;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
      const QeDbObjectId recordId = it->getRecordId();
      QeDbObjectPtr record;
      if (recordId.openObject(record, QeDb::kForRead) != 0) continue;
      out << "    " << recordName(recordId) << handleText(recordId) << " "
          << utf8(className(record.get())) << "\n";
      // Gives null for records of the other tables. Dimension variables are printed by name ahead
      // of the record's groups.
      if (QeDbDimStyleRecord* style = qedbDimStyle(record.get()))
        dumpDimensionVariables(style->dimInfo(), out, "        ");
      dumpGroups(out, shownGroups(db, record.get(), options), "        ");
    }
  }
}

// Lists each block with its entities as the block stores them; the order in which they are drawn
// is the business of dumpDrawOrder.
void dumpBlocks(QeDbDatabase* db, std::ostream& out, const QeDumpOptions& options) {
  out << "BLOCKS\n";
  const QeDbObjectId tableId = db->blockTableId();
  QeDbObjectPtr tableObject;
  if (tableId.isNull() || tableId.openObject(tableObject, QeDb::kForRead) != 0) return;
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
    const QeDbObjectId recordId = it->getRecordId();
    QeDbObjectPtr recordObject;
    if (recordId.openObject(recordObject, QeDb::kForRead) != 0) continue;
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
    if (!record) continue;
    QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
    // The heading is built in parts and ended before any entity is printed. A record without its
    // implementation object keeps a heading with just name and handle.
    out << "  BLOCK " << recordName(recordId) << handleText(recordId);
    if (impl) {
      out << " origin=" << qedumpReal(impl->origin.x) << "," << qedumpReal(impl->origin.y) << ","
          << qedumpReal(impl->origin.z);
      // Written only for a block that belongs to a layout, such as model or paper space.
      if (!impl->layoutId.isNull()) out << " layout=" << referenceText(impl->layoutId);
      out << " entities=" << impl->entities.size();
    }
    out << "\n";
    if (!impl) continue;
    for (const QeDbObjectId& entityId : impl->entities) dumpEntity(db, out, entityId, options, "    ");
  }
}

}  // namespace

// Calls visit for each record that can be opened, in the table's own order, and skips the others
// silently. The object pointer is borrowed from a smart pointer inside the loop, so a visitor must
// not keep it after it returns; the id may be kept.
void qedumpEachRecord(const QeDbObjectId& tableId,
                      const std::function<void(const QeDbObjectId&, QeDbObject*)>& visit) {
  QeDbObjectPtr tableObject;
  if (tableId.isNull() || tableId.openObject(tableObject, QeDb::kForRead) != 0) return;
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
    const QeDbObjectId recordId = it->getRecordId();
    QeDbObjectPtr record;
    if (recordId.openObject(record, QeDb::kForRead) != 0 || !record) continue;
    visit(recordId, record.get());
  }
}

namespace {

// Each block's entities in the order they are drawn: class and handle.
void dumpDrawOrder(QeDbDatabase* db, std::ostream& out) {
  out << "DRAW ORDER\n";
  qedumpEachRecord(db->blockTableId(), [&](const QeDbObjectId& recordId, QeDbObject* record) {
    bool sorted = false;
    // The flag tells whether the block has an order of its own, which the heading shows as
    // "sorted".
    const std::vector<QeDbObjectId> ids = qedbDrawOrderOfBlock(record, &sorted);
    out << "  BLOCK " << recordName(recordId) << (sorted ? " sorted" : "") << "\n";
    for (const QeDbObjectId& id : ids) {
      QeDbObjectPtr entity;
      if (id.openObject(entity, QeDb::kForRead) != 0 || !entity) continue;
      // The handle is printed even when handles are turned off: without it, two lines swapped
      // between entities of the same class could not be told apart.
      out << "    " << entity->classDescriptor()->className().toUtf8() << " #" << rawHandle(id) << "\n";
    }
  });
}

void dumpLayouts(QeDbDatabase* db, std::ostream& out) {
  out << "LAYOUTS\n";
  QeDbObjectId dictionaryId;
  try {
    // A failure to find the dictionary leaves the bare heading, the same as a null id or one that
    // does not open.
    dictionaryId = db->layoutDictionaryId(false);
  } catch (const QeError&) {
    return;
  }
  QeDbObjectPtr dictionaryObject;
  if (dictionaryId.isNull() || dictionaryId.openObject(dictionaryObject, QeDb::kForRead) != 0) return;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
  if (!dictionary) return;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next()) {
    const QeDbObjectId id = it->objectId();
    // Name and handle come first, so a layout that cannot be opened still has its line.
    out << "  " << utf8(it->name()) << handleText(id);
    QeDbObjectPtr layoutObject;
    if (id.openObject(layoutObject, QeDb::kForRead) == 0 && layoutObject) {
      out << " " << utf8(className(layoutObject.get()));
      if (auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get())) {
        try {
          double width = 0.0, height = 0.0;
          // Read before anything of this group is printed: if it throws, the line has no layout
          // fields at all, while an error further on leaves the fields written so far.
          layout->paperSize(width, height);
          out << " tab=" << layout->tabOrder() << " block=" << recordName(layout->blockTableRecordId())
              << " paper=" << qedumpReal(width) << "x" << qedumpReal(height)
              << " media=" << quoted(layout->canonicalMediaName());
          // The overall viewport heads a paper layout's list.
          const std::vector<QeDbObjectId> viewports = layout->viewportIds();
          out << " viewports=" << viewports.size();
          QeDbObjectPtr overall;
          // The list may be empty, so its size is tested before front() is called. The centre
          // shows only if the first id really opens as a viewport.
          if (!viewports.empty() && viewports.front().openObject(overall, QeDb::kForRead, true) == 0)
            if (auto* vp = dynamic_cast<QeDbViewport*>(overall.get()))
              out << " overall=" << qedumpReal(vp->centerPoint().x) << "," << qedumpReal(vp->centerPoint().y);
        } catch (const QeError&) {
        }
      }
    }
    out << "\n";
  }
}

// Each group's members that list the group as persistent reactor.
void dumpGroupReactors(QeDbGroup* group, std::ostream& out, const std::string& indent) {
  // Members that are erased or do not open count in neither number. A group of five with one
  // erased, of whose other four three name the group as reactor, shows "reactors 3/4".
  int live = 0, linked = 0;
  for (const QeDbObjectId& id : group->members()) {
    QeDbObjectPtr member;
    if (id.isErasedOrNull() || id.openObject(member, QeDb::kForRead) != 0) continue;
    ++live;
    if (member->hasPersistentReactor(group->objectId())) ++linked;
  }
  out << indent << "reactors " << linked << "/" << live << "\n";
}

// The named-objects dictionary, depth first in storage order: each entry's
// name and class; xrecords with their items.
void dumpDictionary(QeDbDatabase* db, std::ostream& out, const QeDbObjectId& dictionaryId, const std::string& indent,
                    std::vector<QeDbObjectId>& path) {
  // Dictionaries can name each other; a file can make that a loop.
  if (path.size() > 32 || std::find(path.begin(), path.end(), dictionaryId) != path.end()) return;
  QeDbObjectPtr dictionaryObject;
  if (dictionaryId.isNull() || dictionaryId.openObject(dictionaryObject, QeDb::kForRead) != 0) return;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
  if (!dictionary) return;
  // Only the dictionaries between the root and this one are on the path, so one reached through
  // two separate branches is printed both times. The push needs its pop at the end, and nothing
  // may return in between.
  path.push_back(dictionaryId);
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next()) {
    const QeDbObjectId id = it->objectId();
    out << indent << utf8(it->name()) << handleText(id);
    QeDbObjectPtr object;
    // An entry whose object does not open keeps its name in the list, marked "?", so a lost object
    // can be seen.
    if (id.openObject(object, QeDb::kForRead, true) != 0 || !object) {
      out << " ?\n";
      continue;
    }
    out << " " << utf8(className(object.get())) << "\n";
    // The kind of object decides how much is shown: a dictionary is walked, some classes show all
    // their groups, others the part their lists file. Classes not named here get no more than the
    // name and class line.
    if (dynamic_cast<QeDbDictionary*>(object.get())) {
      dumpDictionary(db, out, id, indent + "  ", path);
    } else if (dynamic_cast<QeDbXrecord*>(object.get()) || dynamic_cast<QeDbScale*>(object.get()) ||
               dynamic_cast<QeDbObjectContextData*>(object.get())) {
      // These show all their groups, including parts filed by hand, which ownGroups would leave
      // out.
      dumpGroups(out, objectGroups(db, object.get()), (indent + "    ").c_str());
    } else if (dynamic_cast<QeDbModelDocViewStyle*>(object.get()) || dynamic_cast<QeDbVisualStyle*>(object.get()) ||
               dynamic_cast<QeDbMLeaderStyle*>(object.get()) || dynamic_cast<QeDbMaterial*>(object.get()) ||
               dynamic_cast<QeDbRasterImageDef*>(object.get()) || dynamic_cast<QeDbRasterVariables*>(object.get()) ||
               dynamic_cast<QeDbWipeoutVariables*>(object.get()) ||
               dynamic_cast<QeDbUnderlayDefinition*>(object.get()) || dynamic_cast<QeDbColor*>(object.get()) ||
               dynamic_cast<QeDbGroup*>(object.get())) {
      dumpGroups(out, ownGroups(db, object.get()), (indent + "    ").c_str());
      if (auto* group = dynamic_cast<QeDbGroup*>(object.get())) dumpGroupReactors(group, out, indent + "    ");
    } else if (dynamic_cast<QeDbTableStyle*>(object.get())) {
      dumpGroups(out, ownGroups(db, object.get()), (indent + "    ").c_str());
      // Its cell styles for older versions sit in its extension dictionary.
      const QeDbObjectId extension = object->impl()->extensionDictionary();
      // The same path is handed on, so a loop that leads through an extension dictionary is caught
      // as well.
      if (!extension.isNull()) dumpDictionary(db, out, extension, indent + "  ", path);
    } else if (dynamic_cast<QeDbCellStyleMap*>(object.get())) {
      dumpGroups(out, ownGroups(db, object.get()), (indent + "    ").c_str());
    }
  }
  // Takes this dictionary off the path again, so that a sibling branch may visit it.
  path.pop_back();
}

void dumpObjects(QeDbDatabase* db, std::ostream& out) {
  out << "OBJECTS\n";
  std::vector<QeDbObjectId> path;
  // The path starts empty: the named-objects dictionary is the root of this walk.
  dumpDictionary(db, out, db->namedObjectsDictionaryId(), "  ", path);
}

// The dimension associations in handle order (they sit in the extension
// dictionaries of their dimensions), each with the dimension it serves.
void dumpDimAssocs(QeDbDatabase* db, std::ostream& out) {
  std::vector<QeDbObjectId> ids;
  // The handle tree is used because it reaches objects by handle, whoever owns them. Tree entries
  // without a stub are passed over.
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    if (QeDbStub* stub = it.current()) ids.push_back(QeDbObjectId(stub));
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr object;
    // Erased associations are left out before they are opened. Those that remain but are of
    // another class fall to the cast below.
    if (id.isErasedOrNull() || id.openObject(object, QeDb::kForRead) != 0) continue;
    auto* assoc = dynamic_cast<QeDbDimAssoc*>(object.get());
    if (!assoc) continue;
    out << "  DIMASSOC" << handleText(id) << " dimension=" << referenceText(assoc->dimensionId()) << "\n";
    dumpGroups(out, ownGroups(db, assoc), "      ");
  }
}

// The kinds of object that can belong to a table without being the table. dumpTableData uses this
// to pick them out of the whole database; a kind missing here would not be listed there.
bool isTableDataObject(const QeDbObject* object) {
  return dynamic_cast<const QeDbTableContent*>(object) || dynamic_cast<const QeDbTableGeometry*>(object) ||
         dynamic_cast<const QeDbDataTable*>(object) || dynamic_cast<const QeDbCellStyleMap*>(object);
}

// The table an object hangs from through its owners: a round-trip record
// in the table's extension dictionary, which the table's restore erased
// (their ids still name their owners).
QeDbObjectId owningTable(const QeDbObjectId& start) {
  // The search begins at the owner, so an object is not taken for its own table. A null start id
  // has no stub and gives a null id back.
  QeDbObjectId id = start.stub() ? start.stub()->ownerId() : QeDbObjectId();
  // Four owners are tried at most, which also ends a loop of owners. For a geometry object owned
  // by an xrecord in the extension dictionary of a table, the table is the third owner: xrecord,
  // dictionary, table.
  for (int depth = 0; depth < 4 && id.stub(); ++depth) {
    QeDbObjectPtr owner;
    if (!id.isErased() && id.openObject(owner, QeDb::kForRead) == 0 && dynamic_cast<QeDbTable*>(owner.get()))
      return id;
    // The step goes through the stub and needs no open object, so the climb continues past owners
    // that are erased.
    id = id.stub()->ownerId();
  }
  return QeDbObjectId();
}

// What the drawing's tables hold outside the named-objects tree, in handle
// order: each table's content (inside the table from 2008 on, made from its
// cells for older files) and the objects that hang from the table (its
// geometry, the data tables of 2000 files); then the table objects that
// belong to no table. Those a dictionary holds are in the tree above.
void dumpTableData(QeDbDatabase* db, std::ostream& out) {
  // One pass over the handles sorts ids into the two lists, and printing follows after it. An
  // object can then be shown under its table even when its handle comes before the table's.
  std::vector<QeDbObjectId> tables;
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> held;  // (table or null, object)
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    if (!stub) continue;
    const QeDbObjectId id(stub);
    QeDbObjectPtr object;
    if (id.isErasedOrNull() || id.openObject(object, QeDb::kForRead) != 0 || !object) continue;
    if (dynamic_cast<QeDbTable*>(object.get())) {
      tables.push_back(id);
      continue;
    }
    if (!isTableDataObject(object.get())) continue;
    QeDbObjectPtr owner;
    if (object->ownerId().openObject(owner, QeDb::kForRead) == 0 && dynamic_cast<QeDbDictionary*>(owner.get()))
      continue;
    // A null first id means that no table was found among the owners; the last call of dumpHeld
    // below looks for exactly that value.
    held.emplace_back(owningTable(id), id);
  }
  // Goes through the whole list for each table, so the objects of one table keep their handle
  // order.
  auto dumpHeld = [&](const QeDbObjectId& table, const std::string& indent) {
    for (const auto& [owner, id] : held) {
      QeDbObjectPtr object;
      if (owner == table && id.openObject(object, QeDb::kForRead) == 0) dumpTableObject(db, out, object.get(), indent);
    }
  };
  for (const QeDbObjectId& id : tables) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0) continue;
    // The static cast holds because only ids whose object was a QeDbTable were put in this list.
    auto* table = static_cast<QeDbTable*>(object.get());
    out << "  TABLE" << handleText(id) << " block=" << recordName(table->blockTableRecord()) << "\n";
    // The content can be part of the table itself instead of an object with a handle, so it is
    // taken from the table and not from the held list.
    if (QeDbTableContent* content = table->tableImpl()->content.get()) dumpTableObject(db, out, content, "    ");
    dumpHeld(id, "    ");
  }
  // Objects without a table come last, with less indent, so that they do not seem to belong to the
  // table printed before them.
  dumpHeld(QeDbObjectId(), "  ");
}

// The drawing's geographic data (model space's "ACAD_GEOGRAPHICDATA") and
// the suns of its viewport records, each with its solar position there.
void dumpLocation(QeDbDatabase* db, std::ostream& out) {
  QeDbObjectPtr model;
  if (db->modelSpaceId().openObject(model, QeDb::kForRead) == 0) {
    const QeDbObjectPtr extension = openExtensionDictionary(model.get());
    QeDbObjectPtr geo;
    // Without an extension dictionary the pointer is null and the cast gives null, which skips the
    // geographic data but not the suns below.
    if (auto* dictionary = dynamic_cast<QeDbDictionary*>(extension.get())) {
      const QeDbObjectId id = dictionary->getIdAt(QeString(u"ACAD_GEOGRAPHICDATA"));
      if (!id.isNull() && id.openObject(geo, QeDb::kForRead) == 0 && dynamic_cast<QeDbGeoData*>(geo.get())) {
        out << "  GEODATA" << handleText(id) << "\n";
        dumpGroups(out, objectGroups(db, geo.get()), "    ");
      }
    }
  }
  qedumpEachRecord(db->viewportTableId(), [&](const QeDbObjectId& recordId, QeDbObject* record) {
    auto* viewport = dynamic_cast<QeDbViewportRecord*>(record);
    // A record of another class is treated like a viewport without a sun: the null id ends this
    // visit and the walk continues with the next record.
    const QeDbObjectId sunId = viewport ? viewport->viewInfo().sunId : QeDbObjectId();
    QeDbObjectPtr sunObject;
    if (sunId.isNull() || sunId.openObject(sunObject, QeDb::kForRead) != 0) return;
    auto* sun = dynamic_cast<QeDbSun*>(sunObject.get());
    if (!sun) return;
    out << "  SUN" << handleText(sunId) << " of " << recordName(recordId) << "\n";
    dumpGroups(out, objectGroups(db, sun), "    ");
    const QeTimeStamp& when = sun->dateTime();
    // The parts are printed without leading zeros, so five minutes past nine shows as "9:5:0".
    out << "    date=" << when.year() << "-" << when.month() << "-" << when.dayOfMonth() << " time=" << when.hour()
        << ":" << when.minute() << ":" << when.second();
    // The position is worked out from other data and may fail. The date is already on the line by
    // then and stays, with the error behind it.
    try {
      const QeGeVector3d& direction = sun->sunDirection();
      out << " azimuth=" << qedumpReal(sun->azimuth()) << " altitude=" << qedumpReal(sun->altitude())
          << " direction=" << qedumpReal(direction.x) << " " << qedumpReal(direction.y) << " "
          << qedumpReal(direction.z);
    } catch (const QeError& error) {
      out << " ! " << utf8(error.description());
    }
    out << "\n";
  });
}

// The annotation-scale collections, in their order, with the current one.
void dumpAnnotationScales(QeDbDatabase* db, std::ostream& out) {
  // The heading is written first, so a drawing without a context manager still shows the section,
  // empty.
  out << "ANNOTATION SCALES\n";
  QeSmartPtr<QeDbObjectContextManager> manager = db->objectContextManager();
  if (!manager) return;
  for (const char16_t* name : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews}) {
    QeDbObjectContextCollectionPtr collection = manager->contextCollection(QeString(name));
    if (!collection) continue;
    out << "  " << utf8(QeString(name)) << " count=" << collection->contextCount() << "\n";
    // The current scale is recognised by comparing object addresses, not names: two scales of the
    // same name are not both marked.
    QeDbObjectContextPtr current = collection->currentContext();
    for (int i = 0; i < collection->contextCount(); ++i) {
      QeDbObjectContextPtr context = collection->contextAt(i);
      auto* scale = dynamic_cast<QeDbAnnotationScale*>(context.get());
      if (!scale) continue;
      // Paper units come first, so a scale of one paper unit to fifty drawing units reads "1:50".
      out << "    " << quoted(scale->getName()) << " " << qedumpReal(scale->paperUnits()) << ":"
          << qedumpReal(scale->drawingUnits()) << (scale->isUnitScale() ? " unit" : "")
          << (current.get() == context.get() ? " current" : "") << "\n";
    }
  }
}

// The heading appears even if there is no summary or it cannot be read, so the section is in the
// dump whenever it was asked for.
void dumpSummary(QeDbDatabase* db, std::ostream& out) {
  out << "SUMMARY\n";
  QeDbDatabaseSummaryInfoPtr info;
  try {
    info = summaryInfoCopy(db);
  } catch (const QeError&) {
    return;
  }
  if (!info) return;
  // The standard fields are printed in this fixed order and even when empty, so two dumps line up;
  // custom properties follow in their stored order.
  const std::pair<const char*, QeString> fields[] = {
      {"title", info->getTitle()},       {"subject", info->getSubject()},
      {"author", info->getAuthor()},     {"keywords", info->getKeywords()},
      {"comments", info->getComments()}, {"lastSavedBy", info->getLastSavedBy()},
      {"revision", info->getRevisionNumber()}, {"hyperlinkBase", info->getHyperlinkBase()},
  };
  for (const auto& [name, value] : fields) out << "  " << name << "=" << quoted(value) << "\n";
  for (int i = 0; i < info->customCount(); ++i) {
    QeString name, value;
    info->customAt(i, name, value);
    out << "  custom " << utf8(name) << "=" << quoted(value) << "\n";
  }
}

}  // namespace

// Dumps one object outside a full run. Handles and precision are as the last qedumpDatabase left
// them, or the defaults. An object that is in no database has a null id, which dumpEntityObject
// needs to see to take its vertices from memory.
void qedumpEntity(QeDbDatabase* db, std::ostream& out, QeDbObject* object, bool groups, const char* indent) {
  QeDumpOptions options;
  options.objectGroups = groups;
  dumpEntityObject(db, out, QeDbObjectPtr(object), object->objectId(), options, indent);
}

// Coordinates, angles and header reals all come through here, which is what lets a single
// precision setting rule them.
std::string qedumpReal(double value) { return QeGiDrawPrinter::realText(value, g_precision); }

// Header variables that every save changes.
bool isVolatileHeaderVariable(const char16_t* name) {
  // These are left out of the header unless volatileHeader is set; otherwise a drawing and its
  // saved copy would differ in every comparison. A name must match in full.
  static const char16_t* const kNames[] = {u"TDUCREATE", u"TDUUPDATE", u"TDINDWG", u"TDUSRTIMER",
                                           u"FINGERPRINTGUID", u"VERSIONGUID"};
  for (const char16_t* n : kNames)
    if (QeString(n) == name) return true;
  return false;
}

namespace {

// A colour with its method: "None" is a colour of tables.
std::string cellColorText(const QeCmColor& color) {
  // Asked first, because colorText has no word for a missing colour and would print an index. A
  // colour given by value becomes, for example, "rgb(255,0,0)".
  if (color.isNone()) return "None";
  if (color.colorMethod() == QeCm::kByColor)
    return "rgb(" + std::to_string(color.red()) + "," + std::to_string(color.green()) + "," +
           std::to_string(color.blue()) + ")";
  return colorText(color);
}

// One cell as the table resolves it; a property that cannot be answered
// shows its error instead of ending the listing.
void dumpCell(std::ostream& out, const QeDbTable* table, int row, int column) {
  out << "    cell " << row << "," << column;
  // Prints the name, then calls get inside its own try block. An error leaves "!" and its code in
  // place of the value, and the next field goes on. The value is complete before it is printed, so
  // half a list does not appear.
  const auto field = [&](const char* name, auto get) {
    out << " " << name << "=";
    try {
      out << get();
    } catch (const QeError& error) {
      out << "!" << static_cast<int>(error.code());
    }
  };
  field("alignment", [&] { return std::to_string(table->alignment(row, column)); });
  field("height", [&] { return qedumpReal(table->textHeight(row, column)); });
  field("color", [&] { return cellColorText(table->contentColor(row, column)); });
  field("background", [&] { return cellColorText(table->backgroundColor(row, column)); });
  field("style", [&] { return recordName(table->textStyle(row, column)); });
  field("margins", [&] {
    std::string text;
    for (int type : {1, 2, 4, 8}) text += (text.empty() ? "" : ",") + qedumpReal(table->margin(row, column, type));
    return text;
  });
  // Grid lines top, right, bottom, left: colour/lineweight/visibility.
  field("grid", [&] {
    std::string text;
    // The numbers stand in the order named above, so 32 is the right side and 4 the bottom. They
    // are passed as flags, one side at a time, and the four results are joined by commas.
    for (int type : {1, 32, 4, 8})
      text += (text.empty() ? "" : ",") + cellColorText(table->gridColor(row, column, type)) + "/" +
              std::to_string(table->gridLineWeight(row, column, type)) + "/" +
              std::to_string(table->gridVisibility(row, column, type));
    return text;
  });
  // Only the cell that heads a merged range shows its size. A merge over two rows and three
  // columns gives "merged=2x3" there, and the cells it covers show nothing.
  if (table->isMergedCell(row, column) && !table->isCoveredByMerge(row, column))
    out << " merged=" << table->mergedRowSpan(row, column) << "x" << table->mergedColumnSpan(row, column);
  // Every content in its order; a cell without any shows as one empty text,
  // as the table answers for it.
  const QeLinkedTableCell* cell = table->tableImpl()->contentImpl()->cellAt(row, column);
  // Ends the line here because the loop below would write nothing for such a cell, and the row
  // would then lack its text field.
  if (!cell || cell->contents.empty()) {
    out << " text=\"\"\n";
    return;
  }
  for (const QeCellContent& content : cell->contents) {
    if (content.kind == kCellContentBlock)
      out << " block=" << recordName(content.objectId);
    else
      out << " text=" << quoted(content.value.toString());
  }
  out << "\n";
}

// The older per-cell form (what DXF files and drawings up to 2007 hold):
// the stored text or block of each cell.
void dumpLegacyCells(std::ostream& out, const QeDbTableImpl* t) {
  // Bounds and cells come from the implementation's own counts, since the public table reports no
  // rows when this form is used. A cell that is not there is skipped without a line.
  for (std::uint32_t r = 0; r < t->numRows; ++r)
    for (std::uint32_t c = 0; c < t->numColumns; ++c) {
      const QeDbTableCell* cell = t->legacyCell(static_cast<int>(r), static_cast<int>(c));
      if (!cell) continue;
      out << "    cell " << r << "," << c << " legacy";
      if (cell->cellType == kTableBlockCell)
        out << " block=" << recordName(cell->objectId) << " attributes=" << cell->attributeValues.size();
      else
        out << " text=" << quoted(cell->value.toString());
      out << "\n";
    }
}

}  // namespace

// Writes the body data of each solid, and of each placeholder entity that has some, to a file
// named after its handle. A solid's file that cannot be written makes the result false, but the
// walk goes on, so one failure does not cost the remaining bodies.
bool qedumpAcisOut(QeDbDatabase* db, std::ostream& out, const std::string& directory) {
  bool ok = true;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    const QeDbObjectId id(it.current());
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0) continue;
    auto* solid = dynamic_cast<QeDbModelerEntity*>(object.get());
    if (!solid) {
      // Surfaces have no class of their own yet; their bodies in the data
      // storage of newer drawings are written all the same.
      QeStreamBufPtr stream;
      if (dynamic_cast<QeDbPlaceholderEntity*>(object.get())) stream = qedbTakeModelerStream(db, id.handle().value());
      // No stream means that this is neither a solid nor a placeholder with body data.
      if (!stream) continue;
      std::vector<char> data(stream->length());
      // The stream may stand anywhere when it is handed over, so it is set to its start before the
      // whole length is read.
      stream->rewind();
      stream->readBytes(data.data(), data.size());
      const std::string handle = utf8(id.handle().toString());
      const std::string name = directory + "/" + handle + ".sab";
      std::ofstream(name, std::ios::binary | std::ios::trunc).write(data.data(), std::streamsize(data.size()));
      out << utf8(className(object.get())) << " " << handle << " " << name << " bytes=" << data.size() << "\n";
      continue;
    }
    const std::uint32_t format = solid->acisFormat();
    const std::vector<std::uint8_t> data = solid->acisData(0);
    const std::string handle = utf8(id.handle().toString());
    out << utf8(className(object.get())) << " " << handle;
    // A solid without data is listed but gives no file, and it does not count as a failure.
    if (data.empty()) {
      out << " no data\n";
      continue;
    }
    // The top byte of the format tells the form, with 2 for binary; the lower 24 bits are the
    // version. A format of 0x02000190 gives ".sab" and "version=400".
    const std::string name = directory + "/" + handle + ((format >> 24) == 2 ? ".sab" : ".sat");
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closed before the test, because data still in the buffer is written by the close, and a full
    // disk may show only then.
    file.close();
    if (!file) {
      ok = false;
      out << " cannot write " << name << "\n";
      continue;
    }
    out << " " << name << " version=" << (format & 0xFFFFFF) << " bytes=" << data.size()
        << (solid->missingEndMarker() ? " no-end-marker" : "") << "\n";
  }
  return ok;
}

void qedumpCells(QeDbDatabase* db, std::ostream& out) {
  qedumpEachRecord(db->blockTableId(), [&](const QeDbObjectId& recordId, QeDbObject* record) {
    // A record that is not a block, or has no implementation object, ends this visit; the walk
    // goes on with the next record.
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(record);
    QeDbBlockTableRecordImpl* impl = block ? qedbBlockImpl(block) : nullptr;
    if (!impl) return;
    for (const QeDbObjectId& id : impl->entities) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) != 0) continue;
      auto* table = dynamic_cast<QeDbTable*>(object.get());
      if (!table) continue;
      const QeDbTableImpl* t = table->tableImpl();
      out << "TABLE" << handleText(id) << " in " << recordName(recordId)
          << " block=" << recordName(table->blockTableRecord());
      // The content is what a table shows; the per-cell form only when a
      // table's content could not be made from it.
      if (table->numRows() == 0 && t->numRows > 0) {
        // Completes the heading begun above with the counts of the older form; the word "legacy"
        // sets such a table apart from one listed by its content.
        out << " legacy rows=" << t->numRows << " columns=" << t->numColumns << "\n";
        dumpLegacyCells(out, t);
        continue;
      }
      out << " rows=" << table->numRows() << " columns=" << table->numColumns()
          << " style=" << referenceText(table->tableStyle()) << "\n";
      // Covered cells of a merge are listed too, so the number of cell lines is rows times
      // columns.
      for (int r = 0; r < table->numRows(); ++r)
        for (int c = 0; c < table->numColumns(); ++c) dumpCell(out, table, r, c);
    }
  });
}

void qedumpDatabase(QeDbDatabase* db, std::ostream& out, const QeDumpOptions& options) {
  // Both settings must be in place before the first section, because the text helpers read them
  // and take no options. They stay set after the return.
  g_handles = options.handles;
  // Brings the precision into the range 1 to 17: 0 becomes 1, and 30 becomes 17.
  g_precision = options.precision < 1 ? 1 : (options.precision > 17 ? 17 : options.precision);
  int maintenance = 0;
  const int version = db->loadedFileVersion(&maintenance);  // the file's own
  out << "VERSION " << version << "\n";
  if (options.header) {
    out << "HEADER\n";
    // A reference to the database's own header, not a copy; the values are read from it in place.
    QeDbHeaderVariables& header = QeDbDatabase::getImpl(db)->m_header;
    const QeDbHeaderVariableInfo* table = qedbHeaderVariableTable();
    const int count = qedbHeaderVariableCount();
    for (int i = 0; i < count; ++i)
      if (options.volatileHeader || !isVolatileHeaderVariable(table[i].name))
        out << "  $" << utf8(QeString(table[i].name)) << " = " << headerValue(header, table[i]) << "\n";
    // Printed with the same "  $" prefix as the variables above, so the two sets read as one list.
    dumpDimensionVariables(db->dimInfo(), out);
  }
  if (options.tables) dumpTables(db, out, options);
  if (options.blocks) dumpBlocks(db, out, options);
  if (options.layouts) dumpLayouts(db, out);
  // One option covers the named-objects tree and the objects it does not reach: dimension
  // associations, table data, geographic data, suns and annotation scales.
  if (options.objects) {
    dumpObjects(db, out);
    dumpDimAssocs(db, out);
    dumpTableData(db, out);
    dumpLocation(db, out);
    dumpAnnotationScales(db, out);
  }
  if (options.summary) dumpSummary(db, out);
}

// ---------------------------------------------------------------------------
// Engine and loading

namespace {

class DumpServices : public ExServices {
public:
  // Each warning names the drawing being read: dumps of many drawings share
  // one stderr.
  void warningText(const QeString& text) override {
    if (m_drawing.empty()) std::fprintf(stderr, "warning: %s\n", text.toUtf8().c_str());
    else std::fprintf(stderr, "warning: %s: %s\n", m_drawing.c_str(), text.toUtf8().c_str());
  }
  // The path of the drawing being read, or empty outside a read. The load and recover functions
  // set it and clear it again, so it holds one drawing at a time.
  std::string m_drawing;
};

// The one services object, made on first use and kept until the program ends. It is given to the
// engine and to each database made here, so it has to outlive them.
DumpServices& services() {
  static DumpServices instance;
  return instance;
}

// Tells whether the engine is running, so that start and stop can be called more than once.
bool g_started = false;
}  // namespace

// The engine with the drawing-database module and the file readers (the
// file I/O module counts its starts, so a second start here is harmless).
void qedumpStartEngine() {
  // Starts are not counted: after two starts, a single stop shuts the engine down.
  if (g_started) return;
  g_started = true;
  // Pictures load from their files, so that a drawing shows them.
  static std::vector<QeRxStaticModuleEntry> modules;
  // The list is static and is filled once. A start after a stop finds it ready and does not add
  // the modules a second time.
  if (modules.empty()) {
    // The host's map ends at an entry with a null name. That entry is not copied, because the
    // raster module has to come before the end; a new end entry is added after it.
    for (const QeRxStaticModuleEntry* e = ExStaticModuleMap(); e && e->name; ++e) modules.push_back(*e);
    modules.push_back({u"RxRasterServices", &ExRasterModuleEntry});
    modules.push_back({nullptr, nullptr});
  }
  // The engine gets the address of the list, so the list must not grow after this call. The map is
  // set before the engine starts, and file reading is added once the engine runs.
  SetStaticModuleMap(modules.data());
  InitEngine(&services());
  qeFileIoInitModule();
}

void qedumpStopEngine() {
  if (!g_started) return;
  g_started = false;
  // Shut down in the reverse order of the start, so the file readers go while the engine they rest
  // on is still there.
  qeFileIoUninitModule();
  UninitEngine();
}

// Reads one drawing into a new database. Errors from opening or reading are not caught here and
// reach the caller; the database is then released on the way out.
QeSmartPtr<QeDbDatabase> qedumpLoadFile(const std::string& path, bool partial) {
  QeStreamBufPtr stream = ExOpenNativeFile(path);
  // The pointer takes over the reference the new object starts with and does not add one, so the
  // database goes away with its last owner.
  QeSmartPtr<QeDbDatabase> db(new QeDbDatabase(&services()), kQeAdoptRef);
  db->setFileName(stream->streamName());  // what a "FileName" field shows
  services().m_drawing = path;
  // A local guard whose destructor clears the name, also when reading throws. Without it, later
  // warnings would name a drawing that is no longer being read.
  struct Forget {
    ~Forget() { services().m_drawing.clear(); }
  } forget;
  qedbReadDrawing(db.get(), stream.get(), partial);
  return db;
}

namespace {

// One line per report: information lines as they are, findings as their
// four texts.
class ReportLines : public QeAuditInfo {
public:
  explicit ReportLines(std::ostream& out) : m_out(out) {}
  void printInfo(const QeString& text) override { m_out << text.toUtf8() << "\n"; }
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override {
    m_out << name.toUtf8() << " | " << value.toUtf8() << " | " << validation.toUtf8() << " | "
          << defaultValue.toUtf8() << "\n";
  }

private:
  std::ostream& m_out;
};

}  // namespace

// Unlike qedumpLoadFile, this leaves it to the recovery service to make the database and just
// takes over its reference. The findings go to the report stream while the recovery runs.
QeSmartPtr<QeDbDatabase> qedumpRecoverFile(const std::string& path, std::ostream& report) {
  QeStreamBufPtr stream = ExOpenNativeFile(path);
  services().m_drawing = path;
  struct Forget {
    ~Forget() { services().m_drawing.clear(); }
  } forget;
  ReportLines lines(report);
  return QeSmartPtr<QeDbDatabase>(services().recoverDrawingFile(stream.get(), &lines, QeString()), kQeAdoptRef);
}

// Audits with fixing turned on, so the database itself is changed. The plain QeAuditInfo is used,
// not ReportLines, so no findings go to a dump stream.
void qedumpAuditAsRecover(QeDbDatabase* db) {
  QeAuditInfo info;
  info.setFixing(true);
  qeAuditDatabase(db, &info);
}

void qedumpDrawOrder(QeDbDatabase* db, std::ostream& out) { dumpDrawOrder(db, out); }

namespace {

// The layout update run on a copy of the current record: "kept" when no
// landing moves by more than 1e-6 of the text height (of 1 without text),
// else each moved leader's index and the distance in text heights.
std::string mleaderLayoutCheck(const QeDbMLeader* mleader) {
  try {
    const QeDbMLeaderAnnotContextImpl& stored = QeDbMLeaderImpl::currentContext(mleader);
    // The layout is run on this copy, so the multileader in the drawing keeps its stored record
    // and can be dumped again afterwards.
    QeDbMLeaderAnnotContextImpl copy = stored;
    mleader->mleaderImpl()->recomputeLayout(copy);
    // The distance is divided by the text height, so the limit does not depend on the drawing's
    // scale. With a height of 2.5, a landing that moves by 0.005 gives 0.002, which is over 1e-6
    // and is reported.
    const double unit = stored.textHeight > 1e-10 ? stored.textHeight : 1.0;
    std::ostringstream moved;
    for (const MLLeader& before : stored.leaders) {
      const MLLeader* after = nullptr;
      // Leaders are matched by their index number, not by their place in the list, so a changed
      // order alone is not reported as a move.
      for (const MLLeader& l : copy.leaders)
        if (l.leaderIndex == before.leaderIndex) after = &l;
      if (!after) {
        moved << " leader" << before.leaderIndex << ":gone";
        continue;
      }
      const double d = before.connectionPoint.distanceTo(after->connectionPoint) / unit;
      if (d > 1e-6) moved << " leader" << before.leaderIndex << ":" << d;
    }
    // The loop above starts from the stored leaders and cannot see new ones, so a larger list is
    // reported by its total count.
    if (copy.leaders.size() > stored.leaders.size()) moved << " leaders:" << copy.leaders.size();
    const std::string text = moved.str();
    // Each entry begins with a space, so the result reads like "moved leader0:0.002".
    return text.empty() ? "kept" : "moved" + text;
  } catch (const QeError& error) {
    return "failed " + utf8(error.description());
  }
}

}  // namespace

// Each multileader in stored order: its leaders and lines, and the kinds of
// entities its explode gives (or the error that stopped it).
void qedumpMLeaders(QeDbDatabase* db, std::ostream& out) {
  out << "MULTILEADERS\n";
  qedumpEachRecord(db->blockTableId(), [&](const QeDbObjectId& recordId, QeDbObject* record) {
    for (const QeDbObjectId& id : qedbDrawOrderOfBlock(record, nullptr)) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) != 0) continue;
      auto* mleader = dynamic_cast<QeDbMLeader*>(object.get());
      if (!mleader) continue;
      out << "  " << recordName(recordId) << " leaders=" << mleader->numLeaders()
          << " lines=" << mleader->numLeaderLines() << " content=" << mleader->defaultContext().contentKind;
      // Declared outside the try, so that pieces made before an error are still counted below.
      std::vector<QeDbEntityPtr> pieces;
      try {
        const int rc = mleader->explode(pieces);
        if (rc != 0) out << " ! explode " << rc;
      } catch (const QeError& error) {
        out << " ! " << utf8(error.description());
      }
      // The map sorts by class name, so the line does not depend on the order in which the explode
      // gives its pieces.
      std::map<std::string, int> kinds;
      for (const QeDbEntityPtr& piece : pieces) ++kinds[piece->classDescriptor()->className().toUtf8()];
      for (const auto& [kind, count] : kinds) out << " " << kind << "=" << count;
      out << " layout=" << mleaderLayoutCheck(mleader) << "\n";
    }
  });
}

// Sends the audit's findings to the stream line by line. Fixing is not turned on here, unlike in
// qedumpAuditAsRecover.
void qedumpAuditReport(QeDbDatabase* db, std::ostream& out) {
  ReportLines lines(out);
  db->auditDatabase(&lines);
}

namespace {

// A by-name value as text; references by the record they name.
std::string sysVarText(QeDbDatabase* db, const QeResBuf* rb) {
  // Shows "-" for a variable without a value. The group code of the buffer decides which getter is
  // called, since each getter fits its own type.
  if (!rb) return "-";
  const int code = rb->restype();
  // Colours are picked out by this code before the general lookup, which has no colour type among
  // its cases.
  if (code == 5011) return colorText(rb->getColor());
  switch (groupCodeValueType(code)) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName: return quoted(rb->getString());
    case DxfValueType::Bool: return rb->getBool() ? "1" : "0";
    // The small integers share one getter, so an 8-bit value is read as 16 bits.
    case DxfValueType::Int8:
    case DxfValueType::Int16: return std::to_string(rb->getInt16());
    case DxfValueType::Int32: return std::to_string(rb->getInt32());
    case DxfValueType::Int64: return std::to_string(rb->getInt64());
    case DxfValueType::Double:
    case DxfValueType::Angle: return qedumpReal(rb->getDouble());
    case DxfValueType::Point: {
      const QeGePoint3d p = rb->getPoint3d();
      return qedumpReal(p.x) + " " + qedumpReal(p.y) + " " + qedumpReal(p.z);
    }
    case DxfValueType::Handle:
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId: return referenceText(rb->getObjectId(db));
    default: return "?";
  }
}

}  // namespace

void qedumpSysVars(QeDbDatabase* db, std::ostream& out) {
  QeRxDictionary* dict = qedbSysVarDictionary();
  // The dictionary of variables is missing until the engine is set up, so calling this too early
  // is an error and not an empty list.
  if (!dict) throw QeError(eQeNotInitializedYet);
  // Sorted by name, so the list does not depend on the order in which the variables were
  // registered.
  for (QeRxDictionaryIteratorPtr it = dict->makeIterator(kQeDictSorted); it && !it->atEnd(); it->advance()) {
    const QeString name = it->currentKey();
    std::string value;
    // Each variable has its own try, so one that cannot be read shows its error code and the list
    // goes on.
    try {
      QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
      // The buffer returned by getFn lives until the end of this statement, which is long enough
      // for sysVarText to use the raw pointer. A variable without a getter shows "-".
      value = info && info->getFn ? sysVarText(db, info->getFn(db).get()) : "-";
    } catch (const QeError& error) {
      value = "error " + std::to_string(error.code());
    }
    out << utf8(name) << " " << value << "\n";
  }
}
