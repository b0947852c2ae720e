/*
 * Turns what happens in a run into output, either text lines or JSON objects. The event methods
 * build a QJsonObject and pass it to Emit, which stamps it and hands it to Print, the single way
 * to standard output. Messages, refusals and traffic go to standard error directly. The progress
 * bar shares the terminal with all of them, so each writer calls EraseBar first, and barShown_
 * records whether there is a bar to remove. Progress keeps one gauge per channel, from which
 * DrawBar builds the whole row anew. Done takes the bar away before it reports the end.
 */
#include "cli/EventOutput.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

namespace kelvor::cli {

namespace {

// A string_view need not end in a NUL, so its length is passed along.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One cell stands for 5 percent.
constexpr int kBarWidth = 20;
// Unforced redraws come at least this far apart, which is at most about 20 a second.
constexpr int64_t kRedrawMs = 50;

}  // namespace

// The clock starts here, so "ms" in the events and the start time of each gauge count from
// construction.
EventOutput::EventOutput(bool json, bool progressBar, Verbosity verbosity)
    : json_(json), bar_(progressBar), verbosity_(verbosity) {
    clock_.start();
}

void EventOutput::Emit(QJsonObject o) {
    // The object came by value, so the stamp goes into this method's own copy. insert replaces a
    // key of the same name, so an event cannot bring its own "schema" or "ms".
    o.insert(QStringLiteral("schema"), kEventSchema);
    o.insert(QStringLiteral("ms"), clock_.elapsed());
    // The compact form has no line breaks, and Print adds one, so a reader can take each line as
    // one complete object.
    Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

void EventOutput::TableLine(std::string_view text) {
    if (!json_) Print(std::string(text));
}

void EventOutput::Traffic(link::ChannelIndex channel, bool toDevice, const uint8_t* bytes,
                          size_t count) {
    if (verbosity_ != Verbosity::Verbose) return;
    std::string text = std::to_string(channel) + (toDevice ? " > " : " < ");
    // Room for two digits, a space and the closing NUL.
    char hex[4];
    for (size_t i = 0; i < count; ++i) {
        // The last byte gets no space after it. The bytes 0x0A and 0xFF sent on channel 1 read "1
        // > 0A FF".
        std::snprintf(hex, sizeof hex, i + 1 < count ? "%02X " : "%02X", bytes[i]);
        text += hex;
    }
    EraseBar();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void EventOutput::Print(const std::string& text) {
    EraseBar();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Standard output is flushed before the bar goes to standard error. On a shared terminal the
    // text would otherwise come out after the bar and run into it.
    std::fflush(stdout);
    // Forced, because the bar was just erased and waiting for the redraw interval would leave the
    // terminal without it.
    if (bar_) DrawBar(true);
}

void EventOutput::Line(link::ChannelIndex channel, std::string_view text) {
    // This comes before the choice of form, so Quiet drops the line events of --json as well.
    if (!LogLines || verbosity_ == Verbosity::Quiet) return;
    if (!json_) {
        Print(std::string(text));
        return;
    }
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("line")}};
    // Channel 0 gives no "channel" key at all, rather than a zero.
    if (channel > 0) o.insert(QStringLiteral("channel"), channel);
    o.insert(QStringLiteral("text"), Q(text));
    Emit(o);
}

void EventOutput::Found(link::ChannelIndex channel, std::string_view port,
                        std::string_view identity, std::string_view serial) {
    if (!json_) return;
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("found")},
                  {QStringLiteral("channel"), channel},
                  {QStringLiteral("port"), Q(port)},
                  {QStringLiteral("identity"), Q(identity)}};
    if (!serial.empty()) o.insert(QStringLiteral("serial"), Q(serial));
    Emit(o);
}

