// Takes the user guide's pictures of the programmer window offscreen, without a programmer:
// the chip menu opened down to one part, the "Main Flash" page with the demo image loaded,
// and the box a verify shows for a differing byte.
//
//   kelvor840gpx-guide-shots --out docs/images [--image samples/demo_c8051f340.hex]
//                            [--invalid FILE]   (also the page after loading a file of unknown
//                                                format, chip-setting-invalid.png)

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "editions/OperationTexts.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/widgets/TSilabProgrammer.h"

namespace {

// Handles events for at least ms milliseconds instead of sleeping, so timers fire, menus lay
// themselves out and windows repaint meanwhile. The 10 ms bounds one pass only; a pass with
// nothing pending returns at once and the loop goes round again.
void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(const QImage& image, const QString& folder, const char* name) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "could not save %s\n", path.toStdString().c_str());
        return false;
    }
    std::printf("%s\n", path.toStdString().c_str());
    return true;
}

// The window's boxes, except that the open dialog is answered with the next file given.
class ScriptedDialogs : public kelvor::seam::Dialogs {
  public:
    explicit ScriptedDialogs(kelvor::seam::Dialogs& window) : window_(window) {}
    void Information(std::string_view text) override { Report(text); }
    void Warning(std::string_view text) override { Report(text); }
    void Error(std::string_view text) override { Report(text); }
    kelvor::seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        return window_.VerifyDifference(text);
    }
    // An empty file name acts like a cancelled dialog. main sets file before each click on the
    // open button, and the same name is given again until it is changed.
    bool OpenFileName(std::string_view, int, std::string* path) override {
        if (file.empty()) return false;
        *path = file;
        return true;
    }
    bool SaveFileName(std::string_view, int, std::string*) override { return false; }
    std::string file;

  private:
    static void Report(std::string_view text) {
        std::fprintf(stderr, "[box] %.*s\n", static_cast<int>(text.size()), text.data());
    }
    kelvor::seam::Dialogs& window_;
};

