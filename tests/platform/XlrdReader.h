// Reads a ".xls" file back with python3-xlrd, an independent reader, for
// the spreadsheet tests. Every cell comes back as "<type>:<value>" where
// type 0 is empty and 1 is text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// "ok" turns true only after the whole output has been split; on a failed run "diagnostics" may
// still tell why.
struct XlrdContent {
  bool ok = false;
  std::string diagnostics;  // what xlrd printed on stderr
  std::vector<std::string> sheets;
  std::vector<std::vector<std::string>> rows;  // of the first sheet
};

inline std::string XlrdSlurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The first python3 that can import xlrd, or "" when there is none.
inline std::string FindXlrdPython() {
  // The search starts processes, so it runs once per program, and later calls reuse the answer, an
  // empty one included.
  static const std::string found = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      std::string cmd = std::string(candidate) + " -c 'import xlrd' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return found;
}

// Writes a small script beside the workbook, runs it and splits its output. Control characters
// divide the output (0x1e between sheet names, 0x1f between cells, 0x1d after each row), so cell
// text may hold commas and line feeds.
inline XlrdContent ReadWithXlrd(const std::string& xlsPath) {
  XlrdContent content;
  std::string python = FindXlrdPython();
  if (python.empty()) return content;
  std::string base = xlsPath + ".xlrd";
  {
    std::ofstream script(base + ".py");
    // Bytes go to stdout.buffer as UTF-8, whatever the locale. Values that are not strings go
    // through repr, and the type in front keeps a number apart from text with the same digits.
    script << "import sys, xlrd\n"
              "b = xlrd.open_workbook(sys.argv[1])\n"
              "o = sys.stdout.buffer\n"
              "o.write('\\x1e'.join(b.sheet_names()).encode('utf-8') + b'\\n')\n"
              "s = b.sheet_by_index(0)\n"
              "for r in range(s.nrows):\n"
              "    cells = []\n"
              "    for c in range(s.ncols):\n"
              "        x = s.cell(r, c)\n"
              "        v = x.value if isinstance(x.value, str) else repr(x.value)\n"
              "        cells.append('%d:%s' % (x.ctype, v))\n"
              "    o.write('\\x1f'.join(cells).encode('utf-8') + b'\\x1d')\n";
  }
  // The shell gets the paths between single quotes, so xlsPath must not contain one.
  std::string cmd = python + " -I '" + base + ".py' '" + xlsPath + "' >'" + base + ".out' 2>'" + base + ".err'";
  int rc = std::system(cmd.c_str());
  // Read before the exit status is looked at and before the files are removed, so a failed run
  // still reports its reason.
  content.diagnostics = XlrdSlurp(base + ".err");
  std::string out = XlrdSlurp(base + ".out");
  std::error_code ec;
  for (const char* ext : {".py", ".out", ".err"}) std::filesystem::remove(base + ext, ec);
  if (rc != 0) return content;
  size_t nl = out.find('\n');
  if (nl == std::string::npos) return content;
  std::string names = out.substr(0, nl);
  for (size_t start = 0;;) {
    size_t sep = names.find('\x1e', start);
    // For "A\x1eB" the separator is at 1: "A" is taken, the search resumes at 2, finds none and
    // takes "B" as the last name.
    content.sheets.push_back(names.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  std::string body = out.substr(nl + 1);
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find('\x1d', start);
    // Rows are ended, not separated, by 0x1d, so a tail without it is no complete row.
    // "1:a\x1f0:\x1d" gives one row with the cells "1:a" and "0:".
    if (end == std::string::npos) break;
    std::string row = body.substr(start, end - start);
    std::vector<std::string> cells;
    for (size_t s = 0;;) {
      size_t sep = row.find('\x1f', s);
      cells.push_back(row.substr(s, sep == std::string::npos ? std::string::npos : sep - s));
      if (sep == std::string::npos) break;
      s = sep + 1;
    }
    content.rows.push_back(cells);
    start = end + 1;
  }
  content.ok = true;
  return content;
}
