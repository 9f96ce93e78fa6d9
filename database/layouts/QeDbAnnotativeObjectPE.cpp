#include "database/layouts/QeDbAnnotativeObjectPE.h"

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "database/core/QeDbClassOrder.h"

namespace {

const QeString& appName() {
  static const QeString name(u"AcadAnnotative");
  return name;
}

bool isString(const QeResBuf* item, int code, const char16_t* text) {
  return item && item->restype() == code && item->getString() == QeString(text);
}

// The element after `at` made a new item unless it matches; the rest of
// the chain goes with a replaced element.
QeResBuf* ensureNext(QeResBuf* at, bool matches, const QeResBufPtr& replacement) {
  if (matches) return at->nextPtr();
  at->setNext(replacement.get());
  return replacement.get();
}

QeResBufPtr chainOf(QeDbObject* object) {
  QeResBufPtr chain = object->xdataFor(appName());
  if (!chain) chain = QeResBuf::newString(1001, appName());
  return chain;
}

// Elements 2 to 4: the marker, the opening brace and layout version 1.
QeResBuf* ensureHead(QeResBuf* head) {
  QeResBuf* at = head;
  at = ensureNext(at, isString(at->nextPtr(), 1000, u"AnnotativeData"),
                  QeResBuf::newString(1000, QeString(u"AnnotativeData")));
  at = ensureNext(at, isString(at->nextPtr(), 1002, u"{"), QeResBuf::newString(1002, QeString(u"{")));
  const QeResBuf* version = at->nextPtr();
  at = ensureNext(at, version && version->restype() == 1070 && version->getInt16() == 1, QeResBuf::newInt16(1070, 1));
  return at;
}

// The element after `at` as a 1070 holding `value`.
QeResBuf* setFlagAfter(QeResBuf* at, bool value) {
  QeResBuf* next = at->nextPtr();
  if (next && next->restype() == 1070) {
    next->setInt16(value ? 1 : 0);
    return next;
  }
  return ensureNext(at, false, QeResBuf::newInt16(1070, value ? 1 : 0));
}

void ensureCloser(QeResBuf* at) {
  ensureNext(at, isString(at->nextPtr(), 1002, u"}"), QeResBuf::newString(1002, QeString(u"}")));
}

// The n-th element after the 1001 one; null when the chain is shorter.
const QeResBuf* elementAfterHead(const QeResBuf* head, int n) {
  const QeResBuf* at = head;
  for (int i = 0; at && i < n; ++i) at = at->nextPtr();
  return at;
}

class AnnotativeObjectPE : public QeDbAnnotativeObjectPE {
public:
  bool isAnnotative(const QeDbObject* object) const override {
    if (!object) return false;
    if (const auto* entity = dynamic_cast<const QeDbEntity*>(object)) return entity->isAnnotative();
    if (const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(object)) return qedbblock::isAnnotative(block);
    return qedbSaysAnnotative(object);
  }
  // Turning on gives the object data for the current annotation scale (its
  // default); turning off erases all its per-scale data. A block reference
  // follows its block and keeps what it has.
  int setAnnotative(QeDbObject* object, bool annotative) const override {
    if (!object) return eQeInvalidInput;
    if (dynamic_cast<QeDbBlockReference*>(object)) return 0;
    // The undo record takes the object as it was, before any set is made.
    if (qedbObjectContextPE(object)) object->checkOpenForWrite();
    // Per-scale data comes with a context data manager; without one the
    // object cannot become annotative and nothing is written.
    QeDbContextDataManager* manager = qedbContextDataManagerOf(object, true);
    if (!manager) return eQeNotImplementedYet;
    QeDbContextDataSet* set = qedbContextDataSetOf(object, QeString(kQeDbAnnotationScales), true);
    const bool addsScale = annotative && set->count() == 0;
    // Checked before anything is written, so a refusal leaves no flag.
    QeDbDatabase* db = object->database();
    if (addsScale && !db) throw QeError(eQeNoDatabase);
    qedbWriteAnnotativeXData(object, annotative);
    if (!annotative) {
      set->removeAllContexts(true);
      return 0;
    }
    if (!addsScale) return 0;
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(object);
    if (!pe) throw QeError(eQeNotThatKindOfClass);
    const QeRxObjectPtr current = db->cannoscaleObject();
    if (auto* scale = dynamic_cast<QeDbObjectContext*>(current.get())) pe->addContext(object, scale);
    return 0;
  }
  int reservedQuery(const QeDbObject*, bool& answer) const override {
    answer = false;
    return eQeNotImplementedYet;
  }
  bool secondAnnotativeFlag(const QeDbObject* object) const override {
    QeResBufPtr chain = object ? object->xdataFor(appName()) : QeResBufPtr();
    const QeResBuf* sixth = elementAfterHead(chain.get(), 5);
    return sixth && sixth->restype() == 1070 && sixth->getInt16() == 1;
  }
  int setSecondAnnotativeFlag(QeDbObject* object, bool flag) const override {
    if (!object) return eQeInvalidInput;
    object->checkOpenForWrite();
    QeResBufPtr chain = chainOf(object);
    QeResBuf* at = ensureHead(chain.get());
    const QeResBuf* fifth = at->nextPtr();
    at = ensureNext(at, fifth && fifth->restype() == 1070, QeResBuf::newInt16(1070, 1));
    at = setFlagAfter(at, flag);
    ensureCloser(at);
    object->setExtendedData(chain.get());
    return 0;
  }
  int reservedAction(QeDbObject*) const override { return eQeNotImplementedYet; }
};

// Styles and block definitions keep the flag in their extended data only.
class AnnotativeStylePE : public AnnotativeObjectPE {
public:
  int setAnnotative(QeDbObject* object, bool annotative) const override {
    if (!object) return eQeInvalidInput;
    qedbWriteAnnotativeXData(object, annotative);
    return 0;
  }
};

QeStaticRxObject<AnnotativeObjectPE>& objectPE() {
  static QeStaticRxObject<AnnotativeObjectPE> pe;
  return pe;
}
QeStaticRxObject<AnnotativeStylePE>& stylePE() {
  static QeStaticRxObject<AnnotativeStylePE> pe;
  return pe;
}

struct Attachment {
  const char16_t* className;
  bool style;
};
const Attachment g_attachments[] = {
    {u"AcDbMText", false},        {u"AcDbText", false},
    {u"AcDbHatch", false},        {u"AcDbBlockReference", false},
    {u"AcDbDimension", false},    {u"AcDbFcf", false},
    {u"AcDbLeader", false},       {u"AcDbDimStyleTableRecord", true},
    {u"AcDbTextStyleTableRecord", true}, {u"AcDbBlockTableRecord", true},
};

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbAnnotativeObjectPE, QeRxObject, u"QeDbAnnotativeObjectPE", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbPaperOrientationPE, QeRxObject, u"QeDbPaperOrientationPE", QE_RX_NO_CONS)

