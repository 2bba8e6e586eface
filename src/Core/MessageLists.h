#pragma once
// Named lists of the messages the tools report (compiler errors, download
// progress, syntax-check failures). Each list may have a messages window;
// the list talks to it only through IMessageWindow, so the model works
// without widgets and tests can record what the window was asked to do.

#include "Core/Intf.h"
#include "Core/ToolMessage.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A message colour: an RGB value, or the window's own text colour.
struct TMessageColor {
    bool WindowText = true;
    int Red = 0;
    int Green = 0;
    int Blue = 0;

    static TMessageColor Rgb(int r, int g, int b) { return {false, r, g, b}; }
    static TMessageColor WindowTextColor() { return {}; }
    bool operator==(const TMessageColor& o) const
    {
        return WindowText == o.WindowText && (WindowText || (Red == o.Red && Green == o.Green && Blue == o.Blue));
    }
};

enum TMessageKind : int {
    mkText = 0,
    mkError = 1,
    mkParseError = 2,
    mkWarning = 3,
    mkHint = 4,
};

// The colour a kind shows in when the item has none of its own.
TMessageColor MessageKindColor(int kind);

class IMessageItem;

class IMessageList : public virtual IInterface {
public:
    virtual void ShowWindow() = 0;
    virtual void CloseWindow() = 0;
    virtual void AddItem(IMessageItem* item) = 0;
    virtual void RemoveItem(IMessageItem* item) = 0;
    virtual int IndexOf(IMessageItem* item) = 0;
    virtual void Clear() = 0;
    virtual IntfRef<IMessageItem> AddText(const QString& text) = 0;
    virtual IntfRef<IMessageItem> AddError(const QString& fileName, int line, const QString& text) = 0;
    virtual IntfRef<IMessageItem> AddParseError(const QString& fileName, int line, const QString& text) = 0;
    virtual IntfRef<IMessageItem> AddWarning(const QString& fileName, int line, const QString& text) = 0;
    virtual IntfRef<IMessageItem> AddHint(const QString& fileName, int line, const QString& text) = 0;
    // An item of message's kind and file at line (-1: none) that shows text
    // and carries message.
    virtual IntfRef<IMessageItem> AddToolMessage(const TToolMessage& message, int line, const QString& text) = 0;
    virtual IntfRef<IMessageItem> GetItem(int index) = 0;
    virtual int Count() = 0;
    virtual QString Name() = 0;
};

// An item is itself a list: it may hold child items.
class IMessageItem : public virtual IMessageList {
public:
    virtual QString FileName() = 0;
    virtual int Line() = 0;
    virtual QString Text() = 0;
    virtual int Reserved() = 0;
    virtual bool Bold() = 0;
    virtual TMessageColor Color() = 0;
    virtual int ColumnCount() = 0;
    virtual QString Column(int index) = 0;
    virtual void SetBold(bool value) = 0;
    virtual void SetColor(const TMessageColor& value) = 0;
};

// Called by a messages window that is being destroyed.
class IFormDestroyed : public virtual IInterface {
public:
    virtual void FormDestroyed() = 0;
};

// What a list asks of its messages window. The window is created together
// with the list and gets a (counted) reference back through SetMessageList;
// when it is destroyed by its own means it calls IFormDestroyed::FormDestroyed
// on that list and drops the reference.
class IMessageWindow {
public:
    virtual ~IMessageWindow() = default;
    // The list shown; nullptr when the list goes away.
    virtual void SetMessageList(IMessageList* list) = 0;
    virtual void ShowMessages() = 0;
    virtual void HideMessages() = 0;
    // A line for the item and, below it, its child items as they are now.
    // Shows the window when hidden and lets pending events run once.
    virtual void AddMessage(IMessageItem* item) = 0;
    // Called before the item leaves the list.
    virtual void RemoveMessage(IMessageItem* item) = 0;
    virtual void ClearMessages() = 0;
    virtual void RepaintMessages() = 0;
    // The list is destroyed while it still has its window: dispose of it.
    virtual void ReleaseWindow() = 0;
};

class TMessageList : public virtual IMessageList, public virtual IFormDestroyed {
public:
    // window: the list's messages window (may be nullptr); its life is
    // managed as IMessageWindow describes.
    explicit TMessageList(const QString& name, IMessageWindow* window = nullptr);
    TMessageList(const TMessageList&) = delete;
    TMessageList& operator=(const TMessageList&) = delete;

    int AddRef() override;
    int Unref() override;

