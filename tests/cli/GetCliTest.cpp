#include "ZelcacheCli.h"

#include "ApacheServer.h"
#include "NginxServer.h"
#include "Printers.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

class GetCliTest : public ZelcacheCli
{
protected:
    /// Ends the server: it logs an answer only after the client has it, but before it ends.
    static qsizetype downloadsOf(NginxServer &server, const QString &path)
    {
        server.stop();
        const auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [&path](const auto &request) {
            return request.method == u"GET"_s && request.path == path;
        });
    }
    /// How many spans of the retrieval of this file the trace opens ("B") or closes ("E").
    static qsizetype spansOf(const QByteArray &trace, const QString &phase, const QString &name)
    {
        const QJsonArray events = QJsonDocument::fromJson(trace).array();
        return std::count_if(events.begin(), events.end(), [&](const QJsonValue &event) {
            return event[u"ph"] == phase && event[u"cat"] == u"resource_retrieval"_s
                && event[u"name"] == u"zel::RemoteResourceRetrievingTask"_s
                && event[u"args"][u"resourceReference"].toString().endsWith(name);
        });
    }
    /// Of the largest of all programs that have been run and have ended, in bytes.
    static qint64 peakMemory()
    {
        rusage usage {};
        EXPECT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        return qint64(usage.ru_maxrss) * 1024;
    }
};

TEST_F(GetCliTest, get_sharedFile_printsThePathOfACopyAndNothingElse)
{
    const auto run = start({ u"get"_s, sharedFile(u"run1.raw"_s, "content") });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    const QStringList lines = linesOf(run->output());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).startsWith(cache.dataDir() + u'/')) << qPrintable(lines.at(0));
    EXPECT_TRUE(lines.at(0).endsWith(u"/run1.raw"_s));
    EXPECT_EQ(readFile(lines.at(0)), "content");
    EXPECT_EQ(run->errors(), "");
}

TEST_F(GetCliTest, get_fileOfAServer_isFetchedOnce)
{
    NginxServer server;
    server.addFile(u"run1.raw"_s, "from afar");
    for (int time = 0; time < 2; ++time) {
        const auto run = start({ u"get"_s, server.url(u"run1.raw"_s) });
        EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
        EXPECT_EQ(readFile(linesOf(run->output()).value(0)), "from afar");
    }
    EXPECT_EQ(downloadsOf(server, u"/run1.raw"_s), 1);
}

TEST_F(GetCliTest, get_folderOfAServer_printsThePathOfTheFolder)
{
    const NginxServer server;
    server.addFile(u"run.d/inner/a b.bin"_s, "from afar");
    server.addFile(u"run.d/SHA256SUMS"_s,
                   "0000000000000000000000000000000000000000000000000000000000000000  "
                   "inner/a b.bin\n");
    const QStringList command { u"get"_s, u"list+"_s + server.url(u"run.d/SHA256SUMS"_s) };
    const auto refused = start(command);
    EXPECT_EQ(refused->exitCode(), 6);
    EXPECT_EQ(refused->output(), "");
    EXPECT_TRUE(refused->errors().contains("a b.bin")) << refused->errors().toStdString();

    const QByteArray sum
        = QCryptographicHash::hash("from afar", QCryptographicHash::Sha256).toHex();
    server.addFile(u"run.d/SHA256SUMS"_s, sum + " *inner/a b.bin\n");
    const auto run = start(command);
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    const QString path = linesOf(run->output()).value(0);
    EXPECT_TRUE(path.endsWith(u"/run.d"_s)) << path.toStdString();
    EXPECT_EQ(readFile(path + u"/inner/a b.bin"_s), "from afar");
}

TEST_F(GetCliTest, get_thirtyProgramsAtOnce_isFetchedOnce)
{
    NginxServer server;
    const QByteArray content(1'000'000, 'c');
    server.addFile(u"run1.raw"_s, content);
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (int i = 0; i < 30; ++i)
        runs.push_back(start({ u"get"_s, server.url(u"run1.raw"_s) }));
    for (const auto &run : runs) {
        EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
        EXPECT_EQ(readFile(linesOf(run->output()).value(0)), content);
    }
    EXPECT_EQ(downloadsOf(server, u"/run1.raw"_s), 1);
}

TEST_F(GetCliTest, get_largeFile_needsNoMoreMemoryThanASmallOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "What is freed is not given back here.";
#endif
    const NginxServer server;
    const QByteArray content(1'000'000, 'c');
    server.addFile(u"small.raw"_s, content);
    server.addSparseFile(u"large.raw"_s, 192 * 1024 * 1024);
    EXPECT_EQ(start({ u"get"_s, server.url(u"small.raw"_s) })->exitCode(), 0);
    const qint64 before = peakMemory();
    EXPECT_EQ(start({ u"get"_s, server.url(u"large.raw"_s) })->exitCode(), 0);
    EXPECT_LT(peakMemory() - before, 8 * 1024 * 1024);
}

