// "Auskunft": a person's history gathered from the trail across
// renumberings, when each stored template was stored, and the one-page PDF
// chosen from the person window's popup menu, read back with pdftotext.
#include "assign/personmaintenance.h"
#include "assign/personmodel.h"
#include "assign/personreport.h"
#include "assign/tzuweisungsform.h"
#include "data/operatoridentity.h"
#include "data/trail.h"
#include "data/trailchain.h"
#include "data/trailschema.h"
#include "enrol/enrolmentstore.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "tests/support/controls.h"
#include "tests/support/stationrig.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

TrailRow row(const QString &action, std::optional<int32_t> pid, const QString &fingers = {},
             std::optional<int32_t> fingerTo = {}, const QString &time = "2024-12-06 10:00:00")
{
    TrailRow r;
    r.action = action;
    r.pid = pid;
    r.fingers = fingers;
    r.fingerTo = fingerTo;
    r.localTime = time;
    return r;
}

// What pdftotext reads from the file, blanks and line ends run together.
QString pdfText(const QString &path, QString *pages)
{
    QProcess info;
    info.start(QStandardPaths::findExecutable("pdfinfo"), {path});
    info.waitForFinished(30000);
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.readAll()));
    *pages = m.hasMatch() ? m.captured(1) : QString();
    QProcess text;
    text.start(QStandardPaths::findExecutable("pdftotext"), {path, "-"});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

}  // namespace

