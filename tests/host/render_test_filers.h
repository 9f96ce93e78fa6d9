#pragma once
// Filers over memory for the rendering objects' tests: DWG data of a chosen
// filer kind and version, and DXF groups recorded and read back.

#include <variant>
#include <vector>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"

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

// A DXF filer that records groups and reads them back.
class TestDxfFiler : public QeDbDxfFiler
{
public:
  struct Group
  {
    int code;
    std::variant<std::int64_t, double, QeString> value;
  };
  std::vector<Group> groups;
  std::size_t pos = 0;
  int type = QeDbFilerType::kFile;
  int version = QeDbVersion::kCurrent;
  bool defaults = false;

  void addRef() override {}
  void release() override {}
  int filerType() const override { return type; }
  int dwgVersion(int* maintenance = nullptr) const override
  {
    if (maintenance)
      *maintenance = 0;
    return version;
  }
  bool includesDefaultValues() const override { return defaults; }
  int nextItem() override { return pos < groups.size() ? groups[pos++].code : 0; }
  void pushBackItem() override
  {
    if (pos > 0)
      --pos;
  }
  bool atSubclassDataEnd() override
  {
    if (pos >= groups.size())
      return true;
    const int c = groups[pos].code;
    return c == 0 || c == 100 || c == 1001;
  }
  bool atEOF() override { return pos >= groups.size(); }
  const Group& current() const { return groups.at(pos - 1); }
  std::int64_t integer() const { return std::get<std::int64_t>(current().value); }
  bool rdBool() override { return integer() != 0; }
  std::int8_t rdInt8() override { return static_cast<std::int8_t>(integer()); }
  std::int16_t rdInt16() override { return static_cast<std::int16_t>(integer()); }
  std::int32_t rdInt32() override { return static_cast<std::int32_t>(integer()); }
  std::int64_t rdInt64() override { return integer(); }
  double rdDouble() override { return std::get<double>(current().value); }
  double rdAngle() override { return rdDouble(); }
  void rdString(QeString& value) override { value = std::get<QeString>(current().value); }
  QeDbHandle rdHandle() override { return QeDbHandle(); }
  QeDbObjectId rdObjectId() override { return QeDbObjectId(); }
  QeGePoint3d rdPoint3d() override { return QeGePoint3d(); }
  QeGeVector3d rdVector3d() override { return QeGeVector3d(); }

  void add(int code, std::int64_t v) { groups.push_back({code, v}); }
  void add(int code, double v) { groups.push_back({code, v}); }
  void add(int code, const QeString& v) { groups.push_back({code, v}); }
  void wrBool(int code, bool v) override { add(code, std::int64_t(v)); }
  void wrInt8(int code, std::int8_t v) override { add(code, std::int64_t(v)); }
  void wrUInt8(int code, std::uint8_t v) override { add(code, std::int64_t(v)); }
  void wrInt16(int code, std::int16_t v) override { add(code, std::int64_t(v)); }
  void wrUInt16(int code, std::uint16_t v) override { add(code, std::int64_t(v)); }
  void wrInt32(int code, std::int32_t v) override { add(code, std::int64_t(v)); }
  void wrUInt32(int code, std::uint32_t v) override { add(code, std::int64_t(v)); }
  void wrInt64(int code, std::int64_t v) override { add(code, v); }
  void wrDouble(int code, double v, int) override { add(code, v); }
  void wrAngle(int code, double v, int) override { add(code, v); }
  void wrPoint3d(int, const QeGePoint3d&, int) override {}
  void wrVector3d(int, const QeGeVector3d&, int) override {}
  void wrString(int code, const QeString& v) override { add(code, v); }
  void wrHandle(int, const QeDbHandle&) override {}
  void wrObjectId(int, const QeDbObjectId&) override {}

  std::vector<int> codes() const
  {
    std::vector<int> out;
    for (const Group& g : groups)
      out.push_back(g.code);
    return out;
  }
};