TEST_F(GetCliTest, get_afterItsEnd_leavesNoClientBehind)
{
    const auto run = start({ u"get"_s, sharedFile(u"run1.raw"_s, "content") });
    EXPECT_EQ(run->exitCode(), 0);
    CacheDatabase database(cache.databasePath());
    EXPECT_EQ(database.count(u"Clients"_s), 0);
    EXPECT_EQ(database.count(u"ResourceUsages"_s), 0);
    EXPECT_EQ(database.count(u"AcquiringTasks"_s), 0);
}

TEST_F(GetCliTest, get_severalReferences_printsTheirPathsInOrder)
{
    NginxServer::Options slowly;
    slowly.bytesPerSecond = 300'000;
    const NginxServer server(slowly);
    server.addFile(u"slow.raw"_s, QByteArray(400'000, 's'));
    const auto run = start({ u"get"_s, server.url(u"slow.raw"_s), sharedFile(u"b.raw"_s, "b"),
                             sharedFile(u"a.raw"_s, "a") });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    const QStringList lines = linesOf(run->output());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).endsWith(u"/slow.raw"_s));
    EXPECT_TRUE(lines.at(1).endsWith(u"/b.raw"_s));
    EXPECT_TRUE(lines.at(2).endsWith(u"/a.raw"_s));
}

TEST_F(GetCliTest, get_sameReferenceTwice_printsItTwiceAndFetchesItOnce)
{
    NginxServer server;
    server.addFile(u"run1.raw"_s, "content");
    const QString reference = server.url(u"run1.raw"_s);
    const auto run = start({ u"get"_s, reference, reference });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    const QStringList lines = linesOf(run->output());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), lines.at(1));
    EXPECT_EQ(downloadsOf(server, u"/run1.raw"_s), 1);
}

TEST_F(GetCliTest, get_oneCannotBeHad_fetchesTheOthersAndFails)
{
    const NginxServer server;
    const auto run = start({ u"get"_s, sharedFile(u"a.raw"_s, "a"), server.url(u"missing.raw"_s),
                             sharedFile(u"b.raw"_s, "b") });
    EXPECT_EQ(run->exitCode(), 1);
    const QStringList lines = linesOf(run->output());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(u"/a.raw"_s));
    EXPECT_TRUE(lines.at(1).endsWith(u"/b.raw"_s));
    EXPECT_TRUE(run->errors().contains("missing.raw")) << run->errors().toStdString();
}

TEST_F(GetCliTest, get_uselessReferences_areCode2)
{
    for (const QString &reference : { u"nonsense"_s, u"no-such-scheme:/a"_s, u"http://"_s }) {
        const auto run = start({ u"get"_s, reference });
        EXPECT_EQ(run->exitCode(), 2) << qPrintable(reference);
        EXPECT_EQ(run->output(), "");
        EXPECT_NE(run->errors(), "");
    }
}

TEST_F(GetCliTest, get_passwordInAUselessReference_isNotRepeated)
{
    const auto run = start({ u"get"_s, u"http://me:geheim@host/a?sig=geheim"_s, u"--json"_s });
    EXPECT_EQ(run->exitCode(), 2);
    EXPECT_FALSE(run->errors().contains("geheim")) << run->errors().toStdString();
    EXPECT_FALSE(run->output().contains("geheim")) << run->output().toStdString();
}

TEST_F(GetCliTest, get_wrongChecksum_isCode6AndPrintsNothing)
{
    const QString reference = sharedFile(u"run1.raw"_s, "content");
    const auto run = start({ u"get"_s, reference + u"#sha256="_s + QString(64, u'0') });
    EXPECT_EQ(run->exitCode(), 6) << run->errors().toStdString();
    EXPECT_EQ(run->output(), "");
}

TEST_F(GetCliTest, get_localFile_isUsedWhereItLies)
{
    writeFile(cache.outside(u"here.raw"_s), "content");
    const auto run = start({ u"get"_s, u"file:"_s + cache.outside(u"here.raw"_s) });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(linesOf(run->output()), QStringList { cache.outside(u"here.raw"_s) });
}

TEST_F(GetCliTest, get_folder_isFetchedAsAWhole)
{
    writeFile(cache.outside(u"run.d/analysis.txt"_s), "a");
    writeFile(cache.outside(u"run.d/deep/er.txt"_s), "b");
    const auto run = start({ u"get"_s, u"share:"_s + cache.outside(u"run.d"_s) });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(readFile(linesOf(run->output()).value(0) + u"/deep/er.txt"_s), "b");
}

