// The information log's lines reach its text control together when a frame ends; the text
// is then exactly what one append per line makes of it, whatever the lines hold and however
// they fall into frames. Readers that take the log's text see every line at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <cctype>
#include <string>
#include <vector>

#include "operations/widgets/PacedLog.h"
#include "operations/widgets/PaintPacer.h"
#include "tests/window/PaintCounter.h"

namespace kelvor::ops {
namespace {

constexpr int kLogTestFrameMs = 500;

struct LogCase {
    const char* name;
    std::vector<std::string> lines;
};

const LogCase kLogCases[] = {
    {"plain", {"> Chip1 : Blank checking...", "> Chip1 : Erasing...", "done"}},
    {"empty first", {"", "a"}},
    {"only empty", {"", "", ""}},
    {"empty between and last", {"a", "", "b", ""}},
    {"line breaks inside", {"\nlead", "two\nlines", "cr\rhere", "\r\n"}},
    {"byte order mark",
     {"\xEF\xBB\xBF"
      "bom",
      "\xEF\xBB\xBF"}},
    {"bad and cut UTF-8", {"bad \xff\xfe end", "cut \xe4\xb8", "\xe4"}},
    {"Chinese", {"> 芯片1 ：正在编程...", "成功"}},
};

class PacedLogTable : public ::testing::TestWithParam<LogCase> {};

// The text one appendPlainText per line gives, from what the control held before.
QString Reference(const QString& before, const std::vector<std::string>& lines) {
    QPlainTextEdit reference;
    reference.setPlainText(before);
    for (const std::string& line : lines) {
        reference.appendPlainText(
            QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
    return reference.toPlainText();
}

TEST_P(PacedLogTable, TextIsWhatOneAppendPerLineMakes) {
    const LogCase& c = GetParam();
    // Every way of cutting the lines into frames: flushed after line k, or never.
    for (const char* before : {"", "earlier line"}) {
        for (size_t cut = 0; cut <= c.lines.size(); ++cut) {
            QPlainTextEdit memo;
            memo.setPlainText(QString::fromUtf8(before));
            PacedLog log(memo);
            log.Pacer().SetFrameMs(kLogTestFrameMs);
            for (size_t i = 0; i < c.lines.size(); ++i) {
                log.Append(c.lines[i]);
                if (i + 1 == cut) log.Flush();
            }
            EXPECT_EQ(log.Text(), Reference(QString::fromUtf8(before), c.lines))
                << c.name << ", before \"" << before << "\", flushed after " << cut;
        }
    }
}

std::string LogCaseName(const ::testing::TestParamInfo<LogCase>& param) {
    std::string name;
    for (const char* p = param.param.name; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PacedLogTable, ::testing::ValuesIn(kLogCases), LogCaseName);

using testing_paints::PaintCounter;
using testing_paints::WaitForPaint;

// A burst of lines: the control takes them when the frame ends, painted once, and scrolled
// to the last line; Text() has them all before that.
TEST(PacedLog, ABurstIsAddedAndPaintedOnceWhenTheFrameEnds) {
    QPlainTextEdit memo;
    memo.resize(339, 313);
    PaintCounter counter;
    memo.viewport()->installEventFilter(&counter);
    PacedLog log(memo);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    QCoreApplication::processEvents();
    log.Pacer().SetFrameMs(kLogTestFrameMs);
    counter.paints = 0;

    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) lines.push_back("> Chip1 : block " + std::to_string(i));
    for (const std::string& line : lines) log.Append(line);
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo.toPlainText().isEmpty()) << "the control took lines inside the frame";
    EXPECT_EQ(counter.paints, 0);

    const QString expected = Reference(QString(), lines);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return memo.toPlainText() == expected; }, 5 * kLogTestFrameMs))
        << "the frame ended without the lines: " << memo.toPlainText().toStdString();
    ASSERT_TRUE(WaitForPaint(counter, 5 * kLogTestFrameMs)) << "the lines were never painted";
    QTest::qWait(kLogTestFrameMs / 10);
    // The burst is painted when the frame ends (nothing inside it, checked above); on a slow
    // machine the append and the scroll to its end may reach the screen in two paints.
    EXPECT_LE(counter.paints, 2);
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
    EXPECT_GT(memo.verticalScrollBar()->maximum(), 0);
}

// The colour a block's text is shown in: its own, or the control's ("" for none of its own);
// an empty block has none to show.
std::vector<std::string> BlockColours(const QPlainTextEdit& memo) {
    std::vector<std::string> out;
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty()) continue;
        const QTextCharFormat f = b.begin().fragment().charFormat();
        out.push_back(f.hasProperty(QTextFormat::ForegroundBrush)
                          ? f.foreground().color().name().toStdString()
                          : std::string());
    }
    return out;
}

struct KindLine {
    const char* text;
    seam::LineKind kind;
};

// Each line appended alone, then the blocks it made (the last ones) coloured by its kind.
std::vector<std::string> ReferenceColours(const char* before, const std::vector<KindLine>& lines) {
    QPlainTextEdit reference;
    reference.setPlainText(QString::fromUtf8(before));
    std::vector<std::string> colours = BlockColours(reference);
    for (const KindLine& line : lines) {
        reference.appendPlainText(QString::fromUtf8(line.text));
        const QStringList parts = QString::fromUtf8(line.text).split(QLatin1Char('\n'));
        const char* colour = line.kind == seam::LineKind::Error     ? "#d01010"
                             : line.kind == seam::LineKind::Success ? "#008000"
                                                                    : "";
        for (const QString& part : parts) {
            if (!part.isEmpty()) colours.emplace_back(colour);
        }
    }
    return colours;
}

TEST(PacedLog, SuccessAndErrorLinesShowTheirColoursHoweverTheFramesFall) {
    using seam::LineKind;
    const std::vector<KindLine> lines = {
        {"", LineKind::Step},
        {"> Chip 1 : Operation Error: 019", LineKind::Error},
        {"> Channel 1: Programming Success!", LineKind::Success},
        {"> Channel 2: step", LineKind::Step},
        {"two\nlines", LineKind::Error},
        {"", LineKind::Success},
        {"> Channel 3: Do Data Verify Success!", LineKind::Success},
        {"last", LineKind::Step},
    };
    for (const char* before : {"", "earlier line"}) {
        for (size_t cut = 0; cut <= lines.size(); ++cut) {
            QPlainTextEdit memo;
            memo.setPlainText(QString::fromUtf8(before));
            PacedLog log(memo);
            log.Pacer().SetFrameMs(kLogTestFrameMs);
            for (size_t i = 0; i < lines.size(); ++i) {
                log.Append(lines[i].text, lines[i].kind);
                if (i + 1 == cut) log.Flush();
            }
            log.Flush();
            EXPECT_EQ(BlockColours(memo), ReferenceColours(before, lines))
                << "before \"" << before << "\", flushed after " << cut;
        }
    }
}

TEST(PacedLog, ClearDropsTheWaitingLinesToo) {
    QPlainTextEdit memo;
    PacedLog log(memo);
    log.Pacer().SetFrameMs(kLogTestFrameMs);
    log.Append("shown");
    log.Flush();
    log.Append("waiting");
    log.Clear();
    EXPECT_TRUE(log.Text().isEmpty());
    log.Append("");
    log.Append("after");
    EXPECT_EQ(log.Text(), QStringLiteral("after"));
}

}  // namespace
}  // namespace kelvor::ops
