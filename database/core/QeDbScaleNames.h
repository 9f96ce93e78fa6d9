#pragma once
// Names of annotation scales that a clone brings into a drawing: a clone
// whose name and units match a scale of the drawing is merged into it, any
// other gets a free name with a counter suffix ("_2" style when copying,
// "_XREF" style when binding an external drawing).

#include <vector>

#include "kernel/QeString.h"

// A candidate name for base and counter.
QeString qedbMakeScaleName(const QeString& base, bool binding, int counter);
// Whether the name carries the suffix form; base and counter digits out
// (the whole name and no digits when it does not).
bool qedbSplitScaleName(const QeString& name, const QeString& suffix, bool binding, QeString& base,
                        QeString& digits);

struct QeDbScaleEntry {
  QeString name;
  double paperUnits = 1.0;
  double drawingUnits = 1.0;
};

// What becomes of one cloned scale.
struct QeDbScaleDecision {
  int clone = -1;     // index into the clones
  int existing = -1;  // merged into this scale of the drawing, or -1
  QeString name;      // the new name when not merged
};

// The merges in clone order, then the renamed clones: those with plain
// names before those with suffixed names, each group in clone order (the
// order in which they enter the scale list). No two clones get one name.
std::vector<QeDbScaleDecision> qedbPlanClonedScales(const std::vector<QeDbScaleEntry>& existing,
                                                    const std::vector<QeDbScaleEntry>& clones, bool binding);

class QeDbIdMapping;
class QeDbIdPair;
class QeDbObjectId;
template <class T>
class QeSmartPtr;
class QeDbObject;

// The translation step's merge of the clones whose owner is the
// destination's scale list: each clone is merged into an equal scale there
// or renamed as planned above and entered under a fresh anonymous key (and
// into the annotation-scale collection). Clones merged away are appended to
// the discarded ones. A list that does not open ends the merge; a list that
// is no dictionary, or an entry or clone that is no scale, raises eQeNotThatKindOfClass.
void qedbMergeClonedScales(const QeDbObjectId& scaleListId, std::vector<QeDbIdPair>& deferred, QeDbIdMapping& idMap,
                           std::vector<QeSmartPtr<QeDbObject>>& discarded);
