#pragma once

#include <QDialog>

namespace kelvor::ops {

// The About box: product, family line, version, logo and OK.
class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* parent = nullptr);
};

}  // namespace kelvor::ops
