#pragma once
// The token streams of solid-model data: SAT text and SAB binary. Records
// never look at bytes; they ask for typed tokens in their field order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

namespace ACIS {

class File;
class ENTITY;

// Failure of the record layer: 1 allocation, 2 malformed input, 3 unsupported
// data, 4 attribute attach/detach misuse, 5 operation not offered, 6 missing
// or unknown data, 7 iso curve trimmed to nothing.
class ABException {
public:
  ABException(int code, std::string message) : m_code(code), m_message(std::move(message)) {}
  int code() const { return m_code; }
  const std::string& message() const { return m_message; }

private:
  int m_code;
  std::string m_message;
};

[[noreturn]] void fail(int code, std::string message);

// Keyword pair value: the first keyword is the true one.
class AUXLogical {
public:
  explicit AUXLogical(bool v = false) : m_value(v) {}
  virtual ~AUXLogical() = default;
  virtual const char* trueKeyword() const { return "True"; }
  virtual const char* falseKeyword() const { return "False"; }
  const char* keyword() const { return m_value ? trueKeyword() : falseKeyword(); }
  int binaryTag() const { return m_value ? 10 : 11; }
  void setFromTag(int tag) { m_value = tag == 10; }
  // Own pair ignoring case, or "1"/"0"; false leaves the value as it was.
  virtual bool parse(std::string_view text);
  bool value() const { return m_value; }
  void setValue(bool v) { m_value = v; }

protected:
  bool m_value;
};

#define ACIS_LOGICAL_PAIR(Name, T, F)                                                              \
  class Name : public AUXLogical {                                                                 \
  public:                                                                                          \
    explicit Name(bool v = false) : AUXLogical(v) {}                                               \
    const char* trueKeyword() const override { return T; }                                         \
    const char* falseKeyword() const override { return F; }                                        \
  };
ACIS_LOGICAL_PAIR(AUXLogicalReverse, "reversed", "forward")
ACIS_LOGICAL_PAIR(AUXLogicalSided, "double", "single")
ACIS_LOGICAL_PAIR(AUXLogicalContainment, "in", "out")
ACIS_LOGICAL_PAIR(AUXLogicalRotate, "rotate", "no_rotate")
ACIS_LOGICAL_PAIR(AUXLogicalReflect, "reflect", "no_reflect")
ACIS_LOGICAL_PAIR(AUXLogicalShear, "shear", "no_shear")
ACIS_LOGICAL_PAIR(AUXLogicalTF, "T", "F")
ACIS_LOGICAL_PAIR(AUXLogicalVDirAlternative, "reverse", "forward")
ACIS_LOGICAL_PAIR(AUXLogicalSurf, "surf1", "surf2")
ACIS_LOGICAL_PAIR(AUXLogicalNormal, "normal", "angled")
ACIS_LOGICAL_PAIR(AUXLogicalNotOnXY, "on_xy", "not_on")
ACIS_LOGICAL_PAIR(AUXLogicalIsPlanar, "is_planar", "not_planar")
ACIS_LOGICAL_PAIR(AUXLogicalHasZ, "no_z", "has_z")
ACIS_LOGICAL_PAIR(AUXLogicalHasScale, "has_scale", "no_scale")
ACIS_LOGICAL_PAIR(AUXLogicalYesXScaling, "yes_x_scaling", "no_x_scaling")
ACIS_LOGICAL_PAIR(AUXLogicalPeriodic, "periodic", "not_periodic")
ACIS_LOGICAL_PAIR(AUXLogicalYesYScaling, "yes_y_scaling", "no_y_scaling")
ACIS_LOGICAL_PAIR(AUXLogicalHasRail, "no_rail", "has_rail")
ACIS_LOGICAL_PAIR(AUXLogicalSkin2p1Surface, "TRUE", "FALSE")
ACIS_LOGICAL_PAIR(AUXLogicalArcLengthParameter, "ARC", "ISO")
ACIS_LOGICAL_PAIR(AUXLogicalPerpendicularOption, "PERPENDICULAR", "SKIN")
ACIS_LOGICAL_PAIR(AUXLogicalConvex, "convex", "concave")
ACIS_LOGICAL_PAIR(AUXLogicalEnvelope, "rb_envelope", "rb_snapshot")
ACIS_LOGICAL_PAIR(AUXLogicalSide, "left", "right")
ACIS_LOGICAL_PAIR(AUXLogicalOriginLost, "origin_lost", "origin_live")
ACIS_LOGICAL_PAIR(AUXLogicalSetbackDiference, "set", "free")
ACIS_LOGICAL_PAIR(AUXLogical10, "1", "0")
ACIS_LOGICAL_PAIR(AUXLogicalFiniteInterval, "F", "I")
ACIS_LOGICAL_PAIR(AUXLogicalCross, "cross", "non_cross")
ACIS_LOGICAL_PAIR(AUXLogicalSmooth, "smooth", "non_smooth")
ACIS_LOGICAL_PAIR(AUXLogicalRadius, "radius", "no_radius")
ACIS_LOGICAL_PAIR(AUXLogicalCalibrated, "calibrated", "uncalibrated")
#undef ACIS_LOGICAL_PAIR

// "reverse_v"/"forward_v", also taking "reverse"/"forward".
class AUXLogicalVDir : public AUXLogical {
public:
  explicit AUXLogicalVDir(bool v = false) : AUXLogical(v) {}
  const char* trueKeyword() const override { return "reverse_v"; }
  const char* falseKeyword() const override { return "forward_v"; }
  bool parse(std::string_view text) override;
};

namespace Enum {
struct Entry {
  const char* name;
  int value;
};

class Base {
public:
  explicit Base(int v = 0) : m_value(v) {}
  virtual ~Base() = default;
  virtual std::span<const Entry> table() const = 0;
  int count() const { return int(table().size()); }
  virtual std::string name() const;
  virtual void setValue(int v) { m_value = v; }
  // A listed name ignoring case, or the plain decimal 0 .. count-1; else 2.
  virtual void setName(std::string_view text);
  // A value that has a name, or one that setName takes as a decimal: what
  // is written of it reads back.
  virtual bool accepts(int v) const;
  int value() const { return m_value; }

protected:
  int m_value;
};

// An enumeration token of a record kept raw: its text as read.
class Unknown : public Base {
public:
  std::span<const Entry> table() const override { return {}; }
  std::string name() const override { return m_text; }
  void setValue(int v) override;
  void setName(std::string_view text) override;
  bool accepts(int) const override { return true; }

private:
  std::string m_text = "0";
};

#define ACIS_ENUM(Name)                                                                            \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    explicit Name(int v = 0) : Base(v) {}                                                          \
    std::span<const Entry> table() const override;                                                 \
  };
ACIS_ENUM(Continuity)
ACIS_ENUM(Vblend_Auto)
ACIS_ENUM(IntCurveExtendType)
ACIS_ENUM(Bs_BigForm)
ACIS_ENUM(CurveExtensionType)
ACIS_ENUM(ExactSplSurExtendType)
ACIS_ENUM(Bs_BigSing)
ACIS_ENUM(RadiusCount)
ACIS_ENUM(LeftRightEdge)
ACIS_ENUM(Split_Action)
ACIS_ENUM(Merge_Action)
ACIS_ENUM(Trans_Action)
ACIS_ENUM(Copy_Action)
ACIS_ENUM(FFblend_Convexity)
ACIS_ENUM(BlendHow)
ACIS_ENUM(Save_Approx_Level)
ACIS_ENUM(Bs_Form)
ACIS_ENUM(Bs_Sing)
ACIS_ENUM(SfType)
ACIS_ENUM(Cross_Section_Form)
#undef ACIS_ENUM
} // namespace Enum

