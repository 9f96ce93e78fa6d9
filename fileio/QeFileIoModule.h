#pragma once

// Start-up and shut-down of the file readers: registers their run-time
// classes (CRC streams, paged containers, DWG filers, controllers and
// loaders, the DXF classes) and installs the load driver into the database
// (qedbSetFileLoader). Start the drawing-database module first.

void qeFileIoInitModule();
void qeFileIoUninitModule();
