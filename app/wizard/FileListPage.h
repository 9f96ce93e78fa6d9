// The file page: the drawings to extract, the include-full-path option and
// the project's output-file-state and file-list sections.
#pragma once

#include "app/AttRecords.h"
#include "platform/TextFile.h"

#include <string>

class CLumetraWizard;

class CFileListPage {
 public:
  explicit CFileListPage(CLumetraWizard& wizard) : m_wizard(wizard) {}

  int m_created = 0;
  std::string m_folder;
  CStringArray m_runList;
  int m_includeFullPath = 0;
  int m_batchCollect = 0;
  int m_includeSubFolders = 0;
  int m_saveList = 1;
  CStringArray m_list;  // the list control's items, top first
  // Sub-folders of the last batch folder that could not be read, each with
  // its reason.
  CStringArray m_unreadableFolders;

  void OnInitDialog();
  // 0 to go on; -1 (after a message) while the list is empty.
  int OnWizardNext();

  // Adds the drawings of a folder (and of its sub-folders when asked) at
  // the top of the list, as "Add Folder" does; false when it cannot be read.
  bool AddFolderToList(const std::string& folder);

  int CollectSortedFiles();
  void SortFilesByName();
  static bool CompareFileKeys(const std::string& a, const std::string& b);
  static std::string FileSortKey(const std::string& path);

  // Batch input: one drawing, or every drawing of a folder and its
  // sub-folders, into the run list. False (after a message) when the
  // folder cannot be read.
  bool AddBatchInput(const std::string& path, bool isFolder);

  void ClearFileList();

  void WriteOutputFileState(platform::CTextFile& file) const;
  void WriteFileSection(platform::CTextFile& file) const;
  void ReadOutputFileState(platform::CTextFile& file);
  void LoadFileSection(platform::CTextFile& file);
  void ReadFileSectionOnInit();

 private:
  void AddFound(const std::string& path);
  void ReadListLines(platform::CTextFile& file);

  CLumetraWizard& m_wizard;
};

// The ".dwg" files, then the ".dxf" files (extensions in any case) of a
// folder, by name; then, when recursive, those of each sub-folder, depth
// first. Symbolic links to folders are not followed. False when the folder
// itself cannot be read; sub-folders that cannot be read (or whose path is
// too long to open) go into `unreadable` ("path: reason") when given, and
// the links passed over (to folders, to nothing) into `passedOver`.
bool FindDrawingsInFolder(const std::string& folder, bool recursive, CStringArray& found,
                          CStringArray* unreadable = nullptr, CStringArray* passedOver = nullptr);
