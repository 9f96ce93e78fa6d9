#pragma once
// What attributes need of the multiline text class. The multiline text
// module installs these when it starts; until then an attribute keeps no
// multiline text and multi-line records fold back into its text string only.

#include "database/core/QeDbObject.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

class QeDbAttributeImpl;
class QeDbDatabase;
class QeDbText;
class QeDbDxfFiler;
class QeDbDwgFiler;
class QeResBuf;

struct QeDbAttributeMTextHooks {
  // A new multiline text (not in a database).
  QeDbObjectPtr (*create)() = nullptr;
  QeString (*contents)(const QeDbObject* mtext) = nullptr;
  void (*setContents)(QeDbObject* mtext, const QeString& contents) = nullptr;
  // Attachment 1..9 (1 top left).
  int (*attachment)(const QeDbObject* mtext) = nullptr;
  QeGePoint3d (*location)(const QeDbObject* mtext) = nullptr;
  void (*setTextHeight)(QeDbObject* mtext, double height) = nullptr;
  // Takes the multiline text's own groups of a round-trip record or of an
  // embedded object (the items after "Embedded Object").
  void (*readEmbedded)(QeDbObject* mtext, const QeResBuf* items) = nullptr;
  // A multi-line attribute's lines saved as its round-trip record before it
  // is filed, and its line fields put back after it is read.
  void (*saveMultiLine)(QeDbAttributeImpl* attribute, QeDbText* self) = nullptr;
  void (*restoreLineFields)(QeDbAttributeImpl* attribute, QeDbObject* self) = nullptr;
};

void qedbSetAttributeMTextHooks(const QeDbAttributeMTextHooks& hooks);
const QeDbAttributeMTextHooks& qedbAttributeMTextHooks();
