#include "app/EngineDrawing.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbResidentObject.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "host/ExHostAppServices.h"
#include "host/ExSystemServices.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"
#include "platform/FileChecks.h"

#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

std::string utf8(const QeString& text) {
  // Tags and values are mostly ASCII: copied straight, without the
  // general conversion.
  const std::u16string_view wide = text.view();
  std::string out(wide.size(), '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] >= 0x80) return text.toUtf8();
    out[i] = static_cast<char>(wide[i]);
  }
  return out;
}

bool sameNameNoCase(const QeString& a, const QeString& b) { return QeEqualNoCase(a.c_str(), b.c_str()); }

bool isAnonymousName(const QeString& name) { return !name.isEmpty() && name[0] == u'*'; }

// The dynamic block's name that an anonymous copy keeps in its
// "AcDbDynamicBlockTrueName" data (second item); empty when it has none.
QeString recordedTrueName(const QeDbBlockTableRecord* record) {
  QeResBufPtr chain = record->xdataFor(QeString(u"AcDbDynamicBlockTrueName"));
  QeResBufPtr second = chain ? chain->next() : QeResBufPtr();
  if (!second || second->restype() == 1001) return {};
  try {
    return second->getString();
  } catch (const QeError&) {
    return {};
  }
}

// The block an anonymous copy stands for: the handle that ends its
// "AcDbBlockRepBTag" data; null when it names none.
QeDbObjectId representedBlock(const QeDbBlockTableRecord* record) {
  QeDbDatabase* db = record->database();
  QeResBufPtr chain = record->xdataFor(QeString(u"AcDbBlockRepBTag"));
  QeResBufPtr last = chain ? QeResBuf::last(chain.get()) : QeResBufPtr();
  if (!db || !last || last->restype() != 1005) return {};
  return db->objectIdOfHandle(last->getHandle());
}

// A dynamic block's references insert anonymous copies of it: the copy is
// known by the dynamic block's name where the drawing records it, through
// the copy's own true-name data or its link to the block it stands for
// (followed while it leads to other copies, never round in a circle).
QeString extractionName(const QeSmartPtr<QeDbBlockTableRecord>& record) {
  const QeString name = record->getName();
  // Asked once per reference: a named block answers before any walk.
  if (!isAnonymousName(name)) return name;
  QeSmartPtr<QeDbBlockTableRecord> current = record;
  std::unordered_set<const void*> seen{record->objectId().stub()};
  while (isAnonymousName(current->getName())) {
    const QeString trueName = recordedTrueName(current.get());
    if (!trueName.isEmpty() && !isAnonymousName(trueName)) return trueName;
    const QeDbObjectId target = representedBlock(current.get());
    if (target.isNull() || !seen.insert(target.stub()).second) break;
    QeDbObjectPtr object;
    if (target.openObject(object) != 0) break;
    QeSmartPtr<QeDbBlockTableRecord> next = QeSmartPtr<QeDbBlockTableRecord>::cast(object);
    if (next.isNull()) break;
    current = next;
  }
  return isAnonymousName(current->getName()) ? name : current->getName();
}

class CEngineDrawing : public CExtractDrawing {
 public:
  CEngineDrawing(QeDbDatabasePtr db, CLoadWarnings loadWarnings)
      : m_db(std::move(db)), m_loadWarnings(std::move(loadWarnings)) {}

  // Each paper layout by its key in the layout dictionary, the name its
  // columns carry; a key met before (two entries of one key) would walk
  // the first layout twice and the second never: it is tabled under a
  // name of its own, and said.
  std::vector<std::string> PaperSpaceLayoutNames() override {
    std::vector<std::string> names;
    m_layouts.clear();
    try {
      for (const auto& [key, id] : qedblayout::layoutEntriesInWalkOrder(m_db.get())) {
        QeSmartPtr<QeDbLayout> layout = QeSmartPtr<QeDbLayout>::cast(id.openObjectOrThrow());
        if (layout.isNull()) continue;
        if (m_layouts.empty() && sameNameNoCase(key, QeString(u"Model"))) {
          m_layouts.emplace_back("Model", id);
          continue;
        }
        std::string name = utf8(key);
        if (LayoutNamed(name)) {
          const std::string first = name;
          for (int n = 1; LayoutNamed(name); ++n) name = first + "_" + std::to_string(n);
          if (m_warned.insert(id.stub()).second)
            m_warnings.push_back("the layout " + utf8(id.handle().toString()) + " has the name \"" + first +
                                 "\" of another layout: tabled as " + name);
        }
        m_layouts.emplace_back(name, id);
        names.push_back(name);
      }
    } catch (...) {
      // The list ends quietly with the names found so far.
    }
    return names;
  }