// A record's pointer field: an index while read, a record once resolved.
class AUXPointer {
public:
  AUXPointer() = default;
  static AUXPointer unresolved(int index);
  bool isResolved() const { return m_resolved; }
  // Unresolved: the stored index; resolved: the record's index, -1 for none.
  int index() const;
  ENTITY* pointer() const;
  // The record as the kind asked for: none stays none, another kind is 6.
  template <class T> T* as() const;
  void set(ENTITY* e);
  void resolve(File* file, bool collect);

private:
  bool m_resolved = true;
  int m_index = -1;
  ENTITY* m_entity = nullptr;
};

// A token of a record part kept raw. Types are the binary tag numbers: 4
// integer, 6 double, 7-9 string, 10/11 logical, 12 pointer, 13 identifier,
// 15/16 subtype brackets, 18 word, 19/20 position/vector, 21 enumeration.
struct RawToken {
  int type;
  std::string text;
};
using RawTokens = std::vector<RawToken>;
// A kept list holds at most 0x1FFFFFFE tokens: adding one to a full list
// raises std::length_error "list<T> too long".
inline constexpr std::size_t kMaxRawTokens = 0x1FFFFFFE;
void checkRawTokenRoom(std::size_t count);

struct HeaderInfo {
  std::string product;
  std::string versionText;
  std::string date;
  double units = 1.0;
  double normalResolution = 1e-10;
  double absoluteResolution = 1e-7;
};

