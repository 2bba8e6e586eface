#pragma once
// The replace dialog and the replace run it starts on an editor.

#include <QDialog>
#include <QString>
#include <optional>

class ITextSearchClient;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QsciScintillaBase;

struct TReplaceRequest {
    QString Text;
    QString Replacement;
    unsigned Options = 0; // TSearchOption bits
    bool FromCaret = false;
    bool All = false;
};

class TFormEditorReplace : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditorReplace(QWidget* parent = nullptr);

    // Shows the dialog; nothing when cancelled.
    static std::optional<TReplaceRequest> Execute(QWidget* parent);

    // What the fields and the button pressed ask for.
    TReplaceRequest Request() const;

private:
    void UpdateButtons();

    QComboBox* m_search = nullptr;
    QComboBox* m_replace = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QCheckBox* m_caseSensitive = nullptr;
    QCheckBox* m_reverse = nullptr;
    QCheckBox* m_loop = nullptr;
    QRadioButton* m_fromCaret = nullptr;
    QPushButton* m_btnReplace = nullptr;
    QPushButton* m_btnReplaceAll = nullptr;
    bool m_all = false;
};

// Replaces in the editor as the request says, asking before each
// replacement until the user answers "Ja für alle". "Alle ersetzen" collects
// the occurrences once, before the first replacement, so no replacement is
// found again (not even with wrap-around), and the whole run is one undo
// step. Reports the outcome through the prompt interface.
void ReplaceText(QsciScintillaBase* editor, ITextSearchClient* client, const TReplaceRequest& request);
