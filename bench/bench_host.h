// The host the benchmarks run their reports for: an SQLite (or any QtSql)
// database by name, and no external values.
#pragma once

#include <memory>
#include <string>

#include "host.h"
#include "qtdatabase.h"

class TSqlBenchHost : public quillet::TReportHost {
public:
    std::string Db;
    quillet::TQtDatabaseSession Session;
    bool ExtFunction(const std::string&, std::string& Data, bool& More) override
    {
        Data.clear();
        More = false;
        return false;
    }
    std::string DatabaseName() const override { return Db; }
    std::unique_ptr<quillet::TQuery> CreateQuery(const std::string& Name) override
    {
        return Session.CreateQuery(Name);
    }
};
