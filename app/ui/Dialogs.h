// The wizard's small dialogs: the drawing password, a column title, the
// TXT delimiter, and the about box.
#pragma once

#include "platform/ui/Label.h"

#include <QDialog>

#include <string>

// Declares four modal dialogs that share one pattern: construct, run, then read the result by a
// const accessor. The control pointers are public, so code outside can reach the widgets, but Qt's
// parent rule makes the dialog their owner and they must not be deleted or used after it.
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CPasswordDlg : public QDialog {
 public:
  // Counted in UTF-16 units; it limits both what the field takes and what OK copies.
  static constexpr int kMaxLength = 259;

  explicit CPasswordDlg(QWidget* parent = nullptr);

  void SetMessage(const QString& message);
  // Empty until OK.
  const std::u16string& Password() const { return m_password; }

  QLineEdit* m_edit = nullptr;     // 1064
  QLabel* m_message = nullptr;     // 1101
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;

 private:
  void OnOK();
  std::u16string m_password;
};

class CEditColDlg : public QDialog {
 public:
  explicit CEditColDlg(QWidget* parent = nullptr);

  void SetTitle(const std::string& title);
  // The reference points into the dialog, so copy the title if it must outlive it.
  const std::string& Title() const { return m_title; }

  QLineEdit* m_edit = nullptr;  // 1012
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;

 private:
  std::string m_title;
};

class CDelimiterDlg : public QDialog {
 public:
  // The given delimiter is also the result unless the user presses OK.
  explicit CDelimiterDlg(const std::string& delimiter, QWidget* parent = nullptr);

  const std::string& Delimiter() const { return m_delimiter; }

  // The list item of a delimiter (unknown ones: the comma), and back.
  static int IndexOfDelimiter(const std::string& delimiter);
  // Gives an empty string for an index outside the list.
  static std::string DelimiterOfIndex(int index);

  QComboBox* m_list = nullptr;  // 1037
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;

 private:
  void OnOK();
  std::string m_delimiter;
};

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  platform::ui::CLabel* m_web = nullptr;   // 1023
  platform::ui::CLabel* m_mail = nullptr;  // 1024
  QPushButton* m_ok = nullptr;
};
