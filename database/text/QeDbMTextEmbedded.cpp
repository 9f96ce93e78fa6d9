// Multiline text carried by other objects (multi-line attributes): the
// groups of an embedded object read from a chain of result buffers, and the
// hooks through which attributes reach the class.

#include "database/core/QeDbFiler.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeMText.h"
#include "database/entities/QeDbText.h"
#include "database/text/QeDbMText.h"

namespace
{
// A reading DXF filer over a chain of result buffers: each item is one group.
class ChainDxfFiler : public QeDbDxfFiler
{
public:
  ChainDxfFiler(const QeResBuf* chain, QeDbDatabase* db) : m_next(chain), m_database(db) {}

  QeDbDatabase* database() const override { return m_database; }
  int filerType() const override { return 1; }

  int nextItem() override
  {
    if (!m_next)
    {
      m_current = nullptr;
      return 0;
    }
    m_previous = m_current;
    m_current = m_next;
    m_next = m_next->nextPtr();
    return m_current->restype();
  }
  void pushBackItem() override
  {
    if (!m_current)
      return;
    m_next = m_current;
    m_current = m_previous;
    m_previous = nullptr;
  }
  bool atSubclassDataEnd() override
  {
    if (!m_next)
      return true;
    const int code = m_next->restype();
    return code == 0 || code == 100 || code == 1001;
  }

  bool rdBool() override { return integer() != 0; }
  std::int8_t rdInt8() override { return static_cast<std::int8_t>(integer()); }
  std::int16_t rdInt16() override { return static_cast<std::int16_t>(integer()); }
  std::int32_t rdInt32() override { return static_cast<std::int32_t>(integer()); }
  std::int64_t rdInt64() override { return integer(); }
  double rdDouble() override
  {
    const DxfValueType type = groupCodeValueType(item()->restype());
    if (type == DxfValueType::Double || type == DxfValueType::Angle)
      return item()->getDouble();
    return static_cast<double>(integer());
  }
  double rdAngle() override { return rdDouble(); }
  void rdString(QeString& value) override { value = item()->getString(); }
  QeDbHandle rdHandle() override { return item()->getHandle(); }
  QeDbObjectId rdObjectId() override { return item()->getObjectId(m_database); }
  QeGePoint3d rdPoint3d() override { return item()->getPoint3d(); }
  QeGeVector3d rdVector3d() override { return item()->getPoint3d().asVector(); }

  // Reading only.
  void wrBool(int, bool) override { readOnly(); }
  void wrInt8(int, std::int8_t) override { readOnly(); }
  void wrUInt8(int, std::uint8_t) override { readOnly(); }
  void wrInt16(int, std::int16_t) override { readOnly(); }
  void wrUInt16(int, std::uint16_t) override { readOnly(); }
  void wrInt32(int, std::int32_t) override { readOnly(); }
  void wrUInt32(int, std::uint32_t) override { readOnly(); }
  void wrInt64(int, std::int64_t) override { readOnly(); }
  void wrDouble(int, double, int) override { readOnly(); }
  void wrAngle(int, double, int) override { readOnly(); }
  void wrPoint3d(int, const QeGePoint3d&, int) override { readOnly(); }
  void wrVector3d(int, const QeGeVector3d&, int) override { readOnly(); }
  void wrString(int, const QeString&) override { readOnly(); }
  void wrHandle(int, const QeDbHandle&) override { readOnly(); }
  void wrObjectId(int, const QeDbObjectId&) override { readOnly(); }

private:
  [[noreturn]] static void readOnly() { throw QeError(eQeNotApplicable); }
  const QeResBuf* item() const
  {
    if (!m_current)
      throw QeError_InvalidResBuf();
    return m_current;
  }
  std::int64_t integer() const
  {
    const QeResBuf* rb = item();
    switch (groupCodeValueType(rb->restype()))
    {
    case DxfValueType::Bool:
      return rb->getBool() ? 1 : 0;
    case DxfValueType::Int8:
      return rb->getInt8();
    case DxfValueType::Int16:
      return rb->getInt16();
    case DxfValueType::Int32:
      return rb->getInt32();
    case DxfValueType::Int64:
      return rb->getInt64();
    default:
      throw QeError_InvalidResBuf();
    }
  }

  const QeResBuf* m_next;
  const QeResBuf* m_current = nullptr;
  const QeResBuf* m_previous = nullptr;
  QeDbDatabase* m_database;
};

QeDbMTextImpl* implOf(const QeDbObject* object)
{
  QeDbMText* mtext = QeDbMText::cast(object).get();
  if (!mtext)
    throw QeError_NotThatKindOfClass(object ? object->classDescriptor() : nullptr, QeDbMText::desc());
  return mtext->mtextImpl();
}

} // namespace

QeDbObjectPtr qedbattmtext::create()
{
  if (!QeDbMText::desc())
    return QeDbObjectPtr();
  return QeDbObjectPtr(QeDbMText::createObject().get());
}

QeString qedbattmtext::contents(const QeDbObject* mtext)
{
  return implOf(mtext)->contents;
}

void qedbattmtext::setContents(QeDbObject* mtext, const QeString& contents)
{
  QeDbMTextImpl* impl = implOf(mtext);
  impl->contents = contents;
  impl->m_fragmentCache.clear();
}

int qedbattmtext::attachment(const QeDbObject* mtext)
{
  return implOf(mtext)->attachment;
}

QeGePoint3d qedbattmtext::location(const QeDbObject* mtext)
{
  return implOf(mtext)->location;
}

void qedbattmtext::setTextHeight(QeDbObject* mtext, double height)
{
  QeDbMTextImpl* impl = implOf(mtext);
  impl->textHeight = height;
  impl->m_fragmentCache.clear();
}

void qedbattmtext::refresh(QeDbObject* mtext)
{
  QeDbMTextImpl* impl = implOf(mtext);
  impl->m_fragmentCache.clear();
  if (!mtext->hasFields())
    return;
  QeDbObjectPtr field = mtext->getField(QeString(u"TEXT"));
  if (field)
    impl->contents = qedbFieldDisplayText(field.get());
}

void qedbattmtext::readEmbedded(QeDbObject* mtext, const QeResBuf* items)
{
  qedbMTextReadEmbedded(QeDbMText::cast(mtext).get(), items);
}

void qedbMTextReadEmbedded(QeDbMText* mtext, const QeResBuf* items)
{
  if (!mtext)
    throw QeError_NotThatKindOfClass(nullptr, QeDbMText::desc());
  QeStaticRxObject<ChainDxfFiler> filer(items, mtext->mtextImpl()->database());
  mtext->mtextImpl()->readMTextDxf(mtext, &filer);
}


