// The wizard's windows driven headless: pages filled, Next and Back
// pressed, messages and the project written checked.
#include "UiTestSupport.h"

#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "app/ui/Dialogs.h"
#include "app/ui/ImportAttributeDlg.h"
#include "app/ui/TemplateImport.h"
#include "app/ui/WizardDialog.h"
#include "platform/Settings.h"
#include "tests/app/FakeDrawing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

// The template of the tests: a title block in model space with repeated
// tags, and a nested block in a paper layout.
std::unique_ptr<FakeDrawing> MakeTemplate() {
  auto d = std::make_unique<FakeDrawing>();
  auto model = d->AddLayout("Model");
  auto paper = d->AddLayout("Layout1");
  // The values carry format codes that the listing is expected to strip: the first comes out as
  // A-100, "\\P;" comes out empty, and "x;y" stays whole because its semicolon closes no code.
  // NAME and Name differ in case alone, so they count as a repeated tag.
  auto title = d->AddBlock("TITLE", {{"DWGNO", "\\fArial|b0;\\C1;A-100"}, {"NAME", "x;y"}, {"Name", "\\P;"}});
  auto inner = d->AddBlock("INNER", {{"REV", "0"}});
  auto outer = d->AddBlock("OUTER", {{"A", "1"}, {"A", "2"}, {"a", "3"}});
  // INNER is reachable through OUTER alone, so its row appears only if the lister goes down into
  // nested blocks.
  d->Insert(outer, inner);
  // The inserted values differ from the definitions on purpose: A-101 here against A-100 in the
  // block shows which of the two a listing took.
  d->Insert(model, title, {{"DWGNO", "A-101"}, {"NAME", "Pump"}, {"Name", "Valve"}});
  d->Insert(paper, outer, {{"A", "p"}});
  return d;
}

// Turns the rows into plain text in the order block, tag, value, space, so that a whole listing
// can be compared with a Table literal and is printed readably when it differs.
std::vector<std::vector<std::string>> Rows(const std::vector<CImportRow>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : rows) out.push_back({r.block, r.tag, r.value, r.space});
  return out;
}

using Table = std::vector<std::vector<std::string>>;

}  // namespace

TEST(TemplateLister, ListsEveryDefinitionOfTheReferencedBlocks) {
  auto d = MakeTemplate();
  CTemplateLister lister;
  std::vector<CImportRow> rows;
  lister.ListSpaces(*d, rows);
  // Values come from the block definitions, not from the inserts. A repeated tag gets the number
  // of earlier tags equal to it when case is ignored, and keeps its own spelling: A, A, a become
  // A, A(1), a(2). A nested block follows its parent's rows and carries the space of the layout
  // through which it was reached.
  EXPECT_EQ(Rows(rows), (Table{{"TITLE", "DWGNO", "A-100", "Model Space"},
                               {"TITLE", "NAME", "x;y", "Model Space"},
                               {"TITLE", "Name(1)", "", "Model Space"},
                               {"OUTER", "A", "1", "Paper Space"},
                               {"OUTER", "A(1)", "2", "Paper Space"},
                               {"OUTER", "a(2)", "3", "Paper Space"},
                               {"INNER", "REV", "0", "Paper Space"}}));

  struct Case {
    int model, paper;
    // Model space alone gives the three TITLE rows, paper space alone gives OUTER's three plus
    // INNER's one, and with both switches off nothing is listed.
    size_t rows;
  } cases[] = {{1, 0, 3}, {0, 1, 4}, {0, 0, 0}};
  for (const Case& c : cases) {
    lister.m_modelSpace = c.model;
    lister.m_paperSpace = c.paper;
    // Emptied before every call, so that the count belongs to this case alone.
    rows.clear();
    lister.ListSpaces(*d, rows);
    EXPECT_EQ(rows.size(), c.rows) << c.model << c.paper;
  }
}

TEST(TemplateLister, PaperLayoutsInStoredOrderAndSelfInsertsEndQuietly) {
  auto d = std::make_unique<FakeDrawing>();
  d->AddLayout("Model");
  // Layout2 is created before Layout1, so an order by name would put B1 first, while the stored
  // order puts B2 first.
  auto second = d->AddLayout("Layout2");
  auto first = d->AddLayout("Layout1");
  auto b2 = d->AddBlock("B2", {{"T", ""}});
  auto b1 = d->AddBlock("B1", {{"T", ""}});
  d->Insert(second, b2);
  d->Insert(first, b1);
  // A block that inserts itself, directly and through another.
  auto loop = d->AddBlock("LOOP", {{"L", ""}});
  auto other = d->AddBlock("OTHER", {{"O", ""}});
  // LOOP contains itself and also OTHER, which contains LOOP again. A lister that followed every
  // insert blindly would never return; the expected table has one row for LOOP and one for OTHER.
  d->Insert(loop, loop);
  d->Insert(loop, other);
  d->Insert(other, loop);
  d->Insert(first, loop);
  CTemplateLister lister;
  std::vector<CImportRow> rows;
  lister.ListSpaces(*d, rows);
  EXPECT_EQ(Rows(rows), (Table{{"B2", "T", "", "Paper Space"},
                               {"B1", "T", "", "Paper Space"},
                               {"LOOP", "L", "", "Paper Space"},
                               {"OTHER", "O", "", "Paper Space"}}));

  // An error ends the listing; the rows before it stay.
  auto bad = d->AddBlock("BAD");
  // Inserted last into the layout that is listed last, so the four good rows are already found
  // when this reference throws.
  auto ref = d->Insert(first, bad);
  d->m_failingReferences.insert(ref);
  rows.clear();
  EXPECT_THROW(lister.ListSpaces(*d, rows), std::runtime_error);
  EXPECT_EQ(rows.size(), 4u);
}

// ---------------------------------------------------------------------------
// Dialogs

class Dialogs : public UiTest {};

