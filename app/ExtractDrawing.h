// What the extraction needs of an opened drawing, and of the engine that
// opens it. The engine's adapter implements these over a database; the
// walk, the matching and the writers see nothing else of the engine.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

struct CAttributeText {
  std::string tag;
  std::string text;
  // A constant attribute definition: its value lives in the definition
  // only, and no reference carries it as an attribute.
  bool constant = false;
};

// An opened drawing. Texts are UTF-8. Every operation may raise; an
// exception ends the walk of the drawing, which then counts as failed.
class CExtractDrawing {
 public:
  using BlockId = std::uint64_t;      // a block table record
  using ReferenceId = std::uint64_t;  // a block reference

  virtual ~CExtractDrawing() = default;

  // The paper-space layouts in the layout dictionary's storage order,
  // without "Model" (in any case). A failure while collecting ends the list
  // quietly with the names found so far; no dictionary means no names.
  virtual std::vector<std::string> PaperSpaceLayoutNames() = 0;

  // The block table record of the named layout; false when the drawing has
  // no such layout or its record cannot be opened. A layout that exists but
  // cannot be opened raises.
  virtual bool LayoutBlock(const std::string& layoutName, BlockId& block) = 0;

  // The block references among the record's entities (classes derived from
  // the block reference included), erased ones skipped, in the order in
  // which the record stores them, not in draw order. A reference whose block
  // the drawing does not define is skipped with a warning (TakeWarnings). Every entity is opened
  // on the way, so an entity that cannot be loaded raises. Ids must be
  // stable for the drawing's life: the walk compares them.
  virtual std::vector<ReferenceId> BlockReferences(BlockId block) = 0;

  // The record that a reference inserts; raises when it cannot be opened.
  virtual BlockId InsertedBlock(ReferenceId reference) = 0;

  // The name the extraction knows a block by. A dynamic block's references
  // insert anonymous copies of it ("*U12"); those answer with the dynamic
  // block's own name where the drawing records it, any other block with
  // its name.
  virtual std::string BlockName(BlockId block) = 0;

  // The attribute definitions of a record (tag, text and constant flag), stored order;
  // empty when the record has none.
  virtual std::vector<CAttributeText> AttributeDefinitions(BlockId block) = 0;

  // The attributes of a reference, erased ones skipped. With skipUnopened
  // an attribute that cannot be opened is left out; otherwise it raises.
  virtual std::vector<CAttributeText> Attributes(ReferenceId reference, bool skipUnopened) = 0;
  // How many Attributes would list, without their texts.
  virtual std::size_t AttributeCount(ReferenceId reference, bool skipUnopened) {
    return Attributes(reference, skipUnopened).size();
  }

  // What was passed over so far (for example a reference to a block the
  // drawing does not define), one text each; each may have cost rows of
  // the table. Taking them empties the list.
  virtual std::vector<std::string> TakeWarnings() { return {}; }

  // What the engine warned of while loading the drawing (objects or
  // sections it could not read and left out), one text each.
  virtual std::vector<std::string> LoadWarnings() { return {}; }
  // Whether some of them may have cost entities or blocks, so rows of the
  // table; false when each is about objects that carry none (styles, ...).
  virtual bool LoadMayHaveLostRows() { return !LoadWarnings().empty(); }
  // How many of them may have; LoadWarnings lists those first.
  virtual std::size_t LoadWarningsLosingRows() { return LoadMayHaveLostRows() ? LoadWarnings().size() : 0; }
};

// The reason given for a drawing that did not fit in memory.
inline constexpr const char* kNoMemoryText = "not enough memory to load the drawing";

class CDrawingOpener {
 public:
  virtual ~CDrawingOpener() = default;

  // Opens a drawing for reading (no code-page conversion, no partial load,
  // others may read and write the file, no password given); raises when it
  // cannot be opened. Never returns null.
  virtual std::unique_ptr<CExtractDrawing> Open(const std::string& path) = 0;

  // The text of an exception raised by Open or by a drawing.
  virtual std::string DescribeError(std::exception_ptr error) const;
};

// The opener of a build without the drawing engine: every open fails.
class CNoEngineOpener : public CDrawingOpener {
 public:
  std::unique_ptr<CExtractDrawing> Open(const std::string& path) override;
};
