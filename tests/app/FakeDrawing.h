// An in-memory drawing for the walk: block records with their attribute
// definitions and entities, references with their attributes, layouts.
#pragma once

#include "app/ExtractDrawing.h"

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class FakeDrawing : public CExtractDrawing {
 public:
  struct Block {
    std::string name;
    std::vector<CAttributeText> definitions;
    std::vector<ReferenceId> references;  // block references among its entities
  };
  struct Reference {
    BlockId inserted = 0;
    std::vector<CAttributeText> attributes;
  };

  BlockId AddBlock(const std::string& name, std::vector<CAttributeText> definitions = {}) {
    BlockId id = ++m_nextId;
    m_blocks[id] = Block{name, std::move(definitions), {}};
    return id;
  }

  // A reference to `inserted` among the entities of `owner`.
  ReferenceId Insert(BlockId owner, BlockId inserted, std::vector<CAttributeText> attributes = {}) {
    ReferenceId id = ++m_nextId;
    m_references[id] = Reference{inserted, std::move(attributes)};
    m_blocks.at(owner).references.push_back(id);
    return id;
  }

  // A layout and its own block record; paper layouts keep the order of their addition.
  BlockId AddLayout(const std::string& name) {
    BlockId block = AddBlock(name == "Model" ? "*Model_Space" : "*Paper_Space" + std::to_string(m_layouts.size()));
    m_layouts.emplace_back(name, block);
    return block;
  }

  std::vector<std::string> PaperSpaceLayoutNames() override {
    if (m_failLayoutNames) throw std::runtime_error("eNotOpenForRead");
    std::vector<std::string> names;
    for (const auto& [name, block] : m_layouts)
      if (name != "Model") names.push_back(name);
    return names;
  }

  bool LayoutBlock(const std::string& layoutName, BlockId& block) override {
    for (const auto& [name, id] : m_layouts)
      if (name == layoutName) {
        block = id;
        return true;
      }
    return false;
  }

  std::vector<ReferenceId> BlockReferences(BlockId block) override {
    ++m_referenceListings;
    return m_blocks.at(block).references;
  }

  BlockId InsertedBlock(ReferenceId reference) override {
    if (m_failingReferences.count(reference)) throw std::runtime_error("eUnknownHandle");
    return m_references.at(reference).inserted;
  }

  std::string BlockName(BlockId block) override { return m_blocks.at(block).name; }

  std::vector<CAttributeText> AttributeDefinitions(BlockId block) override { return m_blocks.at(block).definitions; }

  std::vector<CAttributeText> Attributes(ReferenceId reference, bool) override {
    return m_references.at(reference).attributes;
  }

  std::vector<std::string> LoadWarnings() override { return m_loadWarnings; }
  bool LoadMayHaveLostRows() override { return m_loadLostRows; }

  std::vector<std::string> m_loadWarnings;
  bool m_loadLostRows = true;
  std::set<ReferenceId> m_failingReferences;
  bool m_failLayoutNames = false;
  long m_referenceListings = 0;

 private:
  std::uint64_t m_nextId = 100;
  std::map<BlockId, Block> m_blocks;
  std::map<ReferenceId, Reference> m_references;
  std::vector<std::pair<std::string, BlockId>> m_layouts;
};

// Opens fakes by path; any other path fails as a missing file would.
class FakeOpener : public CDrawingOpener {
 public:
  using Factory = std::function<std::unique_ptr<FakeDrawing>()>;
  void Add(const std::string& path, Factory factory) { m_factories[path] = std::move(factory); }

  std::unique_ptr<CExtractDrawing> Open(const std::string& path) override {
    ++m_opened;
    auto it = m_factories.find(path);
    if (it == m_factories.end()) throw std::runtime_error("File not found");
    return it->second();
  }

  int m_opened = 0;

 private:
  std::map<std::string, Factory> m_factories;
};

// The document of the corpus's "sample" group as its ASCII DXF files hold
// it: model space and three empty paper layouts. kMyBlockOnly is the
// release-2000 form; kFull adds the second block of later releases, whose
// multi-line attribute is read back as one attribute; kR12 is the release-12
// form with upper-case names, the multi-line attribute kept under the tag of
// its first line, and anonymous blocks nesting others.
enum class SampleForm { kMyBlockOnly, kFull, kR12 };

inline std::unique_ptr<FakeDrawing> MakeSampleDocument(SampleForm form) {
  const bool r12 = form == SampleForm::kR12;
  auto d = std::make_unique<FakeDrawing>();
  FakeDrawing::BlockId model = d->AddLayout("Model");
  d->AddLayout("Layout1");
  d->AddLayout("Layout2");
  d->AddLayout("MyLayout");
  auto myBlock = d->AddBlock(r12 ? "MYBLOCK" : "MyBlock", {{"ATTINFO", "1"}});
  d->Insert(model, myBlock, {{"ATTINFO", "17"}});
  if (form == SampleForm::kMyBlockOnly) return d;
  auto v2 = d->AddBlock(r12 ? "MY_BLOCK_V2" : "my_block_v2", {{"MULTI_LINE_ATT", ""},
                                                              {"PRESET_ATT", ""},
                                                              {"CONSTANT_ATT", ""},
                                                              {"VERIFY_ATT", ""}});
  auto plain = d->AddBlock(r12 ? "MY_BLOCK" : "my_block");
  d->Insert(model, v2);
  d->Insert(model, v2,
            {{r12 ? "MULTI_LINE_ATT_001" : "MULTI_LINE_ATT", "my multi line text for the attrrib"},
             {"PRESET_ATT", "hello"},
             {"VERIFY_ATT", "bla bla"}});
  if (r12) {
    auto u25 = d->AddBlock("*U25");
    auto u57 = d->AddBlock("*U57");
    d->Insert(u25, plain);
    d->Insert(u25, plain);
    d->Insert(u57, plain);
    d->Insert(u57, u25);
    d->Insert(model, u57);
  }
  d->Insert(model, d->AddBlock("*U18"));
  d->Insert(model, d->AddBlock("*U19"));
  d->Insert(model, plain);
  return d;
}
