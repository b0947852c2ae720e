/*
 * Turns a job record into JSON text and back, and loads or saves that text as a job file. Reading
 * checks the format name and version first, then pulls each section through FieldReader objects
 * that share one problem record, so the first bad field stops the rest and is the one reported.
 * The record is built in a local and reaches the caller only when no problem was found. Writing
 * parses its own output again with the same checks before it saves, so a key or limit changed on
 * one side must be changed on the other.
 */
#include "production/JobFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

#include "editions/JobFileTexts.h"
#include "job/ChipCatalog.h"
#include "job/JobOptions.h"
#include "production/SyncedSave.h"

namespace kelvor::production {

namespace {

// 1,048,576 bytes. ReadJobFile passes it to ReadRegularFile, so the size is bounded before the
// JSON parser sees anything.
constexpr qint64 kMaxJobFileBytes = 1 << 20;
// Integers above this are not exact in a JSON number.
constexpr double kMaxExactInteger = 9007199254740992.0;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Reads fields of one JSON object, remembering the first problem and the dotted name of the
// field it concerns.
class FieldReader {
  public:
    // The problem pointer is shared: readers made by Object() carry the same one, so the record
    // must outlive them all. The JSON object is held by value, so a nested reader does not depend
    // on the one that made it.
    FieldReader(const QJsonObject& object, std::string prefix, JobFileProblem* problem)
        : object_(object), prefix_(std::move(prefix)), problem_(problem) {}

    // Looks at the shared record, so it also turns false here when a parent or sibling reader has
    // failed.
    [[nodiscard]] bool Ok() const { return problem_->Code == JobFileError::None; }

    // On a wrong type the returned reader holds an empty object, yet its reads add no second
    // problem because Ok() is already false. The prefix grows by the key and a dot, so
    // Object("options") and then Object("quantity") name a field "options.quantity.limit".
    FieldReader Object(const char* key) {
        const QJsonValue v = Get(key);
        if (Ok() && !v.isObject()) Fail(JobFileError::MissingField, key, {});
        return FieldReader(v.toObject(), Name(key) + ".", problem_);
    }

    // Needs a real JSON boolean: a 1 or a "true" in quotes is refused. The false returned after a
    // problem is only a placeholder.
    bool Bool(const char* key) {
        const QJsonValue v = Get(key);
        if (Ok() && !v.isBool()) Fail(JobFileError::MissingField, key, {});
        return v.toBool();
    }

    std::string String(const char* key) {
        const QJsonValue v = Get(key);
        if (Ok() && !v.isString()) Fail(JobFileError::MissingField, key, {});
        return v.toString().toStdString();
    }

    // A whole number between 0 and max.
    uint64_t Count(const char* key, double max) {
        const QJsonValue v = Get(key);
        if (!Ok()) return 0;
        if (!v.isDouble()) {
            Fail(JobFileError::MissingField, key, {});
            return 0;
        }
        const double d = v.toDouble();
        // The range test comes first because converting a double outside the range of uint64_t is
        // undefined. The cast there and back then catches fractions: 2.5 becomes 2, which differs,
        // and is refused, while 7 passes. Negating the whole range test refuses a NaN as well.
        if (!(d >= 0 && d <= max) || d != static_cast<double>(static_cast<uint64_t>(d))) {
            Fail(JobFileError::BadValue, key, QString::number(d, 'g', 17).toStdString());
            return 0;
        }
        return static_cast<uint64_t>(d);
    }

    // One of the given words; returns its index.
    int Word(const char* key, std::initializer_list<const char*> words) {
        const std::string s = String(key);
        if (!Ok()) return 0;
        int i = 0;
        for (const char* w : words) {
            // The position in the caller's list is the value stored in the options, so reordering
            // a list changes what existing jobs mean. The match is exact: "JTAG" is not "jtag".
            if (s == w) return i;
            ++i;
        }
        Fail(JobFileError::BadValue, key, "\"" + s + "\"");
        return 0;
    }

    // An option text as the window would take it: a 32-bit integer of at most maxLength
    // characters (0: any length).
    std::string IntegerText(const char* key, int maxLength, uint32_t maxValue) {
        std::string s = String(key);
        if (!Ok()) return s;
        // The number is parsed only to check it. The text itself is returned, so the spelling in
        // the edit survives a load and a save.
        uint32_t value = 0;
        // With a maxValue of 0xFFFF, "70000" is refused because it is above 65535. With 0xFFFFFFFF
        // the last test cannot fail and only the length and the parse decide.
        if ((maxLength > 0 && s.size() > static_cast<size_t>(maxLength)) ||
            !job::ParseInteger32(s, &value) || value > maxValue) {
            Fail(JobFileError::BadValue, key, "\"" + s + "\"");
        }
        return s;
    }

