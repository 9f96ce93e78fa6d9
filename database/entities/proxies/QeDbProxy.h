#pragma once
// Objects of classes this program does not register survive as proxies: the
// original class, its data exactly as filed (DWG data bits with their string
// bits and references, or the DXF groups of the record), and an entity's
// recorded graphics. Edits the original class's proxy flags forbid answer
// eQeNotAllowedForThisProxy and change nothing.

#include <cstdint>
#include <functional>
#include <vector>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntity.h"
#include "kernel/QeRxClass.h"

class QeDbDwgFiler;
class QeDbDxfFiler;
class QeDbFiler;
class QeDbFilerController;

// Proxy-flag bits of the original class: each permits a group of edits.
namespace QeProxyFlags {
inline constexpr int kErase = 0x1;
inline constexpr int kTransform = 0x2;
inline constexpr int kColor = 0x4;
inline constexpr int kLayer = 0x8;
inline constexpr int kLinetype = 0x10;
inline constexpr int kLinetypeScale = 0x20;
inline constexpr int kVisibility = 0x40;
inline constexpr int kClone = 0x80;
inline constexpr int kLineWeight = 0x100;
inline constexpr int kPlotStyle = 0x200;
inline constexpr int kMaterial = 0x800;
}  // namespace QeProxyFlags

// Kinds of the references a proxy keeps.
namespace QeProxyRefKind {
inline constexpr int kSoftPointer = 0;
inline constexpr int kHardPointer = 1;
inline constexpr int kSoftOwner = 2;
inline constexpr int kHardOwner = 3;
}  // namespace QeProxyRefKind

// The DWG type numbers that stand for the two proxy kinds.
inline constexpr int kQeProxyEntityTypeId = 498;
inline constexpr int kQeProxyObjectTypeId = 499;

struct QeProxyReference {
  QeDbObjectId id;
  std::int32_t kind = 0;
  bool operator==(const QeProxyReference& other) const { return id == other.id && kind == other.kind; }
};

// Describes a class the program does not register, from the class list of a
// file. Instances are made as proxies that remember it.
class QeProxyClass : public QeRxClass {
public:
  QeProxyClass() = default;
  // Everything at once, as the file readers know it.
  static QeSmartPtr<QeProxyClass> create(const QeString& name, const QeString& dxfName, const QeString& appName,
                                         int proxyFlags, bool isEntity, int dwgVersion = 0, int maintVersion = 0);

  // Copies name, names, flags, kind and versions of another class; 301
  // "Object has wrong type" when the source is no class.
  void assignFrom(const QeRxObject* source) override;

  QeRxObjectPtr addProtocol(QeRxClass*, QeRxObject*) override { throw QeError(eQeNotApplicable); }
  QeRxObjectPtr getProtocol(const QeRxClass*) const override { throw QeError(eQeNotApplicable); }
  QeRxObjectPtr removeProtocol(const QeRxClass*) override { throw QeError(eQeNotApplicable); }
  // The registered class of that name when there is one now, else a proxy
  // of the class's kind that remembers this class.
  QeRxObjectPtr newInstance() const override;
  QeString applicationName() const override { return m_appName; }
  QeString dxfClassName() const override { return m_dxfName; }
  QeString className() const override { return m_name; }
  int classVersion(int* maintVersion = nullptr) const override {
    if (maintVersion) *maintVersion = m_maintVersion;
    return m_dwgVersion;
  }
  int proxyCapabilities() const override { return m_proxyFlags; }
  // As the entity class does when it stands for an entity, else as the
  // object class does.
  bool inheritsFrom(const QeRxClass* cls) const override;
  QeRxClass* parentClass() const override;
  QeRxModule* ownerModule() const override { return nullptr; }
  QeRxPseudoConstructor constructorFunction() const override { return nullptr; }
  void setConstructorFunction(QeRxPseudoConstructor) override { throw QeError(eQeNotApplicable); }
  int userFlags() const override { return 0; }

  bool isEntity() const { return m_isEntity; }
  bool wasAZombie() const { return m_wasAZombie; }

private:
  QeString m_name;
  QeString m_dxfName;
  QeString m_appName;
  bool m_wasAZombie = true;
  bool m_isEntity = false;
  int m_proxyFlags = 0;
  int m_maintVersion = 0;
  int m_dwgVersion = 0;
};
using QeProxyClassPtr = QeSmartPtr<QeProxyClass>;

