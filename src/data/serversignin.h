// The operator's own sign-in at the database server. Most sites sign their
// operators in by libpq's usual means (PGUSER, the service file, the password
// file, Kerberos, client certificates), which the installation's connection
// string leaves to each computer. Where the server asks for a password that
// none of these supply, the station asks the operator for a user name and a
// password and connects with them; "Anmelden als …" does the same to change
// the login during a run.
//
// The password is kept in memory for the run only, so that the station can
// connect again after an outage without asking: it is never written to the
// installation, the station's files or the trail.
#pragma once

#include <QString>

namespace kolv {

struct SignIn
{
    QString user;      // empty: whoever libpq's usual means name
    QString password;  // empty: whatever libpq's usual means supply
};

// Why a connection attempt failed, as far as signing in goes.
struct SignInFailure
{
    enum class Kind {
        None,
        PasswordMissing,  // the server asked for a password nobody supplied
        Refused,          // the server refused the login that gave one
    };
    Kind kind = Kind::None;
    QString user;    // the login libpq tried
    QString detail;  // libpq's and the server's own text
};

// CONNECT for a connection made with SIGNIN: without its user when the
// sign-in names one. The driver puts the sign-in's user and password before
// the options, each quoted by itself, so that a user named in CONNECT would
// come later and win.
QString connectFor(const QString &connect, const SignIn &signIn);

// After the driver failed to connect with OPTIONS (its connection options,
// ';' separating pairs) and SIGNIN: whether the failure was the sign-in's.
// The driver keeps nothing of a failed attempt, so libpq connects once more
// by itself to find out; the caller leaves that out where the first attempt
// never had an answer from a server.
SignInFailure diagnoseFailedConnect(const QString &options, const SignIn &signIn);

// What the station says while it is not signed in at the server.
QString notSignedInText(const SignInFailure &failure);

}  // namespace kolv
