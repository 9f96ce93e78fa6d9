// Extraction of every attribute of one drawing, without a project.
#include "app/FinishPage.h"

#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <unordered_set>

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
    ReportOutputKept(false);
    return 1;
  }

  std::vector<CAttDataAll> spaces;
  // Said however the walk ends, before anything about the table.
  struct WarningsOut {
    CFinishPage& page;
    CExtractDrawing& drawing;
    ~WarningsOut() { page.ReportDrawingWarnings(drawing, page.m_inputPath, false); }
  };
  try {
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
    ReportOutputKept(false);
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
  if (!drawing.LayoutBlock(space.m_spaceName, block)) return;
  for (auto reference : drawing.BlockReferences(block))
    CollectAllBlockAttributes(drawing, reference, space.m_spaceName, space);
}

void CFinishPage::CollectAllBlockAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                            const std::string& spaceName, CAttDataAll& space) {
  WalkNested(drawing, reference, [&](CExtractDrawing::ReferenceId ref, CExtractDrawing::BlockId block) {
    m_currentBlock = drawing.BlockName(block);
    std::vector<CAttributeText> attributes = drawing.Attributes(ref, true);
    CountValues(attributes.size());
    space.AddRecord(m_currentBlock, attributes);
    return YieldOf(drawing, block).mayYield;
  });
}

void CFinishPage::CollectColumnKeys(const std::vector<CAttDataAll>& spaces, CStringArray& keys) {
  keys.clear();
  std::unordered_set<std::string> known;
  for (const auto& space : spaces) space.CollectKeys(keys, known);
}

bool CFinishPage::WriteAllAttributesFile(std::vector<CAttDataAll>& spaces, const CStringArray& keys) {
  if (m_outputPath.empty()) return true;
  // Written beside the output and put in its place when complete.
  CTextFile file;
  if (!file.Open(m_outputPath, CTextFile::Mode::Replace)) {
    platform::ShowMessage(FormatText("Open export file %s failed! ", {m_outputPath}) + file.LastErrorText(),
                          platform::MessageKind::Error);
    return false;
  }
  std::string header;
  for (size_t i = 0; i < keys.size(); ++i) header += (i ? "," : "") + QuoteCell(keys[i], ",");
  file.WriteLine(header);

  // Each row takes, for every key, the first value each space still holds
  // for it (in block, then tag order) and shows the last space's; the walk
  // ends when every space is taken, or a row took nothing. The spaces that
  // hold a key are found once: a row costs a step per key and holder.
  struct Holder {
    CAttDataAll* space;
    CAttDataAll::Queue* queue;
  };
  std::vector<std::vector<Holder>> holders(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string folded = FoldedKey(keys[k]);
    for (auto& space : spaces)
      if (CAttDataAll::Queue* queue = space.FindFoldedQueue(folded)) holders[k].push_back({&space, queue});
  }
  const auto anyLeft = [&spaces] {
    return std::any_of(spaces.begin(), spaces.end(), [](const CAttDataAll& s) { return s.RecordsLeft() > 0; });
  };
  // The keys some space still holds a value for, in column order: a row
  // visits only those, and its empty cells cost a comma each.
  const auto holds = [&holders](size_t k) {
    return std::any_of(holders[k].begin(), holders[k].end(),
                       [](const Holder& h) { return CAttDataAll::Holds(h.queue); });
  };
  std::vector<size_t> live;
  for (size_t k = 0; k < keys.size(); ++k)
    if (holds(k)) live.push_back(k);

  bool taken = true;
  std::string row, value;
  while (taken && anyLeft()) {
    taken = false;
    row.clear();
    size_t commas = 0;
    size_t kept = 0;
    for (const size_t k : live) {
      value.clear();
      for (const Holder& holder : holders[k])
        if (holder.space->TakeFrom(holder.queue, value)) taken = true;
      row.append(k - commas, ',');
      commas = k;
      AppendQuotedCell(row, value, ",");
      if (holds(k)) live[kept++] = k;
    }
    live.resize(kept);
    if (!keys.empty()) row.append(keys.size() - 1 - commas, ',');
    file.WriteLine(row);
  }
  if (!file.Close()) {
    platform::ShowMessage(FormatText("Write export file %s failed! ", {m_outputPath}) + file.LastErrorText(),
                          platform::MessageKind::Error);
    return false;
  }
  return true;
}
