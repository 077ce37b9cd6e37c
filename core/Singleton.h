#pragma once

#include <QAtomicPointer>
#include <QMutex>

// The one object of T in the process, made on first use by whichever thread
// asks first, and never destroyed at exit: other files' static destructors
// may still reach it. Reset() destroys it, so that the next Get() makes a
// fresh one; Replace() puts another object (not owned) in its place until
// it is replaced by null again. Tests use both.
//
// The holder is a static in the class's instance(), or at namespace scope in
// its file where a reset or a replacement reaches it too. It needs no dynamic
// initialisation, so it is usable before any other static and from any
// thread. A class with a private constructor or destructor befriends
// Singleton<T>.
template<typename T>
class Singleton
{
public:
    constexpr Singleton() = default;
    Q_DISABLE_COPY(Singleton)

    T *Get()
    {
        if (T *replacement = m_replacement.loadAcquire())
            return replacement;
        if (T *object = m_object.loadAcquire())
            return object;
        QMutexLocker lock(&m_mutex);
        if (!m_object.loadRelaxed())
            m_object.storeRelease(new T);
        return m_object.loadRelaxed();
    }

    void Reset()
    {
        QMutexLocker lock(&m_mutex);
        delete m_object.fetchAndStoreOrdered(nullptr);
    }

    void Replace(T *replacement) { m_replacement.storeRelease(replacement); }

private:
    QBasicAtomicPointer<T> m_object = Q_BASIC_ATOMIC_INITIALIZER(nullptr);
    QBasicAtomicPointer<T> m_replacement = Q_BASIC_ATOMIC_INITIALIZER(nullptr);
    QBasicMutex m_mutex;
};
