#include "ZelcacheCli.h"

#include "CacheProcess.h"
#include "NginxServer.h"
#include "Printers.h"

#include <QDir>
#include <QJsonDocument>
#include <QSystemSemaphore>

#include <csignal>
#include <filesystem>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

class VerifyCliTest : public ZelcacheCli
{
protected:
    /// Fetches it; gives its path in the cache.
    QString fetch(const QString &reference) const
    {
        const auto run = start({ u"get"_s, reference });
        EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
        return linesOf(run->output()).value(0);
    }
    QString fetchFile(const QString &name, const QByteArray &content) const
    {
        return fetch(sharedFile(name, content));
    }
    /// A folder with these files, as a share has it.
    QString sharedFolder(const QString &name, const QStringList &files) const
    {
        for (const QString &file : files)
            sharedFile(name + u'/' + file, file.toUtf8() + " content");
        return referenceOf(name);
    }
    QString referenceOf(const QString &name) const { return u"share:"_s + cache.outside(name); }

    /// Changes a file without its time changing.
    static void changeSecretly(const QString &path, const std::function<void()> &change)
    {
        const std::filesystem::path native = path.toStdString();
        const auto time = std::filesystem::last_write_time(native);
        change();
        std::filesystem::last_write_time(native, time);
    }

    QJsonObject verify(const QStringList &arguments, int exitCode) const
    {
        const auto run = start(QStringList { u"verify"_s, u"--json"_s } + arguments);
        EXPECT_EQ(run->exitCode(), exitCode) << run->errors().toStdString();
        return jsonOf(run->output());
    }
    QJsonObject verifyOne(const QString &reference, int exitCode) const
    {
        return verify({ reference }, exitCode).value(u"results"_s).toArray().at(0).toObject();
    }
    static int countOf(const QJsonObject &answer, const QString &verdict)
    {
        return answer.value(u"counts"_s).toObject().value(verdict).toInt();
    }

    QStringList manifests() const
    {
        const QDir directory(cache.baseDir() + u"/Manifests"_s);
        QStringList paths;
        const QStringList names = directory.entryList(QDir::Files);
        for (const QString &name : names)
            paths.append(directory.filePath(name));
        return paths;
    }
    QString manifestOf(const QString &reference) const
    {
        for (const QString &path : manifests()) {
            if (manifestAt(path).value(u"key"_s).toString() == reference)
                return path;
        }
        return {};
    }
    static QJsonObject manifestAt(const QString &path)
    {
        return QJsonDocument::fromJson(readFile(path)).object();
    }

    /// Makes a fetched file, and its manifest, so long that reading it takes a while; it takes no
    /// room on the disk. Its sums are not known.
    void makeHuge(const QString &path, const QString &manifestPath) const
    {
        changeSecretly(path,
                       [&path] { EXPECT_TRUE(QFile::resize(path, hugeBlocks * blockBytes)); });
        QJsonObject manifest = manifestAt(manifestPath);
        QJsonObject file = manifest.value(u"files"_s).toArray().at(0).toObject();
        QJsonArray sums;
        for (qint64 i = 0; i < hugeBlocks; ++i)
            sums.append(QString());
        file.insert(u"size"_s, QString::number(hugeBlocks * blockBytes));
        file.insert(u"xxh3"_s, sums);
        manifest.insert(u"files"_s, QJsonArray { file });
        writeFile(manifestPath, QJsonDocument(manifest).toJson());
    }
    static qint64 checkedBlocks(const QString &manifestPath)
    {
        const QJsonObject file
            = manifestAt(manifestPath).value(u"files"_s).toArray().at(0).toObject();
        return file.value(u"checkedBlocks"_s).toString().toLongLong();
    }

    /// Rows that are Ready, without data.
    void addRows(int count) const
    {
        CacheDatabase(cache.databasePath())
            .run(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                 "INSERT INTO CachedResources (reference, cachedPath, fileSize, status, "
                 "cleanupPolicy, lastAccessDateTime, lastStatusUpdateClientId) SELECT "
                 "'share:/many' || i, ? || i, 1, 'Ready', 'OnDemand', 1, 1 FROM n"_s,
                 { count, cache.dataDir() + u"/many/"_s });
    }

