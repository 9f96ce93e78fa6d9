// A generic wizard: a dialog that owns an ordered list of pages, shows one
// at a time in a fixed frame, and moves between them with Back, Next,
// Finish and Cancel. Pages that ask for it get a white header band with a
// bold title, a subtitle and a small picture.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>

#include <vector>

class QPushButton;

namespace platform::ui {

class CWizardSheet;

class CWizardPage {
 public:
  explicit CWizardPage(int dialogId = 0);
  virtual ~CWizardPage();
  CWizardPage(const CWizardPage&) = delete;
  CWizardPage& operator=(const CWizardPage&) = delete;

  int SetHeader(int header);
  int HasHeader() const { return m_header; }
  QString SetTitle(const QString& title);
  QString SetSubTitle(const QString& subTitle);
  const QString& GetTitle() const { return m_title; }
  const QString& GetSubTitle() const { return m_subTitle; }
  int SetHeaderBitmap(int id);
  int GetHeaderBitmap() const { return m_headerBitmap; }

  // The page's window: null until the sheet first shows the page.
  QWidget* Window() const { return m_window.data(); }
  CWizardSheet* Sheet() const { return m_sheet; }
  int IsCreated() const { return m_created; }
  int IsActive() const { return m_active; }
  int DialogId() const { return m_dialogId; }
  const QFont& TitleFont() const { return m_titleFont; }

  // Runs once, when the window has just been made; pages build their
  // controls into Window() here.
  virtual bool OnInitDialog();
  virtual bool OnCreatePage() { return true; }
  virtual void OnDestroyPage() {}
  virtual bool OnKillActive() { return true; }
  // Base: UpdateHeader, then the sheet repaints its header band.
  virtual void OnSetActive();
  virtual bool OnQueryCancel() { return true; }
  // 0: the neighbour in the list; -1: stay; else the dialog id to go to.
  virtual int OnWizardBack() { return 0; }
  virtual int OnWizardNext() { return 0; }
  virtual bool OnWizardFinish() { return true; }
  virtual void UpdateHeader() {}

 private:
  friend class CWizardSheet;
  bool Create(CWizardSheet* sheet);
  void ApplyColours();

  QFont m_titleFont;
  CWizardSheet* m_sheet = nullptr;
  CWizardSheet* m_listedIn = nullptr;  // the sheet whose list holds the page
  QPointer<QWidget> m_window;
  int m_created = 0;
  int m_active = 0;
  int m_dialogId = 0;
  int m_header = 0;
  QString m_title;
  QString m_subTitle;
  int m_headerBitmap = 0;
};

class CWizardSheet : public QDialog {
 public:
  static constexpr int kIdBack = 12323;
  static constexpr int kIdNext = 12324;
  static constexpr int kIdFinish = 12325;
  static constexpr int kIdCancel = 2;
  static constexpr int kHeaderHeight = 60;

  explicit CWizardSheet(QWidget* parent = nullptr);
  ~CWizardSheet() override;

  void AddPage(CWizardPage* page, int dialogId);
  // The rectangle (client coordinates) where pages are placed.
  void SetPlaceholder(const QRect& rect);
  QRect PlaceholderRect() const { return m_placeholder; }

  bool SetActivePage(CWizardPage* page);
  bool ActivatePage(CWizardPage* page) {
    SetActivePage(page);
    return true;
  }
  bool ActivatePageById(int dialogId);
  bool ActivatePageByIndex(int index);
  bool ActivateNextPage();

  CWizardPage* GetActivePage() const;
  CWizardPage* FindPageById(int dialogId) const;
  int GetActiveIndex() const { return GetPageIndex(GetActivePage()); }
  int GetPageIndex(const CWizardPage* page) const;
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CWizardPage* GetPage(int index) const;

  void ShowNext(bool show);
  void ShowFinish(bool show);
  void EnableBack(bool enable);
  void EnableCancel(bool enable);
  void SetFinishText(const QString& text);
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

  QPushButton* BackButton() const { return m_back; }
  QPushButton* NextButton() const { return m_next; }
  QPushButton* FinishButton() const { return m_finish; }
  QPushButton* CancelButton() const { return m_cancel; }

  // Starts on the first page.
  virtual bool OnInitDialog();
  virtual void OnNext();
  virtual void OnBack();
  virtual void OnFinish();
  virtual void OnCancel();
  // Destroys every page window that agrees to go.
  void OnDestroy();

  // Initialise, run modally, destroy the pages: 12325 after Finish, 2 after Cancel.
  int DoModal();

  // The header band's title and subtitle lines as they are drawn.
  static QStringList SubTitleLines(const QString& subTitle);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override { OnCancel(); }

 private:
  friend class CWizardPage;
  bool StartWizard();
  bool DeactivateActivePage();
  void DestroyPage(CWizardPage* page);
  void Forget(CWizardPage* page);
  bool FocusInPage() const;

  std::vector<CWizardPage*> m_pages;
  QRect m_placeholder;
  QPushButton* m_back = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_finish = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace platform::ui
