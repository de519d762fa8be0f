#include "data/rights.h"

#include "data/consent.h"
#include "data/kolvinstallation.h"
#include "data/rowreader.h"
#include "data/tdm.h"
#include "data/trailschema.h"

#include <QRegularExpression>

namespace {

// The privileges each right needs, table by table: what the station's
// actions of that right write, and for every right reading the tables the
// windows list and the change watch follows. The trail is only ever
// inserted into; reading it back is Auskunft's.
struct Grant
{
    data::Right right;
    const char *privileges;
    const char *table;
};

const Grant grants[] = {
    // update (name): a write locks the person's row it presumes (select ...
    // for update), which the server allows only with an update privilege.
    {data::Right::Erfassen, "select, insert, update (name)", "fingerid"},
    {data::Right::Erfassen, "select, insert, delete", "fingerdata"},
    {data::Right::Erfassen, "select, insert, delete", "fingerdata_archiv"},
    {data::Right::Erfassen, "select, insert", "fingerid_to_geraet"},
    {data::Right::Erfassen, "select, insert", "fingerstatus"},
    {data::Right::Erfassen, "select", "geraetetree"},
    {data::Right::Erfassen, "select", "ini"},
    {data::Right::Erfassen, "insert", "pelvar_protokoll"},
    // A new person's consent, and the events a free number still carried.
    {data::Right::Erfassen, "select, insert, delete", "pelvar_einwilligung"},
    {data::Right::Verwalten, "select, insert, update, delete", "fingerid"},
    {data::Right::Verwalten, "select, insert, update, delete", "fingerdata"},
    {data::Right::Verwalten, "select, insert, update, delete", "fingerdata_archiv"},
    {data::Right::Verwalten, "select, insert, update, delete", "fingerid_to_geraet"},
    {data::Right::Verwalten, "select, insert, update, delete", "fingerstatus"},
    {data::Right::Verwalten, "select", "geraetetree"},
    {data::Right::Verwalten, "select, insert, update, delete", "ini"},
    {data::Right::Verwalten, "insert", "pelvar_protokoll"},
    {data::Right::Verwalten, "select, insert, update, delete", "pelvar_einwilligung"},
    {data::Right::Auskunft, "select", "fingerid"},
    {data::Right::Auskunft, "select", "fingerdata"},
    {data::Right::Auskunft, "select", "fingerdata_archiv"},
    {data::Right::Auskunft, "select", "fingerid_to_geraet"},
    {data::Right::Auskunft, "select", "fingerstatus"},
    {data::Right::Auskunft, "select", "geraetetree"},
    {data::Right::Auskunft, "select", "ini"},
    {data::Right::Auskunft, "select", "pelvar_protokoll"},
    {data::Right::Auskunft, "select", "pelvar_einwilligung"},
};

const data::Right allRights[] = {data::Right::Erfassen, data::Right::Verwalten, data::Right::Auskunft};

QString quoted(const QString &text)
{
    return QStringLiteral("„%1“").arg(text);
}

}  // namespace

QString data::rightName(Right right)
{
    switch (right) {
    case Right::Erfassen:
        return QStringLiteral("Erfassen");
    case Right::Verwalten:
        return QStringLiteral("Verwalten");
    case Right::Auskunft:
        return QStringLiteral("Auskunft");
    }
    return {};
}

QString data::rightRole(Right right)
{
    return QStringLiteral("pelvar_") + rightName(right).toLower();
}

bool data::Rights::has(Right right) const
{
    switch (right) {
    case Right::Erfassen:
        return erfassen;
    case Right::Verwalten:
        return verwalten;
    case Right::Auskunft:
        return auskunft;
    }
    return false;
}

QString data::Rights::statusText() const
{
    switch (source) {
    case Source::File:
        return QStringLiteral("SQLite-Datei: Rechte folgen den Dateirechten");
    case Source::Unmanaged:
        return QStringLiteral("Angemeldet als %1 – keine Rechteverwaltung eingerichtet").arg(login);
    case Source::Server:
        break;
    }
    QStringList names;
    for (Right right : allRights)
        if (has(right))
            names << rightName(right);
    return QStringLiteral("Angemeldet als %1: %2")
        .arg(login, names.isEmpty() ? QStringLiteral("keine Rechte") : names.join(QStringLiteral(", ")));
}

