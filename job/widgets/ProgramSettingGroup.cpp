#include "job/widgets/ProgramSettingGroup.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QValidator>

#include <utility>

#include "editions/OptionTexts.h"
#include "job/ChipView.h"
#include "job/widgets/WidgetPlacement.h"

namespace kelvor::job {

namespace {

// Limits what can be typed or pasted, not what the field is given: a step may reach a value
// with more digits than can be typed.
class TypedLengthValidator : public QValidator {
  public:
    TypedLengthValidator(int maxLength, QObject* parent)
        : QValidator(parent), maxLength_(maxLength) {}
    State validate(QString& input, int&) const override {
        return input.size() > maxLength_ ? Invalid : Acceptable;
    }

  private:
    int maxLength_;
};

constexpr int kSpinButtonWidth = 15;

}  // namespace

SpinEdit::SpinEdit(const SpinLimits& limits, int32_t value, QWidget* parent)
    : QLineEdit(QString::number(value), parent),
      limits_(limits),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    if (limits.MaxLength > 0) setValidator(new TypedLengthValidator(limits.MaxLength, this));
    for (auto* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setCursor(Qt::ArrowCursor);
        b->setIconSize(QSize(7, 5));
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setObjectName(QStringLiteral("Up"));
    down_->setObjectName(QStringLiteral("Down"));
    connect(up_, &QToolButton::clicked, this, [this] { StepBy(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
    setTextMargins(0, 0, kSpinButtonWidth, 0);
}

int32_t SpinEdit::Value() const {
    return SpinValue(text().toStdString(), limits_);
}

void SpinEdit::StepBy(int direction) {
    setText(QString::number(StepSpinValue(text().toStdString(), limits_, direction)));
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    // Only leaving the field for another control counts, not the window losing activation.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        std::string clamped;
        if (ClampSpinText(text().toStdString(), limits_, &clamped)) {
            setText(QString::fromStdString(clamped));
        }
    }
    QLineEdit::focusOutEvent(event);
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        StepBy(event->key() == Qt::Key_Up ? +1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(width() - kSpinButtonWidth, 0, kSpinButtonWidth, half);
    down_->setGeometry(width() - kSpinButtonWidth, half, kSpinButtonWidth, height() - half);
}

void HexKeyEdit::keyPressEvent(QKeyEvent* event) {
    // The text as the key would find it: a selection is replaced by what is typed.
    QString before = text();
    int at = cursorPosition();
    if (hasSelectedText()) {
        at = selectionStart();
        before.remove(at, selectedText().size());
    }
    const std::string bytes = before.toStdString();
    for (const QChar c : event->text()) {
        if (!AddrEditAcceptsKey(bytes, static_cast<size_t>(at), c.unicode())) {
            event->accept();  // swallowed, as if never typed
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

ProgramSettingGroup::ProgramSettingGroup(QWidget* parent)
    : QGroupBox(Q(editions::optionTexts().GroupProgramSetting), parent) {
    const auto& t = editions::optionTexts();
    setObjectName(QStringLiteral("GroupBoxCfg"));
    setGeometry(0, 184, 361, 241);

    LabelSNC = Place(new QLabel(Q(t.InitialSerial), this), "LabelSNC", 8, 24, 74, 13);
    SNEdit = Place(new QLineEdit(QStringLiteral("0x00000000"), this), "SNEdit", 84, 20, 92, 21);
    SNEdit->setMaxLength(kSerialEditMaxLength);
    ChkBoxSNDP = Place(new QCheckBox(Q(t.ShowDecimal), this), "ChkBoxSNDP", 184, 22, 170, 17);
    ChkBoxSNDP->setChecked(t.ShowDecimalAtStart);  // the text keeps its notation until a click

    LabelSNAddr = Place(new QLabel(Q(t.SerialAddress), this), "LabelSNAddr", 8, 52, 74, 13);
    AddrEdit =
        Place(new HexKeyEdit(QStringLiteral("0x0000FFF0"), this), "AddrEdit", 84, 48, 92, 21);
    AddrEdit->setMaxLength(kSerialEditMaxLength);
    AddrEdit->setToolTip(Q(t.SerialAddressHint));
    ChkBoxSnOrd = Place(new QCheckBox(Q(t.BigEndian), this), "ChkBoxSnOrd", 184, 50, 170, 17);

    LabelSnGain = Place(new QLabel(Q(t.SerialGain), this), "LabelSnGain", 8, 80, 54, 13);
    GainEdit = Place(new QLineEdit(QStringLiteral("0x01"), this), "GainEdit", 64, 76, 42, 21);
    GainEdit->setMaxLength(kGainEditMaxLength);
    CheckBoxSN = Place(new QCheckBox(Q(t.EnableSerial), this), "CheckBoxSN", 112, 78, 124, 17);
    CheckBoxSN->setToolTip(Q(t.EnableSerialHint));
    ChkBoxPCSN = Place(new QCheckBox(Q(t.OnlineSerial), this), "ChkBoxPCSN", 238, 78, 118, 17);

    LabelMaxNum = Place(new QLabel(Q(t.QuantityLimited), this), "LabelMaxNum", 8, 114, 86, 13);
    SpinEditNum = Place(new SpinEdit(kQuantityLimits, 0, this), "SpinEditNum", t.QuantitySpinRect);
    CheckBoxCtrl =
        Place(new QCheckBox(Q(t.QuantityControl), this), "CheckBoxCtrl", t.QuantityControlRect);

    Label1 = Place(new QLabel(Q(t.PowerOnTime), this), "Label1", t.PowerOnTimeRect);
    SpinEditPow = Place(new SpinEdit(kPowerOnLimits, 100, this), "SpinEditPow", t.PowerOnSpinRect);
    CheckBoxPIO = Place(new QCheckBox(Q(t.PioCheck), this), "CheckBoxPIO", 210, 150, 145, 17);
    CheckBoxPIO->hide();

    ChkBoxAuto = Place(new QCheckBox(Q(t.AutoDetection), this), "ChkBoxAuto", 8, 182, 130, 17);
    CheckBox1 = Place(new QCheckBox(Q(t.ShutPowerOut), this), "CheckBox1", 140, 182, 215, 17);
    CheckBox1->setChecked(true);

    LabelTimIn = Place(new QLabel(Q(t.InStableTime), this), "LabelTimIn", t.InStableLabelRect);
    SpinEditIn = Place(new SpinEdit(kInStableLimits, 500, this), "SpinEditIn", t.InStableSpinRect);
    LabelTimOut = Place(new QLabel(Q(t.OffStableTime), this), "LabelTimOut", t.OffStableLabelRect);
    const int outLeft = t.OffStableLabelRect.left + t.OffStableLabelRect.width + 2;
    SpinEditOut = Place(new SpinEdit(kOffStableLimits, 500, this), "SpinEditOut", outLeft, 210,
                        354 - outLeft, 22);

    const std::pair<QLabel*, QWidget*> captions[] = {
        {LabelSNC, SNEdit},         {LabelSNAddr, AddrEdit}, {LabelSnGain, GainEdit},
        {LabelMaxNum, SpinEditNum}, {Label1, SpinEditPow},   {LabelTimIn, SpinEditIn},
        {LabelTimOut, SpinEditOut},
    };
    for (const auto& [caption, field] : captions) FitCaption(caption, field->x());

    // Enabled by their check boxes.
    for (QWidget* w : {static_cast<QWidget*>(SNEdit), static_cast<QWidget*>(GainEdit),
                       static_cast<QWidget*>(AddrEdit), static_cast<QWidget*>(ChkBoxPCSN),
                       static_cast<QWidget*>(SpinEditNum), static_cast<QWidget*>(SpinEditIn),
                       static_cast<QWidget*>(SpinEditOut)}) {
        w->setEnabled(false);
    }
}

void ProgramSettingGroup::ReadState(OptionState& state) const {
    state.SNEdit = SNEdit->text().toStdString();
    state.GainEdit = GainEdit->text().toStdString();
    state.AddrEdit = AddrEdit->text().toStdString();
    state.CheckBoxSN = CheckBoxSN->isChecked();
    state.ChkBoxPCSN = ChkBoxPCSN->isChecked();
    state.ChkBoxSnOrd = ChkBoxSnOrd->isChecked();
    state.ChkBoxSNDP = ChkBoxSNDP->isChecked();
    state.SpinEditNum = SpinEditNum->text().toStdString();
    state.CheckBoxCtrl = CheckBoxCtrl->isChecked();
    state.SpinEditPow = SpinEditPow->text().toStdString();
    state.ChkBoxAuto = ChkBoxAuto->isChecked();
    state.SpinEditIn = SpinEditIn->text().toStdString();
    state.SpinEditOut = SpinEditOut->text().toStdString();
    state.CheckBox1 = CheckBox1->isChecked();
    state.CheckBoxPIO = CheckBoxPIO->isChecked();
}

void ProgramSettingGroup::ShowState(const OptionState& state) {
    const auto q = [](const std::string& text) { return QString::fromStdString(text); };
    SNEdit->setText(q(state.SNEdit));
    GainEdit->setText(q(state.GainEdit));
    AddrEdit->setText(q(state.AddrEdit));
    CheckBoxSN->setChecked(state.CheckBoxSN);
    ChkBoxPCSN->setChecked(state.ChkBoxPCSN);
    ChkBoxSnOrd->setChecked(state.ChkBoxSnOrd);
    ChkBoxSNDP->setChecked(state.ChkBoxSNDP);
    SpinEditNum->setText(q(state.SpinEditNum));
    CheckBoxCtrl->setChecked(state.CheckBoxCtrl);
    SpinEditPow->setText(q(state.SpinEditPow));
    ChkBoxAuto->setChecked(state.ChkBoxAuto);
    SpinEditIn->setText(q(state.SpinEditIn));
    SpinEditOut->setText(q(state.SpinEditOut));
    CheckBox1->setChecked(state.CheckBox1);
    CheckBoxPIO->setChecked(state.CheckBoxPIO);
}

void ProgramSettingGroup::ApplyFamilySetup(const FamilySetup& setup) {
    CheckBoxSN->setEnabled(setup.CheckBoxSNEnabled);
    ChkBoxSnOrd->setChecked(setup.ChkBoxSnOrdTicked);
    CheckBoxPIO->setVisible(setup.CheckBoxPIOVisible);
    if (setup.CheckBoxPIOUntick) CheckBoxPIO->setChecked(false);
}

}  // namespace kelvor::job
