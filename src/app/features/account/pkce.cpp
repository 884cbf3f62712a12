/*
 * Makes the verifier and its SHA-256 challenge, both encoded by one base64url helper.
 */
#include "features/account/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace {
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

Pkce Pkce::generate() {
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof words));
    Pkce pkce;
    pkce.verifier = base64Url(bytes);
    pkce.challenge = challengeOf(pkce.verifier);
    return pkce;
}

QString Pkce::challengeOf(const QString& verifier) {
    // The digest covers the encoded text, not the 24 raw bytes; text from generate() is pure
    // ASCII, so toLatin1 loses nothing.
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}
