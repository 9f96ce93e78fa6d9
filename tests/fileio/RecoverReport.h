#pragma once
// What the recover tests share: a host that formats messages from the
// message table, so reports can be matched by their texts, and an audit
// information that keeps every line it is given.

#include "DwgLoadSupport.h"

#include "database/core/QeAuditInfo.h"
#include "kernel/QeFormat.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class TextHost : public DwgTestHost
{
public:
  QeString formatMessageV(int code, va_list args) override
  {
    std::u16string out;
    if (const char16_t* text = QeResultMessageText(QeResult(code)))
      QeFormatWideV(out, text, args);
    return QeString(std::u16string_view(out));
  }
};

// Information lines as they are; findings as "value | validation | default".
class Lines : public QeAuditInfo
{
public:
  void printInfo(const QeString& text) override
  {
    lines.push_back(text.toUtf8());
    // The audit's own counters as the recover leaves them to the audit.
    if (lines.back().rfind("Total errors found during recover:", 0) == 0)
      countersAtSummary = {errorsFound(), errorsFixed()};
  }
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override
  {
    lines.push_back(value.toUtf8() + " | " + validation.toUtf8() + " | " + defaultValue.toUtf8());
  }
  bool has(const std::string& text) const
  {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::string all() const
  {
    std::string text;
    for (const std::string& l : lines)
      text += l + "\n";
    return text;
  }
  std::vector<std::string> lines;
  std::pair<int, int> countersAtSummary{-1, -1};
};