class TestAuskunft : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<StationRig> rig;

    void entries(const QStringList &lines)
    {
        // "action pid [pidTo]", one per line, ids in this order.
        int id = 0;
        for (const QString &line : lines) {
            const QStringList w = line.split(' ');
            rig->kolv.sql(QStringLiteral("insert into %1 (id,token,zeit_lokal,zeit_utc,station,konto,aktion,pid,"
                                         "pid_neu) values (?,1,'2024-12-06 10:00:00','2024-12-06 09:00:00','pc',"
                                         "'op',?,?,?)")
                              .arg(data::trailTable()),
                          {++id, w[0], w[1].toInt(),
                           w.size() > 2 ? QVariant(w[2].toInt()) : QVariant(QMetaType::fromType<int>())});
        }
    }

    void showPersons()
    {
        Tzuweisungsform &window = rig->zuweisungsform();
        window.hide();
        window.show();
    }

    // "Auskunft" chosen on the grid's row of the person, the file dialog answered with path.
    void auskunft(int row, const QString &path)
    {
        Tzuweisungsform &window = rig->zuweisungsform();
        QTableView *grid = control<QTableView>(&window, "pgrid");
        if (!path.isNull())
            rig->ui.setNextSaveFile(path);
        QVERIFY(chooseFromContextMenu(grid->viewport(), grid->visualRect(window.persons()->index(row, 1)).center(),
                                      QStringLiteral("Auskunft")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext missing (poppler-utils)");
        data::setOperatorIdentity({QStringLiteral("s.wolf"), QStringLiteral("lohnbuero")});
    }

    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
    }

    void cleanup() { rig.reset(); }

    void history_data()
    {
        QTest::addColumn<QStringList>("trail");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QList<qint64>>("ids");  // newest first

        QTest::newRow("one number") << QStringList{"enrolled 5", "assigned 5", "assigned 6"} << 5
                                    << QList<qint64>{2, 1};
        QTest::newRow("renumbered") << QStringList{"enrolled 5", "assigned 5", "renumbered 5 7", "unassigned 7"} << 7
                                    << QList<qint64>{4, 3, 2, 1};
        QTest::newRow("renumbered twice")
            << QStringList{"enrolled 3", "renumbered 3 5", "renumbered 5 7"} << 7 << QList<qint64>{3, 2, 1};
        // An earlier person under the number is not this one.
        QTest::newRow("number used before")
            << QStringList{"enrolled 5", "assigned 5", "deleted 5", "enrolled 5"} << 5 << QList<qint64>{4};
        QTest::newRow("number given away")
            << QStringList{"enrolled 5", "renumbered 5 9", "enrolled 5", "assigned 5"} << 5 << QList<qint64>{4, 3};
        QTest::newRow("the one who took another")
            << QStringList{"enrolled 5", "renumbered 5 9", "enrolled 5"} << 9 << QList<qint64>{2, 1};
        // Stored before the trail began: what there is.
        QTest::newRow("no enrolment") << QStringList{"assigned 5", "finger_moved 5"} << 5 << QList<qint64>{2, 1};
    }

    void history()
    {
        QFETCH(QStringList, trail);
        QFETCH(int, pid);
        QFETCH(QList<qint64>, ids);
        entries(trail);
        QList<qint64> found;
        for (const TrailRow &r : assign::personHistory(rig->kolv.dm(), pid))
            found << r.id;
        QCOMPARE(found, ids);
    }

    void storedWhen_data()
    {
        QTest::addColumn<QVector<TrailRow>>("history");  // newest first
        QTest::addColumn<int>("fid");
        QTest::addColumn<QString>("when");

        const QString enrolled = "2024-12-01 08:00:00";
        QTest::newRow("enrolled") << QVector<TrailRow>{row("assigned", 5), row("enrolled", 5, "2,7", {}, enrolled)} << 7
                                  << "01.12.2024 08:00:00 (Erfasst)";
        QTest::newRow("rescanned later") << QVector<TrailRow>{row("rescanned", 5, "7", {}, "2024-12-05 09:00:00"),
                                                              row("enrolled", 5, "2,7", {}, enrolled)}
                                         << 7 << "05.12.2024 09:00:00 (Neu gescannt)";
        QTest::newRow("moved here")
            << QVector<TrailRow>{row("finger_moved", 5, "3", 6, "2024-12-04 11:00:00"),
                                 row("enrolled", 5, "3,7", {}, enrolled)}
            << 6
            << "01.12.2024 08:00:00 (Erfasst) als Finger 3; von Finger 3 hierher verschoben am 04.12.2024 11:00:00";
        QTest::newRow("left out of the last save")
            << QVector<TrailRow>{row("rescanned", 5, "2", {}, "2024-12-05 09:00:00"),
                                 row("enrolled", 5, "7", {}, enrolled)}
            << 7 << "unbekannt: beim letzten Speichern laut Protokoll (05.12.2024 09:00:00) war Finger 7 nicht dabei";
        QTest::newRow("before the trail") << QVector<TrailRow>{row("assigned", 5)} << 2
                                          << "unbekannt: kein Protokolleintrag; gespeichert vor Beginn des Protokolls "
                                             "(01.11.2024 07:00:00) oder von anderer Software";
    }

    void storedWhen()
    {
        QFETCH(QVector<TrailRow>, history);
        QFETCH(int, fid);
        QFETCH(QString, when);
        QCOMPARE(assign::storedWhen(history, fid, "2024-11-01 07:00:00"), when);
    }

    // A person enrolled, given a terminal and a finger moved: the page names
    // number, name, each finger with when it was stored and its scans, the
    // terminals, the pending journal rows and the trail, and nothing of the
    // templates themselves.
    void pdfOfAPerson()
    {
        Station &s = rig->station();
        rig->program().createWindows();
        rig->clock.set(QDateTime(QDate(2024, 12, 2), QTime(9, 30)));
        Tscanfingerform &form = rig->scanfingerform();
        for (int fingerNo : {2, 7}) {
            Tscan &scan = rig->scanned(fingerNo, 70);
            std::fill(std::begin(scan.Template), std::end(scan.Template), uint8_t(0xAB));
            form.Fingers.byNumber(fingerNo)->Selected = true;
        }
        EnrolmentSave save;
        save.pid = 4711;
        save.name = "Özlem Şahin";
        for (int p = 0; p < 10; ++p)
            if (form.Fingers.at(p).ScanCount > 0)
                save.fingerSlots[size_t(p)] = &form.Fingers.at(p);
        enrol::saveEnrolment(*s.dm, *s.clock, form.Fingers, form.Scans, save);
        rig->clock.set(QDateTime(QDate(2024, 12, 3), QTime(10, 0)));
        assign::setAssignment(*s.dm, *s.clock, {4711, "Özlem Şahin"}, "4", "Tor 'Süd'", true);
        rig->clock.set(QDateTime(QDate(2024, 12, 4), QTime(11, 15)));
        assign::moveStoredTemplate(*s.dm, *s.clock, {4711, "Özlem Şahin"}, 2, 3, data::directoryTerminalIds(*s.dm));
        rig->clock.set(QDateTime(QDate(2024, 12, 5), QTime(12, 0)));

        // What the report holds, field by field.
        const PersonReport report = assign::readPersonReport(*s.dm, *s.clock, 4711);
        QVERIFY(report.found);
        QCOMPARE(report.name, "Özlem Şahin");
        QCOMPARE(report.fingers.size(), 2);
        QCOMPARE(report.fingers[0].fid, 3);
        QCOMPARE(report.fingers[0].archivedScans, 1);
        QCOMPARE(report.fingers[0].storedWhen, "02.12.2024 09:30:00 (Erfasst) als Finger 2; von Finger 2 hierher "
                                               "verschoben am 04.12.2024 11:15:00");
        QCOMPARE(report.fingers[1].fid, 7);
        QCOMPARE(report.fingers[1].storedWhen, "02.12.2024 09:30:00 (Erfasst)");
        QCOMPARE(report.terminals, QStringList{"Tor 'Süd'"});
        QCOMPARE(report.journal.size(), 1);
        QCOMPARE(report.trail.size(), 3);

        // The page, chosen from the popup menu: one page with all of it. A
        // table cell broken into lines may come out between its neighbours,
        // so each cell's text is looked for on its own.
        showPersons();
        const QString path = dir.filePath("Auskunft 4711.pdf");
        auskunft(0, path);
        QCOMPARE(rig->ui.saveTitles, QStringList{"Auskunft speichern"});
        QCOMPARE(rig->ui.suggestedNames, QStringList{"Auskunft 4711.pdf"});
        QCOMPARE(rig->ui.messages, QStringList{"Die Auskunft wurde gespeichert:\n" + path});
        QString pages;
        const QString text = pdfText(path, &pages);
        QCOMPARE(pages, "1");
        for (const QString &expected :
             {QString("Auskunft über gespeicherte Daten"), QString("Personal-ID: 4711"), QString("Name: Özlem Şahin"),
              QString("Erstellt am 05.12.2024 12:00:00 von s.wolf an lohnbuero"), QString("3 ja"),
              QString("(Erfasst) als Finger 2; von Finger 2 hierher verschoben am"), QString("04.12.2024 11:15:00"),
              QString("7 ja 02.12.2024 09:30:00 (Erfasst) 1"), QString("Zugewiesene Geräte Tor 'Süd'"),
              QString("Tor 'Süd' + (Vorlagen auf das Gerät) 03.12.2024 10:00:00"), QString("Finger verschoben"),
              QString("2→3"), QString("Gerät zugewiesen"), QString("Tor 'Süd' (4)"), QString("2 Scans archiviert")})
            QVERIFY2(text.contains(expected), qPrintable(expected + "\nnot in\n" + text));
        // The newest entry's chain value, the trail's last as "Protokoll
        // prüfen" finds it, so that the printed page can be checked later.
        const TrailRow &newest = report.trail.first();
        QCOMPARE(newest.chain, data::checkTrail(*s.dm).lastChain);
        // Printed in groups of sixteen digits, which the page may wrap.
        // A ligature the text layer may hold ("ﬀ") read as its letters.
        const QString tail = text.mid(text.indexOf("Kettenwert")).normalized(QString::NormalizationForm_KC);
        QVERIFY2(tail.startsWith(QString("Kettenwert des neuesten Eintrags (Nr. %1):").arg(newest.id)),
                 qPrintable(tail));
        for (qsizetype i = 0; i < newest.chain.size(); i += 16)
            QVERIFY2(tail.contains(newest.chain.mid(i, 16)), qPrintable(newest.chain + "\nnot in\n" + tail));
        // The templates' bytes (0xAB) are nowhere, neither as hex nor as text.
        QVERIFY(!text.contains("ABABAB", Qt::CaseInsensitive));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(QByteArray(16, char(0xAB))));
    }

    // A long history still fits on one page: the oldest entries and the
    // pending journal rows beyond ten are left out and counted. A person stored before the trail shows why no time is
    // known.
    void longHistoryAndNoHistory()
    {
        rig->kolv.sql("insert into fingerid (pid,name) values (8,'Alt')");
        rig->kolv.sql("insert into Fingerdata (PID,FID,fdata) values (8,1,?)", {QByteArray(216, 'x')});
        rig->kolv.sql("insert into fingerid (pid,name) values (9,'Viel')");
        rig->kolv.sql("insert into pelvar_protokoll (token,zeit_lokal,zeit_utc,station,konto,aktion,pid) values "
                      "(1,'2024-11-01 07:00:00','2024-11-01 06:00:00','pc','op','sync_requested',null)");
        Station &s = rig->station();
        for (int i = 0; i < 150; ++i)
            assign::setAssignment(*s.dm, *s.clock, {9, "Viel"}, "4", "Tor 'Süd'", i % 2 == 0);
        showPersons();
        auskunft(0, dir.filePath("alt.pdf"));
        auskunft(1, dir.filePath("viel.pdf"));
        QCOMPARE(rig->ui.messages.size(), 2);
        QString pages;
        QString text = pdfText(dir.filePath("alt.pdf"), &pages);
        QCOMPARE(pages, "1");
        QVERIFY2(text.contains("unbekannt: kein Protokolleintrag; gespeichert vor Beginn des Protokolls"),
                 qPrintable(text));
        QVERIFY2(text.contains("(01.11.2024 07:00:00) oder von anderer Software"), qPrintable(text));
        QVERIFY2(text.contains("Kein Eintrag zu dieser Person (das Protokoll beginnt am 01.11.2024 07:00:00)."),
                 qPrintable(text));
        text = pdfText(dir.filePath("viel.pdf"), &pages);
        QCOMPARE(pages, "1");
        const QRegularExpressionMatch left = QRegularExpression("… und (\\d+) ältere Einträge").match(text);
        QVERIFY2(left.hasMatch(), qPrintable(text));
        const int shown = int(text.count("Gerätezuweisung entfernt") + text.count("Gerät zugewiesen"));
        QVERIFY2(shown > 10, qPrintable(text));
        QCOMPARE(shown + left.captured(1).toInt(), 150);
        // Of the 150 pending journal rows the first 10 are named.
        QVERIFY2(text.contains("… und 140 weitere Journalzeilen"), qPrintable(text));
    }

    // Cancelled: nothing written, nothing said. A folder that does not
    // exist: the operator is told which file could not be written.
    void cancelledAndUnwritable()
    {
        rig->kolv.sql("insert into fingerid (pid,name) values (8,'Alt')");
        showPersons();
        auskunft(0, QString());
        QVERIFY(rig->ui.messages.isEmpty());
        const QString missing = dir.filePath("fehlt/auskunft.pdf");
        auskunft(0, missing);
        QCOMPARE(rig->ui.messages.size(), 1);
        QVERIFY2(rig->ui.messages.first().startsWith("Die Datei " + missing + " konnte nicht geschrieben werden"),
                 qPrintable(rig->ui.messages.first()));
    }
};

QTEST_MAIN(TestAuskunft)
#include "tst_auskunft.moc"
