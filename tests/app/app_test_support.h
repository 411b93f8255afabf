// What the window tests share: code page 936 texts written as UTF-8, bounded
// waits that keep the event loop running, and a window wired to a fake
// engine with every modal seam replaced by a recorder.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "download/program_records.h"
#include "download/settings.h"
#include "text/code_page.h"

namespace kavrin::test {

inline std::string Gbk(std::u8string_view utf8) {
  return Utf8ToGbk(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// Runs the event loop until done() or the time is up; true when done.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) {
      return done();
    }
    QTest::qWait(10);
  }
  return true;
}

struct ShownMessage {
  QString text;
  int flags = 0;
  QString title;
};

// Replaces the window's modal seams by recorders.
struct WindowRecorder {
  std::vector<ShownMessage> messages;
  std::vector<int> endCodes;
  std::vector<QUrl> openedUrls;
  struct DialogCall {
    QString title;
    QString initialFolder;
    QFileDialog::Options options;
  };
  std::vector<DialogCall> dialogCalls;
  QString dialogAnswer;  // what the chooser returns ("" = cancel)
  std::function<void()> onMessage;

  void Attach(MainWindow& window) {
    window.messageHook = [this](const QString& text, int flags, const QString& title) {
      messages.push_back({text, flags, title});
      if (onMessage) {
        onMessage();
      }
    };
    window.endProgram = [this](int code) { endCodes.push_back(code); };
    window.urlOpener = [this](const QUrl& url) {
      openedUrls.push_back(url);
      return true;
    };
    window.folderDialog = [this](QWidget*, const QString& title, const QString& initial,
                                 QFileDialog::Options options) {
      dialogCalls.push_back({title, initial, options});
      return dialogAnswer;
    };
  }
};

}  // namespace kavrin::test
