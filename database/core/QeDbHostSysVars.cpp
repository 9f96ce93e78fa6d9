// The application variables the host services keep, by name: one entry
// per variable in the system variable dictionary, for any host.

#include <string_view>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarConverters.h"
#include "database/core/QeSysVarInfo.h"

namespace {

// How a variable is stored by name and what a set accepts. Booleans are
// given as 0 or 1 (5003) unless kept as their byte (290); 32-bit values as
// their low 16 bits unless wide (5010).
struct HostRule {
  // The form sets both the type code a get returns and the way a set reads its value. A byte under
  // kPlain comes out as a 16-bit 0 or 1, under kByte290 as a bool of group 290 and under kInt8 as
  // group 280. kWide and kLineweight matter only for 32-bit variables; a lineweight is still
  // handed out in 16 bits.
  enum Form : std::uint8_t { kPlain, kByte290, kInt8, kWide, kLineweight };
  std::u16string_view name;
  Form form = kPlain;
  // While this is false, lo and hi are ignored. The limits are inclusive, and doubles so that one
  // table serves integers as well as LWDISPSCALE with 0.1 to 1.0.
  bool ranged = false;
  double lo = 0;
  double hi = 0;
};

// Only variables that differ from a plain, unranged one need a row. Names are compared exactly,
// case included, with the spelling in QEDB_HOST_APP_VARIABLES; a row whose name doesn't match has
// no effect, and its variable is then treated as plain and unchecked.
constexpr HostRule kRules[] = {
    {u"COORDS", HostRule::kPlain, true, 0, 2},
    {u"DRAGMODE", HostRule::kPlain, true, 0, 2},
    {u"OSMODE", HostRule::kPlain, true, 0, 32767},
    {u"PICKBOX", HostRule::kPlain, true, 0, 50},
    {u"PICKADD", HostRule::kPlain, true, 0, 2},
    {u"PICKSTYLE", HostRule::kPlain, true, 0, 3},
    {u"LWDISPSCALE", HostRule::kPlain, true, 0.1, 1.0},
    {u"LWDEFAULT", HostRule::kLineweight},
    {u"PLINETYPE", HostRule::kPlain, true, 0, 2},
    {u"SAVEROUNDTRIP", HostRule::kByte290},
    {u"PROXYSHOW", HostRule::kPlain, true, 0, 2},
    {u"GRIPHOVER", HostRule::kPlain, true, 1, 255},
    {u"GRIPOBJLIMIT", HostRule::kPlain, true, 0, 32767},
    {u"GRIPTIPS", HostRule::kPlain, true, 0, 1},
    {u"HPASSOC", HostRule::kPlain, true, 0, 1},
    {u"LOGFILEMODE", HostRule::kPlain, true, 0, 1},
    {u"MAXHATCHDENSITY", HostRule::kWide},
    {u"FIELDDISPLAY", HostRule::kPlain, true, 0, 1},
    {u"AcisSaveAsMode", HostRule::kPlain, true, 0, 1},
    {u"AcisProxyMode", HostRule::kInt8, true, 0, 1},
    {u"UCSVIEW", HostRule::kPlain, true, 0, 1},
    {u"GRIPBLOCK", HostRule::kPlain, true, 0, 1},
    {u"GRIPCOLOR", HostRule::kPlain, true, 1, 255},
    {u"GRIPDYNCOLOR", HostRule::kPlain, true, 1, 255},
    {u"GRIPHOT", HostRule::kPlain, true, 1, 255},
    {u"GRIPS", HostRule::kPlain, true, 0, 1},
    {u"GRIPSIZE", HostRule::kPlain, true, 1, 255},
    {u"SAVEFIDELITY", HostRule::kPlain, true, 0, 1},
    {u"THUMBSIZE", HostRule::kPlain, true, 0, 8},
    {u"PUBLISHHATCH", HostRule::kPlain, true, 0, 1},
    {u"OPENPARTIAL", HostRule::kPlain, true, 0, 1},
    {u"XFADECTL", HostRule::kPlain, true, 0, 90},
    {u"POINTCLOUDAUTOUPDATE", HostRule::kPlain, true, 0, 1},
    {u"POINTCLOUDBOUNDARY", HostRule::kPlain, true, 0, 1},
    {u"POINTCLOUDDENSITY", HostRule::kPlain, true, 1, 100},
    {u"POINTCLOUDLOCK", HostRule::kPlain, true, 0, 1},
    {u"POINTCLOUDPOINTMAX", HostRule::kWide},
    {u"POINTCLOUDRTDENSITY", HostRule::kPlain, true, 1, 100},
    {u"DxfTextAdjustAlignment", HostRule::kByte290},
    {u"RecomputeDimBlocksRequired", HostRule::kByte290},
};

constexpr HostRule ruleOf(std::u16string_view name) {
  for (const HostRule& rule : kRules)
    if (rule.name == name) return rule;
  // ATTREQ, FONTALT and others without a row end here: plain form, no range.
  return HostRule{name};
}

// Gives a modifiable host even for a const database, because the values belong to the host and not
// to the drawing. The database must not be null; the callers test that first.
QeDbHostAppServices& hostOf(const QeDbDatabase* db) {
  QeDbHostAppServices* host = db->appServices();
  if (!host) throw QeError(eQeNoDatabase);
  return *host;
}

// The overloads are picked by the type the host's accessor returns, so the type column of the
// variable list decides which one runs.
QeResBufPtr stored(const HostRule& rule, std::uint8_t v) {
  if (rule.form == HostRule::kByte290) return QeResBuf::newBool(290, v != 0);
  if (rule.form == HostRule::kInt8) {
    QeResBufPtr rb = QeResBuf::newWithRestype(280);
    rb->setInt8(static_cast<std::int8_t>(v));
    return rb;
  }
  return QeResBuf::newInt16(QeResBufCode::kInt16, v ? 1 : 0);
}
QeResBufPtr stored(const HostRule&, std::int16_t v) { return QeResBuf::newInt16(QeResBufCode::kInt16, v); }
QeResBufPtr stored(const HostRule& rule, std::int32_t v) {
  // MAXHATCHDENSITY shows why the wide form exists: its default 1000000 cut to 16 bits would come
  // back as 16960.
  if (rule.form == HostRule::kWide) return QeResBuf::newInt32(QeResBufCode::kInt32, v);
  return QeResBuf::newInt16(QeResBufCode::kInt16, static_cast<std::int16_t>(v));
}
QeResBufPtr stored(const HostRule&, double v) { return QeResBuf::newDouble(QeResBufCode::kDouble, v); }
QeResBufPtr stored(const HostRule&, const QeString& v) { return QeResBuf::newString(QeResBufCode::kString, v); }

// The value a set stores, read and checked before anything is announced.
template <class T>
T readChecked(const HostRule& rule, const QeString& name, const QeResBuf* rb) {
  // A missing value is an error here, unlike a missing database, which the setters ignore.
  if (!rb) throw QeError_InvalidResBuf();
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    if (rule.form == HostRule::kInt8) {
      const std::int8_t v = rb->getInt8();
      // The comparison is on the signed byte, so 2 and -1 are both refused. The test is fixed to 0
      // and 1 and doesn't look at the row's limits.
      if (v != 0 && v != 1) throw QeError_InvalidSysvarValue(name, 0, 1);
      return static_cast<std::uint8_t>(v);
    }
    return rb->getBool() ? 1 : 0;
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    const std::int16_t v = rb->getInt16();
    // The casts lose nothing as long as the limits of 16-bit rows fit in 16 bits; the largest now
    // is 32767.
    if (rule.ranged) qedbCheckInt16Range(name, v, static_cast<std::int16_t>(rule.lo), static_cast<std::int16_t>(rule.hi));
    return v;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    // Wide values return before the range test, so limits added to a wide row would not be
    // applied.
    if (rule.form == HostRule::kWide) return rb->getInt32();
    // Read as 16 bits and widened, matching what the getter hands out for the same variable.
    const std::int32_t v = rb->getInt16();
    if (rule.form == HostRule::kLineweight) return qedbCheckLineweight(name, v);
    // For PROXYSHOW with 0 to 2, a 3 throws and the error carries both limits.
    if (rule.ranged && (v < rule.lo || v > rule.hi))
      throw QeError_InvalidSysvarValue(name, static_cast<int>(rule.lo), static_cast<int>(rule.hi));
    return v;
  } else if constexpr (std::is_same_v<T, double>) {
    const double v = rb->getDouble();
    if (rule.ranged) qedbCheckDoubleRange(name, v, rule.lo, rule.hi);
    return v;
  } else {
    return rb->getString();
  }
}

