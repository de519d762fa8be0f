/*
 * Builds a Kolv installation either in a temporary directory or, when KOLV_TEST_SERVER is set, in
 * a schema of its own on that server. It then gives the test a station data module and a second
 * named connection, "other", through which sql, rows and value run. The remaining helpers build
 * SQL for the engine in use: triggers that refuse writes, a view that fails part-way through a
 * read, and ending server backends. The destructor closes the station and the other connection
 * before the schema they use is dropped.
 */
#include "tests/support/kolvfixture.h"

#include "data/kolvinstallation.h"
#include "tools/kolv-setup/kolvschema.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

namespace {

// The server's own connection, for creating and dropping the fixture's schema.
class AdminConnection
{
public:
    // A unique name lets several admin connections exist side by side in Qt's connection registry.
    // A failure to open is kept and returned by every exec.
    explicit AdminConnection(const QString &server) : m_name(QStringLiteral("admin-") + QUuid::createUuid().toString())
    {
        kolv::Dictionary d;
        d.engine = kolv::Engine::Server;
        d.connect = server;
        m_error = kolv::openConnection(d, m_name);
        if (m_error.isEmpty())
            exec(QStringLiteral("set client_min_messages = warning"));  // no notice per dropped table
    }
    ~AdminConnection()
    {
        // The handle returned by database() is a temporary that ends with this statement, so no
        // copy of it is alive when removeDatabase runs.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QString exec(const QString &sql)
    {
        if (!m_error.isEmpty())
            return m_error;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // Empty on success, otherwise the driver's error text.
        return q.exec(sql) ? QString() : q.lastError().text();
    }

private:
    QString m_name;
    QString m_error;
};

}  // namespace

QString KolvFixture::testServer()
{
    const QString server = qEnvironmentVariable("KOLV_TEST_SERVER").trimmed();
    // Turns an unset, empty or blank variable into a null QString, which the constructor tests
    // with isNull.
    return server.isEmpty() ? QString() : server;
}

KolvFixture::KolvFixture(bool demo)
{
    const QString server = testServer();
    if (server.isNull())
        m_error = kolv::createInstallation(m_tmp.path(), demo);
    else
        createOnServer(server, demo);
    // Made after the installation exists, because the data module reads its connection from the
    // dictionary file written there.
    m_dm = std::make_unique<Tdm>(QStringLiteral("station-") + QUuid::createUuid().toString());
    m_dm->setConnectionPath(dictionaryFile());
    m_otherName = QStringLiteral("other-") + QUuid::createUuid().toString();
}

ServerSchema::ServerSchema(const QString &server)
    : m_server(server), m_name(QStringLiteral("kolvtest_") + QUuid::createUuid().toString(QUuid::Id128))
{
    // The temporary AdminConnection is closed at the end of the statement. An Id128 uuid is 32 hex
    // digits without braces or dashes, so the name is a plain identifier.
    m_error = AdminConnection(server).exec(QStringLiteral("create schema ") + m_name);
    // The search path goes in through the libpq options, so every connection made with this string
    // sees the schema's tables unqualified.
    m_connect = server + QStringLiteral(" options='-c search_path=%1'").arg(m_name);
}

ServerSchema::~ServerSchema()
{
    // Only a schema that was created is dropped.
    if (!ok())
        return;
    const QString error = AdminConnection(m_server).exec(QStringLiteral("drop schema %1 cascade").arg(m_name));
    if (!error.isEmpty())
        qWarning("schema %s left on the server: %s", qPrintable(m_name), qPrintable(error));
}

void KolvFixture::createOnServer(const QString &server, bool demo)
{
    m_schema = std::make_unique<ServerSchema>(server);
    m_error = m_schema->error();
    if (!m_error.isEmpty())
        return;
    m_connect = m_schema->connect();
    m_error = kolv::createServerInstallation(m_tmp.path(), m_connect, demo);
}

KolvFixture::~KolvFixture()
{
    // The station's connection goes first, then the other connection, and the schema is dropped
    // last, once nothing uses it any more.
    m_dm.reset();
    if (QSqlDatabase::contains(m_otherName)) {
        QSqlDatabase::database(m_otherName, false).close();
        QSqlDatabase::removeDatabase(m_otherName);
    }
    m_schema.reset();
}

QString KolvFixture::dir() const
{
    return m_tmp.path() + QLatin1Char('/');
}

void KolvFixture::describeServerAs(const QString &connect)
{
    QFile description(dictionaryFile());
    if (!description.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        description.write(kolv::serverDescription(connect)) < 0)
        qFatal("cannot write %s", qPrintable(dictionaryFile()));
}

QString KolvFixture::dictionaryFile() const
{
    return dir() + QLatin1String(kolv::dictionaryPath());
}

QSqlDatabase KolvFixture::other()
{
    // The connection is opened again when it is missing or a test closed it. On a server, the
    // fixture's own connection string replaces the dictionary's, so a relay named by
    // describeServerAs is bypassed.
    if (!QSqlDatabase::contains(m_otherName) || !QSqlDatabase::database(m_otherName, false).isOpen()) {
        kolv::Dictionary d;
        const QString error = kolv::readDictionary(dictionaryFile(), &d);
        if (onServer())
            d.connect = m_connect;
        if (error.isEmpty())
            kolv::openConnection(d, m_otherName);
    }
    // If the dictionary could not be read, no connection was added, and this returns an invalid
    // handle whose queries fail.
    return QSqlDatabase::database(m_otherName);
}

namespace {

bool execute(QSqlQuery &q, const QString &statement, const QVariantList &values)
{
    // The server's driver cannot prepare statements without values (DDL, BEGIN).
    if (values.isEmpty())
        return q.exec(statement);
    q.prepare(statement);
    // Values bind by position to the '?' placeholders, in list order.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    return q.exec();
}

}  // namespace

void KolvFixture::sql(const QString &statement, const QVariantList &values)
{
    QSqlQuery q(other());
    if (!execute(q, statement, values))
        QTest::qFail(qPrintable(q.lastError().text() + QLatin1String(": ") + statement), __FILE__, __LINE__);
}

QStringList KolvFixture::rows(const QString &select, const QVariantList &values)
{
    QSqlQuery q(other());
    QStringList result;
    if (!execute(q, select, values)) {
        QTest::qFail(qPrintable(q.lastError().text() + QLatin1String(": ") + select), __FILE__, __LINE__);
        return result;
    }
    while (q.next()) {
        QStringList columns;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            // Booleans read as 1 and 0 on both engines.
            columns << (v.typeId() == QMetaType::Bool ? QString::number(v.toInt()) : v.toString());
        }
        result << columns.join(QLatin1Char('|'));
    }
    return result;
}

