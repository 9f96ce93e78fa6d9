// The HEADER section of a DXF file: the pre-scan for the version and the
// handle seed, and the walk that hands every variable to the database, the
// summary information or the loader's header state.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHandseed.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDimensionInfo.h"
#include "database/core/QeDxfGroupCodes.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "fonts/QeTextIterator.h"
#include "kernel/QeError.h"
#include "kernel/QeTimeStamp.h"

// The state of one walk over the section, handed to every entry.
class QeDbDxfHeaderReader {
public:
  // The reader lives on the stack of readDxfHeaderVariables and borrows the loader, database and
  // filer without owning them. Members are built in the order of their declaration, and hdr is
  // reached through db, so db must stay declared before hdr.
  QeDbDxfHeaderReader(QeDbDxfLoader* loader)
      : loader(loader), db(loader->database()), f(loader->filer()), hdr(QeDbDatabase::getImpl(db)->m_header) {}

  QeDbDxfLoader* loader;
  QeDbDatabase* db;
  QeDbCommonDxfFilerImpl* f;
  // A reference into the database's own header: an entry that assigns through it changes the
  // drawing at once, with no setter in between to check the value.
  QeDbHeaderVariables& hdr;
  // Null until an entry first calls info(), which also tells the end of the walk whether there is
  // anything to store.
  QeDbDatabaseSummaryInfoPtr summary;
  // Set by $CUSTOMPROPERTYTAG and used by the $CUSTOMPROPERTY that follows it. It is not cleared
  // after use, so a property without a tag of its own goes under the last tag read.
  QeString customTag;
  // Holds the spelling of the file until its entry is found, then the trimmed upper-case key. The
  // reports quote it, with the leading "$" still on.
  QeString name;
  bool createdSet = false;
  bool updatedSet = false;

