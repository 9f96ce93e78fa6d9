/*
 * Assembles the five-page wizard sheet with its Help button and runs it as the program's graphical
 * entry. RunLumetraWizard makes sure an application object exists, picks the drawing opener,
 * builds the dialog and points the message and password hooks at it for as long as it runs. The
 * dialog registers its pictures in the constructor and loads the Help picture in OnInitDialog, so
 * that order matters. The wizard and the opener are held by reference and must outlive the dialog.
 */
#include "app/ui/WizardDialog.h"

#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "app/ui/AppResources.h"
#include "app/ui/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/StringUtil.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApplication.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>

#include <filesystem>
#include <memory>

using platform::ui::DluRect;

namespace {
constexpr const char* kCaption = "Quobrel Tessaline 2016";
constexpr const char* kMessageCaption = "Quobrel Tessaline";
}  // namespace

CLumetraWizardDlg::CLumetraWizardDlg(CLumetraWizard& wizard, CDrawingOpener& opener, QWidget* parent)
    : CWizardSheet(parent),
      m_wizard(wizard),
      m_opener(opener),
      m_welcomePage(*this),
      m_attDefPage(*this),
      m_fileListPage(*this),
      m_outputPage(*this),
      m_finishPage(*this) {
  // Must come before any LoadBitmap call, here or in the about box, and needs the application
  // object because it paints pixmaps.
  RegisterAppBitmaps();
  setWindowTitle(QString::fromUtf8(kCaption));
  setFixedSize(DluRect(this, 0, 0, 341, 191).size());
  NextButton()->setGeometry(DluRect(this, 217, 170, 50, 13));
  FinishButton()->setGeometry(DluRect(this, 218, 170, 50, 13));
  BackButton()->setGeometry(DluRect(this, 167, 170, 50, 13));
  CancelButton()->setGeometry(DluRect(this, 287, 170, 50, 13));
  m_help = new platform::ui::CCoolBtn(QStringLiteral("Help"), this);
  m_help->setGeometry(DluRect(this, 9, 170, 52, 13));
  AddPage(&m_welcomePage, CWelcomePageWnd::kDialogId);
  AddPage(&m_attDefPage, CAttDefPageWnd::kDialogId);
  AddPage(&m_fileListPage, CFileListPageWnd::kDialogId);
  AddPage(&m_outputPage, COutputPageWnd::kDialogId);
  AddPage(&m_finishPage, CFinishPageWnd::kDialogId);
}

CLumetraWizardDlg::~CLumetraWizardDlg() {
  // The pages are members: their windows go while they still exist.
  OnDestroy();
  // Cancelled before any run: the project file tried on page 1 goes.
  m_wizard.m_welcomePage.DiscardCreatedProject();
}

bool CLumetraWizardDlg::OnInitDialog() {
  // The page area ends at 163 units, above the button row at 170. It is set before the base class
  // starts the sheet.
  SetPlaceholder(DluRect(this, 0, 0, 341, 163));
  bool started = CWizardSheet::OnInitDialog();
  m_help->SetOwner([this](int command) { OnCommand(command); });
  // The magenta must equal the backdrop painted by HelpPicture, or the button shows a coloured
  // square.
  m_help->SetBitmap(platform::ui::LoadBitmap(kBitmapHelp), QColor(255, 0, 255));
  // Guards against a second initialisation adding both entries again.
  if (!m_help->HasMenu()) {
    m_help->AddMenuItem(kIdHelp, QStringLiteral("&Help"));
    m_help->AddMenuItem(kIdAbout, QStringLiteral("&About"));
  }
  return started;
}

void CLumetraWizardDlg::OnCommand(int command) {
  if (command == kIdHelp) OnHelp();
  else if (command == kIdAbout) OnAbout();
}

// Looks beside the running program, not in the current directory: /opt/x/lumetra gives
// /opt/x/Lumetra.chm. If the link cannot be read, the bare name is returned, which is relative to
// the current directory.
std::string CLumetraWizardDlg::HelpFilePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "Lumetra.chm";
  return (exe.parent_path() / "Lumetra.chm").string();
}

void CLumetraWizardDlg::OnHelp() {
  const std::string path = HelpFilePath();
  std::error_code ec;
  // Said aloud: a help button that silently does nothing looks broken.
  if (!std::filesystem::is_regular_file(path, ec)) {
    platform::ShowMessage(platform::FormatText("The help file %s is not installed.", {path}),
                          platform::MessageKind::Information);
    return;
  }
  platform::ShellOpen(path);
}

void CLumetraWizardDlg::OnAbout() {
  CAboutDlg about(this);
  platform::ui::RunModal(about);
}

void CLumetraWizardDlg::RefreshPages() {
  for (CWizardPageWnd* page : std::initializer_list<CWizardPageWnd*>{&m_welcomePage, &m_attDefPage, &m_fileListPage,
                                                                      &m_outputPage, &m_finishPage})
    if (page->Window()) page->Refresh();
}

int RunLumetraWizard(CLumetraWizard& wizard) {
  // Checked before the application object is made, because Qt ends the process when it cannot
  // connect to a display.
  if (!platform::ui::HaveDisplay()) {
    platform::ShowMessage("lumetra: the wizard cannot run here (no display); see \"lumetra /?\" for the batch mode",
                          platform::MessageKind::Error);
    return 2;
  }
  // QApplication keeps references to argc and argv, so they are static and outlive it.
  static int argc = 1;
  static char name[] = "lumetra";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<platform::ui::CUiApplication> app;
  // An existing application object is reused and not owned here. One made here is declared before
  // the dialog, so it is destroyed after all of the dialog's widgets.
  if (!QApplication::instance()) app = std::make_unique<platform::ui::CUiApplication>(argc, argv);

  CLumetraApp* lumetra = CLumetraApp::Instance();
  // Stands in as the opener when there is no application instance; declared before the dialog,
  // which keeps a reference to it.
  CNoEngineOpener noEngine;
  CDrawingOpener& opener = lumetra ? lumetra->m_engine.Opener() : static_cast<CDrawingOpener&>(noEngine);

  CLumetraWizardDlg dialog(wizard, opener);
  platform::MessageHandler previousMessages = platform::ui::InstallMessageBoxHandler(&dialog, kMessageCaption);
  decltype(CAttOpenDwg::m_passwordDialog) previousPassword;
  if (lumetra) {
    previousPassword = lumetra->m_engine.m_passwordDialog;
    // The engine calls this when it wants a password. Cancel returns false and leaves the password
    // argument untouched.
    lumetra->m_engine.m_passwordDialog = [&dialog](const std::string& drawingName, std::u16string& password) {
      CPasswordDlg ask(&dialog);
      ask.SetMessage(QString::fromStdString(drawingName));
      if (platform::ui::RunModal(ask) != QDialog::Accepted) return false;
      password = ask.Password();
      return true;
    };
  }
  dialog.DoModal();
  // The hook captures the local dialog by reference, so it has to be replaced before the dialog
  // goes out of scope. The same holds for the message handler, which was given the dialog's
  // address.
  if (lumetra) lumetra->m_engine.m_passwordDialog = previousPassword;
  platform::SetMessageHandler(previousMessages);
  // Zero means that the wizard ran, whether the user finished or cancelled it; only a missing
  // display gives 2.
  return 0;
}
