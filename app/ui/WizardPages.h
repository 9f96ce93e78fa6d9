// The windows of the wizard's five pages, over the page objects that hold
// the project (app/wizard/, app/FinishPage.h). The page objects stay the
// owners of every value; the windows show them and hand user actions on.
#pragma once

#include "platform/ui/ListView.h"
#include "platform/ui/WizardSheet.h"

class CLumetraWizard;
class CLumetraWizardDlg;
class CWelcomePage;
class CAttDefPage;
class CFileListPage;
class COutputPage;
class CFinishPage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Shared by the page windows: the wizard dialog and its page objects.
class CWizardPageWnd : public platform::ui::CWizardPage {
 public:
  explicit CWizardPageWnd(CLumetraWizardDlg& dialog);
  // Shows the page object's values again (after a project was loaded).
  virtual void Refresh() {}

 protected:
  CLumetraWizard& Wizard() const;
  CLumetraWizardDlg& m_dialog;
};

class CWelcomePageWnd : public CWizardPageWnd {
 public:
  static constexpr int kDialogId = 138;
  explicit CWelcomePageWnd(CLumetraWizardDlg& dialog) : CWizardPageWnd(dialog) {}

  bool OnInitDialog() override;
  int OnWizardNext() override;
  void Refresh() override;

  void OnCreateNew();
  void OnOpenExisting();
  void OnBrowse();
  void OnPathKillFocus();

  QRadioButton* m_create = nullptr;  // 1001
  QRadioButton* m_open = nullptr;    // 1002
  QLineEdit* m_path = nullptr;       // 1003
  QPushButton* m_browse = nullptr;   // 1004
  QLabel* m_title = nullptr;         // 1005

 private:
  CWelcomePage& Page() const;
  std::string AskProjectPath(bool open);
};

class CAttDefPageWnd : public CWizardPageWnd {
 public:
  static constexpr int kDialogId = 132;
  explicit CAttDefPageWnd(CLumetraWizardDlg& dialog) : CWizardPageWnd(dialog) {}

  bool OnInitDialog() override;
  void UpdateHeader() override;
  int OnWizardNext() override;
  void Refresh() override;

  void OnImport();
  void OnDeleteSelected();
  void OnDeleteAll();
  void OnEditTitle();

  platform::ui::CListView* m_list = nullptr;  // 1018
  QPushButton* m_import = nullptr;            // 1013
  QPushButton* m_deleteSelected = nullptr;    // 1019
  QPushButton* m_deleteAll = nullptr;         // 1036
  QPushButton* m_editTitle = nullptr;         // 1007

 private:
  CAttDefPage& Page() const;
};

class CFileListPageWnd : public CWizardPageWnd {
 public:
  static constexpr int kDialogId = 136;
  explicit CFileListPageWnd(CLumetraWizardDlg& dialog) : CWizardPageWnd(dialog) {}

  bool OnInitDialog() override;
  void UpdateHeader() override;
  int OnWizardNext() override;
  void Refresh() override;

  void OnAddFolder();
  void OnAddFiles();
  void OnRemove();

  platform::ui::CListView* m_list = nullptr;  // 1006
  QPushButton* m_addFolder = nullptr;         // 1020
  QPushButton* m_addFiles = nullptr;          // 1009
  QPushButton* m_remove = nullptr;            // 1010
  QCheckBox* m_dontSave = nullptr;            // 1015
  QCheckBox* m_subFolders = nullptr;          // 1035
  QCheckBox* m_fullPath = nullptr;            // 1038

 private:
  CFileListPage& Page() const;
};

class COutputPageWnd : public CWizardPageWnd {
 public:
  static constexpr int kDialogId = 137;
  explicit COutputPageWnd(CLumetraWizardDlg& dialog) : CWizardPageWnd(dialog) {}

  bool OnInitDialog() override;
  void UpdateHeader() override;
  int OnWizardNext() override;
  void Refresh() override;

  void OnBrowse();
  void OnDelimiter();
  void OnFormatChange(int index);
  void OnPathKillFocus();

  QComboBox* m_format = nullptr;      // 1011
  QLineEdit* m_path = nullptr;        // 1021
  QPushButton* m_browse = nullptr;    // 1016
  QPushButton* m_delimiter = nullptr; // 1007

 private:
  COutputPage& Page() const;
};

class CFinishPageWnd : public CWizardPageWnd {
 public:
  static constexpr int kDialogId = 129;
  explicit CFinishPageWnd(CLumetraWizardDlg& dialog) : CWizardPageWnd(dialog) {}

  bool OnInitDialog() override;
  void OnSetActive() override;
  void Refresh() override;

  void OnOpenOutput();

  QPlainTextEdit* m_log = nullptr;  // 1012
  QLineEdit* m_output = nullptr;    // 1003
  QPushButton* m_open = nullptr;    // 1034

 private:
  CFinishPage& Page() const;
  bool m_running = false;
};
