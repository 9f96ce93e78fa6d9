#pragma once
// The tokens of a model stream as the readers see them, record by record,
// for dumps and for comparing a stream with its export.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ACIS {

struct ListedToken {
  // "header", "header-string", "index", "keyword", "end", "marker" or the
  // kept token's type code (4, 6, 7, 10, 11, 12, 13, 15, 16, 18, 19, 20, 21).
  std::string kind;
  std::string text;
};

// Every token up to the end marker; ABException on malformed data.
std::vector<ListedToken> listTokens(std::span<const std::uint8_t> bytes, bool* binary = nullptr);

// Where two listings differ (header strings skipped, numbers compared as
// values, keywords ignoring case); empty when they agree. When b starts with
// an "asmheader" record that a lacks, b is compared as if it had none.
std::string compareTokens(const std::vector<ListedToken>& a, const std::vector<ListedToken>& b);

} // namespace ACIS
