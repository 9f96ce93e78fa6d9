#pragma once
// The view part that viewports, viewport records and view records share:
// where the view looks from and at, its lens and clipping, and its render
// and lighting settings. It begins with the UCS part, which layouts carry
// alone.

#include <cmath>
#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeError.h"

class QeAuditInfo;
class QeDbObject;

struct QeUCSInfo {
  QeGePoint3d ucsOrigin{0.0, 0.0, 0.0};
  QeGeVector3d ucsXAxis{1.0, 0.0, 0.0};
  QeGeVector3d ucsYAxis{0.0, 1.0, 0.0};
  std::int32_t orthographicView = 0;
  double elevation = 0.0;
  QeDbObjectId baseUcsId;
  QeDbObjectId namedUcsId;
};

struct QeViInfo : QeUCSInfo {
  QeGePoint2d viewCenter{0.0, 0.0};
  QeGeVector3d viewDirection{0.0, 0.0, 1.0};
  QeGePoint3d viewTarget{0.0, 0.0, 0.0};
  double viewHeight = 1.0;
  double lensLength = 50.0;
  double frontClipDistance = 0.0;
  double backClipDistance = 0.0;
  double twistAngle = 0.0;
  std::uint8_t renderMode = 0;
  QeDbObjectId backgroundId;
  QeDbObjectId visualStyle;
  QeDbObjectId shadePlotId;
  bool defaultLightingOn = true;
  std::uint8_t defaultLightingType = 1;
  double brightness = 0.0;
  double contrast = 0.0;
  QeCmColor ambientLightColor;
  QeDbObjectId sunId;
  std::int16_t gridMajor = 5;
  // View and viewport records keep their modes here; viewports keep theirs
  // in their status flags.
  std::uint8_t viewMode = 0x10;

  // Modes past the last known one are read as none (0).
  static std::uint8_t checkedRenderMode(int mode) { return mode < 0 || mode > 6 ? 0 : static_cast<std::uint8_t>(mode); }
  void setRenderMode(int mode) { renderMode = checkedRenderMode(mode); }
};

// The unit axes of a UCS; eQeInvalidAxis unless both have a length and
// they are perpendicular.
inline void qedbUnitUcsAxes(const QeGeVector3d& xAxis, const QeGeVector3d& yAxis, QeGeVector3d& x, QeGeVector3d& y) {
  const double lx = xAxis.length(), ly = yAxis.length();
  if (!(lx > 1e-10) || !(ly > 1e-10)) throw QeError(eQeInvalidAxis);
  x = xAxis / lx;
  y = yAxis / ly;
  if (std::fabs(x.dotProduct(y)) > 1e-10) throw QeError(eQeInvalidAxis);
}

// A view without a visual style takes the one its render mode names (files
// before 2007), or "2dWireframe" with the render mode cleared (later ones),
// from the drawing's visual-style dictionary, made when missing; a name it
// lacks leaves the view without one.
void qedbSetDefaultVisualStyle(QeViInfo& view, QeDbObject* object, int version);

// Each finding counts one error, reported against the owner and repaired
// when the audit fixes; the view mode only where the owner keeps it here.
void qedbAuditViewParameters(QeAuditInfo* auditInfo, const QeDbObject* owner, QeViInfo& view, bool viewModeHere);
