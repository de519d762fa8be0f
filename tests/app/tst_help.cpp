// "Hilfe": F1 opens the operator's guide at the section of the window in
// front, in a window that takes input while that window is modal; the menu
// opens it at its beginning; "Über" tells the station's facts. The guide is
// the one shipped (docs/anleitung), copied beside the rig's program.
#include "app/aboutfacts.h"
#include "app/helpopener.h"
#include "app/helptopics.h"
#include "app/stationprogram.h"
#include "app/taboutform.h"
#include "app/tprotokollform.h"
#include "app/tsetupform.h"
#include "app/tuebersichtform.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/tdm.h"
#include "enrol/tfingersuchform.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "module/ttestinfoform.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

namespace {

QString guideText()
{
    QFile file(QStringLiteral(GUIDE_DIR "/index.html"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The guide and its pictures where the station looks for them: beside its program.
void shipGuide(StationRig &rig)
{
    const QString target = rig.programDir();
    QVERIFY(QDir().mkpath(target + "anleitung"));
    QVERIFY(QFile::copy(GUIDE_DIR "/index.html", target + "anleitung/index.html"));
}

// The section the help window shows, or what is wrong.
QString shownSection(StationProgram &program)
{
    app::HelpWindow *help = program.help->window();
    if (!help || !help->isVisible())
        return "no help window";
    const QUrl url(help->shownUrl());
    if (url.toLocalFile() != program.layout.guideFile())
        return "another page: " + url.toString();
    return url.fragment().isEmpty() ? "start" : url.fragment();
}

}  // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    // Each section F1 can open is in the guide, and every picture the guide
    // shows is shipped with it.
    void guideHoldsEverySectionAndPicture()
    {
        const QString guide = guideText();
        QVERIFY(!guide.isEmpty());
        for (const QString &section : app::helpSections())
            QVERIFY2(guide.contains("name=\"" + section + "\""), qPrintable(section));
        static const QRegularExpression picture("src=\"\\.\\./screenshots/([^\"]+)\"");
        int pictures = 0;
        for (auto it = picture.globalMatch(guide); it.hasNext(); ++pictures) {
            const QString file = it.next().captured(1);
            QVERIFY2(QFile::exists(SCREENSHOT_DIR "/" + file), qPrintable(file));
        }
        QVERIFY(pictures > 0);
    }

    // Every window the station makes has a section of its own.
    void everyWindowHasItsSection()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        StationProgram &p = rig.program();
        p.createWindows();
        QList<QWidget *> windows;
        windows << p.mainform.get() << p.setupform.get() << p.scanningform.get() << p.scanfingerform.get()
                << p.saveidform.get() << p.testinfoform.get() << p.chdataform.get() << p.zuweisungsform.get()
                << p.gzuweisenform.get() << p.fingersuchform.get() << p.protokollform.get() << p.uebersichtform.get()
                << &p.aboutForm();
        QStringList seen;
        for (QWidget *window : windows) {
            const QString section = app::helpSection(window->metaObject()->className());
            QVERIFY2(!section.isEmpty(), window->metaObject()->className());
            QVERIFY2(!seen.contains(section), qPrintable(section));
            seen << section;
        }
    }

    void f1OpensTheSectionOfTheWindowInFront_data()
    {
        QTest::addColumn<QString>("menuItem");  // empty: the main window itself
        QTest::addColumn<QString>("section");
        QTest::newRow("Hauptfenster") << ""
                                      << "hauptfenster";
        QTest::newRow("Erfassen") << "Erfassen1"
                                  << "erfassen";
        QTest::newRow("Personen zuweisen") << "Zuweisen1"
                                           << "personen-zuweisen";
        QTest::newRow("Geräte zuweisen") << "Gertezuweisen1"
                                         << "geraete-zuweisen";
        QTest::newRow("Person per Finger suchen") << "PersonperFingersuchen1"
                                                  << "finger-suchen";
        QTest::newRow("Einstellungen") << "Einstellungen1"
                                       << "einstellungen";
        QTest::newRow("Protokoll") << "Protokoll1"
                                   << "protokoll";
        QTest::newRow("Übersicht") << "Uebersicht1"
                                   << "uebersicht";
        QTest::newRow("Über") << "Ueber1"
                              << "ueber";
    }

    void f1OpensTheSectionOfTheWindowInFront()
    {
        QFETCH(QString, menuItem);
        QFETCH(QString, section);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        shipGuide(rig);
        StationProgram &program = rig.program();

        if (menuItem.isEmpty()) {
            QVERIFY(showActive(*program.mainform));
            keyThroughWindow(program.mainform.get(), Qt::Key_F1);
            QCOMPARE(shownSection(program), section);
            QCOMPARE(program.help->window()->parentWidget(), program.mainform.get());
            return;
        }
        QString shown = "dialog did not open";
        bool closedByItsButton = false;
        whileAnyOpen(
            [&](QDialog &dialog) {
                QVERIFY(showActive(dialog));
                QWidget *focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
                keyThroughWindow(focus, Qt::Key_F1);
                shown = shownSection(program);
                app::HelpWindow *help = program.help->window();
                if (!help)
                    return;
                // It belongs to the modal dialog, so its own button takes the
                // operator's click (a window below the dialog would not).
                QCOMPARE(help->parentWidget(), &dialog);
                QVERIFY(showActive(*help));
                clickThroughWindow(help->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close));
                closedByItsButton = QTest::qWaitFor([&] { return !program.help->window(); });
            },
            [&] { rig.triggerMenu(qPrintable(menuItem)); });
        QCOMPARE(shown, section);
        QVERIFY(closedByItsButton);
        QCOMPARE(rig.ui.messages, QStringList());
    }