  // The summary entries share one object, which reaches storeSummaryInfo when the walk ends. The
  // $HYPERLINKBASE entry writes to it too if it exists by then, so that it agrees with the header
  // variable when it is stored.
  QeDbDatabaseSummaryInfo* info() {
    if (!summary) summary = summaryInfoCopy(db);
    return summary.get();
  }
  QeString str() { return f->rdStringValue(); }
  QeGePoint2d p2() { return f->rdPoint2d(); }
  QeGePoint3d p3() { return f->rdPoint3d(); }
  QeGeVector3d v3() { return f->rdPoint3d().asVector(); }
  QeDbObjectId idOfHandle() {
    // A null handle is a plausible value ("none"): it is the null id.
    const QeDbHandle handle = f->rdHandle();
    if (handle.isNull()) return QeDbObjectId();
    // The header is read before the sections that hold the objects, so the handle may name nothing
    // yet. Asked with true, the database still gives an id, and loadObject later binds the object
    // to the stub of that same handle.
    return db->objectIdOfHandle(handle, true);
  }
  // $TDCREATE and $TDUPDATE carry local time and are converted; $TDUCREATE and $TDUUPDATE are
  // taken as they stand. Both spellings fill the same header field, so where a file has both, the
  // later one in the file stays.
  QeTimeStamp stamp(bool local) {
    QeTimeStamp t;
    t.setFromDouble(f->rdDouble());
    if (local) t.localToUniversal();
    return t;
  }
  // For $TDINDWG and $TDUSRTIMER, which are lengths of time and not moments: a shift between time
  // zones would falsify them.
  QeTimeStamp days() {
    QeTimeStamp t;
    t.setFromDouble(f->rdDouble());
    return t;
  }
  // The audit of a recover gets the value and the validation; the warning
  // otherwise gets its own line (`shown`, and " - Invalid" when `invalid`).
  void report(const QeString& value, const QeString& validation, const QeString& shown, bool invalid) {
    QeString text = qedbFormatMessage(db, 452);
    // The finding counts as found and fixed together, because skipping the value is the whole
    // repair. The return keeps a recover from also sending the host warning.
    if (QeAuditInfo* audit = loader->auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printError(text, value, validation, qedbFormatMessage(db, 646));
      return;
    }
    text += u": ";
    text += shown;
    if (invalid) {
      text += u" - ";
      text += qedbFormatMessage(db, 497);
    }
    // A header value kept at its default costs no object.
    qedbLoadWarning(db->appServices(), text, QeDbWarningLoss::kNothingLost);
  }
  // Every variable goes through its setter, the dimension variables
  // included, so a file's values are checked and heard as any other change.
  const QeDbHeaderVariableInfo* variable(const char16_t* var) { return qedbFindHeaderVariable(QeString(var)); }
  // The index is the distance of the row from the start of the table, so byName must return a row
  // of that same table. Index 0 is a real variable: callers test for >= 0, not for nonzero.
  int dimIndex(const char16_t* var) {
    const QeDimVar::Info* row = QeDimVar::byName(QeString(var));
    return row ? static_cast<int>(row - QeDimVar::table()) : -1;
  }
  // The kind in the variable's row picks the C++ type handed to store, whatever width the file's
  // group had. A kind that takes no whole number, such as a point, leaves the variable untouched.
  void setInt(const char16_t* var, std::int64_t v) {
    const QeDbHeaderVariableInfo* info = variable(var);
    // A name without a header row may still be a dimension variable, which has a table of its own.
    // A name in neither table is passed over without an error.
    if (!info) {
      setDimNumber(var, static_cast<double>(v));
      return;
    }
    switch (info->kind) {
      case QeDbHeaderKind::Bool: store<bool>(info, v != 0); break;
      // Any nonzero value is stored as 1, so a 2 in the file does not end up in the byte.
      case QeDbHeaderKind::BoolByte: store<std::uint8_t>(info, v != 0 ? 1 : 0); break;
      case QeDbHeaderKind::Int8: store<std::int8_t>(info, fitting<std::int8_t>(info, v)); break;
      case QeDbHeaderKind::Int16: store<std::int16_t>(info, fitting<std::int16_t>(info, v)); break;
      case QeDbHeaderKind::Int32: store<std::int32_t>(info, fitting<std::int32_t>(info, v)); break;
      case QeDbHeaderKind::Int64: store<std::int64_t>(info, v); break;
      case QeDbHeaderKind::Double: store<double>(info, static_cast<double>(v)); break;
      default: break;
    }
  }
  // A value its variable cannot hold is refused as its setter refuses it,
  // before any narrowing could turn it into another value.
  template <class T>
  static T fitting(const QeDbHeaderVariableInfo* info, std::int64_t v) {
    // The comparison is made in 64 bits, before the cast. For an 8-bit variable 200 is above 127
    // and is refused; cast first, it would have become -56 and passed as a valid value.
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      throw QeError_InvalidSysvarValue(QeString(info->name), static_cast<int>(std::numeric_limits<T>::min()),
                                       static_cast<int>(std::numeric_limits<T>::max()));
    return static_cast<T>(v);
  }
  // Dimension variables take their numbers as doubles, whole ones too. The 16-bit values the
  // entries read are exact in a double.
  void setDimNumber(const char16_t* var, double v) {
    if (const int index = dimIndex(var); index >= 0) qedbSetDimVarNumber(db, index, v);
  }
  void setReal(const char16_t* var, double v) {
    const QeDbHeaderVariableInfo* info = variable(var);
    if (!info) {
      setDimNumber(var, v);
      return;
    }
    // A real meant for a variable of another kind is dropped here without a report; it is not
    // rounded into a whole number.
    if (info && info->kind == QeDbHeaderKind::Double) store<double>(info, v);
  }
  // The kind of the variable decides the shape stored: (3, 4) goes to a 2D variable as it is and
  // to a 3D one as (3, 4, 0).
  void setP2(const char16_t* var, const QeGePoint2d& v) {
    const QeDbHeaderVariableInfo* info = variable(var);
    if (!info) return;
    if (info->kind == QeDbHeaderKind::Point2d) store<QeGePoint2d>(info, v);
    if (info->kind == QeDbHeaderKind::Point3d) store<QeGePoint3d>(info, QeGePoint3d(v.x, v.y, 0.0));
  }
  // The reverse of setP2: a 2D variable takes x and y and loses z, and a vector takes the three
  // coordinates unchanged, without being normalized. Points have no dimension variables to fall
  // back on.
  void setP3(const char16_t* var, const QeGePoint3d& v) {
    const QeDbHeaderVariableInfo* info = variable(var);
    if (!info) return;
    if (info->kind == QeDbHeaderKind::Point3d) store<QeGePoint3d>(info, v);
    if (info->kind == QeDbHeaderKind::Vector3d) store<QeGeVector3d>(info, v.asVector());
    if (info->kind == QeDbHeaderKind::Point2d) store<QeGePoint2d>(info, v.convert2d());
  }
  void setStr(const char16_t* var, const QeString& v) {
    const QeDbHeaderVariableInfo* info = variable(var);
    if (!info) {
      // This is the way for texts such as $DIMPOST and $DIMAPOST when they have no header row.
      if (const int index = dimIndex(var); index >= 0) qedbSetDimVarText(db, index, v);
      return;
    }
    if (info && info->kind == QeDbHeaderKind::String) store<QeString>(info, v);
  }
  void setColor(const char16_t* var, const QeCmColor& v) {
    const QeDbHeaderVariableInfo* info = variable(var);
    if (info && info->kind == QeDbHeaderKind::Color) store<QeCmColor>(info, v);
  }
  // Only the address of the value is passed on, so T has to be the type that belongs to
  // info->kind. Callers test the kind first; a new caller must do the same, or the setter would
  // read the bytes as another type.
  template <class T>
  void store(const QeDbHeaderVariableInfo* info, const T& value) {
    qedbSetHeaderByIndex(db, info->index, &value);
  }
  // DIMFIT and DIMUNIT of older files set the variables they stand for.
  void legacyDim(std::int16_t value, bool fit) {
    if (fit)
      db->setDIMFIT(value);
    else
      db->setDIMUNIT(value);
  }
  // The value comes in unsigned for the range test and is shown signed again, as the file has it:
  // a stored -5 arrives as 65531 and is reported as -5.
  void badColor(std::uint16_t value, int upper) {
    const QeString named = qedbFormatMessage(db, 477, name.c_str());
    QeString shown = named;
    shown += u" = ";
    shown += qedbFormatMessage(db, 487, static_cast<int>(static_cast<std::int16_t>(value)));
    report(named, qedbFormatMessage(db, 492, 0, upper), shown, true);
  }
  // The cast to unsigned lets one comparison refuse both ends: -1 becomes 65535, which is above
  // 256. Indexes 0 to 256 pass. A refused colour leaves the variable as it was, and with reportBad
  // false, as for $INTERFERECOLOR, nothing is said.
  void color(const char16_t* var, bool reportBad) {
    const std::uint16_t value = static_cast<std::uint16_t>(f->rdInt16());
    if (value > 256) {
      if (reportBad) badColor(value, 256);
      return;
    }
    QeCmColor c;
    c.setColorIndex(static_cast<std::int16_t>(value));
    setColor(var, c);
  }
  // Works as color does, but accepts one index more, 257, and stores through the dimension table.
  // The two limits differ on purpose of the range each report prints, so a change to one must
  // reach both its test and its badColor call.
  void dimColor(const char16_t* var) {
    const std::uint16_t value = static_cast<std::uint16_t>(f->rdInt16());
    if (value > 257) {
      // Reported and skipped: one bad colour does not end the load.
      badColor(value, 257);
      return;
    }
    QeCmColor c;
    c.setColorIndex(static_cast<std::int16_t>(value));
    if (const int index = dimIndex(var); index >= 0) qedbSetDimVarColor(db, index, c);
  }
  // These variables name table records, and the tables are read after the header. The text is
  // therefore kept until loadDxf calls resolveDxfHeaderNames, when the records exist.
  void keep(QeDbDxfHeaderState::Name which) { loader->headerState().names[which] = str(); }
};

