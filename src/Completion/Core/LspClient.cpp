/*
 * Runs a language server as a child process and speaks JSON-RPC to it over its standard input and
 * output, each message framed by a Content-Length header. Launch starts the process and writes
 * "initialize". Until Initialized handles the answer, Send queues requests and notifications, and
 * SyncDocument only records documents. Once the client is Ready, every recorded document is opened
 * again and the queue is written. Answers find their callbacks in m_pending by id, and each entry
 * has a timer that fails it. A process that ends outside Shutdown or GiveUp is relaunched by Ended
 * until crashes within a minute pass MaxRestartsPerMinute.
 */
#include "Completion/Core/LspClient.h"
#include "Process/ProcessSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("LspClient", text);
}

// A message header longer than this, or a body larger, is no language
// server talking: the process is ended.
constexpr int MaxHeader = 4096;
// 64 * 1024 * 1024 is 67,108,864 bytes. ReadOutput checks the declared Content-Length against this
// before it waits for the body, so a huge length ends the process instead of growing the buffer.
constexpr qint64 MaxBody = 64 * 1024 * 1024;

} // namespace

// No process exists until Start; only the options are kept.
TLspClient::TLspClient(const TOptions& options, QObject* parent) : QObject(parent), m_options(options) {}

TLspClient::~TLspClient()
{
    // Allows 500 ms for the server to leave after "shutdown" and "exit" before its process group
    // is killed.
    Shutdown(500);
}

QString TLspClient::FileUri(const QString& file)
{
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

QString TLspClient::UriFile(const QString& uri)
{
    return QUrl(uri).toLocalFile();
}

void TLspClient::SetState(TState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged();
}

void TLspClient::Start()
{
    // Only Stopped and Failed lead on. Clearing the crash times and the failure text lets a client
    // that gave up start again with a full restart allowance.
    if (m_state == TState::Starting || m_state == TState::Ready)
        return;
    m_crashTimes.clear();
    m_failure.clear();
    Launch();
}

void TLspClient::Launch()
{
    // Resetting m_shuttingDown means a later end of this process counts as a crash in Ended.
    m_shuttingDown = false;
    m_buffer.clear();
    m_timeoutsInARow = 0;
    SetState(TState::Starting);
    // Each launch makes a new QProcess. The lambdas below capture that pointer and compare it with
    // m_process, so signals from a replaced or discarded process are ignored.
    m_process = new QProcess(this);
    m_process->setProgram(m_options.Program);
    m_process->setArguments(m_options.Arguments);
    if (!m_options.WorkDir.isEmpty())
        m_process->setWorkingDirectory(m_options.WorkDir);
    // The server's log is no message for the user; VELTORA_LSP_LOG names a
    // file that keeps it for whoever looks into a problem.
    const QString log = qEnvironmentVariable("VELTORA_LSP_LOG");
    m_process->setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
    QProcess* process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process == m_process)
            ReadOutput();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process != m_process)
            return;
        // Only a failure to start gives up at once; other errors do nothing here.
        if (error == QProcess::FailedToStart)
            GiveUp(Tr("Der Sprachserver \"%1\" lässt sich nicht starten: %2")
                       .arg(m_options.Program, process->errorString()));
    });
    connect(process, &QProcess::finished, this, [this, process] {
        if (process != m_process)
            return;
        // Ended either relaunches or gives up, depending on the recent crash count.
        Ended(Tr("Der Sprachserver \"%1\" hat sich beendet.").arg(m_options.Program));
    });
    // clangd starts helpers of its own (the compiler it asks for its
    // folders): they go with it.
    CaptureDetail::UseOwnProcessGroup(*m_process);
    connect(process, &QProcess::started, this, [this, process] {
        if (process == m_process)
            m_pid = process->processId();
    });
    m_process->start(QIODevice::ReadWrite);

    // Offers both UTF-8 and UTF-16 offsets, through clangd's offsetEncoding and the standard
    // general.positionEncodings. Snippets are turned off and plain text is asked for, so items and
    // hover come back without markup. Signature parameters may come as offsets, and document
    // symbols as a tree.
    QJsonObject capabilities{
        {QStringLiteral("offsetEncoding"), QJsonArray{QStringLiteral("utf-8"), QStringLiteral("utf-16")}},
        {QStringLiteral("general"),
         QJsonObject{{QStringLiteral("positionEncodings"), QJsonArray{QStringLiteral("utf-8"), QStringLiteral("utf-16")}}}},
        {QStringLiteral("textDocument"),
         QJsonObject{
             {QStringLiteral("completion"),
              QJsonObject{{QStringLiteral("completionItem"),
                           QJsonObject{{QStringLiteral("snippetSupport"), false},
                                       {QStringLiteral("documentationFormat"), QJsonArray{QStringLiteral("plaintext")}}}}}},
             {QStringLiteral("signatureHelp"),
              QJsonObject{{QStringLiteral("signatureInformation"),
                           QJsonObject{{QStringLiteral("parameterInformation"),
                                        QJsonObject{{QStringLiteral("labelOffsetSupport"), true}}}}}}},
             {QStringLiteral("hover"), QJsonObject{{QStringLiteral("contentFormat"), QJsonArray{QStringLiteral("plaintext")}}}},
             {QStringLiteral("documentSymbol"),
              QJsonObject{{QStringLiteral("hierarchicalDocumentSymbolSupport"), true}}},
         }},
    };
    // rootUri is JSON null when no WorkDir is set.
    QJsonObject params{{QStringLiteral("processId"), QCoreApplication::applicationPid()},
                       {QStringLiteral("rootUri"), m_options.WorkDir.isEmpty() ? QJsonValue() : FileUri(m_options.WorkDir)},
                       {QStringLiteral("capabilities"), capabilities}};
    if (!m_options.InitializationOptions.isEmpty())
        params.insert(QStringLiteral("initializationOptions"), m_options.InitializationOptions);
    // initialize goes through Write, not Send: Send would queue it until Ready, and only this
    // request's answer makes the client Ready. Internal marks it so FailPending skips it and a
    // single timeout kills the process.
    m_initializeId = m_nextId++;
    m_pending.insert(m_initializeId, {[this](const QJsonValue& result, const QString& error) { Initialized(result, error); },
                                      true});
    Write(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), m_initializeId},
                      {QStringLiteral("method"), QStringLiteral("initialize")},
                      {QStringLiteral("params"), params}});
    const int id = m_initializeId;
    QTimer::singleShot(m_options.RequestTimeoutMs, this, [this, id] { TimedOut(id); });
}

