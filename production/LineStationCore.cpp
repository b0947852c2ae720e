#include "production/LineStationCore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "editions/LineDbTexts.h"
#include "production/SerialSource.h"
#include "production/SyncedSave.h"

namespace kelvor::production {

namespace {

constexpr const char* kBlockName = ".linedb-reserved";
constexpr const char* kProgrammerBlockName = ".linedb-downloaded";
constexpr const char* kBlockMagic = "kelvor840gpx-reserved 1";
// A server that was not there is asked again after this long, not at every record.
constexpr qint64 kRetryMs = 3000;
// How often a station that keeps sending notes itself again (its last_seen).
constexpr qint64 kNoteAgainMs = 10 * 60 * 1000;
constexpr const char* kNotedName = ".linedb-noted";
constexpr const char* kNotedMagic = "kelvor840gpx-noted 1";
// The other holder of the block only reads, advances and syncs it.
constexpr int kBlockLockWaitMs = 10000;

}  // namespace

LineStationCore::LineStationCore(linedb::StationSettings settings, QString logFolder)
    : settings_(std::move(settings)),
      name_(linedb::StationName(settings_)),
      folder_(std::move(logFolder)),
      outbox_(folder_) {}

QString LineStationCore::BlockFile() const {
    return folder_ + QLatin1Char('/') + QLatin1String(kBlockName);
}

QString LineStationCore::ProgrammerBlockFile() const {
    return folder_ + QLatin1Char('/') + QLatin1String(kProgrammerBlockName);
}

bool LineStationCore::Connect(std::string* reason) {
    if (!Open(reason)) return false;
    std::string sendReason;
    (void)Send(&sendReason);
    return true;
}

bool LineStationCore::Open(std::string* reason) {
    lastTry_.start();
    sentAll_ = false;
    if (!db_.Open(settings_.Uri, reason)) {
        db_.Close();
        problem_ = *reason;
        connectProblem_ = *reason;
        // Counted from the end of the attempt: a silent host took its whole time-out.
        lastTry_.start();
        return false;
    }
    problem_.clear();
    // The first record then needs one round trip only; a failure here shows at that record.
    std::string prepareReason;
    (void)db_.PrepareInsert(&prepareReason);
    return true;
}

LineStationCore::~LineStationCore() {
    StoreNow();
}

void LineStationCore::StoreNow() {
    std::string why;
    if (!outbox_.StoreNow(&why)) problem_ = why;
}

bool LineStationCore::Send(std::string* reason) {
    uint64_t sent = 0;
    // The position is kept by StoreNow, once the caller has had its answer.
    sentAll_ = outbox_.Send(db_, name_, &sent, reason, true);
    if (!sentAll_) {
        problem_ = *reason;
        return false;
    }
    problem_.clear();
    if (sent > 0) NoteStationIfDue();
    return true;
}

// After the records, not before them, and every few minutes at most (the window and the runs
// of the command line on this station share the mark beside the log): never at every record.
void LineStationCore::NoteStationIfDue() {
    const QString mark = folder_ + QLatin1Char('/') + QLatin1String(kNotedName);
    const QFileInfo noted(mark);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (noted.exists() && noted.isFile()) {
        const qint64 age = noted.lastModified().toUTC().msecsTo(now);
        // A clock set back leaves a mark from the future: noted again.
        if (age >= 0 && age < kNoteAgainMs) return;
    }
    std::string why;
    // A database not yet brought to this schema notes its stations itself.
    if (!db_.NoteStation(name_, &why)) return;
    (void)SaveUnsynced(mark, QByteArray(kNotedMagic) + '\n', &why);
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

bool LineStationCore::LoadBlocks(const QString& file, std::vector<Block>* blocks,
                                 std::string* reason) const {
    blocks->clear();
    if (!QFile::exists(file)) return true;
    QByteArray bytes;
    if (!ReadRegularFile(file, 1 << 20, &bytes, reason)) return false;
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
        // The programmers' block stays when used up, so that the operator hears why.
        if (ok[0] && ok[1] && ok[2] && (b.Left > 0 || file == ProgrammerBlockFile()))
            blocks->push_back(b);
    }
    return true;
}

bool LineStationCore::SaveBlocks(const QString& file, const std::vector<Block>& blocks,
                                 std::string* reason) const {
    QByteArray text = QByteArray(kBlockMagic) + '\n';
    for (const Block& b : blocks) {
        if (b.Left == 0 && file != ProgrammerBlockFile()) continue;
        text += b.Series.toUtf8() + ' ' + QByteArray::number(b.Gain) + ' ' +
                QByteArray::number(b.Next) + ' ' + QByteArray::number(b.Left) + '\n';
    }
    if (!QDir().mkpath(folder_)) {
        *reason = "cannot create " + folder_.toStdString();
        return false;
    }
    // On disk before the numbers are used: after a crash the block goes on past them.
    return SaveSynced(file, text, reason);
}

uint64_t LineStationCore::ReservedAhead(const QString& series) const {
    std::vector<Block> blocks;
    std::string reason;
    if (!LoadBlocks(BlockFile(), &blocks, &reason)) return 0;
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
    // The window and the command line of one station may share the log folder: one of
    // them at a time takes from the block.
    if (!QDir().mkpath(folder_)) return refuse("cannot create " + folder_.toStdString());
    JobFileLock lock(BlockFile());
    if (!lock.Take(kBlockLockWaitMs, &why)) return refuse(why);
    if (!LoadBlocks(BlockFile(), &blocks, &why)) {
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
            if (!SaveBlocks(BlockFile(), blocks, &why)) return refuse(why);
            problem_.clear();
            return true;
        }
        b.Left = 0;
    }
    const uint32_t ahead = settings_.ReserveAhead;
    uint32_t got = 0;
    if (!FromDatabase(series, count + ahead, gain, start, job, &got, &why)) return refuse(why);
    *first = got;
    if (ahead > 0) {
        blocks.push_back(Block{series, gain, got + count * gain, ahead});
        // The run's numbers are the database's already; a block that cannot be kept is
        // only skipped.
        (void)SaveBlocks(BlockFile(), blocks, &why);
    }
    problem_.clear();
    return true;
}