    static constexpr qint64 blockBytes = 64ll * 1024 * 1024;
    static constexpr qint64 hugeBlocks = 4096;
};

TEST_F(VerifyCliTest, verify_untouched_isIntactAndSaysHowMuchWasRead)
{
    const NginxServer server;
    server.addFile(u"b.raw"_s, QByteArray(1024, 'b'));
    fetchFile(u"a.raw"_s, QByteArray(1024, 'a'));
    fetch(server.url(u"b.raw"_s));
    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(linesOf(run->output()), QStringList { u"Read 2.0 KiB: 2 intact"_s });
    EXPECT_EQ(run->errors(), "");
}

TEST_F(VerifyCliTest, verify_flippedByteWithTheOldSizeAndTime_isChanged)
{
    const NginxServer server;
    server.addFile(u"b.raw"_s, "from afar");
    const QString url = server.url(u"b.raw"_s);
    const QString shared = sharedFile(u"a.raw"_s, "from a share");
    for (const QString &reference : { url, shared }) {
        const QString path = fetch(reference);
        changeSecretly(path, [&path] { writeFile(path, readFile(path).replace('f', 'g')); });
        const QJsonObject result = verifyOne(reference, 6);
        EXPECT_EQ(result.value(u"verdict"_s).toString(), u"changed"_s);
        EXPECT_EQ(result.value(u"findings"_s).toArray().at(0).toObject().value(u"offset"_s), 0);
    }
    EXPECT_EQ(countOf(verify({}, 6), u"changed"_s), 2);
}

TEST_F(VerifyCliTest, verify_touchedButSame_isIntact)
{
    const QString reference = sharedFile(u"a.raw"_s, "content");
    writeFile(fetch(reference), "content");
    EXPECT_EQ(verifyOne(reference, 0).value(u"verdict"_s).toString(), u"intact"_s);
}

TEST_F(VerifyCliTest, verify_truncated_isToldWithBothSizesToPeople)
{
    const QString path = fetchFile(u"a.raw"_s, "content");
    ASSERT_TRUE(QFile::resize(path, 3));
    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 6);
    const QStringList lines = linesOf(run->output());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), u"truncated     "_s + referenceOf(u"a.raw"_s));
    EXPECT_EQ(lines.at(1), QString(14, u' ') + u"a.raw is cut off: 3 of 7 bytes."_s);
    EXPECT_TRUE(lines.at(2).contains(u"Here since 2"_s)) << lines.at(2).toStdString();
    EXPECT_TRUE(lines.at(2).endsWith(u"nobody uses it."_s)) << lines.at(2).toStdString();
    EXPECT_EQ(lines.at(3), u"Read 0 B: 1 truncated"_s);
}

TEST_F(VerifyCliTest, verify_missingAndExtraFiles_areTold)
{
    const QString reference = sharedFolder(u"run"_s, { u"a"_s, u"b"_s });
    const QString path = fetch(reference);
    writeFile(path + u"/c"_s, "of an analysis");
    QJsonObject result = verifyOne(reference, 0);
    EXPECT_EQ(result.value(u"verdict"_s).toString(), u"intact"_s) << "more than was fetched";
    EXPECT_EQ(result.value(u"findings"_s).toArray().at(0).toObject().value(u"kind"_s), u"extra"_s);

    ASSERT_TRUE(QFile::remove(path + u"/b"_s));
    result = verifyOne(reference, 6);
    EXPECT_EQ(result.value(u"verdict"_s).toString(), u"incomplete"_s);
    const QJsonObject finding = result.value(u"findings"_s).toArray().at(0).toObject();
    EXPECT_EQ(finding.value(u"kind"_s).toString(), u"missing"_s);
    EXPECT_EQ(finding.value(u"path"_s).toString(), u"run/b"_s);
}

TEST_F(VerifyCliTest, verify_companion_isPartOfTheResource)
{
    sharedFile(u"x.wiff.scan"_s, "scan");
    const QString path = fetchFile(u"x.wiff"_s, "wiff");
    EXPECT_EQ(start({ u"verify"_s })->exitCode(), 0);
    ASSERT_TRUE(QFile::remove(path + u".scan"_s));
    EXPECT_EQ(countOf(verify({}, 6), u"incomplete"_s), 1);
}