TEST_F(Dialogs, ImportDialogReturnsTheCheckedRows) {
  FakeOpener opener;
  opener.Add("/t/title.dwg", MakeTemplate);
  // The two numbers are the starting switches for model and paper space, as the check boxes show
  // just below.
  CImportAttributeDlg dialog(opener, 1, 0);
  EXPECT_EQ(dialog.windowTitle(), "Quobrel Tessaline");
  EXPECT_TRUE(dialog.m_model->isChecked());
  EXPECT_FALSE(dialog.m_paper->isChecked());

  // No template yet: switching a space loads nothing.
  dialog.m_paper->click();
  EXPECT_EQ(opener.m_opened, 0);
  EXPECT_EQ(dialog.m_paperSpace, 1);

  // The answer has to be queued before the click, because the file dialog's handler runs inside
  // it; with an empty queue the browse would count as cancelled.
  AnswerFileDialogs({{"/t/title.dwg"}});
  dialog.m_browse->click();
  EXPECT_EQ(dialog.m_path->text(), "/t/title.dwg");
  // Seven rows, three from model space and four from paper space, because the click above has
  // switched paper space on.
  ASSERT_EQ(dialog.m_list->GetItemCount(), 7);
  EXPECT_EQ(dialog.m_list->GetItemText(2, 1), "Name(1)");

  // With no row checked, OK reports the message and leaves the dialog open. Its result is then
  // still the initial one, which equals Rejected.
  dialog.m_ok->click();
  EXPECT_EQ(m_messages.messages, std::vector<std::string>{"No attribute tag seleced"});
  EXPECT_EQ(dialog.result(), QDialog::Rejected);

  // Rows 0 and 6 are the first and last of the listing, TITLE/DWGNO in model space and INNER/REV
  // in paper space. The three result arrays run in parallel, and the space is written as "1" for
  // model and "0" for paper.
  dialog.m_list->SetCheck(0, true);
  dialog.m_list->SetCheck(6, true);
  dialog.m_ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_chosenBlocks, (CStringArray{"TITLE", "INNER"}));
  EXPECT_EQ(dialog.m_chosenTags, (CStringArray{"DWGNO", "REV"}));
  EXPECT_EQ(dialog.m_chosenSpaces, (CStringArray{"1", "0"}));

  // The dialog has been accepted but not destroyed, so its buttons can still be driven; the rest
  // of the test relies on that.
  dialog.m_selectAll->click();
  for (int row = 0; row < dialog.m_list->GetItemCount(); ++row) EXPECT_TRUE(dialog.m_list->GetCheck(row));
  dialog.m_removeAll->click();
  for (int row = 0; row < dialog.m_list->GetItemCount(); ++row) EXPECT_FALSE(dialog.m_list->GetCheck(row));

  // Both spaces off: the reload lists nothing.
  dialog.m_model->click();
  dialog.m_paper->click();
  EXPECT_EQ(dialog.m_list->GetItemCount(), 0);

  // A template that does not open leaves the list alone and says why.
  dialog.m_model->click();
  // Switching model space on again reads the template anew and brings back the three TITLE rows.
  // They are what the failed browse below must leave in place.
  EXPECT_EQ(dialog.m_list->GetItemCount(), 3);
  m_messages.messages.clear();
  AnswerFileDialogs({{"/t/missing.dwg"}});
  dialog.m_browse->click();
  EXPECT_EQ(dialog.m_list->GetItemCount(), 3);
  EXPECT_EQ(m_messages.messages, std::vector<std::string>{"Open the file /t/missing.dwg failed: File not found"});

  // An error part-way through the listing keeps the rows found before it.
  opener.Add("/t/bad.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    d->Insert(model, d->AddBlock("GOOD", {{"T", ""}}));
    // The block definition is sound; it is the reference to it that fails, after GOOD has been
    // listed.
    d->m_failingReferences.insert(d->Insert(model, d->AddBlock("BAD")));
    return d;
  });
  m_messages.messages.clear();
  AnswerFileDialogs({{"/t/bad.dwg"}});
  dialog.m_browse->click();
  // One row and not four: a template that opens replaces the old list even when its listing breaks
  // off, unlike one that does not open at all.
  ASSERT_EQ(dialog.m_list->GetItemCount(), 1);
  EXPECT_EQ(dialog.m_list->GetItemText(0, 0), "GOOD");
  ASSERT_EQ(m_messages.messages.size(), 1u);
  // rfind with start position 0 finds the text at the very beginning or not at all, so this is a
  // "starts with" test. What follows the prefix is the error's own text and is left open.
  EXPECT_EQ(m_messages.messages[0].rfind("Read the file /t/bad.dwg failed: ", 0), 0u);
}

TEST_F(Dialogs, PasswordIsTakenInCapitalsAndCut) {
  CPasswordDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Password");
  dialog.SetMessage("a.dwg");
  EXPECT_EQ(dialog.m_message->text(), "a.dwg");
  dialog.m_edit->setFocus();
  for (char c : std::string("ab1")) {
    // The key code is 0 and the character travels in the event's text, which is what a line edit
    // inserts. Sending real key events lets the test see the capitals appear while typing: "ab1"
    // becomes "AB1".
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QCoreApplication::sendEvent(dialog.m_edit, &key);
  }
  EXPECT_EQ(dialog.m_edit->text(), "AB1");
  dialog.m_ok->click();
  EXPECT_EQ(dialog.Password(), u"AB1");

  CPasswordDlg longOne;
  // 300 characters go in and 259 come back, so the length limit holds for text that is set in one
  // piece as well as for typed text.
  longOne.m_edit->setText(QString(300, QChar('X')));
  longOne.m_ok->click();
  EXPECT_EQ(longOne.Password().size(), 259u);

  // An empty password is a valid answer: OK still accepts the dialog. The caller has to look at
  // the result to tell this from a cancel, since both give an empty string.
  CPasswordDlg empty;
  empty.m_ok->click();
  EXPECT_EQ(empty.result(), QDialog::Accepted);
  EXPECT_TRUE(empty.Password().empty());

  CPasswordDlg cancelled;
  // The text is still in the field when Cancel is pressed, yet Password() must not hand it out.
  cancelled.m_edit->setText("SECRET");
  cancelled.m_cancel->click();
  EXPECT_TRUE(cancelled.Password().empty());
}

TEST_F(Dialogs, DelimiterChoices) {
  struct Case {
    std::string delimiter;
    // Tab and space stand in the list as two tabs and three spaces, and must match exactly. A
    // single tab is therefore as unknown as "#", and both fall back to index 0, the comma.
    int index;
  } cases[] = {{",", 0}, {":", 1}, {";", 2}, {"\t\t", 3}, {"   ", 4}, {"|", 5}, {"^", 6}, {"#", 0}, {"\t", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CDelimiterDlg::IndexOfDelimiter(c.delimiter), c.index) << c.delimiter;
    CDelimiterDlg dialog(c.delimiter);
    EXPECT_EQ(dialog.m_list->currentIndex(), c.index);
  }
  // The list shows the comma for "#", so the choice has to be changed and confirmed before
  // Delimiter() gives something else; index 4 gives the three spaces.
  CDelimiterDlg dialog("#");
  dialog.m_list->setCurrentIndex(4);
  dialog.m_ok->click();
  EXPECT_EQ(dialog.Delimiter(), "   ");
  CDelimiterDlg kept("#");
  kept.m_cancel->click();
  EXPECT_EQ(kept.Delimiter(), "#");  // an unknown delimiter stays until confirmed
}

TEST_F(Dialogs, AboutBoxLinks) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), "About Quobrel Lumetra 2016");
  // The click goes through to the shell handler of the fixture, which records the target in
  // m_opened and opens nothing.
  about.m_web->Click();
  about.m_mail->Click();
  ASSERT_EQ(m_opened.size(), 2u);
  EXPECT_EQ(m_opened[0], about.m_web->Text().toStdString());
  // The mail label shows the bare address, and the prefix is added on the way to the shell; the
  // web label's text is passed as it stands.
  EXPECT_EQ(m_opened[1], "mailto:" + about.m_mail->Text().toStdString());
}

// ---------------------------------------------------------------------------
// The whole wizard

