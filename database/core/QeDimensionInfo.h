#pragma once
// The block of the 78 dimension variables, held by the database (its
// implementation derives from it: QeDbDatabaseImpl is-a QeDimensionInfo) and
// by the dimension style records.
//
// Fields: m_<NAME> for every variable, NAME as in QEDIM_VARIABLES below
// (m_DIMSCALE, m_DIMTXSTY, m_DIMBLK, m_DIMLDRBLK, m_DIMCLRD ...). Types:
//   real double, integer std::int16_t, byte std::uint8_t, flag QeBoolByte,
//   text QeString, colour QeCmColor, id QeDbObjectId, lineweight std::int32_t.
// Readers may write the fields directly (no checks at this level) or go
// through setByGroupCode / setDimVarByCode with a result buffer. DIMFIT and
// DIMUNIT are not stored: dimfit()/setDimfit(), dimunit()/setDimunit().
// From a database: QeDbDatabaseImpl::getImpl(db)->dimInfo(), or the
// QeDbDatabase forwarders (dimInfo(), getDIMSCALE() ...).

#include <cstdint>
#include <type_traits>

#include "database/core/QeBoolByte.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeResBuf;
class QeDbDatabase;
class QeAuditInfo;
class QeDbObject;

// X(NAME, DXF code, kind, imperial default, metric default), in block order.
// Kinds: Real, Int, Byte, Flag, Text, Color, Id, LineWeight. Texts default to
// empty, colours to by block and ids to null (the defaults given are unused).
#define QEDIM_VARIABLES(X)                                  \
  X(DIMADEC, 179, Int, 0, 0)                                \
  X(DIMALT, 170, Flag, false, false)                        \
  X(DIMALTD, 171, Int, 2, 3)                                \
  X(DIMALTF, 143, Real, 25.4, 0.03937007874016)             \
  X(DIMALTRND, 148, Real, 0.0, 0.0)                         \
  X(DIMALTTD, 274, Int, 2, 3)                               \
  X(DIMALTTZ, 286, Byte, 0, 0)                              \
  X(DIMALTU, 273, Int, 2, 2)                                \
  X(DIMALTZ, 285, Byte, 0, 0)                               \
  X(DIMAPOST, 4, Text, 0, 0)                                \
  X(DIMASZ, 41, Real, 0.18, 2.5)                            \
  X(DIMATFIT, 289, Int, 3, 3)                               \
  X(DIMAUNIT, 275, Int, 0, 0)                               \
  X(DIMAZIN, 79, Int, 0, 0)                                 \
  X(DIMBLK, 342, Id, 0, 0)                                  \
  X(DIMBLK1, 343, Id, 0, 0)                                 \
  X(DIMBLK2, 344, Id, 0, 0)                                 \
  X(DIMCEN, 141, Real, 0.09, 2.5)                           \
  X(DIMCLRD, 176, Color, 0, 0)                              \
  X(DIMCLRE, 177, Color, 0, 0)                              \
  X(DIMCLRT, 178, Color, 0, 0)                              \
  X(DIMDEC, 271, Int, 4, 2)                                 \
  X(DIMDLE, 46, Real, 0.0, 0.0)                             \
  X(DIMDLI, 43, Real, 0.38, 3.75)                           \
  X(DIMDSEP, 278, Int, 46, 44)                              \
  X(DIMEXE, 44, Real, 0.18, 1.25)                           \
  X(DIMEXO, 42, Real, 0.0625, 0.625)                        \
  X(DIMFRAC, 276, Int, 0, 0)                                \
  X(DIMGAP, 147, Real, 0.09, 0.625)                         \
  X(DIMJUST, 280, Int, 0, 0)                                \
  X(DIMLDRBLK, 341, Id, 0, 0)                               \
  X(DIMLFAC, 144, Real, 1.0, 1.0)                           \
  X(DIMLIM, 72, Flag, false, false)                         \
  X(DIMLUNIT, 277, Int, 2, 2)                               \
  X(DIMLWD, 371, LineWeight, -2, -2)                        \
  X(DIMLWE, 372, LineWeight, -2, -2)                        \
  X(DIMPOST, 3, Text, 0, 0)                                 \
  X(DIMRND, 45, Real, 0.0, 0.0)                             \
  X(DIMSAH, 173, Flag, false, false)                        \
  X(DIMSCALE, 40, Real, 1.0, 1.0)                           \
  X(DIMSD1, 281, Flag, false, false)                        \
  X(DIMSD2, 282, Flag, false, false)                        \
  X(DIMSE1, 75, Flag, false, false)                         \
  X(DIMSE2, 76, Flag, false, false)                         \
  X(DIMSOXD, 175, Flag, false, false)                       \
  X(DIMTAD, 77, Int, 0, 1)                                  \
  X(DIMTDEC, 272, Int, 4, 2)                                \
  X(DIMTFAC, 146, Real, 1.0, 1.0)                           \
  X(DIMTIH, 73, Flag, true, false)                          \
  X(DIMTIX, 174, Flag, false, false)                        \
  X(DIMTM, 48, Real, 0.0, 0.0)                              \
  X(DIMTMOVE, 279, Int, 0, 0)                               \
  X(DIMTOFL, 172, Flag, false, true)                        \
  X(DIMTOH, 74, Flag, true, false)                          \
  X(DIMTOL, 71, Flag, false, false)                         \
  X(DIMTOLJ, 283, Byte, 1, 0)                               \
  X(DIMTP, 47, Real, 0.0, 0.0)                              \
  X(DIMTSZ, 142, Real, 0.0, 0.0)                            \
  X(DIMTVP, 145, Real, 0.0, 0.0)                            \
  X(DIMTXSTY, 340, Id, 0, 0)                                \
  X(DIMTXT, 140, Real, 0.18, 2.5)                           \
  X(DIMTZIN, 284, Byte, 0, 8)                               \
  X(DIMUPT, 288, Flag, false, false)                        \
  X(DIMZIN, 78, Byte, 0, 8)                                 \
  X(DIMFXL, 49, Real, 1.0, 1.0)                             \
  X(DIMFXLON, 290, Flag, false, false)                      \
  X(DIMJOGANG, 50, Real, 0.7853981633974483, 0.7853981633974483) \
  X(DIMTFILL, 69, Int, 0, 0)                                \
  X(DIMTFILLCLR, 70, Color, 0, 0)                           \
  X(DIMARCSYM, 90, Int, 0, 0)                               \
  X(DIMLTYPE, 345, Id, 0, 0)                                \
  X(DIMLTEX1, 346, Id, 0, 0)                                \
  X(DIMLTEX2, 347, Id, 0, 0)                                \
  X(DIMTXTDIRECTION, 294, Flag, false, false)               \
  X(DIMMZF, 297, Real, 100.0, 100.0)                        \
  X(DIMMZS, 298, Text, 0, 0)                                \
  X(DIMALTMZF, 295, Real, 100.0, 100.0)                     \
  X(DIMALTMZS, 296, Text, 0, 0)

