// The spreadsheet database in place of the ODBC spreadsheet driver: it takes
// the driver's connection string and the two statements the extraction
// sends, and writes a BIFF8 ".xls" workbook with one sheet per table when
// it is closed.
#pragma once

#include "platform/ReplaceFile.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The database exception of the framework.
class CDBException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that a sheet cannot hold whole; what() names the limit.
class CDBLimitException : public CDBException {
 public:
  using CDBException::CDBException;
};

class CXlsDatabase {
 public:
  // Option of OpenEx: never show the driver's connection dialog (always so here).
  static constexpr unsigned noOdbcDialog = 0x0008;
  static constexpr const char* kDriverName = "MICROSOFT EXCEL DRIVER (*.XLS)";
  // What one sheet holds, the row of names included.
  static constexpr size_t kMaxRows = 65536;
  static constexpr size_t kMaxColumns = 256;

  CXlsDatabase() = default;
  ~CXlsDatabase();
  CXlsDatabase(const CXlsDatabase&) = delete;
  CXlsDatabase& operator=(const CXlsDatabase&) = delete;

  // "DRIVER={...};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB="path";DBQ=path".
  // Creates a temporary file beside the path at once; the path itself is
  // replaced only by a Close that writes the whole workbook. Returns false
  // for another driver; raises CDBException when the file cannot be created.
  bool OpenEx(const std::string& connect, unsigned options = 0);
  bool IsOpen() const { return m_file != nullptr; }

  // "CREATE TABLE name (col TEXT, 'col' TEXT, ...)" or
  // "INSERT INTO name (col, ...) VALUES ('v', ...)"; raises CDBException,
  // CDBLimitException for a value longer than a cell holds.
  void ExecuteSQL(const std::string& sql);

  // Writes the workbook and puts it in the path's place; raises
  // CDBException (the system's reason) when it cannot be written, the path
  // then as it was. A database without a table writes nothing.
  void Close();
  // Closes without writing: the path stays as it was.
  void Abandon();

  const std::string& Path() const { return m_path; }

 private:
  struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
  };
  Table* FindTable(const std::string& name);

  std::unique_ptr<CReplaceFile> m_file;
  std::string m_path;
  bool m_firstRowHasNames = true;
  std::vector<Table> m_tables;
};

}  // namespace platform