struct Interval {
  bool lowFinite = true;
  bool highFinite = true;
  double low = 0.0;
  double high = 0.0;
};

// A placement: the axes and origin of a coordinate system, a scale, and
// the three flags.
struct Transform {
  QeGeVector3d xAxis{1, 0, 0};
  QeGeVector3d yAxis{0, 1, 0};
  QeGeVector3d zAxis{0, 0, 1};
  QeGeVector3d translation{0, 0, 0};
  double scale = 1.0;
  bool rotate = false;
  bool reflect = false;
  bool shear = false;
};

// Reading: every length and count is bounded by the bytes left.
class AUXStreamIn {
public:
  AUXStreamIn(std::span<const std::uint8_t> bytes, bool binary, int version);
  virtual ~AUXStreamIn() = default;

  int version() const { return m_version; }
  void setVersion(int v) { m_version = v; }
  bool isBinary() const { return m_binary; }
  bool compactRecords() const { return m_compactRecords; }
  void setCompactRecords(bool c) { m_compactRecords = c; }
  std::size_t tell() const { return m_pos; }
  void seek(std::size_t pos);
  std::size_t left() const { return m_bytes.size() - m_pos; }
  // NaN and infinities read as 0.0 so far.
  int nonFiniteCount() const { return m_nonFinite; }
  // A count read from the stream, each item taking at least itemBytes.
  int boundedCount(int count, std::size_t itemBytes = 1) const;

  virtual void readHeaderCounts(int counts[4]) = 0;
  void readHeaderInfo(HeaderInfo& info);
  virtual void readInteger(int& v) = 0;
  virtual void readDouble(double& v) = 0;
  virtual void readString(std::string& s) = 0;
  virtual void readTextToken(std::string& s) = 0;
  virtual void readIdentifier(std::string& s) = 0;
  virtual void readPointer(AUXPointer& p) = 0;
  virtual void readLogical(AUXLogical& l) = 0;
  virtual void readEnum(Enum::Base& e) = 0;
  virtual void readPosition(QeGePoint3d& p) = 0;
  void readVector(QeGeVector3d& v);
  void readInterval(Interval& i);
  void readTransform(Transform& t);
  virtual void readSubtypeStart() = 0;
  virtual void readSubtypeEnd() = 0;
  virtual void readRawTokens(RawTokens& tokens) = 0;
  // Token by token: strings and doubles may hold the end byte.
  virtual void skipToRecordEnd() = 0;
  virtual void readRecordIndex(int& index) = 0;
  // The 28-byte marker closing a history section, its zero byte included.
  void readHistoryEnd();
  [[noreturn]] void failUnsupported();

