/*
 * Builds small GIF files byte by byte and checks which of them the payload's validation accepts.
 * makeGIF lays out header, canvas, colour table, optional comment padding, frames and trailer, so
 * a test can put one property wrong and leave the rest well formed. Most tests need only the yes
 * or no that valid gives; the first goes through rawGIF and looks at the wrapped result and at the
 * error for a refused file. pngFile supplies a well-formed image of the wrong format.
 */
#include "StashwellCore/ReactionPastePayload.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

namespace {

// GIF stores its 16-bit fields low byte first: 8193, which is 0x2001, goes out as 0x01 0x20.
void put16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// A comment extension of exactly `total` bytes (at least 4).
QByteArray comment(qint64 total)
{
    QByteArray out("\x21\xFE", 2);
    qint64 data = total - 3; // introducer, label and terminator
    // A block costs its filler plus one length byte. For a total of 260, data starts at 257: a
    // block of 255 would leave 1, so it shrinks to 254 and leaves 2, which become a last block of
    // 1. That gives 3 + 255 + 2 = 260.
    while (data > 0) {
        qint64 block = std::min<qint64>(data - 1, 255);
        if (data - 1 - block == 1)
            block -= 1; // never leave a lone byte: it cannot form a block of its own
        out.append(char(block));
        out.append(QByteArray(block, 'x'));
        data -= block + 1;
    }
    out.append('\0');
    return out;
}

// A GIF whose frames have the given sizes; the image data is a bare clear + end code, which is
// all a structure check ever reads. `totalSize` pads the file with a comment to that size.
QByteArray makeGIF(const QList<QSize>& frames, const QByteArray& signature = "GIF89a", qint64 totalSize = 0,
    QSize screen = QSize())
{
    // QSize() is invalid but QSize(0, 0) is valid to Qt, so a test can still ask for an empty
    // canvas. The derived canvas starts at 1 x 1, so a frame of zero height, or no frame at all,
    // does not make the canvas zero as well and blur what is being refused.
    if (!screen.isValid()) {
        screen = QSize(1, 1);
        for (const QSize& frame : frames)
            screen = screen.expandedTo(frame);
    }
    QByteArray out = signature;
    put16(out, screen.width());
    put16(out, screen.height());
    out.append(char(0x80)).append('\0').append('\0'); // two-entry global colour table
    // The length is given because the literal starts with a NUL and would otherwise be taken as
    // empty.
    out.append(QByteArray("\0\0\0\xFF\xFF\xFF", 6));
    QByteArray images;
    for (const QSize& frame : frames) {
        images.append(char(0x2C));
        put16(images, 0);
        put16(images, 0);
        put16(images, frame.width());
        put16(images, frame.height());
        images.append('\0');
        // Codes are 3 bits wide here and packed from the low bits up: clear is 4 and end is 5, so
        // 4 + (5 << 3) = 0x2C.
        images.append(QByteArray("\x02\x01\x2C\x00", 4)); // min code size 2; clear, end
    }
    // The images are built first because the padding before them depends on their size. One frame
    // gives 19 bytes up to the colour table, 14 for the image and 1 for the trailer, so the
    // comment gets totalSize - 34.
    const qint64 fixed = out.size() + images.size() + 1;
    if (totalSize > 0)
        out.append(comment(totalSize - fixed));
    out.append(images);
    out.append(char(0x3B));
    return out;
}

QByteArray pngFile()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool valid(const QByteArray& bytes)
{
    return ReactionPastePayload::validate(bytes);
}

} // namespace

TEST(ReactionPastePayload, WrapsAValidGIFUnchangedAsOneGIFRepresentation)
{
    const QByteArray bytes = makeGIF({ QSize(10, 8), QSize(10, 8) });
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const auto result = ReactionPastePayload::rawGIF(bytes, when);
    // std::get throws on the wrong alternative, so the test stops here if the GIF was refused.
    ASSERT_TRUE(std::holds_alternative<ReactionPastePayload>(result));
    const auto& payload = std::get<ReactionPastePayload>(result);
    EXPECT_EQ(payload.type, QStringLiteral("com.compuserve.gif"));
    EXPECT_EQ(payload.data, bytes);
    EXPECT_EQ(payload.capturedAt, when);
    EXPECT_EQ(payload.sourceBundleID, QStringLiteral("com.larkwen.stashwell"));
    const ClipSnapshot snapshot = payload.snapshot();
    ASSERT_EQ(snapshot.items.size(), 1u);
    EXPECT_EQ(snapshot.items[0].representations,
        (std::vector<ClipRepresentation> { { QStringLiteral("com.compuserve.gif"), bytes } }));
    EXPECT_EQ(snapshot.capturedAt, when);
    EXPECT_EQ(snapshot.sourceBundleID, QStringLiteral("com.larkwen.stashwell"));

    const auto refused = ReactionPastePayload::rawGIF(pngFile(), when);
    ASSERT_TRUE(std::holds_alternative<ReactionPastePayload::PayloadError>(refused));
    EXPECT_EQ(std::get<ReactionPastePayload::PayloadError>(refused),
        ReactionPastePayload::PayloadError::invalidGIF);
}