TEST_F(VerifyCliTest, verify_sideFilesOfPrograms_areNotLookedAt)
{
    const QString path = fetchFile(u"x.mzML"_s, "data");
    writeFile(path + u".ms1.cache"_s, "side");
    const QJsonObject result = verifyOne(referenceOf(u"x.mzML"_s), 0);
    EXPECT_TRUE(result.value(u"findings"_s).toArray().isEmpty());
}

TEST_F(VerifyCliTest, verify_dataIsGone_isIncomplete)
{
    ASSERT_TRUE(QFile::remove(fetchFile(u"a.raw"_s, "content")));
    const QJsonObject result = verifyOne(referenceOf(u"a.raw"_s), 6);
    EXPECT_EQ(result.value(u"verdict"_s).toString(), u"incomplete"_s);
    EXPECT_EQ(result.value(u"notes"_s).toArray(), QJsonArray { u"Its data is gone."_s });
}

TEST_F(VerifyCliTest, verify_folderAcquisitionWithoutItsIndex_isIncompleteThoughAllIsAsFetched)
{
    fetch(sharedFolder(u"good.d"_s, { u"analysis.tdf"_s, u"analysis.tdf_bin"_s }));
    fetch(sharedFolder(u"bad.d"_s, { u"notes.txt"_s }));
    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 6);
    const QString output = QString::fromUtf8(run->output());
    EXPECT_TRUE(output.startsWith(u"incomplete    "_s + referenceOf(u"bad.d"_s)))
        << run->output().toStdString();
    EXPECT_TRUE(output.contains(u"By its name it is a folder acquisition"_s))
        << run->output().toStdString();
    EXPECT_TRUE(output.contains(u"lacks its index."_s)) << run->output().toStdString();
    EXPECT_TRUE(output.endsWith(u"1 intact, 1 incomplete\n"_s)) << run->output().toStdString();
}

TEST_F(VerifyCliTest, verify_violatedInUse_namesItsHolders)
{
    const QString path = fetchFile(u"a.raw"_s, "content");
    ASSERT_TRUE(QFile::resize(path, 3));
    CacheProcess user(cache.baseDir());
    ASSERT_EQ(user.ask(u"useResource "_s + referenceOf(u"a.raw"_s)), u"ok"_s);
    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 6);
    const QByteArray holder
        = "in use by process " + QByteArray::number(user.pid()) + " (cache_actor).";
    EXPECT_TRUE(run->output().contains(holder)) << run->output().toStdString();
    const QJsonObject result = verifyOne(referenceOf(u"a.raw"_s), 6);
    const QJsonObject process = result.value(u"processes"_s).toArray().at(0).toObject();
    EXPECT_EQ(process.value(u"process"_s).toInteger(), user.pid());
    EXPECT_GT(result.value(u"lastAccess"_s).toInteger(), 0);
}

TEST_F(VerifyCliTest, verify_addedWithoutAFetch_hasNoManifestAndIsNoViolation)
{
    sharedFile(u"a.raw"_s, "content");
    const auto add = start({ u"add"_s, referenceOf(u"a.raw"_s), cache.outside(u"a.raw"_s) });
    ASSERT_EQ(add->exitCode(), 0) << add->errors().toStdString();
    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(linesOf(run->output()),
              (QStringList { u"no manifest   "_s + referenceOf(u"a.raw"_s),
                             QString(14, u' ') + u"There is no manifest of its fetch."_s,
                             u"Read 0 B: 1 no manifest"_s }));
}

TEST_F(VerifyCliTest, verify_manifestThatIsNone_saysSoAndGoesOn)
{
    fetchFile(u"a.raw"_s, "content");
    fetchFile(u"b.raw"_s, "content");
    writeFile(manifests().at(0), "nonsense");
    const QJsonObject answer = verify({}, 1);
    EXPECT_EQ(countOf(answer, u"badManifest"_s), 1);
    EXPECT_EQ(countOf(answer, u"intact"_s), 1);
    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 1);
    const QByteArray text = run->output();
    EXPECT_TRUE(text.startsWith("bad manifest  share:")) << text.toStdString();
    EXPECT_TRUE(text.contains(" is no manifest.")) << text.toStdString();
}

