/*
 * Turns a model stream into a flat list of kind and text pairs, and compares two such lists by
 * meaning instead of byte by byte. listTokens picks a binary or text reader, lists the header,
 * then goes record by record until a marker or the header's record count ends the data.
 * compareTokens walks two lists in step, after taking a leading "asmheader" record out of the
 * second when the first has none. The two sides share only the kind strings, so a kind changed in
 * the lister must change in the comparison too.
 */
#include "modeler/acis/AcisTokenList.h"

#include <charconv>
#include <cstring>
#include <memory>

#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisStream.h"

namespace ACIS {

namespace {
bool asNumber(std::string_view t, double& v) {
  // from_chars accepts a minus sign but no plus, so a leading plus is dropped first. The whole
  // word must then be used up: "1e3" is a number, "12abc" stays a word.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size();
}

// Numbers as "n", other words as "w": text and text blocks alike.
void addWords(std::vector<ListedToken>& out, const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::uint8_t(text[i]) <= 32) ++i;
    // The unsigned cast keeps bytes above 127 inside words; as negative chars they would count as
    // blanks.
    std::size_t j = i;
    while (j < text.size() && std::uint8_t(text[j]) > 32) ++j;
    if (j > i) {
      std::string w = text.substr(i, j - i);
      double v;
      // Braces evaluate left to right, so asNumber reads w before it is moved from.
      out.push_back({asNumber(w, v) ? "n" : "w", std::move(w)});
    }
    i = j;
  }
}

std::string numberText(double v) {
  char buf[40];
  // 17 significant digits bring any double back unchanged, and the longest such text fits the
  // buffer.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}
} // namespace

std::vector<ListedToken> listTokens(std::span<const std::uint8_t> bytes, bool* binaryOut) {
  std::vector<ListedToken> out;
  const bool binary = bytes.size() >= 15 && std::memcmp(bytes.data(), "ACIS BinaryFile", 15) == 0;
  if (binaryOut) *binaryOut = binary;
  std::unique_ptr<AUXStreamIn> in;
  if (binary) in = std::make_unique<AUXStreamInBinaryOD>(bytes.subspan(15));
  else in = std::make_unique<AUXStreamInTextOD>(bytes);
  int counts[4];
  in->readHeaderCounts(counts);
  in->setVersion(counts[0]);
  if (!isAcceptedVersion(counts[0])) fail(3, "unsupported version " + std::to_string(counts[0]));
  for (int c : counts) out.push_back({"header", std::to_string(c)});
  if (counts[0] >= 200) {
    HeaderInfo h;
    in->readHeaderInfo(h);
    for (const std::string* s : {&h.product, &h.versionText, &h.date}) out.push_back({"header-string", *s});
    for (double d : {h.units, h.absoluteResolution, h.normalResolution}) out.push_back({"n", numberText(d)});
  }
  // A positive record count ends the data as a marker does.
  for (int records = 0;; ++records) {
    // Only text data ends by count: with a count of 5, the sixth pass looks for an optional
    // marker. Running out of input there is no error, hence the swallowed exception.
    if (counts[1] > 0 && records == counts[1] && !binary) {
      int index = -1;
      std::size_t at = in->tell();
      std::string keyword;
      bool marker = false;
      try {
        in->readRecordIndex(index);
        in->readIdentifier(keyword);
        marker = equalsNoCase(keyword, markers().endOfAcisData) || equalsNoCase(keyword, markers().endOfAsmData);
      } catch (const ABException&) {
      }
      if (marker) out.push_back({"marker", keyword});
      else in->seek(at);
      return out;
    }
    int index = -1;
    in->readRecordIndex(index);
    if (index >= 0) out.push_back({"index", std::to_string(index)});
    std::string keyword;
    in->readIdentifier(keyword);
    // The start of history ends the listing too, so history records are neither listed nor
    // compared.
    if (equalsNoCase(keyword, markers().endOfAcisData) || equalsNoCase(keyword, markers().endOfAsmData) ||
        equalsNoCase(keyword, markers().historyBegin)) {
      out.push_back({"marker", keyword});
      return out;
    }
    out.push_back({"keyword", keyword});
    RawTokens raw;
    in->readRawTokens(raw);
    for (RawToken& t : raw) {
      // Text of these types is split into words, so neither spacing nor the choice among the types
      // shows as a difference. Types 7, 8 and 9 are likewise listed as one kind.
      switch (t.type) {
      case 4:
      case 6:
      case 18:
      case 19:
      case 20: addWords(out, t.text); break;
      case 7:
      case 8:
      case 9: out.push_back({"7", std::move(t.text)}); break;
      default: out.push_back({std::to_string(t.type), std::move(t.text)});
      }
    }
    in->skipToRecordEnd();
    out.push_back({"end", "#"});
  }
}

