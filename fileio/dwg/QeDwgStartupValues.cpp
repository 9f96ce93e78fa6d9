#include "fileio/dwg/QeDwgStartupValues.h"

#include "database/core/QeDimensionInfo.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/render/QeDbRenderSettings.h"
#include "geometry/QeGeImplPoolsLock.h"
#include "kernel/QeError.h"

#include <atomic>
#include <memory>

namespace
{
// Returns an empty map, so a lookup without the modeler finds nothing instead of meeting a null.
const QeDwgModelerValues::EntityFactory& noFactory()
{
  static const QeDwgModelerValues::EntityFactory none;
  return none;
}

// The values point at the strings beside them, so a copy of this struct would still point into the
// first one; it is used solely as the static in standIns.
struct StandIns
{
  std::string ref{"ref"};
  std::string endOfAcisData{"End-of-ACIS-data"};
  std::string endOfAsmData{"End-of-ASM-data"};
  std::string historyBegin{"Begin-of-ACIS-History-Data"};
  std::string historyEnd{"End-of-ACIS-History-Section"};
  QeDwgModelerValues values;

  StandIns()
  {
    values.acisRefKeyword = &ref;
    values.acisEndOfData = &endOfAcisData;
    values.asmEndOfData = &endOfAsmData;
    values.acisHistoryBegin = &historyBegin;
    values.acisHistoryEnd = &historyEnd;
    values.acisEntityFactory = &noFactory;
  }
};

const StandIns& standIns()
{
  static const StandIns values;
  return values;
}

// Written while the engine starts or stops, read by any thread after.
QeDwgModelerValues g_modelerValues;
std::atomic<const QeDwgModelerValues*> g_installed{nullptr};

std::unique_ptr<QeDwgStartupValues> g_values;

template <class T>
T orStandIn(T given, T standIn)
{
  return given ? given : standIn;
}
} // namespace

void qeDwgSetModelerValues(const QeDwgModelerValues* values)
{
  if (!values)
  {
    g_installed.store(nullptr);
    return;
  }
  const QeDwgModelerValues& fallback = standIns().values;
  // Copies the pointers, not what they point to, so the strings and the factory maker must outlive
  // the installation. The renderer record comes over here as given and has no fallback.
  g_modelerValues = *values;
  g_modelerValues.acisRefKeyword = orStandIn(values->acisRefKeyword, fallback.acisRefKeyword);
  g_modelerValues.acisEndOfData = orStandIn(values->acisEndOfData, fallback.acisEndOfData);
  g_modelerValues.asmEndOfData = orStandIn(values->asmEndOfData, fallback.asmEndOfData);
  g_modelerValues.acisHistoryBegin = orStandIn(values->acisHistoryBegin, fallback.acisHistoryBegin);
  g_modelerValues.acisHistoryEnd = orStandIn(values->acisHistoryEnd, fallback.acisHistoryEnd);
  g_modelerValues.acisEntityFactory = orStandIn(values->acisEntityFactory, fallback.acisEntityFactory);
  // Published last, once the gaps are filled, so a first install never shows a partial set. A
  // later install rewrites the same object in place and needs readers to be idle.
  g_installed.store(&g_modelerValues);
}

const QeDwgModelerValues& qeDwgModelerValues()
{
  const QeDwgModelerValues* installed = g_installed.load();
  return installed ? *installed : standIns().values;
}

QeDwgStartupValues::QeDwgStartupValues()
    : r12TablesByIndex(qeR12TablesByIndex()),
      r12TablesBySecondHeader(qeR12TablesBySecondHeader()),
      r12EntityWriters(qeR12EntityWriters()),
      r12RecordWriters(qeR12RecordWriters()),
      r12EntityReaders(qeR12EntityReaders()),
      r12RecordReaders(qeR12RecordReaders()),
      toneOperatorKey(qedbToneOperatorInfoKey()),
      modelerThreadTableLock(qedbModelerThreadTableLock()),
      modelerAccessLock(qedbModelerAccessLock()),
      mentalRaySettingsKey(qedbMentalRaySettingsInfoKey()),
      renderGlobalKey(qedbRenderGlobalInfoKey()),
      geometryPoolLock(qeGeImplPoolsLock()),
      xyPlane(QeGePlane::kXYPlane),
      yzPlane(QeGePlane::kYZPlane),
      zxPlane(QeGePlane::kZXPlane)
{
  const QeDimensionInfo dims;
  // The order fixes the slots: dimStyleColors[2] is the DIMCLRT colour and dimStyleIds[0] the
  // DIMLTYPE id.
  const int colors[] = {QeDimVar::kDIMCLRD, QeDimVar::kDIMCLRE, QeDimVar::kDIMCLRT, QeDimVar::kDIMTFILLCLR};
  for (int i = 0; i < 4; ++i)
    dimStyleColors[i] = dims.colorAt(colors[i]);
  const int ids[] = {QeDimVar::kDIMLTYPE, QeDimVar::kDIMLTEX1, QeDimVar::kDIMLTEX2};
  for (int i = 0; i < 3; ++i)
    dimStyleIds[i] = dims.idAt(ids[i]);
  standIns();
}

QeDwgStartupValues& qeDwgStartupValues()
{
  if (!g_values)
    throw QeError(eQeNotInitializedYet);
  return *g_values;
}

void qeDwgMakeStartupValues()
{
  // A repeated call keeps the present holder, so references already handed out stay valid.
  if (!g_values)
    g_values = std::make_unique<QeDwgStartupValues>();
}

void qeDwgReleaseStartupValues()
{
  // References taken from qeDwgStartupValues dangle after this; a second release does nothing.
  g_values.reset();
}