QVariant KolvFixture::value(const QString &select, const QVariantList &values)
{
    QSqlQuery q(other());
    // An error and an empty result both give an invalid value, and neither fails the test.
    if (execute(q, select, values) && q.next())
        return q.value(0);
    return {};
}

QString KolvFixture::hex(const QString &column) const
{
    // Both expressions give upper-case digits, so one expected string fits both engines.
    return onServer() ? QStringLiteral("upper(encode(%1,'hex'))").arg(column) : QStringLiteral("hex(%1)").arg(column);
}

void KolvFixture::refuse(const QString &event, const QString &table, const QString &condition, const QString &message)
{
    // For example, insert on t with condition new.x = 1 makes the trigger refuse_insert_t with
    // "when (new.x = 1)". MESSAGE goes into a single-quoted literal as it stands, so it must
    // contain no single quote.
    const QString when = condition.isEmpty() ? QString() : QStringLiteral(" when (%1)").arg(condition);
    const QString name = QStringLiteral("refuse_%1_%2").arg(event, table);
    if (!onServer()) {
        sql(QStringLiteral("create trigger %1 before %2 on %3%4 begin select raise(abort, '%5'); end")
                .arg(name, event, table, when, message));
        return;
    }
    // On the server a trigger needs a function to run, and the function is given the trigger's
    // name.
    sql(QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin raise exception '%2'; end $$")
            .arg(name, message));
    sql(QStringLiteral("create trigger %1 before %2 on %3 for each row%4 execute function %1()")
            .arg(name, event, table, when));
}

