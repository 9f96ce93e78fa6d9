// Class set-up of block references and the text family.

#include "database/core/QeDbFilerController.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "database/entities/QeDbText.h"

// Parents first: text before attribute and definition, block reference
// before the multiple insert. The clip of a reference (the spatial filter)
// comes with them.
void qedbBlockReferenceInitClasses() {
  if (QeDbBlockReference::desc()) return;
  QeDbText::rxInit();
  QeDbAttribute::rxInit();
  QeDbAttributeDefinition::rxInit();
  QeDbSequenceEnd::rxInit();
  QeDbBlockReference::rxInit();
  QeDbMInsertBlock::rxInit();
  QeDbFilter::rxInit();
  QeDbSpatialFilter::rxInit();
  qedbSetMakerOnOpen(qedbMakeSequenceEndOnOpen);
}

void qedbBlockReferenceUninitClasses() {
  if (!QeDbBlockReference::desc()) return;
  qedbSetMakerOnOpen(nullptr);
  QeDbSpatialFilter::rxUninit();
  QeDbFilter::rxUninit();
  QeDbMInsertBlock::rxUninit();
  QeDbBlockReference::rxUninit();
  QeDbSequenceEnd::rxUninit();
  QeDbAttributeDefinition::rxUninit();
  QeDbAttribute::rxUninit();
  QeDbText::rxUninit();
}
