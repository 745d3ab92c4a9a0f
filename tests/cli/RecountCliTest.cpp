#include "ZelcacheCli.h"

#include "Printers.h"

#include <QDir>

#include <csignal>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

class RecountCliTest : public ZelcacheCli
{
protected:
    /// Fetches a file; gives its reference.
    QString fetched(const QString &name, qsizetype size) const
    {
        const QString reference = sharedFile(name, QByteArray(size, 'a'));
        const auto run = start({ u"get"_s, reference });
        EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
        return reference;
    }

    QString pathOf(const QString &reference) const
    {
        return CacheDatabase(cache.databasePath())
            .value(u"SELECT cachedPath FROM CachedResources WHERE reference = ?"_s, { reference })
            .toString();
    }
    qint64 sizeOf(const QString &reference) const
    {
        return CacheDatabase(cache.databasePath())
            .value(u"SELECT fileSize FROM CachedResources WHERE reference = ?"_s, { reference })
            .toLongLong();
    }
    qint64 lastScan() const
    {
        return CacheDatabase(cache.databasePath())
            .value(u"SELECT lastScanTimestamp FROM CacheMetadata"_s)
            .toLongLong();
    }

    static QStringList changesOf(ProgramRun &run)
    {
        EXPECT_EQ(run.exitCode(), 0) << run.errors().toStdString();
        return linesOf(run.output());
    }

    /// Lets every change of the size of this resource fail.
    void refuseSizeOf(const QString &reference) const
    {
        CacheDatabase(cache.databasePath())
            .run(u"CREATE TRIGGER refuse BEFORE UPDATE OF fileSize ON CachedResources "
                 "WHEN OLD.reference = '%1' BEGIN SELECT RAISE(ABORT, 'refused'); END"_s.arg(
                     reference));
    }

    /// So many rows that lead to one and the same folder of many files: a count that takes seconds.
    void fillForALongCount() const
    {
        const QString folder = cache.dataDir() + u"/many"_s;
        for (int i = 0; i < 300; ++i)
            writeFile(folder + u"/%1"_s.arg(i), "x");
        CacheDatabase(cache.databasePath())
            .run(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                 "INSERT INTO CachedResources (reference, cachedPath, fileSize, status, "
                 "cleanupPolicy, lastAccessDateTime, lastStatusUpdateClientId) SELECT "
                 "'share:/many' || i, ?, 1, 'Ready', "
                 "'OnDemand', 1, 1 FROM n"_s,
                 { folder });
    }
};

TEST_F(RecountCliTest, recount_nothingChanged_saysSo)
{
    fetched(u"a.raw"_s, 2048);
    EXPECT_EQ(changesOf(*start({ u"recount"_s })),
              QStringList { u"Whole cache: 2.0 KiB, as before"_s });
}

TEST_F(RecountCliTest, recount_fileThatGrew_isToldWithOldAndNewSize)
{
    const QString grown = fetched(u"a.raw"_s, 1024);
    fetched(u"b.raw"_s, 1024);
    writeFile(pathOf(grown), QByteArray(3072, 'b'));
    EXPECT_EQ(
        changesOf(*start({ u"recount"_s })),
        (QStringList { u"1.0 KiB -> 3.0 KiB  "_s + grown, u"Whole cache: 2.0 KiB -> 4.0 KiB"_s }));
    EXPECT_EQ(sizeOf(grown), 3072);
}

TEST_F(RecountCliTest, recount_sideFiles_areCounted)
{
    const QString data = fetched(u"x.mzML"_s, 1024);
    const QString other = fetched(u"x.txt"_s, 1024);
    for (const QString &reference : { data, other }) {
        writeFile(pathOf(reference) + u".ms1.cache"_s, QByteArray(512, 's'));
        writeFile(pathOf(reference) + u".other"_s, QByteArray(512, 's'));
    }
    EXPECT_EQ(
        changesOf(*start({ u"recount"_s })),
        (QStringList { u"1.0 KiB -> 1.5 KiB  "_s + data, u"Whole cache: 2.0 KiB -> 2.5 KiB"_s }));
    ASSERT_TRUE(QFile::remove(pathOf(data) + u".ms1.cache"_s));
    EXPECT_EQ(
        changesOf(*start({ u"recount"_s, data })),
        (QStringList { u"1.5 KiB -> 1.0 KiB  "_s + data, u"Whole cache: 2.5 KiB -> 2.0 KiB"_s }));
}

