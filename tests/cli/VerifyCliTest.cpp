#include "VerifyCli.h"

#include "CacheProcess.h"
#include "NginxServer.h"
#include "Printers.h"

#include <QDir>
#include <QJsonDocument>
#include <QSystemSemaphore>

#include <filesystem>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

using VerifyCliTest = VerifyCli;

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

TEST_F(VerifyCliTest, verify_hundredThousandRows_isNoTrouble)
{
    fetchFile(u"a.raw"_s, "content");
    addRows(100'000);
    const QJsonObject answer = verify({}, 6);
    EXPECT_EQ(countOf(answer, u"incomplete"_s), 100'000);
    EXPECT_EQ(countOf(answer, u"intact"_s), 1);
}

} // namespace zel::test
