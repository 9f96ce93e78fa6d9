/*
 * Declares the hyperlink entry, the ordered collection of entries and the protocol extension that
 * moves such collections to and from an object's extended data. A caller gets the extension from
 * qedbEntityHyperlinkPE, asks it for a collection, edits that in memory and hands it back with
 * setHyperlinkCollection; edits reach the object only through that last step. The classes have to
 * be initialized before the extension can be found on an object's class.
 */
#pragma once
// Hyperlinks of entities, block definitions and fields, kept in the
// object's extended data under "PE_URL".

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbObject;

// Abstract view of one link; the collection hands out its entries through this type. Strings are
// returned by value, so a change goes through the setters.
class QeDbHyperlink {
public:
  virtual ~QeDbHyperlink() = default;
  virtual QeString name() const = 0;
  virtual void setName(const QeString& name) = 0;
  virtual QeString description() const = 0;
  virtual void setDescription(const QeString& description) = 0;
  virtual QeString subLocation() const = 0;
  virtual void setSubLocation(const QeString& subLocation) = 0;
  // The description; else "name - subLocation"; else the name.
  virtual QeString displayString() const = 0;
  // Not implemented: 3.
  virtual bool reservedQueryA() const = 0;
  // Like its neighbour, throws eQeNotImplementedYet instead of answering.
  virtual bool reservedQueryB() const = 0;
  virtual std::int32_t flags() const = 0;
  virtual void setFlags(std::int32_t flags) = 0;
};

// Plain value type, so the collection can store entries directly in a vector.
class QeDbHyperlinkImpl : public QeDbHyperlink {
public:
  QeDbHyperlinkImpl() = default;
  QeDbHyperlinkImpl(const QeString& name, const QeString& description, const QeString& subLocation)
      : m_name(name), m_description(description), m_subLocation(subLocation) {}
  QeString name() const override { return m_name; }
  void setName(const QeString& name) override { m_name = name; }
  QeString description() const override { return m_description; }
  void setDescription(const QeString& description) override { m_description = description; }
  QeString subLocation() const override { return m_subLocation; }
  void setSubLocation(const QeString& subLocation) override { m_subLocation = subLocation; }
  QeString displayString() const override;
  bool reservedQueryA() const override;
  bool reservedQueryB() const override;
  std::int32_t flags() const override { return m_flags; }
  void setFlags(std::int32_t flags) override { m_flags = flags; }

private:
  QeString m_name;
  QeString m_description;
  QeString m_subLocation;
  // Not a constructor argument: an entry starts with 0 until setFlags is called.
  std::int32_t m_flags = 0;
};

// Ordered list of links; duplicates are accepted, since adding makes no comparison.
class QeDbHyperlinkCollection : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbHyperlinkCollection)
public:
  virtual void addHead(const QeString& name, const QeString& description, const QeString& subLocation) = 0;
  virtual void addTail(const QeString& name, const QeString& description, const QeString& subLocation) = 0;
  // Past the count: nothing; at the count: appends; negative: eQeInvalidIndex.
  virtual void addAt(int index, const QeString& name, const QeString& description, const QeString& subLocation) = 0;
  // On an empty collection both removals throw eQeInvalidIndex.
  virtual void removeHead() = 0;
  virtual void removeTail() = 0;
  // eQeInvalidIndex for an index outside the entries.
  virtual void removeAt(int index) = 0;
  virtual int count() const = 0;
  // The entry itself, valid until the collection changes; eQeInvalidIndex outside.
  virtual QeDbHyperlink* item(int index) = 0;
};
using QeDbHyperlinkCollectionPtr = QeSmartPtr<QeDbHyperlinkCollection>;

class QeDbHyperlinkCollectionImpl : public QeDbHyperlinkCollection {
public:
  void addHead(const QeString& name, const QeString& description, const QeString& subLocation) override;
  void addTail(const QeString& name, const QeString& description, const QeString& subLocation) override;
  void addAt(int index, const QeString& name, const QeString& description, const QeString& subLocation) override;
  void removeHead() override;
  void removeTail() override;
  void removeAt(int index) override;
  int count() const override { return static_cast<int>(m_entries.size()); }
  QeDbHyperlink* item(int index) override;

private:
  // Entries are stored by value, so adding or removing one can move the others and leave pointers
  // from item() dangling.
  std::vector<QeDbHyperlinkImpl> m_entries;
};

// The object overloads throw eQeNullObjectPointer for null; the id overloads throw the open error
// of the first id that cannot be opened.
class QeDbEntityHyperlinkPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbEntityHyperlinkPE)
public:
  // Entries of the objects follow one another in the order of ids. With oneOnly at most one entry
  // comes back.
  virtual QeDbHyperlinkCollectionPtr getHyperlinkCollection(const std::vector<QeDbObjectId>& ids, bool oneOnly,
                                                            bool ignored) const = 0;
  virtual QeDbHyperlinkCollectionPtr getHyperlinkCollection(const QeDbObject* object, bool oneOnly,
                                                            bool ignored) const = 0;
  // The object must be open for write. Null is accepted for the collection and treated like an
  // empty one.
  virtual void setHyperlinkCollection(QeDbObject* object, QeDbHyperlinkCollection* collection) const = 0;
  // The sum over the objects, so an id listed twice counts twice.
  virtual int getHyperlinkCount(const std::vector<QeDbObjectId>& ids, bool ignored) const = 0;
  virtual int getHyperlinkCount(const QeDbObject* object, bool ignored) const = 0;
  // Stops opening objects at the first one with a link; an empty list answers false.
  virtual bool hasHyperlink(const std::vector<QeDbObjectId>& ids, bool ignored) const = 0;
  virtual bool hasHyperlink(const QeDbObject* object, bool ignored) const = 0;
};

// The one extension of entities, fields and block definitions.
QeDbEntityHyperlinkPE* qedbEntityHyperlinkPE();

// Registers the two classes and then attaches; repeated calls do nothing.
void qedbHyperlinkInitClasses();
// The extension on the entity, field and block-record classes that exist.
void qedbHyperlinkAttach();
// Detaches first, then unregisters; to be called while the attached classes still exist.
void qedbHyperlinkUninitClasses();
