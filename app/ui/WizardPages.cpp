#include "app/ui/WizardPages.h"

#include "app/LumetraWizard.h"
#include "app/ui/AppResources.h"
#include "app/ui/Dialogs.h"
#include "app/ui/ImportAttributeDlg.h"
#include "app/ui/WizardDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <filesystem>

using platform::ui::DluRect;
using platform::ui::FileDialogKind;
using platform::ui::FileDialogRequest;
using platform::ui::RunFileDialog;

namespace {

QLabel* Static(QWidget* parent, const QString& text, const QRect& r, bool wrap = false) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(r);
  label->setWordWrap(wrap);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QPushButton* Button(QWidget* parent, const QString& text, const QRect& r) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(r);
  return button;
}

QCheckBox* CheckBox(QWidget* parent, const QString& text, const QRect& r) {
  auto* box = new QCheckBox(text, parent);
  box->setGeometry(r);
  return box;
}

QLabel* Picture(QWidget* parent, int bitmap, const QRect& r) {
  auto* picture = new QLabel(parent);
  picture->setGeometry(r);
  picture->setScaledContents(true);
  picture->setPixmap(platform::ui::LoadBitmap(bitmap));
  return picture;
}

std::string CurrentDir() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  return ec ? std::string() : dir;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

const char* const kProjectFilter = "Attribute Definition Files (*.PAE)|*.PAE|All Files (*.*)|*.*||";

}  // namespace

// ---------------------------------------------------------------------------

CWizardPageWnd::CWizardPageWnd(CLumetraWizardDlg& dialog) : m_dialog(dialog) {}

CLumetraWizard& CWizardPageWnd::Wizard() const { return m_dialog.m_wizard; }

// ---------------------------------------------------------------------------
// Welcome page

CWelcomePage& CWelcomePageWnd::Page() const { return Wizard().m_welcomePage; }

bool CWelcomePageWnd::OnInitDialog() {
  CWizardPage::OnInitDialog();
  QWidget* w = Window();
  Picture(w, kBitmapPicture, DluRect(w, 0, 0, 101, 161));
  m_title = Static(w, QStringLiteral("Welcome To Use\n       Quobrel Tessaline"), DluRect(w, 110, 6, 225, 26));
  m_title->setFont(TitleFont());
  Static(w, QStringLiteral("This wizard will guide you to extract attribute text from AutoCAD  Drawing Files easily."),
         DluRect(w, 110, 34, 225, 18), true);
  Static(w,
         QStringLiteral("First you need to create a project of attribute extraction file(*.PAE) to store the "
                        "extraction definition information. If you have already done this, please select an "
                        "existing one; Otherwize create a new one. "),
         DluRect(w, 110, 54, 225, 36), true);
  auto* group = new QGroupBox(w);
  group->setGeometry(DluRect(w, 110, 92, 225, 66));
  m_create = new QRadioButton(QStringLiteral("Create a New Attribute Extraction Project"), w);
  m_create->setGeometry(DluRect(w, 118, 100, 210, 11));
  m_open = new QRadioButton(QStringLiteral("Open a Existing Project File(*.PAE)"), w);
  m_open->setGeometry(DluRect(w, 118, 114, 210, 11));
  m_path = new QLineEdit(w);
  m_path->setGeometry(DluRect(w, 118, 134, 160, 13));
  m_browse = Button(w, QStringLiteral("&Browse"), DluRect(w, 283, 134, 45, 13));

  m_path->setToolTip(QStringLiteral("test"));

  Page().InitFromLastProject();
  Refresh();

  QObject::connect(m_create, &QRadioButton::clicked, w, [this] { OnCreateNew(); });
  QObject::connect(m_open, &QRadioButton::clicked, w, [this] { OnOpenExisting(); });
  QObject::connect(m_browse, &QPushButton::clicked, w, [this] { OnBrowse(); });
  QObject::connect(m_path, &QLineEdit::textEdited, w,
                   [this](const QString& text) { Page().m_projectPath = text.toStdString(); });
  QObject::connect(m_path, &QLineEdit::editingFinished, w, [this] { OnPathKillFocus(); });
  return true;
}

void CWelcomePageWnd::Refresh() {
  if (!Window()) return;
  (Page().m_mode == 1 ? m_open : m_create)->setChecked(true);
  m_path->setText(Q(Page().m_projectPath));
}

