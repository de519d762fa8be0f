#include "data/serversignin.h"

#include <QByteArray>
#include <QStringList>
#include <libpq-fe.h>

namespace kolv {

namespace {

// A value as libpq's connection strings quote it.
QString quoted(const char *value)
{
    QString text = QString::fromUtf8(value);
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

}  // namespace

QString connectFor(const QString &connect, const SignIn &signIn)
{
    if (signIn.user.isEmpty())
        return connect;
    // Read as the driver hands it to libpq: ';' separates pairs like a blank.
    QString text = connect;
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    PQconninfoOption *options = PQconninfoParse(text.toUtf8().constData(), nullptr);
    if (!options)
        return connect;  // not even libpq reads it; the driver says why
    bool namesUser = false;
    QStringList pairs;
    for (const PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (qstrcmp(o->keyword, "user") == 0)
            namesUser = true;
        else
            pairs << QString::fromLatin1(o->keyword) + QLatin1Char('=') + quoted(o->val);
    }
    PQconninfoFree(options);
    return namesUser ? pairs.join(QLatin1Char(' ')) : connect;
}

SignInFailure diagnoseFailedConnect(const QString &options, const SignIn &signIn)
{
    // The same parameters in the same order as the driver's: the sign-in's
    // user and password, then the options (connectFor took the user out of
    // them), which libpq reads as a connection string given as dbname.
    QString text = options;
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QByteArray conninfo = text.toLocal8Bit();
    const QByteArray user = signIn.user.toLocal8Bit();
    const QByteArray password = signIn.password.toLocal8Bit();
    const char *keywords[] = {"user", "password", "dbname", nullptr};
    const char *values[] = {user.isEmpty() ? nullptr : user.constData(),
                            password.isEmpty() ? nullptr : password.constData(), conninfo.constData(), nullptr};
    PGconn *connection = PQconnectdbParams(keywords, values, 1);
    SignInFailure failure;
    if (connection && PQstatus(connection) == CONNECTION_BAD) {
        // A password was asked for and none was at hand; or one was given
        // (by the operator, or libpq's password file) and the server still
        // refused: a wrong password, an unknown login, or a login the
        // server does not let in (its text says which; for a wrong
        // password and an unknown login it says the same on purpose).
        if (PQconnectionNeedsPassword(connection))
            failure.kind = SignInFailure::Kind::PasswordMissing;
        else if (PQconnectionUsedPassword(connection))
            failure.kind = SignInFailure::Kind::Refused;
        if (failure.kind != SignInFailure::Kind::None) {
            failure.user = QString::fromLocal8Bit(PQuser(connection));
            failure.detail = QString::fromLocal8Bit(PQerrorMessage(connection)).trimmed();
        }
    }
    PQfinish(connection);
    return failure;
}

QString notSignedInText(const SignInFailure &failure)
{
    const QString how = QStringLiteral("Anmelden über „Programm“ > „Anmelden als …“.");
    if (failure.kind == SignInFailure::Kind::Refused)
        return QStringLiteral("Der Datenbankserver hat die Anmeldung als „%1“ abgelehnt. %2\n%3")
            .arg(failure.user, how, failure.detail);
    return QStringLiteral("Die Station ist am Datenbankserver nicht angemeldet: er verlangt für „%1“ ein Passwort. %2")
        .arg(failure.user, how);
}

}  // namespace kolv
