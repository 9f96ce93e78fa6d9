#pragma once
// The developer's dump of a loaded drawing: a canonical, diffable text of
// its header variables, tables and records, block records with their
// entities in stored order, layouts and block references with their
// attributes. Reals are rounded (see QeDumpOptions) so that the text and
// binary forms of one drawing dump alike.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeGiConveyorWorldDraw;

struct QeDumpOptions {
  bool header = true;
  bool tables = true;
  bool blocks = true;
  bool layouts = true;
  // The named-objects dictionary tree with the items of its xrecords.
  bool objects = true;
  // Summary information: the eight texts and the custom properties.
  bool summary = true;
  // The groups each object writes in its DXF form, below its line.
  bool objectGroups = true;
  // Handles change with every save, as do the save times and GUIDs of the
  // header: left out unless asked for, so that twins dump alike. References
  // are shown by the record name or the class of their target.
  bool handles = false;
  bool volatileHeader = false;
  // Significant digits of reals. Six is what release-12 text files keep, so
  // that their binary twins dump alike.
  int precision = 6;
};

void qedumpDatabase(QeDbDatabase* db, std::ostream& out, const QeDumpOptions& options = QeDumpOptions());

// Every system variable registered by name, in key order, with the value its
// get function gives.
void qedumpSysVars(QeDbDatabase* db, std::ostream& out);

// Every field with its evaluator, code, format, status and cached value;
// with `evaluate` each is evaluated first.
void qedumpFields(QeDbDatabase* db, std::ostream& out, bool evaluate);

// Each table with every cell as the table resolves it: alignment, text
// height, colours, text style, margins, grid lines and text (block cells
// their block); tables of the older per-cell form their stored cells.
void qedumpCells(QeDbDatabase* db, std::ostream& out);

// The section manager with the sections it lists, then each section with
// its plane normal, its groups and those of its settings; nothing is
// created or changed.
void qedumpSections(QeDbDatabase* db, std::ostream& out);

// Writes the ACIS data of every solid, region and body into the directory,
// as the drawing holds it (SAT text un-mirrored, SAB bytes as they are), one
// file "<handle>.sat" or ".sab" each, and lists them; false when a file
// cannot be written.
bool qedumpAcisOut(QeDbDatabase* db, std::ostream& out, const std::string& directory);
// Each solid, region and body with its cached wire count; with draw flags
// of the renderer (its edge walks), the edges it draws from the body; with
// `faces` each face's surface wrapper and its loops mapped through it.
// `shadedDir`: each body's shaded mesh written there as <handle>.obj.
void qedumpSolids(QeDbDatabase* db, std::ostream& out, std::uint32_t drawFlags, bool faces,
                  const char* shadedDir = nullptr);

// Each text style with its resolved font file or built-in font.
void qedumpFonts(QeDbDatabase* db, std::ostream& out);

// Each material with the texture entry of each channel; an image file that
// cannot be read named once.
void qedumpMaterials(QeDbDatabase* db, std::ostream& out);

// Starts the engine and the classes a load needs (once per process).
void qedumpStartEngine();
void qedumpStopEngine();

// Loads a drawing file (DWG or DXF) into a new database, partially when
// asked (objects read as they are opened); raises QeError.
QeSmartPtr<QeDbDatabase> qedumpLoadFile(const std::string& path, bool partial = false);

