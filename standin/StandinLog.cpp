#include "StandinLog.h"

Q_LOGGING_CATEGORY(lcStandin, "zevra.standin", QtWarningMsg)
