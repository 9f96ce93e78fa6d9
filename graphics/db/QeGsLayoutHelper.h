#pragma once
// A paper layout shown on a graphics device: one view for the sheet (the
// layout's overall viewport) and one per further viewport, each placed
// inside the sheet's view at its frame and cut at its clip boundary, shown
// or hidden as its viewport is on or off and as MAXACTVP allows. The helper
// is itself a device that forwards to the device it wraps (which keeps
// owning the views), and it keeps every view linked to its viewport so that
// changes, erasing and unerasing reach the views.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "database/core/QeDbDatabaseReactor.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "graphics/gs/QeGsView.h"
#include "kernel/QeRxObject.h"

class QeDbDatabase;
class QeDbGsLinkReactor;
class QeDbPlotSettings;
class QeDbViewport;
class QeGiContextForDbDatabase;
class QeGsBaseModel;
class QeGsBaseVectorizeDevice;
class QeGiDrawable;
class QeGsViewImpl;
struct QeGsViewInfo;

// A drawing context's flag for the layout helpers made with it: the host
// keeps its views and viewports in step itself, so the helpers link no view
// to its viewport and make no view for a new viewport.
inline constexpr std::uint32_t kQeGsContextViewsUnlinked = 0x8;
// A drawing context's flag for a host that draws the sheet's paper-space
// block itself: a paper helper keeps a second view of the sheet that
// follows the sheet's view and holds the block after every update.
inline constexpr std::uint32_t kQeGsContextHostDrawsSheet = 0x80;
// Whether helpers made with the context (or with none) link their views.
bool qegsLinksViews(const QeGiContextForDbDatabase* context);

// What a layout helper hears of its drawing. A change of an object reaches
// the graphics model the views draw from (an appended or unerased entity
// through its owner, whose list is read again), or, without a model that
// can hear it, invalidates every view of the device; changes of objects and
// of MAXACTVP reach the helper too. The drawing's goodbye leaves the helper
// without a drawing, its views without the model.
class QeGsLayoutHelperLink : public QeDbDatabaseReactor {
public:
  class Callback {
  public:
    virtual ~Callback() = default;
    virtual void objectModified(const QeDbObject* object) { (void)object; }
    virtual void maxActiveViewportsChanged() {}
    // The drawing goes: nothing may draw its model any more.
    virtual void databaseGoing() {}
  };
  QeGsLayoutHelperLink(Callback& callback, QeGsBaseVectorizeDevice* device) : m_callback(callback), m_device(device) {}
  ~QeGsLayoutHelperLink() override { detach(); }
  QeGsLayoutHelperLink(const QeGsLayoutHelperLink&) = delete;
  QeGsLayoutHelperLink& operator=(const QeGsLayoutHelperLink&) = delete;
  // Lives inside its helper, never counted.
  void addRef() override {}
  void release() override {}

  void attach(QeDbDatabase* db, QeGsModel* model);
  void detach();
  QeDbDatabase* database() const { return m_db; }

  void objectAppended(const QeDbDatabase* db, const QeDbObject* object) override;
  void objectModified(const QeDbDatabase* db, const QeDbObject* object) override;
  void objectErased(const QeDbDatabase* db, const QeDbObject* object, bool erased) override;
  void headerSysVarChanged(const QeDbDatabase* db, const QeString& name) override;
  void goodbye(const QeDbDatabase* db) override;

private:
  void invalidateDevice();
  Callback& m_callback;
  QeGsBaseVectorizeDevice* m_device;
  QeDbDatabase* m_db = nullptr;
  QeGsBaseModel* m_model = nullptr;
};

// One graphics model per drawing, shared by the helpers that ask for it
// (through a source that opens the drawing's objects); made by the first,
// gone with the last release or with the drawing.
QeGsBaseModel* qegsAcquireSharedModel(QeDbDatabase* db);
// With `databaseGoing` the model made last forgets the drawing's objects
// without opening them.
void qegsReleaseSharedModel(QeDbDatabase* db, bool databaseGoing = false);
// How many hold the drawing's shared model; 0 when it has none.
int qegsSharedModelUsers(const QeDbDatabase* db);
// A helper lets go of its drawing: the link hears it no more and, when the
// model is the shared one, the views stop drawing it and it is released.
void qegsDropSharedModel(QeGsLayoutHelperLink& link, bool& shared, QeGsModel*& model,
                         const std::vector<QeGsView*>& views, bool databaseGoing);

