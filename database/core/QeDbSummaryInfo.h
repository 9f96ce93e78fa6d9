#pragma once
// Summary information of a drawing: eight texts and a list of custom
// properties. The database keeps one stored object; callers work on copies
// (summaryInfoCopy) and store them back (storeSummaryInfo). Files of AC1015
// and older carry it in the "DWGPROPS" xrecord of the named-objects
// dictionary.

#include <vector>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDwgFiler;
class QeDbDatabaseSummaryInfo;
using QeDbDatabaseSummaryInfoPtr = QeSmartPtr<QeDbDatabaseSummaryInfo>;

class QeDbDatabaseSummaryInfo : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbDatabaseSummaryInfo)
public:
  virtual QeString getTitle() const = 0;
  virtual void setTitle(const QeString& text) = 0;
  virtual QeString getSubject() const = 0;
  virtual void setSubject(const QeString& text) = 0;
  virtual QeString getAuthor() const = 0;
  virtual void setAuthor(const QeString& text) = 0;
  virtual QeString getKeywords() const = 0;
  virtual void setKeywords(const QeString& text) = 0;
  virtual QeString getComments() const = 0;
  virtual void setComments(const QeString& text) = 0;
  virtual QeString getLastSavedBy() const = 0;
  virtual void setLastSavedBy(const QeString& text) = 0;
  virtual QeString getRevisionNumber() const = 0;
  virtual void setRevisionNumber(const QeString& text) = 0;
  virtual QeString getHyperlinkBase() const = 0;
  virtual void setHyperlinkBase(const QeString& text) = 0;

  virtual int customCount() const = 0;
  // Appends without looking for the name.
  virtual void addCustom(const QeString& name, const QeString& value) = 0;
  // The first pair of that name (exact comparison).
  virtual bool removeCustomByName(const QeString& name) = 0;
  // eQeInvalidIndex outside the list.
  virtual void removeCustomAt(int index) = 0;
  virtual bool customValue(const QeString& name, QeString& value) const = 0;
  virtual void customAt(int index, QeString& name, QeString& value) const = 0;
  virtual void setCustom(const QeString& name, const QeString& value) = 0;
  // A negative index raises eQeInvalidIndex; an index past the end grows the list.
  virtual void setCustomAt(int index, const QeString& name, const QeString& value) = 0;
  virtual QeDbDatabase* database() const = 0;
  virtual void setDatabase(QeDbDatabase* database) = 0;
};

struct QeDbSummaryInfoCustomPair {
  QeString name;
  QeString value;
};

class QeDbSummaryInfoImpl : public QeDbDatabaseSummaryInfo {
  QE_RX_DECLARE_MEMBERS(QeDbSummaryInfoImpl)
public:
  QeString getTitle() const override { return m_title; }
  void setTitle(const QeString& text) override { m_title = text; }
  QeString getSubject() const override { return m_subject; }
  void setSubject(const QeString& text) override { m_subject = text; }
  QeString getAuthor() const override { return m_author; }
  void setAuthor(const QeString& text) override { m_author = text; }
  QeString getKeywords() const override { return m_keywords; }
  void setKeywords(const QeString& text) override { m_keywords = text; }
  QeString getComments() const override { return m_comments; }
  void setComments(const QeString& text) override { m_comments = text; }
  QeString getLastSavedBy() const override { return m_lastSavedBy; }
  void setLastSavedBy(const QeString& text) override { m_lastSavedBy = text; }
  QeString getRevisionNumber() const override { return m_revisionNumber; }
  void setRevisionNumber(const QeString& text) override { m_revisionNumber = text; }
  QeString getHyperlinkBase() const override { return m_hyperlinkBase; }
  void setHyperlinkBase(const QeString& text) override { m_hyperlinkBase = text; }

  int customCount() const override { return static_cast<int>(m_customProperties.size()); }
  void addCustom(const QeString& name, const QeString& value) override;
  bool removeCustomByName(const QeString& name) override;
  void removeCustomAt(int index) override;
  bool customValue(const QeString& name, QeString& value) const override;
  void customAt(int index, QeString& name, QeString& value) const override;
  void setCustom(const QeString& name, const QeString& value) override;
  void setCustomAt(int index, const QeString& name, const QeString& value) override;
  QeDbDatabase* database() const override { return m_database; }
  void setDatabase(QeDbDatabase* database) override { m_database = database; }

  // Copies the texts and pairs of another summary implementation; any other
  // source changes nothing.
  void assignFrom(const QeRxObject* source) override;

private:
  QeString m_title, m_subject, m_author, m_keywords, m_comments, m_lastSavedBy, m_revisionNumber, m_hyperlinkBase;
  std::vector<QeDbSummaryInfoCustomPair> m_customProperties;
  QeDbDatabase* m_database = nullptr;
};

// A new empty summary object through its class (eQeNotInitializedYet when not registered).
QeDbDatabaseSummaryInfoPtr newSummaryInfo();
// A fresh copy bound to the database (eQeNullObjectPointer for a null database).
QeDbDatabaseSummaryInfoPtr summaryInfoCopy(QeDbDatabase* database);
// Copies info into the database's stored object, with an undo record
// (eQeNullObjectPointer for null info, eQeNoDatabase when it has none).
void storeSummaryInfo(QeDbDatabaseSummaryInfo* info);
// Replays a summary undo record read from the filer.
void applySummaryInfoUndo(QeDbDatabase* database, QeDbDwgFiler* undoFiler);
// The stored object, null until something was stored.
QeDbDatabaseSummaryInfoPtr storedSummaryInfo(QeDbDatabase* database);

// Moves the "DWGPROPS" xrecord's content into the summary information and
// removes the entry.
void readDwgPropsXrecord(QeDbDatabase* database);
// Writes the summary information into the "DWGPROPS" xrecord.
void writeDwgPropsXrecord(QeDbDatabase* database);
