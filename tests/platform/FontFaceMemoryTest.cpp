// A face looked up while memory is short: missing, as an unknown family's
// is, and found again once there is room.
#include "platform/QeFontFace.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// The address space the process holds now, in bytes (unused where the
// sanitizers skip the test).
[[maybe_unused]] rlim_t MappedNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  return 0;
}

}  // namespace

TEST(FontFace, ShortOfMemoryAFaceIsMissingNotAFault) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers hold address space of their own";
#else
  QeFontFaceMatch installed;
  if (!qeFontFaceFind("DejaVu Sans", false, false, installed) || !installed.exact)
    GTEST_SKIP() << "DejaVu Sans is not installed";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = MappedNow() + (2u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    QeFontFaceMatch match;
    if (qeFontFaceFind("DejaVu Sans", false, false, match) || qeFontFaceForCharacter(U'A', "DejaVu Sans", match))
      _exit(1);
    limit.rlim_cur = unlimited;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    _exit(qeFontFaceFind("DejaVu Sans", false, false, match) && match.exact ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the lookup faulted";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: found short of memory; 2: not found with room again";
#endif
}
