#pragma once
// Name matching with the drawing format's wildcards: * ? # @ . [set]
// `x (literal), a leading ~ (negation) and comma-separated alternatives.
// Case is ignored.

#include "kernel/QeString.h"

bool matchWildcard(const QeString& subject, const QeString& pattern);
