// Load notifications reaching plain event reactors.

#include "DwgLoadSupport.h"

#include <string>

#include "database/core/QeDbObjectModel.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgLoadEvents.h"

namespace
{

class ReadListener : public QeRxEventReactor
{
public:
  void databaseRead(QeDbDatabase* database) override
  {
    ++read;
    lastRead = database;
  }
  void partialReadStarting(QeDbDatabase*) override { ++partial; }
  int read = 0;
  int partial = 0;
  QeDbDatabase* lastRead = nullptr;
};

class LoadListener : public QeDbLoadEventReactor
{
public:
  void dwgFileOpened(QeDbDatabase*, const QeString&) override { ++opened; }
  void databaseRead(QeDbDatabase*) override { ++read; }
  int opened = 0;
  int read = 0;
};

// The least DXF drawing a load accepts: a header and an end.
std::string smallDxf()
{
  const char* groups[][2] = {{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1015"},
                             {"9", "$HANDSEED"}, {"5", "FFFF"}, {"0", "ENDSEC"}, {"0", "EOF"}};
  std::string text;
  for (const auto& g : groups)
    text += std::string(g[0]) + "\r\n" + g[1] + "\r\n";
  return text;
}

class Objmodel3Events : public DwgLoadTest
{
};

} // namespace

TEST_F(Objmodel3Events, EventReactorsHearTheDrawingRead)
{
  QeSmartPtr<QeRxEvent> events = GetRxEventService();
  ASSERT_TRUE(events);
  QeSmartPtr<ReadListener> plain = QeRxObjectImpl<ReadListener>::createObject();
  QeSmartPtr<LoadListener> load = QeRxObjectImpl<LoadListener>::createObject();
  events->addReactor(plain.get());
  events->addReactor(load.get());
  struct Remove
  {
    QeRxEvent* events;
    QeRxEventReactor* a;
    QeRxEventReactor* b;
    ~Remove()
    {
      events->removeReactor(a);
      events->removeReactor(b);
    }
  } remove{events.get(), plain.get(), load.get()};

  const std::string text = smallDxf();
  QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
  QeDbDatabasePtr db = dwgNewDatabase();
  ASSERT_EQ(dwgResultOf([&] { qeLoadDrawingFromStream(db.get(), stream.get(), false, nullptr, QeString()); }), 0);

  // Each hears it once, the load reactor through the same slot.
  EXPECT_EQ(plain->read, 1);
  EXPECT_EQ(plain->lastRead, db.get());
  EXPECT_EQ(load->read, 1);
  // Whole loads only; a DXF file is never opened as DWG.
  EXPECT_EQ(plain->partial, 0);
  EXPECT_EQ(load->opened, 0);

  // The partial-read slot is reached too, and a removed reactor hears nothing.
  qeFirePartialReadStarting(db.get());
  EXPECT_EQ(plain->partial, 1);
  events->removeReactor(plain.get());
  qeFireDatabaseRead(db.get());
  EXPECT_EQ(plain->read, 1);
  EXPECT_EQ(load->read, 2);
}
