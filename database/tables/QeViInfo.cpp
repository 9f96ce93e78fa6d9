/*
 * Checks the view settings of a drawing object and supplies a missing visual style. The audit
 * tests the settings one by one, reports those out of range, writes a valid value back only when
 * it is fixing, and ends by adding its tally to the audit. The style function picks a name by file
 * version and render mode and looks it up in the drawing's dictionary. Both change the caller's
 * view in place.
 */
#include "database/tables/QeViInfo.h"
#include "database/core/QeDbVersion.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbTablesCommon.h"

void qedbAuditViewParameters(QeAuditInfo* auditInfo, const QeDbObject* owner, QeViInfo& view, bool viewModeHere) {
  if (!auditInfo) return;
  const QeDbDatabase* db = owner ? owner->database() : nullptr;
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  // Answers whether to repair, so that a check can chain test, report and repair with &&: a good
  // value is not reported, and a bad one is changed only when fixing.
  auto report = [&](const QeString& value, const QeString& validation, const QeString& fixText) {
    ++count;
    auditInfo->printErrorForObject(owner, value, validation, fixText);
    return fixing;
  };
  // The comparison is negated so that NaN, which is not greater than anything, counts as bad too.
  if (!(view.viewHeight > 1e-10) &&
      report(qedbFormatMessage(db, 592, view.viewHeight), qedbFormatMessage(db, 488), qedbFormatMessage(db, 502, 1.0)))
    view.viewHeight = 1.0;
  if (!(view.lensLength > 1e-10) &&
      report(qedbFormatMessage(db, 593, view.lensLength), qedbFormatMessage(db, 488), qedbFormatMessage(db, 502, 50.0)))
    view.lensLength = 50.0;
  const QeGeVector3d& d = view.viewDirection;
  const bool huge = !(std::fabs(d.x) <= 1e100 && std::fabs(d.y) <= 1e100 && std::fabs(d.z) <= 1e100);
  if ((huge || d.length() <= 0.001) &&
      report(qedbFormatMessage(db, 594), qedbFormatMessage(db, 497), qedbFormatMessage(db, 509)))
    view.viewDirection = QeGeVector3d(0.0, 0.0, 1.0);
  if (viewModeHere && view.viewMode > 31) {
    // Only the five low bits are kept: 40 (0x28) becomes 8.
    const int kept = view.viewMode & 0x1F;
    if (report(qedbFormatMessage(db, 595, static_cast<int>(view.viewMode)), qedbFormatMessage(db, 497),
               qedbFormatMessage(db, 510, kept)))
      view.viewMode = static_cast<std::uint8_t>(kept);
  }
  if (view.renderMode > 6 && report(qedbFormatMessage(db, 596, static_cast<int>(view.renderMode)),
                                    qedbFormatMessage(db, 492, 0, 6), qedbFormatMessage(db, 503, 0)))
    view.renderMode = 0;
  if (!(std::fabs(view.twistAngle) <= 1e100) &&
      report(qedbFormatMessage(db, 597, view.twistAngle), qedbFormatMessage(db, 497), qedbFormatMessage(db, 502, 0.0)))
    view.twistAngle = 0.0;
  if (!count) return;
  auditInfo->addErrorsFound(count);
  // When fixing, each reported value has also been repaired, so both counts are the same.
  if (fixing) auditInfo->addErrorsFixed(count);
}

void qedbSetDefaultVisualStyle(QeViInfo& view, QeDbObject* object, int version) {
  QeDbDatabase* db = object->database();
  if (!view.visualStyle.isNull() || !db) return;
  static const char16_t* const kByRenderMode[] = {u"2dWireframe", u"Wireframe",     u"Hidden",          u"Flat",
                                                  u"Gouraud",     u"FlatWithEdges", u"GouraudWithEdges"};
  // The checked mode lies within 0 to 6 and so within the seven names: an older file with mode 3
  // asks for Flat, one with mode 9 for 2dWireframe.
  const char16_t* name = version > QeDbVersion::kAC1018 ? kByRenderMode[0] : kByRenderMode[QeViInfo::checkedRenderMode(view.renderMode)];
  // A drawing without the dictionary gets it here, with the standard styles
  // the rest of the load would add only after this view had missed them.
  QeDbObjectId styles;
  try {
    styles = db->visualStyleDictionaryId(true);
  } catch (const QeError&) {
    return;
  }
  QeDbObjectPtr opened = qedbTablesOpen(styles, QeDb::kForRead, false);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  const QeDbObjectId style = dictionary ? dictionary->getIdAt(QeString(name)) : QeDbObjectId();
  // Files from 2007 on keep no render mode beside a visual style.
  const bool resetRenderMode = version > QeDbVersion::kAC1018 && view.renderMode != 0;
  // With nothing to change, leave before the object has to be open for writing.
  if (style.isNull() && !resetRenderMode) return;
  object->checkOpenForWrite();
  if (!style.isNull()) view.visualStyle = style;
  if (resetRenderMode) view.renderMode = 0;
}
