#pragma once
// The meeting point of fields and their evaluators: evaluator loaders
// register with the engine (the root-dictionary entry "FieldEngine"), and a
// field asks it for the evaluator of its id or of its code. The result
// carries what an evaluator reports back.

#include <vector>

#include "database/text/fields/QeFieldValue.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbField;

class QeFdFieldResult : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFdFieldResult)
public:
  // Null resets the value to type none; otherwise the value is copied.
  virtual void setFieldValue(const QeValue* value) = 0;
  virtual void setEvaluationStatus(int status, int errorCode = 0, const QeString& message = QeString()) = 0;
};

// A result on the stack: its counting does nothing.
class QeFdFieldResultImpl : public QeFdFieldResult {
public:
  QeFieldValue value;
  int status = 1;
  int errorCode = 0;
  QeString errorMessage;

  void addRef() override {}
  void release() override {}
  void setFieldValue(const QeValue* v) override;
  void setEvaluationStatus(int s, int code, const QeString& message) override;
};

// Evaluation statuses.
namespace QeFieldStatus {
inline constexpr int kNotYetEvaluated = 1;
inline constexpr int kSuccess = 2;
inline constexpr int kEvaluatorNotFound = 4;
inline constexpr int kSyntaxError = 8;
inline constexpr int kInvalidCode = 16;
inline constexpr int kInvalidContext = 32;
inline constexpr int kOtherError = 64;
}  // namespace QeFieldStatus

class QeFdFieldEvaluator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFdFieldEvaluator)
public:
  // The id under which this evaluator handles the field; empty when not.
  virtual QeString idForField(const QeDbField* field) const = 0;
  virtual QeString ownId() const = 0;
  virtual int prepareField(QeDbField* field) = 0;
  virtual int compileField(QeDbField* field, QeDbDatabase* db, QeFdFieldResult* result) = 0;
  virtual int evaluateField(QeDbField* field, int contextFlags, QeDbDatabase* db, QeFdFieldResult* result) = 0;
  virtual int formatField(QeDbField* field, QeString& out) = 0;
};

class QeFdFieldEvaluatorLoader : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFdFieldEvaluatorLoader)
public:
  virtual QeFdFieldEvaluator* evaluatorById(const QeString& id) = 0;
  // Writes the id the evaluator answered for the field.
  virtual QeFdFieldEvaluator* evaluatorForField(const QeDbField* field, QeString& id) = 0;
};

class QeFdFieldReactor : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFdFieldReactor)
};

class QeFdFieldEngine : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFdFieldEngine)
public:
  void registerLoader(QeFdFieldEvaluatorLoader* loader);
  void unregisterLoader(QeFdFieldEvaluatorLoader* loader);
  int loaderCount() const;
  QeFdFieldEvaluatorLoader* loader(int index) const;
  QeFdFieldEvaluator* findEvaluator(const QeString& id) const;
  QeFdFieldEvaluator* findEvaluatorForField(const QeDbField* field, QeString& id) const;
  void addReactor(QeFdFieldReactor* reactor);
  void removeReactor(QeFdFieldReactor* reactor);

private:
  // In registration order; not counted (loaders and reactors belong to
  // their modules).
  std::vector<QeFdFieldEvaluatorLoader*> m_loaders;
  std::vector<QeFdFieldReactor*> m_reactors;
};

// The engine of the root dictionary; null when absent; raises eQeNotThatKindOfClass when the
// entry is of another class.
QeFdFieldEngine* getFieldEngine();
// The engine, with the evaluator module loaded when no loader is registered.
QeFdFieldEngine* qeFieldEngineWithEvaluators();

// The name of the evaluator module, loaded when a field first needs an
// evaluator and the engine has none.
inline constexpr const char16_t* kQeFieldEvaluatorModuleName = u"ExFieldEvaluator";

// Compiles the field (with its children first) and evaluates it through its
// evaluator; the value, its text and the status are the result's. Never
// called by a load: only when asked for. Returns the evaluation status.
int qeFieldEvaluate(QeDbField* field, int contextFlags = 0);

// The classes of values, fields and the engine, registered with the
// drawing-database module.
void qeFieldsInitClasses();
void qeFieldsUninitClasses();