bool LineStationCore::FromDatabase(const QString& series, uint32_t count, uint16_t gain,
                                   uint32_t start, const QString& job, uint32_t* first,
                                   std::string* reason) {
    if (!EnsureConnected(reason)) return false;
    if (db_.Reserve(series, count, gain, start, job, first, reason)) return true;
    // A connection the server dropped since (a restart) is opened once more.
    return !db_.IsOpen() && Connect(reason) &&
           db_.Reserve(series, count, gain, start, job, first, reason);
}

bool LineStationCore::ReserveForProgrammers(const QString& series, uint32_t count, uint16_t gain,
                                            uint32_t start, const QString& job, uint32_t* first,
                                            std::string* reason) {
    const auto& t = editions::lineDbTexts();
    const auto refuse = [&](const std::string& why) {
        *reason = QString::fromUtf8(t.NoNumbers).arg(QString::fromStdString(why)).toStdString();
        problem_ = *reason;
        return false;
    };
    std::string why;
    if (!QDir().mkpath(folder_)) return refuse("cannot create " + folder_.toStdString());
    JobFileLock lock(ProgrammerBlockFile());
    if (!lock.Take(kBlockLockWaitMs, &why)) return refuse(why);
    std::vector<Block> blocks;
    if (!LoadBlocks(ProgrammerBlockFile(), &blocks, &why)) {
        return refuse(ProgrammerBlockFile().toStdString() + ": " + why);
    }
    uint32_t got = 0;
    if (!FromDatabase(series, count, gain, start, job, &got, &why)) return refuse(why);
    // Before the programmers hear of it: a block not kept is refused, and its numbers are
    // only skipped.
    std::erase_if(blocks, [&](const Block& b) { return b.Series == series; });
    blocks.push_back(Block{series, gain, got, count});
    if (!SaveBlocks(ProgrammerBlockFile(), blocks, &why)) return refuse(why);
    *first = got;
    problem_.clear();
    return true;
}

bool LineStationCore::TakeProgrammerParts(const QString& series, uint16_t gain, uint32_t count,
                                          uint32_t* first, std::string* reason) {
    const auto& t = editions::lineDbTexts();
    std::string why;
    JobFileLock lock(ProgrammerBlockFile());
    std::vector<Block> blocks;
    if (!QDir(folder_).exists() || !lock.Take(kBlockLockWaitMs, &why) ||
        !LoadBlocks(ProgrammerBlockFile(), &blocks, &why)) {
        *reason = t.DownloadFirst;
        return false;
    }
    for (Block& b : blocks) {
        if (b.Series != series || b.Gain != gain) continue;
        if (b.Left < count) {
            *reason = QString::fromUtf8(t.DownloadedUsedUp).arg(b.Left).toStdString();
            return false;
        }
        // The numbers the programmers write in this run are taken before its first
        // request: a crash skips them, never hands them out again.
        *first = b.Next;
        b.Next += count * gain;
        b.Left -= count;
        if (!SaveBlocks(ProgrammerBlockFile(), blocks, &why)) {
            *reason = QString::fromUtf8(t.NoNumbers).arg(QString::fromStdString(why)).toStdString();
            return false;
        }
        return true;
    }
    *reason = t.DownloadFirst;
    return false;
}

void LineStationCore::RecordWritten() {
    if (!Enabled()) return;
    std::string reason;
    if (!db_.IsOpen()) {
        if (lastTry_.isValid() && lastTry_.elapsed() < kRetryMs) return;
        (void)Connect(&reason);
        return;
    }
    (void)Send(&reason);
}

bool LineStationCore::Flush(std::string* reason) {
    if (!Enabled()) return true;
    if (!EnsureConnected(reason)) return false;
    return Send(reason);
}

}  // namespace kelvor::production
