// The Workbook stream of a BIFF8 workbook with one sheet of text cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr size_t kBiffMaxRows = 65536;
constexpr size_t kBiffMaxColumns = 256;
constexpr size_t kBiffMaxCellChars = 32767;

// Rows of UTF-8 cell texts; every non-empty text becomes a text cell.
// Texts longer than a cell holds are cut at kBiffMaxCellChars UTF-16 units.
// Raises std::length_error past the row or column limits and
// std::invalid_argument for a sheet name the format refuses.
std::vector<std::uint8_t> BuildBiff8Workbook(const std::string& sheetName,
                                             const std::vector<std::vector<std::string>>& rows);

// The stream wrapped in its compound file, ready to be written as ".xls".
std::vector<std::uint8_t> BuildXlsFile(const std::string& sheetName,
                                       const std::vector<std::vector<std::string>>& rows);

}  // namespace platform
