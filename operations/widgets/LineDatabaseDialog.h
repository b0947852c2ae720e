#pragma once

#include <QDialog>

#include "linedb/StationSettings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kelvor::ops {

// File > Line Database...: the station's database URI, its name and the numbers it takes
// ahead, with a button that tries the connection before anything is kept.
class LineDatabaseDialog : public QDialog {
    Q_OBJECT
  public:
    LineDatabaseDialog(const linedb::StationSettings& settings, QWidget* parent = nullptr);

    [[nodiscard]] linedb::StationSettings Settings() const;
    // Tries the URI in the edit; the result is shown beside the button.
    void TestConnection();
    // The result line of the last test (for the tests).
    [[nodiscard]] QString TestResult() const;

    void accept() override;

  private:
    QLineEdit* uri_ = nullptr;
    QLineEdit* station_ = nullptr;
    QSpinBox* ahead_ = nullptr;
    QPushButton* test_ = nullptr;
    QLabel* result_ = nullptr;
};

}  // namespace kelvor::ops