namespace {

// Drives the wizard against an opener that knows one drawing and one template. Start builds the
// data object and its window, ImportRows prepares the answers to the import dialog, and FillAndRun
// takes the pages through to the extraction. Tests look at the window for what the user sees and
// at m_wizard for the data behind it.
class WizardRun : public UiTest {
 protected:
  void SetUp() override {
    // gtest calls just the overriding SetUp, so without this line the hooks and the scratch
    // settings would be missing.
    UiTest::SetUp();
    m_opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
    m_opener.Add("/t/title.dwg", MakeTemplate);
  }

  std::unique_ptr<CLumetraWizardDlg> Start() {
    // Replaces the data object of an earlier Start. The window works on that object by reference,
    // so a window from an earlier call must be destroyed before Start is called again.
    m_wizard = std::make_unique<CLumetraWizard>(m_opener);
    auto dialog = std::make_unique<CLumetraWizardDlg>(*m_wizard, m_opener);
    EXPECT_TRUE(dialog->OnInitDialog());
    return dialog;
  }

  // Answers the import dialog: the template, then the rows to check.
  void ImportRows(std::vector<int> rows) {
    // The hook runs later, when the import button is pressed, so it takes the rows by value. It
    // stays in force until another hook replaces it or TearDown removes it, and it rejects a
    // dialog of any other type.
    AnswerDialogs([this, rows](QDialog& dialog) {
      auto* import = dynamic_cast<CImportAttributeDlg*>(&dialog);
      if (!import) return static_cast<int>(QDialog::Rejected);
      // This overwrites the queue of file answers, so a test must queue its own answers after the
      // import and not before it.
      AnswerFileDialogs({{"/t/title.dwg"}});
      import->m_browse->click();
      // The numbers are positions in the template's full listing when both spaces are on: 0 to 2
      // are TITLE, 3 to 5 OUTER and 6 INNER.
      for (int row : rows) import->m_list->SetCheck(row, true);
      import->m_ok->click();
      // The hook's return value stands for the result of the modal call, so handing on the
      // dialog's own result makes a refused OK count as a rejected import.
      return import->result();
    });
  }

  // Runs the pages through to the finish page with one project.
  void FillAndRun(CLumetraWizardDlg& dialog, const std::string& project, const std::string& output) {
    dialog.m_welcomePage.m_path->setText(QString::fromStdString(project));
    dialog.NextButton()->click();
    // A failed ASSERT leaves this helper but not the test that called it, so callers check the
    // active page themselves afterwards.
    ASSERT_EQ(dialog.GetActiveIndex(), 1);
    ImportRows({0});
    dialog.m_attDefPage.m_import->click();
    // The sample drawing's block, typed as if from another template.
    m_wizard->m_attDefPage.AddImportedRows({"MyBlock"}, {"ATTINFO"}, {"1"});
    // The row above went straight into the data object, past the window, so the list has to be
    // told to show it.
    dialog.m_attDefPage.Refresh();
    dialog.NextButton()->click();
    ASSERT_EQ(dialog.GetActiveIndex(), 2);
    AnswerFileDialogs({{"/d/a.dxf"}});
    dialog.m_fileListPage.m_addFiles->click();
    dialog.NextButton()->click();
    ASSERT_EQ(dialog.GetActiveIndex(), 3);
    dialog.m_outputPage.m_path->setText(QString::fromStdString(output));
    // Called directly, the handler also adapts the extension: a path ending in out.txt goes on as
    // out.csv.
    dialog.m_outputPage.OnFormatChange(kOutputCsv);
    // This Next starts the extraction if the output is accepted. The page reached is not checked
    // here, because one test passes an output that must be refused.
    dialog.NextButton()->click();
  }

  FakeOpener m_opener;
  std::unique_ptr<CLumetraWizard> m_wizard;
};

}  // namespace

TEST_F(WizardRun, EveryPageRefusesToGoOnWithoutItsInput) {
  auto dialog = Start();
  EXPECT_EQ(dialog->windowTitle(), "Quobrel Tessaline 2016");
  // First start: no last project, create mode.
  EXPECT_TRUE(dialog->m_welcomePage.m_create->isChecked());
  // Mode 0 creates a project and mode 1 opens one.
  EXPECT_EQ(m_wizard->m_welcomePage.m_mode, 0);
  EXPECT_FALSE(dialog->BackButton()->isEnabled());

  const std::vector<std::string> expected = {
      "Please press \"Browse\" to create a Attribute Extraction Project(*.PAE) file first!",
      "Please click the button \"Import\" to import attribute tag from a template drawing file.",
      "Do not select extracted dwg/dxf file ",
      "Please press \"Browse\" to create a new file for output.",
  };
  // From here on the pattern repeats for the first four pages: Next without the input stays and
  // adds one message, then the input is given and Next moves on.
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 0);
  dialog->m_welcomePage.m_path->setText(QString::fromStdString(m_dir / "p.pae"));
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 1);
  EXPECT_EQ(dialog->m_attDefPage.GetTitle(), "Attribute Definition");
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 1);
  m_wizard->m_attDefPage.AddImportedRows({"B"}, {"T"}, {"1"});
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 2);
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 2);
  // Next looks at the wizard's data, so a drawing put there directly is enough, although the
  // window's list does not show it.
  m_wizard->m_fileListPage.m_list.push_back("/d/a.dxf");
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 3);
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 3);
  // Comparing the whole list also proves that the steps which were accepted added no message of
  // their own.
  EXPECT_EQ(m_messages.messages, expected);

  // An existing spreadsheet is refused; an existing text file is not.
  WriteFile(m_dir / "old.xls", "x");
  // The format list has not been touched; a path that ends in .xls is enough for the refusal.
  dialog->m_outputPage.m_path->setText(QString::fromStdString(m_dir / "old.xls"));
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 3);
  // The four messages from above are still there, so the refusal is the fifth, at index 4.
  ASSERT_EQ(m_messages.messages.size(), 5u);
  EXPECT_EQ(m_messages.messages[4].rfind("The file " + (m_dir / "old.xls") + " has already existed.", 0), 0u);
}

