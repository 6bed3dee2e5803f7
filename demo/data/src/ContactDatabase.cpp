#include "demo/data/ContactDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "Schema.h"
#include "SqlSupport.h"

namespace demo::data {

namespace {
std::atomic<int> nextDatabaseSerial{1};
std::atomic<int> nextThreadSerial{1};

// A serial per thread that is never reused, unlike thread ids, so a connection made by a thread
// that has ended is never handed to a new one.
int threadSerial()
{
    thread_local const int serial = nextThreadSerial++;
    return serial;
}

// How long a lock held by another program is waited for before it counts as a failure.
constexpr int LockWaitMilliseconds = 10000;

schema::Dialect dialectOf(bool postgres)
{
    return postgres ? schema::Dialect::PostgreSql : schema::Dialect::Sqlite;
}

QString quotedIdentifier(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}
}  // namespace

ContactDatabase::ContactDatabase(DatabaseLocation location)
    : location_(std::move(location)), serial_(nextDatabaseSerial++)
{
}

ContactDatabase::~ContactDatabase()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList names;
    for (auto& [name, db] : connections_) {
        db.close();
        names << name;
    }
    connections_.clear();
    for (const QString& name : names) QSqlDatabase::removeDatabase(name);
}

const DatabaseLocation& ContactDatabase::location() const
{
    return location_;
}

QString ContactDatabase::connectionName() const
{
    return QStringLiteral("quillnet-data-%1-%2").arg(serial_).arg(threadSerial());
}

void ContactDatabase::prepareConnection(QSqlDatabase& db, bool postgres)
{
    QSqlQuery query(db);
    if (postgres) {
        // "already exists, skipping" notices are not news.
        query.exec(QStringLiteral("SET client_min_messages TO warning"));
    } else {
        // SQLite keeps foreign keys off unless every connection asks for them.
        query.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
}

QSqlDatabase ContactDatabase::addConnection(const QString& name) const
{
    {
        // A failed open() tried before leaves its connection behind: start afresh.
        std::lock_guard<std::mutex> lock(mutex_);
        auto earlier = connections_.find(name);
        if (earlier != connections_.end()) {
            earlier->second.close();
            connections_.erase(earlier);
            QSqlDatabase::removeDatabase(name);
        }
    }
    QSqlDatabase db;
    if (isPostgres()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(location_.host);
        db.setPort(location_.port);
        db.setUserName(location_.user);
        db.setPassword(location_.password);
        db.setDatabaseName(location_.databaseName);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(location_.sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitMilliseconds));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    connections_[name] = db;
    return db;
}

QSqlDatabase ContactDatabase::connection() const
{
    if (!opened_) return QSqlDatabase();
    const QString name = connectionName();
    QSqlDatabase db =
        QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : addConnection(name);
    if (!db.isOpen() && db.open()) prepareConnection(db, isPostgres());
    return db;
}

void ContactDatabase::releaseThreadConnection() const
{
    const QString name = connectionName();
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(name);
    if (found == connections_.end()) return;
    found->second.close();
    connections_.erase(found);
    transactionDepth_.erase(name);
    QSqlDatabase::removeDatabase(name);
}

int ContactDatabase::connectionCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int open = 0;
    for (const auto& entry : connections_) open += entry.second.isOpen() ? 1 : 0;
    return open;
}

int& ContactDatabase::depthOf(const QString& connection) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transactionDepth_[connection];  // std::map keeps references stable
}

