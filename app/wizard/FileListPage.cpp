/*
 * Gathers drawings into the page's list or a run list, and keeps the list in sections of the
 * project file. A folder search goes from FindDrawingsInFolder through FindIn, which calls
 * ListFolder for the folder and itself for its sub-folders; AddFound then puts each path where
 * m_batchCollect says. CollectSortedFiles and AddBatchInput sort m_runList by file name, while
 * m_list keeps its own order. Until OnInitDialog has set m_created, LoadFileSection and
 * ClearFileList do nothing, because the page reads an opened project itself when it is made.
 */
#include "app/wizard/FileListPage.h"

#include "app/LumetraWizard.h"
#include "app/ProjectFile.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <filesystem>

using platform::CTextFile;
namespace fs = std::filesystem;

namespace {

// Joins with one "/" whatever the folder ends with.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Links to folders are not followed (a link may lead back up the tree) and
// links to nothing lead nowhere: each is named in `passedOver` with why.
bool ListFolder(const std::string& folder, CStringArray& files, CStringArray& folders, std::string& reason,
                CStringArray* passedOver) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  CStringArray links;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    std::error_code se;
    // A FIFO or a device under a drawing's name is listed too: the run
    // refuses it by name, without opening it.
    if (entry.is_symlink(se)) {
      // This test follows the link, so it tells what the target is. A link to a file is listed
      // under the link's own name.
      if (entry.is_directory(se))
        links.push_back(platform::FormatText("%s is a link to a folder: not followed", {JoinPath(folder, name)}));
      else if (!entry.exists(se))
        links.push_back(platform::FormatText("%s is a link to nothing: passed over", {JoinPath(folder, name)}));
      else files.push_back(name);
      continue;
    }
    if (entry.is_directory(se)) folders.push_back(name);
    else if (!se) files.push_back(name);
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if the
  // folder were finished; only ec shows that the listing is incomplete.
  if (ec) {
    reason = ec.message();
    return false;
  }
  // Directory iteration has no fixed order; sorting gives the same result on each run.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  std::sort(links.begin(), links.end());
  if (passedOver) passedOver->insert(passedOver->end(), links.begin(), links.end());
  return true;
}

// Errors inside sub-folders end their own search only; each such folder is
// named in `unreadable` with its reason.
bool FindIn(const std::string& folder, bool recursive, CStringArray& found, CStringArray* unreadable,
            CStringArray* passedOver) {
  CStringArray files, folders;
  std::string reason;
  if (!ListFolder(folder, files, folders, reason, passedOver)) {
    if (unreadable) unreadable->push_back(folder + ": " + reason);
    return false;
  }
  // One pass per extension over the sorted names puts b.dwg before a.dxf. The length test leaves
  // out a file named just ".dwg".
  for (const char* ext : {".dwg", ".dxf"})
    for (const auto& name : files)
      if (name.size() > 4 && platform::EndsWithNoCase(name, ext)) found.push_back(JoinPath(folder, name));
  // The result is ignored on purpose: a sub-folder that fails has already added itself to
  // `unreadable`, and its siblings are still searched.
  if (recursive)
    for (const auto& sub : folders) FindIn(JoinPath(folder, sub), true, found, unreadable, passedOver);
  return true;
}

}  // namespace

// Failures are gathered in a local list first, so when the folder itself cannot be read the caller
// gets false and nothing is added to `unreadable`.
bool FindDrawingsInFolder(const std::string& folder, bool recursive, CStringArray& found,
                          CStringArray* unreadable, CStringArray* passedOver) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  CStringArray top;
  if (!FindIn(folder, recursive, found, &top, passedOver)) return false;
  if (unreadable) unreadable->insert(unreadable->end(), top.begin(), top.end());
  return true;
}

void CFileListPage::OnInitDialog() {
  ReadFileSectionOnInit();
  m_created = 1;
}

int CFileListPage::OnWizardNext() {
  if (!m_list.empty()) return 0;
  platform::ShowMessage("Do not select extracted dwg/dxf file ");
  return -1;
}

// Batch paths are appended, page paths go to the top. Adding a, then b, to a list holding x gives
// b, a, x.
void CFileListPage::AddFound(const std::string& path) {
  if (path.empty()) return;
  if (m_batchCollect) m_runList.push_back(path);
  else m_list.insert(m_list.begin(), path);
}

bool CFileListPage::AddFolderToList(const std::string& folder) {
  m_folder = folder;
  CStringArray found;
  if (!FindDrawingsInFolder(folder, m_includeSubFolders != 0, found)) {
    platform::ShowMessage("Get The folder failed!");
    return false;
  }
  for (const auto& path : found) AddFound(path);
  return true;
}

// Cuts at the first dot, not the last: "Plan.A.dwg" and "Plan.B.dwg" both give "plan" and count as
// equal when sorted.
std::string CFileListPage::FileSortKey(const std::string& path) {
  std::string key = platform::Trim(platform::FileNamePart(path));
  size_t dot = key.find('.');
  if (dot != std::string::npos) key.resize(dot);
  return platform::ToLower(key);
}

