/*
 * Gathers a table in memory from SQL text and writes it as a workbook when closed. OpenEx parses
 * the connection string and creates the temporary file; ExecuteSQL reads each statement through a
 * Lexer and adds to m_tables; Close has BuildXlsFile turn the rows into bytes and commits them. A
 * non-null m_file marks the database as open, so OpenEx must come before ExecuteSQL, and CREATE
 * TABLE before INSERT. Apart from a foreign driver, which gives false, refusals are raised as
 * CDBException.
 */
#include "platform/XlsDatabase.h"

#include "platform/ReplaceFile.h"
#include "platform/StringUtil.h"
#include "platform/xls/BiffWorkbook.h"
#include "platform/xls/CompoundFile.h"

#include <cerrno>
#include <cstring>

namespace platform {

// The header repeats these limits without including the BIFF header; the build stops if the two
// drift apart.
static_assert(CXlsDatabase::kMaxRows == kBiffMaxRows && CXlsDatabase::kMaxColumns == kBiffMaxColumns);

namespace {

// ---- connection string --------------------------------------------------

struct Attribute {
  std::string key, value;
};

// Splits "key=value" pairs at ";", where a value in braces or double quotes may itself contain
// ";". "DRIVER={A;B};DBQ=x" gives DRIVER with "A;B" and DBQ with "x". Trailing text without "=" is
// ignored.
std::vector<Attribute> ParseConnect(const std::string& s) {
  std::vector<Attribute> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t eq = s.find('=', i);
    if (eq == std::string::npos) break;
    Attribute a;
    a.key = Trim(s.substr(i, eq - i));
    size_t v = eq + 1;
    if (v < s.size() && (s[v] == '{' || s[v] == '"')) {
      char close = s[v] == '{' ? '}' : '"';
      // The closing mark is the one followed by ";" or the end.
      size_t end = v + 1;
      // In "{a}b};" the first "}" is followed by "b" and so belongs to the value, which becomes
      // "a}b".
      for (;;) {
        end = s.find(close, end);
        if (end == std::string::npos || end + 1 == s.size() || s[end + 1] == ';') break;
        ++end;
      }
      // Without a closing mark the rest of the string is the value.
      if (end == std::string::npos) {
        a.value = s.substr(v + 1);
        i = s.size();
      } else {
        a.value = s.substr(v + 1, end - v - 1);
        i = end + 1;
      }
    } else {
      size_t end = s.find(';', v);
      a.value = s.substr(v, end == std::string::npos ? std::string::npos : end - v);
      i = end == std::string::npos ? s.size() : end;
    }
    while (i < s.size() && s[i] == ';') ++i;
    out.push_back(std::move(a));
  }
  return out;
}

// ---- statements ---------------------------------------------------------

struct Token {
  enum Kind { Word, Quoted, Punct, End } kind;
  std::string text;
};

// Cuts a statement into tokens on demand. It keeps a reference to the text, which must outlive it.
class Lexer {
 public:
  explicit Lexer(const std::string& s) : m_s(s) {}

  Token Next() {
    while (m_i < m_s.size() && IsSpace(m_s[m_i])) ++m_i;
    if (m_i >= m_s.size()) return {Token::End, {}};
    char c = m_s[m_i];
    if (c == '(' || c == ')' || c == ',') {
      ++m_i;
      return {Token::Punct, std::string(1, c)};
    }
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      char close = c == '[' ? ']' : c;
      std::string text;
      ++m_i;
      for (;;) {
        if (m_i >= m_s.size()) throw CDBException("unterminated quoted text in statement");
        if (m_s[m_i] == close) {
          // A doubled mark stands for one: 'it''s' reads as "it's". Square brackets have no such
          // form, so the first "]" ends the name.
          if (close != ']' && m_i + 1 < m_s.size() && m_s[m_i + 1] == close) {
            text.push_back(close);
            m_i += 2;
            continue;
          }
          ++m_i;
          break;
        }
        text.push_back(m_s[m_i++]);
      }
      return {Token::Quoted, text};
    }
    // The branches above have taken white space, punctuation and opening quotes, so a word has at
    // least one character and Next always advances.
    size_t start = m_i;
    while (m_i < m_s.size() && !IsSpace(m_s[m_i]) && m_s[m_i] != '(' && m_s[m_i] != ')' &&
           m_s[m_i] != ',' && m_s[m_i] != '\'' && m_s[m_i] != '"')
      ++m_i;
    return {Token::Word, m_s.substr(start, m_i - start)};
  }

