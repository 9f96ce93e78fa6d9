/*
 * Hands out one shared QeDbCoreServices, built on the first call.
 */
#include "database/core/QeDbCoreServices.h"

QeDbCoreServices& qedbCoreServices() {
  static QeDbCoreServices services;
  return services;
}