std::string CWelcomePageWnd::AskProjectPath(bool open) {
  FileDialogRequest request;
  request.kind = open ? FileDialogKind::Open : FileDialogKind::Save;
  request.filter = kProjectFilter;
  request.defaultExt = ".pae";
  std::vector<std::string> chosen = RunFileDialog(Window(), request);
  return chosen.empty() ? std::string() : chosen.front();
}

void CWelcomePageWnd::OnCreateNew() {
  Page().StartNewProject();
  m_path->clear();
  m_dialog.RefreshPages();
  std::string path = AskProjectPath(false);
  if (path.empty()) return;
  Page().m_projectPath = path;
  m_path->setText(Q(path));
}

void CWelcomePageWnd::OnOpenExisting() {
  Page().m_mode = 1;
  Page().m_projectPath = m_path->text().toStdString();
  std::string path = AskProjectPath(true);
  if (path.empty()) return;
  Page().m_projectPath = path;
  m_path->setText(Q(path));
}

void CWelcomePageWnd::OnBrowse() {
  const bool open = Page().m_mode == 1;
  std::string path = AskProjectPath(open);
  if (path.empty()) return;
  Page().m_projectPath = path;
  m_path->setText(Q(path));
  if (open) {
    Page().LoadProjectFile();
    m_dialog.RefreshPages();
  }
}

void CWelcomePageWnd::OnPathKillFocus() {
  std::string typed = m_path->text().toStdString();
  Page().m_projectPath = typed;
  if (typed.empty()) return;
  std::string path = CWelcomePage::CompleteProjectPath(typed, CurrentDir());
  Page().m_projectPath = path;
  if (path != typed) m_path->setText(Q(path));
}

int CWelcomePageWnd::OnWizardNext() {
  Page().m_projectPath = m_path->text().toStdString();
  const int next = Page().OnWizardNext();
  // A project loaded on leaving shows in the pages made so far.
  m_dialog.RefreshPages();
  return next;
}

// ---------------------------------------------------------------------------
// Attribute definition page

CAttDefPage& CAttDefPageWnd::Page() const { return Wizard().m_attDefPage; }

bool CAttDefPageWnd::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetHeader(1);
  SetTitle(QStringLiteral("Attribute Definition"));
  SetSubTitle(QStringLiteral("Specific attribute tag need to be extracted"));
  SetHeaderBitmap(kBitmapHeader);
  QWidget* w = Window();
  Static(w,
         QStringLiteral("Please click the button \"Import\" to add import attribute tag from a template drawing file."),
         DluRect(w, 7, 2, 328, 18), true);
  m_list = new platform::ui::CListView(w);
  m_list->setGeometry(DluRect(w, 7, 20, 265, 100));
  m_list->SetMultiSelect(true);
  m_list->InsertColumn(0, QStringLiteral("Block Name"), 80);
  m_list->InsertColumn(1, QStringLiteral("Attribute Tag"), 80);
  m_list->InsertColumn(2, QStringLiteral("Title of Column"), 100);
  m_list->InsertColumn(3, QStringLiteral("Space Type"), 80);
  m_import = Button(w, QStringLiteral("Import"), DluRect(w, 278, 20, 57, 14));
  m_deleteSelected = Button(w, QStringLiteral("Delete Selected"), DluRect(w, 278, 38, 57, 14));
  m_deleteAll = Button(w, QStringLiteral("Delete All"), DluRect(w, 278, 56, 57, 14));
  m_editTitle = Button(w, QStringLiteral("Edit Title"), DluRect(w, 278, 74, 57, 14));

  QObject::connect(m_import, &QPushButton::clicked, w, [this] { OnImport(); });
  QObject::connect(m_deleteSelected, &QPushButton::clicked, w, [this] { OnDeleteSelected(); });
  QObject::connect(m_deleteAll, &QPushButton::clicked, w, [this] { OnDeleteAll(); });
  QObject::connect(m_editTitle, &QPushButton::clicked, w, [this] { OnEditTitle(); });
  m_list->onDoubleClick = [this](int row) {
    if (row < 0) return;
    m_list->clearSelection();
    m_list->SelectRow(row);
    OnEditTitle();
  };

  Page().OnInitDialog();
  Refresh();
  return true;
}

