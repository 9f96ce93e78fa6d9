#pragma once

// Errors of the engine: a QeError holds one counted error context that knows
// the result code and its text, and may chain a previous context.

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

using QeResult = int;

// Result codes by name, for every code the engine raises, returns or tests;
// the value is the code's entry in the result-message table.
enum QeResultCode : QeResult
{
  eQeOk = 0, // "No error"
  eQeMakeMeProxy = 1, // "Make me proxy"
  eQeInvalidDrawing = 2, // "Invalid Drawing"
  eQeNotImplementedYet = 3, // "Not implemented yet"
  eQeNotApplicable = 4, // "Not applicable"
  eQeInvalidInput = 5, // "Invalid input"
  eQeAmbiguousInput = 7, // "Ambiguous input"
  eQeOutOfMemory = 9, // "Out of memory"
  eQeInvalidOpenState = 12, // "Invalid open state"
  eQeUnsupportedMethod = 13, // "Unsupported method"
  eQeHandleExists = 15, // "Handle already exists"
  eQeNullHandle = 16, // "Null handle"
  eQeNullObjectPointer = 20, // "Null object pointer"
  eQeNullObjectId = 21, // "Null object Id"
  eQeNullEntityPointer = 24, // "Null entity pointer"
  eQeIllegalEntityType = 25, // "Illegal entity type"
  eQeKeyNotFound = 26, // "Key not found"
  eQeDuplicateKey = 27, // "Duplicate key"
  eQeInvalidIndex = 28, // "Invalid index"
  eQeAlreadyInDatabase = 31, // "Already in Database"
  eQeInvalidExtents = 35, // "Invalid extents"
  eQeInvalidSymbolTableName = 37, // "Invalid Symbol Table name"
  eQeInvalidKey = 38, // "Invalid key"
  eQeWrongObjectType = 39, // "Wrong object type"
  eQeWrongDatabase = 40, // "Wrong Database"
  eQeInvalidFileVersion = 42, // "Invalid file version"
  eQeIllegalReplacement = 44, // "Illegal replacement"
  eQeEndOfFile = 46, // "Unexpected end of file"
  eQeCantOpenFile = 48, // "Can't open file"
  eQeNoFileName = 51, // "No filename"
  eQeFileNotFound = 57, // "File not found"
  eQeUnknownFileType = 58, // "Unknown file type"
  eQeNotOpenForRead = 61, // "Not opened for read"
  eQeNotOpenForWrite = 62, // "Not opened for write"
  eQeNotThatKindOfClass = 63, // "Not that kind of class"
  eQeInvalidBlockName = 64, // "Invalid Block name"
  eQeInvalidGroupCode = 67, // "Invalid group code"
  eQeInvalidResBuf = 68, // "Invalid ResBuf"
  eQeBadDxfSequence = 69, // "Bad Dxf sequence"
  eQeVertexAfterFace = 71, // "Polyface Mesh vertex after face"
  eQeBlockTableRecordNotResident = 74, // "The invoked BlockTableRecord is not database-resident yet"
  eQeCrcMismatch = 81, // "CRC does not match"
  eQeObjectImproperlyRead = 83, // "Object improperly read"
  eQeWasErased = 88, // "Object was erased"
  eQeWasPermanentlyErased = 89, // "Object was permanently erased"
  eQeWasOpenForUndo = 92, // "Was open for undo"
  eQeWasNotifying = 93, // "Was notifying"
  eQeIsWriteProtected = 99, // "Is write protected"
  eQeObjectToMoveNotEntity = 101, // "An object in entitiesToMove is not an entity"
  eQeDuplicateRecordName = 104, // "Duplicate Record name"
  eQeEmptyRecordName = 106, // "Empty Record name"
  eQeCantBeErased = 116, // "Object can't be erased"
  eQeUnrecoverableErrors = 121, // "Unrecoverable errors"
  eQeNoDatabase = 122, // "No Database"
  eQeXDataSizeExceeded = 123, // "XData size exceeded"
  eQeInvalidRegApp = 126, // "Invalid RegApp"
  eQeRecordNotInTable = 128, // "Record not in Table"
  eQeIteratorDone = 129, // "Iterator done"
  eQeNotInBlock = 131, // "Not in Block"
  eQeOwnerNotInDatabase = 132, // "Owner not in Database"
  eQeExplodeBeforeTransform = 135, // "Explode before transform"
  eQeCannotTransformNonOrtho = 136, // "Cannot transform by non-ortho matrix"
  eQeCannotScaleNonUniformly = 137, // "Cannot transform by non-uniform scaling matrix"
  eQeObjectNotInDatabase = 138, // "Object not in Database"
  eQeGeneralModelingFailure = 144, // "General modeling failure"
  eQeOutOfRange = 145, // "Out of range"
  eQeNonCoplanarGeometry = 146, // "Non coplanar geometry"
  eQeDegenerateGeometry = 147, // "Degenerate geometry"
  eQeInvalidAxis = 148, // "Invalid axis"
  eQeCannotExplodeEntity = 153, // "Can not explode entity"
  eQeStringTooLong = 154, // "String too long"
  eQeBadUcs = 162, // "Bad UCS"
  eQeInvalidMlineStyle = 168, // "MLineStyle is invalid"
  eQeDwgFileNeedsRecovery = 169, // ".dwg file needs recovery"
  eQeRecoveryFailed = 170, // "Recovery failed"
  eQeInvalidOwnerObject = 187, // "Invalid owner Object"
  eQeOwnerNotSet = 188, // "Owner not set"
  eQeWrongSubentityType = 189, // "Wrong subentity type"
  eQeNoActiveTransactions = 192, // "No active transactions"
  eQeTransactionIsActive = 193, // "Transaction is active"
  eQeNotAllowedForThisProxy = 208, // "Not allowed for this proxy"
  eQeNullExtents = 211, // "Null extents"
  eQeInvalidContext = 224, // "Invalid context of execution"
  eQeSetActiveLayoutFailed = 227, // "Setting active Layout failed"
  eQeCantDeleteModelSpaceLayout = 229, // "Model Space Layout can't be deleted"
  eQeCantDeleteLastLayout = 230, // "Last Paper Space Layout can't be deleted"
  eQeCantRenameModelSpaceLayout = 234, // "Model Space Layout can't be renamed"
  eQeInvalidLayoutName = 235, // "Invalid Layout name"
  eQeLayoutExists = 236, // "Layout already exists"
  eQeNotInitializedYet = 254, // "Not initialized yet"
  eQePlotStyleInColorDependentMode = 286, // "PlotStyle is in color dependent mode"
  eQeNoClassId = 288, // "No ClassId"
  eQeUndoNotAvailable = 289, // "Undo operation is not available"
  eQeHatchTooDense = 291, // "Hatch is too dense - ignoring"
  eQeFontInternalError = 299, // "Internal error in Freetype font library"
  eQeProtocolExtensionBad = 302, // "Protocol extension object is bad"
  eQeBadHatchPatternName = 303, // "Bad name for Hatch pattern"
  eQeDwgFileIsEncrypted = 305, // ".dwg file is encrypted"
  eQeIncorrectPassword = 306, // "The password is incorrect"
  eQeCannotDecryptData = 307, // "HostApp cannot decrypt data"
  eQeArithmeticOverflow = 308, // "An arithmetic overflow"
  eQePagingStopped = 310, // "Paging is stoped"
  eQeInvalidDimStyleResBuf = 311, // "Invalid ResBuf with DimensionStyle data"
  eQeExtendedError = 312, // "Extended error"
  eQeInvalidView = 400, // "Invalid View"
  eQeNullPtr = 416, // "Null Ptr"
  eQeLoadFailed = 434, // "Load failed"
  eQeSubSelectionSetEmpty = 435, // "SubSelectionSet empty"
  eQeHiddenLayerNotAllowed = 447, // "Hidden Layer not allowed"
  eQeCryptProviderNotInstalled = 448, // "The cryptography service provider \"%ls\" used to protect this drawing is not installed on this computer"
  eQeIsNotInTable = 481, // "Is not in Table"
  eQeIsShapeFile = 482, // "Is Shape file"
  eQeInvalid = 497, // "Invalid"
  eQeErrorUnloadingModule = 799, // "Error unloading module \"%ls\" QeError: %ls"
  eQeObjectCantBeCast = 800, // "Object of class %ls can't be cast to %ls."
  eQeModelingOperationError = 837, // "Modeling operation error: %ls"
};

