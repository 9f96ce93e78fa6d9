// The window layer on its own: file-dialog filters, the wizard frame, the
// split button, the label, the resizing dialog and message boxes.
#include "UiTestSupport.h"

#include "platform/Settings.h"
#include "platform/ui/CoolButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/WizardSheet.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

using platform::ui::CWizardPage;
using platform::ui::CWizardSheet;

// A framework filter is a run of "label|patterns|" pairs closed by one more bar, and Qt wants them
// joined by ";;". The pattern list in a label is dropped and rebuilt with both cases, lower first,
// so "*.PAE" gives "*.pae *.PAE". "*.*" becomes "*", since Qt would otherwise match only names
// with a dot. An empty filter stays empty.
TEST(FileDialogs, FiltersListBothCasesOfEachPattern) {
  struct Case {
    const char* framework;
    const char* qt;
  } cases[] = {
      {"AutoCAD Files (*.dwg;*.dxf)|*.dwg;*.dxf|(*.*)|*.*||", "AutoCAD Files (*.dwg *.DWG *.dxf *.DXF);;(*)"},
      {"Attribute Definition Files (*.PAE)|*.PAE|All Files (*.*)|*.*||",
       "Attribute Definition Files (*.pae *.PAE);;All Files (*)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ui::ConvertFilter(c.framework), c.qt) << c.framework;
}

TEST(FileDialogs, DefaultExtensionOnlyForNamesWithoutOne) {
  using platform::ui::WithDefaultExtension;
  EXPECT_EQ(WithDefaultExtension("/a/p", ".pae"), "/a/p.pae");
  // An extension already there is kept with its own case, not doubled or rewritten.
  EXPECT_EQ(WithDefaultExtension("/a/p.PAE", ".pae"), "/a/p.PAE");
  // The dot in "a.dir" belongs to the folder, so the name "p" still counts as having no extension.
  EXPECT_EQ(WithDefaultExtension("/a.dir/p", ".pae"), "/a.dir/p.pae");
  // An empty name must stay empty and not turn into a file called ".pae".
  EXPECT_EQ(WithDefaultExtension("", ".pae"), "");
}

// ---------------------------------------------------------------------------
// The wizard frame

namespace {

// A page whose answers the test sets through public fields before each move. With a call list it
// also records which pages the frame asks to cancel or finish, and in what order.
class ProbePage : public CWizardPage {
 public:
  explicit ProbePage(std::vector<std::string>* calls = nullptr, std::string name = {})
      : m_calls(calls), m_name(std::move(name)) {}
  bool OnInitDialog() override {
    CWizardPage::OnInitDialog();
    // The edit is a child of the page's window, which deletes it; m_edit is only a way to reach
    // it.
    m_edit = new QLineEdit(Window());
    ++m_inits;
    return true;
  }
  int OnWizardNext() override { return m_next; }
  int OnWizardBack() override { return m_back; }
  bool OnKillActive() override { return m_mayLeave; }
  bool OnQueryCancel() override {
    // Logged before the answer is given, so a page that refuses shows up in the list too.
    if (m_calls) m_calls->push_back("cancel " + m_name);
    return m_mayCancel;
  }
  bool OnWizardFinish() override {
    if (m_calls) m_calls->push_back("finish " + m_name);
    return true;
  }
  // For both moves 0 means the neighbouring page and a page id means a jump to that page. Back
  // also takes -1, which stays. m_inits counts how often the page was built.
  int m_next = 0, m_back = 0, m_inits = 0;
  bool m_mayLeave = true, m_mayCancel = true;
  QLineEdit* m_edit = nullptr;

 private:
  // Borrowed and possibly null; the list must outlive the page.
  std::vector<std::string>* m_calls;
  std::string m_name;
};

// A sheet with numbered probe pages. Page i has the id 100 + i, so an answer of 103 names index 3.
// The pages are declared before the sheet, so the sheet, which was given plain pointers to them,
// is destroyed first.
struct Frame {
  explicit Frame(int pages, std::vector<std::string>* calls = nullptr) {
    for (int i = 0; i < pages; ++i) m_pages.push_back(std::make_unique<ProbePage>(calls, std::to_string(i + 1)));
    sheet.SetPlaceholder(QRect(0, 0, 400, 300));
    sheet.resize(400, 360);
    for (int i = 0; i < pages; ++i) sheet.AddPage(m_pages[static_cast<size_t>(i)].get(), 100 + i);
  }
  ProbePage& Page(int i) { return *m_pages[static_cast<size_t>(i)]; }
  // isVisibleTo asks whether the button would show if the sheet did. Most tests never show the
  // sheet, and isVisible would then be false for every button.
  bool NextShown() const { return sheet.NextButton()->isVisibleTo(&sheet) && sheet.NextButton()->isEnabled(); }
  bool FinishShown() const { return sheet.FinishButton()->isVisibleTo(&sheet) && sheet.FinishButton()->isEnabled(); }
  bool BackEnabled() const { return sheet.BackButton()->isEnabled(); }

  std::vector<std::unique_ptr<ProbePage>> m_pages;
  CWizardSheet sheet;
};

}  // namespace

class WizardFrame : public UiTest {};

TEST_F(WizardFrame, ButtonsFollowTheMoves) {
  {
    // A lone page is first and last at once: no way back, and Finish in place of Next.
    Frame one(1);
    ASSERT_TRUE(one.sheet.OnInitDialog());
    EXPECT_FALSE(one.BackEnabled());
    EXPECT_FALSE(one.NextShown());
    EXPECT_TRUE(one.FinishShown());
  }
  Frame f(3);
  ASSERT_TRUE(f.sheet.OnInitDialog());
  EXPECT_EQ(f.sheet.GetActiveIndex(), 0);
  EXPECT_FALSE(f.BackEnabled());
  EXPECT_TRUE(f.NextShown());
  EXPECT_FALSE(f.FinishShown());

  f.sheet.OnNext();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 1);
  EXPECT_TRUE(f.BackEnabled());
  f.sheet.OnNext();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 2);
  EXPECT_FALSE(f.NextShown());
  EXPECT_TRUE(f.FinishShown());
  f.sheet.OnNext();  // no page after the last
  EXPECT_EQ(f.sheet.GetActiveIndex(), 2);

  f.sheet.OnBack();
  EXPECT_TRUE(f.NextShown());
  EXPECT_FALSE(f.FinishShown());
  f.sheet.OnBack();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 0);
  EXPECT_FALSE(f.BackEnabled());
  EXPECT_FALSE(f.FinishShown());

  // Pages are made once and only hidden when left.
  f.sheet.OnNext();
  EXPECT_EQ(f.Page(1).m_inits, 1);
  EXPECT_TRUE(f.Page(0).IsCreated());
  EXPECT_FALSE(f.Page(0).Window()->isVisibleTo(&f.sheet));
  EXPECT_EQ(f.sheet.GetActivePage(), &f.Page(1));
}

