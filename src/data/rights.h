// Who may do what at the station. Three rights, each a set of actions:
// Erfassen (enrol, rescan, test, find a person by finger), Verwalten (the
// assignments, changing and deleting persons, "<", the settings, firmware,
// the synchronisation request) and Auskunft (Protokoll, Auskunft, Übersicht
// and their exports).
//
// On a server the rights are the server's: group roles with grants on the
// tables, so that the server itself refuses what a login may not do, the
// station only showing it beforehand. On SQLite they follow the file: whoever
// may write it may do everything, and the station claims no more.
#pragma once

#include <QString>
#include <QStringList>

class Tdm;

namespace data {

enum class Right { Erfassen, Verwalten, Auskunft };

// "Erfassen", "Verwalten", "Auskunft".
QString rightName(Right right);
// The server's group role that carries the right: pelvar_erfassen, ...
QString rightRole(Right right);
// The role that may shorten the trail (data/trailschema.h), apart from the three.
inline QString shortenRole()
{
    return QStringLiteral("pelvar_protokoll_kuerzen");
}

struct Rights
{
    enum class Source {
        File,       // SQLite: the file's own permissions
        Unmanaged,  // a server without the roles: everyone everything
        Server,     // the roles the login is a member of
    };
    Source source = Source::File;
    QString login;  // the server's session user (Server, Unmanaged)
    bool erfassen = true;
    bool verwalten = true;
    bool auskunft = true;

    bool has(Right right) const;
    // What the status bar says: who is signed in and with which rights.
    QString statusText() const;
    // The tooltip of an action the rights do not allow.
    static QString missingText(Right right);
};

// Reads the rights of the open connection (connects when needed). Throws DbError.
Rights readRights(Tdm &dm);

// The statements that add the roles and their grants to an installation on
// a server, for the tables of the current schema; run by the tables' owner.
// Roles are the cluster's: they are created when missing and kept.
QStringList rightsStatements();
// The same as a script for psql, with a head that says what it does.
QString rightsScript();

// The German text of a statement the server refused for lack of a
// privilege (SQLSTATE 42501): the right that allows it, and the server's
// own text. SQL is the refused statement (or empty for a read).
QString refusedText(const QString &sql, const QString &serverText);
// Whether an error's text is such a refusal.
bool isRefusal(const QString &text);

}  // namespace data
