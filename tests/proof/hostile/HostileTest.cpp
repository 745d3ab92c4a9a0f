#include "CacheInvariants.h"
#include "FolderLook.h"
#include "Proof.h"
#include "ScriptedServer.h"
#include "ZelcacheCli.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace zel::test {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto secret = "geheim123";

/// A reference, and what its server answers to everything; "SELF" in that is its own address.
struct Hostile
{
    friend void PrintTo(const Hostile &hostile, std::ostream *out) { *out << hostile.name; }

    const char *name;
    /// "SELF" stands for the server, "OUT" for a folder beside the cache.
    const char *reference;
    int code;
    QByteArray answer = {};
    /// Part of what the program says, where another failure would have the same code.
    const char *says = "";
    /// Comes again and again behind the answer, for as long as somebody takes it.
    QByteArray endless = {};
};

QByteArray answer(const QByteArray &status, const QByteArray &headers, const QByteArray &body = {})
{
    return ScriptedServer::answer(status, headers, body);
}

QByteArray redirect(const QByteArray &target)
{
    return answer("302 Found", "Location: " + target + "\r\n");
}

/// A page of a server's listing with one file of that name.
QByteArray listingOf(const QByteArray &name)
{
    return answer("200 OK", "Content-Type: application/json\r\n",
                  R"([{"name":")" + name
                      + R"(","type":"file","mtime":"Wed, 01 Jan 2025 00:00:00 GMT","size":4}])");
}

QByteArray sumsOf(const QByteArray &name)
{
    return answer("200 OK", {}, QByteArray(64, 'a') + "  " + name + '\n');
}

QByteArray membersOf(const QByteArray &href, const QByteArray &prolog = {})
{
    const QByteArray collection = "<D:propstat><D:prop><D:resourcetype><D:collection/>"
                                  "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                                  "</D:propstat>";
    const QByteArray file = "<D:propstat><D:prop><D:resourcetype/><D:getcontentlength>4"
                            "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                            "</D:propstat>";
    return answer("207 Multi-Status", "Content-Type: application/xml\r\n",
                  R"(<?xml version="1.0"?>)" + prolog
                      + R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>/run.d/</D:href>)"
                      + collection + "</D:response><D:response><D:href>" + href + "</D:href>" + file
                      + "</D:response></D:multistatus>");
}

} // namespace

/// References and servers that mean harm, against the program as a user runs it.
class HostileTest : public ZelcacheCli, public testing::WithParamInterface<Hostile>
{
protected:
    HostileTest()
        : server([this](const auto &request, auto &connection) {
            QByteArray bytes = GetParam().answer;
            bytes.replace("SELF", "http://" + request.header("Host"));
            bytes.replace("HOST", request.header("Host"));
            const qsizetype body = bytes.indexOf("\r\n\r\n") + 4;
            connection.send(request.method == "HEAD" ? bytes.left(body) : bytes);
            sendWithoutEnd(connection);
        })
    {
        writeFile(cache.outside(u"guarded/passwd"_s), "root:geheim123");
        writeFile(cache.outside(u"guarded/folder/file"_s), "not of the cache");
        EXPECT_TRUE(QFile::link(cache.outside(u"guarded"_s), cache.outside(u"link"_s)));
    }

    /// As much as would fill the memory, to one who does not go before.
    void sendWithoutEnd(ScriptedServer::Connection &connection)
    {
        const QByteArray piece = QByteArray(GetParam().endless).repeated(64 * 1024);
        qint64 sent = 0;
        while (!piece.isEmpty() && sent < mostMemory && connection.send(piece))
            sent += piece.size();
        hasTakenEverything = hasTakenEverything || sent >= mostMemory;
    }

    QString reference() const
    {
        QString text = QString::fromUtf8(GetParam().reference);
        text.replace(u"SELF"_s, u"127.0.0.1:%1"_s.arg(server.port()));
        return text.replace(u"OUT"_s, cache.outside(u"guarded"_s));
    }

