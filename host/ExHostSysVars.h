#pragma once

// The host's own settings by name: one entry per variable in the system
// variable dictionary, stored at the drawing-database module's start.
void ExRegisterHostSysVars();
