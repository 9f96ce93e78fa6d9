#pragma once
// Raster pictures in a drawing: the definition ("IMAGEDEF") names the
// picture file and keeps its pixel size and resolution; images ("IMAGE")
// place it, clip it and set brightness, contrast and fade; each image owns
// a reactor ("IMAGEDEF_REACTOR") registered on its definition; the
// drawing-wide "RASTERVARIABLES" keep the frame setting, quality and units.
// Wipeouts ("WIPEOUT") are images without a picture, filled with the
// background; "WIPEOUTVARIABLES" keep their frame setting.
//
// Pixels are read only on demand, through the "RxRasterServices" module;
// without it an image draws as its frame and file name.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeFileDependency.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeVector2d.h"
#include "graphics/gi/QeGiRasterImage.h"

class QeDbRasterImage;
class QeGiContext;
class QeDbDescribedFields;
struct QeDbFieldStepList;

// Millimetres per unit of a resolution or insertion unit code (0 raises
// eQeInvalidInput, unknown codes answer 1). Its own constants: they differ
// from the metres table of the drawing units in the astronomical ones.
double qedbRasterUnitFactor(int units);

class QeDbRasterImageDefImpl : public QeDbObjectImpl {
public:
  QeGeVector2d m_size{1.0, 1.0};
  QeGeVector2d m_pixelSize{1.0, 1.0};
  std::uint8_t m_resolutionUnits = 0;
  bool m_loaded = true;
  QeGiRasterImagePtr m_image;
  bool m_loadFailed = false;
  std::int32_t m_classVersion = 0;
  QeString m_sourceFileName;
  QeString m_activeFileName;
  // The picture file as the database's file dependencies know it.
  QeFileDependencyRef m_dependency{QeFileDependencyFeature::kImage};
};

class QeDbRasterImageDef : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbRasterImageDef)
public:
  ~QeDbRasterImageDef() override;
  static QeSmartPtr<QeDbRasterImageDef> createObject();
  QeDbRasterImageDefImpl* defImpl() const { return static_cast<QeDbRasterImageDefImpl*>(impl()); }

  // 0 when a picture is held afterwards; eQeInvalidInput when none was obtained
  // (no module, no file); the code of an error raised by the module.
  virtual int load(bool modify = true);
  virtual void unload(bool modify = true);
  virtual bool isLoaded() const;
  virtual QeGeVector2d size() const;
  virtual QeGeVector2d pixelSize() const;
  virtual void setPixelSize(const QeGeVector2d& size);
  virtual std::uint8_t resolutionUnits() const;
  virtual void setResolutionUnits(std::uint8_t units);
  // With `load`, a definition that is loaded, has not failed and holds no
  // picture tries once.
  virtual QeGiRasterImagePtr image(bool load = true) const;
  virtual void setImage(QeGiRasterImage* picture, bool modify = true);
  QeString sourceFileName() const;
  void setSourceFileName(const QeString& name);
  QeString activeFileName() const;
  bool loadFailed() const;
  std::int32_t classVersion() const;
  // A class version above 127 is set back to 0.
  void audit(QeAuditInfo* auditInfo) override;

  // The definitions' dictionary "ACAD_IMAGE_DICT" (null when absent).
  static QeDbObjectId imageDictionary(QeDbDatabase* db);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

  // Pictures asked of the raster services by any definition, for the
  // batch run's check that no picture is read.
  static std::uint64_t loadAttempts();

protected:
  explicit QeDbRasterImageDef(QeDbObjectImpl* impl);

private:
  void onClose() override;
  int onErase(bool erasing) override;
  void onHandOver(QeDbObject* replacement) override;
};

class QeDbRasterImageDefReactorImpl : public QeDbObjectImpl {
public:
  std::int32_t m_classVersion = 2;
};

class QeDbRasterImageDefReactor : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbRasterImageDefReactor)
public:
  ~QeDbRasterImageDefReactor() override;
  static QeSmartPtr<QeDbRasterImageDefReactor> createObject();
  QeDbRasterImageDefReactorImpl* reactorImpl() const { return static_cast<QeDbRasterImageDefReactorImpl*>(impl()); }
  std::int32_t classVersion() const;

  static const QeDbDescribedFields& fields();

