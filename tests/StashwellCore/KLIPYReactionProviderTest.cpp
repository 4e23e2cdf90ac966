/*
 * Checks the KLIPY reaction client at three depths: its address building, host check and page
 * decoding are called directly, its refusals and shutdown run over a fake transport, and whole
 * exchanges run over real HTTP against local servers. The helpers at the top build the service's
 * JSON, GIF-like bytes and reaction values, and Answer holds what a callback delivers until a test
 * has waited for it. In the HTTP tests a request goes from the client through a routing transport
 * to the server standing in for its host, whose respond function picks the reply from the request
 * target. A test therefore sets respond before it starts a request, waits for the answer, and only
 * then reads the requests the server recorded.
 */
#include "StashwellCore/KLIPYReactionProvider.h"

#include "LocalHttpServerFixture.h"
#include "Platform/Fake/FakeHttpTransport.h"
#include "Platform/Linux/NetworkHttpTransport.h"
#include "Platform/Linux/SystemClock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using TestSupport::LocalHttpServer;

namespace {

// Holds a capital, digits, an underscore and a hyphen, which must all appear unescaped in the path
// of the expected addresses.
const QString key = QStringLiteral("Key_123-abc");
const QString customer = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

QJsonObject media(const QString& url, int width = 320, int height = 200)
{
    return QJsonObject { { QStringLiteral("url"), url }, { QStringLiteral("width"), width },
        { QStringLiteral("height"), height } };
}

// Gives an address on the host that the client accepts for media, so an item built with it is not
// dropped because of where it points.
QString staticURL(const QString& name)
{
    return QStringLiteral("https://static.klipy.com/") + name;
}

// A GIF result with the given renditions (size → gif media).
QJsonObject item(qint64 id, const QJsonObject& renditions)
{
    // Each rendition is nested as size, then format, then media, so a size such as hd ends up as
    // file.hd.gif with its url, width and height.
    QJsonObject file;
    for (auto size = renditions.begin(); size != renditions.end(); ++size)
        file.insert(size.key(), QJsonObject { { QStringLiteral("gif"), size.value() } });
    return QJsonObject { { QStringLiteral("id"), id },
        { QStringLiteral("slug"), QStringLiteral("slug-%1").arg(id) },
        { QStringLiteral("title"), QStringLiteral("Title %1").arg(id) },
        { QStringLiteral("type"), QStringLiteral("gif") }, { QStringLiteral("file"), file } };
}

QJsonObject fullItem(qint64 id)
{
    // The two sizes differ in both address and dimensions, so a test can tell which was used: xs
    // should become the preview, while hd should supply the full GIF and the reported 498 by 280.
    return item(id,
        QJsonObject {
            { QStringLiteral("hd"), media(staticURL(QStringLiteral("%1/hd.gif").arg(id)), 498, 280) },
            { QStringLiteral("xs"), media(staticURL(QStringLiteral("%1/xs.gif").arg(id)), 90, 50) } });
}

// The outer data object holds the paging fields and an inner data array holds the items. The
// defaults describe a successful, single, last page.
QByteArray envelope(const QJsonArray& items, bool result = true, int page = 1, bool hasNext = false)
{
    return QJsonDocument(
        QJsonObject {
            { QStringLiteral("result"), result },
            { QStringLiteral("data"),
                QJsonObject { { QStringLiteral("data"), items }, { QStringLiteral("current_page"), page },
                    { QStringLiteral("has_next"), hasNext } } },
        })
        .toJson(QJsonDocument::Compact);
}

// Provider and slug are ones the client accepts, so a test can change one field and know that this
// field caused the refusal.
ReactionGIF gifAt(const QString& gifURL, const QString& previewURL = staticURL(QStringLiteral("p.gif")))
{
    return ReactionGIF { QStringLiteral("1"), QStringLiteral("slug-1"), QStringLiteral("GIF"),
        QUrl(previewURL), QUrl(gifURL), 10, 10, QStringLiteral("KLIPY") };
}

// Makes a body of exactly the given size that starts like a GIF. The header takes 6 bytes, so
// gifBytes(100) adds 94 filler bytes; size should be at least 6, as the header is written whatever
// the size.
QByteArray gifBytes(qint64 size)
{
    QByteArray bytes("GIF89a");
    bytes.append(QByteArray(size - bytes.size(), 'g'));
    return bytes;
}

// Catches one asynchronous answer. The callback keeps a pointer to this object, so the object must
// stay where it is and outlive the request. A later answer would replace an earlier one unnoticed,
// which is why the test that counts answers collects them in vectors instead.
template <typename T> struct Answer {
    std::optional<ReactionResult<T>> result;
    std::function<void(ReactionResult<T>)> callback()
    {
        return [this](ReactionResult<T> r) { result.emplace(std::move(r)); };
    }
    bool wait()
    {
        return TestSupport::waitUntil([this] { return result.has_value(); }, std::chrono::seconds(20));
    }
    // Gives nothing in three cases: no answer yet, a success, or a failure that carries no
    // ReactionError. An empty value is therefore no proof of success, and tests that expect
    // success check ok() themselves.
    std::optional<ReactionError> error() const
    {
        return result && !result->ok() ? result->failure().reactionError() : std::nullopt;
    }
};

// The client against a local server that stands in for the API host and one static host.
class KLIPYOverHttp : public ::testing::Test {
protected:
    // Maps the two public host names to the local origins. The client goes on building and
    // checking its usual https addresses, and only the transport beneath it knows where the
    // requests really end up.
    KLIPYOverHttp()
        : network(clock)
        , route(network)
    {
        route.route(KLIPYReactionProvider::apiHost(), api.origin());
        route.route(QStringLiteral("static.klipy.com"), media.origin());
    }

