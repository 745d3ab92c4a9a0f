#include "RemovalCli.h"

#include "CacheProcess.h"
#include "Printers.h"

#include <QFileInfo>
#include <QSystemSemaphore>

#include <csignal>

#include <unistd.h>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

class RemoveCliTest : public RemovalCli
{
protected:
    void setPolicy(const QString &reference, const QString &policy) const
    {
        CacheDatabase(cache.databasePath())
            .run(u"UPDATE CachedResources SET cleanupPolicy = ? WHERE reference = ?"_s,
                 { policy, reference });
    }

    void setStatus(const QString &reference, const QString &status) const
    {
        CacheDatabase(cache.databasePath())
            .run(u"UPDATE CachedResources SET status = ? WHERE reference = ?"_s,
                 { status, reference });
    }

    QString statusOf(const QString &reference) const
    {
        return CacheDatabase(cache.databasePath()).status(reference);
    }

    /// The only result, as JSON tells it; the dry run tells the same.
    QJsonObject resultOf(const QStringList &arguments, int exitCode) const
    {
        const QJsonArray results
            = rehearseAndRun(arguments, exitCode).value(u"results"_s).toArray();
        EXPECT_EQ(results.size(), 1);
        return results.at(0).toObject();
    }

    void expectRefused(const QString &reference, const QString &reason) const
    {
        const QStringList before = rows();
        const QJsonObject result = resultOf({ u"remove"_s, reference }, 3);
        EXPECT_FALSE(result.value(u"removed"_s).toBool(true));
        const QJsonObject error = result.value(u"error"_s).toObject();
        EXPECT_EQ(error.value(u"code"_s).toInt(), 3);
        EXPECT_TRUE(error.value(u"message"_s).toString().contains(reason))
            << qPrintable(error.value(u"message"_s).toString());
        EXPECT_EQ(rows(), before);
    }
};

TEST_F(RemoveCliTest, remove_unused_removesTheDataAndNoOther)
{
    const QStringList references = fill({ 500, 700 });
    const QString path = pathOf(references.at(0));
    const QJsonObject result = resultOf({ u"remove"_s, references.at(0) }, 0);
    EXPECT_EQ(result.keys(), (QStringList { u"reference"_s, u"removed"_s, u"size"_s }));
    EXPECT_EQ(result.value(u"reference"_s).toString(), references.at(0));
    EXPECT_TRUE(result.value(u"removed"_s).toBool());
    EXPECT_EQ(result.value(u"size"_s).toInt(), 500);
    EXPECT_EQ(statusOf(references.at(0)), u"Missing"_s);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readyReferences(), references.last(1));
    EXPECT_EQ(currentSize(), 700);
    CacheDatabase database(cache.databasePath());
    EXPECT_EQ(database.count(u"ResourceUsages"_s), 0);
    EXPECT_EQ(database.count(u"Clients"_s), 0);
}

TEST_F(RemoveCliTest, remove_text_printsWhatWent)
{
    const QStringList references = fill({ 500, 2048 });
    const auto rehearsal = start(QStringList { u"remove"_s, u"-n"_s } + references);
    EXPECT_EQ(rehearsal->exitCode(), 0) << rehearsal->errors().toStdString();
    const auto run = start(QStringList { u"remove"_s } + references);
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(linesOf(run->output()),
              (QStringList { u"500 B  "_s + references.at(0), u"2.0 KiB  "_s + references.at(1) }));
    EXPECT_EQ(rehearsal->output(), run->output());
    EXPECT_EQ(run->errors(), "");
}

TEST_F(RemoveCliTest, remove_storedPolicies_stayAsTheyWere)
{
    const QStringList references = fill({ 500, 600, 700 });
    setPolicy(references.at(1), u"OnClose"_s);
    setPolicy(references.at(2), u"Never"_s);
    const auto run = start(QStringList { u"remove"_s, u"--force"_s } + references);
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(policyOf(references.at(0)), u"OnDemand"_s);
    EXPECT_EQ(policyOf(references.at(1)), u"OnClose"_s);
    EXPECT_EQ(policyOf(references.at(2)), u"Never"_s);
    EXPECT_TRUE(readyReferences().isEmpty());
}

TEST_F(RemoveCliTest, remove_policyNever_needsForce)
{
    const QString reference = fill({ 500 }).at(0);
    setPolicy(reference, u"Never"_s);
    expectRefused(reference, u"--force"_s);
    EXPECT_TRUE(QFileInfo::exists(pathOf(reference)));
    const QJsonObject result = resultOf({ u"remove"_s, u"--force"_s, reference }, 0);
    EXPECT_TRUE(result.value(u"removed"_s).toBool());
    EXPECT_EQ(statusOf(reference), u"Missing"_s);
    EXPECT_EQ(policyOf(reference), u"Never"_s);
}

