// The wizard over the real drawing engine: tags imported from the sample
// drawing, templates that cannot be read, and a whole run whose output is
// compared with what the batch mode writes. Every page and dialog met on
// the way is saved as a picture under the build's screenshots folder.
#include "UiTestSupport.h"

#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "app/ui/Dialogs.h"
#include "app/ui/ImportAttributeDlg.h"
#include "app/ui/WizardDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string kSample = std::string(LUMETRA_SOURCE_DIR) + "/examples/sample.dxf";

using Table = std::vector<std::vector<std::string>>;

Table ListRows(platform::ui::CListView& list, int columns) {
  Table rows;
  for (int row = 0; row < list.GetItemCount(); ++row) {
    rows.emplace_back();
    for (int column = 0; column < columns; ++column) rows.back().push_back(list.GetItemText(row, column).toStdString());
  }
  return rows;
}

// The program sits in <build>/bin; the pictures go to <build>/screenshots.
std::string ScreenshotDir() { return (fs::path(LUMETRA_PROGRAM).parent_path().parent_path() / "screenshots").string(); }

// Lays the window out as it would be on screen, then saves its picture.
void Screenshot(QWidget& window, const std::string& name) {
  const bool wasVisible = window.isVisible();
  if (!wasVisible) window.show();
  QCoreApplication::processEvents();
  std::error_code ec;
  fs::create_directories(ScreenshotDir(), ec);
  const std::string path = ScreenshotDir() + "/" + name + ".png";
  EXPECT_TRUE(window.grab().save(QString::fromStdString(path), "PNG")) << path;
  if (!wasVisible) window.hide();
}

// Runs the program and returns its exit status.
int RunProgram(std::vector<std::string> args, const std::string& home) {
  std::string program = LUMETRA_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string homeVar = "HOME=" + home;
  char* envp[] = {homeVar.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class EngineWizard : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_engine.StartEngine();
  }
  void TearDown() override {
    m_engine.StopEngine();
    UiTest::TearDown();
  }

  CDrawingOpener& Opener() { return m_engine.Opener(); }

  CAttOpenDwg m_engine;
};

const Table kSampleRows = {{"TITLE", "NAME", "nobody", "Model Space"},
                           {"TITLE", "SHEET", "1", "Model Space"},
                           {"TITLE", "NAME", "nobody", "Model Space"},
                           {"TITLE", "SHEET", "1", "Model Space"}};

}  // namespace

TEST_F(EngineWizard, ImportListsTheTagsOfTheSampleDrawing) {
  CImportAttributeDlg dialog(Opener(), 1, 1);
  AnswerFileDialogs({{kSample}});
  dialog.m_browse->click();
  // One row per definition for each insertion of the block.
  EXPECT_EQ(ListRows(*dialog.m_list, 4), kSampleRows);
  EXPECT_TRUE(m_messages.messages.empty());

  // The sample has nothing in paper space.
  dialog.m_model->click();
  EXPECT_EQ(dialog.m_list->GetItemCount(), 0);
  dialog.m_model->click();
  ASSERT_EQ(dialog.m_list->GetItemCount(), 4);

  dialog.m_list->SetCheck(0, true);
  dialog.m_list->SetCheck(1, true);
  dialog.m_ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_chosenBlocks, (CStringArray{"TITLE", "TITLE"}));
  EXPECT_EQ(dialog.m_chosenTags, (CStringArray{"NAME", "SHEET"}));
  EXPECT_EQ(dialog.m_chosenSpaces, (CStringArray{"1", "1"}));
}

TEST_F(EngineWizard, ADrawingThatCannotBeOpenedSaysWhyAndChangesNothing) {
  const std::string garbage = m_dir / "garbage.dxf";
  const std::string truncated = m_dir / "truncated.dxf";
  WriteFile(garbage, "this is not a drawing\n");
  const std::string sample = ReadFile(kSample);
  WriteFile(truncated, sample.substr(0, sample.size() / 3));

  auto wizard = std::make_unique<CLumetraWizard>(Opener());
  CLumetraWizardDlg sheet(*wizard, Opener());
  ASSERT_TRUE(sheet.OnInitDialog());
  sheet.m_welcomePage.m_path->setText(QString::fromStdString(m_dir / "p.pae"));
  sheet.NextButton()->click();
  ASSERT_EQ(sheet.GetActiveIndex(), 1);
  wizard->m_attDefPage.AddImportedRows({"OLD"}, {"TAG"}, {"0"});
  sheet.m_attDefPage.Refresh();

  for (const std::string& path : {m_dir / "missing.dxf", garbage, truncated}) {
    SCOPED_TRACE(path);
    m_messages.messages.clear();
    Table listed;
    AnswerDialogs([&](QDialog& d) {
      auto* import = dynamic_cast<CImportAttributeDlg*>(&d);
      if (!import) return static_cast<int>(QDialog::Rejected);
      AnswerFileDialogs({{kSample}});
      import->m_browse->click();
      AnswerFileDialogs({{path}});
      import->m_browse->click();
      listed = ListRows(*import->m_list, 4);
      // Nothing was read, so nothing can be chosen from the bad drawing:
      // the user cancels.
      import->m_cancel->click();
      return import->result();
    });
    sheet.m_attDefPage.m_import->click();
    EXPECT_EQ(listed, kSampleRows);
    ASSERT_EQ(m_messages.messages.size(), 1u);
    const std::string& text = m_messages.messages[0];
    const std::string head = "Open the file " + path + " failed: ";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_GT(text.size(), head.size()) << "the engine's reason is missing";
    EXPECT_EQ(ListRows(*sheet.m_attDefPage.m_list, 4), (Table{{"OLD", "TAG", "OLD-TAG", "Paper Space"}}));
  }
}