// Reads a drawing through the host's recover entry, printing each report
// line of the recovery and of the audit that follows it on `report`.
QeSmartPtr<QeDbDatabase> qedumpRecoverFile(const std::string& path, std::ostream& report);
// The audit a recover ends with (repairs on), over a drawing read as usual:
// what a recover's dump is compared with.
void qedumpAuditAsRecover(QeDbDatabase* db);
// Each block's entities in draw order.
void qedumpDrawOrder(QeDbDatabase* db, std::ostream& out);
// Each multileader with its leaders, lines and the entities it explodes into.
void qedumpMLeaders(QeDbDatabase* db, std::ostream& out);
// Entities with per-scale data, and whether a deep clone and an undone edit
// keep it (changes the drawing).
void qedumpAnnotative(QeDbDatabase* db, std::ostream& out);
// Each dimension: type, style, stored and formatted measurement text, the
// text of its stored block, and for ordinate dimensions a rebuild in memory
// compared with the stored block; then how many recomputes ran.
void qedumpDimensions(QeDbDatabase* db, std::ostream& out);
// Every registered class in registration order with its parent, DXF name,
// whether it can make objects and the protocol extensions attached to it.
void qedumpClasses(std::ostream& out);
// Every primitive model space and each layout draw, with the traits it is
// drawn with, after the transform `xform` ("scale 2,1,1; rotate 30",
// applied in the order written; empty for none), and through the stage
// `through`: "clip:X,Y,X,Y[,...]" keeps what lies inside the boundary (two
// points: the rectangle they span), "recorder" records every primitive and
// plays it back, "metafile" records each entity into a geometry metafile
// and replays it; `linetypes` draws curves with their linetypes. 2 for a
// transform or a stage that does not parse.
int qedumpDraw(QeDbDatabase* db, std::ostream& out, const std::string& xform, bool simple = false,
               bool projectXY = false, const std::string& through = std::string(), bool linetypes = false);
// The box of what model space draws, and the header's EXTMIN/EXTMAX.
int qedumpExtents(QeDbDatabase* db, std::ostream& out);
// The deviation curves are drawn with (a ten-thousandth of the extents).
double qedumpDrawingDeviation(QeDbDatabase* db);
// Draws every model-space entity in draw order; answers how many could not
// draw themselves.
std::size_t qedumpDrawModelSpace(QeDbDatabase* db, QeGiConveyorWorldDraw& draw);
// The model-space entities a window, crossing window or fence selects;
// 2 for a bad mode or point list.
int qedumpPick(QeDbDatabase* db, std::ostream& out, const std::string& mode, const std::string& area, bool paths);

// --spatial: model space's entities with their extents; with a query box,
// the handles the spatial index finds for it. --zoom-extents: the view a
// zoom to model space's extents gives.
class QeGeExtents3d;
bool qedumpParseBox(const std::string& text, QeGeExtents3d& box);
void qedumpSpatial(QeDbDatabase* db, std::ostream& out, const QeGeExtents3d* queryBox);
void qedumpZoomExtents(QeDbDatabase* db, std::ostream& out);
// Each paper layout's viewports: standard scale type, custom scale, view
// and plot extents.
void qedumpViewports(QeDbDatabase* db, std::ostream& out);
// An audit without repairs; its report lines go to the stream.
void qedumpAuditReport(QeDbDatabase* db, std::ostream& out);

class QeDbObject;
// An entity as the dump of its block shows it (all groups, or those its
// field lists file), whether or not it is in the database.
void qedumpEntity(QeDbDatabase* db, std::ostream& out, QeDbObject* object, bool groups, const char* indent);
// The drawing context's answers beside the values they come from.
void qedumpContext(QeDbDatabase* db, std::ostream& out);
// Each entity of model space with what the explode receiver makes of it.
int qedumpExplode(QeDbDatabase* db, std::ostream& out, bool groups);

// Canonical text of a real: the dump's significant digits, no negative zero.
std::string qedumpReal(double value);
// Each record of a symbol table in order, opened for read; a table or
// record that does not open is passed over.
void qedumpEachRecord(const QeDbObjectId& tableId,
                      const std::function<void(const QeDbObjectId&, QeDbObject*)>& visit);

// The drawing's layouts in tab order (model and paper), each with its id and block.
struct QeDumpLayout {
  int tab = 0;
  std::string name;
  QeDbObjectId layoutId;
  QeDbObjectId block;
  bool model = false;
};
std::vector<QeDumpLayout> qedumpLayoutsInTabOrder(QeDbDatabase* db);

class QeDbHatch;
// What a hatch holds, line by line (pattern, loops and their edges, pattern
// lines, seeds, gradient): shown also where object groups are not.
std::vector<std::string> qedumpHatchLines(const QeDbHatch* hatch);
