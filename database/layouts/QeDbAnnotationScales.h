#pragma once
// The scale list ("ACAD_SCALELIST") and the two annotation-scale
// collections that mirror it in memory.

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDictionary;
class QeDbObjectContext;
class QeDbObjectContextCollection;

// Fills an empty scale list with the 33 default scales (keys "A0".."D2"),
// mirrors each in both collections and makes "1:1" current. A list that
// holds an entry is left alone. An "ACAD_SCALELIST" entry that is no
// dictionary raises eQeNotThatKindOfClass.
void qedbCreateDefaultScaleList(QeDbDatabase* db);
// The same for a scale list already open for write.
void qedbFillDefaultScaleList(QeDbDatabase* db, QeDbDictionary* list);

// Mirrors the scale list in both collections when the annotation-scale
// collection is still empty; entries that are no scale are skipped.
void qedbSyncAnnotationScaleCollections(QeDbDatabase* db);

// The annotation-scale context of a scale object of the drawing's list. A
// scale the collections do not mirror yet (one a clone brought in) is
// added to both. Null when the id holds no scale.
QeSmartPtr<QeDbObjectContext> qedbAnnotationScaleContextOf(const QeDbObjectId& scaleId);

// Adds a context for a scale object of the list to the collection (used
// where scale lists merge); the other collection is left as it is.
// eQeNotThatKindOfClass when the id holds no scale.
void qedbAddScaleToAnnotationScaleCollection(QeDbObjectContextCollection* collection, const QeDbObjectId& scaleId);

// The key a collection gives its n-th scale: the character 'A' + n / 10
// and the digit n % 10 ("A0", "D3", "Z9", then "[0").
QeString qedbScaleListKey(int n);
