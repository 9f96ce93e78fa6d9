/*
 * Runs a wizard in which pages are plain objects and their windows are made late. SetActivePage is
 * the centre: it creates a page's window on first use, asks the current page for leave, then
 * places, shows and marks the new one. The Next and Back handlers ask the active page where to go
 * and pass the target there. The sheet lists pages by raw pointer and deletes only their windows,
 * so page and sheet each clear the other's pointer when destroyed. DoModal ties the run together:
 * first page, modal loop, then destruction of the windows.
 */
#include "platform/ui/WizardSheet.h"

#include "platform/ui/DialogUnits.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace platform::ui {

// ---------------------------------------------------------------------------
// CWizardPage

CWizardPage::CWizardPage(int dialogId) : m_dialogId(dialogId) {}

CWizardPage::~CWizardPage() {
  // Leaving the list first keeps the sheet from holding a dangling pointer. If the sheet has
  // already deleted the window, the QPointer is null and the delete does nothing.
  if (m_listedIn) m_listedIn->Forget(this);
  delete m_window.data();
}

int CWizardPage::SetHeader(int header) {
  int old = m_header;
  m_header = header;
  return old;
}

QString CWizardPage::SetTitle(const QString& title) {
  QString old = m_title;
  m_title = title;
  return old;
}

QString CWizardPage::SetSubTitle(const QString& subTitle) {
  QString old = m_subTitle;
  m_subTitle = subTitle;
  return old;
}

int CWizardPage::SetHeaderBitmap(int id) {
  int old = m_headerBitmap;
  m_headerBitmap = id;
  return old;
}

bool CWizardPage::Create(CWizardSheet* sheet) {
  auto* window = new QWidget(sheet);
  window->setEnabled(false);
  window->hide();
  // Set before OnInitDialog, because page overrides build their controls into Window() there.
  m_window = window;
  m_created = 1;
  m_sheet = sheet;
  bool ok = OnInitDialog();
  // Comes after OnInitDialog so that a header set there already decides the colours.
  ApplyColours();
  return ok;
}

bool CWizardPage::OnInitDialog() {
  m_titleFont = m_window->font();
  m_titleFont.setPixelSize(16);
  m_titleFont.setBold(true);
  return true;
}

void CWizardPage::ApplyColours() {
  if (!m_window) return;
  // Pages without a header are white; those with one look like ordinary
  // dialogs under the white band.
  QPalette palette = m_sheet ? m_sheet->palette() : QApplication::palette();
  if (!m_header) {
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
  }
  m_window->setPalette(palette);
  m_window->setAutoFillBackground(!m_header);
}

void CWizardPage::OnSetActive() {
  // UpdateHeader may switch the header on or off, so it runs before the colours that depend on it.
  UpdateHeader();
  ApplyColours();
  if (m_sheet) m_sheet->update();
}

// ---------------------------------------------------------------------------
// CWizardSheet

