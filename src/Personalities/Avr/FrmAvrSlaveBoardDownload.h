#pragma once
// Asks for the ID of the slave board that the slave program is built for.

#include <QDialog>
#include <functional>

class QSpinBox;
class IProject;

class TFormAvrSlaveBoardDownload : public QDialog {
    Q_OBJECT
public:
    explicit TFormAvrSlaveBoardDownload(QWidget* parent = nullptr);

    QSpinBox* EditSlaveID() const { return m_id; }

    // The ID chosen, preset from and stored in the project's SlaveBoardId
    // (5 without one); 0 when cancelled. Without a project nothing is stored.
    static int AskSlaveId(IProject* project, QWidget* parent = nullptr);
    // Runs the dialog (tests answer it here); answers the dialog's result.
    static std::function<int(TFormAvrSlaveBoardDownload*)> Exec;

    static constexpr int DefaultId = 5;

private:
    QSpinBox* m_id;
};
