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
    if (notice.text() != text) {
        notice.setText(text);
        notice.adjustSize();
    }
    const QWidget *host = notice.parentWidget();
    notice.move((host->width() - notice.width()) / 2, (host->height() - notice.height()) / 2);
    notice.show();
    notice.raise();
}

}  // namespace ui
