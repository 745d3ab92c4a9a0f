#include "HttpFaultsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zel {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace zel::test;

using HttpFaultsTest = HttpFaultsFixture;

TEST_F(HttpFaultsTest, closesEarly_goesOnFromThere)
{
    std::atomic<int> asked = 0;
    ScriptedServer server([&asked](const auto &request, auto &connection) {
        if (asked++ == 0)
            closeEarly(connection);
        else
            serveProperly(request, connection);
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(server.requests()[1].header("range"), QByteArray("bytes=4-"));
    EXPECT_EQ(server.requests()[1].header("if-range"), QByteArray("\"one\""));
}

TEST_F(HttpFaultsTest, resetsConnection_goesOnFromThere)
{
    std::atomic<int> asked = 0;
    ScriptedServer server([&asked](const auto &request, auto &connection) {
        if (asked++ > 0)
            return serveProperly(request, connection);
        connection.reset();
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    EXPECT_EQ(sink.content(), content);
}

TEST_F(HttpFaultsTest, liesAboutItsLength_isIntegrityFailureAfterAllTries)
{
    ScriptedServer server([](const auto &, auto &connection) { closeEarly(connection); });
    const Error error = download(server, &sink, settings);
    EXPECT_EQ(int(error.errorCode()), 6);
    EXPECT_EQ(int(settings.waits->size()), settings.retries);
}

TEST_F(HttpFaultsTest, sendsMoreThanItAnnounced_onlyTheAnnouncedBytesCount)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer("200 OK", etag, content) + "and more");
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    EXPECT_EQ(sink.content(), content);
}

TEST_F(HttpFaultsTest, sendsMoreThanTheRest_isIntegrityFailure)
{
    std::atomic<int> asked = 0;
    ScriptedServer server([&asked](const auto &, auto &connection) {
        if (asked++ == 0)
            return closeEarly(connection);
        connection.send(ScriptedServer::answer("206 P", etag + "Content-Range: bytes 4-9/10\r\n",
                                               "456789 and more"));
    });
    const Error error = download(server, &sink, settings);
    EXPECT_EQ(int(error.errorCode()), 6);
    EXPECT_TRUE(error.errorMessage().contains(u"more bytes came"_s));
}

TEST_F(HttpFaultsTest, stalls_isBrokenOffAndGoesOn)
{
    settings.giveUpSoon();
    std::atomic<int> asked = 0;
    ScriptedServer server([&asked](const auto &request, auto &connection) {
        if (asked++ > 0)
            return serveProperly(request, connection);
        closeEarly(connection);
        connection.stall();
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(server.requests()[1].header("range"), QByteArray("bytes=4-"));
}

TEST_F(HttpFaultsTest, neverAnswers_failsAfterAllTries)
{
    settings.retries = 1;
    settings.giveUpSoon();
    ScriptedServer server([](const auto &, auto &connection) { connection.stall(); });
    const Error error = download(server, &sink, settings);
    EXPECT_EQ(error.errorCode(), ErrorCode::OperationFailed);
    EXPECT_EQ(error.errorMessage(), u"Unable to fetch the file: the server has stopped sending"_s);
    server.waitForRequests(2);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(HttpFaultsTest, slowButSteady_isNoStall)
{
    settings.stallBytes = 1;
    settings.stallTime = std::chrono::seconds(3);
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 35\r\n\r\n");
        for (int i = 0; i < 35; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            connection.send("x");
        }
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpFaultsTest, redirectsForEver_fails)
{
    settings.redirects = 3;
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer("302 Found", "Location: /again\r\n", {}));
    });
    const Error error = download(server, &sink, settings);
    EXPECT_EQ(error.errorMessage(),
              u"Unable to fetch the file: the server redirects without end"_s);
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(HttpFaultsTest, redirectsToFile_isNotFollowed)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(
            ScriptedServer::answer("302 Found", "Location: file:///etc/hostname\r\n", {}));
    });
    const Error error = download(server, &sink, settings);
    EXPECT_EQ(error.errorCode(), ErrorCode::OperationFailed);
    EXPECT_TRUE(error.errorMessage().contains(u"\"file:\""_s));
    EXPECT_EQ(sink.size(), 0);
}

