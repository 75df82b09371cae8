// Reports read their databases through QtSql. A session holds the
// connections of one run on the thread that runs it: QtSql connections belong
// to one thread, so every run opens its own and closes them when it ends.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "query.h"

namespace quillet {

class TQtQuery;

class TQtDatabaseSession {
public:
    TQtDatabaseSession() = default;
    TQtDatabaseSession(const TQtDatabaseSession&) = delete;
    TQtDatabaseSession& operator=(const TQtDatabaseSession&) = delete;
    // Closes every query made here (they stay usable as closed queries) and
    // removes the connections.
    ~TQtDatabaseSession();

    // DatabaseName selects the connection: a connection the
    // host registered with QSqlDatabase under that name; a PostgreSQL URI
    // (postgresql://user:password@host:port/db); otherwise the path of an
    // SQLite file, which must exist. Connections are read-only.
    std::unique_ptr<TQuery> CreateQuery(const std::string& DatabaseName);

private:
    friend class TQtQuery;
    // Opens the connection on first use; throws Exception when it cannot.
    QSqlDatabase Connection(const QString& DatabaseName);
    void Forget(TQtQuery* Q) { FQueries.erase(Q); }

    std::map<QString, QString> FConnections; // database name -> connection name
    std::set<TQtQuery*> FQueries;
};

} // namespace quillet