    // A spin edit's text: a number within the edit's limits.
    std::string SpinText(const char* key, const job::SpinLimits& limits) {
        std::string s = String(key);
        if (!Ok()) return s;
        int64_t value = 0;
        // Both limits are themselves allowed values. A MaxLength of 0 switches the length test
        // off, as in IntegerText.
        if ((limits.MaxLength > 0 && s.size() > static_cast<size_t>(limits.MaxLength)) ||
            !job::ParseInteger64(s, &value) || value < limits.Minimum || value > limits.Maximum) {
            Fail(JobFileError::BadValue, key, "\"" + s + "\"");
        }
        return s;
    }

    // Eight lock cells, bit 7 first, each "0" or "1".
    std::array<std::string, job::kLockCellCount> LockCells(const char* key) {
        std::array<std::string, job::kLockCellCount> cells{};
        const std::string s = String(key);
        if (!Ok()) return cells;
        // The length must be checked before the loop below, which indexes the text by cell number.
        // On a problem the eight cells stay empty strings.
        if (s.size() != job::kLockCellCount || s.find_first_not_of("01") != std::string::npos) {
            Fail(JobFileError::BadValue, key, "\"" + s + "\"");
            return cells;
        }
        for (uint8_t bit = 0; bit < job::kLockCellCount; ++bit) {
            // The text runs from bit 7 down and the array from bit 0 up. For "10000000", s[0] goes
            // to cells[7] as "1" and s[7] goes to cells[0] as "0".
            cells[bit] = std::string(1, s[job::kLockCellCount - 1 - bit]);
        }
        return cells;
    }

    // Asks without recording a problem, which is how optional fields are told from required ones.
    [[nodiscard]] bool Has(const char* key) const { return object_.contains(QLatin1String(key)); }
    // Gives an empty object for a value of another type and records nothing, so the type has to be
    // checked through Object() beforehand.
    [[nodiscard]] QJsonObject Raw(const char* key) const {
        return object_.value(QLatin1String(key)).toObject();
    }

    // Only the first call has an effect. Later ones return at once, so the message names the field
    // where reading first went wrong.
    void Fail(JobFileError code, const char* key, std::string detail) {
        if (!Ok()) return;
        problem_->Code = code;
        problem_->Field = Name(key);
        problem_->Detail = std::move(detail);
    }

  private:
    // Records an absent key here; a JSON null is present, so it passes and is refused by the
    // caller's type check instead. After a problem it returns a null value, which converts to
    // false, an empty string or an empty object.
    QJsonValue Get(const char* key) {
        if (!Ok()) return {};
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isUndefined()) Fail(JobFileError::MissingField, key, {});
        return v;
    }
    std::string Name(const char* key) const { return prefix_ + key; }

    QJsonObject object_;
    std::string prefix_;
    JobFileProblem* problem_;
};

// The reverse of LockCells. A cell holding anything but "0" is written as '1', so the result has
// one valid digit per cell.
std::string LockCellsText(const std::array<std::string, job::kLockCellCount>& cells) {
    std::string s;
    // The counter is signed because the loop ends by going below zero.
    for (int bit = job::kLockCellCount - 1; bit >= 0; --bit) {
        s += cells[static_cast<size_t>(bit)] == "0" ? '0' : '1';
    }
    return s;
}

// Tests the path relative to dir: from "/jobs/a", "/jobs/a/fw/x.hex" gives "fw/x.hex" and is
// inside, while "/jobs/b/x.hex" gives "../b/x.hex" and is not. The relative path can stay absolute
// when there is no way between the two, as between Windows drives.
bool Inside(const QString& dir, const QString& path) {
    const QString rel = QDir(dir).relativeFilePath(path);
    return !rel.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(rel);
}

}  // namespace

