// The audit of the header variables and of the structures the header
// depends on.

#include <cfloat>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbDictionaryImpl.h"

// ---------------------------------------------------------------------------
// Items

QeDbAuditItemBase::QeDbAuditItemBase(QeDbDatabase* db, const QeString& name, QeAuditInfo* info,
                                     const QeDbObject* object)
    : m_db(db), m_name(name), m_info(info) {
  // An item tied to an object is reported under that object's own text. Without one it is reported
  // under message 452, the same text auditHeader uses for the errors it prints itself.
  if (object) {
    m_nameText = auditObjectText(object);
    m_valueText = qedbFormatMessage(db, 526, name.c_str());
  } else {
    m_nameText = qedbFormatMessage(db, 452);
    m_valueText = qedbFormatMessage(db, 477, name.c_str());
  }
}

// Counts and prints one error, and answers whether the caller may repair it. True comes back only
// while the audit is fixing, and the error is then already counted as fixed, so a caller that gets
// true must write the repair. With no audit info nothing is counted or printed.
bool QeDbAuditItemBase::report(const QeString& validation, const QeString& defaultText) {
  if (!m_info) return false;
  m_info->addErrorsFound(1);
  m_info->printError(m_nameText, m_valueText, validation, defaultText);
  if (!m_info->isFixing()) return false;
  m_info->addErrorsFixed(1);
  return true;
}

QeString QeDbAuditItemBase::message(int code) const { return qedbFormatMessage(m_db, code); }
QeString QeDbAuditItemBase::message(int code, int a) const { return qedbFormatMessage(m_db, code, a); }
QeString QeDbAuditItemBase::message(int code, int a, int b) const { return qedbFormatMessage(m_db, code, a, b); }
QeString QeDbAuditItemBase::message(int code, double a) const { return qedbFormatMessage(m_db, code, a); }
QeString QeDbAuditItemBase::message(int code, double a, double b) const {
  return qedbFormatMessage(m_db, code, a, b);
}

template <class T>
void QeDbAuditItem<T>::fail(const QeString& validation, const QeString& defaultText, const T& repair) {
  if (report(validation, defaultText)) *m_field = repair;
}

// The explicit instantiations below compile each check for each listed type, so the body sits
// under if constexpr and does nothing for a type it does not suit. Here a 2 in an Int8 field is
// reported and replaced by the default.
template <class T>
void QeDbAuditItem<T>::checkBool() {
  if constexpr (std::is_arithmetic_v<T>) {
    const int value = static_cast<int>(m_value);
    if (value == 0 || value == 1) return;
    fail(message(497), message(m_default ? 512 : 511), m_default);
  }
}

template <class T>
void QeDbAuditItem<T>::checkRange(T lo, T hi) {
  // Both bounds belong to the range: with lo 0 and hi 3, a 3 passes and a 4 is reported and
  // replaced by the default.
  if constexpr (std::is_integral_v<T>) {
    if (m_value >= lo && m_value <= hi) return;
    fail(message(492, static_cast<int>(lo), static_cast<int>(hi)), message(503, static_cast<int>(m_default)),
         m_default);
  }
}

template <class T>
void QeDbAuditItem<T>::checkPointMode() {
  if constexpr (std::is_integral_v<T>) {
    if (qedbIsValidPointMode(static_cast<int>(m_value))) return;
    fail(message(497), message(503, static_cast<int>(m_default)), m_default);
  }
}

template <class T>
void QeDbAuditItem<T>::checkLineweight() {
  if constexpr (std::is_integral_v<T>) {
    if (qedbIsValidLineweight(static_cast<int>(m_value))) return;
    fail(message(497), message(503, static_cast<int>(m_default)), m_default);
  }
}

template <class T>
void QeDbAuditItem<T>::checkRangeReal(double lo, double hi) {
  // The test asks for a value inside the range, so a NaN, which compares false with everything, is
  // reported along with the values outside it.
  if constexpr (std::is_floating_point_v<T>) {
    if (m_value >= lo && m_value <= hi) return;
    fail(message(493, lo, hi), message(502, static_cast<double>(m_default)), m_default);
  }
}

template <class T>
void QeDbAuditItem<T>::checkPositive() {
  if constexpr (std::is_floating_point_v<T>) {
    // Zero fails here, while checkAtLeast(0.0) lets it pass; that is the whole difference between
    // the kPositive and kNonNegative rules.
    if (m_value > 0) return;
    fail(message(488), message(502, static_cast<double>(m_default)), m_default);
  }
}

template <class T>
void QeDbAuditItem<T>::checkAtLeast(double lo, bool reportAsPositive) {
  // The flag changes only the wording: it picks the message checkPositive uses, and the bound
  // tested is still lo.
  if constexpr (std::is_floating_point_v<T>) {
    if (m_value >= lo) return;
    fail(message(reportAsPositive ? 488 : 489), message(502, static_cast<double>(m_default)), m_default);
  }
}

