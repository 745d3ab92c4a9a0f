#include "HttpTestSupport.h"
#include "NginxServer.h"
#include "SelfSignedCertificate.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zel {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace zel::test;

Error download(const HttpTarget &target, HttpSink *sink, const HttpSettings &settings,
               const HttpWatch &watch = HttpWatch())
{
    return HttpClient(settings).download(target, sink, watch);
}

QString stateOf(const QString &url)
{
    const auto probe = HttpClient(QuickSettings()).probe(targetOf(url), HttpWatch());
    EXPECT_TRUE(probe.hasValue());
    return probe.value().state.stateKey();
}

/// What this process alone has in memory, without the pages of files.
qint64 ownMemory()
{
    QFile status(u"/proc/self/status"_s);
    EXPECT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8, line.size() - 10).trimmed().toLongLong() * 1024;
    }
    return -1;
}

class NullSink : public HttpSink
{
public:
    Result<qint64> open(const HttpRepresentation &) override { return qint64 { 0 }; }
    Error startAnew() override { return {}; }
    Error write(const QByteArray &bytes) override
    {
        total += bytes.size();
        mostMemory = std::max(mostMemory, ownMemory());
        return {};
    }
    Error readBack(const std::function<bool(const char *, qint64)> &) override { return Error(1); }

    qint64 total = 0;
    qint64 mostMemory = 0;
};

TEST(HttpDownloadTest, download_file_bringsItsBytesAsTheyLie)
{
    NginxServer server;
    const QByteArray content = pattern(3'000'001);
    server.addFile(u"a.raw"_s, content);
    FileSink sink;
    ASSERT_EQ(download(targetOf(server.url(u"a.raw"_s)), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.content(), content);

    const auto requests = server.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, u"GET"_s);
    EXPECT_EQ(requests[0].range, u"-"_s);
    EXPECT_EQ(requests[0].acceptEncoding, u"identity"_s);
    EXPECT_EQ(requests[0].authorization, u"-"_s);
}

/// Keeps the pieces for a while, as one that works behind the transfer does.
class KeepingSink : public NullSink
{
public:
    Error write(const QByteArray &bytes) override
    {
        kept.append(bytes);
        if (kept.size() > 4)
            kept.removeFirst();
        total += bytes.size();
        return {};
    }

private:
    QList<QByteArray> kept;
};

/// How often the system has given this process a page of memory.
long pagesGiven()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

