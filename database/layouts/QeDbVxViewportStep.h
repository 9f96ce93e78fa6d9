#pragma once
// The step through which a viewport-entity record turns its viewport on or
// off after a load, installed while the database module runs.

void qedbVxViewportStepInit();
void qedbVxViewportStepUninit();
