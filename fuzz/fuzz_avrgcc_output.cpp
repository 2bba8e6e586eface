// avr-gcc's output (and the Borland lines it may switch to): any output
// becomes messages that name no negative place and reach a message list.

#include "FuzzCommon.h"
#include "CompilerOutputFuzz.h"
#include "Personalities/Avr/Core/AvrOutputParser.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = FuzzLines(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const bool raw : {true, false}) {
        TAvrGccOutputParser parser(raw);
        for (const QString& line : lines)
            parser.Feed(line);
        parser.Finish();
        for (const TToolMessage& m : parser.Messages())
            if (m.Line < -1 || m.Column < 0 || m.Length < 0)
                Broken("messages name no negative place",
                       QStringLiteral("%1:%2+%3").arg(m.Line).arg(m.Column).arg(m.Length));
        TMessageServices services;
        IntfRef<IMessageList> list = services.NewList(QStringLiteral("Fuzz"));
        PostToolMessages(list.get(), parser.Messages());
    }
    return 0;
}
