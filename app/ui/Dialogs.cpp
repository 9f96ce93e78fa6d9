/*
 * Builds four small fixed-size dialogs, with Qt controls placed at dialog-unit rectangles that
 * DluRect converts for the dialog in hand. A caller constructs one, runs it modally and reads the
 * result through its accessor. The password, title and delimiter dialogs copy their control's
 * content into a member only on OK, just before accept(), so after Cancel the accessor still gives
 * the starting value. The about box returns nothing but needs the header picture to be registered
 * before it is built.
 */
#include "app/ui/Dialogs.h"

#include "app/ui/AppResources.h"
#include "platform/StringUtil.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Resources.h"

#include <QBitmap>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::ui::DluRect;

namespace {

// The parent owns the label and deletes it, so callers that never change the text may drop the
// returned pointer.
QLabel* Static(QWidget* parent, const QString& text, const QRect& r, bool wrap = false) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(r);
  label->setWordWrap(wrap);
  return label;
}

QPushButton* Button(QWidget* parent, const QString& text, const QRect& r) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(r);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Password"));
  setFixedSize(DluRect(this, 0, 0, 186, 92).size());
  Static(this, QStringLiteral("Enter password for the drawing:"), DluRect(this, 7, 7, 172, 9));
  // Starts empty and wraps, since the caller fills it through SetMessage with text of unknown
  // length, such as a drawing's name.
  m_message = Static(this, QString(), DluRect(this, 7, 18, 172, 26), true);
  m_edit = new QLineEdit(this);
  m_edit->setGeometry(DluRect(this, 7, 48, 172, 13));
  m_edit->setEchoMode(QLineEdit::Password);
  m_edit->setMaxLength(kMaxLength);
  // Typed letters arrive as capitals.
  connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited fires for the user's edits but not for setText, so writing the capitals back does
    // not call this handler again.
    QString upper = text.toUpper();
    if (upper != text) {
      // setText moves the cursor to the end. Without restoring it, a letter typed in the middle of
      // the password would throw the user to the end of the field.
      int cursor = m_edit->cursorPosition();
      m_edit->setText(upper);
      m_edit->setCursorPosition(cursor);
    }
  });
  m_ok = Button(this, QStringLiteral("OK"), DluRect(this, 7, 70, 50, 14));
  m_cancel = Button(this, QStringLiteral("Cancel"), DluRect(this, 129, 70, 50, 14));
  // The default button is also pressed by the Enter key, so the user can type the password and
  // confirm it without the mouse.
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CPasswordDlg::SetMessage(const QString& message) { m_message->setText(message); }

void CPasswordDlg::OnOK() {
  // The edit's own Unicode text: no detour through an 8-bit code page.
  QString text = m_edit->text().left(kMaxLength);
  // The limit counts UTF-16 units, so a cut can split a surrogate pair. With 258 letters followed
  // by one character outside the basic plane, 259 units would end in a lone high surrogate;
  // dropping it leaves 258 units of valid text.
  if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
  // An empty field is accepted too, so an empty password after OK means that the user entered
  // nothing.
  m_password = text.toStdU16String();
  accept();
}

// ---------------------------------------------------------------------------

CEditColDlg::CEditColDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Edit Title Of Column"));
  setFixedSize(DluRect(this, 0, 0, 200, 62).size());
  Static(this, QStringLiteral("Title Of Column"), DluRect(this, 7, 10, 55, 9));
  m_edit = new QLineEdit(this);
  m_edit->setGeometry(DluRect(this, 64, 8, 129, 13));
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(DluRect(this, 7, 28, 186, 2));
  m_ok = Button(this, QStringLiteral("OK"), DluRect(this, 89, 38, 50, 14));
  m_cancel = Button(this, QStringLiteral("Cancel"), DluRect(this, 143, 38, 50, 14));
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, [this] {
    m_title = m_edit->text().toStdString();
    accept();
  });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Sets the member as well as the field, so that Title() returns the given title if the user
// cancels.
void CEditColDlg::SetTitle(const std::string& title) {
  m_title = title;
  m_edit->setText(QString::fromStdString(title));
}

// ---------------------------------------------------------------------------

