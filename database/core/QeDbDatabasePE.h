#pragma once
// What the graphics layer reads of a database, a layer and a layout, through
// protocol extensions of their classes so that it does not depend on the
// database classes. The layout helpers are made by the graphics library
// above the database, through the service it installs (QeDbLayoutHelperHook).

#include <cstdint>
#include <memory>

#include "database/core/QeDbObjectId.h"
#include "graphics/gi/QeGiLinetype.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeArray.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"
#include "kernel/QeTimeStamp.h"

class QeDbDatabase;
class QeDbHostAppServices;
class QeGiTextStyle;
class QeGiDefaultContext;
class QeGiContextForDbDatabase;
class QeDbUnitsFormatter;
class QeGsDevice;

// A linetype as the graphics layer draws it.
struct QeDbLinetypeDescription {
  enum Flags : std::uint32_t { kByBlock = 0x1, kByLayer = 0x2, kGraphicsOwned = 0x4 };
  std::uint32_t flags = 0;
  double patternLength = 0.0;
  QeArray<QeLinetypeDash> dashes;
};

class QeDbBaseDatabasePE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbBaseDatabasePE)
public:
  // Every db argument must be a QeDbDatabase (QeError_NotThatKindOfClass).
  virtual QeDbHostAppServices* appServices(QeRxObject* db) const = 0;
  virtual QeString fileName(QeRxObject* db) const = 0;
  virtual void startTransaction(QeRxObject* db) const = 0;
  virtual void abortTransaction(QeRxObject* db) const = 0;
  // Appends the names of the views of the layout and two corners each
  // (upper right, then lower left).
  virtual void namedViews(QeRxObject* db, const QeDbObjectId& layoutId, QeArray<QeString>& names,
                          QeArray<QeGePoint3d>& corners) const = 0;
  virtual QeRxIteratorPtr newLayerIterator(QeRxObject* db) const = 0;
  virtual QeRxObjectPtr currentLayout(QeRxObject* db) const = 0;
  virtual void setCurrentLayoutByName(QeRxObject* db, const QeString& name) const = 0;
  virtual QeRxIteratorPtr newLayoutIterator(QeRxObject* db) const = 0;
  virtual QeRxObjectPtr openLayoutNamed(QeRxObject* db, const QeString& name) const = 0;
  virtual QeDbObjectId findLayoutNamed(QeRxObject* db, const QeString& name) const = 0;
  virtual QeRxObjectPtr modelLayout(QeRxObject* db) const = 0;
  virtual QeTimeStamp creationDate(QeRxObject* db) const = 0;
  virtual QeTimeStamp updateDate(QeRxObject* db) const = 0;
  virtual QeString fingerprintGuid(QeRxObject* db) const = 0;
  virtual QeString versionGuid(QeRxObject* db) const = 0;
  virtual int insUnits(QeRxObject* db) const = 0;
  virtual QeDbUnitsFormatter& unitsFormatter(QeRxObject* db) const = 0;
  virtual int measurement(QeRxObject* db) const = 0;
  virtual bool linetypeDescription(const QeDbObjectId& linetypeId, QeDbLinetypeDescription& description) const = 0;
  virtual QeRxObjectPtr openObject(const QeDbObjectId& id) const = 0;
  virtual int codePage(QeRxObject* db) const = 0;
  // The viewport table queried for an interface no class of this program
  // provides: null; the open error when the table does not open.
  virtual QeRxObjectPtr viewportTableInterface(QeRxObject* db) const = 0;
  // Fills the graphics text style from the record: false for a null id or
  // one that does not open; eQeNotThatKindOfClass for a record of another kind.
  virtual bool textStyle(const QeDbObjectId& textStyleId, QeGiTextStyle& style) const = 0;
  // A new context bound to the database, which tells it its goodbye.
  virtual std::unique_ptr<QeGiDefaultContext> newGiContext(QeRxObject* db) const = 0;
  // An iterator over the text decoding with the style's code page, or with
  // DWGCODEPAGE when the style has none.
  virtual QeRxObjectPtr newTextIterator(QeRxObject* db, const char16_t* text, int length, bool raw,
                                        const QeGiTextStyle& style) const = 0;
  // The current layout's plot style table into the context, when the layout
  // plots with plot styles, the context plots and the host finds the file.
  virtual void loadPlotStyleTable(QeGiContextForDbDatabase& context, QeRxObject* db) const = 0;
  // The layout helper of the current layout, or of the given one, set up on
  // the device (eQeNotInitializedYet before the graphics library started).
  virtual std::unique_ptr<QeGsDevice> setupActiveLayoutHelper(QeGsDevice* device, QeRxObject* db) const = 0;
  virtual std::unique_ptr<QeGsDevice> setupLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId,
                                                        QeRxObject* db) const = 0;
  // A slot kept free in the table of operations: eQeNotImplementedYet.
  virtual void reservedSlot() const;
  // The helper made ready to plot the current layout by its page setup.
  // The page setup names the view's source (a named view, the sheet's
  // overall viewport or the "*Active" record): the view source argument is
  // not read.
  virtual void setupPlot(QeRxObject* viewSource, QeGsDevice* helper, QeRxObject* db) const = 0;
  // The helper's view set from the active viewport and fitted to its
  // extents: exactly, or with a margin of 2%. 21 without an active viewport.
  virtual void zoomActiveViewToExtents(QeRxObject* viewSource, QeGsDevice* helper, QeRxObject* db,
                                       bool exact) const = 0;
};

