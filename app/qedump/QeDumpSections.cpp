/*
 * Writes the section manager, when there is one, with the names of its sections, then walks the
 * block records and writes the section entities found in them with their plane normal and
 * settings. The two parts do not depend on each other: a section the manager does not list still
 * appears from its block.
 */
#include "app/qedump/QeDump.h"

#include <ostream>

#include "database/core/QeDbDatabase.h"
#include "database/render/QeDbSection.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {

// A reference by the section's name (handles change with every save).
std::string sectionText(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  // An id that is erased, null or cannot be opened reads "?", so a dangling reference stays
  // visible in the list. An object of another type is shown by its class name, without quotes.
  if (id.isErasedOrNull() || id.openObject(object, QeDb::kForRead) != 0) return "?";
  auto* section = dynamic_cast<QeDbSection*>(object.get());
  return section ? "\"" + section->name().toUtf8() + "\"" : object->classDescriptor()->className().toUtf8();
}

}  // namespace

void qedumpSections(QeDbDatabase* db, std::ostream& out) {
  // Read opens only: the dump changes nothing, a pending full update stays.
  if (QeDbSectionManagerPtr manager = qedbOpenSectionManager(db, QeDb::kForRead, false)) {
    out << "SECTION_MANAGER full-update=" << (manager->requiresFullUpdate() ? 1 : 0) << "\n";
    for (const QeDbObjectId& id : manager->sectionIds()) out << "  " << sectionText(id) << "\n";
  }
  qedumpEachRecord(db->blockTableId(), [&](const QeDbObjectId&, QeDbObject* record) {
    QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
    if (!impl) return;
    for (const QeDbObjectId& id : impl->entities) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) != 0) continue;
      auto* section = dynamic_cast<QeDbSection*>(object.get());
      if (!section) continue;
      out << "SECTION " << sectionText(id) << " state=" << section->state() << " live=" << section->isLive()
          << " vertices=" << section->numVertices() << "\n";
      const QeGeVector3d normal = section->planeNormal();
      out << "  normal " << qedumpReal(normal.x) << "," << qedumpReal(normal.y) << "," << qedumpReal(normal.z)
          << "\n";
      qedumpEntity(db, out, section, false, "  ");
      // The settings are a separate object, printed after the section at the same indent; without
      // an id or a successful open they are left out.
      const QeDbObjectId settingsId = section->sectionImpl()->settingsId;
      QeDbObjectPtr settings;
      if (!settingsId.isNull() && settingsId.openObject(settings, QeDb::kForRead) == 0)
        qedumpEntity(db, out, settings.get(), false, "  ");
    }
  });
}
