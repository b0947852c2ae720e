#include "operations/widgets/PacedLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "operations/widgets/PaintPacer.h"

namespace kelvor::ops {

namespace {

// Room for a frame's lines without growing.
constexpr qsizetype kWaitingReserve = 16 * 1024;

// The text blocks a line makes: each line break in it (CR LF, CR or LF) starts one more, as
// the text control reads them.
qsizetype BlocksOf(std::string_view line) {
    qsizetype blocks = 1;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n' || (line[i] == '\r' && (i + 1 == line.size() || line[i + 1] != '\n')))
            ++blocks;
    }
    return blocks;
}

QColor ColourOf(seam::LineKind kind) {
    return kind == seam::LineKind::Error ? QColor(0xd0, 0x10, 0x10) : QColor(0x00, 0x80, 0x00);
}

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

void PacedLog::Append(std::string_view line, seam::LineKind kind) {
    pacer_->Changing();
    const qsizetype blocks = BlocksOf(line);
    if (kind != seam::LineKind::Step) marked_.push_back({blocks_, blocks, kind});
    blocks_ += blocks;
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
    marked_.clear();
    blocks_ = 0;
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
        ColourMarked();
        memo_.verticalScrollBar()->setValue(memo_.verticalScrollBar()->maximum());
    }
    waiting_.truncate(0);  // keeps its room
    lines_ = leadingEmpty_ = 0;
    marked_.clear();
    blocks_ = 0;
}

void PacedLog::ColourMarked() {
    if (marked_.empty()) return;
    // The waiting lines end the document: its last block is their last one. (Empty lines
    // left out at the start of an empty document are before every marked one.)
    QTextDocument* document = memo_.document();
    const qsizetype firstWaiting = document->blockCount() - blocks_;
    QTextCharFormat format;
    for (const Marked& m : marked_) {
        format.setForeground(ColourOf(m.kind));
        for (qsizetype b = m.firstBlock; b < m.firstBlock + m.blocks; ++b) {
            if (firstWaiting + b < 0) continue;
            const QTextBlock block =
                document->findBlockByNumber(static_cast<int>(firstWaiting + b));
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
}

QString PacedLog::Text() {
    Flush();
    return memo_.toPlainText();
}

}  // namespace kelvor::ops
