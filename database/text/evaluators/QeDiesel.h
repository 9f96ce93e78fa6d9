#pragma once
// DIESEL, the small string-macro language of fields and reactive text:
// literal text in which "$(function,argument,...)" calls are replaced by
// their results. Every value is text; errors are written into the text.

#include <string>
#include <vector>

#include "kernel/QeString.h"

class QeDbDatabase;
class QeResBuf;

// What the evaluator reaches of the drawing and the process.
class QeDieselService {
public:
  virtual ~QeDieselService() = default;
  virtual bool getVariable(const QeString& name, QeString& result) = 0;
  // Any output may be null.
  virtual void getUnitSettings(int* angularUnits, int* angularPrecision, int* linearUnits, int* linearPrecision,
                               int* zeroSuppression, int* unitMode) = 0;
  virtual bool getEnvironment(const QeString& name, QeString& result) = 0;
};

// The service over one database.
class QeDbDieselServiceImpl : public QeDieselService {
public:
  explicit QeDbDieselServiceImpl(QeDbDatabase* db) : m_db(db) {}
  bool getVariable(const QeString& name, QeString& result) override;
  void getUnitSettings(int* angularUnits, int* angularPrecision, int* linearUnits, int* linearPrecision,
                       int* zeroSuppression, int* unitMode) override;
  // The process environment variable of that name.
  bool getEnvironment(const QeString& name, QeString& result) override;

private:
  QeDbDatabase* m_db;
};

// Longest result text.
inline constexpr int kQeDieselResultLimit = 236;

// Evaluates `expression` into `out` (at most 236 characters plus an error
// text). 0 when the input was consumed to its end, -1 when it ended inside
// an open quote, otherwise the number of characters consumed before the
// evaluation stopped at a call (the output then ends with the error text).
int dieselEvaluate(const QeString& expression, QeString& out, QeDbDatabase* db);
int dieselEvaluate(const QeString& expression, QeString& out, QeDieselService& service);

// A system variable's value as text: strings as they are, integers in
// decimal, reals and points in the drawing's units.
QeString qeSysVarValueText(QeDbDatabase* db, QeResBuf* rb);

// The function names, in table order.
std::vector<QeString> qeDieselFunctionNames();
