// The store on a PostgreSQL server: what only a server can show (several desks at once, a
// connection that breaks, moving a shop between a file and a server). Runs only where
// KHGL_TEST_BACKEND=postgresql names a server (the ".pg" ctest cases).
#include "admin/database_copy.h"
#include "data_store/data_store.h"
#include "data_store/database_file.h"
#include "data_store/schema.h"
#include "data_store/server_backup.h"
#include "data_store/server_connection.h"
#include "data_store/server_transfer.h"
#include "data_store/sqlite_store.h"
#include "data_store/statement.h"
#include "data_store/store_address.h"
#include "data_store/store_error.h"
#include "goods/goods_records.h"
#include "shell/application.h"
#include "shell/login_records.h"
#include "shell/server_notice.h"
#include "support/env.h"
#include "support/tcp_proxy.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace khgl;
using khgl::test::TestEnv;

namespace {

goods::GoodsEntry sale(int i)
{
    return {QStringLiteral("茶叶%1").arg(i % 7),
            QStringLiteral("2.5"),
            QStringLiteral("2"),
            QStringLiteral("5"),
            QStringLiteral("2024-5-%1").arg(i % 28 + 1),
            QString()};
}

// The child process of concurrentSalesKeepEveryRow: saves count sales as the sales page does.
int saveSales(const QString& server, int count)
{
    const auto store = openStore({QDir::tempPath(), server});
    for (int i = 0; i < count; ++i) {
        goods::appendRecord(*store, goods::GoodsTable::Sales, sale(i));
    }
    return 0;
}

QList<QStringList> allRows(DataStore& store, const QString& table)
{
    RecordSet set = store.select(table);
    QList<QStringList> rows;
    for (int r = 0; r < set.recordCount(); ++r) {
        QStringList row{QString::number(set.rowKeyAt(r))};
        for (int c = 0; c < set.fieldCount(); ++c) {
            const QVariant value = set.valueAt(r, c);
            row << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        rows << row;
    }
    return rows;
}

void fillShop(DataStore& store)
{
    for (int i = 0; i < 5; ++i) {
        goods::appendRecord(store, goods::GoodsTable::Purchases, sale(i));
        goods::appendRecord(store, goods::GoodsTable::Sales, sale(i + 3));
    }
    test::insertRow(store, QStringLiteral("客户表"),
                    {{QStringLiteral("客户名"), QStringLiteral("O'Brien")},
                     {QStringLiteral("购买日期"), QStringLiteral("2024-5-6")},
                     {QStringLiteral("收取金额"), QStringLiteral("12.30")},
                     {QStringLiteral("附加信息"), QStringLiteral("第一行\n第二行")}});
    // Every character COPY's text format escapes, and a long text; the other columns null.
    const QString odd = QStringLiteral("a\tb\\N\\c\r\n\"q\" '%1'\\").arg(QString(100000, u'长'));
    test::insertRow(
        store, QStringLiteral("客户表"),
        {{QStringLiteral("客户名"), QStringLiteral("\\N")}, {QStringLiteral("附加信息"), odd}});
    store.execute(QStringLiteral("delete from 销售表 where 区别=2")); // a gap in the keys
    // Names the server once merged or refused: full- and half-width forms, a very long one.
    const QString longName = QString(100000, QChar(0x8336)) + QStringLiteral("x");
    for (const QString& name : {QStringLiteral("茶叶1"), QStringLiteral("苹果（大）"),
                                QStringLiteral("苹果(大)"), longName}) {
        store.execute(QStringLiteral("insert into 库存下限 (名称, 下限) values (?, ?)"), {name, 3});
        goods::GoodsEntry entry = sale(1);
        entry.name = name;
        goods::appendRecord(store, goods::GoodsTable::Purchases, entry);
    }
    test::insertRow(store, QStringLiteral("客户表"), {{QStringLiteral("客户名"), longName}});
}

// True when work throws a StoreError whose message holds text.
bool failsWith(const std::function<void()>& work, const QString& text)
{
    try {
        work();
    } catch (const StoreError& error) {
        if (!error.message().contains(text)) {
            qWarning().noquote() << error.message();
        }
        return error.message().contains(text);
    }
    return false;
}

// An address of this machine that is not loopback; empty where there is none.
QString outsideAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QHostAddress::IPv4Protocol && !address.isLoopback()) {
            return address.toString();
        }
    }
    return {};
}

// A desk of its own (data folder) on the shop of env, started as the program starts.
struct Desk
{
    Desk(TestEnv& env, const QString& server)
        : opened(openStore({folder.path(), server})),
          store(*opened), context{store.folder(),
                                  store,
                                  env.dialogs,
                                  env.clock,
                                  env.audio,
                                  env.mail,
                                  env.connectivity,
                                  env.inputAids,
                                  Pictures(folder.path()),
                                  {}}
    {
    }
    bool start() { return prepareDatabase(context, nullptr); }
    QTemporaryDir folder;
    std::unique_ptr<DataStore> opened;
    DataStore& store;
    AppContext context;
};

} // namespace

