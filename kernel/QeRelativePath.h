#pragma once

// Path text helpers for storing a referenced drawing's folder relative to the
// folder of the drawing that refers to it. Both "/" and "\" separate folders.

#include "kernel/QeString.h"

// Removes "." segments and folds ".." segments into the folder before them.
// False when a ".." has no folder before it to fold into; the path then keeps
// the changes made so far.
bool NormalizeRelativePath(QeString& path);

// Writes the target folder relative to the base folder into `result` (both
// folders end with a separator; so does the result). False, with `result`
// unchanged, when either path is empty or their first segments differ.
bool MakeRelativePath(const QeString& baseDir, const QeString& targetDir, QeString& result);