namespace {

using Handler = void (*)(QeDbDxfHeaderReader& r);
// The handlers are lambdas without captures, which convert to plain function pointers; that lets
// the whole table be a compile-time constant. What a handler needs has to come through its reader
// argument.
struct Entry {
  const char16_t* name;
  Handler run;
};

// The table name gets a leading "$", while the setters are given the name without it. The
// preprocessor splits arguments at commas that only braces enclose, so a comma in BODY must stand
// inside parentheses, as in the longer entries below.
#define E(N, BODY) {u"$" #N, [](QeDbDxfHeaderReader& r) { BODY; }}
// Setter of the same name.
#define S_D(N) E(N, r.setReal(u"" #N, r.f->rdDouble()))
#define S_A(N) E(N, r.setReal(u"" #N, r.f->rdAngle()))
#define S_I(N) E(N, r.setInt(u"" #N, r.f->rdInt16()))
// The flag is reduced to 0 or 1 before the setter sees it, which matters where the target is a
// number: a 2 in the file arrives as 1.
#define S_B(N) E(N, r.setInt(u"" #N, r.f->rdInt16() != 0))
// Read unsigned, 40000 reaches setInt as 40000 and is judged by the variable's own range; read as
// a signed 16-bit number it would arrive as -25536.
#define S_U(N) E(N, r.setInt(u"" #N, r.f->rdUInt16()))
#define S_8(N) E(N, r.setInt(u"" #N, r.f->rdInt8()))
#define S_8B(N) E(N, r.setInt(u"" #N, r.f->rdInt8() != 0))
#define S_BOOL(N) E(N, r.setInt(u"" #N, r.f->rdBool()))
#define S_P2(N) E(N, r.setP2(u"" #N, r.p2()))
#define S_P3(N) E(N, r.setP3(u"" #N, r.p3()))
#define S_S(N) E(N, r.setStr(u"" #N, r.str()))
// Stored without the setter.
#define D_STORE(N, VALUE) E(N, r.hdr.m_##N = VALUE)
// Kept for after the load.
#define KEEP(N) E(N, r.keep(QeDbDxfHeaderState::k##N))
// Read and dropped.
#define DROP_I(N) E(N, (void)r.f->rdInt16())
#define DROP_P2(N) E(N, (void)r.p2())
#define DROP_P3(N) E(N, (void)r.p3())
// Nothing is read here. $ACADVER and $HANDSEED were already taken by prescanDxfHeader, and
// readDxfHeaderVariables steps over the groups a handler leaves behind.
#define DROP(N) E(N, (void)0)

// The grouping by letter is for the reader alone, since look-ups go through kByName. Names must be
// in upper case, because the key searched for is. A dropped variable still needs its entry:
// without one it would be reported as unknown.
constexpr Entry kEntries[] = {
    // 3
    S_D(3DDWFPREC),
    // A
    E(ACADMAINTVER,
      {
        const std::int32_t m = r.f->rdInt16();
        r.db->setOriginalFileVersion(r.db->originalFileVersion(), m);
        r.db->setLoadedFileVersion(r.db->loadedFileVersion(), m);
        r.loader->setDwgVersion(r.loader->dwgVersion(), m);
        r.f->setDwgVersion(r.f->dwgVersion(), m);
      }),
    DROP(ACADVER), S_A(ANGBASE), S_B(ANGDIR), DROP_I(ATTDIA), S_I(ATTMODE), DROP_I(ATTREQ), S_I(AUNITS),
    S_I(AUPREC), DROP_I(AXISMODE), DROP_P2(AXISUNIT),
    // B
    DROP_I(BLIPMODE),
    // C
    S_D(CAMERAHEIGHT), S_BOOL(CAMERADISPLAY), E(CECOLOR, r.color(u"CECOLOR", true)),
    KEEP(CELTYPE), S_D(CELTSCALE), S_I(CELWEIGHT), E(CEPSNID, r.hdr.m_CEPSNID = r.idOfHandle()),
    S_U(CEPSNTYPE), S_D(CHAMFERA), S_D(CHAMFERB), S_D(CHAMFERC), S_D(CHAMFERD), KEEP(CLAYER),
    S_I(CMLJUST), S_D(CMLSCALE), KEEP(CMLSTYLE), E(CMATERIAL, r.hdr.m_CMATERIAL = r.idOfHandle()),
    DROP_I(COORDS), S_8(CSHADOW), E(CUSTOMPROPERTYTAG, r.customTag = r.str()),
    E(CUSTOMPROPERTY, r.info()->addCustom(r.customTag, r.str())),
    // D
    S_I(DBCSTATE), DROP_I(DELOBJ), S_8(DGNFRAME), S_I(DIMADEC), S_B(DIMALT), S_I(DIMALTD), S_D(DIMALTF),
    S_D(DIMALTRND), S_I(DIMALTTD), S_I(DIMALTTZ), S_I(DIMALTU), S_I(DIMALTZ), S_S(DIMAPOST), S_I(DIMARCSYM),
    S_B(DIMASO), S_8(DIMASSOC), S_D(DIMASZ), S_I(DIMATFIT), S_I(DIMAUNIT), S_I(DIMAZIN), KEEP(DIMBLK),
    KEEP(DIMBLK1), KEEP(DIMBLK2), S_D(DIMCEN), E(DIMCLRD, r.dimColor(u"DIMCLRD")),
    E(DIMCLRE, r.dimColor(u"DIMCLRE")), E(DIMCLRT, r.dimColor(u"DIMCLRT")),
    S_I(DIMDEC), S_D(DIMDLE), S_D(DIMDLI), S_I(DIMDSEP), S_D(DIMEXE), S_D(DIMEXO),
    E(DIMFIT, r.legacyDim(r.f->rdInt16(), true)), S_I(DIMFRAC), S_D(DIMFXL), S_B(DIMFXLON),
    S_D(DIMGAP), S_D(DIMJOGANG), S_I(DIMJUST), KEEP(DIMLDRBLK), S_D(DIMLFAC), S_B(DIMLIM), KEEP(DIMLTEX1),
    KEEP(DIMLTEX2), KEEP(DIMLTYPE), S_I(DIMLUNIT), S_I(DIMLWD), S_I(DIMLWE), S_S(DIMPOST), S_D(DIMRND),
    S_B(DIMSAH), S_D(DIMSCALE), S_B(DIMSD1), S_B(DIMSD2), S_B(DIMSE1), S_B(DIMSE2), S_B(DIMSHO),
    S_B(DIMSOXD), KEEP(DIMSTYLE), S_I(DIMTAD), S_I(DIMTDEC), S_D(DIMTFAC), S_I(DIMTFILL),
    E(DIMTFILLCLR, r.dimColor(u"DIMTFILLCLR")), S_B(DIMTIH), S_B(DIMTIX), S_D(DIMTM),
    S_I(DIMTMOVE), S_B(DIMTOFL), S_B(DIMTOH), S_B(DIMTOL), S_I(DIMTOLJ), S_D(DIMTP), S_D(DIMTSZ),
    S_D(DIMTVP), KEEP(DIMTXSTY), S_D(DIMTXT), S_B(DIMTXTDIRECTION), S_I(DIMTZIN),
    E(DIMUNIT, r.legacyDim(r.f->rdInt16(), false)), S_B(DIMUPT), S_I(DIMZIN), S_B(DISPSILH),
    DROP_I(DRAGMODE), E(DRAGVS, r.hdr.m_DRAGVS = r.idOfHandle()), S_8(DRAWORDERCTL), S_8(DWFFRAME),
    E(DWGCODEPAGE, r.hdr.m_DWGCODEPAGE = codePageIdFromName(r.str())),
    // E
    S_D(ELEVATION), S_8(ENDCAPS), S_P3(EXTMAX), S_P3(EXTMIN), S_BOOL(EXTNAMES),
    // F
    S_D(FILLETRAD), S_B(FILLMODE), S_S(FINGERPRINTGUID), DROP(FLATLAND),
    E(FASTZOOM, r.loader->headerState().fastZoom = r.f->rdInt16()),
    // G
    E(GRIDMODE, r.loader->headerState().gridMode = r.f->rdInt16()),
    E(GRIDUNIT, r.loader->headerState().gridUnit = r.p2()),
    // H
    S_8(HALOGAP), DROP_I(HANDLING), DROP(HANDSEED), S_8B(HIDETEXT), S_8B(HPINHERIT),
    E(HYPERLINKBASE,
      {
        const QeString value = r.str();
        r.setStr(u"HYPERLINKBASE", value);
        if (r.summary) r.summary->setHyperlinkBase(value);
      }),
    // I
    S_8(INDEXCTL), S_P3(INSBASE), S_I(INSUNITS), E(INTERFERECOLOR, r.color(u"INTERFERECOLOR", false)),
    E(INTERFEREOBJVS, r.hdr.m_INTERFEREOBJVS = r.idOfHandle()),
    E(INTERFEREVPVS, r.hdr.m_INTERFEREVPVS = r.idOfHandle()), S_I(INTERSECTIONCOLOR),
    S_8B(INTERSECTIONDISPLAY), S_I(ISOLINES),
    // J
    S_8(JOINSTYLE),
    // K
    E(KEYWORDS, r.info()->setKeywords(r.str())),
    // L
    E(LASTSAVEDBY, r.info()->setLastSavedBy(r.str())), S_D(LATITUDE), S_D(LENSLENGTH), S_8(LIGHTGLYPHDISPLAY),
    S_B(LIMCHECK), E(LIMMAX, r.hdr.m_LIMMAX = r.p2()), E(LIMMIN, r.hdr.m_LIMMIN = r.p2()), S_D(LOFTANG1),
    S_D(LOFTANG2), S_D(LOFTMAG1), S_D(LOFTMAG2), S_8(LOFTNORMALS), S_I(LOFTPARAM), S_D(LONGITUDE),
    S_D(LTSCALE), S_I(LUNITS), S_I(LUPREC), S_BOOL(LWDISPLAY),
    // M
    S_I(MAXACTVP), E(MEASUREMENT, {
      // Only a 1 is passed on. Any other value leaves the database's present setting alone.
      if (r.f->rdInt16() == 1) r.setInt(u"MEASUREMENT", 1);
    }),
    E(MENU, r.setStr(u"MENUNAME", r.str())), S_B(MIRRTEXT),
    // N
    S_D(NORTHDIRECTION),
    // O
    E(OBSCOLOR, r.setInt(u"OBSCUREDCOLOR", r.f->rdInt16())), E(OBSLTYPE, r.setInt(u"OBSCUREDLTYPE", r.f->rdInt8())),
    S_BOOL(OLESTARTUP), S_B(ORTHOMODE), DROP_I(OSMODE),
    // P
    S_I(PDMODE), S_D(PDSIZE), S_D(PELEVATION), S_P3(PEXTMAX), S_P3(PEXTMIN), DROP_I(PICKSTYLE),
    S_P3(PINSBASE), S_B(PLIMCHECK), S_P2(PLIMMAX), S_P2(PLIMMIN), S_B(PLINEGEN), S_D(PLINEWID),
    E(PROJECTNAME, r.hdr.m_PROJECTNAME = r.str()), S_I(PROXYGRAPHICS), S_B(PSLTSCALE),
    S_D(PSOLHEIGHT), S_D(PSOLWIDTH), E(PSTYLEMODE, r.hdr.m_PSTYLEMODE = r.f->rdBool()), S_D(PSVPSCALE),
    KEEP(PUCSBASE), KEEP(PUCSNAME), E(PUCSORG, r.hdr.m_PUCSORG = r.p3()), DROP_P3(PUCSORGBACK),
    DROP_P3(PUCSORGBOTTOM), DROP_P3(PUCSORGFRONT), DROP_P3(PUCSORGLEFT), DROP_P3(PUCSORGRIGHT),
    DROP_P3(PUCSORGTOP), KEEP(PUCSORTHOREF), S_I(PUCSORTHOVIEW), E(PUCSXDIR, r.hdr.m_PUCSXDIR = r.v3()),
    E(PUCSYDIR, r.hdr.m_PUCSYDIR = r.v3()),
    // Q
    S_B(QTEXTMODE),
    // R
    S_BOOL(REALWORLDSCALE), S_B(REGENMODE), E(REQUIREDVERSIONS, r.hdr.m_REQUIREDVERSIONS = r.f->rdInt64()),
    E(REVISIONNUMBER, r.info()->setRevisionNumber(r.str())),
    // S
    DROP_I(SAVEIMAGES), S_I(SHADEDGE), S_I(SHADEDIF), S_D(SHADOWPLANELOCATION),
    E(SHOWHIST, r.hdr.m_SHOWHIST = r.f->rdInt8()), S_D(SKETCHINC), S_B(SKPOLY),
    E(SNAPANG, r.loader->headerState().snapAngle = r.f->rdAngle()),
    E(SNAPBASE, r.loader->headerState().snapBase = r.p2()),
    E(SNAPISOPAIR, r.loader->headerState().snapIsoPair = r.f->rdInt16()),
    E(SNAPMODE, r.loader->headerState().snapMode = r.f->rdInt16()),
    E(SNAPSTYLE, r.loader->headerState().snapStyle = r.f->rdInt16()),
    E(SNAPUNIT, r.loader->headerState().snapUnit = r.p2()),
    E(SOLIDHIST, r.hdr.m_SOLIDHIST = r.f->rdInt8()), E(SORTENTS, r.hdr.m_SORTENTS = r.f->rdInt8()),
    S_B(SPLFRAME), S_I(SPLINESEGS), S_I(SPLINETYPE), S_D(STEPSIZE), S_D(STEPSPERSEC), S_S(STYLESHEET),
    E(SUBJECT, r.info()->setSubject(r.str())), S_I(SURFTAB1), S_I(SURFTAB2), S_I(SURFTYPE), S_I(SURFU),
    S_I(SURFV),
    // T
    E(TDCREATE, r.hdr.m_TDUCREATE = r.stamp(true)), E(TDINDWG, r.hdr.m_TDINDWG = r.days()),
    E(TDUCREATE, r.hdr.m_TDUCREATE = r.stamp(false)), E(TDUPDATE, r.hdr.m_TDUUPDATE = r.stamp(true)),
    E(TDUSRTIMER, r.hdr.m_TDUSRTIMER = r.days()), E(TDUUPDATE, r.hdr.m_TDUUPDATE = r.stamp(false)),
    E(TEXTSIZE, r.hdr.m_TEXTSIZE = r.f->rdDouble()), KEEP(TEXTSTYLE), S_D(THICKNESS),
    E(TILEMODE, r.hdr.m_TILEMODE = r.f->rdInt16() != 0), E(TILEMODELIGHTSYNCH, r.hdr.m_TILEMODELIGHTSYNCH = r.f->rdInt8()),
    S_I(TIMEZONE), E(TITLE, r.info()->setTitle(r.str())), S_D(TRACEWID), S_I(TREEDEPTH),
    // U
    KEEP(UCSBASE), KEEP(UCSNAME), E(UCSORG, r.hdr.m_UCSORG = r.p3()), S_P3(UCSORGBACK), S_P3(UCSORGBOTTOM),
    S_P3(UCSORGFRONT), S_P3(UCSORGLEFT), S_P3(UCSORGRIGHT), S_P3(UCSORGTOP), KEEP(UCSORTHOREF),
    E(UCSORTHOVIEW, r.hdr.m_UCSORTHOVIEW = r.f->rdInt16()), E(UCSXDIR, r.hdr.m_UCSXDIR = r.v3()),
    E(UCSYDIR, r.hdr.m_UCSYDIR = r.v3()), S_I(UNITMODE), S_I(USERI1), S_I(USERI2), S_I(USERI3), S_I(USERI4),
    S_I(USERI5), S_D(USERR1), S_D(USERR2), S_D(USERR3), S_D(USERR4), S_D(USERR5), S_B(USRTIMER),
    // V
    S_S(VERSIONGUID), E(VIEWCTR, r.loader->headerState().viewCenter = r.p2()),
    E(VIEWDIR, r.loader->headerState().viewDirection = r.v3()),
    E(VIEWSIZE, r.loader->headerState().viewHeight = r.f->rdDouble()), S_B(VISRETAIN),
    // W
    S_B(WORLDVIEW),
    // X
    E(XCLIPFRAME,
      {
        // The form of the value depends on the version, which loadDxf sets on the loader before
        // the header is walked. Before kAC1024 it is a flag and becomes 0 or 1; from then on the
        // 8-bit number is kept, so further values survive.
        if (r.loader->dwgVersion() < QeDbVersion::kAC1024)
          r.hdr.m_XCLIPFRAME = r.f->rdBool() ? 1 : 0;
        else
          r.hdr.m_XCLIPFRAME = r.f->rdInt8();
      }),
    S_BOOL(XEDIT),
    // Summary information.
    E(AUTHOR, r.info()->setAuthor(r.str())), E(COMMENTS, r.info()->setComments(r.str())),
};

#undef E

// The table in the order of its names, equal names in the table's order: a
// header names a few hundred variables, each searched for.
struct Named {
  // A view of the string literal in kEntries, which lasts as long as the program, so nothing is
  // copied.
  std::u16string_view name;
  Handler run;
};
constexpr std::size_t kEntryCount = std::size(kEntries);
// Sorted at compile time, so a load pays nothing for it. Positions are sorted instead of entries
// because std::sort does not keep equal elements in order: with the position as tie-break, a name
// at places 5 and 9 comes out with 5 first, and that is the one findEntry returns.
constexpr std::array<Named, kEntryCount> kByName = [] {
  std::array<std::size_t, kEntryCount> order{};
  for (std::size_t i = 0; i < kEntryCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
    const std::u16string_view x(kEntries[a].name), y(kEntries[b].name);
    return x < y || (x == y && a < b);
  });
  std::array<Named, kEntryCount> sorted{};
  for (std::size_t i = 0; i < kEntryCount; ++i) sorted[i] = {kEntries[order[i]].name, kEntries[order[i]].run};
  return sorted;
}();