// What a proxy holds of the object it stands for.
class QeProxyStuff {
public:
  virtual ~QeProxyStuff() = default;
  // The entity implementation (holding the graphics); null for objects.
  virtual QeDbEntityImpl* entityImpl() { return nullptr; }

  // 498 when the original class is an entity class, else 499.
  int proxyClassId() const;
  int proxyFlags() const { return originalClass.isNull() ? 0 : originalClass->proxyCapabilities(); }

  // DWG filing of the proxy part (after the common fields).
  void readDwg(QeDbObject* owner, QeDbDwgFiler* filer);
  void writeDwg(const QeDbObject* owner, QeDbDwgFiler* filer);
  // DXF filing of the proxy part: a proxy record body, or the original
  // record's own groups.
  int readDxf(QeDbObject* owner, QeDbDxfFiler* filer, bool entity);
  int captureDxfData(QeDbDxfFiler* filer);
  void writeDxf(const QeDbObject* owner, QeDbDxfFiler* filer, bool entity);
  // Whether the stored data fits the filer as the original class's own.
  void checkWriteAsOriginal(QeDbFiler* filer);

  // The wrapper class of the proxy's kind stands for the original class in
  // a file of release 14 or older.
  void setWrapperClass();
  // Adds the original class to the database's class list when missing.
  void registerClassInDatabase(QeDbDatabase* database);
  // Before a save to an older version: for release 14 and older the
  // original class goes into "AcadProxyRoundTripData" extended data and the
  // wrapper class takes its place; owned objects are prepared likewise.
  void saveRoundTripData(QeDbObject* owner, int version);
  // After reading such a file: the class, version and format back from the
  // extended data, then the proxy restored into its class.
  void restoreRoundTripData(QeDbObject* owner, int version);

  bool writeAsOriginal = false;
  bool dxfFormatData = false;
  bool wrapperClass = false;
  bool dxfZombie = false;
  QeRxClassPtr originalClass;
  // Low 16 bits: file version of the data; high 16 bits: its maintenance release.
  std::int32_t dataVersion = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t dataBits = 0;
  std::vector<std::uint8_t> stringData;
  std::uint32_t stringDataBits = 0;
  // Of DWG-format data: the ids of its handle data, in order. Of
  // DXF-format data: the ids of its groups, in order, each with the kind
  // (code - 330) / 10 of its group code.
  std::vector<QeProxyReference> references;
};

class QeDbProxyObjectImpl : public QeDbObjectImpl, public QeProxyStuff {
public:
  QeDbProxyObjectImpl();
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  QeRxClass* saveAsClass(QeRxClass* cls) override;
  QeRxClass* proxyOriginalClass() const override { return originalClass.get(); }
  void prepareForFiler(QeDbFiler* filer) override { checkWriteAsOriginal(filer); }
};

class QeDbProxyEntityImpl : public QeDbEntityImpl, public QeProxyStuff {
public:
  QeDbProxyEntityImpl();
  QeDbEntityImpl* entityImpl() override { return this; }
  QeRxClass* saveAsClass(QeRxClass* cls) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  QeRxClass* proxyOriginalClass() const override { return originalClass.get(); }
  void prepareForFiler(QeDbFiler* filer) override { checkWriteAsOriginal(filer); }

  // 0 no graphics, 1 bounding box, 2 full graphics.
  std::int32_t graphicsMetafileType = 0;
};

class QeDbProxyObject : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbProxyObject)
public:
  ~QeDbProxyObject() override;
  static QeSmartPtr<QeDbProxyObject> createObject();

  // All raise eQeNotOpenForRead unless open.
  int proxyFlags() const;
  QeString originalClassName() const;
  QeString originalDxfName() const;
  QeString applicationDescription() const;
  std::vector<QeProxyReference> getReferences() const;
  QeProxyStuff* proxyStuff() const;

  int onErase(bool erasing) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  // 2 with flag 0x100, 4 with 0x200 (0x100 wins), else 1.
  int mergeStyle() const override;
  QeDbObjectPtr deepCloneImpl(QeDbIdMapping& idMap, bool flag) const override;
  QeDbObjectPtr wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const override;

