/*
 * Keeps attribute values between the reading of block references and the filling of output rows,
 * and builds the text keys that join the two. CAttDataAll takes a record apart as it is added:
 * QueueOf finds the queue for a tag, Hold copies the text into a shared block and queues its
 * place, and TakeFrom later hands the values out in the order they came. Its lookups ignore case
 * only because keys are folded by FoldedKey both when stored and when sought. The other functions
 * fill single output rows, number repeated tags of a block definition and join multi-line texts
 * spread over several tags.
 */
#include "app/AttRecords.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <unordered_set>

using platform::EqualsNoCase;

// ASCII text is folded in one pass, without ICU. The first byte of 0x80 or above ends that pass;
// its partial result is dropped and the whole text goes through ICU, since full folding can change
// the length ("ß" becomes "ss"). If ICU fails, the text comes back unfolded rather than empty.
std::string FoldedKey(std::string_view text) {
  // Folded while it is checked: every key of every record passes here.
  std::string out(text.size(), '\0');
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) break;
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  if (i == text.size()) return out;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  UErrorCode err = U_ZERO_ERROR;
  // Called without a buffer just to learn the length. ICU reports it together with
  // U_BUFFER_OVERFLOW_ERROR, so that one code is expected here and is no failure.
  const int32_t length = u_strFoldCase(nullptr, 0, wide.data(), static_cast<int32_t>(wide.size()),
                                       U_FOLD_CASE_DEFAULT, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return platform::Utf16ToUtf8(wide);
  std::u16string folded(static_cast<size_t>(length), u'\0');
  // ICU functions return at once when the code passed in already holds a failure, so the overflow
  // above must be cleared before the second call.
  err = U_ZERO_ERROR;
  u_strFoldCase(folded.data(), length, wide.data(), static_cast<int32_t>(wide.size()), U_FOLD_CASE_DEFAULT, &err);
  return platform::Utf16ToUtf8(U_FAILURE(err) ? wide : folded);
}

std::string MakeColumnKey(const std::string& block, const std::string& tag, bool modelSpace) {
  return block + "-" + tag + "-" + (modelSpace ? "M#h%M" : "S#h%S");
}

// Case matters here, unlike block names and tags: project files of earlier
// runs name their rows this way.
bool IsModelSpaceText(const std::string& spaceText) { return platform::Contains(spaceText, "Model"); }

// Undoes MakeColumnKey up to the space: "DOOR-NO-M#h%M" gives "DOOR-NO" and true. Block and tag
// stay joined, as either may itself contain a "-". When the result is false, both outputs keep
// their old values.
bool SplitColumnKey(const std::string& key, std::string& blockTag, bool& modelSpace) {
  for (const bool model : {true, false}) {
    const std::string suffix = model ? "-M#h%M" : "-S#h%S";
    // Strictly longer: a key made of the suffix alone has no block and tag part and is refused.
    if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
      blockTag = key.substr(0, key.size() - suffix.size());
      modelSpace = model;
      return true;
    }
  }
  return false;
}

std::string MakeAllAttributesKey(const std::string& space, const std::string& block,
                                 const std::string& tag) {
  std::string key;
  key.reserve(space.size() + block.size() + tag.size() + 2);
  key.append(space).append(1, '_').append(block).append(1, '_').append(tag);
  return key;
}

// The short list per block name spares building and folding the key for tags met before. It does
// not include the space name, so m_spaceName must be set before the first record is added and stay
// unchanged afterwards.
CAttDataAll::KeyQueue& CAttDataAll::QueueOf(const std::string& blockName, const std::string& tag) {
  // Queues live in map nodes: their places stay while others are added.
  constexpr size_t kTagsRemembered = 32;
  std::vector<TagQueue>& known = m_blockTags[blockName];
  // Compared exactly. A tag in another case misses here, but its folded key below leads to the
  // same queue.
  for (const TagQueue& entry : known)
    if (entry.tag == tag) return *entry.queue;
  std::string key = MakeAllAttributesKey(m_spaceName, blockName, tag);
  auto [slot, added] = m_byKey.try_emplace(FoldedKey(key));
  if (added) m_keys.push_back(std::move(key));
  // The cap bounds the linear search above. Tags beyond the first 32 of a block still work,
  // through the folded key each time.
  if (known.size() < kTagsRemembered) known.push_back({tag, &slot->second});
  return slot->second;
}

