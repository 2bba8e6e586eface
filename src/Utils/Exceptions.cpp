/*
 * Builds the assertion error, whose message adds the file and line to the text.
 */
#include "Utils/Exceptions.h"

static QString AssertionMessage(const QString& text, const char* file, int line)
{
    const QString t = text.isEmpty() ? QStringLiteral("Assertion fehlgeschlagen") : text;
    return QStringLiteral("%1 (%2, Zeile %3)").arg(t, QString::fromUtf8(file)).arg(line);
}

EAssertionFailed::EAssertionFailed(const QString& text, const char* file, int line)
    : EVeltoraError(AssertionMessage(text, file, line)),
      m_text(text.isEmpty() ? QStringLiteral("Assertion fehlgeschlagen") : text),
      m_file(QString::fromUtf8(file)), m_line(line)
{
}
