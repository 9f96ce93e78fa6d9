#include "app/ExtractWriters.h"

#include "app/wizard/OutputPage.h"
#include "platform/StringUtil.h"
#include "platform/TextFile.h"
#include "platform/XlsDatabase.h"

#include <algorithm>

using platform::CTextFile;
using platform::FormatText;

namespace {

std::string QuoteSql(const std::string& text) { return "'" + platform::ReplaceAll(text, "'", "''") + "'"; }

}  // namespace

std::string QuoteCell(const std::string& value, const std::string& delimiter) {
  std::string cell;
  AppendQuotedCell(cell, value, delimiter);
  return cell;
}

void AppendQuotedCell(std::string& line, const std::string& value, const std::string& delimiter) {
  // A leading quote would be taken as quoting by every reader. Every cell
  // of a table comes here: a short one is scanned once for a line break or
  // the delimiter, a long one by the library's searches.
  bool quoted = !value.empty() && value.front() == '"';
  if (value.size() > 32) {
    quoted = quoted || value.find_first_of("\r\n") != std::string::npos ||
             (!delimiter.empty() && value.find(delimiter) != std::string::npos);
  } else {
    for (size_t i = 0; i < value.size() && !quoted; ++i) {
      const char c = value[i];
      quoted = c == '\r' || c == '\n' ||
               (!delimiter.empty() && c == delimiter.front() && value.compare(i, delimiter.size(), delimiter) == 0);
    }
  }
  if (!quoted) {
    line += value;
    return;
  }
  line += '"';
  line += platform::ReplaceAll(value, "\"", "\"\"");
  line += '"';
}

std::string TableSeparator(int outputType, const std::string& delimiter) {
  return outputType == kOutputCsv ? std::string(",") : delimiter;
}

std::string TableRowText(int outputType, const std::string& delimiter, const std::string& firstCell,
                         const CStringArray& cells, size_t columns) {
  std::string line;
  if (outputType == kOutputXls) {
    line = QuoteSql(firstCell);
    for (size_t i = 0; i < columns; ++i) {
      const std::string cell = i < cells.size() ? cells[i] : std::string();
      line += "," + (cell.empty() ? std::string("' '") : QuoteSql(cell));
    }
    return line;
  }
  const std::string separator = TableSeparator(outputType, delimiter);
  line = QuoteCell(firstCell, separator);
  for (size_t i = 0; i < columns; ++i)
    line += separator + QuoteCell(i < cells.size() ? cells[i] : std::string(), separator);
  return line;
}

std::string WriteDelimitedTable(const std::string& path, const std::string& separator, const CStringArray& titles,
                                const CStringArray& lines) {
  std::string header = "DwgName";
  for (const auto& title : titles) header += separator + QuoteCell(title, separator);
  if (path.empty()) return {};

  // Written beside the output and put in its place when complete: a
  // failure (a full disk) leaves the earlier table as it was.
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Replace))
    return FormatText("Open export file %s failed! ", {path}) + file.LastErrorText();
  file.Write(header);
  for (const auto& line : lines) {
    if (!file.Write("\n") || !file.Write(line)) break;
  }
  if (file.Close()) return {};
  return FormatText("Write export file %s failed! ", {path}) + file.LastErrorText();
}

std::string WriteXlsTable(const std::string& path, const CStringArray& titles, const CStringArray& lines) {
  // A sheet past its size would be cut: refused before anything is written.
  const size_t maxRows = platform::CXlsDatabase::kMaxRows - 1;        // the first row holds the names
  const size_t maxColumns = platform::CXlsDatabase::kMaxColumns - 1;  // the first column the drawing
  if (titles.size() > maxColumns)
    return FormatText("The XLS output holds at most %s attribute columns; this project has %s. ",
                      {std::to_string(maxColumns), std::to_string(titles.size())}) +
           "TXT and CSV have no such limit.";
  if (lines.size() > maxRows)
    return FormatText("The XLS output holds at most %s rows of values; this run has %s. ",
                      {std::to_string(maxRows), std::to_string(lines.size())}) +
           "TXT and CSV have no such limit.";

  std::string definitions = "DwgName TEXT";
  std::string columns = "DwgName";
  for (const auto& title : titles) {
    definitions += "," + QuoteSql(title) + " TEXT";
    // The column list is built apart: taking " TEXT" out of the definitions
    // would also cut it out of titles.
    columns += "," + QuoteSql(title);
  }
  const std::string connect =
      FormatText("DRIVER={%s};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"%s\";DBQ=%s",
                 {platform::CXlsDatabase::kDriverName, path, path});

  platform::CXlsDatabase db;
  int stage = 0;
  try {
    if (!db.OpenEx(connect, platform::CXlsDatabase::noOdbcDialog))
      throw platform::CDBException("no spreadsheet driver");
    stage = 1;
    db.ExecuteSQL("CREATE TABLE Attribute (" + definitions + ")");
    stage = 2;
    for (const auto& line : lines) db.ExecuteSQL("INSERT INTO Attribute (" + columns + ") VALUES (" + line + ")");
    stage = 3;
    db.Close();
    return {};
  } catch (const platform::CDBException& e) {
    // Nothing half-made takes the output's place: the earlier file stays.
    db.Abandon();
    switch (stage) {
      case 0: return FormatText("Open export file %s failed! ", {path}) + e.what();
      case 1: return "Create table failed,use another file!";
      case 2:
        return dynamic_cast<const platform::CDBLimitException*>(&e) ? std::string(e.what()) +
                                                                          "TXT and CSV have no such limit."
                                                                    : "Extract error!";
      default: return FormatText("Write export file %s failed! ", {path}) + e.what();
    }
  }
}

std::string WriteAllAttributesTable(const std::string& path, std::vector<CAttDataAll>& spaces,
                                    const CStringArray& keys) {
  if (path.empty()) return {};
  // Written beside the output and put in its place when complete.
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Replace))
    return FormatText("Open export file %s failed! ", {path}) + file.LastErrorText();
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
  if (!file.Close()) return FormatText("Write export file %s failed! ", {path}) + file.LastErrorText();
  return {};
}