    // Declaration order matters here: the network uses the clock, the route uses the network and
    // the client uses the route. Members are destroyed in reverse, so the client goes first, while
    // everything it depends on still exists.
    Platform::SystemClock clock;
    Platform::NetworkHttpTransport network;
    TestSupport::LoopbackRouteTransport route;
    LocalHttpServer api;
    // Within the fixture's tests this name hides the media() helper above, so rendition JSON has
    // to come from fullItem() or item() there.
    LocalHttpServer media;
    KLIPYReactionProvider client { key, customer, QStringLiteral("us"), route };
};

} // namespace

TEST(KLIPYReactionProvider, FormsListAddressesInTheServicesOrder)
{
    Platform::FakeHttpTransport transport;
    // The space and ampersand in the identifier must come out as %20 and %26. Left raw, the
    // ampersand would end customer_id early and start another parameter.
    KLIPYReactionProvider client(key, QStringLiteral("cust omer&1"), QStringLiteral("us"), transport);

    // Page 0 is raised to 1, as the expected address shows.
    const auto trending = client.requestURL(QStringLiteral("trending"), QString(), 0);
    ASSERT_TRUE(trending.ok());
    EXPECT_EQ(trending.value().toString(QUrl::FullyEncoded),
        QStringLiteral("https://api.klipy.com/api/v1/Key_123-abc/gifs/trending"
                       "?page=1&per_page=24&customer_id=cust%20omer%261&locale=us&format_filter=gif"));

    const auto search = client.requestURL(QStringLiteral("search"), QStringLiteral("cats & dogs+1"), 3);
    ASSERT_TRUE(search.ok());
    const QUrlQuery query(search.value());
    // The search text comes after the parameters that trending also has, so it is looked for as
    // the last item. Decoding must give back the ampersand and the plus sign unchanged.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).last(),
        (std::pair<QString, QString>(QStringLiteral("q"), QStringLiteral("cats & dogs+1"))));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("page")), QStringLiteral("3"));

    // At most 200 user-perceived characters, however many bytes they take.
    const QString longQuery(250, u'a');
    const auto cut = client.requestURL(QStringLiteral("search"), longQuery, 1);
    EXPECT_EQ(
        QUrlQuery(cut.value()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), longQuery.left(200));
    // Each thumb with its skin tone is one visible character but two code points and four UTF-16
    // units, so 200 of them fill 800 units. A cut at 200 units would keep only 50; the right cut
    // keeps all 200 and drops just the trailing x, the 201st character.
    QString emoji;
    for (int i = 0; i < 200; ++i)
        emoji += QStringLiteral("👍🏽");
    const auto whole = client.requestURL(QStringLiteral("search"), emoji + QStringLiteral("x"), 1);
    EXPECT_EQ(QUrlQuery(whole.value()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), emoji);

    // Recents are not a plain list for requestURL, because their address carries the customer
    // identifier in the path instead of the query.
    EXPECT_EQ(client.requestURL(QStringLiteral("recent"), QString(), 1).failure().reactionError(),
        ReactionError::invalidResponse());
    const auto scoped = client.scopedURL(QStringLiteral("share"), QStringLiteral("happy-cat_2"));
    EXPECT_EQ(scoped.value().toString(QUrl::FullyEncoded),
        QStringLiteral("https://api.klipy.com/api/v1/Key_123-abc/gifs/share/happy-cat_2"));
    // An empty component is refused, as it would leave an address that names no item to share.
    EXPECT_EQ(client.scopedURL(QStringLiteral("share"), QString()).failure().reactionError(),
        ReactionError::invalidResponse());
}

