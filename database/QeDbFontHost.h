#pragma once
// The fonts' view of a database's host services: file search, the font map
// (through the host's font-mapping answer, else the map file), replacement
// names, messages and warnings.

#include "database/core/QeDbHostAppServices.h"
#include "fonts/QeFontHost.h"

class QeDbFontHost : public QeFontHost {
public:
  QeDbFontHost(QeDbHostAppServices* services, QeDbDatabase* database) : m_services(services), m_database(database) {}

  QeString locateFile(const QeString& name, int searchKind) override;
  QeString fontMappingFile(const QeString& name, int type) override;
  QeString replacementFontName(const QeString& name, int type) override;
  bool trueTypePathForFace(const QeFontDescriptor& descriptor, QeString& path) override;
  QeString fontMapFileName() override;
  QeString formatMessage(int code, const QeString& first, const QeString& second) override;
  void warning(const QeString& category, const QeString& text) override;

private:
  QeDbHostAppServices* m_services;
  QeDbDatabase* m_database;
};

// Installs (or removes) the provider the font services use.
void qedbInstallFontHostProvider(bool install);