// "Create a New ... Project" with a path in a folder that does not exist:
// the page says so and stays, and nothing of the run happens.
TEST_F(WizardRun, TheWelcomePageRefusesAProjectItCouldNotSave) {
  auto dialog = Start();
  const std::string lost = m_dir / "no/such/p.pae";
  AnswerFileDialogs({{lost}});
  // The Create button asks for the file by itself, without a press on Browse, and the path it gets
  // is shown even though its folder is missing. The check comes with Next.
  dialog->m_welcomePage.m_create->click();
  EXPECT_EQ(m_fileRequests.back().kind, platform::ui::FileDialogKind::Save);
  EXPECT_EQ(dialog->m_welcomePage.m_path->text().toStdString(), lost);
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 0);
  EXPECT_EQ(m_messages.messages,
            (std::vector<std::string>{"The project file " + lost + " cannot be created: the folder " +
                                      (m_dir / "no/such") + " does not exist"}));
  // A folder that is there but takes no file (root passes every permission
  // test, so only writing tells).
  m_messages.messages.clear();
  dialog->m_welcomePage.m_path->setText(QStringLiteral("/proc/new.pae"));
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 0);
  // The message goes on with the system's reason in brackets, so just its beginning is compared.
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].rfind("The project file /proc/new.pae cannot be created: writing it failed (", 0), 0u)
      << m_messages.messages[0];
  // Typed over, the path is taken, and the file made to try it goes again
  // when the wizard is cancelled before any run.
  m_messages.messages.clear();
  dialog->m_welcomePage.m_path->setText(QString::fromStdString(m_dir / "p.pae"));
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 1);
  EXPECT_TRUE(m_messages.messages.empty());
  // The refused attempt must not have made the missing folder on the way.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "no"));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "p.pae"));
  // Destroying the window counts as cancelling. Until then the trial file stays on disk, and since
  // no run has saved a project into it, it is removed here.
  dialog.reset();
  EXPECT_FALSE(std::filesystem::exists(m_dir / "p.pae"));
}

// A project that exists is tried without a change, and kept on cancel.
TEST_F(WizardRun, AnExistingProjectTriedOnThePageIsKept) {
  auto dialog = Start();
  const std::string kept = m_dir / "kept.pae";
  // The file is empty on purpose: whether it is removed has to depend on who made it, not on its
  // size.
  WriteFile(kept, "");
  AnswerFileDialogs({{kept}});
  dialog->m_welcomePage.m_create->click();
  EXPECT_EQ(dialog->m_welcomePage.m_path->text().toStdString(), kept);
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 1);
  dialog.reset();
  EXPECT_TRUE(std::filesystem::exists(kept));
}

// An existing workbook is never written over, typed or chosen through the
// save dialog; a new name goes on.
TEST_F(WizardRun, AnExistingWorkbookIsRefusedHoweverChosen) {
  auto dialog = Start();
  const std::string old = m_dir / "old.xls";
  WriteFile(old, "x");
  // A complete CSV run comes first, so that the output page is reached with all other input valid
  // and whatever is refused later is due to the workbook.
  FillAndRun(*dialog, m_dir / "p.pae", m_dir / "first.csv");
  ASSERT_EQ(dialog->GetActiveIndex(), 4);
  dialog->BackButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 3);
  COutputPageWnd& output = dialog->m_outputPage;
  // The combo box and the handler are both set, so that window and data agree on the format. The
  // path comes last, because a format change rewrites the extension of the path already there.
  output.m_format->setCurrentIndex(kOutputXls);
  output.OnFormatChange(kOutputXls);
  output.m_path->setText(QString::fromStdString(old));
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 3);
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].rfind("The file " + old + " has already existed.", 0), 0u);

  m_messages.messages.clear();
  // The same file now arrives through the save dialog. Its answer does not count as leave to
  // overwrite, so the refusal is repeated word for word and the content stays "x".
  AnswerFileDialogs({{old}});
  output.m_browse->click();
  EXPECT_EQ(output.m_path->text().toStdString(), old);
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 3);
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].rfind("The file " + old + " has already existed.", 0), 0u);
  EXPECT_EQ(ReadFile(old), "x");

  m_messages.messages.clear();
  const std::string fresh = m_dir / "fresh.xls";
  AnswerFileDialogs({{fresh}});
  output.m_browse->click();
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 4);
  // The text after << is evaluated only when the check fails, so front() is not called on the
  // empty list.
  EXPECT_TRUE(m_messages.messages.empty()) << m_messages.messages.front();
  EXPECT_EQ(ReadFile(fresh).rfind("\xD0\xCF\x11\xE0", 0), 0u);  // a workbook
  EXPECT_EQ(ReadFile(old), "x");
}

TEST_F(WizardRun, ATypedProjectNameIsMadeWhole) {
  auto dialog = Start();
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* typed;
    // A bare name gets the current folder and the extension, "/a/b.PAE" already has the extension
    // in another case and stays as typed, and an empty field stays empty instead of becoming a
    // file called ".pae".
    std::string expected;
  } cases[] = {{"proj", cwd + "/proj.pae"}, {"/a/b.PAE", "/a/b.PAE"}, {"", ""}};
  for (const Case& c : cases) {
    dialog->m_welcomePage.m_path->setText(c.typed);
    // setText moves no focus, so the handler for leaving the field is called by hand; it has to
    // bring the window and the data to the same path.
    dialog->m_welcomePage.OnPathKillFocus();
    EXPECT_EQ(dialog->m_welcomePage.m_path->text().toStdString(), c.expected);
    EXPECT_EQ(m_wizard->m_welcomePage.GetProjectPath(), c.expected);
  }
  // Open mode browses with an Open dialog, create mode with a Save dialog.
  AnswerFileDialogs({{m_dir / "x.pae"}});
  dialog->m_welcomePage.m_open->click();
  EXPECT_EQ(m_fileRequests.back().kind, platform::ui::FileDialogKind::Open);
  EXPECT_EQ(m_wizard->m_welcomePage.m_mode, 1);
  EXPECT_EQ(m_wizard->m_welcomePage.GetProjectPath(), m_dir / "x.pae");
  // One empty answer, which the wizard sees as a cancelled dialog.
  AnswerFileDialogs({{}});
  dialog->m_welcomePage.m_browse->click();
  EXPECT_EQ(m_fileRequests.back().kind, platform::ui::FileDialogKind::Open);
  EXPECT_TRUE(m_messages.messages.empty());  // cancelled: nothing loaded
}

