#include "platform/QeFontconfigAnswers.h"

#include "platform/QeFontconfig.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr char kMagic[] = "lumetra font answers 1\n";
// A kept file is a few kilobytes; anything far larger is not one of ours.
constexpr std::size_t kLargestFile = 16u << 20;

// Environment settings the library reads its configuration, its folders
// and its languages from.
const char* const kSettings[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
                                 "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_DATA_DIRS",      "FC_LANG",
                                 "LANG",            "LC_ALL",          "LC_CTYPE",           "LC_MESSAGES"};

struct Kept {
  std::mutex lock;
  std::string file;
  bool read = false;
  // What the answers hold for: each key ("env:NAME", "file:PATH") with its
  // state when they were given. Empty until there are answers.
  std::map<std::string, std::string> stamps;
  std::map<std::string, std::vector<std::string>> answers;
  bool unwritten = false;
  bool writeAtExit = false;
};

std::atomic<bool> userCacheAsked{false};

Kept& kept() {
  // Never destroyed: the exit hook may run after static destructors began.
  static Kept& k = *new Kept;
  return k;
}

// Under the lock: another file, nothing of the last one kept.
void startOver(Kept& k, const std::string& file) {
  k.file = file;
  k.read = false;
  k.stamps.clear();
  k.answers.clear();
  k.unwritten = false;
}

// Under the lock: the user's file, when it was asked for and no other was
// given since.
void settleFile(Kept& k) {
  if (!userCacheAsked.exchange(false)) return;
  const std::string file = qeFontconfigUserAnswersFile();
  if (file != k.file) startOver(k, file);
}

// The present state of a stamp's key; empty for a key of no known kind,
// which then never holds.
std::string stateOf(const std::string& key) {
  if (key.rfind("env:", 0) == 0) {
    const char* value = std::getenv(key.c_str() + 4);
    return value ? "=" + std::string(value) : "-";
  }
  if (key.rfind("file:", 0) == 0) {
    struct stat info;
    if (stat(key.c_str() + 5, &info) != 0) return "-";
    char text[200];
    std::snprintf(text, sizeof text, "%llu %llu %o %lld %lld.%09ld %lld.%09ld",
                  static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                  static_cast<unsigned>(info.st_mode), static_cast<long long>(info.st_size),
                  static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec,
                  static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
    return text;
  }
  return std::string();
}

// The library lists the folders it read configuration from (a file added
// to one changes the folder) and every font folder with its subfolders
// (where a font added shows the same way).
void addFile(std::set<std::string>& keys, const std::string& path) {
  if (!path.empty()) keys.insert("file:" + path);
}

void addList(std::set<std::string>& keys, const QeFontconfig* fc, FcStrList* list) {
  if (!list) return;
  while (FcChar8* item = fc->strListNext(list)) addFile(keys, reinterpret_cast<const char*>(item));
  fc->strListDone(list);
}

// What the started library's answers depend on. False when the library
// cannot tell (its answers are then not kept).
bool takeStamps(std::map<std::string, std::string>& stamps) {
  const QeFontconfig* fc = qeFontconfig();
  if (!fc) return false;
  std::set<std::string> keys;
  for (const char* name : kSettings) keys.insert(std::string("env:") + name);
  Dl_info library;
  if (dladdr(reinterpret_cast<void*>(fc->init), &library) && library.dli_fname)
    addFile(keys, library.dli_fname);
  addList(keys, fc, fc->configGetConfigFiles(nullptr));
  addList(keys, fc, fc->configGetConfigDirs(nullptr));
  addList(keys, fc, fc->configGetFontDirs(nullptr));
  // Where a user's configuration and fonts would be, present or not: one
  // made later changes what the library answers.
  const char* home = std::getenv("HOME");
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* configFile = std::getenv("FONTCONFIG_FILE");
  addFile(keys, configFile && *configFile ? configFile : "/etc/fonts/fonts.conf");
  addFile(keys, "/etc/fonts");
  addFile(keys, "/etc/fonts/conf.d");
  addFile(keys, "/etc/fonts/local.conf");
  std::string userConfig =
      configHome && *configHome == '/' ? configHome : home ? std::string(home) + "/.config" : std::string();
  if (!userConfig.empty()) {
    addFile(keys, userConfig + "/fontconfig/fonts.conf");
    addFile(keys, userConfig + "/fontconfig/conf.d");
  }
  if (home) {
    addFile(keys, std::string(home) + "/.fonts.conf");
    addFile(keys, std::string(home) + "/.fonts.conf.d");
    addFile(keys, std::string(home) + "/.fonts");
  }
  if (dataHome && *dataHome == '/')
    addFile(keys, std::string(dataHome) + "/fonts");
  else if (home)
    addFile(keys, std::string(home) + "/.local/share/fonts");
  addFile(keys, "/usr/share/fonts");
  addFile(keys, "/usr/local/share/fonts");
  stamps.clear();
  for (const std::string& key : keys) stamps[key] = stateOf(key);
  return true;
}

void putField(std::string& out, const std::string& field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += '\n';
}

// Reads the kept file field by field; every length and count is checked
// against what is left, so a damaged or foreign file is refused whole.
class Reader {
public:
  explicit Reader(const std::string& text) : m_text(text) {}
  bool field(std::string& out) {
    std::size_t length = 0, at = m_at;
    while (at < m_text.size() && m_text[at] >= '0' && m_text[at] <= '9' && at - m_at < 9)
      length = length * 10 + static_cast<std::size_t>(m_text[at++] - '0');
    if (at == m_at || at >= m_text.size() || m_text[at] != ':') return false;
    ++at;
    if (length > m_text.size() - at || m_text.size() - at - length < 1 || m_text[at + length] != '\n') return false;
    out.assign(m_text, at, length);
    m_at = at + length + 1;
    return true;
  }
  // A count of items of at least `each` fields, no more than the rest holds.
  bool count(std::size_t& n, std::size_t each) {
    std::string text;
    if (!field(text) || text.empty() || text.size() > 9) return false;
    n = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n <= (m_text.size() - m_at) / (2 * each);
  }
  bool atEnd() const { return m_at == m_text.size(); }
  void skip(std::size_t n) { m_at = n; }

private:
  const std::string& m_text;
  std::size_t m_at = 0;
};

bool parse(const std::string& text, std::map<std::string, std::string>& stamps,
           std::map<std::string, std::vector<std::string>>& answers) {
  const std::string magic = kMagic;
  if (text.compare(0, magic.size(), magic) != 0) return false;
  Reader in(text);
  in.skip(magic.size());
  std::size_t n = 0;
  if (!in.count(n, 2)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    std::string key, state;
    if (!in.field(key) || !in.field(state)) return false;
    stamps[key] = state;
  }
  if (!in.count(n, 2)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    std::string question;
    std::size_t fields = 0;
    if (!in.field(question) || !in.count(fields, 1)) return false;
    std::vector<std::string> answer(fields);
    for (std::string& f : answer)
      if (!in.field(f)) return false;
    answers[question] = std::move(answer);
  }
  return in.atEnd();
}

// Under the lock: the file read once; its answers taken only when every
// stamp still holds.
void readOnce(Kept& k) {
  if (k.read) return;
  k.read = true;
  if (k.file.empty()) return;
  std::ifstream in(k.file, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::size_t>(size) > kLargestFile) return;
  in.seekg(0);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), size)) return;
  std::map<std::string, std::string> stamps;
  std::map<std::string, std::vector<std::string>> answers;
  if (!parse(text, stamps, answers) || stamps.empty()) return;
  for (const auto& [key, state] : stamps) {
    const std::string now = stateOf(key);
    if (now.empty() || now != state) return;
  }
  k.stamps = std::move(stamps);
  k.answers = std::move(answers);
}

