#pragma once

// What the multiline text files share among themselves: text style look-ups,
// the drawing's code page and TEXTSIZE, the attachment modes and the entity
// normal form of DWG data.

#include <cstddef>
#include <string_view>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDwgFiler;
class QeDbObject;
class QeDbMText;
class QeAuditInfo;
class QeGiTextStyle;

// The name of a text style; empty when the id is no text style.
QeString qedbMTextStyleName(const QeDbObjectId& styleId);
// The big-font file of a text style; empty when the id is no text style.
QeString qedbMTextBigFontFile(const QeDbObjectId& styleId);
// The big-font file of the style that governs a formatted text: the
// database's first text style (of the id's database without one) stands in
// for an id that does not open as a text style.
QeString qedbMTextBigFontFile(const QeDbObjectId& styleId, const QeDbDatabase* db);
// The text style of a name read from a file, into `styleId`. A name the
// table does not hold keeps the style there was and is reported to the
// audit information ("TextStyle (%ls)", "Invalid", the style kept: the
// first style while none is set).
void qedbMTextSetStyleByName(const QeDbObject* object, QeDbDatabase* db, const QeString& name,
                             QeAuditInfo* auditInfo, QeDbObjectId& styleId);
// The text style record whose fonts (font file, big font, typeface) and
// direction flags are those of a drawn style: the record of the style's
// own name when they are, else the first such record; null when none.
QeDbObjectId qedbTextStyleWithFontsOf(QeDbDatabase* db, const QeGiTextStyle& style);
// The same, a record "EXPLODED<n>" with those fonts made when the table has
// none.
QeDbObjectId qedbTextStyleForFontsOf(QeDbDatabase* db, const QeGiTextStyle& style);
// Whether the id opens as a text style that is not a shape file.
bool qedbMTextIsUsableStyle(const QeDbObjectId& styleId);
// DWGCODEPAGE of the database (the system page without one).
int qedbMTextCodePage(const QeDbDatabase* db);
// TEXTSIZE of the database.
double qedbMTextTextSize(QeDbDatabase* db);

// 0 left, 1 centre, 2 right; other attachments are left.
int qedbMTextHorizontalMode(int attachment);
// 1 bottom, 2 middle, 3 top; other attachments are top.
int qedbMTextVerticalMode(int attachment);

// The entity normal of DWG data: a vector whose x and y are 0 gets z = +1
// when z > 0, else -1.
QeGeVector3d qedbMTextReadNormal(QeDbDwgFiler* filer);
// A normal made unit length; a zero vector becomes (0, 0, 1). A change is
// reported to the audit information.
QeGeVector3d qedbMTextNormalizeSafe(const QeGeVector3d& normal, QeAuditInfo* auditInfo, QeDbDatabase* db,
                                    const QeDbObject* object);

class QeDbMTextImpl;
class QeGiCommonDraw;
class QeGiGeometry;
class QeGiWorldDraw;
class QeGiSubEntityTraits;
struct MTextFragment;
// Laid-out fragments as styled texts with their decoration lines (an
// explode draw gets the decorations in the text styles instead).
void qedbMTextDrawFragments(QeGiWorldDraw* draw, const std::vector<MTextFragment>& fragments,
                            const QeGeVector3d& normal, const QeGeVector3d& xAxis);
// The same into any geometry; with `fieldBoxes` the grey box of every
// field text is filled behind it.
void qedbMTextDrawFragments(QeGiCommonDraw* draw, QeGiGeometry& geometry, const std::vector<MTextFragment>& fragments,
                            const QeGeVector3d& normal, const QeGeVector3d& xAxis, bool fieldBoxes);
// The grey box filled behind a field's value; the traits are kept.
void qedbDrawFieldBox(QeGiSubEntityTraits& traits, QeGiGeometry& geometry, const QeGePoint3d corners[4]);
// Field boxes are shown: not for extents, not for a context that hides
// them, and only while the host displays fields.
bool qedbMTextShowsFieldBoxes(QeGiCommonDraw* draw, QeDbDatabase* db);
// Brings the measured size of the text up to date where it has none: the
// text's own layout, else (a layout that gives none) one cell of the text
// height per character. A size the file recorded is kept.
void qedbMTextUpdateLayout(const QeDbMText* text);

// End of the DXF text piece that starts at `start`: at least 250 units,
// then on past an escape or a surrogate pair the cut would split.
size_t qedbMTextPieceEnd(std::u16string_view text, size_t start);