TEST_F(WizardRun, AFullRunWritesTheOutputTheProjectAndTheLog) {
  auto dialog = Start();
  const std::string project = m_dir / "p.pae";
  // Given as .txt, the output must end up as out.csv after the change of format, which the checks
  // below rely on.
  const std::string output = m_dir / "out.txt";
  FillAndRun(*dialog, project, output);
  ASSERT_EQ(dialog->GetActiveIndex(), 4);
  // The window is never shown, so isVisible() would be false for both buttons; isVisibleTo() asks
  // whether they would show if the window did.
  EXPECT_TRUE(dialog->FinishButton()->isVisibleTo(dialog.get()));
  EXPECT_FALSE(dialog->NextButton()->isVisibleTo(dialog.get()));

  const std::string csv = m_dir / "out.csv";
  EXPECT_EQ(dialog->m_outputPage.m_path->text().toStdString(), csv);
  EXPECT_FALSE(dialog->m_outputPage.m_delimiter->isVisible());
  // The header holds the two column titles after the drawing's name. The sample drawing has no
  // TITLE block, so that field is empty, and ATTINFO gives 17. The drawing appears without its
  // folder because full paths are off, and there is no line break at the end.
  EXPECT_EQ(ReadFile(csv), "DwgName,TITLE-DWGNO,MyBlock-ATTINFO\na.dxf,,17");
  // The template's block is in no drawing of the run: its column is named.
  const std::string run = "The file /d/a.dxf extract finished.\n"
                          "Warning: no drawing of the run filled the column TITLE-DWGNO (TITLE-DWGNO in model space)";
  EXPECT_EQ(dialog->m_finishPage.m_log->toPlainText().toStdString(), run);
  EXPECT_EQ(dialog->m_finishPage.m_output->text().toStdString(), csv);
  // The 0 under the output state is the full path option, switched off. In the last section come
  // the format, here 1 for CSV, then the path and the delimiter, which is stored even though a CSV
  // run offers no choice of it.
  EXPECT_EQ(ReadFile(project),
            "Attribute tag Begin\n"
            "TITLE;DWGNO;Model Space;TITLE-DWGNO\n"
            "MyBlock;ATTINFO;Model Space;MyBlock-ATTINFO\n"
            "Attribute tag End\n"
            "Output File State Begin\n0\nOutput File State End\n"
            "Extract File Begin\n/d/a.dxf\nExtract File End\n"
            "Extract Out File Begin\n1\n" + csv + "\n,\nExtract Out File End\n");
  // Reading through a new store shows that the last project has reached the settings file and is
  // not just held in memory.
  EXPECT_EQ(platform::CSettingsStore(SettingsFile()).Read("ParvenkoDef"), project);
  EXPECT_TRUE(m_messages.messages.empty());

  dialog->m_finishPage.m_open->click();
  EXPECT_EQ(m_opened, std::vector<std::string>{csv});
  m_wizard->m_finishPage.m_outputNameShown.clear();
  dialog->m_finishPage.m_open->click();  // no output name: nothing to open
  EXPECT_EQ(m_opened.size(), 1u);

  // Back and forward again: a second run adds to the log, after what the
  // user typed into it.
  dialog->BackButton()->click();
  EXPECT_TRUE(dialog->NextButton()->isVisibleTo(dialog.get()));
  dialog->m_finishPage.m_log->appendPlainText("note");
  dialog->NextButton()->click();
  // The log must read first run, typed note, second run. A page that wrote its own stored text
  // back on the second run would lose the note.
  EXPECT_EQ(dialog->m_finishPage.m_log->toPlainText().toStdString(), run + "\nnote\n" + run);

  dialog->FinishButton()->click();
  // Finish ends the dialog with its own result code, so the caller can tell it from a cancel.
  EXPECT_EQ(dialog->result(), platform::ui::CWizardSheet::kIdFinish);
}

TEST_F(WizardRun, TheLastProjectIsOfferedAndLoadedByThePages) {
  {
    // The inner block destroys the first window before the next Start replaces the data it works
    // on. The settings live in the scratch folder, which lasts for the whole test, so the second
    // start finds the project of the first.
    auto first = Start();
    FillAndRun(*first, m_dir / "p.pae", m_dir / "out.csv");
  }
  auto dialog = Start();
  EXPECT_TRUE(dialog->m_welcomePage.m_open->isChecked());
  EXPECT_EQ(dialog->m_welcomePage.m_path->text().toStdString(), m_dir / "p.pae");
  // The path is filled in at the start, but the project's rows are looked for only after this
  // Next.
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->m_attDefPage.m_list->GetItemCount(), 2);
  EXPECT_EQ(dialog->m_attDefPage.m_list->GetItemText(1, 2), "MyBlock-ATTINFO");
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->m_fileListPage.m_list->GetItemCount(), 1);
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->m_outputPage.m_format->currentIndex(), kOutputCsv);
  EXPECT_EQ(dialog->m_outputPage.m_path->text().toStdString(), m_dir / "out.csv");

  // Browsing to a project loads it into the pages that exist, and the
  // check box shows the loaded option.
  WriteFile(m_dir / "q.pae",
            "Attribute tag Begin\nB;T;Paper Space;Title\nAttribute tag End\n"
            "Output File State Begin\n1\nOutput File State End\n"
            "Extract File Begin\n/x/1.dwg\n/x/2.dwg\nExtract File End\n"
            "Extract Out File Begin\n0\n/x/o.txt\n;\nExtract Out File End\n");
  dialog->BackButton()->click();
  dialog->BackButton()->click();
  dialog->BackButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 0);
  AnswerFileDialogs({{m_dir / "q.pae"}});
  // The checks below follow without a Next, so the browse itself has to refresh pages that are not
  // in front.
  dialog->m_welcomePage.m_browse->click();
  EXPECT_EQ(dialog->m_attDefPage.m_list->GetItemCount(), 1);
  EXPECT_EQ(dialog->m_attDefPage.m_list->GetItemText(0, 2), "Title");
  EXPECT_EQ(dialog->m_fileListPage.m_list->GetItemCount(), 2);
  EXPECT_TRUE(dialog->m_fileListPage.m_fullPath->isChecked());
  EXPECT_EQ(dialog->m_outputPage.m_format->currentIndex(), kOutputTxt);
  EXPECT_FALSE(dialog->m_outputPage.m_delimiter->isHidden());
  EXPECT_EQ(m_wizard->m_outputPage.m_delimiter, ";");

  // Create empties the lists at once, before the file dialog is answered.
  AnswerFileDialogs({{}});
  // The save dialog is cancelled, yet the mode has changed and the path and lists are empty: the
  // cancel does not bring the old project back.
  dialog->m_welcomePage.m_create->click();
  EXPECT_EQ(m_wizard->m_welcomePage.m_mode, 0);
  EXPECT_TRUE(dialog->m_welcomePage.m_path->text().isEmpty());
  EXPECT_EQ(dialog->m_attDefPage.m_list->GetItemCount(), 0);
  EXPECT_EQ(dialog->m_fileListPage.m_list->GetItemCount(), 0);
  EXPECT_EQ(m_fileRequests.back().kind, platform::ui::FileDialogKind::Save);
}