// Returns an empty text when there is no problem. The texts are filled by the form of arg() that
// takes several strings at once, so a "%1" inside a path or a system message is not replaced in
// turn.
std::string DescribeProblem(const std::string& path, const JobFileProblem& p) {
    const auto& t = editions::jobFileTexts();
    const QString file = Q(path);
    QString line;
    switch (p.Code) {
        case JobFileError::None:
            return {};
        case JobFileError::Unreadable:
            line = Q(t.Unreadable).arg(file, Q(p.Detail));
            break;
        case JobFileError::NotJson:
            line = Q(t.NotJson).arg(file, Q(p.Detail));
            break;
        case JobFileError::WrongFormat:
            line = Q(t.WrongFormat).arg(file, Q(kJobFormatName));
            break;
        case JobFileError::NewerVersion:
            // Detail holds the version found in the file; the last argument is the newest one read
            // here.
            line = Q(t.NewerVersion).arg(file, Q(p.Detail), QString::number(kJobFormatVersion));
            break;
        case JobFileError::MissingField:
            line = Q(t.MissingField).arg(file, Q(p.Field));
            break;
        case JobFileError::BadValue:
            line = Q(t.BadValue).arg(file, Q(p.Field), Q(p.Detail));
            break;
        case JobFileError::UnknownChip:
            line = Q(t.UnknownChip).arg(file, Q(p.Detail));
            break;
        case JobFileError::WriteFailed:
            line = Q(t.WriteFailed).arg(file, Q(p.Detail));
            break;
    }
    return line.toStdString();
}

bool ParseJobFile(const QByteArray& bytes, const QString& jobDir, JobFile* out,
                  JobFileProblem* problem) {
    *problem = {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Two cases share this code: text that does not parse, reported with its byte offset, and
    // valid JSON such as [1, 2] whose top level is not an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        problem->Code = JobFileError::NotJson;
        problem->Detail = error.error != QJsonParseError::NoError
                              ? error.errorString().toStdString() + " (offset " +
                                    std::to_string(error.offset) + ")"
                              : "not an object";
        return false;
    }
    const QJsonObject root = doc.object();
    FieldReader top(root, "", problem);

    // String() returns an empty text when the field is absent or not a string, and that differs
    // from the name too. Ok() then separates the problem already recorded from a text that names
    // another format.
    if (top.String("format") != kJobFormatName) {
        if (top.Ok()) {
            problem->Code = JobFileError::WrongFormat;
            problem->Field = "format";
        }
        return false;
    }
    const uint64_t version = top.Count("version", kMaxExactInteger);
    if (!top.Ok()) return false;
    // Tested before the remaining fields, so a file of version 2 is reported as newer and not by
    // some field that version changed.
    if (version > static_cast<uint64_t>(kJobFormatVersion)) {
        problem->Code = JobFileError::NewerVersion;
        problem->Field = "version";
        problem->Detail = std::to_string(version);
        return false;
    }
    if (version < 1) {
        top.Fail(JobFileError::BadValue, "version", "0");
        return false;
    }

    JobFile job;
    job.Chip = top.String("chip");
    // Ok() comes first so that an absent chip stays a missing field and is not reported as an
    // unknown one.
    if (top.Ok() && job::FindChipEntry(job.Chip) == nullptr) {
        problem->Code = JobFileError::UnknownChip;
        problem->Field = "chip";
        problem->Detail = job.Chip;
        return false;
    }

    FieldReader file = top.Object("objectFile");
    const std::string path = file.String("path");
    // An empty path would resolve to the job folder itself.
    if (file.Ok() && path.empty()) file.Fail(JobFileError::BadValue, "path", "\"\"");
    // An absolute path ignores jobDir. With jobDir "/jobs", "fw/../a.hex" becomes "/jobs/a.hex".
    job.Object.Path = QDir::cleanPath(QDir(jobDir).absoluteFilePath(Q(path))).toStdString();
    job.Object.Size = static_cast<int64_t>(file.Count("size", kMaxExactInteger));
    job.Object.Modified = file.String("modified");
    // The maximum given to Count() is what makes the narrowing cast lossless; the same holds for
    // the other casts of counts below.
    job.Object.Crc = static_cast<uint16_t>(file.Count("crc", 0xFFFF));
    job.Object.Acc = static_cast<uint16_t>(file.Count("acc", 0xFFFF));

    FieldReader opt = top.Object("options");
    job::OptionState& o = job.Options;
    // "c2" reads as 0 and "jtag" as 1. SerializeJobFile chooses the word by kInterfaceJtagSwd, and
    // the voltage by kVoltage50, so the list order has to agree with those constants.
    o.InterfaceIndex = opt.Word("interface", {"c2", "jtag"});
    o.VoltageIndex = opt.Word("voltage", {"3.3", "5.0"});
    o.EnSecuChkBox = opt.Bool("lockAfterVerify");
    o.ChkBoxLockSiM3x = opt.Bool("lockChip");
    o.RdLock = opt.LockCells("readLock");
    o.WtErsLock = opt.LockCells("writeEraseLock");
    FieldReader sn = opt.Object("serial");
    o.CheckBoxSN = sn.Bool("enabled");
    o.SNEdit = sn.IntegerText("start", job::kSerialEditMaxLength, 0xFFFFFFFFu);
    // The gain is limited to 16 bits, like the gain in each programmer's count below, while start
    // and address may use all 32.
    o.GainEdit = sn.IntegerText("gain", job::kGainEditMaxLength, 0xFFFF);
    o.AddrEdit = sn.IntegerText("address", job::kSerialEditMaxLength, 0xFFFFFFFFu);
    o.ChkBoxSnOrd = sn.Bool("bigEndian");
    o.ChkBoxPCSN = sn.Bool("online");
    o.ChkBoxSNDP = sn.Bool("showDecimal");
    FieldReader qty = opt.Object("quantity");
    o.CheckBoxCtrl = qty.Bool("enabled");
    o.SpinEditNum = qty.SpinText("limit", job::kQuantityLimits);
    o.SpinEditPow = opt.SpinText("powerOnMs", job::kPowerOnLimits);
    FieldReader detect = opt.Object("autoDetect");
    o.ChkBoxAuto = detect.Bool("enabled");
    o.SpinEditIn = detect.SpinText("inMs", job::kInStableLimits);
    o.SpinEditOut = detect.SpinText("outMs", job::kOffStableLimits);
    o.CheckBox1 = opt.Bool("shutPowerAfterProgram");
    o.CheckBoxPIO = opt.Bool("usePio");

    FieldReader serial = top.Object("serialization");
    job.Serial.NextSerial = static_cast<uint32_t>(serial.Count("nextSerial", 0xFFFFFFFFu));
    job.Serial.PartsProgrammed = serial.Count("partsProgrammed", kMaxExactInteger);
    // Jobs saved before series had an identity have none; one is given at the first use.
    if (serial.Ok() && serial.Has("countedBy")) job.Serial.CountedBy = serial.String("countedBy");
    if (serial.Ok() && serial.Has("programmers")) {
        (void)serial.Object("programmers");  // an object, or the field's problem
        const QJsonObject all = serial.Raw("programmers");
        for (auto it = all.begin(); it != all.end() && serial.Ok(); ++it) {
            // The reader is built by hand to put the programmer's key into the field name. An
            // entry that is not an object becomes an empty one, so its "next" is reported as
            // missing.
            FieldReader one(it.value().toObject(),
                            "serialization.programmers." + it.key().toStdString() + ".", problem);
            job::ProgrammerCount c;
            c.Next = static_cast<uint32_t>(one.Count("next", 0xFFFFFFFFu));
            c.Gain = static_cast<uint16_t>(one.Count("gain", 0xFFFF));
            // Stored only when both numbers were read, since Count() returns 0 after a problem.
            if (serial.Ok()) job.Serial.Counting[it.key().toStdString()] = c;
        }
    }
    if (serial.Ok() && serial.Has("series")) {
        job.Serial.SeriesId = serial.String("series");
        if (serial.Ok() && !IsSeriesId(job.Serial.SeriesId)) {
            serial.Fail(JobFileError::BadValue, "series", "\"" + job.Serial.SeriesId + "\"");
        }
    }

    // The reads above run on after a problem and yield placeholders. This test keeps such a
    // half-filled job from reaching the caller.
    if (problem->Code != JobFileError::None) return false;
    *out = std::move(job);
    return true;
}

