// The finish page: the extraction run (wizard and batch), the drawing walk
// with its attribute matching and row packing, the output lines, and the
// extraction of every attribute without a project. The tables themselves
// are written by app/ExtractWriters.h.
#pragma once

#include "app/AttRecords.h"
#include "app/ColumnKeyIndex.h"
#include "app/ExtractDrawing.h"
#include "app/ExtractWriters.h"
#include "platform/MessageBox.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CLumetraWizard;

// Who a run speaks to: the wizard writes in its log, a batch run shows
// messages.
enum class CRunForm { kWizard, kBatch };

class CFinishPage {
 public:
  CFinishPage(CLumetraWizard& wizard, CDrawingOpener& opener) : m_wizard(wizard), m_opener(opener) {}

  // Members of the run, as the page keeps them.
  CStringArray m_outputLines;
  CStringArray m_columnKeys;
  CStringArray m_cells;
  CStringArray m_columnTitles;
  std::vector<CAttOutData> m_rows;
  std::string m_outputPath;
  CStringArray m_drawings;
  int m_includeFullPath = 0;
  std::string m_inputPath;
  int m_pageInitialised = 0;
  int m_fileSuccess = 1;
  std::string m_currentBlock;
  std::string m_logText;
  std::string m_outputNameShown;
  // Set by each run; a page not yet run speaks as the wizard.
  CRunForm m_form = CRunForm::kWizard;

  // ---- the wizard's run -------------------------------------------------
  void OnInitDialog() { m_pageInitialised = 1; }
  void OnSetActive();
  // "&Open": shows the output file with the desktop's program for it.
  void OnOpenOutput();
  void AppendLog(const std::string& line);
  void RunExtraction();
  void WriteProjectFile();

  // ---- the batch runs (return the exit status: 0 all done, 1 failures) ---
  int RunBatchExtraction();
  int ExtractAllAttributes();

