#pragma once
// Groups ("GROUP"): a named, ordered list of entities in the drawing's
// "ACAD_GROUP" dictionary. The group points to its members and is a
// persistent reactor of each, so erasing, copying and auditing keep both
// sides in step.

#include <vector>

#include "database/core/QeDbObject.h"
#include "kernel/QeString.h"

struct QeDbFieldStepList;

class QeDbGroupImpl : public QeDbObjectImpl {
public:
  // Members that are no entities, and entities that do not list the group
  // as reactor.
  void audit(QeAuditInfo* auditInfo) override;
  // An anonymous group without members leaves its dictionary.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  QeString m_description;
  std::vector<QeDbObjectId> m_members;
  bool m_anonymous = false;
  bool m_selectable = true;
};

class QeDbGroup : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbGroup)
public:
  ~QeDbGroup() override;
  static QeSmartPtr<QeDbGroup> createObject();
  QeDbGroupImpl* groupImpl() const { return static_cast<QeDbGroupImpl*>(impl()); }

  QeString description() const;
  void setDescription(const QeString& text);
  bool isAnonymous() const;
  bool isSelectable() const;
  void setSelectable(bool on);
  const std::vector<QeDbObjectId>& members() const;
  bool hasMember(const QeDbObjectId& id) const;
  // A new member gets the group as persistent reactor (a member already
  // listed is not added twice); a removed one loses it.
  void append(const QeDbObjectId& id);
  void remove(const QeDbObjectId& id);

  void onClose() override;
  // The clone becomes anonymous under a fresh "*A" name; eQeInvalidOwnerObject
  // unless the owner is a dictionary.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;
  // Copies of members do not join the group.
  void copied(const QeDbObject* object, const QeDbObject* copy) override;

protected:
  explicit QeDbGroup(QeDbObjectImpl* impl);
};

using QeDbGroupPtr = QeSmartPtr<QeDbGroup>;

void qedbGroupInitClasses();
void qedbGroupUninitClasses();
