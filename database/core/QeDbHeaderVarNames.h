#pragma once
// The names and value kinds of the header variables, in storage order: all
// that the database's getNAME/setNAME declarations need. Defaults, audit
// rules and undo opcodes stay in the master list (QeDbHeaderVars.h), so that
// changing them rebuilds only the files that use them; a check beside the
// master list keeps the two in step.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"
#include "kernel/QeTimeStamp.h"

// Stored type of each kind.
using QeDbHvType_Bool = bool;
// A boolean kept as the byte it was given (a variable that checks nothing).
using QeDbHvType_BoolByte = std::uint8_t;
using QeDbHvType_Int8 = std::int8_t;
using QeDbHvType_Int16 = std::int16_t;
using QeDbHvType_Int32 = std::int32_t;
using QeDbHvType_Int64 = std::int64_t;
using QeDbHvType_Double = double;
using QeDbHvType_Point2d = QeGePoint2d;
using QeDbHvType_Point3d = QeGePoint3d;
using QeDbHvType_Vector3d = QeGeVector3d;
using QeDbHvType_Id = QeDbObjectId;
using QeDbHvType_Color = QeCmColor;
using QeDbHvType_String = QeString;
using QeDbHvType_Time = QeTimeStamp;
using QeDbHvType_Transparency = QeCmTransparency;
// The current annotation-scale object (counted), none by default.
using QeDbHvType_AnnoScale = QeRxObjectPtr;

// Argument type of each kind's setter.
using QeDbHvArg_Bool = bool;
using QeDbHvArg_BoolByte = std::uint8_t;
using QeDbHvArg_Int8 = std::int8_t;
using QeDbHvArg_Int16 = std::int16_t;
using QeDbHvArg_Int32 = std::int32_t;
using QeDbHvArg_Int64 = std::int64_t;
using QeDbHvArg_Double = double;
using QeDbHvArg_Point2d = const QeGePoint2d&;
using QeDbHvArg_Point3d = const QeGePoint3d&;
using QeDbHvArg_Vector3d = const QeGeVector3d&;
using QeDbHvArg_Id = const QeDbObjectId&;
using QeDbHvArg_Color = const QeCmColor&;
using QeDbHvArg_String = const QeString&;
using QeDbHvArg_Time = const QeTimeStamp&;
using QeDbHvArg_Transparency = const QeCmTransparency&;
using QeDbHvArg_AnnoScale = QeRxObject*;

