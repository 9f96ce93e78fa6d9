#pragma once
// The field object ("AcDbField", DXF "FIELD"): a piece of text whose
// content is computed. It keeps its code, the id of the evaluator that
// understands it, the cached value and text, object references, child
// fields and named data items. A load restores it as stored and never
// evaluates it.

#include <cstdint>
#include <utility>
#include <vector>

#include "database/core/QeDbFieldBase.h"
#include "database/text/fields/QeFieldValue.h"

struct QeDbFieldStepList;
class QeDbField;

// What getFieldCode gives, and how setFieldCode takes a code.
namespace FieldCodeFlags {
inline constexpr int kFcObjectIdMarkers = 0x1;
inline constexpr int kFcValueText = 0x2;
inline constexpr int kFcChildrenAsValue = 0x4;
inline constexpr int kFcSelfReference = 0x8;
inline constexpr int kFcWrap = 0x10;
inline constexpr int kFcBareExpression = 0x40;
inline constexpr int kFcKeepChildren = 0x80;
inline constexpr int kFcCompositeText = 0x100;
inline constexpr int kFcChildrenAsReference = 0x800;
inline constexpr int kFcExpressionValue = 0x1000;
}  // namespace FieldCodeFlags

// Field states.
namespace QeFieldState {
inline constexpr int kEvaluatorFound = 1;
inline constexpr int kCompiled = 2;
inline constexpr int kModified = 4;
inline constexpr int kEvaluated = 8;
}  // namespace QeFieldState

using QeFieldDataEntry = std::pair<QeString, QeFieldValue>;

class QeDbFieldImpl : public QeDbFieldBaseImpl {
public:
  QeString evaluatorId;
  QeString fieldCode;
  // childIds are the base's m_childFields.
  QeDbObjectIdArray objectIds;
  QeString format;
  std::int32_t evaluationOption = 0;
  std::int32_t filingOption = 0;
  std::int32_t state = QeFieldState::kModified;
  std::int32_t evaluationStatus = 1;
  std::int32_t errorCode = 0;
  QeString errorMessage;
  QeFieldValue value;
  QeString valueKey = u"ACFD_FIELD_VALUE";
  QeString valueString;
  std::vector<QeFieldDataEntry> data;

  QeDbObjectIdArray& childIds() { return m_childFields; }
  const QeDbObjectIdArray& childIds() const { return m_childFields; }

  void compile(QeDbField* field);
  QeString buildFieldCode(const QeDbField* field, int flags);
  void takeFormatFromCode();
  // The code read again from its 8-bit form with the big font of the text
  // style and the drawing's code page, as multiline text does its contents.
  void decodeCodeForStyle(const QeDbObjectId& textStyle);
  const QeFieldValue* findData(const QeString& key) const;
  void setData(const QeString& key, const QeFieldValue& value);
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbField : public QeDbFieldBase {
  QE_RX_DECLARE_MEMBERS(QeDbField)
public:
  static QeSmartPtr<QeDbField> createObject();

  // Takes the code apart (evaluator id, format), attaches the children and
  // compiles the field; always 0.
  int setFieldCode(const QeString& code, int flags = 0, const std::vector<QeDbField*>* children = nullptr);
  QeString getFieldCode(int flags) const;
  // eQeNotApplicable when no value is cached.
  int getValue(QeFieldValue& out) const;
  int evaluationOption() const;
  // A value above 63 is refused with eQeNotApplicable.
  int setEvaluationOption(int option);
  void setFormat(const QeString& format);
  QeString getFormat() const;
  // eQeAlreadyInDatabase when the field already has an id.
  int postInDatabase(QeDbDatabase* db);
  bool isTextField() const;
  int childCount() const;
  QeDbObjectId childId(int index) const;
  QeDbObjectPtr getChild(int index, int mode) const;
  QeFieldValue getData(const QeString& key) const;
  int setData(const QeString& key, const QeFieldValue& value);

  QeString evaluatorId() const;
  int state() const;
  int evaluationStatus() const;
  int errorCode() const;
  QeString errorMessage() const;
  int filingOption() const;
  QeString valueString() const;
  int objectReferenceCount() const;
  QeDbObjectId objectReference(int index) const;
  int dataCount() const;
  QeString dataKey(int index) const;

  // What an evaluation found: the value, its text and the status (called
  // only when a field is evaluated on request).
  void setEvaluationResult(const QeFieldValue* value, const QeString& text, int status, int errorCode,
                           const QeString& message);

  void onClose() override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  QeDbFieldImpl* fieldImpl() const { return static_cast<QeDbFieldImpl*>(impl()); }
  static const QeDbFieldStepList& fieldSteps();

protected:
  explicit QeDbField(QeDbObjectImpl* impl) : QeDbFieldBase(impl) {}
};
using QeDbFieldPtr = QeSmartPtr<QeDbField>;