TEST_F(RecountCliTest, recount_dataThatIsGone_counts0IsCode3AndStaysReady)
{
    const QString gone = fetched(u"a.raw"_s, 1024);
    ASSERT_TRUE(QFile::remove(pathOf(gone)));
    const auto run = start({ u"recount"_s });
    EXPECT_EQ(run->exitCode(), 3);
    EXPECT_EQ(linesOf(run->output()),
              (QStringList { u"1.0 KiB -> 0 B  "_s + gone, u"Whole cache: 1.0 KiB -> 0 B"_s }));
    const QByteArray warning = gone.toUtf8() + ": its data is gone from the cache.";
    EXPECT_TRUE(run->errors().contains(warning)) << run->errors().toStdString();
    const auto again = start({ u"recount"_s, u"--json"_s });
    EXPECT_EQ(again->exitCode(), 3) << "also without a change";
    EXPECT_EQ(jsonOf(again->output()).value(u"gone"_s).toArray(), QJsonArray { gone });
    EXPECT_EQ(CacheDatabase(cache.databasePath()).status(gone), u"Ready"_s);
}

TEST_F(RecountCliTest, recount_all_isTheOnlyScanOfTheProgram)
{
    const QString reference = fetched(u"a.raw"_s, 1024);
    EXPECT_EQ(start({ u"recount"_s, reference })->exitCode(), 0);
    EXPECT_EQ(lastScan(), 0) << "a scan has started by itself";
    EXPECT_EQ(start({ u"recount"_s })->exitCode(), 0);
    EXPECT_GT(lastScan(), 0);
}

TEST_F(RecountCliTest, recount_json_tellsChangesAndTheWhole)
{
    const QString grown = fetched(u"a.raw"_s, 1024);
    fetched(u"b.raw"_s, 1024);
    writeFile(pathOf(grown), QByteArray(3072, 'b'));
    const auto run = start({ u"recount"_s, u"--json"_s });
    EXPECT_EQ(run->exitCode(), 0);
    const QJsonObject answer = jsonOf(run->output());
    EXPECT_EQ(answer.value(u"command"_s).toString(), u"recount"_s);
    const QJsonObject change { { u"reference"_s, grown },
                               { u"before"_s, 1024 },
                               { u"after"_s, 3072 } };
    EXPECT_EQ(answer.value(u"results"_s).toArray(), QJsonArray { change });
    EXPECT_EQ(answer.value(u"total"_s).toObject(),
              (QJsonObject { { u"before"_s, 2048 }, { u"after"_s, 4096 } }));
}

TEST_F(RecountCliTest, recountReferences_oneOfThem_leavesTheOthersAlone)
{
    const QString first = fetched(u"a.raw"_s, 1024);
    const QString second = fetched(u"b.raw"_s, 1024);
    for (const QString &reference : { first, second })
        writeFile(pathOf(reference), QByteArray(2048, 'b'));
    EXPECT_EQ(
        changesOf(*start({ u"recount"_s, first })),
        (QStringList { u"1.0 KiB -> 2.0 KiB  "_s + first, u"Whole cache: 2.0 KiB -> 3.0 KiB"_s }));
    EXPECT_EQ(sizeOf(second), 1024);
}