QString KolvFixture::failingText(const QString &column) const
{
    // The column is not used here: abs of the smallest 64-bit integer overflows when a row
    // evaluates it.
    if (!onServer())
        return QStringLiteral("abs(-9223372036854775808)");                                  // an integer overflow
    // The divisor is zero for every row, but because it depends on the column it is computed per
    // row, not when the statement is prepared.
    return QStringLiteral("(1 / (length(%1::text) - length(%1::text)))::text").arg(column);  // a division by zero
}

void KolvFixture::failReading(const QString &table, const QStringList &columns, const QString &column,
                              const QString &condition)
{
    // The failure sits in a condition, so that the column keeps its type;
    // it is evaluated only in the rows that meet CONDITION.
    const QString fails = QStringLiteral("length(%1) = 0").arg(failingText(columns.value(0)));
    QStringList select;
    for (const QString &c : columns)
        select << (c.compare(column, Qt::CaseInsensitive) == 0
                       ? QStringLiteral("case when %1 then case when %2 then %3 else %3 end else %3 end as %3")
                             .arg(condition, fails, c)
                       : c);
    // The view takes the table's own name, so the station's unchanged queries read through it.
    sql(QStringLiteral("alter table %1 rename to %1_rows").arg(table));
    sql(QStringLiteral("create view %1 as select %2 from %1_rows").arg(table, select.join(QLatin1Char(','))));
}

void KolvFixture::readRowsAgain(const QString &table)
{
    // The view must go before the table can have its name back.
    sql(QStringLiteral("drop view %1").arg(table));
    sql(QStringLiteral("alter table %1_rows rename to %1").arg(table));
}

void KolvFixture::holdWriteLock()
{
    QSqlDatabase db = other();
    // The lock stays with the other connection's open transaction, which releaseWriteLock ends by
    // rolling back.
    const QString error = kolv::beginWrite(db);
    if (!error.isEmpty())
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
}

void KolvFixture::releaseWriteLock()
{
    other().rollback();
}

void KolvFixture::dropStationConnection()
{
    // The pid comes from the station's own connection. finish() releases the result, so the
    // station's query does not keep it.
    QSqlQuery &q = dm().run(QStringLiteral("select pg_backend_pid()"));
    const QVariant pid = q.next() ? q.value(0) : QVariant();
    q.finish();
    // With a timeout the server waits until the backend has ended.
    if (!value(QStringLiteral("select pg_terminate_backend(?, 10000)"), {pid}).toBool())
        QTest::qFail("the station's connection did not end", __FILE__, __LINE__);
}

void KolvFixture::dropConnectionOn(const QString &event, const QString &table)
{
    const QString name = QStringLiteral("drop_on_%1_%2").arg(event, table);
    // The sleep lets the backend act on its own termination while the
    // statement still runs.
    sql(QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin"
                       " perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(10); return new; end $$")
            .arg(name));
    // Before each row, so the first row the statement touches ends the connection part-way through
    // it.
    sql(QStringLiteral("create trigger %1 before %2 on %3 for each row execute function %1()").arg(name, event, table));
}

int KolvFixture::dropConnectionsOf(const QString &applicationName)
{
    // Found first, then ended one by one: in one statement the server may
    // call the function before it has filtered the rows, and end every client.
    const QStringList pids =
        rows(QStringLiteral("select pid from pg_stat_activity where application_name = ?"), {applicationName});
    // Each pid arrives as text from rows and is ended separately. The count returned includes
    // connections that did not end.
    for (const QString &pid : pids)
        if (!value(QStringLiteral("select pg_terminate_backend(?, 10000)"), {pid.toInt()}).toBool())
            QTest::qFail(qPrintable("connection " + pid + " did not end"), __FILE__, __LINE__);
    return int(pids.size());
}
