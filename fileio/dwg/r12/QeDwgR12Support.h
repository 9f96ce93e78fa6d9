#pragma once

// Helpers the header and the table records of release 12 drawings share.

#include "database/core/QeDbObjectId.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "kernel/QeString.h"

#include <cstdint>

class QeAuditInfo;
class QeDbDatabase;
class QeDbObject;

// A colour index outside 0..257: reported (audit information, else a host
// warning) and ignored, the value keeping its default. `object` is the
// record holding it, null for the header.
void qeR12ReportBadColor(QeDbDatabase* db, QeAuditInfo* audit, const QeDbObject* object, const char16_t* variable,
                         int16_t index);

// The fields of the header or of a table part, read or written in file
// order by one walk, so that reader and writer cannot drift apart.
class QeR12FieldWalk
{
public:
  // A null writer reads; `id` is the object long names are warned about.
  QeR12FieldWalk(QeR12DwgFiler* filer, QeDwgR12FileWriter* writer, const QeDbObjectId& id = QeDbObjectId())
    : f(filer), w(writer), rd(writer == nullptr), objectId(id)
  {
  }

  QeR12DwgFiler* f;
  QeDwgR12FileWriter* w;
  bool rd;
  QeDbObjectId objectId;

  void i16(int16_t& v)
  {
    if (rd)
      v = f->rdInt16();
    else
      f->wrInt16(v);
  }
  template <class T>
  void i16As(T& v)
  {
    int16_t x = int16_t(v);
    i16(x);
    if (rd)
      v = T(x);
  }
  void i32(int32_t& v)
  {
    if (rd)
      v = f->rdInt32();
    else
      f->wrInt32(v);
  }
  // A 16-bit value that is true when not zero.
  void flag(bool& v)
  {
    int16_t x = v ? 1 : 0;
    i16(x);
    if (rd)
      v = x != 0;
  }
  // A bool or a dimension flag: 1 for any byte but 0.
  template <class B>
  void b8(B& v)
  {
    if (rd)
      v = B(f->rdUInt8() != 0);
    else
      f->wrUInt8(v ? 1 : 0);
  }
  template <class T>
  void u8(T& v)
  {
    if (rd)
      v = T(f->rdUInt8());
    else
      f->wrUInt8(uint8_t(v));
  }
  void d(double& v)
  {
    if (rd)
      v = f->rdDouble();
    else
      f->wrDouble(v);
  }
  void p2(QeGePoint2d& v)
  {
    if (rd)
      v = f->rdPoint2d();
    else
      f->wrPoint2d(v);
  }
  void p3(QeGePoint3d& v)
  {
    if (rd)
      v = f->rdPoint3d();
    else
      f->wrPoint3d(v);
  }
  void v3(QeGeVector3d& v)
  {
    if (rd)
      v = f->rdVector3d();
    else
      f->wrVector3d(v);
  }
  // Bytes the format does not use: skipped, written as zeros.
  void skip(int n)
  {
    uint8_t bytes[160] = {};
    if (rd)
      f->rdBytes(bytes, uint32_t(n));
    else
      f->wrBytes(bytes, uint32_t(n));
  }
  // A fixed-width name, cut at its first NUL.
  void name(QeString& v, int width)
  {
    if (rd)
      v = f->rdFixedString(width);
    else
      w->writeFixedString(f, v, width, objectId);
  }
};
