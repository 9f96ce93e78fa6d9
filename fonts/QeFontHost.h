#pragma once
// What the fonts ask of the program's host: file search, the font map and
// replacement names, message texts and warnings. The fonts sit below the
// database, so the database's module installs a provider that answers a
// host for a database.

#include "fonts/QeFont.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// Search kinds of locateFile.
enum QeFontSearch : int { kQeFontSearchFont = 1, kQeFontSearchShape = 2, kQeFontSearchTrueType = 3 };

class QeFontHost {
public:
  virtual ~QeFontHost() = default;
  // Full path of a support file, empty when not found.
  virtual QeString locateFile(const QeString& name, int searchKind) = 0;
  // Types: 1 SHX font, 2 type face, 3 shape file, 4 big font.
  virtual QeString fontMappingFile(const QeString& name, int type) { return QeString(); }
  virtual QeString replacementFontName(const QeString& name, int type) { return QeString(); }
  virtual bool trueTypePathForFace(const QeFontDescriptor& descriptor, QeString& path) { return false; }
  virtual QeString fontMapFileName() { return QeString(); }
  // A message of the host's table with up to two text arguments.
  virtual QeString formatMessage(int code, const QeString& first, const QeString& second) = 0;
  virtual void warning(const QeString& category, const QeString& text) = 0;
};

using QeFontHostProvider = QeFontHost* (*)(QeDbDatabase* database);
// Null removes it.
void qefontSetHostProvider(QeFontHostProvider provider);
// The installed provider's host for the database, or null.
QeFontHost* qefontHostFor(QeDbDatabase* database);