TEST_F(WizardFrame, PagesChooseTheirTargets) {
  Frame f(4);
  f.sheet.OnInitDialog();
  f.Page(0).m_next = 103;  // skips to the last page
  f.sheet.OnNext();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 3);
  EXPECT_FALSE(f.Page(1).IsCreated());
  EXPECT_TRUE(f.FinishShown());
  // Back goes to the list predecessor, not to the page it came from.
  f.sheet.OnBack();
  // Page 3 was reached from page 1, yet Back lands on index 2, which the jump had passed over.
  EXPECT_EQ(f.sheet.GetActiveIndex(), 2);

  // A page naming the last page on Back still leaves Next shown.
  f.Page(2).m_back = 103;
  f.sheet.OnBack();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 3);
  // The same page showed Finish when Next led to it, so the buttons depend on the move made and
  // not only on the page's place in the list.
  EXPECT_TRUE(f.NextShown());
  EXPECT_FALSE(f.FinishShown());

  // -1 stays; an unknown id is ignored; a page refusing to go stays.
  f.Page(3).m_back = -1;
  f.sheet.OnBack();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 3);
  f.Page(3).m_back = 999;
  f.sheet.OnBack();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 3);
  // With 0 the move itself would be valid, so it is the refusal in OnKillActive alone that keeps
  // the page.
  f.Page(3).m_back = 0;
  f.Page(3).m_mayLeave = false;
  f.sheet.OnBack();
  EXPECT_EQ(f.sheet.GetActiveIndex(), 3);
}

