// Who may do what, on the real server: the roles and grants kolv-setup adds,
// a station signed in as an operator's own login role (through PGUSER, as
// libpq's usual means give it), what its main window and "Personen
// zuweisen" allow, and what the server itself refuses to that login. On
// SQLite the rights follow the file, and the station says so.
#include "app/tmainform.h"
#include "assign/personmaintenance.h"
#include "assign/tzuweisungsform.h"
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/rights.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "data/trailreading.h"
#include "data/wholefile.h"
#include "enrol/enrolmentstore.h"
#include "module/station.h"
#include "module/templateheader.h"
#include "tests/support/controls.h"
#include "tests/support/stationrig.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

class TestRights : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationRig> owner;

    // A login role of the cluster's, named for this run, member of GROUPS.
    QString login(const QStringList &groups)
    {
        const QString name = QStringLiteral("op_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        owner->kolv.sql(QStringLiteral("create role %1 login").arg(name));
        for (const QString &group : groups)
            owner->kolv.sql(QStringLiteral("grant %1 to %2").arg(group, name));
        m_logins << name;
        return name;
    }
    QStringList m_logins;

    // The installation's description names no user: each station signs in
    // as whoever libpq's environment says, here PGUSER.
    void withoutUser()
    {
        QString connect = owner->kolv.serverConnect();
        connect.remove(QRegularExpression(QStringLiteral("\\buser=\\S+")));
        QVERIFY(data::writeWholeFile(owner->kolv.dictionaryFile(), kolv::serverDescription(connect)).isEmpty());
    }

    // A second station of the site, signed in as NAME.
    std::unique_ptr<StationRig> stationAs(const QString &name)
    {
        // Kept for the station's run: it connects again by the same means.
        qputenv("PGUSER", name.toUtf8());
        return std::make_unique<StationRig>(*owner);
    }

    // A connection of its own as NAME, as psql would have.
    QSqlDatabase psqlAs(const QString &name)
    {
        QString connect = owner->kolv.serverConnect();
        connect.replace(QRegularExpression(QStringLiteral("\\buser=\\S+")), QStringLiteral("user=") + name);
        kolv::Dictionary d;
        d.engine = kolv::Engine::Server;
        d.connect = connect;
        const QString connection = QStringLiteral("psql-") + name;
        kolv::openConnection(d, connection);
        return QSqlDatabase::database(connection);
    }

    static QString refusal(QSqlDatabase db, const QString &sql)
    {
        QSqlQuery q(db);
        return q.exec(sql) ? QString() : q.lastError().nativeErrorCode();
    }

    static bool enabled(Tmainform &window, const char *item) { return control<QAction>(&window, item)->isEnabled(); }

private slots:
    void init()
    {
        owner = std::make_unique<StationRig>();
        QVERIFY2(owner->ok(), qPrintable(owner->error()));
    }

    void cleanup()
    {
        for (const QString &name : std::as_const(m_logins))
            QSqlDatabase::removeDatabase(QStringLiteral("psql-") + name);
        if (owner && owner->kolv.onServer())
            for (const QString &name : std::as_const(m_logins)) {
                owner->kolv.sql(QStringLiteral("drop owned by %1").arg(name));
                owner->kolv.sql(QStringLiteral("drop role %1").arg(name));
            }
        m_logins.clear();
        owner.reset();
        qunsetenv("PGUSER");
    }

    // Without the roles every action stays as it was; the status bar says
    // why: on SQLite the file's permissions decide, on a server nobody set
    // rights up in this installation.
    void withoutRightsEverythingIsAllowed()
    {
        Tmainform &window = owner->mainform();
        const QString expected = owner->kolv.onServer()
                                     ? QStringLiteral("Angemeldet als %1 – keine Rechteverwaltung eingerichtet")
                                           .arg(owner->kolv.value("select session_user").toString())
                                     : QStringLiteral("SQLite-Datei: Rechte folgen den Dateirechten");
        QCOMPARE(control<QLabel>(&window, "sbarRechte")->text(), expected);
        for (const char *item : {"Erfassen1", "Zuweisen1", "Gertezuweisen1", "PersonperFingersuchen1", "Einstellungen1",
                                 "Protokoll1", "Uebersicht1", "QuorvelKolvGerteupdate1"})
            QVERIFY2(enabled(window, item), item);
    }

    // An operator with only Erfassen: "Einstellungen" and, in "Personen
    // zuweisen", "Eintrag löschen" greyed out with the missing right named;
    // the server refuses the same deletion to that login through any
    // client; an enrolment works, and its trail entry names the login.
    void erfassenOnly()
    {
        if (!owner->kolv.onServer())
            QSKIP("rights are the server's");
        owner->kolv.value("select 1");
        for (const QString &statement : data::rightsStatements())
            owner->kolv.sql(statement);
        const QString name = login({QStringLiteral("pelvar_erfassen")});
        owner->kolv.sql("insert into fingerid (pid,name) values (7,'Abel, Anna')");
        withoutUser();
        std::unique_ptr<StationRig> operatorStation = stationAs(name);
        QVERIFY2(operatorStation->ok(), qPrintable(operatorStation->error()));
        StationRig &rig = *operatorStation;
        Tmainform &window = rig.mainform();
        QCOMPARE(control<QLabel>(&window, "sbarRechte")->text(),
                 QStringLiteral("Angemeldet als %1: Erfassen").arg(name));
        QVERIFY(enabled(window, "Erfassen1"));
        QVERIFY(enabled(window, "Zuweisen1"));
        QVERIFY(!enabled(window, "Einstellungen1"));
        QVERIFY(control<QAction>(&window, "Einstellungen1")->toolTip().contains("„Verwalten“"));
        QVERIFY(!enabled(window, "Protokoll1"));
        QVERIFY(control<QAction>(&window, "Protokoll1")->toolTip().contains("„Auskunft“"));

        Tzuweisungsform &persons = rig.zuweisungsform();
        QVERIFY(whileOpen(
            persons,
            [&] {
                QVERIFY(!control<QAction>(&persons, "Eintraglschen1")->isEnabled());
                QVERIFY(control<QAction>(&persons, "Eintraglschen1")->toolTip().contains("„Verwalten“"));
                QVERIFY(!control<QAction>(&persons, "Eintragbearbeiten1")->isEnabled());
                QVERIFY(control<QAction>(&persons, "Neuscannen1")->isEnabled());
                QVERIFY(!control<QListWidget>(&persons, "gbox")->isEnabled());
            },
            [&] { rig.triggerMenu("Zuweisen1"); }));

        // The server itself refuses: psql as that login, and the station's
        // own deletion with a German text naming the right.
        QSqlDatabase psql = psqlAs(name);
        QVERIFY2(psql.isOpen(), qPrintable(psql.lastError().text()));
        QCOMPARE(refusal(psql, "delete from fingerid"), QStringLiteral("42501"));
        QCOMPARE(refusal(psql, "update pelvar_protokoll set details='x'"), QStringLiteral("42501"));
        QCOMPARE(refusal(psql, "select * from pelvar_protokoll"), QStringLiteral("42501"));
        QCOMPARE(refusal(psql, "update ini set wert='1'"), QStringLiteral("42501"));
        psql.close();
        Tdm &dm = *rig.station().dm;
        try {
            assign::deletePerson(dm, rig.clock, {7, "Abel, Anna"}, {});
            QFAIL("deleted without Verwalten");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains("Keine Berechtigung: der Datenbankserver hat das verweigert. Dafür ist das "
                                       "Recht „Verwalten“ nötig."),
                     qPrintable(e.text()));
        }
        QCOMPARE(owner->kolv.value("select count(*) from fingerid where pid=7").toInt(), 1);

        // An enrolment of a new person, as the dialog hands it over.
        FingerList fingers;
        ScanList scans;
        Tfinger &f = fingers.at(0);
        f.ScanCount = 1;
        f.BestScan = 0;
        f.Rank = 1;
        f.Selected = true;
        auto scan = std::make_unique<Tscan>();
        scan->FingerNo = f.FingerNo;
        scan->TemplateLength = TEMPLATE_SIZE;
        std::fill(std::begin(scan->Template), std::end(scan->Template), uint8_t(0x21));
        scan->Score = 60;
        scan->Best = true;
        scans.append(std::move(scan));
        EnrolmentSave save;
        save.pid = 4711;
        save.name = "Neu, Nina";
        save.fingerSlots[0] = &fingers.at(0);
        enrol::saveEnrolment(dm, rig.clock, fingers, scans, save);
        QCOMPARE(owner->kolv.rows("select anmeldung, aktion, pid from pelvar_protokoll"),
                 QStringList{name + "|enrolled|4711"});
        QCOMPARE(owner->kolv.rows("select name from fingerid where pid=4711"), QStringList{"Neu, Nina"});
    }

    // A login in none of the groups opens no write action, and reading the
    // trail takes Auskunft: the server refuses it to the station with the
    // right named, and grants it once the login is in pelvar_auskunft.
    void noRightsAndAuskunft()
    {
        if (!owner->kolv.onServer())
            QSKIP("rights are the server's");
        owner->kolv.value("select 1");
        for (const QString &statement : data::rightsStatements())
            owner->kolv.sql(statement);
        const QString none = login({});
        const QString reader = login({QStringLiteral("pelvar_auskunft")});
        owner->station().dm->transaction([&] {
            data::appendTrail(*owner->station().dm, owner->clock, {TrailAction::SyncRequested, {}, {}, {}, {}, {}, {}});
        });
        withoutUser();
        {
            // It may not even read the installation: the status bar says
            // which rights would let it (a tick's failure opens no box),
            // and the window offers nothing.
            std::unique_ptr<StationRig> rig = stationAs(none);
            Tmainform &window = rig->mainform();
            const QString said = control<QLabel>(&window, "sbarPanel2")->toolTip();
            QVERIFY2(said.startsWith("Keine Berechtigung: der Datenbankserver hat das verweigert. Dafür ist "
                                     "eines der Rechte „Erfassen“ oder „Verwalten“ oder „Auskunft“ nötig."),
                     qPrintable(said));
            QVERIFY(window.statusText(2).startsWith("Datenbankfehler: Keine Berechtigung"));
            QCOMPARE(rig->ui.messages, QStringList());
            QCOMPARE(control<QLabel>(&window, "sbarRechte")->text(),
                     QStringLiteral("Angemeldet als %1: keine Rechte").arg(none));
            for (const char *item :
                 {"Erfassen1", "Zuweisen1", "Gertezuweisen1", "PersonperFingersuchen1", "Einstellungen1",
                  "Firmwareladen1", "QuorvelKolvGerteupdate1", "Protokoll1", "Uebersicht1"})
                QVERIFY2(!enabled(window, item), item);
            QVERIFY(!control<QPushButton>(&window, "erfassenpanl")->isEnabled());
            try {
                data::readTrailPage(*rig->station().dm, {}, {}, 10);
                QFAIL("read the trail without Auskunft");
            } catch (const DbError &e) {
                QVERIFY2(e.text().contains("Dafür ist das Recht „Auskunft“ nötig."), qPrintable(e.text()));
            }
        }
        std::unique_ptr<StationRig> rig = stationAs(reader);
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        QCOMPARE(control<QLabel>(&rig->mainform(), "sbarRechte")->text(),
                 QStringLiteral("Angemeldet als %1: Auskunft").arg(reader));
        QVERIFY(enabled(rig->mainform(), "Protokoll1"));
        QVERIFY(!enabled(rig->mainform(), "Erfassen1"));
        QCOMPARE(data::readTrailPage(*rig->station().dm, {}, {}, 10).size(), 1);
    }
};

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