protected:
  explicit QeDbRasterImageDefReactor(QeDbObjectImpl* impl);
};

class QeDbRasterVariablesImpl : public QeDbObjectImpl {
public:
  std::int32_t m_classVersion = 0;
  std::int16_t m_imageFrame = 1;
  std::int16_t m_imageQuality = 1;
  std::int16_t m_units = 0;
};

class QeDbRasterVariables : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbRasterVariables)
public:
  ~QeDbRasterVariables() override;
  static QeSmartPtr<QeDbRasterVariables> createObject();
  QeDbRasterVariablesImpl* varsImpl() const { return static_cast<QeDbRasterVariablesImpl*>(impl()); }

  // 0 no frame, 1 and 2 shown, 3 shown but not plotted.
  virtual int imageFrame() const;
  // -1 raises eQeInvalidInput.
  virtual void setImageFrame(int frame);
  virtual int imageQuality() const;
  virtual void setImageQuality(int quality);
  virtual int units() const;
  virtual void setUnits(int units);

  // The drawing's raster variables under "ACAD_IMAGE_VARS", created (units
  // from INSUNITS) when missing; null without a database.
  static QeSmartPtr<QeDbRasterVariables> openRasterVariables(QeDbDatabase* db, int mode = QeDb::kForRead);

  static const QeDbDescribedFields& fields();

protected:
  explicit QeDbRasterVariables(QeDbObjectImpl* impl);
};

// The abstract base of pictures in space.
class QeDbImage : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbImage)
public:
  ~QeDbImage() override;

protected:
  explicit QeDbImage(QeDbObjectImpl* impl);
};

class QeDbRasterImageImpl : public QeDbEntityImpl {
public:
  // Display bits.
  static constexpr std::uint8_t kShow = 1;
  static constexpr std::uint8_t kShowUnaligned = 2;
  static constexpr std::uint8_t kUseClip = 4;
  static constexpr std::uint8_t kTransparent = 8;

  std::int32_t m_classVersion = 0;
  QeGeVector2d m_size{1.0, 1.0};
  QeGePoint3d m_origin;
  QeGeVector3d m_u{0.0, 0.0, 0.0};
  QeGeVector3d m_v{0.0, 0.0, 0.0};
  QeDbObjectId m_definition;
  QeDbObjectId m_reactor;
  // Pixel coordinates: 2 points a rectangle, more a polygon that carries
  // its closing point.
  std::vector<QeGePoint2d> m_clip;
  std::vector<QeGePoint2d> m_invertedOutline;
  std::uint8_t m_brightness = 50;
  std::uint8_t m_contrast = 50;
  std::uint8_t m_fade = 0;
  bool m_clipInverted = false;
  std::uint8_t m_display = 0;
  bool m_clipping = false;

  // Before an older file: erased for release 12; for 2007 and older an
  // inverted clip goes as its keyhole, the true boundary in a round-trip
  // record. After the load the record gives the boundary back when the
  // keyhole is still the image's boundary.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // 0 none, 1 rectangle, 2 polygon.
  int clipType() const { return m_clip.size() < 2 ? 0 : m_clip.size() == 2 ? 1 : 2; }
  QeGeMatrix3d pixelToModel(const QeGeVector2d& size) const;
  // The clip as a closed polygon (a rectangle's five corners).
  std::vector<QeGePoint2d> closedClip() const;
  // The outline in model space: the clip when it is used, else the frame
  // of a picture of `size`.
  void outline(const QeGeVector2d& size, std::vector<QeGePoint3d>& points) const;
};

class QeDbRasterImage : public QeDbImage {
  QE_RX_DECLARE_MEMBERS(QeDbRasterImage)
public:
  ~QeDbRasterImage() override;
  static QeSmartPtr<QeDbRasterImage> createObject();
  QeDbRasterImageImpl* imageImpl() const { return static_cast<QeDbRasterImageImpl*>(impl()); }

