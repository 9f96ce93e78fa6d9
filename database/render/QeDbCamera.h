#pragma once
// The camera of a perspective view ("CAMERA"): a model-space entity tied to
// one view record, drawn as a small camera of constant screen size where the
// view is looked from. The system makes, updates and erases cameras as
// their views change; they reach saved files only through a wblock clone.

#include <cstdint>

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"

class QeDbViewTableRecord;
class QeDbSymbolTable;
class QeGiViewportDraw;

class QeDbCameraImpl : public QeDbEntityImpl {
public:
  enum Flags : std::uint16_t { kWblockCloned = 0x1, kHighlighted = 0x2 };

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  // The view record: by viewId (null when it does not open; another class
  // raises QeError_NotThatKindOfClass), else for a camera not in a database
  // the private view, made on demand when the camera is given.
  QeSmartPtr<QeDbViewTableRecord> openView(int mode, const QeDbObject* camera);
  // Links the view (which learns the camera's id) and drops the private view.
  void setViewId(const QeDbObjectId& id);
  // Copies the view's eye, target, lens, twist and clipping.
  void updateFromView();
  // Adds the record under its name, else "Copy of <name>", else the next
  // free "Copy (n) of <name>"; answers its id.
  static QeDbObjectId addViewWithUniqueName(QeDbSymbolTable* table, QeDbViewTableRecord* view);
  // The glyph, and while highlighted or outside a database the frustum.
  void drawGlyph(const QeDbObject* camera, QeGiViewportDraw* draw) const;

  QeDbObjectId viewId;
  QeSmartPtr<QeDbViewTableRecord> privateView;
  std::uint16_t flags = 0;
  QeGePoint3d position{0.0, 0.0, 0.0};
  QeGePoint3d target{0.0, 0.0, 0.0};
  double lensLength = 50.0;
  double horizontalFieldOfView = 40.0;
  double verticalFieldOfView = 30.0;
  double twistAngle = 0.0;
  bool isPlottable = true;
  bool isFrontClipOn = false;
  double frontClipDistance = 0.0;
  bool isBackClipOn = false;
  double backClipDistance = 0.0;
};

class QeDbCamera : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbCamera)
public:
  ~QeDbCamera() override;
  // eQeNotInitializedYet when the class is not registered.
  static QeSmartPtr<QeDbCamera> createObject();
  QeDbCameraImpl* cameraImpl() const { return static_cast<QeDbCameraImpl*>(impl()); }

  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  void onClose() override;
  int onErase(bool erasing) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // eQeInvalidView when the camera has a view id that does not open.
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int highlightImpl(bool on, const QeDbFullSubentPath* path = nullptr) const override;

protected:
  explicit QeDbCamera(QeDbObjectImpl* impl);
};

using QeDbCameraPtr = QeSmartPtr<QeDbCamera>;

// The glyph's size in pixels for a glyph-size percentage (50: 10 pixels).
int qedbCameraGlyphPixels(int percent);

// Makes, updates or erases the camera of a view record (model-space views in
// a database only): perspective views get one on the layer
// "*temporary_system_cameras_layer", others lose theirs.
void qedbSyncViewCamera(QeDbViewTableRecord* view);
// The same for every live record of the view table.
void qedbSyncAllViewCameras(QeDbDatabase* db);

// eQeExtendedError when the class is already registered; eQeNotInitializedYet when removed
// unregistered.
void qedbCameraInitClasses();
void qedbCameraUninitClasses();
