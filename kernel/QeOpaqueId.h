#pragma once
// An object's id as the layers below the database see it: the stub the
// database keeps for the object, which only the database can open. The
// database's own id type derives from it, so ids pass down unchanged.

class QeDbStub;

class QeOpaqueId {
public:
  constexpr QeOpaqueId() = default;
  constexpr QeOpaqueId(QeDbStub* stub) : m_id(stub) {}

  bool isNull() const { return m_id == nullptr; }
  QeDbStub* stub() const { return m_id; }

protected:
  QeDbStub* m_id = nullptr;
};
