#pragma once
// The system's font configuration library, opened when a font is first
// asked for: linking it would load it, and the libraries it needs, into
// every run. One start for the process, shared by every asker.

#include <fontconfig/fontconfig.h>

struct QeFontconfig {
  decltype(&FcInit) init = nullptr;
  decltype(&FcFini) fini = nullptr;
  decltype(&FcPatternCreate) patternCreate = nullptr;
  decltype(&FcPatternAddString) patternAddString = nullptr;
  decltype(&FcPatternAddInteger) patternAddInteger = nullptr;
  decltype(&FcPatternAddCharSet) patternAddCharSet = nullptr;
  decltype(&FcPatternGetString) patternGetString = nullptr;
  decltype(&FcPatternGetInteger) patternGetInteger = nullptr;
  decltype(&FcPatternDestroy) patternDestroy = nullptr;
  decltype(&FcConfigSubstitute) configSubstitute = nullptr;
  decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
  decltype(&FcFontMatch) fontMatch = nullptr;
  decltype(&FcCharSetCreate) charSetCreate = nullptr;
  decltype(&FcCharSetAddChar) charSetAddChar = nullptr;
  decltype(&FcCharSetDestroy) charSetDestroy = nullptr;
  decltype(&FcConfigGetFontDirs) configGetFontDirs = nullptr;
  decltype(&FcConfigGetConfigDirs) configGetConfigDirs = nullptr;
  decltype(&FcConfigGetConfigFiles) configGetConfigFiles = nullptr;
  decltype(&FcStrListNext) strListNext = nullptr;
  decltype(&FcStrListDone) strListDone = nullptr;
  decltype(&FcObjectSetBuild) objectSetBuild = nullptr;
  decltype(&FcObjectSetDestroy) objectSetDestroy = nullptr;
  decltype(&FcFontList) fontList = nullptr;
  decltype(&FcFontSetDestroy) fontSetDestroy = nullptr;
};

// The started library, or null when it cannot be had, or while memory is
// too short to start or ask it (it does not survive running out: a
// configuration read half-way, a lookup that faults). A caller given null
// goes on as without the library: the font is missing.
const QeFontconfig* qeFontconfig();
