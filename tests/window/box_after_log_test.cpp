// A box or file dialog of the main window opens over a log that already shows the lines
// that led to it: the log control itself is read at the moment the dialog is shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>
#include <string>

#include "operations/widgets/TSilabProgrammer.h"
#include "support/SimProcess.h"

namespace kelvor::ops {
namespace {

// Reads the log control when a dialog is shown, then closes the dialog.
class DialogWatch : public QObject {
  public:
    explicit DialogWatch(const QPlainTextEdit& memo) : memo_(memo) {
        qApp->installEventFilter(this);
    }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && event->type() == QEvent::Show && !dialog->isHidden()) {
            ++shown;
            logAtShow = memo_.toPlainText();
            QTimer::singleShot(0, dialog, [dialog] { dialog->done(0); });
        }
        return false;
    }
    int shown = 0;
    QString logAtShow;

  private:
    const QPlainTextEdit& memo_;
};

struct DialogCase {
    const char* name;
    std::function<void(TSilabProgrammer&)> open;
};

TEST(BoxAfterLog, EveryDialogOpensOverTheLinesThatLedToIt) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    QCoreApplication::processEvents();
    std::string path;
    const DialogCase cases[] = {
        {"information", [](TSilabProgrammer& t) { t.Information("done"); }},
        {"warning", [](TSilabProgrammer& t) { t.Warning("careful"); }},
        {"error", [](TSilabProgrammer& t) { t.Error("failed"); }},
        {"verify difference",
         [](TSilabProgrammer& t) { (void)t.VerifyDifference("Buffer Address 0x00000010"); }},
        {"open file", [&](TSilabProgrammer& t) { (void)t.OpenFileName("Hex|*.hex", 1, &path); }},
        {"save file", [&](TSilabProgrammer& t) { (void)t.SaveFileName("Bin|*.bin", 1, &path); }},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        w.Clear();
        QCoreApplication::processEvents();
        DialogWatch watch(*w.InfoMemo);
        // No turn of the event loop between the line and the dialog: only the window itself
        // can have put the line into the control.
        w.AppendLine(std::string("> the line before the ") + c.name);
        c.open(w);
        ASSERT_EQ(watch.shown, 1);
        EXPECT_EQ(watch.logAtShow.toStdString(), std::string("> the line before the ") + c.name);
    }
}

}  // namespace
}  // namespace kelvor::ops
