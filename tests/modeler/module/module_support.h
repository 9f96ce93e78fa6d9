#pragma once
// The engine as the program starts it, with the static module map, started
// by the first test that asks and stopped at the end of the program; and
// drawings of the corpus read through it.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "kernel/QeError.h"
#include "tests/RaisedCode.h"

void startModelerEngine();
// A drawing of the corpus folder "drawings"; null when the corpus is absent.
QeSmartPtr<QeDbDatabase> readCorpusDrawing(const std::string& name);
// Any drawing file, read through the started engine.
QeSmartPtr<QeDbDatabase> readDrawingFile(const std::string& path);

class QeDbModelerEntity;
// Each solid, region or body of the drawing, opened for read, in handle order.
void forEachModelerEntity(QeDbDatabase& db, const std::function<void(QeDbModelerEntity&)>& visit);

class QeDbEntity;
// The entities of model space, opened for read, in order.
void forEachInModelSpace(QeDbDatabase& db, const std::function<void(QeDbEntity&)>& visit);
// The classes of model space in the drawing saved as release 12 and read
// back; a block reference also names its block, an anonymous one by its
// kind ("*X"), with "empty" when it holds nothing.
std::multiset<std::string> savedAsRelease12(QeDbDatabase& db);
// What a release 12 save holds in place of the drawing's solids, regions
// and bodies: the save with them less the save without them, whose classes
// are listed as above. Checks that the saved drawing keeps them and that
// the file holds none; erases them afterwards.
std::multiset<std::string> release12PlacesOfSolids(QeDbDatabase& db);
