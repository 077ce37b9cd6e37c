#pragma once

#include <functional>

class FeedResultsDialog;

// Runs `inspect` on the feed results dialog once it shows (it runs modal, so
// the test cannot reach it otherwise). When a check inside `inspect` failed,
// the dialog is closed afterwards, so a failure cannot leave the test waiting
// on it. A dialog that has not shown by the end of the test function is
// waited for no longer (`inspect` may refer to that function's locals).
void WhenFeedResultsShow(std::function<void(FeedResultsDialog *)> inspect);
