#pragma once
// One group copied from a DXF filer to another: what the file filers and
// the xrecord filer offer as copyItem.

class QeDbDxfFiler;

// Reads the next group of the source with the reader of its value type and
// writes it to the target with the writer of that type; a code of no type
// copies nothing.
void qedbCopyDxfItem(QeDbDxfFiler* source, QeDbDxfFiler* target);
