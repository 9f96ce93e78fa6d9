/*
 * Reads stored graphics back as lists of records and logs what a replay draws. A blob opens with
 * two 32-bit integers, its total size and its record count, and its records follow from byte 8,
 * each led by its own size and type. Both type lists rest on one walk over those sizes. The log is
 * instead called as a world draw and keeps call names and world points in order of arrival.
 */
#pragma once
// Helpers of the entity drawing tests: blobs read back record by record and
// a world draw that logs what reaches it.

#include <cstring>
#include <string>
#include <vector>

#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/QeGrData.h"

// Copies the bytes, so the offset needs no alignment, but the blob must hold four bytes from
// there.
inline std::int32_t entDrawInt32(const QeBinaryData& blob, std::size_t offset) {
  std::int32_t v = 0;
  std::memcpy(&v, blob.data() + offset, 4);
  return v;
}

struct EntDrawRecord {
  std::int32_t type;
  std::size_t offset;
  std::size_t size;
};

// The records of a blob in order.
inline std::vector<EntDrawRecord> entDrawRecords(const QeBinaryData& blob) {
  std::vector<EntDrawRecord> out;
  std::size_t at = 8;
  for (std::int32_t i = 0; i < entDrawInt32(blob, 4) && at + 8 <= blob.size(); ++i) {
    const std::size_t size = static_cast<std::size_t>(entDrawInt32(blob, at));
    // Listed before its size is tested, so a record with a bad size still shows up as the last
    // entry.
    out.push_back({entDrawInt32(blob, at + 4), at, size});
    // A size below the 8-byte record header cannot lead to a next record; a size of 0 would list
    // this one again and again.
    if (size < 8) break;
    at += size;
  }
  return out;
}

inline std::vector<std::int32_t> entDrawTypes(const QeBinaryData& blob) {
  std::vector<std::int32_t> types;
  for (const EntDrawRecord& r : entDrawRecords(blob)) types.push_back(r.type);
  return types;
}

// The geometry records only (traits dropped).
inline std::vector<std::int32_t> entDrawGeometryTypes(const QeBinaryData& blob) {
  std::vector<std::int32_t> types;
  for (const EntDrawRecord& r : entDrawRecords(blob)) {
    switch (r.type) {
      case 14: case 16: case 18: case 19: case 20: case 22: case 23: case 24: case 25: case 26: case 34: case 35:
        break;
      default:
        types.push_back(r.type);
    }
  }
  return types;
}

// Logs primitives (in world coordinates) and traits.
class EntDrawLog : public QeGiTransformed<QeGiWorldDrawImpl> {
public:
  std::vector<std::string> calls;
  std::vector<QeGePoint3d> points;
  void circle(const QeGePoint3d& c, double, const QeGeVector3d&) override {
    calls.push_back("circle");
    points.push_back(toWorld(c));
  }
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    calls.push_back("polyline" + std::to_string(n));
    for (std::int32_t i = 0; i < n; ++i) points.push_back(toWorld(p[i]));
  }
  void text(const QeGePoint3d& p, const QeGeVector3d&, const QeGeVector3d&, double, double, double,
            const QeString&) override {
    calls.push_back("text");
    points.push_back(toWorld(p));
  }
  void textStyled(const QeGePoint3d& p, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t,
                  bool, const QeGiTextStyle&) override {
    calls.push_back("textStyled");
    points.push_back(toWorld(p));
  }
};
