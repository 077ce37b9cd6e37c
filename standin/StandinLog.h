#pragma once

#include <QLoggingCategory>

// What the stand-in serves, one line per request ("zevra.standin"). Only
// warnings show by default, so tests stay quiet; zevra-standin turns on the
// informational lines and logs to stderr.
Q_DECLARE_LOGGING_CATEGORY(lcStandin)
