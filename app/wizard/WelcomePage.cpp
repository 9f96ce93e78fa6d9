#include "app/wizard/WelcomePage.h"

#include "app/LumetraWizard.h"
#include "app/ProjectFile.h"
#include "platform/FileChecks.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/StringUtil.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

using platform::CTextFile;

namespace {
constexpr const char* kLastProjectKey = "ParvenkoDef";
}

bool CWelcomePage::LoadProjectFile() {
  std::string path = m_projectPath;
  if (path.empty()) {
    platform::ShowMessage("Please select a Attribute Extraction Project(*.PAE) file first!");
    return false;
  }
  // A file that cannot be read whole is named before any page changes.
  std::string why = WhyProjectUnreadable(path);
  CTextFile file;
  if (why.empty() && !file.Open(path, CTextFile::Mode::Read)) why = file.LastErrorText();
  if (!why.empty()) {
    platform::ShowMessage(platform::FormatText("Open *.PAE file %s failed", {path}) + ": " + why);
    return false;
  }
  m_wizard.m_attDefPage.LoadAttributeSection(file);
  m_wizard.m_fileListPage.LoadFileSection(file);
  m_wizard.m_outputPage.LoadOutputSection(file);
  file.Close();
  m_loadedProject = path;
  return true;
}

void CWelcomePage::StartNewProject() {
  m_mode = 0;
  m_projectPath.clear();
  m_wizard.m_attDefPage.ClearList();
  m_wizard.m_fileListPage.ClearFileList();
  m_loadedProject.clear();
}

void CWelcomePage::InitFromLastProject() {
  m_projectPath = LoadLastProjectPath();
  m_mode = m_projectPath.empty() ? 0 : 1;
}

int CWelcomePage::OnWizardNext() {
  if (m_projectPath.empty()) {
    platform::ShowMessage("Please press \"Browse\" to create a Attribute Extraction Project(*.PAE) file first!");
    return -1;
  }
  if (m_mode == 1) {
    // The pages must show the project named here, or the run would save
    // another project's rows into it: one named anew is loaded into the
    // pages made so far (the others read it when they are made), and one
    // that cannot be read keeps the user here.
    if (m_projectPath == m_loadedProject) return 0;
    return LoadProjectFile() ? 0 : -1;
  }
  // The run saves the project at this path: where it could not be written
  // the user hears it now, not after the run.
  std::string why = platform::WhyNotWritable(m_projectPath);
  if (why.empty()) why = TryCreateProject();
  if (why.empty()) return 0;
  platform::ShowMessage(platform::FormatText("The project file %s cannot be created: %s", {m_projectPath, why}));
  return -1;
}

std::string CWelcomePage::TryCreateProject() {
  // Only writing tells: root passes every permission test, and some
  // folders (/proc) take no new file whatever their mode says.
  DiscardCreatedProject();
  const bool existed = ::access(m_projectPath.c_str(), F_OK) == 0;
  const int fd = ::open(m_projectPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return platform::FormatText("writing it failed (%s)", {std::strerror(errno)});
  ::close(fd);
  if (!existed) m_createdProject = m_projectPath;
  return {};
}

void CWelcomePage::DiscardCreatedProject() {
  if (m_createdProject.empty()) return;
  // Still empty: no run saved the project in it.
  std::error_code ec;
  if (std::filesystem::is_regular_file(m_createdProject, ec) && std::filesystem::file_size(m_createdProject, ec) == 0 &&
      !ec)
    std::filesystem::remove(m_createdProject, ec);
  m_createdProject.clear();
}

std::string CWelcomePage::CompleteProjectPath(const std::string& typed, const std::string& currentDir) {
  return CompleteTypedPath(typed, ".pae", currentDir);
}

bool ReadConfigFile(const std::string& path, CLumetraWizard& wizard) {
  {
    CTextFile file;
    if (file.Open(path, CTextFile::Mode::Read)) wizard.m_fileListPage.ReadOutputFileState(file);
  }
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Read)) {
    platform::ShowMessage(platform::FormatText("Open config file %s failed", {path}));
    return false;
  }
  // The run names the project when its columns do not fit in memory.
  wizard.m_welcomePage.m_projectPath = path;
  wizard.m_attDefPage.ReadAttributeSectionFromConfig(file);
  wizard.m_outputPage.ReadDelimiterFromConfig(file);
  file.Close();
  return true;
}

void SaveLastProjectPath(const std::string& path) {
  platform::CSettingsStore(platform::CSettingsStore::DefaultPath()).Write(kLastProjectKey, path);
}

std::string LoadLastProjectPath() {
  return platform::CSettingsStore(platform::CSettingsStore::DefaultPath()).Read(kLastProjectKey);
}
