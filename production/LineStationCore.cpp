#include "production/LineStationCore.h"

#include <QDir>
#include <QFile>

#include "editions/LineDbTexts.h"
#include "production/SyncedSave.h"

namespace kelvor::production {

namespace {

constexpr const char* kBlockName = ".linedb-reserved";
constexpr const char* kBlockMagic = "kelvor840gpx-reserved 1";
// A server that was not there is asked again after this long, not at every record.
constexpr qint64 kRetryMs = 3000;

}  // namespace

LineStationCore::LineStationCore(linedb::StationSettings settings, QString logFolder)
    : settings_(std::move(settings)),
      name_(linedb::StationName(settings_)),
      folder_(std::move(logFolder)),
      outbox_(folder_) {}

QString LineStationCore::BlockFile() const {
    return folder_ + QLatin1Char('/') + QLatin1String(kBlockName);
}

bool LineStationCore::Connect(std::string* reason) {
    lastTry_.start();
    if (!db_.Open(settings_.Uri, reason)) {
        db_.Close();
        problem_ = *reason;
        connectProblem_ = *reason;
        // Counted from the end of the attempt: a silent host took its whole time-out.
        lastTry_.start();
        return false;
    }
    problem_.clear();
    uint64_t sent = 0;
    std::string sendReason;
    if (!outbox_.Send(db_, name_, &sent, &sendReason)) problem_ = sendReason;
    return true;
}

bool LineStationCore::EnsureConnected(std::string* reason) {
    if (db_.IsOpen()) return true;
    // A server just found away is not waited for again at once.
    if (lastTry_.isValid() && lastTry_.elapsed() < kRetryMs && !connectProblem_.empty()) {
        *reason = connectProblem_;
        return false;
    }
    return Connect(reason);
}

bool LineStationCore::LoadBlocks(std::vector<Block>* blocks, std::string* reason) const {
    blocks->clear();
    if (!QFile::exists(BlockFile())) return true;
    QByteArray bytes;
    if (!ReadRegularFile(BlockFile(), 1 << 20, &bytes, reason)) return false;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines[0] != kBlockMagic) {
        *reason = "unknown format";
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        if (f.size() != 4) continue;
        Block b;
        bool ok[3] = {};
        b.Series = QString::fromUtf8(f[0]);
        b.Gain = static_cast<uint16_t>(f[1].toUInt(&ok[0]));
        b.Next = f[2].toUInt(&ok[1]);
        b.Left = f[3].toUInt(&ok[2]);
        if (ok[0] && ok[1] && ok[2] && b.Left > 0) blocks->push_back(b);
    }
    return true;
}

bool LineStationCore::SaveBlocks(const std::vector<Block>& blocks, std::string* reason) const {
    QByteArray text = QByteArray(kBlockMagic) + '\n';
    for (const Block& b : blocks) {
        if (b.Left == 0) continue;
        text += b.Series.toUtf8() + ' ' + QByteArray::number(b.Gain) + ' ' +
                QByteArray::number(b.Next) + ' ' + QByteArray::number(b.Left) + '\n';
    }
    if (!QDir().mkpath(folder_)) {
        *reason = "cannot create " + folder_.toStdString();
        return false;
    }
    // On disk before the numbers are used: after a crash the block goes on past them.
    return SaveSynced(BlockFile(), text, reason);
}

uint64_t LineStationCore::ReservedAhead(const QString& series) const {
    std::vector<Block> blocks;
    std::string reason;
    if (!LoadBlocks(&blocks, &reason)) return 0;
    uint64_t left = 0;
    for (const Block& b : blocks) {
        if (b.Series == series) left += b.Left;
    }
    return left;
}

bool LineStationCore::Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                              const QString& job, uint32_t* first, std::string* reason) {
    const auto& t = editions::lineDbTexts();
    const auto refuse = [&](const std::string& why) {
        *reason = QString::fromUtf8(t.NoNumbers).arg(QString::fromStdString(why)).toStdString();
        problem_ = *reason;
        return false;
    };
    std::vector<Block> blocks;
    std::string why;
    if (!LoadBlocks(&blocks, &why)) {
        return refuse(BlockFile().toStdString() + ": " + why);
    }
    // The block first: numbers a run needs follow each other, so a block too short for this
    // run is left (its numbers are skipped, never handed out twice).
    for (Block& b : blocks) {
        if (b.Series != series || b.Gain != gain) continue;
        if (b.Left >= count) {
            *first = b.Next;
            b.Next += count * gain;
            b.Left -= count;
            if (!SaveBlocks(blocks, &why)) return refuse(why);
            problem_.clear();
            return true;
        }
        b.Left = 0;
    }
    if (!EnsureConnected(&why)) return refuse(why);
    const uint32_t ahead = settings_.ReserveAhead;
    uint32_t got = 0;
    if (!db_.Reserve(series, count + ahead, gain, start, job, &got, &why)) {
        // A connection the server dropped since (a restart) is opened once more.
        if (db_.IsOpen() || !Connect(&why) ||
            !db_.Reserve(series, count + ahead, gain, start, job, &got, &why)) {
            return refuse(why);
        }
    }
    *first = got;
    if (ahead > 0) {
        blocks.push_back(Block{series, gain, got + count * gain, ahead});
        // The run's numbers are the database's already; a block that cannot be kept is
        // only skipped.
        (void)SaveBlocks(blocks, &why);
    }
    problem_.clear();
    return true;
}

void LineStationCore::RecordWritten() {
    if (!Enabled()) return;
    std::string reason;
    if (!db_.IsOpen()) {
        if (lastTry_.isValid() && lastTry_.elapsed() < kRetryMs) return;
        (void)Connect(&reason);
        return;
    }
    uint64_t sent = 0;
    if (!outbox_.Send(db_, name_, &sent, &reason)) {
        problem_ = reason;
    } else {
        problem_.clear();
    }
}

bool LineStationCore::Flush(std::string* reason) {
    if (!Enabled()) return true;
    if (!EnsureConnected(reason)) return false;
    uint64_t sent = 0;
    if (!outbox_.Send(db_, name_, &sent, reason)) {
        problem_ = *reason;
        return false;
    }
    return true;
}

}  // namespace kelvor::production
