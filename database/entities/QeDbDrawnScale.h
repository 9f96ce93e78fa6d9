#pragma once
// The annotation scale a viewport draw shows an annotative entity at.

#include "kernel/QeRxObject.h"

class QeDbAnnotationScale;
class QeGiViewportDraw;

// The scale of the viewport entity a graphics-system view shows: its
// vectorizer is the draw's viewport, and the view knows the entity. Null
// when the draw comes from elsewhere or the view shows no viewport.
QeSmartPtr<QeDbAnnotationScale> qedbScaleOfDrawnViewport(QeGiViewportDraw* viewportDraw);
