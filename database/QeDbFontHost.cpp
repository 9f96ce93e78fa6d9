/*
 * Adapts a database's host services to the interface the font code asks. The provider installed at
 * the end calls hostOf for a database and gets an adapter bound to its services, or null without
 * them. An adapter without services answers with empty strings or false.
 */
#include "database/QeDbFontHost.h"

#include <memory>

#include "database/core/QeDbDatabase.h"
#include "fonts/QeFontMapper.h"

QeString QeDbFontHost::locateFile(const QeString& name, int searchKind) {
  return m_services ? m_services->locateFile(name, m_database, static_cast<QeFindFileHint>(searchKind)) : QeString();
}

// The services' answer wins; the font map is consulted only when they give none.
QeString QeDbFontHost::fontMappingFile(const QeString& name, int type) {
  QeString mapped = m_services ? m_services->fontMappingFile(name, type) : QeString();
  // Shape files are never mapped.
  if (mapped.isEmpty() && type != 3) mapped = substituteFontByMap(name, *this, true);
  return mapped;
}

QeString QeDbFontHost::replacementFontName(const QeString& name, int type) {
  return m_services ? m_services->replacementFontName(name, type) : QeString();
}

bool QeDbFontHost::trueTypePathForFace(const QeFontDescriptor& descriptor, QeString& path) {
  return m_services && m_services->trueTypePathForFace(descriptor.typeFace, path);
}

QeString QeDbFontHost::fontMapFileName() { return m_services ? m_services->fontMapFileName() : QeString(); }

QeString QeDbFontHost::formatMessage(int code, const QeString& first, const QeString& second) {
  if (!m_services) return QeString();
  return m_services->formatMessageArgs(code, first.c_str(), second.c_str());
}

// The first string is not passed on.
void QeDbFontHost::warning(const QeString&, const QeString& text) {
  if (m_services) m_services->warningMessage(0, text);
}

namespace {
QeFontHost* hostOf(QeDbDatabase* database) {
  // One adapter per thread, rebound on each request.
  thread_local std::unique_ptr<QeDbFontHost> host;
  QeDbHostAppServices* services = database ? database->appServices() : nullptr;
  if (!services) return nullptr;
  // This destroys the thread's previous adapter, so a pointer from an earlier request must not be
  // kept across the next one.
  host = std::make_unique<QeDbFontHost>(services, database);
  return host.get();
}
}  // namespace

void qedbInstallFontHostProvider(bool install) { qefontSetHostProvider(install ? &hostOf : nullptr); }
