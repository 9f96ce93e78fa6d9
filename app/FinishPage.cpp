#include "app/FinishPage.h"

#include "app/LumetraWizard.h"
#include "platform/ShellOpen.h"
#include "platform/StringUtil.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <utility>
#include <stdexcept>

using platform::CTextFile;
using platform::EqualsNoCase;
using platform::FormatText;

namespace {

std::string WithReason(const std::string& text, const std::string& reason) {
  return reason.empty() ? text : text + ": " + reason;
}

}  // namespace

// ---------------------------------------------------------------------------
// The wizard's run

void CFinishPage::OnSetActive() {
  if (m_pageInitialised != 1) return;
  RunExtraction();
  m_outputNameShown = m_outputPath;
}

void CFinishPage::OnOpenOutput() {
  if (!m_outputNameShown.empty()) platform::ShellOpen(m_outputNameShown);
}

void CFinishPage::AppendLog(const std::string& line) {
  if (!m_logText.empty()) m_logText += "\n";
  m_logText += line;
}

void CFinishPage::Say(const std::string& text, platform::MessageKind kind) {
  if (m_form == CRunForm::kWizard) AppendLog(text);
  else platform::ShowMessage(text, kind);
}

void CFinishPage::RunExtraction() {
  m_form = CRunForm::kWizard;
  m_includeFullPath = m_wizard.m_fileListPage.m_includeFullPath;
  m_outputLines.clear();
  m_columnKeys.clear();
  m_columnTitles.clear();
  m_drawings.clear();

  CAttDefPage& attDef = m_wizard.m_attDefPage;
  int defined = 0;
  if (!ExpandProject(
          [&] {
            defined = attDef.BuildExtractionTables();
            m_columnKeys = attDef.m_columnKeys;
            m_columnTitles = attDef.m_columnTitles;
          }))
    return;
  if (defined == 0) {
    AppendLog("Error! No defined Extract attribute !");
    return;
  }

  CFileListPage& files = m_wizard.m_fileListPage;
  if (files.CollectSortedFiles() == 0) {
    AppendLog("Error! No select Extract file !");
    return;
  }
  m_drawings = files.m_runList;

  m_outputPath = m_wizard.m_outputPage.GetOutputPath();
  if (m_outputPath.empty()) {
    AppendLog("Error! No Export file!");
    return;
  }

  WriteProjectFile();

  if (!StartRun()) return;
  CStringArray failed;
  for (const auto& path : m_drawings) {
    ExtractOneDrawing(path);
    if (m_fileSuccess != 1) failed.push_back(path);
  }
  ReportRunSummary(failed);

  if (m_drawingsExtracted > 0) WriteOutputByType();
  else ReportOutputKept();
  ReportUnfilledColumns();
}

void CFinishPage::ReportOutputKept() {
  // A run without a single drawing extracted has no table to give: an
  // earlier output stays as it was rather than give way to a header alone.
  std::error_code ec;
  const bool exists = std::filesystem::exists(m_outputPath, ec);
  const std::string text =
      FormatText(exists ? "No drawing was extracted: the output %s is left as it was"
                        : "No drawing was extracted: the output %s is not written",
                 {m_outputPath});
  Say(text, platform::MessageKind::Error);
}

bool CFinishPage::StartRun() {
  m_drawingsExtracted = 0;
  m_drawingsWithLoadWarnings.clear();
  return ExpandProject(
      [&] {
        m_cells.assign(m_columnKeys.size(), std::string());
        m_columnMatched.assign(m_columnKeys.size(), 0);
        m_columnIndex.Build(m_columnKeys);
      });
}

bool CFinishPage::ExpandProject(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
  }
  // The project's columns did not fit: that is no drawing's fault.
  m_columnIndex.Clear();
  const CAttDefPage& attDef = m_wizard.m_attDefPage;
  const size_t columns = std::max(attDef.m_list.size(), attDef.m_columnKeys.size());
  const std::string project = m_wizard.m_welcomePage.GetProjectPath();
  const std::string text =
      FormatText("Not enough memory for the %s columns of the project", {std::to_string(columns)}) +
      (project.empty() ? std::string() : " " + project);
  Say(text, platform::MessageKind::Error);
  return false;
}