QByteArray SerializeJobFile(const JobFile& job, const QString& jobDir) {
    const job::OptionState& o = job.Options;
    const QString objectPath = Q(job.Object.Path);
    // A relative path lets the job folder move together with its object file. A file outside it
    // keeps its full path.
    const QString storedPath = Inside(jobDir, objectPath)
                                   ? QDir(jobDir).relativeFilePath(objectPath)
                                   : QDir::cleanPath(objectPath);

    // JSON numbers are doubles here, so sizes are exact up to 2^53, the same limit that
    // ParseJobFile sets.
    QJsonObject file{{"path", storedPath},
                     {"size", static_cast<double>(job.Object.Size)},
                     {"modified", Q(job.Object.Modified)},
                     {"crc", job.Object.Crc},
                     {"acc", job.Object.Acc}};
    QJsonObject serial{{"enabled", o.CheckBoxSN},    {"start", Q(o.SNEdit)},
                       {"gain", Q(o.GainEdit)},      {"address", Q(o.AddrEdit)},
                       {"bigEndian", o.ChkBoxSnOrd}, {"online", o.ChkBoxPCSN},
                       {"showDecimal", o.ChkBoxSNDP}};
    // Edit and spin texts are written as strings, as IntegerText and SpinText require. An
    // interface other than kInterfaceJtagSwd is written as "c2", and a voltage other than
    // kVoltage50 as "3.3".
    QJsonObject options{
        {"interface", o.InterfaceIndex == job::kInterfaceJtagSwd ? "jtag" : "c2"},
        {"voltage", o.VoltageIndex == job::kVoltage50 ? "5.0" : "3.3"},
        {"lockAfterVerify", o.EnSecuChkBox},
        {"lockChip", o.ChkBoxLockSiM3x},
        {"readLock", Q(LockCellsText(o.RdLock))},
        {"writeEraseLock", Q(LockCellsText(o.WtErsLock))},
        {"serial", serial},
        {"quantity", QJsonObject{{"enabled", o.CheckBoxCtrl}, {"limit", Q(o.SpinEditNum)}}},
        {"powerOnMs", Q(o.SpinEditPow)},
        {"autoDetect",
         QJsonObject{
             {"enabled", o.ChkBoxAuto}, {"inMs", Q(o.SpinEditIn)}, {"outMs", Q(o.SpinEditOut)}}},
        {"shutPowerAfterProgram", o.CheckBox1},
        {"usePio", o.CheckBoxPIO}};
    QJsonObject serialization{{"nextSerial", static_cast<double>(job.Serial.NextSerial)},
                              {"partsProgrammed", static_cast<double>(job.Serial.PartsProgrammed)}};
    // Left out when empty: ParseJobFile takes a missing series as none, but refuses an empty text
    // because IsSeriesId does.
    if (!job.Serial.SeriesId.empty()) serialization.insert("series", Q(job.Serial.SeriesId));
    if (!job.Serial.CountedBy.empty()) serialization.insert("countedBy", Q(job.Serial.CountedBy));
    if (!job.Serial.Counting.empty()) {
        QJsonObject counts;
        for (const auto& [key, c] : job.Serial.Counting) {
            counts.insert(Q(key), QJsonObject{{"next", static_cast<double>(c.Next)},
                                              {"gain", static_cast<double>(c.Gain)}});
        }
        serialization.insert("programmers", counts);
    }
    QJsonObject root{{"format", kJobFormatName}, {"version", kJobFormatVersion},
                     {"chip", Q(job.Chip)},      {"objectFile", file},
                     {"options", options},       {"serialization", serialization}};
    // QJsonObject keeps its keys sorted, so the order of the fields in the text does not follow
    // the lists above.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ReadJobFile(const QString& path, JobFile* out, JobFileProblem* problem) {
    *problem = {};
    QByteArray bytes;
    std::string reason;
    if (!ReadRegularFile(path, kMaxJobFileBytes, &bytes, &reason)) {
        problem->Code = JobFileError::Unreadable;
        problem->Detail = reason;
        return false;
    }
    // The folder of the job file, not the working directory, is the base for a relative object
    // path.
    return ParseJobFile(bytes, QFileInfo(path).absolutePath(), out, problem);
}

