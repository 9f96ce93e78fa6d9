#include "platform/QeFontconfig.h"

#include "platform/QeDlSymbol.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

namespace {

constexpr std::size_t kStartRoom = 32u << 20;
constexpr std::size_t kLookupRoom = 8u << 20;

bool roomFor(std::size_t bytes) {
  // Address space is asked for, not memory: nothing is touched, and the
  // heap's own tuning is left alone.
  void* spare = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (spare == MAP_FAILED) return false;
  munmap(spare, bytes);
  return true;
}

}  // namespace

const QeFontconfig* qeFontconfig() {
  static std::mutex lock;
  static const QeFontconfig* ready = nullptr;
  static bool settled = false;
  std::lock_guard<std::mutex> guard(lock);
  if (settled) return ready && roomFor(kLookupRoom) ? ready : nullptr;
  // Short of memory, the start waits for a later asker.
  if (!roomFor(kStartRoom)) return nullptr;
  settled = true;
  void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static QeFontconfig fc;
  bool bound = true;
  auto bind = [&](auto& fn, const char* name) { qeBindSymbol(library, fn, name, bound); };
  bind(fc.init, "FcInit");
  bind(fc.fini, "FcFini");
  bind(fc.patternCreate, "FcPatternCreate");
  bind(fc.patternAddString, "FcPatternAddString");
  bind(fc.patternAddInteger, "FcPatternAddInteger");
  bind(fc.patternAddCharSet, "FcPatternAddCharSet");
  bind(fc.patternGetString, "FcPatternGetString");
  bind(fc.patternGetInteger, "FcPatternGetInteger");
  bind(fc.patternDestroy, "FcPatternDestroy");
  bind(fc.configSubstitute, "FcConfigSubstitute");
  bind(fc.defaultSubstitute, "FcDefaultSubstitute");
  bind(fc.fontMatch, "FcFontMatch");
  bind(fc.charSetCreate, "FcCharSetCreate");
  bind(fc.charSetAddChar, "FcCharSetAddChar");
  bind(fc.charSetDestroy, "FcCharSetDestroy");
  bind(fc.configGetFontDirs, "FcConfigGetFontDirs");
  bind(fc.configGetConfigDirs, "FcConfigGetConfigDirs");
  bind(fc.configGetConfigFiles, "FcConfigGetConfigFiles");
  bind(fc.strListNext, "FcStrListNext");
  bind(fc.strListDone, "FcStrListDone");
  bind(fc.objectSetBuild, "FcObjectSetBuild");
  bind(fc.objectSetDestroy, "FcObjectSetDestroy");
  bind(fc.fontList, "FcFontList");
  bind(fc.fontSetDestroy, "FcFontSetDestroy");
  if (!bound || !fc.init()) return nullptr;
  // Its configuration lives for the process; given back at exit so that
  // leak checkers see a clean end.
  std::atexit(fc.fini);
  ready = &fc;
  return ready;
}
