// The downloader's watch of avrdude's lines: any output, also the bar
// avrdude draws without line ends, gives progress from 0 to 100 and an
// error text of bounded size.

#include "FuzzCommon.h"
#include "CompilerOutputFuzz.h"
#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Avr/Core/AvrDownloader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TBoardSetList* sets = [] {
        auto* list = new TBoardSetList;
        list->LoadFromData("<sets><boards><board name=\"m32\" id=\"0x1e9502\" mmcu=\"atmega32\"/></boards>"
                           "<set name=\"Test\" board=\"m32\" default=\"true\"/></sets>",
                           FuzzPath(QStringLiteral("lib/sets.xml")));
        return list;
    }();
    const QStringList lines = FuzzLines(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const bool download : {false, true}) {
        TAvrDownloader dl(sets);
        dl.SetOnProgress([](TAvrDownloader*, const QString&, int percent) {
            if (percent < 0 || percent > 100)
                Broken("progress lies between 0 and 100", QString::number(percent));
        });
        dl.BeginWatch(download);
        for (const QString& line : lines) {
            // The first half of a line arrives as the line avrdude still draws.
            dl.AvrdudeUnfinishedLine(line.left(line.size() / 2));
            if (dl.AvrdudeLine(line))
                break;
        }
        const int limit = (TAvrDownloader::MaxErrorLines + 2) * (TAvrDownloader::MaxErrorLineLength + 200);
        if (dl.ErrorText().size() > limit)
            Broken("the error text stays bounded", QString::number(dl.ErrorText().size()));
    }
    return 0;
}
