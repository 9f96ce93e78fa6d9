#pragma once
// Row and column edits with the merged ranges they leave, on a grid of 6
// rows and 8 columns holding one range: the table data and the table
// entity run the same cases.

#include <vector>

#include "database/text/tables/QeDbTableContent.h"

struct TableMergeCase {
  enum Edit { kInsertRows, kInsertColumns, kDeleteRows, kDeleteColumns, kSetSize };
  const char* what;
  Edit edit;
  // The place (-1 appends) and count; rows and columns for kSetSize.
  int first;
  int second;
  QeCellRange before;
  std::vector<QeCellRange> after;
};

inline const std::vector<TableMergeCase>& tableMergeCases() {
  using C = TableMergeCase;
  static const std::vector<C> cases = {
      {"insert columns after its left column", C::kInsertColumns, 3, 2, {0, 2, 1, 4}, {{0, 2, 1, 6}}},
      {"insert columns inside a wider range", C::kInsertColumns, 4, 1, {0, 1, 1, 5}, {{0, 1, 1, 6}}},
      {"insert columns before it", C::kInsertColumns, 1, 2, {0, 2, 1, 4}, {{0, 4, 1, 6}}},
      {"insert columns after it", C::kInsertColumns, 6, 2, {0, 2, 1, 4}, {{0, 2, 1, 4}}},
      {"append columns", C::kInsertColumns, -1, 2, {0, 2, 1, 4}, {{0, 2, 1, 4}}},
      {"insert rows inside it", C::kInsertRows, 2, 1, {1, 0, 3, 1}, {{1, 0, 4, 1}}},
      {"insert rows before it", C::kInsertRows, 0, 2, {1, 0, 3, 1}, {{3, 0, 5, 1}}},
      {"insert rows at its top", C::kInsertRows, 1, 1, {1, 0, 3, 1}, {{2, 0, 4, 1}}},
      {"delete a column inside it", C::kDeleteColumns, 3, 1, {0, 2, 1, 4}, {{0, 2, 1, 3}}},
      {"delete all its columns", C::kDeleteColumns, 2, 3, {0, 2, 1, 4}, {}},
      {"delete columns before it", C::kDeleteColumns, 0, 2, {0, 2, 1, 4}, {{0, 0, 1, 2}}},
      {"delete rows past the end", C::kDeleteRows, 4, 100, {1, 0, 3, 1}, {{1, 0, 3, 1}}},
      {"delete its lower rows", C::kDeleteRows, 2, 3, {1, 0, 3, 1}, {{1, 0, 1, 1}}},
      {"delete its top row", C::kDeleteRows, 1, 1, {1, 0, 3, 1}, {{1, 0, 2, 1}}},
      {"grow", C::kSetSize, 7, 9, {0, 2, 1, 4}, {{0, 2, 1, 4}}},
      {"shrink", C::kSetSize, 6, 7, {0, 2, 1, 4}, {}},
  };
  return cases;
}