namespace {

// The multiline style "Standard", put back when missing.
QeDbObjectId standardMlineStyle(QeDbDatabase* db) {
  // Opened for write from the start, because a missing "Standard" is added to this same open
  // dictionary. An erased entry counts as missing.
  const QeDbObjectId dictionaryId = db->mlineStyleDictionaryId(true);
  QeDbObjectPtr object = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
  QeDbDictionaryPtr dictionary;
  dictionary = object;
  const QeDbObjectId found = dictionary->getIdAt(QeString(u"Standard"));
  if (!found.isErasedOrNull()) return found;
  return qedbAddStandardMlineStyle(db, dictionary.get());
}

}  // namespace

template <class T>
void QeDbAuditItem<T>::checkId(QeDbHeaderRule::IdClass idClass) {
  if constexpr (std::is_same_v<T, QeDbObjectId>) {
    int code;
    QeString openError;
    // An exception from the check counts as a bad id, so a broken reference is reported and
    // repaired like the others instead of ending the audit.
    try {
      code = qedbCheckHeaderId(m_db, idClass, m_value, &openError);
    } catch (const QeError&) {
      code = eQeInvalid;
    }
    if (code == 0) return;
    QeDbDatabase* db = m_db;
    // The repairs are made here rather than through fail, because making one can add an object to
    // the drawing (see standardMlineStyle) and that must wait until report has answered true. A
    // class without a case of its own, such as kUcs, is cleared to the null id.
    switch (idClass) {
      case QeDbHeaderRule::kLayer:
        if (report(message(497), QeString(u"0"))) *m_field = db->layerZeroId();
        break;
      case QeDbHeaderRule::kLinetype:
        if (report(message(497), QeString(u"ByLayer"))) *m_field = db->byLayerLinetypeId();
        break;
      case QeDbHeaderRule::kTextStyle:
        if (report(openError.isEmpty() ? message(code) : openError, QeString(u"Standard")))
          *m_field = qedbStandardTextStyleId(db);
        break;
      case QeDbHeaderRule::kDimStyle: {
        // Looked up before the report, even when nothing is being fixed, because the name of its
        // record is printed as the replacement.
        const QeDbObjectId standard = qedbStandardDimStyleId(db);
        if (report(message(497), qedbSymbolTableRecordName(standard))) *m_field = standard;
        break;
      }
      case QeDbHeaderRule::kMlineStyle:
        if (report(message(497), QeString(u"Standard"))) *m_field = standardMlineStyle(db);
        break;
      default:
        if (report(message(497), message(513))) *m_field = QeDbObjectId();
        break;
    }
  }
}

// The template bodies live in this source file, so a field type used by other code must be listed
// here or its calls will not link.
template class QeDbAuditItem<bool>;
template class QeDbAuditItem<std::int8_t>;
template class QeDbAuditItem<std::int16_t>;
template class QeDbAuditItem<std::uint16_t>;
template class QeDbAuditItem<std::int32_t>;
template class QeDbAuditItem<double>;
template class QeDbAuditItem<QeDbObjectId>;

// ---------------------------------------------------------------------------
// The header audit

namespace {

template <class T>
void applyRule(QeDbAuditItem<T>& item, const QeDbHeaderRule& rule) {
  switch (rule.kind) {
    case QeDbHeaderRule::kBool: item.checkBool(); break;
    case QeDbHeaderRule::kIntRange:
      // The bounds are cast to T only for integer fields. A kIntRange rule on a double or an id
      // therefore checks nothing.
      if constexpr (std::is_integral_v<T>) item.checkRange(static_cast<T>(rule.lo), static_cast<T>(rule.hi));
      break;
    case QeDbHeaderRule::kRealRange: item.checkRangeReal(rule.lo, rule.hi); break;
    case QeDbHeaderRule::kPositive: item.checkPositive(); break;
    case QeDbHeaderRule::kNonNegative: item.checkAtLeast(0.0); break;
    case QeDbHeaderRule::kPointMode: item.checkPointMode(); break;
    case QeDbHeaderRule::kLineweight: item.checkLineweight(); break;
    case QeDbHeaderRule::kId: item.checkId(rule.idClass); break;
    default: break;
  }
}

// T must be the type the header really stores: the field arrives as an untyped pointer, and the
// cast below decides how many bytes are read and written.
template <class T>
void auditField(QeDbDatabase* db, QeAuditInfo* info, const QeDbHeaderVariableInfo& var, void* field, bool metric) {
  T defaultValue{};
  qedbHeaderDefault(var.index, metric, &defaultValue);
  QeDbAuditItem<T> item(db, QeString(var.name), static_cast<T*>(field), defaultValue, info);
  applyRule(item, var.rule);
}

}  // namespace