void TLspClient::Initialized(const QJsonValue& result, const QString& error)
{
    // A refused initialize kills the group; the finished signal then goes through Ended, which
    // restarts or gives up.
    if (!error.isEmpty()) {
        if (m_process)
            CaptureDetail::KillProcessGroup(*m_process);
        return;
    }
    const QJsonObject r = result.toObject();
    // clangd's own offsetEncoding is read first, then the standard capabilities.positionEncoding,
    // and UTF-16 is assumed when both are missing.
    QString encoding = r.value(QStringLiteral("offsetEncoding")).toString();
    if (encoding.isEmpty())
        encoding = r.value(QStringLiteral("capabilities")).toObject().value(QStringLiteral("positionEncoding")).toString();
    m_offsetEncoding = encoding.isEmpty() ? QStringLiteral("utf-16") : encoding;
    Write(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("method"), QStringLiteral("initialized")},
                      {QStringLiteral("params"), QJsonObject()}});
    SetState(TState::Ready);
    // The documents first (again, after a restart), then what waited.
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        // A new server process has seen none of the documents, so numbering starts again at 1 even
        // after many edits.
        it->Version = 1;
        Write(QJsonObject{
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("method"), QStringLiteral("textDocument/didOpen")},
            {QStringLiteral("params"),
             QJsonObject{{QStringLiteral("textDocument"),
                          QJsonObject{{QStringLiteral("uri"), FileUri(it.key())},
                                      {QStringLiteral("languageId"), it->LanguageId},
                                      {QStringLiteral("version"), it->Version},
                                      {QStringLiteral("text"), QString::fromUtf8(it->Text)}}}}}});
    }
    // The queue is taken out before writing, and written after the didOpen messages, so queued
    // requests refer to documents the server already has.
    const QList<QJsonObject> queued = std::exchange(m_queued, {});
    for (const QJsonObject& message : queued)
        Write(message);
}

int TLspClient::Request(const QString& method, const QJsonObject& params, TReply reply)
{
    // A stopped or failed client answers through a zero-delay timer, so the callback never runs
    // before Request has returned. m_failure is preferred when it holds the reason given up on.
    if (m_state == TState::Failed || m_state == TState::Stopped) {
        const QString why = m_failure.isEmpty() ? Tr("Der Sprachserver läuft nicht.") : m_failure;
        QTimer::singleShot(0, this, [reply, why] { reply(QJsonValue(), why); });
        return 0;
    }
    const int id = m_nextId++;
    m_pending.insert(id, {std::move(reply), false});
    Send(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("method"), method},
                     {QStringLiteral("params"), params}});
    // The timer is never cancelled; after an answer it finds no entry in TimedOut and does
    // nothing.
    QTimer::singleShot(m_options.RequestTimeoutMs, this, [this, id] { TimedOut(id); });
    return id;
}

void TLspClient::Notify(const QString& method, const QJsonObject& params)
{
    // While Starting, notifications are queued through Send; when Stopped or Failed they are
    // dropped.
    if (m_state == TState::Failed || m_state == TState::Stopped)
        return;
    Send(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("method"), method},
                     {QStringLiteral("params"), params}});
}