namespace {
// Returns the tag count as the record's starting value in m_tagsLeft. Both AddRecord overloads
// call it before changing anything, so a throw here leaves the counters as they were.
std::uint32_t NewRecordSize(size_t records, size_t tags) {
  if (records >= std::numeric_limits<std::uint32_t>::max() || tags >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("too many attributes in one space");
  return static_cast<std::uint32_t>(tags);
}
}  // namespace

void CAttDataAll::Hold(KeyQueue& queue, const std::string& text, std::uint32_t record) {
  // Blocks are filled within what they reserved, so texts never move; a
  // long text gets a block of its own. They grow from small ones: a small
  // drawing asks the allocator for no large block.
  constexpr size_t kFirstBlockBytes = 512;
  constexpr size_t kBlockBytes = 64 * 1024;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max() ||
      m_texts.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("attribute text too long");
  // An empty text fits in any existing block, even a full one, so it never starts a new block once
  // there is one.
  if (m_texts.empty() || m_texts.back().capacity() - m_texts.back().size() < text.size()) {
    m_texts.emplace_back();
    // The new block is already counted in size(): the first gets 512 bytes, the second 1024, the
    // seventh 32768, and from the eighth on each gets 64 KiB.
    const size_t grown = m_texts.size() > 7 ? kBlockBytes : kFirstBlockBytes << (m_texts.size() - 1);
    m_texts.back().reserve(std::max(grown, text.size()));
  }
  std::string& block = m_texts.back();
  // The offset is the block's size before the append below, so the entry must be made first.
  // Entries hold indexes, not pointers, and so survive m_texts growing.
  queue.values.push_back({static_cast<std::uint32_t>(m_texts.size() - 1), static_cast<std::uint32_t>(block.size()),
                          static_cast<std::uint32_t>(text.size()), record});
  block.append(text);
}

void CAttDataAll::AddRecord(const std::string& blockName, const CStringArray& tags, CStringArray values) {
  if (tags.empty()) return;
  const std::uint32_t size = NewRecordSize(m_tagsLeft.size(), tags.size());
  const auto record = static_cast<std::uint32_t>(m_tagsLeft.size());
  // The record's index is its place in m_tagsLeft. Entries are never removed there, since held
  // values refer to them by that index.
  m_tagsLeft.push_back(size);
  ++m_recordsLeft;
  for (size_t t = 0; t < tags.size(); ++t) {
    KeyQueue& queue = QueueOf(blockName, tags[t]);
    // One value is queued for each tag, even when its text is missing, so the count in m_tagsLeft
    // can reach zero. A tag repeated within a block simply queues twice, in order.
    Hold(queue, t < values.size() ? values[t] : std::string(), record);
  }
}

void CAttDataAll::AddRecord(const std::string& blockName, std::vector<CAttributeText>& attributes) {
  if (attributes.empty()) return;
  const std::uint32_t size = NewRecordSize(m_tagsLeft.size(), attributes.size());
  const auto record = static_cast<std::uint32_t>(m_tagsLeft.size());
  m_tagsLeft.push_back(size);
  ++m_recordsLeft;
  for (CAttributeText& att : attributes) {
    KeyQueue& queue = QueueOf(blockName, att.tag);
    Hold(queue, att.text, record);
  }
}

void CAttDataAll::CollectKeys(CStringArray& keys) const {
  std::unordered_set<std::string> known;
  for (const auto& k : keys) known.insert(FoldedKey(k));
  CollectKeys(keys, known);
}

void CAttDataAll::CollectKeys(CStringArray& keys, std::unordered_set<std::string>& knownFolded) const {
  // The set is updated along with the list, so a key added for one space is not added again for
  // the next.
  for (const auto& key : m_keys)
    if (knownFolded.insert(FoldedKey(key)).second) keys.push_back(key);
}

int CAttDataAll::TakeValue(const std::string& key, std::string& value) {
  return TakeFoldedValue(FoldedKey(key), value);
}

int CAttDataAll::TakeFoldedValue(const std::string& foldedKey, std::string& value) {
  return TakeFrom(FindFoldedQueue(foldedKey), value);
}

CAttDataAll::Queue* CAttDataAll::FindFoldedQueue(const std::string& foldedKey) {
  auto found = m_byKey.find(foldedKey);
  return found == m_byKey.end() ? nullptr : &found->second;
}

// Leaves value unchanged when it returns 0. The text itself stays in m_texts; only its queue entry
// goes.
int CAttDataAll::TakeFrom(Queue* found, std::string& value) {
  if (!found || found->values.empty()) return 0;
  KeyQueue& queue = *found;
  const HeldValue& held = queue.values.front();
  value.assign(m_texts[held.block], held.offset, held.size);
  // The last value taken from a record also takes the record out of RecordsLeft.
  if (--m_tagsLeft[held.record] == 0) --m_recordsLeft;
  // Must come last: held refers to the entry that is removed here.
  queue.values.pop_front();
  return 1;
}

void CAttOutData::NewRow(int cellCount) {
  if (cellCount < 0) cellCount = 0;
  m_cellCount = cellCount;
  m_values.assign(static_cast<size_t>(cellCount), std::string());
  m_flags.assign(static_cast<size_t>(cellCount), std::string("F"));
}

// The first value written to a cell wins. Later ones are refused until NewRow marks the cells free
// again, as are columns outside the row.
bool CAttOutData::SetCell(const std::string& value, int column) {
  if (column < 0 || column >= m_cellCount || static_cast<size_t>(column) >= m_flags.size()) return false;
  if (!platform::Contains(m_flags[static_cast<size_t>(column)], "F")) return false;
  m_values[static_cast<size_t>(column)] = value;
  m_flags[static_cast<size_t>(column)] = "T";
  return true;
}

// Counts the plain tag and its numbered forms: for "NO", both "NO" and "NO(1)" count. The last "("
// must stand exactly where the tag would end, so "NOTE(1)" does not.
int CAttDefineOutData::CountTagOccurrences(const std::string& tag) const {
  int n = 0;
  for (const auto& t : m_tags) {
    size_t p = t.rfind('(');
    if (p != std::string::npos && p == tag.size()) {
      if (EqualsNoCase(t.substr(0, p), tag)) ++n;
    } else if (EqualsNoCase(t, tag)) {
      ++n;
    }
  }
  return n;
}

// Removes one group per round: "\A1;\H2;Text" becomes "\H2;Text", then "Text". It stops at the
// first text that does not begin with a backslash or has no ";" left.
std::string StripLeadingFormatGroups(const std::string& text) {
  std::string s = text;
  for (;;) {
    size_t semi = s.find(';');
    if (semi == std::string::npos || semi == 0 || s[0] != '\\') break;
    s.erase(0, semi + 1);
  }
  return s;
}

int CAttDefineOutData::NumberDuplicateTag(const std::string& tag, const std::string& defaultText) {
  std::string numbered = tag;
  // Counted before the new tag is added: three definitions tagged NO become "NO", "NO(1)" and
  // "NO(2)". m_tags and m_defaults grow together, so one index serves both.
  int n = CountTagOccurrences(tag);
  if (n > 0) numbered += "(" + platform::FormatDecimal(n) + ")";
  m_defaults.push_back(StripLeadingFormatGroups(defaultText));
  m_tags.push_back(std::move(numbered));
  ++m_count;
  return 1;
}

int TagListContains(const std::string& tag, const CStringArray& tags) {
  for (const auto& t : tags)
    if (EqualsNoCase(t, tag)) return 1;
  return 0;
}

// Value is changed only when lines are found. It must not be the text of one of the attributes,
// because it is cleared before those texts are read through their pointers.
bool JoinMultiLineParts(const std::string& tag, const std::vector<CAttributeText>& attributes,
                        const CStringArray& definitionTags, std::string& value) {
  std::vector<std::pair<long, const std::string*>> lines;
  const std::string prefix = tag + "_";
  for (const auto& att : attributes) {
    // At least three characters must follow the prefix, and the next check wants them all to be
    // digits: for NOTE, "NOTE_001" is a line, "NOTE_01" and "NOTE_00A" are not.
    if (att.tag.size() < prefix.size() + 3 || !EqualsNoCase(att.tag.substr(0, prefix.size()), prefix)) continue;
    const std::string number = att.tag.substr(prefix.size());
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    // A tag that the block defines is an attribute of its own, not a line.
    if (TagListContains(att.tag, definitionTags)) continue;
    lines.emplace_back(std::strtol(number.c_str(), nullptr, 10), &att.text);
  }
  if (lines.empty()) return false;
  // Sorted by number, not by text, which would put "_1000" before "_999". Lines with equal numbers
  // keep the order of the attributes.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  value.clear();
  for (size_t i = 0; i < lines.size(); ++i) value += (i ? "\\P" : "") + *lines[i].second;
  return true;
}
