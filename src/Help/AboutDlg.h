#pragma once
// The about box: the program's name in large shadowed letters, version,
// description, copyright, an optional link, the program's picture, the
// computer's memory and an optional extra button.

#include <QColor>
#include <QDialog>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <functional>

class QFrame;
class QLabel;
class QPainter;
class QPushButton;
class TAboutForm;
class TShadowLabel;
class TURLLabel;

enum class TAboutIconStyle { isExtended, isNone, isStandard };

// The computer's memory as the about box shows it.
struct TMemoryStatus {
    quint64 totalBytes = 0;
    int loadPercent = -1; // share in use; -1: unknown
};
// Reads it from the system (sysinfo, /proc/meminfo).
TMemoryStatus ReadMemoryStatus();
// The total and available bytes of a /proc/meminfo text (0 when missing).
void ParseMemInfo(const QByteArray& text, quint64& totalBytes, quint64& availableBytes);
// Bytes as whole mebibytes, rounded to the nearest.
quint64 BytesToMiB(quint64 bytes);

class TAboutDlg : public QObject {
    Q_OBJECT
public:
    explicit TAboutDlg(QObject* parent = nullptr);
    ~TAboutDlg() override;

    QString Caption;             // empty: "Info zu " and the application's name
    QString AppName;             // empty: the application's name
    int AppNameSize = 22;        // points
    QString Description;
    QString Version;
    QString Copyright;
    QString JumpText;
    QString Jump;
    QString CustomButton;        // empty: no extra button
    QPixmap Picture;
    TAboutIconStyle IconStyle = TAboutIconStyle::isExtended;
    QStringList Hints;           // BtnOK, BtnCustom, PicturePaintBox, FreePaintBox, LblVersion, LblCopyright, LblJump
    QColor Color;                // invalid: the button face colour
    std::function<void(TAboutDlg*)> OnCustomClick;
    std::function<void(TAboutDlg*, TAboutForm*)> OnCustomize;
    std::function<void(TAboutDlg*, TAboutForm*)> OnUnCustomize;
    std::function<void(TAboutDlg*, QPainter&, int width, int height)> OnFreePaint;

    // Builds the box, shows it modally and frees it.
    void Execute(QWidget* parent = nullptr);
    // The box being shown (none outside Execute).
    TAboutForm* Form() const { return m_form; }

protected:
    virtual void DoBeforeShow(TAboutForm* form) {}
    virtual void DoAfterClose(TAboutForm* form) {}

private:
    TAboutForm* m_form = nullptr;
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QWidget* PanelLeft;
    QWidget* PicturePaintBox;
    QWidget* PanelFreePaint;
    QWidget* FreePaintBox;
    TShadowLabel* LblAppName;
    QLabel* LblVersion;
    QLabel* LblDescription;
    QLabel* LblCopyright;
    TURLLabel* LblJump;
    QWidget* PanelBottomComponents;
    QFrame* BevelSeperator;
    QLabel* LblArbeitsspeicher;
    QLabel* LblFreeMem;
    QLabel* LblSystemresourcen;
    QLabel* LblSysRes;
    QWidget* PanelButtons;
    QPushButton* BtnCustom;
    QPushButton* BtnOK;

    TAboutIconStyle IconStyle = TAboutIconStyle::isExtended;
    QPixmap Bitmap;
    std::function<void(QPainter&, int width, int height)> FreePaint;

    // Fills the memory labels from status.
    void ShowMemory(const TMemoryStatus& status);
    // Arranges the columns for the icon style.
    void ApplyIconStyle(TAboutIconStyle style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PicturePaintBoxPaint();
    void FreePaintBoxPaint();
};

// The licence notices of the program and of the libraries it contains.
QString LicenceNoticesHtml();
// Shows them, with the full text of the program's licence.
void ShowLicenceNotices(QWidget* parent);
