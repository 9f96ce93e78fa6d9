/*
 * Runs the wizard's finish page over fake drawings and checks the log, output table, saved project
 * and messages it leaves. The fixture fills the wizard's pages with a working set-up; a test then
 * changes one part and starts the run through OnSetActive or RunExtraction. Pages and log keep
 * their state between runs of one fixture, so a second run builds on the first. The last test
 * checks instead how a remembered project path sets the welcome page's mode.
 */
#include "app/LumetraWizard.h"
#include "platform/Settings.h"
#include "FakeDrawing.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct WizardRun {
  // Member order matters: config takes its path from dir, and wizard holds on to opener, so each
  // must be built after what it uses.
  ScratchDir dir;
  ScratchConfigHome config{dir / "config"};
  FakeOpener opener;
  CLumetraWizard wizard{opener};
  MessageCapture messages;

  WizardRun() {
    opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
    opener.Add("/d/b.dwg", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
    wizard.m_finishPage.OnInitDialog();
    wizard.m_welcomePage.m_projectPath = dir / "p.pae";
    wizard.m_attDefPage.m_list = {{"MyBlock", "ATTINFO", "No", "Model Space"}};
    // The list is worked from its end: a.dxf, then b.dwg, then missing.dwg. The expected logs and
    // table rows follow that order, while the saved project keeps the list's own.
    wizard.m_fileListPage.m_list = {"/d/missing.dwg", "/d/b.dwg", "/d/a.dxf"};
    wizard.m_outputPage.m_outputType = kOutputCsv;
    wizard.m_outputPage.m_outputPath = dir / "out.csv";
  }
};

}  // namespace

TEST(RunExtraction, ExtractsEveryDrawingAndSavesTheProject) {
  WizardRun r;
  r.wizard.m_finishPage.OnSetActive();
  EXPECT_EQ(r.wizard.m_finishPage.m_logText,
            "The file /d/a.dxf extract finished.\n"
            "The file /d/b.dwg extract finished.\n"
            "Open the file /d/missing.dwg failed: File not found");
  EXPECT_EQ(ReadFile(r.dir / "out.csv"), "DwgName,No\na.dxf,17\nb.dwg,17");
  EXPECT_EQ(r.wizard.m_finishPage.m_outputNameShown, r.dir / "out.csv");
  // The project stores space before column heading, the reverse of m_list: {MyBlock, ATTINFO, No,
  // Model Space} becomes "MyBlock;ATTINFO;Model Space;No".
  EXPECT_EQ(ReadFile(r.dir / "p.pae"),
            "Attribute tag Begin\nMyBlock;ATTINFO;Model Space;No\nAttribute tag End\n"
            "Output File State Begin\n0\nOutput File State End\n"
            "Extract File Begin\n/d/missing.dwg\n/d/b.dwg\n/d/a.dxf\nExtract File End\n"
            "Extract Out File Begin\n1\n" + (r.dir / "out.csv") + "\n,\nExtract Out File End\n");
  EXPECT_EQ(LoadLastProjectPath(), r.dir / "p.pae");
  EXPECT_TRUE(r.messages.messages.empty());

  // A second run adds to the log and replaces the output.
  r.wizard.m_fileListPage.m_list = {"/d/b.dwg"};
  r.wizard.m_finishPage.OnSetActive();
  // New lines go at the end of the log, so the text after the last newline belongs to the second
  // run.
  EXPECT_EQ(r.wizard.m_finishPage.m_logText.substr(r.wizard.m_finishPage.m_logText.rfind('\n') + 1),
            "The file /d/b.dwg extract finished.");
  EXPECT_EQ(ReadFile(r.dir / "out.csv"), "DwgName,No\nb.dwg,17");
}

