#pragma once
// The annotation scale a viewport draw shows an annotative entity at.

#include "kernel/QeRxObject.h"

class QeDbAnnotationScale;
class QeDbEntity;
class QeDbObjectContextData;
class QeGiViewportDraw;
class QeGiWorldDraw;

// The scale of the viewport entity a graphics-system view shows: its
// vectorizer is the draw's viewport, and the view knows the entity. Null
// when the draw comes from elsewhere or the view shows no viewport.
QeSmartPtr<QeDbAnnotationScale> qedbScaleOfDrawnViewport(QeGiViewportDraw* viewportDraw);

// The per-scale data a viewport draw shows an annotative entity with: the
// data of the drawn viewport's scale in a layout (up to an explode), else
// of the drawing's current scale. Without data for that scale the default
// data is shown when every scale is to be shown or the draw is an explode
// or more, else `shown` is false. A default data comes back null: the
// entity's own fields are drawn. Plain entities answer null and shown.
QeSmartPtr<QeDbObjectContextData> qedbContextDataForViewportDraw(const QeDbEntity* entity,
                                                                 QeGiViewportDraw* viewportDraw, bool& shown);
// The same for a world draw, which shows no viewport: the data of the
// drawing's current scale.
QeSmartPtr<QeDbObjectContextData> qedbContextDataForWorldDraw(const QeDbEntity* entity, QeGiWorldDraw* worldDraw,
                                                              bool& shown);
