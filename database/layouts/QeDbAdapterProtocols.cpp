/*
 * Registers a fixed table of protocol classes and hooks static objects onto the view, viewport and
 * page-setup classes they serve. The start walks the class table forwards and then attaches; the
 * stop detaches first and walks the table backwards. Attaching can be repeated later, because one
 * flag per attachment row remembers what is in place and only the open rows are tried.
 */
#include "database/layouts/QeDbAdapterProtocols.h"

#include "database/core/QeDbClassRegistry.h"
#include "database/layouts/QeDbAbstractPlotData.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "database/tables/QeDbRecordViewportData.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbClassOrder.h"

namespace {

struct Registration {
  const char16_t* name;
  QeRxClass* (*desc)();
  void (*init)();
  void (*uninit)();
};

#define QEAP_CLASS(Name, Class) {Name, &Class::desc, &Class::rxInit, &Class::rxUninit}
// The order matters: init runs from the first row down and uninit from the last row up, so a class
// that needs another one registered must stand below it.
const Registration kClasses[] = {
    QEAP_CLASS(u"QeAbstractViewPE", QeAbstractViewPE),
    QEAP_CLASS(u"QeAbstractViewPeForGsView", QeAbstractViewPeForGsView),
    QEAP_CLASS(u"QeDbAbstractViewportData", QeDbAbstractViewportData),
    QEAP_CLASS(u"QeDbAbstractViewportDataForAbstractViewTabRec", QeDbAbstractViewportDataForAbstractViewTabRec),
    QEAP_CLASS(u"QeDbAbstractViewportDataForDbViewTabRec", QeDbAbstractViewportDataForDbViewTabRec),
    QEAP_CLASS(u"QeDbAbstractViewportDataForDbViewport", QeDbAbstractViewportDataForDbViewport),
    QEAP_CLASS(u"QeDbAbstractViewportDataForDbVpTabRec", QeDbAbstractViewportDataForDbVpTabRec),
    QEAP_CLASS(u"QeDbAbstractPlotData", QeDbAbstractPlotData),
    QEAP_CLASS(u"QeDbAbstractPlotDataForDbPlotSettings", QeDbAbstractPlotDataForDbPlotSettings),
    QEAP_CLASS(u"QeDbAbstractPlotDataForDbViewport", QeDbAbstractPlotDataForDbViewport),
};
#undef QEAP_CLASS
constexpr int kClassCount = static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0]));

// The protocol objects: stateless, never freed.
QeStaticRxObject<QeAbstractViewPeForGsView> g_gsView;
QeStaticRxObject<QeDbAbstractViewportDataForDbViewport> g_viewport;
QeStaticRxObject<QeDbAbstractViewportDataForDbVpTabRec> g_vportRecord;
QeStaticRxObject<QeDbAbstractViewportDataForDbViewTabRec> g_viewRecord;
QeStaticRxObject<QeDbAbstractPlotDataForDbViewport> g_viewportPlot;
QeStaticRxObject<QeDbAbstractPlotDataForDbPlotSettings> g_settingsPlot;

// Host and protocol are kept as functions, not as descriptors, because the table exists before the
// classes are registered; each use asks again and may get null.
struct Attachment {
  QeRxClass* (*host)();
  QeRxClass* (*protocol)();
  QeRxObject* object;
};

QeRxClass* gsViewClass() { return qedbClassByName(QeString(u"QeGsView")); }

// One object can serve two rows: g_viewport answers both the view and the viewport-data protocol.
// A row's position is also its index in g_attached.
const Attachment kAttachments[] = {
    {&gsViewClass, &QeAbstractViewPE::desc, &g_gsView},
    {&QeDbViewport::desc, &QeAbstractViewPE::desc, &g_viewport},
    {&QeDbViewport::desc, &QeDbAbstractViewportData::desc, &g_viewport},
    {&QeDbViewport::desc, &QeDbAbstractPlotData::desc, &g_viewportPlot},
    {&QeDbViewportTableRecord::desc, &QeAbstractViewPE::desc, &g_vportRecord},
    {&QeDbViewportTableRecord::desc, &QeDbAbstractViewportData::desc, &g_vportRecord},
    {&QeDbViewTableRecord::desc, &QeAbstractViewPE::desc, &g_viewRecord},
    {&QeDbViewTableRecord::desc, &QeDbAbstractViewportData::desc, &g_viewRecord},
    {&QeDbPlotSettings::desc, &QeDbAbstractPlotData::desc, &g_settingsPlot},
};

// Which attachments this start made (a class absent in a partial start
// gets none).
bool g_attached[sizeof(kAttachments) / sizeof(kAttachments[0])] = {};

void detachAll() {
  int i = 0;
  for (const Attachment& a : kAttachments) {
    if (g_attached[i]) {
      QeRxClass* host = a.host();
      QeRxClass* protocol = a.protocol();
      if (host && protocol) host->removeProtocol(protocol);
      // Cleared even when a descriptor is already gone, so that a later attach tries this row
      // afresh.
      g_attached[i] = false;
    }
    ++i;
  }
}

}  // namespace

void qedbAdapterProtocolsInitClasses() {
  int done = 0;
  try {
    // done counts the classes whose init returned: if the fourth one throws, done is 3 and rows 2,
    // 1 and 0 are undone, but not the failing row.
    for (; done < kClassCount; ++done) kClasses[done].init();
  } catch (...) {
    while (done > 0) kClasses[--done].uninit();
    throw;
  }
  qedbAdapterProtocolsAttach();
}

void qedbAdapterProtocolsAttach() {
  int i = 0;
  for (const Attachment& a : kAttachments) {
    QeRxClass* host = a.host();
    QeRxClass* protocol = a.protocol();
    // A host that does not exist yet leaves its flag false, so a later call can still attach it; a
    // row already attached is not added twice.
    if (host && protocol && !g_attached[i]) {
      host->addProtocol(protocol, a.object);
      g_attached[i] = true;
    }
    ++i;
  }
}

void qedbAdapterProtocolsUninitClasses() {
  if (!QeAbstractViewPE::desc() && !qedbRowClassNoted(qedbClassRow(u"QeAbstractViewPE")))
    throw QeError(eQeNotInitializedYet);
  // Detaching asks the host and protocol descriptors, so it has to come before the classes are
  // removed.
  detachAll();
  for (int i = kClassCount - 1; i >= 0; --i)
    if (kClasses[i].desc()) kClasses[i].uninit();
}

int qedbAdapterProtocolClassCount() { return kClassCount; }
const char16_t* qedbAdapterProtocolClassName(int index) {
  return index >= 0 && index < kClassCount ? kClasses[index].name : nullptr;
}
