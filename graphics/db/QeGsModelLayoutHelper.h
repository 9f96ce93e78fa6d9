#pragma once
// Model space on a graphics device: a view for each tiled viewport of the
// drawing's current configuration (its "*Active" viewport records), each
// drawing model space through the model and linked to its record, so that
// a change of the record reaches its view. The view of the current record
// is active until another one is made so; a change of the viewport table
// that makes another record current makes its view active.

#include <memory>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/gs/QeGsView.h"
#include "kernel/QeRxObject.h"

class QeDbGsLinkReactorMS;
class QeGiContextForDbDatabase;
class QeGsBaseVectorizeDevice;

class QeGsModelLayoutHelper : public QeGsLayoutHelper, private QeGsLayoutHelperLink::Callback {
public:
  // No model: the drawing's shared model.
  QeGsModelLayoutHelper(QeGsBaseVectorizeDevice* device, const QeDbObjectId& layoutId, QeGsModel* model);
  // Unlinks every view and the table; records that no longer open are
  // passed over.
  ~QeGsModelLayoutHelper() override;
  QeGsModelLayoutHelper(const QeGsModelLayoutHelper&) = delete;
  QeGsModelLayoutHelper& operator=(const QeGsModelLayoutHelper&) = delete;

  // The views of the current configuration, in the table's order:
  // initialise, a view per record, finishSetup. 5 "Invalid input" without a
  // device or a layout in a drawing; QeError_NotThatKindOfClass for an id
  // that names no layout.
  void setup();
  // The drawing and its model bound, the drawing heard; no view made.
  void initialise();
  // The set-up is complete: a view without a link to its record gets one
  // (unless the context keeps views unlinked), the viewport table is the
  // one the helper follows, and the drawing's lineweights are applied.
  void finishSetup();

  QeGsView* createView() override;
  // Views added from outside are neither linked nor told their record.
  void add(QeGsView* view) override;
  bool erase(QeGsView* view) override;
  int numViews() const override { return static_cast<int>(m_views.size()); }
  QeGsView* viewAt(int index) const override;
  // Every view off the device; the first becomes the active one.
  void eraseAllViews() override;
  using QeGsDevice::onSize;
  void onSize(const std::int32_t rect[4]) override;
  void update() override;

  QeDbObjectId layoutId() const override { return m_layoutId; }
  QeGsModel* model() const { return m_model; }
  QeGsModel* gsModel() const override { return m_model; }
  QeGsDevice* underlyingDevice() const override;
  // The drawing context the helper's views are made with (not owned); with
  // contextual colours on, each update brings every view's colours to its
  // kind of view.
  void setUserContext(QeGiContextForDbDatabase* context) { m_context = context; }
  void setDeviceAxes(bool xReversed, bool yReversed);

  // The view at the active index, null when there is none.
  QeGsView* activeView() const override;
  void makeViewActive(QeGsView* view) override;
  // The view of the record becomes active; false when no view shows it.
  bool makeViewActiveByViewportId(const QeDbObjectId& recordId) override;
  // The last visible view holding the device point becomes active; false
  // when none does.
  bool activateViewAtPoint(const QeGePoint2d& point) override;
  // Each record learns again which view shows it.
  void restoreViewLinks() override;
  // The viewport table changed: the view of its current record becomes
  // active (the table read from the notifying object when given).
  void viewportTableModified(const QeDbObject* notifying = nullptr);
  // A drawing's change heard by the helper.
  QeGsLayoutHelperLink& link() { return m_link; }

private:
  // A view per "*Active" record of the table, linked to it.
  void makeRecordViews();
  void linkToRecord(QeGsView* view, const QeDbObjectId& recordId);
  void unlinkAll();
  // QeGsLayoutHelperLink::Callback
  void objectModified(const QeDbObject* object) override;
  void databaseGoing() override;
  void dropSharedModel(bool databaseGoing);
  // The views get the pixel table of the lineweight display scale while
  // LWDISPLAY is on, a scale of 0 once it goes off; only on a change, or
  // always when forced.
  void applyLineweights(bool forced);

  QeGsBaseVectorizeDevice* m_device;
  QeDbObjectId m_layoutId;
  QeGsModel* m_model;
  QeDbObjectId m_tableId;
  std::vector<QeGsView*> m_views;
  std::vector<QeSmartPtr<QeDbGsLinkReactorMS>> m_reactors;
  int m_active = 0;
  QeGsLineweightDisplay m_lineweights;
  bool m_sharedModel = false;
  QeGsLayoutHelperLink m_link;
  QeGiContextForDbDatabase* m_context = nullptr;
  bool m_xReversed = false;
  bool m_yReversed = true;
};

// A model helper for the layout on the device, its drawing bound and heard,
// with no view yet: the caller's set-up makes them, then
// finishModelLayoutSetup. eQeInvalidInput for a device that does not
// vectorize; QeError_NotThatKindOfClass for an id that names no layout.
std::unique_ptr<QeGsModelLayoutHelper> createModelLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId);
void finishModelLayoutSetup(QeGsModelLayoutHelper& helper);
