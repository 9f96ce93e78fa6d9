#pragma once
// Per-entity dimension overrides: pairs of a variable's group code and a
// value in the entity's "ACAD" extended data, inside the section
//   1000 "DSTYLE", 1002 "{", (1070 code, value)*, 1002 "}".
// Dimensions, leaders and tolerance frames read each variable as their own
// pair or else their style's value, and resolve a full set into a
// container (a style record in no database).

#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"

class QeAuditInfo;

// The section's opening brace in an "ACAD" chain, or null.
QeResBufPtr findDstyleSection(const QeResBufPtr& chain);
// The value item of the entity's pair for `code`, or null.
QeResBufPtr findDimVarOverride(const QeDbObject* entity, int code);
// The entity's value for `code`, else its style's (a style that does not
// open falls back to the first style of the database); null when neither
// has one.
QeResBufPtr readDimVarOverride(const QeDbObjectId& styleId, int code, const QeDbObject* entity);
QeResBufPtr readDimStyleVariable(const QeDbObjectId& styleId, int code, QeDbDatabase* database);
// Sets or replaces one pair (a new pair comes first in the section).
void writeDimVarOverride(QeDbObject* entity, int code, const QeResBuf* value);
// Takes one pair out; eQeBadDxfSequence when the section holds something else before it.
void removeDimVarOverride(QeDbObject* entity, int code);

bool hasDimatfitOverride(const QeDbObject* entity);
bool hasDimldrblkOverride(const QeDbObject* entity);
bool hasDimsoxdOverride(const QeDbObject* entity);
bool hasDimtixOverride(const QeDbObject* entity);
bool hasDimtmoveOverride(const QeDbObject* entity);
bool hasDimtoflOverride(const QeDbObject* entity);

// The style's block with every pair applied in order; eQeInvalidDimStyleResBuf
// when a value had the wrong type (that pair is passed over), else 0.
int applyDimVarOverrides(const QeDbObjectId& styleId, const QeDbObject* entity, QeDbDimStyleTableRecord* container);
// applyDimVarOverrides, with a bad pair reported to the host as a warning.
void resolveDimStyleData(const QeDbObjectId& styleId, const QeDbObject* entity, QeDbDimStyleTableRecord* container);
// Every variable of the record that differs from the style becomes a pair
// of a new section, which replaces the old one.
void writeDimStyleOverrides(const QeDbObjectId& styleId, QeDbObject* entity, const QeDbDimStyleTableRecord* record);
// Checks the type of every pair's value; in fix mode repairs it to the
// default, or cuts the data when the section is damaged.
void auditDimStyleOverrides(QeAuditInfo* auditInfo, const QeDbObjectId& entityId);

// The id overrides, checked (when validating) against their tables.
void setDimblkOverride(QeDbObject* entity, const QeDbObjectId& id, bool validate);
void setDimblk1Override(QeDbObject* entity, const QeDbObjectId& id, bool validate);
void setDimblk2Override(QeDbObject* entity, const QeDbObjectId& id, bool validate);
void setDimldrblkOverride(QeDbObject* entity, const QeDbObjectId& id, bool validate);
void setDimtxstyOverride(QeDbObject* entity, const QeDbObjectId& id, bool validate);
void setDimltypeOverride(QeDbObject* entity, const QeDbObjectId& id, bool validate);
void setDimltex1Override(QeDbObject* entity, const QeDbObjectId& id, bool validate);
void setDimltex2Override(QeDbObject* entity, const QeDbObjectId& id, bool validate);

// Per variable: the effective value for an entity of a style, and the
// entity's override (checked when validating, unless being undone).
namespace QeDimOverrides {
#define QEDIM_X_OVERRIDE(NAME, getter, setter)                                  \
  QeDimVarType::NAME getter(const QeDbObjectId& styleId, const QeDbObject* entity); \
  void setter(QeDbObject* entity, const QeDimVarType::NAME& value, bool validate = true);
QEDIM_ACCESSOR_NAMES(QEDIM_X_OVERRIDE)
#undef QEDIM_X_OVERRIDE
}  // namespace QeDimOverrides

// Adds the entity to the style's persistent reactors, or removes it, so
// that the style tells it of its changes; a missing style is passed over.
void qedimFollowStyle(const QeDbObject* entity, const QeDbObjectId& styleId, bool add);

// Checks an id for a variable of QeDimVar::Index against its table (block,
// text style or linetype table of `database`, else of the id's own).
void qedimCheckTableId(QeDbDatabase* database, int index, const QeDbObjectId& id);
