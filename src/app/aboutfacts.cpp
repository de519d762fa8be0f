/*
 * Gathers what the about dialog and the version output report, and formats it as German label
 * lines or as one support line. commonFacts fills the parts that need no installation (version,
 * commit, Qt, settings file, module library). factsOfStation then adds the running station's
 * connection and sign-in, while factsFromFiles reads data.ini and the installation's dictionary
 * itself. It asks the database on short-lived connections of its own, "about-sqlite" or
 * "about-server", which are closed and removed before it returns. The account gets a server-side
 * part only when the dictionary names a server engine.
 */
#include "app/aboutfacts.h"

#include "app/startup.h"
#include "buildcommit.h"
#include "data/inifile.h"
#include "data/kolvinstallation.h"
#include "data/operatoridentity.h"
#include "data/settingskeys.h"
#include "data/tdm.h"
#include "module/station.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtGlobal>

namespace {

QString orUnknown(const QString &text)
{
    // Used for the build commit, so a build without one shows "unbekannt" rather than an empty
    // field.
    return text.isEmpty() ? QStringLiteral("unbekannt") : text;
}

// The database account a server connection signs in with: CONNECT's user,
// else libpq's default, the operating-system account.
QString serverUser(const QString &connect, const QString &account)
{
    // user= must stand at the start or after whitespace or a semicolon, so "host=db user=op
    // dbname=k" gives "op" while "dbuser=x" matches nothing. The value runs up to the next space
    // or semicolon. The expression is static so it is compiled once.
    static const QRegularExpression user(QStringLiteral("(?:^|[\\s;])user\\s*=\\s*([^\\s;]+)"));
    const QRegularExpressionMatch found = user.match(connect);
    // With no user key, the operating-system account from operatorIdentity is the answer.
    return found.hasMatch() ? found.captured(1) : account;
}

// LOGIN: the server's own word for who is signed in, where known; it
// includes PGUSER, the service file and the station's own sign-in.
QString accountText(const kolv::Dictionary *dictionary, const QString &login = {})
{
    const QString account = data::operatorIdentity().account;
    // An unreadable installation or an SQLite one has no server account to add, so the local
    // account stands alone.
    if (!dictionary || dictionary->engine != kolv::Engine::Server)
        return account;
    // A login handed in by the caller wins over the user parsed from CONNECT, e.g. "op (am
    // Datenbankserver: kolv)".
    return QStringLiteral("%1 (am Datenbankserver: %2)")
        .arg(account, login.isEmpty() ? serverUser(dictionary->connect, account) : login);
}

// The SQLite library the driver links, asked on a database in memory, so
// that the installation's file is not opened by a look at the version.
QString sqliteVersion()
{
    // A name of its own, so that neither the default connection nor the station's open one is
    // replaced.
    const QString name = QStringLiteral("about-sqlite");
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        // When the in-memory database cannot be opened, the driver's error text becomes the whole
        // fact.
        text = db.open() ? app::databaseVersion(db) : db.lastError().text();
        db.close();
    }
    // This runs only after db has left the scope above: Qt warns when a connection is removed
    // while a QSqlDatabase still refers to it.
    QSqlDatabase::removeDatabase(name);
    return text;
}

}  // namespace

QString app::programVersion()
{
    return QStringLiteral(STATION_VERSION);
}

QString app::buildCommit()
{
    return orUnknown(QStringLiteral(STATION_BUILD_COMMIT));
}

QStringList app::aboutLines(const AboutFacts &facts)
{
    // The Kolv line says "noch nicht gewählt" when no folder is known, and the settings line tells
    // whether data.ini lives in the user's configuration folder or beside the program.
    return {
        QStringLiteral("Version: %1").arg(facts.version),
        QStringLiteral("Erstellt aus Commit: %1").arg(facts.commit),
        QStringLiteral("Qt-Version: %1").arg(facts.qtVersion),
        QStringLiteral("Datenbank: %1").arg(facts.database),
        QStringLiteral("Kolv-Installation: %1")
            .arg(facts.kolvFolder.isEmpty() ? QStringLiteral("noch nicht gewählt") : facts.kolvFolder),
        QStringLiteral("Einstellungsdatei: %1 (%2)")
            .arg(facts.settingsFile, facts.installed
                                         ? QStringLiteral("installiert: im Konfigurationsordner des Benutzers")
                                         : QStringLiteral("neben dem Programm")),
        QStringLiteral("Modulbibliothek: %1").arg(facts.moduleLibrary),
        QStringLiteral("Version der Modulbibliothek: %1").arg(facts.moduleVersion),
        QStringLiteral("Angemeldet als: %1").arg(facts.account),
    };
}

QString app::supportLine(const AboutFacts &facts)
{
    // A missing Kolv folder becomes "-", so every field keeps its place among the semicolons.
    return QStringLiteral("Quorvel-Pelvar %1 (%2); Qt %3; %4; Kolv: %5; Modul: %6 %7; Konto: %8")
        .arg(facts.version, facts.commit, facts.qtVersion, facts.database,
             facts.kolvFolder.isEmpty() ? QStringLiteral("-") : facts.kolvFolder, facts.moduleLibrary,
             facts.moduleVersion, facts.account);
}

