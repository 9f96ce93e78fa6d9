/*
 * Gives the default system services: message texts, GUID texts and the loading of built-in
 * modules. loadModuleBinary searches the table given to SetStaticModuleMap, so that has to be set
 * first; without it no module is found. formatMessageV packs its arguments and goes through
 * formatMessage, which hands them to QeBaseFormatMessage.
 */
#include "kernel/QeRxSystemServices.h"

#include <algorithm>
#include <random>
#include <string>

#include "kernel/QeFormat.h"
#include "kernel/QeRxModule.h"

namespace
{
// Borrowed, not copied: the table must outlive its use here, and a null name ends it.
const QeRxStaticModuleEntry* g_pStaticModuleMap = nullptr;

// Module names compare without regard to case, as the linker's keys do, and
// by their file name: built-in modules have no folder.
bool mapNameMatches(const char16_t* mapName, const QeString& requested)
{
  // The later of the two separators counts: bin/x\Foo.qrm leaves Foo.qrm, which matches the map
  // name foo through the extension added below.
  const int sep = std::max(requested.findLast(u'\\'), requested.findLast(u'/'));
  const QeString base = sep >= 0 ? requested.mid(sep + 1) : requested;
  if (QeCompareNoCase(mapName, base.c_str()) == 0)
    return true;
  QeString withExt(mapName);
  withExt += u".qrm";
  return QeCompareNoCase(withExt.c_str(), base.c_str()) == 0;
}
} // namespace

void SetStaticModuleMap(const QeRxStaticModuleEntry* pMap)
{
  g_pStaticModuleMap = pMap;
}

const QeRxStaticModuleEntry* GetStaticModuleMap()
{
  return g_pStaticModuleMap;
}

QeString QeBaseFormatMessage(QeResult code, va_list* pArgs)
{
  // Without arguments the text comes back unformatted, its placeholders as they stand.
  const char16_t* pText = QeResultMessageText(code);
  std::u16string out;
  if (!pText)
    out = QeFormatWide(u"Unknown message (code: %d)", code);
  else if (pArgs)
    QeFormatWideV(out, pText, *pArgs);
  else
    return QeString(pText);
  return QeString(std::u16string_view(out));
}

QeString QeRxSystemServices::formatMessage(QeResult code, va_list* pArgs)
{
  return QeBaseFormatMessage(code, pArgs);
}

QeString QeRxSystemServices::formatMessageV(QeResult code, ...)
{
  va_list args;
  va_start(args, code);
  QeString text;
  try
  {
    text = formatMessage(code, &args);
  }
  catch (...)
  {
    // va_end has to run on the raising path too.
    va_end(args);
    throw;
  }
  va_end(args);
  return text;
}

void QeRxSystemServices::systemWarning(QeResult, const QeString&)
{
}

QeRxObjectPtr QeRxSystemServices::openStream(const QeString&, unsigned int, int, int)
{
  return QeRxObjectPtr();
}

int QeRxSystemServices::ansiCodePageId() const
{
  return kQeThreadAnsiCodePage;
}

QeString QeRxSystemServices::newGuidText()
{
  std::random_device device;
  std::mt19937_64 engine((static_cast<uint64_t>(device()) << 32) ^ device());
  uint8_t bytes[16];
  for (int i = 0; i < 16; i += 8)
  {
    // Each draw fills eight bytes, lowest first.
    const uint64_t v = engine();
    for (int k = 0; k < 8; ++k)
      bytes[i + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  // Keeps the low bits and sets the marks: 0xAB becomes 0x4B here, 0xFF becomes 0xBF below.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // variant
  const std::u16string text = QeFormatWide(
    u"{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0], bytes[1], bytes[2], bytes[3],
    bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
    bytes[15]);
  return QeString(std::u16string_view(text));
}

QeRxModule* QeRxSystemServices::loadModuleBinary(const QeString& moduleName, bool silent)
{
  for (const QeRxStaticModuleEntry* p = g_pStaticModuleMap; p && p->name; ++p)
  {
    // The first match wins, and its entry function gets the name as requested, folder included.
    if (p->entry && mapNameMatches(p->name, moduleName))
      return p->entry(moduleName);
  }
  if (silent)
    return nullptr;
  throw QeError_FileNotFound(moduleName);
}

void QeRxSystemServices::unloadModuleBinary(QeRxModule* pModule)
{
  if (pModule)
    pModule->destroyModule();
}

QeString QeRxSystemServices::moduleFileFromName(const QeString& appName)
{
  QeString name(appName);
  name.trimLeft();
  name.trimRight();
  // Added without a look at what is there, so the name has to come bare: " Foo " gives Foo.qrm.
  name += u".qrm";
  return name;
}