CWizardSheet::CWizardSheet(QWidget* parent) : QDialog(parent) {
  m_back = new QPushButton(QStringLiteral("Back"), this);
  m_next = new QPushButton(QStringLiteral("Next"), this);
  m_finish = new QPushButton(QStringLiteral("Finish"), this);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_next->setDefault(true);
  connect(m_back, &QPushButton::clicked, this, [this] { OnBack(); });
  connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
  connect(m_finish, &QPushButton::clicked, this, [this] { OnFinish(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CWizardSheet::~CWizardSheet() {
  // The windows go while the page list is intact; clearing the pointers then keeps pages that
  // outlive the sheet from calling Forget on it.
  OnDestroy();
  for (CWizardPage* page : m_pages) {
    page->m_sheet = nullptr;
    page->m_listedIn = nullptr;
  }
}

void CWizardSheet::AddPage(CWizardPage* page, int dialogId) {
  m_pages.push_back(page);
  page->m_listedIn = this;
  page->m_dialogId = dialogId;
}

void CWizardSheet::Forget(CWizardPage* page) {
  for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
    if (*it == page) {
      m_pages.erase(it);
      return;
    }
}

void CWizardSheet::SetPlaceholder(const QRect& rect) { m_placeholder = rect; }

CWizardPage* CWizardSheet::GetActivePage() const {
  for (CWizardPage* page : m_pages)
    if (page->m_active) return page;
  return nullptr;
}

CWizardPage* CWizardSheet::FindPageById(int dialogId) const {
  for (CWizardPage* page : m_pages)
    if (page->m_dialogId == dialogId) return page;
  return nullptr;
}

// The -1 for null or an unlisted page is relied on: with no active page, ActivateNextPage asks for
// -1 + 1 = 0, the first page.
int CWizardSheet::GetPageIndex(const CWizardPage* page) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == page) return static_cast<int>(i);
  return -1;
}

CWizardPage* CWizardSheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return m_pages[static_cast<size_t>(index)];
}

bool CWizardSheet::ActivatePageById(int dialogId) {
  CWizardPage* page = FindPageById(dialogId);
  return page && SetActivePage(page);
}

bool CWizardSheet::ActivatePageByIndex(int index) {
  CWizardPage* page = GetPage(index);
  return page && SetActivePage(page);
}

bool CWizardSheet::ActivateNextPage() {
  CWizardPage* page = GetPage(GetActiveIndex() + 1);
  return page && SetActivePage(page);
}

bool CWizardSheet::DeactivateActivePage() {
  CWizardPage* active = GetActivePage();
  if (!active) return true;
  if (!active->OnKillActive()) return false;
  if (active->m_window) {
    active->m_window->hide();
    active->m_window->setEnabled(false);
  }
  active->m_active = 0;
  return true;
}

bool CWizardSheet::SetActivePage(CWizardPage* page) {
  if (!page) return false;
  // The window is made before the current page is left, so if creation fails that page stays
  // active.
  if (!page->m_window) {
    if (!page->Create(this)) return false;
    if (!page->OnCreatePage()) return false;
  }
  if (!DeactivateActivePage()) return false;
  QRect r = m_placeholder;
  // For a placeholder 400 by 300 at the origin, a page with a header starts at 60 + 2 = 62 and is
  // 299 + 1 - 62 = 238 high; the two spare rows show the band's lower edge lines.
  int top = page->m_header ? r.top() + kHeaderHeight + 2 : r.top();
  page->m_window->setGeometry(r.left(), top, r.width(), r.bottom() + 1 - top);
  page->m_window->setEnabled(true);
  page->m_window->show();
  page->m_window->raise();
  page->m_window->update();
  // During this call GetActivePage doesn't find the new page yet; the repaint requested here is
  // handled later, once m_active is set.
  page->OnSetActive();
  page->m_active = 1;
  // The header may have appeared or gone with the new page.
  if (page->m_window) {
    int newTop = page->m_header ? r.top() + kHeaderHeight + 2 : r.top();
    if (newTop != top) page->m_window->setGeometry(r.left(), newTop, r.width(), r.bottom() + 1 - newTop);
  }
  update();
  return true;
}

void CWizardSheet::ShowNext(bool show) {
  m_next->setEnabled(show);
  m_next->setVisible(show);
  if (show) m_next->setDefault(true);
}

void CWizardSheet::ShowFinish(bool show) {
  m_finish->setEnabled(show);
  m_finish->setVisible(show);
  if (show) m_finish->setDefault(true);
}

void CWizardSheet::EnableBack(bool enable) { m_back->setEnabled(enable); }
void CWizardSheet::EnableCancel(bool enable) { m_cancel->setEnabled(enable); }
void CWizardSheet::SetFinishText(const QString& text) { m_finish->setText(text); }

bool CWizardSheet::StartWizard() {
  CWizardPage* first = GetPage(0);
  if (!first) return false;
  DeactivateActivePage();
  // The buttons are set before the page is activated, so its OnSetActive can still change them.
  EnableBack(false);
  if (GetPageCount() < 2) {
    ShowFinish(true);
    ShowNext(false);
  } else {
    ShowFinish(false);
    ShowNext(true);
  }
  return SetActivePage(first);
}

bool CWizardSheet::OnInitDialog() { return StartWizard(); }

void CWizardSheet::OnNext() {
  CWizardPage* active = GetActivePage();
  if (!active) return;
  int answer = active->OnWizardNext();
  CWizardPage* target = nullptr;
  if (answer == -1) return;
  // An unknown id, or Next on the last page, yields null and the wizard stays where it is.
  if (answer != 0) target = FindPageById(answer);
  else target = GetPage(GetPageIndex(active) + 1);
  if (!target || !SetActivePage(target)) return;
  // With three pages, moving from index 1 to index 2 reaches 3 - 1, so Next gives way to Finish.
  // This runs after activation and so overrides the page's own choice in OnSetActive.
  if (GetPageIndex(target) == GetPageCount() - 1) {
    ShowNext(false);
    ShowFinish(true);
  }
  EnableBack(true);
}

void CWizardSheet::OnBack() {
  CWizardPage* active = GetActivePage();
  if (!active) return;
  int answer = active->OnWizardBack();
  CWizardPage* target = nullptr;
  if (answer == -1) return;
  if (answer != 0) target = FindPageById(answer);
  else target = GetPage(GetPageIndex(active) - 1);
  if (!target || !SetActivePage(target)) return;
  if (GetPageIndex(target) == 0) {
    EnableBack(false);
    ShowFinish(false);
  }
  ShowFinish(false);
  ShowNext(true);
}

void CWizardSheet::OnFinish() {
  CWizardPage* active = GetActivePage();
  if (active && !active->OnKillActive()) return;
  // Created pages are asked in list order and the first refusal keeps the wizard open; pages never
  // created have no say. The sheet destroys the windows only later, so page overrides can still
  // read their controls.
  for (CWizardPage* page : m_pages)
    if (page->m_created && !page->OnWizardFinish()) return;
  done(kIdFinish);
}

void CWizardSheet::OnCancel() {
  for (CWizardPage* page : m_pages)
    if (page->m_created && !page->OnQueryCancel()) return;
  done(kIdCancel);
}

void CWizardSheet::DestroyPage(CWizardPage* page) {
  if (!page->m_window) return;
  // Runs for inactive pages as well, and again after OnFinish has already asked the active one, so
  // overrides must bear repeated calls.
  if (!page->OnKillActive()) return;
  page->OnDestroyPage();
  // Deleting clears the QPointer, so the second OnDestroy, from the destructor after DoModal,
  // skips this page.
  delete page->m_window.data();
  page->m_created = 0;
  page->m_active = 0;
}

void CWizardSheet::OnDestroy() {
  // Loops over a copy because page hooks may change m_pages, which would invalidate the iteration.
  std::vector<CWizardPage*> pages = m_pages;
  for (CWizardPage* page : pages) DestroyPage(page);
}

int CWizardSheet::DoModal() {
  OnInitDialog();
  int result = RunModal(*this);
  OnDestroy();
  return result;
}

bool CWizardSheet::FocusInPage() const {
  QWidget* focus = focusWidget();
  for (CWizardPage* page : m_pages)
    if (page->m_window && focus && page->m_window->isAncestorOf(focus)) return true;
  return false;
}

void CWizardSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape inside a page never ends the wizard; on the sheet's own
    // buttons it is Cancel.
    if (!FocusInPage()) OnCancel();
    // Accepted here so that QDialog never sees Escape; it would call reject(), and so OnCancel,
    // even from inside a page.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CWizardSheet::closeEvent(QCloseEvent* event) {
  // The close is refused first; the sheet goes only through done(), once the created pages agree
  // in OnCancel.
  event->ignore();
  OnCancel();
}