// Number of codes with a text in the result-message table.
constexpr int kQeResultMessageCount = 838;

// The raw table text of a code, or null when the code has none.
const char16_t* QeResultMessageText(QeResult code);

// ---------------------------------------------------------------------------

class QeErrorContext : public QeRxObject
{
public:
  virtual QeString messageText() const = 0;
  virtual QeResult resultCode() const = 0;

  // This context's text followed by "\n Previous error: " and the text of
  // each earlier context.
  QeString chainedMessage() const;

  QeErrorContext* previousContext() const { return m_pPrevious.get(); }
  void setPreviousContext(QeErrorContext* pPrevious) { m_pPrevious = pPrevious; }

protected:
  QeErrorContext() = default;
  explicit QeErrorContext(QeErrorContext* pPrevious) : m_pPrevious(pPrevious) {}

private:
  QeSmartPtr<QeErrorContext> m_pPrevious;
};

// Text of the code from the system services' formatMessage, no arguments.
class QeDefaultErrorContext : public QeErrorContext
{
public:
  explicit QeDefaultErrorContext(QeResult code, QeErrorContext* pPrevious = nullptr)
    : QeErrorContext(pPrevious), m_code(code) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return m_code; }

protected:
  QeResult m_code;
};

// A message given as text; eQeExtendedError.
class QeUserErrorContext : public QeErrorContext
{
public:
  explicit QeUserErrorContext(const QeString& message) : m_message(message) {}
  QeString messageText() const override { return m_message; }
  QeResult resultCode() const override { return eQeExtendedError; }

private:
  QeString m_message;
};

