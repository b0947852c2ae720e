#pragma once

// Checks, shared by both editions' window tests, that a caption shows its whole text: the
// text's ink fits inside the label, and no control painted above the label covers it.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include <string>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "operations/widgets/TSilabProgrammer.h"

namespace kelvor::testing {

// Where the label's visible text (trailing blanks aside) is drawn, in its parent.
inline QRect CaptionInk(const QLabel& label) {
    QString text = label.text();
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    const QRect ink = QFontMetrics(label.font()).tightBoundingRect(text);
    const QRect contents = label.contentsRect();
    return QRect(label.x() + contents.left(), label.y(), ink.x() + ink.width(), label.height());
}

inline void ExpectCaptionWhole(const QLabel& label) {
    const std::string name =
        label.objectName().toStdString() + " \"" + label.text().toStdString() + "\"";
    const QRect ink = CaptionInk(label);
    EXPECT_LE(ink.width(), label.contentsRect().width()) << name << " is clipped by its width";
    // Siblings later in the child list are painted above the label.
    const QObjectList& siblings = label.parentWidget()->children();
    for (qsizetype i = siblings.indexOf(&label) + 1; i < siblings.size(); ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings[i]);
        if (above == nullptr || above->isHidden()) continue;
        EXPECT_FALSE(above->geometry().intersects(ink))
            << name << " is covered by " << above->objectName().toStdString();
    }
}

// Every shown caption of the setting and communication groups.
inline void ExpectCaptionsWhole(const ops::TSilabProgrammer& w) {
    int checked = 0;
    for (const QGroupBox* group :
         {static_cast<const QGroupBox*>(w.GroupBox1), static_cast<const QGroupBox*>(w.GroupBoxCfg),
          static_cast<const QGroupBox*>(w.GroupBox2)}) {
        for (const QLabel* label : group->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(group) || label->text().trimmed().isEmpty()) continue;
            ExpectCaptionWhole(*label);
            ++checked;
        }
    }
    EXPECT_GE(checked, 10);  // the groups' captions were found at all
}

}  // namespace kelvor::testing