void CFinishPage::ReportUnfilledColumns() {
  if (m_drawingsExtracted == 0) return;
  const CColumnKeyIndex& index = ColumnIndex();
  for (size_t i = 0; i < m_columnKeys.size() && i < m_columnMatched.size(); ++i) {
    // A match is noted in the first column of its key.
    if (m_columnMatched[static_cast<size_t>(index.First(static_cast<int>(i)))]) continue;
    std::string blockTag = m_columnKeys[i];
    bool model = true;
    SplitColumnKey(m_columnKeys[i], blockTag, model);
    const std::string title = i < m_columnTitles.size() ? m_columnTitles[i] : blockTag;
    const std::string text = FormatText("Warning: no drawing of the run filled the column %s (%s in %s)",
                                        {title, blockTag, model ? "model space" : "paper space"});
    Say(text, platform::MessageKind::Warning);
  }
}

void CFinishPage::ReportRunSummary(const CStringArray& failed) {
  // Each failure is said by its own line. A batch run says nothing of the
  // drawings it extracted: the count tells how much of the run failed. The
  // wizard's log has a line for every drawing.
  if (m_drawingsWithLoadWarnings.empty() && (m_form == CRunForm::kWizard || failed.empty())) return;
  auto names = [](const CStringArray& list) {
    std::string text;
    for (const auto& name : list) text += (text.empty() ? "" : ", ") + name;
    return text;
  };
  std::string text = FormatText("Extracted %s of %s drawings",
                                {std::to_string(m_drawings.size() - failed.size()), std::to_string(m_drawings.size())});
  if (!failed.empty()) text += "; failed: " + names(failed);
  if (!m_drawingsWithLoadWarnings.empty())
    text += "; loaded with warnings, objects may be missing: " + names(m_drawingsWithLoadWarnings);
  Say(text, platform::MessageKind::Warning);
}

void CFinishPage::ExtractOneDrawing(const std::string& path) {
  m_fileSuccess = 1;
  m_lastError.clear();
  m_rows.clear();
  ResetRowValues();
  bool walkFailed = false;
  try {
    if (m_form == CRunForm::kWizard) {
      OpenDrawingForExtraction(path);
      BuildOutputRows(path);
    } else {
      OpenDrawingForBatch(path);
      BuildOutputRowsBatch(path);
    }
  } catch (...) {
    m_fileSuccess = 0;
    walkFailed = true;
    m_lastError = m_opener.DescribeError(std::current_exception());
    m_rows.clear();
  }
  if (m_fileSuccess == 1) ++m_drawingsExtracted;
  // A drawing that fails half-way is named, never dropped in silence.
  std::string failure;
  if (walkFailed) failure = WithReason(FormatText("Extract the file %s failed", {path}), m_lastError);
  if (m_form == CRunForm::kWizard) {
    if (m_fileSuccess == 1) AppendLog(FormatText("The file %s extract finished.", {path}));
    else if (walkFailed) AppendLog(failure);
  } else if (m_fileSuccess != 1) {
    if (!walkFailed) failure = WithReason(FormatText("Open the file %s failed", {path}), m_lastError);
    platform::ShowMessage(failure, platform::MessageKind::Error);
  }
}

void CFinishPage::WriteProjectFile() {
  std::string path = m_wizard.m_welcomePage.GetProjectPath();
  if (path.empty()) {
    platform::ShowMessage("Not select attribute define file");
    return;
  }
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Replace)) {
    AppendLog(WithReason(FormatText("Open attribute define file %s failed", {path}), file.LastErrorText()));
    return;
  }
  m_wizard.m_attDefPage.WriteAttributeSection(file);
  m_wizard.m_fileListPage.WriteFileSection(file);
  m_wizard.m_outputPage.WriteOutputSection(file);
  if (!file.Close()) {
    AppendLog(WithReason(FormatText("Open attribute define file %s failed", {path}), file.LastErrorText()));
    return;
  }
  SaveLastProjectPath(path);
}

// ---------------------------------------------------------------------------
// The batch run with a project

