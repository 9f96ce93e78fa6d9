#pragma once
// The drawing's answers to the graphics system's questions about its
// structure: layouts, blocks, block references with their attributes, and
// draw order. One static accessor serves every drawing.

#include "graphics/gs/QeGiIndirectEntityAccessor.h"
#include "kernel/QeRxObject.h"

class QeDbDatabase;

class QeGsIndirectEntityAccessorForDbDatabase : public QeGiIndirectEntityAccessor {
public:
  static const QeGsIndirectEntityAccessorForDbDatabase& instance();

  bool isKindOfIndirect(const QeRxObject* object, int kind) const override;
  bool isBlockReferenceClass(const QeRxObject* object, bool* isMultiple = nullptr) const override;
  const QeGiIndirectEntityDataBase* indirectData(const QeRxObject* object, int kind) const override;
  void setDatabaseMultiThreaded(QeRxObject* database, bool on) const override;
  QeOpaqueId modelSpaceBlockId(QeRxObject* database) const override;
  QeOpaqueId paperSpaceBlockId(QeRxObject* database) const override;
  QeOpaqueId currentLayoutIdOf(QeRxObject* database) const override;
  bool objectFlag0(const QeRxObject* object) const override;
  bool isSectionLive(const QeRxObject* object) const override;
  int classifyBoxAgainstSection(const QeRxObject* section, const QeGeExtents3d& box) const override;
  // The first four lists the section makes of the entity (placed by the
  // transform, the pieces brought back by its inverse); with a faded part,
  // the settings' two values for live sections, else 50 and 50.
  bool sectionGeometry(const QeRxObject* section, const QeRxObject* entity, const QeGeMatrix3d& transform,
                       QeGiSectionGeometry& result) const override;
  QeGiSectionGeometryMapPtr newSectionGeometryMap() const override;
  // The drawing's live section when it belongs to `owner`'s drawing (the owner
  // is a drawing or one of its objects), has two or more vertices and a plane;
  // `settingsId` then names its settings (made on first request). Null
  // otherwise (also without a section manager); eQeNotThatKindOfClass for a
  // section manager of another class.
  QeRxObjectPtr liveSection(const QeRxObject* owner, QeOpaqueId& settingsId) const override;
  // Through the drawing's reactor list; eQeNotThatKindOfClass for what is no
  // drawing (and for a reactor given that is not the unload reactor).
  QeRxObjectPtr addXrefUnloadReactor(QeRxObject* database, QeRxObject* reactor,
                                     QeGsXrefUnloadClient* client) const override;
  void removeXrefUnloadReactor(QeRxObject* database, QeRxObject* reactor) const override;
  // The drawing's cached model-space record.
  QeOpaqueId databaseCachedId(QeRxObject* database) const override;

  // Where a box lies against the plane through `origin` with `normal`: -1
  // wholly on its positive side, 1 wholly on its negative side, 0 across
  // or touching it.
  static int classifyBoxAgainstPlane(const QeGePoint3d& origin, const QeGeVector3d& normal,
                                     const QeGeExtents3d& box);

private:
  static QeRxObjectPtr liveSectionOf(QeDbDatabase* db, QeOpaqueId& settingsId);
};
