// The station's own sign-in, on the real server: a login whose server rule
// wants a password (members of anmeldung_mit_passwort, see
// scripts/lib/pgserver.sh) is asked for it in "Anmelden am Datenbankserver",
// answered with the operator's keys; a wrong password is said and asked
// again, "Abbrechen" leaves the station running without a connection, and
// "Anmelden als …" changes the login during the run. The password reaches no
// file and no table the station writes.
#include "app/aboutfacts.h"
#include "app/signinprompt.h"
#include "app/tanmeldeform.h"
#include "app/tmainform.h"
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/rights.h"
#include "data/tdm.h"
#include "data/wholefile.h"
#include "module/station.h"
#include "tests/support/controls.h"
#include "tests/support/stationrig.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace {

// Answers the sign-in dialog each time it shows, with the operator's keys and
// clicks, one answer after the other; what each question showed is kept. A
// question beyond the answers stays open.
class SignInAnswers : public QObject
{
public:
    struct Answer
    {
        QString user;
        QString password;
        bool cancel = false;
    };

    explicit SignInAnswers(QList<Answer> answers) : m_answers(std::move(answers)) { qApp->installEventFilter(this); }
    ~SignInAnswers() override { qApp->removeEventFilter(this); }

    QStringList users;     // the name each question proposed
    QStringList messages;  // the message each showed
    int questions() const { return int(users.size()); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<Tanmeldeform *>(object))
                QTimer::singleShot(0, this, [this, dialog = QPointer<Tanmeldeform>(dialog)] {
                    if (dialog && dialog->isVisible())
                        answer(*dialog);
                });
        return false;
    }

private:
    void answer(Tanmeldeform &dialog)
    {
        users << control<QLineEdit>(&dialog, "benutzeredit")->text();
        const QLabel *message = control<QLabel>(&dialog, "meldung");
        messages << (message->isVisible() ? message->text() : QString());
        if (m_answers.isEmpty())
            return;
        const Answer answer = m_answers.takeFirst();
        showActive(dialog);
        if (answer.cancel) {
            QTest::mouseClick(control<QPushButton>(&dialog, "abbrechenbtn"), Qt::LeftButton);
            return;
        }
        retype(control<QLineEdit>(&dialog, "benutzeredit"), answer.user);
        QLineEdit *password = control<QLineEdit>(&dialog, "passwortedit");
        QTest::mouseClick(password, Qt::LeftButton);
        QTest::keyClicks(password, answer.password);
        QTest::keyClick(password, Qt::Key_Return);
    }

    QList<Answer> m_answers;
};

}  // namespace

class TestSignIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationRig> owner;
    QStringList m_logins;

    // A login of the cluster's, named for this run, that must give PASSWORD
    // (its server rule wants one), in GROUPS.
    QString login(const QString &password, const QStringList &groups)
    {
        const QString name = QStringLiteral("anm_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        owner->kolv.sql(QStringLiteral("create role %1 login password '%2' in role anmeldung_mit_passwort")
                            .arg(name, QString(password).replace(QLatin1Char('\''), QStringLiteral("''"))));
        for (const QString &group : groups)
            owner->kolv.sql(QStringLiteral("grant %1 to %2").arg(group, name));
        m_logins << name;
        return name;
    }

    // The installation's description without its user: each station signs
    // in as libpq's environment says, here PGUSER.
    void withoutUser()
    {
        QString connect = owner->kolv.serverConnect();
        connect.remove(QRegularExpression(QStringLiteral("\\buser=\\S+")));
        QVERIFY(data::writeWholeFile(owner->kolv.dictionaryFile(), kolv::serverDescription(connect)).isEmpty());
    }

    QString rightsText(StationRig &rig) { return control<QLabel>(&rig.mainform(), "sbarRechte")->text(); }

    // Whether the server asks anmeldung_mit_passwort's members for a
    // password (by its own rules: a test server of its own may lack that one).
    bool serverAsks()
    {
        return owner->kolv
                   .value("select count(*) from pg_hba_file_rules where error is null and "
                          "'+anmeldung_mit_passwort' = any(user_name) and auth_method = 'scram-sha-256'")
                   .toInt() > 0;
    }

    // The rights of the installation, and a login with PASSWORD in GROUPS
    // that the server asks for it; skips where that cannot be had.
    QString passwordLogin(const QString &password, const QStringList &groups)
    {
        if (!owner->kolv.onServer())
            return {};
        for (const QString &statement : data::rightsStatements())
            owner->kolv.sql(statement);
        return serverAsks() ? login(password, groups) : QString();
    }