    // IMessageList
    void ShowWindow() override;
    void CloseWindow() override;
    void AddItem(IMessageItem* item) override;
    void RemoveItem(IMessageItem* item) override;
    int IndexOf(IMessageItem* item) override;
    void Clear() override;
    IntfRef<IMessageItem> AddText(const QString& text) override;
    IntfRef<IMessageItem> AddError(const QString& fileName, int line, const QString& text) override;
    IntfRef<IMessageItem> AddParseError(const QString& fileName, int line, const QString& text) override;
    IntfRef<IMessageItem> AddWarning(const QString& fileName, int line, const QString& text) override;
    IntfRef<IMessageItem> AddHint(const QString& fileName, int line, const QString& text) override;
    IntfRef<IMessageItem> AddToolMessage(const TToolMessage& message, int line, const QString& text) override;
    IntfRef<IMessageItem> GetItem(int index) override;
    int Count() override { return int(m_items.size()); }
    QString Name() override { return m_name; }

    // IFormDestroyed
    void FormDestroyed() override;

    IMessageWindow* Window() const { return m_window; }

protected:
    virtual ~TMessageList();
    // Asks the window that shows this list (or the list holding this item) to repaint.
    void RequestRepaint();

private:
    IntfRef<IMessageItem> AddNew(int kind, const QString& fileName, int line, const QString& text,
                                 const TToolMessage* tool = nullptr);
    void Detach(IMessageItem* item);

    int m_refCount = 0;
    bool m_destroying = false;
    QList<IntfRef<IMessageItem>> m_items;
    QString m_name;
    IMessageWindow* m_window = nullptr;
    TMessageList* m_parent = nullptr; // the list this one was added to as an item
};

class TMessageItem : public TMessageList, public virtual IMessageItem {
public:
    TMessageItem(int kind, const QString& fileName, int line, const QString& text);

    QString FileName() override { return m_fileName; }
    int Line() override { return m_line; }
    QString Text() override { return m_text; }
    int Reserved() override { return 0; }
    bool Bold() override { return m_bold; }
    TMessageColor Color() override;
    int ColumnCount() override { return 3; }
    QString Column(int index) override;
    void SetBold(bool value) override;
    void SetColor(const TMessageColor& value) override;

    int Kind() const { return m_kind; }
    // The tool's message behind the item, when it came from a tool's output.
    const std::optional<TToolMessage>& ToolMessage() const { return m_tool; }
    void SetToolMessage(const TToolMessage& message) { m_tool = message; }
    // Where the tool placed the message: 1-based column in the line (0: it
    // named none), and the message as the tool worded it ("": Text()). The
    // window shows Text(); the command line prints these.
    int ToolColumn() const { return m_tool ? m_tool->Column : 0; }
    QString ToolText() const { return m_tool ? m_tool->Text : QString(); }

private:
    QString m_fileName;
    int m_line;
    std::optional<TToolMessage> m_tool;
    QString m_text;
    QString m_columns[3];
    int m_kind;
    std::optional<TMessageColor> m_color;
    bool m_bold = false;
};

class IMessageServices : public virtual IInterface {
public:
    virtual void CloseAllWindows() = 0;
    virtual int Count() = 0;
    virtual IntfRef<IMessageList> GetList(int index) = 0;
    virtual IntfRef<IMessageList> NewList(const QString& name) = 0;
    virtual IntfRef<IMessageList> FindList(const QString& name) = 0;
};

class TMessageServices : public IMessageServices {
public:
    using TWindowFactory = std::function<IMessageWindow*()>;

    TMessageServices() = default;
    TMessageServices(const TMessageServices&) = delete;
    TMessageServices& operator=(const TMessageServices&) = delete;
    ~TMessageServices() override;

    // Owned by its creator, not counted.
    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    void CloseAllWindows() override;
    int Count() override { return int(m_lists.size()); }
    IntfRef<IMessageList> GetList(int index) override;
    IntfRef<IMessageList> NewList(const QString& name) override;
    IntfRef<IMessageList> FindList(const QString& name) override;

    // Makes the window of each new list; without one lists have no window.
    void SetWindowFactory(TWindowFactory factory) { m_windowFactory = std::move(factory); }

private:
    QList<IntfRef<IMessageList>> m_lists;
    TWindowFactory m_windowFactory;
};

// The message services of the running program (none before start-up).
IMessageServices* MessageServices();
void SetMessageServices(IMessageServices* services);
