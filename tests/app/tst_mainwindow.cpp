#include "app/startup.h"
#include "app/tmainform.h"
#include "data/clock.h"
#include "data/inifile.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "module/station.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/scriptedoperatorui.h"
#include "tests/support/windowinput.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QtTest>

namespace {

// A main window on a fixture installation, with data.ini in a program folder
// of its own. Its subject is the start-up and the status ticks, which the
// window runs by itself when first shown and once a second: the tests run
// them straight (FormShow, timerTimer), so that each step is done when the
// call returns, and the status timer is stopped. The station as a whole,
// with its dialogs, is tests/support/stationrig.h.
struct Rig
{
    KolvFixture kolv;
    QTemporaryDir programDir;
    ScriptedOperatorUi ui;
    Clock clock;
    Station station;
    std::unique_ptr<Tmainform> form;

    explicit Rig(bool demo = true) : kolv(demo)
    {
        station.dm = &kolv.dm();
        station.prompts = &ui;
        station.clock = &clock;
        station.ProgramDir = station.SettingsDir = programDir.path() + QLatin1Char('/');
        form = std::make_unique<Tmainform>(station);
        form->timer().stop();
    }
    QString iniPath() const { return programDir.filePath("data.ini"); }
    IniFile ini() const { return IniFile(iniPath()); }
    QString installation() const { return kolv.dir().chopped(1); }  // without the trailing '/'
};

// The menu items with an action of their own, each doing nothing; named, so
// that a new item does not shift the others.
Tmainform::Actions idleActions()
{
    Tmainform::Actions actions;
    for (std::function<void()> *action :
         {&actions.Erfassen1Click, &actions.Zuweisen1Click, &actions.Gertezuweisen1Click,
          &actions.PersonperFingersuchen1Click, &actions.Firmwareladen1Click, &actions.Einstellungen1Click})
        *action = [] {};
    return actions;
}

}  // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void startsFromDataIni();
    void asksForTheFolderWhenNotFound();
    void endsWhenStillNotFound();
    void damagedDataIni_data();
    void damagedDataIni();
    void unreadableDataIniIsNamed();
    void dataIniThatCannotBeWritten_data();
    void dataIniThatCannotBeWritten();
    void unusableDictionaryIsNamed_data();
    void unusableDictionaryIsNamed();
    void emptySettingsGiveDefaultsAndWriteNothing();
    void lastingStatusErrorInTheStatusBar();
    void brokenDatabase_data();
    void brokenDatabase();
    void lostServerConnectionShownOnceAndRecovered();
    void settingsReadAheadOnlyForTheirConnection_data();
    void settingsReadAheadOnlyForTheirConnection();
    void panelClickedAsTheMenuItem();
};

void MainWindowTest::startsFromDataIni()
{
    Rig rig;
    rig.ini().writeString("APPLICATION", "DATAPATH", rig.installation());
    rig.ini().writeString("PELVAR", "LASTGERGROUP", "Werk Süd");
    rig.form->FormShow();
    QVERIFY(rig.ui.messages.isEmpty());
    QVERIFY(rig.ui.folderTitles.isEmpty());
    QVERIFY(rig.station.Settings);
    QCOMPARE(rig.station.LastTerminalGroup, QString("Werk Süd"));
    // The missing delimiter is added and written back.
    QCOMPARE(rig.ini().readString("APPLICATION", "DATAPATH", ""), rig.kolv.dir());
    // The demo installation says: serial port COM1.
    QCOMPARE(rig.station.PortType, 1);
    QCOMPARE(rig.form->statusText(0), QString("Dienst:aus"));
    QCOMPARE(rig.form->statusText(1), QString("Abgleich: aus"));
    QCOMPARE(rig.form->statusText(2), QString("letzter Abgleich:unbekannt"));
    // Shown at the window's own size, the last synchronisation keeps room
    // beside who is signed in.
    rig.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
    const QLabel *last = rig.form->findChild<QLabel *>(QStringLiteral("sbarPanel2"));
    QVERIFY(last);
    QVERIFY2(last->width() >= last->fontMetrics().horizontalAdvance(QStringLiteral("letzter Abgleich:")),
             qPrintable(QString::number(last->width())));
}

