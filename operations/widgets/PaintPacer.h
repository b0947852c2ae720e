#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace kelvor::ops {

// Paints a widget at most once per frame while what it shows keeps changing: the first
// change of a quiet widget opens a frame, and every change until the frame ends is shown by
// one paint then. Only painting waits: the widget's own state (its text, its value) changes
// at once, so whatever reads the widget sees every change, and a paint the window system
// asks for (an exposed window, a grab) shows the latest state. Waiting is done with the
// widget's updates switched off.
class PaintPacer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFrameMs = 16;

    // holdPaints false: for a widget whose shown state changes only when the frame ends
    // (BeforePaint makes the change), so its own paint asks stay as small as they are, e.g.
    // a text control that scrolls and paints only the lines it was given.
    explicit PaintPacer(QWidget& widget, bool holdPaints = true);

    // Call before each change of what the widget shows.
    void Changing();

    // Whether changes wait for the end of a frame.
    [[nodiscard]] bool Holding() const { return frame_.isActive(); }

    // The frame's length; tests lengthen it to see what a frame holds.
    void SetFrameMs(int ms) { frame_.setInterval(ms); }

    // Called when the frame ends: what changed is painted at the next turn.
    void EndFrame();

    // Runs when a frame ends, before the paint is asked for.
    std::function<void()> BeforePaint;

  private:
    QWidget& widget_;
    bool holdPaints_;
    QTimer frame_;
};

}  // namespace kelvor::ops
