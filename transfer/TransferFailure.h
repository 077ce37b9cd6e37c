#pragma once

#include <QString>

// Why a transfer failed, kept apart from its words: the words are made from
// it in the language in use, so that a failure kept in the queue reads in
// the language of the next start too.
struct TransferFailure
{
    enum Shape : quint8 {
        None, // no failure, or one an older queue file kept only in words
        General, // the error's text, with the cause in brackets
        LocalFault, // the error's text, with the cause and the folder in brackets
        OwnWords, // the cause, then the folder
    };

    Shape shape = None;
    qint32 code = 0; // the AbstractProvider::Error
    // The cause as the program wrote it before translation, or as the
    // system worded it; empty where the error says all.
    QString cause;
    QString folder; // of a local fault

    // Whether `code` is an error this program words: a queue file may hold
    // any number.
    static bool KnownCode(qint32 code);
    // All of the failure, and the part of it that says why; empty for an
    // error this program does not know.
    QString Text() const;
    QString Cause() const;
    // A text of the program's about a failure in the language in use; the
    // system's words as they are.
    static QString Words(const QString &source);
};