// The code's text, then `: "file name"`.
class QeFileExceptionContext : public QeDefaultErrorContext
{
public:
  QeFileExceptionContext(QeResult code, const QeString& fileName)
    : QeDefaultErrorContext(code), m_fileName(fileName) {}
  QeString messageText() const override;
  const QeString& fileName() const { return m_fileName; }

private:
  QeString m_fileName;
};

// Message 800 filled with the object's class name and the wanted one.
class QeError_NotThatKindOfClassContext : public QeErrorContext
{
public:
  QeError_NotThatKindOfClassContext(const QeString& objectClass, const QeString& wantedClass)
    : m_objectClass(objectClass), m_wantedClass(wantedClass) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return eQeNotThatKindOfClass; }

private:
  QeString m_objectClass;
  QeString m_wantedClass;
};

// ---------------------------------------------------------------------------

class QeError
{
public:
  explicit QeError(QeResult code);
  explicit QeError(const QeString& message);
  // Takes a reference to the context.
  explicit QeError(QeErrorContext* pContext);
  QeError(const QeError& other) = default;
  QeError& operator=(const QeError& other) = default;
  virtual ~QeError() = default;

  QeResult resultCode() const;
  QeResult code() const { return resultCode(); }
  // The context's chained description.
  QeString fullMessage() const;
  QeString description() const { return fullMessage(); }
  // Makes the other error's context the previous context of this one's.
  void setPreviousError(const QeError& previous);
  QeErrorContext* context() const { return m_pContext.get(); }

protected:
  QeError() = default;
  void setContext(QeErrorContext* pContext) { m_pContext = pContext; }

private:
  QeSmartPtr<QeErrorContext> m_pContext;
};

class QeError_InvalidIndex : public QeError
{
public:
  QeError_InvalidIndex() : QeError(eQeInvalidIndex) {}
};

class QeError_InvalidKey : public QeError
{
public:
  QeError_InvalidKey() : QeError(eQeInvalidKey) {}
};

class QeError_NotThatKindOfClass : public QeError
{
public:
  QeError_NotThatKindOfClass(const QeRxClass* pObjectClass, const QeRxClass* pWantedClass);
};

class QeError_FileException : public QeError
{
public:
  QeError_FileException(QeResult code, const QeString& fileName);
};

class QeError_FileNotFound : public QeError_FileException
{
public:
  explicit QeError_FileNotFound(const QeString& fileName) : QeError_FileException(eQeFileNotFound, fileName) {}
};

// Raises QeError with the code.
[[noreturn]] void QeThrowError(QeResult code);
