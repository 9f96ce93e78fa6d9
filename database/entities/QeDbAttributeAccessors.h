// The accessors an attribute and an attribute definition share: both keep
// tag, flags and field length in the attribute implementation.
#pragma once

// Generates the bodies of the tag, flag and field-length accessors for the class it is given. The
// flag bodies come from the second macro; it may be defined below its use because a macro name is
// resolved at expansion, so both only have to precede the expansion in a .cpp. Each getter checks
// for an object open for read and each setter for write before the implementation is reached. The
// class must declare the members itself and offer attributeImpl(), and the expanding file's own
// includes must supply the types and flag masks.
#define QEDB_DEFINE_ATTRIBUTE_ACCESSORS(ClassName)                                                        \
  QeString ClassName::tag() const {                                                                       \
    checkOpenForRead();                                                                                   \
    return attributeImpl()->m_tag;                                                                        \
  }                                                                                                       \
  void ClassName::setTag(const QeString& tag) {                                                           \
    checkOpenForWrite();                                                                                  \
    attributeImpl()->m_tag = tag;                                                                         \
  }                                                                                                       \
  QEDB_ATTRIBUTE_FLAG(ClassName, isInvisible, setInvisible, QeDbAttributeFlags::kInvisible)               \
  QEDB_ATTRIBUTE_FLAG(ClassName, isConstant, setConstant, QeDbAttributeFlags::kConstant)                  \
  QEDB_ATTRIBUTE_FLAG(ClassName, isVerifiable, setVerifiable, QeDbAttributeFlags::kVerifiable)            \
  QEDB_ATTRIBUTE_FLAG(ClassName, isPreset, setPreset, QeDbAttributeFlags::kPreset)                        \
  QEDB_ATTRIBUTE_FLAG(ClassName, lockPositionInBlock, setLockPositionInBlock,                             \
                      QeDbAttributeFlags::kLockPosition)                                                  \
  std::int16_t ClassName::fieldLength() const {                                                           \
    checkOpenForRead();                                                                                   \
    return attributeImpl()->m_fieldLength;                                                                \
  }                                                                                                       \
  void ClassName::setFieldLength(std::int16_t length) {                                                   \
    checkOpenForWrite();                                                                                  \
    attributeImpl()->m_fieldLength = length;                                                              \
  }

// Bit is a single mask and the two names are plain member names, so a further flag takes one line
// in the macro above and two declarations in each class that expands it. A setter leaves the other
// bits alone: with flags 5 (invisible and verifiable), setVerifiable(false) leaves 1 and
// setPreset(true) gives 13.
#define QEDB_ATTRIBUTE_FLAG(ClassName, Getter, Setter, Bit) \
  bool ClassName::Getter() const {                          \
    checkOpenForRead();                                     \
    return attributeImpl()->hasFlag(Bit);                   \
  }                                                         \
  void ClassName::Setter(bool on) {                         \
    checkOpenForWrite();                                    \
    attributeImpl()->setFlag(Bit, on);                      \
  }