// New project, tags imported from the sample, a file and a folder added,
// CSV chosen, finish: the output is the batch mode's for the same project
// and drawings.
TEST_F(EngineWizard, AWholeRunWritesWhatTheBatchModeWrites) {
  const std::string folder = m_dir / "drawings";
  fs::create_directories(folder + "/sub");
  fs::copy_file(kSample, folder + "/a.dxf");
  fs::copy_file(kSample, folder + "/sub/b.dxf");
  const std::string project = m_dir / "run.pae";
  const std::string output = m_dir / "run.txt";
  const std::string csv = m_dir / "run.csv";

  auto wizard = std::make_unique<CLumetraWizard>(Opener());
  CLumetraWizardDlg sheet(*wizard, Opener());
  ASSERT_TRUE(sheet.OnInitDialog());
  sheet.show();
  Screenshot(sheet, "page1-welcome");

  AnswerFileDialogs({{project}});
  sheet.m_welcomePage.m_create->click();
  EXPECT_EQ(wizard->m_welcomePage.GetProjectPath(), project);
  sheet.NextButton()->click();
  ASSERT_EQ(sheet.GetActiveIndex(), 1);

  AnswerDialogs([&](QDialog& d) {
    auto* import = dynamic_cast<CImportAttributeDlg*>(&d);
    if (!import) return static_cast<int>(QDialog::Rejected);
    AnswerFileDialogs({{kSample}});
    import->m_browse->click();
    import->m_selectAll->click();
    Screenshot(*import, "dialog-import-attributes");
    import->m_ok->click();
    return import->result();
  });
  sheet.m_attDefPage.m_import->click();
  // The second insertion's rows are the same rows: listed once.
  EXPECT_EQ(ListRows(*sheet.m_attDefPage.m_list, 4),
            (Table{{"TITLE", "SHEET", "TITLE-SHEET", "Model Space"}, {"TITLE", "NAME", "TITLE-NAME", "Model Space"}}));
  Screenshot(sheet, "page2-attributes");

  // The column title dialog, as the Edit Title button shows it.
  sheet.m_attDefPage.m_list->SelectRow(0);
  AnswerDialogs([&](QDialog& d) {
    auto* edit = dynamic_cast<CEditColDlg*>(&d);
    if (!edit) return static_cast<int>(QDialog::Rejected);
    Screenshot(*edit, "dialog-column-title");
    edit->m_cancel->click();
    return edit->result();
  });
  sheet.m_attDefPage.m_editTitle->click();
  sheet.m_attDefPage.m_list->clearSelection();
  sheet.NextButton()->click();
  ASSERT_EQ(sheet.GetActiveIndex(), 2);

  AnswerFileDialogs({{folder + "/a.dxf"}});
  sheet.m_fileListPage.m_addFiles->click();
  AnswerFileDialogs({{folder + "/sub"}});
  sheet.m_fileListPage.m_addFolder->click();
  EXPECT_EQ(sheet.m_fileListPage.m_list->GetItemCount(), 2);
  Screenshot(sheet, "page3-files");
  sheet.NextButton()->click();
  ASSERT_EQ(sheet.GetActiveIndex(), 3);

  sheet.m_outputPage.m_path->setText(QString::fromStdString(output));
  sheet.m_outputPage.OnPathKillFocus();
  // The delimiter dialog belongs to the TXT output, shown before CSV is chosen.
  AnswerDialogs([&](QDialog& d) {
    auto* delimiter = dynamic_cast<CDelimiterDlg*>(&d);
    if (!delimiter) return static_cast<int>(QDialog::Rejected);
    Screenshot(*delimiter, "dialog-delimiter");
    delimiter->m_cancel->click();
    return delimiter->result();
  });
  if (sheet.m_outputPage.m_delimiter->isVisible()) sheet.m_outputPage.m_delimiter->click();
  sheet.m_outputPage.m_format->setCurrentIndex(kOutputCsv);
  emit sheet.m_outputPage.m_format->activated(kOutputCsv);
  EXPECT_EQ(sheet.m_outputPage.m_path->text().toStdString(), csv);
  Screenshot(sheet, "page4-output");
  sheet.NextButton()->click();
  ASSERT_EQ(sheet.GetActiveIndex(), 4);
  Screenshot(sheet, "page5-finish");

  EXPECT_TRUE(m_messages.messages.empty()) << m_messages.messages.front();
  EXPECT_EQ(sheet.m_finishPage.m_log->toPlainText().toStdString(),
            "The file " + folder + "/a.dxf extract finished.\nThe file " + folder + "/sub/b.dxf extract finished.");
  const std::string written = ReadFile(csv);
  EXPECT_EQ(written, "DwgName,TITLE-SHEET,TITLE-NAME\na.dxf,1,Ada\na.dxf,2,Brunel\nb.dxf,1,Ada\nb.dxf,2,Brunel");
  sheet.FinishButton()->click();

  // The batch mode over the project the wizard saved and the same drawings.
  const std::string batch = m_dir / "batch.csv";
  ASSERT_EQ(RunProgram({"/C", project, "/D", folder, "/O", batch, "/T", "CSV"}, m_dir.Path()), 0);
  EXPECT_EQ(ReadFile(batch), written);
}

TEST_F(EngineWizard, SmallDialogsScreenshots) {
  CPasswordDlg password;
  password.SetMessage(QString::fromStdString(kSample));
  Screenshot(password, "dialog-password");
  CAboutDlg about;
  Screenshot(about, "dialog-about");
}
