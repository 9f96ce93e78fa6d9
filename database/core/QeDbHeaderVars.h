#pragma once
// The header variables of a drawing database: one master list from which
// the stored fields, the defaults of a new drawing, the checks of the header
// audit, the by-name access and the partial-undo opcodes are all generated.
//
// Getting a database
// ------------------
// * For a loader to fill (DWG): construct it and fill it, nothing more:
//       QeDbDatabasePtr db(new QeDbDatabase(services), kQeAdoptRef);
//   The database then holds no object at all and its header fields hold the
//   imperial column of the list below (FINGERPRINTGUID empty). The loader
//   writes each value it reads straight into the field:
//       QeDbDatabaseImpl::getImpl(db)->m_header.m_LTSCALE = filer->rdDouble();
//   (include database/core/QeDbDatabaseImpl.h). No setter, no notification,
//   no undo record is involved.
// * For a DXF file (or a release-12 drawing): construct as above, set the
//   being-loaded flag and the file version, then call
//       db->initializeNew(0);
//   which creates the tables, the dictionaries and the records every drawing
//   needs (but not the second paper layout, the dimension style or the
//   "*Active" viewport, which the file supplies) and leaves the header values
//   alone apart from the ids it sets (CLAYER, TEXTSTYLE, CELTYPE, CMLSTYLE).
// * A new drawing: construct, then
//       db->initializeNew(measurement);   // 0 imperial, otherwise metric
//   which sets every header variable to its default for the measurement and
//   creates every standard object.
//
// Columns of QE_DB_HEADER_VARIABLES(X), one X(...) per variable in storage
// order:
//   NAME      the variable's name (field m_NAME, accessors getNAME/setNAME)
//   KIND      value kind, one of the QeDbHvType_<KIND> aliases below
//   STORE     Own: a field of QeDbHeaderVariableFields; Units: stored in the
//             QeDbHeaderUnits part (read by the units formatter), reached
//             through the reference member m_NAME
//   METRIC    default of a metric drawing (an expression of the kind's type)
//   IMPERIAL  default of an imperial drawing
//   RULE      audit rule, a QeDbHeaderRule (QEHV_* below)
//   UNDO      opcode of the partial-undo record that restores it; 0 none;
//             8, 9, 6, 7 are the shared opcodes of TEXTSTYLE, TEXTSIZE and
//             of the model-space and paper-space UCS

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbHeaderUnits.h"
#include "database/core/QeDbHeaderVarNames.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"
#include "kernel/QeTimeStamp.h"

enum class QeDbHeaderKind : std::uint8_t {
  Bool, BoolByte, Int8, Int16, Int32, Int64, Double, Point2d, Point3d, Vector3d, Id, Color, String, Time,
  Transparency, AnnoScale
};

// The check the header audit applies to one variable.
struct QeDbHeaderRule {
  enum Kind : std::uint8_t {
    kNone,         // not checked
    kBool,         // 0 or 1
    kIntRange,     // lo..hi
    kRealRange,    // lo..hi
    kPositive,     // > 0
    kNonNegative,  // >= 0
    kPointMode,    // 0..4, optionally with the flags 32 and 64
    kLineweight,   // one of the lineweights the setters accept
    kId,           // an object of the class `idClass` (see below)
  };
  // What an id variable must name.
  enum IdClass : std::uint8_t {
    kNoClass, kLayer, kLinetype, kTextStyle, kDimStyle, kMlineStyle, kUcs, kMaterial, kTableStyle,
    kMleaderStyle, kDetailViewStyle, kSectionViewStyle, kVisualStyle
  };
  Kind kind = kNone;
  IdClass idClass = kNoClass;
  double lo = 0.0;
  double hi = 0.0;
};

#define QEHV_NONE (QeDbHeaderRule{QeDbHeaderRule::kNone})
#define QEHV_BOOL (QeDbHeaderRule{QeDbHeaderRule::kBool})
#define QEHV_INT(a, b) (QeDbHeaderRule{QeDbHeaderRule::kIntRange, QeDbHeaderRule::kNoClass, (a), (b)})
#define QEHV_REAL(a, b) (QeDbHeaderRule{QeDbHeaderRule::kRealRange, QeDbHeaderRule::kNoClass, (a), (b)})
#define QEHV_GT0 (QeDbHeaderRule{QeDbHeaderRule::kPositive})
#define QEHV_GE0 (QeDbHeaderRule{QeDbHeaderRule::kNonNegative})
#define QEHV_PDMODE (QeDbHeaderRule{QeDbHeaderRule::kPointMode})
#define QEHV_LWEIGHT (QeDbHeaderRule{QeDbHeaderRule::kLineweight})
#define QEHV_ID(cls) (QeDbHeaderRule{QeDbHeaderRule::kId, QeDbHeaderRule::k##cls})

