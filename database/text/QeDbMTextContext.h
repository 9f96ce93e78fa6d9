#pragma once
// How a multiline text finds its per-scale data (its own location,
// direction, attachment, width, defined height and columns at one
// annotation scale): through the entity's data of the database's current
// annotation scale. A text without per-scale data answers its own fields.

#include "database/layouts/QeDbObjectContextData.h"

class QeDbMText;

// The current scale's data when it is not the default one (the accessors'
// rule); null otherwise. The data belongs to the text.
QeDbMTextObjectContextData* qedbMTextScaledContext(const QeDbMText* text);
// The current scale's data, default or not (null without).
QeDbMTextObjectContextData* qedbMTextCurrentContext(const QeDbMText* text);
// The default data of the text's annotation scales (null without).
QeDbMTextObjectContextData* qedbMTextDefaultContext(const QeDbMText* text);
