#pragma once
// What a drawing database asks of its host: support files, message texts,
// warnings, passwords, progress, the database class and a few application
// settings that are not stored in drawings. The host area derives the
// program's concrete services from QeDbHostAppServices; the database only
// ever talks to this interface (QeDbDatabase::appServices).

#include <cstdarg>
#include <cstdint>

#include "database/core/QeDbHostAppVariables.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbObjectId;
class QeDbObject;
class QeStreamBuf;
class QeAuditInfo;
class QeError;
enum class QeDbWarningLoss;  // QeDbLoadWarning.h
class QeRxClass;
class QeDbHostAppProgressMeter;
class QeDbPlotSettingsValidator;
class QeHatchPatternManager;
class QeDbLayoutManager;
class QeDbPasswordStore;
class QeDbPageStore;
class QeDbUndoController;

// Runs the database's paging pass (QeDbObjectPager.cpp).
void qedbPageObjects(QeDbDatabase* database);

// Hints for locateFile.
enum class QeFindFileHint : int {
  Default = 0,
  FontFile = 1,
  CompiledShapeFile = 2,
  TrueTypeFontFile = 3,
  EmbeddedImageFile = 4,
  XRefDrawing = 5,
  PatternFile = 6,
  ArxApplication = 7,
  FontMapFile = 8,
  UnderlayFile = 9,
  TextureMapFile = 10,
};

// Root of the host interfaces; its run-time class is "QeDbBaseHostAppServices".
class QeDbBaseHostAppServices : public QeRxObject {
public:
  ~QeDbBaseHostAppServices() override = default;

  // The message of a result code, or a message-table entry formatted
  // printf-style with the arguments (codes of 838 or more give
  // "Unknown message (code: %d)").
  virtual QeString formatMessageV(int code, va_list args) = 0;
  QeString formatMessageCode(int code) { return formatMessageArgs(code); }
  QeString formatMessageArgs(int code, ...) {
    va_list args;
    va_start(args, code);
    QeString text = formatMessageV(code, args);
    va_end(args);
    return text;
  }
};

// The host interface of a drawing database; run-time class
// "QeDbHostAppServices" (parent "QeDbBaseHostAppServices").
class QeDbHostAppServices : public QeDbBaseHostAppServices {
public:
  ~QeDbHostAppServices() override = default;

  // The application variables the host keeps (getATTREQ, setATTREQ, ...):
  // stored as given, shared by every database bound to these services.
#define QEDB_HOST_APP_VARIABLE_ACCESSORS(type, name, def)   \
  virtual type get##name() const { return m_##name; }       \
  virtual void set##name(const type& value) { m_##name = value; }
  QEDB_HOST_APP_VARIABLES(QEDB_HOST_APP_VARIABLE_ACCESSORS)
#undef QEDB_HOST_APP_VARIABLE_ACCESSORS

  // Support files and fonts. Empty when not found.
  virtual QeString locateFile(const QeString& fileName, QeDbDatabase* database = nullptr,
                              QeFindFileHint hint = QeFindFileHint::Default) = 0;

  // Progress reporting.
  virtual QeDbHostAppProgressMeter* acquireProgressMeter() = 0;
  virtual void returnProgressMeter(QeDbHostAppProgressMeter* meter) = 0;

  // Product texts and the engine version.
  virtual QeString productText() = 0;
  virtual QeString programText() { return productText(); }
  virtual QeString makerText() = 0;
  virtual int engineVersionMajor() = 0;
  virtual QeString engineVersionText() = 0;
  virtual int engineReleaseMajor() = 0;
  virtual int engineReleaseMinor() = 0;
  virtual QeString engineReleaseText() = 0;

  // Warnings and notices. The program's host drops warnings (no user sees them).
  virtual void warningCode(int category, int resultCode) {
    warningMessage(category, formatMessageCode(resultCode));
  }
  virtual void warningCodeOnly(int resultCode) { warningCode(0, resultCode); }
  virtual void warningMessage(int category, const QeString& text) {}
  // A warning text for the user (colour-index audit without audit information).
  virtual void warningText(const QeString& text) {}
  // The same about one object, for hosts that tell its kind apart (whether
  // drawing content or data around it was touched).
  virtual void objectWarningText(const QeString& text, const QeDbObject* object) { warningText(text); }
  // A warning of a load, for hosts that tell one that may have cost objects
  // from one that costs nothing (QeDbLoadWarning.h).
  virtual void loadWarningText(const QeString& text, QeDbWarningLoss loss) { warningText(text); }
  virtual void errorNotice(const QeError& error) {}
  virtual void warningError(int category, const QeError& error) = 0;
  virtual void warningErrorOnly(const QeError& error) { warningError(0, error); }
  virtual void warningObject(int category, int resultCode, const QeDbObjectId& id) = 0;
  virtual void warningObjectOnly(int resultCode, const QeDbObjectId& id) {
    warningObject(0, resultCode, id);
  }

