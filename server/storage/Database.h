#pragma once
// The server's database: by default one SQLite file (WAL, synchronous=FULL so that a committed message
// survives a crash); or a PostgreSQL database that several server nodes share. Its schema is brought up
// to date by numbered migrations recorded in the database itself (SQLite's PRAGMA user_version,
// PostgreSQL's schema_version table), under a lock so that nodes starting together migrate once.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QUrl>
#include <QVariantList>

class Database
{
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    enum class Backend { Sqlite, Postgres };

    // A postgresql://USER[:PASSWORD]@HOST:PORT/DB address when one is given, else the SQLite file in the
    // data folder.
    static QString location(const QString &dataDir, const QString &databaseUrl);
    static bool isPostgresUrl(const QString &location);

    // Opens (creating a SQLite file if needed) and migrates; false with errorText() on failure.
    bool open(const QString &location);
    Backend backend() const { return m_backend; }
    // Closes and opens the connection again after the server dropped it.
    bool reconnect();
    // For notifications (PostgreSQL's LISTEN), which arrive through the driver.
    QSqlDriver *driver() const { return m_db.driver(); }
    QString errorText() const { return m_error; }
    int schemaVersion();

    // Runs one statement with positional bindings. A failed statement is logged and returns an inactive
    // query, so readers see "no rows" and writers can check isActive().
    QSqlQuery run(const QString &sql, const QVariantList &bindings = {});
    bool exec(const QString &sql, const QVariantList &bindings = {}) { return run(sql, bindings).isActive(); }
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &bindings = {});

    bool transaction();
    bool commit();
    void rollback();

private:
    bool openSqlite(const QString &path);
    bool openPostgres(const QUrl &url);
    bool migrate();
    QSqlQuery attempt(const QString &sql, const QVariantList &bindings);
    // Runs statements in order up to the first failure, whose text goes to m_error.
    bool runAll(const QStringList &statements);
    // Rolls back the open transaction, keeping the error that caused it.
    void abandon();

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_error;
    Backend m_backend = Backend::Sqlite;
    bool m_inTransaction = false;
};
