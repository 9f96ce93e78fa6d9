// qedump FILE [--recover|--audit|--partial|--fresh] [--audit-check] [--acis-out DIR] [--solids [--edges|--face-edges] [--faces] [--shaded DIR]] [--draworder] [--draw [--xform T] [--through clip:X,Y,...|recorder|metafile|plot:lt=N,lw=MM,fill=N,dpi=N] [--linetypes] [--simple] [--project xy]] [--extents] [--pick --window|--crossing|--fence X1,Y1,X2,Y2[,...] [--paths]] [--spatial [--query-box X1,Y1,Z1,X2,Y2,Z2]] [--zoom-extents] [--viewports] [--ctx] [--explode] [--cells] [--sections] [--mleaders] [--annotative] [--dimensions] [--classes] [--materials] [--no-groups] [--handles] [--volatile] [--precision=N] [--fonts] [--sysvars] [--fields [--evaluate]] [--header|--tables|--blocks|--layouts|--objects|--summary]
// Loads a drawing and prints its canonical dump on standard output; with
// --recover the drawing is read in recover mode and the recovery's report
// lines come first; --audit runs the audit a recover ends with (repairs on)
// after the ordinary read; --partial reads the drawing partially and
// finishes the load before the dump (the dump equals that of a whole
// read); --fresh reads it anew, as a run outside a batch does; --audit-check prints the report lines of an
// audit without repairs (after that of --audit) before the dump; --draworder lists each block's entities in draw order
// in place of the dump, --mleaders each multileader with what it explodes into,
// --annotative each entity's per-scale data and whether a clone and an undo keep it,
// --acis-out writes the body of each solid, region and body into DIR (one
// .sat or .sab file each, named by its handle) and lists them; --solids lists
// them with the wires their file caches, --edges adds each edge as the
// renderer draws it from the body (--face-edges: around each face loop),
// --faces each face's surface wrapper and its loops mapped through it.
// Exit
// status 0 when the drawing loaded, 1 with the engine's message otherwise.
//
// qedump --batch serves many runs in one process, for test drivers that
// would otherwise pay the engine's start and each drawing's load again and
// again: each line of standard input is an output file, an error file and
// the arguments of one run, separated by tabs; the run's exit status is
// answered on a line of standard output. The last few drawings read as usual
// stay loaded for the runs after them that only read them (not --recover,
// --audit or --evaluate), and the warnings of each load are repeated for each
// of those runs. Progress lines on the error file may count on from an
// earlier run.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <list>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "fonts/QeDbFontServices.h"
#include "geometry/QeGeExtents3d.h"
#include "fonts/QeFontTable.h"
#include "kernel/QeError.h"
#include "modeler/brep/QeBrepRenderer.h"

