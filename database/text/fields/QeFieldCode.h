#pragma once
// Field codes as text: "\EVALUATOR EXPRESSION \f "FORMAT"" taken apart and
// built back, and texts that hold fields between "%<" and ">%" (multiline
// text contents, view-style labels, a parent field's code) split into
// literal runs and fields.

#include <vector>

#include "kernel/QeString.h"

struct QeFieldCode {
  QeString evaluatorId;
  QeString expression;
  // As written between its quotes (escaped quotes keep their backslash).
  QeString format;
  bool hasFormat = false;
};

// False for a code that does not begin with a backslash, or whose format
// option lacks its quotes.
bool qeParseFieldCode(const QeString& code, QeFieldCode& out);
QeString qeBuildFieldCode(const QeFieldCode& code);

struct QeFieldTextPart {
  bool isField = false;
  // A literal run, or the text between a field's markers.
  QeString text;
  // The field's code taken apart, when it parses.
  bool parsed = false;
  QeFieldCode code;
};

// Splits a text at its outermost field markers; a field nested in another
// stays inside its parent's text. An opening marker without its closing one
// is literal text.
std::vector<QeFieldTextPart> qeSplitFieldText(const QeString& text);
// Builds the text back; parsed fields from their parts.
QeString qeJoinFieldText(const std::vector<QeFieldTextPart>& parts);