TEST_F(WizardFrame, CancelAsksEveryCreatedPage) {
  std::vector<std::string> calls;
  Frame f(3, &calls);
  f.sheet.OnInitDialog();
  f.sheet.OnNext();
  f.Page(1).m_mayCancel = false;
  // -5 is a marker that differs from the results checked here; finding it unchanged proves that
  // the dialog was not ended.
  f.sheet.setResult(-5);
  f.sheet.OnCancel();
  // Page 1 agreed and page 2 refused: one refusal is enough to keep the sheet open.
  EXPECT_EQ(calls, (std::vector<std::string>{"cancel 1", "cancel 2"}));  // page 3 never shown
  EXPECT_EQ(f.sheet.result(), -5);
  f.Page(1).m_mayCancel = true;
  f.sheet.OnCancel();
  EXPECT_EQ(f.sheet.result(), CWizardSheet::kIdCancel);
  // The close box is Cancel too.
  f.sheet.show();
  f.sheet.setResult(-5);
  f.sheet.close();
  EXPECT_EQ(f.sheet.result(), CWizardSheet::kIdCancel);

  calls.clear();
  f.sheet.OnFinish();
  // Finish reaches the pages already created, in list order, and not just the active one. Page 3
  // was never created and is left out here as well.
  EXPECT_EQ(calls, (std::vector<std::string>{"finish 1", "finish 2"}));
  EXPECT_EQ(f.sheet.result(), CWizardSheet::kIdFinish);
}

TEST_F(WizardFrame, EscapeInsideAPageDoesNotCancel) {
  Frame f(2);
  f.sheet.show();
  f.sheet.OnInitDialog();
  f.sheet.activateWindow();
  f.sheet.setResult(-5);
  f.Page(0).m_edit->setFocus();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The sheet decides by the widget that holds the focus, so the check below means nothing unless
  // the edit really has it.
  ASSERT_EQ(f.sheet.focusWidget(), f.Page(0).m_edit);
  {
    // The key goes straight to the sheet, as if the edit had passed it on unused.
    QCoreApplication::sendEvent(&f.sheet, &escape);
    EXPECT_EQ(f.sheet.result(), -5);
    EXPECT_TRUE(f.sheet.isVisible());
  }
  // Same key, same sheet: only the focus has moved from the page to one of the frame's own
  // buttons, and now Escape cancels.
  f.sheet.CancelButton()->setFocus();
  QCoreApplication::sendEvent(&f.sheet, &escape);
  EXPECT_EQ(f.sheet.result(), CWizardSheet::kIdCancel);
}

TEST_F(WizardFrame, HeaderBandShowsTitleSubtitleAndPicture) {
  EXPECT_EQ(CWizardSheet::SubTitleLines("one"), QStringList{"one"});
  // Only the first line break splits; later ones stay inside the second part.
  EXPECT_EQ(CWizardSheet::SubTitleLines("one\ntwo\nthree"), (QStringList{"one", "two\nthree"}));

  // A red square in a cyan frame: cyan is not drawn.
  QPixmap picture(20, 20);
  picture.fill(QColor(0, 255, 255));
  {
    QPainter p(&picture);
    // The square covers offsets 5 to 14 of the picture, so offset 10 tests the red and offset 1
    // the cyan frame.
    p.fillRect(5, 5, 10, 10, Qt::red);
  }
  platform::ui::RegisterBitmap(4711, picture);

  Frame f(2);
  f.sheet.OnInitDialog();
  f.Page(1).SetHeader(1);
  f.Page(1).SetTitle("Title");
  f.Page(1).SetHeaderBitmap(4711);
  f.sheet.OnNext();
  // A page with a header starts below the band, with two pixels left for the separating line.
  ASSERT_EQ(f.Page(1).Window()->geometry().top(), CWizardSheet::kHeaderHeight + 2);
  QImage image = f.sheet.grab().toImage();
  // Band 400 wide, 60 high: the picture at x = 400 - 20 - 10, y = (60 - 20) / 2.
  EXPECT_EQ(image.pixelColor(370 + 10, 20 + 10), QColor(Qt::red));
  // The cyan frame lets the white of the band through.
  EXPECT_EQ(image.pixelColor(370 + 1, 20 + 1), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(2, 55), QColor(Qt::white));
  // Row 60 is the first one below the band, whose rows are 0 to 59: the grey line.
  EXPECT_EQ(image.pixelColor(200, 60), QColor(128, 128, 128));

  // A picture that does not load is not drawn.
  f.Page(1).SetHeaderBitmap(4712);
  f.sheet.update();
  image = f.sheet.grab().toImage();
  EXPECT_EQ(image.pixelColor(370 + 10, 20 + 10), QColor(Qt::white));
}