TEST(ReactionPastePayload, HoldsTheByteLimitExactly)
{
    EXPECT_FALSE(valid(QByteArray()));
    const QByteArray atLimit = makeGIF({ QSize(2, 2) }, "GIF89a", ReactionPastePayload::maximumBytes);
    // Proves the padding came out to the byte; without this, the answer below would say nothing
    // about the limit.
    ASSERT_EQ(atLimit.size(), ReactionPastePayload::maximumBytes);
    EXPECT_TRUE(valid(atLimit));
    const QByteArray over = makeGIF({ QSize(2, 2) }, "GIF89a", ReactionPastePayload::maximumBytes + 1);
    ASSERT_EQ(over.size(), ReactionPastePayload::maximumBytes + 1);
    EXPECT_FALSE(valid(over));
}

TEST(ReactionPastePayload, ChecksTheSignatureExactly)
{
    EXPECT_TRUE(valid(makeGIF({ QSize(3, 3) }, "GIF89a")));
    EXPECT_TRUE(valid(makeGIF({ QSize(3, 3) }, "GIF87a")));
    EXPECT_FALSE(valid(makeGIF({ QSize(3, 3) }, "GIF88a")));
    EXPECT_FALSE(valid(makeGIF({ QSize(3, 3) }, "gif89a")));
    EXPECT_FALSE(valid(pngFile()));
}

TEST(ReactionPastePayload, BoundsFramesAndEveryFramesSize)
{
    struct Case {
        const char* label;
        QList<QSize> frames;
        bool expected;
    };
    // The limits are approached from both sides: 4096 x 4096 and 8192 x 2048 are both 16,777,216
    // pixels, and one more row at width 8192 makes 16,785,408.
    const std::vector<Case> cases {
        { "4096 x 4096", { QSize(4096, 4096) }, true },
        { "8192 x 2048", { QSize(8192, 2048) }, true },
        { "8192 x 2049: too many pixels", { QSize(8192, 2049) }, false },
        { "8193 x 10: too wide", { QSize(8193, 10) }, false },
        { "zero height", { QSize(10, 0) }, false },
        { "no frames", {}, false },
        { "last frame too large", { QSize(10, 10), QSize(10, 10), QSize(8193, 10) }, false },
        { "1,000 frames", QList<QSize>(1000, QSize(4, 4)), true },
        { "1,001 frames", QList<QSize>(1001, QSize(4, 4)), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(valid(makeGIF(c.frames)), c.expected) << c.label;

    // Frames and the canvas they are drawn on are each held to the bounds.
    EXPECT_FALSE(valid(makeGIF({ QSize(10, 10), QSize(8193, 10) }, "GIF89a", 0, QSize(10, 10))));
    // Both sides are within 8192, so it is the canvas's 67,108,864 pixels that are refused.
    EXPECT_FALSE(valid(makeGIF({ QSize(10, 10) }, "GIF89a", 0, QSize(8192, 8192))));
    EXPECT_TRUE(valid(makeGIF({ QSize(10, 10) }, "GIF89a", 0, QSize(0, 0))));
}

TEST(ReactionPastePayload, RefusesEveryTruncationAndSurvivesMutatedFiles)
{
    const QByteArray good = makeGIF({ QSize(16, 16), QSize(8, 8), QSize(16, 4) });
    // If the whole file were refused, the cuts below would pass without proving anything.
    ASSERT_TRUE(valid(good));
    // A file cut anywhere is incomplete, however right its header.
    for (qsizetype length = 0; length < good.size(); ++length)
        EXPECT_FALSE(valid(good.left(length))) << "cut at " << length;

    // Mutations must never crash or read out of bounds (the sanitizer build watches); whatever
    // they answer, a second look answers the same.
    QRandomGenerator random(20260313);
    for (int round = 0; round < 3000; ++round) {
        QByteArray mutated = good;
        const int changes = 1 + int(random.bounded(4));
        for (int i = 0; i < changes; ++i) {
            // bounded needs a size above zero. The file has 62 bytes and at most four removals of
            // 8 bytes hit it, so at least 30 are left.
            const auto at = qsizetype(random.bounded(quint32(mutated.size())));
            switch (random.bounded(3)) {
            case 0:
                mutated[at] = char(random.bounded(256));
                break;
            case 1:
                mutated.remove(at, 1 + qsizetype(random.bounded(8)));
                break;
            default:
                mutated.insert(at, QByteArray(1 + int(random.bounded(8)), char(random.bounded(256))));
                break;
            }
        }
        const bool first = valid(mutated);
        EXPECT_EQ(valid(mutated), first);
    }
}
