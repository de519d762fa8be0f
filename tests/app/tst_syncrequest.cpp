/*
 * Checks how a synchronisation request is turned into stored settings and what the operator is
 * told. Each test builds its own Rig over a fresh installation and stops at once if ok() fails.
 * The tests cover three parts: app::nextSyncDateTime picking today or tomorrow for the stored time
 * of day, app::QuorvelKolvGerteupdate1Click writing the request and its time or asking first, and
 * app::readServiceStatus turning stored keys into the three status texts. Timed requests are
 * prepared by Rig::timedRequest, which sets the station fields and the clock before the click
 * handler reads them.
 */
#include "app/syncrequest.h"
#include "data/clock.h"
#include "data/datetimevalue.h"
#include "data/tdbini.h"
#include "module/station.h"
#include "tests/support/stationrig.h"

#include <QTimeZone>
#include <QtTest>

class SyncRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void timeOfDay_data();
    void timeOfDay();
    void timedRequestWritesTimeAndSaysWhen();
    void immediateRequestKeepsTheStoredTime();
    void unchangedDataAsksFirst();
    void failedWriteIsNotConfirmed();
    void clockChangeNights_data();
    void clockChangeNights();
    void statusTexts();

private:
    // The station on an installation with empty tables; settings written
    // with a decimal point, so that the stored texts do not follow the
    // machine's locale.
    struct Rig : StationRig
    {
        Rig() : StationRig(false)
        {
            // The decimal separator is set only on a rig that came up; a failed rig is reported by
            // each test through ok() and error() before anything else runs.
            if (ok())
                settings().setDecimalSeparator(".");
        }
        // Data changed, synchronisation at a time of day, and the clock now.
        void timedRequest(const QDateTime &syncTime, const QDateTime &now)
        {
            station().DataChanged = true;
            station().SyncMode = 1;
            station().SyncTime = datetimevalue::fromDateTime(syncTime);
            // The clock is set last because the click handler takes "now" from it. The station's
            // SyncTime and the clock are independent inputs.
            clock.set(now);
        }
    };
};

// The rows sit around a 06:00 sync time and show the comparison is inclusive. A now equal to 06:00
// keeps today, while 05:59 also keeps today. Anything later, down to one millisecond past 06:00,
// moves the request to 06:00 on the next day.
void SyncRequestTest::timeOfDay_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QDate>("expectedDay");
    const QDate day(2024, 12, 6);
    QTest::newRow("05:59 gives today") << QTime(5, 59) << day;
    QTest::newRow("06:01 gives tomorrow") << QTime(6, 1) << day.addDays(1);
    QTest::newRow("exactly 06:00 stays today") << QTime(6, 0) << day;
    QTest::newRow("one ms later gives tomorrow") << QTime(6, 0, 0, 1) << day.addDays(1);
}

void SyncRequestTest::timeOfDay()
{
    QFETCH(QTime, now);
    QFETCH(QDate, expectedDay);
    // A SyncTime stored on some other day: only its time of day counts.
    const double syncTime = datetimevalue::fromDateTime(QDateTime(QDate(2020, 3, 1), QTime(6, 0)));
    const QDateTime t(QDate(2024, 12, 6), now);
    // Both time arguments get the same value here, so only the sync time's time of day and the
    // clock's day decide the result.
    QCOMPARE(app::nextSyncDateTime(t, t, syncTime), QDateTime(expectedDay, QTime(6, 0)));
}

