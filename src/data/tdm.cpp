#include "data/tdm.h"

#include "data/changewatch.h"
#include "data/germanorder.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/writewatcher.h"

#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

struct Tdm::NativeStatements
{
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;

    ~NativeStatements()
    {
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
    }
};

namespace {

class SqliteRow : public RowReader
{
public:
    explicit SqliteRow(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    int64_t integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    bool int32(int column, int32_t &value) const override
    {
        // Asked before the value is read, so that nothing is converted.
        if (sqlite3_column_type(m_stmt, column) != SQLITE_INTEGER)
            return false;
        const sqlite3_int64 stored = sqlite3_column_int64(m_stmt, column);
        if (stored < INT32_MIN || stored > INT32_MAX)
            return false;
        value = int32_t(stored);
        return true;
    }
    QString text(int column) const override
    {
        // The engine's own UTF-8: asking it for UTF-16 would convert through a
        // buffer of its own first.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    bool sameText(int column, const QString &known) const override
    {
        // Compared in the engine's UTF-8, without a copy; NULL reads as a null text.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        if (!text)
            return known.isNull();
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        // Plain ASCII is the same in UTF-8 and Latin-1, which compares without decoding.
        if (bytes == known.size() && std::all_of(text, text + bytes, [](char c) { return uchar(c) < 0x80; }))
            return QLatin1StringView(text, bytes) == known;
        return QAnyStringView::equal(QUtf8StringView(text, bytes), known);
    }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QByteArrayView bytes(int column) const override
    {
        const void *data = sqlite3_column_blob(m_stmt, column);
        return QByteArrayView(static_cast<const char *>(data), data ? sqlite3_column_bytes(m_stmt, column) : 0);
    }

private:
    sqlite3_stmt *m_stmt;
};

class QueryRow : public RowReader
{
public:
    explicit QueryRow(const QSqlQuery &q) : m_q(q) {}
    int64_t integer(int column) const override { return m_q.value(column).toLongLong(); }
    bool int32(int column, int32_t &value) const override
    {
        const QVariant stored = m_q.value(column);
        if (stored.isNull())
            return false;
        qlonglong number = 0;
        switch (stored.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
            number = stored.toLongLong();
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
            if (stored.toULongLong() > uint64_t(INT32_MAX))
                return false;
            number = qlonglong(stored.toULongLong());
            break;
        default:
            return false;
        }
        if (number < INT32_MIN || number > INT32_MAX)
            return false;
        value = int32_t(number);
        return true;
    }
    QString text(int column) const override { return m_q.value(column).toString(); }
    bool sameText(int column, const QString &known) const override { return text(column) == known; }
    bool isNull(int column) const override { return m_q.isNull(column); }
    QByteArrayView bytes(int column) const override
    {
        m_bytes = m_q.value(column).toByteArray();
        return m_bytes;
    }

private:
    const QSqlQuery &m_q;
    mutable QByteArray m_bytes;
};

void bindNative(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        sqlite3_bind_null(stmt, index);
        break;
    default:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
    }
}

}  // namespace

Tdm::Tdm(const QString &connectionName) : m_name(connectionName) {}

Tdm::~Tdm()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

void Tdm::setConnectionPath(const QString &dictionaryFile)
{
    m_path = dictionaryFile;
}

bool Tdm::connected() const
{
    return !m_lost && database().isOpen();
}

kolv::Engine Tdm::engine() const
{
    return kolv::engineOf(database());
}

void Tdm::close()
{
    m_statements.clear();
    closeNativeStatements();
    m_transactionDepth = 0;
    m_lost = false;
    if (QSqlDatabase::contains(m_name))
        database().close();
}

void Tdm::open()
{
    if (connected())
        return;
    close();
    kolv::Dictionary dictionary;
    QString error = kolv::readDictionary(m_path, &dictionary);
    if (!error.isEmpty())
        throw DbError(error);
    error = kolv::openConnection(dictionary, m_name, m_lockTimeoutMs);
    if (!error.isEmpty() && dictionary.engine == kolv::Engine::Server)
        throw DbError(QStringLiteral("Der Datenbankserver ist nicht erreichbar.\n") + error);
    if (!error.isEmpty())
        throw DbError(error);
    addMissingIndexes();
}

void Tdm::addMissingIndexes()
{
    // Choosing a terminal reads its assignments by terminal; installations
    // made before this index existed would scan the whole table every time.
    // An index changes nothing the Kolv software reads or writes. Where it
    // cannot be added (a read-only or busy dictionary) the station works on
    // without it, only slower.
    static const QString name = QStringLiteral("fingerid_to_geraet_geraet");
    QSqlDatabase db = database();
    const bool sqlite = kolv::engineOf(db) == kolv::Engine::Sqlite;
    QSqlQuery q(db);
    q.prepare(sqlite ? QStringLiteral("select 1 from sqlite_master where type='index' and name=?")
                     : QStringLiteral("select 1 from pg_indexes where indexname=? and schemaname=current_schema()"));
    q.addBindValue(name);
    if (!q.exec() || q.next())
        return;
    q.finish();
    // With the number in the index, a terminal's persons are read from the
    // index alone.
    q.exec(QStringLiteral("create index ") + name + QStringLiteral(" on fingerid_to_geraet (geraet, pid)"));
}

bool Tdm::checkConnection()
{
    QSqlDatabase db = database();
    if (kolv::engineOf(db) == kolv::Engine::Sqlite || m_transactionDepth > 0)
        return false;
    // The driver may mark the connection closed itself once the server has
    // gone; otherwise a statement that needs nothing tells.
    QSqlQuery probe(db);
    if (!db.isOpen() || !probe.exec(QStringLiteral("select 1")))
        m_lost = true;
    return m_lost;
}

QString Tdm::failure(const QString &driverText)
{
    // The driver's own text says little to an operator about what happened
    // and what to do; the lead says it, the driver's text follows for the
    // maintainer.
    return checkConnection() ? lostConnectionMessage() + driverText : driverText;
}

QString Tdm::lostConnectionMessage()
{
    return QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen; die nächste Aktion verbindet neu.\n");
}

bool Tdm::prepares(bool withValues) const
{
    // The server cannot prepare statements such as DDL, BEGIN or SET; those
    // without values run as they are.
    return withValues || engine() == kolv::Engine::Sqlite;
}

QString Tdm::statementKey(const QString &sql, bool withValues) const
{
    return prepares(withValues) ? sql : QStringLiteral("unprepared:") + sql;
}

QSqlQuery &Tdm::prepared(const QString &sql, bool withValues)
{
    open();
    if (m_reading)
        throw DbError(QStringLiteral("Interner Fehler: Anweisung während einer laufenden Abfrage: ") + sql);
    const bool prepare = prepares(withValues);
    const QString key = statementKey(sql, withValues);
    auto it = m_statements.find(key);
    if (it == m_statements.end()) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (prepare && !q.prepare(sql))
            throw DbError(failure(q.lastError().text()));
        it = m_statements.insert(key, q);
    }
    it->finish();
    return *it;
}

