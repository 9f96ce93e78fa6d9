#include "app/CommandLine.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "FakeDrawing.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

TEST(LumetraApp, WithoutAWindowLayerTheWizardCannotRun) {
  MessageCapture messages;
  CLumetraApp app;
  EXPECT_EQ(CLumetraApp::Instance(), &app);
  EXPECT_EQ(app.Run({}), kExitUsage);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].find("wizard"), std::string::npos);
  EXPECT_FALSE(app.m_engine.IsRunning());
}

TEST(LumetraApp, TheEngineRunsForTheWholeWizardOrBatchRun) {
  CLumetraApp app;
  bool runningInside = false;
  app.m_runWizard = [&](CLumetraWizard&) {
    runningInside = app.m_engine.IsRunning();
    return 0;
  };
  EXPECT_EQ(app.Run({}), kExitOk);
  EXPECT_TRUE(runningInside);
  EXPECT_FALSE(app.m_engine.IsRunning());

  // A batch run never reaches the wizard.
  ScratchDir dir;
  auto opener = std::make_unique<FakeOpener>();
  opener->Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  app.m_engine.SetOpener(std::move(opener));
  runningInside = false;
  EXPECT_EQ(app.Run({"/F", "/d/a.dxf", "/O", dir / "all.csv"}), kExitOk);
  EXPECT_FALSE(runningInside);
  EXPECT_EQ(ReadFile(dir / "all.csv"), "Model_MyBlock_ATTINFO\n17\n");
  EXPECT_FALSE(app.m_engine.IsRunning());

  // The engine is up before the command line is read: also a run that only
  // answers a usage error has it, and ends with it stopped.
  std::vector<bool> runningAtMessage;
  const platform::MessageHandler previous = platform::SetMessageHandler(
      [&](const std::string&, const std::string&, platform::MessageKind) {
        runningAtMessage.push_back(app.m_engine.IsRunning());
      });
  EXPECT_EQ(app.Run({"/F"}), kExitUsage);
  platform::SetMessageHandler(previous);
  ASSERT_FALSE(runningAtMessage.empty());
  for (bool running : runningAtMessage) EXPECT_TRUE(running);
  EXPECT_FALSE(app.m_engine.IsRunning());
}

TEST(LumetraApp, WithoutTheEngineEveryDrawingFailsByName) {
  MessageCapture messages;
  ScratchDir dir;
  CLumetraApp app;
  EXPECT_EQ(app.Run({"/F", "/d/a.dwg", "/O", dir / "o.csv"}), kExitFailed);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[0].rfind("Open the file /d/a.dwg failed: ", 0), 0u);
  EXPECT_EQ(messages.messages[1], "No drawing was extracted: the output " + (dir / "o.csv") + " is not written");
  EXPECT_FALSE(FileExists(dir / "o.csv"));
}

TEST(LumetraApp, PasswordQuestions) {
  MessageCapture messages;
  CAttOpenDwg engine;
  std::u16string password = u"unchanged";
  EXPECT_FALSE(engine.AskPassword("/d/secret.dwg", password));
  EXPECT_EQ(password, u"unchanged");
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{"The drawing /d/secret.dwg is encrypted and no password can be asked for"}));

  std::string asked;
  engine.m_passwordDialog = [&](const std::string& name, std::u16string& answer) {
    asked = name;
    answer = u"Sesam";
    return name == "/d/secret.dwg";
  };
  EXPECT_TRUE(engine.AskPassword("/d/secret.dwg", password));
  EXPECT_EQ(password, u"Sesam");
  password = u"unchanged";
  EXPECT_FALSE(engine.AskPassword("/d/other.dwg", password));  // cancelled
  EXPECT_EQ(password, u"unchanged");
  EXPECT_EQ(asked, "/d/other.dwg");
}