// The pages always show the project named on the first page: another one
// named there after a Back is loaded into them (and the run saves its own
// rows into it), and one that cannot be read is named there.
TEST_F(WizardRun, TheProjectNamedOnTheFirstPageIsTheOneThePagesShow) {
  // Builds a project with the given attribute rows and output name. The drawing, format and
  // delimiter are the same for both projects, so differences on the pages come from the rows and
  // the output.
  auto project = [this](const std::string& rows, const std::string& output) {
    return "Attribute tag Begin\n" + rows + "Attribute tag End\n" +
           "Output File State Begin\n0\nOutput File State End\n"
           "Extract File Begin\n/d/a.dxf\nExtract File End\n"
           "Extract Out File Begin\n1\n" + (m_dir / output) + "\n,\nExtract Out File End\n";
  };
  const std::string a = m_dir / "a.pae", b = m_dir / "b.pae";
  WriteFile(a, project("TITLE;DWGNO;Model Space;A number\n", "a.csv"));
  // Kept in a variable because the file has to match it byte for byte after the run at the end.
  const std::string bText = project("MyBlock;ATTINFO;Model Space;B info\nMyBlock;OTHER;Model Space;B other\n", "b.csv");
  WriteFile(b, bText);
  auto dialog = Start();
  CAttDefPageWnd& rows = dialog->m_attDefPage;
  AnswerFileDialogs({{a}});
  dialog->m_welcomePage.m_open->click();
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 1);
  ASSERT_EQ(rows.m_list->GetItemCount(), 1);
  EXPECT_EQ(rows.m_list->GetItemText(0, 2), "A number");

  // Named anew: its rows replace the first project's.
  dialog->BackButton()->click();
  // Typed and not browsed for, so nothing is loaded until Next compares the name with the project
  // the pages already show.
  dialog->m_welcomePage.m_path->setText(QString::fromStdString(b));
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 1);
  ASSERT_EQ(rows.m_list->GetItemCount(), 2);
  EXPECT_EQ(rows.m_list->GetItemText(0, 2), "B info");
  EXPECT_EQ(rows.m_list->GetItemText(1, 2), "B other");

  // Mistyped: said on the first page, which stays; mended, it is loaded.
  struct Case {
    // An empty content means that the file is not written at all, as for the first two cases. The
    // last one breaks on its third line, DOOR;NO, which has two fields where at least three are
    // needed.
    std::string path, content, why;
  } unreadable[] = {
      {m_dir / "typo.pae", "", "there is no such file"},
      {m_dir / "none/a.pae", "", "the folder " + (m_dir / "none") + " does not exist"},
      {m_dir / "drawing.pae", "AC1015 not a project\n",
       "it has no line \"Attribute tag Begin\": it is not a project file"},
      {m_dir / "short.pae", "Attribute tag Begin\nB;T;Model Space\nDOOR;NO\nAttribute tag End\n",
       "line 3: an attribute line needs block;tag;space[;title]: DOOR;NO"},
  };
  dialog->BackButton()->click();
  for (const Case& c : unreadable) {
    if (!c.content.empty()) WriteFile(c.path, c.content);
    m_messages.messages.clear();
    dialog->m_welcomePage.m_path->setText(QString::fromStdString(c.path));
    dialog->NextButton()->click();
    EXPECT_EQ(dialog->GetActiveIndex(), 0) << c.path;
    // The reason is joined to the path in one message, and exactly one message is allowed per
    // attempt.
    EXPECT_EQ(m_messages.messages, std::vector<std::string>{"Open *.PAE file " + c.path + " failed: " + c.why});
    EXPECT_EQ(rows.m_list->GetItemCount(), 2) << c.path;  // the pages keep what they showed
  }
  m_messages.messages.clear();
  dialog->m_welcomePage.m_path->setText(QString::fromStdString(a));
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 1);
  ASSERT_EQ(rows.m_list->GetItemCount(), 1);
  EXPECT_EQ(rows.m_list->GetItemText(0, 2), "A number");
  EXPECT_TRUE(m_messages.messages.empty());

  // Rows edited on the page stay through a Back and a Next to the same
  // project; the run saves the project named, with its own rows, files
  // and output.
  m_wizard->m_attDefPage.AddImportedRows({"MyBlock"}, {"ATTINFO"}, {"1"});
  // The same project is still named, so Next must not load it again: two rows remain, the loaded
  // one and the added one. A reload would bring the count back to one.
  dialog->BackButton()->click();
  dialog->NextButton()->click();
  EXPECT_EQ(rows.m_list->GetItemCount(), 2);
  dialog->BackButton()->click();
  dialog->m_welcomePage.m_path->setText(QString::fromStdString(b));
  // With b named, the first Next loads it in place of a and its edits. The loop then needs no
  // further input, since b brings its own rows, drawing and output; the fourth Next runs the
  // extraction.
  for (int page = 1; page <= 4; ++page) {
    dialog->NextButton()->click();
    ASSERT_EQ(dialog->GetActiveIndex(), page) << m_messages.messages.size();
  }
  // The run has saved b again, and the text is unchanged: the row added while a was shown has not
  // slipped into it.
  EXPECT_EQ(ReadFile(b), bText);
  // The titles from b form the header. OTHER has no value in the drawing, so the line ends with a
  // comma and an empty field.
  EXPECT_EQ(ReadFile(m_dir / "b.csv"), "DwgName,B info,B other\na.dxf,17,");
  EXPECT_FALSE(FileExists(m_dir / "a.csv"));
}

// An output no file can be written at is said on the output page, which
// stays, before any drawing is read; the run starts once it is mended.
TEST_F(WizardRun, TheOutputPageSaysWhereNoOutputCanBeWritten) {
  namespace fs = std::filesystem;
  auto dialog = Start();
  // A folder that carries the name of an output file, for the cases that must be told from a plain
  // file.
  fs::create_directories(m_dir / "taken.csv");
  WriteFile(m_dir / "ro.csv", "kept");
  fs::permissions(m_dir / "ro.csv", fs::perms::owner_read);
  // The first case is already tried by this call, whose last Next is refused.
  FillAndRun(*dialog, m_dir / "p.pae", m_dir / "none/out.csv");
  struct Case {
    std::string path, why;
  } cases[] = {
      {m_dir / "none/out.csv", "the folder " + (m_dir / "none") + " does not exist"},
      {m_dir / "taken.csv", "it is a folder"},
      {m_dir / "ro.csv", "it is read-only"},
      // Typed as a folder or a device: no hidden "sub/.csv", no /dev/null.csv.
      {m_dir / "taken.csv/", "it is a folder"},
      {"/dev/null.csv", "it lies in /dev"},
  };
  for (const Case& c : cases) {
    // The first path was typed and refused in FillAndRun, so its message is checked as it stands;
    // the other cases clear the messages and press Next again.
    if (c.path != m_dir / "none/out.csv") {
      m_messages.messages.clear();
      dialog->m_outputPage.m_path->setText(QString::fromStdString(c.path));
      dialog->NextButton()->click();
    }
    EXPECT_EQ(dialog->GetActiveIndex(), 3) << c.path;
    EXPECT_EQ(m_messages.messages,
              std::vector<std::string>{"The output file " + c.path + " cannot be written: " + c.why});
  }
  // The opener counts the files opened. The single one is the import's template, so the output was
  // checked before the extraction opened anything.
  EXPECT_EQ(m_opener.m_opened, 1);  // the template only: no drawing read
  EXPECT_EQ(m_wizard->m_finishPage.m_logText, "");
  EXPECT_EQ(ReadFile(m_dir / "ro.csv"), "kept");

  m_messages.messages.clear();
  // Changing the path is enough: the earlier pages keep their input through all the refusals, and
  // the run gives the full output.
  dialog->m_outputPage.m_path->setText(QString::fromStdString(m_dir / "out.csv"));
  dialog->NextButton()->click();
  EXPECT_EQ(dialog->GetActiveIndex(), 4);
  EXPECT_TRUE(m_messages.messages.empty());
  EXPECT_EQ(ReadFile(m_dir / "out.csv"), "DwgName,TITLE-DWGNO,MyBlock-ATTINFO\na.dxf,,17");
}