QSqlQuery &Tdm::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = prepared(sql, !values.isEmpty());
    bool ok;
    if (prepares(!values.isEmpty())) {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        ok = q.exec();
    } else {
        ok = q.exec(sql);
    }
    if (!ok) {
        const QString text = q.lastError().text();
        // Prepared again next time: the server refuses a statement prepared
        // before a table it reads was changed.
        m_statements.remove(statementKey(sql, !values.isEmpty()));
        throw DbError(failure(text));
    }
    return q;
}

int Tdm::execute(const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = run(sql, values);
    const int rows = q.numRowsAffected();
    q.finish();
    m_written |= kolv::tablesWrittenBy(sql);
    if (m_transactionDepth == 0 && m_written) {
        announceBeforeCommit();
        announceCommitted();
    }
    return rows;
}

void Tdm::announceBeforeCommit()
{
    // Sent inside the transaction, the notification reaches the others at
    // its commit and never for a rollback.
    if (m_written && engine() == kolv::Engine::Server)
        changes::notifyOthers(*this, m_written);
}

void Tdm::announceCommitted()
{
    const kolv::Tables written = std::exchange(m_written, {});
    if (written && m_commitListener)
        m_commitListener(written);
}

void Tdm::forEachRow(const QString &sql, const QVariantList &values,
                     const std::function<void(const QSqlQuery &)> &visit)
{
    QSqlQuery &q = run(sql, values);
    m_reading = true;
    try {
        while (q.next())
            visit(q);
    } catch (...) {
        m_reading = false;
        q.finish();
        throw;
    }
    m_reading = false;
    const QSqlError error = q.lastError();
    q.finish();
    if (error.isValid()) {
        m_statements.remove(statementKey(sql, !values.isEmpty()));
        throw DbError(failure(error.text()));
    }
}

void Tdm::closeNativeStatements()
{
    m_native.reset();
}

