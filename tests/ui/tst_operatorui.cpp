/*
 * Checks that WidgetOperatorUi's message and confirm boxes open as children of the modal dialog
 * the operator works in, centred over it, and that the button clicked becomes confirm's answer.
 * Each box is answered by a zero-delay timer that is queued before the call that blocks, so it
 * fires while that call's box is the active modal widget.
 */
#include "tests/support/windowinput.h"
#include "ui/widgetoperatorui.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The real message boxes: where they open and that the operator can answer them.
class TestOperatorUi : public QObject
{
    Q_OBJECT

    struct Seen
    {
        // Parent, centre and text of the box as answerNextBox found it, all left default if no box
        // was found.
        QWidget *parent = nullptr;
        QPoint centre;
        QString text;
    };

    // Notes the box on top and answers it with a click on its button named answer.
    static void answerNextBox(Seen &seen, const QString &answer)
    {
        // Captures seen by reference, so seen must outlive the timer; here both Seen values are
        // locals that outlast dialog.exec().
        QTimer::singleShot(0, [&seen, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.parent = box->parentWidget();
            seen.centre = box->frameGeometry().center();
            seen.text = box->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == answer)
                    clickThroughWindow(button);
        });
    }

private slots:
    void boxesOpenOverTheModalDialogTheOperatorWorksIn()
    {
        QMainWindow main;
        main.setGeometry(0, 0, 300, 200);
        main.show();
        QDialog dialog(&main);
        dialog.setGeometry(420, 300, 360, 240);
        WidgetOperatorUi ui;
        Seen message, question;
        // Starts true, so a false result shows that the No click reached confirm's return value.
        bool answeredYes = true;
        // Runs once dialog.exec() has started its loop, so the boxes open while the dialog is
        // modal; reject then ends that loop.
        QTimer::singleShot(0, &dialog, [&] {
            answerNextBox(message, "OK");
            ui.message("Kein Name eingetragen !!");
            answerNextBox(question, "&Nein");
            answeredYes = ui.confirm("Scandaten verwerfen ??", OperatorUi::Default::No);
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(message.text, QString("Kein Name eingetragen !!"));
        QCOMPARE(message.parent, &dialog);
        // The dialog sits at (420, 300), away from the main window at the origin, so a centre
        // inside its frame shows the box opened over the dialog.
        QVERIFY(dialog.frameGeometry().contains(message.centre));
        QCOMPARE(question.parent, &dialog);
        QVERIFY(dialog.frameGeometry().contains(question.centre));
        QVERIFY(!answeredYes);
    }
};

QTEST_MAIN(TestOperatorUi)
#include "tst_operatorui.moc"
