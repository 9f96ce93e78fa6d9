// The "AcadAnnotative" extended data: its layout and how writers mend it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeError.h"

namespace {

class AnnotativeXData : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
    qedbAnnotativeInitClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    block = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    pe = dynamic_cast<QeDbAnnotativeObjectPE*>(block->queryProtocol(QeDbAnnotativeObjectPE::desc()));
  }
  void TearDown() override {
    block.release();
    db.release();
    qedbTablesInstallCreationFunctions();
  }
  // The chain as "code:value" items after the 1001 one.
  std::string items() {
    std::string out;
    QeResBufPtr chain = block->xdataFor(QeString(u"AcadAnnotative"));
    for (const QeResBuf* at = chain ? chain->nextPtr() : nullptr; at; at = at->nextPtr()) {
      out += std::to_string(at->restype()) + ":";
      out += at->restype() == 1070 ? std::to_string(at->getInt16()) : at->getString().toUtf8();
      out += " ";
    }
    return out;
  }
  void setChain(std::initializer_list<std::pair<int, const char16_t*>> list) {
    setChainOn(block.get(), u"AcadAnnotative", list);
  }
  void setChainOn(QeDbObject* object, const char16_t* app,
                  std::initializer_list<std::pair<int, const char16_t*>> list) {
    db->addRegAppName(QeString(app));
    QeResBufPtr head = QeResBuf::newString(1001, QeString(app));
    QeResBuf* tail = head.get();
    for (const auto& [code, text] : list) {
      QeResBufPtr item = code == 1070 ? QeResBuf::newInt16(code, std::stoi(QeString(text).toUtf8()))
                                      : QeResBuf::newString(code, QeString(text));
      tail->setNext(item.get());
      tail = item.get();
    }
    object->setExtendedData(head.get());
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeDbObjectPtr block;
  QeDbAnnotativeObjectPE* pe = nullptr;
};

TEST_F(AnnotativeXData, WritersBuildTheLayoutAndMendFromTheFirstDifference) {
  ASSERT_TRUE(pe);
  ASSERT_EQ(pe->setAnnotative(block.get(), true), 0);
  EXPECT_EQ(items(), "1000:AnnotativeData 1002:{ 1070:1 1070:1 1002:} ");
  EXPECT_FALSE(pe->secondAnnotativeFlag(block.get()));
  ASSERT_EQ(pe->setAnnotative(block.get(), false), 0);
  EXPECT_EQ(items(), "1000:AnnotativeData 1002:{ 1070:1 1070:0 1002:} ");
  // Another layout version: rebuilt from there, the second flag lost.
  setChain({{1000, u"AnnotativeData"}, {1002, u"{"}, {1070, u"2"}, {1070, u"1"}, {1070, u"1"}, {1002, u"}"}});
  pe->setAnnotative(block.get(), true);
  EXPECT_EQ(items(), "1000:AnnotativeData 1002:{ 1070:1 1070:1 1002:} ");
  // The marker compares case-sensitively.
  setChain({{1000, u"annotativedata"}, {1002, u"{"}, {1070, u"1"}, {1070, u"0"}, {1002, u"}"}});
  pe->setAnnotative(block.get(), true);
  EXPECT_EQ(items(), "1000:AnnotativeData 1002:{ 1070:1 1070:1 1002:} ");
  // A second flag is kept by the first writer and read by its own.
  block->setExtendedData(QeResBuf::newString(1001, QeString(u"AcadAnnotative")).get());
  ASSERT_EQ(pe->setSecondAnnotativeFlag(block.get(), true), 0);
  EXPECT_EQ(items(), "1000:AnnotativeData 1002:{ 1070:1 1070:1 1070:1 1002:} ");
  EXPECT_TRUE(pe->secondAnnotativeFlag(block.get()));
  pe->setAnnotative(block.get(), false);
  EXPECT_EQ(items(), "1000:AnnotativeData 1002:{ 1070:1 1070:0 1070:1 1002:} ");
  EXPECT_FALSE(qedbHasAnnotativeXData(block.get()));
  bool answer = true;
  EXPECT_EQ(pe->reservedQuery(block.get(), answer), eQeNotImplementedYet);
  EXPECT_FALSE(answer);
}

