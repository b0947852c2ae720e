/*
 * Edits the station's line database settings in a small form, tries the connection on request and
 * saves on OK. The constructor fills the fields from the settings passed in; after that the test
 * and the save both work from what the fields hold at that moment. One label serves both: it shows
 * the outcome of a test or the reason a save failed.
 */
#include "operations/widgets/LineDatabaseDialog.h"

#include <string>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>
#include <QVBoxLayout>

#include "editions/LineDbTexts.h"
#include "linedb/LineDatabase.h"

namespace kelvor::ops {

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

LineDatabaseDialog::LineDatabaseDialog(const linedb::StationSettings& settings, QWidget* parent)
    : QDialog(parent) {
    const auto& t = editions::lineDbTexts();
    setObjectName(QStringLiteral("LineDatabaseDialog"));
    setWindowTitle(Q(t.DialogTitle));
    auto* form = new QFormLayout;
    uri_ = new QLineEdit(settings.Uri, this);
    uri_->setObjectName(QStringLiteral("DatabaseUri"));
    uri_->setPlaceholderText(Q(t.UriHint));
    uri_->setMinimumWidth(360);
    station_ = new QLineEdit(settings.Station, this);
    station_->setObjectName(QStringLiteral("StationName"));
    // The host name is only a hint shown while the field is empty: Settings() then returns an
    // empty name, not the hint.
    station_->setPlaceholderText(QSysInfo::machineHostName());
    ahead_ = new QSpinBox(this);
    ahead_->setObjectName(QStringLiteral("ReserveAhead"));
    // The range has to come before the value: a spin box starts out at 0 to 99, so a stored 150
    // set first would be cut to 99.
    ahead_->setRange(0, static_cast<int>(linedb::kMostReservedAhead));
    ahead_->setValue(static_cast<int>(settings.ReserveAhead));
    form->addRow(Q(t.UriLabel), uri_);
    form->addRow(Q(t.StationLabel), station_);
    form->addRow(Q(t.ReserveAheadLabel), ahead_);

    test_ = new QPushButton(Q(t.TestConnection), this);
    test_->setObjectName(QStringLiteral("TestConnection"));
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("TestResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(test_, &QPushButton::clicked, this, &LineDatabaseDialog::TestConnection);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LineDatabaseDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LineDatabaseDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(test_, 0, Qt::AlignLeft);
    layout->addWidget(result_);
    layout->addWidget(buttons);
}

// Blanks around typed or pasted text are dropped here, and the spin box's lower limit of 0 keeps
// the cast from wrapping.
linedb::StationSettings LineDatabaseDialog::Settings() const {
    return {uri_->text().trimmed(), station_->text().trimmed(),
            static_cast<uint32_t>(ahead_->value())};
}

void LineDatabaseDialog::TestConnection() {
    const auto& t = editions::lineDbTexts();
    result_->setText(QString());
    // The connect is bounded by its time-out; the cursor says the window waits for it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    linedb::LineDatabase db;
    std::string reason;
    linedb::DatabaseStatus status;
    // Status() runs only once Open() has succeeded, so a failed open leaves its own reason to be
    // shown.
    const bool ok =
        db.Open(uri_->text().trimmed(), &reason) && db.Status(Settings().Station, &status, &reason);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        result_->setText(QString::fromStdString(reason));
    } else if (status.SchemaVersion == 0) {
        result_->setText(Q(t.StatusNoSchema).arg(db.Where()));
    } else {
        result_->setText(Q(t.TestPassed).arg(db.Where()).arg(status.SchemaVersion));
    }
}

QString LineDatabaseDialog::TestResult() const {
    return result_->text();
}

// The base accept() runs only after a successful save, so exec() returns Accepted only when the
// settings were stored and the caller can load them again. After a failed save the dialog stays
// open with the entries as typed.
void LineDatabaseDialog::accept() {
    std::string reason;
    if (!linedb::SaveStationSettings(Settings(), &reason)) {
        result_->setText(QString::fromStdString(reason));
        return;
    }
    QDialog::accept();
}

}  // namespace kelvor::ops
