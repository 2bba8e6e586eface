#pragma once
// Warns before the firmware of the LCD controller is overwritten.

#include <QDialog>
#include <functional>

class TFormAvrLcdDownload : public QDialog {
    Q_OBJECT
public:
    explicit TFormAvrLcdDownload(QWidget* parent = nullptr);

    // true when the user chose "Übertragen".
    static bool ConfirmLcdDownload(QWidget* parent = nullptr);
    // Runs the dialog (tests answer it here); answers the dialog's result.
    static std::function<int(TFormAvrLcdDownload*)> Exec;
};
