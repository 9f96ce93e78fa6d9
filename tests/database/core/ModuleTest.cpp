// Start-up and shut-down of the drawing-database module. The module
// registers every database class, so it runs in a child process of its own
// (the other tests of this program keep their classes registered).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbCoreModule.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectModel.h"
#include "database/QeDbModule.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "database/text/tables/QeDbTableGeometry.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {

// Makes names printable and comparable as plain strings. A unit of 0x80 or above becomes a
// question mark, so names that differ just there would compare equal; a surrogate pair gives two
// marks.
std::string narrow(const QeString& text) {
  std::string out;
  for (char16_t c : text.view()) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
// Table rows may hold null names; they come out as a visible word, so comparing or printing one is
// harmless.
std::string narrow(const char16_t* text) { return text ? narrow(QeString(text)) : std::string("(null)"); }

// Copies the keys as a snapshot, so later changes to the dictionary do not reach it. Comparing two
// snapshots compares names, not the objects stored under them.
std::set<std::string> keysOf(QeRxDictionary* dictionary) {
  std::set<std::string> keys;
  for (QeRxDictionaryIteratorPtr it = dictionary->makeIterator(kQeDictCollated); !it->atEnd(); it->advance())
    keys.insert(narrow(it->currentKey()));
  return keys;
}

// Collects what went wrong in place of gtest assertions: the scenarios run in a child process,
// from which the parent judges just the exit code and the error output.
struct Failures {
  std::string text;
  int count = 0;
  void add(const std::string& what) {
    // Counts every failure but keeps the text of the first 40. With 57 failures the report says 57
    // and lists 40.
    if (++count <= 40) text += what + "\n";
  }
};

// Classes of files whose code registers them under a parent of its own
// class hierarchy rather than the table's (the code class has no such base).
const std::set<std::string> kOwnParents = {
    // Its parent, the default graphics context, is registered on first ask,
    // after start has put the stand-in under the root.
    "QeGiContextForDbDatabase",
};

// Holds the class registry against the class table, row by row. It must run while the module is
// started, as the classes are looked up by their registered names.
void checkClassesAgainstTable(Failures& f) {
  std::size_t count = 0;
  const QeDbClassInfo* table = qedbClassTable(&count);
  for (std::size_t i = 0; i < count; ++i) {
    const QeDbClassInfo& info = table[i];
    // Rows with either of these flags are left out of the comparison, whether or not a class is
    // registered for them.
    if (info.flags & (kQeDbClassFileIo | kQeDbClassHost)) continue;
    QeRxClass* cls = qedbClassByName(QeString(info.name));
    const std::string name = narrow(info.name);
    if (!cls) {
      f.add("missing " + name);
      // Nothing more can be asked of a class that is not there; one missing class gives one
      // failure.
      continue;
    }
    if (narrow(cls->className()) != name) f.add("name of " + name + " is " + narrow(cls->className()));
    QeRxClass* parent = cls->parentClass();
    const std::string parentName = parent ? narrow(parent->className()) : "(none)";
    // A parent that is not registered itself cannot be the class's parent, so such a row is not
    // held against the class.
    const bool parentRegistered = qedbClassByName(QeString(info.parent)) != nullptr;
    // Stand-ins follow the table; code classes answer for their parents
    // where a file names the class.
    const bool strict = qedbIsPlaceholderClass(QeString(info.name)) || (info.dxfName && info.dxfName[0]);
    if (strict && parentRegistered && parentName != narrow(info.parent) && !kOwnParents.count(name))
      f.add("parent of " + name + " is " + parentName + ", not " + narrow(info.parent));
    // A null DXF name means there is nothing to compare. An empty one is compared, so the class
    // must then have an empty DXF name as well.
    if (info.dxfName && narrow(cls->dxfClassName()) != narrow(info.dxfName))
      f.add("DXF name of " + name + " is " + narrow(cls->dxfClassName()));
    // Values of the classes a file's class section carries.
    if (info.dxfName && info.dxfName[0]) {
      // Starts at -1 so that a classVersion which does not fill it in is likely to show as a
      // difference and not pass as maintenance version 0.
      int maint = -1;
      const int version = cls->classVersion(&maint);
      if (version != info.dwgVersion || maint != info.maintVersion)
        f.add("versions of " + name + ": " + std::to_string(version) + "." + std::to_string(maint));
      if (cls->proxyCapabilities() != info.proxyFlags) f.add("proxy flags of " + name);
      if (cls->userFlags() != info.customFlags) f.add("custom flags of " + name);
      if (narrow(cls->applicationName()) != narrow(info.appName))
        f.add("application of " + name + " is " + narrow(cls->applicationName()));
    }
  }
}

// What a stop left of the dictionaries it was to leave as they were.
void compareDictionaries(Failures& f, const std::string& when, QeRxDictionary* classes,
                         const std::set<std::string>& classesBefore, QeRxDictionary* root,
                         const std::set<std::string>& rootBefore) {
  // Compared in both directions, so that each class left behind and each class gone is named.
  const std::set<std::string> classesAfter = keysOf(classes);
  for (const std::string& k : classesAfter)
    if (!classesBefore.count(k)) f.add(when + "class left behind: " + k);
  for (const std::string& k : classesBefore)
    if (!classesAfter.count(k)) f.add(when + "class gone: " + k);
  // For the root dictionary the report says that the keys differ, not which ones.
  if (keysOf(root) != rootBefore) f.add(when + "root dictionary changed");
}

// Takes one module through its whole life: start, checks on classes, look-ups, extensions and
// services, a refused second start, a stop that must restore both dictionaries, and a restart.
// Later blocks build on the state the earlier ones leave.
void runModuleScenario(Failures& f) {
  QeRxDictionary* classes = GetClassDictionary().get();
  QeRxDictionary* root = GetRootDictionary();
  // Taken before the module exists, as the base for telling what the start adds and what the stop
  // has to take away.
  const std::set<std::string> classesBefore = keysOf(classes);
  const std::set<std::string> rootBefore = keysOf(root);

  QeRxModule* module = QeDwgModule::createModule(QeString(kQeDbModuleName));
  module->startModule();
  // The current-module pointer must be set by the start. It is looked at again after the refused
  // second start and after the stop.
  if (qedbCurrentDwgModule() != module) f.add("module pointer not set");

  checkClassesAgainstTable(f);
  // Every database class the start made is a row of the table, made at its
  // row's place: none comes in beside another row.
  for (QeRxDictionaryIteratorPtr it = classes->makeIterator(kQeDictCollated); !it->atEnd(); it->advance()) {
    QeRxClass* cls = dynamic_cast<QeRxClass*>(it->current().get());
    // Passes over entries that are not classes, classes that were there before the start, and
    // classes outside the database object hierarchy, for which the table needs no row.
    if (!cls || classesBefore.count(narrow(cls->className())) || !cls->inheritsFrom(QeDbObject::desc())) continue;
    // The row found lies inside the table itself, so its distance from the table's first row is
    // the index that qedbRowClass takes.
    const QeDbClassInfo* info = qedbClassInfoByName(cls->className());
    if (!info) f.add(narrow(cls->className()) + " has no row");
    else if (!qedbIsPlaceholderClass(cls->className()) && qedbRowClass(info - qedbClassTable(nullptr)) != cls)
      f.add(narrow(cls->className()) + " was not made at its row");
  }
  // Classes outside the table as well: each under its parent, made once
  // the parent's row is.
  for (QeRxDictionaryIteratorPtr it = classes->makeIterator(kQeDictCollated); !it->atEnd(); it->advance()) {
    QeRxClass* cls = dynamic_cast<QeRxClass*>(it->current().get());
    if (cls && !cls->parentClass() && !classesBefore.count(narrow(cls->className())))
      f.add(narrow(cls->className()) + " has no parent");
  }
  // A row answers the class registered under its name, and most rows answer
  // at all (start-up looks them up by name otherwise).
  std::size_t rowCount = 0, answered = 0;
  const QeDbClassInfo* rows = qedbClassTable(&rowCount);
  for (std::size_t i = 0; i < rowCount; ++i) {
    QeRxClass* cls = qedbRowClass(i);
    // A row without a class is accepted here and merely not counted; the check after the loop
    // limits how many there may be.
    if (!cls) continue;
    ++answered;
    // The row's pointer and the look-up by name must give the same descriptor, or code going by
    // rows would use a class the registry does not know.
    if (cls != qedbClassByName(QeString(rows[i].name))) f.add("row of " + narrow(rows[i].name) + " is stale");
  }
  // Integer division rounds the limit down: of 7 rows, 3 answering would do.
  if (answered < rowCount / 2) f.add("only " + std::to_string(answered) + " rows answer their class");
  // An abstract class is registered without a creation function.
  for (std::size_t i = 0; i < rowCount; ++i) {
    // Rows not marked abstract, and abstract ones without a class, give null here and are passed
    // over.
    QeRxClass* cls = rows[i].isAbstract() ? qedbRowClass(i) : nullptr;
    if (cls && cls->constructorFunction()) f.add("abstract " + narrow(rows[i].name) + " has a creation function");
  }

  // Look-ups the readers use.
  QeRxClass* minsert = qedbClassByDwgType(8);
  if (!minsert || narrow(minsert->className()) != "AcDbMInsertBlock" ||
      minsert->parentClass() != qedbClassByDwgType(7))
    f.add("type 8");
  // These numbers must answer null and not a neighbouring class; -1 also tries a value below the
  // range.
  for (int type : {0, 9, 58, 59, 75, 83, -1})
    if (qedbClassByDwgType(type)) f.add("type " + std::to_string(type) + " answers a class");
  // One fixed answer per DXF name, even where several classes share it, as with POLYLINE, VERTEX
  // and DIMENSION. The lower-case vertex shows that the case of the letters does not matter.
  const struct {
    const char16_t* dxf;
    const char* cls;
  } kDxf[] = {{u"INSERT", "AcDbBlockReference"}, {u"vertex", "AcDb2dVertex"},   {u"POLYLINE", "AcDb2dPolyline"},
              {u"DIMENSION", "AcDbOrdinateDimension"}, {u"MTEXT", "AcDbMText"}, {u"GRADIENT_BACKGROUND", "AcDbGradientBackground"},
              {u"ACAD_PROXY_ENTITY", "AcDbProxyEntity"}};
  for (const auto& c : kDxf) {
    QeRxClass* cls = qedbClassByDxfName(QeString(c.dxf));
    if (!cls || narrow(cls->className()) != c.cls) f.add("DXF name " + narrow(c.dxf));
  }
  if (qedbClassByDxfName(QeString(u"NO_SUCH_RECORD"))) f.add("unknown DXF name answers a class");

  // Stand-ins: entities are entities, creation functions of the abstract
  // bases answer nothing.
  if (QeRxClass* line = qedbClassByName(QeString(u"AcDbLine"))) {
    // The instance must name the AcDbLine descriptor itself. An instance that answered for a base
    // class would still pass as an entity.
    QeRxObjectPtr object = line->newInstance();
    if (object.isNull() || object->classDescriptor() != line) f.add("AcDbLine instance");
    else if (!object->classDescriptor()->inheritsFrom(QeDbEntity::desc())) f.add("AcDbLine is no entity");
    else if (object->classDescriptor()->inheritsFrom(qedbClassByName(QeString(u"AcDbText")))) f.add("AcDbLine is a text");
  }
  for (const char16_t* name :
       {u"AcDbObject", u"AcDbEntity", u"AcDbCurve", u"AcDbUnderlayDefinition", u"AcDbUnderlayReference"}) {
    QeRxClass* cls = qedbClassByName(QeString(name));
    if (!cls) continue;
    // A creation function that answers no instance, not an error.
    try {
      // These bases must have a creation function that yields null, unlike the rows marked
      // abstract above, which must have none.
      if (!cls->constructorFunction()) f.add(narrow(name) + " has no creation function");
      if (!cls->newInstance().isNull()) f.add(narrow(name) + " makes instances");
    } catch (const QeError& e) {
      // Caught here so that one class that raises becomes one failure; otherwise the error would
      // end the whole scenario.
      f.add(narrow(name) + " raised " + std::to_string(e.resultCode()));
    }
  }
  if (QeRxClass* table = qedbClassByName(QeString(u"AcDbTable"))) {
    if (narrow(table->parentClass()->className()) != "AcDbBlockReference") f.add("AcDbTable parent");
    if (table->newInstance().isNull()) f.add("AcDbTable makes no instance");
  }

  // The extension table: each class's extension is of the class it names;
  // rows of one share key hold one object, rows of different keys not.
  const struct {
    const char16_t* host;
    const char16_t* protocol;
    const char* extensionClass;  // null: not checked (a static object)
    // A label for the object expected, not a value of the module. AcDbEntity, AcDbField and
    // AcDbBlockTableRecord all have 6 and must hold one object; AcDbLeader with 7 and
    // AcDbDimension with 8 must hold two. Gaps in the numbers mean nothing.
    int share;
  } kExtensions[] = {
      {u"QeGsView", u"QeAbstractViewPE", nullptr, 40},
      {u"AcDbViewport", u"QeAbstractViewPE", nullptr, 1},
      {u"AcDbViewport", u"QeDbAbstractViewportData", nullptr, 1},
      {u"AcDbViewport", u"QeDbAbstractPlotData", nullptr, 2},
      {u"AcDbPlotSettings", u"QeDbAbstractPlotData", nullptr, 3},
      {u"AcDbViewportTableRecord", u"QeAbstractViewPE", nullptr, 4},
      {u"AcDbViewportTableRecord", u"QeDbAbstractViewportData", nullptr, 4},
      {u"AcDbViewTableRecord", u"QeAbstractViewPE", nullptr, 5},
      {u"AcDbViewTableRecord", u"QeDbAbstractViewportData", nullptr, 5},
      {u"AcDbEntity", u"QeDbEntityHyperlinkPE", nullptr, 6},
      {u"AcDbField", u"QeDbEntityHyperlinkPE", nullptr, 6},
      {u"AcDbBlockTableRecord", u"QeDbEntityHyperlinkPE", nullptr, 6},
      {u"AcDbLeader", u"QeDbEvalWatcherPE", nullptr, 7},
      {u"AcDbDimension", u"QeDbEvalWatcherPE", nullptr, 8},
      {u"AcDbFcf", u"QeDbEvalWatcherPE", nullptr, 9},
      {u"AcDbMText", u"QeDbAnnotativeObjectPE", nullptr, 10},
      {u"AcDbText", u"QeDbAnnotativeObjectPE", nullptr, 10},
      {u"AcDbHatch", u"QeDbAnnotativeObjectPE", nullptr, 10},
      {u"AcDbBlockReference", u"QeDbAnnotativeObjectPE", nullptr, 10},
      {u"AcDbDimension", u"QeDbAnnotativeObjectPE", nullptr, 10},
      {u"AcDbFcf", u"QeDbAnnotativeObjectPE", nullptr, 10},
      {u"AcDbLeader", u"QeDbAnnotativeObjectPE", nullptr, 10},
      {u"AcDbMLeader", u"QeDbAnnotativeObjectPE", nullptr, 11},
      {u"AcDbDimStyleTableRecord", u"QeDbAnnotativeObjectPE", nullptr, 12},
      {u"AcDbTextStyleTableRecord", u"QeDbAnnotativeObjectPE", nullptr, 12},
      {u"AcDbBlockTableRecord", u"QeDbAnnotativeObjectPE", nullptr, 12},
      {u"AcDbObject", u"QeDbObjectContextInterface", "QeDbObjectContextDefaultPE", 20},
      {u"AcDbHatch", u"QeDbObjectContextInterface", "QeDbObjectContextHatchPE", 21},
      {u"AcDbMText", u"QeDbObjectContextInterface", "QeDbObjectContextMTextPE", 22},
      {u"AcDbText", u"QeDbObjectContextInterface", "QeDbObjectContextTextPE", 23},
      {u"AcDbAttributeDefinition", u"QeDbObjectContextInterface", "QeDbObjectContextTextPE", 23},
      {u"AcDbAttribute", u"QeDbObjectContextInterface", "QeDbObjectContextAttributePE", 24},
      {u"AcDbLeader", u"QeDbObjectContextInterface", "QeDbObjectContextLeaderPE", 25},
      {u"AcDbMLeader", u"QeDbObjectContextInterface", "QeDbObjectContextMLeaderPE", 26},
      {u"AcDbFcf", u"QeDbObjectContextInterface", "QeDbObjectContextFcfPE", 27},
      {u"AcDbBlockReference", u"QeDbObjectContextInterface", "QeDbObjectContextBlkRefPE", 28},
      {u"AcDbAlignedDimension", u"QeDbObjectContextInterface", "QeDbObjectContextAlDimPE", 29},
      {u"AcDb2LineAngularDimension", u"QeDbObjectContextInterface", "QeDbObjectContextAngDimPE", 30},
      {u"AcDb3PointAngularDimension", u"QeDbObjectContextInterface", "QeDbObjectContextAngDimPE", 31},
      {u"AcDbArcDimension", u"QeDbObjectContextInterface", "QeDbObjectContextAngDimPE", 32},
      {u"AcDbDiametricDimension", u"QeDbObjectContextInterface", "QeDbObjectContextDmDimPE", 33},
      {u"AcDbOrdinateDimension", u"QeDbObjectContextInterface", "QeDbObjectContextOrdDimPE", 34},
      {u"AcDbRadialDimension", u"QeDbObjectContextInterface", "QeDbObjectContextRaDimPE", 35},
      {u"AcDbRadialDimensionLarge", u"QeDbObjectContextInterface", "QeDbObjectContextRaDimLrgPE", 36},
      {u"AcDbRotatedDimension", u"QeDbObjectContextInterface", "QeDbObjectContextAlDimPE", 37},
      {u"AcDbProxyObject", u"QeDbProxyExt", nullptr, 43},
      {u"AcDbLayerTableRecord", u"QeDbBaseLayerPE", nullptr, 44},
  };
  std::vector<std::pair<int, const QeRxObject*>> extensions;
  for (const auto& row : kExtensions) {
    const std::string what = narrow(row.protocol) + " of " + narrow(row.host);
    QeRxClass* host = qedbClassByName(QeString(row.host));
    QeRxClass* protocol = qedbClassByName(QeString(row.protocol));
    // Answers null when the host or the protocol class is unknown as well as when nothing is
    // attached, so the three cases share one message.
    QeRxObjectPtr extension = host && protocol ? host->getProtocol(protocol) : QeRxObjectPtr();
    if (extension.isNull()) {
      f.add(what + " missing");
      // Without an object there is no address to compare, so the row is kept out of the sharing
      // check.
      continue;
    }
    if (row.extensionClass && narrow(extension->classDescriptor()->className()) != row.extensionClass)
      f.add(what + " is a " + narrow(extension->classDescriptor()->className()));
    // Compares with the rows already passed. The condition is true in two cases: equal keys with
    // different objects, and different keys with one object.
    for (const auto& [share, seen] : extensions)
      if ((share == row.share) != (seen == extension.get()))
        f.add(what + (share == row.share ? " not shared" : " shared with another row"));
    // Added after the comparison, so that a row does not meet itself.
    extensions.emplace_back(row.share, extension.get());
  }
  // Stored graphics: an extension of its own on each of the three classes
  // that draw that way, none on the entity base (any other entity draws
  // itself).
  if (QeRxClass* grData = qedbClassByName(QeString(u"QeDbEntityWithGrDataPE"))) {
    // Holds addresses without repeats: if two of the classes shared one extension, the size would
    // be 2 and not 3.
    std::set<const QeRxObject*> own;
    for (const char16_t* name : {u"AcDbProxyEntity", u"RText", u"AcDbSubDMesh"}) {
      QeRxClass* cls = qedbClassByName(QeString(name));
      QeRxObjectPtr extension = cls ? cls->getProtocol(grData) : QeRxObjectPtr();
      if (extension.isNull() || !extension->classDescriptor()->inheritsFrom(grData)) f.add(narrow(name) + " draws no stored graphics");
      else own.insert(extension.get());
    }
    // A class whose extension is missing also brings the size below 3, so this failure can follow
    // from the one reported above it.
    if (own.size() != 3) f.add("stored-graphics extensions shared");
    if (!QeDbEntity::desc()->getProtocol(grData).isNull()) f.add("every entity draws stored graphics");
  } else {
    f.add("no stored-graphics extension class");
  }

  // Services.
  QeRxObjectPtr editor = root->objectByKey(QeString(u"QeEditor"));
  // The editor stands in the root dictionary under two keys, and both must give the same object,
  // not two editors.
  if (editor.isNull() || editor.get() != root->objectByKey(QeString(u"QeRxEvent")).get()) f.add("editor services");
  for (const char16_t* key : {u"QeDbDatabaseCollection", u"FieldEngine", u"QeApLongTransactionManager",
                              u"QEDB_SYSVARDICT", u"QEDB_SETVARDICT"})
    if (!root->containsKey(QeString(key))) f.add("root dictionary lacks " + narrow(key));

  QeRxObjectPtr sysVars = root->objectByKey(QeString(u"QEDB_SYSVARDICT"));
  // Null if the entry is missing or is no dictionary, which the next condition tests before it
  // looks for two sample variables.
  auto* sysVarDictionary = dynamic_cast<QeRxDictionary*>(sysVars.get());
  if (!sysVarDictionary || !sysVarDictionary->containsKey(QeString(u"LTSCALE")) ||
      !sysVarDictionary->containsKey(QeString(u"CLAYER")))
    f.add("system variables not registered");

  // A second start finds its first class, the editor event, registered;
  // what the first start did stays as it was.
  const std::size_t classCount = keysOf(classes).size();
  try {
    // The refused start must not roll anything back: the module pointer, the number of classes and
    // the editor are compared right after it.
    module->startModule();
    f.add("second start did not raise");
  } catch (const QeError& e) {
    if (e.resultCode() != eQeExtendedError) f.add("second start raised " + std::to_string(e.resultCode()));
  }
  if (qedbCurrentDwgModule() != module) f.add("module pointer lost by the second start");
  if (keysOf(classes).size() != classCount) f.add("second start changed the class dictionary");
  // Compared by address, so a new editor put under the same key would be noticed too.
  if (root->objectByKey(QeString(u"QeEditor")).get() != editor.get()) f.add("second start changed the editor");
  // The module's count goes up and down; only destroyModule deletes it.
  module->addRef();
  module->release();
  // The count is back at zero and the module must still answer its name. Code that holds it cannot
  // rely on the count to end its life.
  if (module->referenceCount() != 0 || narrow(module->registeredName()) != narrow(kQeDbModuleName))
    f.add("module released away");
  // So does a single class registered twice; removing a stand-in twice is eQeNotInitializedYet.
  try {
    QeDbObject::rxInit();
    f.add("re-registration did not raise");
  } catch (const QeError& e) {
    // The same error a second module start raises, as both run into a class that is already
    // registered.
    if (e.resultCode() != eQeExtendedError) f.add("re-registration raised " + std::to_string(e.resultCode()));
  }

  module->stopModule();
  if (qedbCurrentDwgModule()) f.add("module pointer left set");
  if (qedbClassByName(QeString(u"AcDbText"))) f.add("AcDbText left registered");
  if (!qedbPlaceholderClassNames().empty()) f.add("stand-ins left registered");
  // After the stop each row must answer null, or a look-up by row would hand out a class that is
  // no longer registered.
  for (std::size_t i = 0; i < rowCount; ++i)
    if (qedbRowClass(i)) f.add("row of " + narrow(rows[i].name) + " answers after the stop");
  try {
    qedbUnregisterPlaceholderClass(*qedbClassInfoByName(QeString(u"AcDbLine")));
    f.add("second removal did not raise");
  } catch (const QeError& e) {
    if (e.resultCode() != eQeNotInitializedYet) f.add("second removal raised " + std::to_string(e.resultCode()));
  }

  compareDictionaries(f, "", classes, classesBefore, root, rootBefore);

  // The module starts again after a stop.
  module->startModule();
  // A start and stop without checks in between, to show that the first stop left nothing a new
  // start would trip over.
  module->stopModule();
  if (keysOf(classes) != classesBefore) f.add("restart changed the class dictionary");
  // Ends the module's life, so the pointer must not be used after this.
  module->destroyModule();
}

// A start stops at the first class already registered; what its earlier
// steps did is there, nothing of the later ones. Each case registers the
// first class of one step beforehand.
struct StepCase {
  // Goes in front of each failure text, as all cases report into one list.
  const char* step;
  // Registers the class at which the start is to fail. It runs before the start, so the step that
  // reaches this class finds it taken.
  void (*registerFirst)();
  // Undoes registerFirst. The stop leaves that class alone because the start did not make it.
  void (*removeFirst)();
  // Classes of the steps before the failing one; absent lists classes of that step or later ones.
  // Both are checked between the failed start and the stop.
  std::vector<const char16_t*> present;
  std::vector<const char16_t*> absent;
  // Extensions (class, protocol) attached by the earlier steps.
  std::vector<std::pair<const char16_t*, const char16_t*>> attached;
  std::vector<const char16_t*> rootKeys;
  std::vector<const char16_t*> noRootKeys;
};

// Makes the start fail at a chosen class, looks at the half-started state, then clears it with an
// ordinary stop. The caller compares the dictionaries afterwards.
void checkStoppedStart(const StepCase& c, QeRxModule* module, Failures& f) {
  const std::string step = std::string(c.step) + ": ";
  c.registerFirst();
  try {
    module->startModule();
    f.add(step + "start did not raise");
  } catch (const QeError& e) {
    // Any other error would mean that the start failed for another reason than the class
    // registered beforehand.
    if (e.resultCode() != eQeExtendedError) f.add(step + "start raised " + std::to_string(e.resultCode()));
  }
  for (const char16_t* name : c.present)
    if (!qedbClassByName(QeString(name))) f.add(step + narrow(name) + " not registered");
  for (const char16_t* name : c.absent)
    if (qedbClassByName(QeString(name))) f.add(step + narrow(name) + " registered");
  for (const auto& [host, protocol] : c.attached) {
    QeRxClass* cls = qedbClassByName(QeString(host));
    QeRxClass* pe = qedbClassByName(QeString(protocol));
    // A missing class counts as a missing extension, so the pair is reported either way.
    if (!cls || !pe || cls->getProtocol(pe).isNull()) f.add(step + narrow(protocol) + " not on " + narrow(host));
  }
  QeRxDictionary* root = GetRootDictionary();
  for (const char16_t* key : c.rootKeys)
    if (!root->containsKey(QeString(key))) f.add(step + "root dictionary lacks " + narrow(key));
  for (const char16_t* key : c.noRootKeys)
    if (root->containsKey(QeString(key))) f.add(step + "root dictionary has " + narrow(key));
  // The stop takes away what the start made, and only that.
  module->stopModule();
  // Comes after the stop and must not be left out, or the next case's start would already stop at
  // this class.
  c.removeFirst();
}

// Runs the cases one after another on a single module, so each case also shows that a failed start
// followed by a stop leaves the module fit to start again.
void runStepOrderScenario(Failures& f) {
  QeRxDictionary* classes = GetClassDictionary().get();
  QeRxDictionary* root = GetRootDictionary();
  const std::set<std::string> classesBefore = keysOf(classes);
  const std::set<std::string> rootBefore = keysOf(root);
  QeRxModule* module = QeDwgModule::createModule(QeString(kQeDbModuleName));

  // The cases follow the order of the start, so the lists bracket when a thing is made.
  // FieldEngine is missing from the root dictionary up to the hatch case and there in the spline
  // case, so it is made between those two steps.
  const StepCase cases[] = {
      // The first class: a start does nothing beyond taking its modules.
      {"editor event", &QeRxEvent::rxInit, &QeRxEvent::rxUninit,
       {},
       {u"QeEditor", u"QeEditorImpl", u"QeDbDatabaseCollection", u"QeAveModule", u"AcDbEntity"},
       {},
       {},
       {u"QeEditor", u"QeRxEvent", u"QeDbDatabaseCollection"}},
      // The object base comes after the editor and the database collection.
      {"object base", &QeDbObject::rxInit, &QeDbObject::rxUninit,
       {u"QeRxEvent", u"QeEditorImpl", u"QeDbDatabaseCollection", u"QeAveModule"},
       {u"AcDbEntity", u"QeDbDatabase", u"AcDbIdBuffer", u"QeDbDxfBase"},
       {},
       {u"QeEditor", u"QeRxEvent", u"QeDbDatabaseCollection"},
       {u"FieldEngine", u"QEDB_SYSVARDICT", u"QeApLongTransactionManager"}},
      // The visual style's graphics part is made at its row, after this one.
      {"table geometry", &QeDbTableGeometry::rxInit, &QeDbTableGeometry::rxUninit,
       {u"AcDbTable", u"AcDbCellStyleMap"},
       {u"AcDbVisualStyle", u"QeGiFaceStyleImpl", u"QeGiVisualStyleImpl", u"AcDbSurface", u"AcDbProxyEntity"},
       {},
       {u"QeEditor", u"QeDbDatabaseCollection"},
       {u"FieldEngine", u"QEDB_SYSVARDICT", u"QeApLongTransactionManager"}},
      {"proxy classes", &QeDbProxyObject::rxInit, &QeDbProxyObject::rxUninit,
       {u"QeRxEvent", u"AcDbText", u"AcDbSubDMesh", u"QeDbDataCell", u"QeAbstractViewPE"},
       {u"AcDbProxyEntity", u"QeDbProxyExt", u"QeDbEntityWithGrDataPE", u"QeDbEntityHyperlinkPE", u"QeDbHatchPE",
        u"QeDbLayoutPaperPE"},
       {{u"AcDbViewport", u"QeAbstractViewPE"}, {u"AcDbPlotSettings", u"QeDbAbstractPlotData"}},
       {u"QeEditor", u"QeRxEvent", u"QeDbDatabaseCollection"},
       {u"FieldEngine", u"QEDB_SYSVARDICT", u"QeApLongTransactionManager"}},
      {"hatch extension", &QeDbHatchPE::rxInit, &QeDbHatchPE::rxUninit,
       {u"QeDbProxyExt", u"QeDbEntityWithGrDataPE", u"QeDbEntityHyperlinkPE", u"QeDbObjectOverrule",
        u"QeDbEvalWatcherPE"},
       {u"QeEdStringTracker", u"QeDbSelectionFilter", u"AcDbMPolygon", u"QeDbLayoutPaperPE",
        u"QeDbObjectContextInterface", u"QeApLongTransactionManager", u"AcDbBreakData", u"AcDbSectionViewStyle"},
       {{u"AcDbProxyEntity", u"QeDbProxyExt"}, {u"RText", u"QeDbEntityWithGrDataPE"},
        {u"AcDbSubDMesh", u"QeDbEntityWithGrDataPE"}, {u"AcDbEntity", u"QeDbEntityHyperlinkPE"},
        {u"AcDbLeader", u"QeDbEvalWatcherPE"}},
       {u"QeEditor"},
       {u"FieldEngine", u"QEDB_SYSVARDICT", u"QeApLongTransactionManager"}},
      {"spline extension", &QeDbSplinePE::rxInit, &QeDbSplinePE::rxUninit,
       {u"QeDbSelectionFilter", u"AcDbMPolygon", u"QeDbPaperOrientationPE", u"QeDbObjectContextRaDimLrgPE",
        u"QeApLongTransactionManager", u"AcDbBreakData", u"vlo_VL", u"QeDbMatchProperties"},
       {u"QeDbHyperlinkCollection", u"QeDbLayerStateManager", u"AcDbSectionViewStyle"},
       {{u"AcDbMText", u"QeDbAnnotativeObjectPE"}, {u"AcDbMLeader", u"QeDbAnnotativeObjectPE"},
        {u"AcDbText", u"QeDbObjectContextInterface"}, {u"AcDbRotatedDimension", u"QeDbObjectContextInterface"},
        {u"QeDbDatabase", u"QeDbBaseDatabasePE"}, {u"AcDbLayout", u"QeDbBaseLayoutPE"}},
       {u"FieldEngine", u"QEDB_SYSVARDICT", u"QEDB_SETVARDICT", u"QeApLongTransactionManager"},
       {}},
  };
  for (const StepCase& c : cases) {
    try {
      checkStoppedStart(c, module, f);
    } catch (const QeError& e) {
      f.add(std::string(c.step) + ": raised " + std::to_string(e.resultCode()) + " outside the start");
      // An error outside the start leaves classes in an unknown state, and the remaining cases
      // would report its after-effects.
      break;
    }
    // Run after every case, so something left behind is charged to the step that left it.
    compareDictionaries(f, std::string(c.step) + ": ", classes, classesBefore, root, rootBefore);
  }
  // A whole start after them.
  try {
    module->startModule();
    // The spline case, which stops latest, still lists this class as absent, so its presence shows
    // that the start got past all the stopping points above.
    if (!qedbClassByName(QeString(u"AcDbSectionViewStyle"))) f.add("restart incomplete");
    module->stopModule();
  } catch (const QeError& e) {
    f.add("restart raised " + std::to_string(e.resultCode()));
  }
  if (keysOf(classes) != classesBefore) f.add("restart changed the class dictionary");
  module->destroyModule();
}

// A stop stops at the first class not registered: what its earlier steps
// did is done, nothing of the later ones. Each case takes one class out of
// the class dictionary by hand after a whole start.
struct StopCase {
  // The stop raises when it comes to unregister this class and does not find it. Which class is
  // chosen decides how far the stop gets.
  const char16_t* removedByHand;
  // Classes the stop must have removed before it failed; present lists those whose turn had not
  // come.
  std::vector<const char16_t*> gone;
  std::vector<const char16_t*> present;
  // (class, protocol): detached by the earlier steps, or still attached.
  std::vector<std::pair<const char16_t*, const char16_t*>> detached;
  std::vector<std::pair<const char16_t*, const char16_t*>> attached;
  std::vector<const char16_t*> rootKeys;
  std::vector<const char16_t*> noRootKeys;
};

// The two cases cut the stop at an earlier and a later point. FieldEngine is still in the root
// dictionary in the first and gone in the second, so its removal lies between them.
const StopCase kStopCases[] = {
    // The last class of the annotation scales' step: the context and
    // annotative extensions are off, the services still there.
    {u"QeDbLayoutPaperPE",
     {u"AcDbSectionViewStyle", u"QeDbMatchProperties", u"vlo_VL", u"AcDbBreakPointRef", u"QeDbObjectContextInterface",
      u"QeDbPaperOrientationPE", u"AcDbScale"},
     {u"AcDbMPolygon", u"QeDbHatchPE", u"QeDbProxyExt", u"AcDbText", u"AcDbEntity", u"QeEditorImpl",
      u"QeApLongTransactionManager"},
     {{u"QeDbDatabase", u"QeDbBaseDatabasePE"}, {u"AcDbLayout", u"QeDbBaseLayoutPE"},
      {u"AcDbText", u"QeDbObjectContextInterface"}, {u"AcDbObject", u"QeDbObjectContextInterface"},
      {u"AcDbMText", u"QeDbAnnotativeObjectPE"}},
     {{u"AcDbLeader", u"QeDbAnnotativeObjectPE"}, {u"AcDbLeader", u"QeDbEvalWatcherPE"},
      {u"AcDbEntity", u"QeDbEntityHyperlinkPE"}, {u"RText", u"QeDbEntityWithGrDataPE"}},
     {u"QEDB_SYSVARDICT", u"FieldEngine", u"QeEditor", u"QeApLongTransactionManager"},
     {}},
    // The grip-points extension, last of its step: the watchers are off,
    // the proxy and stored-graphics extensions still on.
    {u"QeDbGripPointsPE",
     {u"AcDbMPolygon", u"QeDbHatchPE", u"QeDbEvalWatcherPE", u"QeFdFieldEngine", u"QeDbObjectOverrule"},
     {u"QeDbEntityWithGrDataPE", u"QeDbProxyExt", u"AcDbProxyObject", u"AcDbProxyEntity", u"QeAbstractViewPE",
      u"QeDbEntityHyperlinkPE", u"AcDbText", u"QeRxEvent"},
     {{u"AcDbLeader", u"QeDbEvalWatcherPE"}, {u"AcDbDimension", u"QeDbEvalWatcherPE"}},
     {{u"AcDbFcf", u"QeDbEvalWatcherPE"}, {u"AcDbProxyEntity", u"QeDbProxyExt"},
      {u"RText", u"QeDbEntityWithGrDataPE"}, {u"AcDbViewport", u"QeAbstractViewPE"},
      {u"AcDbEntity", u"QeDbEntityHyperlinkPE"}},
     {u"QeEditor", u"QeRxEvent", u"QeApLongTransactionManager"},
     {u"FieldEngine", u"QEDB_SYSVARDICT", u"QEDB_SETVARDICT"}},
};

// Starts the module fully, takes one class out of the registry and checks how far the stop gets.
// The module is neither restarted nor destroyed afterwards, so the process must end after it.
void runStoppedStop(Failures& f, const StopCase& c) {
  QeRxDictionary* classes = GetClassDictionary().get();
  QeRxModule* module = QeDwgModule::createModule(QeString(kQeDbModuleName));
  module->startModule();
  // The classes asked about, held from before the stop (some leave the
  // dictionary in it).
  std::vector<QeRxObjectPtr> held;
  // Looks a class up and keeps a reference to it. An unknown name gives null, which goes into the
  // list and is reported as a failure by the loops below.
  const auto classOf = [&](const char16_t* name) {
    QeRxClass* cls = qedbClassByName(QeString(name));
    if (cls) held.emplace_back(cls);
    return cls;
  };
  // Descriptors are found before the stop because a look-up by name would fail for classes the
  // stop removes, although their extensions are still to be asked about.
  std::vector<std::pair<QeRxClass*, QeRxClass*>> detached, attached;
  for (const auto& [host, protocol] : c.detached) detached.emplace_back(classOf(host), classOf(protocol));
  for (const auto& [host, protocol] : c.attached) attached.emplace_back(classOf(host), classOf(protocol));
  // Looked up through classOf, so a reference is held when the entry is removed on the next line.
  if (!classOf(c.removedByHand)) f.add("nothing to remove by hand");
  classes->removeByKey(QeString(c.removedByHand));
  try {
    module->stopModule();
    f.add("stop did not raise");
  } catch (const QeError& e) {
    if (e.resultCode() != eQeNotInitializedYet) f.add("stop raised " + std::to_string(e.resultCode()));
  }
  // A stop that fails leaves the current-module pointer set, in contrast to a completed one, which
  // clears it.
  if (qedbCurrentDwgModule() != module) f.add("module pointer cleared");
  for (const char16_t* name : c.gone)
    if (classes->containsKey(QeString(name))) f.add(narrow(name) + " left registered");
  for (const char16_t* name : c.present)
    if (!classes->containsKey(QeString(name))) f.add(narrow(name) + " removed");
  for (std::size_t i = 0; i < detached.size(); ++i) {
    // Index i fits both lists because the descriptors were added in the order of c.detached; the
    // names for the message come from there.
    const auto [host, protocol] = detached[i];
    if (!host || !protocol || !host->getProtocol(protocol).isNull())
      f.add(narrow(c.detached[i].second) + " still on " + narrow(c.detached[i].first));
  }
  for (std::size_t i = 0; i < attached.size(); ++i) {
    const auto [host, protocol] = attached[i];
    if (!host || !protocol || host->getProtocol(protocol).isNull())
      f.add(narrow(c.attached[i].second) + " off " + narrow(c.attached[i].first));
  }
  QeRxDictionary* root = GetRootDictionary();
  for (const char16_t* key : c.rootKeys)
    if (!root->containsKey(QeString(key))) f.add("root dictionary lacks " + narrow(key));
  for (const char16_t* key : c.noRootKeys)
    if (root->containsKey(QeString(key))) f.add("root dictionary has " + narrow(key));
}

// A stop that failed part way leaves the process as it is: the child ends
// there.
int runStopCase(const StopCase& c) {
  Failures f;
  try {
    // The module registers the core classes itself and would stop at the first one it finds, so
    // the test environment's classes have to go first.
    CoreTestObject::rxUninit();
    CoreOtherObject::rxUninit();
    qedbCoreUninitClasses();
    runStoppedStop(f, c);
  } catch (const QeError& e) {
    std::fprintf(stderr, "raised %d\n", static_cast<int>(e.resultCode()));
    return 2;
  }
  if (f.count) std::fprintf(stderr, "%d failures:\n%s", f.count, f.text.c_str());
  std::fflush(stderr);
  return f.count ? 1 : 0;
}

// A scenario in a child process, over the run-time's own classes only (the
// test environment's go first and come back after).
template <void (*Scenario)(Failures&)>
int runGuardedScenario() {
  // Filled by the scenario and printed below, since the child has no other way to tell the parent
  // what failed.
  Failures f;
  try {
    CoreTestObject::rxUninit();
    CoreOtherObject::rxUninit();
    qedbCoreUninitClasses();
    Scenario(f);
    // Brings the environment's classes back in the reverse order, the core classes before the two
    // test classes. That this succeeds is a check too: a class left over from the scenario would
    // make it raise and the child return 2.
    qedbCoreInitClasses();
    CoreTestObject::rxInit();
    CoreOtherObject::rxInit();
  } catch (const QeError& e) {
    // Reached when something raised outside the scenario's own handlers. The classes are not
    // brought back then, as the child is about to exit.
    std::fprintf(stderr, "raised %d\n", static_cast<int>(e.resultCode()));
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raised %s\n", e.what());
    return 2;
  }
  if (f.count) std::fprintf(stderr, "%d failures:\n%s", f.count, f.text.c_str());
  std::fflush(stderr);
  return f.count ? 1 : 0;
}

}  // namespace

