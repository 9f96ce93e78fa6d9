#pragma once

// The loader of the paged drawings of 2004 ("AC1018") and, through its
// 2010 subclass, of 2010 and 2013: the paged loader over the 2004 container
// (file start, file header, page map, section map).

#include "fileio/dwg/QeDwgAppInfo.h"
#include "fileio/dwg/QeDwgPagedFileLoader.h"
#include "fileio/dwg/container/QeDwgR18FileContainer.h"

#include <vector>

class QeDwgR18FileLoader : public QeDwgPagedFileLoader, public QeDwgR18FileContainer
{
  QE_RX_DECLARE_MEMBERS(QeDwgR18FileLoader);

public:
  QeDwgR18FileLoader();
  ~QeDwgR18FileLoader() override;

  using QeDwgPagedFileLoader::security;

  // The 2004 form of the free-space record; the objects offset is kept.
  void loadObjFreeSpace() override;

  virtual void loadAppInfo();
  virtual void loadR24ExtraSection() {}
  virtual void loadRevHistory();

  const QeAppInfoRecord& appInfo() const { return m_appInfo; }
  uint32_t objectsOffset() const { return m_objectsOffset; }

protected:
  explicit QeDwgR18FileLoader(const QeDwgPagedRelease& release);
  QeDwgPagedContainer& container() override { return *this; }
  bool readsDamagedPages(const QeString& sectionName) const override
  {
    return auditInfo() && sectionName == u"AcDb:AcDbObjects";
  }
  bool readsDamagedSystemPages() const override { return auditInfo() != nullptr; }

  QeAppInfoRecord m_appInfo;
  uint32_t m_objectsOffset = 0;
};
using QeDwgR18FileLoaderPtr = QeSmartPtr<QeDwgR18FileLoader>;

// Every class of the paged readers (the crypt interface and password cache,
// the writer classes, the data-storage classes, the 2004, 2007 and 2010
// loaders) and the header-variables reader of the DWG loaders. Start after
// the DWG loader base (qeDwgLoaderInitClasses); stop before it.
void qeDwgPagedInitClasses();
void qeDwgPagedUninitClasses();
