#pragma once
// The dimension flags whose setters check nothing: all but DIMFXLON and
// DIMTXTDIRECTION, by their place in the block.

#include <vector>

#include "database/core/QeDimensionInfo.h"

inline std::vector<int> uncheckedDimFlags() {
  std::vector<int> flags;
  for (int i = 0; i < QeDimVar::kCount; ++i)
    if (QeDimVar::table()[i].kind == QeDimVar::Kind::Flag && i != QeDimVar::kDIMFXLON &&
        i != QeDimVar::kDIMTXTDIRECTION)
      flags.push_back(i);
  return flags;
}