// The drawing's lineweight display (its LWDISPLAY, the host's LWDISPSCALE)
// as a helper last read it.
struct QeGsLineweightDisplay {
  bool known = false;
  bool on = false;
  double scale = 0.0;
  // Reads both again; true the first time and whenever the switch changed
  // or the scale moved by more than 1e-10.
  bool refresh(QeDbDatabase* db);
};

// Lineweights to device pixels on a sheet shown through `toDevice`: 0
// unless they are shown (LWDISPLAY) or plotted. With a layout, the device
// length of a millimetre of paper at its plot scale over a hundred; a plot
// shows them only when the page setup prints lineweights or plot styles,
// and scales them with the plot when it asks. Without one, the larger
// device length of a sheet unit over a hundred (over 2540 unless metric).
double qegsSheetLineweightScale(const QeGeMatrix3d& toDevice, bool lineweightsShown, bool plotGeneration,
                                bool metric, const QeDbPlotSettings* layout);

// What both layout helpers answer: a device over the device they wrap,
// showing one layout of a drawing from the graphics model they keep.
class QeGsLayoutHelper : public QeGsDevice {
public:
  virtual QeDbObjectId layoutId() const = 0;
  // The view at the active index, null when there is none.
  virtual QeGsView* activeView() const = 0;
  // eQeInvalidInput for a view the helper does not hold.
  virtual void makeViewActive(QeGsView* view) = 0;
  virtual bool makeViewActiveByViewportId(const QeDbObjectId& viewportId) = 0;
  virtual bool activateViewAtPoint(const QeGePoint2d& point) = 0;
  virtual void restoreViewLinks() = 0;
  virtual QeGsModel* gsModel() const = 0;
  virtual QeGsDevice* underlyingDevice() const = 0;
  // The helper's views draw the model it keeps, no other.
  bool isModelCompatible(const QeGsModel* model) const override {
    (void)model;
    return false;
  }
};

class QeGsPaperLayoutHelper : public QeGsLayoutHelper, private QeGsLayoutHelperLink::Callback {
public:
  // Nothing is made until setup(); the model feeds every view (none: the
  // drawing's shared model).
  QeGsPaperLayoutHelper(QeGsBaseVectorizeDevice* device, const QeDbObjectId& layoutId, QeGsModel* model);
  // Unlinks every view; a viewport that no longer opens is passed over.
  ~QeGsPaperLayoutHelper() override;
  QeGsPaperLayoutHelper(const QeGsPaperLayoutHelper&) = delete;
  QeGsPaperLayoutHelper& operator=(const QeGsPaperLayoutHelper&) = delete;

  // The sheet's view, drawing the paper-space block, then a view per
  // usable viewport drawing model space, each linked to its viewport;
  // then MAXACTVP and, when the layout asks, the helper view. eQeInvalidInput without a device or a layout with an
  // overall viewport.
  void setup();
  // The drawing and its model bound, the drawing heard; no view made.
  void initialise();
  // The set-up is complete: a view without a link to its viewport gets one
  // (unless the context keeps views unlinked); the viewports of the views
  // are the known ones; the layout's current viewport and MAXACTVP are
  // taken; then the draw order the layout asks for.
  void finishSetup();
  // The viewport's update for the view at the index, for a view the
  // caller's set-up made itself. eQeInvalidInput for an index with no view.
  void syncViewportRecord(int index, const QeDbViewport* viewport);
  // The layout's current viewport as the set-up found it.
  const QeDbObjectId& currentViewportId() const { return m_currentViewportId; }

  QeGsView* createView() override;
  void add(QeGsView* view) override;
  // Unlinks the view and takes it off the device.
  bool erase(QeGsView* view) override;
  int numViews() const override;
  QeGsView* viewAt(int index) const override;
  // Every view and record; the first view becomes the active one.
  void eraseAllViews() override;
  using QeGsDevice::onSize;
  // Forwarded; then every viewport view is placed on the sheet again.
  void onSize(const std::int32_t rect[4]) override;
  // Reconciles draw-viewports-first and MAXACTVP, places every viewport
  // view on the sheet (clip regions of dirty clips rebuilt), then updates
  // the device.
  void update() override;
  // At the index, or appended for an index outside the views.
  bool insertView(int index, QeGsView* view);
  int indexOf(const QeGsView* view) const;