TEST_F(HttpFaultsTest, redirectWithEndlessBody_isFollowedAllTheSame)
{
    ScriptedServer server([](const auto &request, auto &connection) {
        if (request.target == "/new")
            return serveProperly(request, connection);
        connection.send("HTTP/1.1 302 Found\r\nLocation: /new\r\n\r\n");
        while (connection.send(QByteArray(65536, 'x'))) { }
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    EXPECT_EQ(sink.content(), content);
}

TEST_F(HttpFaultsTest, busyWithRetryAfter_isWaitedFor)
{
    std::atomic<int> asked = 0;
    ScriptedServer server([&asked](const auto &request, auto &connection) {
        if (asked++ > 0)
            return serveProperly(request, connection);
        connection.send(ScriptedServer::answer("503 Busy", "Retry-After: 17\r\n", {}));
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    ASSERT_EQ(settings.waits->size(), 1U);
    EXPECT_EQ(settings.waits->front(), std::chrono::seconds(17));
}

TEST_F(HttpFaultsTest, busyForTooLong_isNotWaitedFor)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(
            ScriptedServer::answer("503 Busy", "Retry-After: 86400\r\n", "closed until tomorrow"));
    });
    EXPECT_EQ(download(server, &sink, settings).errorMessage(),
              u"Unable to fetch the file: the server answered 503 Busy: closed until tomorrow"_s);
    EXPECT_TRUE(settings.waits->empty());
}

TEST_F(HttpFaultsTest, staysInTrouble_pausesGrowUpToTheLongest)
{
    settings.retries = 8;
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer("502 Bad Gateway", {}, {}));
    });
    EXPECT_TRUE(download(server, &sink, settings).hasError());
    ASSERT_EQ(settings.waits->size(), 8U);
    EXPECT_GE(settings.waits->front(), std::chrono::seconds(1));
    EXPECT_LE(settings.waits->front(), std::chrono::milliseconds(1250));
    EXPECT_GE(settings.waits->back(), std::chrono::seconds(30));
    EXPECT_LE(settings.waits->back(), std::chrono::milliseconds(37500));
}

TEST_F(HttpFaultsTest, progressBetweenFaults_triesAreCountedAnew)
{
    settings.retries = 1;
    ScriptedServer server([](const auto &request, auto &connection) {
        const QByteArray range = request.header("range");
        const qsizetype first = range.mid(6, range.size() - 7).toLongLong();
        connection.send((range.isEmpty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 P\r\n") + etag
                        + "Content-Range: bytes " + QByteArray::number(first) + "-9/10\r\n"
                        + "Content-Length: " + QByteArray::number(10 - first) + "\r\n\r\n"
                        + content.mid(first, 1));
    });
    ASSERT_EQ(download(server, &sink, settings), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(server.requests().size(), 10);
}

TEST_F(HttpFaultsTest, giganticHead_isRefused)
{
    settings.headBytes = 64 * 1024;
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send("HTTP/1.1 200 OK\r\n");
        while (connection.send("X-Filler: " + QByteArray(1000, 'x') + "\r\n")) { }
    });
    const Error error = download(server, &sink, settings);
    EXPECT_EQ(error.errorMessage(),
              u"Unable to fetch the file: the head of the server's answer is too long"_s);
    EXPECT_TRUE(settings.waits->empty());
}

TEST_F(HttpFaultsTest, giganticHeaderLine_isRefused)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send("HTTP/1.1 200 OK\r\nX-Filler: ");
        while (connection.send(QByteArray(65536, 'x'))) { }
    });
    EXPECT_EQ(download(server, &sink, settings).errorCode(), ErrorCode::OperationFailed);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpFaultsTest, speaksNoHttp_fails)
{
    ScriptedServer server(
        [](const auto &, auto &connection) { connection.send("SSH-2.0-hello\r\n\r\n"); });
    EXPECT_EQ(download(server, &sink, settings).errorCode(), ErrorCode::OperationFailed);
    EXPECT_EQ(sink.size(), 0);
}

TEST_F(HttpFaultsTest, refusalEchoesSecrets_theyAreLeftOut)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer(
            "403 Forbidden", {},
            "<html><style>p{}</style><p>Signature s3cr3t/x of 4f2a=9 is wrong.\r\n\x1b[31m"
            "Authorization: Basic bWU6cGFzcw== for http://me:pass@host/</p></html>"));
    });
    const QString url = server.url(u"a;jsessionid=4f2a%3D9?sig=s3cr3t%2Fx"_s);
    const Error error = HttpClient(settings).download(targetOf(url), &sink, HttpWatch());
    EXPECT_EQ(
        error.errorMessage(),
        u"Unable to fetch the file: the server answered 403 Forbidden: Signature ... of ... is "
        "wrong. [31mAuthorization: Basic ... for http://...@host/"_s);
}