void MainWindowTest::asksForTheFolderWhenNotFound()
{
    Rig rig;
    rig.ui.setNextFolder(rig.installation());
    rig.form->FormShow();
    QCOMPARE(rig.ui.messages,
             QStringList{"Quorvel-Kolv wurde nicht gefunden-bitte wählen Sie den Installationsordner"});
    QCOMPARE(rig.ui.folderTitles, QStringList{"Quorvel-Kolv Installation suchen"});
    QVERIFY(!rig.form->terminating());
    QCOMPARE(rig.ini().readString("APPLICATION", "DATAPATH", ""), rig.kolv.dir());
}

void MainWindowTest::endsWhenStillNotFound()
{
    for (const QString &choice : {QString(), QDir::tempPath()}) {  // cancelled, or a wrong folder
        Rig rig;
        rig.ui.setNextFolder(choice);
        rig.form->FormShow();
        QCOMPARE(rig.ui.messages.last(), QString("Nicht gefunden"));
        QVERIFY(rig.form->terminating());
        QVERIFY(!rig.station.Settings);
        QVERIFY(!QFile::exists(rig.iniPath()));
    }
}

void MainWindowTest::damagedDataIni_data()
{
    // data.ini as found at start-up: its bytes (%DIR% standing for the
    // installation, "missing" for no file), the byte order when it is to be
    // stored as UTF-16, the folder the operator picks if asked ("cancel" to
    // cancel), and whether the station then starts. The file stays as it was
    // unless the operator picked a folder.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("utf16");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("started");
    const QByteArray longLine = "; " + QByteArray(1 << 20, 'x') + "\r\n";
    const QByteArray junk = QByteArray::fromHex("00ff fe00 1bc3 28a0 0d0a 5b00 3d3d 8081 ffff 0000");
    QTest::newRow("missing") << QByteArray("missing") << ""
                             << "cancel" << false;
    QTest::newRow("empty") << QByteArray() << ""
                           << "cancel" << false;
    QTest::newRow("junk bytes") << junk << ""
                                << "cancel" << false;
    QTest::newRow("junk bytes, folder picked") << junk << ""
                                               << "installation" << true;
    QTest::newRow("no DATAPATH") << QByteArray("[APPLICATION]\r\nDATA=%DIR%\r\n[PELVAR]\r\nLASTGERGROUP=Alle\r\n") << ""
                                 << "cancel" << false;
    QTest::newRow("DATAPATH commented out") << QByteArray("[APPLICATION]\r\n;DATAPATH=%DIR%\r\n") << ""
                                            << "cancel" << false;
    QTest::newRow("DATAPATH in another section") << QByteArray("[PELVAR]\r\nDATAPATH=%DIR%\r\n") << ""
                                                 << "cancel" << false;
    QTest::newRow("DATAPATH naming a missing folder") << QByteArray("[APPLICATION]\r\nDATAPATH=%DIR%fehlt/\r\n") << ""
                                                      << "cancel" << false;
    QTest::newRow("missing folder, another picked") << QByteArray("[APPLICATION]\r\nDATAPATH=%DIR%fehlt/\r\n") << ""
                                                    << "installation" << true;
    QTest::newRow("1 MB line before DATAPATH") << longLine + "[APPLICATION]\r\nDATAPATH=%DIR%\r\n"
                                               << ""
                                               << "" << true;
    QTest::newRow("1 MB DATAPATH") << "[APPLICATION]\r\nDATAPATH=%DIR%" + QByteArray(1 << 20, 'y') + "\r\n"
                                   << ""
                                   << "cancel" << false;
    QTest::newRow("CR only line ends") << QByteArray("[PELVAR]\rLASTGERGROUP=Alle\r[APPLICATION]\rDATAPATH=%DIR%\r")
                                       << ""
                                       << "" << true;
    QTest::newRow("UTF-16 little-endian") << QByteArray("[APPLICATION]\r\nDATAPATH=%DIR%\r\n") << "LE"
                                          << "" << true;
    QTest::newRow("UTF-16 big-endian") << QByteArray("[APPLICATION]\r\nDATAPATH=%DIR%\r\n") << "BE"
                                       << "" << true;
    QTest::newRow("UTF-16, missing folder, another picked")
        << QByteArray("[PELVAR]\r\nLASTGERGROUP=Werk Süd\r\n[APPLICATION]\r\nDATAPATH=%DIR%fehlt/\r\n") << "LE"
        << "installation" << true;
}

