// The field evaluator module: the loader, the text, variable and DIESEL
// evaluators, and the module's start and stop.

#include "database/text/evaluators/QeFieldEvaluators.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeSysVarInfo.h"
#include "database/text/evaluators/QeDiesel.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldLayoutAccess.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeTimeStamp.h"

namespace {

// Factory handed to the class macros below, so that newInstance on a class descriptor can build a
// T without knowing its type. The adopting pointer becomes the owner of the new object.
template <class T>
QeRxObjectPtr make() {
  return QeRxObjectPtr(new QeRxObjectImpl<T>(), kQeAdoptRef);
}

// Keys of the data compileField leaves on the field for evaluateField. Both steps must use the
// same key, or evaluation finds nothing and ends with an error status.
const QeString kVariableKey(u"Variable");
const QeString kDieselKey(u"DieselExpression");

// Guards loginOverride and loginLookup together; hold it whenever either reference is read or
// written. The function-local statics are built on first use, so a call made during static
// initialization elsewhere still finds them ready.
std::mutex& loginLock() {
  static std::mutex lock;
  return lock;
}
// A name set by the host that takes precedence over any lookup. Empty means no override.
QeString& loginOverride() {
  static QeString name;
  return name;
}

// The user's display name where the account has one, else the login name.
bool systemLogin(QeString& name, int& error) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  // The strings in entry point into buffer, so they must be copied into name before this function
  // returns.
  const int rc = getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found);
  // getpwuid_r returns 0 with a null result when the user has no entry. ENOENT stands in then, so
  // that the caller gets a nonzero error for a failure.
  if (rc != 0 || !found || !found->pw_name) {
    error = rc != 0 ? rc : ENOENT;
    return false;
  }
  name = QeString::fromUtf8(found->pw_name);
  if (found->pw_gecos) {
    const std::string gecos(found->pw_gecos);
    // The part up to the first comma is the display name: "Display Name,Room 4" gives "Display
    // Name". Without a comma find returns npos and substr takes the whole text. An empty part
    // leaves the login name in place.
    const std::string display = gecos.substr(0, gecos.find(','));
    if (!display.empty()) name = QeString::fromUtf8(display);
  }
  return true;
}

// Replacement for systemLogin, null when none was set. Shares loginLock with the override.
QeFieldLoginLookup& loginLookup() {
  static QeFieldLoginLookup lookup = nullptr;
  return lookup;
}

// Null-tolerant access to the field code: no field gives an empty text, in which no marker is
// found.
QeString codeOf(const QeDbField* field, int flags) { return field ? field->getFieldCode(flags) : QeString(); }

// Marks a result as evaluated without error; the value itself is set separately.
void succeed(QeFdFieldResult* result) { result->setEvaluationStatus(QeFieldStatus::kSuccess, 0, QeString()); }

