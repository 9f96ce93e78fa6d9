#pragma once
// Message texts of the result-message table formatted through a database's
// host services (or directly from the table when there is no host).

#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbHostAppServices;

QeString qedbFormatMessage(const QeDbDatabase* db, int code, ...);
QeString qedbFormatMessage(QeDbHostAppServices* host, int code, ...);