  bool LayoutBlock(const std::string& layoutName, BlockId& block) override {
    if (m_layouts.empty()) PaperSpaceLayoutNames();
    const QeDbObjectId* listed = LayoutNamed(layoutName);
    const QeString wanted = QeString::fromUtf8(layoutName);
    for (const QeDbObjectId& id : qedblayout::layoutsInWalkOrder(m_db.get())) {
      if (listed && id != *listed) continue;
      QeDbObjectPtr object;
      if (id.openObject(object) != 0) continue;
      QeSmartPtr<QeDbLayout> layout = QeSmartPtr<QeDbLayout>::cast(object);
      if (layout.isNull() || (!listed && !sameNameNoCase(layout->layoutName(), wanted))) continue;
      QeDbObjectId recordId = layout->blockTableRecordId();
      QeDbObjectPtr record;
      if (recordId.isNull() || recordId.openObject(record) != 0) return false;
      block = Keep(recordId);
      return true;
    }
    return false;
  }

  std::vector<ReferenceId> BlockReferences(BlockId block) override {
    // A nested block is walked once per reference to it: its list is made
    // once, its references keyed in a row, so each reference gets one key
    // without an index of them all.
    std::vector<ReferenceId> refs;
    auto listed = m_references.find(block);
    if (listed != m_references.end()) {
      for (ReferenceId key = listed->second.first; key < listed->second.second; ++key) refs.push_back(key + 1);
      return refs;
    }
    QeSmartPtr<QeDbBlockTableRecord> record = OpenRecord(block);
    const ReferenceId first = m_ids.size();
    // The record each reference inserts is known here: kept with it, so
    // that the walk need not open the reference again to ask.
    std::vector<QeDbObjectId> inserted;
    for (auto it = qedbblock::makeIterator(record.get()); !it->done(); it->step()) {
      // Most entities of a block are looked at where they lie: an open and
      // a close each would cost more than the rest of the list.
      QeDbObjectId recordId;
      // The kind first: what is no reference is passed over unrestored.
      if (QeRxClass* cls = qedbResidentClass(it->objectId()); cls && !cls->inheritsFrom(QeDbBlockReference::desc()))
        continue;
      if (QeDbObject* resident = qedbResidentForRead(it->objectId())) {
        auto* reference = qeCachedCast<QeDbBlockReference>(resident);
        if (!reference) continue;
        recordId = InsertedRecord(reference->referenceImpl()->m_blockId);
      } else {
        QeDbObjectPtr entity = it->objectId().openObjectOrThrow();
        QeSmartPtr<QeDbBlockReference> reference = QeSmartPtr<QeDbBlockReference>::cast(entity);
        if (reference.isNull()) continue;
        recordId = InsertedRecord(reference->blockTableRecord());
      }
      if (recordId.isNull()) {
        // One bad reference costs its own rows, not the drawing's.
        if (m_warned.insert(it->objectId().stub()).second)
          m_warnings.push_back("the block reference " + utf8(it->objectId().handle().toString()) +
                               " inserts a block the drawing does not define: skipped");
        continue;
      }
      m_ids.push_back({it->objectId()});
      refs.push_back(m_ids.size());
      inserted.push_back(recordId);
    }
    const ReferenceId end = m_ids.size();
    m_references.emplace(block, std::make_pair(first, end));
    for (ReferenceId key = first; key < end; ++key) m_ids[key].inserted = Keep(inserted[key - first]);
    return refs;
  }

  std::vector<std::string> TakeWarnings() override { return std::exchange(m_warnings, {}); }
  std::vector<std::string> LoadWarnings() override {
    std::vector<std::string> texts = m_loadWarnings.rowsAtStake;
    texts.insert(texts.end(), m_loadWarnings.others.begin(), m_loadWarnings.others.end());
    return texts;
  }
  bool LoadMayHaveLostRows() override { return !m_loadWarnings.rowsAtStake.empty(); }
  std::size_t LoadWarningsLosingRows() override { return m_loadWarnings.rowsAtStake.size(); }

