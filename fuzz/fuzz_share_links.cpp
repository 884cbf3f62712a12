// Fuzzes pasted keys and subscription bodies: classifying and parsing any text must never
// crash or throw, and the fast link splitter must read every link it accepts exactly as
// QUrl does.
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
    ProfileFactory::fromAllKeys(text, {QDateTime(), QStringLiteral("https://e/s"), QStringLiteral("s1")});

    // Differential check on the first line taken as a link.
    const QStringView line = QStringView(text).left(text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n')).trimmed();
    const LinkUriFastResult fast = LinkUri::parseFast(line);
    if (fast.sure) {
        const auto reference = LinkUri::parseWithQUrl(line);
        if (!reference || !(fast.uri == *reference)) {
            std::fprintf(stderr, "fast splitter and QUrl disagree on: %s\n", line.toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
