#pragma once
// What the release 12 entity readers and writers share: the record class
// name of each type, the stand-in groups of classes without code of their
// own, and the rule for a normal that is written at all.

#include <cstdint>

#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

namespace qer12 {

// The record class name of a type 1 to 24 ("" for the jump record), null
// for types outside.
const char16_t* typeClassName(int type);

// New entity of a registered class: eQeNotInitializedYet when the class is not
// registered, eQeNotThatKindOfClass when it makes no entity.
QeDbEntityPtr newEntityOfClass(const char16_t* className);

// A normal that differs from (0, 0, 1) by more than 1e-10 in a coordinate.
bool isOffWorldZ(const QeGeVector3d& normal);

// Groups of a stand-in entity (null for an entity of real code). Values
// equal to their defaults are left out, so a stand-in read from a file
// that could not tell them holds the same as one that said nothing.
class StandInGroups {
public:
  void addDouble(int code, double value, double defaultValue = 0.0);
  void addInt16(int code, std::int16_t value, std::int16_t defaultValue = 0);
  void addPoint(int code, const QeGePoint3d& value);
  void addVector(int code, const QeGeVector3d& value, const QeGeVector3d& defaultValue);
  void addString(int code, const QeString& value);
  QeResBufPtr head() const { return m_head; }

private:
  void append(const QeResBufPtr& rb);
  QeResBufPtr m_head;
  QeResBuf* m_last = nullptr;
};

// Whether the entity is a stand-in; its groups go in and come out here.
bool isStandIn(const QeDbEntity* entity);
void setStandInGroups(QeDbEntity* entity, const QeResBufPtr& groups);
// The first group of the code, null when absent.
const QeResBuf* standInGroup(const QeDbEntity* entity, int code);
double standInDouble(const QeDbEntity* entity, int code, double defaultValue = 0.0);
std::int16_t standInInt16(const QeDbEntity* entity, int code, std::int16_t defaultValue = 0);
QeGePoint3d standInPoint(const QeDbEntity* entity, int code);
QeGeVector3d standInNormal(const QeDbEntity* entity);
QeString standInString(const QeDbEntity* entity, int code);

}  // namespace qer12