namespace {
// The two arrays run in parallel: the item at a list position stands for the delimiter at the same
// position. An entry added to one must be added to the other, and the count of 7 in the two
// functions below must follow.
const char* const kDelimiterItems[] = {",(comma)", ":(colon)", ";(semicolon)", "Tab", "Blank", "|", "^"};
const char* const kDelimiters[] = {",", ":", ";", "\t\t", "   ", "|", "^"};
}  // namespace

int CDelimiterDlg::IndexOfDelimiter(const std::string& delimiter) {
  // Starts at 1 because the comma at 0 is also the answer for no match. For example, ";" gives 2,
  // while a single tab gives 0, since the Tab entry is two tabs.
  for (int i = 1; i < 7; ++i)
    if (platform::EqualsNoCase(delimiter, kDelimiters[i])) return i;
  return 0;
}

std::string CDelimiterDlg::DelimiterOfIndex(int index) {
  // An index outside 0 to 6, such as the -1 of a combo box without a selection, gives an empty
  // string instead of reading past the array.
  if (index < 0 || index >= 7) return {};
  return kDelimiters[index];
}

CDelimiterDlg::CDelimiterDlg(const std::string& delimiter, QWidget* parent)
    : QDialog(parent), m_delimiter(delimiter) {
  setWindowTitle(QStringLiteral("Selcect delimiter of output txt file"));
  setFixedSize(DluRect(this, 0, 0, 186, 58).size());
  Static(this, QStringLiteral("Delimiter"), DluRect(this, 7, 10, 40, 9));
  m_list = new QComboBox(this);
  m_list->setGeometry(DluRect(this, 50, 8, 129, 14));
  for (const char* item : kDelimiterItems) m_list->addItem(QString::fromUtf8(item));
  // An unknown delimiter shows as the comma while m_delimiter keeps the original text. Cancel
  // therefore returns the unknown text, and OK replaces it with a comma.
  m_list->setCurrentIndex(IndexOfDelimiter(delimiter));
  m_ok = Button(this, QStringLiteral("OK"), DluRect(this, 75, 36, 50, 14));
  m_cancel = Button(this, QStringLiteral("Cancel"), DluRect(this, 129, 36, 50, 14));
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDelimiterDlg::OnOK() {
  int index = m_list->currentIndex();
  // Without a selection the earlier delimiter stays; the empty string of DelimiterOfIndex never
  // reaches the caller from here.
  if (index >= 0) m_delimiter = DelimiterOfIndex(index);
  accept();
}

// ---------------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Quobrel Lumetra 2016"));
  setFixedSize(DluRect(this, 0, 0, 235, 104).size());
  auto* picture = new QLabel(this);
  QPixmap bitmap = platform::ui::LoadBitmap(kBitmapHeader);
  // Makes the cyan backdrop of the header picture transparent. A null pixmap is left unmasked, and
  // the label then shows no picture.
  if (!bitmap.isNull()) bitmap.setMask(bitmap.createMaskFromColor(QColor(0, 255, 255)));
  picture->setPixmap(bitmap);
  picture->setGeometry(DluRect(this, 7, 7, 30, 30));
  Static(this, QStringLiteral("Lumetra Version 3.14"), DluRect(this, 44, 8, 180, 9));
  m_web = new platform::ui::CLabel(QString::fromUtf8(kMakerWebAddress), this);
  m_web->setGeometry(DluRect(this, 44, 22, 180, 10));
  Static(this, QStringLiteral("mail:"), DluRect(this, 44, 36, 20, 9));
  m_mail = new platform::ui::CLabel(QString::fromUtf8(kMakerMailAddress), this);
  m_mail->setGeometry(DluRect(this, 66, 36, 158, 10));
  Static(this, QStringLiteral("If you have any questions and advice, please drop us a mail, Thank you!"),
         DluRect(this, 44, 52, 184, 20), true);
  m_ok = Button(this, QStringLiteral("OK"), DluRect(this, 178, 82, 50, 14));
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  for (platform::ui::CLabel* link : {m_mail, m_web}) {
    link->SetTextColor(QColor(0, 0, 255)).SetUnderline(true).SetLinkCursor(QCursor(Qt::PointingHandCursor));
    // Both colours are the dialog's own window colour, so the links do not stand out as boxes.
    link->SetBackground(palette().color(QPalette::Window), palette().color(QPalette::Window), false);
  }
  m_mail->SetMailLink(true, false);
  m_web->SetWebLink(true, false);
}
