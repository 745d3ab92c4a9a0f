#include "ZelcacheCli.h"

#include "NginxServer.h"
#include "Printers.h"

#include <QDirIterator>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

/// What is secret in a reference stays out of the answer, the log, the trace and every file.
class SecretsCliTest : public ZelcacheCli
{
protected:
    /// Runs a command that tells as much as it can.
    int exitCodeOf(const QStringList &command, const QString &reference)
    {
        const QStringList talkative { u"-vv"_s, u"--trace"_s, cache.outside(u"trace"_s) };
        const auto run = start(talkative + command + QStringList { reference });
        const int code = run->exitCode();
        EXPECT_FALSE(run->output().contains(secret)) << qPrintable(reference);
        EXPECT_FALSE(run->errors().contains(secret))
            << qPrintable(reference) << run->errors().toStdString();
        return code;
    }

    void expectNoFileHasIt() const
    {
        QDirIterator files(cache.outside(QString()), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        int seen = 0;
        for (; files.hasNext(); ++seen) {
            const QString path = files.next();
            EXPECT_FALSE(path.contains(QString::fromLatin1(secret)));
            EXPECT_FALSE(readFile(path).contains(secret)) << qPrintable(path);
        }
        EXPECT_GT(seen, 1);
    }

    const QByteArray secret = "geheim123";
};

TEST_F(SecretsCliTest, everyCommand_passwordInTheReference_isNowhere)
{
    for (const QString &reference :
         { u"http://me:geheim123@127.0.0.1:1/a"_s, u"http://me:x/geheim123@127.0.0.1:1/a"_s,
           u"http://me:geheim123#x@127.0.0.1/a"_s, u"share://me:geheim123@host/a"_s,
           u"file://me:geheim123@host/a"_s, u"unknown://me:geheim123@host/a"_s,
           u"me:geheim123@host/a"_s }) {
        for (const QString &command : { u"get"_s, u"exists"_s, u"info"_s, u"path"_s, u"policy"_s,
                                        u"remove"_s, u"recount"_s })
            EXPECT_EQ(exitCodeOf({ command }, reference), 2) << qPrintable(reference);
    }
    expectNoFileHasIt();
}

TEST_F(SecretsCliTest, surplusArgument_passwordInIt_isNowhere)
{
    const QString reference = u"https://me:geheim123@127.0.0.1:1/a"_s;
    EXPECT_EQ(exitCodeOf({ u"status"_s }, reference), 2);
    EXPECT_EQ(exitCodeOf({ u"info"_s, u"https://127.0.0.1:1/b"_s }, reference), 2);
}

TEST_F(SecretsCliTest, get_signedAddress_signatureIsNowhere)
{
    const NginxServer server;
    server.addFile(u"run1.raw"_s, "content");
    const QString query = u"?token=geheim123&X-Amz-Signature=geheim123"_s;
    EXPECT_EQ(exitCodeOf({ u"get"_s }, server.url(u"run1.raw"_s) + query), 0);
    EXPECT_EQ(exitCodeOf({ u"info"_s }, server.url(u"run1.raw"_s) + query), 0);
    EXPECT_EQ(exitCodeOf({ u"get"_s }, server.url(u"missing.raw"_s) + query), 1);
    EXPECT_TRUE(server.waitForRequests(1).constLast().path.contains(u"geheim123"_s))
        << "was not sent";
    expectNoFileHasIt();
}

TEST_F(SecretsCliTest, get_tokenInThePath_isNowhere)
{
    const NginxServer server;
    const QString url = server.url(u"runs;token=geheim123/run1.raw;jsessionid=geheim123"_s);
    EXPECT_EQ(exitCodeOf({ u"get"_s }, url), 1);
    EXPECT_EQ(exitCodeOf({ u"info"_s }, url), 1);
    EXPECT_TRUE(server.waitForRequests(1).constLast().path.contains(u"geheim123"_s))
        << "was not sent";
    expectNoFileHasIt();
}

} // namespace zel::test
