#pragma once
// What attributes need of the multiline text class. Until that class is
// registered an attribute keeps no multiline text and multi-line records
// fold back into its text string only.

#include <vector>

#include "database/core/QeDbObject.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

class QeDbAttributeImpl;
class QeDbDatabase;
class QeDbText;
class QeDbDxfFiler;
class QeDbDwgFiler;
class QeResBuf;

namespace qedbattmtext {
// A new multiline text (not in a database); null while its class is not
// registered.
QeDbObjectPtr create();
QeString contents(const QeDbObject* mtext);
void setContents(QeDbObject* mtext, const QeString& contents);
// Attachment 1..9 (1 top left).
int attachment(const QeDbObject* mtext);
QeGePoint3d location(const QeDbObject* mtext);
void setTextHeight(QeDbObject* mtext, double height);
// After a change of the attribute: the layout is made anew, and a "TEXT"
// field of the multiline text gives its contents.
void refresh(QeDbObject* mtext);
// Takes the multiline text's own groups of a round-trip record or of an
// embedded object (the items after "Embedded Object").
void readEmbedded(QeDbObject* mtext, const QeResBuf* items);

// One line of the multiline text as laid out: where its first fragment is
// and its text in single-line codes.
struct LaidOutLine {
  QeGePoint3d start;
  bool placed = false;
  QeString text;
};
// The lines the text lays out, wrapped ones included; none when it cannot
// be laid out.
std::vector<LaidOutLine> laidOutLines(const QeDbObject* mtext);
// The lines joined as a load joins the line entities of a file.
QeString joinedLines(const std::vector<LaidOutLine>& lines);
}  // namespace qedbattmtext