  BlockId InsertedBlock(ReferenceId reference) override {
    if (const BlockId known = Entry(reference).inserted) return known;
    QeSmartPtr<QeDbBlockReference> ref = QeSmartPtr<QeDbBlockReference>::cast(Id(reference).openObjectOrThrow());
    if (ref.isNull()) throw std::runtime_error("not a block reference");
    QeDbObjectId recordId = ref->blockTableRecord();
    recordId.openObjectOrThrow();
    return Keep(recordId);
  }

  std::string BlockName(BlockId block) override {
    // Asked once per reference walked: each block's name is found once.
    auto found = m_names.find(block);
    if (found == m_names.end()) found = m_names.emplace(block, utf8(extractionName(OpenRecord(block)))).first;
    return found->second;
  }

  std::vector<CAttributeText> AttributeDefinitions(BlockId block) override {
    QeSmartPtr<QeDbBlockTableRecord> record = OpenRecord(block);
    std::vector<CAttributeText> defs;
    if (!qedbblock::hasAttributeDefinitions(record.get())) return defs;
    for (auto it = qedbblock::makeIterator(record.get()); !it->done(); it->step()) {
      QeSmartPtr<QeDbAttributeDefinition> def =
          QeSmartPtr<QeDbAttributeDefinition>::cast(it->objectId().openObjectOrThrow());
      if (def.isNull()) continue;
      defs.push_back({utf8(def->tag()), utf8(def->textString()), def->isConstant()});
    }
    return defs;
  }

  std::vector<CAttributeText> Attributes(ReferenceId reference, bool skipUnopened) override {
    std::vector<CAttributeText> atts;
    ForEachAttribute(reference, skipUnopened, [&](QeDbAttribute* att) {
      // Most references carry a few: one block instead of growing by one.
      if (atts.empty()) atts.reserve(8);
      atts.push_back({utf8(att->attributeImpl()->m_tag), utf8(att->textImpl()->m_textString)});
    });
    return atts;
  }

  std::size_t AttributeCount(ReferenceId reference, bool skipUnopened) override {
    std::size_t count = 0;
    ForEachAttribute(reference, skipUnopened, [&](QeDbAttribute*) { ++count; });
    return count;
  }

  // An attribute without a tag (a damaged file's) has no column its value
  // could stand in: it is passed over, and said once.
  bool Untagged(bool tagless, const QeDbObjectId& att, const QeDbObjectId& reference) {
    if (!tagless) return false;
    if (m_warned.insert(att.stub()).second)
      m_warnings.push_back("the attribute " + utf8(att.handle().toString()) + " of the block reference " +
                           utf8(reference.handle().toString()) + " has no tag: its value skipped");
    return true;
  }

 private:
  // A reference or an attribute in memory that an open could not refuse is
  // looked at where it lies (qedbResidentForRead), without an open and a
  // close of its own: the visit reads attributes through their
  // implementation only.
  template <class Visit>
  void ForEachAttribute(ReferenceId reference, bool skipUnopened, Visit&& visit) {
    const QeDbObjectId refId = Id(reference);
    QeSmartPtr<QeDbBlockReference> ref;
    QeDbBlockReference* held = qeCachedCast<QeDbBlockReference>(qedbResidentForRead(refId));
    if (!held) {
      ref = QeSmartPtr<QeDbBlockReference>::cast(refId.openObjectOrThrow());
      if (ref.isNull()) return;
      held = ref.get();
    }
    const QeDbObjectId ownId = ref.isNull() ? refId : ref->objectId();
    for (QeDbObjectIteratorPtr it = ref.isNull() ? held->referenceImpl()->newIterator(true, true)
                                                 : ref->attributeIterator();
         !it->done(); it->step()) {
      const QeDbObjectId id = it->objectId();
      if (QeDbObject* resident = qedbResidentForRead(id)) {
        auto* att = qeCachedCast<QeDbAttribute>(resident);
        if (att && !Untagged(att->attributeImpl()->m_tag.isEmpty(), id, ownId)) visit(att);
        continue;
      }
      QeDbObjectPtr object;
      if (id.openObject(object) != 0) {
        if (skipUnopened) continue;
        id.openObjectOrThrow();
      }
      QeSmartPtr<QeDbAttribute> att = QeSmartPtr<QeDbAttribute>::cast(object);
      if (!att.isNull() && !Untagged(att->attributeImpl()->m_tag.isEmpty(), att->objectId(), ownId))
        visit(att.get());
    }
  }

