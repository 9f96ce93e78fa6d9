#pragma once
// Small helpers shared by block references, texts and attributes: the
// DWG forms of normals and thicknesses and a formatted-text shorthand.

#include <utility>

#include "database/core/QeDbFiler.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

template <class... Args>
QeString qedbBlkFormat(const char16_t* fmt, Args... args) {
  QeString text;
  text.format(fmt, args...);
  return text;
}

// BE: from version 22 one bit says (0,0,1); otherwise the normal itself,
// where (0,0,z) comes back as (0,0,+1) or (0,0,-1) by the sign of z.
QeGeVector3d qedbReadExtrusion(QeDbDwgFiler* filer);
void qedbWriteExtrusion(QeDbDwgFiler* filer, const QeGeVector3d& normal);
// BT: from version 22 one bit says 0.0; otherwise a double.
double qedbReadThickness(QeDbDwgFiler* filer);
void qedbWriteThickness(QeDbDwgFiler* filer, double thickness);

class QeDbDescribedFields;
// The block reference's one description; the multiple insert's DWG data
// walk it first.
const QeDbDescribedFields& qedbBlockReferenceFields();

class QeDbBlockReference;
// The scale factors of the current annotation scale's placement of a
// reference; false (scale unchanged) when it has none.
bool qedbCurrentPlacementScale(const QeDbBlockReference* reference, QeGeScale3d& scale);