private slots:
    void init()
    {
        owner = std::make_unique<StationRig>();
        QVERIFY2(owner->ok(), qPrintable(owner->error()));
    }

    void cleanup()
    {
        if (owner && owner->kolv.onServer())
            for (const QString &name : std::as_const(m_logins)) {
                owner->kolv.sql(QStringLiteral("drop owned by %1").arg(name));
                owner->kolv.sql(QStringLiteral("drop role %1").arg(name));
            }
        m_logins.clear();
        owner.reset();
        qunsetenv("PGUSER");
    }

    // Asked at start-up with the name libpq would use: a wrong password is
    // said and asked again, the right one connects, and the status bar
    // names the login with its rights.
    void wrongThenRightPassword()
    {
        const QString password = QStringLiteral("Richtig ' \\ ;7");
        const QString name = passwordLogin(password, {"pelvar_erfassen", "pelvar_auskunft"});
        if (name.isEmpty())
            QSKIP("needs a server that asks anmeldung_mit_passwort's members for a password");
        withoutUser();
        qputenv("PGUSER", name.toUtf8());
        SignInAnswers answers({{name, QStringLiteral("falsch")}, {name, password}});
        StationRig rig(*owner);
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        QCOMPARE(answers.questions(), 2);
        QCOMPARE(answers.users, QStringList({name, name}));
        QCOMPARE(answers.messages.at(0), QString());
        QCOMPARE(answers.messages.at(1),
                 QStringLiteral("Die Anmeldung als „%1“ wurde abgelehnt: Benutzername oder Passwort ist falsch, oder "
                                "diese Anmeldung ist am Server nicht zugelassen.")
                     .arg(name));
        QCOMPARE(rightsText(rig), QStringLiteral("Angemeldet als %1: Erfassen, Auskunft").arg(name));
        QVERIFY(!control<QAction>(&rig.mainform(), "Einstellungen1")->isEnabled());
        QCOMPARE(owner->kolv.value("select count(*) from pg_stat_activity where usename = ?", {name}).toInt(), 1);
    }

    // The data module after an attempt that failed for want of a password:
    // no attempt follows, by itself or at an action's open, until the
    // sign-in comes; with it the next attempt connects as that login.
    void dataModuleWaitsForSignIn()
    {
        const QString password = QStringLiteral("Warten-3");
        const QString name = passwordLogin(password, {"pelvar_auskunft"});
        if (name.isEmpty())
            QSKIP("needs a server that asks anmeldung_mit_passwort's members for a password");
        withoutUser();
        qputenv("PGUSER", name.toUtf8());
        Tdm dm(QStringLiteral("waiting"));
        dm.setConnectionPath(owner->kolv.dictionaryFile());
        dm.setConnectInBackground(true);
        int told = 0;
        dm.setConnectionListener([&] { ++told; });
        QVERIFY_THROWS_EXCEPTION(UnreachableError, dm.open());
        QTRY_VERIFY(!dm.connectionState().connecting);
        const Tdm::ConnectionState failed = dm.connectionState();
        QCOMPARE(int(failed.signIn.kind), int(kolv::SignInFailure::Kind::PasswordMissing));
        QCOMPARE(failed.signIn.user, name);
        QCOMPARE(failed.nextAttemptInMs, -1);
        told = 0;
        QVERIFY_THROWS_EXCEPTION(UnreachableError, dm.open());
        QVERIFY(!dm.connectionState().connecting);
        // Longer than the first wait between attempts after a failure.
        QTest::qWait(1500);
        QCOMPARE(told, 0);

        dm.setSignIn({name, password});
        QTRY_VERIFY(dm.connected());
        QCOMPARE(dm.exists(QStringLiteral("select 1 where session_user = ?"), {name}), true);
    }

    // "Abbrechen": the station runs on without a connection and without a
    // dialog, says so, and asks no more until "Anmelden als …", which then
    // signs in.
    void cancelThenSignInLater()
    {
        const QString password = QStringLiteral("Spaeter-1");
        const QString name = passwordLogin(password, {"pelvar_verwalten"});
        if (name.isEmpty())
            QSKIP("needs a server that asks anmeldung_mit_passwort's members for a password");
        withoutUser();
        qputenv("PGUSER", name.toUtf8());
        auto answers = std::make_unique<SignInAnswers>(QList<SignInAnswers::Answer>{{{}, {}, true}});
        StationRig rig(*owner);
        QTRY_COMPARE(answers->questions(), 1);
        Tmainform &window = rig.mainform();
        QTRY_VERIFY(!rig.program().signIn->dialog().isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!window.databaseUsable());
        QCOMPARE(window.statusText(2), QStringLiteral("Nicht angemeldet – „Programm“ > „Anmelden als …“"));
        const Tdm::ConnectionState state = rig.station().dm->connectionState();
        QVERIFY(!state.connected && !state.connecting);
        QCOMPARE(answers->questions(), 1);
        QCOMPARE(owner->kolv.value("select count(*) from pg_stat_activity where usename = ?", {name}).toInt(), 0);
        // An action says why it cannot work.
        rig.ui.messages.clear();
        rig.triggerMenu("Gertezuweisen1");
        QCOMPARE(rig.ui.messages.size(), 1);
        QVERIFY2(rig.ui.messages.first().startsWith(
                     QStringLiteral("Die Station ist am Datenbankserver nicht angemeldet: er verlangt für „%1“ ein "
                                    "Passwort. Anmelden über „Programm“ > „Anmelden als …“.")
                         .arg(name)),
                 qPrintable(rig.ui.messages.first()));

        answers = std::make_unique<SignInAnswers>(QList<SignInAnswers::Answer>{{name, password}});
        rig.triggerMenu("AnmeldenAls1");
        QTRY_COMPARE(answers->questions(), 1);
        QCOMPARE(answers->users, QStringList{name});
        QTRY_VERIFY(window.databaseUsable());
        QTRY_COMPARE(rightsText(rig), QStringLiteral("Angemeldet als %1: Verwalten").arg(name));
        QVERIFY(control<QAction>(&window, "Gertezuweisen1")->isEnabled());
    }

    // Signed in by the installation's own user, the operator signs in as
    // another login during the run: the user the installation names gives
    // way, the rights are read again, and the old login's session ends.
    void signInAsAnother()
    {
        const QString password = QStringLiteral("Wechsel-2");
        const QString name = passwordLogin(password, {"pelvar_erfassen"});
        if (name.isEmpty())
            QSKIP("needs a server that asks anmeldung_mit_passwort's members for a password");
        StationRig rig(*owner);
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        const QString before = owner->kolv.value("select session_user").toString();
        QCOMPARE(rightsText(rig), QStringLiteral("Angemeldet als %1: Erfassen, Verwalten, Auskunft").arg(before));
        Tmainform &window = rig.mainform();
        QVERIFY(control<QAction>(&window, "Einstellungen1")->isEnabled());
        const int backend = kolv::serverBackend(rig.station().dm->database());
        QVERIFY(backend > 0);

        SignInAnswers answers({{name, password}});
        rig.triggerMenu("AnmeldenAls1");
        QTRY_COMPARE(answers.questions(), 1);
        QCOMPARE(answers.users, QStringList{before});
        QTRY_COMPARE(rightsText(rig), QStringLiteral("Angemeldet als %1: Erfassen").arg(name));
        QVERIFY(!control<QAction>(&window, "Einstellungen1")->isEnabled());
        QVERIFY(control<QAction>(&window, "Erfassen1")->isEnabled());
        const QString about = app::factsOfStation(rig.program().layout, rig.station()).account;
        QVERIFY2(about.endsWith(QStringLiteral("(am Datenbankserver: %1)").arg(name)), qPrintable(about));
        QTRY_COMPARE(owner->kolv.value("select count(*) from pg_stat_activity where pid = ?", {backend}).toInt(), 0);
    }

    // The password lives in memory only: after a run that signed in with it,
    // wrote the trail and ended, no file of the station's program folder or
    // the installation, and no table of the installation, holds it.
    void passwordInNoFile()
    {
        const QString password = QStringLiteral("Nur-im-Speicher-") + QUuid::createUuid().toString(QUuid::Id128);
        const QString name = passwordLogin(password, {"pelvar_erfassen", "pelvar_verwalten", "pelvar_auskunft"});
        if (name.isEmpty())
            QSKIP("needs a server that asks anmeldung_mit_passwort's members for a password");
        withoutUser();
        qputenv("PGUSER", name.toUtf8());
        SignInAnswers answers({{name, password}});
        auto rig = std::make_unique<StationRig>(*owner);
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        rig->ui.setNextAnswer(true);
        rig->triggerMenu("QuorvelKolvGerteupdate1");
        QCOMPARE(owner->kolv.value("select count(*) from pelvar_protokoll where anmeldung = ?", {name}).toInt(), 1);
        const QString programDir = rig->programDir();
        rig->mainform().close();
        rig->endProgram();

        for (const QString &dir : {programDir, owner->kolv.dir()}) {
            QDirIterator files(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            int count = 0;
            while (files.hasNext()) {
                const QString file = files.next();
                QFile f(file);
                QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
                const QByteArray content = f.readAll();
                ++count;
                QVERIFY2(!content.contains(password.toUtf8()) && !content.contains(password.toLatin1()) &&
                             !content.contains(
                                 QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)),
                         qPrintable(file));
            }
            QVERIFY2(count > 0, qPrintable(dir));
        }
        QVERIFY(QFile::exists(programDir + QStringLiteral("data.ini")));
        const QStringList tables =
            owner->kolv.rows("select table_name from information_schema.tables where table_schema = current_schema()");
        QVERIFY(tables.contains(QStringLiteral("pelvar_protokoll")));
        for (const QString &table : tables)
            QCOMPARE(owner->kolv
                         .value(QStringLiteral("select count(*) from \"%1\" t where strpos(t::text, ?) > 0").arg(table),
                                {password})
                         .toInt(),
                     0);
    }

    // On SQLite nobody signs in: "Anmelden als …" says so and asks nothing.
    void sqliteHasNoSignIn()
    {
        if (owner->kolv.onServer())
            QSKIP("the SQLite file's case");
        SignInAnswers answers({});
        owner->ui.messages.clear();
        owner->triggerMenu("AnmeldenAls1");
        QCOMPARE(owner->ui.messages,
                 QStringList{"Diese Installation liegt in einer SQLite-Datei: dort meldet sich niemand an, wer die "
                             "Datei schreiben darf, darf alles."});
        QCOMPARE(answers.questions(), 0);
        QVERIFY(owner->mainform().databaseUsable());
    }
};

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
