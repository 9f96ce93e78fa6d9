// The records that carry attributes, definitions and output rows through an
// extraction, and the column keys that the walk matches against.
#pragma once

#include "app/ExtractDrawing.h"
#include "platform/StringUtil.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using CStringArray = platform::StringArray;

// Block name "-" tag "-" then "M#h%M" (model space) or "S#h%S" (paper space).
std::string MakeColumnKey(const std::string& block, const std::string& tag, bool modelSpace);

// The space of a list row: model space when its text contains "Model", in
// any case (project files are written by hand too).
bool IsModelSpaceText(const std::string& spaceText);

// The block and tag part of a column key ("DOOR-NO") and its space; false
// for a text that is no column key.
bool SplitColumnKey(const std::string& key, std::string& blockTag, bool& modelSpace);

// The attributes of one block.
class CAttData {
 public:
  CStringArray m_tags;
  CStringArray m_values;
  std::string m_blockName;
};

// The attributes of one space, for the extraction without a project. The
// values wait in one queue per key (space_block_tag, compared without regard
// to case) in the order their blocks were added, so a large drawing keeps
// each value once and no tag list per block reference.
class CAttDataAll {
  // A value's text lies in the space's blocks of text: a large drawing
  // keeps no string object per value.
  struct HeldValue {
    std::uint32_t block;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t record;  // the block reference it came from
  };
  struct KeyQueue {
    std::deque<HeldValue> values;
  };

 public:
  // A key's values; stays valid while no record is added.
  using Queue = KeyQueue;

  std::string m_spaceName;

  // Adds one block's attributes, tags and values in the same order (a
  // missing value is empty); a block without attributes adds nothing.
  void AddRecord(const std::string& blockName, const CStringArray& tags, CStringArray values);
  // The same from a reference's attributes, their texts moved out.
  void AddRecord(const std::string& blockName, std::vector<CAttributeText>& attributes);
  // Appends the record's keys (space_block_tag) that the list lacks, in the
  // order they were first added, each as first written.
  void CollectKeys(CStringArray& keys) const;
  // The same when the folded keys of the list are known: one set then
  // serves a walk over every space.
  void CollectKeys(CStringArray& keys, std::unordered_set<std::string>& knownFolded) const;
  // Removes and returns the first value of a key; 0 when no tag has it.
  int TakeValue(const std::string& key, std::string& value);
  // The same for a key already folded (FoldedKey).
  int TakeFoldedValue(const std::string& foldedKey, std::string& value);
  // The queue of a folded key, found once for many takes; null when no tag
  // has it.
  Queue* FindFoldedQueue(const std::string& foldedKey);
  int TakeFrom(Queue* queue, std::string& value);
  // Whether a queue (null: none) still holds a value.
  static bool Holds(const Queue* queue) { return queue && !queue->values.empty(); }
  // The blocks that still hold a value.
  size_t RecordsLeft() const { return m_recordsLeft; }

 private:
  // The queue of one tag of a record, its key built and folded.
  KeyQueue& QueueOf(const std::string& blockName, const std::string& tag);
  void Hold(KeyQueue& queue, const std::string& text, std::uint32_t record);
  std::vector<std::string> m_texts;
  std::unordered_map<std::string, KeyQueue> m_byKey;
  // Per block name, the queues of the tags its records had, found again
  // without building and folding the key (a few tags per block).
  struct TagQueue {
    std::string tag;
    KeyQueue* queue;
  };
  std::unordered_map<std::string, std::vector<TagQueue>> m_blockTags;
  CStringArray m_keys;
  std::vector<std::uint32_t> m_tagsLeft;  // per block
  size_t m_recordsLeft = 0;
};

// A key that two texts share exactly when they are equal without regard to
// case (full case folding, as the comparisons of names).
std::string FoldedKey(std::string_view text);

// Space name "_" block name "_" tag.
std::string MakeAllAttributesKey(const std::string& space, const std::string& block,
                                 const std::string& tag);

// One output row of the drawing being extracted: a value and a taken mark
// per cell ("F" free, "T" taken).
class CAttOutData {
 public:
  int m_cellCount = 0;
  CStringArray m_values;
  CStringArray m_flags;

  void NewRow(int cellCount);
  bool SetCell(const std::string& value, int column);
};

// The attribute definitions of one block definition.
class CAttDefineOutData {
 public:
  int m_count = 0;
  CStringArray m_defaults;
  CStringArray m_tags;
  std::string m_blockName;

  int NumberDuplicateTag(const std::string& tag, const std::string& defaultText);
  int CountTagOccurrences(const std::string& tag) const;
};

// Drops leading "\X...;" format groups from a definition's default text.
std::string StripLeadingFormatGroups(const std::string& text);

// 1 when the list holds the tag, compared without regard to case.
int TagListContains(const std::string& tag, const CStringArray& tags);

// Older files keep a multi-line attribute as single-line attributes tagged
// "<tag>_001", "<tag>_002", ...: their texts in line order, joined as the
// engine joins lines it reads back as one ("\P"). False when the reference
// holds no such line; tags the block defines are attributes of their own.
bool JoinMultiLineParts(const std::string& tag, const std::vector<CAttributeText>& attributes,
                        const CStringArray& definitionTags, std::string& value);
