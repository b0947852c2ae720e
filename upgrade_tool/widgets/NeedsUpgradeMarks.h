#pragma once

#include <QSet>
#include <QString>

namespace kelvor::upgrade {

// The programmers (by USB serial number) whose firmware an interrupted or unverified
// upgrade left incomplete. A mark stays, across runs of the tool, until an upgrade of that
// programmer passes its verify.
class NeedsUpgradeMarks {
  public:
    // path names the settings file that keeps the marks; empty keeps them in memory only.
    explicit NeedsUpgradeMarks(QString path);

    [[nodiscard]] bool Has(const QString& serial) const { return marks_.contains(serial); }
    void Set(const QString& serial, bool needsUpgrade);

  private:
    QString path_;
    QSet<QString> marks_;
};

}  // namespace kelvor::upgrade
