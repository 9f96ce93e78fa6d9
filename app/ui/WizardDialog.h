// The program's wizard window and its start from the application object.
#pragma once

#include "app/ui/WizardPages.h"
#include "platform/ui/CoolButton.h"
#include "platform/ui/WizardSheet.h"

#include <string>

class CDrawingOpener;
class CLumetraWizard;

class CLumetraWizardDlg : public platform::ui::CWizardSheet {
 public:
  static constexpr int kIdHelp = 110;
  static constexpr int kIdAbout = 108;

  CLumetraWizardDlg(CLumetraWizard& wizard, CDrawingOpener& opener, QWidget* parent = nullptr);
  ~CLumetraWizardDlg() override;

  bool OnInitDialog() override;
  // The Help button's menu commands.
  void OnCommand(int command);
  void OnHelp();
  void OnAbout();
  // Shows the page objects' values again in every page window that exists.
  void RefreshPages();

  // The help file: "Lumetra.chm" in the program's folder.
  static std::string HelpFilePath();

  CLumetraWizard& m_wizard;
  CDrawingOpener& m_opener;
  CWelcomePageWnd m_welcomePage;
  CAttDefPageWnd m_attDefPage;
  CFileListPageWnd m_fileListPage;
  COutputPageWnd m_outputPage;
  CFinishPageWnd m_finishPage;
  platform::ui::CCoolBtn* m_help = nullptr;  // 1014
};

// Runs the wizard modally over the application's page objects and returns
// the exit status (0); without a display it says so and returns 2.
int RunLumetraWizard(CLumetraWizard& wizard);
