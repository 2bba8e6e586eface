#pragma once
// The search bar: one for the program, docked at the bottom of the editor
// frame it works for (its client), with the search history of the run.

#include <QPoint>
#include <QWidget>

class ITextSearchClient;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

class TFrameSearch : public QWidget {
    Q_OBJECT
public:
    // The program's search bar, created on first use; Existing() does not
    // create it.
    static TFrameSearch* Instance();
    static TFrameSearch* Existing();
    static void DestroyInstance();

    // Moves the bar into the client's frame (keeping it shown or hidden);
    // nullptr takes it out of every frame and hides it.
    void Attach(ITextSearchClient* client);
    ITextSearchClient* Client() const { return m_client; }

    // Shows the bar with the focus in its text field.
    void Show();
    // Repeats the search of the text field after showing the bar; with an
    // empty field it only shows the bar. Answers the hit's start.
    QPoint SearchAgain();
    // The search button: searches from the client's caret, shows the hit
    // and moves the caret past it (backwards: to its start).
    QPoint DoSearch();
    void Close();

    unsigned Options() const;
    // What the last search said ("" after a plain hit).
    QString Message() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TFrameSearch(QWidget* parent = nullptr);
    void UpdateButtons();
    // Shows text beside the field; notFound colours the field.
    void Say(const QString& text, bool notFound);

    ITextSearchClient* m_client = nullptr;
    QToolButton* m_btnClose = nullptr;
    QComboBox* m_text = nullptr;
    QPushButton* m_btnSearch = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QCheckBox* m_caseSensitive = nullptr;
    QCheckBox* m_reverse = nullptr;
    QCheckBox* m_loop = nullptr;
    QLabel* m_message = nullptr;
};