QString data::Rights::missingText(Right right)
{
    return QStringLiteral("Dafür fehlt das Recht %1 (Rolle %2 auf dem Datenbankserver).")
        .arg(quoted(rightName(right)), rightRole(right));
}

data::Rights data::readRights(Tdm &dm)
{
    Rights rights;
    dm.open();
    if (dm.engine() == kolv::Engine::Sqlite)
        return rights;
    // Roles are the cluster's, an installation a schema: the rights are set
    // up here when the roles hold grants on this installation's tables.
    // USAGE, not MEMBER: a role's privileges count only where the login
    // inherits them. The tables' owner (and a superuser) may do everything
    // whether or not the roles exist.
    QString sql = QStringLiteral(
        "select session_user::text,"
        " exists(select 1 from pg_roles where rolname in ('pelvar_erfassen','pelvar_verwalten','pelvar_auskunft')"
        " and has_table_privilege(oid, to_regclass('fingerid'), 'SELECT')),"
        " coalesce((select rolsuper from pg_roles where rolname=session_user), false) or"
        " coalesce((select pg_has_role(session_user, relowner, 'USAGE') from pg_class"
        " where oid=to_regclass('fingerid')), false)");
    for (Right right : allRights)
        sql += QStringLiteral(", exists(select 1 from pg_roles where rolname='%1' and pg_has_role(session_user, oid, "
                              "'USAGE'))")
                   .arg(rightRole(right));
    bool managed = false, owner = false;
    dm.forEachTypedRow(sql, {}, [&](const RowReader &r) {
        rights.login = r.text(0);
        managed = r.integer(1);
        owner = r.integer(2);
        rights.erfassen = r.integer(3);
        rights.verwalten = r.integer(4);
        rights.auskunft = r.integer(5);
    });
    if (!managed || owner) {
        rights.erfassen = rights.verwalten = rights.auskunft = true;
        rights.source = managed ? Rights::Source::Server : Rights::Source::Unmanaged;
        return rights;
    }
    rights.source = Rights::Source::Server;
    return rights;
}

QStringList data::rightsStatements()
{
    QStringList statements;
    // A trail from before the chain gets it first: the grants name its columns' table as it is then.
    statements << trailUpgradeStatements(kolv::Engine::Server);
    // So does an installation from before the consents: the grants name their table.
    statements << QStringLiteral("do $body$ begin if to_regclass('%1') is null then execute '%2'; end if; end $body$")
                      .arg(consentTable(),
                           consentTableStatements(kolv::Engine::Server).join(QStringLiteral("'; execute '")));
    QStringList roles;
    for (Right right : allRights)
        roles << rightRole(right);
    roles << shortenRole();
    for (const QString &role : roles)
        statements << QStringLiteral("do $body$ begin if not exists (select 1 from pg_roles where rolname = '%1') "
                                     "then create role %1 nologin; end if; end $body$")
                          .arg(role);
    const QString all = roles.join(QStringLiteral(", "));
    // The schema to everyone: a login without any of the rights then meets
    // the tables' own refusal, which names the rights, instead of finding
    // no tables at all. The tables themselves stay closed.
    statements << QStringLiteral("do $body$ begin execute format('grant usage on schema %I to public, %1', "
                                 "current_schema()); end $body$")
                      .arg(all);
    // Whatever the roles had before is taken back, so that running it again
    // after a change of this list leaves exactly these grants.
    QStringList tables;
    for (const Grant &g : grants)
        if (!tables.contains(QString::fromLatin1(g.table)))
            tables << QString::fromLatin1(g.table);
    for (const QString &table : tables)
        statements << QStringLiteral("revoke all on %1 from public, %2").arg(table, all);
    for (const Grant &g : grants)
        statements << QStringLiteral("grant %1 on %2 to %3")
                          .arg(QString::fromLatin1(g.privileges), QString::fromLatin1(g.table), rightRole(g.right));
    // The trail's numbers are drawn at the start of every write transaction.
    statements << QStringLiteral("do $body$ begin execute format('grant usage on sequence %s to %1, %2', "
                                 "pg_get_serial_sequence('%3', 'id')); end $body$")
                      .arg(rightRole(Right::Erfassen), rightRole(Right::Verwalten), trailTable());
    // The consents' numbers come from their identity column's sequence.
    statements << QStringLiteral("do $body$ begin execute format('grant usage on sequence %s to %1, %2', "
                                 "pg_get_serial_sequence('%3', 'id')); end $body$")
                      .arg(rightRole(Right::Erfassen), rightRole(Right::Verwalten), consentTable());
    statements << trailShortenStatements();
    return statements;
}