bool qedbHasAnnotativeXData(const QeDbObject* object) {
  if (!object) return false;
  QeResBufPtr chain = object->xdataFor(appName());
  static const QeStaticString kDecomposition(u"AcadAnnotativeDecomposition");
  if (!chain) chain = object->xdataFor(kDecomposition);
  const QeResBuf* fifth = elementAfterHead(chain.get(), 4);
  if (!fifth) return false;
  if (fifth->restype() != 1070) throw QeError(eQeInvalidResBuf);
  return fifth->getInt16() == 1;
}

bool qedbSaysAnnotative(const QeDbObject* object) {
  try {
    return qedbHasAnnotativeXData(object);
  } catch (const QeError&) {
    return false;
  }
}

void qedbWriteAnnotativeXData(QeDbObject* object, bool annotative) {
  object->checkOpenForWrite();
  QeResBufPtr chain = chainOf(object);
  QeResBuf* at = ensureHead(chain.get());
  at = setFlagAfter(at, annotative);
  const QeResBuf* sixth = at->nextPtr();
  if (sixth && sixth->restype() == 1070) at = at->nextPtr();
  ensureCloser(at);
  if (QeDbDatabase* db = object->database()) db->addRegAppName(appName());
  object->setExtendedData(chain.get());
}

// A second call attaches to the classes registered since the first.
void qedbAnnotativeInitClasses() {
  qedbObjectContextPEInitClasses();
  if (!QeDbAnnotativeObjectPE::desc()) {
    QeDbAnnotativeObjectPE::rxInit();
    QeDbPaperOrientationPE::rxInit();
  }
  qedbAnnotativeAttach();
}

void qedbAnnotativeAttach() {
  QeRxClass* protocol = QeDbAnnotativeObjectPE::desc();
  if (!protocol) return;
  // Looked up by name each time: a class taken out and registered again
  // (its module unloaded and loaded) is a new class without the extension.
  for (const Attachment& a : g_attachments) {
    QeRxClass* cls = qedbClassByName(QeStaticString(a.className));
    if (!cls || cls->getProtocol(protocol)) continue;
    cls->addProtocol(protocol, a.style ? static_cast<QeRxObject*>(&stylePE()) : static_cast<QeRxObject*>(&objectPE()));
  }
}

void qedbAnnotativeUninitClasses() {
  // A start that stopped before the extension's row started the context
  // extensions all the same.
  QeRxClass* protocol = QeDbAnnotativeObjectPE::desc();
  if (!protocol && !qedbRowClassNoted(qedbClassRow(u"QeDbAnnotativeObjectPE"))) return;
  if (protocol)
    for (const Attachment& a : g_attachments)
      if (QeRxClass* cls = qedbClassByName(QeStaticString(a.className))) cls->removeProtocol(protocol);
  QeDbPaperOrientationPE::rxUninit();
  QeDbAnnotativeObjectPE::rxUninit();
  qedbObjectContextPEUninitClasses();
}
