// The database layer as reports use it: parameters found by position, values
// always bound, connections read-only, a missing SQLite file never created.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "diagnostics.h"
#include "qtdatabase.h"

using namespace quillet;

namespace {

const std::string ShopDb = std::string(QUILLET_BINARY_DIR) + "/examples/shop.db";

std::vector<std::string> Rows(TQuery& Q, int Column)
{
    std::vector<std::string> R;
    for (Q.Open(); !Q.Eof(); Q.Next()) R.push_back(Q.Field(Column));
    Q.Close();
    return R;
}

} // namespace

TEST(SqlParams, FoundOutsideQuotesAndCommentsOnly)
{
    struct Case { const char* Sql; const char* Text; int Count; };
    // Each ":name" is one parameter even when repeated; quoted text, SQL
    // comments and the PostgreSQL cast "::" are left alone.
    const Case Cases[] = {
        {" select a from t where x =:p", " select a from t where x =?", 1},
        {"select :a , :a", "select ? , ?", 2},
        {"select ':a' , \":b\" , :c", "select ':a' , \":b\" , ?", 1},
        {"select x::text from t", "select x::text from t", 0},
        {"select 'unterminated :a", "select 'unterminated :a", 0},
        {"select : a", "select : a", 0},
        // A doubled quote stays inside the text: the parameter after it counts.
        {"select 'it''s :a', :b", "select 'it''s :a', ?", 1},
        {"select 1 -- where x = :a\nwhere y = :b", "select 1 -- where x = :a\nwhere y = ?", 1},
        {"select /* :a /* :b */ :c */ :d", "select /* :a /* :b */ :c */ ?", 1},
        {"select :a::text", "select ?::text", 1},
    };
    for (const Case& C : Cases) {
        TSqlParams P = SqlPositionalParams(C.Sql);
        EXPECT_EQ(P.Text, C.Text) << C.Sql;
        EXPECT_EQ(P.Count, C.Count) << C.Sql;
    }
}

TEST(SqliteQuery, ReadsRowsWithBoundParameters)
{
    TQtDatabaseSession Session;
    auto Q = Session.CreateQuery(ShopDb);
    Q->SetSQL("select name from customers where city = :city order by id");
    ASSERT_EQ(Q->ParamCount(), 1);
    EXPECT_FALSE(Q->Active());
    Q->SetParam(0, "Москва");
    EXPECT_EQ(Rows(*Q, 0), std::vector<std::string>{"ООО «Ромашка»"});

    // A bound text compared with an integer column goes by the column's affinity.
    Q->SetSQL("select count(*) from order_lines where order_id = :o");
    Q->SetParam(0, "102");
    EXPECT_EQ(Rows(*Q, 0), std::vector<std::string>{"4"});
}

TEST(SqliteQuery, InjectionTextMatchesNothingAndChangesNothing)
{
    TQtDatabaseSession Session;
    auto Q = Session.CreateQuery(ShopDb);
    Q->SetSQL("select name from customers where city = :c");
    Q->SetParam(0, "x' or '1'='1");
    EXPECT_TRUE(Rows(*Q, 0).empty());
    Q->SetParam(0, "London'; delete from customers; --");
    EXPECT_TRUE(Rows(*Q, 0).empty());
    Q->SetSQL("select count(*) from customers");
    EXPECT_EQ(Rows(*Q, 0), std::vector<std::string>{"5"});
}

TEST(SqliteQuery, ConnectionIsReadOnly)
{
    TQtDatabaseSession Session;
    auto Q = Session.CreateQuery(ShopDb);
    Q->SetSQL("delete from customers");
    EXPECT_THROW(Q->Open(), Exception);
    Q->SetSQL("select count(*) from customers");
    EXPECT_EQ(Rows(*Q, 0), std::vector<std::string>{"5"});
}

TEST(SqliteQuery, MissingFileIsAnErrorAndIsNotCreated)
{
    QTemporaryDir Dir;
    const std::string Missing = (Dir.path() + "/nothing.db").toStdString();
    TQtDatabaseSession Session;
    auto Q = Session.CreateQuery(Missing);
    Q->SetSQL("select 1");
    try {
        Q->Open();
        FAIL() << "opened a missing database";
    } catch (const Exception& E) {
        EXPECT_NE(std::string(E.what()).find("Database file not found"), std::string::npos) << E.what();
    }
    EXPECT_FALSE(std::filesystem::exists(Missing));
}

TEST(SqliteQuery, DatabaseErrorsCarryTheDatabaseMessage)
{
    TQtDatabaseSession Session;
    auto Q = Session.CreateQuery(ShopDb);
    Q->SetSQL("select * from no_such_table");
    try {
        Q->Open();
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_NE(std::string(E.what()).find("no_such_table"), std::string::npos) << E.what();
    }
    EXPECT_FALSE(Q->Active());
}

TEST(SqliteQuery, QueriesOutliveTheirSessionAsClosedQueries)
{
    std::unique_ptr<TQuery> Q;
    {
        TQtDatabaseSession Session;
        Q = Session.CreateQuery(ShopDb);
        Q->SetSQL("select id from customers");
        Q->Open();
        EXPECT_TRUE(Q->Active());
    }
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Q->Field(0), "");
    EXPECT_THROW(Q->Open(), Exception);
}

// A message box is no place for a password: the address is shown without it.
// Nothing listens on port 1, so the connection fails at once.
TEST(PostgresAddress, PasswordStaysOutOfMessages)
{
    TQtDatabaseSession Session;
    auto Q = Session.CreateQuery("postgresql://report:s3cret@127.0.0.1:1/shop");
    Q->SetSQL("select 1");
    try {
        Q->Open();
        FAIL() << "connected to nothing";
    } catch (const Exception& E) {
        const std::string M = E.what();
        EXPECT_NE(M.find("Cannot open database postgresql://report@127.0.0.1:1/shop"), std::string::npos) << M;
        EXPECT_EQ(M.find("s3cret"), std::string::npos) << M;
    }
}
