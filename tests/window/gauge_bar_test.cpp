// The gauge offscreen: its value and text follow the model at once, while its changes are
// painted once, when the frame that the first of them opened ends; the chunk shows the
// model's colour.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/PaintPacer.h"
#include "tests/window/PaintCounter.h"

namespace kelvor::ops {
namespace {

// Long enough that a test's own steps fit inside one frame even on a slow machine.
constexpr int kTestFrameMs = 500;

using testing_paints::PaintCounter;
using testing_paints::WaitForPaint;

struct ShownGauge {
    ShownGauge() {
        top.resize(360, 40);
        gauge = new GaugeBar(&top);
        gauge->setGeometry(10, 5, 339, 25);
        gauge->installEventFilter(&counter);
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
        QCoreApplication::processEvents();
        gauge->Pacer().EndFrame();
        QCoreApplication::processEvents();
        gauge->Pacer().SetFrameMs(kTestFrameMs);
        counter.paints = 0;
    }
    QRgb PixelAt(int x) const { return gauge->grab().toImage().pixel(x, 12); }
    QWidget top;
    GaugeBar* gauge = nullptr;
    PaintCounter counter;
};

TEST(GaugeBar, ProgressChangesArePaintedOnceWhenTheirFrameEnds) {
    ShownGauge s;
    link::GaugeModel& model = s.gauge->Model();
    model.SetMaximum(1000);
    for (int i = 0; i < 300; ++i) model.SetProgress(model.Progress() + 1);
    // The bar's own state is current at once.
    EXPECT_EQ(s.gauge->value(), 300);
    EXPECT_EQ(s.gauge->text(), QStringLiteral("30%"));
    EXPECT_TRUE(s.gauge->Pacer().Holding());
    QCoreApplication::processEvents();
    EXPECT_EQ(s.counter.paints, 0) << "painted inside the frame";
    ASSERT_TRUE(WaitForPaint(s.counter, 5 * kTestFrameMs)) << "never painted";
    EXPECT_FALSE(s.gauge->Pacer().Holding());
    QTest::qWait(kTestFrameMs / 10);
    EXPECT_EQ(s.counter.paints, 1) << "one paint for all the frame's changes";
    // Nothing changed: no frame, nothing to paint.
    s.counter.paints = 0;
    model.SetProgress(300);
    EXPECT_FALSE(s.gauge->Pacer().Holding());
    QCoreApplication::processEvents();
    EXPECT_EQ(s.counter.paints, 0);
}

TEST(GaugeBar, ChunkShowsTheModelsColour) {
    ShownGauge s;
    link::GaugeModel& model = s.gauge->Model();
    model.SetMaximum(100);
    model.SetProgress(50);
    ASSERT_TRUE(WaitForPaint(s.counter, 5 * kTestFrameMs)) << "never painted";
    const int inChunk = 40;
    const int pastChunk = 300;
    EXPECT_EQ(QColor(s.PixelAt(inChunk)), QColor(0x10, 0x30, 0xd0));
    EXPECT_EQ(QColor(s.PixelAt(pastChunk)), QColor(Qt::white));
    // A colour change alone is painted too, when its frame ends; a grab meanwhile shows it.
    s.counter.paints = 0;
    model.SetColour(link::GaugeColour::Red);
    EXPECT_TRUE(s.gauge->Pacer().Holding());
    EXPECT_EQ(QColor(s.PixelAt(inChunk)), QColor(0xd0, 0x10, 0x10));
    s.counter.paints = 0;  // the grab's own paint
    QCoreApplication::processEvents();
    EXPECT_EQ(s.counter.paints, 0);
    ASSERT_TRUE(WaitForPaint(s.counter, 5 * kTestFrameMs)) << "the colour change never painted";
    QTest::qWait(kTestFrameMs / 10);
    EXPECT_EQ(s.counter.paints, 1);
    model.SetColour(link::GaugeColour::Blue);
    EXPECT_EQ(QColor(s.PixelAt(inChunk)), QColor(0x10, 0x30, 0xd0));
}

// The bar covers its whole rectangle: what lies beneath is not painted again for it.
TEST(GaugeBar, PaintsItsWholeRectangle) {
    ShownGauge s;
    EXPECT_TRUE(s.gauge->testAttribute(Qt::WA_OpaquePaintEvent));
    const QColor marker(0xff, 0x00, 0xff);
    for (int progress : {0, 37, 100}) {
        s.gauge->Model().SetProgress(progress);
        QImage image(s.gauge->size(), QImage::Format_RGB32);
        image.fill(marker);
        // Without the window background: only the bar's own paint reaches the image.
        s.gauge->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                ASSERT_NE(QColor(image.pixel(x, y)), marker) << x << "," << y << " at " << progress;
            }
        }
        EXPECT_EQ(QColor(image.pixel(0, 12)), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(QColor(image.pixel(image.width() - 1, 12)), QColor(0x80, 0x80, 0x80));
    }
}

}  // namespace
}  // namespace kelvor::ops
