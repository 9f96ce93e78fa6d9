#pragma once

// What the 2004-family and 2007 containers have in common, so that one
// loader reads either: the file start, the named sections, the input stream,
// the engine's services, the file lock and the decryption hook. Each
// container's own controller derives from it and adds its header, page map
// and codecs.

#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "fileio/dwg/container/QeDwgPagedStream.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeThreads.h"

#include <map>
#include <string>
#include <vector>

// The sections of one file by name, in section-map order (a later section of
// the same name replaces the earlier one but keeps its place).
template <class Section>
class QeDwgSectionTable
{
public:
  using Ptr = QeSmartPtr<Section>;

  Ptr find(const QeString& name) const
  {
    auto found = m_byName.find(std::u16string(name.view()));
    return found == m_byName.end() ? Ptr() : found->second;
  }
  // Sections without a name are left out.
  void add(const Ptr& section)
  {
    if (section->name().isEmpty())
      return;
    std::u16string key(section->name().view());
    if (!m_byName.count(key))
      m_order.push_back(key);
    m_byName[key] = section;
  }
  void clear()
  {
    m_byName.clear();
    m_order.clear();
  }
  std::vector<QeString> names() const
  {
    std::vector<QeString> names;
    for (const std::u16string& key : m_order)
      names.emplace_back(std::u16string_view(key));
    return names;
  }

private:
  std::map<std::u16string, Ptr> m_byName;
  std::vector<std::u16string> m_order;
};

class QeDwgPagedContainer
{
public:
  QeDwgPagedContainer();
  virtual ~QeDwgPagedContainer();
  QeDwgPagedContainer(const QeDwgPagedContainer&) = delete;
  QeDwgPagedContainer& operator=(const QeDwgPagedContainer&) = delete;

  // File start, file header, page map and section map of the stream, which
  // becomes the input stream. Raises the container's codes; a bare
  // controller (pages only, no maps) raises 'unsupported method'.
  virtual void openContainer(QeStreamBuf* pFile);
  // The section of that name; null when the file has none.
  virtual QeDwgPagedStream* pagedSection(const QeString& name) const { return nullptr; }
  // Section names in section-map order.
  virtual std::vector<QeString> sectionNames() const { return {}; }
  // Present and not empty.
  bool hasSection(const QeString& name) const
  {
    QeDwgPagedStream* section = pagedSection(name);
    return section && section->length() != 0;
  }

  // What openContainer was reading when it stopped ("file header", "page
  // map" or "section map"); empty once open, and where a container does not
  // say.
  const char16_t* partBeingOpened() const { return m_opening; }
  // Whether a data page of the section whose checksum fails is still
  // decoded (the objects in a recover: the check of each object then finds
  // what the damage reached).
  virtual bool readsDamagedPages(const QeString& sectionName) const { return false; }
  // Whether a page map or section map whose checksum fails is still decoded
  // (a recover): its own checks stand, and every data page must then name
  // the section and place the map gives it.
  virtual bool readsDamagedSystemPages() const { return false; }
  // The types of the system pages read so far whose checksum failed.
  const std::vector<uint32_t>& damagedSystemPages() const { return m_damagedSystemPages; }

  const QeDwgFileStart& fileStart() const { return m_start; }
  int versionNumber() const { return m_start.versionNumber; }
  int16_t codePage() const { return m_start.codePage; }

  // The input stream with a reference added; null before it is set.
  virtual QeStreamBufPtr fileStream();
  void setFileStream(QeStreamBuf* pStream) { m_pFileStream = pStream; }
  QeMutex& fileLock() { return m_fileLock; }
  QeRxDictionary* services() const { return m_pServices.get(); }

  // The decryption hook (not owned); null means no crypt object.
  QeDwgPageCrypt* security() const { return m_pSecurity; }
  void setSecurity(QeDwgPageCrypt* pSecurity) { m_pSecurity = pSecurity; }
  // Passes the bytes to the hook; false when nothing decrypted them.
  bool decryptData(std::vector<uint8_t>& bytes) { return m_pSecurity && m_pSecurity->decryptData(bytes); }

protected:
  QeDwgFileStart m_start;
  QeDwgPageCrypt* m_pSecurity = nullptr;
  QeMutex m_fileLock;
  // The engine's services (null when the run-time is down), where a host
  // may offer a thread pool for loading pages.
  QeRxDictionaryPtr m_pServices;
  QeStreamBufPtr m_pFileStream;
  std::vector<uint32_t> m_damagedSystemPages;
  const char16_t* m_opening = u"";
};
