#pragma once
// The audit of the view part that viewport and view records share: view
// height, lens, direction, modes and twist.

#include <cstdint>

#include "geometry/QeGeVector3d.h"

class QeAuditInfo;
class QeDbObject;

struct QeDbViewParameterRefs {
  double& viewHeight;
  double& lensLength;
  QeGeVector3d& viewDirection;
  double& twistAngle;
  std::uint8_t& renderMode;
  // The view mode bits; null where the owner keeps its modes elsewhere.
  std::int16_t* viewMode = nullptr;
};

// Each finding counts one error, reported against the owner and repaired
// when the audit fixes.
void qedbAuditViewParameters(QeAuditInfo* auditInfo, const QeDbObject* owner, const QeDbViewParameterRefs& view);