// ---------------------------------------------------------------------------
// The split button

namespace {
// Replaces the popup menu, which would wait for a user, with a fixed answer. It records where the
// menu was asked for and whether the button counted it as open meanwhile. An answer of 0 stands
// for a menu closed without a choice.
class ScriptedButton : public platform::ui::CCoolBtn {
 public:
  ScriptedButton() : CCoolBtn("Help") {}
  int TrackMenu(const QPoint& at) override {
    ++m_menus;
    m_at = at;
    // Has to be read during the call: the button reports the menu as closed once TrackMenu has
    // returned.
    m_shownWhileOpen = IsMenuShown();
    return m_answer;
  }
  int m_answer = 0, m_menus = 0;
  bool m_shownWhileOpen = false;
  QPoint m_at;
};
}  // namespace

class SplitButton : public UiTest {};

TEST_F(SplitButton, AClickOpensTheMenuAndTheOwnerGetsTheCommand) {
  ScriptedButton button;
  button.setGeometry(10, 10, 80, 22);
  std::vector<int> commands;
  button.SetOwner([&](int command) { commands.push_back(command); });
  EXPECT_TRUE(button.AddMenuItem(110, "&Help"));
  EXPECT_TRUE(button.AddMenuItem(108, "&About"));
  button.m_answer = 108;
  Click(&button, QPoint(40, 5));
  EXPECT_EQ(button.m_menus, 1);
  EXPECT_TRUE(button.m_shownWhileOpen);
  EXPECT_FALSE(button.IsMenuShown());
  // The menu hangs from the lower left corner of the button, in screen coordinates, wherever the
  // click fell.
  EXPECT_EQ(button.m_at, button.mapToGlobal(QPoint(0, button.height())));
  EXPECT_EQ(commands, std::vector<int>{108});
  button.m_answer = 0;  // closed without a choice
  Click(&button);
  EXPECT_EQ(commands, std::vector<int>{108});
  EXPECT_FALSE(button.isDown());
}

