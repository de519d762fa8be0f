/*
 * Drives the station's enrolment dialog through real input events, the way an operator would. Each
 * test gets a fresh StationRig holding one stored person, 12 'Alt, Otto', with a fixed clock and
 * the dialog shown in normal (non-rescan) mode; cleanup discards the rig. Helpers type into the
 * dialog's named line edits, fake a finished scan series, and click "OK" through whileOpen, so the
 * modal transfer dialog is answered from inside its own loop. Outcomes are read from what the rig
 * recorded (messages, questions, question defaults), from the stored rows, and from the station's
 * DataChanged and LastTerminalGroup.
 */
#include "assign/personmodel.h"
#include "assign/tzuweisungsform.h"
#include "data/clock.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "module/tsaveidform.h"
#include "tests/support/handfixture.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"
#include "ui/handpicturebox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// The enrolment dialog of the wired station as the operator meets it around
// its scans: typing the person, "OK" into the transfer dialog and the save,
// and leaving without saving.
class TestEnrolmentDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationRig> rig;
    KolvFixture *kolv = nullptr;
    Tscanfingerform *form = nullptr;
    TsaveidForm *saveForm = nullptr;

    QLineEdit *pidedit() { return control<QLineEdit>(form, "pidedit"); }
    QLineEdit *nameedit() { return control<QLineEdit>(form, "nameedit"); }
    // Focus is given with a mouse reason before the key events, so the field gets the same
    // focus-in a click gives it, and a later Tab or OK counts as leaving the field.
    void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus(Qt::MouseFocusReason);
        typeText(edit, text);
    }
    // A finger with one scan of the given best score, ranked as a finished series leaves it.
    void scanned(int fingerNo, int bestScore)
    {
        // The rig records the scan first and RankFingers runs afterwards, the order a finished
        // series leaves them in, so the dialog sees a ranked finger.
        rig->scanned(fingerNo, bestScore);
        form->RankFingers();
    }
    // Clicks "OK"; the transfer dialog, if it opens, is answered by inTransfer
    // from inside its own modal loop (and closed with "Abbrechen" if still open).
    bool pressOk(const std::function<void()> &inTransfer = {})
    {
        // The result is whileOpen's report on saveForm: every refusal row in
        // okRefusesBeforeTheTransferDialog expects false, and a save that reaches the transfer
        // dialog expects true.
        return whileOpen(*saveForm, inTransfer, [this] { clickThroughWindow(control<QPushButton>(form, "BitBtn1")); });
    }