class QeDbDatabasePE : public QeDbBaseDatabasePE {
  QE_RX_DECLARE_MEMBERS(QeDbDatabasePE)
public:
  QeDbHostAppServices* appServices(QeRxObject* db) const override;
  QeString fileName(QeRxObject* db) const override;
  void startTransaction(QeRxObject* db) const override;
  void abortTransaction(QeRxObject* db) const override;
  void namedViews(QeRxObject* db, const QeDbObjectId& layoutId, QeArray<QeString>& names,
                  QeArray<QeGePoint3d>& corners) const override;
  QeRxIteratorPtr newLayerIterator(QeRxObject* db) const override;
  QeRxObjectPtr currentLayout(QeRxObject* db) const override;
  void setCurrentLayoutByName(QeRxObject* db, const QeString& name) const override;
  QeRxIteratorPtr newLayoutIterator(QeRxObject* db) const override;
  QeRxObjectPtr openLayoutNamed(QeRxObject* db, const QeString& name) const override;
  QeDbObjectId findLayoutNamed(QeRxObject* db, const QeString& name) const override;
  QeRxObjectPtr modelLayout(QeRxObject* db) const override;
  QeTimeStamp creationDate(QeRxObject* db) const override;
  QeTimeStamp updateDate(QeRxObject* db) const override;
  QeString fingerprintGuid(QeRxObject* db) const override;
  QeString versionGuid(QeRxObject* db) const override;
  int insUnits(QeRxObject* db) const override;
  QeDbUnitsFormatter& unitsFormatter(QeRxObject* db) const override;
  int measurement(QeRxObject* db) const override;
  bool linetypeDescription(const QeDbObjectId& linetypeId, QeDbLinetypeDescription& description) const override;
  QeRxObjectPtr openObject(const QeDbObjectId& id) const override;
  int codePage(QeRxObject* db) const override;
  QeRxObjectPtr viewportTableInterface(QeRxObject* db) const override;
  bool textStyle(const QeDbObjectId& textStyleId, QeGiTextStyle& style) const override;
  std::unique_ptr<QeGiDefaultContext> newGiContext(QeRxObject* db) const override;
  QeRxObjectPtr newTextIterator(QeRxObject* db, const char16_t* text, int length, bool raw,
                                const QeGiTextStyle& style) const override;
  void loadPlotStyleTable(QeGiContextForDbDatabase& context, QeRxObject* db) const override;
  std::unique_ptr<QeGsDevice> setupActiveLayoutHelper(QeGsDevice* device, QeRxObject* db) const override;
  std::unique_ptr<QeGsDevice> setupLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId,
                                                QeRxObject* db) const override;
  void setupPlot(QeRxObject* viewSource, QeGsDevice* helper, QeRxObject* db) const override;
  void zoomActiveViewToExtents(QeRxObject* viewSource, QeGsDevice* helper, QeRxObject* db,
                               bool exact) const override;
};

class QeDbBaseLayerPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbBaseLayerPE)
public:
  // Every layer argument must be a layer record (QeError_NotThatKindOfClass).
  virtual QeString name(QeRxObject* layer) const = 0;
  virtual bool isOff(QeRxObject* layer) const = 0;
  virtual bool isFrozen(QeRxObject* layer) const = 0;
  // Open for read stays open for read.
  virtual void setIsOff(QeRxObject* layer, bool off) const = 0;
  virtual void setIsFrozen(QeRxObject* layer, bool frozen) const = 0;
  // The layer's linetype, unscaled; false when it does not open or the
  // layer is null.
  virtual bool layerLinetype(QeRxObject* layer, QeDbLinetypeDescription& description) const = 0;
};

