#include "operations/widgets/PacedLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include "operations/widgets/PaintPacer.h"

namespace kelvor::ops {

namespace {

// Room for a frame's lines without growing.
constexpr qsizetype kWaitingReserve = 16 * 1024;

}  // namespace

// The control changes only when the frame ends: its paints need not be held, and so it
// scrolls and paints only the lines added instead of its whole view.
PacedLog::PacedLog(QPlainTextEdit& memo)
    : memo_(memo), pacer_(new PaintPacer(memo, /*holdPaints=*/false)) {
    waiting_.reserve(kWaitingReserve);
    pacer_->BeforePaint = [this] { Flush(); };
}

PacedLog::~PacedLog() {
    // The pacer belongs to the control and may outlive this.
    pacer_->BeforePaint = nullptr;
}

void PacedLog::Append(std::string_view line) {
    pacer_->Changing();
    if (lines_ > 0) waiting_.append(QLatin1Char('\n'));
    // Decoded straight into the waiting text, which keeps its room from frame to frame.
    const QByteArrayView bytes(line.data(), static_cast<qsizetype>(line.size()));
    const qsizetype at = waiting_.size();
    waiting_.resize(at + utf8_.requiredSpace(bytes.size()));
    const QChar* end = utf8_.appendToBuffer(waiting_.data() + at, bytes);
    waiting_.truncate(end - waiting_.constData());
    if (lines_ == leadingEmpty_ && line.empty()) ++leadingEmpty_;
    ++lines_;
}

void PacedLog::Clear() {
    waiting_.truncate(0);
    lines_ = leadingEmpty_ = 0;
    pacer_->Changing();
    memo_.clear();
}

void PacedLog::Flush() {
    if (lines_ == 0) return;
    // An append to an empty document adds no line break before its text, so empty lines
    // at its start leave no trace there: the same is done for the waiting ones.
    const bool emptyDocument = memo_.document()->isEmpty();
    if (!emptyDocument || leadingEmpty_ < lines_) {
        const qsizetype skip = emptyDocument ? static_cast<qsizetype>(leadingEmpty_) : 0;
        memo_.appendPlainText(skip == 0 ? waiting_ : waiting_.mid(skip));
        memo_.verticalScrollBar()->setValue(memo_.verticalScrollBar()->maximum());
    }
    waiting_.truncate(0);  // keeps its room
    lines_ = leadingEmpty_ = 0;
}

QString PacedLog::Text() {
    Flush();
    return memo_.toPlainText();
}

}  // namespace kelvor::ops
