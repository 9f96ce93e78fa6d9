#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/ExServices.h"
#include "kernel/QeError.h"
#include "tests/RaisedCode.h"
#include "kernel/QeRxSystemServices.h"

// The program's one services object, up for the whole test run.
ExServices& testServices();

// A fresh folder below the system's temporary folder, removed at the end.
class TempFolder
{
public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return m_path; }
  std::string file(const std::string& name) const { return (m_path / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const;

private:
  std::filesystem::path m_path;
};


// Little-endian 16- and 32-bit values appended.
void put16(std::string& s, uint32_t v);
void put32(std::string& s, uint32_t v);

// A BMP file with a 40-byte header (or the 12-byte core header), the given
// palette bytes and pixel bytes.
std::string bmpFile(int32_t width, int32_t height, int bits, int compression, const std::string& palette,
                    const std::string& pixels, bool core = false, int32_t pixelOffset = -1);

// The program's module map with the host's raster module added, for the
// life of the object.
class RasterModuleInstalled
{
public:
  RasterModuleInstalled();
  ~RasterModuleInstalled();

private:
  const QeRxStaticModuleEntry* m_old;
  std::vector<QeRxStaticModuleEntry> m_map;
};