class QeDbBaseLayerPEImpl : public QeDbBaseLayerPE {
  QE_RX_DECLARE_MEMBERS(QeDbBaseLayerPEImpl)
public:
  QeString name(QeRxObject* layer) const override;
  bool isOff(QeRxObject* layer) const override;
  bool isFrozen(QeRxObject* layer) const override;
  void setIsOff(QeRxObject* layer, bool off) const override;
  void setIsFrozen(QeRxObject* layer, bool frozen) const override;
  bool layerLinetype(QeRxObject* layer, QeDbLinetypeDescription& description) const override;
};

class QeDbBaseLayoutPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbBaseLayoutPE)
public:
  // Every layout argument must be a QeDbLayout (QeError_NotThatKindOfClass).
  virtual QeString name(QeRxObject* layout) const = 0;
  virtual bool isModelLayout(QeRxObject* layout) const = 0;
  virtual bool printLineweights(QeRxObject* layout) const = 0;
  virtual bool showPlotStyles(QeRxObject* layout) const = 0;
  virtual QeString paperSizeName(QeRxObject* layout) const = 0;
  virtual void paperSize(QeRxObject* layout, double& width, double& height) const = 0;
  virtual int plotRotation(QeRxObject* layout) const = 0;
  virtual double topMargin(QeRxObject* layout) const = 0;
  virtual double rightMargin(QeRxObject* layout) const = 0;
  virtual double bottomMargin(QeRxObject* layout) const = 0;
  virtual double leftMargin(QeRxObject* layout) const = 0;
  virtual QeDbObjectId blockLayoutId(QeRxObject* layout) const = 0;
  virtual bool overallViewportMissing(QeRxObject* layout) const = 0;
  virtual int blockExtents(QeRxObject* layout, QeGeExtents3d& extents) const = 0;
  virtual bool useStandardScale(QeRxObject* layout) const = 0;
  virtual double standardScaleFactor(QeRxObject* layout) const = 0;
  virtual void customScale(QeRxObject* layout, double& numerator, double& denominator) const = 0;
  virtual int plotType(QeRxObject* layout) const = 0;
  virtual QeString plotViewName(QeRxObject* layout) const = 0;
  virtual void plotWindow(QeRxObject* layout, double& xmin, double& ymin, double& xmax, double& ymax) const = 0;
  virtual void plotOrigin(QeRxObject* layout, double& x, double& y) const = 0;
  virtual int plotPaperUnits(QeRxObject* layout) const = 0;
  virtual QeDbObjectId blockTableRecordId(QeRxObject* layout) const = 0;
  virtual bool scaleLinetypesInPaperSpace(QeRxObject* layout) const = 0;
};

class QeDbBaseLayoutPEImpl : public QeDbBaseLayoutPE {
  QE_RX_DECLARE_MEMBERS(QeDbBaseLayoutPEImpl)
public:
  QeString name(QeRxObject* layout) const override;
  bool isModelLayout(QeRxObject* layout) const override;
  bool printLineweights(QeRxObject* layout) const override;
  bool showPlotStyles(QeRxObject* layout) const override;
  QeString paperSizeName(QeRxObject* layout) const override;
  void paperSize(QeRxObject* layout, double& width, double& height) const override;
  int plotRotation(QeRxObject* layout) const override;
  double topMargin(QeRxObject* layout) const override;
  double rightMargin(QeRxObject* layout) const override;
  double bottomMargin(QeRxObject* layout) const override;
  double leftMargin(QeRxObject* layout) const override;
  QeDbObjectId blockLayoutId(QeRxObject* layout) const override;
  bool overallViewportMissing(QeRxObject* layout) const override;
  int blockExtents(QeRxObject* layout, QeGeExtents3d& extents) const override;
  bool useStandardScale(QeRxObject* layout) const override;
  double standardScaleFactor(QeRxObject* layout) const override;
  void customScale(QeRxObject* layout, double& numerator, double& denominator) const override;
  int plotType(QeRxObject* layout) const override;
  QeString plotViewName(QeRxObject* layout) const override;
  void plotWindow(QeRxObject* layout, double& xmin, double& ymin, double& xmax, double& ymax) const override;
  void plotOrigin(QeRxObject* layout, double& x, double& y) const override;
  int plotPaperUnits(QeRxObject* layout) const override;
  QeDbObjectId blockTableRecordId(QeRxObject* layout) const override;
  bool scaleLinetypesInPaperSpace(QeRxObject* layout) const override;
};

// Registers the classes above and attaches one static extension each to
// the database, layer record and layout classes (the layout classes must be
// registered first); the uninit detaches and unregisters them.
void qedbGraphicsPEInitClasses();
// The base database, layer and layout extensions on the classes that exist.
void qedbGraphicsPEAttach();
void qedbGraphicsPEUninitClasses();
