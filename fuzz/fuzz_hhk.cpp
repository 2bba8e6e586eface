// The keyword index reader: any bytes give an index or the program's error,
// in time linear enough for the fuzzer's limit (no hang on cut-off files),
// without using up the stack on deep nesting.

#include "FuzzCommon.h"
#include "Core/TextFiles.h"
#include "Help/Core/HhkReader.h"
#include "Help/Core/HtmlReader.h"

namespace {

// The tag walk moves forward and stays inside the text.
void CheckTagWalk(const QString& text)
{
    THtmlReader reader;
    reader.SetText(text);
    qsizetype last = 0;
    while (reader.NextTag()) {
        const IntfRef<IAttrListGuard> tag = reader.CurrentTag();
        if (!tag || tag->GetStart() <= last || tag->GetEnd() <= tag->GetStart() || tag->GetEnd() > text.size() + 1)
            Broken("tags follow each other inside the text");
        if (text.at(tag->GetStart() - 1) != QLatin1Char('<'))
            Broken("a tag starts at a \"<\"");
        last = tag->GetStart();
        tag->GetAttrs().GetValue(QStringLiteral("name"));
    }
    if (!reader.AtEnd() || reader.CurrentTag())
        Broken("a failed tag search leaves the reader at the end");
}

// Every entry has a name and knows its parent; each is found by its own
// qualified name.
void CheckEntries(const THhkReader& index)
{
    QList<const THhkList*> lists = {&index};
    int checked = 0;
    while (!lists.isEmpty()) {
        const THhkList* list = lists.takeLast();
        for (int i = 0; i < list->Count(); ++i) {
            const THhkItem* item = list->Item(i);
            if (item->Name().isEmpty())
                Broken("an entry has a name");
            if (item->Parent() != (list == &index ? nullptr : static_cast<const THhkItem*>(list)))
                Broken("an entry's parent is the entry whose list holds it");
            // Qualified names grow with the depth; a few suffice.
            if (checked++ < 50 && !index.Find(item->QualifiedName(), true, true).Count())
                Broken("an entry is found by its qualified name", item->QualifiedName());
            lists << item;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TTextFileFormat format;
    const QString text = DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &format);
    CheckTagWalk(text);
    THhkReader index;
    if (ProgramErrorOnly([&] { index.LoadFromText(text); }))
        CheckEntries(index);
    else if (index.Count() != 0)
        Broken("a malformed index leaves no entries");
    DecodeHtmlEntities(text);
    return 0;
}
