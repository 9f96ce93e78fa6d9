#pragma once
// The drawing's answers to the graphics system's questions about its
// structure: layouts, blocks, block references with their attributes, and
// draw order. One static accessor serves every drawing.

#include "graphics/gs/QeGiIndirectEntityAccessor.h"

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
  // No section entity is carried yet: nothing is a live section.
  bool isSectionLive(const QeRxObject*) const override { return false; }
  int classifyBoxAgainstSection(const QeRxObject*, const QeGeExtents3d&) const override { return -2; }
  bool sectionGeometry(const QeRxObject*, const QeRxObject*, const QeGeMatrix3d&,
                       QeGiSectionGeometry&) const override {
    return false;
  }
  std::unique_ptr<QeGiSectionGeometryMap> newSectionGeometryMap() const override;

  // Where a box lies against the plane through `origin` with `normal`: -1
  // wholly on its positive side, 1 wholly on its negative side, 0 across
  // or touching it.
  static int classifyBoxAgainstPlane(const QeGePoint3d& origin, const QeGeVector3d& normal,
                                     const QeGeExtents3d& box);
};
