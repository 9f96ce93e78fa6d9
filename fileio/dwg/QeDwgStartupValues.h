#pragma once

// Process-wide values other areas read without building them: constant
// names, colours and ids, the tables of the release 12 reader and writer,
// the modeler's locks and data markers, the renderer's start record, three
// reference planes. The file I/O module's start makes the holder and its
// stop releases it. Each value is its reader's own, referred to here, so
// what the holder shows is what the readers use.

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "geometry/QeGePlane.h"
#include "kernel/QeString.h"

#include <map>
#include <mutex>
#include <span>
#include <string>

class QeMutexAux;
namespace ACIS
{
class ENTITY;
class File;
} // namespace ACIS

// A fresh edge of the renderer's surface graph.
struct QeDwgRendererStartRecord
{
  int from = 0;
  int to = 0;
  int tag = 0;
  int triangle0 = -1;
  int triangle1 = -1;
  double angle = 500.0;
  int flags = 0;
};

// The solids' values, kept by libraries this one does not reach. The host
// installs the modeler's at engine start; until then, and after null, this
// library's own copies of the start values stand in, with an empty factory
// (no model data is read without the modeler). The factory is reached
// through its maker, which builds it at the first look: most drawings hold
// no solid, and building it would be most of the engine's start.
struct QeDwgModelerValues
{
  using EntityFactory = std::map<std::string, ACIS::ENTITY* (*)(ACIS::File*)>;
  const std::string* acisRefKeyword = nullptr;
  const std::string* acisEndOfData = nullptr;
  const std::string* asmEndOfData = nullptr;
  const std::string* acisHistoryBegin = nullptr;
  const std::string* acisHistoryEnd = nullptr;
  const EntityFactory& (*acisEntityFactory)() = nullptr;
  QeDwgRendererStartRecord rendererRecord;
};
// Null puts the stand-ins back. Values missing from the given set are
// taken from the stand-ins.
void qeDwgSetModelerValues(const QeDwgModelerValues* values);
const QeDwgModelerValues& qeDwgModelerValues();

struct QeDwgStartupValues
{
  // The starting colours of DIMCLRD, DIMCLRE, DIMCLRT and DIMTFILLCLR and
  // ids of DIMLTYPE, DIMLTEX1 and DIMLTEX2 that a dimension style's fields
  // are read over.
  QeCmColor dimStyleColors[4];
  QeDbObjectId dimStyleIds[3];
  // The release 12 reader's tables: the database members of the ten
  // symbol tables by table index and in the second header's order.
  std::span<const QeR12TableAccess> r12TablesByIndex;
  std::span<const QeR12TableAccess> r12TablesBySecondHeader;
  std::span<const QeR12EntityWriter> r12EntityWriters;
  std::span<const QeR12RecordWriter> r12RecordWriters;
  std::span<const QeR12EntityReader> r12EntityReaders;
  std::span<const QeR12RecordReader> r12RecordReaders;
  const QeString& toneOperatorKey;       // "ADSK_XREC_TONE_OPERATOR_INFO"
  QeMutexAux& modelerThreadTableLock;
  QeMutexAux& modelerAccessLock;
  const QeString& mentalRaySettingsKey;  // "ADSK_XREC_MENTALRAYSETTINGSINFO"
  const QeString& renderGlobalKey;       // "ADSK_XREC_RENDERGLOBALINFO"
  std::mutex& geometryPoolLock;
  // Through the origin: XY, YZ and ZX.
  const QeGePlane& xyPlane;
  const QeGePlane& yzPlane;
  const QeGePlane& zxPlane;

  // The modeler's part, as installed now.
  static const QeDwgModelerValues& modeler() { return qeDwgModelerValues(); }

  QeDwgStartupValues();
};

// The values; eQeNotInitializedYet before the module's start and after its
// stop.
QeDwgStartupValues& qeDwgStartupValues();
// Made by the file I/O module's start, released by its stop.
void qeDwgMakeStartupValues();
void qeDwgReleaseStartupValues();