TEST_F(WizardRun, AttributePageEditsAndDeletesRows) {
  auto dialog = Start();
  dialog->m_welcomePage.m_path->setText(QString::fromStdString(m_dir / "p.pae"));
  dialog->NextButton()->click();
  CAttDefPageWnd& page = dialog->m_attDefPage;

  // The rows of one import come after the rows listed before, in reverse,
  // and rows already listed are skipped.
  ImportRows({0, 1});
  page.m_import->click();
  ImportRows({1, 3, 6});
  page.m_import->click();
  std::vector<std::string> tags;
  for (int row = 0; row < page.m_list->GetItemCount(); ++row) tags.push_back(page.m_list->GetItemText(row, 1).toStdString());
  EXPECT_EQ(tags, (std::vector<std::string>{"NAME", "DWGNO", "REV", "A"}));
  EXPECT_EQ(page.m_list->GetItemText(2, 3), "Paper Space");

  // A cancelled import keeps the space switches.
  AnswerDialogs([](QDialog& d) {
    if (auto* import = dynamic_cast<CImportAttributeDlg*>(&d)) import->m_model->click();
    return static_cast<int>(QDialog::Rejected);
  });
  page.m_import->click();
  EXPECT_EQ(m_wizard->m_attDefPage.m_modelSpace, 1);

  // No row is selected, so a message comes instead of the edit dialog.
  page.m_editTitle->click();
  EXPECT_EQ(m_messages.messages, std::vector<std::string>{"Please selected the row that you want edit."});
  AnswerDialogs([](QDialog& d) {
    auto* edit = dynamic_cast<CEditColDlg*>(&d);
    if (!edit) return static_cast<int>(QDialog::Rejected);
    // The title offered for editing is the default one, built from block and tag as INNER-REV. The
    // new title has to reach both the data and the list.
    EXPECT_EQ(edit->m_edit->text(), "INNER-REV");
    edit->m_edit->setText("Revision");
    edit->m_ok->click();
    return edit->result();
  });
  // A double click on a row leads to the same edit dialog as the button; row 2 is REV.
  page.m_list->onDoubleClick(2);
  EXPECT_EQ(m_wizard->m_attDefPage.m_list[2].title, "Revision");
  EXPECT_EQ(page.m_list->GetItemText(2, 2), "Revision");

  page.m_list->clearSelection();
  // Rows 0 and 3 are picked because they lie apart: deleting row 0 first moves row 3 to place 2,
  // so a deletion that used the old numbers would miss it. NAME and A go, DWGNO and the renamed
  // row stay.
  page.m_list->SelectRow(0);
  page.m_list->SelectRow(3);
  page.m_deleteSelected->click();
  ASSERT_EQ(m_wizard->m_attDefPage.m_list.size(), 2u);
  EXPECT_EQ(m_wizard->m_attDefPage.m_list[0].tag, "DWGNO");
  EXPECT_EQ(m_wizard->m_attDefPage.m_list[1].title, "Revision");
  page.m_deleteAll->click();
  EXPECT_EQ(page.m_list->GetItemCount(), 0);
}

TEST_F(WizardRun, FileAndOutputPagesFollowTheUser) {
  auto dialog = Start();
  dialog->m_welcomePage.m_path->setText(QString::fromStdString(m_dir / "p.pae"));
  dialog->NextButton()->click();
  m_wizard->m_attDefPage.AddImportedRows({"B"}, {"T"}, {"1"});
  dialog->NextButton()->click();
  CFileListPageWnd& files = dialog->m_fileListPage;
  EXPECT_EQ(files.GetTitle(), "Add Files");

  std::filesystem::create_directories(m_dir / "plans/sub");
  // The names cover an extension in capitals, a file of another type and a drawing in a
  // sub-folder.
  for (const char* name : {"plans/b.dwg", "plans/A.DWG", "plans/c.txt", "plans/sub/d.dxf"}) WriteFile(m_dir / name, "");
  AnswerFileDialogs({{m_dir / "plans"}});
  files.m_addFolder->click();
  EXPECT_EQ(m_fileRequests.back().title, "Select the folder you want export to:");
  // b.dwg and A.DWG are found, so the case of the extension does not matter; c.txt is left out.
  EXPECT_EQ(files.m_list->GetItemCount(), 2);  // sub-folders not included
  files.m_subFolders->click();
  AnswerFileDialogs({{m_dir / "plans"}});
  files.m_addFolder->click();
  // The folder chosen last is where the next folder dialog starts.
  EXPECT_EQ(m_fileRequests.back().initial, m_dir / "plans");
  // Two from the first pass and three from the second, which now includes sub/d.dxf. Files that
  // are already listed are added again, not skipped.
  EXPECT_EQ(files.m_list->GetItemCount(), 5);
  AnswerFileDialogs({{"/x/1.dwg", "/x/2.dwg"}});
  files.m_addFiles->click();
  // The files go to the top one after the other, so the last one chosen ends up in row 0.
  EXPECT_EQ(files.m_list->GetItemText(0, 0), "/x/2.dwg");
  // Rows 0 and 1 are the two files just added, so removing them brings the count back to five.
  files.m_list->SelectRow(0);
  files.m_list->SelectRow(1);
  files.m_remove->click();
  EXPECT_EQ(files.m_list->GetItemCount(), 5);
  files.m_fullPath->click();
  files.m_dontSave->click();
  EXPECT_EQ(m_wizard->m_fileListPage.m_includeFullPath, 1);
  EXPECT_EQ(m_wizard->m_fileListPage.m_saveList, 0);
  // A folder that does not exist gives a message, and the wizard can still go on with the files it
  // has.
  AnswerFileDialogs({{m_dir / "missing"}});
  files.m_addFolder->click();
  EXPECT_EQ(m_messages.messages.back(), "Get The folder failed!");
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 3);

  COutputPageWnd& output = dialog->m_outputPage;
  EXPECT_EQ(output.m_format->currentIndex(), kOutputTxt);
  EXPECT_FALSE(output.m_delimiter->isHidden());
  // Only the file name's extension follows the format.
  struct Case {
    const char* path;
    int type;
    // The known extension is replaced, while "/my.dir/Result" gets one appended, since the dot
    // belongs to the folder. An empty path stays empty and does not become ".csv".
    const char* expected;
  } cases[] = {{"/out/result.txt", kOutputCsv, "/out/result.csv"},
               {"/my.dir/Result", kOutputXls, "/my.dir/Result.xls"},
               {"", kOutputCsv, ""}};
  for (const Case& c : cases) {
    output.m_path->setText(c.path);
    output.OnFormatChange(c.type);
    EXPECT_EQ(output.m_path->text().toStdString(), c.expected);
    // A delimiter can be chosen for text output alone, so its button is hidden for the other
    // formats.
    EXPECT_EQ(output.m_delimiter->isHidden(), c.type != kOutputTxt);
  }
  // A typed bare name gets the folder and the extension.
  output.m_path->setText("result");
  output.OnPathKillFocus();
  EXPECT_EQ(output.m_path->text().toStdString(), std::filesystem::current_path().string() + "/result.csv");

  AnswerFileDialogs({{m_dir / "chosen.csv"}});
  output.m_browse->click();
  EXPECT_EQ(m_fileRequests.back().defaultExt, ".csv");
  EXPECT_EQ(output.m_path->text().toStdString(), m_dir / "chosen.csv");

  // Back to text, the format for which the delimiter button is there to be pressed.
  output.OnFormatChange(kOutputTxt);
  AnswerDialogs([](QDialog& d) {
    auto* delimiter = dynamic_cast<CDelimiterDlg*>(&d);
    if (!delimiter) return static_cast<int>(QDialog::Rejected);
    // Index 3 is the entry for two tabs, which must arrive unchanged in the wizard's data.
    delimiter->m_list->setCurrentIndex(3);
    delimiter->m_ok->click();
    return delimiter->result();
  });
  output.m_delimiter->click();
  EXPECT_EQ(m_wizard->m_outputPage.m_delimiter, "\t\t");
}

