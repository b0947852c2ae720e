/*
 * Shows the nested chip menu in a small modal window and hands the chosen chip to the job. The
 * constructor builds the menu once from the catalog's flat item list; showing the window or
 * clicking it then pops the menu up at the stored point, so SetMenuPosition belongs before the
 * show. An entry carries its catalog index, and triggering it runs EntryClick, which applies the
 * chip, emits the caption and closes the dialog as accepted.
 */
#include "job/widgets/TChipSelectForm.h"

#include <array>

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "editions/CatalogTexts.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/JobContext.h"

namespace kelvor::job {

namespace {

// Searches depth first in menu order and returns the first match. A submenu's own title is not
// compared, so a group that shares a chip's caption is passed over.
QAction* FindEntry(const QMenu* menu, const QString& caption) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            if (QAction* inner = FindEntry(action->menu(), caption)) return inner;
        } else if (!action->isSeparator() && action->text() == caption) {
            return action;
        }
    }
    return nullptr;
}

QString TextOf(std::string_view caption) {
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

QString MenuText(std::string_view caption) {
    // A menu takes '&' as the mark of a shortcut letter; a caption shows it as it stands.
    return TextOf(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

TChipSelectForm::TChipSelectForm(JobContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    const editions::CatalogTexts& texts = editions::catalogTexts();
    setObjectName(QStringLiteral("TChipSelectForm"));
    setWindowTitle(QString::fromUtf8(texts.ChipSelectCaption));
    setModal(true);

    label1_ = new QLabel(QString::fromUtf8(texts.ChipSelectLabel), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAlignment(Qt::AlignCenter);
    // The label fills the window's layout and receives the clicks made on it, so the filter is
    // what brings them to FormClick.
    label1_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_);
    setFixedSize(200, 60);

    // The menu opens only when this window asks for it, never on a right click by itself.
    setContextMenuPolicy(Qt::NoContextMenu);
    popupMenuSilab_ = new QMenu(this);
    popupMenuSilab_->setObjectName(QStringLiteral("PopupMenuSilab"));
    BuildMenu();
}

void TChipSelectForm::BuildMenu() {
    // The open submenu at each depth while the flat list is walked.
    std::array<QMenu*, 3> menus{popupMenuSilab_, nullptr, nullptr};
    for (const ChipMenuItem& item : ChipMenuItems()) {
        // An item below the third level, or one with no group opened above it, is dropped; this
        // keeps the index in range and the menu pointer non-null.
        if (item.Depth >= menus.size() || menus[item.Depth] == nullptr) continue;
        QMenu* menu = menus[item.Depth];
        switch (item.Kind) {
            case ChipMenuItemKind::Separator:
                menu->addSeparator();
                break;
            case ChipMenuItemKind::Group: {
                QMenu* sub = menu->addMenu(MenuText(CaptionOf(item)));
                // A group at depth 0 becomes the parent of the depth 1 items that follow it. A
                // group at depth 2 is still added, but there is no slot for children of its own.
                if (item.Depth + 1u < menus.size()) menus[item.Depth + 1u] = sub;
                break;
            }
            case ChipMenuItemKind::Entry: {
                QAction* action = menu->addAction(MenuText(CaptionOf(item)));
                const int index = item.Index;
                action->setData(index);
                connect(action, &QAction::triggered, this, [this, index] { EntryClick(index); });
                break;
            }
        }
    }
}

void TChipSelectForm::SetMenuPosition(int32_t x, int32_t y) {
    menuX_ = x;
    menuY_ = y;
}

void TChipSelectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TChipSelectForm::FormShow() {
    move(menuX_ + 5, menuY_ + 10);
    popupMenuSilab_->popup(QPoint(menuX_, menuY_));
}

void TChipSelectForm::FormClick() {
    popupMenuSilab_->popup(QPoint(menuX_, menuY_));
}

void TChipSelectForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FormClick();
    QDialog::mouseReleaseEvent(event);
}

bool TChipSelectForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label1_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        FormClick();
        // Returning true ends the release here; passed on, it could also reach the window's
        // mouseReleaseEvent and pop the menu up a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TChipSelectForm::EntryClick(int entryIndex) {
    const auto entries = ChipEntries();
    // An index outside the catalog changes nothing: the job is untouched, no signal goes out and
    // the window stays open.
    if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= entries.size()) return;
    ChipEntryClick(ctx_, static_cast<size_t>(entryIndex));
    emit chipChosen(TextOf(entries[static_cast<size_t>(entryIndex)].Caption));
    accept();
}

QAction* TChipSelectForm::EntryAction(const QString& caption) const {
    return FindEntry(popupMenuSilab_, caption);
}

}  // namespace kelvor::job