// Events carry the name in capitals, so AcisSaveAsMode is announced as ACISSAVEASMODE, while range
// errors keep the spelling of the list.
QeString eventName(std::u16string_view name) {
  QeString text(name);
  text.toUpperInPlace();
  return text;
}

// The host keeps a value per host services object: no write check, no
// undo, no database reactor; only the editor events around the store.
#define QEDB_HOST_SYSVAR_FNS(type, NAME, def)                                           \
  QeResBufPtr get##NAME(const QeDbDatabase* db) {                                     \
    if (!db) return QeResBufPtr();                                                     \
    return stored(ruleOf(u"" #NAME), hostOf(db).get##NAME());                          \
  }                                                                                    \
  void set##NAME(QeDbDatabase* db, const QeResBuf* value) {                           \
    if (!db) return;                                                                   \
    const type v = readChecked<type>(ruleOf(u"" #NAME), QeString(u"" #NAME), value);   \
    const QeString name = eventName(u"" #NAME);                                        \
    QeDbHostAppServices& host = hostOf(db);                                             \
    qedbFireSysVarEvent(db, name, false);                                              \
    host.set##NAME(v);                                                                 \
    qedbFireSysVarEvent(db, name, true);                                               \
  }
// Makes a getter and a setter for each listed variable, such as getOSMODE and setOSMODE. With a
// null database the getter returns an empty pointer. The setter resolves value, name and host
// before the first event, so a refused value or a database without a host throws with nothing
// announced and nothing stored. The event flag is false before the store and true after it.
QEDB_HOST_APP_VARIABLES(QEDB_HOST_SYSVAR_FNS)
#undef QEDB_HOST_SYSVAR_FNS

QeResBufPtr getMtMode(const QeDbDatabase* db) {
  if (!db) return QeResBufPtr();
  return QeResBuf::newInt16(QeResBufCode::kInt16, hostOf(db).multiThreadMode());
}
// Written by hand because the mode isn't in the variable list and the host offers it through
// multiThreadMode and setMultiThreadMode. It keeps the generated setters' order of steps, but
// takes any 16-bit value without a range check.
void setMtMode(QeDbDatabase* db, const QeResBuf* value) {
  if (!db) return;
  if (!value) throw QeError_InvalidResBuf();
  const std::int16_t v = value->getInt16();
  QeDbHostAppServices& host = hostOf(db);
  const QeString name(u"MTMODE");
  qedbFireSysVarEvent(db, name, false);
  host.setMultiThreadMode(v);
  qedbFireSysVarEvent(db, name, true);
}

// Must stay in step with stored(): the two forms with a byte-sized result get the matching
// converter, and the rest have none.
QeSysVarInfo::ConvertFn conversionOf(const HostRule& rule) {
  if (rule.form == HostRule::kByte290) return &qedbConvertBool;
  if (rule.form == HostRule::kInt8) return &qedbConvertInt8;
  return nullptr;
}

// Built from the same list as the functions above, so a variable added to the list gets its row
// without a change here. It needs a row in kRules only for a special form or a range.
const QeSysVarRow kRows[] = {
#define QEDB_HOST_SYSVAR_ROW(type, NAME, def) {u"" #NAME, &get##NAME, &set##NAME, conversionOf(ruleOf(u"" #NAME))},
    QEDB_HOST_APP_VARIABLES(QEDB_HOST_SYSVAR_ROW)
#undef QEDB_HOST_SYSVAR_ROW
    {u"MtMode", &getMtMode, &setMtMode, nullptr},
};

}  // namespace

void qedbRegisterHostAppSysVars() {
  // Static because the entries must outlive this call once they are registered. The array takes
  // its size from kRows, so each row has its own entry.
  static QeStaticRxObject<QeSysVarInfo> entries[std::size(kRows)];
  qedbRegisterSysVarRows(kRows, entries, std::size(kRows));
}
