// Developer's tool over solid-model data (SAT or SAB files):
//   acisdump --tokens FILE              every token up to the end marker
//   acisdump --roundtrip FILE [--via sab|sat] [--at VERSION] [--out FILE]
//                                       import, export, compare the tokens
//   acisdump --attrs FILE               every attribute with its owner
//   acisdump --brep FILE                the body kind, its faces, edges and
//                                       vertices, checked; every face cut out
//   acisdump --sample N FILE            for every curve and surface record,
//                                       the largest distance of N points of
//                                       its NURBS form to the exact geometry
// Exit 0 when all is well, 1 on a difference or a failure, 2 on usage.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/acisdump/BrepDump.h"
#include "geometry/QeGeSurface.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisAttrib.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisSample.h"
#include "modeler/acis/AcisSplSur.h"
#include "modeler/acis/AcisSurfaceAdapters.h"
#include "modeler/acis/AcisTokenList.h"

namespace {

// Reads the file in binary mode, so that the bytes of a SAB file arrive unchanged. An empty file
// gives an empty vector and true; whether the bytes are a model is left to the readers.
bool load(const char* path, std::vector<std::uint8_t>& bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes.assign(std::istreambuf_iterator<char>(f), {});
  return true;
}

// Turns the ACIS exception into text, so that callers can test a string. An empty list alone does
// not mean failure: callers look at error, which must be empty on entry because success does not
// clear it.
std::vector<ACIS::ListedToken> tokensOf(std::span<const std::uint8_t> bytes, bool* binary, std::string& error) {
  try {
    return ACIS::listTokens(bytes, binary);
  } catch (const ACIS::ABException& e) {
    error = e.message();
  }
  return {};
}

// A view of the string's bytes, not a copy: the string must outlive the span and stay unchanged
// while it is in use.
std::span<const std::uint8_t> span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

int dumpTokens(const char* path, std::span<const std::uint8_t> bytes) {
  std::string error;
  const auto tokens = tokensOf(bytes, nullptr, error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  // One record makes one line: a keyword opens it without a space, other tokens follow as "
  // kind:text", and an "end" token closes it with "#".
  for (const auto& t : tokens) {
    if (t.kind == "end") std::printf("#\n");
    else if (t.kind == "keyword") std::printf("%s", t.text.c_str());
    else std::printf(" %s:%s", t.kind.c_str(), t.text.c_str());
    // The marker was already printed by the general case above; it has no "end" token after it, so
    // its line is closed here.
    if (t.kind == "marker") std::printf("\n");
  }
  return 0;
}

// The flags join a version number with one format bit. A failure is reported here, so callers just
// return 1.
bool exportAs(ACIS::File& file, std::uint32_t flags, std::string& out, const char* path) {
  if (file.exportSat(out, flags)) return true;
  std::fprintf(stderr, "%s: export failed: %s\n", path, file.lastError().c_str());
  return false;
}

// Exports what was imported and compares the two token lists, so differences in spacing or line
// breaks of the text form need not match byte for byte.
int roundTrip(const char* path, std::span<const std::uint8_t> bytes, const std::string& via, int at,
              const char* outPath) {
  ACIS::File file;
  std::uint32_t format = 0;
  if (!file.importSat(bytes, &format)) {
    std::fprintf(stderr, "%s: import failed: %s\n", path, file.lastError().c_str());
    return 1;
  }
  if (file.nonFiniteCount())
    std::fprintf(stderr, "%s: %d NaN or infinite values read as 0\n", path, file.nonFiniteCount());
  // The final export uses the form the input had, text or binary, whatever --via asks for in
  // between; the two token lists then come from the same form.
  const bool binary = format & ACIS::kFormatBinary;
  const std::uint32_t own = binary ? ACIS::kFormatBinary : ACIS::kFormatText;
  std::string out;
  // With "--via sab" a SAT file goes SAT, SAB, SAT: it is exported as SAB, imported into a second
  // File, and that one is exported as SAT. Losses of either form thus show in the final
  // comparison.
  if (!via.empty()) {
    // Through the other form and back.
    std::string middle;
    if (!exportAs(file, std::uint32_t(at) | (via == "sab" ? ACIS::kFormatBinary : ACIS::kFormatText), middle, path))
      return 1;
    ACIS::File again;
    if (!again.importSat(span(middle))) {
      std::fprintf(stderr, "%s: import of the %s form failed: %s\n", path, via.c_str(), again.lastError().c_str());
      return 1;
    }
    if (!exportAs(again, std::uint32_t(at) | own, out, path)) return 1;
  } else if (!exportAs(file, std::uint32_t(at) | own, out, path)) {
    return 1;
  }
  // Written before the comparison, so that the output can be looked at even when the run ends with
  // a difference.
  if (outPath) std::ofstream(outPath, std::ios::binary).write(out.data(), std::streamsize(out.size()));
  // Another version may file other tokens, so nothing is compared then. For a version 400 file,
  // --at 700 stops here with exit 0, while --at 400 or no --at goes on.
  if (at != 0 && at != file.version()) {
    std::printf("%s: written at %d\n", path, at);
    return 0;
  }
  std::string error;
  const auto before = tokensOf(bytes, nullptr, error);
  // The second listing runs only if the first succeeded; otherwise the first error stays in place
  // and is the one reported.
  const auto after = error.empty() ? tokensOf(span(out), nullptr, error) : before;
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  const std::string diff = ACIS::compareTokens(before, after);
  if (!diff.empty()) {
    std::fprintf(stderr, "%s: differs at %s\n", path, diff.c_str());
    return 1;
  }
  std::printf("%s: %zu tokens, %d records, same\n", path, before.size(), file.recordCount());
  return 0;
}

// Prints each attribute with its owner and walks the owner's chain to find it again. One attribute
// that is not reached makes the exit code 1, but the listing goes on to the last record.
int dumpAttributes(const char* path, std::span<const std::uint8_t> bytes) {
  ACIS::File file;
  if (!file.importSat(bytes)) {
    std::fprintf(stderr, "%s: import failed: %s\n", path, file.lastError().c_str());
    return 1;
  }
  int bad = 0;
  try {
    for (int i = 0; i < file.recordCount(); ++i) {
      auto* a = dynamic_cast<ACIS::Attrib*>(file.recordAt(i));
      if (!a) continue;
      ACIS::ENTITY* owner = a->owner();
      std::printf("%d %s owner %d", i, a->keyword(file.version()).c_str(), owner ? owner->number() : -1);
      if (auto* h = dynamic_cast<ACIS::Adesksolidhistory_persubent*>(a)) {
        // The stored count is shown when it is not 0, so it can differ from the number of triples
        // that follow it.
        std::printf(" count %d", h->storedCount() ? h->storedCount() : int(h->entries().size()));
        for (const auto& e : h->entries()) std::printf(" (%d %d %d)", e[0], e[1], e[2]);
      }
      // The owner's chain must reach this attribute, and links agree.
      bool found = false;
      int steps = 0;
      ACIS::Attrib* before = nullptr;
      // The step limit ends the walk when damaged links form a loop, since a sound chain cannot be
      // longer than the record count. An attribute without an owner has no chain and is reported
      // as not found.
      for (ACIS::Attrib* at = owner ? owner->firstAttribute() : nullptr; at && steps <= file.recordCount();
           at = at->next(), ++steps) {
        // A previous link may be absent, but if present it must name the attribute just passed.
        // The test comes before the match, so an attribute counts as found only when its own links
        // and those before it agree.
        if (at->owner() != owner || (at->previous() && at->previous() != before)) break;
        if (at == a) found = true;
        before = at;
      }
      std::printf("%s\n", found ? "" : " NOT IN ITS OWNER'S CHAIN");
      bad += !found;
    }
  } catch (const ACIS::ABException& e) {
    std::fprintf(stderr, "%s: %s\n", path, e.message().c_str());
    return 1;
  }
  return bad ? 1 : 0;
}

// Distances are reported relative to the size of the body's geometry; a
// form off by more than 1e-9 of it fails the run.
int sample(const char* path, std::span<const std::uint8_t> bytes, int count) {
  ACIS::File file;
  if (!file.importSat(bytes)) {
    std::fprintf(stderr, "%s: import failed: %s\n", path, file.lastError().c_str());
    return 1;
  }
  const double size = ACIS::geometrySize(file);
  int checked = 0, bad = 0;
  try {
    for (int i = 0; i < file.recordCount(); ++i) {
      ACIS::ENTITY* record = file.recordAt(i);
      double distance = 0.0;
      bool formed = false;
      int type = 0;
      const char* failure = nullptr;
      auto* s = dynamic_cast<ACIS::Surface*>(record);
      auto* c = dynamic_cast<ACIS::Curve*>(record);
      if (!s && !c) continue;
      try {
        auto* spline = s ? dynamic_cast<ACIS::SplineDef*>(&s->definition()) : nullptr;
        // A spline surface is measured only if its geometry object is of the external kind; any
        // other kind is itself the approximation, and a missing one counts as bad.
        std::unique_ptr<QeGeSurface> exact = spline ? ACIS::unwrapGeSurface(spline->createGeSurface()) : nullptr;
        if (spline && (!exact || int(exact->type()) != ACIS::kGeExternalSurface)) {
          // Nothing exact to measure the approximation against: it is the surface.
          std::printf("%d %s type %d %s\n", i, record->keyword(file.version()).c_str(), s->definition().geType(),
                      exact ? "approximation" : "NO NURBS FORM");
          ++checked;
          bad += !exact;
          continue;
        }
        if (s) {
          QeGeInterval u, v;
          type = s->definition().geType();
          ACIS::sampleRanges(s->definition(), size, u, v);
          formed = ACIS::sampleSurface(s->definition(), u, v, count, distance);
        } else {
          QeGeInterval range = ACIS::toGeInterval(c->definition().interval());
          // An unbounded curve, such as a straight line, cannot be sampled over its full range.
          // With a size of 250 it is sampled from -250 to 250.
          if (!range.isBounded()) range.set(-size, size);
          type = c->curveKind();
          formed = ACIS::sampleCurve(c->definition(), range, count, distance);
        }
      } catch (const QeError&) {
        // Degenerate data the geometry library refuses (a zero axis, ...).
        failure = "GEOMETRY ERROR";
      }
      ++checked;
      // With a size of 200 the limit is 2e-7. A NaN distance fails the comparison and so counts as
      // off.
      const bool ok = !failure && formed && distance <= 1e-9 * size;
      bad += !ok;
      std::printf("%d %s type %d %s %.3g\n", i, record->keyword(file.version()).c_str(), type,
                  failure ? failure : formed ? (ok ? "within" : "OFF") : "NO NURBS FORM", distance / size);
    }
  } catch (const ACIS::ABException& e) {
    std::fprintf(stderr, "%s: %s\n", path, e.message().c_str());
    return 1;
  }
  std::printf("%s: %d records sampled, size %.6g, %d off\n", path, checked, size, bad);
  return bad ? 1 : 0;
}

int usage() {
  std::fprintf(stderr, "usage: acisdump --tokens FILE | --roundtrip FILE [--via sab|sat] [--at VERSION] "
                       "[--out FILE] | --attrs FILE | --brep FILE | --sample N FILE\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  // This mode is handled first because its number stands before the file name, while the other
  // modes have the file name in second place.
  if (mode == "--sample") {
    std::vector<std::uint8_t> bytes;
    // Text that is not a number gives 0 from atoi, which leads to the usage message just as a
    // wrong argument count does.
    const int count = argc == 4 ? std::atoi(argv[2]) : 0;
    if (count <= 0) return usage();
    if (!load(argv[3], bytes)) {
      std::fprintf(stderr, "%s: cannot read\n", argv[3]);
      return 1;
    }
    return sample(argv[3], bytes, count);
  }
  const char* path = argv[2];
  std::string via;
  int at = 0;
  const char* outPath = nullptr;
  // Options are read as name and value pairs in every mode but --sample; only --roundtrip uses
  // their values.
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--via")) via = argv[i + 1];
    else if (!std::strcmp(argv[i], "--at")) at = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--out")) outPath = argv[i + 1];
    else return usage();
  }
  if (!via.empty() && via != "sab" && via != "sat") return usage();
  std::vector<std::uint8_t> bytes;
  if (!load(path, bytes)) {
    std::fprintf(stderr, "%s: cannot read\n", path);
    return 1;
  }
  if (mode == "--tokens") return dumpTokens(path, bytes);
  if (mode == "--roundtrip") return roundTrip(path, bytes, via, at, outPath);
  if (mode == "--attrs") return dumpAttributes(path, bytes);
  if (mode == "--brep") return dumpBrep(path, bytes);
  return usage();
}
