#pragma once
// The failure types that travel through coroutines. A plain failure carries a finished
// message and shows as "Exception: " + message; a state error shows its message alone.

#include <QString>

#include <exception>
#include <string>

class Failure : public std::exception {
public:
    explicit Failure(QString message) : _message(std::move(message)), _what(text().toStdString()) {}
    const QString& message() const { return _message; }
    // The text form that can reach the user inside import and refresh messages.
    virtual QString text() const { return QStringLiteral("Exception: ") + _message; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

class StateError : public std::exception {
public:
    explicit StateError(QString message)
        : _message(std::move(message)), _what(_message.toStdString()) {}
    const QString& message() const { return _message; }
    QString text() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

// The text form of any caught error, as logs and messages show it.
QString errorText(const std::exception& error);
// The text form of the exception currently being handled (call inside a catch block).
QString currentErrorText();