int CFinishPage::RunBatchExtraction() {
  m_form = CRunForm::kBatch;
  m_includeFullPath = m_wizard.m_fileListPage.m_includeFullPath;
  m_outputLines.clear();
  m_columnKeys.clear();
  m_columnTitles.clear();
  m_drawings.clear();

  if (!ExpandProject(
          [&] {
            m_columnKeys = m_wizard.m_attDefPage.m_columnKeys;
            m_columnTitles = m_wizard.m_attDefPage.m_columnTitles;
          }))
    return 1;
  m_drawings = m_wizard.m_fileListPage.m_runList;
  m_outputPath = m_wizard.m_outputPage.m_outputPath;

  // Without columns the table would say nothing; the run is refused aloud.
  if (m_columnKeys.empty()) {
    platform::ShowMessage("Error! No defined Extract attribute !", platform::MessageKind::Error);
    return 1;
  }
  if (m_drawings.empty()) {
    platform::ShowMessage("Error! No select Extract file !", platform::MessageKind::Error);
    return 1;
  }

  if (!StartRun()) return 1;
  int status = 0;
  CStringArray failed;
  for (const auto& path : m_drawings) {
    ExtractOneDrawing(path);
    if (m_fileSuccess != 1) {
      status = 1;
      failed.push_back(path);
    }
  }
  ReportRunSummary(failed);
  if (m_drawingsExtracted == 0) ReportOutputKept();
  else if (!WriteOutputByTypeBatch()) status = 1;
  ReportUnfilledColumns();
  return status;
}

// ---------------------------------------------------------------------------
// The walk

bool CFinishPage::OpenDrawing(const std::string& path, void (CFinishPage::*walk)(CExtractDrawing&)) {
  std::unique_ptr<CExtractDrawing> drawing;
  try {
    drawing = m_opener.Open(path);
  } catch (...) {
    m_lastError = m_opener.DescribeError(std::current_exception());
  }
  if (!drawing) {
    // The batch run says it with the drawing's failure.
    if (m_form == CRunForm::kWizard) AppendLog(WithReason(FormatText("Open the file %s failed", {path}), m_lastError));
    m_fileSuccess = 0;
    return false;
  }
  // Said however the walk ends, each naming the drawing.
  struct WarningsOut {
    CFinishPage& page;
    CExtractDrawing& drawing;
    const std::string& path;
    ~WarningsOut() { page.ReportDrawingWarnings(drawing, path); }
  } warnings{*this, *drawing, path};
  (this->*walk)(*drawing);
  return true;
}

void CFinishPage::ReportDrawingWarnings(CExtractDrawing& drawing, const std::string& path) {
  auto say = [&](const std::string& warning) {
    Say(FormatText("Warning: %s: %s", {path, warning}), platform::MessageKind::Warning);
  };
  // What the load left out would otherwise go unseen: the first few
  // warnings and the count of the rest. Where entities or blocks may be
  // lost, the table may be short: that is said first, and the drawing is
  // named again in the run's summary.
  const std::vector<std::string> loadWarnings = drawing.LoadWarnings();
  bool rowsAtStake = false;
  if (!loadWarnings.empty()) {
    // Only warnings that may have dropped or changed objects make that
    // claim (they come first); the rest are listed as they are.
    rowsAtStake = drawing.LoadMayHaveLostRows();
    if (rowsAtStake)
      say(FormatText("the load gave %s warning(s); objects may be missing from the table",
                     {std::to_string(drawing.LoadWarningsLosingRows())}));
    const size_t shown = std::min(loadWarnings.size(), kLoadWarningsShown);
    for (size_t i = 0; i < shown; ++i) say(loadWarnings[i]);
    if (loadWarnings.size() > shown)
      say(FormatText("... and %s more", {std::to_string(loadWarnings.size() - shown)}));
  }
  // A reference the walk passes over takes its attributes with it, as
  // surely as an object the load dropped.
  for (const auto& warning : drawing.TakeWarnings()) {
    say(warning + ", objects may be missing from the table");
    rowsAtStake = true;
  }
  if (std::exchange(m_walkLostValues, false)) rowsAtStake = true;
  if (rowsAtStake) m_drawingsWithLoadWarnings.push_back(path);
  for (const auto& warning : std::exchange(m_walkWarnings, {})) say(warning);
}