namespace QeDimVar {
enum class Kind : std::uint8_t { Real, Int, Byte, Flag, Text, Color, Id, LineWeight };

// One row of the variable table.
struct Info {
  const char16_t* name;  // "DIMSCALE"
  int groupCode;
  Kind kind;
  double imperialDefault;  // numeric kinds only
  double metricDefault;
};

#define QEDIM_X_INDEX(NAME, CODE, KIND, IMP, MET) k##NAME,
enum Index : int { QEDIM_VARIABLES(QEDIM_X_INDEX) kCount };
#undef QEDIM_X_INDEX

// The 78 rows in block order.
const Info* table();
// The row of a group code (legacy codes 5, 6, 7, 270, 287 have none), or null.
const Info* byGroupCode(int code);
// The row of a name, any case, with or without a leading "$"; or null.
const Info* byName(const QeString& name);
}  // namespace QeDimVar

// Raises QeError_InvalidSysvarValue (naming the variable as `name` gives it,
// else "Dimtxt", with the range where there is one) when a number is
// outside what the variable of `index` accepts.
void qedimCheckNumber(int index, double value, const QeString& name = QeString());
// "DIMTXT" -> "Dimtxt", the spelling of the variable in messages.
QeString qedimDisplayName(int index);

// Kinds the block stores as numbers (numberAt / setNumberAt).
template <class T>
inline constexpr bool kQeDimIsNumber = std::is_arithmetic_v<T> || std::is_same_v<T, QeBoolByte>;

namespace QeDimVarType {
using Real = double;
using Int = std::int16_t;
using Byte = std::uint8_t;
using Flag = QeBoolByte;
using Text = QeString;
using Color = QeCmColor;
using Id = QeDbObjectId;
using LineWeight = std::int32_t;
}  // namespace QeDimVarType

class QeDimensionInfo {
public:
  // Every field takes its imperial default.
  QeDimensionInfo();
  virtual ~QeDimensionInfo() = default;
  QeDimensionInfo(const QeDimensionInfo&) = default;
  QeDimensionInfo& operator=(const QeDimensionInfo&) = default;

  // 0 gives the imperial set, any other value the metric set.
  virtual void setDefaults(int measurement);

  // Field-for-field comparison (colours by value, ids by stub).
  bool isEqualTo(const QeDimensionInfo& other) const;

  // This block as a QeDimensionInfo (for owners that derive from it).
  QeDimensionInfo& dimInfo() { return *this; }
  const QeDimensionInfo& dimInfo() const { return *this; }

  // The variable of a DXF group code as an extended-data item (1070, 1040,
  // 1000 or 1005), or null for any other code.
  QeSmartPtr<QeResBuf> getByGroupCode(int code) const;
  // Stores a result buffer's value into the variable of `code`; null value
  // raises eQeInvalidResBuf, a wrong type too (the block keeps its value);
  // unknown codes are ignored. Codes 5, 6, 7 name the DIMBLK/DIMBLK1/DIMBLK2 arrowhead block.
  void setByGroupCode(int code, const QeResBuf* value, QeDbDatabase* database);