TEST_F(VerifyCliTest, verify_emptiedDatabase_leavesAllManifests)
{
    fetchFile(u"a.raw"_s, "content");
    for (const char *suffix : { "", "-wal", "-shm" })
        writeFile(cache.databasePath() + QString::fromLatin1(suffix), "");
    const QJsonObject answer = verify({}, 0);
    EXPECT_EQ(answer.value(u"staleManifests"_s).toInt(), 0);
    EXPECT_EQ(manifests().size(), 1);
}

TEST_F(VerifyCliTest, verify_sumThatIsNotKnownAndAnotherTime_isIntactAndTakenDown)
{
    const QString path = fetchFile(u"a.raw"_s, "content");
    const QString manifestPath = manifests().at(0);
    QJsonObject manifest = manifestAt(manifestPath);
    QJsonObject file = manifest.value(u"files"_s).toArray().at(0).toObject();
    file.insert(u"xxh3"_s, QJsonArray { QString() });
    manifest.insert(u"files"_s, QJsonArray { file });
    writeFile(manifestPath, QJsonDocument(manifest).toJson());
    std::filesystem::last_write_time(path.toStdString(),
                                     std::filesystem::file_time_type::clock::now()
                                         + std::chrono::seconds(5));
    EXPECT_EQ(countOf(verify({}, 0), u"intact"_s), 1);
    EXPECT_EQ(start({ u"get"_s, u"--verify"_s, referenceOf(u"a.raw"_s) })->exitCode(), 0);
    changeSecretly(path, [&path] { writeFile(path, "cOntent"); });
    EXPECT_EQ(countOf(verify({}, 6), u"changed"_s), 1) << "now there is a sum";
}

TEST_F(VerifyCliTest, verify_manifestOfWhatLeft_isRemovedAndTheNextFetchMakesAnother)
{
    const QString gone = sharedFile(u"a.raw"_s, "content");
    fetch(gone);
    fetchFile(u"b.raw"_s, "content");
    ASSERT_EQ(start({ u"remove"_s, gone })->exitCode(), 0);
    ASSERT_EQ(manifests().size(), 2);
    const QJsonObject answer = verify({}, 0);
    EXPECT_EQ(answer.value(u"staleManifests"_s).toInt(), 1);
    EXPECT_EQ(countOf(answer, u"intact"_s), 1);
    EXPECT_EQ(manifests().size(), 1);
    sharedFile(u"a.raw"_s, "new content");
    fetch(gone);
    EXPECT_EQ(manifests().size(), 2);
    EXPECT_EQ(countOf(verify({}, 0), u"intact"_s), 2);
}

TEST_F(VerifyCliTest, verify_filesThatAreNoManifests_stayAndRemovalsAreTold)
{
    const QString gone = sharedFile(u"a.raw"_s, "content");
    const QString newer = sharedFile(u"b.raw"_s, "content");
    fetch(gone);
    const QString ofGone = manifests().at(0);
    fetch(newer);
    fetchFile(u"c.raw"_s, "content");
    const QString ofNewer = manifestOf(newer);
    QJsonObject manifest = manifestAt(ofNewer);
    manifest.insert(u"format"_s, 2);
    writeFile(ofNewer, QJsonDocument(manifest).toJson());
    const QString notes = cache.baseDir() + u"/Manifests/notes.json"_s;
    writeFile(notes, "{}");
    for (const QString &reference : { gone, newer })
        ASSERT_EQ(start({ u"remove"_s, reference })->exitCode(), 0);

    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 0) << run->errors().toStdString();
    EXPECT_EQ(linesOf(run->output()).value(0),
              u"Manifests of what has left the cache: 1, removed."_s);
    EXPECT_FALSE(QFile::exists(ofGone));
    EXPECT_EQ(manifestAt(ofNewer).value(u"format"_s).toInt(), 2);
    EXPECT_EQ(readFile(notes), "{}");
}

