#include "fileio/dwg/QeDwgStartupValues.h"

#include "database/layouts/QeDbViewTableRecord.h"
#include "database/render/QeDbRenderSettings.h"

QeDwgStartupValues::QeDwgStartupValues()
    : dimStyleColors{QeCmColor(QeCm::kByBlock), QeCmColor(QeCm::kByBlock), QeCmColor(QeCm::kByBlock),
                     QeCmColor(QeCm::kByBlock)},
      toneOperatorKey(qedbToneOperatorInfoKey()),
      mentalRaySettingsKey(qedbMentalRaySettingsInfoKey()),
      renderGlobalKey(qedbRenderGlobalInfoKey()),
      acisRefKeyword("ref"),
      acisEndOfData("End-of-ACIS-data"),
      asmEndOfData("End-of-ASM-data"),
      acisHistoryBegin("Begin-of-ACIS-History-Data"),
      acisHistoryEnd("End-of-ACIS-History-Section"),
      xyPlane(QeGePlane::kXYPlane),
      yzPlane(QeGePlane::kYZPlane),
      zxPlane(QeGePlane::kZXPlane)
{
}

QeDwgStartupValues& qeDwgStartupValues()
{
  static QeDwgStartupValues values;
  return values;
}
