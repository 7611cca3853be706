#include "ui/Text.h"

#include "correction/CodePage.h"

#include <QStringDecoder>

namespace qtui {
namespace {

QChar DecodeByte(char byte) {
    // Every byte of the code page decodes into the Basic Multilingual Plane.
    return QChar(static_cast<char16_t>(correction::DecodeCodePageByte(byte)));
}

void AppendDecoded(QString& text, std::string_view bytes) {
    const auto start = text.size();
    text.resize(start + static_cast<qsizetype>(bytes.size()));
    QChar* out = text.data() + start;
    for (const char byte : bytes) *out++ = DecodeByte(byte);
}

}  // namespace

QString DecodeData(std::string_view bytes) {
    QString text;
    AppendDecoded(text, bytes);
    return text;
}

QString DecodeDataLines(const correction::Lines& lines) {
    QString text;
    text.reserve(static_cast<qsizetype>(lines.ByteCount() + lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text.append(QChar(u'\n'));
        AppendDecoded(text, lines[i]);
    }
    return text;
}

std::optional<char> EncodeDataChar(QChar c) {
    return correction::EncodeCodePageChar(c.unicode());
}

QString DecodeName(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? DecodeData(bytes) : text;
}

}  // namespace qtui
