// The offscreen application, scratch settings and the hooks that answer
// dialogs, file dialogs and the shell for the window tests.
#pragma once

#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/ResizingDialog.h"
#include "tests/app/TestFiles.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Every window test runs in one offscreen application.
QApplication& TheApp();

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The next file dialogs' answers, in order (an empty answer cancels).
  void AnswerFileDialogs(std::vector<std::vector<std::string>> answers);
  // The next modal dialogs are answered by `hook`.
  void AnswerDialogs(platform::ui::ModalHook hook) { platform::ui::SetModalHook(std::move(hook)); }

  std::string SettingsFile() const { return m_dir / "config/Quobrel/DWG_DXF_Parvenko.conf"; }

  ScratchDir m_dir;
  MessageCapture m_messages;
  std::vector<std::string> m_opened;                 // what the shell was asked to open
  std::vector<platform::ui::FileDialogRequest> m_fileRequests;

 private:
  std::deque<std::vector<std::string>> m_fileAnswers;
  std::string m_oldConfig;
  bool m_hadConfig = false;
};

// A left click as the window system would deliver it.
void Click(QWidget* widget, QPoint at = QPoint(3, 3));
void Press(QWidget* widget, QPoint at = QPoint(3, 3));
void Release(QWidget* widget, QPoint at = QPoint(3, 3));
