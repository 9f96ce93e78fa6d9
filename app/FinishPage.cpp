#include "app/FinishPage.h"

#include "app/LumetraWizard.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/StringUtil.h"
#include "platform/TextFile.h"
#include "platform/XlsDatabase.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

using platform::CTextFile;
using platform::EqualsNoCase;
using platform::FormatText;

namespace {

// Pops a block off the walk's path however the nested walk ends.
class CPathEntry {
 public:
  CPathEntry(std::vector<CExtractDrawing::BlockId>& path, CExtractDrawing::BlockId block) : m_path(path) {
    m_path.push_back(block);
  }
  ~CPathEntry() { m_path.pop_back(); }

 private:
  std::vector<CExtractDrawing::BlockId>& m_path;
};

bool OnPath(const std::vector<CExtractDrawing::BlockId>& path, CExtractDrawing::BlockId block) {
  for (auto b : path)
    if (b == block) return true;
  return false;
}

std::string QuoteSql(const std::string& text) { return "'" + platform::ReplaceAll(text, "'", "''") + "'"; }

std::string WithReason(const std::string& text, const std::string& reason) {
  return reason.empty() ? text : text + ": " + reason;
}

}  // namespace

std::string QuoteCell(const std::string& value, const std::string& delimiter) {
  const bool holdsDelimiter = !delimiter.empty() && value.find(delimiter) != std::string::npos;
  // A leading quote would be taken as quoting by every reader.
  const bool leadingQuote = !value.empty() && value.front() == '"';
  if (!holdsDelimiter && !leadingQuote && value.find_first_of("\r\n") == std::string::npos) return value;
  return "\"" + platform::ReplaceAll(value, "\"", "\"\"") + "\"";
}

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

void CFinishPage::RunExtraction() {
  m_batchForm = false;
  m_includeFullPath = m_wizard.m_fileListPage.m_includeFullPath;
  m_outputLines.clear();
  m_columnKeys.clear();
  m_columnTitles.clear();
  m_drawings.clear();

  CAttDefPage& attDef = m_wizard.m_attDefPage;
  if (attDef.BuildExtractionTables() == 0) {
    AppendLog("Error! No defined Extract attribute !");
    return;
  }
  m_columnKeys = attDef.m_columnKeys;
  m_columnTitles = attDef.m_columnTitles;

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

  m_cells.assign(m_columnKeys.size(), std::string());
  StartRun();
  for (const auto& path : m_drawings) ExtractOneDrawing(path, true);

  WriteOutputByType();
  ReportUnfilledColumns(true);
}

void CFinishPage::StartRun() {
  m_columnMatched.assign(m_columnKeys.size(), 0);
  m_drawingsExtracted = 0;
}

void CFinishPage::ReportUnfilledColumns(bool wizardForm) {
  if (m_drawingsExtracted == 0) return;
  for (size_t i = 0; i < m_columnKeys.size() && i < m_columnMatched.size(); ++i) {
    if (m_columnMatched[i]) continue;
    std::string blockTag = m_columnKeys[i];
    bool model = true;
    SplitColumnKey(m_columnKeys[i], blockTag, model);
    const std::string title = i < m_columnTitles.size() ? m_columnTitles[i] : blockTag;
    const std::string text = FormatText("Warning: no drawing of the run filled the column %s (%s in %s)",
                                        {title, blockTag, model ? "model space" : "paper space"});
    if (wizardForm) AppendLog(text);
    else platform::ShowMessage(text, platform::MessageKind::Warning);
  }
}