void CFinishPage::OpenDrawingForExtraction(const std::string& path) { OpenDrawing(path, &CFinishPage::WalkSpaces); }

void CFinishPage::OpenDrawingForBatch(const std::string& path) { OpenDrawing(path, &CFinishPage::WalkSpacesBatch); }

void CFinishPage::StartDrawingWalk() {
  m_blockPath.clear();
  m_onPath.clear();
  m_cycleWarned.clear();
  m_walkWarnings.clear();
  m_walkLostValues = false;
  m_visits = 0;
  m_values = 0;
  m_expectedValues = 0;
  m_heldValues = 0;
  m_heldReferences = 0;
  m_yields.clear();
}

void CFinishPage::WalkSpaces(CExtractDrawing& drawing) {
  StartDrawingWalk();
  const CAttDefPage& attDef = m_wizard.m_attDefPage;
  CStringArray names;
  if (attDef.m_paperSpace) CollectPaperSpaceLayoutNames(drawing, names);
  if (attDef.m_modelSpace) CheckLayoutYield(drawing, "Model");
  for (const auto& name : names) CheckLayoutYield(drawing, name);
  if (attDef.m_modelSpace) WalkLayoutBlockReferences(drawing, "Model");
  for (const auto& name : names) WalkLayoutBlockReferences(drawing, name);
}

void CFinishPage::WalkSpacesBatch(CExtractDrawing& drawing) {
  StartDrawingWalk();
  CStringArray names;
  CollectPaperSpaceLayoutNames(drawing, names);
  CheckLayoutYield(drawing, "Model");
  for (const auto& name : names) CheckLayoutYield(drawing, name);
  WalkLayoutBlockReferences(drawing, "Model");
  for (const auto& name : names) WalkLayoutBlockReferences(drawing, name);
}

namespace {
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t AtLeastMultiple(std::uint64_t floor, std::uint64_t held, std::uint64_t multiple) {
  const std::uint64_t scaled = held > UINT64_MAX / multiple ? UINT64_MAX : held * multiple;
  return std::max(floor, scaled);
}
}  // namespace

std::uint64_t CFinishPage::AttributeValueBound() const {
  return AtLeastMultiple(m_maxAttributeValues, m_heldValues, kHeldMultiple);
}

std::uint64_t CFinishPage::ReferenceVisitBound() const {
  return AtLeastMultiple(static_cast<std::uint64_t>(std::max(m_maxReferenceVisits, 0LL)), m_heldReferences,
                         kHeldMultiple);
}

const CFinishPage::BlockYield& CFinishPage::YieldOf(CExtractDrawing& drawing, CExtractDrawing::BlockId block) {
  // A block met again while its own yield is being found (a cycle) may
  // yield; the walk's path keeps it from being entered twice.
  static const BlockYield kInProgress{true, true, 0};
  auto found = m_yields.find(block);
  if (found != m_yields.end()) return found->second.known ? found->second : kInProgress;

  // Depth first with a stack of its own: a chain of blocks many thousand
  // deep must not exhaust the thread's stack.
  struct Level {
    CExtractDrawing::BlockId block;
    std::vector<CExtractDrawing::ReferenceId> references;
    size_t next = 0;
    BlockYield yield;
  };
  std::vector<Level> levels;
  m_yields.emplace(block, BlockYield{});
  levels.push_back({block, drawing.BlockReferences(block), 0, BlockYield{}});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.references.size()) {
      level.yield.known = true;
      m_yields[level.block] = level.yield;
      levels.pop_back();
      continue;
    }
    const CExtractDrawing::ReferenceId nested = level.references[level.next];
    const CExtractDrawing::BlockId inserted = drawing.InsertedBlock(nested);
    auto below = m_yields.find(inserted);
    if (below == m_yields.end()) {
      // Found first; this reference is counted when the walk comes back.
      m_yields.emplace(inserted, BlockYield{});
      std::vector<CExtractDrawing::ReferenceId> references = drawing.BlockReferences(inserted);
      levels.push_back({inserted, std::move(references), 0, BlockYield{}});
      continue;
    }
    const BlockYield& yieldBelow = below->second.known ? below->second : kInProgress;
    const std::uint64_t attributes = drawing.AttributeCount(nested, true);
    m_heldValues = SaturatingAdd(m_heldValues, attributes);
    ++m_heldReferences;
    level.yield.values = SaturatingAdd(level.yield.values, SaturatingAdd(attributes, yieldBelow.values));
    if (attributes != 0 || yieldBelow.mayYield || !drawing.AttributeDefinitions(inserted).empty())
      level.yield.mayYield = true;
    ++level.next;
  }
  return m_yields[block];
}