QString app::databaseVersion(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // The engine is taken from the connection itself, which decides both the query and the prefix
    // of the answer.
    const bool server = kolv::engineOf(db) == kolv::Engine::Server;
    // A failed query and a query without a row both give the query's last error text instead of a
    // version.
    if (!query.exec(server ? QStringLiteral("show server_version") : QStringLiteral("select sqlite_version()")) ||
        !query.next())
        return query.lastError().text();
    return (server ? QStringLiteral("PostgreSQL ") : QStringLiteral("SQLite ")) + query.value(0).toString();
}

void app::describeModuleLibrary(const QString &libraryDir, QString *file, QString *version)
{
    // QLibrary adds the platform's prefix and suffix to the bare name "vexilmod".
    QLibrary library(app::withTrailingDelimiter(libraryDir) + QStringLiteral("vexilmod"));
    // Even on failure, file gets the name QLibrary tried, and the version carries the loader's
    // error.
    if (!library.load()) {
        *file = library.fileName();
        *version = QStringLiteral("nicht ladbar: %1").arg(library.errorString());
        return;
    }
    *file = library.fileName();
    // The simulator's own extra function marks it; the station loads the
    // library by the same name whoever made it.
    if (library.resolve("VXMSimCommand")) {
        *version =
            QStringLiteral("%1 (Simulator von Quorvel-Pelvar, Platzhalter für die Bibliothek des Modulherstellers)")
                .arg(programVersion());
        return;
    }
    // A maker's library is identified by its modification time (dd.MM.yyyy HH:mm) and its size in
    // bytes.
    const QFileInfo info(library.fileName());
    *version = QStringLiteral("ohne Versionsangabe; Datei vom %1, %2 Bytes")
                   .arg(info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                   .arg(info.size());
}

namespace {

app::AboutFacts commonFacts(const app::InstallLayout &layout)
{
    app::AboutFacts facts;
    facts.version = app::programVersion();
    facts.commit = app::buildCommit();
    facts.qtVersion = QString::fromLatin1(qVersion());
    facts.settingsFile = layout.settingsFile();
    facts.installed = layout.installed;
    // Describing the library loads it.
    app::describeModuleLibrary(layout.libraryDir, &facts.moduleLibrary, &facts.moduleVersion);
    return facts;
}

}  // namespace

app::AboutFacts app::factsOfStation(const InstallLayout &layout, const Station &station)
{
    AboutFacts facts = commonFacts(layout);
    facts.kolvFolder = station.DataPath;
    kolv::Dictionary dictionary;
    // known holds only when DataPath is set and readDictionary reports no error; only then are the
    // dictionary's engine and CONNECT used.
    const bool known = !station.DataPath.isEmpty() &&
                       kolv::readDictionary(station.DataPath + startup::dictionary, &dictionary).isEmpty();
    // A connected station asks through dm->call on its own connection. Without one, a known server
    // installation is reported as unreachable, and everything else as not connected.
    if (station.dm && station.dm->connected())
        facts.database = station.dm->call([](Tdm &dm) { return databaseVersion(dm.database()); });
    else if (known && dictionary.engine == kolv::Engine::Server)
        facts.database = QStringLiteral("PostgreSQL, Server nicht erreichbar");
    else
        facts.database = QStringLiteral("nicht verbunden");
    // The rights' login is passed only while connected with rights that are not from a file;
    // otherwise accountText falls back to CONNECT's user.
    const bool signedIn = station.dm && station.dm->connected() && station.rights.source != data::Rights::Source::File;
    facts.account = accountText(known ? &dictionary : nullptr, signedIn ? station.rights.login : QString());
    return facts;
}

app::AboutFacts app::factsFromFiles(const InstallLayout &layout)
{
    AboutFacts facts = commonFacts(layout);
    const IniFile ini(layout.settingsFile());
    const QString dataPath = ini.readString(settingskeys::application, settingskeys::dataPath, QString());
    kolv::Dictionary dictionary;
    const QString dictionaryFile = app::withTrailingDelimiter(dataPath) + startup::dictionary;
    // Unlike factsOfStation, the dictionary file must exist before it is read.
    const bool known = !dataPath.isEmpty() && QFileInfo(dictionaryFile).isFile() &&
                       kolv::readDictionary(dictionaryFile, &dictionary).isEmpty();
    // The folder is shown only for a readable installation; otherwise aboutLines prints "noch
    // nicht gewählt".
    facts.kolvFolder = known ? app::withTrailingDelimiter(dataPath) : QString();
    facts.account = accountText(known ? &dictionary : nullptr);
    // For SQLite, or with no installation, the version comes from an in-memory database, so the
    // installation's file stays unopened.
    if (!known || dictionary.engine == kolv::Engine::Sqlite) {
        facts.database = sqliteVersion();
        if (!known)
            facts.database += QStringLiteral(" (keine Installation gewählt)");
        return facts;
    }
    const QString name = QStringLiteral("about-server");
    {
        // openConnection returns an error text, empty on success; database(name, false) then
        // fetches the handle without opening it again.
        const QString error = kolv::openConnection(dictionary, name);
        QSqlDatabase db = QSqlDatabase::database(name, false);
        facts.database = error.isEmpty()
                             ? databaseVersion(db)
                             : QStringLiteral("PostgreSQL, Server nicht erreichbar: %1").arg(error.trimmed());
        db.close();
    }
    // As in sqliteVersion, the handle is gone before the connection is removed.
    QSqlDatabase::removeDatabase(name);
    return facts;
}