DataError ContactDatabase::inTransaction(const std::function<DataError()>& work) const
{
    QSqlDatabase db = connection();
    if (!db.isOpen()) return errors::database(location_.describe(), db.lastError().text());
    int& depth = depthOf(db.connectionName());
    const QString savepoint = QStringLiteral("level%1").arg(depth);
    // BEGIN IMMEDIATE takes SQLite's write lock at once: a transaction that reads and then writes
    // would otherwise fail instead of waiting when another connection writes meanwhile.
    const QString begin = depth > 0      ? QStringLiteral("SAVEPOINT ") + savepoint
                          : isPostgres() ? QStringLiteral("BEGIN")
                                         : QStringLiteral("BEGIN IMMEDIATE");
    sql::Statement started(db, begin);
    if (!started.ok()) return sql::failure(location_.describe(), started.error());
    ++depth;
    DataError result = work();
    --depth;
    if (depth > 0) {
        if (result) sql::Statement(db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        sql::Statement released(db, QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        if (!result && !released.ok()) return sql::failure(location_.describe(), released.error());
        return result;
    }
    if (result) {
        sql::Statement(db, QStringLiteral("ROLLBACK"));
        return result;
    }
    sql::Statement committed(db, QStringLiteral("COMMIT"));
    if (!committed.ok()) {
        const DataError failed = sql::failure(location_.describe(), committed.error());
        sql::Statement(db, QStringLiteral("ROLLBACK"));
        return failed;
    }
    return {};
}

DataError ContactDatabase::open(std::vector<DataError>* notices)
{
    if (opened_) return {};
    if (!location_.isValid())
        return errors::fileAccess(location_.describe(),
                                  QStringLiteral("not a postgresql://user:password@host:port/name address"));
    DataError result = isPostgres() ? openPostgres() : openSqlite(notices);
    if (result) return result;
    opened_ = true;
    // Tables that cannot be made or read leave the database as unusable as a missing file.
    const QString schemaFailure = createSchema();
    if (!schemaFailure.isEmpty()) {
        opened_ = false;
        return errors::fileAccess(location_.describe(), schemaFailure);
    }
    return {};
}

DataError ContactDatabase::openSqlite(std::vector<DataError>* notices)
{
    const QString file = location_.sqliteFile;
    const bool existed = QFileInfo::exists(file);
    auto fatal = [&](const QString& engineText) {
        return existed ? errors::fileAccess(file, engineText) : errors::fileCreation(file, engineText);
    };
    const QString folder = QFileInfo(file).absolutePath();
    if (!existed && !QDir().mkpath(folder))
        return errors::fileCreation(file, QStringLiteral("cannot make the folder ") + folder);

    QSqlDatabase db = addConnection(connectionName());
    if (!db.open()) return fatal(sql::engineText(db.lastError()));
    prepareConnection(db, false);
    // SQLite opens lazily: the first read shows whether the file is a database at all.
    sql::Statement probe(db, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    if (!probe.ok()) return fatal(sql::engineText(probe.error()));
    probe.query().finish();
    // With a write-ahead log, readers on other stations do not wait for a writer, and a
    // commit costs one sync instead of several.
    sql::Statement(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    if (existed) return rebuildDamagedIndexes(notices);
    return {};
}

DataError ContactDatabase::rebuildDamagedIndexes(std::vector<DataError>* notices)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    // The full check, as only it compares the indexes with the rows they index.
    auto problems = [&](QStringList& found) -> DataError {
        found.clear();
        sql::Statement check(db, QStringLiteral("PRAGMA integrity_check"));
        if (!check.ok()) return errors::fileAccess(location_.sqliteFile, sql::engineText(check.error()));
        while (check.next()) {
            const QString line = check.value(0).toString();
            if (line != QLatin1String("ok")) found << line;
        }
        return {};
    };
    QStringList found;
    if (DataError e = problems(found)) return e;
    if (found.isEmpty()) return {};

    QSet<QString> tables;
    static const QRegularExpression indexName(QStringLiteral("index (\\w+)"));
    for (const QString& line : found) {
        auto match = indexName.match(line);
        if (!match.hasMatch()) continue;
        sql::Statement owner(
            db, QStringLiteral("SELECT tbl_name FROM sqlite_schema WHERE type = 'index' AND name = ?"),
            {match.captured(1)});
        if (owner.next()) tables.insert(schema::displayNameOfTable(owner.value(0).toString()));
    }
    if (tables.isEmpty()) tables.insert(location_.sqliteFile);
    if (notices)
        for (const QString& table : tables) notices->push_back(errors::invalidKey(table));

    sql::Statement reindex(db, QStringLiteral("REINDEX"));
    if (!reindex.ok()) return errors::fileAccess(location_.sqliteFile, sql::engineText(reindex.error()));
    if (DataError e = problems(found)) return e;
    // What a rebuild of the indexes cannot mend is damage to the rows themselves.
    if (!found.isEmpty()) return errors::fileAccess(location_.sqliteFile, found.first());
    return {};
}

DataError ContactDatabase::openPostgres()
{
    QSqlDatabase db = addConnection(connectionName());
    if (db.open()) {
        prepareConnection(db, true);
        return {};
    }
    const QString firstError = sql::engineText(db.lastError());
    if (!firstError.contains(QLatin1String("does not exist")))
        return errors::fileAccess(location_.describe(), firstError);
    if (DataError e = createPostgresDatabase()) return e;
    if (!db.open()) return errors::fileAccess(location_.describe(), sql::engineText(db.lastError()));
    prepareConnection(db, true);
    return {};
}

DataError ContactDatabase::createPostgresDatabase()
{
    const QString name = connectionName() + QStringLiteral("-maintenance");
    DataError result;
    {
        QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        server.setHostName(location_.host);
        server.setPort(location_.port);
        server.setUserName(location_.user);
        server.setPassword(location_.password);
        server.setDatabaseName(QStringLiteral("postgres"));
        if (!server.open()) {
            result = errors::fileCreation(location_.describe(), sql::engineText(server.lastError()));
        } else {
            sql::Statement create(
                server, QStringLiteral("CREATE DATABASE ") + quotedIdentifier(location_.databaseName));
            // Another station may have made it at the same moment.
            if (!create.ok() && create.error().nativeErrorCode() != QLatin1String("42P04"))
                result = errors::fileCreation(location_.describe(), sql::engineText(create.error()));
        }
        server.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

QString ContactDatabase::createSchema()
{
    QSqlDatabase db = connection();
    auto failed = [&](const sql::Statement& statement) {
        const QString why = sql::engineText(statement.error());
        sql::Statement(db, QStringLiteral("ROLLBACK"));
        return why;
    };
    sql::Statement begin(db, isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    if (!begin.ok()) return sql::engineText(begin.error());
    if (isPostgres()) {
        // Two stations starting on an empty server must not both create the tables.
        sql::Statement lock(db, QStringLiteral("SELECT pg_advisory_xact_lock(741852963)"));
        if (!lock.ok()) return failed(lock);
    }
    for (const QString& statement : schema::createStatements(dialectOf(isPostgres()))) {
        sql::Statement create(db, statement);
        if (!create.ok()) return failed(create);
    }
    sql::Statement version(db, QStringLiteral("SELECT max(version) FROM schema_version"));
    if (!version.ok()) return failed(version);
    const QVariant stored = version.next() ? version.value(0) : QVariant();
    const int from = stored.isNull() ? 0 : stored.toInt();
    if (from > SchemaVersion) {
        sql::Statement(db, QStringLiteral("ROLLBACK"));
        return QStringLiteral("made by a later version of this program (schema %1)").arg(from);
    }
    if (from == 0) {
        sql::Statement insert(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                              {SchemaVersion});
        if (!insert.ok()) return failed(insert);
    } else if (from < SchemaVersion) {
        for (const QString& statement : schema::migrationStatements(from, dialectOf(isPostgres()))) {
            sql::Statement step(db, statement);
            if (!step.ok()) return failed(step);
        }
        sql::Statement update(db, QStringLiteral("UPDATE schema_version SET version = ?"), {SchemaVersion});
        if (!update.ok()) return failed(update);
    }
    sql::Statement commit(db, QStringLiteral("COMMIT"));
    if (!commit.ok()) return failed(commit);
    return QString();
}

}  // namespace demo::data
