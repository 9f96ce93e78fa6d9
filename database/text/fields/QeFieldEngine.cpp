// The field engine, the field result, evaluation on request, and the
// registration of the field classes.

#include "database/text/fields/QeFieldEngine.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbObjectModel.h"
#include "database/text/fields/QeDbDatabaseCollection.h"
#include "database/text/fields/QeDbField.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"

namespace {
QeRxObjectPtr makeEngine() { return QeRxObjectPtr(new QeRxObjectImpl<QeFdFieldEngine>(), kQeAdoptRef); }
}  // namespace

QEDB_DEFINE_MEMBERS(QeFdFieldResult, QeRxObject, u"QeFdFieldResult", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeFdFieldEvaluator, QeRxObject, u"QeFdFieldEvaluator", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeFdFieldEvaluatorLoader, QeRxObject, u"QeFdFieldEvaluatorLoader", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeFdFieldReactor, QeRxObject, u"QeFdFieldReactor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeFdFieldEngine, QeRxObject, u"QeFdFieldEngine", makeEngine)

namespace {
// Set when qeFieldsInitClasses registered the collection class itself; the uninit then removes it,
// and leaves alone one that was registered elsewhere.
bool g_ownsCollectionClass = false;
}  // namespace

void qeFieldsInitClasses() {
  qeFieldValueInitClasses();
  QeFdFieldEvaluator::rxInit();
  QeFdFieldEvaluatorLoader::rxInit();
  QeFdFieldReactor::rxInit();
  QeFdFieldEngine::rxInit();
  QeFdFieldResult::rxInit();
  // The module registers the collection first when it starts.
  g_ownsCollectionClass = !QeDbDatabaseCollection::desc();
  if (g_ownsCollectionClass) QeDbDatabaseCollection::rxInit();
  QeDbField::rxInit();
}

void qeFieldsUninitClasses() {
  // The evaluator module's classes derive from these: it stops first.
  try {
    GetDynamicLinker()->releaseModuleByName(QeString(kQeFieldEvaluatorModuleName));
  } catch (const QeError&) {
  }
  // Classes go in the reverse order of their registration, so that one registered later is gone
  // before those it may build on.
  QeDbField::rxUninit();
  if (g_ownsCollectionClass) QeDbDatabaseCollection::rxUninit();
  g_ownsCollectionClass = false;
  QeFdFieldResult::rxUninit();
  QeFdFieldEngine::rxUninit();
  QeFdFieldReactor::rxUninit();
  QeFdFieldEvaluatorLoader::rxUninit();
  QeFdFieldEvaluator::rxUninit();
  qeFieldValueUninitClasses();
}

// ---------------------------------------------------------------------------

void QeFdFieldResultImpl::setFieldValue(const QeValue* v) {
  if (v) value = QeFieldValue(*v);
  else value.reset();
}

void QeFdFieldResultImpl::setEvaluationStatus(int s, int code, const QeString& message) {
  // Each report replaces all three parts. Through the base class the code and message default to 0
  // and empty, so a plain success also clears an earlier error.
  status = s;
  errorCode = code;
  errorMessage = message;
}

// ---------------------------------------------------------------------------

void QeFdFieldEngine::registerLoader(QeFdFieldEvaluatorLoader* loader) {
  // Null is ignored and a loader registered twice is kept once, so a single unregisterLoader
  // removes it. The pointers are plain ones: a loader must be unregistered before it is destroyed.
  if (loader && std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end()) m_loaders.push_back(loader);
}

void QeFdFieldEngine::unregisterLoader(QeFdFieldEvaluatorLoader* loader) {
  auto it = std::find(m_loaders.begin(), m_loaders.end(), loader);
  if (it != m_loaders.end()) m_loaders.erase(it);
}

int QeFdFieldEngine::loaderCount() const { return static_cast<int>(m_loaders.size()); }

QeFdFieldEvaluatorLoader* QeFdFieldEngine::loader(int index) const {
  if (index < 0 || index >= loaderCount()) return nullptr;
  return m_loaders[static_cast<std::size_t>(index)];
}

QeFdFieldEvaluator* QeFdFieldEngine::findEvaluator(const QeString& id) const {
  // Loaders are asked in registration order and the first evaluator found wins; a later loader
  // serves an id only when the earlier ones return null.
  for (QeFdFieldEvaluatorLoader* l : m_loaders)
    if (QeFdFieldEvaluator* e = l->evaluatorById(id)) return e;
  return nullptr;
}

QeFdFieldEvaluator* QeFdFieldEngine::findEvaluatorForField(const QeDbField* field, QeString& id) const {
  for (QeFdFieldEvaluatorLoader* l : m_loaders)
    if (QeFdFieldEvaluator* e = l->evaluatorForField(field, id)) return e;
  return nullptr;
}

void QeFdFieldEngine::addReactor(QeFdFieldReactor* reactor) {
  if (reactor && std::find(m_reactors.begin(), m_reactors.end(), reactor) == m_reactors.end())
    m_reactors.push_back(reactor);
}

void QeFdFieldEngine::removeReactor(QeFdFieldReactor* reactor) {
  auto it = std::find(m_reactors.begin(), m_reactors.end(), reactor);
  if (it != m_reactors.end()) m_reactors.erase(it);
}

QeFdFieldEngine* getFieldEngine() {
  QeRxDictionary* root = GetRootDictionary();
  if (!root) return nullptr;
  QeRxObjectPtr entry = root->objectByKey(QeString(u"FieldEngine"));
  if (entry.isNull()) return nullptr;
  auto* engine = dynamic_cast<QeFdFieldEngine*>(entry.get());
  // An absent dictionary or entry gives a plain null, but an entry of another class is an error.
  // The returned pointer carries no reference of its own.
  if (!engine) throw QeError(eQeNotThatKindOfClass);
  return engine;
}

QeFdFieldEngine* qeFieldEngineWithEvaluators() {
  QeFdFieldEngine* engine = getFieldEngine();
  // Evaluators come with their module, loaded when a field first needs one.
  thread_local bool loading = false;
  // While the module starts, `loading` keeps a nested call on this thread from loading it again. A
  // failed load leaves the loader count at 0, so the next call tries once more.
  if (engine && engine->loaderCount() == 0 && !loading) {
    loading = true;
    try {
      GetDynamicLinker()->obtainModule(QeString(kQeFieldEvaluatorModuleName), true);
    } catch (const QeError&) {
      // no evaluator module: fields keep the values they were given
    }
    loading = false;
  }
  return engine;
}

// ---------------------------------------------------------------------------
// Evaluation on request

int qeFieldEvaluate(QeDbField* field, int contextFlags) {
  if (!field) return QeFieldStatus::kOtherError;
  QeDbFieldImpl* f = field->fieldImpl();
  // Children first: a text field's text is made of theirs.
  for (int i = 0; i < field->childCount(); ++i) {
    // Children are opened for writing because the recursion stores results in them. Their statuses
    // are not looked at: a failed child does not stop the parent.
    QeDbObjectPtr child = field->getChild(i, QeDb::kForWrite);
    if (auto* childField = dynamic_cast<QeDbField*>(child.get())) qeFieldEvaluate(childField, contextFlags);
  }
  field->checkOpenForWrite();
  QeFdFieldEngine* engine = qeFieldEngineWithEvaluators();
  QeFdFieldEvaluator* evaluator = engine ? engine->findEvaluator(f->evaluatorId) : nullptr;
  // The stored id may name no known evaluator; compiling can settle the id, hence the second
  // search.
  if (!evaluator && engine) {
    f->compile(field);
    evaluator = engine->findEvaluator(f->evaluatorId);
  }
  if (!evaluator) {
    field->setEvaluationResult(nullptr, QeString(), QeFieldStatus::kEvaluatorNotFound, 0, QeString());
    return QeFieldStatus::kEvaluatorNotFound;
  }
  // This may follow the compile done above for a missing evaluator, so compile must bear two runs
  // in a row.
  f->compile(field);
  // A field that does not compile keeps the evaluator's status and message
  // (a malformed hyperlink field among them).
  if (f->state != QeFieldState::kCompiled) return f->evaluationStatus;
  // The result starts as kNotYetEvaluated (1): an evaluator that reports no status ends in the
  // failure branch below, and its value is not stored. The number evaluateField returns is not
  // used; only this result counts.
  QeFdFieldResultImpl result;
  try {
    evaluator->evaluateField(field, contextFlags, field->database(), &result);
  } catch (const QeError& error) {
    // What the evaluator could not reach fails this field, not the caller.
    result.setEvaluationStatus(QeFieldStatus::kOtherError, error.resultCode(), error.description());
  }
  if (result.status != QeFieldStatus::kSuccess) {
    field->setEvaluationResult(nullptr, QeString(), result.status, result.errorCode, result.errorMessage);
    return result.status;
  }
  // The text as the evaluator formats the new value.
  field->setEvaluationResult(&result.value, QeString(), result.status, 0, QeString());
  // The value is set before its text because formatField works on the field. When that fails,
  // buildFieldCode makes the text, which it does only while valueString is empty; the empty text
  // passed above matters for that.
  QeString text;
  if (evaluator->formatField(field, text) == 0) f->valueString = text;
  else f->valueString = field->getFieldCode(FieldCodeFlags::kFcValueText);
  return result.status;
}