QStringList CWizardSheet::SubTitleLines(const QString& subTitle) {
  // Only the first newline splits: "a\nb\nc" gives "a" and "b\nc".
  int nl = subTitle.indexOf(QLatin1Char('\n'));
  if (nl < 0) return {subTitle};
  return {subTitle.left(nl), subTitle.mid(nl + 1)};
}

void CWizardSheet::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  const QRect r = m_placeholder;
  const QColor gray(128, 128, 128);
  const int bottom = r.bottom() + 1;
  painter.setPen(gray);
  painter.drawLine(r.left(), bottom, r.right() - 1, bottom);
  painter.setPen(Qt::white);
  painter.drawLine(r.left(), bottom + 1, r.right(), bottom + 1);

  CWizardPage* active = GetActivePage();
  if (!active || !active->m_header) return;
  QRect band(r.left(), r.top(), r.width(), kHeaderHeight - r.top());
  painter.fillRect(band, Qt::white);
  painter.setPen(gray);
  painter.drawLine(band.left(), kHeaderHeight, band.right() - 1, kHeaderHeight);
  painter.setPen(Qt::white);
  painter.drawLine(band.left(), kHeaderHeight + 1, band.right(), kHeaderHeight + 1);

  if (active->m_headerBitmap) {
    QPixmap bitmap = LoadBitmap(active->m_headerBitmap);
    if (!bitmap.isNull()) {
      int w = std::min(band.width(), bitmap.width());
      int h = std::min(band.height(), bitmap.height());
      QPixmap image = bitmap.copy(0, 0, w, h);
      // Pixels of pure cyan become transparent, which lets the white band show through.
      image.setMask(image.createMaskFromColor(QColor(0, 255, 255)));
      // A picture 50 wide in a band 400 wide at the left edge starts at 400 - 50 - 10 = 340;
      // right() is the last pixel inside, hence the + 1.
      int x = band.right() + 1 - w - 10;
      int y = band.height() > bitmap.height() ? (band.height() - bitmap.height()) / 2 : band.bottom() + 1 - h;
      painter.drawPixmap(x, y, image);
    }
  }

  QFont titleFont = font();
  titleFont.setPixelSize(12);
  titleFont.setBold(true);
  QFont subFont = titleFont;
  subFont.setBold(false);
  painter.setPen(Qt::black);
  QFontMetrics tm(titleFont), sm(subFont);
  painter.setFont(titleFont);
  // drawText takes the baseline, so adding the ascent puts the top of the text 10 pixels below the
  // band's top.
  painter.drawText(band.left() + 20, band.top() + 10 + tm.ascent(), active->m_title);
  painter.setFont(subFont);
  QStringList lines = SubTitleLines(active->m_subTitle);
  painter.drawText(band.left() + 40, band.top() + 25 + sm.ascent(), lines[0]);
  if (lines.size() > 1) painter.drawText(band.left() + 40, band.top() + 35 + sm.ascent(), lines[1]);
}

}  // namespace platform::ui