  // Undo storage; null makes the undo filer use memory streams of its own.
  virtual QeStreamBuf* undoPageStream() { return nullptr; }
  virtual QeStreamBuf* newUndoStream() { return nullptr; }
  // Where the database's finished undo steps go, asked at each step's end
  // until one comes: a new controller whose first reference goes to the
  // caller. None (the program's host) keeps them in the database.
  virtual QeDbUndoController* newUndoController(QeDbDatabase* database) { return nullptr; }

  // Fonts (the host's font substitution).
  virtual bool trueTypePathForFace(const QeString& faceDescription, QeString& path) { return false; }
  virtual QeString fallbackFontName() { return getFONTALT(); }
  virtual QeString fontMapFileName() { return QeString(); }
  virtual QeString fontMappingFile(const QeString& fontName, int fontType) { return QeString(); }
  virtual QeString replacementFontName(const QeString& fontName, int fontType) { return QeString(); }

  virtual QeString unsupportedText() { return QeString(u"*unsupported*"); }

  // Whether fields and field lists are kept in files of versions 17 to 23
  // (as their data, or a proxy) instead of being left out of them.
  virtual bool fieldSaveFlag() { return false; }

  // Threads. The program runs on one thread: every pool answer is 1.
  // MtMode bit 0: several threads may load drawings; bit 1: the same for
  // the other threaded action.
  virtual int multiThreadMode() { return m_MtMode; }
  virtual void setMultiThreadMode(int mode) { m_MtMode = static_cast<std::int16_t>(mode); }
  virtual int threadPool(int action) { return 1; }

  // Databases.
  virtual QeRxClass* drawingDatabaseClass() = 0;
  // A new database made through drawingDatabaseClass and bound to this host;
  // with defaults it gets the default objects of a new drawing.
  virtual QeDbDatabase* newDrawingDatabase(bool withDefaults = true, int measurement = 0) = 0;
  virtual QeDbDatabase* openDrawingFile(const QeString& path, bool unused = false,
                                        bool partialLoad = false, int shareCode = 64,
                                        const QeString& password = QeString()) = 0;
  virtual QeDbDatabase* openDrawingStream(QeStreamBuf* stream, bool unused = false,
                                          bool partialLoad = false,
                                          const QeString& password = QeString()) = 0;
  virtual QeDbDatabase* recoverDrawingFile(QeStreamBuf* stream, QeAuditInfo* auditInfo,
                                           const QeString& password = QeString()) = 0;

  virtual bool readWithCrcCheck() { return true; }

  // Lazily made shared services (null when the host has none).
  virtual QeDbPlotSettingsValidator* plotValidator() { return nullptr; }
  virtual QeHatchPatternManager* hatchPatternManager() { return nullptr; }
  virtual QeDbLayoutManager* layoutController() { return nullptr; }
  virtual QeDbPasswordStore* passwordStore() { return nullptr; }

  // Encrypted drawings: the base has no user to ask.
  virtual bool askPassword(const QeString& drawingName, bool flag, QeString& password) { return false; }

  // A new page store for the database, with a reference for the caller; null
  // (the program's answer) gives the database no pager.
  virtual QeDbPageStore* newPageStore(QeDbDatabase* database) { return nullptr; }
  virtual int pageOutObjects(QeDbDatabase* database) {
    if (!database) return eQeInvalidInput;
    qedbPageObjects(database);
    return 0;
  }

  virtual void thumbnailSize(int& width, int& height) { width = height = 512; }

  // Application settings the database core reads.
  // FONTALT: the alternate font.
  virtual QeString fontAlt() { return getFONTALT(); }
  // PROXYSHOW: how stored graphics show (0 not at all, 1 in full, 2 as
  // the class name and a box).
  virtual std::int32_t proxyShow() { return getPROXYSHOW(); }
  // MAXHATCHDENSITY: the most dashes a hatch pattern may draw.
  virtual std::int32_t maxHatchDensity() { return getMAXHATCHDENSITY(); }
  // Whether dimension blocks are recomputed.
  virtual bool recomputeDimBlocksRequired() { return getRecomputeDimBlocksRequired() != 0; }
  // Points per quarter turn of an elliptical arc, and per control-point
  // span of a spline, in release-12 output (R12SaveAccuracy).
  virtual std::int16_t sampleCountSetting() { return getR12SaveAccuracy(); }

private:
#define QEDB_HOST_APP_VARIABLE_FIELD(type, name, def) type m_##name = def;
  QEDB_HOST_APP_VARIABLES(QEDB_HOST_APP_VARIABLE_FIELD)
#undef QEDB_HOST_APP_VARIABLE_FIELD
  std::int16_t m_MtMode = 1;
};
