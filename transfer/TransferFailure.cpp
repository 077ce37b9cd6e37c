/*
 * Rebuilds a stored failure's text in the language in use: Words translates the cause, KnownCode
 * checks the stored number, Text words the failure by its shape, and Cause picks the part that
 * says why.
 */
#include "TransferFailure.h"

#include "transfer/AbstractProvider.h"
#include "transfer/TransferManager.h"

#include <QCoreApplication>
#include <QMetaEnum>

namespace {
// Where the program words the causes of failures.
const char *const CauseContexts[] = { "ZFSProvider", "AbstractProvider", "TransferManager" };
} // namespace

QString TransferFailure::Words(const QString &source)
{
    const QByteArray bytes = source.toUtf8();
    // The contexts are tried in order, and the first translation that differs from the source
    // wins; words the system gave match none and come back as they are.
    for (const char *context : CauseContexts) {
        const QString words = QCoreApplication::translate(context, bytes.constData());
        if (words != source)
            return words;
    }
    return source;
}

bool TransferFailure::KnownCode(qint32 code)
{
    return QMetaEnum::fromType<AbstractProvider::Error>().valueToKey(code) != nullptr;
}

QString TransferFailure::Text() const
{
    // OwnWords needs no code, so only the other shapes are refused for an unknown number.
    if (shape != OwnWords && !KnownCode(code))
        return QString();
    const auto error = AbstractProvider::Error(code);
    switch (shape) {
    case None: break;
    case General: return TransferManager::ErrorText(error, Words(cause));
    case LocalFault:
        return TransferManager::ErrorText(
            error, QCoreApplication::translate("ZFSProvider", "%1, folder %2").arg(Words(cause), folder));
    case OwnWords: return Words(cause) + QStringLiteral(": ") + folder;
    }
    return QString();
}

QString TransferFailure::Cause() const
{
    const QString text = Text();
    const QString words = Words(cause);
    // An empty cause, or one the text does not contain, gives the whole text.
    return !words.isEmpty() && text.contains(words) ? words : text;
}