TEST_F(SplitButton, WithoutMenuItemsItIsAPlainButton) {
  ScriptedButton button;
  button.resize(80, 22);
  int clicks = 0;
  // With no items the ordinary clicked signal must get through and TrackMenu must not be called.
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  Press(&button);
  EXPECT_TRUE(button.IsPressed());
  Release(&button);
  EXPECT_FALSE(button.IsPressed());
  EXPECT_EQ(button.m_menus, 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(SplitButton, TheDisabledPictureIsGreyOnWhite) {
  ScriptedButton button;
  QPixmap picture(4, 4);
  picture.fill(QColor(255, 0, 255));
  {
    QPainter p(&picture);
    p.fillRect(0, 0, 2, 2, QColor(0, 0, 200));
  }
  // Magenta is the transparent colour. In the disabled picture it turns white at (3, 3), while the
  // blue at (0, 0) turns into a shade with equal channels; how light that grey is stays open.
  EXPECT_TRUE(button.SetBitmap(picture, QColor(255, 0, 255)));
  QImage disabled = button.DisabledPicture().toImage();
  EXPECT_EQ(disabled.pixelColor(3, 3), QColor(Qt::white));
  QColor grey = disabled.pixelColor(0, 0);
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
  // Painting it, enabled and disabled, goes through without trouble.
  button.resize(90, 24);
  button.grab();
  button.setEnabled(false);
  button.grab();
}

// ---------------------------------------------------------------------------
// The label

class LabelControl : public UiTest {};

TEST_F(LabelControl, LinksOpenTheirTargetsOrNotify) {
  platform::ui::CLabel web("https://example.invalid/a");
  // The second argument chooses notification over opening. With no target set, the label's own
  // text is opened.
  web.SetWebLink(true, false);
  web.Click();
  web.SetLinkTarget("https://example.invalid/b");
  Click(&web);
  platform::ui::CLabel mail("someone@example.invalid");
  mail.SetMailLink(true, false);
  // A mail link takes its address from the text, so this target has no effect.
  mail.SetLinkTarget("ignored");
  mail.Click();
  EXPECT_EQ(m_opened, (std::vector<std::string>{"https://example.invalid/a", "https://example.invalid/b",
                                                 "mailto:someone@example.invalid"}));

  m_opened.clear();
  std::vector<int> codes;
  web.onNotify = [&](int code) { codes.push_back(code); };
  // Now the click is reported to onNotify and nothing is opened, although a target is still set.
  web.SetWebLink(true, true);
  web.Click();
  EXPECT_TRUE(m_opened.empty());
  EXPECT_EQ(codes, std::vector<int>{platform::ui::CLabel::kNotifyClick});
  platform::ui::CLabel plain("text");
  plain.Click();
  EXPECT_TRUE(m_opened.empty());
}

TEST_F(LabelControl, GradientBands) {
  auto narrow = platform::ui::CLabel::GradientBands(40, QColor(0, 0, 0), QColor(255, 255, 255));
  ASSERT_EQ(narrow.size(), 40u);
  for (size_t i = 0; i < narrow.size(); ++i) EXPECT_EQ(narrow[i].width, 1);
  EXPECT_EQ(narrow.front().colour, QColor(0, 0, 0));

  auto wide = platform::ui::CLabel::GradientBands(250, QColor(0, 0, 200), QColor(200, 0, 0));
  // There are at most 100 bands. At 250 pixels each gets 250 / 100 = 2, which would cover only
  // 200, so the remaining 50 must be made up by the end.
  ASSERT_EQ(wide.size(), 100u);
  EXPECT_EQ(wide[0].width, 2);
  EXPECT_EQ(wide.back().left + wide.back().width, 250);  // the last band reaches the edge
  // Halfway, at 50 of 100, red has risen from 0 to 100 and blue has fallen from 200 to 100.
  EXPECT_EQ(wide[50].colour, QColor(100, 0, 100));
  EXPECT_TRUE(platform::ui::CLabel::GradientBands(0, Qt::black, Qt::white).empty());
}

TEST_F(LabelControl, TextFlashHidesTheTextEveryOtherTick) {
  platform::ui::CLabel label("flash");
  label.SetBackground(QColor(10, 20, 30), QColor(), false).SetTextColor(QColor(200, 0, 0));
  label.StartTextFlash(true);
  EXPECT_TRUE(label.IsTimerActive());
  EXPECT_EQ(label.FlashPhase(), 0);
  // Hidden text is text painted in the background colour. Flashing starts with phase 0, the hidden
  // one, and each tick switches over.
  EXPECT_EQ(label.CurrentTextColour(), QColor(10, 20, 30));
  label.FlashTick();
  EXPECT_EQ(label.CurrentTextColour(), QColor(200, 0, 0));
  label.FlashTick();
  EXPECT_EQ(label.CurrentTextColour(), QColor(10, 20, 30));
  label.StartTextFlash(false);
  EXPECT_FALSE(label.IsTimerActive());
  EXPECT_TRUE(label.TimerRunning());  // stopping leaves the flag
  EXPECT_EQ(label.FlashKind(), platform::ui::CLabel::kFlashNone);
  // Stopped during a hidden phase, the label must still get its text colour back.
  EXPECT_EQ(label.CurrentTextColour(), QColor(200, 0, 0));
  // Background flash off leaves the kind as it was.
  label.StartBackgroundFlash(true);
  EXPECT_EQ(label.FlashKind(), platform::ui::CLabel::kFlashBackground);
  label.StartBackgroundFlash(false);
  EXPECT_EQ(label.FlashKind(), platform::ui::CLabel::kFlashBackground);
  // Every look paints.
  label.resize(120, 30);
  label.SetBackground(Qt::blue, Qt::green, true).Set3DText(true, false).SetRotation(30, true);
  label.grab();
  label.SetTransparent(true).SetBold(true).SetItalic(true).SetPointSize(14);
  label.grab();
  EXPECT_EQ(label.LogFont().weight, 700);
}

// ---------------------------------------------------------------------------
// The resizing dialog

namespace {
// The children are placed at 300 x 200 before they are anchored, and that layout is the base for
// later moves. InitResizing comes last because a stored size can only be carried over to children
// that are already anchored.
class AnchoredDialog : public platform::ui::CResizingDialog {
 public:
  AnchoredDialog() : CResizingDialog(131) {
    resize(300, 200);
    list = new QWidget(this);
    list->setGeometry(10, 10, 280, 150);
    ok = new QPushButton("OK", this);
    ok->setGeometry(220, 170, 70, 20);
    AddAnchor(list, kStretchX | kStretchY);
    AddAnchor(ok, kMoveX | kMoveY);
    // Anchoring again with no flags must not undo the line before: the button is still expected to
    // move.
    AddAnchor(ok, 0);
    InitResizing();
  }
  QWidget* list;
  QPushButton* ok;
};
}  // namespace

class ResizingDialog : public UiTest {};

TEST_F(ResizingDialog, AnchorsFollowTheSizeWhichIsKept) {
  {
    AnchoredDialog never;
    never.show();
    // The section is the dialog id in hexadecimal: 131 is 0x83.
    EXPECT_EQ(never.GetProfileSection(), "83");
  }
  EXPECT_FALSE(FileExists(SettingsFile()));  // never resized: nothing written
  {
    AnchoredDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.MinimumSize(), QSize(300, 200));
    // 40 wider and 30 higher. The list stretches from 280 x 150 to 320 x 180, and the button moves
    // from (220, 170) to (260, 200) at an unchanged size.
    dialog.resize(340, 230);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.list->geometry(), QRect(10, 10, 320, 180));
    EXPECT_EQ(dialog.ok->geometry(), QRect(260, 200, 70, 20));
    EXPECT_TRUE(dialog.WasResized());
  }
  platform::CSettingsStore store(SettingsFile());
  EXPECT_EQ(store.Read("83/CX"), "340");
  EXPECT_EQ(store.Read("83/CY"), "230");
  AnchoredDialog again;
  // The stored size is applied during construction, so it holds before the dialog is shown.
  EXPECT_EQ(again.size(), QSize(340, 230));
  EXPECT_EQ(again.ok->geometry(), QRect(260, 200, 70, 20));
}

