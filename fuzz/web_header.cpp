// The header lines of the answers to a web fetch, as libcurl hands them over,
// and the cookies the fetch keeps of them. The first byte picks the address
// asked and whether the jar is nearly full already; the rest, split on
// "\n", is the lines of one answer after another, each judged at the line
// that ends its header into one jar, as a fetch that follows redirects does.

#include "FuzzSupport.h"

#include "core/WebFetch.h"
#include "core/WebHeader.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

namespace {
const QString OtherSite = QStringLiteral("other.test");

// A jar whose cookies the target may count, and fill up front so that its
// bound is reached in a few answers.
class Jar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::allCookies;

    void FillNearly()
    {
        static const QList<QNetworkCookie> others = [] {
            QList<QNetworkCookie> cookies;
            for (int i = 0; i < WebFetch::MaxJarCookies - 3; ++i) {
                QNetworkCookie cookie("c" + QByteArray::number(i), "v");
                cookie.setDomain(OtherSite);
                cookie.setPath(QStringLiteral("/"));
                cookies << cookie;
            }
            return cookies;
        }();
        setAllCookies(others);
    }
};

const QUrl &Address(uint8_t pick)
{
    static const QUrl addresses[] = {
        QUrl(QStringLiteral("http://feeds.example.test/news/rss")),
        QUrl(QStringLiteral("https://feeds.example.test/news/rss")),
        QUrl(QStringLiteral("http://192.0.2.7/rss")),
        QUrl(QStringLiteral("https://[2001:db8::7]/rss")),
    };
    return addresses[pick % 4];
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QUrl &url = Address(data[0]);
    Jar jar;
    if (data[0] & 4)
        jar.FillNearly();
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char *>(data) + 1, int(size) - 1).split('\n');

    WebHeader header;
    for (const QByteArray &line : lines) {
        if (!header.Take(line + '\n'))
            continue;
        FUZZ_CHECK(header.CookieLines().size() <= WebFetch::MaxCookiesPerAnswer);
        const int before = jar.allCookies().size();
        WebHeader::KeepCookies(jar, url, header.CookieLines());
        const QList<QNetworkCookie> kept = jar.allCookies();
        FUZZ_CHECK(kept.size() <= WebFetch::MaxJarCookies);
        FUZZ_CHECK(kept.size() - before <= WebFetch::MaxCookiesPerAnswer);
        for (const QNetworkCookie &cookie : kept) {
            if (cookie.domain() == OtherSite)
                continue; // one of the jar's first, which an answer may only push out
            FUZZ_CHECK(!WebHeader::HasControl(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)));
            FUZZ_CHECK(!cookie.isSecure() || url.scheme() == QLatin1String("https"));
        }
    }
    return 0;
}
