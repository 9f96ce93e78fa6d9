/*
 * Finds or creates named variables in the variable dictionary, and maps view kinds to the names
 * and values of the UCS origins in the database header. A variable is reached in steps, from the
 * named-objects dictionary to the variable dictionary to the entry, and in write mode a missing
 * step is created on the way. The remaining functions are thin, checked wrappers around the
 * database's own accessors.
 */
#include "database/core/QeDbDictionaryVars.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbDictionaryImpl.h"

namespace {
const char16_t* const kVariableDictionary = u"AcDbVariableDictionary";

// The assignment does the class check, so a wrong entry ends in an exception and not in a null
// pointer.
QeDbDictionaryPtr asDictionary(const QeDbObjectPtr& object) {
  QeDbDictionaryPtr dictionary;
  dictionary = object;  // eQeNotThatKindOfClass when it is no dictionary
  return dictionary;
}
}  // namespace

QeSmartPtr<QeDbDictionaryVar> getDictionaryVar(QeDbDatabase* database, const QeString& name, int mode) {
  if (!database) throw QeError(eQeNullObjectPointer);
  // Opened for read and upgraded only if the variable dictionary has to be added, so an ordinary
  // lookup leaves it unmodified.
  QeDbDictionaryPtr named = asDictionary(database->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead));
  const QeDbObjectId varsId = named->getIdAt(kVariableDictionary);
  QeDbDictionaryPtr vars;
  if (!varsId.isNull()) {
    vars = asDictionary(varsId.openObjectOrThrow(QeDb::kForRead));
  } else {
    // Nothing may be created in a read, so the caller gets a null pointer and has to test for it.
    if (mode != QeDb::kForWrite) return QeSmartPtr<QeDbDictionaryVar>();
    vars = QeDbDictionary::createObject();
    named->upgradeToWrite();
    named->putByName(kVariableDictionary, vars.get());
  }
  const QeDbObjectId id = vars->getIdAt(name);
  QeSmartPtr<QeDbDictionaryVar> variable;
  if (!id.isNull()) {
    variable = id.openObjectOrThrow(mode);  // eQeNotThatKindOfClass when it is no variable
    return variable;
  }
  if (mode != QeDb::kForWrite) return variable;
  variable = QeDbDictionaryVar::createObject();
  // A dictionary found above is open for read only and needs the upgrade; one just created may
  // already be writable.
  if (!vars->isWriteEnabled()) vars->upgradeToWrite();
  vars->putByName(name, variable.get());
  return variable;
}

const char16_t* qedbOrthoUcsOriginName(int viewKind, bool paperSpace) {
  static const char16_t* const kModel[] = {u"UCSORGTOP",  u"UCSORGBOTTOM", u"UCSORGFRONT",
                                           u"UCSORGBACK", u"UCSORGLEFT",   u"UCSORGRIGHT"};
  static const char16_t* const kPaper[] = {u"PUCSORGTOP",  u"PUCSORGBOTTOM", u"PUCSORGFRONT",
                                           u"PUCSORGBACK", u"PUCSORGLEFT",   u"PUCSORGRIGHT"};
  // Checked before the subtraction below, which would otherwise index outside the tables. Kind 3
  // in paper space reads kPaper[2], PUCSORGFRONT.
  if (viewKind < 1 || viewKind > 6) throw QeError(eQeInvalidInput);
  return paperSpace ? kPaper[viewKind - 1] : kModel[viewKind - 1];
}

QeGePoint3d qedbOrthoUcsOrigin(const QeDbDatabase* database, int viewKind) {
  // The view kind is tested before the database, so a call with both wrong reports
  // eQeInvalidInput.
  if (viewKind < 1 || viewKind > 6) throw QeError(eQeInvalidInput);
  if (!database) throw QeError(eQeNullObjectPointer);
  switch (viewKind) {
    case 1: return database->getUCSORGTOP();
    case 2: return database->getUCSORGBOTTOM();
    case 3: return database->getUCSORGFRONT();
    case 4: return database->getUCSORGBACK();
    case 5: return database->getUCSORGLEFT();
    // Only kind 6 can arrive here, because the range was checked above.
    default: return database->getUCSORGRIGHT();
  }
}

QeGePoint3d qedbPaperOrthoUcsOrigin(const QeDbDatabase* database, int viewKind) {
  if (viewKind < 1 || viewKind > 6) throw QeError(eQeInvalidInput);
  if (!database) throw QeError(eQeNullObjectPointer);
  switch (viewKind) {
    case 1: return database->getPUCSORGTOP();
    case 2: return database->getPUCSORGBOTTOM();
    case 3: return database->getPUCSORGFRONT();
    case 4: return database->getPUCSORGBACK();
    case 5: return database->getPUCSORGLEFT();
    default: return database->getPUCSORGRIGHT();
  }
}

QeString qedbDatabaseFileName(QeDbDatabase* database) { return database ? database->fileName() : QeString(); }

void qedbSetDatabaseFileName(QeDbDatabase* database, const QeString& path) {
  // Reading the name accepts a null database, but setting it does not: the path would be lost
  // without notice.
  if (!database) throw QeError(eQeNullObjectPointer);
  database->setFileName(path);
}