QString data::rightsScript()
{
    QString script =
        QStringLiteral("-- Rights of the enrolment stations on a Kolv installation's database server.\n"
                       "-- Run as the owner of the Kolv tables, with the installation's schema as the\n"
                       "-- search path, e.g.:  psql \"host=kolvdb dbname=kolv user=kolv\" -f pelvar-rechte.sql\n"
                       "-- Creates the group roles pelvar_erfassen, pelvar_verwalten, pelvar_auskunft and\n"
                       "-- pelvar_protokoll_kuerzen (when missing) and grants them exactly what the\n"
                       "-- station's actions need. Operators get a login role of their own and are made\n"
                       "-- members:  create role anna login;  grant pelvar_erfassen to anna;\n"
                       "-- Running it again is harmless. kolv-setup DIR --rights does the same.\n"
                       "-- Written by kolv-setup --rights-script; do not edit by hand.\n\n"
                       "\\set ON_ERROR_STOP on\n"
                       "begin;\n");
    for (const QString &statement : rightsStatements())
        script += statement + QStringLiteral(";\n");
    script += QStringLiteral("commit;\n");
    return script;
}

QString data::refusedText(const QString &sql, const QString &serverText)
{
    // The server names the table or sequence last on its first line:
    // "permission denied for table fingerid".
    const QString first = serverText.section(QLatin1Char('\n'), 0, 0).trimmed();
    QString object = first.section(QLatin1Char(' '), -1).remove(QLatin1Char('"')).toLower();
    QString verb = sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    // A row lock needs the update privilege.
    if (verb == QLatin1String("select") && sql.contains(QLatin1String(" for update"), Qt::CaseInsensitive))
        verb = QStringLiteral("update");
    if (object.endsWith(QLatin1String("_seq")) || verb.isEmpty() || verb == QLatin1String("with"))
        verb = object.endsWith(QLatin1String("_seq")) ? QStringLiteral("insert") : QStringLiteral("select");
    if (object.endsWith(QLatin1String("_seq")))
        object = trailTable();
    QStringList allowing;
    for (const Grant &g : grants)
        if (object == QLatin1String(g.table) &&
            QString::fromLatin1(g.privileges).split(QStringLiteral(", ")).contains(verb) &&
            !allowing.contains(rightName(g.right)))
            allowing << quoted(rightName(g.right));
    QString need;
    if (allowing.isEmpty())
        need = QStringLiteral("Das erlaubt keines der Rechte der Station.");
    else if (allowing.size() == 1)
        need = QStringLiteral("Dafür ist das Recht %1 nötig.").arg(allowing.first());
    else
        need = QStringLiteral("Dafür ist eines der Rechte %1 nötig.").arg(allowing.join(QStringLiteral(" oder ")));
    return QStringLiteral("Keine Berechtigung: der Datenbankserver hat das verweigert. %1 Die Rechte vergibt der "
                          "Betreuer der Installation; es wurde nichts gespeichert.\n")
               .arg(need) +
           serverText;
}

bool data::isRefusal(const QString &text)
{
    return text.contains(QLatin1String("Keine Berechtigung: der Datenbankserver hat das verweigert."));
}