void TLspClient::SyncDocument(const QString& file, const QByteArray& text, const QString& languageId)
{
    auto it = m_documents.find(file);
    if (it == m_documents.end()) {
        // If the client is not Ready, the loop in Initialized opens the document later with
        // whatever text it then holds.
        m_documents.insert(file, {1, text, languageId});
        if (m_state == TState::Ready)
            Write(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("method"), QStringLiteral("textDocument/didOpen")},
                              {QStringLiteral("params"),
                               QJsonObject{{QStringLiteral("textDocument"),
                                            QJsonObject{{QStringLiteral("uri"), FileUri(file)},
                                                        {QStringLiteral("languageId"), languageId},
                                                        {QStringLiteral("version"), 1},
                                                        {QStringLiteral("text"), QString::fromUtf8(text)}}}}}});
        return;
    }
    // Unchanged text sends nothing and keeps the version, so calling this before each request
    // costs nothing.
    if (it->Text == text)
        return;
    it->Text = text;
    // The version rises even while not Ready; Initialized resets it to 1 before the document is
    // opened.
    ++it->Version;
    if (m_state != TState::Ready)
        return; // opened with this text once the server is there
    Write(QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("method"), QStringLiteral("textDocument/didChange")},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("textDocument"),
                      QJsonObject{{QStringLiteral("uri"), FileUri(file)}, {QStringLiteral("version"), it->Version}}},
                     {QStringLiteral("contentChanges"),
                      QJsonArray{QJsonObject{{QStringLiteral("text"), QString::fromUtf8(text)}}}}}}});
}

void TLspClient::CloseDocument(const QString& file)
{
    // The record is removed in any state. didClose is written only for a known document on a Ready
    // server.
    if (!m_documents.remove(file) || m_state != TState::Ready)
        return;
    Write(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("method"), QStringLiteral("textDocument/didClose")},
                      {QStringLiteral("params"),
                       QJsonObject{{QStringLiteral("textDocument"), QJsonObject{{QStringLiteral("uri"), FileUri(file)}}}}}});
}

void TLspClient::Shutdown(int waitMs)
{
    // Set first, so no path through Ended can relaunch during shutdown.
    m_shuttingDown = true;
    QProcess* process = std::exchange(m_process, nullptr);
    FailPending(Tr("Der Sprachserver wurde beendet."));
    m_queued.clear();
    if (process) {
        // Disconnecting keeps this process's finished signal from reaching Ended.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            // Framing is repeated here because m_process is already null, and Write would drop the
            // message.
            const auto message = [](const QJsonObject& o) {
                const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact);
                return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            };
            // "shutdown" and "exit" at once: the answer to the first is not
            // worth waiting for.
            process->write(message(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                               {QStringLiteral("id"), m_nextId++},
                                               {QStringLiteral("method"), QStringLiteral("shutdown")}}));
            process->write(message(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                               {QStringLiteral("method"), QStringLiteral("exit")}}));
            process->closeWriteChannel();
            // Waits up to waitMs for a clean exit, then kills the group and waits one more second.
            if (!process->waitForFinished(waitMs)) {
                CaptureDetail::KillProcessGroup(*process);
                process->waitForFinished(1000);
            }
        }
        delete process;
        CaptureDetail::KillLeftoverGroup(std::exchange(m_pid, 0));
    }
    // A Failed client keeps its state, so later requests still receive the reason it gave up.
    if (m_state != TState::Failed)
        SetState(TState::Stopped);
}

void TLspClient::Send(const QJsonObject& message)
{
    // Queues while Starting; Request and Notify keep Stopped and Failed from reaching here.
    if (m_state == TState::Ready)
        Write(message);
    else
        m_queued.append(message);
}