void CAttDefPageWnd::UpdateHeader() {
  SetHeader(1);
  SetTitle(QStringLiteral("Attribute Definition"));
  SetSubTitle(QStringLiteral("Specific attribute tag need to be extracted"));
}

void CAttDefPageWnd::Refresh() {
  if (!Window()) return;
  std::vector<int> selected = m_list->SelectedRows();
  m_list->DeleteAllItems();
  for (const CAttListRow& row : Page().m_list) {
    int at = m_list->InsertItem(m_list->GetItemCount(), Q(row.block));
    m_list->SetItemText(at, 1, Q(row.tag));
    m_list->SetItemText(at, 2, Q(row.title));
    m_list->SetItemText(at, 3, Q(row.space));
  }
  for (int row : selected) m_list->SelectRow(row);
}

int CAttDefPageWnd::OnWizardNext() { return Page().OnWizardNext(); }

void CAttDefPageWnd::OnImport() {
  CImportAttributeDlg dialog(m_dialog.m_opener, Page().m_modelSpace, Page().m_paperSpace, Window());
  if (platform::ui::RunModal(dialog) != QDialog::Accepted) return;
  Page().AddImportedRows(dialog.m_chosenBlocks, dialog.m_chosenTags, dialog.m_chosenSpaces);
  Page().m_modelSpace = dialog.m_modelSpace;
  Page().m_paperSpace = dialog.m_paperSpace;
  Refresh();
}

void CAttDefPageWnd::OnDeleteSelected() {
  std::vector<size_t> rows;
  for (int row : m_list->SelectedRows()) rows.push_back(static_cast<size_t>(row));
  m_list->clearSelection();
  Page().DeleteRows(rows);
  Refresh();
}

void CAttDefPageWnd::OnDeleteAll() {
  Page().m_list.clear();
  Refresh();
}

void CAttDefPageWnd::OnEditTitle() {
  std::vector<int> selected = m_list->SelectedRows();
  if (selected.empty() || selected.front() >= static_cast<int>(Page().m_list.size())) {
    platform::ShowMessage("Please selected the row that you want edit.");
    return;
  }
  const size_t row = static_cast<size_t>(selected.front());
  m_list->setCurrentItem(m_list->topLevelItem(static_cast<int>(row)));
  CEditColDlg dialog(Window());
  dialog.SetTitle(Page().m_list[row].title);
  if (platform::ui::RunModal(dialog) != QDialog::Accepted) return;
  Page().m_list[row].title = dialog.Title();
  Refresh();
}

// ---------------------------------------------------------------------------
// File list page

CFileListPage& CFileListPageWnd::Page() const { return Wizard().m_fileListPage; }

bool CFileListPageWnd::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetHeader(1);
  SetTitle(QStringLiteral("Add Files"));
  SetSubTitle(QStringLiteral("Please add files to be extracted"));
  SetHeaderBitmap(kBitmapHeader);
  QWidget* w = Window();
  m_list = new platform::ui::CListView(w);
  m_list->setGeometry(DluRect(w, 7, 4, 265, 88));
  m_list->SetMultiSelect(true);
  m_list->InsertColumn(0, QStringLiteral("File Name"), 330, Qt::AlignCenter);
  m_addFolder = Button(w, QStringLiteral("Add &Folder"), DluRect(w, 278, 4, 57, 14));
  m_addFiles = Button(w, QStringLiteral("&Add File(s)"), DluRect(w, 278, 22, 57, 14));
  m_remove = Button(w, QStringLiteral("Remove"), DluRect(w, 278, 40, 57, 14));
  m_subFolders = CheckBox(w, QStringLiteral("Include Sub Folder"), DluRect(w, 7, 96, 110, 10));
  m_dontSave = CheckBox(w, QStringLiteral("Don't save file list in the project"), DluRect(w, 125, 96, 150, 10));
  m_fullPath = CheckBox(w, QStringLiteral("Include full path name in the output file"), DluRect(w, 7, 109, 200, 10));

  QObject::connect(m_addFolder, &QPushButton::clicked, w, [this] { OnAddFolder(); });
  QObject::connect(m_addFiles, &QPushButton::clicked, w, [this] { OnAddFiles(); });
  QObject::connect(m_remove, &QPushButton::clicked, w, [this] { OnRemove(); });
  // The boxes show their flags, so a click sets the flag to what is shown.
  QObject::connect(m_dontSave, &QCheckBox::clicked, w, [this](bool on) { Page().m_saveList = on ? 0 : 1; });
  QObject::connect(m_subFolders, &QCheckBox::clicked, w, [this](bool on) { Page().m_includeSubFolders = on; });
  QObject::connect(m_fullPath, &QCheckBox::clicked, w, [this](bool on) { Page().m_includeFullPath = on; });

  Page().OnInitDialog();
  Refresh();
  return true;
}

