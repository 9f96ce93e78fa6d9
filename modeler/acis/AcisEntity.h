#pragma once
// Record bases, the field walkers every record reads and writes through, and
// the records that keep data without modelling it.

#include <climits>
#include <memory>
#include <string>

#include "modeler/acis/AcisMarkers.h"
#include "modeler/acis/AcisStream.h"

namespace ACIS {

class File;
class Attrib;

class BASE_OBJECT {
public:
  explicit BASE_OBJECT(File* file) : m_file(file) {}
  virtual ~BASE_OBJECT() = default;
  BASE_OBJECT(const BASE_OBJECT&) = delete;
  BASE_OBJECT& operator=(const BASE_OBJECT&) = delete;
  File* file() const { return m_file; }
  void setFile(File* f) { m_file = f; }
  virtual void read(AUXStreamIn& in) = 0;
  virtual void write(AUXStreamOut& out) = 0;
  int number() const { return m_number; }
  void setNumber(int n) { m_number = n; }

protected:
  File* m_file;
  int m_number = -1;
};

// One field list per record serves reading, writing and pointer restore:
// each class has `template <class W> void fields(W& w)` that calls its base's
// first, and tests w.version() for the fields that came with a version.
class FieldIn {
public:
  explicit FieldIn(AUXStreamIn& in) : m_in(in) {}
  static constexpr bool reading = true;
  static constexpr bool restoring = false;
  int version() const { return m_in.version(); }
  AUXStreamIn& in() { return m_in; }
  void integer(int& v) { m_in.readInteger(v); }
  void real(double& v) { m_in.readDouble(v); }
  void string(std::string& s) { m_in.readString(s); }
  void pointer(AUXPointer& p) { m_in.readPointer(p); }
  void logical(AUXLogical& l) { m_in.readLogical(l); }
  void enumeration(Enum::Base& e) { m_in.readEnum(e); }
  void position(QeGePoint3d& p) { m_in.readPosition(p); }
  void vector(QeGeVector3d& v) { m_in.readVector(v); }
  void transform(Transform& t) { m_in.readTransform(t); }
  void interval(Interval& i) { m_in.readInterval(i); }
  bool compactRecords() const { return m_in.compactRecords(); }
  // Binary writers keep the values that follow as text; readers need nothing.
  void textBlock() {}
  // Entries of a list: bounded by the bytes left, each at least itemBytes.
  int count(int n, std::size_t itemBytes) { return m_in.boundedCount(n, itemBytes); }
  void newLine() {}

private:
  AUXStreamIn& m_in;
};

class FieldOut {
public:
  explicit FieldOut(AUXStreamOut& out) : m_out(out) {}
  static constexpr bool reading = false;
  static constexpr bool restoring = false;
  int version() const { return m_out.version(); }
  void integer(int& v) { m_out.writeInteger(v); }
  void real(double& v) { m_out.writeDouble(v); }
  void string(std::string& s) { m_out.writeString(s); }
  void pointer(AUXPointer& p) { m_out.writePointer(p); }
  void logical(AUXLogical& l) { m_out.writeLogical(l); }
  void enumeration(Enum::Base& e) { m_out.writeEnum(e); }
  void position(QeGePoint3d& p) { m_out.writePosition(p); }
  void vector(QeGeVector3d& v) { m_out.writeVector(v); }
  void transform(Transform& t) { m_out.writeTransform(t); }
  void interval(Interval& i) { m_out.writeInterval(i); }
  bool compactRecords() const { return m_out.compactRecords(); }
  void textBlock() { m_out.beginTextBlock(); }
  int count(int n, std::size_t) { return n; }
  AUXStreamOut& out() { return m_out; }
  void newLine() { m_out.newLine(); }

private:
  AUXStreamOut& m_out;
};

// Resolves every pointer field a record holds.
class FieldRestore {
public:
  FieldRestore(File* file, bool collect) : m_file(file), m_collect(collect) {}
  static constexpr bool reading = false;
  static constexpr bool restoring = true;
  int version() const { return INT_MAX; }
  void integer(int&) {}
  void real(double&) {}
  void string(std::string&) {}
  void pointer(AUXPointer& p) { p.resolve(m_file, m_collect); }
  void logical(AUXLogical&) {}
  void enumeration(Enum::Base&) {}
  void position(QeGePoint3d&) {}
  void vector(QeGeVector3d&) {}
  void transform(Transform&) {}
  void interval(Interval&) {}
  bool compactRecords() const { return true; }
  void textBlock() {}
  int count(int n, std::size_t) { return n; }
  void newLine() {}
  bool collect() const { return m_collect; }

private:
  File* m_file;
  bool m_collect;
};

#define ACIS_FIELD_IO                                                                              \
  void read(AUXStreamIn& in) override {                                                            \
    FieldIn w(in);                                                                                 \
    fields(w);                                                                                     \
  }                                                                                                \
  void write(AUXStreamOut& out) override {                                                         \
    FieldOut w(out);                                                                               \
    fields(w);                                                                                     \
  }                                                                                                \
  void restoreOwnPointers(bool collect) override {                                                 \
    FieldRestore w(this->m_file, collect);                                                         \
    fields(w);                                                                                     \
  }

class UnknownPart;

class ENTITY : public BASE_OBJECT {
public:
  // Appends the record to the file, which owns it from then on.
  explicit ENTITY(File* file);
  ~ENTITY() override;

