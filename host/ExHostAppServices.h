#pragma once

// The program's host application services: support files and fonts, opening
// drawings, message texts and warnings, progress, threads, the lazily made
// shared services and the application variables.

#include <cstdint>
#include <mutex>

#include "database/core/QeDbHostAppServices.h"
#include "host/ExProgressMeter.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeRxSystemServices.h"

class ExSystemServices;
class QeDbDatabase;

// How a database reads a drawing stream: set by the file readers. Raises
// what reading raises.
using ExDrawingStreamReader = void (*)(QeDbDatabase* database, QeStreamBuf* stream, bool partialLoad,
                                       const QeString& password);
void ExSetDrawingStreamReader(ExDrawingStreamReader reader);
ExDrawingStreamReader ExGetDrawingStreamReader();

// Add-reference and release stay with the object that joins these services
// with the system services (see ExServices.h).
class ExHostAppServices : public QeDbHostAppServices, public ExProgressMeter
{
public:
  ExHostAppServices();
  ~ExHostAppServices() override;

  // The run-time class "QeDbHostAppServices".
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  long referenceCount() const override { return 1; }
  void assignFrom(const QeRxObject* pOther) override;
  int compare(const QeRxObject* pOther) const override { return 2; }

  QeString formatMessageV(int code, va_list args) override;

  QeString locateFile(const QeString& fileName, QeDbDatabase* database = nullptr,
                      QeFindFileHint hint = QeFindFileHint::Default) override;

  QeDbHostAppProgressMeter* acquireProgressMeter() override { return this; }
  void returnProgressMeter(QeDbHostAppProgressMeter* meter) override {}

  QeString productText() override;
  QeString programText() override { return productText(); }
  QeString makerText() override;
  int engineVersionMajor() override { return 3; }
  QeString engineVersionText() override;
  int engineReleaseMajor() override { return 3; }
  int engineReleaseMinor() override { return 9; }
  QeString engineReleaseText() override;

  // The table text of a code as it stands: placeholders are not filled
  // from arguments that nobody gave.
  QeString messageText(int code);
  // The interface's form formats with an empty argument list.
  QeString formatMessageCode(int code) { return messageText(code); }
  void warningCode(int category, int resultCode) override;
  void warningMessage(int category, const QeString& text) override;
  void warningError(int category, const QeError& error) override;
  void warningObject(int category, int resultCode, const QeDbObjectId& id) override;

  bool trueTypePathForFace(const QeString& typeface, QeString& path) override;
  // The face with its style: bold and italic, and the Windows character set.
  virtual bool trueTypePathForFace(const QeString& typeface, bool bold, bool italic, int charset, QeString& path);
  QeString fontMapFileName() override { return QeString(); }
  QeString fontMappingFile(const QeString& fontName, int fontType) override;
  QeString replacementFontName(const QeString& fontName, int fontType) override;

  int threadPool(int action) override;

  QeRxClass* drawingDatabaseClass() override;
  QeDbDatabase* newDrawingDatabase(bool withDefaults = true, int measurement = 0) override;
  QeDbDatabase* openDrawingFile(const QeString& path, bool unused = false, bool partialLoad = false,
                                int shareCode = 64, const QeString& password = QeString()) override;
  QeDbDatabase* openDrawingStream(QeStreamBuf* stream, bool unused = false, bool partialLoad = false,
                                  const QeString& password = QeString()) override;
  QeDbDatabase* recoverDrawingFile(QeStreamBuf* stream, QeAuditInfo* auditInfo,
                                   const QeString& password = QeString()) override;

  // The password cache ("QePwdCache", made on first use and kept), which the
  // DWG readers try before asking; raises as passwordCacheObject.
  QeDbPasswordStore* passwordStore() override;

  // The kept layout manager and plot-settings validator, made on first use
  // (raises as layoutManagerObject / plotValidatorObject). The answer holds
  // no reference of its own: the services keep the object while they live.
  QeDbLayoutManager* layoutController() override;
  QeDbPlotSettingsValidator* plotValidator() override;
  // The kept hatch pattern manager, made on first use and told these
  // services; raises as hatchPatternManagerObject.
  QeHatchPatternManager* hatchPatternManager() override;

  int pageOutObjects(QeDbDatabase* database) override;
  void thumbnailSize(int& width, int& height) override;


  // Where the search looks besides the drawing's folder: the "ACAD"
  // variable and the fonts folders.
  virtual QeString acadSearchPath() const;
  // Folder of the running program, tried after the current folder (a
  // program started from its own folder finds its support files there).
  virtual QeString programFolder() const;
  virtual const std::vector<QeString>& fontFolders() const;
  // A file of the fonts folders named so without regard to case, or empty.
  virtual QeString fontFileIgnoringCase(const QeString& fileName) const;

  // The shared services, made on first use from their registered classes
  // (the plot-settings validator, whose class is abstract, from its
  // implementation) and kept: eQeNotInitializedYet when the class is
  // not registered, QeError_NotThatKindOfClass when it makes an object of
  // another class.
  QeRxObjectPtr layoutManagerObject();
  QeRxObjectPtr plotValidatorObject();
  QeRxObjectPtr passwordCacheObject();
  QeRxObjectPtr hatchPatternManagerObject();

protected:
  // The system services that test files (the run-time's, when it is up).
  bool fileAccessible(const QeString& fileName) const;
  // Path of the drawing the database was read from (empty when none).
  virtual QeString drawingFileName(QeDbDatabase* database) const;

  // Guard the lazy making of the shared services.
  std::mutex m_layoutManagerLock;
  std::mutex m_plotValidatorLock;
  std::mutex m_passwordCacheLock;

private:
  QeRxObjectPtr lazyService(std::mutex* lock, QeRxObjectPtr& slot, const char16_t* className);

  QeRxObjectPtr m_pLayoutManager;
  QeRxObjectPtr m_pPlotValidator;
  QeRxObjectPtr m_pPasswordCache;
  QeRxObjectPtr m_pHatchPatternManager;
};

// Version number of a six-character DWG version text (32766 when unknown).
int dwgVersionFromText(const char* text);

// Brings the engine up over the services and loads the drawing-database
// module; takes it down again.
void InitEngine(QeRxSystemServices* services);
void UninitEngine();
QeRxSystemServices* GetSystemServicesFwd();
// The drawing-database module while the engine is up, else null.
QeRxModule* GetDbModule();

// The host's classes among those the database-root module registers
// ("QeDbUndoControllerRecord", "QeDbUndoController",
// "QeDbBaseHostAppServices"): installs (or withdraws) their registration
// with the module, which must not be loaded yet to take them.
void ExSetRootClassRegistrars(bool install);
// The database module's "QeDbHostAppServices". 312 when registered twice,
// eQeNotInitializedYet when removed without being registered.
void ExHostAppServicesClassInit();
void ExHostAppServicesClassUninit();
// Run-time hooks for the classes this area defines; set before start-up.
void ExSetRuntimeClassHooks();