// clang-format off
#define QE_DB_HEADER_VARIABLES(X) \
  X(ANGBASE, Double, Units, 0.0, 0.0, QEHV_NONE, 14) \
  X(ANGDIR, Bool, Units, false, false, QEHV_BOOL, 15) \
  X(INSBASE, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 16) \
  X(EXTMIN, Point3d, Own, QeGePoint3d(1e20, 1e20, 1e20), QeGePoint3d(1e20, 1e20, 1e20), QEHV_NONE, 17) \
  X(EXTMAX, Point3d, Own, QeGePoint3d(-1e20, -1e20, -1e20), QeGePoint3d(-1e20, -1e20, -1e20), QEHV_NONE, 18) \
  X(LIMMIN, Point2d, Own, QeGePoint2d(0.0, 0.0), QeGePoint2d(0.0, 0.0), QEHV_NONE, 19) \
  X(LIMMAX, Point2d, Own, QeGePoint2d(420.0, 297.0), QeGePoint2d(12.0, 9.0), QEHV_NONE, 20) \
  X(ORTHOMODE, Bool, Own, false, false, QEHV_BOOL, 21) \
  X(REGENMODE, Bool, Own, true, true, QEHV_BOOL, 22) \
  X(FILLMODE, Bool, Own, true, true, QEHV_BOOL, 23) \
  X(QTEXTMODE, Bool, Own, false, false, QEHV_BOOL, 24) \
  X(MIRRTEXT, Bool, Own, true, true, QEHV_BOOL, 25) \
  X(LTSCALE, Double, Own, 1.0, 1.0, QEHV_GT0, 26) \
  X(ATTMODE, Int16, Own, 1, 1, QEHV_INT(0, 2), 27) \
  X(TEXTSIZE, Double, Own, 2.5, 0.2, QEHV_GT0, 9) \
  X(TRACEWID, Double, Own, 1.0, 0.05, QEHV_GE0, 28) \
  X(TEXTSTYLE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(TextStyle), 8) \
  X(CLAYER, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(Layer), 29) \
  X(CELTYPE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(Linetype), 30) \
  X(CECOLOR, Color, Own, QeCmColor(QeCm::kByLayer), QeCmColor(QeCm::kByLayer), QEHV_NONE, 31) \
  X(CELTSCALE, Double, Own, 1.0, 1.0, QEHV_GT0, 32) \
  X(CHAMFERA, Double, Own, 0.0, 0.0, QEHV_GE0, 33) \
  X(CHAMFERB, Double, Own, 0.0, 0.0, QEHV_GE0, 34) \
  X(CHAMFERC, Double, Own, 0.0, 0.0, QEHV_GE0, 35) \
  X(CHAMFERD, Double, Own, 0.0, 0.0, QEHV_NONE, 36) \
  X(DISPSILH, Bool, Own, false, false, QEHV_BOOL, 37) \
  X(DIMSTYLE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(DimStyle), 38) \
  X(DIMASO, Bool, Own, true, true, QEHV_BOOL, 39) \
  X(DIMSHO, BoolByte, Own, 1, 1, QEHV_NONE, 40) \
  X(LUNITS, Int16, Units, 2, 2, QEHV_INT(1, 5), 41) \
  X(LUPREC, Int16, Units, 4, 4, QEHV_INT(0, 8), 42) \
  X(SKETCHINC, Double, Own, 1.0, 0.1, QEHV_NONE, 43) \
  X(FILLETRAD, Double, Own, 10.0, 0.5, QEHV_GE0, 44) \
  X(AUNITS, Int16, Units, 0, 0, QEHV_INT(0, 4), 45) \
  X(AUPREC, Int16, Units, 0, 0, QEHV_INT(0, 8), 46) \
  X(MENUNAME, String, Own, QeString(u"."), QeString(u"."), QEHV_NONE, 47) \
  X(ELEVATION, Double, Own, 0.0, 0.0, QEHV_NONE, 48) \
  X(PELEVATION, Double, Own, 0.0, 0.0, QEHV_NONE, 49) \
  X(THICKNESS, Double, Own, 0.0, 0.0, QEHV_NONE, 50) \
  X(LIMCHECK, Bool, Own, false, false, QEHV_BOOL, 51) \
  X(SKPOLY, Bool, Own, false, false, QEHV_BOOL, 52) \
  X(TDUCREATE, Time, Own, QeTimeStamp(), QeTimeStamp(), QEHV_NONE, 0) \
  X(TDUUPDATE, Time, Own, QeTimeStamp(), QeTimeStamp(), QEHV_NONE, 0) \
  X(TDINDWG, Time, Own, QeTimeStamp(), QeTimeStamp(), QEHV_NONE, 0) \
  X(TDUSRTIMER, Time, Own, QeTimeStamp(), QeTimeStamp(), QEHV_NONE, 0) \
  X(USRTIMER, Bool, Own, true, true, QEHV_BOOL, 53) \
  X(PDMODE, Int16, Own, 0, 0, QEHV_PDMODE, 54) \
  X(PDSIZE, Double, Own, 0.0, 0.0, QEHV_NONE, 55) \
  X(PLINEWID, Double, Own, 0.0, 0.0, QEHV_NONE, 56) \
  X(SPLFRAME, Bool, Own, false, false, QEHV_BOOL, 57) \
  X(SPLINETYPE, Int16, Own, 6, 6, QEHV_INT(5, 6), 58) \
  X(SPLINESEGS, Int16, Own, 8, 8, QEHV_NONE, 59) \
  X(SURFTAB1, Int16, Own, 6, 6, QEHV_NONE, 60) \
  X(SURFTAB2, Int16, Own, 6, 6, QEHV_NONE, 61) \
  X(SURFTYPE, Int16, Own, 6, 6, QEHV_INT(5, 8), 62) \
  X(SURFU, Int16, Own, 6, 6, QEHV_INT(0, 200), 63) \
  X(SURFV, Int16, Own, 6, 6, QEHV_INT(0, 200), 64) \
  X(USERI1, Int16, Own, 0, 0, QEHV_NONE, 65) \
  X(USERI2, Int16, Own, 0, 0, QEHV_NONE, 66) \
  X(USERI3, Int16, Own, 0, 0, QEHV_NONE, 67) \
  X(USERI4, Int16, Own, 0, 0, QEHV_NONE, 68) \
  X(USERI5, Int16, Own, 0, 0, QEHV_NONE, 69) \
  X(USERR1, Double, Own, 0.0, 0.0, QEHV_NONE, 70) \
  X(USERR2, Double, Own, 0.0, 0.0, QEHV_NONE, 71) \
  X(USERR3, Double, Own, 0.0, 0.0, QEHV_NONE, 72) \
  X(USERR4, Double, Own, 0.0, 0.0, QEHV_NONE, 73) \
  X(USERR5, Double, Own, 0.0, 0.0, QEHV_NONE, 74) \
  X(WORLDVIEW, Bool, Own, true, true, QEHV_BOOL, 75) \
  X(SHADEDGE, Int16, Own, 3, 3, QEHV_INT(0, 3), 76) \
  X(SHADEDIF, Int16, Own, 70, 70, QEHV_INT(0, 100), 77) \
  X(TILEMODE, Bool, Units, true, true, QEHV_BOOL, 0) \
  X(MAXACTVP, Int16, Own, 64, 64, QEHV_INT(2, 64), 78) \
  X(PINSBASE, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 79) \
  X(PLIMCHECK, Bool, Own, false, false, QEHV_BOOL, 80) \
  X(PEXTMIN, Point3d, Own, QeGePoint3d(1e20, 1e20, 1e20), QeGePoint3d(1e20, 1e20, 1e20), QEHV_NONE, 81) \
  X(PEXTMAX, Point3d, Own, QeGePoint3d(-1e20, -1e20, -1e20), QeGePoint3d(-1e20, -1e20, -1e20), QEHV_NONE, 82) \
  X(PLIMMIN, Point2d, Own, QeGePoint2d(0.0, 0.0), QeGePoint2d(0.0, 0.0), QEHV_NONE, 83) \
  X(PLIMMAX, Point2d, Own, QeGePoint2d(420.0, 297.0), QeGePoint2d(12.0, 9.0), QEHV_NONE, 84) \
  X(UCSNAME, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(Ucs), 85) \
  X(PUCSNAME, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(Ucs), 86) \
  X(UNITMODE, Int16, Units, 0, 0, QEHV_INT(0, 1), 87) \
  X(VISRETAIN, Bool, Own, true, true, QEHV_BOOL, 88) \
  X(PLINEGEN, Bool, Own, false, false, QEHV_BOOL, 89) \
  X(PSLTSCALE, Bool, Own, true, true, QEHV_BOOL, 90) \
  X(TREEDEPTH, Int16, Own, 3020, 3020, QEHV_NONE, 91) \
  X(CMLSTYLE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(MlineStyle), 92) \
  X(CMLJUST, Int16, Own, 0, 0, QEHV_INT(0, 2), 93) \
  X(CMLSCALE, Double, Own, 20.0, 1.0, QEHV_NONE, 94) \
  X(PROXYGRAPHICS, Int16, Own, 1, 1, QEHV_INT(0, 1), 95) \
  X(MEASUREMENT, Int32, Units, 1, 0, QEHV_INT(0, 1), 96) \
  X(CELWEIGHT, Int32, Own, -1, -1, QEHV_LWEIGHT, 97) \
  X(ENDCAPS, Int32, Own, 0, 0, QEHV_INT(0, 3), 98) \
  X(JOINSTYLE, Int32, Own, 0, 0, QEHV_INT(0, 3), 99) \
  X(LWDISPLAY, Bool, Own, false, false, QEHV_BOOL, 100) \
  X(INSUNITS, Int32, Own, 4, 1, QEHV_INT(0, 20), 101) \
  X(TSTACKALIGN, Int16, Own, 1, 1, QEHV_INT(0, 2), 102) \
  X(TSTACKSIZE, Int16, Own, 70, 70, QEHV_INT(25, 125), 103) \
  X(HYPERLINKBASE, String, Own, QeString(), QeString(), QEHV_NONE, 104) \
  X(STYLESHEET, String, Own, QeString(), QeString(), QEHV_NONE, 105) \
  X(XEDIT, Bool, Own, true, true, QEHV_BOOL, 106) \
  X(CEPSNTYPE, Int32, Own, 0, 0, QEHV_NONE, 107) \
  X(CEPSNID, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_NONE, 108) \
  X(PSTYLEMODE, Bool, Own, true, true, QEHV_BOOL, 0) \
  X(FINGERPRINTGUID, String, Own, QeString(), QeString(), QEHV_NONE, 109) \
  X(VERSIONGUID, String, Own, QeString(u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}"), QeString(u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}"), QEHV_NONE, 110) \
  X(EXTNAMES, Bool, Own, true, true, QEHV_BOOL, 111) \
  X(PSVPSCALE, Double, Own, 0.0, 0.0, QEHV_GE0, 112) \
  X(OLESTARTUP, Bool, Own, false, false, QEHV_BOOL, 113) \
  X(PELLIPSE, Bool, Own, false, false, QEHV_BOOL, 114) \
  X(ISOLINES, Int16, Own, 4, 4, QEHV_INT(0, 2047), 115) \
  X(TEXTQLTY, Int16, Own, 50, 50, QEHV_INT(0, 100), 116) \
  X(FACETRES, Double, Own, 0.5, 0.5, QEHV_REAL(0.01, 10.0), 117) \
  X(UCSORG, Point3d, Units, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 6) \
  X(UCSXDIR, Vector3d, Units, QeGeVector3d(1.0, 0.0, 0.0), QeGeVector3d(1.0, 0.0, 0.0), QEHV_NONE, 6) \
  X(UCSYDIR, Vector3d, Units, QeGeVector3d(0.0, 1.0, 0.0), QeGeVector3d(0.0, 1.0, 0.0), QEHV_NONE, 6) \
  X(PUCSBASE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(Ucs), 118) \
  X(PUCSORG, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 7) \
  X(PUCSXDIR, Vector3d, Own, QeGeVector3d(1.0, 0.0, 0.0), QeGeVector3d(1.0, 0.0, 0.0), QEHV_NONE, 7) \
  X(PUCSYDIR, Vector3d, Own, QeGeVector3d(0.0, 1.0, 0.0), QeGeVector3d(0.0, 1.0, 0.0), QEHV_NONE, 7) \
  X(PUCSORTHOVIEW, Int16, Own, 0, 0, QEHV_INT(0, 6), 119) \
  X(PUCSORGTOP, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 120) \
  X(PUCSORGBOTTOM, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 121) \
  X(PUCSORGLEFT, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 122) \
  X(PUCSORGRIGHT, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 123) \
  X(PUCSORGFRONT, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 124) \
  X(PUCSORGBACK, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 125) \
  X(UCSBASE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(Ucs), 126) \
  X(UCSORTHOVIEW, Int16, Own, 0, 0, QEHV_INT(0, 6), 127) \
  X(UCSORGTOP, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 128) \
  X(UCSORGBOTTOM, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 129) \
  X(UCSORGLEFT, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 130) \
  X(UCSORGRIGHT, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 131) \
  X(UCSORGFRONT, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 132) \
  X(UCSORGBACK, Point3d, Own, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(0.0, 0.0, 0.0), QEHV_NONE, 133) \
  X(DWGCODEPAGE, Int32, Own, 30, 30, QEHV_NONE, 0) \
  X(CTABLESTYLE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(TableStyle), 134) \
  X(CMLEADERSTYLE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(MleaderStyle), 135) \
  X(CANNOSCALE, AnnoScale, Own, QeRxObjectPtr(), QeRxObjectPtr(), QEHV_NONE, 136) \
  X(ANNOALLVISIBLE, Bool, Own, true, true, QEHV_BOOL, 137) \
  X(ANNOTATIVEDWG, Int8, Own, 0, 0, QEHV_INT(0, 1), 138) \
  X(MSLTSCALE, Bool, Own, true, true, QEHV_BOOL, 139) \
  X(LAYEREVAL, Int16, Own, 1, 1, QEHV_INT(0, 2), 140) \
  X(LAYERNOTIFY, Int16, Own, 15, 15, QEHV_INT(-63, 63), 141) \
  X(LIGHTINGUNITS, Int16, Own, 2, 2, QEHV_INT(0, 2), 142) \
  X(LIGHTSINBLOCKS, Int16, Own, 1, 1, QEHV_INT(0, 1), 143) \
  X(DBCSTATE, Int16, Own, 0, 0, QEHV_INT(0, 1), 144) \
  X(INTERSECTIONCOLOR, Int16, Own, 257, 257, QEHV_INT(0, 257), 145) \
  X(INTERSECTIONDISPLAY, Bool, Own, false, false, QEHV_BOOL, 146) \
  X(HALOGAP, Int16, Own, 0, 0, QEHV_NONE, 147) \
  X(OBSCUREDCOLOR, Int16, Own, 257, 257, QEHV_INT(0, 257), 148) \
  X(OBSCUREDLTYPE, Int16, Own, 0, 0, QEHV_INT(0, 11), 149) \
  X(INDEXCTL, Int16, Own, 0, 0, QEHV_INT(0, 3), 150) \
  X(PROJECTNAME, String, Own, QeString(), QeString(), QEHV_NONE, 151) \
  X(SORTENTS, Int16, Own, 127, 127, QEHV_INT(0, 127), 152) \
  X(DIMASSOC, Int16, Own, 2, 2, QEHV_INT(0, 2), 153) \
  X(HIDETEXT, Bool, Own, true, true, QEHV_BOOL, 154) \
  X(DRAWORDERCTL, Int8, Own, 3, 3, QEHV_INT(0, 3), 155) \
  X(HPINHERIT, Bool, Own, false, false, QEHV_BOOL, 156) \
  X(HPORIGIN, Point2d, Own, QeGePoint2d(0.0, 0.0), QeGePoint2d(0.0, 0.0), QEHV_NONE, 157) \
  X(FIELDEVAL, Int16, Own, 31, 31, QEHV_INT(0, 31), 158) \
  X(MSOLESCALE, Double, Own, 1.0, 1.0, QEHV_GE0, 159) \
  X(UPDATETHUMBNAIL, Int16, Own, 15, 15, QEHV_INT(0, 31), 160) \
  X(SOLIDHIST, Int8, Own, 1, 1, QEHV_INT(0, 1), 161) \
  X(SHOWHIST, Int8, Own, 1, 1, QEHV_INT(0, 2), 162) \
  X(PSOLWIDTH, Double, Own, 5.0, 0.25, QEHV_REAL(2.2250738585072014e-308, 1.7976931348623157e+308), 163) \
  X(LOFTPARAM, Int32, Own, 7, 7, QEHV_INT(0, 15), 164) \
  X(LOFTNORMALS, Int32, Own, 1, 1, QEHV_INT(0, 6), 165) \
  X(LOFTANG1, Double, Own, 1.5707963267948966, 1.5707963267948966, QEHV_REAL(0.0, 6.283185307179586), 166) \
  X(LOFTANG2, Double, Own, 1.5707963267948966, 1.5707963267948966, QEHV_REAL(0.0, 6.283185307179586), 167) \
  X(LOFTMAG1, Double, Own, 0.0, 0.0, QEHV_REAL(0.0, 1e100), 168) \
  X(LOFTMAG2, Double, Own, 0.0, 0.0, QEHV_REAL(0.0, 1e100), 169) \
  X(LATITUDE, Double, Own, 37.795, 37.795, QEHV_REAL(-90.0, 90.0), 170) \
  X(LONGITUDE, Double, Own, -122.394, -122.394, QEHV_REAL(-180.0, 180.0), 171) \
  X(NORTHDIRECTION, Double, Own, 0.0, 0.0, QEHV_NONE, 172) \
  X(TIMEZONE, Int32, Own, -8000, -8000, QEHV_INT(-12000, 13000), 173) \
  X(LIGHTGLYPHDISPLAY, Int8, Own, 1, 1, QEHV_INT(0, 1), 174) \
  X(TILEMODELIGHTSYNCH, Int8, Own, 1, 1, QEHV_INT(0, 1), 175) \
  X(INTERFERECOLOR, Color, Own, QeCmColor(QeCm::kByLayer), QeCmColor(QeCm::kByLayer), QEHV_NONE, 176) \
  X(INTERFEREOBJVS, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(VisualStyle), 177) \
  X(INTERFEREVPVS, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(VisualStyle), 178) \
  X(DRAGVS, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(VisualStyle), 179) \
  X(CSHADOW, Int32, Own, 0, 0, QEHV_INT(0, 3), 180) \
  X(SHADOWPLANELOCATION, Double, Own, 0.0, 0.0, QEHV_NONE, 181) \
  X(CAMERADISPLAY, Bool, Own, false, false, QEHV_BOOL, 182) \
  X(LENSLENGTH, Double, Own, 50.0, 50.0, QEHV_NONE, 183) \
  X(CAMERAHEIGHT, Double, Own, 0.0, 0.0, QEHV_NONE, 184) \
  X(STEPSPERSEC, Double, Own, 2.0, 2.0, QEHV_REAL(1.0, 30.0), 185) \
  X(STEPSIZE, Double, Own, 6.0, 6.0, QEHV_REAL(1e-6, 1e6), 186) \
  X(3DDWFPREC, Double, Own, 2.0, 2.0, QEHV_REAL(1.0, 6.0), 187) \
  X(PSOLHEIGHT, Double, Own, 80.0, 4.0, QEHV_NONE, 188) \
  X(CMATERIAL, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(Material), 189) \
  X(DWFFRAME, Int8, Own, 2, 2, QEHV_INT(0, 2), 190) \
  X(DGNFRAME, Int8, Own, 2, 2, QEHV_INT(0, 2), 191) \
  X(REALWORLDSCALE, Bool, Own, true, true, QEHV_BOOL, 192) \
  X(DXEVAL, Int16, Own, 12, 12, QEHV_INT(0, 511), 193) \
  X(GEOLATLONGFORMAT, Int16, Own, 1, 1, QEHV_INT(0, 1), 194) \
  X(GEOMARKERVISIBILITY, Int16, Own, 1, 1, QEHV_INT(0, 1), 195) \
  X(PREVIEWTYPE, Int16, Own, 0, 0, QEHV_INT(0, 1), 196) \
  X(EXPORTMODELSPACE, Int16, Own, 0, 0, QEHV_INT(0, 2), 197) \
  X(EXPORTPAPERSPACE, Int16, Own, 0, 0, QEHV_INT(0, 1), 198) \
  X(EXPORTPAGESETUP, Int16, Own, 0, 0, QEHV_INT(0, 1), 199) \
  X(FRAME, Int16, Own, 3, 3, QEHV_INT(0, 3), 200) \
  X(PDFFRAME, Int16, Own, 1, 1, QEHV_INT(0, 2), 201) \
  X(XCLIPFRAME, Int16, Own, 2, 2, QEHV_INT(0, 2), 202) \
  X(MESHTYPE, Int16, Own, 1, 1, QEHV_INT(0, 1), 203) \
  X(SKYSTATUS, Int16, Own, 0, 0, QEHV_INT(0, 2), 204) \
  X(REQUIREDVERSIONS, Int64, Own, 0, 0, QEHV_NONE, 0) \
  X(CETRANSPARENCY, Transparency, Own, QeCmTransparency(), QeCmTransparency(), QEHV_NONE, 205) \
  X(CVIEWDETAILSTYLE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(DetailViewStyle), 206) \
  X(CVIEWSECTIONSTYLE, Id, Own, QeDbObjectId(), QeDbObjectId(), QEHV_ID(SectionViewStyle), 207) \
  X(WIPEOUTFRAME, Int16, Own, 1, 1, QEHV_INT(0, 2), 208) \
  X(POINTCLOUDCLIPFRAME, Int16, Own, 2, 2, QEHV_INT(0, 2), 209)
