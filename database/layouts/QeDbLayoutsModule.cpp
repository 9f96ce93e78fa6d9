/*
 * Sets up and takes down the runtime classes of layouts, plot settings, scales and context data,
 * and switches the current layout for TILEMODE. Registration has two halves, first the classes and
 * then their creation functions, because the second half needs the class descriptors made by the
 * first. A single module flag guards set-up and tear-down, and tear-down runs in the opposite
 * order.
 */
#include "database/layouts/QeDbLayoutsModule.h"

#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeError.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/layouts/QeDbFieldLayoutService.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbPlotSettingsValidator.h"
#include "database/layouts/QeDbScale.h"
#include "kernel/QeRxClass.h"

namespace {
// Set once the classes are registered, not when the second half is done. After a separate call of
// the first half, the combined set-up does nothing, and the finishing half must be called by
// itself.
bool g_registered = false;

QeRxObjectPtr makePlotSettings() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbPlotSettings, QeDbPlotSettingsImpl>::createInstance());
}
QeRxObjectPtr makeLayout() { return QeRxObjectPtr(QeObjectWithImpl<QeDbLayout, QeDbLayoutImpl>::createInstance()); }
}  // namespace

// TILEMODE: switching it makes the layout of model space (1) or of paper
// space (0) current; the layout switch sets the variable. A database
// without that layout keeps the value alone.
bool qedbcore::switchTilemode(QeDbDatabase* db, bool on) {
  // Already in the wanted state counts as done, so no layout switch is started.
  if (db->getTILEMODE() == on) return true;
  QeDbObjectId layout;
  try {
    const QeDbObjectId space = on ? db->modelSpaceId() : db->paperSpaceId();
    // False means that no switch took place; it covers a missing space, a block that does not open
    // and a block without a live layout.
    if (space.isNull()) return false;
    QeDbObjectPtr object;
    if (space.openObject(object, QeDb::kForRead) != 0) return false;
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
    if (!block) return false;
    layout = qedbblock::layoutId(block.get());
  } catch (const QeError&) {
    // No block table or space yet.
    return false;
  }
  if (layout.isErasedOrNull()) return false;
  // Kept outside the try block, so an error raised by the switch itself reaches the caller.
  qedblayout::setCurrentLayout(db, layout);
  return true;
}

void qedbcore::setCurrentLayout(QeDbDatabase* db, const QeDbObjectId& layout) {
  qedblayout::setCurrentLayout(db, layout);
}

void qedbLayoutsInitClasses() {
  if (g_registered) return;
  qedbLayoutsRegisterClasses();
  qedbLayoutsFinishClasses();
}

void qedbLayoutsRegisterClasses() {
  if (g_registered) return;
  QeDbPlotSettings::rxInit();
  QeDbLayout::rxInit();
  QeDbLayoutPaperPE::rxInit();
  QeDbLayoutManagerReactor::rxInit();
  QeDbLayoutManager::rxInit();
  QeRxArrayIterator::rxInit();
  QeDbPlotSettingsValidator::rxInit();
  QeDbPlotSettingsValidatorPE::rxInit();
  qedbEvalWatcherInit();
  QeDbScale::rxInit();
  qedbContextDataInitClasses();
  qedbDimensionContextDataInitClasses();
  g_registered = true;
}

void qedbLayoutsFinishClasses() {
  QeRxClass* settings = QeDbPlotSettings::desc();
  QeRxClass* layout = QeDbLayout::desc();
  // Without both descriptors nothing is installed, so this half has no effect before the classes
  // are registered.
  if (!settings || !layout) return;
  settings->setConstructorFunction(&makePlotSettings);
  layout->setConstructorFunction(&makeLayout);
  QeDbDatabase::registerBuiltInClass(settings);
  QeDbDatabase::registerBuiltInClass(layout);
  qedbInstallFieldLayoutAccess();
}

void qedbLayoutsUninitClasses() {
  if (!g_registered) return;
  // The field access goes first and the class descriptors last, as the database entries are
  // removed by descriptor and need them to exist still.
  qedbRemoveFieldLayoutAccess();
  qedbDimensionContextDataUninitClasses();
  qedbContextDataUninitClasses();
  QeDbScale::rxUninit();
  qedbEvalWatcherUninit();
  QeDbDatabase::unregisterBuiltInClass(QeDbLayout::desc());
  QeDbDatabase::unregisterBuiltInClass(QeDbPlotSettings::desc());
  QeDbPlotSettingsValidatorPE::rxUninit();
  QeDbPlotSettingsValidator::rxUninit();
  QeRxArrayIterator::rxUninit();
  QeDbLayoutManager::rxUninit();
  QeDbLayoutManagerReactor::rxUninit();
  QeDbLayoutPaperPE::rxUninit();
  QeDbLayout::rxUninit();
  QeDbPlotSettings::rxUninit();
  g_registered = false;
}
