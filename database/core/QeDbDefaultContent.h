#pragma once
// Contents that other areas give to the standard dictionaries when the
// database creates them on request: the "Standard" multiline style, the
// default materials and visual styles, and the default scale list.

class QeDbDatabase;
class QeDbDictionary;

struct QeDbDefaultContentHooks {
  // Each fills a new (or, for the scale list, empty) dictionary.
  void (*mlineStyles)(QeDbDatabase* db, QeDbDictionary* dictionary) = nullptr;
  void (*materials)(QeDbDatabase* db, QeDbDictionary* dictionary) = nullptr;
  void (*visualStyles)(QeDbDatabase* db, QeDbDictionary* dictionary) = nullptr;
  void (*scaleList)(QeDbDatabase* db, QeDbDictionary* dictionary) = nullptr;
};

QeDbDefaultContentHooks& qedbDefaultContentHooks();
