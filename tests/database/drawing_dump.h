#pragma once
// The live objects of a drawing in memory as text, for tests that compare
// a drawing before and after an operation that must leave it as it was.

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeStubBTree.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "tests/database/core_test_filers.h"

// Groups of an object, as often as asked (a file filer writes each object
// once).
class DumpFiler : public MemoryDxfFiler {
public:
  int filerType() const override { return QeDbFilerType::kCopy; }
};

// Every live object of the drawing: handle, class and the groups it writes.
inline std::string dumpDrawing(QeDbDatabase* db) {
  std::ostringstream out;
  for (QeStubBTree::Iterator it = db->dbImpl()->m_pHandleTree->iterator(); !it.done(); it.step()) {
    const QeDbObjectId id(it.current());
    QeDbObjectPtr object;
    if (id.isErasedOrNull()) continue;
    if (const int rc = id.openObject(object); rc != 0 || !object) {
      out << id.handle().toString().toUtf8() << " ! " << rc << "\n";
      continue;
    }
    out << id.handle().toString().toUtf8() << " " << object->classDescriptor()->className().toUtf8() << "\n";
    QeStaticRxObject<DumpFiler> filer;
    filer.db = db;
    try {
      object->writeDxf(&filer);
    } catch (const QeError& e) {
      out << "  ! " << e.code() << "\n";
    }
    const bool table = dynamic_cast<QeDbSymbolTable*>(object.get()) != nullptr;
    for (const DxfGroup& g : filer.groups) {
      // A table counts its erased records too (the temporary edit layer).
      if (table && g.code == 70) continue;
      out << "  " << g.code << "=";
      if (auto* i = std::get_if<std::int64_t>(&g.value)) out << *i;
      else if (auto* d = std::get_if<double>(&g.value)) out << *d;
      else if (auto* s = std::get_if<QeString>(&g.value)) out << s->toUtf8();
      else if (auto* p = std::get_if<QeGePoint3d>(&g.value)) out << p->x << "," << p->y << "," << p->z;
      out << "\n";
    }
    // The entity lists of blocks, live entries only.
    if (auto* block = qedbBlockImpl(object.get()))
      for (const QeDbObjectId& e : block->entities.ids())
        if (!e.isErasedOrNull()) out << "  entity " << e.handle().toString().toUtf8() << "\n";
  }
  return out.str();
}

// The lines of one dump that the other lacks (a few), for the message.
inline std::string dumpDifference(const std::string& before, const std::string& after) {
  auto lines = [](const std::string& text) {
    std::multiset<std::string> set;
    std::istringstream in(text);
    std::string object, line;
    while (std::getline(in, line)) {
      if (line.rfind("  ", 0) != 0) object = line;
      set.insert(object + " | " + line);
    }
    return set;
  };
  const auto a = lines(before), b = lines(after);
  std::vector<std::string> gone, added;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
  std::string text;
  for (std::size_t i = 0; i < gone.size() && i < 12; ++i) text += "- " + gone[i] + "\n";
  for (std::size_t i = 0; i < added.size() && i < 12; ++i) text += "+ " + added[i] + "\n";
  return text;
}

