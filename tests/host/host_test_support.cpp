#include "host_test_support.h"

#include <atomic>
#include <unistd.h>

#include "host/ExHostAppServices.h"

namespace
{

class EngineEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { InitEngine(&testServices()); }
  void TearDown() override { UninitEngine(); }
};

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
  static std::atomic<int> counter{0};
  m_path = std::filesystem::temp_directory_path() /
           ("host_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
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

// The system's font configuration library keeps parts of its parsed
// configuration unreachable for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}
