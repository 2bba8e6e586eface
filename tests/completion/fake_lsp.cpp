// A language server for the client's tests, scripted by FAKE_LSP_MODE:
// "normal" answers every request, "crash" dies on a completion request,
// "hang" never answers after initialising, "garbage" writes no framing,
// "exit" ends at once, "helper" starts a program that never ends (as
// clangd starts the compiler it asks) and logs "helper <pid>". Every message it receives is appended to the file
// FAKE_LSP_LOG as "method [version]".
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The FAKE_LSP_MODE value, read once in main and consulted for every message.
QByteArray mode;

// Opens the log anew for each line and appends to it, so every line reaches the file even when the
// process later ends through _exit.
void Log(const QByteArray& line)
{
    QFile log(QString::fromLocal8Bit(qgetenv("FAKE_LSP_LOG")));
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

// Frames one message: "Content-Length: N", a blank line, then N bytes of compact JSON; a 40-byte
// body gives "Content-Length: 40\r\n\r\n" followed by the body. The flush matters because stdout
// into a pipe is buffered, and without it the client would wait.
void Send(const QJsonObject& o)
{
    const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    const QByteArray all = "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    fwrite(all.constData(), 1, all.size(), stdout);
    fflush(stdout);
}

// A success response; id is copied from the request so the client can match the answer to it.
void Reply(const QJsonValue& id, const QJsonValue& result)
{
    Send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

// Reads header lines up to the empty one (a lone "\r", since only the \n is stripped) and takes
// the length after the 15 characters of "Content-Length:". It then reads exactly that many body
// bytes. It returns false at end of input inside the headers, when no length was given, or when
// the body is short, and any of these ends main's loop. A body that is not a JSON object yields an
// empty object.
bool ReadMessage(QJsonObject* out)
{
    long length = -1;
    std::string line;
    for (;;) {
        line.clear();
        int c;
        while ((c = fgetc(stdin)) != EOF && c != '\n')
            line += char(c);
        if (c == EOF)
            return false;
        if (line == "\r" || line.empty())
            break;
        if (line.rfind("Content-Length:", 0) == 0)
            length = std::atol(line.c_str() + 15);
    }
    QByteArray body(length, '\0');
    if (length < 0 || fread(body.data(), 1, length, stdin) != size_t(length))
        return false;
    *out = QJsonDocument::fromJson(body).object();
    return true;
}

} // namespace

int main()
{
    mode = qgetenv("FAKE_LSP_MODE");
    // This mode ends before reading anything, with status 2.
    if (mode == "exit")
        return 2;
    if (mode == "helper") {
        // The child replaces itself with a long sleep; if exec fails it leaves through _exit(127)
        // and never runs the parent's loop. The parent logs the child's pid so the test can watch
        // it in /proc.
        const pid_t child = fork();
        if (child == 0) {
            execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
            _exit(127);
        }
        Log("helper " + QByteArray::number(child));
    }
    // Requests that come before initialize are logged but get no answer.
    bool initialised = false;
    QJsonObject m;
    while (ReadMessage(&m)) {
        const QString method = m.value("method").toString();
        const QJsonValue id = m.value("id");
        const QJsonObject params = m.value("params").toObject();
        QByteArray line = method.toUtf8();
        // A versioned document adds its version to the line, e.g. "textDocument/didOpen 1".
        if (params.contains("textDocument") && params.value("textDocument").toObject().contains("version"))
            line += ' ' + QByteArray::number(params.value("textDocument").toObject().value("version").toInt());
        Log(line);
        if (method == "initialize") {
            initialised = true;
            // In this mode the server writes a line with no framing, and initialize is never
            // answered.
            if (mode == "garbage") {
                fputs("this is no language server\r\n\r\n", stdout);
                fflush(stdout);
                continue;
            }
            // A request of its own first, as servers make them.
            Send(QJsonObject{{"jsonrpc", "2.0"}, {"id", "s1"}, {"method", "window/workDoneProgress/create"},
                             {"params", QJsonObject{{"token", "x"}}}});
            // Empty capabilities; the utf-8 offsetEncoding is what the client test reads back.
            Reply(id, QJsonObject{{"capabilities", QJsonObject()}, {"offsetEncoding", "utf-8"}});
            continue;
        }
        // The exit notification ends the process with status 0, and no reply is sent.
        if (method == "exit")
            return 0;
        // Every open or change gets an empty diagnostics list for its uri, except in hang mode.
        if ((method == "textDocument/didOpen" || method == "textDocument/didChange") && mode != "hang")
            Send(QJsonObject{{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
                             {"params", QJsonObject{{"uri", params.value("textDocument").toObject().value("uri")},
                                                    {"diagnostics", QJsonArray()}}}});
        // Notifications, which have no id, end here, as do any requests sent before initialize.
        if (id.isUndefined() || !initialised)
            continue;
        // shutdown is answered in every mode, hang included, so the client can still end the
        // server normally.
        if (method == "shutdown") {
            Reply(id, QJsonValue());
            continue;
        }
        // In hang mode every other request stays unanswered, so the client's timeouts run out.
        if (mode == "hang")
            continue;
        if (method == "textDocument/completion") {
            // In crash mode the server dies with status 3 without replying.
            if (mode == "crash")
                _exit(3);
            const QJsonObject position = params.value("position").toObject();
            Reply(id, QJsonObject{
                          {"isIncomplete", false},
                          {"items",
                           QJsonArray{QJsonObject{{"label", " SetMotor(uint8_t motor, int speed)"},
                                                  {"filterText", "SetMotor"},
                                                  {"insertText", "SetMotor"},
                                                  {"kind", 2},
                                                  {"detail", "void"}},
                                      QJsonObject{{"label", QStringLiteral("at %1:%2")
                                                                .arg(position.value("line").toInt())
                                                                .arg(position.value("character").toInt())},
                                                  {"kind", 6}}}}});
        } else if (method == "textDocument/signatureHelp") {
            // One parameter is given as an offset pair into the label and the other as its text,
            // so both label forms are covered.
            Reply(id, QJsonObject{{"signatures",
                                   QJsonArray{QJsonObject{{"label", "void SetMotor(uint8_t motor, int speed)"},
                                                          {"parameters", QJsonArray{QJsonObject{{"label", QJsonArray{14, 27}}},
                                                                                    QJsonObject{{"label", "int speed"}}}}}}},
                                  {"activeSignature", 0},
                                  {"activeParameter", 1}});
        } else if (method == "textDocument/definition") {
            // A file URI with percent-encoded characters, for the client to decode.
            Reply(id, QJsonArray{QJsonObject{{"uri", "file:///opt/lib/include/board%20h%C3%BC.h"},
                                             {"range", QJsonObject{{"start", QJsonObject{{"line", 17}, {"character", 9}}},
                                                                   {"end", QJsonObject{{"line", 17}, {"character", 17}}}}}}});
        } else if (method == "textDocument/hover") {
            Reply(id, QJsonObject{{"contents", QJsonObject{{"kind", "plaintext"}, {"value", "void SetMotor(uint8_t, int)\n"}}}});
        } else if (method == "textDocument/documentSymbol") {
            Reply(id, QJsonArray{QJsonObject{{"name", "main"}, {"kind", 12}, {"detail", "int ()"},
                                             {"range", QJsonObject{{"start", QJsonObject{{"line", 4}, {"character", 0}}}}},
                                             {"selectionRange", QJsonObject{{"start", QJsonObject{{"line", 5}, {"character", 4}}}}}}});
        } else {
            // Any other request gets an error reply whose message, "unknown method", becomes the
            // callback's error text.
            Send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id},
                             {"error", QJsonObject{{"code", -32601}, {"message", "unknown method"}}}});
        }
    }
    // Reached when input ends without an exit notification.
    return 0;
}
