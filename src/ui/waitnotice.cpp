#include "ui/waitnotice.h"

#include <QLabel>

namespace ui {

QLabel *newWaitNotice(QWidget &host, const QString &objectName)
{
    auto *label = new QLabel(&host);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setMargin(12);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::ToolTipBase);
    label->setForegroundRole(QPalette::ToolTipText);
    return label;
}

void showWaitNotice(QLabel &notice, const QString &text)
{
    const QWidget *host = notice.parentWidget();
    if (notice.text() != text) {
        notice.setText(text);
        notice.setWordWrap(false);
        notice.adjustSize();
        // A text wider than its window is wrapped at its words: a notice cut
        // at both edges of a narrow dialog says half of what happens.
        const int room = host->width() - 16;
        if (notice.width() > room && room > 0) {
            notice.setWordWrap(true);
            notice.resize(room, notice.heightForWidth(room));
        }
    }
    notice.move((host->width() - notice.width()) / 2, (host->height() - notice.height()) / 2);
    notice.show();
    notice.raise();
}

}  // namespace ui