void CFinishPage::ExtractOneDrawing(const std::string& path, bool wizardForm) {
  m_fileSuccess = 1;
  m_lastError.clear();
  m_rows.clear();
  ResetRowValues();
  bool walkFailed = false;
  try {
    if (wizardForm) OpenDrawingForExtraction(path);
    else OpenDrawingForBatch(path);
    if (wizardForm) BuildOutputRows(path);
    else BuildOutputRowsBatch(path);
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
  if (wizardForm) {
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
  if (!file.Open(path, CTextFile::Mode::Write)) {
    AppendLog(FormatText("Open attribute define file %s failed", {path}));
    return;
  }
  m_wizard.m_attDefPage.WriteAttributeSection(file);
  m_wizard.m_fileListPage.WriteFileSection(file);
  m_wizard.m_outputPage.WriteOutputSection(file);
  if (!file.Close()) {
    AppendLog(FormatText("Open attribute define file %s failed", {path}));
    return;
  }
  SaveLastProjectPath(path);
}

// ---------------------------------------------------------------------------
// The batch run with a project

int CFinishPage::RunBatchExtraction() {
  m_batchForm = true;
  m_includeFullPath = m_wizard.m_fileListPage.m_includeFullPath;
  m_outputLines.clear();
  m_columnKeys.clear();
  m_columnTitles.clear();
  m_drawings.clear();

  m_columnKeys = m_wizard.m_attDefPage.m_columnKeys;
  m_columnTitles = m_wizard.m_attDefPage.m_columnTitles;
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

  m_cells.assign(m_columnKeys.size(), std::string());
  StartRun();
  int status = 0;
  for (const auto& path : m_drawings) {
    ExtractOneDrawing(path, false);
    if (m_fileSuccess != 1) status = 1;
  }
  if (!WriteOutputByTypeBatch()) status = 1;
  ReportUnfilledColumns(false);
  return status;
}

// ---------------------------------------------------------------------------
// The walk

bool CFinishPage::OpenDrawing(const std::string& path, bool wizardForm) {
  std::unique_ptr<CExtractDrawing> drawing;
  try {
    drawing = m_opener.Open(path);
  } catch (...) {
    m_lastError = m_opener.DescribeError(std::current_exception());
  }
  if (!drawing) {
    if (wizardForm) AppendLog(WithReason(FormatText("Open the file %s failed", {path}), m_lastError));
    m_fileSuccess = 0;
    return false;
  }
  // Said however the walk ends, each naming the drawing.
  struct WarningsOut {
    CFinishPage& page;
    CExtractDrawing& drawing;
    const std::string& path;
    bool wizardForm;
    ~WarningsOut() { page.ReportDrawingWarnings(drawing, path, wizardForm); }
  } warnings{*this, *drawing, path, wizardForm};
  if (wizardForm) WalkSpaces(*drawing);
  else WalkSpacesBatch(*drawing);
  return true;
}

void CFinishPage::ReportDrawingWarnings(CExtractDrawing& drawing, const std::string& path, bool wizardForm) {
  for (const auto& warning : drawing.TakeWarnings()) {
    const std::string text = FormatText("Warning: %s: %s", {path, warning});
    if (wizardForm) AppendLog(text);
    else platform::ShowMessage(text, platform::MessageKind::Warning);
  }
}

void CFinishPage::OpenDrawingForExtraction(const std::string& path) { OpenDrawing(path, true); }

void CFinishPage::OpenDrawingForBatch(const std::string& path) { OpenDrawing(path, false); }

void CFinishPage::StartDrawingWalk() {
  m_blockPath.clear();
  m_visits = 0;
  m_values = 0;
  m_expectedValues = 0;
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
}  // namespace

const CFinishPage::BlockYield& CFinishPage::YieldOf(CExtractDrawing& drawing, CExtractDrawing::BlockId block) {
  auto found = m_yields.find(block);
  if (found != m_yields.end()) {
    // A block met again while its own yield is being found (a cycle) may
    // yield; the walk's path keeps it from being entered twice.
    static const BlockYield kInProgress{true, true, 0};
    return found->second.known ? found->second : kInProgress;
  }
  m_yields.emplace(block, BlockYield{});
  BlockYield yield;
  for (auto nested : drawing.BlockReferences(block)) {
    const std::uint64_t attributes = drawing.Attributes(nested, true).size();
    const CExtractDrawing::BlockId inserted = drawing.InsertedBlock(nested);
    const BlockYield& below = YieldOf(drawing, inserted);
    yield.values = SaturatingAdd(yield.values, SaturatingAdd(attributes, below.values));
    if (attributes != 0 || below.mayYield || !drawing.AttributeDefinitions(inserted).empty()) yield.mayYield = true;
  }
  yield.known = true;
  return m_yields[block] = yield;
}

void CFinishPage::CheckLayoutYield(CExtractDrawing& drawing, const std::string& layoutName) {
  CExtractDrawing::BlockId block = 0;
  if (!drawing.LayoutBlock(layoutName, block)) return;
  for (auto reference : drawing.BlockReferences(block)) {
    const std::uint64_t attributes = drawing.Attributes(reference, true).size();
    const std::uint64_t below = YieldOf(drawing, drawing.InsertedBlock(reference)).values;
    m_expectedValues = SaturatingAdd(m_expectedValues, SaturatingAdd(attributes, below));
  }
  // Blocks that insert each other many times over can multiply attributes
  // past any memory: refused before the walk begins.
  if (m_expectedValues > m_maxAttributeValues)
    throw std::runtime_error(FormatText("nested blocks multiply the attributes past %s values; not walked",
                                        {std::to_string(m_maxAttributeValues)}));
}

void CFinishPage::CountValues(std::uint64_t count) {
  m_values = SaturatingAdd(m_values, count);
  if (m_values > m_maxAttributeValues)
    throw std::runtime_error(FormatText("more than %s attribute values; the walk is stopped",
                                        {std::to_string(m_maxAttributeValues)}));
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
  if (++m_visits > m_maxReferenceVisits)
    throw std::runtime_error("block references nested too deeply to walk");
}

void CFinishPage::CollectBlockAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                         const std::string& layoutName) {
  CountVisit();
  const bool modelSpace = EqualsNoCase(layoutName, "Model");
  const CExtractDrawing::BlockId block = drawing.InsertedBlock(reference);
  if (OnPath(m_blockPath, block)) return;  // a block that inserts itself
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
  if (!YieldOf(drawing, block).mayYield) return;
  CPathEntry entry(m_blockPath, block);
  for (auto nested : drawing.BlockReferences(block)) CollectBlockAttributes(drawing, nested, layoutName);
}

int CFinishPage::MatchColumn(const std::string& tag, int& column, bool modelSpace) {
  if (!FindColumn(tag, column, modelSpace)) return 0;
  if (static_cast<size_t>(column) < m_columnMatched.size()) m_columnMatched[column] = 1;
  return 1;
}

int CFinishPage::FindColumn(const std::string& tag, int& column, bool modelSpace) const {
  const std::string key = MakeColumnKey(m_currentBlock, tag, modelSpace);
  for (size_t i = 0; i < m_columnKeys.size(); ++i) {
    if (EqualsNoCase(m_columnKeys[i], key)) {
      column = static_cast<int>(i);
      return 1;
    }
  }
  return 0;
}

void CFinishPage::StoreAttributeValue(const std::string& value, int column) {
  for (auto& row : m_rows)
    if (row.SetCell(value, column)) return;
  CAttOutData row;
  row.NewRow(static_cast<int>(m_columnKeys.size()));
  row.SetCell(value, column);
  m_rows.push_back(std::move(row));
}

void CFinishPage::StoreDefinitionDefault(const std::string& value, int column) {
  for (auto& row : m_rows)
    if (row.SetCell(value, column)) return;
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
  std::string line;
  if (output.m_outputType == kOutputXls) {
    line = QuoteSql(FirstCell(path));
    for (size_t i = 0; i < m_columnKeys.size(); ++i) {
      const std::string cell = i < m_cells.size() ? m_cells[i] : std::string();
      line += "," + (cell.empty() ? std::string("' '") : QuoteSql(cell));
    }
  } else {
    const std::string separator = output.m_outputType == kOutputCsv ? std::string(",") : output.m_delimiter;
    line = QuoteCell(FirstCell(path), separator);
    for (size_t i = 0; i < m_columnKeys.size(); ++i)
      line += separator + QuoteCell(i < m_cells.size() ? m_cells[i] : std::string(), separator);
  }
  m_outputLines.push_back(std::move(line));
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
  switch (output.m_outputType) {
    case kOutputCsv: return WriteDelimitedOutputBatch(",");
    case kOutputXls: return WriteXlsOutput();
    default: return WriteDelimitedOutputBatch(output.m_delimiter);
  }
}

bool CFinishPage::WriteTxtOutput(const std::string& delimiter) { return WriteDelimited(delimiter, true); }

bool CFinishPage::WriteCsvOutput() { return WriteDelimited(",", true); }

bool CFinishPage::WriteDelimitedOutputBatch(const std::string& separator) {
  return WriteDelimited(separator, false);
}

void CFinishPage::ReportWriteFailure(const std::string& text, bool wizardForm) {
  if (wizardForm) AppendLog(text);
  platform::ShowMessage(text, platform::MessageKind::Error);
}

bool CFinishPage::WriteDelimited(const std::string& separator, bool wizardForm) {
  std::string header = "DwgName";
  for (const auto& title : m_columnTitles) header += separator + QuoteCell(title, separator);
  if (m_outputPath.empty()) return true;

  CTextFile file;
  if (file.Open(m_outputPath, CTextFile::Mode::Write)) {
    file.Write(header);
    for (const auto& line : m_outputLines) {
      file.Write("\n");
      file.Write(line);
    }
    if (file.Close()) return true;
  }
  ReportWriteFailure(FormatText("Open export file %s failed! ", {m_outputPath}) + std::strerror(file.LastError()),
                     wizardForm);
  return false;
}

bool CFinishPage::WriteXlsOutput() {
  const bool wizardForm = !m_batchForm;
  // A sheet past its size would be cut: refused before anything is written.
  const size_t maxRows = platform::CXlsDatabase::kMaxRows - 1;        // the first row holds the names
  const size_t maxColumns = platform::CXlsDatabase::kMaxColumns - 1;  // the first column the drawing
  std::string tooLarge;
  if (m_columnTitles.size() > maxColumns)
    tooLarge = FormatText("The XLS output holds at most %s attribute columns; this project has %s. ",
                          {std::to_string(maxColumns), std::to_string(m_columnTitles.size())});
  else if (m_outputLines.size() > maxRows)
    tooLarge = FormatText("The XLS output holds at most %s rows of values; this run has %s. ",
                          {std::to_string(maxRows), std::to_string(m_outputLines.size())});
  if (!tooLarge.empty()) {
    ReportWriteFailure(tooLarge + "TXT and CSV have no such limit.", wizardForm);
    return false;
  }

  std::string definitions = "DwgName TEXT";
  std::string columns = "DwgName";
  for (const auto& title : m_columnTitles) {
    definitions += "," + QuoteSql(title) + " TEXT";
    // The column list is built apart: taking " TEXT" out of the definitions
    // would also cut it out of titles.
    columns += "," + QuoteSql(title);
  }
  const std::string connect = FormatText(
      "DRIVER={%s};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"%s\";DBQ=%s",
      {platform::CXlsDatabase::kDriverName, m_outputPath, m_outputPath});

  platform::CXlsDatabase db;
  int stage = 0;
  try {
    if (!db.OpenEx(connect, platform::CXlsDatabase::noOdbcDialog))
      throw platform::CDBException("no spreadsheet driver");
    stage = 1;
    db.ExecuteSQL("CREATE TABLE Attribute (" + definitions + ")");
    stage = 2;
    for (const auto& line : m_outputLines)
      db.ExecuteSQL("INSERT INTO Attribute (" + columns + ") VALUES (" + line + ")");
    db.Close();
    return true;
  } catch (const platform::CDBException& e) {
    try {
      db.Close();  // rows inserted before the failure stay in the file
    } catch (const platform::CDBException&) {
    }
    std::string text;
    switch (stage) {
      case 0: text = FormatText("Open export file %s failed! ", {m_outputPath}) + e.what(); break;
      case 1: text = "Create table failed,use another file!"; break;
      default: text = "Extract error!"; break;
    }
    ReportWriteFailure(text, wizardForm);
    return false;
  }
}