// clang-format on

// The thirteen variables that no setter of their own changes: the dates
// kept by the database, the UCS axes (set as one unit with the UCS), the
// plot-style mode, the code page and the required versions. They have a
// changed notification that nothing sends and no will-change notification.
// QEHV_WHEN_SETTER(NAME, tokens) gives the tokens for every other variable.
#define QEHV_SETTERLESS_TDUCREATE QEHV_PROBE_
#define QEHV_SETTERLESS_TDUUPDATE QEHV_PROBE_
#define QEHV_SETTERLESS_TDINDWG QEHV_PROBE_
#define QEHV_SETTERLESS_TDUSRTIMER QEHV_PROBE_
#define QEHV_SETTERLESS_PSTYLEMODE QEHV_PROBE_
#define QEHV_SETTERLESS_UCSORG QEHV_PROBE_
#define QEHV_SETTERLESS_UCSXDIR QEHV_PROBE_
#define QEHV_SETTERLESS_UCSYDIR QEHV_PROBE_
#define QEHV_SETTERLESS_PUCSORG QEHV_PROBE_
#define QEHV_SETTERLESS_PUCSXDIR QEHV_PROBE_
#define QEHV_SETTERLESS_PUCSYDIR QEHV_PROBE_
#define QEHV_SETTERLESS_DWGCODEPAGE QEHV_PROBE_
#define QEHV_SETTERLESS_REQUIREDVERSIONS QEHV_PROBE_
#define QEHV_PROBE_ ~, 1
#define QEHV_SECOND_(a, b, ...) b
#define QEHV_IS_PROBE_(...) QEHV_SECOND_(__VA_ARGS__, 0, ~)
#define QEHV_CAT_(a, b) QEHV_CAT2_(a, b)
#define QEHV_CAT2_(a, b) a##b
// 1 for the thirteen variables above, else 0.
#define QEHV_IS_SETTERLESS(NAME) QEHV_IS_PROBE_(QEHV_SETTERLESS_##NAME)
#define QEHV_WHEN_SETTER(NAME, ...) QEHV_CAT_(QEHV_WHEN_SETTER_, QEHV_IS_SETTERLESS(NAME))(__VA_ARGS__)
#define QEHV_WHEN_SETTER_0(...) __VA_ARGS__
#define QEHV_WHEN_SETTER_1(...)