// Recents are used here because both the key and the customer identifier become path segments, so
// both have to pass the strict check. In a query the identifier may hold other characters, as the
// address test above shows with a space and an ampersand.
TEST(KLIPYReactionProvider, RefusesBadKeysAndComponentsBeforeSendingAnything)
{
    Platform::FakeHttpTransport transport;
    struct Case {
        QString key;
        QString customer;
        std::optional<ReactionError> expected;
    };
    // A dot or a slash is refused in a path segment, and an empty key has an error of its own. The
    // last key ends in an Arabic letter and digit and passes, so the check is not limited to ASCII
    // letters and digits.
    const std::vector<Case> cases {
        { QString(), customer, ReactionError::missingAPIKey() },
        { QStringLiteral("key.v2"), customer, ReactionError::invalidResponse() },
        { QStringLiteral("key/other"), customer, ReactionError::invalidResponse() },
        { key, QStringLiteral("customer.1"), ReactionError::invalidResponse() },
        { QStringLiteral("ключ٣"), customer, std::nullopt },
    };
    for (const Case& c : cases) {
        KLIPYReactionProvider client(c.key, c.customer, QStringLiteral("us"), transport);
        Answer<ReactionGIFPage> answer;
        client.recent(1, answer.callback());
        ASSERT_TRUE(answer.wait());
        // For the accepted key only the arrival of an answer matters here; the request count below
        // shows that it reached the transport.
        if (c.expected) {
            EXPECT_EQ(answer.error(), c.expected) << c.key.toStdString();
        }
    }
    // Only the last client, whose key and identifier pass, sent anything.
    EXPECT_EQ(transport.requests.size(), 1);

    KLIPYReactionProvider client(key, customer, QStringLiteral("us"), transport);
    Answer<std::monostate> share;
    ReactionGIF other = gifAt(staticURL(QStringLiteral("a.gif")));
    // A GIF from another provider must not be reported to this service, and the unchanged request
    // count shows that the refusal came before sending.
    other.provider = QStringLiteral("Elsewhere");
    client.recordShare(other, share.callback());
    ASSERT_TRUE(share.wait());
    EXPECT_EQ(share.error(), ReactionError::invalidResponse());
    EXPECT_EQ(transport.requests.size(), 1);
}

