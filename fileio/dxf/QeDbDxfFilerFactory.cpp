/*
 * Chooses the DXF reader by probing the stream, which must be seekable because the text branch
 * rewinds to its start.
 */
#include "fileio/dxf/QeDbDxfFilerFactory.h"

#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"
#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"

QeSmartPtr<QeDbCommonDxfFilerImpl> qedxfCreateFiler(QeStreamBuf* stream) {
  if (QeDbBinaryDxfFilerImpl::hasSentinel(stream)) return QeDbBinaryDxfFilerImpl::create(stream);
  stream->seek(0, kQeSeekFromStart);
  return QeDbAsciiDxfFilerImpl::create(stream);
}