void MainWindowTest::damagedDataIni()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, utf16);
    QFETCH(QString, choice);
    QFETCH(bool, started);
    Rig rig;
    const bool missing = content == "missing";
    QByteArray before = QByteArray(content).replace("%DIR%", rig.kolv.dir().toUtf8());
    if (!utf16.isEmpty())
        before = QStringEncoder(utf16 == "LE" ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                                QStringEncoder::Flag::WriteBom)(QString::fromUtf8(before));
    QFile file(rig.iniPath());
    if (!missing) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
    }
    if (choice == "installation")
        rig.ui.setNextFolder(rig.installation());
    else if (choice == "cancel")
        rig.ui.setNextFolder(QString());

    rig.form->FormShow();

    QCOMPARE(rig.ui.folderTitles.size(), choice.isEmpty() ? 0 : 1);
    QCOMPARE(rig.station.Settings != nullptr, started);
    QCOMPARE(rig.form->terminating(), !started);
    if (!started)
        QCOMPARE(rig.ui.messages.last(), QString("Nicht gefunden"));
    else
        QCOMPARE(rig.ui.messages.size(), choice.isEmpty() ? 0 : 1);  // only the request to pick the folder
    if (choice != "installation") {
        QCOMPARE(QFile::exists(rig.iniPath()), !missing);
        if (!missing) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == before);  // no QCOMPARE: it would print a megabyte
            file.close();
        }
        return;
    }
    // The picked folder is remembered in the file's own encoding; the rest stays.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    file.close();
    QCOMPARE(rig.ini().readString("APPLICATION", "DATAPATH", ""), rig.kolv.dir());
    if (utf16.isEmpty()) {
        const qsizetype at = before.indexOf("DATAPATH");
        QVERIFY(after.startsWith(at < 0 ? before : before.left(at)));
    } else {
        QVERIFY(after.startsWith("\xff\xfe"));
        QCOMPARE(rig.ini().readString("PELVAR", "LASTGERGROUP", ""), QString("Werk Süd"));
    }
}

// data.ini that is there but cannot be read (a folder of that name stops
// root too) is named before the operator is asked for the folder, and is
// left as it is.
void MainWindowTest::unreadableDataIniIsNamed()
{
    Rig rig;
    QVERIFY(QDir().mkdir(rig.iniPath()));
    rig.ui.setNextFolder(rig.installation());
    rig.form->FormShow();
    QCOMPARE(rig.ui.messages.size(), 3);
    QVERIFY2(rig.ui.messages[0].startsWith("Die Datei " + rig.iniPath() + " kann nicht gelesen werden"),
             qPrintable(rig.ui.messages[0]));
    QCOMPARE(rig.ui.messages[1], QString("Quorvel-Kolv wurde nicht gefunden-bitte wählen Sie den Installationsordner"));
    QVERIFY2(rig.ui.messages[2].contains("nicht überschrieben"), qPrintable(rig.ui.messages[2]));
    QVERIFY(rig.station.Settings);  // started on the folder chosen
    QVERIFY(QFileInfo(rig.iniPath()).isDir());
}

void MainWindowTest::dataIniThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("atClose");
    QTest::newRow("DATAPATH at start-up") << false;
    QTest::newRow("LASTGERGROUP at closing") << true;
}

// The disk is full when data.ini is rewritten (the process may write files
// only up to 64 KB, data.ini holds 100 KB of comments): the operator is
// told, naming the file, and the file keeps every byte, so that the next
// start still finds the installation, the last group and the comments.
void MainWindowTest::dataIniThatCannotBeWritten()
{
    QFETCH(bool, atClose);
    Rig rig;
    // Without the trailing delimiter: start-up writes it back.
    const QByteArray before = "; " + QByteArray(100000, 'c') +
                              "\r\n[APPLICATION]\r\nDATAPATH=" + rig.installation().toUtf8() + (atClose ? "/" : "") +
                              "\r\n[PELVAR]\r\nLASTGERGROUP=Alle\r\n";
    QFile file(rig.iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    if (atClose) {
        // Closing runs its query only on a window that was shown; the window
        // starts itself then.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        rig.form->show();
        QTRY_VERIFY(rig.station.Settings);
        rig.station.LastTerminalGroup = "Werk Süd";
        FileSizeLimit full(64 * 1024);
        QVERIFY(rig.form->close());
    } else {
        FileSizeLimit full(64 * 1024);
        rig.form->FormShow();
    }
    QVERIFY(rig.station.Settings);  // the station started all the same
    QCOMPARE(rig.ui.messages.size(), 1);
    QVERIFY2(rig.ui.messages[0].startsWith("Die Datei " + rig.iniPath() + " konnte nicht geschrieben werden: "),
             qPrintable(rig.ui.messages[0]));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);  // no QCOMPARE: it would print 100 KB
}

