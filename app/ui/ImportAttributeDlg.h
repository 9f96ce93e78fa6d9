// The import dialog: lists the attribute definitions of a template drawing
// and returns the checked rows as (block, tag, space mark) triples.
#pragma once

#include "app/AttRecords.h"
#include "app/ExtractDrawing.h"
#include "app/ui/TemplateImport.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ResizingDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CImportAttributeDlg : public platform::ui::CResizingDialog {
 public:
  static constexpr int kDialogId = 131;

  CImportAttributeDlg(CDrawingOpener& opener, int modelSpace, int paperSpace, QWidget* parent = nullptr);

  int m_paperSpace = 1;
  int m_modelSpace = 1;
  std::string m_templatePath;
  // Filled by OK: equal lengths, list order; the mark is "1" for model space.
  CStringArray m_chosenBlocks;
  CStringArray m_chosenTags;
  CStringArray m_chosenSpaces;

  void OnBrowse();
  void OnToggleModel();
  void OnTogglePaper();
  void OnSelectAll();
  void OnRemoveAll();
  void OnOK();
  // Opens the template and lists it again (see CTemplateLister).
  void LoadTemplate();

  QLineEdit* m_path = nullptr;            // 1017
  platform::ui::CListView* m_list = nullptr;  // 1018
  QCheckBox* m_model = nullptr;           // 1015
  QCheckBox* m_paper = nullptr;           // 1029
  QPushButton* m_browse = nullptr;        // 1016
  QPushButton* m_selectAll = nullptr;     // 1007
  QPushButton* m_removeAll = nullptr;     // 1008
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;

 private:
  // The engine's reason after the template's name; the list is not touched.
  void ShowLoadError(const char* format, std::exception_ptr error);

  CDrawingOpener& m_opener;
};