TEST_F(RemoveCliTest, remove_policyThatNobodyKnows_isRefused)
{
    const QString reference = fill({ 500 }).at(0);
    setPolicy(reference, u"Whenever"_s);
    expectRefused(reference, u"policy"_s);
}

TEST_F(RemoveCliTest, remove_inUseByAnotherProgram_saysByWhom)
{
    const QString reference = fill({ 500 }).at(0);
    CacheProcess user(cache.baseDir());
    ASSERT_EQ(user.ask(u"useResource "_s + reference), u"ok"_s);
    expectRefused(reference, u"in use by process %1 (cache_actor)"_s.arg(user.pid()));
    const auto forced = start({ u"remove"_s, u"--force"_s, u"--json"_s, reference });
    EXPECT_EQ(forced->exitCode(), 3);
    EXPECT_TRUE(forced->errors().contains(reference.toUtf8())) << forced->errors().toStdString();
    const QJsonObject result
        = jsonOf(forced->output()).value(u"results"_s).toArray().at(0).toObject();
    const QJsonObject process = result.value(u"processes"_s).toArray().at(0).toObject();
    EXPECT_EQ(process.value(u"process"_s).toInteger(), user.pid());
    EXPECT_EQ(process.value(u"program"_s).toString(), u"cache_actor"_s);
    EXPECT_EQ(readFile(pathOf(reference)), QByteArray(500, 'a'));
}

TEST_F(RemoveCliTest, remove_userThatWasKilledLongAgo_isNoReason)
{
    const QString reference = fill({ 500 }).at(0);
    CacheProcess user(cache.baseDir());
    ASSERT_EQ(user.ask(u"useResource "_s + reference), u"ok"_s);
    const qint64 client = user.clientId();
    user.kill();
    CacheDatabase(cache.databasePath()).setLastPing(client, std::chrono::seconds(31));
    EXPECT_TRUE(resultOf({ u"remove"_s, reference }, 0).value(u"removed"_s).toBool());
    EXPECT_EQ(statusOf(reference), u"Missing"_s);
}

TEST_F(RemoveCliTest, remove_notReady_isRefused)
{
    const QStringList references = fill({ 500 });
    setStatus(references.at(0), u"ScheduledForAcquire"_s);
    expectRefused(references.at(0), u"wanted"_s);
    setStatus(references.at(0), u"Acquiring"_s);
    expectRefused(references.at(0), u"being fetched"_s);
    setStatus(references.at(0), u"Odd"_s);
    expectRefused(references.at(0), u"status"_s);
    setStatus(references.at(0), u"Missing"_s);
    expectRefused(references.at(0), u"Nothing is there"_s);
    expectRefused(u"share:"_s + cache.outside(u"unknown.raw"_s), u"does not know"_s);
}

TEST_F(RemoveCliTest, remove_pathWithoutAFolderOfItsOwn_isRefusedAndTakesNothing)
{
    const QStringList references = fill({ 500, 600 });
    moveData(references.at(0), cache.dataDir() + u"/run.raw"_s);
    expectRefused(references.at(0), u"\"zelcache doctor\" tells what helps."_s);
    for (const char *option : { "--force", "--dry-run" })
        expectDangerNamed({ u"remove"_s, QString::fromLatin1(option), references.at(0) },
                          references.at(0));
    EXPECT_EQ(readFile(cache.dataDir() + u"/run.raw"_s), QByteArray(500, 'a'));
    EXPECT_EQ(readFile(pathOf(references.at(1))), QByteArray(600, 'a'));
}

TEST_F(RemoveCliTest, remove_pathInTheFolderOfItsScheme_isRefusedAndTakesNothing)
{
    const QStringList references = fill({ 500, 600 });
    moveData(references.at(0), cache.dataDir() + u"/share/run.raw"_s);
    expectRefused(references.at(0), u"all data of the scheme"_s);
    EXPECT_EQ(readFile(cache.dataDir() + u"/share/run.raw"_s), QByteArray(500, 'a'));
    EXPECT_EQ(readFile(pathOf(references.at(1))), QByteArray(600, 'a'));
}

TEST_F(RemoveCliTest, remove_pathOutsideOfTheCache_isRefusedAndTakesNothing)
{
    const QStringList references = fill({ 500 });
    const QString neighbour = cache.outside(u"elsewhere/thesis.txt"_s);
    writeFile(neighbour, "years");
    moveData(references.at(0), cache.outside(u"elsewhere/run.raw"_s));
    expectRefused(references.at(0), u"outside of the data directory"_s);
    EXPECT_EQ(readFile(neighbour), "years");
    EXPECT_TRUE(QFileInfo::exists(pathOf(references.at(0))));
}