  // Subtype nesting, bounded.
  void enterSubtype();
  void leaveSubtype() { --m_depth; }

protected:
  std::uint8_t peekByte() const;
  std::uint8_t byte();
  void bytes(void* out, std::size_t n);
  std::int32_t int32();
  double double64();
  // Text primitives, shared with the binary reader's text blocks.
  void skipWhite();
  bool atEnd() const { return m_pos >= m_bytes.size(); }
  std::string token(std::size_t limit);
  int textInteger();
  double textDouble();
  void textString(std::string& s);
  double finite(double v);

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
  bool m_binary;
  int m_version;
  bool m_compactRecords = true;
  int m_nonFinite = 0;
  int m_depth = 0;
  // Text reads stop here: the end of a binary stream's text block.
  std::size_t m_textEnd;
};

class AUXStreamInTextOD : public AUXStreamIn {
public:
  explicit AUXStreamInTextOD(std::span<const std::uint8_t> bytes, int version = 400)
      : AUXStreamIn(bytes, false, version) {}
  void readHeaderCounts(int counts[4]) override;
  void readInteger(int& v) override { v = textInteger(); }
  void readDouble(double& v) override { v = textDouble(); }
  void readString(std::string& s) override { textString(s); }
  void readTextToken(std::string& s) override;
  void readIdentifier(std::string& s) override;
  void readPointer(AUXPointer& p) override;
  void readLogical(AUXLogical& l) override;
  void readEnum(Enum::Base& e) override;
  void readPosition(QeGePoint3d& p) override;
  void readSubtypeStart() override;
  void readSubtypeEnd() override;
  void readRawTokens(RawTokens& tokens) override;
  void skipToRecordEnd() override;
  void readRecordIndex(int& index) override;
};

class AUXStreamInBinaryOD : public AUXStreamIn {
public:
  explicit AUXStreamInBinaryOD(std::span<const std::uint8_t> bytes) : AUXStreamIn(bytes, true, 0) {}
  void readHeaderCounts(int counts[4]) override;
  void readInteger(int& v) override;
  void readDouble(double& v) override;
  void readString(std::string& s) override;
  void readTextToken(std::string& s) override;
  void readIdentifier(std::string& s) override;
  void readPointer(AUXPointer& p) override;
  void readLogical(AUXLogical& l) override;
  void readEnum(Enum::Base& e) override;
  void readPosition(QeGePoint3d& p) override;
  void readSubtypeStart() override;
  void readSubtypeEnd() override;
  void readRawTokens(RawTokens& tokens) override;
  void skipToRecordEnd() override;
  void readRecordIndex(int& index) override { index = -1; }

private:
  // Reads the tag; a text block (18) switches to text and answers 0.
  int valueTag();
  void spend(std::size_t from);
  std::string part(int tag);
  void checkWordBytes(const std::string& s, const char* what);
  // What a kept identifier or word may not hold for the text form.
  void checkKeptWords(const std::string& s, const char* what);
  void skipToken(int tag);
  int m_budget = 0;
};

// Writing.
class AUXStreamOut {
public:
  AUXStreamOut(int version, double absoluteResolution)
      : m_version(version), m_absoluteResolution(absoluteResolution) {}
  virtual ~AUXStreamOut() = default;
  int version() const { return m_version; }
  bool compactRecords() const { return m_compactRecords; }
  void setCompactRecords(bool c) { m_compactRecords = c; }
  virtual bool isTextMode() const = 0;
  virtual void beginTextBlock() {}
  virtual void endTextBlock() {}
  virtual const std::string& bytes() const = 0;