// clang-format off
#define QE_DB_HEADER_VARIABLE_KINDS(X) \
  X(ANGBASE, Double) \
  X(ANGDIR, Bool) \
  X(INSBASE, Point3d) \
  X(EXTMIN, Point3d) \
  X(EXTMAX, Point3d) \
  X(LIMMIN, Point2d) \
  X(LIMMAX, Point2d) \
  X(ORTHOMODE, Bool) \
  X(REGENMODE, Bool) \
  X(FILLMODE, Bool) \
  X(QTEXTMODE, Bool) \
  X(MIRRTEXT, Bool) \
  X(LTSCALE, Double) \
  X(ATTMODE, Int16) \
  X(TEXTSIZE, Double) \
  X(TRACEWID, Double) \
  X(TEXTSTYLE, Id) \
  X(CLAYER, Id) \
  X(CELTYPE, Id) \
  X(CECOLOR, Color) \
  X(CELTSCALE, Double) \
  X(CHAMFERA, Double) \
  X(CHAMFERB, Double) \
  X(CHAMFERC, Double) \
  X(CHAMFERD, Double) \
  X(DISPSILH, Bool) \
  X(DIMSTYLE, Id) \
  X(DIMASO, Bool) \
  X(DIMSHO, BoolByte) \
  X(LUNITS, Int16) \
  X(LUPREC, Int16) \
  X(SKETCHINC, Double) \
  X(FILLETRAD, Double) \
  X(AUNITS, Int16) \
  X(AUPREC, Int16) \
  X(MENUNAME, String) \
  X(ELEVATION, Double) \
  X(PELEVATION, Double) \
  X(THICKNESS, Double) \
  X(LIMCHECK, Bool) \
  X(SKPOLY, Bool) \
  X(TDUCREATE, Time) \
  X(TDUUPDATE, Time) \
  X(TDINDWG, Time) \
  X(TDUSRTIMER, Time) \
  X(USRTIMER, Bool) \
  X(PDMODE, Int16) \
  X(PDSIZE, Double) \
  X(PLINEWID, Double) \
  X(SPLFRAME, Bool) \
  X(SPLINETYPE, Int16) \
  X(SPLINESEGS, Int16) \
  X(SURFTAB1, Int16) \
  X(SURFTAB2, Int16) \
  X(SURFTYPE, Int16) \
  X(SURFU, Int16) \
  X(SURFV, Int16) \
  X(USERI1, Int16) \
  X(USERI2, Int16) \
  X(USERI3, Int16) \
  X(USERI4, Int16) \
  X(USERI5, Int16) \
  X(USERR1, Double) \
  X(USERR2, Double) \
  X(USERR3, Double) \
  X(USERR4, Double) \
  X(USERR5, Double) \
  X(WORLDVIEW, Bool) \
  X(SHADEDGE, Int16) \
  X(SHADEDIF, Int16) \
  X(TILEMODE, Bool) \
  X(MAXACTVP, Int16) \
  X(PINSBASE, Point3d) \
  X(PLIMCHECK, Bool) \
  X(PEXTMIN, Point3d) \
  X(PEXTMAX, Point3d) \
  X(PLIMMIN, Point2d) \
  X(PLIMMAX, Point2d) \
  X(UCSNAME, Id) \
  X(PUCSNAME, Id) \
  X(UNITMODE, Int16) \
  X(VISRETAIN, Bool) \
  X(PLINEGEN, Bool) \
  X(PSLTSCALE, Bool) \
  X(TREEDEPTH, Int16) \
  X(CMLSTYLE, Id) \
  X(CMLJUST, Int16) \
  X(CMLSCALE, Double) \
  X(PROXYGRAPHICS, Int16) \
  X(MEASUREMENT, Int32) \
  X(CELWEIGHT, Int32) \
  X(ENDCAPS, Int32) \
  X(JOINSTYLE, Int32) \
  X(LWDISPLAY, Bool) \
  X(INSUNITS, Int32) \
  X(TSTACKALIGN, Int16) \
  X(TSTACKSIZE, Int16) \
  X(HYPERLINKBASE, String) \
  X(STYLESHEET, String) \
  X(XEDIT, Bool) \
  X(CEPSNTYPE, Int32) \
  X(CEPSNID, Id) \
  X(PSTYLEMODE, Bool) \
  X(FINGERPRINTGUID, String) \
  X(VERSIONGUID, String) \
  X(EXTNAMES, Bool) \
  X(PSVPSCALE, Double) \
  X(OLESTARTUP, Bool) \
  X(PELLIPSE, Bool) \
  X(ISOLINES, Int16) \
  X(TEXTQLTY, Int16) \
  X(FACETRES, Double) \
  X(UCSORG, Point3d) \
  X(UCSXDIR, Vector3d) \
  X(UCSYDIR, Vector3d) \
  X(PUCSBASE, Id) \
  X(PUCSORG, Point3d) \
  X(PUCSXDIR, Vector3d) \
  X(PUCSYDIR, Vector3d) \
  X(PUCSORTHOVIEW, Int16) \
  X(PUCSORGTOP, Point3d) \
  X(PUCSORGBOTTOM, Point3d) \
  X(PUCSORGLEFT, Point3d) \
  X(PUCSORGRIGHT, Point3d) \
  X(PUCSORGFRONT, Point3d) \
  X(PUCSORGBACK, Point3d) \
  X(UCSBASE, Id) \
  X(UCSORTHOVIEW, Int16) \
  X(UCSORGTOP, Point3d) \
  X(UCSORGBOTTOM, Point3d) \
  X(UCSORGLEFT, Point3d) \
  X(UCSORGRIGHT, Point3d) \
  X(UCSORGFRONT, Point3d) \
  X(UCSORGBACK, Point3d) \
  X(DWGCODEPAGE, Int32) \
  X(CTABLESTYLE, Id) \
  X(CMLEADERSTYLE, Id) \
  X(CANNOSCALE, AnnoScale) \
  X(ANNOALLVISIBLE, Bool) \
  X(ANNOTATIVEDWG, Int8) \
  X(MSLTSCALE, Bool) \
  X(LAYEREVAL, Int16) \
  X(LAYERNOTIFY, Int16) \
  X(LIGHTINGUNITS, Int16) \
  X(LIGHTSINBLOCKS, Int16) \
  X(DBCSTATE, Int16) \
  X(INTERSECTIONCOLOR, Int16) \
  X(INTERSECTIONDISPLAY, Bool) \
  X(HALOGAP, Int16) \
  X(OBSCUREDCOLOR, Int16) \
  X(OBSCUREDLTYPE, Int16) \
  X(INDEXCTL, Int16) \
  X(PROJECTNAME, String) \
  X(SORTENTS, Int16) \
  X(DIMASSOC, Int16) \
  X(HIDETEXT, Bool) \
  X(DRAWORDERCTL, Int8) \
  X(HPINHERIT, Bool) \
  X(HPORIGIN, Point2d) \
  X(FIELDEVAL, Int16) \
  X(MSOLESCALE, Double) \
  X(UPDATETHUMBNAIL, Int16) \
  X(SOLIDHIST, Int8) \
  X(SHOWHIST, Int8) \
  X(PSOLWIDTH, Double) \
  X(LOFTPARAM, Int32) \
  X(LOFTNORMALS, Int32) \
  X(LOFTANG1, Double) \
  X(LOFTANG2, Double) \
  X(LOFTMAG1, Double) \
  X(LOFTMAG2, Double) \
  X(LATITUDE, Double) \
  X(LONGITUDE, Double) \
  X(NORTHDIRECTION, Double) \
  X(TIMEZONE, Int32) \
  X(LIGHTGLYPHDISPLAY, Int8) \
  X(TILEMODELIGHTSYNCH, Int8) \
  X(INTERFERECOLOR, Color) \
  X(INTERFEREOBJVS, Id) \
  X(INTERFEREVPVS, Id) \
  X(DRAGVS, Id) \
  X(CSHADOW, Int32) \
  X(SHADOWPLANELOCATION, Double) \
  X(CAMERADISPLAY, Bool) \
  X(LENSLENGTH, Double) \
  X(CAMERAHEIGHT, Double) \
  X(STEPSPERSEC, Double) \
  X(STEPSIZE, Double) \
  X(3DDWFPREC, Double) \
  X(PSOLHEIGHT, Double) \
  X(CMATERIAL, Id) \
  X(DWFFRAME, Int8) \
  X(DGNFRAME, Int8) \
  X(REALWORLDSCALE, Bool) \
  X(DXEVAL, Int16) \
  X(GEOLATLONGFORMAT, Int16) \
  X(GEOMARKERVISIBILITY, Int16) \
  X(PREVIEWTYPE, Int16) \
  X(EXPORTMODELSPACE, Int16) \
  X(EXPORTPAPERSPACE, Int16) \
  X(EXPORTPAGESETUP, Int16) \
  X(FRAME, Int16) \
  X(PDFFRAME, Int16) \
  X(XCLIPFRAME, Int16) \
  X(MESHTYPE, Int16) \
  X(SKYSTATUS, Int16) \
  X(REQUIREDVERSIONS, Int64) \
  X(CETRANSPARENCY, Transparency) \
  X(CVIEWDETAILSTYLE, Id) \
  X(CVIEWSECTIONSTYLE, Id) \
  X(WIPEOUTFRAME, Int16) \
  X(POINTCLOUDCLIPFRAME, Int16)
// clang-format on
