#pragma once
// Checks that system-variable setters run before they store a value, the
// errors that tell the user what was wrong, and the conversions between
// stored values and the result buffers through which variables are read
// and set by name.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// "Unknown System Variable %ls" (message 644).
class QeErrorContextUnknownSysvar : public QeErrorContext {
public:
  explicit QeErrorContextUnknownSysvar(const QeString& name) : m_name(name) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return eQeInvalidInput; }
  const QeString& name() const { return m_name; }

private:
  QeString m_name;
};

class QeError_UnknownSysvar : public QeError {
public:
  explicit QeError_UnknownSysvar(const QeString& name);
  QeString sysvarName() const;
};

// A refused value with optional bounds (result buffers): "Requires %d or %d
// only.", "Requires an integer between %d and %d.", "Requires a real
// between %g and %g." or the text of "Invalid input".
class QeInvalidSysvarValueErrCtx : public QeErrorContext {
public:
  QeInvalidSysvarValueErrCtx(const QeString& name, QeResBuf* lower, QeResBuf* upper)
      : m_name(name), m_lower(lower), m_upper(upper) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return eQeInvalidInput; }
  const QeString& name() const { return m_name; }
  // The limits the value had to keep to, null when none was given.
  const QeResBuf* lower() const { return m_lower.get(); }
  const QeResBuf* upper() const { return m_upper.get(); }

private:
  QeString m_name;
  QeResBufPtr m_lower;
  QeResBufPtr m_upper;
};

// A refused value without bounds: "Cannot set %s to that value." (828).
class QeInvalidSysvarValueDefErrCtx : public QeErrorContext {
public:
  explicit QeInvalidSysvarValueDefErrCtx(const QeString& name) : m_name(name) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return eQeInvalidInput; }
  const QeString& name() const { return m_name; }

private:
  QeString m_name;
};

class QeError_InvalidSysvarValue : public QeError {
public:
  explicit QeError_InvalidSysvarValue(const QeString& name);
  QeError_InvalidSysvarValue(const QeString& name, int lower, int upper);
  QeError_InvalidSysvarValue(const QeString& name, double lower, double upper);
};

// Validators: each answers the value or raises QeError_InvalidSysvarValue
// naming the variable.
double qedbCheckDoubleRange(const QeString& name, double value, double min, double max);
std::int16_t qedbCheckInt16Range(const QeString& name, std::int16_t value, std::int16_t min, std::int16_t max);
// The set callback of DIMADEC by name: -1 to 8, where -1 takes the current
// DIMDEC; anything else is refused naming "dimadec" with that range.
void qedbSysVarSetDIMADECChecked(QeDbDatabase* db, const QeResBuf* value);
std::uint16_t qedbCheckUInt16Range(const QeString& name, std::uint16_t value, std::uint16_t min,
                                   std::uint16_t max);
// -3, -2, -1, 0, 5, 9, ..., 211.
int qedbCheckLineweight(const QeString& name, int value);
bool qedbIsValidLineweight(int value);
// The table (a symbol table) must hold the id; a null id passes when allowed.
// The database comes from `db`, else from the id; neither is the name-only error.
QeDbObjectId qedbCheckTableRecordId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value,
                                    const QeDbObjectId& tableId, bool allowNull);
// As above, and an erased record is refused too: nothing new may name it.
QeDbObjectId qedbCheckSymbolTableRecordId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value,
                                          const QeDbObjectId& tableId, bool allowNull);
// A live record of the database's layer (dimension style) table; the null
// id is refused. The table's own open error goes out as it is.
QeDbObjectId qedbCheckLayerId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value);
QeDbObjectId qedbCheckDimStyleId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value);
QeDbObjectId qedbCheckDictionaryEntryId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value,
                                        const QeDbObjectId& dictionaryId);

// Conversions: direction 1 turns the result buffer's value into the stored
// form (in the same buffer); any other direction the stored form into the
// value shown to the user.
enum QeSysVarDirection : int { kQeSysVarToStored = 1, kQeSysVarToUser = 0 };

void qedbConvertBool(int direction, QeResBuf* rb);
void qedbConvertInt8(int direction, QeResBuf* rb);
void qedbConvertCodePage(int direction, QeResBuf* rb);
void qedbConvertColor(int direction, QeResBuf* rb);
// Record names of a symbol table; with dotIsNull the text "." gives the null
// id. Unknown or erased names raise eQeInvalidInput.
void qedbConvertRecord(int direction, QeResBuf* rb, QeDbDatabase* db, const QeDbObjectId& tableId,
                       bool dotIsNull);
// Block names: as records of the block table, "." is the null id; a name
// starting with one "_" (not "__") loses it when shown.
void qedbConvertBlockName(int direction, QeResBuf* rb, QeDbDatabase* db);
// Entries of a dictionary: the empty name, or a missing name equal to the
// default name, gives the null id; other missing names raise eQeInvalidInput.
void qedbConvertDictionaryEntry(int direction, QeResBuf* rb, QeDbDatabase* db, const QeDbObjectId& dictionaryId,
                                const QeString& defaultName);

// Multiline styles: the name looked up in "ACAD_MLINESTYLE" (made on
// demand); a missing name gives the null id.
void qedbConvertMlineStyle(int direction, QeResBuf* rb, QeDbDatabase* db);

// Colour from a result buffer: code 5011 gives its colour, an int16 buffer a
// colour index (0..257, else eQeInvalidInput); anything else eQeInvalidResBuf.
QeCmColor qedbColorFromResBuf(const QeResBuf* rb);

// Transparency as text: "ByLayer", "ByBlock" or the percentage; and back
// from a text result buffer ("BYLAYER", "BYBLOCK", or 0..90 percent).
QeString qedbTransparencyText(const QeCmTransparency& transparency);
QeCmTransparency qedbTransparencyFromResBuf(const QeResBuf* rb);
