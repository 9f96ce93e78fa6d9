#pragma once
// Frames of embedded or linked objects of other applications ("OLEFRAME",
// "OLE2FRAME"). The object's data stays opaque behind an item handler; the
// frame files it, numbers new frames from a counter the database keeps in
// its "ACAD" extended data, and draws its outline.

#include <cstdint>
#include <vector>

#include "database/entities/QeDbEntity.h"
#include "fonts/QeOleItemHandler.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

class QeAuditInfo;
class QeDbDatabase;
class QeDbOle2Frame;

class QeDbFrameImpl : public QeDbEntityImpl {};
class QeDbOleFrameImpl : public QeDbFrameImpl {};

class QeDbFrame : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbFrame)
protected:
  explicit QeDbFrame(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
};

// The older frame: only the common entity fields.
class QeDbOleFrame : public QeDbFrame {
  QE_RX_DECLARE_MEMBERS(QeDbOleFrame)
public:
  static QeSmartPtr<QeDbOleFrame> createObject();

protected:
  explicit QeDbOleFrame(QeDbObjectImpl* impl) : QeDbFrame(impl) {}
};

class QeDbOle2FrameImpl : public QeDbOleFrameImpl {
public:
  QeDbOle2FrameImpl();

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  // The item data both file formats carry: header, corners, the handler's
  // part and the object's bytes, little-endian.
  void writeItem(const QeDbObject* frame, QeStreamBuf& stream);
  std::vector<std::uint8_t> itemBytes(const QeDbObject* frame);
  void readItem(QeStreamBuf& stream);
  QeOleItemHandler* handler();

  std::int32_t oleVersion = 2;
  QeString userTypeText;
  std::int32_t dwgMode = 0;
  std::uint8_t itemHeaderByte0 = 0x80;
  std::uint8_t itemHeaderByte1 = 0x55;
  std::uint8_t objectType = 0;
  std::uint8_t trailerFlag = 1;
  QeGePoint3d corners[4];
  std::uint16_t itemHeaderWord0 = 0;
  std::uint16_t itemHeaderWord1 = 0;
  QeSmartPtr<QeOleItemHandler> itemHandler;
};

class QeDbOle2Frame : public QeDbOleFrame {
  QE_RX_DECLARE_MEMBERS(QeDbOle2Frame)
public:
  static QeSmartPtr<QeDbOle2Frame> createObject();
  // Through the class registered as "QeOleItemHandler": 254 when there is
  // none, eQeNotThatKindOfClass when it makes something else.
  static QeSmartPtr<QeOleItemHandler> createItemHandler();

  QeDbOle2FrameImpl* frameImpl() const { return static_cast<QeDbOle2FrameImpl*>(impl()); }

  // Points 0 and 1 are corners 0 and 1, point 2 corner 3, point 3 corner 2.
  void frameRectangle(QeGePoint3d points[4]) const;
  void setFrameRectangle(const QeGePoint3d points[4]);
  QeOleItemHandler* itemHandler() const;

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  void onClose() override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;

protected:
  explicit QeDbOle2Frame(QeDbObjectImpl* impl) : QeDbOleFrame(impl) {}

private:
  // A failure reading the item data: the recover's, or reported to the
  // host with the frame erased (eQeExtendedError).
  int itemReadFailed(const QeError& error, QeAuditInfo* auditInfo);
  void raiseCounterAfterRead(const QeDbFiler* filer);
};

using QeDbOle2FramePtr = QeSmartPtr<QeDbOle2Frame>;

// The last item number the database gave out ("OLE COUNTER" in its "ACAD"
// extended data; 0 without one), the next one, and raising it to a number
// read from a file. Neither records undo.
std::int32_t qedbOleCounter(QeDbDatabase* db);
std::int32_t qedbNextOleItemNumber(QeDbDatabase* db);
void qedbRaiseOleCounter(QeDbDatabase* db, std::int32_t value);

// The frames' classes and the VBA project's.
void qedbOleInitClasses();
void qedbOleUninitClasses();
