// Reports read their databases through QtSql. A session holds the
// connections of one run on the thread that runs it: QtSql connections belong
// to one thread, so every run opens its own and closes them when it ends.
// A session cannot change a database, and a statement it runs is interrupted
// when the run is stopped, when it runs past the statement timeout, or when
// a PostgreSQL server stops answering.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "genutils.h"
#include "query.h"

namespace quillet {

class TQtQuery;

class TQtDatabaseSession {
public:
    TQtDatabaseSession();
    TQtDatabaseSession(const TQtDatabaseSession&) = delete;
    TQtDatabaseSession& operator=(const TQtDatabaseSession&) = delete;
    // Closes every query made here (they stay usable as closed queries) and
    // removes the connections.
    ~TQtDatabaseSession();

    // DatabaseName selects the connection: a connection the
    // host registered with QSqlDatabase under that name; a PostgreSQL URI
    // (postgresql://user:password@host:port/db); otherwise the path of an
    // SQLite file, which must exist. Connections are read-only: an SQLite
    // file is opened read-only and refuses ATTACH and setting pragmas; every
    // query of a run on PostgreSQL runs in one READ ONLY transaction with one
    // snapshot of the data (REPEATABLE READ), which no statement can turn
    // writable again.
    std::unique_ptr<TQuery> CreateQuery(const std::string& DatabaseName);

    // A statement that runs longer than this many milliseconds is cancelled
    // and ends the run with a message; 0 (the default): no limit.
    int statementTimeout() const { return FTimeoutMs; }
    void setStatementTimeout(int Ms) { FTimeoutMs = Ms < 0 ? 0 : Ms; }

private:
    friend class TQtQuery;
    struct TWatch;
    // Opens the connection on first use; throws Exception when it cannot.
    QSqlDatabase Connection(const QString& DatabaseName);
    void Forget(TQtQuery* Q) { FQueries.erase(Q); }
    // What the watch needs to know of a connection: its native handle (to
    // interrupt or cancel a statement) and, for PostgreSQL, how to ping the
    // server. Found once for a query rather than for every row it fetches.
    struct TWatchTarget {
        void* Handle = nullptr;
        bool Sqlite = false;
        std::string PingInfo;
    };
    TWatchTarget WatchTarget(const QSqlDatabase& Db) const;
    // Runs Step (a statement's exec or fetch) on Target's connection under
    // the watch; throws TThreadException when the run was stopped meanwhile
    // and Exception when the statement was cancelled for its timeout or a
    // silent server.
    bool Watched(const TWatchTarget& Target, TCallRef<bool()> Step);

    std::map<QString, QString> FConnections; // database name -> connection name
    std::map<QString, std::string> FPingInfo; // connection name -> libpq conninfo of a PostgreSQL server
    std::set<TQtQuery*> FQueries;
    int FTimeoutMs = 0;
    std::unique_ptr<TWatch> FWatch;
};

} // namespace quillet