// The variables stored as plain fields (STORE Own), holding the imperial
// defaults (as MEASUREMENT 0 of a constructed database says) until a loader
// or setDefaults changes them.
#define QEHV_FIELD_Own(NAME, KIND, VALUE) QeDbHvType_##KIND m_##NAME = VALUE;
#define QEHV_FIELD_Units(NAME, KIND, VALUE)
#define QEHV_FIELD(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) QEHV_FIELD_##STORE(NAME, KIND, IMPERIAL)
struct QeDbHeaderVariableFields {
  QE_DB_HEADER_VARIABLES(QEHV_FIELD)
};
#undef QEHV_FIELD

// Every header variable by its m_NAME field. The unit and UCS variables live
// in the QeDbHeaderUnits base (read through headerUnits() by the formatter)
// and are reached here through references bound to this object's own base.
// MEASUREMENT is stored in 16 bits there; its values are 0 and 1.
struct QeDbHeaderVariables : QeDbHeaderUnits, QeDbHeaderVariableFields {
  QeDbHeaderVariables() = default;
  // The references stay bound to this object's own storage.
  QeDbHeaderVariables(const QeDbHeaderVariables& other) : QeDbHeaderUnits(other), QeDbHeaderVariableFields(other) {
    copyBeside(other);
  }
  QeDbHeaderVariables& operator=(const QeDbHeaderVariables& other) {
    QeDbHeaderUnits::operator=(other);
    QeDbHeaderVariableFields::operator=(other);
    copyBeside(other);
    return *this;
  }