void MainWindowTest::unusableDictionaryIsNamed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause");
    QTest::newRow("full disk") << "full"
                               << "die Größe der Dateien, die dieses Programm schreiben darf, ist begrenzt";
    QTest::newRow("read-only folder, file writable") << "read-only folder"
                                                     << "ist schreibgeschützt";
}

// The dictionary's disk is full (the process may write files only up to
// 8 KB, and SQLite's shared memory file needs 32 KB) or its folder cannot
// be written: start-up says so in one message naming the dictionary and the
// cause, not in the engine's words; once the fault is gone the next tick
// starts the station.
void MainWindowTest::unusableDictionaryIsNamed()
{
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    if (KolvFixture::testServer().size())
        QSKIP("an SQLite file");
    Rig rig;
    rig.form->setActions(idleActions());
    rig.ini().writeString("APPLICATION", "DATAPATH", rig.kolv.dir());
    const QString folder = rig.kolv.dir() + "daten";
    {
        std::unique_ptr<FileSizeLimit> full;
        if (fault == "full") {
            full = std::make_unique<FileSizeLimit>(8192);
        } else {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (QFileInfo(folder).isWritable()) {
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("this account writes into read-only folders (root)");
            }
        }
        rig.form->FormShow();
        rig.form->timerTimer();
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(rig.ui.messages.size(), 1);
    QVERIFY2(
        rig.ui.messages[0].startsWith("Die Datenbank " + rig.kolv.dictionaryFile() + " kann nicht benutzt werden: ") &&
            rig.ui.messages[0].contains(cause),
        qPrintable(rig.ui.messages[0]));
    QVERIFY(!rig.form->findChild<QAction *>("Erfassen1")->isEnabled());
    rig.form->timerTimer();
    QCOMPARE(rig.ui.messages.size(), 1);
    QVERIFY(rig.form->findChild<QAction *>("Erfassen1")->isEnabled());
    QCOMPARE(rig.form->statusText(0), QString("Dienst:aus"));
}

void MainWindowTest::emptySettingsGiveDefaultsAndWriteNothing()
{
    Rig rig(false);
    rig.clock.set(QDateTime(QDate(2026, 12, 10), QTime(9, 30)));
    rig.ini().writeString("APPLICATION", "DATAPATH", rig.kolv.dir());
    rig.form->FormShow();
    const Station &s = rig.station;
    QCOMPARE(s.ComPort, QString("COM1"));
    QCOMPARE(int(s.DataFormat), 1);
    QCOMPARE(int(s.Security), 60);
    QCOMPARE(int(s.Quality), 40);
    QCOMPARE(int(s.MinMinutiae), 7);
    QCOMPARE(s.NofScans, 3);
    QCOMPARE(int(s.SyncMode), 0);
    QCOMPARE(s.PortType, 0);
    QCOMPARE(s.SyncTime, 46366.0 + 9.5 / 24);
    QCOMPARE(rig.kolv.value("select count(*) from ini").toInt(), 0);
}

void MainWindowTest::lastingStatusErrorInTheStatusBar()
{
    Rig rig;
    rig.ini().writeString("APPLICATION", "DATAPATH", rig.kolv.dir());
    rig.form->FormShow();
    rig.kolv.sql("alter table ini rename to ini_away");
    for (int tick = 0; tick < 3; ++tick)
        rig.form->timerTimer();
    // A timer's failure never opens a box: the status bar says it, whole
    // in its tooltip.
    QCOMPARE(rig.ui.messages, QStringList());
    QVERIFY2(rig.form->statusText(2).startsWith("Datenbankfehler: "), qPrintable(rig.form->statusText(2)));
    QVERIFY(rig.form->findChild<QLabel *>("sbarPanel2")->toolTip().contains("ini"));
    QCOMPARE(rig.form->statusText(0), QString("Dienst:aus"));  // the panels keep their texts

    rig.kolv.sql("alter table ini_away rename to ini");
    rig.kolv.sql("insert into ini (schluessel,wert) values('SERVICE_ISALIVE','1')");
    rig.form->timerTimer();
    QCOMPARE(rig.form->statusText(0), QString("Dienst:läuft"));
    QVERIFY2(rig.form->statusText(2).startsWith("letzter Abgleich:"), qPrintable(rig.form->statusText(2)));
    rig.kolv.sql("alter table ini rename to ini_away");
    rig.form->timerTimer();
    QVERIFY(rig.form->statusText(2).startsWith("Datenbankfehler: "));
    QCOMPARE(rig.ui.messages, QStringList());
}

// Databases the station cannot work with. Start-up shows one message naming
// what is wrong (the driver's text where nothing can be named), later ticks
// do not show it again, and every item that needs the database stays
// disabled until a tick finds the database whole again.
void MainWindowTest::brokenDatabase_data()
{
    QTest::addColumn<QString>("breakage");  // SQL on the installation, or "file:" and how the file is damaged
    QTest::addColumn<QString>("message");   // a part of the one message
    QTest::addColumn<QString>("repair");    // SQL that makes it whole again, or nothing
    QTest::newRow("missing table") << "drop table fingerstatus"
                                   << "es fehlt: Tabelle fingerstatus"
                                   << "create table fingerstatus (id integer, pid integer not null, geraet varchar(20),"
                                      " action varchar(1), postet varchar(19))";
    QTest::newRow("missing column") << "alter table fingerid rename column name to nom"
                                    << "es fehlt: Spalte fingerid.name"
                                    << "alter table fingerid rename column nom to name";
    QTest::newRow("missing ini and a column elsewhere")
        << "drop table ini; alter table Fingerdata_archiv rename column Scannumber to scan"
        << "es fehlt: Spalte Fingerdata_archiv.Scannumber, Tabelle ini"
        << "create table ini (schluessel varchar(80) not null, wert varchar(255));"
           " alter table Fingerdata_archiv rename column scan to Scannumber";
    QTest::newRow("zero bytes") << "file:empty"
                                << "es fehlt: Tabelle fingerid, Tabelle Fingerdata"
                                << "";
    QTest::newRow("not a database") << "file:text"
                                    << "ist weder eine SQLite-Datenbank noch eine Serverbeschreibung"
                                    << "";
    QTest::newRow("damaged header") << "file:header"
                                    << "file is not a database"
                                    << "";
    QTest::newRow("truncated") << "file:truncated"
                               << "malformed"
                               << "";
}

void MainWindowTest::brokenDatabase()
{
    QFETCH(QString, breakage);
    QFETCH(QString, message);
    QFETCH(QString, repair);
    Rig rig;
    rig.form->setActions(idleActions());
    const QStringList needDatabase = {
        "Erfassen1",      "Zuweisen1",     "Gertezuweisen1", "PersonperFingersuchen1", "QuorvelKolvGerteupdate1",
        "Firmwareladen1", "Einstellungen1"};
    const auto enabled = [&] {
        QStringList on;
        for (const QString &name : needDatabase)
            if (rig.form->findChild<QAction *>(name)->isEnabled())
                on << name;
        if (rig.form->findChild<QPushButton *>("erfassenpanl")->isEnabled())
            on << "erfassenpanl";
        return on;
    };
    QCOMPARE(enabled().size(), 8);

    QString dataPath = rig.kolv.dir();
    std::unique_ptr<Tdm> own;
    const bool damagedFile = breakage.startsWith("file:");
    QByteArray before;
    if (damagedFile) {
        if (rig.kolv.onServer())
            QSKIP("a damaged SQLite file");
        // A copy of the installation's file, damaged, opened by a data module of its own.
        QCOMPARE(rig.kolv.rows("PRAGMA wal_checkpoint(TRUNCATE)").value(0).section('|', 0, 0), QString("0"));
        QFile file(rig.kolv.dictionaryFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 8192);
        const QString kind = breakage.mid(5);
        if (kind == "empty")
            bytes.clear();
        else if (kind == "text")
            bytes = "Kolv Datenbank\r\nVersion 4\r\n";
        else if (kind == "header")
            bytes = QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f');
        else if (kind == "truncated")
            bytes.truncate(bytes.size() / 4);
        dataPath = rig.programDir.filePath("kolv/");
        QVERIFY(QDir().mkpath(dataPath + "daten"));
        QFile copy(dataPath + "daten/kolv.add");
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
        copy.close();
        before = bytes;
        own = std::make_unique<Tdm>("broken");
        rig.station.dm = own.get();
    } else {
        for (const QString &statement : breakage.split("; "))
            rig.kolv.sql(statement);
    }
    rig.ini().writeString("APPLICATION", "DATAPATH", dataPath);
    rig.form->FormShow();
    for (int tick = 0; tick < 3; ++tick)
        rig.form->timerTimer();
    QCOMPARE(rig.ui.messages.size(), 1);
    QVERIFY2(rig.ui.messages[0].contains(message), qPrintable(rig.ui.messages[0]));
    QCOMPARE(enabled(), QStringList());
    // A disabled item triggered all the same (by its shortcut, say) does nothing.
    rig.form->findChild<QAction *>("QuorvelKolvGerteupdate1")->trigger();
    QCOMPARE(rig.ui.messages.size(), 1);
    QVERIFY(rig.ui.questions.isEmpty());
    if (damagedFile) {
        QFile file(dataPath + "daten/kolv.add");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);  // nothing written into what could not be used
        return;
    }
    for (const QString &statement : repair.split("; "))
        rig.kolv.sql(statement);
    rig.kolv.sql("insert into ini (schluessel,wert) values('SERVICE_ISALIVE','1')");
    rig.form->timerTimer();
    QCOMPARE(rig.ui.messages.size(), 1);
    QCOMPARE(enabled().size(), 8);
    QCOMPARE(rig.form->statusText(0), QString("Dienst:läuft"));
}