void CFileListPageWnd::UpdateHeader() {
  SetHeader(1);
  SetTitle(QStringLiteral("Add Files"));
  SetSubTitle(QStringLiteral("Please add files to be extracted"));
}

void CFileListPageWnd::Refresh() {
  if (!Window()) return;
  m_list->DeleteAllItems();
  for (const std::string& path : Page().m_list) m_list->InsertItem(m_list->GetItemCount(), Q(path));
  m_fullPath->setChecked(Page().m_includeFullPath != 0);
  m_dontSave->setChecked(Page().m_saveList == 0);
  m_subFolders->setChecked(Page().m_includeSubFolders != 0);
}

int CFileListPageWnd::OnWizardNext() { return Page().OnWizardNext(); }

void CFileListPageWnd::OnAddFolder() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Folder;
  request.title = "Select the folder you want export to:";
  request.initial = Page().m_folder;
  std::vector<std::string> chosen = RunFileDialog(Window(), request);
  if (chosen.empty()) return;
  Page().AddFolderToList(chosen.front());
  Refresh();
}

void CFileListPageWnd::OnAddFiles() {
  FileDialogRequest request;
  request.kind = FileDialogKind::OpenMany;
  request.filter = "AutoCAD Files (*.dwg;*.dxf)|*.dwg;*.dxf|(*.*)|*.*||";
  request.defaultExt = ".dwg";
  for (const std::string& path : RunFileDialog(Window(), request))
    Page().m_list.insert(Page().m_list.begin(), path);
  Refresh();
}

void CFileListPageWnd::OnRemove() {
  std::vector<int> selected = m_list->SelectedRows();
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    if (*it < static_cast<int>(Page().m_list.size())) Page().m_list.erase(Page().m_list.begin() + *it);
  m_list->clearSelection();
  Refresh();
}

// ---------------------------------------------------------------------------
// Output page

COutputPage& COutputPageWnd::Page() const { return Wizard().m_outputPage; }

bool COutputPageWnd::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetHeader(1);
  SetTitle(QStringLiteral("Output"));
  SetSubTitle(QStringLiteral("Specific output file format and name."));
  SetHeaderBitmap(kBitmapHeader);
  QWidget* w = Window();
  Static(w, QStringLiteral("File Format"), DluRect(w, 7, 10, 60, 10));
  m_format = new QComboBox(w);
  m_format->setGeometry(DluRect(w, 70, 8, 150, 14));
  m_format->addItem(QStringLiteral("Text File (*.txt)"));
  m_format->addItem(QStringLiteral("Comma Separated Text  (*.csv)"));
  m_format->addItem(QStringLiteral("Micrsoft Excel File(*.xls)"));
  m_delimiter = Button(w, QStringLiteral("&Delimiter"), DluRect(w, 226, 8, 50, 14));
  Static(w, QStringLiteral("Output File Name"), DluRect(w, 7, 32, 60, 10));
  m_path = new QLineEdit(w);
  m_path->setGeometry(DluRect(w, 70, 30, 206, 13));
  m_browse = Button(w, QStringLiteral("&Browse"), DluRect(w, 281, 30, 50, 13));
  Static(w, QStringLiteral("Press \"Next\" to extract data from the selected files."), DluRect(w, 7, 60, 320, 20),
         true);

  QObject::connect(m_browse, &QPushButton::clicked, w, [this] { OnBrowse(); });
  QObject::connect(m_delimiter, &QPushButton::clicked, w, [this] { OnDelimiter(); });
  QObject::connect(m_format, &QComboBox::activated, w, [this](int index) { OnFormatChange(index); });
  QObject::connect(m_path, &QLineEdit::textEdited, w,
                   [this](const QString& text) { Page().m_outputPath = text.toStdString(); });
  QObject::connect(m_path, &QLineEdit::editingFinished, w, [this] { OnPathKillFocus(); });

  Page().OnInitDialog();
  Refresh();
  return true;
}