  double& m_ANGBASE = angbase;
  bool& m_ANGDIR = angdir;
  std::int16_t& m_LUNITS = lunits;
  std::int16_t& m_LUPREC = luprec;
  std::int16_t& m_AUNITS = aunits;
  std::int16_t& m_AUPREC = auprec;
  bool& m_TILEMODE = tilemode;
  std::int16_t& m_UNITMODE = unitmode;
  std::int16_t& m_MEASUREMENT = measurement;
  QeGePoint3d& m_UCSORG = ucsorg;
  QeGeVector3d& m_UCSXDIR = ucsxdir;
  QeGeVector3d& m_UCSYDIR = ucsydir;

  // Kept beside the header block, untouched by setDefaults.
  QeString m_USERS[5];
  std::int16_t m_BINDTYPE = 0;
  QeDbObjectId m_curUcsOrthoRefId;
  QeDbObjectId m_curPUcsOrthoRefId;

private:
  void copyBeside(const QeDbHeaderVariables& other) {
    for (int i = 0; i < 5; ++i) m_USERS[i] = other.m_USERS[i];
    m_BINDTYPE = other.m_BINDTYPE;
    m_curUcsOrthoRefId = other.m_curUcsOrthoRefId;
    m_curPUcsOrthoRefId = other.m_curPUcsOrthoRefId;
  }
};

