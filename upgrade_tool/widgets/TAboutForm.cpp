#include "upgrade_tool/widgets/TAboutForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "upgrade_tool/UpgradeTexts.h"

namespace kelvor::upgrade {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    const UpgradeTexts& t = upgradeTexts();
    setObjectName("AboutForm");
    setWindowTitle(QString::fromUtf8(t.aboutCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromUtf8(t.aboutTitle), this);
    title->setObjectName("ProductName");
    auto* version = new QLabel(QString::fromUtf8(t.aboutVersion), this);
    version->setObjectName("Version");
    QFont bold = version->font();
    bold.setBold(true);
    title->setFont(bold);
    version->setFont(bold);
    auto* date = new QLabel(QString::fromUtf8(t.aboutDate), this);
    date->setObjectName("ReleaseDate");
    auto* ok = new QPushButton(QString::fromUtf8(t.okButton), this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    for (QLabel* label : {title, version, date}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addWidget(ok, 0, Qt::AlignCenter);
    setModal(true);
}

}  // namespace kelvor::upgrade
