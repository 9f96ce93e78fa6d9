#pragma once
// Filers over memory for the rendering objects' tests: DWG data of a chosen
// filer kind and version, and DXF groups recorded and read back.

#include <variant>
#include <vector>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "tests/database/core/CoreTestFilers.h"

// A DWG filer over memory of the chosen kind and version.
class TestDwgFiler : public QeDbDwgCopyFiler
{
public:
  int type = QeDbFilerType::kCopy;
  int version = QeDbVersion::kCurrent;
  int filerType() const override { return type; }
  int dwgVersion(int* maintenance = nullptr) const override
  {
    if (maintenance)
      *maintenance = 0;
    return version;
  }
};

// The core tests' DXF filer, of a chosen filer kind, that tells the end of
// its groups.
class TestDxfFiler : public MemoryDxfFiler
{
public:
  using Group = DxfGroup;
  int type = QeDbFilerType::kFile;
  bool& defaults = includeDefaults;
  int filerType() const override { return type; }
  bool atEOF() override { return pos >= groups.size(); }
  // A 2D point is one group, as the file readers give it.
  void wrPoint2d(int code, const QeGePoint2d& p, int) override { groups.push_back({code, QeGePoint3d(p.x, p.y, 0.0)}); }
  void wrVector2d(int code, const QeGeVector2d& v, int) override { groups.push_back({code, QeGePoint3d(v.x, v.y, 0.0)}); }
  void addRef() override {}
  void release() override {}

  std::vector<int> codes() const
  {
    std::vector<int> out;
    for (const Group& g : groups)
      out.push_back(g.code);
    return out;
  }
};

// The DXF groups an object writes to a memory filer.
inline std::vector<TestDxfFiler::Group> groupsOf(const QeDbObject* object)
{
  TestDxfFiler filer;
  filer.type = QeDbFilerType::kCopy;
  object->writeDxfFields(&filer);
  return filer.groups;
}

inline bool sameGroups(const std::vector<TestDxfFiler::Group>& a, const std::vector<TestDxfFiler::Group>& b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].code != b[i].code || a[i].value != b[i].value)
      return false;
  return true;
}
