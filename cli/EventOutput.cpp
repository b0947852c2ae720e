#include "cli/EventOutput.h"

#include <cstdio>

#include <QJsonDocument>
#include <QJsonObject>

namespace kelvor::cli {

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kBarWidth = 20;
constexpr int64_t kRedrawMs = 50;

}  // namespace

EventOutput::EventOutput(bool json, bool progressBar) : json_(json), bar_(progressBar) {
    clock_.start();
}

void EventOutput::Print(const std::string& text) {
    EraseBar();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (bar_) DrawBar(true);
}

void EventOutput::Line(link::ChannelIndex channel, std::string_view text) {
    if (!json_) {
        Print(std::string(text));
        return;
    }
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("line")}};
    if (channel > 0) o.insert(QStringLiteral("channel"), channel);
    o.insert(QStringLiteral("text"), Q(text));
    o.insert(QStringLiteral("ms"), clock_.elapsed());
    Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

void EventOutput::Found(link::ChannelIndex channel, std::string_view port,
                        std::string_view identity) {
    if (!json_) return;
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("found")},
                  {QStringLiteral("channel"), channel},
                  {QStringLiteral("port"), Q(port)},
                  {QStringLiteral("identity"), Q(identity)},
                  {QStringLiteral("ms"), clock_.elapsed()}};
    Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

void EventOutput::Progress(link::ChannelIndex channel, int32_t value, int32_t maximum) {
    if (channel < 1 || channel > link::kChannelCount) return;
    Gauge& g = gauges_[channel];
    if (g.Used && g.Value == value && g.Maximum == maximum) return;
    g = {true, value, maximum};
    if (json_) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("progress")},
                      {QStringLiteral("channel"), channel},
                      {QStringLiteral("value"), value},
                      {QStringLiteral("maximum"), maximum},
                      {QStringLiteral("ms"), clock_.elapsed()}};
        Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
    } else if (bar_) {
        DrawBar(value >= maximum);
    }
}

void EventOutput::Result(link::ChannelIndex channel, std::optional<int> code, bool ok,
                         std::string_view text, int64_t elapsedUs, uint64_t bytesSent,
                         uint64_t bytesReceived, std::optional<uint32_t> serial) {
    if (!json_) return;  // the result line itself has been printed as a line
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("result")},
                  {QStringLiteral("channel"), channel}};
    o.insert(QStringLiteral("code"), code ? QJsonValue(*code) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("ok"), ok);
    o.insert(QStringLiteral("text"), Q(text));
    o.insert(QStringLiteral("elapsed_us"), static_cast<qint64>(elapsedUs));
    o.insert(QStringLiteral("bytes_sent"), static_cast<qint64>(bytesSent));
    o.insert(QStringLiteral("bytes_received"), static_cast<qint64>(bytesReceived));
    if (serial) o.insert(QStringLiteral("serial"), static_cast<qint64>(*serial));
    o.insert(QStringLiteral("ms"), clock_.elapsed());
    Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

void EventOutput::Message(std::string_view kind, std::string_view text) {
    if (json_) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("message")},
                      {QStringLiteral("kind"), Q(kind)},
                      {QStringLiteral("text"), Q(text)},
                      {QStringLiteral("ms"), clock_.elapsed()}};
        Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
    }
    EraseBar();
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void EventOutput::Done(bool ok, uint32_t programmed, int exitStatus) {
    EndProgress();
    if (!json_) return;
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("done")},
                  {QStringLiteral("ok"), ok},
                  {QStringLiteral("programmed"), static_cast<qint64>(programmed)},
                  {QStringLiteral("exit"), exitStatus},
                  {QStringLiteral("ms"), clock_.elapsed()}};
    if (Database) {
        o.insert(QStringLiteral("database"),
                 QJsonObject{{QStringLiteral("connected"), Database->Connected},
                             {QStringLiteral("waiting"), static_cast<qint64>(Database->Waiting)}});
    }
    Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

void EventOutput::Problem(std::string_view text) {
    if (json_) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("message")},
                      {QStringLiteral("kind"), QStringLiteral("refusal")},
                      {QStringLiteral("text"), Q(text)},
                      {QStringLiteral("ms"), clock_.elapsed()}};
        Print(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
    }
    EraseBar();
    std::fprintf(stderr, "kelvor840gpx-cli: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void EventOutput::EndProgress() {
    EraseBar();
    bar_ = false;
}

void EventOutput::EraseBar() {
    if (!barShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    barShown_ = false;
}

void EventOutput::DrawBar(bool force) {
    if (!bar_) return;
    const int64_t now = clock_.elapsed();
    if (!force && now - lastDrawMs_ < kRedrawMs) return;
    lastDrawMs_ = now;
    std::string text = "\r\033[K";
    bool any = false;
    for (link::ChannelIndex c = 1; c <= link::kChannelCount; ++c) {
        const Gauge& g = gauges_[c];
        if (!g.Used) continue;
        any = true;
        const int64_t percent = g.Maximum > 0 ? int64_t{g.Value} * 100 / g.Maximum : 0;
        const int64_t filled = percent * kBarWidth / 100;
        char head[16];
        std::snprintf(head, sizeof head, "%d [", static_cast<int>(c));
        text += head;
        for (int i = 0; i < kBarWidth; ++i) text.push_back(i < filled ? '#' : '.');
        char tail[16];
        std::snprintf(tail, sizeof tail, "] %3d%%  ", static_cast<int>(percent));
        text += tail;
    }
    if (!any) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    barShown_ = true;
}

}  // namespace kelvor::cli