  // The device's axes for every view, made or to be made (by default y
  // grows downwards).
  void setDeviceAxes(bool xReversed, bool yReversed);

  QeDbObjectId layoutId() const override { return m_layoutId; }
  QeGsModel* model() const { return m_model; }
  QeGsModel* gsModel() const override { return m_model; }
  QeGsDevice* underlyingDevice() const override;
  QeGsViewImpl* overallView() const { return m_overall; }
  // The sheet's view from now on: the one the others are placed in.
  // eQeInvalidInput for a view the device does not hold.
  void setOverallView(QeGsView* view);
  // The drawing context the helper's views are made with (not owned); with
  // contextual colours on, each update brings every view's colours to its
  // kind of view.
  void setUserContext(QeGiContextForDbDatabase* context) { m_context = context; }
  // The second view of the sheet that draws the paper-space block after
  // the viewports; null unless the layout draws its viewports first.
  QeGsViewImpl* helperView() const { return m_helper; }

  // A view made for the viewport and synchronised with it, and made the
  // active one; appended for an index below 0.
  QeGsViewImpl* insertViewportView(int index, const QeDbViewport* viewport);
  QeGsViewImpl* addViewportView(const QeDbViewport* viewport) { return insertViewportView(-1, viewport); }
  // The viewport's camera, render settings and frozen layers into the
  // view; its frame and clip kept for the next update. eQeInvalidInput
  // for a view the device does not hold.
  void syncViewWithViewport(QeGsView* view, const QeDbViewport* viewport);
  // Shows the views of viewports that are on while fewer than MAXACTVP are
  // shown (the sheet's view counts), hides the rest; runs when MAXACTVP
  // changed or when forced.
  void applyMaxActiveViewports(bool forced);
  // Walking the layout's viewports while fewer than MAXACTVP are on: a
  // usable viewport without a view takes the view it names as its own or
  // a new one (the active view stays), hidden while the viewport is off;
  // then MAXACTVP when views were made. When the layout names another
  // current viewport, its view becomes the active one.
  void syncViewports();

  QeGsView* activeView() const override;
  void makeViewActive(QeGsView* view) override;
  // The view made for the viewport becomes active; false when none was.
  bool makeViewActiveByViewportId(const QeDbObjectId& viewportId) override;
  // The last visible viewport view holding the device point becomes
  // active, else the helper view when it is the last view; false when
  // neither (the sheet's view is never chosen).
  bool activateViewAtPoint(const QeGePoint2d& point) override;
  // Each viewport learns again which view shows it.
  // QeError_NotThatKindOfClass for an object without the viewport protocol.
  void restoreViewLinks() override;

