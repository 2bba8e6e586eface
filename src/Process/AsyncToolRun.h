#pragma once
// A tool run the user did not ask for (the background syntax check): it
// runs while the user goes on typing, and a newer run supersedes an older
// one, whose result then never arrives. Collects the lines of a
// TProcessRunner for one answer at the end.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class TProcessRunner;

class TAsyncToolRun : public QObject {
    Q_OBJECT
public:
    // exitCode is -1 when the tool could not start, was cancelled or ran
    // past its time; output holds standard output and error in arrival order.
    using TDone = std::function<void(int exitCode, const QStringList& output)>;

    explicit TAsyncToolRun(QObject* parent = nullptr);
    ~TAsyncToolRun() override;

    // Kills a run still going (its done is never called) and starts program.
    void Start(const QString& program, const QStringList& arguments, const QString& workDir, int timeoutMs,
               TDone done);
    // Kills the running tool; its done is never called.
    void Cancel();
    bool Running() const;
    // How many runs were started (each supersedes the one before).
    quint64 Generation() const { return m_generation; }

    // Lines kept of one run's output.
    static constexpr int MaxOutputLines = 5000;

signals:
    // A run ended and its done was called (not after Cancel).
    void Finished();

private:
    void Finish(int exitCode);

    std::unique_ptr<TProcessRunner> m_runner;
    TDone m_done;
    QStringList m_output;
    quint64 m_generation = 0;
};
