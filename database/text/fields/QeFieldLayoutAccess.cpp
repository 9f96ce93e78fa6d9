/*
 * Keeps one process-wide access object through which field code reads page setups and hyperlinks,
 * and falls back to a default that answers false to each request while none is installed. The
 * installed object is not owned, so it must outlive its use.
 */
#include "database/text/fields/QeFieldLayoutAccess.h"

#include <atomic>

namespace {
const QeFieldLayoutAccess& defaultAccess() {
  static const QeFieldLayoutAccess access;
  return access;
}
std::atomic<const QeFieldLayoutAccess*> g_access{nullptr};
}  // namespace

bool QeFieldLayoutAccess::currentPageSetup(QeDbDatabase*, QeFieldPageSetup&) const { return false; }

bool QeFieldLayoutAccess::replaceHyperlinks(QeDbObject*, const QeString&, const QeString&, const QeString&,
                                            std::int32_t) const {
  return false;
}

bool QeFieldLayoutAccess::firstHyperlinkText(const QeDbObject*, QeString&) const { return false; }

void qeSetFieldLayoutAccess(const QeFieldLayoutAccess* access) { g_access = access; }

const QeFieldLayoutAccess& qeFieldLayoutAccess() {
  const QeFieldLayoutAccess* access = g_access;
  return access ? *access : defaultAccess();
}
