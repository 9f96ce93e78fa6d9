// The attribute page: the project's attribute list, the extraction tables
// built from it, the space switches of the last import, and the readers
// and writer of the project's attribute section.
#pragma once

#include "app/AttRecords.h"
#include "platform/TextFile.h"

#include <string>
#include <unordered_map>
#include <vector>

class CLumetraWizard;

// One row of the attribute list, by the list's columns.
struct CAttListRow {
  std::string block;  // "Block Name"
  std::string tag;    // "Attribute Tag"
  std::string title;  // "Title of Column"
  std::string space;  // "Space Type"
};

class CAttDefPage {
 public:
  explicit CAttDefPage(CLumetraWizard& wizard) : m_wizard(wizard) {}

  int m_created = 0;
  std::vector<CAttData> m_blockGroups;
  CStringArray m_columnKeys;
  CStringArray m_columnTitles;
  int m_paperSpace = 1;
  int m_modelSpace = 1;
  std::vector<CAttListRow> m_list;

  int BuildExtractionTables();
  int AddBlockTag(const std::string& block, const std::string& tag);

  void ClearList();
  int IsRowListed(const std::string& block, const std::string& tag, const std::string& space) const;

  // Marks the page created, reading the project first when one is opened.
  void OnInitDialog();
  // 0 to go on; -1 (after a message) while the list is empty.
  int OnWizardNext();

  // The import dialog's answer: parallel lists of blocks, tags and space
  // marks ("1" in the mark: model space). New rows go in at the list's
  // former end, each before the previous one; listed rows are skipped.
  void AddImportedRows(const CStringArray& blocks, const CStringArray& tags, const CStringArray& marks);
  void DeleteRows(std::vector<size_t> rows);

  void WriteAttributeSection(platform::CTextFile& file) const;
  void LoadAttributeSection(platform::CTextFile& file);
  void ReadAttributeSectionOnInit();
  void ReadAttributeSectionFromConfig(platform::CTextFile& file);

 private:
  void ReadRowsIntoList(platform::CTextFile& file);

  CLumetraWizard& m_wizard;
  // The block groups by folded block name.
  std::unordered_map<std::string, size_t> m_groupOfBlock;
};
