#pragma once
// What several graphics-system tests share.

#include <cstdint>

#include <gtest/gtest.h>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "tests/RaisedCode.h"

// A 200 by 100 picture with no resolution of its own.
class QeGsTestPicture : public QeGiRasterImage {
public:
  std::int32_t widthInPixels() const override { return 200; }
  std::int32_t heightInPixels() const override { return 100; }
  int bitsPerPixel() const override { return 24; }
  int paletteColorCount() const override { return 0; }
  std::uint32_t paletteColor(int) const override { return 0; }
  int paletteByteSize() const override { return 0; }
  void copyPalette(std::uint8_t*) const override {}
  void copyScanLines(std::uint8_t*, int, int) const override {}
  const std::uint8_t* scanLineData() const override { return nullptr; }
  QeGiPixelLayout pixelLayout() const override { return QeGiPixelLayout(); }
  int rowAlignment() const override { return 4; }
};

class RuntimeServices : public QeRxSystemServices {};

// The graphics module running under the run-time, which files its classes
// by name (variants among them), as the engine runs it.
struct ModuleUnderRuntime {
  ModuleUnderRuntime() {
    static const QeRxStaticModuleEntry modules[] = {{kQeGiModuleName, &QeGiModuleEntry}, {nullptr, nullptr}};
    SetStaticModuleMap(modules);
    services.attach(new QeRxObjectImpl<RuntimeServices>());
    InitRuntime(services.get());
    EXPECT_EQ(qegiObtainModule(), 1);
  }
  ~ModuleUnderRuntime() {
    while (qegiCurrentModule()) qegiReleaseModule();
    UninitRuntime();
    SetStaticModuleMap(nullptr);
  }
  QeSmartPtr<RuntimeServices> services;
};