TEST_F(GetCliTest, get_folderOfAWebDavServer_isFetchedOnce)
{
    const ApacheServer server;
    server.addFile(u"my run.d/analysis.txt"_s, "a");
    server.addFile(u"my run.d/deep/er.txt"_s, "b");
    server.addFolder(u"my run.d/empty"_s);
    for (const QString &path : { u"my%20run.d"_s, u"my run.d/"_s }) {
        const auto run = start({ u"get"_s, server.url(path) });
        EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
        const QString folder = linesOf(run->output()).value(0);
        EXPECT_TRUE(folder.endsWith(u"/my run.d"_s)) << qPrintable(folder);
        EXPECT_EQ(readFile(folder + u"/analysis.txt"_s), "a");
        EXPECT_EQ(readFile(folder + u"/deep/er.txt"_s), "b");
        EXPECT_TRUE(QFileInfo(folder + u"/empty"_s).isDir());
    }
    EXPECT_EQ(server.waitForSentFiles(2).size(), 2);
}

TEST_F(GetCliTest, get_json_hasPathsAndErrorsInOrder)
{
    const QString good = sharedFile(u"a.raw"_s, "a");
    const auto run = start({ u"get"_s, u"--json"_s, u"nonsense"_s, good });
    EXPECT_EQ(run->exitCode(), 2);
    const QJsonObject answer = jsonOf(run->output());
    EXPECT_EQ(answer.value(u"command"_s).toString(), u"get"_s);
    const QJsonArray results = answer.value(u"results"_s).toArray();
    ASSERT_EQ(results.size(), 2);
    const QJsonObject failure = results.at(0).toObject().value(u"error"_s).toObject();
    EXPECT_EQ(failure.value(u"code"_s).toInt(), 2);
    EXPECT_FALSE(failure.value(u"message"_s).toString().isEmpty());
    EXPECT_FALSE(results.at(0).toObject().contains(u"path"_s));
    EXPECT_EQ(results.at(1).toObject().value(u"reference"_s).toString(), good);
    EXPECT_EQ(readFile(results.at(1).toObject().value(u"path"_s).toString()), "a");
}

TEST_F(GetCliTest, get_list_comesAfterTheArguments)
{
    const QString first = sharedFile(u"1.raw"_s, "1");
    const QString second = sharedFile(u"2.raw"_s, "2");
    writeFile(cache.outside(u"list"_s), "# said\n\n" + second.toUtf8() + "\n");
    const auto run = start({ u"get"_s, u"-f"_s, cache.outside(u"list"_s), first });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    const QStringList lines = linesOf(run->output());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(u"/1.raw"_s));
    EXPECT_TRUE(lines.at(1).endsWith(u"/2.raw"_s));
}

TEST_F(GetCliTest, get_listFromStandardInput_isRead)
{
    ProgramRun::Options options;
    options.input = sharedFile(u"1.raw"_s, "1").toUtf8() + '\n';
    const auto run = start({ u"get"_s, u"-f"_s, u"-"_s }, options);
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(linesOf(run->output()).size(), 1);
}

TEST_F(GetCliTest, get_missingList_isCode1)
{
    const auto run = start({ u"get"_s, u"-f"_s, cache.outside(u"missing"_s) });
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_TRUE(run->errors().contains("missing"));
}

TEST_F(GetCliTest, get_promptThatNobodyCanAnswer_isCode20)
{
    const auto run = start({ u"get"_s, u"--prompt"_s, sharedFile(u"1.raw"_s, "1") });
    EXPECT_EQ(run->exitCode(), 20) << run->errors().toStdString();
    EXPECT_EQ(run->output(), "");
}

TEST_F(GetCliTest, get_promptAnsweredInAdvance_isFetched)
{
    const auto run = start({ u"get"_s, u"--prompt"_s, u"--yes"_s, sharedFile(u"1.raw"_s, "1") });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(linesOf(run->output()).size(), 1);
}

TEST_F(GetCliTest, get_promptForWhatIsThere_asksNobody)
{
    const QString reference = sharedFile(u"1.raw"_s, "1");
    EXPECT_EQ(start({ u"get"_s, reference })->exitCode(), 0);
    EXPECT_EQ(start({ u"get"_s, u"--prompt"_s, reference })->exitCode(), 0);
}