protected:
  explicit QeDbProxyObject(QeDbObjectImpl* impl);
};
using QeDbProxyObjectPtr = QeSmartPtr<QeDbProxyObject>;

class QeDbProxyEntity : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbProxyEntity)
public:
  ~QeDbProxyEntity() override;
  static QeSmartPtr<QeDbProxyEntity> createObject();

  // 0 no graphics, 1 bounding box, 2 full graphics.
  virtual int graphicsMetafileType() const;
  // The following raise eQeNotOpenForRead unless open.
  virtual int proxyFlags() const;
  virtual QeString originalClassName() const;
  virtual QeString originalDxfName() const;
  virtual QeString applicationDescription() const;
  virtual std::vector<QeProxyReference> getReferences() const;
  QeProxyStuff* proxyStuff() const;

  int onErase(bool erasing) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  QeDbObjectPtr deepCloneImpl(QeDbIdMapping& idMap, bool flag) const override;
  QeDbObjectPtr wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const override;

  int setColor(const QeCmColor& color, bool subentities = true) override;
  int setColorIndex(std::uint16_t index, bool subentities = true) override;
  int setColorId(const QeDbObjectId& id, bool subentities = true) override;
  int setPlotStyleName(std::uint8_t type, const QeDbObjectId& id = QeDbObjectId(), bool subentities = true) override;
  int setPlotStyleNameByName(const QeString& name, bool subentities = true) override;
  int setLayer(const QeDbObjectId& id, bool subentities = true, bool allowHidden = false) override;
  int setLayerByName(const QeString& name, bool subentities = true, bool allowHidden = false) override;
  int setLinetype(const QeDbObjectId& id, bool subentities = true) override;
  int setLinetypeByName(const QeString& name, bool subentities = true) override;
  int setMaterial(const QeDbObjectId& id, bool subentities = true) override;
  int setMaterialByName(const QeString& name, bool subentities = true) override;
  int setLinetypeScale(double scale, bool subentities = true) override;
  int setLineWeight(std::int16_t lineWeight, bool subentities = true) override;
  // Refused by raising eQeNotAllowedForThisProxy (the base returns nothing).
  void setVisibilityImpl(int visibility, bool subentities) override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;

protected:
  explicit QeDbProxyEntity(QeDbObjectImpl* impl);
};
using QeDbProxyEntityPtr = QeSmartPtr<QeDbProxyEntity>;

// The proxy data of an object, or null when it is no proxy of ours.
QeProxyStuff* qedbProxyStuff(const QeDbObject* object);

// Cuts the string bits off the end of R21-format data bits (their size and
// a set bit close the data; a clear last bit: no strings). Returns false,
// changing nothing, when the trailer does not fit the data.
bool qedbSplitProxyStrings(std::vector<std::uint8_t>& data, std::uint32_t& dataBits,
                           std::vector<std::uint8_t>& strings, std::uint32_t& stringBits);
// The mirror: the strings, their size and a set bit (a clear bit without
// strings) appended to the data.
void qedbJoinProxyStrings(std::vector<std::uint8_t>& data, std::uint32_t& dataBits,
                          const std::vector<std::uint8_t>& strings, std::uint32_t stringBits);

// Turns a proxy back into an object of its original class when that class
// is registered; answers eQeOk and raises on failure. While the sink (a loader)
// still reads objects the proxy is queued there instead. A restore that
// fails leaves the proxy as it was (see qedbRestoreProxyOrReport).
int restoreProxyOriginal(QeDbObject* proxy, QeDbFilerController* sink);
// The same for the loaders: a failure keeps the proxy and is reported once
// (audit information of a recover, else a warning of the host), message
// 786 "Can't restore %ls from Proxy". Answers whether it was restored.
bool qedbRestoreProxyOrReport(const QeDbObjectId& id, QeDbFilerController* sink);
// Restores every proxy the loader queued (the loader's last step).
void qedbRestoreQueuedProxies(QeDbFilerController* controller);

// A proxy holding the object's own data as the given version files it.
QeSmartPtr<QeDbProxyObject> makeProxyDataForObject(const QeDbObject* object, int version, int maintenance);
// The same for an entity, with its common properties and graphics.
QeSmartPtr<QeDbProxyEntity> makeProxyDataForEntity(const QeDbEntity* entity, int version, int maintenance);