void TLspClient::Write(const QJsonObject& message)
{
    if (!m_process)
        return;
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // Content-Length counts the bytes of the compact UTF-8 JSON: a body {"a":1} of 7 bytes goes
    // out as "Content-Length: 7\r\n\r\n{"a":1}".
    m_process->write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

void TLspClient::ReadOutput()
{
    m_buffer += m_process->readAllStandardOutput();
    for (;;) {
        // The loop takes as many complete messages as the buffer holds, and returns when one is
        // incomplete.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // More than 4096 bytes without a blank line: the group is killed, and finished leads
            // through Ended to a restart.
            if (m_buffer.size() > MaxHeader) {
                CaptureDetail::KillProcessGroup(*m_process);
                m_buffer.clear();
            }
            return;
        }
        qint64 length = -1;
        // Header names are matched without case, and the last Content-Length wins. mid(15) skips
        // the 15 characters of "content-length:". Other headers are ignored, and a value that is
        // not a number reads as 0.
        for (const QByteArray& line : m_buffer.left(end).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        // A missing header leaves length at -1 and ends the process like an oversized body.
        if (length < 0 || length > MaxBody) {
            CaptureDetail::KillProcessGroup(*m_process);
            m_buffer.clear();
            return;
        }
        // Waits for the rest of the body: with end 20 and length 100, 124 bytes must be buffered.
        if (m_buffer.size() < end + 4 + length)
            return;
        const QByteArray body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        // Bodies that do not parse, or are not objects, are dropped without an answer.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            Handle(doc.object());
        // Without this return, a further pass would pass a null m_process to KillProcessGroup.
        if (!m_process)
            return; // a reply's callback shut the client down
    }
}

void TLspClient::Handle(const QJsonObject& message)
{
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QString method = message.value(QStringLiteral("method")).toString();
    if (!method.isEmpty()) {
        // A message with both method and id is a server request; it gets a null result.
        if (!id.isUndefined() && !id.isNull()) {
            // A request of the server (progress, configuration): answered
            // empty, so that it does not wait for us.
            Write(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("result"), QJsonValue()}});
        } else {
            // Notifications such as diagnostics or progress are passed on to listeners as they
            // are.
            emit ServerNotification(method, message.value(QStringLiteral("params")).toObject());
        }
        return;
    }
    // toInt turns a missing or non-integer id into 0.
    const auto it = m_pending.find(id.toInt());
    if (it == m_pending.end())
        return; // timed out or cancelled meanwhile
    // The entry is copied and erased before the callback runs, so a callback that makes requests
    // or shuts down finds the table without it.
    const TPending pending = it.value();
    m_pending.erase(it);
    // Any answer ends a run of timeouts.
    m_timeoutsInARow = 0;
    if (message.contains(QStringLiteral("error")))
        pending.Reply(QJsonValue(),
                      message.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString());
    else
        pending.Reply(message.value(QStringLiteral("result")), QString());
}

void TLspClient::TimedOut(int id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const TPending pending = it.value();
    m_pending.erase(it);
    // The caller learns of the timeout before any restart.
    pending.Reply(QJsonValue(), Tr("Der Sprachserver antwortet nicht."));
    // A server that keeps silent is ended and started again like a crashed one.
    if (++m_timeoutsInARow >= m_options.TimeoutsUntilHung || pending.Internal) {
        m_timeoutsInARow = 0;
        if (m_process)
            CaptureDetail::KillProcessGroup(*m_process);
    }
}

void TLspClient::FailPending(const QString& error)
{
    // Swapping the table out lets callbacks add new requests without changing the loop. Internal
    // entries are dropped without a call.
    const QHash<int, TPending> pending = std::exchange(m_pending, {});
    for (const TPending& p : pending)
        if (!p.Internal)
            p.Reply(QJsonValue(), error);
}

void TLspClient::Ended(const QString& why)
{
    // deleteLater, because Ended is reached from this process's own finished signal.
    QProcess* process = std::exchange(m_process, nullptr);
    if (process)
        process->deleteLater();
    CaptureDetail::KillLeftoverGroup(std::exchange(m_pid, 0));
    FailPending(why);
    // Shutdown and GiveUp set this flag, so neither leads to a restart.
    if (m_shuttingDown)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_crashTimes.push_back(now);
    // Only crashes in the last 60000 ms count: with MaxRestartsPerMinute 3, a fourth crash inside
    // a minute gives up, while crashes older than a minute drop out.
    while (!m_crashTimes.empty() && now - m_crashTimes.front() > 60000)
        m_crashTimes.pop_front();
    if (int(m_crashTimes.size()) > m_options.MaxRestartsPerMinute) {
        GiveUp(Tr("Der Sprachserver \"%1\" ist in einer Minute %2-mal abgestürzt; die Vervollständigung ist bis zum "
                  "nächsten Start aus.")
                   .arg(m_options.Program)
                   .arg(m_crashTimes.size()));
        return;
    }
    ++m_restartCount;
    // Requests made until it is back wait for it.
    Launch();
}

void TLspClient::GiveUp(const QString& message)
{
    // Kept so Request can answer with it later; Start clears it.
    m_failure = message;
    m_shuttingDown = true;
    if (QProcess* process = std::exchange(m_process, nullptr)) {
        // Disconnected before the kill, so the process's finished signal cannot call Ended and
        // relaunch.
        process->disconnect(this);
        CaptureDetail::KillProcessGroup(*process);
        process->deleteLater();
    }
    CaptureDetail::KillLeftoverGroup(std::exchange(m_pid, 0));
    m_queued.clear();
    FailPending(message);
    // Failed makes Request answer with m_failure and Notify drop messages until Start runs again.
    SetState(TState::Failed);
    emit Failed(message);
}