// A name of the table, or null.
Handler findEntry(const QeString& name) {
  // Expects a key already trimmed, in upper case and with its "$". The length test comes first
  // because the next line reads the second character.
  if (name.length() < 2) return nullptr;
  const char16_t second = name[1];
  // A cheap refusal before the search: the names in the table go on after "$" with 3 or with a
  // letter from A to X. "$YEAR" ends here. An entry starting with Y, Z or another digit would stay
  // unfound until this range is widened.
  if (!(second == u'3' || (second >= u'A' && second <= u'X'))) return nullptr;
  const std::u16string_view key(name.c_str());
  const auto at = std::lower_bound(kByName.begin(), kByName.end(), key,
                                   [](const Named& e, std::u16string_view k) { return e.name < k; });
  // lower_bound gives the first name not less than the key, which for an unknown key is its
  // neighbour or the end, so equality has to be checked.
  return at != kByName.end() && at->name == key ? at->run : nullptr;
}

bool sameNoCase(const QeString& a, const char16_t* b) { return QeEqualNoCase(a.c_str(), b); }

// The validation text of a value a setter refused, from the limits its error
// carries: "Not 0..2" for whole numbers, "Not 0.1..1" for reals, else
// "Invalid".
QeString refusalLimits(QeDbDatabase* db, const QeError& error) {
  // An error with no context, or with one of another type, gives a null pointer here and falls
  // through to the plain text at the end.
  const auto* ranged = dynamic_cast<const QeInvalidSysvarValueErrCtx*>(error.context());
  const QeResBuf* lower = ranged ? ranged->lower() : nullptr;
  const QeResBuf* upper = ranged ? ranged->upper() : nullptr;
  if (lower && upper) {
    // The type of the lower limit decides how both limits are read.
    switch (lower->restype()) {
      case QeResBufCode::kInt16:
      case QeResBufCode::kInt32: return qedbFormatMessage(db, 492, lower->getInt32(), upper->getInt32());
      case QeResBufCode::kDouble: return qedbFormatMessage(db, 493, lower->getDouble(), upper->getDouble());
      default: break;
    }
  }
  return qedbFormatMessage(db, 497);
}
}  // namespace