TEST_F(HttpFaultsTest, drips_isWrittenLongBeforeMuchHasCome)
{
    class TellingSink : public FileSink
    {
    public:
        Error write(const QByteArray &bytes) override
        {
            hasBytes = true;
            return FileSink::write(bytes);
        }
        std::atomic<bool> hasBytes = false;
    };
    TellingSink telling;
    settings.gatherTime = std::chrono::milliseconds(1);
    constexpr int size = 200'000; // on a fast line it would be written as a whole
    std::atomic<int> sent = 0;
    ScriptedServer server([&](const auto &, auto &connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size)
                        + "\r\n\r\n");
        while (!telling.hasBytes && sent < size && connection.send("x"))
            ++sent;
        connection.send(QByteArray(size - sent, 'x'));
    });
    EXPECT_EQ(HttpClient(settings).download(targetOf(server.url(u"a"_s)), &telling, HttpWatch()),
              Error());
    EXPECT_LT(sent, size);
    EXPECT_EQ(telling.size(), size);
}

TEST_F(HttpFaultsTest, refusalOfAShortValue_keepsItsStatus)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer("401 Unauthorized", {}, "Code 401, not 1."));
    });
    const QString url = server.url(u"a?download=1&id=%34%30%31"_s);
    const Error error = HttpClient(settings).download(targetOf(url), &sink, HttpWatch());
    EXPECT_EQ(
        error.errorMessage(),
        u"Unable to fetch the file: the server answered 401 Unauthorized: Code 401, not 1."_s);
}

TEST_F(HttpFaultsTest, refusalOfAShortValueWithTheNameOfASecret_leavesItOut)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer("403 Forbidden", {}, "Not abc, and not 1."));
    });
    const QString url = server.url(u"a?download=1&pwd=%61bc"_s);
    const Error error = HttpClient(settings).download(targetOf(url), &sink, HttpWatch());
    EXPECT_EQ(
        error.errorMessage(),
        u"Unable to fetch the file: the server answered 403 Forbidden: Not ..., and not 1."_s);
}

TEST_F(HttpFaultsTest, longRefusal_isCutShort)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send("HTTP/1.1 404 Not Found\r\n\r\n");
        while (connection.send(QByteArray(65536, 'x'))) { }
    });
    EXPECT_LT(download(server, &sink, settings).errorMessage().size(), 300);
}

TEST_F(HttpFaultsTest, longReason_onlyItsBeginningIsRead)
{
    ScriptedServer server([](const auto &, auto &connection) {
        const QByteArray reason = QByteArray("<head>").repeated(10'000) + "</head>words";
        connection.send("HTTP/1.1 404 " + reason + "\r\n\r\n");
    });
    EXPECT_EQ(download(server, &sink, settings).errorMessage(),
              u"Unable to fetch the file: the server answered 404"_s);
}

TEST_F(HttpFaultsTest, manyTransfersOfOneHost_twoAtOnce)
{
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    int came = 0;
    int most = 0;
    ScriptedServer server([&](const auto &request, auto &connection) {
        {
            std::unique_lock lock(mutex);
            most = std::max(most, ++inside);
            ++came;
            changed.notify_all();
            // The first one stays until there is a second one.
            changed.wait_for(lock, std::chrono::seconds(10), [&came] { return came >= 2; });
            --inside;
        }
        serveProperly(request, connection);
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            FileSink own;
            EXPECT_EQ(download(server, &own, QuickSettings()), Error());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(most, 2);
}

/// For bytes without an end.
class ForgettingSink : public FileSink
{
public:
    Error write(const QByteArray & /*bytes*/) override { return {}; }
};

testing::AssertionResult endsSoonOnceCanceled(const ScriptedServer &server,
                                              const HttpSettings &settings)
{
    std::atomic<bool> canceled = false;
    HttpWatch watch;
    watch.isCanceled = [&canceled] {
        return canceled.load();
    };
    Error error;
    std::thread transfer;
    const auto start = [&] {
        canceled = false;
        transfer = std::thread([&] {
            ForgettingSink sink;
            error = download(server, &sink, settings, watch);
        });
    };
    const auto cancel = [&] {
        canceled = true;
        transfer.join();
        EXPECT_EQ(error.errorCode(), ErrorCode::Canceled);
    };
    return test::endsSoonOnceCanceled({ start, cancel }, server);
}

TEST_F(HttpFaultsTest, cancel_whileServerIsSilent_isSeenSoon)
{
    ScriptedServer server([](const auto &, auto &connection) { connection.stall(); });
    EXPECT_TRUE(endsSoonOnceCanceled(server, settings));
}

TEST_F(HttpFaultsTest, cancel_whileBytesPour_isSeenSoon)
{
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n");
        while (connection.send(QByteArray(65536, 'x'))) { }
    });
    EXPECT_TRUE(endsSoonOnceCanceled(server, settings));
}

TEST_F(HttpFaultsTest, cancel_whileWaitingForNextTry_isSeenSoon)
{
    settings.wait = nullptr;
    settings.backOff = std::chrono::minutes(1);
    ScriptedServer server([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer("503 Busy", {}, {}));
    });
    EXPECT_TRUE(endsSoonOnceCanceled(server, settings));
}

} // namespace
} // namespace zel
