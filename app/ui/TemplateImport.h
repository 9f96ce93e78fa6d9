// The listing of a template drawing's attribute definitions for the import
// dialog: one row per definition of every block referenced in model space
// and/or the paper layouts, nested blocks included.
#pragma once

#include "app/ExtractDrawing.h"

#include <string>
#include <vector>

struct CImportRow {
  std::string block;  // "Block Name"
  std::string tag;    // "Attribute Tag", numbered when repeated in a block
  std::string value;  // "Attribute Value", leading format groups dropped
  std::string space;  // "Model Space" or "Paper Space"
};

class CTemplateLister {
 public:
  int m_modelSpace = 1;
  int m_paperSpace = 1;

  // Appends the rows of the drawing's spaces. An error of the drawing ends
  // the listing by raising; the rows listed until then stay in `rows`.
  void ListSpaces(CExtractDrawing& drawing, std::vector<CImportRow>& rows);

  // A listing stops with an error past this many block references, so that
  // blocks nested many levels deep cannot hold the dialog for ever.
  long long m_maxReferenceVisits = 1'000'000;

 private:
  void WalkLayout(CExtractDrawing& drawing, const std::string& layoutName, std::vector<CImportRow>& rows);
  void ListBlockDefinitions(CExtractDrawing& drawing, CExtractDrawing::ReferenceId reference,
                            const std::string& spaceName, std::vector<CImportRow>& rows);

  // Blocks on the current path: a block that inserts itself is not entered again.
  std::vector<CExtractDrawing::BlockId> m_path;
  long long m_visits = 0;
};
