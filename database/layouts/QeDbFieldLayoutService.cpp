/*
 * Hands the field code an access object that reads the current layout's page setup and reads or
 * replaces the hyperlinks of a field. The object has no data of its own: each call works on the
 * database or field it is given. Installing passes its address on, and removing passes null.
 */
#include "database/layouts/QeDbFieldLayoutService.h"

#include "database/core/QeDbDatabase.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/text/fields/QeFieldLayoutAccess.h"
#include "kernel/QeError.h"

namespace {

class LayoutAccess : public QeFieldLayoutAccess {
public:
  bool currentPageSetup(QeDbDatabase* db, QeFieldPageSetup& out) const override {
    if (!db) return false;
    const QeDbObjectId id = qedblayout::currentLayoutId(db);
    // Having no current layout is an ordinary false, while a layout that fails to open throws.
    if (id.isErasedOrNull()) return false;
    QeDbObjectPtr object;
    if (const int rc = id.openObject(object, QeDb::kForRead)) throw QeError(static_cast<QeResult>(rc));
    QeDbPlotSettingsPtr layout = QeDbPlotSettingsPtr::cast(object.get());
    // The output is filled only past this check, so a false answer leaves the caller's page setup
    // as it was.
    if (!layout) return false;
    out.deviceName = layout->plotConfigName();
    out.pageSetupName = layout->plotSettingsName();
    out.paperSize = layout->canonicalMediaName();
    out.plotStyleTable = layout->currentStyleSheet();
    out.standardScale = layout->useStandardScale();
    out.standardScaleFactor = layout->standardScaleFactor();
    layout->customPrintScale(out.customNumerator, out.customDenominator);
    out.rotation = layout->plotRotation();
    return true;
  }

  bool replaceHyperlinks(QeDbObject* field, const QeString& name, const QeString& description,
                         const QeString& subLocation, std::int32_t flags) const override {
    QeSmartPtr<QeDbEntityHyperlinkPE> pe = QeSmartPtr<QeDbEntityHyperlinkPE>::cast(field);
    if (!pe) return false;
    QeDbHyperlinkCollectionPtr links = pe->getHyperlinkCollection(field, false, false);
    while (links->count() > 0) links->removeTail();
    // The collection was emptied first, so the new link is item 0, which the next line relies on.
    // The changes are made on the collection and handed back to the field at the end.
    links->addTail(name, description, subLocation);
    links->item(0)->setFlags(flags);
    pe->setHyperlinkCollection(field, links.get());
    return true;
  }

  bool firstHyperlinkText(const QeDbObject* field, QeString& text) const override {
    QeSmartPtr<QeDbEntityHyperlinkPE> pe = QeSmartPtr<QeDbEntityHyperlinkPE>::cast(field);
    if (!pe) return false;
    QeDbHyperlinkCollectionPtr links = pe->getHyperlinkCollection(field, true, false);
    if (links->count() == 0) return false;
    text = links->item(0)->displayString();
    return true;
  }
};

const LayoutAccess& access() {
  // Built on first use and kept until the program ends, so the installed pointer stays valid until
  // it is removed.
  static const LayoutAccess instance;
  return instance;
}

}  // namespace

void qedbInstallFieldLayoutAccess() { qeSetFieldLayoutAccess(&access()); }

void qedbRemoveFieldLayoutAccess() { qeSetFieldLayoutAccess(nullptr); }
