#pragma once

#include <map>
#include <string>

namespace ACIS {

class ENTITY;
class File;

// The keywords that delimit model data and a subtype's back reference,
// made once for every reader and writer of both forms.
struct Markers {
  std::string ref{"ref"};
  std::string endOfAcisData{"End-of-ACIS-data"};
  std::string endOfAsmData{"End-of-ASM-data"};
  std::string historyBegin{"Begin-of-ACIS-History-Data"};
  std::string historyEnd{"End-of-ACIS-History-Section"};
};
const Markers& markers();

using RecordCreator = ENTITY* (*)(File*);
// Every record kind by its full lower-case type name.
using EntityFactory = std::map<std::string, RecordCreator>;
const EntityFactory& entityFactory();

} // namespace ACIS