TEST(ModuleTest, StartRegistersTheTableAndStopLeavesTheDictionariesAsBefore) {
  // In this style the child runs the test program anew up to the EXPECT_EXIT below, so it does not
  // inherit the threads and state of a long-running parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit turns the scenario's result into the exit code. The classes taken out and registered
  // on the way are the child's own, and those of the parent stay as they were.
  EXPECT_EXIT(std::exit(runGuardedScenario<runModuleScenario>()), ::testing::ExitedWithCode(0), "");
}

TEST(ModuleTest, StartGoesStepByStepAndStopsAtTheClassRegisteredAlready) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(runGuardedScenario<runStepOrderScenario>()), ::testing::ExitedWithCode(0), "");
}

TEST(ModuleTest, StopGoesStepByStepAndStopsAtTheClassNotRegistered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One child per case, because a process in which the stop has failed cannot serve for the next
  // one. The name of the removed class tells the cases apart in a failure.
  for (const StopCase& c : kStopCases)
    EXPECT_EXIT(std::exit(runStopCase(c)), ::testing::ExitedWithCode(0), "") << narrow(c.removedByHand);
}

// Only notices of modeler threads reach the modeler, and only while its
// classes are up: threads announced before a modeler came wait for it.
TEST(ModuleTest, ThreadsCounterReactorPassesOnlyModelerThreadsOn) {
  // Remembered so that the end of the test takes the modeler classes down only if this test
  // brought them up.
  const bool wasUp = QeModelerGeometry::desc() != nullptr;
  qedbModelerInitClasses();
  // Announced threads wait just while no modeler is there; with one loaded the counts below would
  // not hold.
  if (qedbModelerAvailable()) GTEST_SKIP() << "a modeler is loaded";
  // Drops threads that earlier tests may have announced, so that counting starts from zero.
  qedbModelerClearPendingThreads();
  QeDbThreadsCounterReactor* reactor = qedbThreadsCounterReactor();
  const std::uint32_t ids[2] = {11, 12};
  // None of these values has one of the three lowest bits, so neither the added threads nor the
  // two kinds of notice may reach the waiting list.
  for (std::uint32_t flags : {0x0u, 0x8u, 0x10u}) {
    reactor->threadsAdded(2, ids, flags);
    reactor->threadNotice(11, flags);
    reactor->threadNotification(11, flags);
  }
  EXPECT_EQ(qedbModelerPendingThreads(), 0);
  // Each value has at least one of the three lowest bits; 0xC passes through its 0x4 part although
  // 0x8 alone does not. Three calls with two ids give 6, so repeated ids are not merged.
  for (std::uint32_t flags : {0x1u, 0x2u, 0xCu}) reactor->threadsAdded(2, ids, flags);
  EXPECT_EQ(qedbModelerPendingThreads(), 6);
  // A removal is filtered by its flags just as an addition is: 0x8 alone is not passed on and the
  // six stay.
  reactor->threadsRemoved(2, ids, 0x8);
  EXPECT_EQ(qedbModelerPendingThreads(), 6);
  // Removing ids 11 and 12 once clears all six entries, including those added with other flags. A
  // removal therefore goes by id and takes out each entry of it.
  reactor->threadsRemoved(2, ids, 0x4);
  EXPECT_EQ(qedbModelerPendingThreads(), 0);
  if (!wasUp) {
    qedbModelerUninitClasses();
    // The flag is one that was accepted above, so the count of 0 comes from the classes being down
    // and not from the filter.
    reactor->threadsAdded(2, ids, 0x1);
    EXPECT_EQ(qedbModelerPendingThreads(), 0);
  }
}