  QeDbObjectId imageDefId() const;
  void setImageDefId(const QeDbObjectId& id);
  QeDbObjectId reactorId() const;
  void setReactorId(const QeDbObjectId& id);
  // Unless `cached`, the definition's size is copied in first.
  QeGeVector2d imageSize(bool cached = false);
  QeGeVector2d imageSize() const;
  QeGePoint3d origin() const;
  QeGeVector3d uVector() const;
  QeGeVector3d vVector() const;
  void setOrientation(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v);
  // Fewer than 2 points raise eQeInvalidInput; sets clipping on.
  void setClipBoundaryPoints(const std::vector<QeGePoint2d>& points);
  const std::vector<QeGePoint2d>& clipBoundary() const;
  int clipBoundaryType() const;
  bool isClipped() const;
  bool isClipInverted() const;
  void setClipInverted(bool inverted);
  std::uint8_t displayProperties() const;
  void setDisplayProperties(std::uint8_t bits);
  std::uint8_t brightness() const;
  std::uint8_t contrast() const;
  std::uint8_t fade() const;

  virtual void resetClipBoundary();
  virtual QeGeMatrix3d pixelToModelTransform() const;

  // The outline in model space, appended. A picture that loaded with
  // another size than the image's gives the image its size and the whole
  // picture as clip first.
  void getVertices(std::vector<QeGePoint3d>& vertices) const;
  // The keyhole that stands for an inverted clip: around the frame and
  // into the boundary through a slit at the nearest side.
  void computeInvertedClipOutline(std::vector<QeGePoint2d>& outline) const;

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  // The frame alone (extents, proxy graphics, a hidden picture); a shown
  // picture is left to the viewport drawing.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // The picture through the device's raster primitive, clipped and toned
  // as the image says, when the view looks straight at it; the frame under
  // or over it.
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // The copy's reactor (cloned with it) joins the definition's reactors.
  QeDbObjectPtr deepCloneImpl(QeDbIdMapping& idMap, bool flag) const override;
  // Just added (outside a load): the image gets its reactor, registered
  // with the definition, and a clip of the whole picture when it has none.
  // A changed inverted clip drops its cached outline.
  void onClose() override;
  // A clip of fewer than 2 points is reset; a reactor of another class is
  // dropped.
  void audit(QeAuditInfo* auditInfo) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

  // Whether images of the drawing draw their frame ("ACAD_IMAGE_VARS");
  // `frame` receives the setting (1 without raster variables).
  static bool shouldDrawFrame(QeDbDatabase* db, const QeGiContext* context, int* frame = nullptr);

protected:
  explicit QeDbRasterImage(QeDbObjectImpl* impl);
  void drawFileName(QeGiViewportDraw* viewportDraw, const QeDbRasterImageDef& def) const;
};

class QeDbWipeoutImpl : public QeDbRasterImageImpl {
public:
  // Erased for release 12; no inverted-clip conversion.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbWipeout : public QeDbRasterImage {
  QE_RX_DECLARE_MEMBERS(QeDbWipeout)
public:
  ~QeDbWipeout() override;
  static QeSmartPtr<QeDbWipeout> createObject();

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // eQeCannotScaleNonUniformly for a matrix that does not scale uniformly.
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& wipeoutDxfFieldList();

protected:
  explicit QeDbWipeout(QeDbObjectImpl* impl);
};

class QeDbWipeoutVariablesImpl : public QeDbObjectImpl {
public:
  std::int16_t m_displayFrame = 1;
};

class QeDbWipeoutVariables : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbWipeoutVariables)
public:
  ~QeDbWipeoutVariables() override;
  static QeSmartPtr<QeDbWipeoutVariables> createObject();
  QeDbWipeoutVariablesImpl* varsImpl() const { return static_cast<QeDbWipeoutVariablesImpl*>(impl()); }

  bool displayFrame() const;
  void setDisplayFrame(bool show);

  // "ACAD_WIPEOUT_VARS": created only when asked for write; null when
  // missing and asked for read.
  static QeSmartPtr<QeDbWipeoutVariables> openWipeoutVariables(QeDbDatabase* db, int mode = QeDb::kForRead);

  static const QeDbDescribedFields& fields();

protected:
  explicit QeDbWipeoutVariables(QeDbObjectImpl* impl);
};

// Images, wipeouts and underlays.
void qedbImagesInitClasses();
void qedbImagesUninitClasses();