// ---------------------------------------------------------------------------

void QeDbDxfLoader::prescanDxfHeader(int& version, QeDbHandle& handseed, std::int64_t& position,
                                     std::int64_t& line) {
  // The results are written only when found, so the caller's defaults survive a file without them.
  // With 0 SECTION, 2 HEADER, 9 $ACADVER, 1 AC1015, 0 ENDSEC, the position is set after HEADER,
  // the version becomes 23, and ENDSEC ends the scan.
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  for (;;) {
    if (f->atEOF()) return;
    const int code = f->nextItem();
    if (code == 0) {
      // Any other 0 group stops the scan, the header's own ENDSEC included. A file whose first
      // section is not HEADER therefore leaves position at 0, which loadDxf takes to mean that
      // there is no header.
      if (!sameNoCase(f->rdStringValue(), u"SECTION")) return;
      if (f->nextItem() != 2) return;
      if (!sameNoCase(f->rdStringValue(), u"HEADER")) return;
      // The position lies past the section's name, so readDxfHeaderVariables can start directly at
      // the first variable. The line is kept with it because the caller sets both when it returns
      // there.
      position = f->tell();
      line = f->lineNumber();
    } else if (code == 9) {
      QeString name = f->rdStringValue();
      name.trimRight();
      f->nextItem();
      if (sameNoCase(name, u"$ACADVER"))
        version = dwgVersionFromText(f->rdStringValue());
      else if (sameNoCase(name, u"$HANDSEED"))
        handseed = f->rdHandle();
      else if (sameNoCase(name, u"$FINGERPRINTGUID"))
        m_fileFingerprint = f->rdStringValue();
    }
  }
}

