/*
 * Implements the OperatorUi calls with Qt message boxes and file dialogs. Each is parented to
 * ui::frontWindow() and runs modally before the call returns.
 */
#include "ui/widgetoperatorui.h"

#include "ui/frontwindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

void WidgetOperatorUi::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    ui::frontWindow());
    box.exec();
}

bool WidgetOperatorUi::confirm(const QString &text, Default defaultButton)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                    ui::frontWindow());
    QPushButton *yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    // The defaultButton argument picks which button Enter presses.
    box.setDefaultButton(defaultButton == Default::Yes ? yes : no);
    // Escape, and closing the box, count as "Nein", so confirm returns true only for a click on
    // "Ja".
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString WidgetOperatorUi::chooseFolder(const QString &title)
{
    // QFileDialog returns an empty string when the operator cancels, and callers receive it
    // unchanged.
    return QFileDialog::getExistingDirectory(ui::frontWindow(), title, QString(), QFileDialog::ShowDirsOnly);
}

QString WidgetOperatorUi::chooseFile()
{
    return QFileDialog::getOpenFileName(ui::frontWindow());
}

QString WidgetOperatorUi::chooseSaveFile(const QString &title, const QString &suggestedName, const QString &filter)
{
    return QFileDialog::getSaveFileName(ui::frontWindow(), title, suggestedName, filter);
}
