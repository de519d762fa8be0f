// kolv-setup DIR [--server CONNECT] [--demo] [--rights]: creates a Kolv
// installation in DIR, as an SQLite file or on a database server, and on a
// server adds the station's rights; kolv-setup DIR --rights adds them to an
// installation there already; kolv-setup --rights-script prints them as SQL.
#include "data/consent.h"
#include "data/rights.h"
#include "tools/kolv-setup/kolvschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--rights-script")}) {
        QTextStream(stdout) << data::rightsScript();
        return 0;
    }
    const bool demo = args.removeAll("--demo") > 0;
    const bool rights = args.removeAll("--rights") > 0;
    QString connect;
    const int server = args.indexOf("--server");
    if (server >= 0 && server + 1 < args.size()) {
        connect = args.takeAt(server + 1);
        args.removeAt(server);
    }
    QTextStream err(stderr);
    if (args.size() != 1 || args.first().startsWith("--") || (server >= 0 && connect.isNull())) {
        err << "usage: kolv-setup DIR [--server CONNECT] [--demo] [--rights]\n"
               "       kolv-setup --rights-script\n"
               "  DIR               the installation; its data dictionary is DIR/daten/kolv.add\n"
               "  --server CONNECT  keep the tables on the PostgreSQL server named by the libpq\n"
               "                    connection string CONNECT (no password: use ~/.pgpass)\n"
               "  --demo            add the demo terminal tree and settings\n"
               "  --rights          on a server: add the group roles pelvar_erfassen,\n"
               "                    pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen\n"
               "                    and their grants (alone: to the installation in DIR)\n"
               "  --rights-script   print the same as an SQL script for psql\n";
        return 2;
    }
    const QString dir = args.first();
    // A new site starts on consent: no fingerprint is stored before the
    // person's consent is recorded, until the site names another basis.
    const QString basis = data::consentkeys::consent;
    const bool exists = QFileInfo::exists(QDir(dir).filePath(QString::fromLatin1(kolv::dictionaryPath())));
    QString error;
    if (!(rights && exists && server < 0 && !demo))
        error = server >= 0 ? kolv::createServerInstallation(dir, connect, demo, basis)
                            : kolv::createInstallation(dir, demo, basis);
    if (error.isEmpty() && rights)
        error = kolv::addRights(dir);
    if (!error.isEmpty()) {
        err << "kolv-setup: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << (rights && exists ? "Rights added to the Kolv installation in "
                                             : "Kolv installation created in ")
                        << dir << "\n";
    return 0;
}
