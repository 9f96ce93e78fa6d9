#include "database/core/QeDbDictionaryVars.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbDictionaryImpl.h"

#include <type_traits>

namespace {
const char16_t* const kVariableDictionary = u"AcDbVariableDictionary";

QeDbDictionaryPtr asDictionary(const QeDbObjectPtr& object) {
  QeDbDictionaryPtr dictionary;
  dictionary = object;  // 63 when it is no dictionary
  return dictionary;
}
}  // namespace

QeSmartPtr<QeDbDictionaryVar> getDictionaryVar(QeDbDatabase* database, const QeString& name, int mode) {
  if (!database) throw QeError(eQeNullObjectPointer);
  QeDbDictionaryPtr named = asDictionary(database->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead));
  const QeDbObjectId varsId = named->getIdAt(kVariableDictionary);
  QeDbDictionaryPtr vars;
  if (!varsId.isNull()) {
    vars = asDictionary(varsId.openObjectOrThrow(QeDb::kForRead));
  } else {
    if (mode != QeDb::kForWrite) return QeSmartPtr<QeDbDictionaryVar>();
    vars = QeDbDictionary::createObject();
    named->upgradeToWrite();
    named->putByName(kVariableDictionary, vars.get());
  }
  const QeDbObjectId id = vars->getIdAt(name);
  QeSmartPtr<QeDbDictionaryVar> variable;
  if (!id.isNull()) {
    variable = id.openObjectOrThrow(mode);  // 63 when it is no variable
    return variable;
  }
  if (mode != QeDb::kForWrite) return variable;
  variable = QeDbDictionaryVar::createObject();
  if (!vars->isWriteEnabled()) vars->upgradeToWrite();
  vars->putByName(name, variable.get());
  return variable;
}

const char16_t* qedbOrthoUcsOriginName(int viewKind, bool paperSpace) {
  static const char16_t* const kModel[] = {u"UCSORGTOP",  u"UCSORGBOTTOM", u"UCSORGFRONT",
                                           u"UCSORGBACK", u"UCSORGLEFT",   u"UCSORGRIGHT"};
  static const char16_t* const kPaper[] = {u"PUCSORGTOP",  u"PUCSORGBOTTOM", u"PUCSORGFRONT",
                                           u"PUCSORGBACK", u"PUCSORGLEFT",   u"PUCSORGRIGHT"};
  if (viewKind < 1 || viewKind > 6) throw QeError(eQeInvalidInput);
  return paperSpace ? kPaper[viewKind - 1] : kModel[viewKind - 1];
}

QeGePoint3d qedbOrthoUcsOrigin(const QeDbDatabase* database, int viewKind) {
  if (viewKind < 1 || viewKind > 6) throw QeError(eQeInvalidInput);
  if (!database) throw QeError(eQeNullObjectPointer);
  switch (viewKind) {
    case 1: return database->getUCSORGTOP();
    case 2: return database->getUCSORGBOTTOM();
    case 3: return database->getUCSORGFRONT();
    case 4: return database->getUCSORGBACK();
    case 5: return database->getUCSORGLEFT();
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

namespace {
// The database has no field for its file name yet: the name rides on its
// service slots, which live as long as the database.
class QeDbFileNameSlot : public QeRxObject {
public:
  QeString path;

  static QeDbFileNameSlot* of(QeDbDatabase* db, bool create) {
    if (!db) return nullptr;
    QeDbDatabaseModelState* state = qedbModelState(db);
    const auto count = state->serviceSlots.length();
    for (std::remove_const_t<decltype(count)> i = 0; i < count; ++i)
      if (auto* slot = dynamic_cast<QeDbFileNameSlot*>(state->serviceSlots[i].get())) return slot;
    if (!create) return nullptr;
    QeSmartPtr<QeDbFileNameSlot> slot = QeRxObjectImpl<QeDbFileNameSlot>::createObject();
    state->serviceSlots.append(QeRxObjectPtr(slot.get()));
    return slot.get();
  }
};
}  // namespace

QeString qedbDatabaseFileName(QeDbDatabase* database) {
  QeDbFileNameSlot* slot = QeDbFileNameSlot::of(database, false);
  return slot ? slot->path : QeString();
}

void qedbSetDatabaseFileName(QeDbDatabase* database, const QeString& path) {
  if (!database) throw QeError(eQeNullObjectPointer);
  if (QeDbFileNameSlot* slot = QeDbFileNameSlot::of(database, !path.isEmpty())) slot->path = path;
}