  BlockId Keep(const QeDbObjectId& id) {
    auto found = m_index.find(id.stub());
    if (found != m_index.end()) return found->second;
    m_ids.push_back({id});
    BlockId key = m_ids.size();
    m_index.emplace(id.stub(), key);
    return key;
  }

  struct Kept {
    QeDbObjectId id;
    BlockId inserted = 0;  // of a listed reference: the block it inserts
  };

  const Kept& Entry(std::uint64_t key) const {
    if (key == 0 || key > m_ids.size()) throw std::runtime_error("unknown object");
    return m_ids[key - 1];
  }
  QeDbObjectId Id(std::uint64_t key) const { return Entry(key).id; }

  // The block table record a reference inserts; null when it inserts none
  // that opens as one.
  static QeDbObjectId InsertedRecord(const QeDbObjectId& recordId) {
    if (recordId.isNull()) return {};
    if (QeDbObject* resident = qedbResidentForRead(recordId))
      return qeCachedCast<QeDbBlockTableRecord>(resident) ? recordId : QeDbObjectId();
    QeDbObjectPtr record;
    if (recordId.openObject(record) != 0) return {};
    return QeSmartPtr<QeDbBlockTableRecord>::cast(record).isNull() ? QeDbObjectId() : recordId;
  }

  const QeDbObjectId* LayoutNamed(const std::string& name) const {
    const QeString wanted = QeString::fromUtf8(name);
    for (const auto& [listed, id] : m_layouts)
      if (sameNameNoCase(QeString::fromUtf8(listed), wanted)) return &id;
    return nullptr;
  }

  QeSmartPtr<QeDbBlockTableRecord> OpenRecord(BlockId block) const {
    QeSmartPtr<QeDbBlockTableRecord> record =
        QeSmartPtr<QeDbBlockTableRecord>::cast(Id(block).openObjectOrThrow());
    if (record.isNull()) throw std::runtime_error("not a block table record");
    return record;
  }

  QeDbDatabasePtr m_db;
  CLoadWarnings m_loadWarnings;
  std::deque<Kept> m_ids;  // a deque: never two copies while it grows
  std::unordered_map<BlockId, std::string> m_names;
  std::unordered_map<const void*, std::uint64_t> m_index;  // blocks
  // Per listed block, where its references stand in m_ids: [first, end).
  std::unordered_map<BlockId, std::pair<ReferenceId, ReferenceId>> m_references;
  std::vector<std::string> m_warnings;
  // The layouts by the names the table gives them (model first).
  std::vector<std::pair<std::string, QeDbObjectId>> m_layouts;
  std::unordered_set<const void*> m_warned;
};

}  // namespace

std::unique_ptr<CExtractDrawing> CEngineOpener::Open(const std::string& path) {
  CLoadWarnings warnings;
  struct Gather {
    CLoadWarnings** target;
    explicit Gather(CLoadWarnings** t, CLoadWarnings* into) : target(t) {
      if (target) *target = into;
    }
    ~Gather() {
      if (target) *target = nullptr;
    }
  } gather(m_loadWarnings, &warnings);
  // Never opened for reading: a FIFO or a device would hold the run for ever.
  const std::string kind = platform::NonRegularFileKind(path);
  if (!kind.empty()) throw std::runtime_error("it is " + kind + ", not a drawing file");
  const QeString name = QeString::fromUtf8(path);
  QeDbDatabasePtr db;
  if (name.toUtf8() == path) {
    db.attach(m_services.openDrawingFile(name, false, false, 64));
  } else {
    QeStreamBufPtr stream = ExOpenNativeFile(path, 64);
    db.attach(m_services.openDrawingStream(stream.get(), false, false));
  }
  if (db.isNull()) throw std::runtime_error("the drawing could not be read");
  return std::make_unique<CEngineDrawing>(std::move(db), std::move(warnings));
}

std::string CEngineOpener::DescribeError(std::exception_ptr error) const {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const QeError& e) {
    if (e.code() == eQeOutOfMemory) return kNoMemoryText;
    return e.description().toUtf8();
  } catch (...) {
    return CDrawingOpener::DescribeError(std::current_exception());
  }
}
