#pragma once

// Process-wide values other areas read without building them: constant
// names, colours and ids, the ACIS data markers, the renderer's start
// record, three reference planes and the locks that go with them. The
// module's start-up makes them; they are released at exit in reverse
// order. The names and planes that their readers keep are the readers' own,
// referred to here.

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePlane.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeString.h"

#include <mutex>
#include <vector>

struct QeDwgRendererStartRecord
{
  int a = 0;
  int b = 0;
  int c = 0;
  int d = -1;
  int e = -1;
  double limit = 500.0;
  int f = 0;
};

struct QeDwgStartupValues
{
  // Read by the dimension-style record's field reading: by block.
  QeCmColor dimStyleColors[4];
  // Read by the dimension-style record implementation: null ids.
  QeDbObjectId dimStyleIds[3];
  const QeString& toneOperatorKey;        // "ADSK_XREC_TONE_OPERATOR_INFO"
  std::mutex modelerAccessLock;
  std::mutex modelerInitLock;
  const QeString& mentalRaySettingsKey;   // "ADSK_XREC_MENTALRAYSETTINGSINFO"
  const QeString& renderGlobalKey;        // "ADSK_XREC_RENDERGLOBALINFO"
  QeAnsiString acisRefKeyword;     // "ref"
  QeAnsiString acisEndOfData;      // "End-of-ACIS-data"
  QeAnsiString asmEndOfData;       // "End-of-ASM-data"
  QeAnsiString acisHistoryBegin;   // "Begin-of-ACIS-History-Data"
  QeAnsiString acisHistoryEnd;     // "End-of-ACIS-History-Section"
  std::vector<int> rendererContainer;
  QeDwgRendererStartRecord rendererRecord;
  std::mutex geometryPoolLock;
  // Through the origin: XY, YZ and ZX.
  const QeGePlane& xyPlane;
  const QeGePlane& yzPlane;
  const QeGePlane& zxPlane;

  QeDwgStartupValues();
};

// The values; made by the module's start-up (or the first call before it).
QeDwgStartupValues& qeDwgStartupValues();