private slots:
    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        kolv = &rig->kolv;
        // This is the person the "taken number" rows collide with and the one the "Neu scannen"
        // case opens.
        kolv->sql("insert into fingerid (pid,name) values (12,'Alt, Otto')");
        // "Alle" is the group a failed save must leave in place and a successful one replaces with
        // "Werk Süd".
        rig->station().LastTerminalGroup = QStringLiteral("Alle");
        // A fixed time makes any stamp the save writes the same on every run.
        rig->clock.set(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9)));
        form = &rig->scanfingerform();
        saveForm = &rig->saveidform();
        // Outside rescan mode the number field is editable; rescanKeepsTheNumberItWasOpenedFor
        // shows it turning read-only in rescan mode.
        form->RescanMode = false;
        QVERIFY(showActive(*form));
    }
    void cleanup() { rig.reset(); }

    void okRefusesBeforeTheTransferDialog_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("scans");
        QTest::addColumn<QString>("message");
        QTest::newRow("no number") << ""
                                   << "Neu" << true << "Keine PersonalId eingetragen !!";
        QTest::newRow("no name") << "7"
                                 << "" << true << "Kein Name eingetragen !!";
        QTest::newRow("no scans") << "7"
                                  << "Neu" << false << "Keine Scandaten vorhanden !!";
        QTest::newRow("taken number") << "12"
                                      << "Neu" << true << "Personalid ist schon Alt, Otto zugeordnet";
        QTest::newRow("not a number") << "7x"
                                      << "Neu" << true << "'7x' ist kein gültiger Integerwert für Feld 'PID'";
    }
    void okRefusesBeforeTheTransferDialog()
    {
        QFETCH(QString, pid);
        QFETCH(QString, name);
        QFETCH(bool, scans);
        QFETCH(QString, message);
        // Only the "no scans" row skips the scan, so every other row is refused for its number or
        // name alone.
        if (scans)
            scanned(3, 40);
        type(nameedit(), name);
        // The number is typed last, so the focus is still in pidedit when OK is clicked; that is
        // the path where leaving the field and OK could both report a taken number.
        type(pidedit(), pid);
        // Snapshot taken just before OK, so the check after it sees only what OK wrote.
        const QStringList before = rig->stored();
        QVERIFY(!pressOk());
        // Clicking "OK" straight from the number field tells it once, not twice.
        QCOMPARE(rig->ui.messages, QStringList{message});
        QVERIFY(form->isVisible());
        QCOMPARE(rig->stored(), before);
        QVERIFY(!rig->station().DataChanged);
    }

    void savedEnrolmentIsStoredAndRemembered()
    {
        scanned(3, 40);
        scanned(6, 50);
        type(pidedit(), "7");
        type(nameedit(), "Jürgens");
        // Inside the transfer dialog's own modal loop: pick a group with the keyboard, press
        // setallbtn, then confirm with its BitBtn1.
        const bool shown = pressOk([this] {
            auto *groups = control<QComboBox>(saveForm, "Ggroupbox");
            groups->setFocus();
            // Chosen with the keyboard, by its first letter.
            QTest::keyClick(groups, Qt::Key_W);
            clickThroughWindow(control<QPushButton>(saveForm, "setallbtn"));
            clickThroughWindow(control<QPushButton>(saveForm, "BitBtn1"));
        });
        QVERIFY(shown);
        QCOMPARE(rig->ui.messages, QStringList());
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(rig->station().DataChanged);
        // The group chosen by the key "W" becomes the station's remembered group only because the
        // save succeeded.
        QCOMPARE(rig->station().LastTerminalGroup, QStringLiteral("Werk Süd"));
        QCOMPARE(kolv->rows("select pid, name from fingerid where pid=7"), QStringList{"7|Jürgens"});
        // Fingers 3 and 6, the two scanned, each get one Fingerdata row for person 7.
        QCOMPARE(kolv->rows("select fid from Fingerdata where pid=7 order by fid"), (QStringList{"3", "6"}));
        QCOMPARE(kolv->rows("select geraet from fingerid_to_geraet where pid=7 order by geraet"),
                 (QStringList{"4", "5", "6"}));
    }

    void failedSaveKeepsTheDialogOpen()
    {
        // Every insert into Fingerdata fails with "kaputt", so the save breaks after the transfer
        // dialog has been confirmed.
        kolv->refuse("insert", "Fingerdata", "", "kaputt");
        scanned(3, 40);
        scanned(6, 50);
        type(pidedit(), "7");
        type(nameedit(), "Neu");
        const QStringList before = rig->stored();
        QVERIFY(pressOk([this] { clickThroughWindow(control<QPushButton>(saveForm, "BitBtn1")); }));
        QCOMPARE(rig->ui.messages.size(), 1);
        QVERIFY2(rig->ui.messages[0].contains("kaputt"), qPrintable(rig->ui.messages[0]));
        QVERIFY(form->isVisible());
        // Both fingers' scans stay in the dialog, so the operator can press OK again without
        // scanning anew.
        QCOMPARE(form->Scans.size(), 2);
        QCOMPARE(rig->stored(), before);
        QVERIFY(!rig->station().DataChanged);
        // The remembered group changes only on a saved enrolment.
        QCOMPARE(rig->station().LastTerminalGroup, QStringLiteral("Alle"));
    }

    void takenNumberToldOncePerLeavingOfTheField()
    {
        type(pidedit(), "12");
        // Tab leaves the field; leaving with number 12, which is already taken, produces the one
        // message.
        QTest::keyClick(pidedit(), Qt::Key_Tab);
        QCOMPARE(rig->ui.messages, QStringList{"Personalid ist schon Alt, Otto zugeordnet"});
        // Another window taking the focus, and giving it back, is no leaving.
        pidedit()->setFocus(Qt::MouseFocusReason);
        QWidget other;
        other.show();
        // The active window moves away and back while the focus stays in pidedit; the count must
        // stay at one.
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(form);
        QCOMPARE(rig->ui.messages.size(), 1);
        // A real second leaving of the field reports the taken number again.
        QTest::keyClick(pidedit(), Qt::Key_Tab);
        QCOMPARE(rig->ui.messages.size(), 2);
    }

    // Each showing is a person of its own: "Erfassen" starts with empty
    // fields and no scan details, and "Neu scannen" shows its own person
    // only, so that typing just a new number cannot store the previous
    // person's name under it, nor its details be read as this person's.
    void eachShowingStartsWithItsOwnPerson()
    {
        // Hidden so that each whileOpen below opens the dialog through the menu or the context
        // menu, the way the operator does.
        form->hide();
        QString detailsBefore;
        const auto whatIsShown = [this] {
            return QStringList{pidedit()->text(), nameedit()->text(),
                               control<QPlainTextEdit>(form, "resultmemo")->toPlainText(),
                               control<QLabel>(form, "Label1")->text()};
        };
        // An enrolment left with its fields filled and a finger's scans in view.
        QVERIFY(whileOpen(
            *form,
            [&] {
                scanned(3, 40);
                type(pidedit(), "7");
                type(nameedit(), "Jürgens");
                moveThroughWindow(control<HandPictureBox>(form, "picbox"), centreOf(3));
                detailsBefore = control<QPlainTextEdit>(form, "resultmemo")->toPlainText();
                // Queued before BitBtn2, so the discard question that BitBtn2 raises for existing
                // scans is answered "yes" and the dialog closes.
                rig->ui.setNextAnswer(true);  // the scans are discarded
                clickThroughWindow(control<QPushButton>(form, "BitBtn2"));
            },
            [this] { rig->triggerMenu("Erfassen1"); }));
        // Proves the previous showing really had finger 3's details in view, so the empty
        // resultmemo checked next is a reset, not a leftover that was never there.
        QVERIFY2(detailsBefore.startsWith("Finger:3"), qPrintable(detailsBefore));

        QStringList onErfassen, onRescan;
        QVERIFY(whileOpen(
            *form,
            [&] {
                onErfassen = whatIsShown();
                type(pidedit(), "8");
                moveThroughWindow(control<HandPictureBox>(form, "picbox"), centreOf(3));
            },
            [this] { rig->triggerMenu("Erfassen1"); }));
        // After "Erfassen" the number, the name and the details are empty, and the label reads
        // "kein Finger gewählt".
        QCOMPARE(onErfassen, (QStringList{"", "", "", "kein Finger gewählt"}));

        Tzuweisungsform &persons = rig->zuweisungsform();
        QVERIFY(showActive(persons));
        QTableView *grid = control<QTableView>(&persons, "pgrid");
        // Centre of column 1 in the current row of the person list, where the context menu is
        // opened for Otto.
        const QPoint otto = grid->visualRect(persons.persons()->index(persons.currentRow(), 1)).center();
        QVERIFY(whileOpen(
            *form, [&] { onRescan = whatIsShown(); },
            [&] { QVERIFY(chooseFromContextMenu(grid->viewport(), otto, "Neu scannen")); }));
        // "Neu scannen" brings only Otto's own number and name, with nothing carried over from the
        // "8" typed before.
        QCOMPARE(onRescan, (QStringList{"12", "Alt, Otto", "", "kein Finger gewählt"}));
        // None of these openings may raise a message; a stale number or name would show up here.
        QCOMPARE(rig->ui.messages, QStringList());
    }

    void rescanKeepsTheNumberItWasOpenedFor()
    {
        form->hide();
        // The texts are set directly, as the opening for person 12 leaves them, before the dialog
        // is shown in rescan mode.
        pidedit()->setText("12");
        nameedit()->setText("Alt, Otto");
        form->RescanMode = true;
        form->show();
        QVERIFY(pidedit()->isReadOnly());
        pidedit()->setFocus(Qt::MouseFocusReason);
        pidedit()->selectAll();
        // Typing over the whole selection must change nothing while the field is read-only.
        typeText(pidedit(), "99");
        QCOMPARE(pidedit()->text(), QStringLiteral("12"));
        form->hide();
        form->RescanMode = false;
        // Shown again outside rescan mode, the field must become editable again.
        form->show();
        QVERIFY(!pidedit()->isReadOnly());
    }

    void leavingWithScansAsksFirst_data()
    {
        QTest::addColumn<bool>("scans");
        QTest::addColumn<bool>("byEsc");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("closed");
        // Without scans there is nothing to lose, so leaving closes the dialog at once and asks
        // nothing.
        QTest::newRow("no scans") << false << false << false << true;
        QTest::newRow("Abbrechen, Nein") << true << false << false << false;
        QTest::newRow("Esc, Nein") << true << true << false << false;
        QTest::newRow("Abbrechen, Ja") << true << false << true << true;
    }
    void leavingWithScansAsksFirst()
    {
        QFETCH(bool, scans);
        QFETCH(bool, byEsc);
        QFETCH(bool, answer);
        QFETCH(bool, closed);
        if (scans)
            scanned(3, 40);
        // The answer is queued before leaving, because the question is asked inside the click or
        // the key press.
        rig->ui.setNextAnswer(answer);
        if (byEsc)
            keyThroughWindow(form, Qt::Key_Escape);
        else
            clickThroughWindow(control<QPushButton>(form, "BitBtn2"));
        QCOMPARE(rig->ui.questions, scans ? QStringList{"Scandaten verwerfen ??"} : QStringList());
        if (scans)
            QCOMPARE(rig->ui.defaults.value(0), OperatorUi::Default::No);
        QCOMPARE(form->isVisible(), !closed);
    }
};

QTEST_MAIN(TestEnrolmentDialog)
#include "tst_enrolmentdialog.moc"
