#pragma once
// The outside files a drawing names (fonts, plot styles and devices, images,
// referenced drawings): one reference-counted entry per feature and file
// name, located on demand through the host services. Operations answer
// result codes instead of raising: 0, eQeKeyNotFound, eQeInvalidIndex.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeFileDependencyInfo;
class QeFileDependencyManager;
using QeFileDependencyInfoPtr = QeSmartPtr<QeFileDependencyInfo>;
using QeFileDependencyManagerPtr = QeSmartPtr<QeFileDependencyManager>;

namespace QeFileDependencyFeature {
inline constexpr const char16_t* kXRef = u"Acad:XRef";
inline constexpr const char16_t* kText = u"Acad:Text";
inline constexpr const char16_t* kImage = u"Acad:Image";
inline constexpr const char16_t* kPlotStyle = u"Acad:PlotStyle";
inline constexpr const char16_t* kPlotConfig = u"Acad:PlotConfig";
}  // namespace QeFileDependencyFeature

class QeFileDependencyInfo : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFileDependencyInfo)
public:
  QeString fullFileName;
  QeString foundFileName;  // empty: not resolved yet
  QeString foundPath;      // folder of the found file when it differs from the name given
  QeString fingerprintGuid;
  QeString versionGuid;
  QeString feature;
  bool modified = false;
  bool tagged = false;
  std::int32_t index = 0;
  std::int32_t timestamp = 0;
  std::int32_t fileSize = 0;
  std::atomic<std::int32_t> referenceCount{0};

  void assignFrom(const QeRxObject* source) override;
  QeRxObjectPtr duplicate() const override;
  // foundPath + foundFileName, or the name given when nothing was found elsewhere.
  QeString entryPath() const;
};

class QeFileDependencyManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFileDependencyManager)
public:
  virtual std::int32_t registerFile(const QeString& feature, const QeString& fullFileName, bool tagged,
                                    bool noReference) = 0;
  virtual int entryByIndex(std::int32_t index, QeFileDependencyInfoPtr& entry, bool useCachedData) = 0;
  virtual int entryByKey(const QeString& feature, const QeString& fullFileName, QeFileDependencyInfoPtr& entry,
                         bool useCachedData) = 0;
  virtual int refreshByIndex(std::int32_t index) = 0;
  virtual int refreshByKey(const QeString& feature, const QeString& fullFileName) = 0;
  virtual int releaseByIndex(std::int32_t index, bool force) = 0;
  virtual int releaseByKey(const QeString& feature, const QeString& fullFileName, bool force) = 0;
  virtual std::int32_t entryCount() = 0;
  virtual void startIteration(const QeString& feature, bool modifiedOnly, bool taggedOnly,
                              bool includeNestedXrefs) = 0;
  virtual std::int32_t nextIndex() = 0;
  virtual void collectFeatures(QeRxDictionaryPtr& out) = 0;
  virtual void dropMirroredEntries() = 0;
};

class QeFileDependencyManagerImpl : public QeFileDependencyManager {
public:
  static constexpr std::int32_t kMirrorOffset = 0x10000;

  QeFileDependencyManagerImpl();
  ~QeFileDependencyManagerImpl() override;

  std::int32_t registerFile(const QeString& feature, const QeString& fullFileName, bool tagged,
                            bool noReference) override;
  int entryByIndex(std::int32_t index, QeFileDependencyInfoPtr& entry, bool useCachedData) override;
  int entryByKey(const QeString& feature, const QeString& fullFileName, QeFileDependencyInfoPtr& entry,
                 bool useCachedData) override;
  int refreshByIndex(std::int32_t index) override;
  int refreshByKey(const QeString& feature, const QeString& fullFileName) override;
  int releaseByIndex(std::int32_t index, bool force) override;
  int releaseByKey(const QeString& feature, const QeString& fullFileName, bool force) override;
  std::int32_t entryCount() override;
  void startIteration(const QeString& feature, bool modifiedOnly, bool taggedOnly, bool includeNestedXrefs) override;
  std::int32_t nextIndex() override;
  void collectFeatures(QeRxDictionaryPtr& out) override;
  void dropMirroredEntries() override;

  QeDbDatabase* database() const { return m_database; }
  void setDatabase(QeDbDatabase* database) { m_database = database; }

  // An owner whose file is named only when first asked for (a typeface's
  // file needs the system's font catalogue, slow to start): the list asks
  // it to register before it is read.
  using PendingResolver = void (*)(const QeDbObjectId& owner);
  void addPendingOwner(const QeDbObjectId& owner, PendingResolver resolve);

private:
  static std::int32_t idOfIndex(std::int32_t index) { return index > kMirrorOffset ? index - kMirrorOffset : index; }
  void resolvePending();
  QeFileDependencyInfoPtr entryAtId(std::int32_t id) const;
  QeFileDependencyInfoPtr entryAtKey(const QeString& key) const;
  bool resolveEntry(QeFileDependencyInfoPtr& entry);
  bool refreshEntryInfo(QeFileDependencyInfo* entry);
  int lookup(QeFileDependencyInfoPtr entry, QeFileDependencyInfoPtr& out, bool useCachedData, int missing);
  int releaseEntry(QeFileDependencyInfoPtr& entry, int result, bool force);

  QeRxDictionaryPtr m_entries;
  QeRxDictionaryIteratorPtr m_iterator;
  QeString m_iterationFeature;
  bool m_modifiedOnly = false;
  bool m_taggedOnly = false;
  bool m_includeNestedXrefs = false;
  QeDbDatabase* m_database = nullptr;
  std::map<QeString, std::int32_t> m_locateKinds;
  std::map<QeString, QeSmartPtr<QeDbDatabase>> m_xrefDatabases;
  QeSmartPtr<QeFileDependencyManager> m_nestedManager;
  std::set<std::int32_t> m_mirroredIndices;
  std::atomic<std::int32_t> m_unresolvedCount{0};
  std::mutex m_creationLock;
  std::int32_t m_walkDepth = 0;
  std::vector<std::pair<QeDbObjectId, PendingResolver>> m_pending;
};

// The manager of a database, created with it on first use.
QeFileDependencyManagerPtr qedbFileDependencyManager(QeDbDatabase* database);
QeFileDependencyManagerPtr createFileDependencyManager(QeDbDatabase* database);
// A new entry through its class (eQeNotInitializedYet when not registered).
QeFileDependencyInfoPtr newFileDependencyInfo();

// The file name an owning object keeps, registered with its database's
// manager as the name changes and the owner is closed, erased or unerased.
class QeFileDependencyRef {
public:
  // The feature is one of the static names above.
  explicit QeFileDependencyRef(const char16_t* feature) : m_feature(feature) {}
  void setFileName(const QeString& name, QeDbDatabase* database, bool registerNow);
  void registerOnClose(QeDbDatabase* database);
  void updateOnErase(bool erasing, QeDbDatabase* database);

  bool isRegistered() const { return m_registered; }
  const QeString& fileName() const { return m_fileName; }

private:
  bool m_registered = false;
  QeString m_fileName;
  const char16_t* m_feature;
};