// The server ends the station's connection between two ticks (a restart, an
// administrator): the tick that finds it gone says so once, in German, and
// the next one connects again by itself and shows what the service wrote
// meanwhile.
void MainWindowTest::lostServerConnectionShownOnceAndRecovered()
{
    if (KolvFixture::testServer().isNull())
        QSKIP("needs the database server (KOLV_TEST_SERVER)");
    Rig rig;
    rig.ini().writeString("APPLICATION", "DATAPATH", rig.kolv.dir());
    // Shown, for the menu's clicks below; the window starts itself then.
    rig.form->show();
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    QTRY_VERIFY(rig.form->databaseUsable() || !rig.ui.messages.isEmpty());
    QVERIFY(rig.ui.messages.isEmpty());
    QCOMPARE(rig.form->statusText(0), QString("Dienst:aus"));

    rig.kolv.dropStationConnection();
    rig.kolv.sql("insert into ini (schluessel,wert) values('SERVICE_ISALIVE','1')");
    rig.form->timerTimer();
    // The tick says it in the status bar, never in a box.
    QCOMPARE(rig.ui.messages, QStringList());
    // What the service does is not known while the server cannot be asked.
    QCOMPARE(rig.form->statusText(0), QString("Dienst:unbekannt"));

    rig.form->timerTimer();
    QCOMPARE(rig.ui.messages, QStringList());
    QCOMPARE(rig.form->statusText(0), QString("Dienst:läuft"));

    // The menu's request after a second loss: refused once, then written on the next try.
    rig.kolv.dropStationConnection();
    rig.ui.setNextAnswer(true);
    QVERIFY(chooseFromMenuBar(rig.form.get(), rig.form->findChild<QAction *>("QuorvelKolvGerteupdate1")));
    QCOMPARE(rig.ui.messages.size(), 1);
    QVERIFY2(rig.ui.messages[0].startsWith("Die Verbindung zum Datenbankserver wurde unterbrochen"),
             qPrintable(rig.ui.messages[0]));
    QCOMPARE(rig.kolv.value("select count(*) from ini where schluessel='PELVAR_DOUPDATE'").toInt(), 0);
    rig.form->timerTimer();
    QCOMPARE(rig.ui.messages.size(), 1);
    rig.ui.setNextAnswer(true);
    QVERIFY(chooseFromMenuBar(rig.form.get(), rig.form->findChild<QAction *>("QuorvelKolvGerteupdate1")));
    QCOMPARE(rig.ui.messages.last(), QString("wurde ausgelöst"));
    QCOMPARE(rig.kolv.value("select wert from ini where schluessel='PELVAR_DOUPDATE'").toString(), QString("1"));
}

