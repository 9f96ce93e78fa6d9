/*
 * Lets the user pick a template drawing, lists its attribute definitions as rows with check boxes,
 * and turns the checked rows into three parallel arrays. Browsing and the two space boxes all end
 * in LoadTemplate, which opens the drawing through the opener, has CTemplateLister collect the
 * rows and refills the list. OnOK later reads the choice back from the list's text, so the column
 * order set up in the constructor is a contract between these methods. The opener is held by
 * reference and must outlive the dialog.
 */
#include "app/ui/ImportAttributeDlg.h"

#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/FileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::ui::DluRect;

// The two space flags are seeds for the check boxes and stay public, so the caller can read the
// user's last setting after the dialog closes.
CImportAttributeDlg::CImportAttributeDlg(CDrawingOpener& opener, int modelSpace, int paperSpace, QWidget* parent)
    : CResizingDialog(kDialogId, parent), m_paperSpace(paperSpace), m_modelSpace(modelSpace), m_opener(opener) {
  setWindowTitle(QStringLiteral("Quobrel Tessaline"));
  resize(DluRect(this, 0, 0, 320, 216).size());

  auto* intro = new QLabel(QStringLiteral("First select a template drawing file to import  attribute inforamtion."), this);
  intro->setGeometry(DluRect(this, 7, 7, 306, 10));
  m_path = new QLineEdit(this);
  m_path->setGeometry(DluRect(this, 7, 19, 250, 13));
  m_browse = new QPushButton(QStringLiteral("Browse"), this);
  m_browse->setGeometry(DluRect(this, 263, 19, 50, 13));
  m_model = new QCheckBox(QStringLiteral("Model Space"), this);
  m_model->setGeometry(DluRect(this, 7, 37, 70, 10));
  m_paper = new QCheckBox(QStringLiteral("Paper Space"), this);
  m_paper->setGeometry(DluRect(this, 85, 37, 70, 10));
  auto* hint = new QLabel(QStringLiteral("Please check items need to be extracted."), this);
  hint->setGeometry(DluRect(this, 7, 51, 200, 10));
  m_list = new platform::ui::CListView(this);
  m_list->setGeometry(DluRect(this, 7, 63, 306, 125));
  m_selectAll = new QPushButton(QStringLiteral("Select all"), this);
  m_selectAll->setGeometry(DluRect(this, 7, 195, 50, 14));
  m_removeAll = new QPushButton(QStringLiteral("Remove all"), this);
  m_removeAll->setGeometry(DluRect(this, 62, 195, 50, 14));
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setGeometry(DluRect(this, 208, 195, 50, 14));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setGeometry(DluRect(this, 263, 195, 50, 14));

  // The bottom buttons follow the lower edge, OK and Cancel also follow the right edge, and the
  // list takes up the growth. Controls without an anchor are the ones above the list.
  AddAnchor(m_removeAll, kMoveY);
  AddAnchor(m_selectAll, kMoveY);
  AddAnchor(m_cancel, kMoveX | kMoveY);
  AddAnchor(m_ok, kMoveX | kMoveY);
  AddAnchor(m_list, kStretchX | kStretchY);

  m_list->SetCheckBoxes(true);
  // LoadTemplate writes and OnOK reads these columns by number: 0 block, 1 tag, 2 value, 3 space.
  m_list->InsertColumn(0, QStringLiteral("Block Name"), 130, Qt::AlignCenter);
  m_list->InsertColumn(1, QStringLiteral("Attribute Tag"), 130, Qt::AlignCenter);
  m_list->InsertColumn(2, QStringLiteral("Attribute Value"), 100, Qt::AlignCenter);
  m_list->InsertColumn(3, QStringLiteral("Space Type"), 100, Qt::AlignCenter);
  m_model->setChecked(m_modelSpace != 0);
  m_paper->setChecked(m_paperSpace != 0);

  connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  // clicked is used rather than toggled because it is not emitted by setChecked. The handlers call
  // setChecked themselves and would otherwise call themselves again.
  connect(m_model, &QCheckBox::clicked, this, [this] { OnToggleModel(); });
  connect(m_paper, &QCheckBox::clicked, this, [this] { OnTogglePaper(); });
  connect(m_selectAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
  connect(m_removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Typing only records the path; opening a file at every keystroke would try each half-typed
  // name.
  connect(m_path, &QLineEdit::textEdited, this, [this](const QString& text) { m_templatePath = text.toStdString(); });

  // Comes last, when all controls have their starting geometry and the anchors are recorded.
  InitResizing();
}

void CImportAttributeDlg::OnBrowse() {
  platform::ui::FileDialogRequest request;
  request.kind = platform::ui::FileDialogKind::Open;
  request.filter = "AutoCAD Files (*.dwg)|*.dwg|All Files (*.*)|*.*||";
  request.defaultExt = ".dwg";
  std::vector<std::string> chosen = platform::ui::RunFileDialog(this, request);
  // An empty result means that no file was chosen; the path and the list stay as they are.
  if (chosen.empty()) return;
  m_templatePath = chosen.front();
  // The field must be set before LoadTemplate, which takes the path from the field and not from
  // m_templatePath.
  m_path->setText(QString::fromStdString(m_templatePath));
  LoadTemplate();
}

void CImportAttributeDlg::OnToggleModel() {
  // Qt has already flipped the box when this runs. The flag is flipped separately and written back
  // to the box, so the two agree. The constructor accepts any nonzero value as on, and the first
  // click turns it into 0.
  m_modelSpace = m_modelSpace ? 0 : 1;
  m_model->setChecked(m_modelSpace != 0);
  LoadTemplate();
}

void CImportAttributeDlg::OnTogglePaper() {
  m_paperSpace = m_paperSpace ? 0 : 1;
  m_paper->setChecked(m_paperSpace != 0);
  LoadTemplate();
}

void CImportAttributeDlg::OnSelectAll() {
  // Checks are set per row and are lost at the next successful load, which rebuilds the list.
  for (int row = 0; row < m_list->GetItemCount(); ++row) m_list->SetCheck(row, true);
}

void CImportAttributeDlg::OnRemoveAll() {
  for (int row = 0; row < m_list->GetItemCount(); ++row) m_list->SetCheck(row, false);
}

void CImportAttributeDlg::LoadTemplate() {
  // Read again here so that a path typed by hand counts when a space box is clicked.
  m_templatePath = m_path->text().toStdString();
  // A text without a dot, the empty one included, is not tried as a file. Clicking a space box
  // before choosing a template thus only changes the flag and raises no error.
  if (m_templatePath.find('.') == std::string::npos) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on each way out, early returns and exceptions included. Qt keeps override
  // cursors on a stack, so each set needs exactly one restore.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;

  // A template that cannot be read leaves the list as it was, but the user
  // is told why: an unchanged list alone looks like a drawing without tags.
  std::unique_ptr<CExtractDrawing> drawing;
  try {
    drawing = m_opener.Open(m_templatePath);
  } catch (...) {
    ShowLoadError("Open the file %s failed", std::current_exception());
    return;
  }
  if (!drawing) return;
  // Cleared only once the drawing is open, so a failed open keeps the rows and their checks.
  m_list->DeleteAllItems();
  CTemplateLister lister;
  lister.m_modelSpace = m_modelSpace;
  lister.m_paperSpace = m_paperSpace;
  std::vector<CImportRow> rows;
  std::exception_ptr listingError;
  try {
    lister.ListSpaces(*drawing, rows);
  } catch (...) {
    // The rows listed before the error stay.
    listingError = std::current_exception();
  }
  // Runs after a listing error too; the message comes afterwards, when the user can already see
  // the partial list.
  for (const CImportRow& row : rows) {
    int at = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(row.block));
    m_list->SetItemText(at, 1, QString::fromStdString(row.tag));
    m_list->SetItemText(at, 2, QString::fromStdString(row.value));
    m_list->SetItemText(at, 3, QString::fromStdString(row.space));
  }
  if (listingError) ShowLoadError("Read the file %s failed", listingError);
}

void CImportAttributeDlg::ShowLoadError(const char* format, std::exception_ptr error) {
  std::string text = platform::FormatText(format, {m_templatePath});
  const std::string reason = m_opener.DescribeError(error);
  if (!reason.empty()) text += ": " + reason;
  // The wait cursor is lifted while the message is open and set again after it, because the guard
  // in LoadTemplate will restore once more. Call this only while that override cursor is active.
  QApplication::restoreOverrideCursor();
  platform::ShowMessage(text, platform::MessageKind::Error);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CImportAttributeDlg::OnOK() {
  // Emptied first, because OK can be pressed again after a refusal and the rows would otherwise be
  // collected twice.
  m_chosenBlocks.clear();
  m_chosenTags.clear();
  m_chosenSpaces.clear();
  for (int row = 0; row < m_list->GetItemCount(); ++row) {
    if (!m_list->GetCheck(row)) continue;
    m_chosenBlocks.push_back(m_list->GetItemText(row, 0).toStdString());
    m_chosenTags.push_back(m_list->GetItemText(row, 1).toStdString());
    // "Model Space" gives "1" and "Paper Space" gives "0". This relies on the wording that
    // CTemplateLister writes into the space column.
    m_chosenSpaces.push_back(m_list->GetItemText(row, 3).contains(QStringLiteral("Model")) ? "1" : "0");
  }
  if (m_chosenTags.empty()) {
    platform::ShowMessage("No attribute tag seleced");
    // Returning without accept() keeps the dialog open for another try.
    return;
  }
  accept();
}