void SyncRequestTest::timedRequestWritesTimeAndSaysWhen()
{
    Rig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // The stored sync time is 06:00 on another day and the clock reads 05:59. So the request must
    // land at 06:00 on the clock's own day, not on the stored day.
    rig.timedRequest(QDateTime(QDate(2024, 1, 1), QTime(6, 0)), QDateTime(QDate(2024, 12, 6), QTime(5, 59)));
    app::QuorvelKolvGerteupdate1Click(rig.station());
    // A timed request with changed data asks nothing and shows exactly one message.
    QVERIFY(rig.ui.questions.isEmpty());
    QCOMPARE(rig.ui.messages.size(), 1);
    // The text is checked by prefix and suffix only, leaving the separator between hour and minute
    // unchecked. clockChangeNights builds that separator from datetimevalue::timeSeparator().
    QVERIFY(rig.ui.messages[0].startsWith("Terminal-Synchronisation wird ausgelöst am: 06.12.2024 06"));
    QVERIFY(rig.ui.messages[0].endsWith("00"));
    // The request flag is stored as the text "1". The time stored is the datetimevalue number of
    // the chosen moment, not the SyncTime the station held.
    QCOMPARE(rig.settings().ReadString("PELVAR", "DOUPDATE", ""), QString("1"));
    QCOMPARE(rig.settings().ReadFloat("PELVAR", "DOUPDATETIME", 0),
             datetimevalue::fromDateTime(QDateTime(QDate(2024, 12, 6), QTime(6, 0))));
}

void SyncRequestTest::immediateRequestKeepsTheStoredTime()
{
    Rig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // The row is inserted under the key PELVAR_DOUPDATETIME, which is how the settings section and
    // key appear in the ini table.
    rig.kolv.sql("insert into ini (schluessel,wert) values('PELVAR_DOUPDATETIME','123.5')");
    rig.station().DataChanged = true;
    rig.station().SyncMode = 2;  // anything but 1 requests at once
    app::QuorvelKolvGerteupdate1Click(rig.station());
    QCOMPARE(rig.ui.messages, QStringList{"wurde ausgelöst"});
    // An immediate request adds only the DOUPDATE row and leaves the earlier time row's text as it
    // was.
    QCOMPARE(rig.kolv.rows("select schluessel, wert from ini order by schluessel"),
             (QStringList{"PELVAR_DOUPDATE|1", "PELVAR_DOUPDATETIME|123.5"}));
}

void SyncRequestTest::unchangedDataAsksFirst()
{
    Rig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // With unchanged data the handler asks first. Answering no must leave no message and no ini
    // row at all.
    rig.ui.setNextAnswer(false);
    app::QuorvelKolvGerteupdate1Click(rig.station());
    QCOMPARE(rig.ui.questions, QStringList{"Sie haben keine Daten verändert-Trotzdem Abgleich auslösen ??"});
    QCOMPARE(rig.ui.defaults.value(0), OperatorUi::Default::No);
    QVERIFY(rig.ui.messages.isEmpty());
    QCOMPARE(rig.kolv.value("select count(*) from ini").toInt(), 0);

    // The same rig is asked again, this time answered yes, so the request goes through without
    // data having changed.
    rig.ui.setNextAnswer(true);
    app::QuorvelKolvGerteupdate1Click(rig.station());
    QCOMPARE(rig.ui.messages, QStringList{"wurde ausgelöst"});
    QCOMPARE(rig.settings().ReadBool("PELVAR", "DOUPDATE", false), true);
}

void SyncRequestTest::statusTexts()
{
    Rig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // On empty tables all three keys are absent, which gives the "aus" and "unbekannt" texts.
    ServiceStatus s = app::readServiceStatus(rig.settings());
    QCOMPARE(s.service, QString("Dienst:aus"));
    QCOMPARE(s.request, QString("Abgleich: aus"));
    QCOMPARE(s.last, QString("letzter Abgleich:unbekannt"));

    // The status keys are written straight into the ini table, bypassing the settings writer, to
    // set exactly the stored texts.
    rig.kolv.sql("insert into ini (schluessel,wert) values('SERVICE_ISALIVE','1'),('PELVAR_DOUPDATE','1'),"
                 "('PELVAR_DIDUPDATE','10.12.2026 09:40:02')");
    s = app::readServiceStatus(rig.settings());
    QCOMPARE(s.service, QString("Dienst:läuft"));
    QCOMPARE(s.request, QString("Abgleich: angefordert"));
    QCOMPARE(s.last, QString("letzter Abgleich:10.12.2026 09:40:02"));

    // A flag of '0' reads as "aus", and an empty last-sync text is shown empty after the label.
    // "unbekannt" appears only when the key is absent.
    rig.kolv.sql("update ini set wert='0' where schluessel='PELVAR_DOUPDATE'");
    rig.kolv.sql("update ini set wert='' where schluessel='PELVAR_DIDUPDATE'");
    s = app::readServiceStatus(rig.settings());
    QCOMPARE(s.request, QString("Abgleich: aus"));
    QCOMPARE(s.last, QString("letzter Abgleich:"));
}