// Stands a proxy holding the object's data in the object's place for a
// file of the version: the proxy takes over the identity and is prepared
// for that file in turn. Null, the object kept, while no file reader has
// installed the proxy data service.
QeDbObjectPtr qedbReplaceWithProxyForSave(QeDbObject* object, int saveArg, int version);

// A file too old for the object's class: without round-trip data the object
// is erased, otherwise a save (saveArg not 0) stands a proxy in its place.
void qedbEraseOrProxyForSave(QeDbObject* object, int saveArg, int version, bool roundTrip);

// The bit forms of proxy data are the file readers' business: they install
// their filers at start-up. The default has none and raises
// eQeNotInitializedYet, so proxies then stay proxies.
class QeDbProxyDwgService {
public:
  virtual ~QeDbProxyDwgService() = default;
  // Fills the stuff (its class and version set) with the object's own data:
  // the bits after the common fields, strings apart for versions above 25,
  // the references of the class's own fields.
  virtual void captureData(const QeDbObject* object, QeProxyStuff* stuff);
  // The proxy written as its original object (common fields and the stored
  // data) into an image that readInto gives to the new object.
  struct Image {
    std::vector<std::uint8_t> bytes;
    std::vector<QeProxyReference> references;
  };
  virtual void writeAsOriginal(QeDbObject* proxy, QeProxyStuff* stuff, Image& image);
  virtual void readInto(QeDbObject* object, const QeProxyStuff* stuff, const Image& image);
  // A bit-stream reader over a copy of the bytes, for data of the version
  // (a maintenance release in its high 16 bits, as a proxy's data version).
  virtual QeSmartPtr<QeDbDwgFiler> openBitReader(const std::uint8_t* bytes, std::size_t size, int version);
  // The bytes a bit-stream writer of the version (packed as above) is given
  // by `write`.
  virtual std::vector<std::uint8_t> writeBits(int version, const std::function<void(QeDbDwgFiler*)>& write);

  // DXF-format data (the groups kept in DWG bits): the groups of the input
  // up to the end of the object or its extended data become the stuff's
  // data (its version set);
  virtual void captureGroups(QeDbDxfFiler* from, QeProxyStuff* stuff);
  // the stored groups written to a DXF filer;
  virtual void writeStoredGroups(const QeProxyStuff* stuff, QeDbDxfFiler* to);
  // the stored groups written into a DWG stream whose string placement
  // differs from the data's (the ids go with the references);
  virtual void writeGroupsAsDwg(const QeProxyStuff* stuff, QeDbDwgFiler* to);
  // a DXF file filer of the data's version over the common groups of the
  // proxy (its entity or object part) followed by the stored groups.
  virtual QeSmartPtr<QeDbDxfFiler> openGroupReader(const QeDbObject* proxy, const QeProxyStuff* stuff);
};
// Null restores the default.
void qedbSetProxyDwgService(QeDbProxyDwgService* service);
QeDbProxyDwgService* qedbProxyDwgService();

// Registration of the proxy classes (database module start-up).
void qedbProxyInitClasses();
void qedbProxyUninitClasses();

// The transform applied to a proxy entity, kept in its extension dictionary
// under "ACAD_PROXY_DATA" until the entity is read with its own class.
class QeDbProxyEntityDataImpl : public QeDbObjectImpl {
public:
  QeGeMatrix3d matrix;
};

class QeDbProxyEntityData : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbProxyEntityData)
public:
  ~QeDbProxyEntityData() override;
  static QeSmartPtr<QeDbProxyEntityData> createObject();

  QeGeMatrix3d matrix() const;
  void setMatrix(const QeGeMatrix3d& matrix);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  // Groups 41 to 56, one per entry row by row; 50 to 56 as angles.
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbProxyEntityData(QeDbObjectImpl* impl);
};

// Applies the remembered transform of an entity read with its own class and
// removes the entry (nothing for proxies and entities without one);
// QeError_NotThatKindOfClass when the entry is of another class.
void qedbApplyProxyEntityData(QeDbEntity* entity);
// The same for an object a container takes or a load completes, when it is
// an entity of a class the database does not build in and has an extension
// dictionary.
void qedbApplyProxyEntityDataOfCustomEntity(QeDbObject* object);