TEST(KLIPYReactionProvider, AllowsOnlyHttpsToTheServicesOwnHosts)
{
    // The host must match as a whole, without regard to case: a name that merely begins with
    // static.klipy.com fails. Port 443 may be written out because it is the https default, while
    // another port, a user name or a relative address is refused.
    const std::vector<std::pair<QString, bool>> cases {
        { QStringLiteral("https://api.klipy.com/x"), true },
        { QStringLiteral("https://static.klipy.com:443/a.gif"), true },
        { QStringLiteral("https://STATIC.KLIPY.COM/a.gif"), true },
        { QStringLiteral("http://static.klipy.com/a.gif"), false },
        { QStringLiteral("https://static.klipy.com:8443/a.gif"), false },
        { QStringLiteral("https://user@static.klipy.com/a.gif"), false },
        { QStringLiteral("https://user:pw@static.klipy.com/a.gif"), false },
        { QStringLiteral("https://evil.example/a.gif"), false },
        { QStringLiteral("https://static.klipy.com.evil.example/a.gif"), false },
        { QStringLiteral("ftp://static.klipy.com/a.gif"), false },
        { QStringLiteral("/relative.gif"), false },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(KLIPYReactionProvider::allowed(QUrl(text)), expected) << text.toStdString();
}

TEST(KLIPYReactionProvider, DecodesPagesAndDropsWhatItCannotShow)
{
    QJsonArray items;
    items.append(fullItem(42));
    // A missing title costs nothing, since the item is kept and titled GIF. A missing slug, as in
    // item 45, drops the item.
    QJsonObject untitled = fullItem(43);
    untitled.remove(QStringLiteral("title"));
    items.append(untitled);
    QJsonObject sticker = fullItem(44);
    sticker.insert(QStringLiteral("type"), QStringLiteral("sticker"));
    items.append(sticker);
    QJsonObject noSlug = fullItem(45);
    noSlug.remove(QStringLiteral("slug"));
    items.append(noSlug);
    // With one usable size, that size serves as both preview and full GIF. Item 46 shows this for
    // sm alone and item 47 for hd alone.
    items.append(
        item(46, QJsonObject { { QStringLiteral("sm"), media(staticURL(QStringLiteral("46/sm.gif"))) } }));
    items.append(
        item(47, QJsonObject { { QStringLiteral("hd"), media(staticURL(QStringLiteral("47/hd.gif"))) } }));
    // A zero side makes a rendition unusable. Item 48 has no other and is dropped, while item 49
    // loses only its xs and survives on its hd.
    items.append(item(
        48, QJsonObject { { QStringLiteral("hd"), media(staticURL(QStringLiteral("48/hd.gif")), 0, 10) } }));
    items.append(item(49,
        QJsonObject { { QStringLiteral("hd"), media(staticURL(QStringLiteral("49/hd.gif"))) },
            { QStringLiteral("xs"), media(staticURL(QStringLiteral("49/xs.gif")), 0, 0) } }));
    items.append(item(
        50, QJsonObject { { QStringLiteral("hd"), media(QStringLiteral("https://cdn.example/50.gif")) } }));
    // The scheme in capitals gets the item dropped. QUrl lower-cases a scheme when it parses, so
    // this depends on looking at the address as the reply spelled it, which makes decoding
    // stricter than allowed().
    items.append(item(51,
        QJsonObject { { QStringLiteral("hd"), media(QStringLiteral("HTTPS://static.klipy.com/51.gif")) } }));
    // A null content counts as no content. A string there makes the whole page fail, as the next
    // test shows.
    QJsonObject nullContent = fullItem(52);
    nullContent.insert(QStringLiteral("content"), QJsonValue::Null);
    items.append(nullContent);

    const auto page = KLIPYReactionProvider::decode(envelope(items, true, 2, true));
    ASSERT_TRUE(page.ok()) << page.failure().message().toStdString();
    EXPECT_EQ(page.value().page, 2);
    EXPECT_TRUE(page.value().hasNext);
    QStringList ids;
    for (const ReactionGIF& gif : page.value().items)
        ids.append(gif.id);
    // Survivors keep the order of the reply, so positions 2 and 3 in the checks below are items 46
    // and 47.
    EXPECT_EQ(ids, (QStringList { "42", "43", "46", "47", "49", "52" }));

    const ReactionGIF& first = page.value().items.at(0);
    EXPECT_EQ(first,
        (ReactionGIF { QStringLiteral("42"), QStringLiteral("slug-42"), QStringLiteral("Title 42"),
            QUrl(staticURL(QStringLiteral("42/xs.gif"))), QUrl(staticURL(QStringLiteral("42/hd.gif"))), 498,
            280, QStringLiteral("KLIPY") }));
    EXPECT_EQ(page.value().items.at(1).title, QStringLiteral("GIF"));
    EXPECT_EQ(page.value().items.at(2).gifURL, page.value().items.at(2).previewURL);
    EXPECT_EQ(page.value().items.at(3).gifURL, page.value().items.at(3).previewURL);

    // A page without items is still a success, and its number and has_next are passed on, so
    // paging can continue past it.
    const auto empty = KLIPYReactionProvider::decode(envelope({}, true, 7, true));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().items.isEmpty());
    EXPECT_EQ(empty.value().page, 7);
    EXPECT_TRUE(empty.value().hasNext);
}