// One entry of the master list, for generic walks (audit, by-name access,
// undo, dumps).
struct QeDbHeaderVariableInfo {
  const char16_t* name;
  QeDbHeaderKind kind;
  QeDbHeaderRule rule;
  std::int16_t undoOpcode;
  int index;  // position in the list
  bool hasSetter;  // false for the thirteen QEHV_SETTERLESS_ variables
};

// The list in storage order, and the number of entries.
const QeDbHeaderVariableInfo* qedbHeaderVariableTable();
int qedbHeaderVariableCount();
// The entry of a name (any letter case), null when there is none.
const QeDbHeaderVariableInfo* qedbFindHeaderVariable(const QeString& name);
// The entry restored by a header-variable undo opcode (14..209), else null.
const QeDbHeaderVariableInfo* qedbHeaderVariableByUndoOpcode(int opcode);

// ---------------------------------------------------------------------------
// For the database core's own files (audit, undo, new database).

class QeDbDatabase;
class QeDbDwgFiler;
class QeDbDictionary;

// Standard objects, each made only when missing (ids of what is there).
QeDbObjectId qedbAddStandardMlineStyle(QeDbDatabase* db, QeDbDictionary* mlineStyles);
QeDbObjectId qedbAddStandardTextStyle(QeDbDatabase* db, bool metric);
QeDbObjectId qedbAddActiveViewport(QeDbDatabase* db, bool metric);
QeDbObjectId qedbAddLinetype(QeDbDatabase* db, const QeString& name, const QeString& description);

