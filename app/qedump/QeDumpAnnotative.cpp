// --annotative: each entity that carries per-scale data, with what its
// dictionaries store (a stored object of no data class of its own is named
// a stand-in) and the data of each scale as its class files it; then
// whether a deep clone of the entity and an undone edit of it keep that
// data ("clone=same", "undo=same"). The clones and edits change the
// drawing, so the run loads a copy of its own.

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {

std::string utf8Of(const QeString& text) { return text.toUtf8(); }

// The stored objects under the entity's "AcDbContextDataManager".
void storedText(const QeDbObjectId& id, const std::string& indent, std::ostream& out) {
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0) return;
  const auto* dictionary = dynamic_cast<const QeDbDictionary*>(object.get());
  if (!dictionary) return;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1); it && !it->done(); it->next()) {
    QeDbObjectPtr entry;
    if (it->objectId().openObject(entry, QeDb::kForRead) != 0) continue;
    out << indent << utf8Of(it->name()) << " " << utf8Of(entry->classDescriptor()->className());
    if (!dynamic_cast<const QeDbDictionary*>(entry.get()) && !dynamic_cast<const QeDbObjectContextData*>(entry.get()))
      out << " stand-in";
    out << "\n";
    storedText(it->objectId(), indent + "  ", out);
  }
}

// The data the entity holds in memory, scale by scale, with every group.
std::string dataText(QeDbDatabase* db, const QeDbObject* entity) {
  std::ostringstream out;
  for (const char16_t* collection : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews}) {
    const QeDbContextDataSet* set = qedbContextDataSetOf(entity, QeString(collection), false);
    for (int i = 0; set && i < set->count(); ++i) {
      const QeSmartPtr<QeDbObjectContextData>& data = set->entryAt(i).data;
      if (!data) continue;
      const QeDbObjectContext* context = data->context();
      out << "      " << utf8Of(QeString(collection)) << " " << (context ? utf8Of(context->getName()) : "?")
          << (data->dataImpl()->m_isDefault ? " default" : "") << "\n";
      qedumpEntity(db, out, data.get(), true, "        ");
    }
  }
  return out.str();
}

std::string dataTextOf(QeDbDatabase* db, const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  return dataText(db, object.get());
}

// Every entity of the drawing's blocks that holds per-scale data.
std::vector<QeDbObjectId> annotativeEntities(QeDbDatabase* db) {
  std::vector<QeDbObjectId> found;
  qedumpEachRecord(db->blockTableId(), [&](const QeDbObjectId&, QeDbObject* record) {
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(record);
    if (!block) return;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step()) {
      QeDbObjectPtr entity = it->entity();
      if (entity && qedbContextDataManagerOf(entity.get(), false)) found.push_back(it->objectId());
    }
  });
  return found;
}

// A deep clone of the entity beside it: its data as the entity's.
std::string cloneKeeps(QeDbDatabase* db, const QeDbObjectId& id, const std::string& before) {
  QeDbObjectIdArray ids;
  ids.append(id);
  QeDbIdMapping map;
  const QeDbObjectId owner = id.openObjectOrThrow(QeDb::kForRead)->ownerId();
  db->deepCloneObjects(ids, owner, map);
  QeDbIdPair pair(id);
  if (!map.compute(pair) || pair.value().isNull()) return "none";
  return dataTextOf(db, pair.value()) == before ? "same" : "differs";
}

// An edit that files the entity's data into the undo record, undone.
std::string undoKeeps(QeDbDatabase* db, const QeDbObjectId& id, const std::string& before) {
  db->setUndoMark();
  {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    auto* entity = dynamic_cast<QeDbEntity*>(object.get());
    if (!entity) return "none";
    entity->setColorIndex(entity->colorIndex() == 3 ? 4 : 3);
  }
  if (db->undo() != 0) return "failed";
  return dataTextOf(db, id) == before ? "same" : "differs";
}

}  // namespace

void qedumpAnnotative(QeDbDatabase* db, std::ostream& out) {
  out << "ANNOTATIVE\n";
  const std::vector<QeDbObjectId> entities = annotativeEntities(db);
  std::vector<std::string> before;
  for (const QeDbObjectId& id : entities) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    out << "  " << utf8Of(object->classDescriptor()->className()) << " " << utf8Of(id.handle().toString()) << "\n";
    storedText(object->extensionDictionaryId(), "    ", out);
    before.push_back(dataText(db, object.get()));
    out << "    data\n" << before.back();
  }
  db->setUndoRecording(true);
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const QeDbObjectId& id = entities[i];
    std::string clone, undo;
    try {
      clone = cloneKeeps(db, id, before[i]);
    } catch (const QeError& error) {
      clone = "failed (" + utf8Of(error.description()) + ")";
    }
    try {
      undo = undoKeeps(db, id, before[i]);
    } catch (const QeError& error) {
      undo = "failed (" + utf8Of(error.description()) + ")";
    }
    out << "  " << utf8Of(id.handle().toString()) << " clone=" << clone << " undo=" << undo << "\n";
  }
}