    // "Hilfe" → "Bedienungsanleitung" opens the guide at its beginning.
    void menuOpensTheGuideAtItsBeginning()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        shipGuide(rig);
        rig.triggerMenu("Bedienungsanleitung1");
        QCOMPARE(shownSection(rig.program()), "start");
        // F1 in the guide itself leaves it where it is.
        QVERIFY(showActive(*rig.program().help->window()));
        keyThroughWindow(rig.program().help->window(), Qt::Key_F1);
        QCOMPARE(shownSection(rig.program()), "start");
    }

    // "Über": the facts of the running station, and the support line the
    // button copies.
    void aboutTellsTheRunningStation()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        QString facts, line, copied;
        whileOpen(
            rig.program().aboutForm(),
            [&] {
                TAboutForm &about = rig.program().aboutForm();
                facts = about.findChild<QPlainTextEdit *>("facts")->toPlainText();
                line = about.findChild<QLineEdit *>("supportLine")->text();
                clickThroughWindow(about.findChild<QPushButton *>("copyLine"));
                copied = QApplication::clipboard()->text();
            },
            [&] { rig.triggerMenu("Ueber1"); });
        const QString engine = app::databaseVersion(rig.kolv.other());
        QVERIFY2(engine.startsWith(rig.kolv.onServer() ? "PostgreSQL " : "SQLite "), qPrintable(engine));
        QVERIFY2(facts.contains("Datenbank: " + engine + "\n"), qPrintable(facts));
        QVERIFY2(facts.contains("Kolv-Installation: " + rig.kolv.dir() + "\n"), qPrintable(facts));
        QVERIFY2(facts.contains("Einstellungsdatei: " + rig.programDir() + "data.ini (neben dem Programm)"),
                 qPrintable(facts));
        QVERIFY2(facts.contains("Version: " + app::programVersion() + "\n"), qPrintable(facts));
        QVERIFY(!line.contains('\n'));
        QVERIFY2(line.contains(engine) && line.contains(rig.kolv.dir()), qPrintable(line));
        QCOMPARE(copied, line);
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
