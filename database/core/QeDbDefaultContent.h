#pragma once
// Contents that other areas give to the standard dictionaries when the
// database creates them on request: the "Standard" multiline style.
// Materials, visual styles and scales have no classes here yet, so their
// dictionaries are created empty.

class QeDbDatabase;
class QeDbDictionary;

struct QeDbDefaultContentHooks {
  // Fills a new dictionary.
  void (*mlineStyles)(QeDbDatabase* db, QeDbDictionary* dictionary) = nullptr;
};

QeDbDefaultContentHooks& qedbDefaultContentHooks();
