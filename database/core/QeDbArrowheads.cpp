// Arrowhead names and blocks.

#include "database/core/QeDbArrowheads.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbSymbolTable.h"
#include "kernel/QeError.h"

namespace {

// Every name must begin with "_", because matches() skips the first character to get the short
// spelling.
const char16_t* const kStandard[] = {
    u"_None",  u"_Closed",   u"_Dot",      u"_ClosedBlank", u"_Oblique",     u"_ArchTick",    u"_Open",
    u"_Origin", u"_Origin2", u"_Open90",   u"_Open30",      u"_DotBlank",    u"_DotSmall",    u"_BoxFilled",
    u"_BoxBlank", u"_DatumFilled", u"_DatumBlank", u"_Integral", u"_Small",
};

// These are spelled as in kStandard and follow the same rule of a leading "_".
const char16_t* const kLineKeeping[] = {u"_None", u"_Oblique", u"_ArchTick", u"_DotSmall", u"_Integral", u"_Small"};

// Case is ignored in both spellings: "dot" and "_DOT" both match "_Dot".
bool matches(const QeString& name, const char16_t* blockName) {
  return QeEqualNoCase(name.c_str(), blockName) || QeEqualNoCase(name.c_str(), blockName + 1);
}

QeDbObjectId blockByName(QeDbDatabase* database, const QeString& name) {
  QeDbObjectPtr object;
  if (database->blockTableId().openObject(object, QeDb::kForRead) != 0) return QeDbObjectId();
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  return table ? table->getIdAt(name) : QeDbObjectId();
}

}  // namespace

QeDbObjectId findArrowheadBlock(QeDbDatabase* database, const QeString& name) {
  if (!database) throw QeError(eQeNoDatabase);
  if (name.isEmpty() || name == QeString(u".")) return QeDbObjectId();
  // The name as given comes first, so a drawing's own block "Dot" is found before "_Dot". Reading
  // name[0] is possible because the empty name has already returned.
  const QeDbObjectId id = blockByName(database, name);
  if (!id.isNull() || name[0] == u'_') return id;
  QeString underscored(u"_");
  underscored += name;
  return blockByName(database, underscored);
}

QeString standardArrowheadBlockName(const QeString& name) {
  if (name.isEmpty()) return QeString();
  for (const char16_t* block : kStandard)
    if (matches(name, block)) return QeString(block);
  return QeString();
}

QeDbObjectId arrowheadBlockIdByName(QeDbDatabase* database, const QeString& name) {
  // This call also throws for a null database, so the code below can dereference the pointer.
  const QeDbObjectId found = findArrowheadBlock(database, name);
  if (!found.isNull()) return found;
  // The new block gets the spelling of the table, not the caller's: "dot" creates "_Dot". A name
  // outside the table creates nothing.
  const QeString block = standardArrowheadBlockName(name);
  if (block.isEmpty()) return QeDbObjectId();
  const QeDbObjectId made = qedbBuildArrowheadBlock(database, block);
  // A block made while the drawing is converted for a release of 13 or
  // older missed the conversion: it gets its step now.
  const int converting = database->dbImpl()->m_conversionVersion;
  // The builder may return null, and openObjectOrThrow must not be reached with that.
  if (!made.isNull() && converting > 0 && converting <= 19) {
    QeDbObjectPtr record = made.openObjectOrThrow(QeDb::kForWrite);
    record->impl()->saveRoundTripData(record.get(), 1, converting);
  }
  return made;
}

// A null id, a record that cannot be opened and an object that is no symbol table record all give
// the empty name, so callers cannot tell these cases from the default arrowhead.
QeString arrowheadBlockName(const QeDbObjectId& id) {
  if (id.isNull()) return QeString();
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0) return QeString();
  auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
  if (!record) return QeString();
  QeString name = record->getName();
  // Only one underscore is taken off: "__Dot" becomes "_Dot".
  if (!name.isEmpty() && name[0] == u'_') name = QeString(name.c_str() + 1);
  return name;
}

// The empty name, which stands for the default arrowhead, matches no entry and gives false.
bool isLineKeepingArrowhead(const QeString& name) {
  for (const char16_t* keeping : kLineKeeping)
    if (matches(name, keeping)) return true;
  return false;
}