// loadDxf calls this when the stored seed leaves no room for new handles. It reads from the
// present position to the end of the file and leaves the filer there, so the caller must seek
// back. If a group cannot be read, the largest handle met up to then counts.
QeDbHandle QeDbDxfLoader::seedPastFileHandles(QeDbHandle seed) {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  std::uint64_t largest = 0;
  try {
    while (!f->atEOF()) {
      const int code = f->nextItem();
      // Counted along, the unusable seed would itself be the largest handle, and the new seed
      // would be sought past it.
      if (code == 9 && sameNoCase(f->rdStringValue().trimRight(), u"$HANDSEED")) {
        // The seed itself is no object's handle.
        if (!f->atEOF()) f->nextItem();
        continue;
      }
      // References count as well as the objects' own handles, so a handle that is only pointed at
      // is not given out to a new object.
      const DxfValueType type = groupCodeValueType(code);
      if (type == DxfValueType::Handle || isIdValueType(type)) largest = std::max(largest, f->rdHandle().value());
    }
  } catch (const QeError&) {
    // Unreadable groups are for the load itself to report.
  }
  QeString warning;
  const QeDbHandle next = qedbSeedPastLargestHandle(seed, largest, warning);
  reportWarning(warning, QeDbWarningLoss::kNothingLost);
  return next;
}

