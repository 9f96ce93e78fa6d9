#include "app/wizard/AttDefPage.h"

#include "app/LumetraWizard.h"
#include "app/ProjectFile.h"
#include "platform/MessageBox.h"

#include <algorithm>

using platform::CTextFile;
using platform::EqualsNoCase;

int CAttDefPage::BuildExtractionTables() {
  m_blockGroups.clear();
  m_groupOfBlock.clear();
  m_columnKeys.clear();
  m_columnTitles.clear();
  for (const auto& row : m_list) {
    AddBlockTag(row.block, row.tag);
    m_columnKeys.push_back(MakeColumnKey(row.block, row.tag, IsModelSpaceText(row.space)));
    m_columnTitles.push_back(row.title);
  }
  return m_blockGroups.empty() ? 0 : 1;
}

int CAttDefPage::AddBlockTag(const std::string& block, const std::string& tag) {
  // Found by name at once: a project may name many thousand blocks.
  if (m_groupOfBlock.size() != m_blockGroups.size()) {
    m_groupOfBlock.clear();
    for (size_t i = 0; i < m_blockGroups.size(); ++i)
      m_groupOfBlock.try_emplace(FoldedKey(m_blockGroups[i].m_blockName), i);
  }
  auto [slot, added] = m_groupOfBlock.try_emplace(FoldedKey(block), m_blockGroups.size());
  if (!added) {
    m_blockGroups[slot->second].m_tags.push_back(tag);
    return 1;
  }
  CAttData group;
  group.m_blockName = block;
  group.m_tags.push_back(tag);
  m_blockGroups.push_back(std::move(group));
  return 0;
}

void CAttDefPage::ClearList() {
  if (m_created == 1) m_list.clear();
}

int CAttDefPage::IsRowListed(const std::string& block, const std::string& tag,
                             const std::string& space) const {
  for (const auto& row : m_list)
    if (EqualsNoCase(row.block, block) && EqualsNoCase(row.tag, tag) && EqualsNoCase(row.space, space))
      return 1;
  return 0;
}

void CAttDefPage::OnInitDialog() {
  ReadAttributeSectionOnInit();
  m_created = 1;
}

int CAttDefPage::OnWizardNext() {
  if (!m_list.empty()) return 0;
  platform::ShowMessage("Please click the button \"Import\" to import attribute tag from a template drawing file.");
  return -1;
}

void CAttDefPage::AddImportedRows(const CStringArray& blocks, const CStringArray& tags, const CStringArray& marks) {
  const size_t insertAt = m_list.size();
  for (size_t i = 0; i < tags.size() && i < blocks.size(); ++i) {
    const std::string mark = i < marks.size() ? marks[i] : std::string();
    const std::string space = platform::Contains(mark, "1") ? "Model Space" : "Paper Space";
    if (IsRowListed(blocks[i], tags[i], space)) continue;
    m_list.insert(m_list.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  CAttListRow{blocks[i], tags[i], blocks[i] + "-" + tags[i], space});
  }
}

void CAttDefPage::DeleteRows(std::vector<size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it < m_list.size()) m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(*it));
}

void CAttDefPage::WriteAttributeSection(CTextFile& file) const {
  file.WriteLine(kAttributeBegin);
  for (const auto& row : m_list) file.WriteLine(row.block + ";" + row.tag + ";" + row.space + ";" + row.title);
  file.WriteLine(kAttributeEnd);
}

void CAttDefPage::ReadRowsIntoList(CTextFile& file) {
  ReadProjectSection(file, kAttributeBegin, kAttributeEnd, [this, &file](const std::string& line) {
    CAttributeLine parsed;
    const AttributeLineResult result = ParseAttributeLine(line, parsed);
    // A line that is read as no row is named in the log of the run.
    if (IsUnreadAttributeLine(line, result))
      m_wizard.m_finishPage.AppendLog(
          AttributeLineProblem(m_wizard.m_welcomePage.GetProjectPath(), file.LinesRead(), line, result));
    switch (result) {
      case AttributeLineResult::Skip:
        return true;
      case AttributeLineResult::Malformed:
        // A half-read row would become a bogus column: it is not kept.
        platform::ShowMessage("Attribute definition file failed");
        return false;
      case AttributeLineResult::Ok:
        break;
    }
    if (parsed.title.empty()) parsed.title = parsed.block + "-" + parsed.tag;
    m_list.push_back({parsed.block, parsed.tag, parsed.title, parsed.space});
    return true;
  });
}

void CAttDefPage::LoadAttributeSection(CTextFile& file) {
  if (m_created != 1) return;
  m_list.clear();
  // File order is kept so that opening and saving never reorders the columns.
  ReadRowsIntoList(file);
}

void CAttDefPage::ReadAttributeSectionOnInit() {
  const CWelcomePage& welcome = m_wizard.m_welcomePage;
  if (welcome.m_mode != 1) return;
  std::string path = welcome.GetProjectPath();
  if (path.empty()) return;
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Read)) return;
  ReadRowsIntoList(file);
}

void CAttDefPage::ReadAttributeSectionFromConfig(CTextFile& file) {
  ReadProjectSection(file, kAttributeBegin, kAttributeEnd, [this](const std::string& line) {
    CAttributeLine parsed;
    switch (ParseAttributeLine(line, parsed)) {
      case AttributeLineResult::Skip:
        return true;
      case AttributeLineResult::Malformed:
        // Said aloud: the batch run would otherwise lose columns unnoticed.
        platform::ShowMessage("Attribute definition file failed");
        return false;
      case AttributeLineResult::Ok:
        break;
    }
    bool model = IsModelSpaceText(parsed.space);
    if (parsed.title.empty()) parsed.title = parsed.block + "-" + parsed.tag + "-" + (model ? "M" : "P");
    m_columnKeys.push_back(MakeColumnKey(parsed.block, parsed.tag, model));
    m_columnTitles.push_back(parsed.title);
    return true;
  });
}
