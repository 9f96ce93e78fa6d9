#pragma once
// DWG filers over memory that stand for drawing files: texts of files
// before 2007 go out as 8-bit bytes of the drawing's code page and come back
// as the readers of such files keep them.

#include <cstdint>
#include <string>

#include "database/core/QeDbObjectModel.h"
#include "kernel/QeAnsiString.h"
#include "tests/database/core/CoreTestFilers.h"

// A drawing-file DWG filer over memory (the undo filer stands for copies).
class FileDwgFiler : public MemoryDwgFiler {
public:
  int filerType() const override { return QeDbFilerType::kFile; }
};

class NarrowDwgFiler : public FileDwgFiler {
public:
  static constexpr int kCodePage = 30;  // ANSI_1252, the new drawing's DWGCODEPAGE
  void wrString(const QeString& v) override {
    const QeAnsiString narrow(v, kCodePage);
    put<std::int32_t>(narrow.length());
    wrBytes(narrow.c_str(), static_cast<std::uint32_t>(narrow.length()));
  }
  QeString rdString() override {
    const std::int32_t n = get<std::int32_t>();
    std::string bytes(static_cast<size_t>(n), '\0');
    rdBytes(bytes.data(), static_cast<std::uint32_t>(n));
    return QeString(bytes.data(), n, kCodePage);
  }
};