  virtual void writeHeaderCounts(const int counts[4]) = 0;
  void writeHeaderInfo(const HeaderInfo& info);
  virtual void writeInteger(int v) = 0;
  virtual void writeDouble(double v) = 0;
  virtual void writeString(std::string_view s) = 0;
  virtual void writeTextToken(std::string_view s) = 0;
  virtual void writeIdentifier(std::string_view s) = 0;
  virtual void writePointer(const AUXPointer& p) = 0;
  virtual void writeLogical(const AUXLogical& l) = 0;
  virtual void writeEnum(const Enum::Base& e) = 0;
  virtual void writePosition(const QeGePoint3d& p) = 0;
  virtual void writeVector(const QeGeVector3d& v) = 0;
  void writeInterval(const Interval& i);
  void writeTransform(const Transform& t);
  virtual void writeSubtypeStart() = 0;
  virtual void writeSubtypeEnd() = 0;
  void writeRawTokens(const RawTokens& tokens);
  virtual void writeRecordIndex(int index) = 0;
  virtual void writeRecordEnd() = 0;
  virtual void newLine() = 0;
  void writeEndOfAcisData();
  void writeEndOfAsmData();

protected:
  int m_version;
  double m_absoluteResolution;
  bool m_compactRecords = true;
};

class AUXStreamOutTextOD : public AUXStreamOut {
public:
  AUXStreamOutTextOD(int version, double absoluteResolution) : AUXStreamOut(version, absoluteResolution) {}
  bool isTextMode() const override { return true; }
  const std::string& bytes() const override { return m_out; }
  void writeHeaderCounts(const int counts[4]) override;
  void writeInteger(int v) override;
  void writeDouble(double v) override;
  void writeString(std::string_view s) override;
  void writeTextToken(std::string_view s) override;
  void writeIdentifier(std::string_view s) override;
  void writePointer(const AUXPointer& p) override;
  void writeLogical(const AUXLogical& l) override;
  void writeEnum(const Enum::Base& e) override;
  void writePosition(const QeGePoint3d& p) override;
  void writeVector(const QeGeVector3d& v) override;
  void writeSubtypeStart() override;
  void writeSubtypeEnd() override;
  void writeRecordIndex(int index) override;
  void writeRecordEnd() override;
  void newLine() override;
  void clear() { m_out.clear(); }

private:
  std::string m_out;
  int m_depth = 0;
};

class AUXStreamOutBinaryOD : public AUXStreamOut {
public:
  AUXStreamOutBinaryOD(int version, double absoluteResolution) : AUXStreamOut(version, absoluteResolution) {}
  bool isTextMode() const override { return m_text != nullptr; }
  void beginTextBlock() override;
  void endTextBlock() override;
  const std::string& bytes() const override { return m_out; }
  void writeMagic() { m_out.append("ACIS BinaryFile"); }
  void writeHeaderCounts(const int counts[4]) override;
  void writeInteger(int v) override;
  void writeDouble(double v) override;
  void writeString(std::string_view s) override;
  void writeTextToken(std::string_view s) override;
  void writeIdentifier(std::string_view s) override;
  void writePointer(const AUXPointer& p) override;
  void writeLogical(const AUXLogical& l) override;
  void writeEnum(const Enum::Base& e) override;
  void writePosition(const QeGePoint3d& p) override;
  void writeVector(const QeGeVector3d& v) override;
  void writeSubtypeStart() override;
  void writeSubtypeEnd() override;
  void writeRecordIndex(int) override {}
  void writeRecordEnd() override;
  void newLine() override {}

private:
  void tag(int t) { m_out.push_back(char(t)); }
  void int32(std::int32_t v);
  void double64(double v);
  void triple(int t, double a, double b, double c);
  std::string m_out;
  std::unique_ptr<AUXStreamOutTextOD> m_text;
};

// Formats a double as the text form writes it.
std::string formatDouble(double v, double absoluteResolution);
// Case-insensitive equality of ASCII text.
bool equalsNoCase(std::string_view a, std::string_view b);
std::string lowerCase(std::string_view s);

} // namespace ACIS