void COutputPageWnd::UpdateHeader() {
  SetHeader(1);
  SetTitle(QStringLiteral("Output"));
  SetSubTitle(QStringLiteral("Specific output file format and name."));
}

void COutputPageWnd::Refresh() {
  if (!Window()) return;
  const int type = Page().m_outputType;
  m_format->setCurrentIndex(type >= 0 && type < m_format->count() ? type : -1);
  if (m_path->text().toStdString() != Page().m_outputPath) m_path->setText(Q(Page().m_outputPath));
  // The button follows the format shown, whatever changed it.
  m_delimiter->setVisible(type == kOutputTxt);
}

int COutputPageWnd::OnWizardNext() {
  Page().m_outputPath = m_path->text().toStdString();
  return Page().OnWizardNext();
}

void COutputPageWnd::OnBrowse() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  switch (Page().m_outputType) {
    case kOutputTxt:
      request.defaultExt = ".txt";
      request.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
      break;
    case kOutputCsv:
      request.defaultExt = ".csv";
      request.filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||";
      break;
    case kOutputXls:
      request.defaultExt = ".xls";
      request.filter = "Microsoft Excel Files (*.xls)|*.xls|All Files (*.*)|*.*||";
      break;
    default:
      break;
  }
  std::vector<std::string> chosen = RunFileDialog(Window(), request);
  if (chosen.empty()) return;
  Page().m_outputPath = chosen.front();
  Refresh();
}

void COutputPageWnd::OnDelimiter() {
  CDelimiterDlg dialog(Page().m_delimiter, Window());
  if (platform::ui::RunModal(dialog) != QDialog::Accepted) return;
  Page().m_delimiter = dialog.Delimiter();
}

void COutputPageWnd::OnFormatChange(int index) {
  Page().m_outputPath = m_path->text().toStdString();
  Page().OnFormatChange(index);
  Refresh();
}

void COutputPageWnd::OnPathKillFocus() {
  std::string typed = m_path->text().toStdString();
  Page().m_outputPath = typed;
  if (typed.empty()) return;
  Page().m_outputPath = COutputPage::CompleteOutputPath(typed, Page().m_outputType, CurrentDir());
  Refresh();
}

// ---------------------------------------------------------------------------
// Finish page

CFinishPage& CFinishPageWnd::Page() const { return Wizard().m_finishPage; }

bool CFinishPageWnd::OnInitDialog() {
  CWizardPage::OnInitDialog();
  QWidget* w = Window();
  Picture(w, kBitmapPicture, DluRect(w, 0, 0, 101, 161));
  Static(w, QStringLiteral("Extracting attribute value from the selected files list, please wait..."),
         DluRect(w, 110, 6, 225, 18), true);
  m_log = new QPlainTextEdit(w);
  m_log->setGeometry(DluRect(w, 110, 26, 225, 96));
  m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
  Static(w, QStringLiteral("Output File:"), DluRect(w, 110, 128, 60, 10));
  m_output = new QLineEdit(w);
  m_output->setGeometry(DluRect(w, 110, 140, 170, 13));
  m_output->setEnabled(false);
  m_open = Button(w, QStringLiteral("&Open"), DluRect(w, 285, 140, 50, 13));
  QObject::connect(m_open, &QPushButton::clicked, w, [this] { OnOpenOutput(); });
  // The log holds what the user types as well as what was logged before the
  // page was first shown (lines of the project that could not be read).
  m_log->setPlainText(Q(Page().m_logText));
  QObject::connect(m_log, &QPlainTextEdit::textChanged, w,
                   [this] { Page().m_logText = m_log->toPlainText().toStdString(); });
  Page().OnInitDialog();
  return true;
}

void CFinishPageWnd::OnSetActive() {
  CWizardPage::OnSetActive();
  if (m_running) return;
  m_running = true;
  // What the user typed into the log stays (the page keeps it as it is
  // typed); the run adds after it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Page().OnSetActive();
  QApplication::restoreOverrideCursor();
  m_running = false;
  Refresh();
}

void CFinishPageWnd::Refresh() {
  if (!Window()) return;
  m_log->setPlainText(Q(Page().m_logText));
  m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
  m_output->setText(Q(Page().m_outputNameShown));
}

void CFinishPageWnd::OnOpenOutput() { Page().OnOpenOutput(); }