void CFinishPage::CheckLayoutYield(CExtractDrawing& drawing, const std::string& layoutName) {
  CExtractDrawing::BlockId block = 0;
  if (!drawing.LayoutBlock(layoutName, block)) return;
  for (auto reference : drawing.BlockReferences(block)) {
    const std::uint64_t attributes = drawing.AttributeCount(reference, true);
    m_heldValues = SaturatingAdd(m_heldValues, attributes);
    ++m_heldReferences;
    const std::uint64_t below = YieldOf(drawing, drawing.InsertedBlock(reference)).values;
    m_expectedValues = SaturatingAdd(m_expectedValues, SaturatingAdd(attributes, below));
  }
  // Blocks that insert each other many times over can multiply attributes
  // past any memory: refused before the walk begins.
  const std::uint64_t bound = AttributeValueBound();
  if (m_expectedValues > bound)
    throw std::runtime_error(FormatText("nested blocks multiply the attributes past %s values; not walked",
                                        {std::to_string(bound)}));
}

void CFinishPage::CountValues(std::uint64_t count) {
  m_values = SaturatingAdd(m_values, count);
  const std::uint64_t bound = AttributeValueBound();
  if (m_values > bound)
    throw std::runtime_error(FormatText("more than %s attribute values; the walk is stopped",
                                        {std::to_string(bound)}));
}

void CFinishPage::CollectPaperSpaceLayoutNames(CExtractDrawing& drawing, CStringArray& names) {
  names.clear();
  try {
    for (auto& name : drawing.PaperSpaceLayoutNames())
      if (!EqualsNoCase(name, "Model")) names.push_back(std::move(name));
  } catch (...) {
  }
}

void CFinishPage::WalkLayoutBlockReferences(CExtractDrawing& drawing, const std::string& layoutName) {
  CExtractDrawing::BlockId block = 0;
  if (!drawing.LayoutBlock(layoutName, block)) return;
  for (auto reference : drawing.BlockReferences(block)) CollectBlockAttributes(drawing, reference, layoutName);
}

void CFinishPage::CountVisit() {
  if (static_cast<std::uint64_t>(++m_visits) > ReferenceVisitBound())
    throw std::runtime_error("block references nested too deeply to walk");
}

bool CFinishPage::EnterBlockPath(CExtractDrawing& drawing, CExtractDrawing::BlockId block,
                                 CExtractDrawing::ReferenceId reference) {
  if (m_onPath.insert(block).second) {
    m_blockPath.push_back(block);
    return true;
  }
  // A block that inserts itself: the reference that closes the cycle is
  // not walked, and that is said once per block.
  if (m_cycleWarned.insert(block).second) {
    const std::size_t left = drawing.AttributeCount(reference, true);
    m_walkWarnings.push_back(FormatText("the block %s inserts itself: the reference closing the cycle is not "
                                        "walked and its %s attribute(s) are left out",
                                        {drawing.BlockName(block), std::to_string(left)}));
    // Values left out make the drawing one whose table may be short.
    if (left > 0) m_walkLostValues = true;
  }
  return false;
}

void CFinishPage::LeaveBlockPath() {
  m_onPath.erase(m_blockPath.back());
  m_blockPath.pop_back();
}