  // ---- the walk ------------------------------------------------------------
  void OpenDrawingForExtraction(const std::string& path);
  void OpenDrawingForBatch(const std::string& path);
  void WalkSpaces(CExtractDrawing& drawing);
  void WalkSpacesBatch(CExtractDrawing& drawing);
  void CollectPaperSpaceLayoutNames(CExtractDrawing& drawing, CStringArray& names);
  void WalkLayoutBlockReferences(CExtractDrawing& drawing, const std::string& layoutName);
  void CollectBlockAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                              const std::string& layoutName);
  // One reference of the walk (its block not on the path): its values and
  // its block's defaults into the rows; whether to go into its block.
  bool StoreReferenceAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                CExtractDrawing::BlockId block, const std::string& layoutName);
  int FindColumn(const std::string& tag, int& column, bool modelSpace) const;
  // FindColumn, noting that the column was met in a drawing of the run.
  int MatchColumn(const std::string& tag, int& column, bool modelSpace);
  void StoreAttributeValue(const std::string& value, int column);
  void StoreDefinitionDefault(const std::string& value, int column);

  // ---- output lines and writers -------------------------------------------
  void BuildOutputRows(const std::string& path);
  void BuildOutputRowsBatch(const std::string& path) { BuildOutputRows(path); }
  void FormatRow(const std::string& path);
  void ResetRowValues();
  std::string FirstCell(const std::string& path) const;
  bool WriteOutputByType();
  bool WriteOutputByTypeBatch();
  bool WriteTxtOutput(const std::string& delimiter);
  bool WriteCsvOutput();
  bool WriteDelimitedOutputBatch(const std::string& separator);
  bool WriteXlsOutput();

  // ---- extraction of every attribute -------------------------------------
  void CollectAllSpaceAttributes(CExtractDrawing& drawing, CAttDataAll& space);
  void CollectAllBlockAttributes(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                                 const std::string& spaceName, CAttDataAll& space);
  static void CollectColumnKeys(const std::vector<CAttDataAll>& spaces, CStringArray& keys);
  bool WriteAllAttributesFile(std::vector<CAttDataAll>& spaces, const CStringArray& keys);

  // Says a line of the run: in the log of the wizard, else as a message of
  // the kind.
  void Say(const std::string& text, platform::MessageKind kind);

  // Says that a run which extracted no drawing leaves its output as it
  // was (or writes none), as an error.
  void ReportOutputKept();

  // Names each column that no drawing of the run met, once, as a warning.
  // Nothing is said when no drawing was read.
  void ReportUnfilledColumns();

  // Shows what the drawing passed over, each naming the drawing, as a
  // warning.
  void ReportDrawingWarnings(CExtractDrawing& drawing, const std::string& path);

  // Load warnings shown per drawing; the rest are counted.
  static constexpr size_t kLoadWarningsShown = 3;
  // The drawings of the run whose load warnings may have cost rows, in run
  // order.
  CStringArray m_drawingsWithLoadWarnings;

  // The engine's text of the last failure to open or walk a drawing.
  const std::string& LastError() const { return m_lastError; }

  // Walks stop with an error past this many block references per drawing,
  // or past kHeldMultiple times the references the drawing holds when that
  // is more, so that blocks nested many levels deep cannot hold the run for
  // ever while a large flat drawing is walked whole.
  static constexpr long long kMaxReferenceVisits = 10'000'000;
  long long m_maxReferenceVisits = kMaxReferenceVisits;
  // A drawing whose nested blocks would give more attribute values than
  // this, or than kHeldMultiple times the values its references hold when
  // that is more, fails before its walk, and a walk stops on reaching it:
  // memory stays within a multiple of the drawing's own.
  static constexpr std::uint64_t kMaxAttributeValues = 2'000'000;
  std::uint64_t m_maxAttributeValues = kMaxAttributeValues;
  static constexpr std::uint64_t kHeldMultiple = 8;

 private:
  bool OpenDrawing(const std::string& path, void (CFinishPage::*walk)(CExtractDrawing&));
  // A writer's failure, empty when it wrote: said, also as a message in the
  // wizard's form. Whether it wrote.
  bool ReportWriteFailure(const std::string& failure);
  // One line after the drawings of a run when any loaded with warnings,
  // naming them and the drawings that failed.
  void ReportRunSummary(const CStringArray& failed);
  void CountVisit();
  void CountValues(std::uint64_t count);
  void StartDrawingWalk();
  // What walking into a block's references can bring, found once per block.
  struct BlockYield {
    bool known = false;
    bool mayYield = false;      // an attribute, or a definition to fill a row
    std::uint64_t values = 0;   // attribute values met below it, saturated
  };
  const BlockYield& YieldOf(CExtractDrawing& drawing, CExtractDrawing::BlockId block);
  // Walks a reference and the references nested in its block, depth first:
  // `visit` takes each reference whose block is not on the path yet and
  // says whether to go into that block.
  void WalkNested(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                  const std::function<bool(CExtractDrawing::ReferenceId, CExtractDrawing::BlockId)>& visit);
  bool EnterBlockPath(CExtractDrawing& drawing, CExtractDrawing::BlockId block, CExtractDrawing::ReferenceId reference);
  void LeaveBlockPath();
  void CheckLayoutYield(CExtractDrawing& drawing, const std::string& layoutName);
  // The first row of m_rows whose cell in the column is free (m_rows.size()
  // when none is).
  size_t& FirstFreeRow(int column);
  void StoreCellValue(const std::string& value, int column);
  // The run's columns by key, made again when the columns are others.
  const CColumnKeyIndex& ColumnIndex() const;
  mutable CColumnKeyIndex m_columnIndex;
  // Runs a step that turns the project into the run's columns; out of
  // memory there, says so naming the project (no drawing is at fault) and
  // answers false.
  bool ExpandProject(const std::function<void()>& step);
  void ExtractOneDrawing(const std::string& path);

  CLumetraWizard& m_wizard;
  CDrawingOpener& m_opener;
  std::string m_lastError;
  // Blocks on the current path of the walk: a block is never entered twice.
  std::vector<CExtractDrawing::BlockId> m_blockPath;
  std::unordered_set<CExtractDrawing::BlockId> m_onPath;
  std::unordered_set<CExtractDrawing::BlockId> m_cycleWarned;
  // What the walk passed over, said with the drawing's own warnings.
  std::vector<std::string> m_walkWarnings;
  // Whether what it passed over held attribute values.
  bool m_walkLostValues = false;
  long long m_visits = 0;
  std::uint64_t m_values = 0;
  std::uint64_t m_expectedValues = 0;
  // What the references met by the yield checks hold themselves, each
  // reference counted once however often its block is inserted.
  std::uint64_t m_heldValues = 0;
  std::uint64_t m_heldReferences = 0;
  std::uint64_t AttributeValueBound() const;
  std::uint64_t ReferenceVisitBound() const;
  std::unordered_map<CExtractDrawing::BlockId, BlockYield> m_yields;
  std::vector<size_t> m_firstFreeRow;
  // Per column: met by the walk of some drawing of the run.
  std::vector<char> m_columnMatched;
  int m_drawingsExtracted = 0;
  // Sets up the run's tables for the columns; false (said) when they do
  // not fit in memory.
  bool StartRun();
};
