/*
 * Builds the drawing that the layout tests share and takes it down again. Setup starts the layout
 * classes, gives the database its host and registers a trace with the host's manager. Helpers then
 * add paper layouts, read back the dictionary keys and end view protocols that have gone stale.
 */
#include "tests/database/layouts/LayoutsTestSupport.h"

#include "database/core/QeDbDictionaryImpl.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeFormat.h"

QeString LayoutsHost::formatMessageV(int code, va_list args) {
  // Raw mode leaves args unread, so any placeholders stay in the text.
  if (rawMessages) return QeString(QeResultMessageText(code));
  std::u16string out;
  QeFormatWideV(out, QeResultMessageText(code), args);
  return QeString(std::u16string_view(out));
}

void LayoutsTest::SetUp() {
  BlocksTest::SetUp();
  qedbLayoutsInitClasses();
  db->setAppServices(&host);
  modelSpace = addBlock(u"*Model_Space")->objectId();
  paperSpace = addBlock(u"*Paper_Space")->objectId();
  trace = QeRxObjectImpl<LayoutsTrace>::createObject();
  trace->manager = host.manager.get();
  host.manager->addReactor(trace.get());
}

void LayoutsTest::TearDown() {
  // The manager was handed a plain pointer, so the trace is unhooked before its last reference
  // here goes.
  host.manager->removeReactor(trace.get());
  trace.release();
  BlocksTest::TearDown();
}

QeDbObjectId LayoutsTest::addPaperLayout(const char16_t* name, int tabOrder) {
  QeDbObjectId blockId;
  {
    // The inner scope lets go of the new record before the layout is bound to it by id.
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"*Paper_Space");
    blockId = block->objectId();
  }
  QeDbLayoutPtr layout = QeDbLayout::createObject();
  layout->setLayoutName(QeString(name));
  layout->addToLayoutDictionary(db.get(), blockId);
  layout->setTabOrder(static_cast<std::int16_t>(tabOrder));
  return layout->objectId();
}

std::vector<QeString> LayoutsTest::keysInStorageOrder() {
  std::vector<QeString> keys;
  QeSmartPtr<QeDbDictionary> dictionary = layoutDictionary();
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary.get(), 1); !it->done(); it->next())
    keys.push_back(it->name());
  return keys;
}

void ensureViewProtocols() {
  // A class that is not registered has a null desc() and does not count as having lost the
  // protocol.
  const auto lost = [](QeRxClass* host) { return host && !host->getProtocol(QeAbstractViewPE::desc()); };
  if (QeAbstractViewPE::desc() && (lost(QeDbViewport::desc()) || lost(QeDbViewportTableRecord::desc())))
    qedbAdapterProtocolsUninitClasses();
}