void CFinishPage::WalkNested(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                             const std::function<bool(CExtractDrawing::ReferenceId, CExtractDrawing::BlockId)>& visit) {
  // Depth first with a stack of its own (chains of blocks may be many
  // thousand deep); the path is left as it was however the walk ends.
  struct Level {
    std::vector<CExtractDrawing::ReferenceId> references;
    size_t next = 0;
  };
  std::vector<Level> levels;
  const size_t pathDepth = m_blockPath.size();
  struct PathRestore {
    CFinishPage& page;
    size_t depth;
    ~PathRestore() {
      while (page.m_blockPath.size() > depth) page.LeaveBlockPath();
    }
  } restore{*this, pathDepth};
  auto enter = [&](CExtractDrawing::ReferenceId ref) {
    CountVisit();
    const CExtractDrawing::BlockId block = drawing.InsertedBlock(ref);
    if (m_onPath.count(block) != 0) {
      EnterBlockPath(drawing, block, ref);  // says so
      return;
    }
    if (!visit(ref, block)) return;
    EnterBlockPath(drawing, block, ref);
    levels.push_back({drawing.BlockReferences(block), 0});
  };
  enter(reference);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.references.size()) {
      levels.pop_back();
      LeaveBlockPath();
      continue;
    }
    enter(level.references[level.next++]);
  }
}

void CFinishPage::CollectBlockAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                         const std::string& layoutName) {
  WalkNested(drawing, reference, [&](CExtractDrawing::ReferenceId ref, CExtractDrawing::BlockId block) {
    return StoreReferenceAttributes(drawing, ref, block, layoutName);
  });
}

bool CFinishPage::StoreReferenceAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                           CExtractDrawing::BlockId block, const std::string& layoutName) {
  const bool modelSpace = EqualsNoCase(layoutName, "Model");
  m_currentBlock = drawing.BlockName(block);

  CAttDefineOutData definitions;
  definitions.m_blockName = m_currentBlock;
  std::vector<bool> constant;
  for (const auto& def : drawing.AttributeDefinitions(block)) {
    definitions.NumberDuplicateTag(def.tag, def.text);
    constant.push_back(def.constant);
  }

  CStringArray seenTags;
  const std::vector<CAttributeText> attributes = drawing.Attributes(reference, false);
  CountValues(attributes.size());
  for (const auto& att : attributes) {
    seenTags.push_back(att.tag);
    int column = -1;
    if (MatchColumn(att.tag, column, modelSpace)) StoreAttributeValue(att.text, column);
  }

  // What the reference carries without an attribute of the definition's
  // tag counts as its attribute: a constant's value, and the lines of a
  // multi-line attribute as older files keep them.
  CStringArray carried;
  for (size_t i = 0; i < definitions.m_tags.size(); ++i) {
    const std::string& tag = definitions.m_tags[i];
    if (TagListContains(tag, seenTags)) continue;
    std::string value;
    if (constant[i]) value = definitions.m_defaults[i];
    else if (!JoinMultiLineParts(tag, attributes, definitions.m_tags, value)) continue;
    carried.push_back(tag);
    int column = -1;
    if (MatchColumn(tag, column, modelSpace)) StoreAttributeValue(value, column);
  }

  for (size_t i = 0; i < definitions.m_tags.size(); ++i) {
    if (TagListContains(definitions.m_tags[i], seenTags) || TagListContains(definitions.m_tags[i], carried)) continue;
    int column = -1;
    if (MatchColumn(definitions.m_tags[i], column, modelSpace))
      StoreDefinitionDefault(definitions.m_defaults[i], column);
  }

  // Nothing below can add or fill a row: the walk stays linear in the
  // drawing however often its blocks insert each other.
  return YieldOf(drawing, block).mayYield;
}

int CFinishPage::MatchColumn(const std::string& tag, int& column, bool modelSpace) {
  if (!FindColumn(tag, column, modelSpace)) return 0;
  if (static_cast<size_t>(column) < m_columnMatched.size()) m_columnMatched[static_cast<size_t>(column)] = 1;
  return 1;
}

const CColumnKeyIndex& CFinishPage::ColumnIndex() const {
  if (m_columnIndex.Size() != m_columnKeys.size()) m_columnIndex.Build(m_columnKeys);
  return m_columnIndex;
}

int CFinishPage::FindColumn(const std::string& tag, int& column, bool modelSpace) const {
  const int found = ColumnIndex().Find(MakeColumnKey(m_currentBlock, tag, modelSpace));
  if (found < 0) return 0;
  column = found;
  return 1;
}

