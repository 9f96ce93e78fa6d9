#pragma once
// The data of a drawing database.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHeaderUnits.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDimensionInfo.h"
#include "database/core/QeRxClassesDictionary.h"
#include "database/core/QeStubBTree.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

class QeDbUndoFiler;
class QeAuditInfo;
class QeDbObjectPager;
class QeDbFilerController;

// Bits of the undo state flags.
namespace QeDbUndoState {
inline constexpr std::uint32_t kRecording = 0x02;
inline constexpr std::uint32_t kObjectsAdded = 0x04;
inline constexpr std::uint32_t kGroupOpen = 0x08;
inline constexpr std::uint32_t kPendingRecord = 0x20;
inline constexpr std::uint32_t kMarkPending = 0x80;
}  // namespace QeDbUndoState

class QeDbDatabaseImpl : public QeDimensionInfo, public QeDbObjectImpl {
public:
  // Kept for the database's life: loads on several threads suppress undo
  // on the database at once, and a block made twice would lose a count.
  QeDbObjectSideData* newSideData() const override;
  QeDbDatabaseImpl();
  ~QeDbDatabaseImpl() override;

  static QeDbDatabaseImpl* getImpl(const QeDbDatabase* db) { return QeDbDatabase::getImpl(db); }

  // The database's own stub (handle 0).
  QeDbStub* ownStub() const { return stub(); }

  // Teardown: every object is taken from its stub and released before the
  // stubs are freed.
  void releaseObjectsBeforeStubs();

  QeDbObjectId m_fontTableId;
  QeDbObjectId m_scratchBlockId;
  // Run-time classes of the objects added, by class name.
  QeStaticRxObject<QeRxClassesDictionaryImpl> m_classDictionary;
  std::uint32_t m_undoFlags = QeDbUndoState::kRecording;
  QeDbHostAppServices* m_pHostApp = nullptr;
  QeStubBTree* m_pHandleTree = nullptr;

  // Version pairs: loaded (file last read) and original.
  std::int32_t m_loadedVersion = QeDbVersion::kCurrent;
  std::int32_t m_loadedMaintenance = QeDbVersion::kCurrentMaintenance;
  std::int32_t m_originalVersion = QeDbVersion::kCurrent;
  std::int32_t m_originalMaintenance = QeDbVersion::kCurrentMaintenance;

  QeDbHandle m_storedHandseed;
  QeDbObjectId m_cloneContextId;
  // The clone mapping being undone or redone (a QeDbIdMapping).
  QeRxObjectPtr m_cloneMapping;
  // The layer state manager and the object context manager.
  QeRxObjectPtr m_layerStateManager;
  QeRxObjectPtr m_contextManager;
  bool m_constructed = true;
  bool m_beingLoaded = false;
  // Set while the current reader has objects still on file that a load is
  // to read and finish (a partial load until it is completed).
  bool m_objectsOnFile = false;
  std::int32_t m_threadingMode = 0;
  // Objects whose restore a load left to their first open, and the file
  // version they restore from.
  std::int64_t m_owedRestores = 0;
  std::int32_t m_owedRestoreVersion = 0;
  QeMutexPool m_mutexPool;
  std::recursive_mutex m_lock;
  bool m_pinnedOnly = false;
  std::recursive_mutex m_lock2;
  QeDbObjectId m_currentLongTransaction;
  QeString m_fileName;
  QeDbSecurityParams m_security;
  QeDbObjectId m_xrefBlockId;
  QeDbObjectId m_placeholderBlockId;
  // The viewport-entity record of the current viewport, as files of
  // release 2000 and older name it.
  QeDbObjectId m_currentVxRecordId;
  // Kept at the end of a load: the first live entity of model space (null
  // when it has none), and the handle seed the load left.
  QeDbObjectId m_firstModelSpaceEntityId;
  QeDbHandle m_loadedHandseed;

  // Fixed ids, and the caches of records and root-dictionary entries.
  QeDbObjectId m_fixedIds[QeDbDatabase::kFixedIdCount];
  QeDbObjectId m_modelSpaceId, m_regAppAcadId, m_layerZeroId;
  QeDbObjectId m_byLayerLinetypeId, m_byBlockLinetypeId, m_continuousLinetypeId;
  QeDbObjectId m_byLayerMaterialId, m_byBlockMaterialId, m_globalMaterialId;
  QeDbObjectId m_groupDictionaryId, m_mlineStyleDictionaryId, m_layoutDictionaryId,
      m_plotSettingsDictionaryId, m_colorDictionaryId, m_materialDictionaryId, m_visualStyleDictionaryId,
      m_tableStyleDictionaryId, m_mleaderStyleDictionaryId, m_plotStyleNameDictionaryId,
      m_scaleListDictionaryId, m_detailViewStyleDictionaryId, m_sectionViewStyleDictionaryId;

  // The header variables (the unit and UCS part is m_units), and the
  // formatter bound to this database.
  QeDbHeaderVariables m_header;
  QeDbHeaderUnits& m_units = m_header;
  // The load driver reads a DXF file.
  bool m_dxfLoading = false;
  // Shows a version conversion on the host's meter while it runs.
  QeDbConversionMeter m_conversionMeter;
  // Objects a down conversion decomposed, for the recompose data record.
  std::vector<QeDbObjectId> m_recomposeIds;
  // The file version a down conversion works towards while it runs; 0
  // when none runs. Objects made during it are converted as they are made.
  int m_conversionVersion = 0;
  // The header half of the next upward conversion ran ahead of it, before
  // the objects' restore of a load.
  bool m_oldHeaderUpgraded = false;
  // Bodies of newer drawings waiting for their entities, by the entity's
  // handle (QeDbModelerData.h).
  std::map<std::uint64_t, QeStreamBufPtr> m_modelerStreams;
  std::mutex m_modelerStreamsLock;

  // Every header variable and the dimension variables to the defaults of the
  // measurement (0 imperial, else metric); no notification, no undo.
  void setDefaults(int measurement) override;
  void auditHeader(QeAuditInfo* info);
  void repairDefaultObjects(QeAuditInfo* info, bool fix);
  QeStaticRxObject<QeDbUnitsFormatterImpl> m_unitsFormatter;

  // Object paging (QeDbObjectPager.cpp). The pager exists only when the host
  // supplies a page store; the program's host supplies none.
  QeDbObjectPager* m_pPager = nullptr;
  void createPager(QeDbFilerController* controller);
  void destroyPager();
  void registerLoadedObject(QeDbStub* stub, std::int64_t fileOffset);
  // Moves the stub to the most recent end of the pager's list.
  void touchObject(QeDbStub* stub);

  // The number the database's stubs name it by (qedbstubslot).
  std::uint32_t m_stubNumber = 0;

  // Object model state the core reads.
  QeDbUndoFiler* m_pUndoFiler = nullptr;
  int m_transactionDepth = 0;
  // Reactor lists, transaction objects and undo bookkeeping of the object model.
  QeDbDatabaseModelState m_model;
};
