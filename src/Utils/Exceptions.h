#pragma once
// The program's errors. Every error carries the text shown to the user.

#include <QString>
#include <exception>

class EVeltoraError : public std::exception {
public:
    explicit EVeltoraError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    virtual QString ClassName() const { return QStringLiteral("EVeltoraError"); }
private:
    QString m_message;
    QByteArray m_utf8;
};

// A failed precondition: its own text, or "Assertion fehlgeschlagen".
class EAssertionFailed : public EVeltoraError {
public:
    EAssertionFailed(const QString& text, const char* file, int line);
    QString Text() const { return m_text; }
    QString SourceFile() const { return m_file; }
    int SourceLine() const { return m_line; }
    QString ClassName() const override { return QStringLiteral("EAssertionFailed"); }
private:
    QString m_text;
    QString m_file;
    int m_line;
};

class EPersonalityError : public EVeltoraError {
public:
    using EVeltoraError::EVeltoraError;
    QString ClassName() const override { return QStringLiteral("EPersonalityError"); }
};

// An error of the operating system or of file access.
class EOSError : public EVeltoraError {
public:
    using EVeltoraError::EVeltoraError;
    QString ClassName() const override { return QStringLiteral("EOSError"); }
};

class EConvertError : public EVeltoraError {
public:
    using EVeltoraError::EVeltoraError;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

// Bad contents of a file the program reads (XML that cannot be parsed, ...).
class EFileFormatError : public EVeltoraError {
public:
    using EVeltoraError::EVeltoraError;
    QString ClassName() const override { return QStringLiteral("EFileFormatError"); }
};

#define VASSERT_MSG(cond, text) \
    do { if (!(cond)) throw EAssertionFailed(QStringLiteral(text), __FILE__, __LINE__); } while (0)
#define VASSERT(cond) \
    do { if (!(cond)) throw EAssertionFailed(QString(), __FILE__, __LINE__); } while (0)