bool WriteJobFile(const QString& path, const JobFile& job, JobFileProblem* problem) {
    *problem = {};
    const QString dir = QFileInfo(path).absolutePath();
    const QByteArray bytes = SerializeJobFile(job, dir);
    // A job that no program could open again is not written (a gain of "-1" in the edit, a
    // text past its length): the old file stays, and the problem names the field.
    JobFile back;
    // The parsed copy serves only as a check and is dropped. The same folder is used both ways, so
    // a relative object path resolves as it will when the job is opened.
    if (!ParseJobFile(bytes, dir, &back, problem)) return false;
    std::string reason;
    if (!SaveSynced(path, bytes, &reason)) {
        problem->Code = JobFileError::WriteFailed;
        problem->Detail = reason;
        return false;
    }
    return true;
}

bool IsSeriesId(const std::string& id) {
    if (id.empty() || id.size() > kMaxSeriesIdLength) return false;
    // Plain ASCII ranges, so the answer does not depend on the locale and accented letters are
    // refused.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

std::string NewSeriesId() {
    char text[24];
    const quint64 v = QRandomGenerator::system()->generate64();
    // Padded to 16 digits, so 255 gives "00000000000000ff". With the closing zero that takes 17 of
    // the 24 bytes, and the digits pass IsSeriesId.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

bool StampObjectFile(const QString& path, ObjectFileStamp* stamp) {
    const QFileInfo info(path);
    // A missing file or a folder ends here, with the stamp untouched.
    if (!info.isFile()) return false;
    stamp->Path = QDir::cleanPath(info.absoluteFilePath()).toStdString();
    stamp->Size = info.size();
    // Written in UTC and whole seconds, so the text does not change with the station's time zone.
    stamp->Modified = info.lastModified().toUTC().toString(Qt::ISODate).toStdString();
    return true;
}

}  // namespace kelvor::production
