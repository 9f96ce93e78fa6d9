// Extraction of every attribute of one drawing, without a project.
#include "app/FinishPage.h"

#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cstring>

using platform::CTextFile;
using platform::FormatText;

namespace {

std::string WithReason(const std::string& text, const std::string& reason) {
  return reason.empty() ? text : text + ": " + reason;
}

}  // namespace

int CFinishPage::ExtractAllAttributes() {
  m_fileSuccess = 1;
  m_lastError.clear();
  std::unique_ptr<CExtractDrawing> drawing;
  try {
    drawing = m_opener.Open(m_inputPath);
  } catch (...) {
    m_lastError = m_opener.DescribeError(std::current_exception());
  }
  if (!drawing) {
    m_fileSuccess = 0;
    platform::ShowMessage(WithReason(FormatText("Open the file %s failed", {m_inputPath}), m_lastError),
                          platform::MessageKind::Error);
    return 1;
  }

  std::vector<CAttDataAll> spaces;
  struct WarningsOut {
    CFinishPage& page;
    CExtractDrawing& drawing;
    ~WarningsOut() { page.ReportDrawingWarnings(drawing, page.m_inputPath, false); }
  } warnings{*this, *drawing};
  try {
    StartDrawingWalk();
    CStringArray names;
    CollectPaperSpaceLayoutNames(*drawing, names);
    CheckLayoutYield(*drawing, "Model");
    for (const auto& name : names) CheckLayoutYield(*drawing, name);
    CAttDataAll model;
    model.m_spaceName = "Model";
    CollectAllSpaceAttributes(*drawing, model);
    spaces.push_back(std::move(model));
    for (const auto& name : names) {
      CAttDataAll space;
      space.m_spaceName = name;
      CollectAllSpaceAttributes(*drawing, space);
      spaces.push_back(std::move(space));
    }
  } catch (...) {
    m_fileSuccess = 0;
    m_lastError = m_opener.DescribeError(std::current_exception());
    platform::ShowMessage(WithReason(FormatText("Extract the file %s failed", {m_inputPath}), m_lastError),
                          platform::MessageKind::Error);
    return 1;
  }

  CStringArray keys;
  CollectColumnKeys(spaces, keys);
  if (keys.empty()) {
    // Nothing is written, but the user is told why the table is missing.
    platform::ShowMessage(FormatText("The file %s has no attribute: no table written", {m_inputPath}),
                          platform::MessageKind::Information);
    return 0;
  }
  return WriteAllAttributesFile(spaces, keys) ? 0 : 1;
}

void CFinishPage::CollectAllSpaceAttributes(CExtractDrawing& drawing, CAttDataAll& space) {
  CExtractDrawing::BlockId block = 0;
  if (!drawing.LayoutBlock(space.m_spaceName, block)) return;
  for (auto reference : drawing.BlockReferences(block))
    CollectAllBlockAttributes(drawing, reference, space.m_spaceName, space);
}

void CFinishPage::CollectAllBlockAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                            const std::string& spaceName, CAttDataAll& space) {
  CountVisit();
  const CExtractDrawing::BlockId block = drawing.InsertedBlock(reference);
  if (std::find(m_blockPath.begin(), m_blockPath.end(), block) != m_blockPath.end()) return;
  m_currentBlock = drawing.BlockName(block);
  CAttData record;
  record.m_blockName = m_currentBlock;
  const std::vector<CAttributeText> attributes = drawing.Attributes(reference, true);
  CountValues(attributes.size());
  for (const auto& att : attributes) {
    record.m_tags.push_back(att.tag);
    record.m_values.push_back(att.text);
  }
  if (!record.m_tags.empty()) space.m_blocks.push_back(std::move(record));
  if (!YieldOf(drawing, block).mayYield) return;

  m_blockPath.push_back(block);
  try {
    for (auto nested : drawing.BlockReferences(block)) CollectAllBlockAttributes(drawing, nested, spaceName, space);
  } catch (...) {
    m_blockPath.pop_back();
    throw;
  }
  m_blockPath.pop_back();
}

void CFinishPage::CollectColumnKeys(const std::vector<CAttDataAll>& spaces, CStringArray& keys) {
  keys.clear();
  for (const auto& space : spaces) space.CollectKeys(keys);
}

bool CFinishPage::WriteAllAttributesFile(std::vector<CAttDataAll>& spaces, const CStringArray& keys) {
  if (m_outputPath.empty()) return true;
  CTextFile file;
  if (!file.Open(m_outputPath, CTextFile::Mode::Write)) {
    platform::ShowMessage(FormatText("Open export file %s failed! ", {m_outputPath}) + std::strerror(file.LastError()),
                          platform::MessageKind::Error);
    return false;
  }
  std::string header;
  for (size_t i = 0; i < keys.size(); ++i) header += (i ? "," : "") + QuoteCell(keys[i], ",");
  file.WriteLine(header);

  bool taken = true;
  while (!spaces.empty() && taken) {
    taken = false;
    std::string row;
    for (size_t k = 0; k < keys.size(); ++k) {
      std::string value;
      for (size_t j = 0; j < spaces.size();) {
        std::string found;
        if (spaces[j].TakeValue(keys[k], found)) {
          value = found;
          taken = true;
        }
        if (spaces[j].m_blocks.empty()) spaces.erase(spaces.begin() + static_cast<std::ptrdiff_t>(j));
        else ++j;
      }
      if (k) row += ",";
      row += QuoteCell(value, ",");
    }
    file.WriteLine(row);
  }
  if (!file.Close()) {
    platform::ShowMessage(FormatText("Open export file %s failed! ", {m_outputPath}) + std::strerror(file.LastError()),
                          platform::MessageKind::Error);
    return false;
  }
  return true;
}
