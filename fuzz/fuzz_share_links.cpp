// Fuzzes pasted keys and subscription bodies: classifying and parsing any text must never
// crash or throw, the fast link splitter must read every link it accepts exactly as QUrl
// does, the fast link reader must build the general reader's profile, and the Base64
// decoder must follow the plain rules.
#include "../tests/features/profiles/base64_reference.h"
#include "features/keys/key_parser.h"
#include "features/profiles/link_uri.h"
#include "features/profiles/profile_factory.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    KeyParser::parse(text);
    ProfileFactory::fromAllKeys(text);
    ProfileFactory::fromAllKeys(text,
                                {QDateTime(), QStringLiteral("https://e/s"), QStringLiteral("s1")});

    // Differential check on the first line taken as a link.
    const QStringView line = QStringView(text)
                                 .left(text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n'))
                                 .trimmed();
    const LinkUriFastResult fast = LinkUri::parseFast(line);
    if (fast.sure) {
        const auto reference = LinkUri::parseWithQUrl(line);
        if (!reference || !(fast.uri == *reference)) {
            std::fprintf(stderr, "fast splitter and QUrl disagree on: %s\n",
                         line.toUtf8().constData());
            std::abort();
        }
    }
    const ProfileFactory::Origin origin{QDateTime(), QStringLiteral("https://e/s"),
                                        QStringLiteral("s1")};
    const QString fallback = QStringLiteral("New profile");
    const ProfileFactory::FastResult fastProfile =
        ProfileFactory::fromLinkFast(line, origin, fallback);
    if (fastProfile.sure &&
        fastProfile.profile != ProfileFactory::fromLinkGeneral(line, origin, fallback)) {
        std::fprintf(stderr, "fast and general link readers disagree on: %s\n",
                     line.toUtf8().constData());
        std::abort();
    }

    if (ProfileFactory::decodeBody(text) != Base64Reference::body(text) ||
        ProfileFactory::decodeFlexible(text) != Base64Reference::flexible(text)) {
        std::fprintf(stderr, "Base64 decoder and the plain rules disagree on: %s\n",
                     text.toUtf8().constData());
        std::abort();
    }
    return 0;
}