  // The variable as an item of its own group code (the form of the DWG
  // header readers and of the database's undo records), typed by that
  // code's value type. Where that type cannot hold the value losslessly
  // (DIMMZF/DIMMZS/DIMALTMZF/DIMALTMZS under codes of the boolean range, a
  // colour that is not an index colour) the item is the extended-data one
  // (1040/1000) or a colour item (5011); its restype then differs from
  // `code`. Null for codes that name no variable.
  virtual QeSmartPtr<QeResBuf> dimVarByCode(int code) const;
  // Sets the variable of the buffer's own group code.
  virtual void setDimVarByCode(const QeResBuf* value, QeDbDatabase* db);

  // Access by index (QeDimVar::Index) for readers and walks. number() gives
  // reals, integers, bytes, flags and lineweights, and the index of a
  // colour; setNumberAt() stores them (a colour takes the value as an index);
  // both answer false / 0 for texts and ids.
  double numberAt(int index) const;
  bool setNumberAt(int index, double value);
  QeString textAt(int index) const;
  bool setTextAt(int index, const QeString& value);
  QeDbObjectId idAt(int index) const;
  bool setIdAt(int index, const QeDbObjectId& value);
  QeCmColor colorAt(int index) const;
  bool setColorAt(int index, const QeCmColor& value);

  // Checks every variable in block order; reports through the audit
  // information and, when it fixes, stores the repair value. `owner` is the
  // style record (null for the database header).
  void audit(QeAuditInfo* info, QeDbDatabase* database, const QeDbObject* owner = nullptr);

  // Derived legacy variables.
  std::int16_t dimfit() const;
  void setDimfit(std::int16_t value);
  std::int16_t dimunit() const;
  void setDimunit(std::int16_t value);

  // Copying accessors of the texts and colours.
  QeString getDimapost() const { return m_DIMAPOST; }
  QeString getDimpost() const { return m_DIMPOST; }
  QeString getDimmzs() const { return m_DIMMZS; }
  QeString getDimaltmzs() const { return m_DIMALTMZS; }
  QeCmColor getDimclrd() const { return m_DIMCLRD; }
  QeCmColor getDimclre() const { return m_DIMCLRE; }
  QeCmColor getDimclrt() const { return m_DIMCLRT; }
  QeCmColor getDimtfillclr() const { return m_DIMTFILLCLR; }
  void setDimapost(const QeString& v) { m_DIMAPOST = v; }
  void setDimpost(const QeString& v) { m_DIMPOST = v; }
  void setDimmzs(const QeString& v) { m_DIMMZS = v; }
  void setDimaltmzs(const QeString& v) { m_DIMALTMZS = v; }
  void setDimclrd(const QeCmColor& v) { m_DIMCLRD = v; }
  void setDimclre(const QeCmColor& v) { m_DIMCLRE = v; }
  void setDimclrt(const QeCmColor& v) { m_DIMCLRT = v; }
  void setDimtfillclr(const QeCmColor& v) { m_DIMTFILLCLR = v; }

  // The fields, in block order.
#define QEDIM_X_FIELD(NAME, CODE, KIND, IMP, MET) QeDimVarType::KIND m_##NAME{};
  QEDIM_VARIABLES(QEDIM_X_FIELD)
#undef QEDIM_X_FIELD
};

// Checker records of the header and dimension style audits: one variable,
// tested and, in a fixing audit, set back to its default.
class QeSysvarAuditRecord {
protected:
  // Reports one error; true in a fixing audit (counted fixed; the caller
  // then stores the default).
  bool report(const QeString& validation, const QeString& defaultText);
  QeSysvarAuditRecord(QeDbDatabase* database, const QeString& name, QeAuditInfo* info, const QeDbObject* owner);
  QeString m_name;
  QeDbDatabase* m_database;
  QeAuditInfo* m_info;
  QeString m_ownerText;
  QeString m_variableText;
};

class QeSysvarAuditByte : public QeSysvarAuditRecord {
public:
  QeSysvarAuditByte(QeDbDatabase* database, const QeString& name, std::uint8_t* value, const std::uint8_t* defaultValue,
                    QeAuditInfo* info, const QeDbObject* owner = nullptr);
  // Flags are one byte as well.
  QeSysvarAuditByte(QeDbDatabase* database, const QeString& name, bool* value, const bool* defaultValue,
                    QeAuditInfo* info, const QeDbObject* owner = nullptr);
  // True when min <= value <= max; else reported (492/503) and maybe fixed.
  bool checkRange(std::uint8_t min, std::uint8_t max);
  void reportAndFix(const QeString& validation, const QeString& defaultText);

private:
  std::uint8_t m_value;
  std::uint8_t* m_address = nullptr;
  bool* m_flagAddress = nullptr;
  std::uint8_t m_default;
};

class QeSysvarAuditDouble : public QeSysvarAuditRecord {
public:
  QeSysvarAuditDouble(QeDbDatabase* database, const QeString& name, double* value, const double* defaultValue,
                      QeAuditInfo* info, const QeDbObject* owner = nullptr);
  // True when the value is zero or greater; else reported (489/502).
  bool checkNotNegative();
  void reportAndFix(const QeString& validation, const QeString& defaultText);

private:
  double m_value;
  double* m_address;
  double m_default;
};