 private:
  const std::string& m_s;
  size_t m_i = 0;
};

void ExpectWord(Lexer& lx, const char* word) {
  Token t = lx.Next();
  // A quoted token is not accepted as a keyword, even with the same letters.
  if (t.kind != Token::Word || !EqualsNoCase(t.text, word))
    throw CDBException(std::string("syntax error: expected ") + word);
}

void ExpectPunct(Lexer& lx, char p) {
  Token t = lx.Next();
  if (t.kind != Token::Punct || t.text[0] != p)
    throw CDBException(std::string("syntax error: expected '") + p + "'");
}

std::string Name(Lexer& lx) {
  Token t = lx.Next();
  if (t.kind != Token::Word && t.kind != Token::Quoted) throw CDBException("syntax error: expected a name");
  return t.text;
}

// A parenthesised list; each item is a name or text, optionally followed
// by a type word (CREATE TABLE), which is taken and dropped.
std::vector<std::string> List(Lexer& lx, bool withTypes, bool textOnly) {
  ExpectPunct(lx, '(');
  std::vector<std::string> items;
  for (;;) {
    Token t = lx.Next();
    // With textOnly, as for VALUES, a bare word or number is refused. An empty list fails here
    // too, because ")" is no item.
    if (textOnly ? t.kind != Token::Quoted : (t.kind != Token::Word && t.kind != Token::Quoted))
      throw CDBException("syntax error in list");
    items.push_back(t.text);
    Token n = lx.Next();
    if (withTypes) {
      if (n.kind != Token::Word) throw CDBException("syntax error: expected a column type");
      if (!EqualsNoCase(n.text, "TEXT") && !EqualsNoCase(n.text, "CHAR") &&
          !EqualsNoCase(n.text, "VARCHAR") && !EqualsNoCase(n.text, "MEMO"))
        throw CDBException("unsupported column type " + n.text);
      // The token after the type must be the separator, so a type with a length, such as
      // VARCHAR(20), is a syntax error.
      n = lx.Next();
    }
    if (n.kind == Token::Punct && n.text == ",") continue;
    if (n.kind == Token::Punct && n.text == ")") break;
    throw CDBException("syntax error in list");
  }
  return items;
}

void ExpectEnd(Lexer& lx) {
  if (lx.Next().kind != Token::End) throw CDBException("syntax error: text after the statement");
}

}  // namespace

// Destroying m_file abandons the temporary file, so a database never closed leaves the path alone.
CXlsDatabase::~CXlsDatabase() = default;

bool CXlsDatabase::OpenEx(const std::string& connect, unsigned options) {
  if (m_file) throw CDBException("database already open");
  std::string driver, createDb, dbq;
  bool firstRowHasNames = true;
  for (const auto& a : ParseConnect(connect)) {
    if (EqualsNoCase(a.key, "DRIVER")) driver = a.value;
    else if (EqualsNoCase(a.key, "CREATE_DB")) createDb = a.value;
    else if (EqualsNoCase(a.key, "DBQ")) dbq = a.value;
    else if (EqualsNoCase(a.key, "FIRSTROWHASNAMES")) firstRowHasNames = ParseDecimal(a.value) != 0;
  }
  // Another driver is turned down before any file is created.
  if (!EqualsNoCase(driver, kDriverName)) return false;
  std::string path = !createDb.empty() ? createDb : dbq;
  if (path.empty()) throw CDBException("no database file named");
  auto file = std::make_unique<CReplaceFile>();
  if (!file->Open(path)) throw CDBException(path + ": " + file->LastErrorText());
  // The members change only once the temporary file exists, so a failed OpenEx leaves the database
  // closed and it can be tried again.
  m_file = std::move(file);
  m_path = path;
  m_firstRowHasNames = firstRowHasNames;
  m_tables.clear();
  return true;
}