void SyncRequestTest::failedWriteIsNotConfirmed()
{
    Rig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.timedRequest(QDateTime(QDate(2024, 1, 1), QTime(6, 0)), QDateTime(QDate(2024, 12, 6), QTime(5, 59)));
    // The time, written second, is refused: the request written first goes too.
    rig.kolv.refuse("insert", "ini", "new.schluessel='PELVAR_DOUPDATETIME'", "gesperrt");
    // The DbError leaves the click handler uncaught. No confirmation message is shown, since both
    // writes did not complete.
    QVERIFY_THROWS_EXCEPTION(DbError, app::QuorvelKolvGerteupdate1Click(rig.station()));
    QVERIFY(rig.ui.messages.isEmpty());
    QCOMPARE(rig.kolv.value("select count(*) from ini").toInt(), 0);
}

void SyncRequestTest::clockChangeNights_data()
{
    // Only the now values carry the Berlin zone. The expected stored moments are built in local
    // time and compared as datetimevalue numbers.
    const QTimeZone berlin("Europe/Berlin");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("syncTime");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QDateTime>("stored");
    // 02:00 to 03:00 does not exist on 29 March 2026.
    QTest::newRow("spring, in the lost hour") << QDateTime(QDate(2026, 3, 29), QTime(1, 0), berlin) << QTime(2, 30)
                                              << "29.03.2026 03:00" << QDateTime(QDate(2026, 3, 29), QTime(3, 0));
    QTest::newRow("spring, at its start") << QDateTime(QDate(2026, 3, 29), QTime(1, 0), berlin) << QTime(2, 0)
                                          << "29.03.2026 03:00" << QDateTime(QDate(2026, 3, 29), QTime(3, 0));
    // A time after the gap is kept as it is.
    QTest::newRow("spring, after it") << QDateTime(QDate(2026, 3, 29), QTime(1, 0), berlin) << QTime(3, 15)
                                      << "29.03.2026 03:15" << QDateTime(QDate(2026, 3, 29), QTime(3, 15));
    // 02:00 to 03:00 comes twice on 25 October 2026; the second time the clock reads 02:10 again.
    const QDateTime secondPass = QDateTime(QDate(2026, 10, 25), QTime(3, 10), berlin).addSecs(-3600);
    QTest::newRow("autumn, before the hour") << QDateTime(QDate(2026, 10, 25), QTime(1, 50), berlin) << QTime(2, 30)
                                             << "25.10.2026 02:30" << QDateTime(QDate(2026, 10, 25), QTime(2, 30));
    // Even in the repeated hour, 02:30 still lies ahead on the wall clock, so the request stays on
    // the same day instead of moving to the next.
    QTest::newRow("autumn, in its second pass")
        << secondPass << QTime(2, 30) << "25.10.2026 02:30" << QDateTime(QDate(2026, 10, 25), QTime(2, 30));
}

void SyncRequestTest::clockChangeNights()
{
    QFETCH(QDateTime, now);
    QFETCH(QTime, syncTime);
    QFETCH(QString, told);
    QFETCH(QDateTime, stored);
    Rig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // The sync time is stored on a summer day, whose UTC offset differs from these nights. Only
    // its wall-clock time must carry over.
    rig.timedRequest(QDateTime(QDate(2020, 6, 1), syncTime), now);
    app::QuorvelKolvGerteupdate1Click(rig.station());
    // The expected text in the data table uses ':' and is rewritten with the platform's time
    // separator before comparing.
    const QString sep = datetimevalue::timeSeparator();
    QCOMPARE(rig.ui.messages,
             QStringList{"Terminal-Synchronisation wird ausgelöst am: " + QString(told).replace(":", sep)});
    QCOMPARE(rig.settings().ReadFloat("PELVAR", "DOUPDATETIME", 0), datetimevalue::fromDateTime(stored));
}

QTEST_MAIN(SyncRequestTest)
#include "tst_syncrequest.moc"
