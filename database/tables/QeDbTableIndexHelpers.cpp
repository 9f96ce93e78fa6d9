/*
 * Translates between object ids and positions in a table's item array, and between lineweights and
 * their index, with a few builders for styles and extended data. The layer and linetype functions
 * open the database's table for read and pass it to the shared lookups. Those work on the raw item
 * array, so an index holds only as long as that array keeps its order. An absent id is an
 * exception in one function and 65535 in two others.
 */
#include "database/tables/QeDbTableIndexHelpers.h"

#include "database/core/QeCmColor.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbLineWeightIndex.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {
QeDbSymbolTableImpl* mustTableImpl(const QeDbSymbolTable* table) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// An object of another class ends in an exception, so callers may use the result without a null
// test.
QeSmartPtr<QeDbSymbolTable> openTable(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbSymbolTable> table = QeDbSymbolTable::cast(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  return table;
}

// A null id gives -1 even if the array has a null entry. Only positions 0 to 65534 are searched,
// which keeps 0xFFFF free to mean "not in the table".
int itemIndex(const QeDbSymbolTable* table, const QeDbObjectId& id) {
  table->checkOpenForRead();
  const auto& items = mustTableImpl(table)->items();
  if (id.isNull()) return -1;
  for (size_t i = 0; i < items.size() && i < 0xFFFF; ++i)
    if (items[i] == id) return static_cast<int>(i);
  return -1;
}
}  // namespace

std::uint8_t lineweightToIndex(std::int32_t lineweight) {
  // Tested before the cast to 16 bits, since 65536 would otherwise wrap to 0 and pass for a real
  // lineweight.
  if (lineweight < INT16_MIN || lineweight > INT16_MAX) return 0;
  const std::uint8_t index = qedbLineWeightIndex(static_cast<std::int16_t>(lineweight));
  // 0xFF from the lookup means no match and becomes index 0.
  return index == 0xFF ? 0 : index;
}

std::int32_t indexToLineweight(std::int8_t index) {
  // The header keeps only the standard values and the three kinds; the
  // rest of the index range reads as by layer.
  if ((index >= 0 && index <= kQeDbStandardLineWeightCount) || index == 30 || index == 31)
    return qedbLineWeightFromIndex(index);
  return -1;
}

// The default stands in only for an index outside the array; a null id inside it is returned as it
// is.
QeDbObjectId symbolTableIdAt(const QeDbSymbolTable* table, int index, const QeDbObjectId& defaultId) {
  table->checkOpenForRead();
  const auto& items = mustTableImpl(table)->items();
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return defaultId;
  return items[static_cast<size_t>(index)];
}

std::uint16_t symbolTableIndexOf(const QeDbSymbolTable* table, const QeDbObjectId& id) {
  const int index = itemIndex(table, id);
  if (index < 0) throw QeError(eQeInvalidKey);
  // The cast cannot lose anything, as itemIndex stops at 65534.
  return static_cast<std::uint16_t>(index);
}

QeDbObjectId linetypeIdAt(int index, QeDbDatabase* db, const QeDbObjectId& defaultId) {
  // The temporary smart pointer lives until the whole expression is done, so the table stays
  // available during the lookup.
  return symbolTableIdAt(openTable(db->linetypeTableId()).get(), index, defaultId);
}

QeDbObjectId layerIdAt(int index, QeDbDatabase* db, const QeDbObjectId& defaultId) {
  return symbolTableIdAt(openTable(db->layerTableId()).get(), index, defaultId);
}

std::uint16_t linetypeIndexOf(const QeDbObjectId& id, QeDbDatabase* db) {
  const int index = itemIndex(openTable(db->linetypeTableId()).get(), id);
  return index < 0 ? 0xFFFF : static_cast<std::uint16_t>(index);
}

std::uint16_t layerIndexOf(const QeDbObjectId& id, QeDbDatabase* db) {
  const int index = itemIndex(openTable(db->layerTableId()).get(), id);
  return index < 0 ? 0xFFFF : static_cast<std::uint16_t>(index);
}

// The style is only built here; adding it to a dictionary is up to the caller.
QeSmartPtr<QeDbMlineStyle> createStandardMlineStyle(const QeDbObjectId& linetypeId) {
  QeSmartPtr<QeDbMlineStyle> style = QeDbMlineStyle::createObject();
  style->setName(QeString(u"Standard"));
  const QeCmColor byLayer(QeCm::kByLayer);
  style->addElement(0.5, byLayer, linetypeId);
  style->addElement(-0.5, byLayer, linetypeId);
  return style;
}

void appendAcadXData(QeDbObject* object, QeResBuf* chain) {
  const QeString app(u"ACAD");
  QeResBufPtr data = object->xdataFor(app);
  if (data) {
    // Existing data stay in front, and the chain follows their last item.
    QeResBuf::last(data.get())->setNext(chain);
  } else {
    // Extended data open with a 1001 group that names the application, so a new list needs this
    // item before the chain.
    data = QeResBuf::newString(1001, app);
    data->setNext(chain);
  }
  object->setExtendedData(data.get());
}

QeDbObjectId plotStyleNameIdAt(int index, QeDbDatabase* db) {
  const QeDbObjectId dictionaryId = db->plotStyleNameDictionaryId(false);
  if (dictionaryId.isNull()) return QeDbObjectId();
  QeDbObjectPtr object = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbDictionaryWithDefault> dictionary = QeDbDictionaryWithDefault::cast(object.get());
  QeDbDictionaryImpl* impl = qedbDictionaryImpl(dictionary.get());
  if (!dictionary || !impl) throw QeError(eQeNotThatKindOfClass);
  const auto& items = impl->items();
  // A negative index gives the default entry too, not just one past the end.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return dictionary->defaultId();
  return items[static_cast<size_t>(index)].id;
}
