// The first page: which project the wizard works on, and the last project.
#pragma once

#include <string>

class CLumetraWizard;

class CWelcomePage {
 public:
  explicit CWelcomePage(CLumetraWizard& wizard) : m_wizard(wizard) {}
  ~CWelcomePage() { DiscardCreatedProject(); }
  CWelcomePage(const CWelcomePage&) = delete;
  CWelcomePage& operator=(const CWelcomePage&) = delete;

  // 1 = open an existing project, 0 = create a new one.
  int m_mode = 0;
  std::string m_projectPath;

  std::string GetProjectPath() const { return m_projectPath; }

  // Fills the pages that exist already from the project of m_projectPath.
  // False (after a message naming it) when there is no path or the file
  // cannot be read as a project; the pages are left as they were.
  bool LoadProjectFile();

  // "Create a New ... Project": create mode, no path, and the attribute and
  // file lists emptied in the pages that exist.
  void StartNewProject();

  // Picks the mode from the remembered last project, as at start-up.
  void InitFromLastProject();

  // 0 to go on; -1 (after a message) without a project path, or with one
  // where the project could not be saved (or, opened, read). An opened
  // project other than the one the pages hold is loaded into them.
  int OnWizardNext();

  // The run is over or was cancelled: a project file that page 1 created
  // to try the path, and that no run has written since, is removed.
  void DiscardCreatedProject();

  // A typed project path made whole: relative paths are taken from the
  // current folder, and ".pae" is added unless the name ends with it.
  static std::string CompleteProjectPath(const std::string& typed, const std::string& currentDir);

 private:
  // Opens the project path for writing, creating it when it is not there;
  // the reason when that fails.
  std::string TryCreateProject();

  CLumetraWizard& m_wizard;
  std::string m_createdProject;
  // The opened project whose sections the pages hold (empty: none).
  std::string m_loadedProject;
};

// Reads a project given as the batch configuration; false (after a
// message) when the file cannot be opened.
bool ReadConfigFile(const std::string& path, CLumetraWizard& wizard);

void SaveLastProjectPath(const std::string& path);
std::string LoadLastProjectPath();