void EventOutput::Progress(link::ChannelIndex channel, int32_t value, int32_t maximum,
                           std::string_view step, uint64_t bytes) {
    // Guards the index into gauges_. Channels count from 1, so slot 0 of the array stays unused.
    if (channel < 1 || channel > link::kChannelCount) return;
    Gauge& g = gauges_[channel];
    // A repeated report is dropped here. The byte count is not compared, so a change in it alone
    // gives no event and is not stored.
    if (g.Used && g.Value == value && g.Maximum == maximum && g.StepName == step) return;
    // Has to come before Used is set below, since the start time is taken once per channel and
    // kept through all its steps.
    if (!g.Used) g.StartMs = clock_.elapsed();
    // A gauge that goes back, or takes another range or name, shows another step.
    if (!g.Used || value < g.Value || maximum != g.Maximum || step != g.StepName) ++g.Step;
    // The fields are stored after the comparison above, which needs the previous report. With one
    // name and one maximum, the values 10, 50 and 5 get the step numbers 1, 1 and 2.
    g.Used = true;
    g.Value = value;
    g.Maximum = maximum;
    g.StepName = std::string(step);
    g.Bytes = bytes;
    // No DrawBar is needed in this branch: Emit ends in Print, which redraws the bar itself.
    if (json_) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("progress")},
                      {QStringLiteral("channel"), channel},
                      {QStringLiteral("step"), Q(step)},
                      {QStringLiteral("step_number"), g.Step},
                      {QStringLiteral("value"), value},
                      {QStringLiteral("maximum"), maximum},
                      {QStringLiteral("bytes"), static_cast<qint64>(bytes)}};
        Emit(o);
    } else if (bar_) {
        // A full gauge is drawn at once. Under the redraw interval its last state could be
        // skipped, and the bar would stop short of 100 percent.
        DrawBar(value >= maximum);
    }
}

void EventOutput::Result(link::ChannelIndex channel, std::optional<int> code, bool ok,
                         std::string_view text, int64_t elapsedUs, uint64_t bytesSent,
                         uint64_t bytesReceived, std::optional<uint32_t> serial) {
    if (!json_) {
        // The result line has been printed as a line, except when only results are shown.
        if (verbosity_ == Verbosity::Quiet) Print(std::string(text));
        return;
    }
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("result")},
                  {QStringLiteral("channel"), channel}};
    // "code" is present in every result, as null when there is none, while "serial" below is left
    // out when absent.
    o.insert(QStringLiteral("code"), code ? QJsonValue(*code) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("ok"), ok);
    o.insert(QStringLiteral("text"), Q(text));
    // QJsonValue has no constructor for unsigned 64-bit numbers, hence the casts to qint64 here
    // and below.
    o.insert(QStringLiteral("elapsed_us"), static_cast<qint64>(elapsedUs));
    o.insert(QStringLiteral("bytes_sent"), static_cast<qint64>(bytesSent));
    o.insert(QStringLiteral("bytes_received"), static_cast<qint64>(bytesReceived));
    if (serial) o.insert(QStringLiteral("serial"), static_cast<qint64>(*serial));
    Emit(o);
}

void EventOutput::Chip(std::string_view caption, std::string_view family, uint32_t flashKB) {
    if (!json_) return;
    Emit(QJsonObject{{QStringLiteral("event"), QStringLiteral("chip")},
                     {QStringLiteral("caption"), Q(caption)},
                     {QStringLiteral("family"), Q(family)},
                     {QStringLiteral("flash_kb"), static_cast<qint64>(flashKB)}});
}