// Unlike the flaws that cost a single item above, each of these fails the page, even where a sound
// item stands beside the bad one.
TEST(KLIPYReactionProvider, RefusesWholePagesThatAreFalseAdvertisedOrMalformed)
{
    QJsonObject ad = fullItem(2);
    ad.insert(QStringLiteral("type"), QStringLiteral("ad"));
    QJsonObject content = fullItem(3);
    content.insert(QStringLiteral("content"), QStringLiteral("<div>buy</div>"));
    QJsonObject stringID = fullItem(4);
    stringID.insert(QStringLiteral("id"), QStringLiteral("4"));
    // Adds a webp rendition without a height next to a valid gif one, so a malformed format fails
    // decoding even though the gif beside it is complete. toObject() returns copies, so hd has to
    // be put back into file, and file into the item, for the change to count.
    QJsonObject noHeight = fullItem(5);
    QJsonObject file = noHeight.value(QStringLiteral("file")).toObject();
    QJsonObject hd = file.value(QStringLiteral("hd")).toObject();
    hd.insert(QStringLiteral("webp"),
        QJsonObject { { QStringLiteral("url"), staticURL(QStringLiteral("5.webp")) },
            { QStringLiteral("width"), 10 } });
    file.insert(QStringLiteral("hd"), hd);
    noHeight.insert(QStringLiteral("file"), file);

    struct Case {
        const char* label;
        QByteArray reply;
        std::optional<ReactionError> error; // nothing: a decoding failure
    };
    const std::vector<Case> cases {
        { "result false", envelope({ fullItem(1) }, false), ReactionError::invalidResponse() },
        { "an ad", envelope({ fullItem(1), ad }), ReactionError::unsupportedAdvertisement() },
        { "content", envelope({ fullItem(1), content }), ReactionError::unsupportedAdvertisement() },
        { "string id", envelope({ fullItem(1), stringID }), std::nullopt },
        { "rendition without height", envelope({ noHeight }), std::nullopt },
        { "not JSON", QByteArray("<html>"), std::nullopt },
        { "no has_next", QByteArray(R"({"result":true,"data":{"data":[],"current_page":1}})"), std::nullopt },
    };
    for (const Case& c : cases) {
        const auto page = KLIPYReactionProvider::decode(c.reply);
        ASSERT_FALSE(page.ok()) << c.label;
        // Decoding failures are told apart by kind; the others must match an exact ReactionError.
        if (c.error)
            EXPECT_EQ(page.failure().reactionError(), c.error) << c.label;
        else
            EXPECT_EQ(page.failure().kind, ReactionFailure::Kind::decoding) << c.label;
    }
}

TEST_F(KLIPYOverHttp, ListsPagesSearchesAndRecentsFromTheService)
{
    api.respond = [](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        // The ampersand is needed: each trending and search address also has per_page=24, so a
        // test for page=2 alone would match the first page too.
        const bool second = request.target.contains("page=2&");
        reply.body = envelope({ fullItem(second ? 20 : 10) }, true, second ? 2 : 1, !second);
        return reply;
    };

    Answer<ReactionGIFPage> first;
    client.trending(0, first.callback());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(first.result->ok()) << first.result->failure().message().toStdString();
    EXPECT_EQ(first.result->value().page, 1);
    EXPECT_TRUE(first.result->value().hasNext);
    EXPECT_EQ(first.result->value().items.at(0).id, QStringLiteral("10"));

    Answer<ReactionGIFPage> second;
    // Outer white space is trimmed before sending, so the service gets q=cats%20%26%20dogs,
    // without the leading spaces or the newline.
    client.search(QStringLiteral("  cats & dogs\n"), 2, second.callback());
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(second.result->ok());
    EXPECT_EQ(second.result->value().page, 2);
    EXPECT_FALSE(second.result->value().hasNext);

    Answer<ReactionGIFPage> blank;
    // Text that is blank once trimmed turns into a trending request with no q parameter, as the
    // third recorded target confirms.
    client.search(QStringLiteral(" \t "), 1, blank.callback());
    Answer<ReactionGIFPage> recent;
    // A negative page is raised to 1, just as 0 is for trending.
    client.recent(-4, recent.callback());
    ASSERT_TRUE(blank.wait() && recent.wait());

    ASSERT_EQ(api.requests.size(), 4);
    EXPECT_EQ(api.requests.at(0).target,
        QByteArray("/api/v1/Key_123-abc/gifs/trending?page=1&per_page=24&customer_id=") + customer.toLatin1()
            + "&locale=us&format_filter=gif");
    EXPECT_TRUE(api.requests.at(1).target.startsWith("/api/v1/Key_123-abc/gifs/search?page=2&"));
    EXPECT_TRUE(api.requests.at(1).target.endsWith("&format_filter=gif&q=cats%20%26%20dogs"));
    EXPECT_TRUE(api.requests.at(2).target.startsWith("/api/v1/Key_123-abc/gifs/trending?"));
    EXPECT_FALSE(api.requests.at(2).target.contains("q="));
    // The recents address has the identifier in its path and sends only the page and page size,
    // with no customer_id, locale or format_filter.
    EXPECT_EQ(api.requests.at(3).target,
        QByteArray("/api/v1/Key_123-abc/gifs/recent/") + customer.toLatin1() + "?page=1&per_page=24");
    for (const auto& request : api.requests)
        EXPECT_EQ(request.method, QByteArray("GET"));
}

