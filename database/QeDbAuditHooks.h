#pragma once
// Installs what the core's database operations (the block reference walk
// of the audit, the draw-order table) ask of blocks, references and layouts.

void qedbAuditHooksInit();
void qedbAuditHooksUninit();
