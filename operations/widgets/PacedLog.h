#pragma once

#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <string_view>
#include <vector>

#include "seam/InfoLog.h"

class QPlainTextEdit;

namespace kelvor::ops {

class PaintPacer;

// The information log's lines on their way to its text control. Lines that come within one
// frame are added to the control together when the frame ends, so a burst of replies costs
// one update of the document and one paint; the control's text is then exactly what one
// append per line would have made of it. Whatever reads the log takes Text(), which adds
// the waiting lines first. Success and error lines are shown in colours of their own.
class PacedLog {
  public:
    explicit PacedLog(QPlainTextEdit& memo);
    ~PacedLog();
    PacedLog(const PacedLog&) = delete;
    PacedLog& operator=(const PacedLog&) = delete;

    void Append(std::string_view line, seam::LineKind kind = seam::LineKind::Step);
    void Clear();
    // Adds the waiting lines to the control now.
    void Flush();
    // Every line so far, one per line of text.
    [[nodiscard]] QString Text();

    [[nodiscard]] PaintPacer& Pacer() { return *pacer_; }

  private:
    QPlainTextEdit& memo_;
    PaintPacer* pacer_;
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QString waiting_;          // the waiting lines, separated by line feeds
    size_t lines_ = 0;         // how many lines are waiting
    size_t leadingEmpty_ = 0;  // how many waiting lines from the first one on are empty
    // The waiting lines that are not plain steps, by the text blocks they will make (a line
    // with line breaks in it makes several), counted from the first waiting line's.
    struct Marked {
        qsizetype firstBlock;
        qsizetype blocks;
        seam::LineKind kind;
    };
    std::vector<Marked> marked_;
    qsizetype blocks_ = 0;  // the blocks the waiting lines make
    void ColourMarked();
};

}  // namespace kelvor::ops