TEST_F(KLIPYOverHttp, ReportsSharesAsCompactJsonPosts)
{
    // A result of false is a failure although the HTTP exchange itself went well, and an unknown
    // extra field in the reply does no harm.
    api.respond = [](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        reply.body
            = request.target.endsWith("/refused") ? R"({"result":false})" : R"({"result":true,"extra":1})";
        return reply;
    };
    ReactionGIF gif = gifAt(staticURL(QStringLiteral("a.gif")));
    gif.slug = QStringLiteral("happy-cat");
    Answer<std::monostate> done;
    client.recordShare(gif, done.callback());
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(done.result->ok());
    ASSERT_EQ(api.requests.size(), 1);
    EXPECT_EQ(api.requests.at(0).method, QByteArray("POST"));
    EXPECT_EQ(api.requests.at(0).target, QByteArray("/api/v1/Key_123-abc/gifs/share/happy-cat"));
    EXPECT_EQ(api.requests.at(0).headers.value("content-type"), QByteArray("application/json"));
    // The body is compared byte for byte, so a space or an additional field in the JSON would fail
    // here.
    EXPECT_EQ(api.requests.at(0).body, QByteArray(R"({"customer_id":")") + customer.toLatin1() + "\"}");

    gif.slug = QStringLiteral("refused");
    Answer<std::monostate> refused;
    client.recordShare(gif, refused.callback());
    ASSERT_TRUE(refused.wait());
    EXPECT_EQ(refused.error(), ReactionError::invalidResponse());

    // A report is never carried on to another address, even on the service's own host.
    api.respond = [this](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        if (request.target.endsWith("/moved")) {
            // The redirect points at the same API origin, so it is refused because this is a
            // report and not because of the host. The caller sees the 302 as an HTTP status error,
            // unlike a download, which may follow such a hop.
            reply.status = 302;
            reply.headers.emplaceBack(
                "Location", (api.origin().toString() + QStringLiteral("/elsewhere")).toLatin1());
        } else {
            reply.body = R"({"result":true})";
        }
        return reply;
    };
    gif.slug = QStringLiteral("moved");
    Answer<std::monostate> moved;
    client.recordShare(gif, moved.callback());
    ASSERT_TRUE(moved.wait());
    EXPECT_EQ(moved.error(), ReactionError::httpStatus(302));
    EXPECT_FALSE(api.requests.last().target.endsWith("/elsewhere"));
}

// The page number selects the reply, and all four requests are started before the first wait, so
// each answer must find its way back to the callback of its own request.
TEST_F(KLIPYOverHttp, FailedStatusesAndUnreadableRepliesAreReportedAsSuch)
{
    api.respond = [](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        if (request.target.contains("page=2&"))
            reply.status = 404;
        else if (request.target.contains("page=3&"))
            reply.status = 500;
        else if (request.target.contains("page=4&"))
            reply.body = "not json at all";
        else
            reply.body = envelope({});
        return reply;
    };
    Answer<ReactionGIFPage> notFound, failed, garbage, fine;
    client.trending(2, notFound.callback());
    client.trending(3, failed.callback());
    client.trending(4, garbage.callback());
    client.trending(1, fine.callback());
    ASSERT_TRUE(notFound.wait() && failed.wait() && garbage.wait() && fine.wait());
    EXPECT_EQ(notFound.error(), ReactionError::httpStatus(404));
    EXPECT_EQ(failed.error(), ReactionError::httpStatus(500));
    // Unreadable text in an otherwise successful reply is a decoding failure, so its kind is
    // checked instead of an HTTP status.
    ASSERT_FALSE(garbage.result->ok());
    EXPECT_EQ(garbage.result->failure().kind, ReactionFailure::Kind::decoding);
    EXPECT_TRUE(fine.result->ok());
}

