/*
 * Brings the engine up before the first test and down after the last, and holds the helpers the
 * host tests share: a scratch folder, little-endian writers and a BMP builder on top of them, and
 * a swap of the static module map. The environment registered here starts the engine with the same
 * services object that testServices hands to the tests, so engine and tests share one instance.
 */
#include "host_test_support.h"

#include <atomic>
#include <unistd.h>

#include "host/ExHostAppServices.h"
#include "host/ExRasterModule.h"

namespace
{

class EngineEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { InitEngine(&testServices()); }
  void TearDown() override { UninitEngine(); }
};

// Registered while statics are initialised, before RUN_ALL_TESTS. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_engine =
  ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace

ExServices& testServices()
{
  static ExServices services;
  return services;
}

TempFolder::TempFolder()
{
  // The process id keeps parallel test runs apart and the counter keeps folders of one run apart.
  static std::atomic<int> counter{0};
  m_path = std::filesystem::temp_directory_path() /
           ("host_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
  // With an error code the removal does not throw, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const
{
  std::filesystem::path target = m_path / name;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return target.string();
}

void put16(std::string& s, uint32_t v)
{
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v)
{
  put16(s, v);
  put16(s, v >> 16);
}

std::string bmpFile(int32_t width, int32_t height, int bits, int compression, const std::string& palette,
                    const std::string& pixels, bool core, int32_t pixelOffset)
{
  const int headerSize = core ? 12 : 40;
  std::string s = "BM";
  // A negative pixelOffset means the pixels follow the palette directly: 14 + 40 + 8 palette bytes
  // gives 62.
  const uint32_t offset = pixelOffset >= 0 ? uint32_t(pixelOffset) : uint32_t(14 + headerSize + palette.size());
  put32(s, uint32_t(offset + pixels.size()));
  put32(s, 0);
  put32(s, offset);
  put32(s, uint32_t(headerSize));
  if (core)
  {
    put16(s, uint32_t(width));
    put16(s, uint32_t(height));
    put16(s, 1);
    put16(s, uint32_t(bits));
  }
  else
  {
    put32(s, uint32_t(width));
    put32(s, uint32_t(height));
    put16(s, 1);
    put16(s, uint32_t(bits));
    put32(s, uint32_t(compression));
    put32(s, uint32_t(pixels.size()));
    put32(s, 2835);
    put32(s, 2835);
    put32(s, 0);
    put32(s, 0);
  }
  return s + palette + pixels;
}

RasterModuleInstalled::RasterModuleInstalled() : m_old(GetStaticModuleMap())
{
  // Copies the entries up to the null-named end mark; a null map gives an empty copy.
  for (const QeRxStaticModuleEntry* p = m_old; p && p->name; ++p)
    m_map.push_back(*p);
  m_map.push_back({u"RxRasterServices", &ExRasterModuleEntry});
  m_map.push_back({nullptr, nullptr});
  // The engine is handed a pointer into m_map, so the vector must not change from here until the
  // old map is put back.
  SetStaticModuleMap(m_map.data());
}

RasterModuleInstalled::~RasterModuleInstalled() { SetStaticModuleMap(m_old); }

// The system's font configuration library keeps parts of its parsed
// configuration unreachable for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}