// Asked by loadDxf when there is no header and the version is still the assumed kAC1009: one 100
// group raises it to kAC1015. The scan stops at the first hit, or reads the whole file without
// one, and the caller seeks back afterwards.
bool QeDbDxfLoader::hasSubclassMarker() {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  try {
    while (!f->atEOF())
      if (f->nextItem() == 100) return true;
  } catch (const QeError&) {
    // Unreadable groups are for the load itself to report.
  }
  return false;
}

// Needs the filer at the position prescanDxfHeader found and the version already set. Each turn
// reads a name, runs its handler on the value group and clears away what is left. Errors over one
// value are reported and the walk goes on; a broken group order ends it.
void QeDbDxfLoader::readDxfHeaderVariables() {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  QeDbDxfHeaderReader r(this);
  // The handlers assign these only when the file names the variable, so one left out has to start
  // from 0.
  m_header.viewHeight = 0.0;
  m_header.snapAngle = 0.0;
  m_header.snapMode = m_header.snapStyle = m_header.snapIsoPair = m_header.gridMode = m_header.fastZoom = 0;
  QeDbDatabase* db = database();
  for (;;) {
    if (f->atSubclassDataEnd()) break;
    // A turn ends with the next 9, 0, 100 or 1001 group pushed back. If that group does not close
    // the section, it must be the name of the next variable.
    if (f->nextItem() != 9) throw QeError(eQeInvalidGroupCode);
    r.name = f->rdStringValue();
    // Moves on to the first value group, which the handler then reads without calling nextItem
    // itself.
    f->nextItem();
    try {
      QeString key = r.name;
      key.trimRight();
      key.toUpperInPlace();
      const Handler run = findEntry(key);
      if (!run) throw QeError_UnknownSysvar(r.name);
      // Done after the look-up, so an unknown variable is reported as the file spells it and a
      // known one under its table name.
      r.name = key;
      run(r);
    } catch (const QeError_UnknownSysvar&) {
      const QeString unknown = qedbFormatMessage(db, 644, r.name.c_str());
      r.report(unknown, qedbFormatMessage(db, 497), unknown, false);
      // Skip the remaining groups of the variable.
      for (;;) {
        // The next name or the end of the section is pushed back for the next turn. The continue
        // below then passes over the general clean-up, which has nothing left to do.
        const int code = f->nextItem();
        if (code == 0 || code == 9) {
          f->pushBackItem();
          break;
        }
      }
      continue;
    } catch (const QeError& error) {
      // One unreadable value keeps its default; the rest of the header is read.
      if (qedxfio::endsTheRead(error)) throw;
      // The comparison adds 1 to the pointer when the name starts with "$", else 0: "$LTSCALE" is
      // reported as "LTSCALE".
      QeString value = qedbFormatMessage(db, 477, r.name.c_str() + (r.name.length() > 0 && r.name[0] == u'$'));
      r.report(value, refusalLimits(db, error), value, true);
    }
    // Groups the variable's read left behind belong to it.
    while (!f->atEOF()) {
      // This also runs after a refused value and after handlers that read nothing, so the next
      // turn starts on a clean edge in those cases too.
      const int code = f->nextItem();
      if (code == 0 || code == 9 || code == 100 || code == 1001) {
        f->pushBackItem();
        break;
      }
    }
  }
  // Stored once, after the last variable. An error that ends the walk early skips this step, and a
  // header without summary variables has nothing to store.
  if (r.summary) storeSummaryInfo(r.summary.get());
}

// Counts the rows of the table, the variables that are read and dropped included.
int QeDbDxfLoader::headerEntryCount() { return static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0])); }

// Prepares the name as the walk does, so both agree on what is known: "$ltscale " with its
// trailing blank is found, "LTSCALE" without the "$" is not. Dropped variables count as known.
bool QeDbDxfLoader::isKnownHeaderVariable(const QeString& name) {
  QeString key = name;
  key.trimRight();
  key.toUpperInPlace();
  return findEntry(key) != nullptr;
}