class TestServerStore final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::onTestServer()) {
            QSKIP("no PostgreSQL server named (KHGL_TEST_BACKEND=postgresql, KHGL_TEST_PG_URI)");
        }
    }

    // Text compares as on SQLite: without case and trailing blanks, "like" on dates, sums
    // over no rows, str() and left().
    void serverDialectAnswersAsTheFileDoes()
    {
        TestEnv env;
        test::insertRow(env.store, QStringLiteral("销售表"),
                        {{QStringLiteral("名称"), QStringLiteral("Tea  ")},
                         {QStringLiteral("总金额"), QStringLiteral("2.50")},
                         {QStringLiteral("日期"), QStringLiteral("2024-5-6")}});
        QCOMPARE(env.store
                     .select(QStringLiteral("select count(*) from 销售表 where 名称=?"),
                             {QStringLiteral("TEA")})
                     .valueAt(0, 0)
                     .toInt(),
                 1);
        QCOMPARE(env.store
                     .select(QStringLiteral("select sum(总金额) from 销售表 where 日期 like "
                                            "? or 日期 like ?"),
                             {QStringLiteral("2024-5-%"), QStringLiteral("nothing")})
                     .valueAt(0, 0),
                 QVariant(2.5));
        QVERIFY(env.store.select(QStringLiteral("select sum(总金额) from 销售表 where 名称='x'"))
                    .valueAt(0, 0)
                    .isNull());
        const RecordSet row = env.store.select(
            QStringLiteral("select left(名称, 2), str(总金额), str(日期) from 销售表"));
        QCOMPARE(row.valueAt(0, 0), QVariant(QStringLiteral("Te")));
        QCOMPARE(row.valueAt(0, 1), QVariant(QStringLiteral("2.5")));
        QCOMPARE(row.valueAt(0, 2), QVariant(QStringLiteral("2024-5-6")));
        // "select *" lists the table's columns, not the server's row key.
        QCOMPARE(env.store.select(QStringLiteral("select*from 销售表")).fieldCount(), 7);
        // Money bound as a double is kept as the amount typed, not the double's 17 digits.
        env.store.execute(QStringLiteral("update 销售表 set 总金额 = ?"), {QVariant(52.77)});
        QCOMPARE(env.store.select(QStringLiteral("select 总金额::text from 销售表")).valueAt(0, 0),
                 QVariant(QStringLiteral("52.77")));
    }

    // Two desks (two processes) save 500 sales each at once: all 1,000 rows arrive and
    // 区别 numbers them 1..1000 without a gap or a twin.
    void concurrentSalesKeepEveryRow()
    {
        TestEnv env;
        QList<QProcess*> desks;
        for (int i = 0; i < 2; ++i) {
            auto* desk = new QProcess(this);
            desk->start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--save-sales"), env.store.address().server,
                         QStringLiteral("500")});
            desks << desk;
        }
        for (QProcess* desk : desks) {
            QVERIFY(desk->waitForFinished(300000));
            QCOMPARE(desk->exitCode(), 0);
            QCOMPARE(desk->readAllStandardError(), QByteArray());
        }
        const RecordSet rows = env.store.select(QStringLiteral("select 区别 from 销售表"));
        QCOMPARE(rows.recordCount(), 1000);
        QSet<int> numbers;
        for (int r = 0; r < rows.recordCount(); ++r) {
            numbers.insert(rows.valueAt(r, 0).toInt());
        }
        QCOMPARE(numbers.size(), 1000);
        QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 1);
        QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 1000);
    }

    // The server drops the connection in the middle of a save: a clear message, no half
    // row, and the next save connects again and works.
    void brokenConnectionWritesNothingAndReconnects()
    {
        TestEnv env;
        goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(1));
        const qlonglong backend =
            env.store.select(QStringLiteral("select pg_backend_pid()")).valueAt(0, 0).toLongLong();
        try {
            env.store.transaction([&] {
                goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(2));
                ServerConnection admin(qEnvironmentVariable("KHGL_TEST_PG_URI"));
                admin.run(QStringLiteral("select pg_terminate_backend($1)"), {backend});
                goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(3));
            });
            QFAIL("the save went on without its connection");
        } catch (const StoreError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("连接中断")),
                     qPrintable(error.message()));
            QCOMPARE(error.code(), kServerUnreachable);
        }
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 1);
        const goods::SavedRecord next =
            goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(4));
        QCOMPARE(next.count, 2);
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 2);
    }

    // One proxy between desk and server fails as networks and desks do: a commit whose reply
    // is lost is found out, a desk frozen holding the write lock holds the others' saves up
    // for 10 s and the lock for 30 s at most, a server that never answers is given up on, and
    // clear text to another computer is asked about first (default 否) and remembered on that
    // desk.
    void connectionFaults()
    {
        using Mode = test::TcpProxy::Mode;
        TestEnv env;
        env.addUser(QStringLiteral("甲"), QStringLiteral("一二三")); // no first-operator offer
        const QString socket = test::TcpProxy::testServerSocket();
        test::TcpProxy proxy(socket);
        const QString local = QStringLiteral("127.0.0.1");
        const QString via =
            test::TcpProxy::through(env.store.address().server, local, proxy.port());
        const auto opened = openStore({env.folder(), via});
        DataStore& desk = *opened;
        desk.open();
        const auto save = [&](int i) {
            goods::appendRecord(desk, goods::GoodsTable::Sales, sale(i));
        };
        proxy.setMode(Mode::DropCommitReply);
        save(1); // committed: the desk finds its mark and goes on as saved
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 1);
        // A single write outside a transaction is checked alike.
        desk.execute(QStringLiteral("insert into 库存下限 (名称, 下限) values (?, ?)"),
                     {QStringLiteral("茶叶"), 3});
        QCOMPARE(env.countOnDisk(QStringLiteral("库存下限")), 1);
        proxy.setMode(Mode::DropCommit);
        QVERIFY(failsWith([&] { save(2); }, QStringLiteral("核对：这次操作没有写入任何数据")));
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 1);
        proxy.setMode(Mode::Pass);

        QElapsedTimer clock;
        {
            // A desk stops (or its network does) as it commits, holding the write lock. Other
            // saves are refused after 10 s, a desk opening meanwhile does not wait, and the
            // server ends the stopped session after 30 s idle, which lets the lock go. When the
            // desk goes on, it finds out that nothing of its save was written.
            test::TcpProxy frozen(socket);
            const auto peerStore =
                openStore({env.folder(), test::TcpProxy::through(env.store.address().server, local,
                                                                 frozen.port())});
            DataStore& peer = *peerStore;
            const qlonglong session =
                peer.select(QStringLiteral("select pg_backend_pid()")).valueAt(0, 0).toLongLong();
            // The session of the lost commit above may still be ending: the peer must find
            // the lock free.
            QTRY_COMPARE_WITH_TIMEOUT(
                env.store
                    .select(QStringLiteral("select count(*) from pg_locks where locktype = "
                                           "'advisory' and granted and database = (select oid "
                                           "from pg_database where datname = current_database())"))
                    .valueAt(0, 0)
                    .toLongLong(),
                0LL, 45000);
            frozen.setMode(Mode::HoldCommit);
            QString peerFailure;
            const std::unique_ptr<QThread> peerSave(QThread::create([&] {
                try {
                    peer.transaction([&] {
                        goods::appendRecord(peer, goods::GoodsTable::Sales, sale(20));
                        goods::appendRecord(peer, goods::GoodsTable::Purchases, sale(21));
                    });
                } catch (const StoreError& error) {
                    peerFailure = error.message();
                }
            }));
            peerSave->start();
            const auto goOn = qScopeGuard([&] {
                frozen.setMode(Mode::Pass);
                peerSave->wait();
            });
            const auto peerState = [&] {
                const RecordSet state = env.store.select(
                    QStringLiteral("select state from pg_stat_activity where pid = ?"), {session});
                return state.recordCount() == 0 ? QString() : state.valueAt(0, 0).toString();
            };
            // Waited for the held COMMIT itself (by the wall clock: under the sanitizer build
            // QTRY gave up early); between its statements the peer also reads "active".
            QElapsedTimer waited;
            waited.start();
            while (frozen.heldCommits() == 0 && waited.elapsed() < 45000) {
                QTest::qWait(100);
            }
            QCOMPARE(frozen.heldCommits(), 1);
            QCOMPARE(peerState(), QStringLiteral("idle in transaction"));
            clock.start();
            QVERIFY(failsWith([&] { save(3); }, QStringLiteral("另一台电脑正在保存数据")));
            QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 1);
            QElapsedTimer opening;
            opening.start();
            Desk late(env, env.store.address().server);
            late.store.open();
            qInfo() << "a desk opened in" << opening.elapsed() << "ms while the lock was held";
            QVERIFY(opening.elapsed() < 8000);
            QVERIFY(late.store.keptFigures(QStringLiteral("销售表")));
            QCOMPARE(late.store.countRows(QStringLiteral("销售表")), 1);
            QTRY_VERIFY_WITH_TIMEOUT(peerState().isEmpty(), 45000);
            qInfo() << "the stopped desk's lock went after" << clock.elapsed() << "ms";
            save(3);
            frozen.setMode(Mode::Pass);
            QVERIFY(peerSave->wait(60000));
            QVERIFY2(peerFailure.contains(QStringLiteral("已重新连接并核对：这次操作没有写入")),
                     qPrintable(peerFailure));
        }
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 2);
        QCOMPARE(env.countOnDisk(QStringLiteral("进货表")), 0);

        {
            // A server that stops after the desk connected keeps TCP alive: the save gives up
            // once a fresh connection goes unanswered too, and nothing is written.
            ServerConnection::setQuietBeforeProbe(2000);
            const auto restore = qScopeGuard([] {
                ServerConnection::setQuietBeforeProbe(ServerConnection::kQuietBeforeProbe * 1000);
            });
            desk.select(QStringLiteral("select pg_sleep(4.5)")); // slow, but alive: goes on
            proxy.setMode(Mode::Stall);
            clock.restart();
            QVERIFY(failsWith([&] { save(4); },
                              QStringLiteral("程序已断开连接。刚才的操作没有写入任何数据")));
            QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
            proxy.setMode(Mode::Pass);
            QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 2);
            save(4);
            QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 3);
        }

        proxy.setMode(Mode::Silent);
        Desk stuck(env, via);
        clock.restart();
        QVERIFY(!stuck.start()); // the fake operator answers 退出
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(env.dialogs.messages.back().buttons, Dialogs::Buttons::RetryExit);

        // Asked before connecting where the address allows clear text; where the server
        // offers no TLS, asked after it said so. 否 ends the start; 是 connects.
        const QString outside = outsideAddress();
        test::TcpProxy open(socket, "0.0.0.0");
        const QString noTls =
            test::TcpProxy::through(env.store.address().server, outside, open.port());
        // The question names the server libpq will reach: a service's host, the hostaddr
        // (allowed clear text, so asked before any connection is tried).
        QTemporaryDir services;
        QFile serviceFile(services.filePath(QStringLiteral("pg_service.conf")));
        QVERIFY(serviceFile.open(QIODevice::WriteOnly));
        serviceFile.write("[shop]\nhost=203.0.113.7\nport=5432\ndbname=khgl\nsslmode=prefer\n");
        serviceFile.close();
        qputenv("PGSERVICEFILE", QFile::encodeName(serviceFile.fileName()));
        const auto noServiceFile = qScopeGuard([] { qunsetenv("PGSERVICEFILE"); });
        QList<std::pair<QString, QString>> servers{
            {test::TcpProxy::through(env.store.address().server, QStringLiteral("203.0.113.9"),
                                     5432) +
                 QStringLiteral(" sslmode=prefer"),
             QStringLiteral("203.0.113.9")},
            {QStringLiteral("service=shop"), QStringLiteral("203.0.113.7")},
            {QStringLiteral("hostaddr=203.0.113.8 dbname=khgl sslmode=prefer"),
             QStringLiteral("203.0.113.8")}};
        if (!outside.isEmpty()) {
            servers.append({noTls, outside});
        }
        for (const auto& [server, named] : servers) {
            Desk refusing(env, server);
            QVERIFY(!refusing.start());
            QCOMPARE(env.dialogs.messages.back().buttons, Dialogs::Buttons::YesNoDefaultNo);
            QVERIFY2(env.dialogs.lastText().contains(QStringLiteral("以明文经过网络")) &&
                         env.dialogs.lastText().contains(named),
                     qPrintable(env.dialogs.lastText()));
            const std::size_t asked = env.dialogs.messages.size();
            QVERIFY(!refusing.start()); // remembered: not asked again
            QCOMPARE(env.dialogs.messages.size(), asked + 1);
            QVERIFY(env.dialogs.lastText().contains(QStringLiteral("以前选择了不这样连接")));
        }

        // A password libpq cannot read (a stray %) is in no message and no log line.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        const auto restoreHandler = qScopeGuard([before] { qInstallMessageHandler(before); });
        Desk unreadable(env, QStringLiteral("postgresql://khgl:Se%zzcret@203.0.113.9/khgl"));
        QVERIFY(!unreadable.start());
        qInstallMessageHandler(before);
        const QString said = env.dialogs.lastText() + logged.join(QLatin1Char('\n'));
        QVERIFY2(said.contains(QStringLiteral("数据库服务器地址无效")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("zzcret")), qPrintable(said));
        if (!outside.isEmpty()) {
            Desk agreeing(env, noTls);
            env.dialogs.answerNext(Dialogs::Answer::Yes);
            QVERIFY(agreeing.start());
            QVERIFY(agreeing.store.isOpen());
        }
    }

    // The kept figures stay exact beside a writer that takes none of the program's locks (an
    // import's recount waits for it), and a desk older than the server's objects is refused
    // without touching them.
    void figuresBesideOtherWritersAndNewerServers()
    {
        TestEnv env;
        goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(1));
        ServerConnection outside(env.store.address().server);
        outside.run(QStringLiteral("begin"));
        outside.run(QStringLiteral("insert into 销售表 (名称, 总金额) select '外来', 1 from "
                                   "generate_series(1, 5)"));
        std::vector<goods::GoodsEntry> imported;
        for (int i = 0; i < 10; ++i) {
            imported.push_back(sale(i));
        }
        const std::unique_ptr<QThread> import(QThread::create(
            [&] { goods::appendRecords(env.store, goods::GoodsTable::Sales, imported); }));
        import->start();
        ServerConnection watcher(env.store.address().server);
        QElapsedTimer waited;
        waited.start();
        while (watcher.run(QStringLiteral("select count(*) from pg_stat_activity where "
                                          "wait_event_type = 'Lock' and datname = "
                                          "current_database()"))
                       .value(0, 0)
                       .toLongLong() == 0 &&
               waited.elapsed() < 30000) {
            QTest::qWait(50);
        }
        outside.run(QStringLiteral("commit"));
        QVERIFY(import->wait(30000));
        QCOMPARE(env.store.keptFigures(QStringLiteral("销售表"))->rows, 16);
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 16);

        outside.run(QStringLiteral("comment on schema khgl_own is 'version 99'"));
        Desk older(env, env.store.address().server);
        QVERIFY(failsWith([&] { older.store.open(); }, QStringLiteral("请先更新")));
        QCOMPARE(outside
                     .run(QStringLiteral(
                         "select obj_description(to_regnamespace('khgl_own'), 'pg_namespace')"))
                     .value(0, 0)
                     .toString(),
                 QStringLiteral("version 99"));
    }

    // A restore and a migrate whose COMMIT or its reply is lost say what the server did: the
    // reply lost, they report success and the rows are there; the COMMIT lost, nothing.
    void loadsTellTheirCommit_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<test::TcpProxy::Mode>("mode");
        QTest::addColumn<bool>("committed");
        using Mode = test::TcpProxy::Mode;
        QTest::newRow("restore, reply lost") << true << Mode::DropCommitReplyAfterCopy << true;
        QTest::newRow("restore, commit lost") << true << Mode::DropCommitAfterCopy << false;
        QTest::newRow("migrate, reply lost") << false << Mode::DropCommitReplyAfterCopy << true;
        QTest::newRow("migrate, commit lost") << false << Mode::DropCommitAfterCopy << false;
    }
    void loadsTellTheirCommit()
    {
        QFETCH(bool, restore);
        QFETCH(test::TcpProxy::Mode, mode);
        QFETCH(bool, committed);
        TestEnv env;
        fillShop(env.store);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("备份卡.dat"));
        database_file::snapshot(env.store, backup);
        const QList<QStringList> wanted = allRows(env.store, QStringLiteral("客户表"));
        test::TcpProxy proxy(test::TcpProxy::testServerSocket());
        QString server = test::TcpProxy::through(env.store.address().server,
                                                 QStringLiteral("127.0.0.1"), proxy.port());
        if (restore) {
            env.store.execute(QStringLiteral("delete from 客户表"));
        } else {
            static int made = 0;
            const QString database = QStringLiteral("khgl_migrate_%1_%2")
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(++made);
            ServerConnection(qEnvironmentVariable("KHGL_TEST_PG_URI"))
                .run(QStringLiteral("create database %1").arg(database));
            server = ServerConnection::withDatabase(server, database);
        }
        proxy.setMode(mode);
        const auto load = [&] {
            if (restore) {
                const auto desk = openStore({dir.path(), server});
                restoreDatabase(*desk, backup);
            } else {
                server_transfer::migrate(backup, server);
            }
        };
        if (committed) {
            load();
        } else {
            QVERIFY(failsWith(load, QStringLiteral("已重新连接并核对：这次操作没有写入任何数据")));
            proxy.setMode(test::TcpProxy::Mode::Pass);
            load(); // a retry goes through: nothing of the lost one stands in its way
        }
        const auto check = openStore({dir.path(), server});
        check->open();
        QCOMPARE(allRows(*check, QStringLiteral("客户表")), wanted);
    }

    // A server or network that stops answering in the middle of a backup's or a restore's
    // COPY is given up on like any statement: a clear error, the half-written backup gone,
    // the server's rows as they were.
    void copyThatStopsMidwayGivesUp_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    void copyThatStopsMidwayGivesUp()
    {
        QFETCH(bool, restore);
        TestEnv env;
        fillShop(env.store); // 客户表, copied first, holds more than the proxy passes at once
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("备份卡.dat"));
        database_file::snapshot(env.store, backup);
        env.store.execute(QStringLiteral("delete from 进货表"));
        const QList<QStringList> before = allRows(env.store, QStringLiteral("客户表"));
        test::TcpProxy proxy(test::TcpProxy::testServerSocket());
        const auto desk = openStore(
            {dir.path(), test::TcpProxy::through(env.store.address().server,
                                                 QStringLiteral("127.0.0.1"), proxy.port())});
        ServerConnection::setQuietBeforeProbe(2000);
        const auto quiet = qScopeGuard([] {
            ServerConnection::setQuietBeforeProbe(ServerConnection::kQuietBeforeProbe * 1000);
        });
        proxy.setMode(test::TcpProxy::Mode::StallInCopy);
        const QString target = dir.filePath(QStringLiteral("新备份.dat"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(failsWith(
            [&] {
                restore ? server_backup::loadFile(*desk, backup)
                        : server_backup::writeFile(*desk, target);
            },
            QStringLiteral(
                "没有回应（另开的连接也没有回应），程序已断开连接。刚才的操作没有写入")));
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!QFile::exists(target));
        proxy.setMode(test::TcpProxy::Mode::Pass);
        QCOMPARE(allRows(env.store, QStringLiteral("客户表")), before);
        QCOMPARE(env.countOnDisk(QStringLiteral("进货表")), 0);
    }

    // Two desks (two data folders) on one shop: each remembers its own login in its own
    // folder, readable by its owner only; the server keeps none. A khgl.conf that moves a
    // folder with data to the server is announced once.
    void rememberedLoginStaysOnItsDesk()
    {
        TestEnv env;
        env.addUser(QStringLiteral("甲"), QStringLiteral("一二三"));
        env.store.execute(QStringLiteral("insert into 登录表 (用户名, 密码) values ('老', '旧')"));
        Desk other(env, env.store.address().server);
        login_records::remember(
            env.store, login_records::Login{QStringLiteral("甲"), QStringLiteral("一二三")});
        QVERIFY(!login_records::remembered(other.store));
        QCOMPARE(login_records::remembered(env.store)->password, QStringLiteral("一二三"));
        QCOMPARE(
            env.store.select(QStringLiteral("select count(*) from 登录表")).valueAt(0, 0).toInt(),
            0);
        const QFileInfo file(env.folder() + QStringLiteral("/khgl-login.json"));
        QCOMPARE(file.permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        login_records::remember(other.store,
                                login_records::Login{QStringLiteral("乙"), QStringLiteral("x")});
        login_records::remember(other.store, std::nullopt);
        QVERIFY(!login_records::remembered(other.store));
        QCOMPARE(login_records::remembered(env.store)->name, QStringLiteral("甲"));
        QVERIFY(server_notice::caption(other.store).contains(env.m_serverDatabase));

        QFile conf(QDir(other.folder.path()).filePath(StoreAddress::serverConfigName()));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(env.store.address().server.toUtf8());
        conf.close();
        QFile dll(DataStore::databasePath(other.folder.path()));
        QVERIFY(dll.open(QIODevice::WriteOnly) && dll.write("SQLite format 3") > 0);
        dll.close();
        env.dialogs.clear();
        QVERIFY(other.start());
        other.store.close();
        QVERIFY(other.start());
        QCOMPARE(env.dialogs.texts().filter(StoreAddress::serverConfigName()).size(), 1);
    }

    // The server itself stops mid-save and starts again (only where the test server is the
    // throwaway one of scripts/pg-test-server.sh; its ctest case runs alone).
    void serverStoppedMidSaveAndStartedAgain()
    {
        const QRegularExpression host(QStringLiteral("host=(/[^&]+)"));
        const QString folder = host.match(qEnvironmentVariable("KHGL_TEST_PG_URI")).captured(1);
        const QString script = QStringLiteral(KHGL_TESTS_DIR "/../scripts/pg-test-server.sh");
        if (folder.isEmpty() || !QFileInfo::exists(folder + QStringLiteral("/data"))) {
            QSKIP("the test server is not a throwaway one of scripts/pg-test-server.sh");
        }
        const auto server = [&](const QString& command) {
            return QProcess::execute(script, {command, folder}) == 0;
        };
        TestEnv env;
        goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(1));
        try {
            env.store.transaction([&] {
                goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(2));
                QVERIFY(server(QStringLiteral("pause")));
                goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(3));
            });
            server(QStringLiteral("resume"));
            QFAIL("the save went on without its server");
        } catch (const StoreError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("连接中断")),
                     qPrintable(error.message()));
        }
        // While it is down: a clear message, nothing else.
        try {
            goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(4));
            server(QStringLiteral("resume"));
            QFAIL("saved with no server");
        } catch (const StoreError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("无法连接数据库服务器")),
                     qPrintable(error.message()));
        }
        QVERIFY(server(QStringLiteral("resume")));
        const goods::SavedRecord next =
            goods::appendRecord(env.store, goods::GoodsTable::Sales, sale(5));
        QCOMPARE(next.count, 2);
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 2);
    }

    // 备份 on a server writes an ordinary file of this program; it restores into a single
    // file store, whose backup restores into a server again: the same rows every time.
    // --migrate copies a file into an empty server, compares every value, and refuses a
    // database that holds rows. A text holding U+0000 is refused on the way in.
    void backupAndRestoreCrossBothWays()
    {
        TestEnv server;
        fillShop(server.store);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("备份卡.dat"));
        database_file::snapshot(server.store, backup);
        SqliteStore::checkDatabaseFile(backup);

        SqliteStore file(dir.path());
        file.create();
        // The copies go into new empty files, as the backup page makes them.
        const auto emptyFile = [&](const QString& name) {
            QFile made(dir.filePath(name));
            made.open(QIODevice::WriteOnly);
            return made.fileName();
        };
        const QString clean = emptyFile(QStringLiteral("clean.dat"));
        database_file::cleanCopy(backup, clean);
        database_file::swapIn(file, clean);
        const QStringList tables = QStringLiteral("进货表|销售表|客户表|提醒表").split(u'|');
        for (const QString& table : tables) {
            QCOMPARE(allRows(file, table), allRows(server.store, table));
        }
        QCOMPARE(file.select(QStringLiteral("select 名称, 下限 from 库存下限")).recordCount(), 4);

        TestEnv again;
        const QString second = emptyFile(QStringLiteral("second.dat"));
        database_file::snapshot(file, second);
        database_file::swapIn(again.store, second);
        for (const QString& table : tables) {
            QCOMPARE(allRows(again.store, table), allRows(server.store, table));
        }
        // New rows follow the keys copied in.
        const goods::SavedRecord next =
            goods::appendRecord(again.store, goods::GoodsTable::Sales, sale(9));
        QVERIFY(next.key > allRows(server.store, QStringLiteral("销售表")).last()[0].toLongLong());

        // The program's own --init-server and --migrate, as an administrator runs them.
        QString name;
        const QString empty = test::newTestServerDatabase(&name);
        QProcess program;
        program.start(QStringLiteral(KHGL_EXECUTABLE),
                      {QStringLiteral("--migrate"), file.filePath(), empty});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(
            QString::fromUtf8(program.readAllStandardOutput()).contains(QStringLiteral("一致")));
        program.start(QStringLiteral(KHGL_EXECUTABLE), {QStringLiteral("--init-server"), empty});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 1); // the tables are there already
        QVERIFY(QString::fromUtf8(program.readAllStandardError())
                    .contains(QStringLiteral("已经有本系统的数据表")));
        program.start(QStringLiteral(KHGL_EXECUTABLE),
                      {QStringLiteral("--migrate"), file.filePath(), empty});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(QString::fromUtf8(program.readAllStandardError())
                    .contains(QStringLiteral("已经有数据，没有迁移")));
        // A sale saved at a desk while a --migrate waits for the write lock: the migrate finds
        // the database no longer empty and loads nothing; the sale stays.
        {
            QString busyName;
            const QString busy = test::newTestServerDatabase(&busyName);
            const auto desk = openStore({dir.path(), busy});
            desk->create();
            QProcess migrating;
            desk->transaction([&] {
                goods::appendRecord(*desk, goods::GoodsTable::Sales, sale(7));
                migrating.start(QStringLiteral(KHGL_EXECUTABLE),
                                {QStringLiteral("--migrate"), file.filePath(), busy});
                QTest::qWait(2000); // it has looked at the tables and waits for the lock
            });
            QVERIFY(migrating.waitForFinished(120000));
            QCOMPARE(migrating.exitCode(), 1);
            QVERIFY(QString::fromUtf8(migrating.readAllStandardError())
                        .contains(QStringLiteral("已经有数据，没有迁移")));
            QCOMPARE(allRows(*desk, QStringLiteral("销售表")).size(), 1);
            desk->close();
            test::dropTestServerDatabase(busyName);
        }
        const auto moved = openStore({dir.path(), empty});
        for (const QString& table : tables) {
            QCOMPARE(allRows(*moved, table), allRows(server.store, table));
            if (table != QStringLiteral("提醒表")) {
                QCOMPARE(moved->keptFigures(table)->rows, allRows(server.store, table).size());
            }
        }
        {
            Connection written(SqliteStore::openConnection(second, SQLITE_OPEN_READWRITE));
            Statement(written.db, QStringLiteral("update 客户表 set 客户名='a'||char(0)||'b'"))
                .run();
        }
        // Refused by the checks of a restore, on either store, and by the load itself (as
        // --migrate loads).
        const auto refused = [](const std::function<void()>& copy) {
            try {
                copy();
            } catch (const StoreError& error) {
                return error.message().contains(QStringLiteral("U+0000"));
            }
            return false;
        };
        QVERIFY(refused(
            [&] { database_file::cleanCopy(second, emptyFile(QStringLiteral("nul.dat"))); }));
        QVERIFY(refused([&] { database_file::swapIn(again.store, second); }));
        QCOMPARE(allRows(again.store, QStringLiteral("客户表")),
                 allRows(server.store, QStringLiteral("客户表")));
        moved->close();
        test::dropTestServerDatabase(name);

        // A database made by an earlier version (functions outside the program's schema, full
        // name indexes, the minimums keyed by the case-blind name) is brought up to date when
        // it is opened: long names and names differing in width save there too.
        const QString clerkDatabase = test::newTestServerDatabase(&name);
        openStore({dir.path(), clerkDatabase})->create();
        ServerConnection owner(clerkDatabase);
        for (const char* sql :
             {"drop schema khgl_own cascade", "alter table 库存下限 add primary key (名称)",
              "create index 进货表_名称 on 进货表 (名称, 数量)"}) {
            owner.run(QString::fromUtf8(sql));
        }
        {
            const auto earlierStore = openStore({dir.path(), clerkDatabase});
            DataStore& earlier = *earlierStore;
            fillShop(earlier);
        }
        // A restore by an account without rights on the key sequences names the right.
        owner.run(QStringLiteral("do $$ begin create role khgl_clerk login; exception when "
                                 "duplicate_object then null; end $$"));
        owner.run(QStringLiteral("grant usage on schema khgl_own to khgl_clerk"));
        owner.run(QStringLiteral("grant all on all tables in schema public to khgl_clerk"));
        owner.close();
        const auto clerkStore =
            openStore({dir.path(), clerkDatabase + QStringLiteral(" user=khgl_clerk")});
        DataStore& clerk = *clerkStore;
        try {
            database_file::swapIn(clerk, backup);
            QFAIL("restored without the right");
        } catch (const StoreError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("USAGE、UPDATE")),
                     qPrintable(error.message()));
        }
        clerk.close();
        test::dropTestServerDatabase(name);
    }

    // A backup reads its snapshot while another desk holds the write lock, without that
    // desk's unfinished save. A restore's safety copy holds every row the restore replaces,
    // and a save that meets a restore says so. The daily backup of a shop is made once, by the
    // first desk; a failed one leaves the day to the next.
    void backupsLeaveTheOtherDesksWorking()
    {
        TestEnv env;
        fillShop(env.store);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("备份卡.dat"));
        const auto opened = openStore({dir.path(), env.store.address().server});
        DataStore& desk = *opened;
        int made = 0;
        const QDate day(2026, 12, 7);
        QVERIFY_THROWS_EXCEPTION(StoreError, server_backup::onceADay(env.store, day, [] {
                                     throw StoreError(QStringLiteral("磁盘已满"));
                                 }));
        QVERIFY(!server_backup::onceADay(env.store, day, [&] { ++made; }));
        const auto other = server_backup::onceADay(desk, day, [&] { ++made; });
        QCOMPARE(made, 1);
        QVERIFY(other && other->finished);
        QVERIFY2(server_backup::madeElsewhereText(*other).contains(QStringLiteral("已由电脑")),
                 qPrintable(server_backup::madeElsewhereText(*other)));

        bool finished = false;
        QThread* copying = nullptr;
        desk.transaction([&] {
            goods::appendRecord(desk, goods::GoodsTable::Sales, sale(8));
            copying = QThread::create([&] { database_file::snapshot(env.store, backup); });
            copying->start();
            finished = copying->wait(60000);
        });
        copying->wait();
        delete copying;
        QVERIFY2(finished, "the backup waited for another desk's save");
        QCOMPARE(database_file::tableCounts(backup)[2].second, 4); // 销售表 without the new sale

        // A restore takes its safety copy under its write lock: a sale saved while it waits
        // for the lock is in that copy, and a save or a single write during the copy is told
        // who is restoring.
        const QString safety = dir.filePath(QStringLiteral("还原前.dat"));
        const auto thirdStore = openStore({dir.path(), env.store.address().server});
        DataStore& third = *thirdStore;
        third.open();
        QStringList refusals;
        QString failure;
        const auto refused = [&](const std::function<void()>& write) {
            try {
                write();
            } catch (const StoreError& error) {
                refusals << QStringLiteral("%1 %2").arg(error.code()).arg(error.message());
            }
        };
        const std::unique_ptr<QThread> restoring(QThread::create([&] {
            try {
                database_file::swapIn(env.store, backup, [&] {
                    database_file::snapshot(env.store, safety);
                    refused(
                        [&] { goods::appendRecord(third, goods::GoodsTable::Sales, sale(11)); });
                    refused([&] {
                        third.execute(QStringLiteral("insert into 库存下限 (名称, 下限) values "
                                                     "('绿茶', 1)"));
                    });
                });
            } catch (const StoreError& error) {
                failure = error.message();
            }
        }));
        desk.transaction([&] {
            goods::appendRecord(desk, goods::GoodsTable::Sales, sale(10));
            restoring->start();
            QTRY_COMPARE_WITH_TIMEOUT(
                desk.select(QStringLiteral("select count(*) from pg_locks where locktype = "
                                           "'advisory' and not granted and database = (select "
                                           "oid from pg_database where datname = "
                                           "current_database())"))
                    .valueAt(0, 0)
                    .toInt(),
                1, 30000);
        });
        QVERIFY(restoring->wait(60000));
        QCOMPARE(failure, QString());
        QCOMPARE(refusals.filter(QStringLiteral("%1 电脑").arg(kServerBusy))
                     .filter(QStringLiteral("正在还原"))
                     .size(),
                 2);
        QCOMPARE(database_file::tableCounts(safety)[2].second, 6);
        QCOMPARE(env.countOnDisk(QStringLiteral("销售表")), 4);
    }
};

int main(int argc, char* argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--save-sales") {
        QCoreApplication app(argc, argv);
        // Its standard error holds failures only.
        QLoggingCategory::setFilterRules(QStringLiteral("khgl.*.info=false"));
        try {
            return saveSales(QString::fromUtf8(argv[2]), QByteArray(argv[3]).toInt());
        } catch (const StoreError& error) {
            std::fputs(qUtf8Printable(error.message()), stderr);
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    TestServerStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_server_store.moc"
