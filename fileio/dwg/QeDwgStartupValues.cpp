#include "fileio/dwg/QeDwgStartupValues.h"

QeDwgStartupValues::QeDwgStartupValues()
    : dimStyleColors{QeCmColor(QeCm::kByBlock), QeCmColor(QeCm::kByBlock), QeCmColor(QeCm::kByBlock),
                     QeCmColor(QeCm::kByBlock)},
      toneOperatorKey(u"ADSK_XREC_TONE_OPERATOR_INFO"),
      mentalRaySettingsKey(u"ADSK_XREC_MENTALRAYSETTINGSINFO"),
      renderGlobalKey(u"ADSK_XREC_RENDERGLOBALINFO"),
      acisRefKeyword("ref"),
      acisEndOfData("End-of-ACIS-data"),
      asmEndOfData("End-of-ASM-data"),
      acisHistoryBegin("Begin-of-ACIS-History-Data"),
      acisHistoryEnd("End-of-ACIS-History-Section"),
      xyPlane(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0)),
      yzPlane(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 1, 0), QeGeVector3d(0, 0, 1)),
      zxPlane(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0))
{
}

QeDwgStartupValues& qeDwgStartupValues()
{
  static QeDwgStartupValues values;
  return values;
}