size_t& CFinishPage::FirstFreeRow(int column) {
  // Cells are only ever taken and rows only added, so the first row with
  // a free cell in a column never moves up: each value is placed in
  // constant time, amortised.
  if (m_rows.empty() || m_firstFreeRow.size() != m_columnKeys.size()) m_firstFreeRow.assign(m_columnKeys.size(), 0);
  size_t& first = m_firstFreeRow[static_cast<size_t>(column)];
  while (first < m_rows.size() && m_rows[first].m_flags[static_cast<size_t>(column)] != "F") ++first;
  return first;
}

void CFinishPage::StoreAttributeValue(const std::string& value, int column) {
  if (column < 0 || static_cast<size_t>(column) >= m_columnKeys.size()) return;
  // A project may list one block, tag and space in several columns: each
  // shows the value, and all take it in the same row.
  const CColumnKeyIndex& index = ColumnIndex();
  for (int same = index.First(column); same >= 0; same = index.Next(same)) StoreCellValue(value, same);
}

void CFinishPage::StoreCellValue(const std::string& value, int column) {
  size_t& first = FirstFreeRow(column);
  if (first == m_rows.size()) {
    CAttOutData row;
    row.NewRow(static_cast<int>(m_columnKeys.size()));
    m_rows.push_back(std::move(row));
  }
  m_rows[first].SetCell(value, column);
  ++first;
}

void CFinishPage::StoreDefinitionDefault(const std::string& value, int column) {
  // Without a row there is no cell to fill.
  if (column < 0 || static_cast<size_t>(column) >= m_columnKeys.size() || m_rows.empty()) return;
  const CColumnKeyIndex& index = ColumnIndex();
  for (int same = index.First(column); same >= 0; same = index.Next(same)) {
    size_t& first = FirstFreeRow(same);
    if (first == m_rows.size()) continue;
    m_rows[first].SetCell(value, same);
    ++first;
  }
}

// ---------------------------------------------------------------------------
// Output lines

void CFinishPage::ResetRowValues() {
  for (auto& cell : m_cells) cell.clear();
}

std::string CFinishPage::FirstCell(const std::string& path) const {
  // Either separator ends the folder part, so names come out alike for
  // native paths and for paths kept from another system.
  if (m_includeFullPath == 0 && path.find_first_of("/\\") != std::string::npos)
    return platform::Trim(platform::FileNamePart(path));
  return path;
}

void CFinishPage::BuildOutputRows(const std::string& path) {
  for (const auto& row : m_rows) {
    m_cells = row.m_values;
    FormatRow(path);
  }
  m_rows.clear();
}

void CFinishPage::FormatRow(const std::string& path) {
  const COutputPage& output = m_wizard.m_outputPage;
  m_outputLines.push_back(
      TableRowText(output.m_outputType, output.m_delimiter, FirstCell(path), m_cells, m_columnKeys.size()));
}

// ---------------------------------------------------------------------------
// Writers

bool CFinishPage::WriteOutputByType() {
  const COutputPage& output = m_wizard.m_outputPage;
  switch (output.m_outputType) {
    case kOutputCsv: return WriteCsvOutput();
    case kOutputXls: return WriteXlsOutput();
    default: return WriteTxtOutput(output.m_delimiter);
  }
}

bool CFinishPage::WriteOutputByTypeBatch() {
  const COutputPage& output = m_wizard.m_outputPage;
  return output.m_outputType == kOutputXls
             ? WriteXlsOutput()
             : WriteDelimitedOutputBatch(TableSeparator(output.m_outputType, output.m_delimiter));
}

bool CFinishPage::WriteTxtOutput(const std::string& delimiter) {
  return ReportWriteFailure(WriteDelimitedTable(m_outputPath, delimiter, m_columnTitles, m_outputLines));
}

bool CFinishPage::WriteCsvOutput() { return WriteTxtOutput(","); }

bool CFinishPage::WriteDelimitedOutputBatch(const std::string& separator) { return WriteTxtOutput(separator); }

bool CFinishPage::WriteXlsOutput() {
  return ReportWriteFailure(WriteXlsTable(m_outputPath, m_columnTitles, m_outputLines));
}

bool CFinishPage::ReportWriteFailure(const std::string& failure) {
  if (failure.empty()) return true;
  if (m_form == CRunForm::kWizard) AppendLog(failure);
  platform::ShowMessage(failure, platform::MessageKind::Error);
  return false;
}
