// The gauge offscreen: progress changes are painted on the next turn of the event loop, once
// for all changes of a turn, and the chunk shows the model's colour.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "operations/widgets/GaugeBar.h"

namespace kelvor::ops {
namespace {

class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

struct ShownGauge {
    ShownGauge() {
        top.resize(360, 40);
        gauge = new GaugeBar(&top);
        gauge->setGeometry(10, 5, 339, 25);
        gauge->installEventFilter(&counter);
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
        QCoreApplication::processEvents();
        counter.paints = 0;
    }
    QRgb PixelAt(int x) const { return gauge->grab().toImage().pixel(x, 12); }
    QWidget top;
    GaugeBar* gauge = nullptr;
    PaintCounter counter;
};

TEST(GaugeBar, ProgressChangesArePaintedOncePerTurn) {
    ShownGauge s;
    GaugeModel& model = s.gauge->Model();
    model.SetMaximum(1000);
    for (int i = 0; i < 300; ++i) model.SetProgress(model.Progress() + 1);
    EXPECT_EQ(s.counter.paints, 0) << "painted while the progress changed";
    QCoreApplication::processEvents();
    EXPECT_EQ(s.counter.paints, 1);
    EXPECT_EQ(s.gauge->value(), 300);
    EXPECT_EQ(s.gauge->text(), QStringLiteral("30%"));
    // Nothing changed: nothing to paint.
    s.counter.paints = 0;
    model.SetProgress(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.counter.paints, 0);
}

TEST(GaugeBar, ChunkShowsTheModelsColour) {
    ShownGauge s;
    GaugeModel& model = s.gauge->Model();
    model.SetMaximum(100);
    model.SetProgress(50);
    QCoreApplication::processEvents();
    const int inChunk = 40;
    const int pastChunk = 300;
    EXPECT_EQ(QColor(s.PixelAt(inChunk)), QColor(0x10, 0x30, 0xd0));
    EXPECT_EQ(QColor(s.PixelAt(pastChunk)), QColor(Qt::white));
    // A colour change alone is painted too, on the next turn.
    s.counter.paints = 0;
    model.SetColour(GaugeColour::Red);
    EXPECT_EQ(s.counter.paints, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.counter.paints, 1);
    EXPECT_EQ(QColor(s.PixelAt(inChunk)), QColor(0xd0, 0x10, 0x10));
    model.SetColour(GaugeColour::Blue);
    EXPECT_EQ(QColor(s.PixelAt(inChunk)), QColor(0x10, 0x30, 0xd0));
}

}  // namespace
}  // namespace kelvor::ops