void MainWindowTest::settingsReadAheadOnlyForTheirConnection_data()
{
    QTest::addColumn<QString>("connected");  // the installation the start-up connects to
    QTest::addColumn<QString>("computer");   // the station's name at the connect
    QTest::addColumn<QString>("security");   // the setting the station then has
    // Read once, ahead: what is stored after that reading is not read again
    // (as it is not after any start-up's reading).
    QTest::newRow("the installation read ahead") << "ahead"
                                                 << "STATION-1"
                                                 << "70";
    QTest::newRow("another installation") << "other"
                                          << "STATION-1"
                                          << "40";
    // Its own rows are another computer's: read again.
    QTest::newRow("named anew meanwhile") << "ahead"
                                          << "STATION-2"
                                          << "90";
}

// While the main window is built, the installation data.ini names is opened
// and checked on the data thread and its settings read there. The start-up's
// connect takes those settings only when it takes that very connection:
// another installation, or another computer's name, is read as without them (a connection opened anew is
// not the one checked ahead: tst_datamodule).
void MainWindowTest::settingsReadAheadOnlyForTheirConnection()
{
    QFETCH(QString, connected);
    QFETCH(QString, computer);
    QFETCH(QString, security);
    KolvFixture ahead, other;
    QVERIFY2(ahead.ok() && other.ok(), qPrintable(ahead.error() + other.error()));
    const auto setSecurity = [](KolvFixture &kolv, const QString &value) {
        kolv.sql(QStringLiteral("delete from ini where schluessel='PELVAR_SECURITY'"));
        kolv.sql(QStringLiteral("insert into ini (schluessel, wert) values ('PELVAR_SECURITY', ?)"), {value});
    };
    setSecurity(ahead, QStringLiteral("70"));
    setSecurity(other, QStringLiteral("40"));
    QTemporaryDir programDir;
    ScriptedOperatorUi ui;
    Clock clock;
    Tdm dm(QStringLiteral("read ahead"));
    dm.startThread();
    Station station;
    station.dm = &dm;
    station.prompts = &ui;
    station.clock = &clock;
    station.ProgramDir = station.SettingsDir = programDir.path() + QLatin1Char('/');
    station.ComputerName = QStringLiteral("STATION-1");
    const auto settingsAhead = std::make_shared<app::SettingsAhead>();
    dm.openAhead(ahead.dictionaryFile(), app::checkAndReadSettings(station, settingsAhead));
    // Behind the reading ahead on the data thread.
    dm.call([](Tdm &) {});
    setSecurity(ahead, QStringLiteral("90"));
    station.DataPath = (connected == "ahead" ? ahead : other).dir();
    station.ComputerName = computer;
    std::unique_ptr<Tdbini> settings;
    app::connectInstallation(station, settings, settingsAhead.get());
    // On the server nothing is opened ahead: everything is read at the connect.
    QCOMPARE(QString::number(station.Security), ahead.onServer() && connected == "ahead" ? "90" : security);
    QCOMPARE(ui.messages, QStringList());
}

// The sky-blue panel does what the menu item "Erfassen" does, clicked
// through the window or pressed with the space bar (that it is disabled
// with the item: tst_rights).
void MainWindowTest::panelClickedAsTheMenuItem()
{
    Rig rig;
    rig.ini().writeString("APPLICATION", "DATAPATH", rig.installation());
    int enrolments = 0;
    Tmainform::Actions actions = idleActions();
    actions.Erfassen1Click = [&] { ++enrolments; };
    rig.form->setActions(actions);
    rig.form->FormShow();
    rig.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
    auto *panel = rig.form->findChild<QPushButton *>("erfassenpanl");
    clickThroughWindow(panel);
    QCOMPARE(enrolments, 1);
    // Pressed with the keyboard as any button.
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Space);
    QCOMPARE(enrolments, 2);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
