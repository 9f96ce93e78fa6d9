// Extraction of every attribute of one drawing, without a project.
#include "app/FinishPage.h"

#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <unordered_set>

using platform::FormatText;

namespace {

std::string WithReason(const std::string& text, const std::string& reason) {
  return reason.empty() ? text : text + ": " + reason;
}

}  // namespace

// Returns 0 or 1 for the run: 1 when the open, the walk or the write fails, 0 when the table is
// written or the drawing has no attribute. In that last case m_fileSuccess stays 1, since the
// drawing itself was read.
int CFinishPage::ExtractAllAttributes() {
  m_form = CRunForm::kBatch;
  m_fileSuccess = 1;
  m_lastError.clear();
  std::unique_ptr<CExtractDrawing> drawing;
  try {
    drawing = m_opener.Open(m_inputPath);
  } catch (...) {
    m_lastError = m_opener.DescribeError(std::current_exception());
  }
  // Reached with null after a raised open, with m_lastError already holding the reason.
  if (!drawing) {
    m_fileSuccess = 0;
    platform::ShowMessage(WithReason(FormatText("Open the file %s failed", {m_inputPath}), m_lastError),
                          platform::MessageKind::Error);
    ReportOutputKept();
    return 1;
  }

  std::vector<CAttDataAll> spaces;
  // Said however the walk ends, before anything about the table.
  struct WarningsOut {
    CFinishPage& page;
    CExtractDrawing& drawing;
    ~WarningsOut() { page.ReportDrawingWarnings(drawing, page.m_inputPath); }
  };
  try {
    // Declared inside the try so that its destructor runs before the catch block: the warnings
    // come out ahead of the failure message, and while the drawing they are read from is still
    // open.
    WarningsOut warnings{*this, *drawing};
    StartDrawingWalk();
    CStringArray names;
    CollectPaperSpaceLayoutNames(*drawing, names);
    CheckLayoutYield(*drawing, "Model");
    for (const auto& name : names) CheckLayoutYield(*drawing, name);
    // Reserved: the spaces' queues never move while the list grows.
    spaces.reserve(names.size() + 1);
    CAttDataAll model;
    model.m_spaceName = "Model";
    CollectAllSpaceAttributes(*drawing, model);
    // Model goes in first, then the layouts in their stored order. The order shows in the table:
    // when Model and a later layout both give a value for one key in the same row, the layout's is
    // the one shown.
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
    ReportOutputKept();
    return 1;
  }
  // The table needs only what was collected: the drawing is let go first.
  drawing.reset();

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
  // A layout without a record leaves the space empty; the caller still adds it to the list, and
  // the run goes on.
  if (!drawing.LayoutBlock(space.m_spaceName, block)) return;
  for (auto reference : drawing.BlockReferences(block))
    CollectAllBlockAttributes(drawing, reference, space.m_spaceName, space);
}

void CFinishPage::CollectAllBlockAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                            const std::string& spaceName, CAttDataAll& space) {
  WalkNested(drawing, reference, [&](CExtractDrawing::ReferenceId ref, CExtractDrawing::BlockId block) {
    m_currentBlock = drawing.BlockName(block);
    // With true, an attribute that cannot be opened is left out; with false it would raise and end
    // the extraction of the whole drawing.
    std::vector<CAttributeText> attributes = drawing.Attributes(ref, true);
    CountValues(attributes.size());
    space.AddRecord(m_currentBlock, attributes);
    return YieldOf(drawing, block).mayYield;
  });
}

void CFinishPage::CollectColumnKeys(const std::vector<CAttDataAll>& spaces, CStringArray& keys) {
  keys.clear();
  // One set serves every space, so a key met in Model is already known when the layouts are asked
  // for theirs.
  std::unordered_set<std::string> known;
  for (const auto& space : spaces) space.CollectKeys(keys, known);
}

bool CFinishPage::WriteAllAttributesFile(std::vector<CAttDataAll>& spaces, const CStringArray& keys) {
  // The writer takes the values out of the spaces as it makes rows, so they cannot be written a
  // second time.
  return ReportWriteFailure(WriteAllAttributesTable(m_outputPath, spaces, keys));
}