TEST(RunExtraction, StopsEarlyWithoutColumnsFilesOrOutput) {
  struct Case {
    void (*spoil)(CLumetraWizard&);
    const char* log;
  } cases[] = {
      {[](CLumetraWizard& w) { w.m_attDefPage.m_list.clear(); }, "Error! No defined Extract attribute !"},
      {[](CLumetraWizard& w) { w.m_fileListPage.m_list.clear(); }, "Error! No select Extract file !"},
      {[](CLumetraWizard& w) { w.m_outputPage.m_outputPath.clear(); }, "Error! No Export file!"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps one spoiled page from hiding the next case's error.
    WizardRun r;
    c.spoil(r.wizard);
    r.wizard.m_finishPage.RunExtraction();
    EXPECT_EQ(r.wizard.m_finishPage.m_logText, c.log);
    EXPECT_FALSE(FileExists(r.dir / "out.csv"));
    EXPECT_FALSE(FileExists(r.dir / "p.pae"));
    // The checks come before any work: no drawing is opened and no project is saved.
    EXPECT_EQ(r.opener.m_opened, 0);
  }
}

TEST(RunExtraction, ProjectProblemsDoNotStopTheRun) {
  WizardRun r;
  r.wizard.m_welcomePage.m_projectPath.clear();
  r.wizard.m_finishPage.RunExtraction();
  EXPECT_EQ(r.messages.messages, (std::vector<std::string>{"Not select attribute define file"}));
  EXPECT_TRUE(FileExists(r.dir / "out.csv"));

  // From here s captures the message boxes and owns the settings folder, so r's messages have to
  // be checked before this line.
  WizardRun s;
  s.wizard.m_welcomePage.m_projectPath = s.dir / "no/dir/p.pae";
  s.wizard.m_finishPage.RunExtraction();
  // rfind with position 0 finds the text only at the very start, so 0 means the project error was
  // logged ahead of the extraction lines.
  EXPECT_EQ(s.wizard.m_finishPage.m_logText.rfind("Open attribute define file " + (s.dir / "no/dir/p.pae") + " failed", 0),
            0u);
  EXPECT_TRUE(FileExists(s.dir / "out.csv"));
  // A project that could not be saved is not remembered either.
  EXPECT_EQ(LoadLastProjectPath(), "");

  // A read-only project is not replaced, for any user.
  WizardRun t;
  WriteFile(t.dir / "p.pae", "kept");
  // A superuser can open such a file for writing, so the refusal has to come from the permission
  // bits, not from a failed open.
  std::filesystem::permissions(t.dir / "p.pae", std::filesystem::perms::owner_read);
  t.wizard.m_finishPage.RunExtraction();
  EXPECT_EQ(t.wizard.m_finishPage.m_logText.rfind(
                "Open attribute define file " + (t.dir / "p.pae") + " failed: it is read-only\n", 0),
            0u)
      << t.wizard.m_finishPage.m_logText;
  EXPECT_EQ(ReadFile(t.dir / "p.pae"), "kept");
  EXPECT_TRUE(FileExists(t.dir / "out.csv"));
}

// When every drawing failed, the earlier output stays and the log says so;
// without one, none is made.
TEST(RunExtraction, WithoutADrawingExtractedTheEarlierOutputStays) {
  for (int type : {kOutputTxt, kOutputCsv, kOutputXls}) {
    WizardRun r;
    r.wizard.m_fileListPage.m_list = {"/d/missing.dwg"};
    r.wizard.m_outputPage.m_outputType = type;
    WriteFile(r.dir / "out.csv", "the earlier table");
    r.wizard.m_finishPage.RunExtraction();
    EXPECT_EQ(r.wizard.m_finishPage.m_logText,
              "Open the file /d/missing.dwg failed: File not found\n"
              "No drawing was extracted: the output " + (r.dir / "out.csv") + " is left as it was");
    EXPECT_EQ(ReadFile(r.dir / "out.csv"), "the earlier table");
    EXPECT_TRUE(FileExists(r.dir / "p.pae"));  // the project is saved all the same

    std::filesystem::remove(r.dir / "out.csv");
    // The log would otherwise still hold the first run's two lines, and the text after the first
    // newline would not be the new message alone.
    r.wizard.m_finishPage.m_logText.clear();
    r.wizard.m_finishPage.RunExtraction();
    EXPECT_EQ(r.wizard.m_finishPage.m_logText.substr(r.wizard.m_finishPage.m_logText.find('\n') + 1),
              "No drawing was extracted: the output " + (r.dir / "out.csv") + " is not written");
    EXPECT_FALSE(FileExists(r.dir / "out.csv"));
  }
}

TEST(RunExtraction, AFailedWalkIsLoggedAndLeavesNoRows) {
  WizardRun r;
  r.opener.Add("/d/bad.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    auto my = d->AddBlock("MyBlock");
    d->Insert(model, my, {{"ATTINFO", "partial"}});
    // The first reference has already given "partial" when this one fails, so the table shows that
    // values collected before the failure are dropped.
    d->m_failingReferences.insert(d->Insert(model, my));
    return d;
  });
  r.wizard.m_fileListPage.m_list = {"/d/bad.dwg", "/d/b.dwg"};
  r.wizard.m_finishPage.RunExtraction();
  EXPECT_EQ(r.wizard.m_finishPage.m_logText,
            "The file /d/b.dwg extract finished.\nExtract the file /d/bad.dwg failed: eUnknownHandle");
  EXPECT_EQ(ReadFile(r.dir / "out.csv"), "DwgName,No\nb.dwg,17");
}

TEST(RunExtraction, PageNotShownYetDoesNothing) {
  WizardRun r;
  // With this flag at 0 OnSetActive returns before it opens a drawing or logs a line.
  r.wizard.m_finishPage.m_pageInitialised = 0;
  r.wizard.m_finishPage.OnSetActive();
  EXPECT_EQ(r.opener.m_opened, 0);
  EXPECT_EQ(r.wizard.m_finishPage.m_logText, "");
}

TEST(LastProject, StartsInOpenModeWithARememberedProject) {
  ScratchDir dir;
  ScratchConfigHome config(dir / "cfg");
  FakeOpener opener;
  CLumetraWizard first(opener);
  first.m_welcomePage.InitFromLastProject();
  EXPECT_EQ(first.m_welcomePage.m_mode, 0);
  SaveLastProjectPath("/home/u/p.pae");
  CLumetraWizard second(opener);
  second.m_welcomePage.InitFromLastProject();
  EXPECT_EQ(second.m_welcomePage.m_mode, 1);
  EXPECT_EQ(second.m_welcomePage.m_projectPath, "/home/u/p.pae");
  // ScratchConfigHome only sets the variable; saving the path is what creates the cfg folder and
  // the file in it.
  EXPECT_TRUE(FileExists(dir / "cfg/Quobrel/DWG_DXF_Parvenko.conf"));
}