namespace {
std::size_t firstKeyword(const std::vector<ListedToken>& t) {
  std::size_t i = 0;
  while (i < t.size() && t[i].kind != "keyword" && t[i].kind != "marker") ++i;
  return i;
}

bool isAsmHeader(const std::vector<ListedToken>& t, std::size_t i) {
  return i < t.size() && t[i].kind == "keyword" && equalsNoCase(t[i].text, "asmheader");
}

// The export as it would read without the "asmheader" record the import
// puts first: the record left out, pointers and header counts one less.
std::vector<ListedToken> withoutAddedHeader(const std::vector<ListedToken>& b) {
  const std::size_t at = firstKeyword(b);
  std::size_t end = at;
  while (end < b.size() && b[end].kind != "end") ++end;
  std::vector<ListedToken> out(b.begin(), b.begin() + std::ptrdiff_t(at));
  // Version, record count (0 in binary data), body position, flags.
  for (std::size_t i : {std::size_t(1), std::size_t(2)}) {
    // Entries 1 and 2 of the list are header counts. A 9 becomes 8, while 0 stays 0.
    int v = 0;
    if (i < out.size() && out[i].kind == "header" &&
        std::from_chars(out[i].text.data(), out[i].text.data() + out[i].text.size(), v).ec == std::errc() && v > 0)
      out[i].text = std::to_string(v - 1);
  }
  // When no "end" entry follows the keyword, the min makes this loop copy nothing.
  for (std::size_t i = std::min(end + 1, b.size()); i < b.size(); ++i) {
    ListedToken t = b[i];
    int v = 0;
    // Dropping the first record moves the others down by one, so pointer 5 becomes 4; zero and
    // negative values stay.
    if (t.kind == "12" && std::from_chars(t.text.data(), t.text.data() + t.text.size(), v).ec == std::errc() &&
        v > 0)
      t.text = std::to_string(v - 1);
    out.push_back(std::move(t));
  }
  return out;
}
} // namespace

std::string compareTokens(const std::vector<ListedToken>& a, const std::vector<ListedToken>& bIn) {
  // Data without an "asmheader" record gains one on import.
  const std::size_t first = firstKeyword(bIn);
  const bool added = isAsmHeader(bIn, first) && !isAsmHeader(a, firstKeyword(a)) && first + 1 < bIn.size();
  const std::vector<ListedToken> stripped = added ? withoutAddedHeader(bIn) : std::vector<ListedToken>();
  const std::vector<ListedToken>& b = added ? stripped : bIn;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ListedToken& x = a[i];
    const ListedToken& y = b[i];
    bool same = x.kind == y.kind;
    if (same && x.kind == "header-string") continue;
    if (same && x.kind == "n") {
      double u, v;
      // Exact comparison without tolerance: "1.0" equals "1", but a change in the last bit is a
      // difference.
      same = asNumber(x.text, u) && asNumber(y.text, v) && u == v;
    } else if (same && (x.kind == "keyword" || x.kind == "13" || x.kind == "marker")) {
      same = equalsNoCase(x.text, y.text);
    } else if (same) {
      same = x.text == y.text;
    }
    if (!same)
      return "token " + std::to_string(i) + ": " + x.kind + " \"" + x.text + "\" against " + y.kind +
             " \"" + y.text + "\"";
  }
  // Data that ended at its header's record count gains its end marker.
  if (b.size() == a.size() + 1 && b.back().kind == "marker") return {};
  // The shared length has agreed by now, so one list is the start of the other and only the sizes
  // are worth reporting.
  if (a.size() != b.size())
    return std::to_string(a.size()) + " tokens against " + std::to_string(b.size());
  return {};
}

} // namespace ACIS