// The address of the field of a variable (by list position).
void* qedbHeaderField(QeDbHeaderVariables& header, int index);
// The position of a variable in the list, -1 when unknown.
int qedbHeaderIndexOf(const char* name);
// Sets a variable through its setter; value points at a value of the
// variable's stored type.
void qedbSetHeaderByIndex(QeDbDatabase* db, int index, const void* value);
// Sets dimension variable `index` (its place in QEDIM_VARIABLES) through
// its setter from a value a file reader holds; a number is range-checked
// before it is narrowed to the variable's kind.
void qedbSetDimVarNumber(QeDbDatabase* db, int index, double value);
void qedbSetDimVarText(QeDbDatabase* db, int index, const QeString& value);
void qedbSetDimVarColor(QeDbDatabase* db, int index, const QeCmColor& value);
void qedbSetDimVarId(QeDbDatabase* db, int index, const QeDbObjectId& value);
// Writes the metric or imperial default of a variable to out (its stored type).
void qedbHeaderDefault(int index, bool metric, void* out);
// The operand of a header-variable undo record holding the field's value.
void qedbWriteHeaderUndoOperand(QeDbDwgFiler* filer, const QeDbHeaderVariableInfo& info, const void* field);
// 0 when the id satisfies the id rule, else the message number of the
// failure (eQeInvalid, eQeIsNotInTable, eQeIsShapeFile).
// When the id cannot be opened, openError (if given) receives the message of
// the error the open gave.
int qedbCheckHeaderId(QeDbDatabase* db, QeDbHeaderRule::IdClass idClass, const QeDbObjectId& id,
                      QeString* openError = nullptr);
