/*
 * Checks an outline container that keeps several polylines in one vertex array, and the OLE item
 * handler made through its run-time class. The handler tests register the OLE classes, work on
 * handlers from newInstance and unregister the classes last. One of them adds a static module so
 * that the same newInstance call yields another handler; the module map and the class's
 * constructor outlive a test, so it has to put both back.
 */
#include <gtest/gtest.h>

#include "../kernel/rx_test_support.h"
#include "fonts/QeOleItemHandler.h"
#include "fonts/QePolyPolygon3d.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeRxSystemServices.h"

namespace {

TEST(PolyPolygonTest, PolylinesShareOneVertexArray) {
  QePolyCurve3d outline;
  EXPECT_THROW(outline.appendVertex(QeGePoint3d(0, 0, 0)), QeError);
  outline.startPolyline();
  outline.appendVertex(QeGePoint3d(0, 0, 0));
  outline.markPieceStart();
  outline.appendVertex(QeGePoint3d(1, 0, 0));
  outline.startPolyline();
  outline.appendVertex(QeGePoint3d(2, 0, 0));
  EXPECT_EQ(outline.counts(), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(outline.pieceStarts(), (std::vector<std::int32_t>{1}));
  // Dropping a polyline takes its vertices off the end of the shared array as well: 3 vertices
  // with counts 2 and 1 become 2, then none.
  outline.dropLastPolyline();
  EXPECT_EQ(outline.vertices().size(), 2u);
  outline.dropLastPolyline();
  EXPECT_TRUE(outline.vertices().empty());
  EXPECT_TRUE(outline.counts().empty());
  outline.setGrowth(5);
  EXPECT_EQ(outline.vertexGrowth(), 5);
  EXPECT_EQ(outline.countGrowth(), 1);
  // The expected growth of the counts is a tenth of the vertex growth but at least 1: 300 gives
  // 30, while 5 above gives 1.
  outline.setGrowth(300);
  EXPECT_EQ(outline.countGrowth(), 30);
}

// Builds a handler record: 18 fixed bytes, the data size as four bytes from the lowest up, then
// the data. The size and the number of data bytes are separate so that a record can claim more
// than it holds.
std::vector<std::uint8_t> record(std::uint32_t size, std::size_t actual) {
  std::vector<std::uint8_t> bytes = {1, 2, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 6, 0, 0, 0};
  for (int s : {0, 8, 16, 24}) bytes.push_back(static_cast<std::uint8_t>(size >> s));
  for (std::size_t i = 0; i < actual; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  return bytes;
}

TEST(OleItemHandlerTest, LoadAndSaveRoundTripAndOversizedDataFails) {
  RxRuntimeScope runtime;
  qeOleInitClasses();
  QeSmartPtr<QeOleItemHandler> handler = QeOleItemHandler::desc()->newInstance();
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->drawAspect(), 4u);
  for (std::size_t size : {std::size_t{0}, std::size_t{37}}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> bytes = record(static_cast<std::uint32_t>(size), size);
    auto in = QeFlatMemStream::createNew(bytes.data(), bytes.size());
    handler->load(*in);
    EXPECT_EQ(handler->dataSize(), size);
    auto out = QeMemoryStream::createNew();
    handler->save(*out);
    ASSERT_EQ(out->length(), bytes.size());
    std::vector<std::uint8_t> written(bytes.size());
    out->rewind();
    out->readBytes(written.data(), written.size());
    EXPECT_EQ(written, bytes);
  }
  // A size beyond the bytes left fails before anything is allocated.
  std::vector<std::uint8_t> lying = record(0xFFFFFFF0u, 3);
  auto in = QeFlatMemStream::createNew(lying.data(), lying.size());
  try {
    handler->load(*in);
    ADD_FAILURE() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeInvalidIndex);
  }
  handler = nullptr;
  qeOleUninitClasses();
}

// A module named as the class that gives it a fuller handler while loaded.
class FullerHandler : public QeOleItemSimplestHandler {
public:
  std::uint32_t drawAspect() const override { return 1; }
};
QeRxPseudoConstructor g_before = nullptr;
QeRxObjectPtr newFuller() {
  return QeRxObjectPtr(QeRxObjectImpl<FullerHandler, QeOleItemHandler>::createObject().get());
}
class FullerModule : public QeRxModule {
public:
  void startModule() override {
    g_before = QeOleItemHandler::desc()->constructorFunction();
    QeOleItemHandler::desc()->setConstructorFunction(&newFuller);
  }
  void stopModule() override {
    // desc() is null once the class is unregistered, and there is then no constructor to put back.
    if (QeOleItemHandler::desc()) QeOleItemHandler::desc()->setConstructorFunction(g_before);
  }
};

TEST(OleItemHandlerTest, AModuleNamedAsTheClassSuppliesAFullerHandler) {
  RxRuntimeScope runtime;
  qeOleInitClasses();
  const QeRxStaticModuleEntry* before = GetStaticModuleMap();
  // Without the module: the simplest handler.
  QeSmartPtr<QeOleItemHandler> plain = QeOleItemHandler::desc()->newInstance();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->drawAspect(), 4u);
  // The map is a local array, so the earlier map has to be back in place before the test returns.
  const QeRxStaticModuleEntry map[] = {
      {u"QeOleItemHandler", QeRxStaticModule<FullerModule>::createModule}, {nullptr, nullptr}};
  SetStaticModuleMap(map);
  QeSmartPtr<QeOleItemHandler> fuller = QeOleItemHandler::desc()->newInstance();
  ASSERT_TRUE(fuller);
  EXPECT_EQ(fuller->drawAspect(), 1u);
  // Both handlers go before the module whose function made the second, and the module before the
  // classes, so that stopModule still finds the class to restore.
  plain = nullptr;
  fuller = nullptr;
  EXPECT_TRUE(GetDynamicLinker()->releaseModuleByName(QeString(u"QeOleItemHandler")));
  SetStaticModuleMap(before);
  qeOleUninitClasses();
}

}  // namespace
