#pragma once

#include <functional>

class FeedResultsDialog;

// Runs `inspect` on the feed results dialog once it shows (it runs modal, so
// the test cannot reach it otherwise). When a check inside `inspect` failed,
// the dialog is closed afterwards, so a failure cannot leave the test waiting
// on it.
void WhenFeedResultsShow(std::function<void(FeedResultsDialog *)> inspect);