TEST_F(RemoveCliTest, remove_dangerousOneAmongOthers_theOthersGo)
{
    const QStringList references = fill({ 500, 600 });
    moveData(references.at(0), cache.dataDir() + u"/run.raw"_s);
    rehearseAndRun(QStringList { u"remove"_s } + references, 3);
    EXPECT_EQ(readyReferences(), references.first(1));
    EXPECT_TRUE(QFileInfo::exists(cache.dataDir() + u"/run.raw"_s));
}

TEST_F(RemoveCliTest, remove_statusThatNobodyKnows_goesByForce)
{
    const QStringList references = fill({ 500, 600, 700 });
    const QString path = pathOf(references.at(0));
    for (const QString &reference : references.first(2))
        setStatus(reference, u"Odd"_s);
    setPolicy(references.at(0), u"Never"_s);
    CacheDatabase(cache.databasePath())
        .run(u"UPDATE CachedResources SET cachedPath = NULL, fileSize = NULL WHERE reference = ?"_s,
             { references.at(1) });
    for (const QString &reference : references.first(2)) {
        EXPECT_TRUE(
            resultOf({ u"remove"_s, u"--force"_s, reference }, 0).value(u"removed"_s).toBool());
        EXPECT_EQ(statusOf(reference), u"Missing"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(policyOf(references.at(0)), u"Never"_s);
    EXPECT_EQ(currentSize(), 700);
    EXPECT_EQ(readyReferences(), references.last(1));
}

TEST_F(RemoveCliTest, remove_beingFetchedByAnotherProgram_saysByWhom)
{
    fill({ 500 });
    CacheProcess fetcher(cache.baseDir());
    ASSERT_EQ(fetcher.ask(u"add test:a"_s), u"ok"_s);
    ASSERT_EQ(fetcher.ask(u"tryStartRetrieve test:a"_s), u"true"_s);
    expectRefused(u"test:a"_s, u"being fetched by process %1 (cache_actor)"_s.arg(fetcher.pid()));
}

TEST_F(RemoveCliTest, remove_several_refusesSomeAndRemovesTheOthers)
{
    const QStringList references = fill({ 500, 600, 700 });
    CacheProcess user(cache.baseDir());
    ASSERT_EQ(user.ask(u"useResource "_s + references.at(1)), u"ok"_s);
    const QJsonArray results
        = rehearseAndRun(QStringList { u"remove"_s } + references, 3).value(u"results"_s).toArray();
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results.at(0).toObject().value(u"removed"_s).toBool());
    EXPECT_FALSE(results.at(1).toObject().value(u"removed"_s).toBool());
    EXPECT_TRUE(results.at(2).toObject().value(u"removed"_s).toBool());
    EXPECT_EQ(readyReferences(), references.mid(1, 1));
}

TEST_F(RemoveCliTest, remove_exitCode_isTheWorst)
{
    const QStringList references = fill({ 500 });
    const QString unknown = u"share:"_s + cache.outside(u"unknown.raw"_s);
    const auto run
        = start({ u"remove"_s, unknown, u"nonsense:a"_s, references.at(0), u"--json"_s });
    EXPECT_EQ(run->exitCode(), 2) << run->errors().toStdString();
    const QJsonArray results = jsonOf(run->output()).value(u"results"_s).toArray();
    EXPECT_EQ(results.at(0).toObject().value(u"error"_s).toObject().value(u"code"_s).toInt(), 3);
    EXPECT_EQ(results.at(1).toObject().value(u"error"_s).toObject().value(u"code"_s).toInt(), 2);
    EXPECT_TRUE(results.at(2).toObject().value(u"removed"_s).toBool());
    EXPECT_TRUE(readyReferences().isEmpty());
}

TEST_F(RemoveCliTest, remove_sameResourceTwice_isRemovedOnce)
{
    const QString reference = fill({ 500 }).at(0);
    const QJsonArray results
        = rehearseAndRun({ u"remove"_s, reference, reference }, 0).value(u"results"_s).toArray();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0), results.at(1));
}

TEST_F(RemoveCliTest, remove_passwordInTheReference_isNowhere)
{
    fill({ 500 });
    const auto run = start({ u"remove"_s, u"-vv"_s, u"http://me:geheim123@host/a"_s, u"--json"_s });
    EXPECT_EQ(run->exitCode(), 2);
    EXPECT_FALSE(run->output().contains("geheim123")) << run->output().toStdString();
    EXPECT_FALSE(run->errors().contains("geheim123")) << run->errors().toStdString();
}

