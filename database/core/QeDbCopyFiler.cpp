#include "database/core/QeDbCopyFiler.h"

QeDbDwgCopyFiler::QeDbDwgCopyFiler(QeStreamBuf* stream, QeDbDatabase* database) {
  if (stream)
    m_stream = stream;
  else
    m_stream = QeMemoryStream::createNew(1024);
  m_database = database;
}

QeSmartPtr<QeDbDwgCopyFiler> qedbNewCopyFiler(QeStreamBuf* stream, QeDbDatabase* database) {
  return QeRxObjectImpl<QeDbDwgCopyFiler>::createObject(stream, database);
}
