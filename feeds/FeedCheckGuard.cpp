#include "FeedCheckGuard.h"

FeedCheckGuard *FeedCheckGuard::instance()
{
    // GUI thread only, like every feed check.
    static FeedCheckGuard guard;
    return &guard;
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