TEST_F(RecountCliTest, recountReferences_someThatAreNotCached_areCode3AndTheOthersGoOn)
{
    const QString cached = fetched(u"a.raw"_s, 1024);
    const QString gone = fetched(u"b.raw"_s, 1024);
    writeFile(pathOf(cached), QByteArray(2048, 'b'));
    ASSERT_TRUE(QFile::remove(pathOf(gone)));
    const QString never = u"share:"_s + cache.outside(u"never.raw"_s);
    const QString local = u"file:"_s + cache.outside(u"a.raw"_s);
    const auto run = start({ u"recount"_s, u"--json"_s, never, gone, local, cached });
    EXPECT_EQ(run->exitCode(), 3) << run->errors().toStdString();
    const QByteArray errors = run->errors();
    EXPECT_TRUE(errors.contains(never.toUtf8() + ": it is not in the cache."))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(local.toUtf8() + ": it is not in the cache."))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(gone.toUtf8() + ": its data is gone")) << errors.toStdString();
    const QJsonArray results = jsonOf(run->output()).value(u"results"_s).toArray();
    ASSERT_EQ(results.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results.at(i).toObject().value(u"error"_s).toObject().value(u"code"_s).toInt(),
                  3);
    EXPECT_EQ(results.at(3).toObject().value(u"after"_s).toInt(), 2048);
    EXPECT_EQ(CacheDatabase(cache.databasePath()).count(u"CachedResources"_s), 2)
        << "what is asked for is not entered";
}

TEST_F(RecountCliTest, recountReferences_goesWithItsLastUse_isNoUse)
{
    const QString reference = fetched(u"a.raw"_s, 1024);
    ASSERT_EQ(start({ u"policy"_s, reference, u"OnClose"_s })->exitCode(), 0);
    const auto run = start({ u"recount"_s, reference });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_TRUE(QFileInfo::exists(pathOf(reference)));
    EXPECT_EQ(sizeOf(reference), 1024);
}

TEST_F(RecountCliTest, recountReferences_dataBehindALink_isCode3)
{
    const QString linked = fetched(u"a.raw"_s, 1024);
    const QString folder = cache.dataDir() + u"/share"_s;
    ASSERT_TRUE(QDir().rename(folder, cache.outside(u"elsewhere"_s)));
    ASSERT_TRUE(QFile::link(cache.outside(u"elsewhere"_s), folder));
    const auto run = start({ u"recount"_s, linked });
    EXPECT_EQ(run->exitCode(), 3);
    EXPECT_TRUE(run->errors().contains("outside of the cache")) << run->errors().toStdString();
}

TEST_F(RecountCliTest, recountReferences_badOne_isCode2WithoutItsSecretAndTheOthersGoOn)
{
    const QString cached = fetched(u"a.raw"_s, 1024);
    writeFile(pathOf(cached), QByteArray(2048, 'b'));
    const auto run
        = start({ u"recount"_s, u"-vv"_s, u"http://me:geheim123@127.0.0.1/a"_s, cached });
    EXPECT_EQ(run->exitCode(), 2);
    EXPECT_FALSE(run->errors().contains("geheim123")) << run->errors().toStdString();
    EXPECT_TRUE(run->output().startsWith("1.0 KiB -> 2.0 KiB  ")) << run->output().toStdString();
}

TEST_F(RecountCliTest, recountReferences_oneThatFails_isCode1AndTheOthersGoOn)
{
    const QString failing = fetched(u"a.raw"_s, 1024);
    const QString other = fetched(u"b.raw"_s, 1024);
    for (const QString &reference : { failing, other })
        writeFile(pathOf(reference), QByteArray(2048, 'b'));
    refuseSizeOf(failing);
    const auto run = start({ u"recount"_s, failing, other });
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_TRUE(run->errors().contains(failing.toUtf8() + ": ")) << run->errors().toStdString();
    EXPECT_EQ(
        linesOf(run->output()),
        (QStringList { u"1.0 KiB -> 2.0 KiB  "_s + other, u"Whole cache: 2.0 KiB -> 3.0 KiB"_s }));
}

TEST_F(RecountCliTest, recount_oneThatFails_isCode1AndChangesNothing)
{
    const QString failing = fetched(u"b.raw"_s, 1024);
    const QString other = fetched(u"a.raw"_s, 1024);
    for (const QString &reference : { failing, other })
        writeFile(pathOf(reference), QByteArray(2048, 'b'));
    refuseSizeOf(failing);
    const auto run = start({ u"recount"_s, u"--json"_s });
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_EQ(jsonOf(run->output()).value(u"error"_s).toObject().value(u"code"_s).toInt(), 1);
    EXPECT_EQ(sizeOf(other), 1024);
    EXPECT_EQ(lastScan(), 0);
}