// Looks at the entries of this one menu only, not at its sub-menus, and needs the exact caption.
// Returns null when there is none.
QAction* FindAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// Opens the chip menu along `path` (group, sub-group, part), grabs the window with the open
// menus drawn over it, and closes the menus again by choosing the part.
QImage ChipMenuPicture(kelvor::ops::TSilabProgrammer& window, const QStringList& path) {
    QImage picture;
    // Armed before the click at the end of the function, because the work has to happen while that
    // click is still being handled. The lambda holds picture and path by reference and the
    // function returns picture right after the click.
    QTimer::singleShot(300, [&] {
        // The chain of open menus, root first. Its last element is the one searched for the next
        // caption, and its order is also the painting order below.
        std::vector<QMenu*> open{window.ChipSelectForm->PopupMenuSilab()};
        QAction* chosen = nullptr;
        for (const QString& caption : path) {
            QMenu* menu = open.back();
            QAction* action = FindAction(menu, caption);
            if (action == nullptr) {
                std::fprintf(stderr, "no chip menu entry %s\n", caption.toStdString().c_str());
                break;
            }
            menu->setActiveAction(action);
            // An entry without a sub-menu is a part and ends the walk. For C8051F3xxxx,
            // C8051F34xx, C8051F340-GQ the first two open sub-menus and the third becomes chosen;
            // a path that stops at a group leaves chosen null.
            if (action->menu() == nullptr) {
                chosen = action;
                break;
            }
            const QRect at = menu->actionGeometry(action);
            // popup() returns at once, where exec() would block the walk. The short wait after it
            // lets the new menu take its place before its geometry is used.
            action->menu()->popup(menu->mapToGlobal(at.topRight()));
            open.push_back(action->menu());
            Settle(50);
        }
        Settle(100);
        // One picture from the window's and the menus' own grabs, in screen places.
        const QPoint origin = window.frameGeometry().topLeft();
        // Grown to cover every open menu, since menus may reach past the window. Each grab is then
        // drawn at its screen place minus the corner of bounds: with a frameless window at (100,
        // 50) and a menu at (80, 120), bounds start at (80, 50), the window lands at (20, 0) and
        // the menu at (0, 70).
        QRect bounds(origin, window.size());
        for (QMenu* menu : open) bounds |= menu->geometry();
        picture = QImage(bounds.size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, and the parts of bounds that no window or menu covers
        // are never painted.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.drawPixmap(window.geometry().topLeft() - bounds.topLeft(), window.grab());
        // Painting order stands in for stacking order: main window, chip window, then the menus
        // from root to innermost, so that each lies over the one it came from.
        painter.drawPixmap(window.ChipSelectForm->geometry().topLeft() - bounds.topLeft(),
                           window.ChipSelectForm->grab());
        for (QMenu* menu : open) {
            painter.drawPixmap(menu->geometry().topLeft() - bounds.topLeft(), menu->grab());
        }
        painter.end();
        // Either branch finishes the chip window. Triggering the part also selects the chip, which
        // main relies on for the steps that follow; after a missing caption the picture is still
        // taken and the window is rejected.
        if (chosen != nullptr) {
            chosen->trigger();
        } else {
            window.ChipSelectForm->reject();
        }
        for (QMenu* menu : open) menu->hide();
    });
    window.GroupBox1->DevButton->click();
    return picture;
}

// Shows the window's real verify box and photographs it. VerifyDifference waits for an answer, so
// a timer running inside that wait finds the box, grabs it and presses Abort, which lets the call
// return.
QImage VerifyDifferencePicture(kelvor::ops::TSilabProgrammer& window) {
    char text[96];
    // The edition's text serves as the format string, so it must take exactly these three unsigned
    // values. snprintf cuts a longer text to 95 characters.
    std::snprintf(text, sizeof text, kelvor::editions::operationTexts().VerifyDifference, 0x01A3u,
                  0x5Au, 0xFFu);
    QImage picture;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up at the first ticks; the timer simply tries again 20 ms later.
        if (box == nullptr) return;
        // Stopped before Settle, which handles events itself: a running timer would fire again in
        // there and enter this lambda a second time.
        poll.stop();
        Settle(100);
        picture = box->grab().toImage();
        box->button(QMessageBox::Abort)->click();
    });
    poll.start(20);
    window.VerifyDifference(text);
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private runtime folder: no simulated programmer shows in the pictures.
    QTemporaryDir runtime;
    // Has to be set before the programmer window is created. runtime lives until main returns, and
    // its destructor removes the folder.
    if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    QString out = QStringLiteral(".");
    std::string image = "samples/demo_c8051f340.hex";
    std::string invalid;
    // Stops one short of the end so that argv[++i] always exists; an option given last without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out") out = QString::fromLocal8Bit(argv[++i]);
        if (arg == "--image") image = argv[++i];
        if (arg == "--invalid") invalid = argv[++i];
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "could not make %s\n", out.toStdString().c_str());
        return 1;
    }

    kelvor::ops::TSilabProgrammer window;
    window.show();
    auto& ctx = window.Context();
    ScriptedDialogs dialogs(window);
    // Installed before the first click, so that messages raised by the steps below go to stderr
    // instead of waiting for someone to answer.
    ctx.Boxes = &dialogs;
    Settle(300);

    bool ok =
        Save(ChipMenuPicture(window, {QStringLiteral("C8051F3xxxx"), QStringLiteral("C8051F34xx"),
                                      QStringLiteral("C8051F340-GQ")}),
             out, "chip-menu.png");
    if (!ctx.Job.ChipSelected) {
        std::fprintf(stderr, "the chip was not chosen from the menu\n");
        ok = false;
    }

    dialogs.file = image;
    window.SpdBtnOpen->click();
    if (!ctx.Job.ImageLoaded) {
        std::fprintf(stderr, "the image %s was not loaded\n", image.c_str());
        ok = false;
    }
    window.ViewPageCtrl->setCurrentWidget(window.TabSheetFlash);
    Settle(200);
    // Save stands before && ok so that the picture is still written when an earlier step failed;
    // the other way round it would be skipped.
    ok = Save(window.grab().toImage(), out, "main-flash.png") && ok;
    window.ViewPageCtrl->setCurrentWidget(window.TabSheetChipSet);

    ok = Save(VerifyDifferencePicture(window), out, "verify-difference.png") && ok;

    // This load is meant to fail, so unlike the one above its outcome does not affect the exit
    // code; only saving the picture does.
    if (!invalid.empty()) {
        dialogs.file = invalid;
        window.SpdBtnOpen->click();
        Settle(200);
        ok = Save(window.grab().toImage(), out, "chip-setting-invalid.png") && ok;
    }
    return ok ? 0 : 1;
}
