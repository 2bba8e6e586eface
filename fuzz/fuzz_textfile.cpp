// The text-file decoder: any bytes decode; a text that decoded cleanly is
// encoded back to the same bytes.

#include "FuzzCommon.h"
#include "Core/TextFiles.h"

#include <QStringDecoder>

namespace {

// Whether the bytes after a byte-order mark decode without replacement.
bool DecodesCleanly(const QByteArray& bytes)
{
    auto clean = [&](QStringConverter::Encoding encoding, qsizetype skip) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(skip)); // decodes when converted
        return !decoder.hasError();
    };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return clean(QStringConverter::Utf8, 3);
    if (bytes.startsWith("\xFF\xFE"))
        return bytes.size() % 2 == 0 && clean(QStringConverter::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return bytes.size() % 2 == 0 && clean(QStringConverter::Utf16BE, 2);
    return true; // UTF-8 when valid, else Windows-1252, which takes any byte
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TTextFileFormat format;
    const QString text = DecodeText(bytes, &format);
    if (format.LineBreak != DetectLineBreak(text))
        Broken("the format names the line break the text uses most");
    QByteArray encoded;
    const bool encodes = ProgramErrorOnly([&] { encoded = EncodeText(text, format); });
    if (DecodesCleanly(bytes)) {
        if (!encodes)
            Broken("a cleanly decoded text can be encoded");
        if (encoded != bytes)
            Broken("a cleanly decoded text encodes to the same bytes", QString::fromLatin1(bytes.toHex()));
    }
    return 0;
}