TEST_F(RecountCliTest, recountReferences_interrupted_leavesOutTheRest)
{
    const QString reference = fetched(u"a.raw"_s, 1024);
    const QStringList manyTimes(3000, reference);
    const auto run = start(QStringList { u"recount"_s, u"-v"_s, u"--json"_s } + manyTimes);
    waitUntil([&run] { return run->errors().contains("Counting share:"); });
    run->sendSignal(SIGINT);
    EXPECT_EQ(run->exitCode(), 130);
    const QJsonArray results = jsonOf(run->output()).value(u"results"_s).toArray();
    ASSERT_EQ(results.size(), 3000);
    EXPECT_EQ(results.first().toObject().value(u"after"_s).toInt(), 1024);
    const QJsonObject last = results.last().toObject();
    EXPECT_EQ(last.value(u"error"_s).toObject().value(u"code"_s).toInt(), 20);
    CacheDatabase database(cache.databasePath());
    EXPECT_EQ(database.count(u"Clients"_s), 0);
    EXPECT_EQ(database.count(u"ResourceUsages"_s), 0);
}

TEST_F(RecountCliTest, recount_noCache_isCode8AndMakesNone)
{
    for (const QStringList &end : { QStringList {}, QStringList { sharedFile(u"a.raw"_s, "a") } }) {
        const auto run = start(QStringList { u"recount"_s, u"--json"_s } + end);
        EXPECT_EQ(run->exitCode(), 8);
        EXPECT_TRUE(run->errors().contains(cache.baseDir().toUtf8()));
        EXPECT_EQ(jsonOf(run->output()).value(u"error"_s).toObject().value(u"code"_s).toInt(), 8);
    }
    EXPECT_FALSE(QFile::exists(cache.databasePath()));
}

TEST_F(RecountCliTest, recount_atATerminal_showsThatItCounts)
{
    fetched(u"a.raw"_s, 1024);
    fillForALongCount();
    const auto run = startAtTerminal({ u"recount"_s });
    EXPECT_TRUE(run->waitFor("Counting 4001 resources 0:0"));
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_TRUE(run->seen().contains("Whole cache: ")) << run->seen().right(1000).toStdString();
}

TEST_F(RecountCliTest, recount_interrupted_saysThatItCannotStopAndEndsWhenItIsDone)
{
    fetched(u"a.raw"_s, 1024);
    fillForALongCount();
    const auto run = start({ u"recount"_s, u"-v"_s });
    waitUntil([&run] { return run->errors().contains("Counting 4001 resources."); });
    run->sendSignal(SIGINT);
    waitUntil([&run] { return run->errors().contains("cannot be cut short"); });
    EXPECT_EQ(lastScan(), 0) << "the count had ended before the signal came";
    EXPECT_EQ(run->exitCode(), 130) << run->errors().toStdString();
    EXPECT_GT(lastScan(), 0);
    EXPECT_EQ(sizeOf(u"share:/many4000"_s), 300);
    EXPECT_TRUE(run->output().contains("Whole cache: ")) << "the answer is there all the same";
    EXPECT_EQ(CacheDatabase(cache.databasePath()).count(u"Clients"_s), 0);
}

TEST_F(RecountCliTest, recount_interruptedTwice_endsAtOnceAndChangesNothing)
{
    fetched(u"a.raw"_s, 1024);
    fillForALongCount();
    const auto run = start({ u"recount"_s, u"-v"_s });
    waitUntil([&run] { return run->errors().contains("Counting 4001 resources."); });
    run->sendSignal(SIGINT);
    waitUntil([&run] { return run->errors().contains("cannot be cut short"); });
    run->sendSignal(SIGINT);
    EXPECT_EQ(run->exitCode(), 130);
    EXPECT_EQ(lastScan(), 0);
    EXPECT_EQ(sizeOf(u"share:/many4000"_s), 1);
    const auto again = start({ u"recount"_s, u"share:/many1"_s });
    EXPECT_EQ(again->exitCode(), 0) << "the lock is free";
}

} // namespace zel::test