// Bytes are compared as signed, so those from 0x80 up sort before ASCII. A prefix comes first: "a"
// before "ab". Equal keys also return true, so this is no strict ordering and must not be handed
// to std::sort.
bool CFileListPage::CompareFileKeys(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() <= b.size();
}

// The keys are computed once and swapped together with the paths, so keys[i] belongs to
// m_runList[i] throughout. Three paths A, B, C with equal keys end as C, B, A.
void CFileListPage::SortFilesByName() {
  CStringArray keys;
  keys.reserve(m_runList.size());
  for (const auto& path : m_runList) keys.push_back(FileSortKey(path));
  // This exchange sort fixes the order of equal keys (reversed), which the
  // output's row order depends on.
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j)
      if (CompareFileKeys(keys[j], keys[i])) {
        std::swap(keys[i], keys[j]);
        std::swap(m_runList[i], m_runList[j]);
      }
}

// Works on a copy, so the order shown on the page does not change. Returns 0 when there is nothing
// to run.
int CFileListPage::CollectSortedFiles() {
  m_runList = m_list;
  SortFilesByName();
  return m_runList.empty() ? 0 : 1;
}

// A single path is taken without any check of its existence or extension. A folder is searched
// with its sub-folders whatever m_includeSubFolders says, and its drawings reach the run list only
// while m_batchCollect is set, since AddFound decides.
bool CFileListPage::AddBatchInput(const std::string& path, bool isFolder) {
  m_runList.clear();
  if (!isFolder) {
    m_runList.push_back(path);
    SortFilesByName();
    return true;
  }
  m_folder = path;
  m_unreadableFolders.clear();
  CStringArray found;
  CStringArray passedOver;
  if (!FindDrawingsInFolder(path, true, found, &m_unreadableFolders, &passedOver)) {
    platform::ShowMessage(platform::FormatText("Get The folder %s failed!", {path}));
    return false;
  }
  for (const auto& link : passedOver)
    platform::ShowMessage("Warning: " + link, platform::MessageKind::Warning);
  // The drawings below them are missing from the table: said, and the run fails.
  for (const auto& folder : m_unreadableFolders)
    platform::ShowMessage(platform::FormatText("Read the folder %s failed", {folder}), platform::MessageKind::Error);
  for (const auto& p : found) AddFound(p);
  SortFilesByName();
  return true;
}

void CFileListPage::ClearFileList() {
  if (m_created) m_list.clear();
}

void CFileListPage::WriteOutputFileState(CTextFile& file) const {
  file.WriteLine(kFileStateBegin);
  file.WriteLine(platform::FormatDecimal(m_includeFullPath));
  file.WriteLine(kFileStateEnd);
}

// The list markers are written even when m_saveList is 0, which leaves an empty section between
// them.
void CFileListPage::WriteFileSection(CTextFile& file) const {
  WriteOutputFileState(file);
  file.WriteLine(kFileListBegin);
  if (m_saveList)
    for (const auto& path : m_list) file.WriteLine(path);
  file.WriteLine(kFileListEnd);
}

void CFileListPage::ReadOutputFileState(CTextFile& file) {
  ReadProjectSection(file, kFileStateBegin, kFileStateEnd, [this](const std::string& line) {
    m_includeFullPath = platform::ParseDecimal(line);
    return true;
  });
}

void CFileListPage::ReadListLines(CTextFile& file) {
  // Each line goes to the top, as "Add File(s)" puts a file: a list read
  // back shows the last saved drawing first.
  CStringArray lines;
  ReadProjectSection(file, kFileListBegin, kFileListEnd, [&lines](const std::string& line) {
    lines.push_back(line);
    return true;
  });
  // Inserting the reversed range at once equals inserting line by line at the top: saved A, B
  // comes back as B, A.
  m_list.insert(m_list.begin(), lines.rbegin(), lines.rend());
}

// The list is cleared before reading because ReadListLines adds to what is there.
void CFileListPage::LoadFileSection(CTextFile& file) {
  if (!m_created) return;
  ReadOutputFileState(file);
  m_list.clear();
  ReadListLines(file);
}

// Fills the page only in open mode and with a project path. A file that does not open leaves the
// page as it is, without a message.
void CFileListPage::ReadFileSectionOnInit() {
  const CWelcomePage& welcome = m_wizard.m_welcomePage;
  if (welcome.m_mode != 1 || welcome.GetProjectPath().empty()) return;
  const std::string path = welcome.GetProjectPath();
  {
    CTextFile file;
    if (!file.Open(path, CTextFile::Mode::Read)) return;
    ReadOutputFileState(file);
  }
  // Opened a second time so that the search for the list starts at the top of the file again,
  // wherever the first read stopped.
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Read)) return;
  ReadListLines(file);
}