TEST(HttpDownloadTest, download_sinkGivesPiecesBack_takesNoFreshMemoryForEach)
{
    constexpr qint64 size = 40'000'000;
    NginxServer server;
    server.addFile(u"a.raw"_s, pattern(size));
    // What is freed goes back to the system at once, as it does sooner or later with many threads.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    KeepingSink sink;
    const long before = pagesGiven();
    ASSERT_EQ(download(targetOf(server.url(u"a.raw"_s)), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.total, size);
    EXPECT_LT(pagesGiven() - before, size / sysconf(_SC_PAGESIZE) / 4);
}

TEST(HttpDownloadTest, download_emptyFile_opensTheSink)
{
    NginxServer server;
    server.addFile(u"empty"_s, {});
    FileSink sink;
    ASSERT_EQ(download(targetOf(server.url(u"empty"_s)), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.openedStates.size(), 1);
    EXPECT_EQ(sink.size(), 0);
}

TEST(HttpDownloadTest, download_bytesOfSameStateAreHere_fetchesTheRestOnly)
{
    NginxServer server;
    const QByteArray content = pattern(100'000);
    server.addFile(u"a"_s, content);
    const QString url = server.url(u"a"_s);
    FileSink sink;
    sink.leave(stateOf(url), content.left(60'000));
    ASSERT_EQ(download(targetWithSha256(url, content), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(sink.fresh, 0);

    const LoggedRequest last = server.waitForRequests(3).constLast();
    EXPECT_EQ(last.status, 206);
    EXPECT_EQ(last.range, u"bytes=60000-"_s);
    EXPECT_NE(last.ifRange, u"-"_s);
    EXPECT_EQ(last.bodyBytes, 40'000);
}

TEST(HttpDownloadTest, download_bytesOfAnotherStateAreHere_startsAnew)
{
    NginxServer server;
    const QByteArray content = pattern(100'000);
    server.addFile(u"a"_s, content);
    FileSink sink;
    sink.leave(u"\"another\" 100000"_s, QByteArray(60'000, 'x'));
    ASSERT_EQ(download(targetOf(server.url(u"a"_s)), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.content(), content);
}

TEST(HttpDownloadTest, download_allBytesAreHere_fetchesNothing)
{
    NginxServer server;
    const QByteArray content = pattern(50'000'000);
    server.addFile(u"a"_s, content);
    const QString url = server.url(u"a"_s);
    FileSink sink;
    sink.leave(stateOf(url), content);
    ASSERT_EQ(download(targetWithSha256(url, content), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(server.waitForRequests(2).size(), 2);
}

TEST(HttpDownloadTest, download_serverWithoutRanges_startsAnew)
{
    NginxServer::Options options;
    options.ranges = false;
    NginxServer server(options);
    const QByteArray content = pattern(100'000);
    server.addFile(u"a"_s, content);
    const QString url = server.url(u"a"_s);
    FileSink sink;
    sink.leave(stateOf(url), content.left(60'000));
    ASSERT_EQ(download(targetOf(url), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(sink.fresh, 1);
}

TEST(HttpDownloadTest, download_bytesHereAreDamaged_checksumMakesItStartAnew)
{
    NginxServer server;
    const QByteArray content = pattern(100'000);
    server.addFile(u"a"_s, content);
    const QString url = server.url(u"a"_s);
    FileSink sink;
    sink.leave(stateOf(url), QByteArray(60'000, 'x'));
    ASSERT_EQ(download(targetWithSha256(url, content), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.content(), content);
}

TEST(HttpDownloadTest, download_wrongChecksum_isIntegrityFailureAndNothingIsKept)
{
    NginxServer server;
    server.addFile(u"a"_s, "hello");
    FileSink sink;
    const Error error
        = download(targetWithSha256(server.url(u"a"_s), "other"), &sink, QuickSettings());
    EXPECT_EQ(int(error.errorCode()), 6);
    EXPECT_TRUE(error.errorMessage().startsWith(u"Unable to fetch the file: "_s));
    EXPECT_EQ(sink.size(), 0);
}

TEST(HttpDownloadTest, download_md5_isVerified)
{
    NginxServer server;
    server.addFile(u"a"_s, "hello");
    HttpTarget target = targetOf(server.url(u"a"_s));
    FileHash &hash = target.expected.hash;
    hash.algorithm = QCryptographicHash::Md5;
    hash.digest = QCryptographicHash::hash("hello", hash.algorithm);
    FileSink sink;
    EXPECT_EQ(download(target, &sink, QuickSettings()), Error());
    hash.digest[0] = char(~hash.digest[0]);
    EXPECT_EQ(int(download(target, &sink, QuickSettings()).errorCode()), 6);
}

TEST(HttpDownloadTest, download_unexpectedSize_isRefusedBeforeTheFirstByte)
{
    NginxServer server;
    server.addFile(u"a"_s, "hello");
    HttpTarget target = targetOf(server.url(u"a"_s));
    target.expected.size = 6;
    FileSink sink;
    const Error error = download(target, &sink, QuickSettings());
    EXPECT_EQ(int(error.errorCode()), 6);
    EXPECT_TRUE(sink.openedStates.isEmpty());
}

TEST(HttpDownloadTest, download_sinkFails_itsFailureIsTheAnswerAndNothingFollows)
{
    NginxServer server;
    server.addFile(u"a"_s, pattern(5'000'000));
    FileSink sink;
    sink.writeFailure = Error(7, u"No space."_s);
    EXPECT_EQ(download(targetOf(server.url(u"a"_s)), &sink, QuickSettings()),
              Error(7, u"No space."_s));
    EXPECT_EQ(sink.failedWrites, 1);
}

TEST(HttpDownloadTest, download_report_tellsBytesUpToTheWhole)
{
    NginxServer server;
    server.addFile(u"a"_s, pattern(5'000'000));
    QList<qint64> reports;
    HttpWatch watch;
    watch.report = [&reports](qint64 done, std::optional<qint64> total) {
        reports.append(done);
        EXPECT_EQ(total, 5'000'000);
    };
    FileSink sink;
    ASSERT_EQ(download(targetOf(server.url(u"a"_s)), &sink, QuickSettings(), watch), Error());
    EXPECT_EQ(reports.constFirst(), 0);
    EXPECT_EQ(reports.constLast(), 5'000'000);
    EXPECT_GE(reports.size(), 4);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST(HttpDownloadTest, download_missingFile_tellsStatusOnce)
{
    NginxServer server;
    QuickSettings settings;
    FileSink sink;
    const Error error = download(targetOf(server.url(u"none"_s)), &sink, settings);
    EXPECT_EQ(error.errorCode(), ErrorCode::OperationFailed);
    EXPECT_TRUE(error.errorMessage().startsWith(
        u"Unable to fetch the file: the server answered 404 Not Found: 404 Not Found nginx"_s))
        << qPrintable(error.errorMessage());
    EXPECT_TRUE(settings.waits->empty());
    EXPECT_TRUE(sink.openedStates.isEmpty());
}

class HttpDownloadCredentialsTest : public ::testing::Test
{
protected:
    HttpDownloadCredentialsTest()
    {
        options.user = u"me"_s;
        options.password = u"pass"_s;
    }

    QuickSettings settingsWith(const QByteArray &netrc)
    {
        QuickSettings settings;
        settings.netrcFile = folder.filePath(u"netrc"_s);
        QFile file(settings.netrcFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(netrc);
        return settings;
    }

    NginxServer::Options options;
    QTemporaryDir folder;
    FileSink sink;
};

TEST_F(HttpDownloadCredentialsTest, download_hostInNetrc_getsIn)
{
    NginxServer server(options);
    server.addFile(u"a"_s, "hello");
    const auto settings = settingsWith("machine 127.0.0.1 login me password pass\n");
    ASSERT_EQ(download(targetOf(server.url(u"a"_s)), &sink, settings), Error());
    EXPECT_EQ(sink.content(), QByteArray("hello"));
}

TEST_F(HttpDownloadCredentialsTest, download_wrongPassword_isRefusedWithoutShowingIt)
{
    NginxServer server(options);
    server.addFile(u"a"_s, "hello");
    const auto settings = settingsWith("machine 127.0.0.1 login me password guessed\n");
    const Error error = download(targetOf(server.url(u"a"_s)), &sink, settings);
    EXPECT_TRUE(error.errorMessage().contains(u"401"_s));
    EXPECT_FALSE(error.description().contains(u"guessed"_s));
}

TEST_F(HttpDownloadCredentialsTest, download_otherHostInNetrc_nothingIsSent)
{
    NginxServer server(options);
    const auto settings = settingsWith("machine example.org login me password pass\n");
    EXPECT_TRUE(download(targetOf(server.url(u"a"_s)), &sink, settings).hasError());
    EXPECT_EQ(server.waitForRequests(1).constFirst().authorization, u"-"_s);
}

TEST_F(HttpDownloadCredentialsTest, download_passwordInAddress_isNotSent)
{
    NginxServer server(options);
    const QString url = u"http://me:pass@127.0.0.1:%1/a"_s.arg(server.port());
    EXPECT_TRUE(download(targetOf(url), &sink, settingsWith({})).hasError());
    EXPECT_EQ(server.waitForRequests(1).constFirst().authorization, u"-"_s);
}

TEST_F(HttpDownloadCredentialsTest, download_redirectFromTlsToPlain_nothingIsSentInTheClear)
{
    NginxServer plain;
    plain.addFile(u"a"_s, "hello");
    const SelfSignedCertificate trusted(folder.path());
    options.certificate = trusted.certificate;
    options.certificateKey = trusted.key;
    options.directives = u"location /a { return 302 %1; }"_s.arg(plain.url(u"a"_s));
    options.user.clear();
    NginxServer encrypted(options);
    auto settings = settingsWith("machine 127.0.0.1 login me password pass\n");
    settings.caFile = trusted.certificate;
    ASSERT_EQ(download(targetOf(encrypted.url(u"a"_s)), &sink, settings), Error());
    EXPECT_NE(encrypted.waitForRequests(1).constFirst().authorization, u"-"_s);
    EXPECT_EQ(plain.waitForRequests(1).constFirst().authorization, u"-"_s);
}

TEST(HttpDownloadTlsTest, download_selfSignedServer_isRefused)
{
    QTemporaryDir folder;
    const SelfSignedCertificate own(folder.path());
    NginxServer::Options options;
    options.certificate = own.certificate;
    options.certificateKey = own.key;
    NginxServer server(options);
    server.addFile(u"a"_s, "hello");
    QuickSettings settings;
    FileSink sink;
    const Error error = download(targetOf(server.url(u"a"_s)), &sink, settings);
    EXPECT_EQ(error.errorCode(), ErrorCode::OperationFailed);
    EXPECT_TRUE(error.errorMessage().contains(u"certificate"_s))
        << qPrintable(error.errorMessage());
    EXPECT_TRUE(settings.waits->empty());
    EXPECT_TRUE(server.requests().isEmpty());

    settings.caFile = own.certificate;
    EXPECT_EQ(download(targetOf(server.url(u"a"_s)), &sink, settings), Error());
}

TEST(HttpDownloadTlsTest, download_certificateOfAnotherName_isRefused)
{
    QTemporaryDir folder;
    const SelfSignedCertificate own(folder.path());
    NginxServer::Options options;
    options.certificate = own.certificate;
    options.certificateKey = own.key;
    NginxServer server(options);
    QuickSettings settings;
    settings.caFile = own.certificate;
    FileSink sink;
    const QString url = u"https://127.0.0.2:%1/a"_s.arg(server.port());
    EXPECT_TRUE(download(targetOf(url), &sink, settings).hasError());
}

TEST(HttpDownloadTest, download_largeFile_needsLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "What is freed is not given back here.";
#endif
    NginxServer server;
    server.addSparseFile(u"big"_s, 256LL << 20);
    NullSink sink;
    const qint64 before = ownMemory();
    ASSERT_EQ(download(targetOf(server.url(u"big"_s)), &sink, QuickSettings()), Error());
    EXPECT_EQ(sink.total, 256LL << 20);
    EXPECT_LT(sink.mostMemory - before, 8LL << 20);
}

TEST(HttpDownloadTest, download_sizeBeyond32Bits_isTold)
{
    NginxServer server;
    constexpr qint64 size = 80'000'000'000;
    server.addSparseFile(u"huge"_s, size);
    std::optional<qint64> told;
    bool enough = false;
    HttpWatch watch;
    watch.isCanceled = [&enough] {
        return enough;
    };
    watch.report = [&](qint64 done, std::optional<qint64> total) {
        told = total;
        enough = done > 0;
    };
    NullSink sink;
    const Error error = download(targetOf(server.url(u"huge"_s)), &sink, QuickSettings(), watch);
    EXPECT_EQ(error.errorCode(), ErrorCode::Canceled);
    EXPECT_EQ(told, size);
}

} // namespace
} // namespace zel
