#pragma once
// Objects written inside another record between subtype brackets, in full at
// their first use and as a numbered reference after that.

#include <string>

#include "modeler/acis/AcisEntity.h"

namespace ACIS {

class SUBTYPE_OBJECT : public BASE_OBJECT {
public:
  // Appends the object to the file, which owns it.
  explicit SUBTYPE_OBJECT(File* file);
  virtual std::string typeName(int version) const = 0;
  virtual void initOldForm() {}
  virtual void readLeadFields(AUXStreamIn&) {}
  virtual void writeLeadFields(AUXStreamOut&) {}
  virtual void readTailFields(AUXStreamIn&) {}
  virtual void writeTailFields(AUXStreamOut&) {}
  // The family of the table row that made it (SubtypeFamily).
  int family() const { return m_family; }
  void setFamily(int f) { m_family = f; }

protected:
  AUXLogicalTF m_flag;
  int m_family = 0;
};

enum SubtypeFamily { kAnyFamily = 0, kIntCurFamily = 1, kSplSurFamily = 2, kParCurFamily = 3 };

// A name the table lacks: it keeps the name and holds no fields.
class SubUnknown : public SUBTYPE_OBJECT {
public:
  SubUnknown(File* file, std::string name) : SUBTYPE_OBJECT(file), m_name(std::move(name)) {}
  std::string typeName(int) const override { return m_name; }
  void read(AUXStreamIn&) override {}
  void write(AUXStreamOut&) override {}

private:
  std::string m_name;
};

// The family of a subtype name, kAnyFamily when the table lacks it.
int subtypeFamily(const std::string& name);
// Number of spellings in the table.
int subtypeNameCount();

// The subtype at the reader's position; a "ref" to a number not read before,
// or to another family than `family` asks, is code 6.
SUBTYPE_OBJECT* readSubtype(File* file, AUXStreamIn& in, int family = kAnyFamily);
void writeSubtype(SUBTYPE_OBJECT* object, AUXStreamOut& out);

} // namespace ACIS