bool qedbHeaderRuleAllowsNull(QeDbHeaderRule::IdClass idClass);
// 0..4, optionally with the flags 32 and 64.
bool qedbIsValidPointMode(int mode);
// A newly generated braced GUID text.
QeString qedbNewGuidText();

// Annotation scales by name, through the database's scale collection.
QeString qedbAnnotationScaleName(const QeRxObject* scale);
QeRxObjectPtr qedbAnnotationScaleByName(QeDbDatabase* db, const QeString& name);

// ---------------------------------------------------------------------------
// Typed audit items: one short-lived item per checked variable. It keeps a
// copy of the value, the field and the default; a check that fails counts
// the error, reports it (name text, value text, the rule's validation text,
// the default text) and, when the audit information fixes, writes the
// default straight into the field. Nothing leaves a check.

class QeAuditInfo;
class QeDbObject;

class QeDbAuditItemBase {
public:
  // With an object, the name text is the object's audit text and the value
  // text the name alone; otherwise "Database header" and
  // "System Variable "NAME"".
  QeDbAuditItemBase(QeDbDatabase* db, const QeString& name, QeAuditInfo* info, const QeDbObject* object = nullptr);
  const QeString& name() const { return m_name; }
  const QeString& nameText() const { return m_nameText; }
  const QeString& valueText() const { return m_valueText; }
  QeDbDatabase* database() const { return m_db; }

protected:
  // Counts and reports; true when the repair is to be made (fixing).
  bool report(const QeString& validation, const QeString& defaultText);
  QeString message(int code) const;
  QeString message(int code, int a) const;
  QeString message(int code, int a, int b) const;
  QeString message(int code, double a) const;
  QeString message(int code, double a, double b) const;

  QeDbDatabase* m_db;
  QeString m_name;
  QeAuditInfo* m_info;
  QeString m_nameText;
  QeString m_valueText;
};

template <class T>
class QeDbAuditItem : public QeDbAuditItemBase {
public:
  QeDbAuditItem(QeDbDatabase* db, const QeString& name, T* field, const T& defaultValue, QeAuditInfo* info,
                const QeDbObject* object = nullptr)
      : QeDbAuditItemBase(db, name, info, object), m_value(*field), m_field(field), m_default(defaultValue) {}
  const T& value() const { return m_value; }

  // Integers and bools.
  void checkBool();
  void checkRange(T lo, T hi);
  void checkPointMode();
  void checkLineweight();
  // Doubles.
  void checkRangeReal(double lo, double hi);
  void checkPositive();
  void checkAtLeast(double lo, bool reportAsPositive = false);
  // Ids: the rule's class; the repair value is worked out from the database.
  void checkId(QeDbHeaderRule::IdClass idClass);

private:
  void fail(const QeString& validation, const QeString& defaultText, const T& repair);

  T m_value;
  T* m_field;
  T m_default;
};
