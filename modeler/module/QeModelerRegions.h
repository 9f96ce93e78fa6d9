#pragma once
// Regions from curves: curve entities, given in chain order (each starting
// where the one before ends), become engine curves chained into closed
// planar loops; each loop becomes a model of one planar face.

#include <memory>

#include "geometry/QeGeCurve3d.h"
#include <vector>

class QeDbEntity;
namespace ACIS {
class File;
}

// The curves of one loop in chain order.
using QeModelerCurveStore = std::vector<std::unique_ptr<QeGeCurve3d>>;

// The closed loops of the curves, in the order they closed: 0, or
// eQeInvalidInput for a loop that is not planar. A broken chain (what follows
// it is not looked at) or curves that close no loop set `leftOver`; the loops
// closed before stay. An entity of another class than the eight curve kinds
// adds nothing.
int qemodChainLoops(const std::vector<const QeDbEntity*>& entities, std::vector<QeModelerCurveStore>& loops,
                    bool* leftOver = nullptr);

// Resets the file and builds in it a body of one planar face bounded by the
// loop, vertex i at curve i's start; false (file empty) when the curves
// cannot make one.
bool qemodBuildRegionFromLoop(ACIS::File& file, const QeModelerCurveStore& curves);
