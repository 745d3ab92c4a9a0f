#include "HttpFaultsFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace zel {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace zel::test;

/// A machine whose environment names a proxy, which every name that nobody can look up needs.
class HttpProxyTest : public HttpFaultsFixture
{
protected:
    HttpProxyTest() { qputenv("no_proxy", "127.0.0.1"); }
    ~HttpProxyTest() override
    {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        qputenv("no_proxy", "*"); // as for all tests
    }

    Error downloadFrom(const QString &url)
    {
        return HttpClient(settings).download(targetOf(url), &sink, HttpWatch());
    }

    const QString far = u"http://server.invalid/a.raw"_s;
};

TEST_F(HttpProxyTest, proxyOfTheEnvironment_isAskedUnlessTheServerNeedsNone)
{
    ScriptedServer proxy(serveProperly);
    ScriptedServer near(serveProperly);
    qputenv("http_proxy", proxy.url().toLatin1());
    EXPECT_EQ(downloadFrom(far), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(proxy.requests().constFirst().target, far.toLatin1());
    FileSink other;
    EXPECT_EQ(HttpClient(settings).download(targetOf(near.url()), &other, HttpWatch()), Error());
    EXPECT_EQ(proxy.requests().size(), 1);
}

TEST_F(HttpProxyTest, nameOfTheProxyIsUnknownForAWhile_goesOnAfterContact)
{
    std::atomic<int> asked = 0;
    ScriptedServer proxy([&asked](const auto &request, auto &connection) {
        if (asked++ == 0)
            return closeEarly(connection);
        serveProperly(request, connection);
    });
    const QByteArray known = proxy.url().toLatin1();
    qputenv("http_proxy", known);
    int waits = 0;
    settings.wait = [&](auto) {
        qputenv("http_proxy", ++waits == 1 ? "http://proxy.invalid" : known);
    };
    EXPECT_EQ(downloadFrom(far), Error());
    EXPECT_EQ(sink.content(), content);
    EXPECT_EQ(waits, 2);
}

TEST_F(HttpProxyTest, proxyRefusesToLeadThere_isNotAskedAgain)
{
    ScriptedServer proxy([](const auto &, auto &connection) {
        connection.send(ScriptedServer::answer("403 Forbidden", {}, "No."));
    });
    qputenv("https_proxy", proxy.url().toLatin1());
    const Error error = downloadFrom(u"https://server.invalid/a.raw"_s);
    EXPECT_EQ(error.errorCode(), ErrorCode::OperationFailed);
    EXPECT_TRUE(error.errorMessage().contains(u"403"_s)) << error.errorMessage().toStdString();
    EXPECT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests().constFirst().method, QByteArray("CONNECT"));
}

TEST_F(HttpProxyTest, addressOfTheProxyCannotBeRead_itsPasswordIsNotShown)
{
    for (const char *address : { "http://me:pa/ss@proxy:3128", "socks6://me:pass@proxy:3128" }) {
        qputenv("http_proxy", address);
        EXPECT_EQ(
            downloadFrom(far).errorMessage(),
            u"Unable to fetch the file: the proxy that the environment names cannot be used"_s)
            << address;
    }
}

} // namespace
} // namespace zel
