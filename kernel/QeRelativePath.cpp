#include "kernel/QeRelativePath.h"

#include <string>

namespace
{

bool isSeparator(char16_t ch)
{
  return ch == u'/' || ch == u'\\';
}

size_t findSeparator(const std::u16string& text, size_t from)
{
  for (size_t i = from; i < text.size(); ++i)
    if (isSeparator(text[i]))
      return i;
  return std::u16string::npos;
}

// Index of the next "<sep>..<sep>" at or after `from`.
size_t findDotDotSegment(const std::u16string& text, size_t from)
{
  for (size_t i = from; i + 3 < text.size(); ++i)
    if (isSeparator(text[i]) && text[i + 1] == u'.' && text[i + 2] == u'.' && isSeparator(text[i + 3]))
      return i;
  return std::u16string::npos;
}

struct Segment
{
  size_t start = 0;
  size_t end = 0; // exclusive; the separator (or the end of the text) follows
};

// The segment that starts at `start`, or none when the text ends there.
bool segmentAt(const std::u16string& text, size_t start, Segment& seg)
{
  if (start >= text.size())
    return false;
  size_t sep = findSeparator(text, start);
  seg.start = start;
  seg.end = sep == std::u16string::npos ? text.size() : sep;
  return true;
}

bool sameSegment(const std::u16string& a, const Segment& sa, const std::u16string& b, const Segment& sb)
{
  return sa.end - sa.start == sb.end - sb.start && a.compare(sa.start, sa.end - sa.start, b, sb.start, sb.end - sb.start) == 0;
}

} // namespace

bool NormalizeRelativePath(QeString& path)
{
  std::u16string text(path.view());

  // Drop "." segments; repeat until none is left so that runs of them go too.
  bool changed = false;
  for (size_t i = 0; i + 2 < text.size();)
  {
    if (isSeparator(text[i]) && text[i + 1] == u'.' && isSeparator(text[i + 2]))
    {
      text.erase(i + 1, 2);
      changed = true;
    }
    else
      ++i;
  }

  bool folded = true;
  size_t start = 0;
  for (;;)
  {
    size_t dots = findDotDotSegment(text, start);
    if (dots == std::u16string::npos)
      break;
    size_t prev = std::u16string::npos;
    for (size_t j = dots; j-- > 0;)
      if (isSeparator(text[j]))
      {
        prev = j;
        break;
      }
    if (prev == std::u16string::npos)
    {
      folded = false;
      break;
    }
    // Keep the separator that follows the "..".
    text.erase(prev, dots + 3 - prev);
    changed = true;
    start = prev;
  }

  if (changed)
    path = QeString(std::u16string_view(text));
  return folded;
}

bool MakeRelativePath(const QeString& baseDir, const QeString& targetDir, QeString& result)
{
  if (baseDir.isEmpty() || targetDir.isEmpty())
    return false;
  const std::u16string base(baseDir.view());
  const std::u16string target(targetDir.view());

  size_t posB = 0, posT = 0;
  bool baseUsedUp = false, targetUsedUp = false;
  bool firstMatched = false;
  for (;;)
  {
    Segment sb, st;
    bool hasB = segmentAt(base, posB, sb);
    bool hasT = segmentAt(target, posT, st);
    if (!hasB)
      baseUsedUp = true;
    if (!hasT)
      targetUsedUp = true;
    if (!hasB || !hasT || !sameSegment(base, sb, target, st))
      break;
    firstMatched = true;
    // A segment that ends the text leaves nothing unmatched behind it.
    posB = sb.end < base.size() ? sb.end + 1 : base.size();
    posT = st.end < target.size() ? st.end + 1 : target.size();
  }
  if (!firstMatched)
    return false;

  // Separator of the written text: the one the base folder ends with.
  char16_t sep = isSeparator(base.back()) ? base.back() : (isSeparator(target.back()) ? target.back() : u'/');

  std::u16string out;
  if (!baseUsedUp)
  {
    size_t i = posB;
    while (i != std::u16string::npos && i + 1 < base.size())
    {
      i = findSeparator(base, i + 1);
      out += u"..";
      out += sep;
    }
  }
  if (out.empty())
  {
    out += u'.';
    out += sep;
  }
  if (!targetUsedUp)
    out.append(target, posT, std::u16string::npos);
  if (!isSeparator(out.back()))
    out += sep;
  result = QeString(std::u16string_view(out));
  return true;
}