// ---------------------------------------------------------------------------
// Message boxes

class MessageBoxes : public UiTest {};

TEST_F(MessageBoxes, MessagesBecomeModalDialogs) {
  std::vector<std::pair<QString, QString>> shown;
  AnswerDialogs([&](QDialog& dialog) {
    auto* box = dynamic_cast<QMessageBox*>(&dialog);
    if (box) shown.emplace_back(box->windowTitle(), box->text());
    // Ends the modal box as its OK button would; without an answer ShowMessage would wait.
    return static_cast<int>(QMessageBox::Ok);
  });
  QWidget owner;
  platform::MessageHandler previous = platform::ui::InstallMessageBoxHandler(&owner, "Caption");
  platform::ShowMessage("Get The folder failed!");
  platform::ShowMessage("Other", platform::MessageKind::Error, "Own title");
  // The handler was given the address of owner, a local, so the earlier handler goes back before
  // owner is destroyed.
  platform::SetMessageHandler(previous);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::make_pair(QString("Caption"), QString("Get The folder failed!")));
  EXPECT_EQ(shown[1].first, "Own title");
}

TEST(Display, ADisplayIsNeededUnlessAPlatformIsNamed) {
  struct Env {
    const char* qpa;
    const char* display;
    bool expected;
  } cases[] = {
      {"offscreen", nullptr, true},
      {nullptr, nullptr, false},
      {nullptr, ":98765", false},          // no such local server
      {nullptr, "remotehost:0", true},     // taken on trust
  };
  // The values are copied because setenv and unsetenv may invalidate what getenv returned. From
  // here on the old pointers only tell whether a variable was set.
  std::string oldQpa = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string keepDisplay = oldDisplay ? oldDisplay : "";
  const char* oldWayland = std::getenv("WAYLAND_DISPLAY");
  std::string keepWayland = oldWayland ? oldWayland : "";
  // A Wayland session on the machine running the tests must not sway the cases without a display.
  unsetenv("WAYLAND_DISPLAY");
  for (const Env& e : cases) {
    if (e.qpa) setenv("QT_QPA_PLATFORM", e.qpa, 1);
    else unsetenv("QT_QPA_PLATFORM");
    if (e.display) setenv("DISPLAY", e.display, 1);
    else unsetenv("DISPLAY");
    EXPECT_EQ(platform::ui::HaveDisplay(), e.expected) << (e.display ? e.display : "-");
  }
  // If no platform was named before, "offscreen" is set, so that later tests in this process need
  // no screen.
  setenv("QT_QPA_PLATFORM", oldQpa.empty() ? "offscreen" : oldQpa.c_str(), 1);
  if (oldDisplay) setenv("DISPLAY", keepDisplay.c_str(), 1);
  else unsetenv("DISPLAY");
  // No else is needed: the variable was removed above and stays unset if it was unset before.
  if (oldWayland) setenv("WAYLAND_DISPLAY", keepWayland.c_str(), 1);
}
