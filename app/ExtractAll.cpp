// Extraction of every attribute of one drawing, without a project.
#include "app/FinishPage.h"

#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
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
  WalkNested(drawing, reference, [&](CExtractDrawing::ReferenceId ref, CExtractDrawing::BlockId block) {
    m_currentBlock = drawing.BlockName(block);
    CAttData record;
    record.m_blockName = m_currentBlock;
    const std::vector<CAttributeText> attributes = drawing.Attributes(ref, true);
    CountValues(attributes.size());
    for (const auto& att : attributes) {
      record.m_tags.push_back(att.tag);
      record.m_values.push_back(att.text);
    }
    if (!record.m_tags.empty()) space.m_blocks.push_back(std::move(record));
    return YieldOf(drawing, block).mayYield;
  });
}

void CFinishPage::CollectColumnKeys(const std::vector<CAttDataAll>& spaces, CStringArray& keys) {
  keys.clear();
  for (const auto& space : spaces) space.CollectKeys(keys);
}

bool CFinishPage::WriteAllAttributesFile(std::vector<CAttDataAll>& spaces, const CStringArray& keys) {
  if (m_outputPath.empty()) return true;
  // Written beside the output and put in its place when complete.
  CTextFile file;
  if (!file.Open(m_outputPath, CTextFile::Mode::Replace)) {
    platform::ShowMessage(FormatText("Open export file %s failed! ", {m_outputPath}) + std::strerror(file.LastError()),
                          platform::MessageKind::Error);
    return false;
  }
  std::string header;
  for (size_t i = 0; i < keys.size(); ++i) header += (i ? "," : "") + QuoteCell(keys[i], ",");
  file.WriteLine(header);

  // Each row takes, for every key, the first value each space still holds
  // for it (in block, then tag order) and shows the last space's; a space
  // leaves when all its blocks are taken. The values wait in one queue per
  // space and key, so a row costs the keys times the spaces.
  struct SpaceValues {
    std::unordered_map<std::string, std::deque<std::string>> byKey;
    size_t blocksLeft = 0;
    std::vector<size_t> tagsLeft;  // per block
    std::unordered_map<std::string, std::deque<size_t>> blockOf;
  };
  std::vector<SpaceValues> live(spaces.size());
  for (size_t j = 0; j < spaces.size(); ++j) {
    SpaceValues& space = live[j];
    space.blocksLeft = spaces[j].m_blocks.size();
    for (size_t b = 0; b < spaces[j].m_blocks.size(); ++b) {
      const CAttData& block = spaces[j].m_blocks[b];
      space.tagsLeft.push_back(block.m_tags.size());
      for (size_t t = 0; t < block.m_tags.size(); ++t) {
        const std::string key = FoldedKey(MakeAllAttributesKey(spaces[j].m_spaceName, block.m_blockName, block.m_tags[t]));
        space.byKey[key].push_back(t < block.m_values.size() ? block.m_values[t] : std::string());
        space.blockOf[key].push_back(b);
      }
    }
  }
  std::vector<std::string> foldedKeys;
  foldedKeys.reserve(keys.size());
  for (const auto& key : keys) foldedKeys.push_back(FoldedKey(key));
  std::vector<size_t> order(live.size());
  for (size_t j = 0; j < order.size(); ++j) order[j] = j;

  bool taken = true;
  while (!order.empty() && taken) {
    taken = false;
    std::string row;
    for (size_t k = 0; k < keys.size(); ++k) {
      std::string value;
      for (size_t j = 0; j < order.size();) {
        SpaceValues& space = live[order[j]];
        auto hit = space.byKey.find(foldedKeys[k]);
        if (hit != space.byKey.end() && !hit->second.empty()) {
          value = std::move(hit->second.front());
          hit->second.pop_front();
          std::deque<size_t>& blocks = space.blockOf[foldedKeys[k]];
          if (--space.tagsLeft[blocks.front()] == 0) --space.blocksLeft;
          blocks.pop_front();
          taken = true;
        }
        if (space.blocksLeft == 0) order.erase(order.begin() + static_cast<std::ptrdiff_t>(j));
        else ++j;
      }
      if (k) row += ",";
      row += QuoteCell(value, ",");
    }
    file.WriteLine(row);
  }
  if (!file.Close()) {
    platform::ShowMessage(FormatText("Write export file %s failed! ", {m_outputPath}) + std::strerror(file.LastError()),
                          platform::MessageKind::Error);
    return false;
  }
  return true;
}
