/*
 * Builds the About box with its children at fixed positions instead of in a layout, taking the
 * texts from the edition's table. The main window keeps one instance and runs it again for each
 * showing, so OK only hides it.
 */
#include "operations/widgets/TAboutForm.h"

#include <QLabel>
#include <QPushButton>

#include "editions/WindowTexts.h"
#include "operations/widgets/ToolbarIcons.h"

namespace kelvor::ops {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    const auto& t = editions::windowTexts();
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QString::fromUtf8(t.AboutCaption));
    setFixedSize(383, 247);
    // This replaces the whole set of window flags, so Qt::Dialog has to be named again for the box
    // to remain a dialog.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* product = new QLabel(QString::fromUtf8(t.AboutProduct), this);
    product->setObjectName(QStringLiteral("ProductName"));
    product->setGeometry(8, 16, 265, 25);
    product->setWordWrap(true);
    QFont big = product->font();
    big.setPixelSize(13);
    product->setFont(big);

    auto* family = new QLabel(QString::fromUtf8(t.AboutFamily), this);
    family->setObjectName(QStringLiteral("Comments"));
    family->setGeometry(8, 40, 241, 17);

    auto* version = new QLabel(QString::fromUtf8(t.AboutVersion), this);
    version->setObjectName(QStringLiteral("Version"));
    version->setGeometry(144, 64, 89, 20);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("ProgramIcon"));
    logo->setGeometry(272, 8, 97, 89);
    logo->setPixmap(MakeToolIcon(ToolIcon::Logo).pixmap(89, 89));
    // The pixmap is asked for at 89 by 89 while the label is 97 by 89, so scaling stretches it
    // slightly to fill the width.
    logo->setScaledContents(true);

    auto* ok = new QPushButton(QString::fromUtf8(t.AboutOk), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(160, 216, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kelvor::ops
