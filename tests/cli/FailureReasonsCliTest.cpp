#include "ZelcacheCli.h"

#include "NginxServer.h"
#include "Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

namespace {

/// What a user sees of a failure: it says what went wrong and where.
class FailureReasonsCliTest : public ZelcacheCli
{
protected:
    static void expectFailure(ProgramRun &run, int exitCode, const QStringList &lines)
    {
        EXPECT_EQ(run.exitCode(), exitCode);
        QStringList expected;
        for (const QString &line : lines)
            expected.append(u"zelcache: error: "_s + line);
        EXPECT_EQ(linesOf(run.errors()), expected);
    }
};

/// The same for somebody who may not do everything.
class FailureReasonsAsAnybodyCliTest : public FailureReasonsCliTest
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only the administrator can become somebody else";
        for (const QString &path : { cache.outside(QString()), home.path() })
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    }

    std::unique_ptr<ProgramRun> startIn(const QString &baseDir, const QStringList &arguments) const
    {
        const QStringList command { u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                    program(),          u"--cache"_s,       baseDir };
        ProgramRun::Options options;
        options.environment = environment();
        return std::make_unique<ProgramRun>(u"setpriv"_s, command + arguments, options);
    }
};

} // namespace

TEST_F(FailureReasonsCliTest, get_shareThatIsNotThere_namesThePath)
{
    const QString path = cache.outside(u"none.raw"_s);
    const QString reference = u"share:"_s + path;
    expectFailure(*start({ u"get"_s, reference }), 1,
                  { u"%1: There is no \"%2\"."_s.arg(reference, path) });
}

TEST_F(FailureReasonsCliTest, get_fileThatIsNotThere_namesThePathAndTheReason)
{
    const QString path = cache.outside(u"none.raw"_s);
    const QString reference = u"file:"_s + path;
    const QStringList lines {
        u"%1: Unable to retrieve missing resource: %1"_s.arg(reference),
        u"\"%1\": No such file or directory"_s.arg(path),
    };
    expectFailure(*start({ u"get"_s, reference }), 1, lines);
    const auto json = start({ u"get"_s, u"--json"_s, reference });
    EXPECT_EQ(json->exitCode(), 1);
    const QJsonObject result
        = jsonOf(json->output()).value(u"results"_s).toArray().first().toObject();
    EXPECT_TRUE(result.value(u"error"_s)
                    .toObject()
                    .value(u"message"_s)
                    .toString()
                    .endsWith(u'\n' + lines.last()));
}

TEST_F(FailureReasonsCliTest, get_addressThatIsNotThere_namesItAndTheAnswer)
{
    const NginxServer server;
    const QString reference = server.url(u"none.raw"_s);
    const auto run = start({ u"get"_s, reference });
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_TRUE(run->errors().contains("the server answered 404")) << run->errors().toStdString();
    EXPECT_TRUE(run->errors().contains(reference.toUtf8())) << run->errors().toStdString();
}

TEST_F(FailureReasonsCliTest, commandsForOneReference_badOne_nameItWithoutItsSecrets)
{
    ASSERT_EQ(start({ u"exists"_s, sharedFile(u"a"_s, "a") })->exitCode(), 0);
    for (const QStringList &command :
         { QStringList { u"who"_s }, QStringList { u"why"_s }, QStringList { u"info"_s },
           QStringList { u"path"_s }, QStringList { u"policy"_s }, QStringList { u"add"_s },
           QStringList { u"get"_s, u"--plan"_s } }) {
        QStringList arguments = command + QStringList { u"lims://user:secret@host/a"_s };
        if (command.constFirst() == u"add"_s)
            arguments.append(cache.outside(u"a"_s));
        const auto run = start(arguments);
        EXPECT_EQ(run->exitCode(), 2) << qPrintable(arguments.join(u' '));
        EXPECT_TRUE(run->errors().startsWith("zelcache: error: lims://host/a: "))
            << run->errors().toStdString();
    }
}

TEST_F(FailureReasonsCliTest, get_unknownScheme_namesItAndTheKnownOnes)
{
    const auto run = start({ u"get"_s, u"lims:a"_s });
    EXPECT_EQ(run->exitCode(), 2);
    EXPECT_TRUE(run->errors().contains("scheme \"lims\" are not known. Known schemes: dav"))
        << run->errors().toStdString();
}

TEST_F(FailureReasonsAsAnybodyCliTest, get_inAFolderWithoutPermission_saysThatAndNotThatItIsMissing)
{
    const QString path = cache.outside(u"locked/a.raw"_s);
    writeFile(path, "data");
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0700), 0);
    const QString own = cache.addBaseDir(u"own"_s);
    for (const QString &scheme : { u"share:"_s, u"file:"_s }) {
        const auto run = startIn(own, { u"get"_s, scheme + path });
        EXPECT_EQ(run->exitCode(), 1);
        const QString errors = QString::fromUtf8(run->errors());
        EXPECT_TRUE(errors.contains(path)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(u"Permission denied"_s)) << errors.toStdString();
        EXPECT_FALSE(errors.contains(u"There is no"_s)) << errors.toStdString();
    }
}

TEST_F(FailureReasonsAsAnybodyCliTest, get_cacheWithoutPermission_namesTheFolderThatRefuses)
{
    const QString reference = sharedFile(u"a.raw"_s, "a");
    const QString folder = cache.outside(u"closed"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto run = startIn(folder + u"/new/cache"_s, { u"get"_s, reference });
    EXPECT_EQ(run->exitCode(), 8);
    EXPECT_EQ(linesOf(run->errors()).last(),
              u"zelcache: error: \"%1\": Permission denied"_s.arg(folder));
}

TEST_F(FailureReasonsAsAnybodyCliTest, get_dataWithoutPermission_namesTheFolderThatRefuses)
{
    const QString reference = sharedFile(u"a.raw"_s, "a");
    const QString own = cache.addBaseDir(u"own"_s);
    EXPECT_EQ(startIn(own, { u"exists"_s, reference })->exitCode(), 0); // makes the cache
    const QString data = own + u"/Cache"_s;
    ASSERT_TRUE(QDir().mkpath(data));
    const QByteArray name = QFile::encodeName(data);
    ASSERT_EQ(::chown(name.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(name.constData(), 0755), 0);
    const auto run = startIn(own, { u"get"_s, reference });
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_EQ(linesOf(run->errors()).last(),
              u"zelcache: error: \"%1\": Permission denied"_s.arg(data));
}

} // namespace zel::test