void QeDbDatabaseImpl::auditHeader(QeAuditInfo* info) {
  if (!info) return;
  QeDbDatabase* db = static_cast<QeDbDatabase*>(database());
  const bool fixing = info->isFixing();

  repairDefaultObjects(info, true);

  // Taken once before the walk, so a repair of MEASUREMENT inside the loop does not switch the
  // later rows to the other set of defaults.
  const bool metric = m_header.m_MEASUREMENT != 0;
  static const int measurementIndex = qedbHeaderIndexOf("MEASUREMENT");
  const QeDbHeaderVariableInfo* table = qedbHeaderVariableTable();
  for (int i = 0; i < qedbHeaderVariableCount(); ++i) {
    const QeDbHeaderVariableInfo& var = table[i];
    if (var.rule.kind == QeDbHeaderRule::kNone) continue;
    void* field = qedbHeaderField(m_header, i);
    switch (var.kind) {
      case QeDbHeaderKind::Bool: auditField<bool>(db, info, var, field, metric); break;
      case QeDbHeaderKind::Int8: auditField<std::int8_t>(db, info, var, field, metric); break;
      case QeDbHeaderKind::Int16: auditField<std::int16_t>(db, info, var, field, metric); break;
      case QeDbHeaderKind::Int32:
        // MEASUREMENT is the one Int32 row that is audited through a 16-bit pointer; the other
        // Int32 rows use the full 32 bits.
        if (i == measurementIndex)
          auditField<std::int16_t>(db, info, var, field, metric);
        else
          auditField<std::int32_t>(db, info, var, field, metric);
        break;
      case QeDbHeaderKind::Double: auditField<double>(db, info, var, field, metric); break;
      case QeDbHeaderKind::Id: auditField<QeDbObjectId>(db, info, var, field, metric); break;
      default: break;
    }
  }

  // Counts the errors printed directly from here on. QeDbAuditItem already counts its own errors
  // in report, so those must not be added to this total.
  int errors = 0;
  const QeString headerText = qedbFormatMessage(db, 452);

  // Plot style name of the current entity plot style.
  if (m_header.m_CEPSNTYPE == 3) {
    // Stays false unless the style opens and the plot style name dictionary opens, is a dictionary
    // and holds the style's id.
    bool valid = false;
    const QeDbObjectId dictionaryId = db->plotStyleNameDictionaryId(true);
    QeDbObjectPtr style;
    if (m_header.m_CEPSNID.openObject(style, QeDb::kForRead) == 0 && style && !dictionaryId.isNull()) {
      QeDbObjectPtr object;
      if (dictionaryId.openObject(object, QeDb::kForRead) == 0)
        if (auto dictionary = QeDbDictionary::cast(object.get())) valid = dictionary->has(m_header.m_CEPSNID);
    }
    if (!valid) {
      errors = 1;
      info->printError(headerText, qedbFormatMessage(db, 477, u"PlotStyleNameId"), qedbFormatMessage(db, 497),
                       QeString(u"ByLayer"));
      if (fixing) {
        m_header.m_CEPSNTYPE = 0;
        m_header.m_CEPSNID = QeDbObjectId();
      }
    }
  }

  {
    // These two references are audited by hand with the kUcs class, for which checkId has no case,
    // so a bad id becomes null.
    QeDbAuditItem<QeDbObjectId> model(db, QeString(u"CurUcsOrthoRefId"), &m_header.m_curUcsOrthoRefId,
                                      QeDbObjectId(), info);
    model.checkId(QeDbHeaderRule::kUcs);
    QeDbAuditItem<QeDbObjectId> paper(db, QeString(u"CurPUcsOrthoRefId"), &m_header.m_curPUcsOrthoRefId,
                                      QeDbObjectId(), info);
    paper.checkId(QeDbHeaderRule::kUcs);
  }

  // The dimension variables, then DIMLFAC, which may be negative but not 0.
  QeDimensionInfo::audit(info, db, nullptr);
  // Anything within 1e-7 of zero counts as zero: 0.00000005 is reported and becomes 1.0, while
  // -2.0 passes.
  if (m_DIMLFAC >= -1e-7 && m_DIMLFAC <= 1e-7) {
    ++errors;
    info->printError(headerText, qedbFormatMessage(db, 477, u"Dimlfac"), qedbFormatMessage(db, 488),
                     qedbFormatMessage(db, 502, 1.0));
    if (fixing) m_DIMLFAC = 1.0;
  }

  // Layouts: each entry a layout whose block record points back at it.
  const QeDbObjectId rootId = db->namedObjectsDictionaryId();
  QeDbObjectPtr rootObject;
  if (!rootId.isErasedOrNull() && rootId.openObject(rootObject, QeDb::kForRead) == 0) {
    QeDbDictionaryPtr root;
    root = rootObject;  // eQeNotThatKindOfClass when the root is not a dictionary
    const QeDbObjectId layoutsId = root->getIdAt(QeString(u"ACAD_LAYOUT"));
    if (!layoutsId.isNull()) {
      QeDbDictionaryPtr layouts;
      layouts = layoutsId.openObjectOrThrow(QeDb::kForRead);
      const QeString dictText = qedbFormatMessage(db, 455, u"ACAD_LAYOUT");
      // The entries are copied out, and the keys to drop are only gathered in the loop, because
      // the dictionary is open for read until every entry has been judged.
      std::vector<std::pair<QeString, QeDbObjectId>> entries;
      for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(layouts.get(), 1); !it->done(); it->next())
        entries.emplace_back(it->name(), it->objectId());
      std::vector<QeString> toRemove;
      for (const auto& [key, id] : entries) {
        const QeString idText = id.handle().toString();
        QeDbObjectPtr object;
        QeDbLayout* layout = nullptr;
        if (id.openObject(object, QeDb::kForRead) == 0) layout = dynamic_cast<QeDbLayout*>(object.get());
        if (!layout) {
          ++errors;
          info->printError(dictText, qedbFormatMessage(db, 474, idText.c_str()), qedbFormatMessage(db, 497),
                           qedbFormatMessage(db, 516));
          if (fixing) toRemove.push_back(key);
          continue;
        }
        const QeDbObjectId blockId = layout->blockTableRecordId();
        QeDbObjectPtr blockObject;
        QeSmartPtr<QeDbBlockTableRecord> block;
        if (!blockId.isNull() && blockId.openObject(blockObject, QeDb::kForRead) == 0)
          block = QeDbBlockTableRecord::cast(blockObject.get());
        if (!block) {
          ++errors;
          info->printError(dictText, qedbFormatMessage(db, 475, idText.c_str()), qedbFormatMessage(db, 497),
                           qedbFormatMessage(db, 516));
          if (fixing) toRemove.push_back(key);
          continue;
        }
        const QeDbObjectId backId = qedbblock::layoutId(block.get());
        if (backId == id) continue;
        ++errors;
        bool otherIsLayout = false;
        // Decides which side gives way. If layouts A and B both name block X and X points at A, B
        // is dropped. If X points at nothing, a fixing audit points X at A when it reaches A, and
        // then drops B, because X by then belongs to a listed layout.
        if (!backId.isNull() && layouts->has(backId)) {
          QeDbObjectPtr other;
          otherIsLayout = backId.openObject(other, QeDb::kForRead) == 0 && dynamic_cast<QeDbLayout*>(other.get());
        }
        const QeString blockText = blockId.handle().toString();
        info->printError(dictText, qedbFormatMessage(db, 476, idText.c_str(), blockText.c_str()),
                         qedbFormatMessage(db, 497), qedbFormatMessage(db, otherIsLayout ? 516 : 518));
        if (!fixing) continue;
        if (otherIsLayout) {
          toRemove.push_back(key);
        } else {
          // Both pointers hold the block open for read, so both are let go before it is opened for
          // write.
          block.release();
          blockObject.release();
          QeDbObjectPtr writable = blockId.openObjectOrThrow(QeDb::kForWrite);
          qedbblock::setLayoutId(QeDbBlockTableRecord::cast(writable.get()).get(), id);
        }
      }
      if (!toRemove.empty()) {
        layouts.release();
        layouts = layoutsId.openObjectOrThrow(QeDb::kForWrite);
        for (const QeString& key : toRemove) layouts->remove(key);
      }
    }

    // The dictionary variables must be kept in a dictionary.
    const QeDbObjectId variablesId = root->getIdAt(QeString(u"AcDbVariableDictionary"));
    QeDbObjectPtr variables;
    // An entry that is missing or does not open is passed over; only one that opens as something
    // other than a dictionary is reported.
    if (!variablesId.isNull() && variablesId.openObject(variables, QeDb::kForRead) == 0 &&
        !QeDbDictionary::cast(variables.get())) {
      ++errors;
      info->printError(qedbFormatMessage(db, 455, u"AcDbVariableDictionary"),
                       qedbFormatMessage(db, 772, auditObjectText(variables.get()).c_str()),
                       qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
      if (fixing) {
        variables.release();
        root.release();
        QeDbDictionaryPtr writable;
        writable = rootId.openObjectOrThrow(QeDb::kForWrite);
        writable->remove(QeString(u"AcDbVariableDictionary"));
      }
    }
  }

  // Each error counted here has its repair done above when fixing, so the same total serves for
  // found and fixed.
  if (errors != 0) {
    info->addErrorsFound(errors);
    if (fixing) info->addErrorsFixed(errors);
  }
}

void QeDbDatabase::auditHeader(QeAuditInfo* info) { m_pDbImpl->auditHeader(info); }
