#include "FeedCheckGuard.h"

#include "core/Singleton.h"

FeedCheckGuard *FeedCheckGuard::instance()
{
    // Used on the GUI thread only, like every feed check.
    static Singleton<FeedCheckGuard> guard;
    return guard.Get();
}

bool FeedCheckGuard::TryStart()
{
    if (m_running)
        return false;
    m_running = true;
    emit runningChanged(true);
    return true;
}

void FeedCheckGuard::Finish()
{
    if (!m_running)
        return;
    m_running = false;
    emit runningChanged(false);
}
