/*
 * Builds a one-sheet BIFF8 workbook from rows of UTF-8 text and wraps it in a compound file. The
 * cells are first reduced to a shared string table plus references into it, which must be complete
 * before any record is written. The stream then holds two parts in one buffer: the workbook
 * globals with the strings, and the sheet, whose cell records carry only string numbers. Offsets
 * into the stream are taken from the buffer's size as it grows, so the order of the records
 * matters.
 */
#include "platform/xls/BiffWorkbook.h"

#include "platform/StringUtil.h"
#include "platform/xls/CompoundFile.h"

#include <stdexcept>
#include <unordered_map>

namespace platform {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The most data one BIFF8 record may carry; BuildSst spreads longer string tables over CONTINUE
// records.
constexpr size_t kMaxRecordData = 8224;
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kWindow1 = 0x003D,
                        kDateMode = 0x0022, kFont = 0x0031, kXf = 0x00E0, kStyle = 0x0293,
                        kBoundSheet = 0x0085, kSst = 0x00FC, kExtSst = 0x00FF, kContinue = 0x003C,
                        kDimensions = 0x0200, kLabelSst = 0x00FD, kWindow2 = 0x023E,
                        kInterfaceHdr = 0x00E1, kInterfaceEnd = 0x00E2;
// Indexes the XF records in writing order: fifteen style XFs take 0 to 14, so the single cell XF
// is 15.
constexpr std::uint16_t kCellXf = 15;

// Low byte first, as BIFF stores numbers: 0x0809 is written as 09 08.
void Add16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Add32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Record(Bytes& out, std::uint16_t type, const Bytes& data) {
  Add16(out, type);
  Add16(out, static_cast<std::uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// One character above 0xFF makes the whole string two bytes per character; without any, the low
// byte alone loses nothing.
bool NeedsHighBytes(const std::u16string& s) {
  for (char16_t c : s)
    if (c > 0xFF) return true;
  return false;
}

void AddChars(Bytes& b, const std::u16string& s, size_t from, size_t count, bool high) {
  for (size_t i = from; i < from + count; ++i) {
    if (high) Add16(b, static_cast<std::uint16_t>(s[i]));
    else b.push_back(static_cast<std::uint8_t>(s[i]));
  }
}

Bytes Bof(std::uint16_t kind) {
  Bytes d;
  Add16(d, 0x0600);
  Add16(d, kind);
  Add16(d, 0x0DBB);
  Add16(d, 0x07CC);
  Add32(d, 0);
  Add32(d, 6);
  return d;
}

Bytes Font() {
  Bytes d;
  Add16(d, 200);     // 10 points
  Add16(d, 0);       // attributes
  Add16(d, 0x7FFF);  // automatic colour
  Add16(d, 400);     // normal weight
  Add16(d, 0);       // no super/subscript
  d.push_back(0);    // no underline
  d.push_back(0);    // family
  d.push_back(0);    // character set
  d.push_back(0);
  const std::string name = "Arial";
  d.push_back(static_cast<std::uint8_t>(name.size()));
  d.push_back(0);
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

Bytes Xf(bool style, std::uint8_t usedAttributes) {
  Bytes d;
  Add16(d, 0);                          // font
  Add16(d, 0);                          // number format: General
  Add16(d, style ? 0xFFF5 : 0x0001);    // locked; style XFs have no parent
  d.push_back(0x20);                    // aligned to the bottom
  d.push_back(0);
  d.push_back(0);
  d.push_back(usedAttributes);
  Add32(d, 0);
  Add32(d, 0);
  Add16(d, 0x20C0);  // pattern colours: system foreground and background
  return d;
}

struct SstBuild {
  std::vector<Bytes> records;  // SST data, then CONTINUE data
  struct Anchor {
    size_t record;
    size_t offset;
  };
  std::vector<Anchor> anchors;  // one per bucket
  std::uint16_t bucketSize = 8;
};

SstBuild BuildSst(const std::vector<std::u16string>& strings, std::uint32_t totalRefs) {
  SstBuild sst;
  size_t n = strings.size();
  // Rounds up: 2000 strings give (2000 + 127) / 128 = 16 per bucket, so 125 buckets; up to 1024
  // strings the floor of 8 applies.
  size_t bucket = (n + 127) / 128;
  sst.bucketSize = static_cast<std::uint16_t>(bucket < 8 ? 8 : bucket);
  sst.records.emplace_back();
  Add32(sst.records.back(), totalRefs);
  Add32(sst.records.back(), static_cast<std::uint32_t>(n));
  auto cur = [&]() -> Bytes& { return sst.records.back(); };
  for (size_t i = 0; i < n; ++i) {
    const std::u16string& s = strings[i];
    bool high = NeedsHighBytes(s);
    size_t charSize = high ? 2 : 1;
    // The string header and its first character stay in one record.
    size_t need = 3 + (s.empty() ? 0 : charSize);
    // Three bytes hold the length and the width flag. At 8221 bytes used, a string of one-byte
    // characters needs 4 and would reach 8225, so it opens a new record; at 8220 it can still
    // start here.
    if (cur().size() + need > kMaxRecordData) sst.records.emplace_back();
    // Taken after the possible new record, so the anchor marks where the string really starts.
    if (i % sst.bucketSize == 0) sst.anchors.push_back({sst.records.size() - 1, cur().size()});
    Add16(cur(), static_cast<std::uint16_t>(s.size()));
    cur().push_back(high ? 1 : 0);
    size_t done = 0;
    while (done < s.size()) {
      size_t room = (kMaxRecordData - cur().size()) / charSize;
      // A full record breaks the string between characters, and the next one must open with the
      // width flag again. With two-byte characters and one byte left, room is 1 / 2 = 0, so that
      // byte stays unused.
      if (room == 0) {
        sst.records.emplace_back();
        cur().push_back(high ? 1 : 0);
        continue;
      }
      size_t take = s.size() - done < room ? s.size() - done : room;
      AddChars(cur(), s, done, take, high);
      done += take;
    }
  }
  return sst;
}

void CheckSheetName(const std::u16string& name) {
  if (name.empty() || name.size() > 31) throw std::invalid_argument("invalid sheet name");
  for (char16_t c : name)
    if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\')
      throw std::invalid_argument("invalid sheet name");
}

std::u16string CellText(const std::string& text) {
  std::u16string s = Utf8ToUtf16(text);
  // Overlong text is shortened, not rejected, unlike too many rows or columns.
  if (s.size() > kBiffMaxCellChars) {
    size_t cut = kBiffMaxCellChars;
    if (s[cut - 1] >= 0xD800 && s[cut - 1] <= 0xDBFF) --cut;  // keep surrogate pairs whole
    s.resize(cut);
  }
  return s;
}

}  // namespace

std::vector<std::uint8_t> BuildBiff8Workbook(const std::string& sheetName,
                                             const std::vector<std::vector<std::string>>& rows) {
  const std::u16string sheet = Utf8ToUtf16(sheetName);
  CheckSheetName(sheet);
  if (rows.size() > kBiffMaxRows) throw std::length_error("too many rows for a worksheet");
  size_t columns = 0;
  for (const auto& row : rows) {
    if (row.size() > kBiffMaxColumns) throw std::length_error("too many columns for a worksheet");
    if (row.size() > columns) columns = row.size();
  }

  // Shared strings and the cells that use them.
  std::vector<std::u16string> strings;
  std::unordered_map<std::u16string, std::uint32_t> index;
  struct Cell {
    std::uint16_t row, column;
    std::uint32_t sst;
  };
  std::vector<Cell> cells;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // Empty cells get no record, though they still count towards the sheet's width.
      if (rows[r][c].empty()) continue;
      std::u16string s = CellText(rows[r][c]);
      // A repeated text keeps its first number: cells a, b, a give strings a, b and references 0,
      // 1, 0. The table then reports 3 uses of 2 strings.
      auto [it, added] = index.emplace(s, static_cast<std::uint32_t>(strings.size()));
      if (added) strings.push_back(std::move(s));
      cells.push_back({static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c), it->second});
    }
  }

