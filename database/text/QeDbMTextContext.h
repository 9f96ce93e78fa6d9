#pragma once
// How a multiline text finds its per-scale data (its own location,
// direction, attachment, width, defined height and columns at one
// annotation scale): through the entity's data of the database's current
// annotation scale. A text without per-scale data answers its own fields.

#include "database/layouts/QeDbObjectContextData.h"

class QeDbMText;
struct QeMTextRendererData;

// The current scale's data when it is not the default one (the accessors'
// rule); null otherwise. The data belongs to the text.
QeDbMTextObjectContextData* qedbMTextScaledContext(const QeDbMText* text);
// The current scale's data, default or not (null without).
QeDbMTextObjectContextData* qedbMTextCurrentContext(const QeDbMText* text);
// The default data of the text's annotation scales (null without).
QeDbMTextObjectContextData* qedbMTextDefaultContext(const QeDbMText* text);
// The text's height at the scale of the data: its own height scaled by the
// default data's scale over that of the data (its own height without data,
// for the default data, or for a text that is not annotative).
double qedbMTextHeightAt(const QeDbMText* text, const QeDbMTextObjectContextData* context);
// Lays the text out as the data's annotation scale shows it (placement,
// columns and height of that scale) into `copy`, a copy of the layout block,
// which then holds the actual sizes, ascent and descent. The entity's cache
// is left alone. Always true.
bool layoutForContext(const QeDbMText* text, const QeDbMTextObjectContextData* context, QeMTextRendererData& copy);
