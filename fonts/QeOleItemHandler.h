#pragma once
// Embedded OLE objects. Without an application module that supplies a
// fuller handler, the handler keeps the object's header words and raw data
// so that they are written back unchanged, and draws nothing.

#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiOwnerDrawn.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

// The frame hands its item to the view as something that draws itself.
class QeOleItemHandler : public QeRxObject, public QeGiOwnerDrawn {
  QE_RX_DECLARE_MEMBERS(QeOleItemHandler)

public:
  void draw() const override {}
  virtual void load(QeStreamBuf& stream) = 0;
  virtual void save(QeStreamBuf& stream) const = 0;
  virtual std::uint32_t dataSize() const = 0;
  virtual void writeData(QeStreamBuf& stream) const = 0;
  virtual void readData(std::uint32_t size, QeStreamBuf& stream) = 0;
  virtual int reserved() const { return 0; }
  virtual std::uint32_t drawAspect() const = 0;
  virtual QeString userType() const { return QeString(); }
  virtual QeString linkName() const { return QeString(); }
  virtual QeString linkPath() const { return QeString(); }
  virtual void setDrawAspect(std::uint32_t aspect) = 0;

  // The simplest handler. The class's creation function first loads the
  // application module named as the class and, when it loads and gives the
  // class a creation function of its own, answers what that makes.
  static QeSmartPtr<QeOleItemHandler> create();
};

// The handlers that keep the five header words; the second is the item
// number the drawing gives out.
class QeOleItemHandlerBase : public QeOleItemHandler {
  QE_RX_DECLARE_MEMBERS(QeOleItemHandlerBase)
public:
  std::uint32_t itemNumber() const { return m_word2; }
  void setItemNumber(std::uint32_t number) { m_word2 = number; }

protected:
  std::uint32_t m_word1 = 256, m_word2 = 1, m_word3 = 1;
  std::uint16_t m_word4 = 0;
  std::uint32_t m_word5 = 4;
};

class QeOleItemSimplestHandler : public QeOleItemHandlerBase {
public:
  void load(QeStreamBuf& stream) override;
  void save(QeStreamBuf& stream) const override;
  std::uint32_t dataSize() const override { return static_cast<std::uint32_t>(m_data.size()); }
  void writeData(QeStreamBuf& stream) const override;
  // Refuses a size larger than the bytes left in the stream.
  void readData(std::uint32_t size, QeStreamBuf& stream) override;
  std::uint32_t drawAspect() const override { return m_word5; }
  void setDrawAspect(std::uint32_t aspect) override { m_word5 = aspect; }
  const std::vector<std::uint8_t>& data() const { return m_data; }

private:
  std::vector<std::uint8_t> m_data;
};

// The stream through which the drawing reader hands embedded bytes over.
class QeOleItemInitStream : public QeStreamBuf {
  QE_RX_DECLARE_MEMBERS(QeOleItemInitStream)
};

void qeOleInitClasses();
void qeOleUninitClasses();