// A project's drawings are read back as "Add File(s)" puts files: each at
// the top in turn, whether the page reads them when first made or the
// project is opened while it exists.
TEST_F(WizardRun, AReloadedFileListShowsTheLastSavedDrawingFirst) {
  const std::string project = m_dir / "r.pae";
  WriteFile(project,
            "Attribute tag Begin\nB;T;Model Space;Title\nAttribute tag End\n"
            "Output File State Begin\n0\nOutput File State End\n"
            "Extract File Begin\n/x/1.dwg\n/x/2.dwg\n/x/3.dwg\nExtract File End\n"
            "Extract Out File Begin\n1\n/x/o.csv\n,\nExtract Out File End\n");
  auto dialog = Start();
  AnswerFileDialogs({{project}});
  dialog->m_welcomePage.m_open->click();
  // The file page is made on the way, with the second Next, so this first check covers a page that
  // reads the list as it is created.
  dialog->NextButton()->click();
  dialog->NextButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 2);
  CFileListPageWnd& files = dialog->m_fileListPage;
  // Collects the first column from top to bottom, so the order on screen is compared and not the
  // order of the data.
  const auto shown = [&files] {
    std::vector<std::string> texts;
    for (int row = 0; row < files.m_list->GetItemCount(); ++row)
      texts.push_back(files.m_list->GetItemText(row, 0).toStdString());
    return texts;
  };
  const std::vector<std::string> reversed = {"/x/3.dwg", "/x/2.dwg", "/x/1.dwg"};
  EXPECT_EQ(shown(), reversed);

  dialog->BackButton()->click();
  dialog->BackButton()->click();
  ASSERT_EQ(dialog->GetActiveIndex(), 0);
  AnswerFileDialogs({{project}});
  // Now the page exists and is refilled. It must show three rows again: without emptying the list
  // first there would be six, and an order turned twice would start with 1.dwg.
  dialog->m_welcomePage.m_browse->click();
  EXPECT_EQ(shown(), reversed);
}

TEST_F(WizardRun, HelpMenuAndHelpFile) {
  auto dialog = Start();
  const std::string help = CLumetraWizardDlg::HelpFilePath();
  ASSERT_EQ(std::filesystem::path(help).filename(), "Lumetra.chm");
  std::error_code ec;
  // A help file left behind would make the first half open it instead of reporting it missing. The
  // error code keeps a failed removal from throwing.
  std::filesystem::remove(help, ec);
  EXPECT_EQ(dialog->m_help->Menu().actions().size(), 2);
  EXPECT_EQ(dialog->m_help->Menu().actions()[0]->text(), "&Help");
  dialog->OnCommand(CLumetraWizardDlg::kIdHelp);
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_NE(m_messages.messages[0].find("not installed"), std::string::npos);
  EXPECT_TRUE(m_opened.empty());

  WriteFile(help, "help");
  dialog->OnHelp();
  // Removed before the check that follows, so the file is gone again whether or not that check
  // holds.
  std::filesystem::remove(help, ec);
  EXPECT_EQ(m_opened, std::vector<std::string>{help});

  bool aboutShown = false;
  AnswerDialogs([&](QDialog& d) {
    // The hook stores whether the dialog was the about box instead of failing on the spot, so a
    // dialog that never came is noticed as well.
    aboutShown = dynamic_cast<CAboutDlg*>(&d) != nullptr;
    return static_cast<int>(QDialog::Accepted);
  });
  dialog->OnCommand(CLumetraWizardDlg::kIdAbout);
  EXPECT_TRUE(aboutShown);
}

TEST_F(WizardRun, ThePasswordDialogAnswersTheEngine) {
  CLumetraApp app;
  std::u16string password;
  bool asked = false;
  // Takes the place of the step that runs the wizard, so the hook can be installed and the engine
  // questioned while the wizard's window is up.
  app.m_runWizard = [&](CLumetraWizard& wizard) {
    AnswerDialogs([&](QDialog& d) {
      // The hook is entered twice, one call inside the other. First comes the wizard's window,
      // from whose branch the engine asks for a password; that opens the password dialog, which
      // reaches this branch before the outer call goes on.
      if (auto* ask = dynamic_cast<CPasswordDlg*>(&d)) {
        EXPECT_EQ(ask->m_message->text(), "secret.dwg");
        ask->m_edit->setText("PW");
        ask->m_ok->click();
        return ask->result();
      }
      if (auto* sheet = dynamic_cast<CLumetraWizardDlg*>(&d)) {
        asked = app.m_engine.AskPassword("secret.dwg", password);
        // The wizard has to be ended by hand, since the hook stands in for the user; its result
        // goes back as the result of the modal call.
        sheet->CancelButton()->click();
        return sheet->result();
      }
      return static_cast<int>(QDialog::Rejected);
    });
    return RunLumetraWizard(wizard);
  };
  // The wizard was cancelled, and the program still returns 0: a cancel is not an error.
  EXPECT_EQ(app.Run({}), 0);
  EXPECT_TRUE(asked);
  EXPECT_EQ(password, u"PW");
  EXPECT_FALSE(app.m_engine.m_passwordDialog);  // taken away with the wizard
}

TEST(Program, WithoutADisplayTheProgramSaysSoAndExits2) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's error output goes into the pipe, where the message is expected.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string program = LUMETRA_PROGRAM;
  // The environment of the child is this one entry. It therefore sees no display variables, and
  // also not the offscreen setting that this test program has put into its own environment.
  std::string home = "HOME=/nonexistent";
  // posix_spawn wants writable char pointers and a null entry at the end, which is why the texts
  // are held in std::string objects.
  char* argv[] = {program.data(), nullptr};
  char* envp[] = {home.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed before reading. While it is open the pipe
  // never reports its end, and the loop below would wait for ever.
  close(pipeFds[1]);
  std::string err;
  char buffer[256];
  // Reads until the child has closed its end, and only then waits for it. The other way round, a
  // child that filled the pipe would block while the parent waited.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit code has a meaning only if the child ended by itself, so a crash is caught here
  // first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
}