// Local clock fields as seconds since 1970: the inverse of the local time
// that formatting shows, so a date reads back as the clock said.
std::int64_t secondsOfLocal(const QeTimeStamp& local) {
  short month, day, year, hour, minute, second, ms;
  local.getDate(month, day, year);
  local.getTime(hour, minute, second, ms);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 5 March 2024 becomes year 124, month 2,
  // day 5. Milliseconds are dropped.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value makes mktime work out whether daylight saving applied at that moment. A fixed
  // 0 would shift summer times by the daylight saving offset.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// Finds the user's name in the order override, installed lookup, system account. On false, error
// holds the code from whichever lookup ran.
bool loginName(QeString& name, int& error) {
  QeFieldLoginLookup lookup = nullptr;
  {
    std::lock_guard<std::mutex> guard(loginLock());
    if (!loginOverride().isEmpty()) {
      name = loginOverride();
      return true;
    }
    lookup = loginLookup();
  }
  // Runs after the lock is released, on a copy of the pointer. The mutex is not recursive, so a
  // lookup that called one of the two setters while it was held would deadlock.
  return (lookup ? lookup : systemLogin)(name, error);
}

// Birth time where the file system keeps one, else the change time.
bool fileTimes(const QeString& path, std::int64_t& created, std::int64_t& modified, std::int64_t& size) {
  struct stat st {};
  // An empty path fails here, before the file system is asked, and the outputs stay as the caller
  // set them.
  if (path.isEmpty() || ::stat(path.toUtf8().c_str(), &st) != 0) return false;
  modified = st.st_mtime;
  // The earlier of the two times, so that without a birth time the creation date is not later than
  // the modification date. With change time 500 and modification time 300, created is 300.
  created = st.st_ctime < st.st_mtime ? st.st_ctime : st.st_mtime;
  size = st.st_size;
#ifdef STATX_BTIME
  struct statx sx {};
  // statx can succeed on a file system that records no birth time, so the returned mask must be
  // checked too. Without that check a field that was not filled in would replace the time chosen
  // above.
  if (::statx(AT_FDCWD, path.toUtf8().c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    created = sx.stx_btime.tv_sec;
#endif
  return true;
}

// A system variable's value as text, or false.
bool systemVariable(QeDbDatabase* db, const QeString& name, QeString& text) {
  // A QeError thrown by the lookup, the getter or the conversion is turned into false, so the
  // field reports an unsupported variable and the exception does not leave the evaluation.
  try {
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
    if (!info || !info->getFn) return false;
    QeResBufPtr value = info->getFn(db);
    if (!value) return false;
    if (info->convertFn) info->convertFn(db, value.get(), 0);
    text = qeSysVarValueText(db, value.get());
    return true;
  } catch (const QeError&) {
    return false;
  }
}

// The four parts of the hyperlink text, declared in the order in which they are written there,
// with flags already converted to a number.
struct HyperlinkForm {
  QeString link, view, display;
  std::int32_t flags = 0;
};

// Leading blanks, a sign and decimal digits; what follows is ignored.
std::int32_t decimalPrefix(const QeString& text) {
  int i = 0;
  while (i < text.length() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.length() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // The value stops growing at 2147483648, so a long run of digits cannot overflow the 64-bit sum.
  // That limit is one above INT32_MAX so that -2147483648 can still be reached; the clamp below
  // brings the positive case down to 2147483647.
  std::int64_t value = 0;
  for (; i < text.length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<std::int64_t>(value * 10 + (text[i] - u'0'), std::int64_t{1} << 31);
  value = negative ? -value : value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// "\href "link#view#display#flags"" from the first "\href" on: false when
// a quote or one of the three '#' is missing.
bool parseHyperlink(const QeString& code, HyperlinkForm& out) {
  // The caller must have found "\href" already. For %<\AcVar \href "a#b#c#1">% the text after the
  // opening quote, less the final character, is a#b#c#1">, and cutting at its last quote leaves
  // a#b#c#1.
  const int href = code.find(u"\\href");
  const int open = code.find(u'"', href);
  if (open < 0) return false;
  // The code's last character (the field's closing mark) goes too.
  QeString rest = code.mid(open + 1, code.length() - open - 2);
  const int close = rest.findLast(u'"');
  if (close < 0) return false;
  rest = rest.left(close);
  // Positions of the first three '#'. In a#b#c#1 they are 1, 3 and 5, giving link a, view b,
  // display c and flags 1. A further '#' falls into the flags text, where decimalPrefix stops at
  // it.
  int hash[3];
  for (int i = 0, from = 0; i < 3; ++i) {
    hash[i] = rest.find(u'#', from);
    if (hash[i] < 0) return false;
    from = hash[i] + 1;
  }
  out.link = rest.left(hash[0]);
  out.view = rest.mid(hash[0] + 1, hash[1] - hash[0] - 1);
  out.display = rest.mid(hash[1] + 1, hash[2] - hash[1] - 1);
  out.flags = decimalPrefix(rest.mid(hash[2] + 1));
  return true;
}

// A page-setup variable of the current layout; false for another name.
bool pageSetupVariable(QeDbDatabase* db, const QeString& name, QeFieldValue& value) {
  // The position of a name here is the case number in the switch below, with the last one handled
  // by default. Keep the two in step when adding or moving a name.
  static const char16_t* const kNames[] = {u"DeviceName", u"PageSetupName", u"PaperSize", u"PlotStyleTable",
                                           u"PlotScale", u"PlotOrientation"};
  int which = -1;
  for (int i = 0; i < 6; ++i)
    if (name.compareIgnoringCase(kNames[i]) == 0) which = i;
  if (which < 0) return false;
  QeFieldPageSetup setup;
  // Still true when no page setup can be read: the name belongs here, so the caller must not go on
  // to look for a system variable. The value stays unset.
  if (!qeFieldLayoutAccess().currentPageSetup(db, setup)) return true;
  switch (which) {
    case 0: value.setString(setup.deviceName); break;
    case 1: value.setString(setup.pageSetupName); break;
    case 2: value.setString(setup.paperSize); break;
    case 3: value.setString(setup.plotStyleTable); break;
    case 4:
      // A standard scale already comes as a factor. A custom one is divided out, so 1 over 2 gives
      // 0.5.
      if (setup.standardScale) value.setDouble(setup.standardScaleFactor);
      // A zero drawing-units value is no scale at all.
      else if (setup.customDenominator != 0.0) value.setDouble(setup.customNumerator / setup.customDenominator);
      break;
    default: {
      static const char16_t* const kOrientations[] = {u"Portrait", u"Landscape", u"Portrait (upside-down)",
                                                      u"Landscape (upside-down)"};
      // The rotation indexes the table, so anything outside 0 to 3 gives an empty text and does
      // not read past its end.
      value.setString(setup.rotation >= 0 && setup.rotation < 4 ? QeString(kOrientations[setup.rotation])
                                                                : QeString());
    }
  }
  return true;
}

}  // namespace

// The base class is registered without a constructor function, as it is not meant to be
// instantiated. The others pass make, which the loader and startModule rely on through
// newInstance.
QE_RX_DEFINE_MEMBERS(QeEvaluatorBase, QeFdFieldEvaluator, u"QeEvaluatorBase", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeTextEvaluator, QeEvaluatorBase, u"QeTextEvaluator", make<QeTextEvaluator>)
QE_RX_DEFINE_MEMBERS(QeVarEvaluator, QeEvaluatorBase, u"QeVarEvaluator", make<QeVarEvaluator>)
QE_RX_DEFINE_MEMBERS(QeDieselEvaluator, QeEvaluatorBase, u"QeDieselEvaluator", make<QeDieselEvaluator>)
QE_RX_DEFINE_MEMBERS(QeExEvaluatorLoader, QeFdFieldEvaluatorLoader, u"QeExEvaluatorLoader", make<QeExEvaluatorLoader>)

void qeFieldSetLoginName(const QeString& name) {
  std::lock_guard<std::mutex> guard(loginLock());
  loginOverride() = name;
}

// A null lookup restores the system account as the source. The function may be called from
// whichever thread evaluates a field, and it runs without the lock.
void qeFieldSetLoginLookup(QeFieldLoginLookup lookup) {
  std::lock_guard<std::mutex> guard(loginLock());
  loginLookup() = lookup;
}

// Default for evaluators that need no preparation: reports success and stores nothing on the
// field.
int QeEvaluatorBase::compileField(QeDbField*, QeDbDatabase*, QeFdFieldResult* result) {
  succeed(result);
  return 0;
}

// ---------------------------------------------------------------------------
// Text fields

QeString QeTextEvaluator::idForField(const QeDbField* field) const {
  // An empty id means that the field is not this evaluator's; evaluatorForField then asks the next
  // one.
  if (!field) return QeString();
  return codeOf(field, FieldCodeFlags::kFcObjectIdMarkers).find(u"%<\\FldIdx ") >= 0 ? m_id : QeString();
}

int QeTextEvaluator::evaluateField(QeDbField* field, int, QeDbDatabase*, QeFdFieldResult* result) {
  const QeFieldValue value(field->getFieldCode(FieldCodeFlags::kFcValueText));
  result->setFieldValue(&value);
  succeed(result);
  return 0;
}

int QeTextEvaluator::formatField(QeDbField* field, QeString& out) {
  out = field->getFieldCode(FieldCodeFlags::kFcValueText);
  return 0;
}

// ---------------------------------------------------------------------------
// Variables

QeString QeVarEvaluator::idForField(const QeDbField* field) const {
  if (!field) return QeString();
  const QeString code = codeOf(field, FieldCodeFlags::kFcObjectIdMarkers);
  // The blank that ends each pattern keeps the two ids apart: "%<\AcVar " does not match a code
  // that starts with "%<\AcVar.16.2 ".
  if (code.find(u"%<\\AcVar ") >= 0) return QeString(u"AcVar");
  if (code.find(u"%<\\AcVar.16.2 ") >= 0) return QeString(u"AcVar.16.2");
  return QeString();
}

// Stores the variable's name for evaluateField, or handles the hyperlink form, which is parsed
// here and attached to the field at once. An empty name without "\href" also compiles
// successfully.
int QeVarEvaluator::compileField(QeDbField* field, QeDbDatabase*, QeFdFieldResult* result) {
  QeString name = field->getFieldCode(FieldCodeFlags::kFcBareExpression);
  // The hyperlink form names no variable.
  if (name.find(u"\\href") == 0) name.makeEmpty();
  // Stored even when empty. evaluateField takes invalid data as an error, but an empty name as a
  // request for the field's hyperlink text.
  field->setData(kVariableKey, QeFieldValue(name));
  if (!name.isEmpty()) {
    succeed(result);
    return 0;
  }
  // Wrapped, so that the code ends in its markers whether or not it was
  // stored with them: the parse drops the code's last character.
  const QeString code = field->getFieldCode(FieldCodeFlags::kFcObjectIdMarkers | FieldCodeFlags::kFcWrap);
  if (code.find(u"\\href") < 0) {
    succeed(result);
    return 0;
  }
  HyperlinkForm link;
  if (parseHyperlink(code, link)) {
    // The arguments are not in the order of the text: display goes before view here, while the
    // code is written link#view#display#flags.
    qeFieldLayoutAccess().replaceHyperlinks(field, link.link, link.display, link.view, link.flags);
    succeed(result);
    return 0;
  }
  result->setEvaluationStatus(
      QeFieldStatus::kSyntaxError, 0,
      QeString(u"Hyperlink field must be of the form \"\\AcVar \\href \"link#view#displayname#flags\"\""));
  return eQeInvalidInput;
}

// Tries the fixed names first, then summary properties, page setup and system variables, ignoring
// case throughout. An unknown name returns 0 like a success; the failure is told by the evaluation
// status.
int QeVarEvaluator::evaluateField(QeDbField* field, int contextFlags, QeDbDatabase* db, QeFdFieldResult* result) {
  const QeFieldValue variable = field->getData(kVariableKey);
  if (!variable.isValid()) {
    result->setEvaluationStatus(QeFieldStatus::kOtherError, 0, QeString());
    return eQeInvalidInput;
  }
  const QeString name = variable.toString();
  QeFieldValue value;
  // Set for names that are recognized but may have no value at the moment, such as the file size
  // of a drawing with no file. They end as a success with an unset value, not as "Variable not
  // supported".
  bool known = false;
  if (name.isEmpty()) {
    QeString text;
    qeFieldLayoutAccess().firstHyperlinkText(field, text);
    value.setString(text);
  } else if (name.compareIgnoringCase(u"Date") == 0) {
    value.setDate(secondsOfLocal(QeTimeStamp(QeTimeStamp::kInitLocalTime)));
  } else if (name.compareIgnoringCase(u"PlotDate") == 0) {
    known = true;
    // Without this context bit the plot date stays unset, yet the evaluation succeeds because the
    // name is known.
    if (contextFlags & 4) value.setDate(secondsOfLocal(QeTimeStamp(QeTimeStamp::kInitLocalTime)));
  } else if (name.compareIgnoringCase(u"Login") == 0) {
    QeString login;
    int error = 0;
    if (!loginName(login, error)) {
      // Said as a failure: an empty name would pass for the user's.
      result->setEvaluationStatus(QeFieldStatus::kOtherError, error, QeString(u"User name not obtained"));
      return 0;
    }
    value.setString(login);
  } else if (name.compareIgnoringCase(u"FileName") == 0) {
    value.setString(db ? db->fileName() : QeString());
  } else if (name.compareIgnoringCase(u"CreateDate") == 0 || name.compareIgnoringCase(u"SaveDate") == 0 ||
             name.compareIgnoringCase(u"FileSize") == 0) {
    known = true;
    std::int64_t created = 0, modified = 0, size = 0;
    if (db && fileTimes(db->fileName(), created, modified, size)) {
      if (name.compareIgnoringCase(u"CreateDate") == 0) value.setDate(created);
      else if (name.compareIgnoringCase(u"SaveDate") == 0) value.setDate(modified);
      else value.setLong(static_cast<std::int32_t>(size & 0xFFFFFFFF));
    }
  } else if (name.left(9).compareIgnoringCase(u"CustomDP.") == 0) {
    known = true;
    QeString text;
    if (db)
      if (QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db); info && info->customValue(name.mid(9), text))
        value.setString(text);
  } else {
    static const struct {
      const char16_t* name;
      QeString (QeDbDatabaseSummaryInfo::*get)() const;
    } kSummary[] = {{u"Author", &QeDbDatabaseSummaryInfo::getAuthor},
                    {u"Comments", &QeDbDatabaseSummaryInfo::getComments},
                    {u"HyperlinkBase", &QeDbDatabaseSummaryInfo::getHyperlinkBase},
                    {u"Keywords", &QeDbDatabaseSummaryInfo::getKeywords},
                    {u"LastSavedBy", &QeDbDatabaseSummaryInfo::getLastSavedBy},
                    {u"Subject", &QeDbDatabaseSummaryInfo::getSubject},
                    {u"Title", &QeDbDatabaseSummaryInfo::getTitle}};
    bool summary = false;
    for (const auto& item : kSummary) {
      if (name.compareIgnoringCase(item.name) != 0) continue;
      // Set before the database is checked, so that a summary name is not tried as a page setup or
      // system variable when there is no database.
      summary = true;
      if (db)
        if (QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db)) value.setString(((*info).*item.get)());
    }
    QeString text;
    // The order matters: pageSetupVariable fills value itself and returns true for its own names,
    // which stops the chain before the system variable lookup.
    if (!summary && !pageSetupVariable(db, name, value) && systemVariable(db, name, text)) value.setString(text);
  }
  if (value.isValid() || known) {
    result->setFieldValue(&value);
    succeed(result);
  } else {
    result->setFieldValue(nullptr);
    result->setEvaluationStatus(QeFieldStatus::kOtherError, 0, QeString(u"Variable not supported"));
  }
  return 0;
}

int QeVarEvaluator::formatField(QeDbField* field, QeString& out) {
  QeFieldValue value;
  if (field->getValue(value) != 0) return eQeNotApplicable;
  QeString format = field->getFormat();
  if (value.dataType() == QeValue::kDouble) {
    QeDbDatabase* db = field->database();
    // These placeholders are resolved against the database's settings at formatting time, so the
    // text follows a later change of units. With lunits 2 and luprec 4, q0 gives "%lu2%pr4", since
    // the doubled percent signs come out as single ones. The result replaces the whole format. Any
    // other q, or a field without a database, falls back to "%g".
    if (format.find(u'q') >= 0) {
      if (db && format.find(u"q0") >= 0)
        format = QeString(std::u16string_view(
            QeFormatWide(u"%%lu%d%%pr%d", db->headerUnits().lunits, db->headerUnits().luprec)));
      else if (db && format.find(u"q1") >= 0)
        format = QeString(std::u16string_view(
            QeFormatWide(u"%%lu%d%%pr%d", static_cast<int>(db->getDIMALTU()), static_cast<int>(db->getDIMALTD()))));
      else
        format = u"%g";
    } else if (format.find(u"%au5") >= 0) {
      format = db ? QeString(std::u16string_view(
                        QeFormatWide(u"%%lu%d%%pr%d", db->headerUnits().aunits, db->headerUnits().auprec)))
                  : QeString(u"%g");
    }
  }
  return value.formatWith(format, out) ? 0 : 3;
}

// ---------------------------------------------------------------------------
// DIESEL

QeString QeDieselEvaluator::idForField(const QeDbField* field) const {
  if (!field) return QeString();
  return codeOf(field, FieldCodeFlags::kFcObjectIdMarkers).find(u"%<\\AcDiesel ") >= 0 ? m_id : QeString();
}

int QeDieselEvaluator::compileField(QeDbField* field, QeDbDatabase*, QeFdFieldResult* result) {
  // Kept unevaluated: the expression is run again at each evaluation, against the database given
  // then.
  field->setData(kDieselKey, QeFieldValue(field->getFieldCode(FieldCodeFlags::kFcBareExpression)));
  succeed(result);
  return 0;
}

int QeDieselEvaluator::evaluateField(QeDbField* field, int, QeDbDatabase* db, QeFdFieldResult* result) {
  const QeFieldValue expression = field->getData(kDieselKey);
  // Data that is not a string means there is no compiled expression to run, so the evaluation
  // stops with an error status.
  if (expression.dataType() != QeValue::kString) {
    result->setEvaluationStatus(QeFieldStatus::kOtherError, 0, QeString());
    return eQeInvalidInput;
  }
  QeString out;
  // The return code is not used. A DIESEL error is written into the output text, so the field
  // shows it as its value and still counts as evaluated.
  dieselEvaluate(expression.toString(), out, db);
  const QeFieldValue value(out);
  result->setFieldValue(&value);
  succeed(result);
  return 0;
}

int QeDieselEvaluator::formatField(QeDbField* field, QeString& out) {
  QeFieldValue value;
  if (field->getValue(value) != 0) return eQeNotApplicable;
  // A value of another type leaves out as the caller passed it, and the call still returns 0.
  if (value.dataType() == QeValue::kString) out = value.toString();
  return 0;
}

// ---------------------------------------------------------------------------
// The loader

QeExEvaluatorLoader::QeExEvaluatorLoader() {
  const struct {
    const char16_t* id;
    QeRxClass* (*cls)();
  } kEvaluators[] = {{u"AcVar", &QeVarEvaluator::desc},
                     {u"AcVar.16.2", &QeVarEvaluator::desc},
                     {u"_text", &QeTextEvaluator::desc},
                     {u"AcDiesel", &QeDieselEvaluator::desc}};
  for (const auto& e : kEvaluators) {
    QeRxClass* cls = e.cls();
    if (!cls) throw QeError(eQeNotInitializedYet);
    QeRxObjectPtr object = cls->newInstance();
    auto* evaluator = dynamic_cast<QeFdFieldEvaluator*>(object.get());
    if (!evaluator) throw QeError(eQeNotThatKindOfClass);
    // The map's smart pointer keeps the evaluator alive once object goes out of scope at the end
    // of this pass.
    m_evaluators[QeString(e.id)] = evaluator;
  }
}

// The pointer returned belongs to the map, so it is good for as long as this loader exists. Null
// for an unknown id.
QeFdFieldEvaluator* QeExEvaluatorLoader::evaluatorById(const QeString& id) {
  auto it = m_evaluators.find(id);
  return it == m_evaluators.end() ? nullptr : it->second.get();
}

QeFdFieldEvaluator* QeExEvaluatorLoader::evaluatorForField(const QeDbField* field, QeString& id) {
  for (auto& [key, evaluator] : m_evaluators) {
    // The id comes from the evaluator, not from the map key. A field with the "AcVar.16.2" marker
    // may therefore be served by the instance stored under "AcVar", as both recognize either
    // marker. When no evaluator claims the field, id ends up empty.
    id = evaluator->idForField(field);
    if (!id.isEmpty()) return evaluator.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The module

void ExFieldEvaluatorModule::startModule() {
  // The base class is registered before those derived from it, and all evaluators before the
  // loader is made, because its constructor asks for their descriptors.
  QeEvaluatorBase::rxInit();
  QeVarEvaluator::rxInit();
  QeTextEvaluator::rxInit();
  QeDieselEvaluator::rxInit();
  QeExEvaluatorLoader::rxInit();
  QeRxObjectPtr made = QeExEvaluatorLoader::desc()->newInstance();
  // m_loader holds its own reference, so the loader outlives the local pointer. It is kept even
  // when there is no engine to register it with.
  m_loader = QeSmartPtr<QeExEvaluatorLoader>(dynamic_cast<QeExEvaluatorLoader*>(made.get()));
  if (QeFdFieldEngine* engine = getFieldEngine()) engine->registerLoader(m_loader.get());
}

void ExFieldEvaluatorModule::stopModule() {
  // The engine must let go of the loader before it is released, and the loader with its evaluators
  // must be gone before their classes are unregistered. The derived classes then go before the
  // base.
  if (QeFdFieldEngine* engine = getFieldEngine()) engine->unregisterLoader(m_loader.get());
  m_loader = nullptr;
  QeExEvaluatorLoader::rxUninit();
  QeDieselEvaluator::rxUninit();
  QeVarEvaluator::rxUninit();
  QeTextEvaluator::rxUninit();
  QeEvaluatorBase::rxUninit();
}

// Entry point that creates the module object under the name the caller asks for; startModule and
// stopModule do the actual work.
QeRxModule* ExFieldEvaluatorModuleEntry(const QeString& requestedName) {
  return QeRxStaticModule<ExFieldEvaluatorModule>::createModule(requestedName);
}