namespace {

// As the program says it, for the engine's error and the heap's alike.
constexpr const char* kNoMemory = "not enough memory to load the drawing";

const char kUsage[] =
    "usage: qedump FILE [--recover|--audit|--partial|--fresh] [--audit-check] [--acis-out DIR] [--solids [--edges|--face-edges] [--faces] [--shaded DIR]] [--draworder] [--draw [--xform T] [--through clip:X,Y,...|recorder|metafile|plot:lt=N,lw=MM,fill=N,dpi=N] [--linetypes] [--simple] [--project xy]] [--extents] [--pick --window|--crossing|--fence X1,Y1,X2,Y2[,...] [--paths]] [--spatial [--query-box X1,Y1,Z1,X2,Y2,Z2]] [--zoom-extents] [--viewports] [--ctx] [--explode] [--cells] [--sections] [--mleaders] [--annotative] [--dimensions] [--classes] [--materials] [--no-groups] [--handles] [--volatile] "
    "[--precision=N] [--fonts] [--sysvars] [--fields [--evaluate]] [--header] [--tables] [--blocks] [--layouts] "
    "[--objects] [--summary]\n       qedump --batch\n       qedump --classes\n";

// A drawing a plain read loaded (or the message it failed with), with the
// warnings of that read.
struct Loaded {
  std::string path;
  QeSmartPtr<QeDbDatabase> db;
  std::string warnings;
  std::string failure;
};

// The drawings kept loaded, the latest first: twins and the files of one
// document are compared with each other.
constexpr size_t kKeptDrawings = 4;
using Kept = std::list<Loaded>;

// Bytes of the error file written since `from`.
std::string errorsSince(int fd, off_t from) {
  std::fflush(stderr);
  const off_t end = lseek(fd, 0, SEEK_END);
  std::string text(end > from ? static_cast<size_t>(end - from) : 0, '\0');
  if (!text.empty() && pread(fd, text.data(), text.size(), from) < 0) text.clear();
  return text;
}

int runOnce(const std::vector<std::string>& args, std::ostream& out, Kept* kept, int errFd) {
  QeDumpOptions options;
  const char* path = nullptr;
  bool only = false;
  bool fonts = false;
  bool materials = false;
  bool sysvars = false;
  bool fields = false;
  bool evaluate = false;
  bool recover = false;
  bool audit = false;
  bool partial = false;
  bool fresh = false;
  bool auditCheck = false;
  bool drawOrder = false;
  bool cells = false;
  bool sections = false;
  bool mleaders = false;
  bool annotative = false;
  bool dimensions = false, classes = false;
  bool drawing = false;
  bool simple = false;
  bool picking = false;
  bool pickPaths = false;
  std::string pickMode;
  std::string pickArea;
  bool pickAreaNext = false;
  bool linetypes = false;
  bool projectXY = false;
  bool projectNext = false;
  bool extents = false;
  bool spatial = false;
  bool zoomExtents = false;
  bool viewports = false;
  bool queryBoxNext = false;
  bool hasQueryBox = false;
  QeGeExtents3d queryBox;
  std::string xform;
  bool xformNext = false;
  std::string through;
  bool throughNext = false;
  bool context = false;
  bool exploding = false;
  const char* acisOut = nullptr;
  bool acisOutNext = false;
  bool solids = false;
  bool solidFaces = false;
  const char* shadedDir = nullptr;
  bool shadedNext = false;
  std::uint32_t solidFlags = 0;
  for (const std::string& text : args) {
    const char* arg = text.c_str();
    if (xformNext) {
      xform = text;
      xformNext = false;
      continue;
    }
    if (queryBoxNext) {
      if (!qedumpParseBox(text, queryBox)) {
        std::fprintf(stderr, "qedump: --query-box takes X1,Y1,Z1,X2,Y2,Z2\n");
        return 2;
      }
      hasQueryBox = true;
      queryBoxNext = false;
      continue;
    }
    if (throughNext) {
      through = text;
      throughNext = false;
      continue;
    }
    if (pickAreaNext) {
      pickArea = text;
      pickAreaNext = false;
      continue;
    }
    if (projectNext) {
      // The one projection there is: onto the XY plane.
      if (text != "xy") {
        std::fprintf(stderr, "qedump: --project takes xy\n");
        return 2;
      }
      projectXY = true;
      projectNext = false;
      continue;
    }
    if (shadedNext) {
      shadedDir = arg;
      shadedNext = false;
    } else if (acisOutNext) {
      acisOut = arg;
      acisOutNext = false;
    } else if (std::strcmp(arg, "--shaded") == 0) {
      solids = shadedNext = true;
    } else if (std::strcmp(arg, "--acis-out") == 0) {
      acisOutNext = true;
    } else if (std::strcmp(arg, "--solids") == 0) {
      solids = true;
    } else if (std::strcmp(arg, "--faces") == 0) {
      solids = solidFaces = true;
    } else if (std::strcmp(arg, "--edges") == 0 || std::strcmp(arg, "--face-edges") == 0) {
      solids = true;
      solidFlags = arg[2] == 'e' ? kBrepDrawEdges : kBrepDrawEdgesByFace;
    } else if (std::strcmp(arg, "--no-groups") == 0) {
      options.objectGroups = false;
    } else if (std::strcmp(arg, "--handles") == 0) {
      options.handles = true;
    } else if (std::strncmp(arg, "--precision=", 12) == 0) {
      options.precision = std::atoi(arg + 12);
    } else if (std::strcmp(arg, "--volatile") == 0) {
      options.volatileHeader = true;
    } else if (std::strcmp(arg, "--materials") == 0) {
      materials = true;
    } else if (std::strcmp(arg, "--fonts") == 0) {
      fonts = true;
    } else if (std::strcmp(arg, "--sysvars") == 0) {
      sysvars = true;
    } else if (std::strcmp(arg, "--fields") == 0) {
      fields = true;
    } else if (std::strcmp(arg, "--evaluate") == 0) {
      evaluate = true;
    } else if (std::strcmp(arg, "--recover") == 0) {
      recover = true;
    } else if (std::strcmp(arg, "--audit") == 0) {
      audit = true;
    } else if (std::strcmp(arg, "--partial") == 0) {
      partial = true;
    } else if (std::strcmp(arg, "--fresh") == 0) {
      fresh = true;
    } else if (std::strcmp(arg, "--audit-check") == 0) {
      auditCheck = true;
    } else if (std::strcmp(arg, "--draworder") == 0) {
      drawOrder = true;
    } else if (std::strcmp(arg, "--cells") == 0) {
      cells = true;
    } else if (std::strcmp(arg, "--sections") == 0) {
      sections = true;
    } else if (std::strcmp(arg, "--mleaders") == 0) {
      mleaders = true;
    } else if (std::strcmp(arg, "--annotative") == 0) {
      annotative = true;
    } else if (std::strcmp(arg, "--dimensions") == 0 || std::strcmp(arg, "--classes") == 0) {
      (arg[2] == 'd' ? dimensions : classes) = true;
    } else if (std::strcmp(arg, "--draw") == 0) {
      drawing = true;
    } else if (std::strcmp(arg, "--project") == 0) {
      drawing = true;
      projectNext = true;
    } else if (std::strcmp(arg, "--simple") == 0) {
      drawing = simple = true;
    } else if (std::strcmp(arg, "--linetypes") == 0) {
      drawing = linetypes = true;
    } else if (std::strcmp(arg, "--ctx") == 0) {
      context = true;
    } else if (std::strcmp(arg, "--explode") == 0) {
      exploding = true;
    } else if (std::strcmp(arg, "--spatial") == 0) {
      spatial = true;
    } else if (std::strcmp(arg, "--query-box") == 0) {
      queryBoxNext = true;
    } else if (std::strcmp(arg, "--zoom-extents") == 0) {
      zoomExtents = true;
    } else if (std::strcmp(arg, "--viewports") == 0) {
      viewports = true;
    } else if (std::strcmp(arg, "--extents") == 0) {
      extents = true;
    } else if (std::strcmp(arg, "--pick") == 0) {
      picking = true;
    } else if (std::strcmp(arg, "--window") == 0 || std::strcmp(arg, "--crossing") == 0 ||
               std::strcmp(arg, "--fence") == 0) {
      picking = true;
      pickMode = arg + 2;
      pickAreaNext = true;
    } else if (std::strcmp(arg, "--paths") == 0) {
      picking = pickPaths = true;
    } else if (std::strcmp(arg, "--xform") == 0) {
      drawing = true;
      xformNext = true;
    } else if (std::strcmp(arg, "--through") == 0) {
      drawing = true;
      throughNext = true;
    } else if (std::strncmp(arg, "--xform=", 8) == 0) {
      drawing = true;
      xform = arg + 8;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      if (!only) {
        options.header = options.tables = options.blocks = options.layouts = options.objects = options.summary = false;
        only = true;
      }
      if (std::strcmp(arg, "--header") == 0) options.header = true;
      else if (std::strcmp(arg, "--tables") == 0) options.tables = true;
      else if (std::strcmp(arg, "--blocks") == 0) options.blocks = true;
      else if (std::strcmp(arg, "--layouts") == 0) options.layouts = true;
      else if (std::strcmp(arg, "--objects") == 0) options.objects = true;
      else if (std::strcmp(arg, "--summary") == 0) options.summary = true;
      else {
        std::fprintf(stderr, "qedump: unknown option %s\n", arg);
        return 2;
      }
    } else if (!path) {
      path = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!path || acisOutNext || queryBoxNext || (hasQueryBox && !spatial)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int status = 0;
  try {
    QeSmartPtr<QeDbDatabase> db;
    // Runs that change the drawing load a copy of their own.
    const bool plain = !recover && !audit && !partial && !fresh && !evaluate && !annotative;
    Kept::iterator keep = kept ? kept->begin() : Kept::iterator();
    while (kept && keep != kept->end() && keep->path != path) ++keep;
    if (plain && kept && keep != kept->end()) {
      kept->splice(kept->begin(), *kept, keep);
      std::fputs(keep->warnings.c_str(), stderr);
      if (!keep->db) {
        std::fputs(keep->failure.c_str(), stderr);
        return 1;
      }
      db = keep->db;
    } else if (recover) {
      db = qedumpRecoverFile(path, out);
    } else if (partial) {
      db = qedumpLoadFile(path, true);
      db->completeLoading();
    } else if (kept && plain) {
      if (kept->size() >= kKeptDrawings) kept->pop_back();
      const off_t before = lseek(errFd, 0, SEEK_END);
      try {
        db = qedumpLoadFile(path);
      } catch (const QeError& error) {
        kept->push_front(Loaded{path, nullptr, errorsSince(errFd, before),
                                "qedump: " + std::string(path) + ": " + error.description().toUtf8() + "\n"});
        throw;
      }
      kept->push_front(Loaded{path, db, errorsSince(errFd, before), {}});
    } else {
      db = qedumpLoadFile(path);
    }
    if (audit && !recover) qedumpAuditAsRecover(db.get());
    if (auditCheck) qedumpAuditReport(db.get(), out);
    if (acisOut) {
      status = qedumpAcisOut(db.get(), out, acisOut) ? 0 : 1;
    } else if (solids) {
      qedumpSolids(db.get(), out, solidFlags, solidFaces, shadedDir);
    } else if (context) {
      qedumpContext(db.get(), out);
    } else if (exploding) {
      status = qedumpExplode(db.get(), out, options.objectGroups);
    } else if (spatial) {
      qedumpSpatial(db.get(), out, hasQueryBox ? &queryBox : nullptr);
    } else if (zoomExtents) {
      qedumpZoomExtents(db.get(), out);
    } else if (viewports) {
      qedumpViewports(db.get(), out);
    } else if (picking) {
      if (qedumpPick(db.get(), out, pickMode, pickArea, pickPaths) != 0) {
        std::fprintf(stderr, "qedump: --pick takes --window, --crossing or --fence X1,Y1,X2,Y2[,...]\n");
        status = 2;
      }
    } else if (extents) {
      qedumpExtents(db.get(), out);
    } else if (drawing) {
      if (qedumpDraw(db.get(), out, xform, simple, projectXY, through, linetypes) != 0) {
        std::fprintf(stderr, "qedump: bad transform or stage: %s %s\n", xform.c_str(), through.c_str());
        status = 2;
      }
    } else if (drawOrder)
      qedumpDrawOrder(db.get(), out);
    else if (cells)
      qedumpCells(db.get(), out);
    else if (sections)
      qedumpSections(db.get(), out);
    else if (mleaders)
      qedumpMLeaders(db.get(), out);
    else if (annotative)
      qedumpAnnotative(db.get(), out);
    else if (dimensions || classes)
      dimensions ? qedumpDimensions(db.get(), out) : qedumpClasses(out);
    else if (fields)
      qedumpFields(db.get(), out, evaluate);
    else if (sysvars)
      qedumpSysVars(db.get(), out);
    else if (fonts)
      qedumpFonts(db.get(), out);
    else if (materials)
      qedumpMaterials(db.get(), out);
    else
      qedumpDatabase(db.get(), out, options);
  } catch (const QeError& error) {
    // Said as the program says it: the engine's own word is terse.
    const std::string why = error.code() == eQeOutOfMemory ? std::string(kNoMemory) : error.description().toUtf8();
    std::fprintf(stderr, "qedump: %s: %s\n", path, why.c_str());
    status = 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qedump: %s: %s\n", path, kNoMemory);
    status = 1;
  }
  out.flush();
  return status;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

int runBatch() {
  Kept kept;
  const int savedErr = dup(2);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> fields = splitTabs(line);
    if (fields.size() < 3) {
      std::cout << "2" << std::endl;
      continue;
    }
    std::ofstream out(fields[0], std::ios::binary | std::ios::trunc);
    const int errFd = ::open(fields[1].c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (!out || errFd < 0) {
      if (errFd >= 0) close(errFd);
      std::cout << "2" << std::endl;
      continue;
    }
    std::fflush(stderr);
    dup2(errFd, 2);
    // Each run finds and reports its fonts as a run of its own would: the
    // fonts the drawings kept loaded hold stay theirs.
    qefontReleaseTable();
    qefontCreateTable();
    qefontClearReportedSubstitutions();
    const int status = runOnce(std::vector<std::string>(fields.begin() + 2, fields.end()), out, &kept, errFd);
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(errFd);
    out.close();
    std::cout << status << std::endl;
  }
  kept.clear();
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  const bool batch = argc == 2 && std::strcmp(argv[1], "--batch") == 0;
  qedumpStartEngine();
  if (argc == 2 && std::strcmp(argv[1], "--classes") == 0) {
    qedumpClasses(std::cout);
    std::cout.flush();
    qedumpStopEngine();
    return 0;
  }
  const int status = batch ? runBatch() : runOnce(std::vector<std::string>(argv + 1, argv + argc), std::cout, nullptr, 2);
  std::cout.flush();
  qedumpStopEngine();
  return status;
} catch (const std::bad_alloc&) {
  // The engine could not even start.
  std::fputs("qedump: not enough memory to run\n", stderr);
  return 1;
}
