#pragma once

#include <QDialog>

namespace kelvor::upgrade {

class TAboutForm : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutForm(QWidget* parent);
};

}  // namespace kelvor::upgrade