TEST_F(VerifyCliTest, verify_references_areAnsweredOnceAndInOrder)
{
    const QString first = sharedFile(u"a.raw"_s, "content");
    const QString second = sharedFile(u"b.raw"_s, "content");
    fetch(first);
    fetch(second);
    const QJsonArray results = verify({ second, first, second }, 0).value(u"results"_s).toArray();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).toObject().value(u"reference"_s).toString(), second);
    EXPECT_EQ(results.at(1).toObject().value(u"reference"_s).toString(), first);
    const auto run = start({ u"verify"_s, first });
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_EQ(linesOf(run->output()),
              (QStringList { u"intact        "_s + first, u"Read 7 B: 1 intact"_s }));
}

TEST_F(VerifyCliTest, verify_whatIsNotCachedOrNoReference_isAFailureOfItsOwn)
{
    fetchFile(u"a.raw"_s, "content");
    EXPECT_EQ(verifyOne(referenceOf(u"never.raw"_s), 3)
                  .value(u"error"_s)
                  .toObject()
                  .value(u"code"_s)
                  .toInt(),
              3);
    const auto run = start({ u"verify"_s, u"http://me:geheim123@127.0.0.1/a"_s });
    EXPECT_EQ(run->exitCode(), 2);
    EXPECT_FALSE((run->errors() + run->output()).contains("geheim123"));
    CacheDatabase database(cache.databasePath());
    EXPECT_EQ(database.count(u"CachedResources"_s), 1) << "what is asked for is not entered";
}

TEST_F(VerifyCliTest, verify_noCache_isCode8AndMakesNone)
{
    const auto run = start({ u"verify"_s });
    EXPECT_EQ(run->exitCode(), 8);
    EXPECT_FALSE(QFile::exists(cache.databasePath()));
    EXPECT_TRUE(manifests().isEmpty());
}

TEST_F(VerifyCliTest, verify_badBudget_isCode2)
{
    const auto run = start({ u"verify"_s, u"--budget"_s, u"soon"_s });
    EXPECT_EQ(run->exitCode(), 2);
    EXPECT_TRUE(run->errors().contains("\"soon\"")) << run->errors().toStdString();
}

TEST_F(VerifyCliTest, verify_heldSemaphore_waitsForNobodyAndChangesNoRow)
{
    const QString path = fetchFile(u"a.raw"_s, "content");
    fetchFile(u"b.raw"_s, "content");
    ASSERT_TRUE(QFile::resize(path, 3));
    const auto rows = [this] {
        return CacheDatabase(cache.databasePath())
            .column(u"SELECT reference || status || fileSize || lastAccessDateTime || "
                    "lastStatusUpdateClientId FROM CachedResources"_s);
    };
    const QStringList before = rows();
    QSystemSemaphore semaphore(TemporaryCache::semaphoreKey(cache.baseDir()), 1,
                               QSystemSemaphore::Open);
    ASSERT_TRUE(semaphore.acquire());
    EXPECT_EQ(start({ u"verify"_s })->exitCode(), 6);
    EXPECT_TRUE(semaphore.release());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(CacheDatabase(cache.databasePath()).count(u"Clients"_s), 0);
}

TEST_F(VerifyCliTest, verify_budget_endsInTimeAndTheNextRunGoesOn)
{
    const QString path = fetchFile(u"a.raw"_s, "content");
    const QString manifest = manifests().at(0);
    makeHuge(path, manifest);
    const QJsonObject first = verify({ u"--budget"_s, u"1s"_s }, 0);
    EXPECT_FALSE(first.value(u"complete"_s).toBool());
    EXPECT_EQ(countOf(first, u"notReached"_s), 1);
    const qint64 blocks = checkedBlocks(manifest);
    ASSERT_GT(blocks, 0);
    ASSERT_LT(blocks, hugeBlocks);

    const QJsonObject second = verify({ u"--budget"_s, u"1s"_s }, 0);
    const qint64 more = checkedBlocks(manifest) - blocks;
    EXPECT_GT(more, 0);
    const qint64 read = second.value(u"readBytes"_s).toInteger();
    EXPECT_GE(read, more * blockBytes);
    EXPECT_LT(read, (more + 1) * blockBytes) << "what the first run has read is not read again";
}