TEST_F(KLIPYOverHttp, ARedirectOffTheListIsRefusedBeforeItIsFollowed)
{
    // This server's origin is never given to the route, so to the client it is a foreign host. The
    // media server's origin is registered, which is why the hop to /real.gif counts as staying
    // with the service.
    LocalHttpServer stranger;
    stranger.respond = [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply { 200, {}, gifBytes(100), {}, true, {} };
    };
    media.respond = [&](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        if (request.target == "/away.gif") {
            reply.status = 302;
            reply.headers.emplaceBack(
                "Location", (stranger.origin().toString() + QStringLiteral("/x.gif")).toLatin1());
        } else if (request.target == "/hop.gif") {
            reply.status = 302;
            reply.headers.emplaceBack(
                "Location", (media.origin().toString() + QStringLiteral("/real.gif")).toLatin1());
        } else {
            reply.body = gifBytes(100);
        }
        return reply;
    };

    // Capturing starts before the first download, so the refused and the followed redirect are
    // both covered by the log check at the end.
    TestSupport::LogCapture logs;
    Answer<QByteArray> away;
    client.downloadGIF(gifAt(staticURL(QStringLiteral("away.gif"))), away.callback());
    ASSERT_TRUE(away.wait());
    EXPECT_EQ(away.error(), ReactionError::unsafeURL());
    // The error alone could also come from a check made after the fetch; an empty request list
    // shows that the foreign host was never contacted.
    EXPECT_TRUE(stranger.requests.isEmpty());

    // A hop that stays on the service's hosts is followed.
    Answer<QByteArray> hop;
    client.downloadGIF(gifAt(staticURL(QStringLiteral("hop.gif"))), hop.callback());
    ASSERT_TRUE(hop.wait());
    ASSERT_TRUE(hop.result->ok());
    EXPECT_EQ(hop.result->value(), gifBytes(100));

    // The address itself carries the key, so it never reaches the log.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("klipy.com"))) << line.toStdString();
}

TEST_F(KLIPYOverHttp, ReadsNoMoreThanTheLimitWhateverTheServerDeclares)
{
    const qint64 limit = KLIPYReactionProvider::previewLimit;
    // One byte over the limit is sent both with and without a declared length. Trusting the header
    // would catch only the first, so the bytes read have to be counted as well.
    media.respond = [&](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        if (request.target == "/exact.gif") {
            reply.body = gifBytes(limit);
        } else if (request.target == "/declared.gif") {
            reply.body = gifBytes(limit + 1);
        } else if (request.target == "/undeclared.gif") {
            reply.body = gifBytes(limit + 1);
            reply.declareLength = false;
        } else if (request.target == "/png.gif") {
            // The address ends in .gif and the size is well within the limit, but the 8-byte PNG
            // signature comes first. The refusal therefore rests on the content and not on the
            // name.
            reply.body = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');
        }
        return reply;
    };
    const auto preview = [&](const QString& name) {
        // Kept on the heap because the callback holds the answer's address, which must stay the
        // same when the lambda hands the answer back.
        auto answer = std::make_unique<Answer<QByteArray>>();
        // The full GIF address is a name that gets an empty reply, so fetching it by mistake in
        // place of the preview would not pass the exact-size check.
        client.downloadPreview(
            gifAt(staticURL(QStringLiteral("unused.gif")), staticURL(name)), answer->callback());
        EXPECT_TRUE(answer->wait());
        return answer;
    };

    const auto exact = preview(QStringLiteral("exact.gif"));
    ASSERT_TRUE(exact->result->ok());
    EXPECT_EQ(exact->result->value().size(), limit);
    EXPECT_EQ(preview(QStringLiteral("declared.gif"))->error(), ReactionError::tooLarge());
    EXPECT_EQ(preview(QStringLiteral("undeclared.gif"))->error(), ReactionError::tooLarge());
    EXPECT_EQ(preview(QStringLiteral("png.gif"))->error(), ReactionError::invalidResponse());
}

TEST_F(KLIPYOverHttp, DownloadsAGIFOfExactlyTwentyMebibytesAndNoMore)
{
    const qint64 limit = KLIPYReactionProvider::gifLimit;
    media.respond = [&](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        // Only the exact body declares its length. The oversized one does not, so its single
        // surplus byte has to be noticed while reading.
        reply.body = gifBytes(request.target == "/exact.gif" ? limit : limit + 1);
        reply.declareLength = request.target == "/exact.gif";
        return reply;
    };
    Answer<QByteArray> exact, over;
    client.downloadGIF(gifAt(staticURL(QStringLiteral("exact.gif"))), exact.callback());
    client.downloadGIF(gifAt(staticURL(QStringLiteral("over.gif"))), over.callback());
    ASSERT_TRUE(exact.wait() && over.wait());
    ASSERT_TRUE(exact.result->ok());
    EXPECT_EQ(exact.result->value().size(), limit);
    EXPECT_EQ(over.error(), ReactionError::tooLarge());
}