  Bytes globals;
  Record(globals, kBof, Bof(0x0005));
  Record(globals, kInterfaceHdr, Bytes{0xB0, 0x04});
  Record(globals, kInterfaceEnd, Bytes{});
  Record(globals, kCodePage, Bytes{0xB0, 0x04});  // UTF-16
  {
    Bytes d;
    Add16(d, 0);
    Add16(d, 0);
    Add16(d, 0x3A5C);
    Add16(d, 0x2328);
    Add16(d, 0x0038);
    Add16(d, 0);
    Add16(d, 0);
    Add16(d, 1);
    Add16(d, 0x0258);
    Record(globals, kWindow1, d);
  }
  Record(globals, kDateMode, Bytes{0, 0});
  for (int i = 0; i < 5; ++i) Record(globals, kFont, Font());
  Record(globals, kXf, Xf(true, 0x00));
  for (int i = 1; i < 15; ++i) Record(globals, kXf, Xf(true, 0xF4));
  Record(globals, kXf, Xf(false, 0x00));
  Record(globals, kStyle, Bytes{0x00, 0x80, 0x00, 0xFF});

  // Kept because the sheet's offset is unknown until the globals are complete.
  size_t boundSheetAt = globals.size();
  {
    Bytes d;
    Add32(d, 0);  // the sheet's offset, set below
    d.push_back(0);
    d.push_back(0);
    bool high = NeedsHighBytes(sheet);
    d.push_back(static_cast<std::uint8_t>(sheet.size()));
    d.push_back(high ? 1 : 0);
    AddChars(d, sheet, 0, sheet.size(), high);
    Record(globals, kBoundSheet, d);
  }

