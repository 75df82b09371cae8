#include "qtdatabase.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "diagnostics.h"
#include "genutils.h"
#include "qstrings.h"

namespace quillet {

namespace {

[[noreturn]] void Fail(const QString& Msg)
{
    throw Exception(ToEngine(Msg));
}

// A database name as messages show it: the password of an address stays out
// of message boxes.
QString Shown(const QString& DatabaseName)
{
    const QUrl Url(DatabaseName);
    if (Url.isValid() && !Url.password().isEmpty()) return Url.toDisplayString(QUrl::RemovePassword);
    return DatabaseName;
}

// Qt's drivers look for placeholders of their own (":name", "?") in the
// text given to prepare, and take no notice of SQL comments: a ":name" or a
// "?" written in a comment would become a parameter that nothing binds. In a
// comment each such mark gets a blank after it; the database ignores the
// comment either way. Quotes are left as they are.
QString DisarmComments(const QString& Sql)
{
    QString R;
    R.reserve(Sql.size() + 8);
    QChar In; // ' " while in quotes, - or * while in a comment
    int BlockDepth = 0;
    for (qsizetype i = 0; i < Sql.size(); ++i) {
        const QChar C = Sql[i];
        const QChar Next = i + 1 < Sql.size() ? Sql[i + 1] : QChar();
        R += C;
        if (In == u'\'' || In == u'"') {
            if (C == In) In = QChar();
        } else if (In == u'-' || In == u'*') {
            if (In == u'-' && C == u'\n') {
                In = QChar();
            } else if (In == u'*' && ((C == u'/' && Next == u'*') || (C == u'*' && Next == u'/'))) {
                BlockDepth += C == u'/' ? 1 : -1;
                if (BlockDepth == 0) In = QChar();
                R += Next;
                ++i;
            } else if ((C == u':' || C == u'?') && !Next.isNull() && !Next.isSpace()) {
                R += u' ';
            }
        } else if (C == u'\'' || C == u'"') {
            In = C;
        } else if (C == u'-' && Next == u'-') {
            In = u'-';
            R += Next;
            ++i;
        } else if (C == u'/' && Next == u'*') {
            In = u'*';
            BlockDepth = 1;
            R += Next;
            ++i;
        }
    }
    return R;
}

// The native connection under a QtSql one: sqlite3* or PGconn*, else nullptr.
void* NativeHandle(const QSqlDatabase& Db, bool& Sqlite)
{
    const QVariant V = Db.driver() ? Db.driver()->handle() : QVariant();
    // Qt names the types as the drivers declare them: "sqlite3*", and
    // "pg_conn*" (the struct behind PGconn) for PostgreSQL.
    const QByteArray Type(V.typeName());
    Sqlite = Type.contains("sqlite3");
    if (!Sqlite && !Type.contains("PGconn") && !Type.contains("pg_conn")) return nullptr;
    if (!V.isValid() || V.constData() == nullptr) return nullptr;
    return *static_cast<void* const*>(V.constData());
}

// The longest text or BLOB a report reads from SQLite, far beyond any field
// a page can show or a picture a report carries.
constexpr int MaxSqliteValueBytes = 16 * 1024 * 1024;

// What a report's SQL may do on SQLite: read. The file is opened read-only
// already; this also refuses ATTACH (which would read any other file the
// user can open), setting pragmas, and writing the temporary database.
int ReadOnlyAuthorizer(void*, int Action, const char* Arg1, const char* Arg2, const char*, const char*)
{
    switch (Action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_PRAGMA: {
        // A pragma that is asked (no value) reads; the table-valued ones
        // name their table as the argument.
        static const char* const Asking[] = {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
                                             "foreign_key_list"};
        if (!Arg2) return SQLITE_OK;
        for (const char* A : Asking)
            if (Arg1 && sqlite3_stricmp(Arg1, A) == 0) return SQLITE_OK;
        return SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

// A value of a libpq connection string, quoted.
std::string ConnInfoValue(const QString& V)
{
    std::string R = "'";
    for (char C : V.toStdString()) {
        if (C == '\\' || C == '\'') R += '\\';
        R += C;
    }
    return R + "'";
}

// Whether Sql holds more than one statement for PostgreSQL, which runs every
// statement of a text sent without parameters: a COMMIT among them would end
// the read-only transaction. Quotes and comments are skipped; a text with a
// backslash or a dollar sign (escape strings, dollar quoting) is judged
// without them, so that no trick of quoting can hide a ";".
bool SeveralStatements(const QString& Sql)
{
    const bool Plain = !Sql.contains(QLatin1Char('\\')) && !Sql.contains(QLatin1Char('$'));
    QChar In; // ' " while in quotes, - or * while in a comment
    int Depth = 0;
    bool Ended = false; // a ";" has been seen outside quotes
    for (qsizetype i = 0; i < Sql.size(); ++i) {
        const QChar C = Sql[i];
        const QChar Next = i + 1 < Sql.size() ? Sql[i + 1] : QChar();
        if (Plain && (In == u'\'' || In == u'"')) {
            if (C == In) In = QChar();
        } else if (Plain && In == u'-') {
            if (C == u'\n') In = QChar();
        } else if (Plain && In == u'*') {
            if (C == u'/' && Next == u'*') ++Depth, ++i;
            else if (C == u'*' && Next == u'/' && --Depth == 0) In = QChar(), ++i;
        } else if (Plain && (C == u'\'' || C == u'"')) {
            if (Ended) return true;
            In = C;
        } else if (Plain && C == u'-' && Next == u'-') {
            In = u'-';
        } else if (Plain && C == u'/' && Next == u'*') {
            In = u'*', Depth = 1, ++i;
        } else if (C == u';') {
            Ended = true;
        } else if (Ended && !C.isSpace()) {
            return true;
        }
    }
    return false;
}

} // namespace

// Watches the statement that a session runs, on a thread of its own: the
// worker is inside the driver then and cannot look up. It interrupts the
// statement when the run is stopped (the cancel flag), when the statement
// runs past the timeout, or when a PostgreSQL server no longer answers a
// ping; the worker then learns why from Reason.
struct TQtDatabaseSession::TWatch {
    enum TReason { None, Stopped, TimedOut, Silent };
    using TClock = std::chrono::steady_clock;
    // A PostgreSQL server is pinged when a statement has run this long, and
    // again after as long; a stopped server lets a ping go unanswered for
    // its connect timeout.
    static constexpr auto PingEvery = std::chrono::seconds(5);
    // After the cancel request, the time a server gets to end the statement
    // before its connection is shut under it.
    static constexpr auto CancelGrace = std::chrono::milliseconds(150);

    std::mutex M;
    std::condition_variable Cv;
    bool Quit = false;
    bool Running = false;
    bool Sqlite = false;
    void* Handle = nullptr;
    std::string PingInfo;
    TClock::time_point Start, InterruptedAt, NextPing;
    int TimeoutMs = 0;
    TReason Reason = None;
    bool SocketShut = false;
    std::shared_ptr<std::atomic<int>> Ping; // PGPing, or -1 while one is under way
    std::thread Thread;

    TWatch() : Thread([this] { Loop(); }) {}
    ~TWatch()
    {
        {
            std::lock_guard<std::mutex> L(M);
            Quit = true;
        }
        Cv.notify_all();
        Thread.join();
    }

    void Loop()
    {
        std::unique_lock<std::mutex> L(M);
        while (!Quit) {
            // Stop must end a statement within a quarter of a second.
            Cv.wait_for(L, std::chrono::milliseconds(10));
            if (!Running || !Handle) continue;
            const auto Now = TClock::now();
            if (Reason == None) {
                if (ThreadExcepted) Reason = Stopped;
                else if (TimeoutMs > 0 && Now - Start >= std::chrono::milliseconds(TimeoutMs)) Reason = TimedOut;
                else if (Ping && Ping->load() == PQPING_NO_RESPONSE) Reason = Silent;
                if (Reason != None) {
                    InterruptedAt = Now;
                    Interrupt();
                } else if (!Sqlite && Now >= NextPing && !(Ping && Ping->load() == -1)) {
                    StartPing();
                    NextPing = Now + PingEvery;
                }
            } else if (!Sqlite && !SocketShut && (Reason == Silent || Now - InterruptedAt >= CancelGrace)) {
                // A server that does not answer the cancel (stopped, or gone
                // without a word) holds the worker in a read: shutting the
                // socket ends that read at once. The connection is not used
                // again; the run is ending.
                const int Fd = PQsocket(static_cast<PGconn*>(Handle));
                if (Fd >= 0) ::shutdown(Fd, SHUT_RDWR);
                SocketShut = true;
            }
        }
    }

    void Interrupt()
    {
        if (Sqlite) {
            sqlite3_interrupt(static_cast<sqlite3*>(Handle));
            return;
        }
        // PQcancel waits for the server to close the cancel connection: a
        // server that has stopped would hold this thread, so it goes on its own.
        PGcancel* C = PQgetCancel(static_cast<PGconn*>(Handle));
        if (!C) return;
        std::thread([C] {
            char Err[256];
            PQcancel(C, Err, sizeof Err);
            PQfreeCancel(C);
        }).detach();
    }

    void StartPing()
    {
        auto P = std::make_shared<std::atomic<int>>(-1);
        Ping = P;
        std::thread([P, Info = PingInfo] { P->store(PQping(Info.c_str())); }).detach();
    }
};

TQtDatabaseSession::TWatchTarget TQtDatabaseSession::WatchTarget(const QSqlDatabase& Db) const
{
    TWatchTarget T;
    T.Handle = NativeHandle(Db, T.Sqlite);
    if (auto It = FPingInfo.find(Db.connectionName()); It != FPingInfo.end()) T.PingInfo = It->second;
    return T;
}

bool TQtDatabaseSession::Watched(const TWatchTarget& Target, TCallRef<bool()> Step)
{
    if (!FWatch) FWatch = std::make_unique<TWatch>();
    {
        std::lock_guard<std::mutex> L(FWatch->M);
        FWatch->Running = true;
        FWatch->Sqlite = Target.Sqlite;
        FWatch->Handle = Target.Handle;
        FWatch->PingInfo = Target.PingInfo;
        FWatch->Start = TWatch::TClock::now();
        FWatch->NextPing = FWatch->Start + TWatch::PingEvery;
        FWatch->Ping.reset();
        FWatch->TimeoutMs = FTimeoutMs;
        FWatch->Reason = TWatch::None;
        FWatch->SocketShut = false;
    }
    const bool Ok = Step();
    TWatch::TReason Reason;
    {
        std::lock_guard<std::mutex> L(FWatch->M);
        FWatch->Running = false;
        Reason = FWatch->Reason;
    }
    switch (Reason) {
    case TWatch::Stopped:
        throw TThreadException();
    case TWatch::TimedOut:
        Fail(QStringLiteral("The SQL statement ran longer than the statement timeout of %1 s and was cancelled")
                 .arg(FTimeoutMs / 1000.0));
    case TWatch::Silent:
        Fail(QStringLiteral("The database server stopped answering; the SQL statement was abandoned"));
    case TWatch::None:
        break;
    }
    return Ok;
}

// A query of one session. Prepared afresh at every Open, since its values may
// have been rebound; values are always bound, never spliced into the text.
class TQtQuery : public TQuery {
public:
    TQtQuery(TQtDatabaseSession* Session, QString DatabaseName)
        : FSession(Session), FDatabaseName(std::move(DatabaseName)) {}
    ~TQtQuery() override { if (FSession) FSession->Forget(this); }

    void Detach()
    {
        Close();
        FSession = nullptr;
    }

    void SetSQL(const std::string& Text) override
    {
        Close();
        TSqlParams P = SqlPositionalParams(Text);
        // Without parameters the text is run as it stands, never parsed by
        // Qt for placeholders.
        FSql = P.Count == 0 ? FromEngine(Text) : DisarmComments(FromEngine(P.Text));
        FParams.assign(static_cast<size_t>(P.Count), QString());
    }
    int ParamCount() const override { return static_cast<int>(FParams.size()); }
    void SetParam(int Index, const std::string& Value) override
    {
        if (Index >= 0 && Index < ParamCount()) FParams[static_cast<size_t>(Index)] = FromEngine(Value);
    }
    void Open() override
    {
        Close();
        if (!FSession) Fail(QStringLiteral("The database session of this report has ended"));
        QSqlDatabase Db = FSession->Connection(FDatabaseName);
        FQuery = std::make_unique<QSqlQuery>(Db);
        // QPSQL reads a forward-only result row by row from the server, and
        // the next query on the connection discards the rest of it: a loop
        // nested in another would end the outer one. PostgreSQL results are
        // therefore fetched whole.
        FQuery->setForwardOnly(Db.driverName() != QLatin1String("QPSQL"));
        FTarget = FSession->WatchTarget(Db);
        if (Db.driverName() == QLatin1String("QPSQL") && SeveralStatements(FSql))
            Fail(QStringLiteral("A query holds one SQL statement; a \";\" may only end it"));
        if (FParams.empty()) {
            if (!FSession->Watched(FTarget, [this] { return FQuery->exec(FSql); })) Failed();
        } else {
            if (!FQuery->prepare(FSql)) Failed();
            for (const QString& V : FParams) FQuery->addBindValue(V);
            // The statement runs in exec and in the fetches, each watched.
            if (!FSession->Watched(FTarget, [this] { return FQuery->exec(); })) Failed();
        }
        FEof = !FSession->Watched(FTarget, [this] { return FQuery->next(); });
        if (FEof) CheckEnd();
    }
    void Close() override
    {
        if (FQuery) FQuery->finish();
        FQuery.reset();
        // The session removes its connections at the end: no handle may stay.
        FTarget = {};
        FEof = true;
    }
    void Next() override
    {
        if (!FQuery) return;
        if (!FSession) Fail(QStringLiteral("The database session of this report has ended"));
        FEof = !FSession->Watched(FTarget, [this] { return FQuery->next(); });
        if (FEof) CheckEnd();
    }
    bool Eof() const override { return FEof; }
    bool Active() const override { return FQuery != nullptr; }
    std::string Field(int Index) const override
    {
        if (!FQuery || FEof) return std::string();
        const QVariant V = FQuery->value(Index);
        // Text is read where the value holds it; toString would copy it first.
        if (V.metaType().id() == QMetaType::QString) return ToEngine(*static_cast<const QString*>(V.constData()));
        return ToEngine(V.toString());
    }
    std::string FieldBytes(int Index) const override
    {
        if (!FQuery || FEof) return std::string();
        const QVariant V = FQuery->value(Index);
        if (V.typeId() != QMetaType::QByteArray) return Field(Index);
        const QByteArray B = V.toByteArray();
        return std::string(B.constData(), static_cast<size_t>(B.size()));
    }

private:
    // The database's own words, then the SQL as it went to the database
    // (parameters as the "?" marks they became), which the script writer
    // can look for in the script.
    // The rows ended: at the end of the result, or at a fault. QSQLite takes
    // some faults of a step (a value over the length limit) for the end
    // without an error, so SQLite's own last result is asked as well.
    void CheckEnd()
    {
        if (FQuery->lastError().isValid()) Failed();
        auto* H = static_cast<sqlite3*>(FTarget.Handle);
        if (!H || !FTarget.Sqlite) return;
        const int Code = sqlite3_errcode(H);
        if (Code != SQLITE_OK && Code != SQLITE_ROW && Code != SQLITE_DONE)
            Failed(QString::fromUtf8(sqlite3_errmsg(H)));
    }
    [[noreturn]] void Failed(const QString& SaidBySqlite = QString())
    {
        const QSqlError E = FQuery->lastError();
        const QString Said = !SaidBySqlite.isEmpty()                ? SaidBySqlite
                             : E.databaseText().trimmed().isEmpty() ? E.text().trimmed()
                                                                    : E.databaseText().trimmed();
        const QString Msg = QStringLiteral("Database %1: %2\r\nThe SQL sent: ").arg(Shown(FDatabaseName), Said) +
                            FromEngine(Excerpt(ToEngine(FSql), 1000));
        Close();
        Fail(Msg);
    }

    TQtDatabaseSession* FSession;
    QString FDatabaseName;
    QString FSql;
    std::vector<QString> FParams;
    std::unique_ptr<QSqlQuery> FQuery;
    TQtDatabaseSession::TWatchTarget FTarget; // the connection of FQuery
    bool FEof = true;
};

TQtDatabaseSession::TQtDatabaseSession() = default;

TQtDatabaseSession::~TQtDatabaseSession()
{
    for (TQtQuery* Q : std::set<TQtQuery*>(FQueries)) Q->Detach();
    FQueries.clear();
    for (auto& [Name, Conn] : FConnections) {
        {
            QSqlDatabase Db = QSqlDatabase::database(Conn, false);
            Db.close();
        }
        QSqlDatabase::removeDatabase(Conn);
    }
}

std::unique_ptr<TQuery> TQtDatabaseSession::CreateQuery(const std::string& DatabaseName)
{
    auto Q = std::make_unique<TQtQuery>(this, FromEngine(DatabaseName));
    FQueries.insert(Q.get());
    return Q;
}

QSqlDatabase TQtDatabaseSession::Connection(const QString& DatabaseName)
{
    auto It = FConnections.find(DatabaseName);
    if (It != FConnections.end()) return QSqlDatabase::database(It->second, false);

    const QString Conn = QStringLiteral("quillet-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase Db;
    if (!DatabaseName.isEmpty() && QSqlDatabase::contains(DatabaseName)) {
        Db = QSqlDatabase::cloneDatabase(DatabaseName, Conn);
    } else if (DatabaseName.startsWith(QLatin1String("postgresql://")) ||
               DatabaseName.startsWith(QLatin1String("postgres://"))) {
        QUrl Url(DatabaseName);
        if (!Url.isValid()) Fail(QStringLiteral("Not a valid PostgreSQL address: ") + Shown(DatabaseName));
        Db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Conn);
        Db.setHostName(Url.host());
        if (Url.port() > 0) Db.setPort(Url.port());
        Db.setUserName(Url.userName());
        Db.setPassword(Url.password());
        Db.setDatabaseName(Url.path().mid(1));
    } else {
        // QSQLITE would create a missing file: a report never does.
        QFileInfo Info(DatabaseName);
        if (DatabaseName.isEmpty()) Fail(QStringLiteral("No database name given"));
        if (!Info.exists() || !Info.isFile())
            Fail(QStringLiteral("Database file not found: ") + DatabaseName);
        Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
        Db.setDatabaseName(DatabaseName);
    }
    if (Db.driverName() == QLatin1String("QSQLITE")) Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // A server that cannot be reached ends the connecting, and one that is
    // gone without a word (a dead network) ends the connection, with an
    // error instead of a wait without end.
    static const QString PgOptions = QStringLiteral(
        "connect_timeout=10;keepalives=1;keepalives_idle=10;keepalives_interval=5;keepalives_count=3");
    if (Db.driverName() == QLatin1String("QPSQL"))
        Db.setConnectOptions(Db.connectOptions().isEmpty() ? PgOptions : Db.connectOptions() + QLatin1Char(';') + PgOptions);
    FConnections[DatabaseName] = Conn;
    if (!Db.open()) Fail(QStringLiteral("Cannot open database ") + Shown(DatabaseName) + QStringLiteral(": ") + Db.lastError().text());
    if (Db.driverName() == QLatin1String("QSQLITE")) {
        bool Sqlite = false;
        if (auto* H = static_cast<sqlite3*>(NativeHandle(Db, Sqlite)); H && Sqlite) {
            sqlite3_set_authorizer(H, ReadOnlyAuthorizer, nullptr);
            // A value that SQL makes (printf with a width of millions, say)
            // could otherwise reach a gigabyte, and laying it out takes many
            // times that: SQLite refuses it with "string or blob too big".
            sqlite3_limit(H, SQLITE_LIMIT_LENGTH, MaxSqliteValueBytes);
        } else
            Fail(QStringLiteral("Cannot make the SQLite connection read-only: ") + Shown(DatabaseName));
    }
    if (Db.driverName() == QLatin1String("QPSQL")) {
        // One transaction for the whole run, read-only from its first
        // statement: a query cannot make it writable again (set_config on
        // transaction_read_only is refused once a snapshot is taken, and
        // default_transaction_read_only only touches later transactions),
        // and every query sees the data of one moment. The SELECT takes the
        // snapshot at once. The transaction ends with the connection.
        QSqlQuery Ro(Db);
        for (const char* Sql : {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY",
                                "BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY", "SELECT 1"})
            if (!Ro.exec(QLatin1String(Sql))) Fail(Ro.lastError().text());
        FPingInfo[Conn] = "host=" + ConnInfoValue(Db.hostName()) +
                          (Db.port() > 0 ? " port=" + std::to_string(Db.port()) : std::string()) +
                          " dbname=" + ConnInfoValue(Db.databaseName()) + " user=" + ConnInfoValue(Db.userName()) +
                          " password=" + ConnInfoValue(Db.password()) + " connect_timeout=3";
    }
    return Db;
}

} // namespace quillet
