#include "qtdatabase.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <vector>

#include "diagnostics.h"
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

} // namespace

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
        if (FParams.empty()) {
            if (!FQuery->exec(FSql)) Failed();
        } else {
            if (!FQuery->prepare(FSql)) Failed();
            for (const QString& V : FParams) FQuery->addBindValue(V);
            if (!FQuery->exec()) Failed();
        }
        FEof = !FQuery->next();
    }
    void Close() override
    {
        if (FQuery) FQuery->finish();
        FQuery.reset();
        FEof = true;
    }
    void Next() override
    {
        if (!FQuery) return;
        FEof = !FQuery->next();
        if (FEof && FQuery->lastError().isValid()) Failed();
    }
    bool Eof() const override { return FEof; }
    bool Active() const override { return FQuery != nullptr; }
    std::string Field(int Index) const override
    {
        if (!FQuery || FEof) return std::string();
        QVariant V = FQuery->value(Index);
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
    [[noreturn]] void Failed()
    {
        const QSqlError E = FQuery->lastError();
        const QString Said = E.databaseText().trimmed().isEmpty() ? E.text().trimmed() : E.databaseText().trimmed();
        const QString Msg = QStringLiteral("Database %1: %2\r\nThe SQL sent: ").arg(Shown(FDatabaseName), Said) + FSql;
        Close();
        Fail(Msg);
    }

    TQtDatabaseSession* FSession;
    QString FDatabaseName;
    QString FSql;
    std::vector<QString> FParams;
    std::unique_ptr<QSqlQuery> FQuery;
    bool FEof = true;
};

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
    FConnections[DatabaseName] = Conn;
    if (!Db.open()) Fail(QStringLiteral("Cannot open database ") + Shown(DatabaseName) + QStringLiteral(": ") + Db.lastError().text());
    if (Db.driverName() == QLatin1String("QPSQL")) {
        QSqlQuery Ro(Db);
        if (!Ro.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")))
            Fail(Ro.lastError().text());
    }
    return Db;
}

} // namespace quillet