TEST_F(VerifyCliTest, verify_budgetTooSmallForAnything_getsRoundTheCacheAllTheSame)
{
    fetchFile(u"a.raw"_s, "content");
    addRows(250); // without data: they are compared only
    fetchFile(u"b.raw"_s, "content");
    const auto verified = [this] {
        const QStringList all = manifests();
        return std::all_of(all.begin(), all.end(), [](const QString &path) {
            return manifestAt(path).contains(u"verified"_s);
        });
    };
    int runs = 0;
    for (; runs < 10 && !verified(); ++runs)
        verify({ u"--budget"_s, u"0.001s"_s }, 6);
    EXPECT_TRUE(verified());
    EXPECT_GT(runs, 1) << "one run was to be too short";
}

TEST_F(VerifyCliTest, verify_budget_beginsWithWhatWasNotReadForTheLongestTime)
{
    const QString old = sharedFile(u"old.raw"_s, "content");
    const QString young = sharedFile(u"young.raw"_s, "content");
    const QString never = sharedFile(u"never.raw"_s, "content");
    fetch(young);
    fetch(old);
    ASSERT_EQ(start({ u"verify"_s, old })->exitCode(), 0);
    ASSERT_EQ(start({ u"verify"_s, young })->exitCode(), 0);
    fetch(never);
    const auto run = start({ u"verify"_s, u"-v"_s, u"--budget"_s, u"1h"_s });
    EXPECT_EQ(run->exitCode(), 0);
    const QByteArray said = run->errors();
    const auto placeOf = [&said](const QString &reference) {
        return said.indexOf("Reading " + reference.toUtf8());
    };
    EXPECT_GE(placeOf(never), 0) << said.toStdString();
    EXPECT_LT(placeOf(never), placeOf(old));
    EXPECT_LT(placeOf(old), placeOf(young));
}

TEST_F(VerifyCliTest, verify_changeFoundInAnEarlierRun_isToldUntilItIsReadAgain)
{
    const QString path = fetchFile(u"a.raw"_s, "content");
    const QString manifest = manifests().at(0);
    changeSecretly(path, [&path] { writeFile(path, "cOntent"); });
    EXPECT_EQ(countOf(verify({}, 6), u"changed"_s), 1);
    // So little time that nothing can be read.
    EXPECT_EQ(countOf(verify({ u"--budget"_s, u"1h"_s }, 6), u"changed"_s), 1);
    changeSecretly(path, [&path] { writeFile(path, "content"); });
    EXPECT_EQ(countOf(verify({}, 0), u"intact"_s), 1);
}

TEST_F(VerifyCliTest, verify_interrupted_endsSoonAndKeepsWhatWasDone)
{
    const QString small = fetchFile(u"a.raw"_s, "content");
    const QString smallManifest = manifests().at(0);
    const QString huge = fetchFile(u"b.raw"_s, "content");
    QStringList both = manifests();
    both.removeOne(smallManifest);
    makeHuge(huge, both.at(0));
    const auto run = start({ u"verify"_s, u"-v"_s });
    waitUntil([&run, this] {
        return run->errors().contains("Reading " + referenceOf(u"b.raw"_s).toUtf8());
    });
    run->sendSignal(SIGINT);
    EXPECT_EQ(run->exitCode(), 130);
    EXPECT_TRUE(run->output().contains("1 intact, 1 not reached")) << run->output().toStdString();
    EXPECT_TRUE(manifestAt(smallManifest).contains(u"verified"_s));
    EXPECT_FALSE(manifestAt(both.at(0)).contains(u"verified"_s));
}

TEST_F(VerifyCliTest, verify_atATerminal_showsHowFarItIs)
{
    const QString path = fetchFile(u"a.raw"_s, "content");
    makeHuge(path, manifests().at(0));
    const auto run = startAtTerminal({ u"verify"_s });
    EXPECT_TRUE(run->waitFor(" of 256.0 GiB")) << run->seen().right(500).toStdString();
    run->type("\x03");
    EXPECT_EQ(run->exitCode(), 130);
}

TEST_F(VerifyCliTest, verify_hundredThousandRows_isNoTrouble)
{
    fetchFile(u"a.raw"_s, "content");
    addRows(100'000);
    const QJsonObject answer = verify({}, 6);
    EXPECT_EQ(countOf(answer, u"incomplete"_s), 100'000);
    EXPECT_EQ(countOf(answer, u"intact"_s), 1);
}

} // namespace zel::test
