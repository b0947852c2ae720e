// The main window as the logic sees it: the information log, the boxes and file dialogs, the
// port list, the window's shell and the chip view.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/widgets/FileFilter.h"
#include "operations/widgets/PacedLog.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "operations/widgets/WindowText.h"
#include "platform/Beep.h"
#include "platform/PortDiscovery.h"

namespace kelvor::ops {

using window::Q;

// --- InfoLog -----------------------------------------------------------------------------

void TSilabProgrammer::AppendLine(std::string_view line) {
    log_->Append(line);
}

void TSilabProgrammer::AppendMarkedLine(std::string_view line, seam::LineKind kind) {
    log_->Append(line, kind);
}

void TSilabProgrammer::Clear() {
    log_->Clear();
}

QString TSilabProgrammer::LogText() const {
    return log_->Text();
}

// --- Dialogs -----------------------------------------------------------------------------

void TSilabProgrammer::Information(std::string_view text) {
    log_->Flush();  // the log behind a box shows what led to it
    QMessageBox::information(this, Q(editions::windowTexts().BoxInformation), Q(text),
                             QMessageBox::Ok);
}

void TSilabProgrammer::Warning(std::string_view text) {
    log_->Flush();
    QMessageBox::warning(this, Q(editions::windowTexts().BoxWarning), Q(text), QMessageBox::Ok);
}

void TSilabProgrammer::Error(std::string_view text) {
    log_->Flush();
    QMessageBox::critical(this, Q(editions::windowTexts().BoxError), Q(text), QMessageBox::Ok);
}

seam::VerifyAnswer TSilabProgrammer::VerifyDifference(std::string_view text) {
    log_->Flush();
    // A differing byte is an error the operator acknowledges, not a question.
    QMessageBox box(QMessageBox::Critical, Q(editions::windowTexts().BoxError), Q(text),
                    QMessageBox::Yes | QMessageBox::Abort, this);
    box.setObjectName(QStringLiteral("VerifyDifferenceBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Abort);
    return box.exec() == QMessageBox::Yes ? seam::VerifyAnswer::Yes : seam::VerifyAnswer::Abort;
}

namespace {

// The file dialog with the logic's filter list, the selected filter 1-based as the logic
// counts it.
bool AskFileName(QWidget* parent, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                 std::string_view filter, int selected, std::string* path) {
    QFileDialog dialog(parent);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    const QStringList filters = ToQtNameFilters(filter);
    dialog.setNameFilters(filters);
    if (selected >= 1 && selected <= filters.size()) dialog.selectNameFilter(filters[selected - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    return true;
}

}  // namespace

bool TSilabProgrammer::OpenFileName(std::string_view filter, int selected, std::string* path) {
    log_->Flush();
    return AskFileName(this, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, filter, selected,
                       path);
}

bool TSilabProgrammer::SaveFileName(std::string_view filter, int selected, std::string* path) {
    log_->Flush();
    return AskFileName(this, QFileDialog::AnyFile, QFileDialog::AcceptSave, filter, selected, path);
}

// --- PortList ----------------------------------------------------------------------------

void TSilabProgrammer::ClearEntries() {
    const QString text = ComboBoxCOM->currentText();
    ComboBoxCOM->clear();
    ComboBoxCOM->setEditText(text);
}

void TSilabProgrammer::AddEntry(const std::string& name) {
    // The entry shows the short name; the full one, which is what is opened, is its data.
    const QString entry = QString::fromStdString(name);
    const QString text = ComboBoxCOM->currentText();
    int at = 0;
    while (at < ComboBoxCOM->count() && ComboBoxCOM->itemData(at).toString() < entry) ++at;
    ComboBoxCOM->insertItem(at, QString::fromStdString(platform::PortDiscovery::ShortName(name)),
                            entry);
    ComboBoxCOM->setItemData(at, entry, Qt::ToolTipRole);
    ComboBoxCOM->setEditText(text);
}

void TSilabProgrammer::RemoveEntry(const std::string& name) {
    for (size_t i = 0; i < EntryCount(); ++i) {
        if (Entry(i) != name) continue;
        const QString text = ComboBoxCOM->currentText();
        ComboBoxCOM->removeItem(static_cast<int>(i));
        ComboBoxCOM->setEditText(text);
        return;
    }
}

size_t TSilabProgrammer::EntryCount() const {
    return static_cast<size_t>(ComboBoxCOM->count());
}

std::string TSilabProgrammer::Entry(size_t index) const {
    return ComboBoxCOM->itemData(static_cast<int>(index)).toString().toStdString();
}

void TSilabProgrammer::SetText(const std::string& text) {
    portText_ = text;
    ComboBoxCOM->setEditText(QString::fromStdString(platform::PortDiscovery::ShortName(text)));
    ComboBoxCOM->lineEdit()->setCursorPosition(0);
    ComboBoxCOM->setToolTip(QString::fromStdString(text));
}

std::string TSilabProgrammer::Text() const {
    return portText_.empty() ? ComboBoxCOM->currentText().toStdString() : portText_;
}

// --- WindowShell -------------------------------------------------------------------------

void TSilabProgrammer::Beep() {
    platform::DefaultBeep();
}

void TSilabProgrammer::BringChipSettingToFront() {
    ViewPageCtrl->setCurrentWidget(TabSheetChipSet);
}

void TSilabProgrammer::SetInfoPanelCaption(std::string_view text) {
    InfoPanel->setText(Q(text));
}

void TSilabProgrammer::SetCounterPanel(std::string_view text) {
    StatusPanels[5]->setText(Q(text));
}

void TSilabProgrammer::SetTimerEnabled(bool enabled) {
    if (enabled && !Timer1->isActive()) Timer1->start();
    if (!enabled) Timer1->stop();
}

// --- ChipView ----------------------------------------------------------------------------

void TSilabProgrammer::SetMCUNameEditText(std::string_view text) {
    GroupBox1->MCUNameEdit->setText(Q(text));
}

void TSilabProgrammer::ApplyFamilySetup(const job::FamilySetup& setup) {
    SpdBtnErase->setVisible(setup.SpdBtnEraseVisible);
    EraseChip1->setVisible(setup.EraseChip1Visible);
    BlankCheck1->setVisible(setup.BlankCheck1Visible);
    SpdBtnBlankChk->setVisible(setup.SpdBtnBlankChkVisible);
    SpdBtnVerify->setVisible(setup.SpdBtnVerifyVisible);
    VeriufyProg1->setVisible(setup.VeriufyProg1Visible);
    AutoSpdBtn->setVisible(setup.AutoSpdBtnVisible);
    AutoProgram1->setVisible(setup.AutoProgram1Visible);
    AutoSpdBtn->setEnabled(setup.AutoSpdBtnEnabled);
    SpdBtnBlankChk->setEnabled(setup.SpdBtnBlankChkEnabled);
    SpdBtnVerify->setEnabled(setup.SpdBtnVerifyEnabled);
    GroupBox1->ApplyFamilySetup(setup);
    GroupBoxCfg->ApplyFamilySetup(setup);
}

void TSilabProgrammer::SetFlashSizeLabel(std::string_view caption, bool visible) {
    GroupBox1->lbFlashSize->setText(Q(caption));
    GroupBox1->lbFlashSize->setVisible(visible);
}

job::ChipMenuGeometry TSilabProgrammer::MenuGeometry() const {
    // The window's outer edges, as the menu position is worked out from them.
    const QPoint origin = frameGeometry().topLeft();
    return job::ChipMenuGeometry{origin.x(), origin.y(), GroupBox1->DevButton->x(),
                                 GroupBox1->DevButton->width(), ViewPageCtrl->y()};
}

void TSilabProgrammer::ShowChipSelect(job::ChipMenuPoint menuAt) {
    ChipSelectForm->SetMenuPosition(menuAt.X, menuAt.Y);
    ChipSelectForm->exec();
}

}  // namespace kelvor::ops
