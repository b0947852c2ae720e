#include "operations/widgets/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kelvor::ops {

namespace {

void DrawChip(QPainter& p, QColor body) {
    p.setBrush(body);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(7, 7, 10, 10);
    for (int i = 0; i < 3; ++i) {
        p.drawLine(9 + 3 * i, 4, 9 + 3 * i, 7);
        p.drawLine(9 + 3 * i, 17, 9 + 3 * i, 20);
        p.drawLine(4, 9 + 3 * i, 7, 9 + 3 * i);
        p.drawLine(17, 9 + 3 * i, 20, 9 + 3 * i);
    }
}

}  // namespace

QIcon MakeToolIcon(ToolIcon which) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
        case ToolIcon::Exit:
            p.setPen(QPen(QColor(200, 30, 30), 3));
            p.drawArc(5, 5, 14, 14, 120 * 16, 300 * 16);
            p.drawLine(12, 3, 12, 11);
            break;
        case ToolIcon::Load:
            p.setBrush(QColor(240, 200, 80));
            p.setPen(Qt::black);
            p.drawRect(3, 8, 18, 12);
            p.drawRect(3, 5, 8, 3);
            break;
        case ToolIcon::Save:
            p.setBrush(QColor(60, 90, 180));
            p.setPen(Qt::black);
            p.drawRect(4, 4, 16, 16);
            p.setBrush(Qt::white);
            p.drawRect(7, 4, 10, 6);
            break;
        case ToolIcon::Download: {
            p.setBrush(QColor(30, 140, 60));
            p.setPen(Qt::NoPen);
            QPainterPath arrow;
            arrow.moveTo(9, 3);
            arrow.lineTo(15, 3);
            arrow.lineTo(15, 12);
            arrow.lineTo(20, 12);
            arrow.lineTo(12, 21);
            arrow.lineTo(4, 12);
            arrow.lineTo(9, 12);
            arrow.closeSubpath();
            p.drawPath(arrow);
            break;
        }
        case ToolIcon::Auto:
            DrawChip(p, QColor(30, 140, 60));
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(9, 12, 11, 15);
            p.drawLine(11, 15, 15, 9);
            break;
        case ToolIcon::Blank:
            DrawChip(p, Qt::white);
            break;
        case ToolIcon::Erase:
            DrawChip(p, QColor(220, 220, 220));
            p.setPen(QPen(QColor(200, 30, 30), 2));
            p.drawLine(8, 8, 16, 16);
            p.drawLine(16, 8, 8, 16);
            break;
        case ToolIcon::Program:
            DrawChip(p, QColor(60, 90, 180));
            break;
        case ToolIcon::Verify:
            DrawChip(p, QColor(240, 200, 80));
            p.setPen(QPen(QColor(30, 140, 60), 2));
            p.drawLine(9, 12, 11, 15);
            p.drawLine(11, 15, 15, 9);
            break;
        case ToolIcon::Logo:
            DrawChip(p, QColor(60, 90, 180));
            p.setPen(QPen(QColor(200, 30, 30), 2));
            p.drawEllipse(2, 2, 20, 20);
            break;
    }
    return QIcon(pixmap);
}

}  // namespace kelvor::ops