// Text and dimension styles and block definitions answer from the one
// reader: the flag is the item after the layout version, the decomposition
// data stands in for missing annotative data, and a flag that holds no number
// answers not annotative instead of failing the caller.
TEST_F(AnnotativeXData, StylesReadTheFlagAsEveryObjectDoes) {
  db->addRegAppName(QeString(u"AcadAnnotative"));
  db->addRegAppName(QeString(u"AcadAnnotativeDecomposition"));
  struct Case {
    const char16_t* app;
    int flag;  // element 5 a 1070 of this value; -1 a 1000 string
    bool expected;
  };
  const Case cases[] = {
      {u"AcadAnnotative", 1, true},
      {u"AcadAnnotativeDecomposition", 1, true},
      {u"AcadAnnotative", 0, false},
      {u"AcadAnnotativeDecomposition", 0, false},
      {u"AcadAnnotative", -1, false},
      {u"AcadAnnotativeDecomposition", -1, false},
  };
  std::vector<QeDbObjectPtr> objects;
  for (const QeDbObjectId tableId : {db->textStyleTableId(), db->dimStyleTableId()}) {
    QeSmartPtr<QeDbSymbolTable> table =
        QeSmartPtr<QeDbSymbolTable>::cast(tableId.openObjectOrThrow(QeDb::kForRead).get());
    ASSERT_TRUE(table);
    // The drawing's first style (its name depends on the units it starts in).
    objects.push_back(qedbTableMakeIterator(table.get())->getRecordId().openObjectOrThrow(QeDb::kForWrite));
  }
  objects.push_back(block);
  for (const QeDbObjectPtr& object : objects) {
    SCOPED_TRACE(object->classDescriptor()->className().toUtf8());
    auto* objectPe = dynamic_cast<QeDbAnnotativeObjectPE*>(object->queryProtocol(QeDbAnnotativeObjectPE::desc()));
    ASSERT_TRUE(objectPe);
    for (const Case& c : cases) {
      SCOPED_TRACE(QeString(c.app).toUtf8() + " " + std::to_string(c.flag));
      QeResBufPtr head = QeResBuf::newString(1001, QeString(c.app));
      QeResBuf* tail = head.get();
      for (QeResBufPtr item : {QeResBuf::newString(1000, QeString(u"AnnotativeData")),
                               QeResBuf::newString(1002, QeString(u"{")), QeResBuf::newInt16(1070, 1),
                               c.flag >= 0 ? QeResBuf::newInt16(1070, static_cast<int16_t>(c.flag))
                                           : QeResBuf::newString(1000, QeString(u"1")),
                               QeResBuf::newString(1002, QeString(u"}"))}) {
        tail->setNext(item.get());
        tail = item.get();
      }
      // Only the case's application holds data.
      object->setExtendedData(QeResBuf::newString(1001, QeString(u"AcadAnnotative")).get());
      object->setExtendedData(QeResBuf::newString(1001, QeString(u"AcadAnnotativeDecomposition")).get());
      object->setExtendedData(head.get());
      bool answer = !c.expected;
      EXPECT_NO_THROW(answer = objectPe->isAnnotative(object.get()));
      EXPECT_EQ(answer, c.expected);
    }
    // What the extension writes it reads back, both ways.
    object->setExtendedData(QeResBuf::newString(1001, QeString(u"AcadAnnotativeDecomposition")).get());
    for (const bool on : {true, false}) {
      ASSERT_EQ(objectPe->setAnnotative(object.get(), on), 0);
      EXPECT_EQ(objectPe->isAnnotative(object.get()), on);
    }
    // Annotative data too short to hold the flag answers no, whatever the
    // decomposition data says.
    object->setExtendedData(QeResBuf::newString(1001, QeString(u"AcadAnnotativeDecomposition")).get());
    setChainOn(object.get(), u"AcadAnnotativeDecomposition",
               {{1000, u"AnnotativeData"}, {1002, u"{"}, {1070, u"1"}, {1070, u"1"}, {1002, u"}"}});
    setChainOn(object.get(), u"AcadAnnotative", {{1000, u"AnnotativeData"}, {1002, u"{"}, {1070, u"1"}});
    EXPECT_FALSE(objectPe->isAnnotative(object.get()));
  }
}

}  // namespace