TEST_F(RemoveCliTest, remove_useBeganMeanwhile_saysSoAndLeavesTheData)
{
    const QString reference = fill({ 500 }).at(0);
    CacheProcess user(cache.baseDir());
    QSystemSemaphore semaphore(TemporaryCache::semaphoreKey(cache.baseDir()), 1,
                               QSystemSemaphore::Open);
    ASSERT_TRUE(semaphore.acquire());
    const auto run = start({ u"remove"_s, u"-vv"_s, reference });
    // It has looked, and waits for its turn now.
    waitUntil([&run] { return run->errors().contains("System semaphore key set"); });
    CacheDatabase(cache.databasePath())
        .run(u"INSERT INTO ResourceUsages (resourceId, clientId) "
             "SELECT id, ? FROM CachedResources WHERE reference = ?"_s,
             { user.clientId(), reference });
    ASSERT_TRUE(semaphore.release());
    EXPECT_EQ(run->exitCode(), 3);
    EXPECT_EQ(run->output(), "");
    EXPECT_TRUE(run->errors().contains(
        u"Meanwhile it has come into use by process %1"_s.arg(user.pid()).toUtf8()))
        << run->errors().toStdString();
    EXPECT_EQ(readFile(pathOf(reference)), QByteArray(500, 'a'));
}

TEST_F(RemoveCliTest, remove_fullCache_makesNoRoomAtTheCostOfOthers)
{
    const QStringList references = fill({ 500, 700 });
    const QByteArray settings = settingsWith(100, 10'000);
    QSystemSemaphore semaphore(TemporaryCache::semaphoreKey(cache.baseDir()), 1,
                               QSystemSemaphore::Open);
    ASSERT_TRUE(semaphore.acquire());
    const auto run = startWithSettings(settings, { u"remove"_s, u"-vv"_s, references.at(1) });
    waitUntil([&run] { return run->errors().contains("System semaphore key set"); });
    // Gone by the time it is used: then use makes room for what is to come.
    setStatus(references.at(1), u"Missing"_s);
    ASSERT_TRUE(semaphore.release());
    run->exitCode();
    EXPECT_EQ(readyReferences(), references.first(1));
    EXPECT_EQ(readFile(settingsPath()), settings);
}

TEST_F(RemoveCliTest, remove_folderThatCannotBeRemoved_isAFailureAndKeepsThePolicy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator can make a folder that another one must leave";
    const QString reference = fill({ 500 }).at(0);
    setPolicy(reference, u"Never"_s);
    const auto run = startWithoutRights({ u"remove"_s, u"--force"_s, reference });
    EXPECT_EQ(run->exitCode(), 1) << run->errors().toStdString();
    EXPECT_EQ(run->output(), "");
    EXPECT_TRUE(run->errors().contains("could not be removed")) << run->errors().toStdString();
    EXPECT_EQ(policyOf(reference), u"Never"_s);
    EXPECT_EQ(readyReferences(), QStringList { reference });
}

TEST_F(RemoveCliTest, interrupt_betweenTwoResources_tellsWhatWasDone)
{
    const QStringList references = fill(QList<int>(100, 10));
    makeRemovalsSlow();
    const auto run = start(QStringList { u"remove"_s, u"--json"_s } + references);
    CacheDatabase database(cache.databasePath());
    waitUntil([&] { return database.status(references.at(0)) == u"Missing"_s; });
    run->sendSignal(SIGINT);
    EXPECT_EQ(run->exitCode(), 130) << run->errors().toStdString();
    const QJsonArray results = jsonOf(run->output()).value(u"results"_s).toArray();
    int removed = 0;
    for (const QJsonValue &result : results)
        removed += result.toObject().value(u"removed"_s).toBool() ? 1 : 0;
    EXPECT_GT(removed, 0);
    EXPECT_LT(removed, 100);
    EXPECT_EQ(readyReferences().size(), 100 - removed);
    EXPECT_EQ(database.count(u"Clients"_s), 0);
}

TEST_F(RemoveCliTest, remove_noCache_isCode8AndMakesNone)
{
    const QString reference = sharedFile(u"a.raw"_s, "a");
    EXPECT_EQ(start({ u"remove"_s, reference })->exitCode(), 8);
    EXPECT_EQ(start({ u"remove"_s, reference, u"--dry-run"_s })->exitCode(), 8);
    EXPECT_FALSE(QFileInfo::exists(cache.databasePath()));
}

} // namespace zel::test