void Tdm::forEachTypedRow(const QString &sql, const QVariantList &values,
                          const std::function<void(const RowReader &)> &visit)
{
    open();
    QSqlDatabase db = database();
    const QVariant handle = db.driver()->handle();
    if (db.driverName() != QLatin1String("QSQLITE") || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        forEachRow(sql, values, [&](const QSqlQuery &q) { visit(QueryRow(q)); });
        return;
    }
    sqlite3 *native = *static_cast<sqlite3 *const *>(handle.data());
    if (!m_native || m_native->db != native) {
        m_native = std::make_unique<NativeStatements>();
        m_native->db = native;
    }
    sqlite3_stmt *&stmt = m_native->statements[sql];
    if (!stmt) {
        const QString text = sql;
        if (sqlite3_prepare16_v2(native, text.utf16(), int(text.size() * 2), &stmt, nullptr) != SQLITE_OK) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(native));
            m_native->statements.remove(sql);
            throw DbError(error);
        }
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (int i = 0; i < values.size(); ++i)
        bindNative(stmt, i + 1, values[i]);
    const SqliteRow row(stmt);
    int rc;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            visit(row);
    } catch (...) {
        sqlite3_reset(stmt);
        throw;
    }
    const QString error = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(native));
    // Reset at once: a statement left stepping would hold its read snapshot.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        throw DbError(error);
}

bool Tdm::exists(const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = run(sql, values);
    const bool found = q.next();
    q.finish();
    return found;
}

void Tdm::begin()
{
    open();
    QSqlDatabase db = database();
    const QString error = kolv::beginWrite(db, m_lockTimeoutMs, [this](int elapsedMs) {
        if (m_watcher)
            m_watcher->waiting(elapsedMs);
    });
    if (!error.isEmpty())
        throw DbError(failure(error));
}

void Tdm::finishAll()
{
    for (QSqlQuery &q : m_statements)
        q.finish();
}

void Tdm::transaction(const std::function<void()> &work)
{
    if (m_transactionDepth > 0) {
        work();
        return;
    }
    struct Watched
    {
        WriteWatcher *watcher;
        explicit Watched(WriteWatcher *w) : watcher(w)
        {
            if (watcher)
                watcher->writeStarted();
        }
        ~Watched()
        {
            if (watcher)
                watcher->writeEnded();
        }
    } watched(m_watcher);
    begin();
    ++m_transactionDepth;
    m_written = {};
    const auto abandon = [this] {
        m_written = {};
        m_transactionDepth = 0;
        m_reading = false;
        finishAll();
        database().rollback();
    };
    try {
        work();
        announceBeforeCommit();
    } catch (const DbError &e) {
        abandon();
        // Inside the transaction the connection was not probed yet.
        if (checkConnection())
            throw DbError(lostConnectionMessage() + e.text());
        throw;
    } catch (...) {
        abandon();
        checkConnection();
        throw;
    }
    m_transactionDepth = 0;
    finishAll();
    QSqlDatabase db = database();
    if (!db.commit()) {
        m_written = {};
        const QString text = db.lastError().text();
        db.rollback();
        throw DbError(failure(text));
    }
    announceCommitted();
}

void Tdm::LoadTerminals(Tdbini &settings)
{
    if (!Terminals.empty() && !m_terminalsStale)
        return;
    struct Row { QString typ, typid, parentref, bezeichnung; int level; };
    std::vector<Row> rows;
    forEachRow(QStringLiteral("select typ, typid, parentref, bezeichnung, level from geraetetree"), {},
               [&](const QSqlQuery &q) {
                   rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                   q.value(3).toString(), q.value(4).toInt()});
               });
    data::sortByLevelAndName(rows, [](const Row &r) { return r.level; }, [](const Row &r) { return r.bezeichnung; });
    // Built aside and kept only when every setting could be read: a
    // directory cut short by an error would otherwise stand for the run.
    std::vector<std::unique_ptr<tgeraet>> found;
    for (const Row &row : rows) {
        if (row.typ != QLatin1String("G"))
            continue;
        if (settings.ReadInteger(settingskeys::dockPort + row.typid, settingskeys::fingerType, 0) > 0)
            found.push_back(std::make_unique<tgeraet>(tgeraet{row.typid, row.parentref, row.bezeichnung}));
    }
    m_terminalsStale = false;
    const auto same = [](const std::unique_ptr<tgeraet> &a, const std::unique_ptr<tgeraet> &b) {
        return a->typid == b->typid && a->parentref == b->parentref && a->bezeichnung == b->bezeichnung;
    };
    if (std::equal(found.begin(), found.end(), Terminals.begin(), Terminals.end(), same))
        return;
    for (std::unique_ptr<tgeraet> &old : Terminals)
        m_retiredTerminals.push_back(std::move(old));
    Terminals = std::move(found);
}

const tgeraet *Tdm::GetTerminal(int index) const
{
    if (index < 0 || index >= TerminalCount())
        return nullptr;
    return Terminals[size_t(index)].get();
}