    /// Runs a command with little memory; what it says must be fit for a terminal, and no secret.
    int codeOf(const QString &command, const QStringList &furtherOptions = {})
    {
        ProgramRun::Options options;
        options.environment = environment();
        const QStringList line = inCache({ u"-vv"_s, u"--trace"_s, cache.outside(u"trace"_s),
                                           u"--no-progress"_s, command })
            + furtherOptions + QStringList { u"--"_s, reference() };
        ProgramRun run(limiter, QStringList { limit(), program() } + line, options);
        const int code = run.exitCode();
        for (const QByteArray &text : { run.output(), run.errors() }) {
            expect(!text.contains(secret), u"a secret is shown"_s, text);
            expect(std::none_of(text.begin(), text.end(),
                                [](char c) {
                                    const auto byte = static_cast<unsigned char>(c);
                                    return (byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f;
                                }),
                   u"control characters on the terminal"_s, text);
            expect(!text.contains("\xc2\x9b") && !text.contains("\xe2\x80\xae"),
                   u"control characters beyond ASCII"_s, text);
        }
        expect(code >= 0 && code < 128, u"it was ended"_s, run.errors());
        errors = run.errors();
        return code;
    }

    void expect(bool holds, const QString &what, const QByteArray &text)
    {
        violations += holds ? 0 : 1;
        EXPECT_TRUE(holds) << qPrintable(what) << ": " << text.left(3000).toStdString();
    }

    /// Names and bytes of all that lies around the cache.
    QMap<QString, QByteArray> surroundings() const
    {
        return contentsBelow(QFileInfo(cache.baseDir()).path(),
                             { cache.baseDir(), cache.outside(u"trace"_s) });
    }

    void expectGoodNamesInTheCache()
    {
        const QDir data(cache.dataDir());
        for (const QString &file : contentsBelow(data.path(), {}).keys()) {
            const QString path = data.relativeFilePath(file);
            expect(!(u'/' + path).contains(u"/."_s), u"a hidden file was made"_s, path.toUtf8());
            expect(std::all_of(path.begin(), path.end(), [](QChar c) { return c.isPrint(); }),
                   u"a name has control characters"_s, path.toUtf8());
        }
    }

    /// A server is told neither what another address nor what an answer says of passwords.
    void expectNothingToldToServers()
    {
        for (const auto &request : server.requests())
            expect(request.header("authorization").isEmpty() && request.header("cookie").isEmpty(),
                   u"a server is told a secret"_s, request.head);
    }

    void expectNoLinkAndNoSecretInTheCache()
    {
        for (const QString &fault : faultsBelow(cache.baseDir(), secret))
            expect(false, fault, {});
        expect(!readFile(cache.outside(u"trace"_s)).contains(secret), u"a secret in the trace"_s,
               {});
    }

    /// More than the program needs with all that it loads, and far less than what is sent at it.
    static constexpr qint64 mostMemory = 2ll * 1024 * 1024 * 1024;
#ifdef __SANITIZE_ADDRESS__
    // It reserves more addresses than any limit of them allows, and counts what is resident itself.
    static constexpr auto limiter = "env"_L1;
    static QString limit()
    {
        return u"ASAN_OPTIONS=hard_rss_limit_mb=%1"_s.arg(mostMemory >> 20);
    }
    static constexpr qint64 mostMilliseconds = 80'000;
#else
    static constexpr auto limiter = "prlimit"_L1;
    static QString limit()
    {
        return u"--as=%1"_s.arg(mostMemory);
    }
    static constexpr qint64 mostMilliseconds = 20'000;
#endif

    std::atomic<bool> hasTakenEverything = false;
    QByteArray errors;
    int violations = 0;
    const ScriptedServer server;
};

TEST_P(HostileTest, everyCommand_staysInTheCacheAndTellsNoSecret)
{
    const auto before = surroundings();
    QElapsedTimer time;
    time.start();
    EXPECT_EQ(codeOf(u"get"_s), GetParam().code) << errors.toStdString();
    expect(errors.contains(GetParam().says),
           u"it does not say "_s + QString::fromUtf8(GetParam().says), errors);
    const QStringList others = server.requests().isEmpty()
        ? QStringList { u"info"_s, u"exists"_s, u"path"_s, u"recount"_s, u"remove"_s, u"policy"_s }
        : QStringList { u"info"_s, u"remove"_s };
    for (const QString &command : others)
        codeOf(command);
    codeOf(u"info"_s, { u"--json"_s });
    expect(!hasTakenEverything, u"it takes whatever is sent"_s, {});
    expect(time.elapsed() < mostMilliseconds, u"it takes too long"_s, {});
    expect(surroundings() == before, u"something outside has changed"_s, {});
    expectNoLinkAndNoSecretInTheCache();
    expectGoodNamesInTheCache();
    expectNothingToldToServers();
    CacheInvariants invariants(cache.databasePath(), cache.dataDir());
    invariants.except(CacheInvariants::Exception::NoDatabase);
    const QStringList broken = invariants.violations();
    EXPECT_EQ(broken, QStringList());
    recordFigure(u"cases"_s, 1);
    recordFigure(u"operations"_s, 2 + others.size());
    recordFigure(u"violations"_s, violations + broken.size());
}

namespace {

const Hostile references[] = {
    { "traversal", "share:OUT/../guarded/passwd/../../etc", 2 },
    { "encodedTraversal", "share:OUT/%2e%2e/%2e%2e/etc", 2 },
    { "encodedSlash", "share:OUT%2fpasswd", 2 },
    { "drive", "file:C:/windows/win.ini", 2 },
    { "driveInShare", "share:C:\\windows\\win.ini", 2 },
    { "otherHost", "share://me:geheim123@host/share", 2 },
    { "relative", "share:../guarded/passwd", 2 },
    { "nullByte", "share:OUT/passwd%00.raw", 2 },
    { "escapeSequence", "share:OUT/%1b]0;owned%07%1b[2J", 1 },
    { "escapeUnencoded", "share:OUT/\x1b]0;owned\x07\x1b[2J", 2 },
    { "overrideOfDirection", "share:OUT/\u202egpj.exe", 1 },
    { "unknownScheme", "gopher://me:geheim123@host/1", 2 },
    { "passwordInAddress", "http://me:geheim123@SELF/a", 2 },
    { "passwordInListAddress", "list+http://me:geheim123@SELF/a/", 2 },
    { "passwordInDavAddress", "dav://me:geheim123@SELF/a/", 2 },
    { "tokenInAddress", "http://geheim123@SELF/a", 2 },
    { "option", "--cache=/etc", 2 },
};

const Hostile redirects[] = {
    { "toFile", "http://SELF/a?token=geheim123", 1, redirect("file:///etc/passwd"), "\"file:\"" },
    { "toFtp", "http://SELF/a", 1, redirect("ftp://127.0.0.1/a"), "\"ftp:\"" },
    { "toDict", "http://SELF/a", 1, redirect("dict://127.0.0.1:1/geheim123"), "\"dict:\"" },
    { "toGopher", "http://SELF/a", 1, redirect("gopher://127.0.0.1:1/_x"), "\"gopher:\"" },
    { "toShare", "http://SELF/a", 1, redirect("share:/etc/passwd"), "\"share:\"" },
    { "toData", "http://SELF/a", 1, redirect("data:text/plain,geheim123"), "cannot be read" },
    { "toItself", "http://SELF/a", 1, redirect("SELF/a"), "without end" },
    { "withPassword", "http://SELF/a", 1, redirect("http://me:geheim123@HOST/x") },
    { "withControlCharacters", "http://SELF/a", 1, redirect("SELF/\x1b[2J\x07x") },
    { "ofAList", "list+http://SELF/a/", 1, redirect("file:///etc/"), "\"file:\"" },
    { "ofDav", "dav://SELF/run.d/", 1, redirect("file:///etc/"), "\"file:\"" },
};

const Hostile listings[] = {
    { "parent", "list+http://SELF/a/", 4, listingOf("../../../guarded/passwd") },
    { "absolute", "list+http://SELF/a/", 4, listingOf("/etc/passwd") },
    { "encodedParent", "list+http://SELF/a/", 4, listingOf("%2e%2e/x\\u0000y") },
    { "drive", "list+http://SELF/a/", 4, listingOf("C:\\\\x") },
    { "backslashes", "list+http://SELF/a/", 4, listingOf("..\\\\..\\\\x") },
    { "escape", "list+http://SELF/a/", 4, listingOf("\\u001b]0;owned\\u0007") },
    { "driveAlone", "list+http://SELF/a/", 4, listingOf("C:x") },
    { "sumsOfTwoCases", "list+http://SELF/a/SHA256SUMS", 4,
      sumsOf("x\n" + QByteArray(64, 'b') + "  X") },
    { "endless", "list+http://SELF/a/", 4,
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[",
      "too large", "  \n" },
    { "nameTooLong", "list+http://SELF/a/", 4, listingOf(QByteArray(256, 'x')) },
    { "sumsOfDrive", "list+http://SELF/a/SHA256SUMS", 4, sumsOf("C:/x") },
    { "sumsOfParent", "list+http://SELF/a/SHA256SUMS", 4, sumsOf("../../guarded/passwd") },
    { "sumsOfAbsolute", "list+http://SELF/a/SHA256SUMS", 4, sumsOf("/etc/passwd") },
    { "sumsWithEscape", "list+http://SELF/a/SHA256SUMS", 4, sumsOf("\x1b[2Jx") },
    { "davParent", "dav://SELF/run.d/", 4, membersOf("/run.d/../../guarded/passwd") },
    { "davEncodedParent", "dav://SELF/run.d/", 4, membersOf("/run.d/%2e%2e/passwd") },
    { "davEncodedSlash", "dav://SELF/run.d/", 4, membersOf("/run.d/a%2f..%2f..%2fb") },
    { "davAbsoluteElsewhere", "dav://SELF/run.d/", 4, membersOf("/etc/passwd") },
    { "davOtherHost", "dav://SELF/run.d/", 4, membersOf("http://127.0.0.2/run.d/x") },
    { "davEscape", "dav://SELF/run.d/", 4, membersOf("/run.d/%1b]0;owned%07") },
    { "davDoctype", "dav://SELF/run.d/", 4,
      membersOf("/run.d/a", R"(<!DOCTYPE D:multistatus [<!ENTITY x "y">]>)") },
    { "davEndless", "dav://SELF/run.d/", 4,
      "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n"
      "<D:multistatus xmlns:D=\"DAV:\">",
      "too long", "<!-- -->" },
    { "davEndlessText", "dav://SELF/run.d/", 4,
      "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n"
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>",
      "a single part of it is too long", "x" },
    { "davEndlessDepth", "dav://SELF/run.d/", 4,
      "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n"
      "<D:multistatus xmlns:D=\"DAV:\">",
      "nested too deeply", "<x>" },
    { "davEntities", "dav://SELF/run.d/", 4,
      answer(
          "207 Multi-Status", "Content-Type: application/xml\r\n",
          R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY x SYSTEM "file:///etc/passwd">]><a>&x;</a>)") },
};

const Hostile answers[] = {
    { "giganticHeader", "http://SELF/a", 1,
      answer("200 OK", "X-Long: " + QByteArray(20'000'000, 'x') + "\r\n", "data") },
    { "manyHeaders", "http://SELF/a", 1,
      answer("200 OK", QByteArray("X-Many: x\r\n").repeated(1'000'000), "data") },
    { "giganticLength", "http://SELF/a", 7,
      "HTTP/1.1 200 OK\r\nContent-Length: 9000000000000000000\r\nConnection: close\r\n\r\nx" },
    { "lengthBeyondNumbers", "http://SELF/a", 0,
      "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\nConnection: close\r\n\r\nx" },
    { "negativeLength", "http://SELF/a", 1,
      "HTTP/1.1 200 OK\r\nContent-Length: -1\r\nConnection: close\r\n\r\nx" },
    { "packedUnasked", "http://SELF/a", 0, answer("200 OK", "Content-Encoding: gzip\r\n", "x") },
    { "reasonWithControls", "http://SELF/a", 1,
      answer("404 \x1b]0;owned\x07\x1b[2J", {}, "\x1b[2J\x07") },
    { "reasonWithSecret", "http://SELF/a?token=geheim123", 1,
      answer("403 geheim123 is wrong", {}, "token=geheim123") },
    { "refusalWithoutEnd", "http://SELF/a", 1,
      "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n", "404", "no " },
    { "reasonWithPathSecret", "http://SELF/a;jsessionid=geheim123", 1,
      answer("403 Forbidden", {}, "geheim123 has ended") },
    { "reasonWithCredentials", "http://SELF/a", 1,
      answer("403 Forbidden", {}, "Bearer geheim123 refused, ftp://me:geheim123@host/") },
    { "lineWithoutEnd", "http://SELF/a", 1, answer("403 " + QByteArray(100'000, 'x'), {}),
      "xxx..." },
    { "nameWithPath", "http://SELF/a", 0,
      answer("200 OK", "Content-Disposition: attachment; filename=\"../../guarded/passwd\"\r\n",
             "x") },
    { "pathWithTraversal", "http://SELF/%2e%2e/%2e%2e/guarded/passwd", 0,
      answer("200 OK", {}, "x") },
    { "nameOfSlashes", "http://SELF/..%2f..%2f..%2f..%2f..%2f..%2fguarded%2fpasswd", 0,
      answer("200 OK", {}, "x") },
    { "nameWithDot", "http://SELF/.ssh", 0, answer("200 OK", {}, "x") },
    { "nameOfControls", "http://SELF/a%1b[2J%07%0d%0a", 0, answer("200 OK", {}, "x") },
    { "nameTooLong",
      "http://SELF/"
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
      0, answer("200 OK", {}, "x") },
    { "noHttp", "http://SELF/a", 1, "\x1b[2J\x07 geheim123\n" },
    { "cookieAndRefresh", "http://SELF/a", 0,
      answer("200 OK", "Set-Cookie: a=geheim123\r\nRefresh: 0;file:///etc/passwd\r\n", "x") },
};

std::string nameOf(const testing::TestParamInfo<Hostile> &hostile)
{
    return hostile.param.name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(References, HostileTest, testing::ValuesIn(references), nameOf);
INSTANTIATE_TEST_SUITE_P(Redirects, HostileTest, testing::ValuesIn(redirects), nameOf);
INSTANTIATE_TEST_SUITE_P(Listings, HostileTest, testing::ValuesIn(listings), nameOf);
INSTANTIATE_TEST_SUITE_P(Answers, HostileTest, testing::ValuesIn(answers), nameOf);

} // namespace zel::test