TEST_F(GetCliTest, get_traced_writesSpans)
{
    const QString trace = cache.outside(u"trace.json"_s);
    const auto run = start({ u"get"_s, u"--trace"_s, trace, sharedFile(u"1.raw"_s, "1") });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    for (const QString &phase : { u"B"_s, u"E"_s })
        EXPECT_EQ(spansOf(readFile(trace), phase, u"/1.raw"_s), 1) << readFile(trace).toStdString();
}

TEST_F(GetCliTest, get_traceThatCannotBeWritten_isCode1)
{
    const auto run = start({ u"get"_s, u"--trace"_s, cache.outside(u"no/such/folder"_s),
                             sharedFile(u"1.raw"_s, "1") });
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_TRUE(run->errors().contains("no/such/folder"));
}

TEST_F(GetCliTest, get_anyLocale_keepsNamesAndSaysNothing)
{
    const QString reference = sharedFile(u"größe 試料.raw"_s, "a");
    ProgramRun::Options options;
    options.environment = QStringList { u"LC_ALL=C"_s };
    const auto run = start({ u"get"_s, reference }, options);
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_TRUE(linesOf(run->output()).value(0).endsWith(u"/größe 試料.raw"_s));
    EXPECT_EQ(run->errors(), "");
}

TEST_F(GetCliTest, get_settingsFile_decidesWhereTheCacheIs)
{
    const QByteArray settings
        = "[ResourceManager]\nCacheLocationPath=" + cache.baseDir().toUtf8() + "\n";
    writeFile(home.filePath(u"resource_manager_settings.ini"_s), settings);
    ProgramRun::Options options;
    options.environment = environment();
    ProgramRun run(program(), { u"get"_s, sharedFile(u"a.raw"_s, "a") }, options);
    EXPECT_EQ(run.exitCode(), 0) << run.errors().toStdString();
    EXPECT_TRUE(linesOf(run.output()).value(0).startsWith(cache.dataDir()));
}

TEST_F(GetCliTest, get_relativeCache_isMeantFromWhereTheUserStands)
{
    ProgramRun::Options options;
    options.environment = environment();
    options.workingDirectory = cache.outside(QString());
    ProgramRun run(program(), { u"--cache"_s, u"./base/"_s, u"get"_s, sharedFile(u"a.raw"_s, "a") },
                   options);
    EXPECT_EQ(run.exitCode(), 0) << run.errors().toStdString();
    EXPECT_TRUE(linesOf(run.output()).value(0).startsWith(cache.dataDir()));
}

TEST_F(GetCliTest, get_neverCounted_startsNoCountOfSizes)
{
    const auto run = start({ u"get"_s, sharedFile(u"a.raw"_s, "a") });
    EXPECT_EQ(run->exitCode(), 0);
    const auto counted = u"SELECT COALESCE(lastScanTimestamp, 0) FROM CacheMetadata"_s;
    EXPECT_EQ(CacheDatabase(cache.databasePath()).value(counted).toInt(), 0);
}

TEST_F(GetCliTest, get_verbose_tellsWhatIsDone)
{
    const auto run = start({ u"get"_s, u"-v"_s, sharedFile(u"1.raw"_s, "1") });
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_EQ(linesOf(run->output()).size(), 1);
    EXPECT_TRUE(run->errors().contains("Retrieving")) << run->errors().toStdString();
}

TEST_F(GetCliTest, get_nullTerminatedList_answersAlike)
{
    const QString odd = sharedFile(u"blank at its end "_s, "odd");
    const QString plain = sharedFile(u"plain.raw"_s, "plain");
    ProgramRun::Options options;
    options.environment = environment();
    options.input = odd.toUtf8() + '\0' + plain.toUtf8() + '\0';
    const auto run = start({ u"get"_s, u"-0"_s, u"-f"_s, u"-"_s }, options);
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    const QList<QByteArray> paths = run->output().split('\0');
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(readFile(QString::fromUtf8(paths.at(0))), "odd");
    EXPECT_EQ(readFile(QString::fromUtf8(paths.at(1))), "plain");
    EXPECT_EQ(paths.at(2), QByteArray());
}

TEST_F(GetCliTest, get_any_tagsTheCacheForBackupsOnce)
{
    const QString reference = sharedFile(u"a.raw"_s, "data");
    ASSERT_EQ(start({ u"get"_s, reference })->exitCode(), 0);
    const QString tag = cache.baseDir() + u"/CACHEDIR.TAG"_s;
    EXPECT_TRUE(readFile(tag).startsWith("Signature: 8a477f597d28d172789f06886806bc55\n"));
    writeFile(tag, "mine");
    ASSERT_EQ(start({ u"get"_s, reference })->exitCode(), 0);
    EXPECT_EQ(readFile(tag), "mine");
}

} // namespace zel::test
