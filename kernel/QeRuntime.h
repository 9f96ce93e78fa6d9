#pragma once

// Start-up and shut-down of the run-time, and the root dictionary with the
// class and service dictionaries.

#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeString.h"

class QeRxDynamicLinker;
class QeEdCommandStack;
using QeEdCommandStackPtr = QeSmartPtr<QeEdCommandStack>;

// Brings the run-time up; when it is up already only counts the nesting.
void InitRuntime(QeRxSystemServices* pServices);
// Takes it down (or one nesting level). Raises eQeNotInitializedYet when it is
// not up, and a user error (eQeExtendedError) listing the modules still in use.
void UninitRuntime();

bool QeIsRuntimeUp();

// Each raises eQeNotInitializedYet before start-up; no reference for the caller.
QeRxSystemServices* GetSystemServices();
QeRxDictionary* GetRootDictionary();
// Null when absent (never raises).
QeRxDictionaryPtr GetClassDictionary();
QeRxDictionaryPtr GetServiceDictionary();
// Null before start-up instead of raising.
QeRxSystemServices* QeCurrentSystemServices();

// A new case-sensitive dictionary with lazily created lock, made by the
// class "QeRxDictionary".
QeRxDictionaryPtr CreateRxDictionary();
// A new instance of the class "QeEdCommandStack": eQeNotInitializedYet when
// that class is not registered, QeError_NotThatKindOfClass when it makes no
// command stack.
QeEdCommandStackPtr CreateCommandStack();

// "QeDbFontServices" while the run-time is up, else empty.
const QeString& QeFontServicesName();

// Classes of other parts of the kernel registered by the start-up in its fixed
// order. A hook gives a class's own initialiser and remover; a class without
// a hook is registered as an interface (no creation function).
using QeRxClassInitFunc = void (*)();
void QeSetRuntimeClassHook(const char16_t* className, QeRxClassInitFunc init, QeRxClassInitFunc uninit);

// The creation function the start-up registers an interface of its tables
// with, when the class is implemented in a library above the kernel (the
// graphics interface's textures and tone operator): that library installs it
// before the run-time starts, so the class makes objects by name from the
// start to the shut-down. Installed while the run-time is up, it goes on the
// registered class at once. Null removes it (for the next start).
void QeSetRuntimeClassCreator(const char16_t* className, QeRxPseudoConstructor create);
