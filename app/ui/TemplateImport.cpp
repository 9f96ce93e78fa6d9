/*
 * Walks from each wanted layout through its block references, depth first, and appends a row for
 * each attribute definition found. The path of open blocks and the visit counter are members
 * shared by the recursion: the path stops cycles and the counter bounds the total work.
 */
#include "app/ui/TemplateImport.h"

#include "app/AttRecords.h"
#include "platform/StringUtil.h"

#include <stdexcept>

using platform::EqualsNoCase;

void CTemplateLister::ListSpaces(CExtractDrawing& drawing, std::vector<CImportRow>& rows) {
  m_path.clear();
  m_visits = 0;
  if (m_modelSpace) WalkLayout(drawing, "Model", rows);
  if (m_paperSpace) {
    std::vector<std::string> names;
    // Model is filtered out of the paper names so that it cannot be listed a second time, or when
    // only paper space is wanted.
    for (const std::string& name : drawing.PaperSpaceLayoutNames())
      if (!EqualsNoCase(name, "Model")) names.push_back(name);
    for (const std::string& name : names) WalkLayout(drawing, name, rows);
  }
}

void CTemplateLister::WalkLayout(CExtractDrawing& drawing, const std::string& layoutName,
                                 std::vector<CImportRow>& rows) {
  CExtractDrawing::BlockId block = 0;
  // A layout without a block is skipped and the remaining layouts are still listed.
  if (!drawing.LayoutBlock(layoutName, block)) return;
  for (CExtractDrawing::ReferenceId reference : drawing.BlockReferences(block))
    ListBlockDefinitions(drawing, reference, layoutName, rows);
}

void CTemplateLister::ListBlockDefinitions(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                           const std::string& spaceName, std::vector<CImportRow>& rows) {
  // Counted across all layouts of a listing. If each block inserts the next one twice, visits
  // double per level, and about 20 levels exceed a million.
  if (++m_visits > m_maxReferenceVisits) throw std::runtime_error("Blocks are nested too deeply");
  const CExtractDrawing::BlockId block = drawing.InsertedBlock(reference);
  // Only the current path is checked. With A inserting B and B inserting A, the walk stops at the
  // second A, yet a block inserted twice side by side is listed twice.
  for (CExtractDrawing::BlockId onPath : m_path)
    if (onPath == block) return;
  m_path.push_back(block);
  // Removes the block even when a nested call raises, so the path always matches the open calls.
  struct Pop {
    std::vector<CExtractDrawing::BlockId>& path;
    ~Pop() { path.pop_back(); }
  } pop{m_path};

  const std::string blockName = drawing.BlockName(block);
  const std::string space = EqualsNoCase(spaceName, "Model") ? "Model Space" : "Paper Space";
  // Repeated tags are counted within one definition: A, A(1), A(2).
  CAttDefineOutData seen;
  for (const CAttributeText& definition : drawing.AttributeDefinitions(block)) {
    std::string tag = definition.tag;
    if (TagListContains(tag, seen.m_tags)) tag += "(" + platform::FormatDecimal(seen.CountTagOccurrences(tag)) + ")";
    seen.m_tags.push_back(tag);
    rows.push_back({blockName, tag, StripLeadingFormatGroups(definition.text), space});
  }
  for (CExtractDrawing::ReferenceId nested : drawing.BlockReferences(block))
    ListBlockDefinitions(drawing, nested, spaceName, rows);
}