void EventOutput::Message(std::string_view kind, std::string_view text) {
    // -q keeps the problems only.
    if (verbosity_ == Verbosity::Quiet && kind != "error" && kind != "warning") return;
    // With --json a message goes out twice, as an event here and as plain text on standard error
    // below.
    if (json_) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("message")},
                      {QStringLiteral("kind"), Q(kind)},
                      {QStringLiteral("text"), Q(text)}};
        if (kind == "question") {
            // A verify difference: its address and the two bytes as numbers.
            std::vector<uint32_t> numbers;
            size_t at = 0;
            // Collects each "0x" number in the order of the text. "0x0010: 0xFF, 0x3A" gives 16,
            // 255 and 58, which become address, image and chip.
            while ((at = text.find("0x", at)) != std::string_view::npos) {
                uint32_t n = 0;
                size_t k = at + 2;
                for (; k < text.size() && std::isxdigit(static_cast<unsigned char>(text[k])); ++k) {
                    const char d =
                        static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
                    // Letters are lower case by now and sort after '9', so 'a' gives 10 and 'f'
                    // gives 15. Beyond eight digits the low 32 bits remain.
                    n = n * 16 + static_cast<uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
                }
                // A "0x" with no digit after it adds no number.
                if (k > at + 2) numbers.push_back(n);
                // k is at least two past the match, so the search moves on every time and ends.
                at = k;
            }
            // With another count of numbers the event still goes out, with its text but without
            // these three fields.
            if (numbers.size() == 3) {
                o.insert(QStringLiteral("address"), static_cast<qint64>(numbers[0]));
                o.insert(QStringLiteral("image"), static_cast<qint64>(numbers[1]));
                o.insert(QStringLiteral("chip"), static_cast<qint64>(numbers[2]));
            }
        }
        Emit(o);
    }
    // Emit may have drawn the bar again through Print, so it is erased once more before the plain
    // line.
    EraseBar();
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void EventOutput::Done(bool ok, uint32_t programmed, int exitStatus) {
    // The bar is switched off first; otherwise Print would draw it again below the done event.
    EndProgress();
    if (!json_) return;
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("done")},
                  {QStringLiteral("ok"), ok},
                  {QStringLiteral("programmed"), static_cast<qint64>(programmed)},
                  {QStringLiteral("exit"), exitStatus}};
    // The key is left out unless the caller has filled Database before calling Done.
    if (Database) {
        o.insert(QStringLiteral("database"),
                 QJsonObject{{QStringLiteral("connected"), Database->Connected},
                             {QStringLiteral("waiting"), static_cast<qint64>(Database->Waiting)},
                             {QStringLiteral("helper"), static_cast<qint64>(Database->Helper)}});
    }
    Emit(o);
}

// Does not go through Message, so the verbosity has no say here and the text line carries the
// program's name.
void EventOutput::Problem(std::string_view text) {
    if (json_) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("message")},
                      {QStringLiteral("kind"), QStringLiteral("refusal")},
                      {QStringLiteral("text"), Q(text)}};
        Emit(o);
    }
    EraseBar();
    std::fprintf(stderr, "kelvor840gpx-cli: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void EventOutput::EndProgress() {
    EraseBar();
    // From here on DrawBar returns at once, so later prints and progress reports bring no bar
    // back. A second call does no harm.
    bar_ = false;
}

void EventOutput::EraseBar() {
    if (!barShown_) return;
    // Back to the first column, then clear to the end of the row.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    barShown_ = false;
}

void EventOutput::DrawBar(bool force) {
    if (!bar_) return;
    const int64_t now = clock_.elapsed();
    // lastDrawMs_ starts at -1000, so the first draw passes even at 0 ms.
    if (!force && now - lastDrawMs_ < kRedrawMs) return;
    lastDrawMs_ = now;
    // The erase codes lead the new text, so the old row is replaced in a single write.
    std::string text = "\r\033[K";
    bool any = false;
    for (link::ChannelIndex c = 1; c <= link::kChannelCount; ++c) {
        const Gauge& g = gauges_[c];
        if (!g.Used) continue;
        any = true;
        // Widened first, because value * 100 passes 32 bits above about 21 million. A maximum of 0
        // shows 0 percent instead of dividing by it.
        const int64_t percent = g.Maximum > 0 ? int64_t{g.Value} * 100 / g.Maximum : 0;
        // Both divisions round down: 37 of 80 is 46 percent, and 46 * 20 / 100 fills 9 cells.
        const int64_t filled = percent * kBarWidth / 100;
        // Channel, step, bar, percentage, bytes and time since the channel began.
        std::string step = g.StepName.substr(0, 16);
        char head[40];
        std::snprintf(head, sizeof head, "%d %s [", static_cast<int>(c), step.c_str());
        text += head;
        for (int i = 0; i < kBarWidth; ++i) text.push_back(i < filled ? '#' : '.');
        char tail[64];
        std::snprintf(tail, sizeof tail, "] %3d%% %llu B %.1f s  ", static_cast<int>(percent),
                      static_cast<unsigned long long>(g.Bytes),
                      static_cast<double>(now - g.StartMs) / 1000.0);
        text += tail;
    }
    // Before the first progress report there is nothing to draw, and barShown_ is left as it was.
    if (!any) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    barShown_ = true;
}

}  // namespace kelvor::cli