  virtual bool recordEndFlag() const { return false; }
  // The record keyword at a version, without a kept prefix.
  virtual std::string typeName(int version) const = 0;
  // The keyword as written: kept prefix, "-", own keyword.
  std::string keyword(int version) const;
  void restorePointers(bool collect);

  template <class W> void fields(W& w) {
    w.pointer(m_attribute);
    if (w.version() >= 700) w.integer(m_history);
  }
  void read(AUXStreamIn& in) override {
    FieldIn w(in);
    fields(w);
  }
  void write(AUXStreamOut& out) override {
    FieldOut w(out);
    fields(w);
  }

  UnknownPart* unknownPart() const { return m_unknown.get(); }
  void setUnknownPart(std::unique_ptr<UnknownPart> part);
  AUXPointer& attributePointer() { return m_attribute; }
  int history() const { return m_history; }

  // The attribute chain; an unrestored pointer is code 6.
  Attrib* firstAttribute() const;
  void addAttribute(Attrib* attribute);
  void removeAttribute(Attrib* attribute);

protected:
  virtual void restoreOwnPointers(bool collect) {
    FieldRestore w(m_file, collect);
    fields(w);
  }

  AUXPointer m_attribute;
  int m_history = -1;
  std::unique_ptr<UnknownPart> m_unknown;
};

class ENTITYPatTemplate : public ENTITY {
public:
  using ENTITY::ENTITY;
  template <class W> void fields(W& w) {
    ENTITY::fields(w);
    if (w.version() >= 700) w.pointer(m_pattern);
  }
  ACIS_FIELD_IO

protected:
  AUXPointer m_pattern;
};

// What a record with an unrecognised keyword prefix holds after the fields
// its class reads: every token up to the record end.
class UnknownPart : public BASE_OBJECT {
public:
  UnknownPart(File* file, std::string prefix) : BASE_OBJECT(file), m_prefix(std::move(prefix)) {}
  void read(AUXStreamIn& in) override;
  void write(AUXStreamOut& out) override;
  const std::string& prefix() const { return m_prefix; }
  const RawTokens& tokens() const { return m_tokens; }
  void restorePointers(bool collect);

private:
  int m_version = 0;
  std::string m_prefix;
  RawTokens m_tokens;
  // The record each pointer token refers to, in token order.
  std::vector<AUXPointer> m_pointers;
};

// A record whose keyword matched nothing: the entity fields, then raw tokens.
class UnknownEntity : public ENTITY {
public:
  using ENTITY::ENTITY;
  std::string typeName(int) const override { return {}; }
};

class Attrib_Unknown_AsmHeader : public ENTITY {
public:
  using ENTITY::ENTITY;
  std::string typeName(int) const override { return "asmheader"; }
  template <class W> void fields(W& w) {
    ENTITY::fields(w);
    w.string(m_versionText);
  }
  ACIS_FIELD_IO
  const std::string& versionText() const { return m_versionText; }

private:
  std::string m_versionText = "208.0.4.7009";
};

template <class T> T* AUXPointer::as() const {
  ENTITY* e = pointer();
  if (!e) return nullptr;
  T* t = dynamic_cast<T*>(e);
  if (!t) fail(6, "record " + std::to_string(e->number()) + " is not of the kind its pointer needs");
  return t;
}

// The entity dispatch: 0 a record, 1 "End-of-ACIS-data", 2
// "Begin-of-ACIS-History-Data", 4 "End-of-ASM-data".
int readRecord(File* file, AUXStreamIn& in, ENTITY*& record);
void writeRecord(ENTITY* record, AUXStreamOut& out);

// The creator of a lower-case keyword, or none.
RecordCreator recordFactory(const std::string& keyword);
// Drops leading "-"-parts until the rest is registered; the dropped text is
// the prefix.
RecordCreator stripToKnown(const std::string& keyword, std::string& prefix);

} // namespace ACIS