// Points into m_tables, so the result holds only until that vector changes.
CXlsDatabase::Table* CXlsDatabase::FindTable(const std::string& name) {
  for (auto& t : m_tables)
    if (EqualsNoCase(t.name, name)) return &t;
  return nullptr;
}

void CXlsDatabase::ExecuteSQL(const std::string& sql) {
  if (!m_file) throw CDBException("database not open");
  Lexer lx(sql);
  Token verb = lx.Next();
  if (verb.kind == Token::Word && EqualsNoCase(verb.text, "CREATE")) {
    ExpectWord(lx, "TABLE");
    std::string name = Name(lx);
    std::vector<std::string> columns = List(lx, true, false);
    // The statement is parsed to its end and checked before the table is added, so a refused one
    // changes nothing. INSERT keeps the same order.
    ExpectEnd(lx);
    if (FindTable(name)) throw CDBException("table " + name + " already exists");
    if (!m_tables.empty()) throw CDBException("one table per workbook");
    if (columns.size() > kBiffMaxColumns) throw CDBException("too many columns");
    m_tables.push_back({name, std::move(columns), {}});
    return;
  }
  if (verb.kind == Token::Word && EqualsNoCase(verb.text, "INSERT")) {
    ExpectWord(lx, "INTO");
    std::string name = Name(lx);
    Table* table = FindTable(name);
    if (!table) throw CDBException("no table " + name);
    std::vector<std::string> columns = List(lx, false, false);
    ExpectWord(lx, "VALUES");
    std::vector<std::string> values = List(lx, false, true);
    ExpectEnd(lx);
    // Only the counts are compared. Values are stored by position, so an INSERT must name its
    // columns in the table's order.
    if (columns.size() != table->columns.size() || values.size() != columns.size())
      throw CDBException("the values do not match the columns of " + name);
    for (const std::string& value : values) {
      // The length counts UTF-16 units, not bytes: "é" is one, while a character beyond U+FFFF is
      // two.
      const size_t chars = Utf8ToUtf16(value).size();
      if (chars > kBiffMaxCellChars)
        throw CDBLimitException("The XLS output holds at most " + std::to_string(kBiffMaxCellChars) +
                                " characters a cell; a value of this run has " + std::to_string(chars) + ". ");
    }
    // The row of names takes one of the 65536 rows, which leaves 65535 for data.
    size_t limit = kBiffMaxRows - (m_firstRowHasNames ? 1 : 0);
    if (table->rows.size() >= limit) throw CDBException("too many rows for a worksheet");
    table->rows.push_back(std::move(values));
    return;
  }
  throw CDBException("unsupported statement");
}

void CXlsDatabase::Close() {
  if (!m_file) return;
  // Taking the file out of the member marks the database as closed whatever follows. If building
  // the workbook throws, the local pointer's destructor abandons the temporary file, and the next
  // OpenEx clears the tables.
  std::unique_ptr<CReplaceFile> file = std::move(m_file);
  if (m_tables.empty()) return;  // abandoned: nothing replaces the path
  std::vector<std::uint8_t> bytes;
  try {
    const Table& t = m_tables.front();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(t.rows.size() + 1);
    if (m_firstRowHasNames) rows.push_back(t.columns);
    rows.insert(rows.end(), t.rows.begin(), t.rows.end());
    bytes = BuildXlsFile(t.name, rows);
  } catch (const std::exception& e) {
    // Callers then have a single exception type to handle, whatever the builder raises.
    throw CDBException(e.what());
  }
  m_tables.clear();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file->File()) == bytes.size();
  // Saved at once, since Abandon may overwrite errno. After a failed Commit the file's own error
  // number takes its place.
  int err = errno;
  if (!ok) {
    file->Abandon();
  } else if (!file->Commit()) {
    ok = false;
    err = file->LastError();
  }
  if (!ok) throw CDBException(std::strerror(err));
}

void CXlsDatabase::Abandon() {
  // Destroying the CReplaceFile closes and removes the temporary file; with no file open this does
  // nothing.
  m_file.reset();
  m_tables.clear();
}

}  // namespace platform