  // For the link reactors. The object open for its notification, read in
  // place of opening it again (answers the one before).
  const QeDbObject* setNotifying(const QeDbObject* object);
  // Takes an erased viewport's view off the device, keeping its record;
  // answers its index. unpark puts it back there.
  int park(QeGsView* view);
  void unpark(int index, QeGsView* view);

private:
  struct Record {
    QeDbObjectId viewportId;
    QeGePoint2d lowerLeft, upperRight;
    bool clipDirty = false;
    QeDbObjectId clipId;
    std::vector<std::int32_t> counts;
    std::vector<QeGePoint3d> points;
  };
  Record* recordOf(const QeGsView* view);
  const QeDbViewport* viewportObject(const QeDbObjectId& id, QeDbObjectPtr& hold) const;
  void link(QeGsView* view, const QeDbObjectId& viewportId);
  void unlink(QeGsView* view);
  // Each viewport view where its viewport lies on the sheet, clipped to it;
  // with `scaleLinetypes` its linetypes are scaled to the sheet.
  void placeViews(bool scaleLinetypes);
  // The view's viewport: its record's frame through the sheet's view.
  void placeOnSheet(QeGsViewImpl* view, const Record& record, const QeGeMatrix3d& toDevice);
  // The second view of the sheet, made once.
  void makeHelperView();
  // The viewport's view information, through the user context when there
  // is one.
  void fillViewInfo(const QeDbObjectId& viewportId, QeGsViewInfo& info) const;
  // qegsSheetLineweightScale for the layout, with plot generation from the
  // user context.
  double sheetLineweightScale(const QeGeMatrix3d& toDevice);
  void reconcileDrawOrder(bool viewportsFirst);
  bool drawsViewportsFirst() const;
  // The view the viewport names as its own when it is one of the helper's
  // views and shows no other viewport (brought in step with it); null
  // otherwise.
  QeGsView* attachedViewOf(const QeDbViewport* viewport);
  // finishSetup with the layout's current viewport already read.
  void finishSetup(const QeDbObjectId& currentViewportId);
  // The view's record and place in the device, without touching links.
  bool eraseQuietly(QeGsView* view);
  bool insertQuietly(int index, QeGsView* view, Record record);
  // QeGsLayoutHelperLink::Callback: a change of the layout may bring
  // viewports to show, as may a change of MAXACTVP.
  void objectModified(const QeDbObject* object) override;
  void maxActiveViewportsChanged() override;
  void databaseGoing() override;
  // The views stop drawing the shared model, which is let go.
  void dropSharedModel(bool databaseGoing);

  QeGsBaseVectorizeDevice* m_device;
  QeDbObjectId m_layoutId;
  QeGsModel* m_model;
  QeGsViewImpl* m_overall = nullptr;
  QeGsViewImpl* m_helper = nullptr;
  QeDbObjectId m_paperBlockId;
  QeDbObjectId m_modelBlockId;
  // One per device view, in the device's order.
  std::vector<QeGsView*> m_views;
  std::vector<Record> m_records;
  std::vector<QeDbObjectId> m_knownViewports;
  QeDbObjectId m_currentViewportId;
  std::vector<std::pair<QeGsView*, Record>> m_parked;
  std::vector<QeSmartPtr<QeDbGsLinkReactor>> m_reactors;
  // The object whose reactor is calling, open for its notification.
  const QeDbObject* m_notifying = nullptr;
  int m_maxActive = -1;
  int m_active = 0;
  bool m_xReversed = false;
  bool m_yReversed = true;
  bool m_axesSet = false;
  bool m_viewportsFirst = false;
  QeGsLineweightDisplay m_lineweights;
  bool m_sharedModel = false;
  QeGsLayoutHelperLink m_link;
  QeGiContextForDbDatabase* m_context = nullptr;
};

// What both layout helpers do with their views: the index of the view
// made for a viewport (or viewport record), -1 when none is; and telling
// each viewport again which view shows it (QeError_NotThatKindOfClass for
// an object without the viewport protocol).
int qegsViewIndexOfViewport(const std::vector<QeGsView*>& views, const QeDbObjectId& viewportId);
// The view keeps what the viewport entity or record says of its background,
// visual style and render objects (each opened by id from the drawing) and
// draws or applies them when displayed; nothing while the graphics system
// is not running.
void qegsBindViewProperties(QeGsViewImpl* view, const QeGiDrawable* viewport);
void qegsRestoreViewLinks(const std::vector<QeGsView*>& views);

// A paper helper for the layout on the device, its drawing bound and heard,
// with no view yet: the caller's set-up makes them (syncViewportRecord for
// each), then finishPaperLayoutSetup. eQeInvalidInput for a device that
// does not vectorize; QeError_NotThatKindOfClass for an id that names no
// layout.
// The vectorizing device a layout helper draws on; eQeInvalidInput for any other.
QeGsBaseVectorizeDevice* qegsLayoutHelperDevice(QeGsDevice* device);

// A paper or model layout helper for the layout, initialised.
template <class Helper>
std::unique_ptr<Helper> qegsMakeLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId) {
  auto helper = std::make_unique<Helper>(qegsLayoutHelperDevice(device), layoutId, nullptr);
  helper->initialise();
  return helper;
}

std::unique_ptr<QeGsPaperLayoutHelper> createPaperLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId);
void finishPaperLayoutSetup(QeGsPaperLayoutHelper& helper);