TEST_F(KLIPYOverHttp, CancellingMidBodyEndsWithACancellationAndNoBytes)
{
    media.respond = [](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply reply;
        reply.body = gifBytes(100'000);
        // The server sends 5,000 of 100,000 bytes and then stalls, so the download cannot finish
        // before the test cancels it.
        reply.stallAfter = 5'000;
        return reply;
    };
    Answer<QByteArray> answer;
    const ReactionTask task
        = client.downloadGIF(gifAt(staticURL(QStringLiteral("slow.gif"))), answer.callback());
    // Waits until part of the body has come through, so the cancellation hits a transfer under way
    // and not one that has yet to start. Those partial bytes must not be handed out as a result.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return route.chunksDelivered() > 0; }));
    task.cancel();
    ASSERT_TRUE(answer.wait());
    ASSERT_FALSE(answer.result->ok());
    EXPECT_TRUE(answer.result->failure().isCancelled());
    // Cancelling again after the end changes nothing.
    task.cancel();
    // Runs whatever is still queued while the answer exists, because a late callback would write
    // into it.
    TestSupport::drainEvents();
}

TEST_F(KLIPYOverHttp, AnAddressOffTheListIsRefusedWithoutARequest)
{
    for (const QString& address :
        { QStringLiteral("http://static.klipy.com/a.gif"), QStringLiteral("https://cdn.example/a.gif"),
            QStringLiteral("https://static.klipy.com:8443/a.gif") }) {
        Answer<QByteArray> answer;
        client.downloadGIF(gifAt(address), answer.callback());
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(answer.error(), ReactionError::unsafeURL()) << address.toStdString();
    }
    // The transport was not even asked: all three addresses were refused before a request was
    // started, though each refusal still reaches its callback.
    EXPECT_EQ(route.started, 0);
}

TEST(KLIPYReactionProvider, DestroyingTheClientAnswersEveryRequestOnce)
{
    Platform::FakeHttpTransport transport;
    transport.respond = [](const Platform::HttpRequest&) {
        Platform::FakeHttpTransport::Response response;
        response.body = gifBytes(50'000);
        // 50,000 bytes in pieces of 100 make 500 chunks, so the download is still unfinished when
        // the client goes out of scope.
        response.chunkSize = 100;
        return response;
    };
    // Declared outside the block because the callbacks refer to them and run after the client is
    // gone. Vectors are used so that a second answer would show up as a second element.
    std::vector<ReactionResult<QByteArray>> downloads;
    std::vector<ReactionResult<std::monostate>> shares;
    {
        KLIPYReactionProvider client(key, customer, QStringLiteral("us"), transport);
        // A download under way, and a report refused at once whose answer is on its way.
        client.downloadGIF(gifAt(staticURL(QStringLiteral("a.gif"))),
            [&](ReactionResult<QByteArray> result) { downloads.push_back(std::move(result)); });
        ReactionGIF foreign = gifAt(staticURL(QStringLiteral("b.gif")));
        foreign.provider = QStringLiteral("Elsewhere");
        client.recordShare(foreign, [&](ReactionResult<std::monostate> result) { shares.push_back(result); });
    }
    // Only the download had reached the transport, so it is the only request to cancel; the
    // foreign share was refused before sending.
    EXPECT_EQ(transport.cancelledCount, 1);
    EXPECT_TRUE(downloads.empty() && shares.empty()); // never inside the destructor
    TestSupport::drainEvents();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(downloads[0].failure().isCancelled());
    ASSERT_EQ(shares.size(), 1u);
    // The share keeps the error it had already been given, and destroying the client does not turn
    // it into a cancellation.
    EXPECT_EQ(shares[0].failure().reactionError(), ReactionError::invalidResponse());
    // A second round of events gives a duplicate download answer the chance to appear before the
    // count is checked again.
    TestSupport::drainEvents();
    EXPECT_EQ(downloads.size(), 1u);
}
