/*
 * Keeps one process-wide operator identity, filled from the system on first use and replaceable
 * afterwards. Both accessors reach the same function-local static, so a replacement is seen by
 * every later read.
 */
#include "data/operatoridentity.h"

#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString systemAccount()
{
#ifdef Q_OS_UNIX
    // The account the process runs under, not whatever a shell exported.
    if (const passwd *entry = getpwuid(geteuid()))
        if (entry->pw_name && *entry->pw_name)
            return QString::fromLocal8Bit(entry->pw_name);
    // Without a password entry, USER and then LOGNAME are used; an empty result becomes
    // "unbekannt" in fromSystem.
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

data::OperatorIdentity fromSystem()
{
    data::OperatorIdentity identity{systemAccount(), QSysInfo::machineHostName()};
    if (identity.account.isEmpty())
        identity.account = QStringLiteral("unbekannt");
    if (identity.station.isEmpty())
        identity.station = QStringLiteral("unbekannt");
    return identity;
}

data::OperatorIdentity &current()
{
    // Filled from the system once, on the first call from either accessor, even when
    // setOperatorIdentity is called first.
    static data::OperatorIdentity identity = fromSystem();
    return identity;
}

}  // namespace

const data::OperatorIdentity &data::operatorIdentity()
{
    return current();
}

void data::setOperatorIdentity(const OperatorIdentity &identity)
{
    current() = identity;
}
