#pragma once
// The program's field evaluator module, "ExFieldEvaluator": at start it
// registers the evaluator classes and one loader with the field engine. The
// loader finds the text ("_text"), variable ("AcVar", "AcVar.16.2") and
// DIESEL ("AcDiesel") evaluators by id or by a field's code.

#include <map>

#include "database/text/fields/QeFieldEngine.h"
#include "kernel/QeRxModule.h"

class QeEvaluatorBase : public QeFdFieldEvaluator {
  QE_RX_DECLARE_MEMBERS(QeEvaluatorBase)
public:
  QeString ownId() const override { return m_id; }
  int prepareField(QeDbField*) override { return 0; }
  // Success without looking at the field.
  int compileField(QeDbField* field, QeDbDatabase* db, QeFdFieldResult* result) override;

protected:
  explicit QeEvaluatorBase(const char16_t* id) : m_id(id) {}
  QeString m_id;
};

class QeTextEvaluator : public QeEvaluatorBase {
  QE_RX_DECLARE_MEMBERS(QeTextEvaluator)
public:
  QeTextEvaluator() : QeEvaluatorBase(u"_text") {}
  QeString idForField(const QeDbField* field) const override;
  int evaluateField(QeDbField* field, int contextFlags, QeDbDatabase* db, QeFdFieldResult* result) override;
  int formatField(QeDbField* field, QeString& out) override;
};

class QeVarEvaluator : public QeEvaluatorBase {
  QE_RX_DECLARE_MEMBERS(QeVarEvaluator)
public:
  QeVarEvaluator() : QeEvaluatorBase(u"AcVar") {}
  QeString idForField(const QeDbField* field) const override;
  int compileField(QeDbField* field, QeDbDatabase* db, QeFdFieldResult* result) override;
  int evaluateField(QeDbField* field, int contextFlags, QeDbDatabase* db, QeFdFieldResult* result) override;
  int formatField(QeDbField* field, QeString& out) override;
};

class QeDieselEvaluator : public QeEvaluatorBase {
  QE_RX_DECLARE_MEMBERS(QeDieselEvaluator)
public:
  QeDieselEvaluator() : QeEvaluatorBase(u"AcDiesel") {}
  QeString idForField(const QeDbField* field) const override;
  int compileField(QeDbField* field, QeDbDatabase* db, QeFdFieldResult* result) override;
  int evaluateField(QeDbField* field, int contextFlags, QeDbDatabase* db, QeFdFieldResult* result) override;
  int formatField(QeDbField* field, QeString& out) override;
};

class QeExEvaluatorLoader : public QeFdFieldEvaluatorLoader {
  QE_RX_DECLARE_MEMBERS(QeExEvaluatorLoader)
public:
  QeExEvaluatorLoader();
  QeFdFieldEvaluator* evaluatorById(const QeString& id) override;
  QeFdFieldEvaluator* evaluatorForField(const QeDbField* field, QeString& id) override;

private:
  std::map<QeString, QeSmartPtr<QeFdFieldEvaluator>, QeLessNoCase> m_evaluators;
};

class ExFieldEvaluatorModule : public QeRxModule {
public:
  void startModule() override;
  void stopModule() override;

private:
  QeSmartPtr<QeExEvaluatorLoader> m_loader;
};

// The entry function of the static module map.
QeRxModule* ExFieldEvaluatorModuleEntry(const QeString& requestedName);

// Login name of the user for the "Login" variable; the host may set it.
void qeFieldSetLoginName(const QeString& name);
// How the "Login" variable asks for the user's name: false with the system's
// error code when it cannot be had. Null restores the system's account lookup.
using QeFieldLoginLookup = bool (*)(QeString& name, int& error);
void qeFieldSetLoginLookup(QeFieldLoginLookup lookup);