bool makeFolders(const std::string& file) {
  for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool writeLocked(Kept& k) {
  if (!k.unwritten) return true;
  if (k.file.empty() || !makeFolders(k.file)) return false;
  std::string out = kMagic;
  putField(out, std::to_string(k.stamps.size()));
  for (const auto& [key, state] : k.stamps) {
    putField(out, key);
    putField(out, state);
  }
  putField(out, std::to_string(k.answers.size()));
  for (const auto& [question, answer] : k.answers) {
    putField(out, question);
    putField(out, std::to_string(answer.size()));
    for (const std::string& field : answer) putField(out, field);
  }
  // Written aside and renamed over, so that a run reading meanwhile sees
  // the old file or the new one, never half of one.
  const std::string part = k.file + "." + std::to_string(getpid()) + ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    if (!file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush()) {
      std::remove(part.c_str());
      return false;
    }
  }
  if (std::rename(part.c_str(), k.file.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  k.unwritten = false;
  return true;
}

void writeAtExit() {
  Kept& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  writeLocked(k);
}

}  // namespace

void qeFontconfigKeepAnswersIn(const std::string& file) {
  Kept& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  userCacheAsked = false;
  startOver(k, file);
}

void qeFontconfigKeepAnswersInUserCache() { userCacheAsked = true; }

std::string qeFontconfigUserAnswersFile() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (cache && *cache == '/')
    folder = cache;
  else if (home && *home == '/')
    folder = std::string(home) + "/.cache";
  return folder.empty() ? folder : folder + "/lumetra/font-answers";
}

bool qeFontconfigKeptAnswer(const std::string& question, std::vector<std::string>& answer) {
  Kept& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  settleFile(k);
  if (k.file.empty()) return false;
  readOnce(k);
  auto it = k.answers.find(question);
  if (it == k.answers.end()) return false;
  answer = it->second;
  return true;
}

void qeFontconfigKeepAnswer(const std::string& question, const std::vector<std::string>& answer) {
  Kept& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  settleFile(k);
  if (k.file.empty()) return;
  readOnce(k);
  if (k.stamps.empty() && !takeStamps(k.stamps)) return;
  k.answers[question] = answer;
  k.unwritten = true;
  if (!k.writeAtExit) {
    k.writeAtExit = true;
    std::atexit(writeAtExit);
  }
}

bool qeFontconfigWriteKeptAnswers() {
  Kept& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  return writeLocked(k);
}