  SstBuild sst = BuildSst(strings, static_cast<std::uint32_t>(cells.size()));
  std::vector<size_t> recordStarts;
  for (size_t i = 0; i < sst.records.size(); ++i) {
    recordStarts.push_back(globals.size());
    Record(globals, i == 0 ? kSst : kContinue, sst.records[i]);
  }
  {
    Bytes d;
    Add16(d, sst.bucketSize);
    for (const auto& a : sst.anchors) {
      // The first number counts from the start of the stream, the second from the start of the
      // record, both including the 4-byte header. For a table at 1000, the first string at data
      // offset 8 gives 1012 and 12.
      Add32(d, static_cast<std::uint32_t>(recordStarts[a.record] + 4 + a.offset));
      Add16(d, static_cast<std::uint16_t>(4 + a.offset));
      Add16(d, 0);
    }
    Record(globals, kExtSst, d);
  }
  Record(globals, kEof, Bytes{});

  // The sheet starts right after the globals' EOF. Its offset fills the first four data bytes of
  // the kBoundSheet record, which follow that record's 4-byte header.
  const std::uint32_t sheetOffset = static_cast<std::uint32_t>(globals.size());
  for (int i = 0; i < 4; ++i)
    globals[boundSheetAt + 4 + i] = static_cast<std::uint8_t>(sheetOffset >> (8 * i));

  Bytes& out = globals;
  Record(out, kBof, Bof(0x0010));
  {
    Bytes d;
    Add32(d, 0);
    // One past the last row: three rows, 0 to 2, write 3. The column count works the same way.
    Add32(d, static_cast<std::uint32_t>(rows.size()));
    Add16(d, 0);
    Add16(d, static_cast<std::uint16_t>(columns));
    Add16(d, 0);
    Record(out, kDimensions, d);
  }
  for (const Cell& cell : cells) {
    Bytes d;
    Add16(d, cell.row);
    Add16(d, cell.column);
    Add16(d, kCellXf);
    Add32(d, cell.sst);
    Record(out, kLabelSst, d);
  }
  {
    Bytes d;
    Add16(d, 0x06B6);
    Add16(d, 0);
    Add16(d, 0);
    Add32(d, 64);
    Add16(d, 0);
    Add16(d, 0);
    Add32(d, 0);
    Record(out, kWindow2, d);
  }
  Record(out, kEof, Bytes{});
  return out;
}

std::vector<std::uint8_t> BuildXlsFile(const std::string& sheetName,
                                       const std::vector<std::vector<std::string>>& rows) {
  // Excel looks for a BIFF8 stream under this name; exceptions for a bad sheet name or too many
  // cells pass through to the caller.
  return BuildCompoundFile(u"Workbook", BuildBiff8Workbook(sheetName, rows));
}

}  // namespace platform
