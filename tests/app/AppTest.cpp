#include "app/CommandLine.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "FakeDrawing.h"
#include "TestFiles.h"
#include "host/ExStaticModules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

TEST(LumetraApp, WithoutAWindowLayerTheWizardCannotRun) {
  MessageCapture messages;
  CLumetraApp app;
  EXPECT_EQ(CLumetraApp::Instance(), &app);
  EXPECT_EQ(app.Run({}), kExitUsage);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].find("wizard"), std::string::npos);
  EXPECT_FALSE(app.m_engine.IsRunning());
}

// The program's own modules, found by name when engine code first asks:
// the modeler, the dimension-block recompute and the field evaluators, then
// the drawing interfaces, which are modules of their own in this engine.
TEST(LumetraApp, TheStaticModuleTableListsTheProgramsModules) {
  std::vector<std::string> names;
  const QeRxStaticModuleEntry* e = ExStaticModuleMap();
  for (; e->name; ++e) {
    EXPECT_NE(e->entry, nullptr);
    names.push_back(QeString(e->name).toUtf8());
  }
  EXPECT_EQ(e->entry, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"ModelerGeometry", "RecomputeDimBlock", "ExFieldEvaluator",
                                             "Vessk_Gi.dll", "Vessk_Gs.dll"}));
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
  engine.m_terminal = -1;  // no terminal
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

// Without the wizard's dialog the question is asked on the terminal, the
// answer not shown; the end of input cancels it.
TEST(LumetraApp, ABatchRunAsksForAPasswordOnItsTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  MessageCapture messages;
  CAttOpenDwg engine;
  engine.m_terminal = terminal;
  // Types the answer once the question is on the screen, and keeps what
  // the screen shows up to the line end that follows it.
  const auto ask = [&](const std::string& typed, std::u16string& password, std::string& shown) {
    shown.clear();
    std::thread user([&] {
      char buffer[256];
      bool answered = false;
      // A question never asked must not hold the test.
      pollfd screen{master, POLLIN, 0};
      for (ssize_t n; poll(&screen, 1, 5000) > 0 && (n = read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<size_t>(n));
        if (!answered && shown.find(": ") != std::string::npos) {
          answered = write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
          if (!answered) return;
        }
        if (answered && shown.find('\n') != std::string::npos) return;
      }
    });
    const bool given = engine.AskPassword("/d/secret.dwg", password);
    user.join();
    return given;
  };

  std::u16string password = u"unchanged";
  std::string shown;
  EXPECT_TRUE(ask("S\xC3\xA9sam\n", password, shown));
  EXPECT_EQ(password, u"S\u00e9sam");
  EXPECT_EQ(shown, "Password for the drawing /d/secret.dwg: \r\n");  // the answer not shown
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);  // given back

  password = u"unchanged";
  EXPECT_FALSE(ask("\x04", password, shown));  // end of input
  EXPECT_EQ(password, u"unchanged");
  EXPECT_TRUE(messages.messages.empty());
  close(terminal);
  close(master);
}

// The engine's progress meter is its own: its lines go to standard output,
// and stderr carries only what the program says.
TEST(LumetraApp, TheEnginesProgressLinesGoToStandardOutput) {
  ScratchDir dir;
  CLumetraApp app;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status =
      app.Run({"/F", std::string(LUMETRA_SOURCE_DIR) + "/examples/doors.dxf", "/O", dir / "all.csv"});
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, kExitOk) << err;
  EXPECT_NE(out.find("Meter Limit: 100\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Progress: "), std::string::npos) << out;
  EXPECT_EQ(err.find("Progress"), std::string::npos) << err;
  EXPECT_TRUE(FileExists(dir / "all.csv"));
}
